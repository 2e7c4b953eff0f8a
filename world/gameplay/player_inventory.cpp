/*
 * Builds a player's loadout into toolbar slots and keeps the selected slot, the ammunition and the
 * weapon runtime in step. Both spawn paths gather plain lists and hand them to apply_loadout,
 * which resets the stocks and calls rebuild_slots. A carried objective goes through rebuild_slots
 * alone, so ammunition and blocks survive it. RetailInventory knows only slots, timers, its lock
 * and the last selection event. PlayerInventory wraps it and calls sync_runtime after a change of
 * selection, because the runtime works on a pointer to the selected tool's entry in ammo_;
 * selecting through toolbar() directly leaves out that step.
 */
#include "world/gameplay/player_inventory.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/gameplay/class_catalog.h"
#include "world/gameplay/class_selection.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/gameplay_limits.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

bool player_origin(InventorySelectionOrigin origin) {
    return origin == InventorySelectionOrigin::player ||
           origin == InventorySelectionOrigin::player_cycle;
}

std::uint16_t scaled_blocks(std::uint16_t count, double multiplier) {
    // Rounds down, then clamps before the cast, as converting a double outside the 16-bit range is
    // undefined: 25 blocks at 1.5 give 37, 50000 at 2 give 65535.
    const double scaled = std::floor(static_cast<double>(count) * multiplier);
    return static_cast<std::uint16_t>(std::clamp(scaled, 0.0, 65535.0));
}

template <typename T>
void push_unique(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

}  // namespace

// ---- RetailInventory ------------------------------------------------------

void RetailInventory::set_slots(std::vector<InventorySlot> slots,
                                std::optional<std::size_t> selection) {
    slots_ = std::move(slots);
    // The old selection indexes the old list, so it goes together with its unread event and
    // pull-out time. The new one is set silently, without event or pull-out, and an index that is
    // out of range or unavailable leaves nothing selected. The lock and the toolbar's visible time
    // carry over.
    selected_.reset();
    event_.reset();
    pullout_ = 0.0;
    if (selection && *selection < slots_.size() && slots_[*selection].available)
        selected_ = selection;
}

const InventorySlot* RetailInventory::selected_slot() const {
    // No range check is needed: selected_ is checked when it is set, and set_slots, which replaces
    // the list, resets it.
    return selected_ ? &slots_[*selected_] : nullptr;
}

InventorySlot* RetailInventory::mutable_selected_slot() {
    return selected_ ? &slots_[*selected_] : nullptr;
}

std::optional<std::uint8_t> RetailInventory::selected_tool_id() const {
    if (!selected_) return std::nullopt;
    return slots_[*selected_].tool_id;
}

bool RetailInventory::select_slot(std::size_t index, InventorySelectionOrigin origin, bool show) {
    if (index >= slots_.size() || !slots_[index].available) return false;
    if (locked_ && player_origin(origin)) return false;
    if (selected_ == index) return false;
    // The event is filled before selected_ changes, as it needs the previous index. Only the
    // newest event is kept: after two switches between reads, the reader sees just the second.
    InventorySelectionEvent event;
    event.previous = selected_;
    event.current = index;
    event.tool_id = slots_[index].tool_id;
    event.origin = origin;
    event.show = show;
    selected_ = index;
    pullout_ = gameplay_limits::pullout_seconds;
    if (show) visible_ = gameplay_limits::toolbar_visible_seconds;
    event_ = event;
    return true;
}

bool RetailInventory::cycle(int step, bool show) {
    if (step == 0 || slots_.empty()) return false;
    const auto count = static_cast<std::ptrdiff_t>(slots_.size());
    // With nothing selected, the start lies just outside the list, so the first step lands on slot
    // 0 going forward or on the last slot going backward.
    std::ptrdiff_t index =
        selected_ ? static_cast<std::ptrdiff_t>(*selected_) : (step > 0 ? -1 : count);
    const std::ptrdiff_t direction = step > 0 ? 1 : -1;
    for (std::ptrdiff_t tries = 0; tries < count; ++tries) {
        // Adding count handles the negative remainder: with 5 slots, one step back from 0 gives
        // -1, then 4. The search can come round to the selected slot itself, and select_slot then
        // returns false.
        index = ((index + direction) % count + count) % count;
        if (slots_[static_cast<std::size_t>(index)].available)
            return select_slot(static_cast<std::size_t>(index),
                               InventorySelectionOrigin::player_cycle, show);
    }
    return false;
}

std::optional<InventorySelectionEvent> RetailInventory::take_selection_event() {
    auto event = event_;
    event_.reset();
    return event;
}

void RetailInventory::tick(double dt) {
    if (!std::isfinite(dt) || dt <= 0.0) return;
    pullout_ = std::max(0.0, pullout_ - dt);
    visible_ = std::max(0.0, visible_ - dt);
}

// ---- PlayerInventory ------------------------------------------------------

PlayerInventory::PlayerInventory(std::uint32_t seed) : runtime_(seed) {}

bool PlayerInventory::spawn_as(std::uint8_t class_id, PlayerLoadoutScope scope) {
    const ClassDefinition* definition = find_class_definition(class_id);
    if (definition == nullptr) return false;
    std::vector<std::uint8_t> tools;
    switch (scope) {
        case PlayerLoadoutScope::class_default:
            // Item ids are read as 16 bits but tools are stored in 8; larger ids are skipped, as a
            // cast would turn 256 into tool 0.
            for (std::uint16_t tool : default_class_items(*definition, false, true))
                if (tool <= 255) tools.push_back(static_cast<std::uint8_t>(tool));
            break;
        case PlayerLoadoutScope::class_test:
            for (std::uint16_t tool : definition->test_tools)
                if (tool <= 255) tools.push_back(static_cast<std::uint8_t>(tool));
            break;
        case PlayerLoadoutScope::every_tool:
            for (const WeaponDefinition& weapon : weapon_catalog())
                tools.push_back(weapon.id);
            break;
    }
    std::vector<std::string> prefabs;
    for (std::string_view name : definition->prefabs)
        prefabs.emplace_back(name);
    std::vector<std::uint8_t> items;
    if (class_id == class_id::ugc_builder)
        for (std::uint8_t item = 0; item <= ugc_item::last; ++item)
            items.push_back(item);
    apply_loadout(class_id, std::move(tools), std::move(prefabs), std::move(items));
    return true;
}

bool PlayerInventory::spawn_with_selection(std::uint8_t class_id,
                                           std::span<const std::uint8_t> tools,
                                           std::span<const std::string> prefabs,
                                           std::span<const std::uint8_t> ugc_items) {
    if (find_class_definition(class_id) == nullptr) return false;
    // The lists are collected in locals first, so a caller may pass spans of this object's own
    // lists, such as tools(); apply_loadout replaces the members only afterwards.
    std::vector<std::uint8_t> loadout;
    for (std::uint8_t tool : tools)
        push_unique(loadout, tool);
    // The map editor's construct tool carries the prefabs itself; any other
    // loadout gets the prefab tool for them.
    const bool construct_tool =
        std::find(loadout.begin(), loadout.end(), tool_id::ugc_prefab) != loadout.end();
    std::vector<std::string> names;
    for (const std::string& name : prefabs) {
        if (name == flare_block_construct) {
            // This name becomes a tool and stays out of the prefab list, so it takes no prefab
            // slot.
            push_unique(loadout, tool_id::flare_block);
        } else if (!name.empty()) {
            if (!construct_tool) push_unique(loadout, tool_id::prefab);
            push_unique(names, name);
        }
    }
    std::vector<std::uint8_t> items;
    for (std::uint8_t item : ugc_items)
        if (item <= ugc_item::last) push_unique(items, item);
    apply_loadout(class_id, std::move(loadout), std::move(names), std::move(items));
    return true;
}

void PlayerInventory::apply_loadout(std::uint8_t class_id, std::vector<std::uint8_t> tools,
                                    std::vector<std::string> prefabs,
                                    std::vector<std::uint8_t> ugc_items) {
    // The order matters: on_unset runs while the old tool is still selected, and the runtime then
    // drops its pointer into ammo_ before ammo_.clear() destroys the entry.
    runtime_.on_unset();
    runtime_.select(nullptr, nullptr);
    runtime_.drop_actions();
    class_id_ = class_id;
    tools_ = std::move(tools);
    prefabs_ = std::move(prefabs);
    ugc_items_ = std::move(ugc_items);
    carried_tool_.reset();
    ammo_.clear();
    for (std::uint8_t tool : tools_) {
        const WeaponDefinition* weapon = find_weapon_definition(tool);
        // Tools without ammunition get no entry, and sync_runtime passes nullptr for them. The
        // others start with a full clip and reserve.
        if (weapon == nullptr || !weapon->uses_ammunition) continue;
        ammo_[tool] =
            WeaponAmmo{weapon->clip_size, weapon->reserve, 0, weapon->clip_size, weapon->reserve};
    }
    // Not checked for null, because both callers have already looked the class up.
    const ClassDefinition* definition = find_class_definition(class_id);
    block_capacity_ = scaled_blocks(definition->block_capacity, wallet_multiplier_);
    blocks_ =
        std::min(block_capacity_, scaled_blocks(definition->starting_blocks, wallet_multiplier_));
    rebuild_slots(preferred_spawn_tool(*definition, tools_));
}

// Expands each tool into its slots, then selects the first slot holding keep_tool, or slot 0 when
// keep_tool is empty or has no slot. One tool may fill several: a prefab tool with three prefabs
// gives three slots, indexed 0 to 2, while without prefabs it gets one plain tool slot.
void PlayerInventory::rebuild_slots(std::optional<std::uint8_t> keep_tool) {
    std::vector<InventorySlot> slots;
    const auto add = [&slots](std::uint8_t tool, std::uint8_t kind, std::uint8_t index) {
        const WeaponDefinition* weapon = find_weapon_definition(tool);
        slots.push_back(
            {tool, kind, index, 1, 1, weapon != nullptr ? weapon->toolbar : std::uint8_t{0}});
    };
    for (std::uint8_t tool : tools_) {
        const WeaponDefinition* weapon = find_weapon_definition(tool);
        if (weapon == nullptr) continue;  // jetpacks and other loadout items
        const bool prefab_tool =
            (weapon->category == weapon_category::prefab && tool == tool_id::prefab) ||
            weapon->category == weapon_category::ugc_prefab;
        if (prefab_tool && !prefabs_.empty()) {
            // The slot index is 8 bits wide, so prefabs past the 256th get no slot.
            for (std::size_t i = 0; i < prefabs_.size() && i < 256; ++i)
                add(tool, inventory_slot_kind::prefab, static_cast<std::uint8_t>(i));
        } else if (weapon->category == weapon_category::ugc_tool && !ugc_items_.empty()) {
            for (std::uint8_t item : ugc_items_)
                add(tool, inventory_slot_kind::ugc_item, item);
        } else {
            add(tool, inventory_slot_kind::tool, 0);
        }
    }
    if (carried_tool_) add(*carried_tool_, inventory_slot_kind::tool, 0);
    std::optional<std::size_t> selection;
    for (std::size_t i = 0; keep_tool && i < slots.size(); ++i)
        if (slots[i].tool_id == *keep_tool) {
            selection = i;
            break;
        }
    if (!selection && !slots.empty()) selection = 0;
    toolbar_.set_slots(std::move(slots), selection);
    sync_runtime();
}

void PlayerInventory::sync_runtime() {
    const auto item = selected_ugc_item();
    // The flag is 1 when the selected map-editor item has another variant to switch to. It is set
    // before the early return, so it falls back to 0 when nothing is selected.
    runtime_.set_placement_variant_flag(item && next_ugc_item_variant(*item) != *item ? 1 : 0);
    const auto tool = toolbar_.selected_tool_id();
    if (!tool) {
        runtime_.select(nullptr, nullptr);
        return;
    }
    // std::map keeps its nodes in place, so the pointer handed over stays valid until the entry is
    // erased or ammo_ is cleared.
    const auto found = ammo_.find(*tool);
    runtime_.select(find_weapon_definition(*tool), found == ammo_.end() ? nullptr : &found->second);
}

bool PlayerInventory::after_selection(bool changed) {
    if (changed) sync_runtime();
    return changed;
}

bool PlayerInventory::select_tool(std::uint8_t tool, InventorySelectionOrigin origin) {
    // The runtime's lock is checked here and the toolbar's own lock in
    // RetailInventory::select_slot; either one refuses the player's choice, while game and server
    // selections pass both.
    if (player_origin(origin) && runtime_.switch_locked()) return false;
    const auto slots = toolbar_.slots();
    for (std::size_t i = 0; i < slots.size(); ++i)
        if (slots[i].tool_id == tool) return after_selection(toolbar_.select_slot(i, origin, true));
    return false;
}

bool PlayerInventory::select_slot(std::size_t index, InventorySelectionOrigin origin) {
    if (player_origin(origin) && runtime_.switch_locked()) return false;
    return after_selection(toolbar_.select_slot(index, origin, true));
}

bool PlayerInventory::cycle(int step) {
    if (runtime_.switch_locked()) return false;
    return after_selection(toolbar_.cycle(step, true));
}

const std::string* PlayerInventory::selected_prefab() const {
    const InventorySlot* slot = toolbar_.selected_slot();
    if (slot == nullptr || slot->kind != inventory_slot_kind::prefab ||
        slot->index >= prefabs_.size())
        return nullptr;
    return &prefabs_[slot->index];
}

std::optional<std::uint8_t> PlayerInventory::selected_ugc_item() const {
    const InventorySlot* slot = toolbar_.selected_slot();
    if (slot == nullptr || slot->kind != inventory_slot_kind::ugc_item) return std::nullopt;
    return slot->index;
}

bool PlayerInventory::cycle_selected_ugc_item_variant() {
    InventorySlot* slot = toolbar_.mutable_selected_slot();
    if (slot == nullptr || slot->kind != inventory_slot_kind::ugc_item) return false;
    const std::uint8_t next = next_ugc_item_variant(slot->index);
    if (next == slot->index) return false;
    // The list is updated as well as the slot, so a later rebuild_slots brings back the chosen
    // variant and not the old one.
    std::replace(ugc_items_.begin(), ugc_items_.end(), slot->index, next);
    slot->index = next;
    sync_runtime();
    return true;
}

void PlayerInventory::set_block_wallet_multiplier(double multiplier) {
    wallet_multiplier_ = std::isfinite(multiplier) && multiplier > 0.0 ? multiplier : 1.0;
}

void PlayerInventory::add_blocks(std::uint16_t count) {
    // The sum is capped before it is narrowed to 16 bits: with 40 blocks of 50, adding 20 gives
    // 50.
    blocks_ = static_cast<std::uint16_t>(
        std::min<std::uint32_t>(block_capacity_, std::uint32_t{blocks_} + count));
}

bool PlayerInventory::spend_blocks(std::uint16_t count) {
    if (blocks_ < count) return false;
    blocks_ = static_cast<std::uint16_t>(blocks_ - count);
    return true;
}

void PlayerInventory::restock_ammunition() {
    for (auto& [tool, ammo] : ammo_) {
        // Entries are refilled in place, so the runtime's pointer stays valid and sees the new
        // counts at once.
        ammo.clip = ammo.clip_size;
        ammo.reserve = ammo.reserve_capacity;
    }
}

void PlayerInventory::restock_from_ammo_crate() {
    // A crate refills every reserve; tools whose whole stock sits in the clip
    // (grenades, deployables) get their clip back instead.
    for (auto& [tool, ammo] : ammo_) {
        if (ammo.reserve_capacity > 0)
            ammo.reserve = ammo.reserve_capacity;
        else
            ammo.clip = ammo.clip_size;
    }
}

const WeaponAmmo* PlayerInventory::ammo(std::uint8_t tool) const {
    const auto found = ammo_.find(tool);
    return found == ammo_.end() ? nullptr : &found->second;
}

bool PlayerInventory::set_carried_pickup(std::uint8_t kind, bool select) {
    const std::uint8_t tool = tool_carrying_entity(kind);
    const std::optional<std::uint8_t> carried =
        tool != 0 ? std::optional<std::uint8_t>(tool) : std::nullopt;
    const auto before = toolbar_.selected_tool_id();
    // An unchanged carried tool needs no rebuild. Bringing it into the hand uses the game origin,
    // which the locks let through.
    if (carried == carried_tool_) {
        if (carried && select) select_tool(*carried, InventorySelectionOrigin::game);
        return toolbar_.selected_tool_id() != before;
    }
    const bool held_carried = carried_tool_ && before == carried_tool_;
    carried_tool_ = carried;
    std::optional<std::uint8_t> keep = before;
    // If the old objective was in hand, its slot is about to vanish, so the class's preferred tool
    // takes over; any other tool in hand is kept. With select, the new objective overrides both.
    if (held_carried || !keep) {
        const ClassDefinition* definition = find_class_definition(class_id_);
        keep = definition != nullptr ? preferred_spawn_tool(*definition, tools_) : std::nullopt;
    }
    if (carried && select) keep = carried;
    rebuild_slots(keep);
    return toolbar_.selected_tool_id() != before;
}

void PlayerInventory::tick(double dt) {
    runtime_.tick(dt);
    toolbar_.tick(dt);
}

}  // namespace quarrion::world
