// What the in-match HUD is told each tick about the local session: the
// toolbar (a window of ten slots in the weapon sandbox), health, score,
// blocks and the held tool's ammunition.
#include <string>

#include "frontend/presentation/hud_toolbar_window.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Given to each toolbar slot, including those that end up without an icon.
constexpr double tool_icon_size = 330.0;
constexpr const char* block_icon = "png/ui/weapons/block.png";

}  // namespace

// Rebuilds the whole toolbar from the inventory on each call, so no slot of an earlier world or
// class can linger. Without a world it is emptied and hidden.
void NativeFrontendModule::Impl::feed_hud_inventory() {
    if (!world) {
        hud.set_inventory_state({}, std::nullopt, false);
        return;
    }
    const world::RetailInventory& inventory = world->inventory();
    const std::span<const world::InventorySlot> slots = inventory.slots();
    // Builds one HUD slot from inventory index i, which must be below slots.size(). A slot that
    // holds no tool, or a tool without a definition, keeps an empty icon but still gets its label,
    // so the slots after it do not shift.
    const auto slot_of = [&](std::size_t i, std::string label) {
        GameHudInventorySlot slot;
        slot.key_label = std::move(label);
        slot.icon_scale = tool_icon_size;
        const world::InventorySlot& source = slots[i];
        if (source.kind == world::inventory_slot_kind::tool)
            if (const world::WeaponDefinition* definition =
                    world::find_weapon_definition(source.tool_id))
                slot.icon = cosmetic_weapon_icon(source.tool_id, definition->hud_icon, true);
        return slot;
    };
    std::vector<GameHudInventorySlot> shown;
    // Outside the sandbox the whole inventory is shown. Labels count from one, so index 0 reads
    // "1", and the inventory's selected index fits the list unchanged.
    if (!world->weapon_sandbox_enabled()) {
        for (std::size_t i = 0; i < slots.size(); ++i)
            shown.push_back(slot_of(i, std::to_string(i + 1)));
        hud.set_inventory_state(std::move(shown), inventory.selected_index(),
                                inventory.toolbar_visible());
        return;
    }
    const HudToolbarWindow window_slots =
        hud_toolbar_window(slots.size(), inventory.selected_index());
    // Here i is an index into the full inventory, not the window: a window with first 10 and count
    // 10 reads slots 10 to 19. The label also comes from the full index, but the selection handed
    // on is the window's own.
    for (std::size_t i = window_slots.first; i < window_slots.first + window_slots.count; ++i)
        shown.push_back(slot_of(i, hud_toolbar_label(i)));
    hud.set_inventory_state(std::move(shown), window_slots.selected, inventory.toolbar_visible());
}

// Pushes health visibility, score, blocks and ammunition. Each path sets the ammunition readout,
// if only to hide it, so the previous tool's numbers do not stay on screen.
void NativeFrontendModule::Impl::feed_hud_state() {
    if (!world) {
        hud.set_ammo_state("", 0, std::nullopt, false);
        hud.set_player_score(0, false);
        hud.set_numeric_health_visible(false);
        hud.set_jetpack_fuel(0.0, false);
        return;
    }
    // In a live match the score is left alone here. Otherwise it is 100 per destroyed target, so 7
    // targets give 700.
    const bool live = live_match_presented();
    hud.set_numeric_health_visible(true);
    if (!live)
        hud.set_player_score(static_cast<std::int32_t>(100 * world->targets_destroyed()), false);
    const world::ClassDefinition* class_definition =
        world::find_class_definition(world->debug_class_id());
    // A class id that is not in the catalogue gives a capacity of 0, while the remaining blocks
    // are still shown.
    const std::int32_t capacity =
        class_definition ? static_cast<std::int32_t>(class_definition->block_capacity) : 0;
    hud.set_block_state(block_icon, static_cast<std::int32_t>(world->blocks_remaining()), capacity,
                        true);

    const std::optional<std::uint8_t> tool = world->selected_tool_id();
    // No selected tool and an unknown tool both end as a null definition, so the one test below
    // covers them.
    const world::WeaponDefinition* definition =
        tool ? world::find_weapon_definition(*tool) : nullptr;
    if (!definition || definition->hud_icon.empty()) {
        hud.set_ammo_state("", 0, std::nullopt, false);
        return;
    }
    const world::WeaponAmmo* ammo = world->selected_ammo();
    // Outside the sandbox the counts come from the world rather than from the selected ammo. Tool
    // 17 shows its clip and stock, tools 2 and 5 show the blocks left without a reserve, and other
    // tools hide the readout.
    if (!world->weapon_sandbox_enabled()) {
        if (*tool == 17)
            hud.set_ammo_state(std::string(definition->hud_icon), world->pistol_clip(),
                               world->pistol_stock(), true);
        else if (*tool == 2 || *tool == 5)
            hud.set_ammo_state(block_icon, static_cast<std::int32_t>(world->blocks_remaining()),
                               std::nullopt, true);
        else
            hud.set_ammo_state("", 0, std::nullopt, false);
        return;
    }
    // One non-zero number is enough: a weapon with clip size 0 and an empty clip but 3 in reserve
    // is shown, while one with three zeros is not.
    const bool shown =
        ammo && (definition->clip_size != 0 || ammo->clip != 0 || ammo->reserve != 0);
    // The arguments are worked out even when the readout is hidden, so each use of ammo needs its
    // own null check. The reserve is passed only for weapons that show one.
    hud.set_ammo_state(
        cosmetic_weapon_icon(*tool, definition->hud_icon, true), ammo ? ammo->clip : 0,
        ammo && definition->shows_reserve ? std::optional<std::int32_t>(ammo->reserve)
                                          : std::nullopt,
        shown);
}

}  // namespace quarrion::frontend
