#pragma once
// The player's toolbar and inventory: the loadout of a class, the toolbar slots
// built from it, the block wallet, ammunition, a carried objective and the
// weapon runtime of the selected tool. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "world/gameplay/weapon_runtime.h"

namespace quarrion::world {

// Who asks for a selection: 0 and 1 are the player's own choice (key, wheel or
// cycle), which locks refuse; 2 the game itself, 3 the server.
enum class InventorySelectionOrigin : std::uint8_t {
    player = 0,
    player_cycle = 1,
    game = 2,
    server = 3
};

namespace inventory_slot_kind {
inline constexpr std::uint8_t tool = 0;
inline constexpr std::uint8_t prefab = 1;
inline constexpr std::uint8_t ugc_item = 2;
}  // namespace inventory_slot_kind

struct InventorySlot {
    std::uint8_t tool_id = 0;
    std::uint8_t kind = inventory_slot_kind::tool;
    std::uint8_t index = 0;  // prefab index or map-editor item id
    std::uint8_t available = 1;
    std::uint8_t visible = 1;
    std::uint8_t toolbar = 0;  // the weapon definition's toolbar group

    friend bool operator==(const InventorySlot&, const InventorySlot&) = default;
};

struct InventorySelectionEvent {
    std::optional<std::size_t> previous;
    std::size_t current = 0;
    std::uint8_t tool_id = 0;
    InventorySelectionOrigin origin = InventorySelectionOrigin::player;
    bool show = false;
};

// A toolbar of slots with one optional selection, the pull-out time after a
// switch and the time the toolbar stays on screen.
class RetailInventory {
public:
    void set_slots(std::vector<InventorySlot> slots, std::optional<std::size_t> selection);
    std::span<const InventorySlot> slots() const { return slots_; }
    std::optional<std::size_t> selected_index() const { return selected_; }
    const InventorySlot* selected_slot() const;
    std::optional<std::uint8_t> selected_tool_id() const;

    // False when the index is out of range or unavailable, when it is already
    // selected, or when a lock refuses the player's own choice.
    bool select_slot(std::size_t index, InventorySelectionOrigin origin, bool show);
    // One step along the toolbar (negative: backwards), wrapping, skipping
    // unavailable slots. A step of 0 changes nothing.
    bool cycle(int step, bool show);

    void set_locked(bool locked) { locked_ = locked; }
    bool locked() const { return locked_; }
    double pullout_remaining() const { return pullout_; }
    bool toolbar_visible() const { return visible_ > 0.0; }
    std::optional<InventorySelectionEvent> take_selection_event();
    void tick(double dt);

    // Slot contents may change without a new selection (a map-editor item's
    // variant); the index stays selected.
    InventorySlot* mutable_selected_slot();

private:
    std::vector<InventorySlot> slots_;
    std::optional<std::size_t> selected_;
    bool locked_ = false;
    double pullout_ = 0.0;
    double visible_ = 0.0;
    std::optional<InventorySelectionEvent> event_;
};

enum class PlayerLoadoutScope : std::uint8_t { class_default = 0, class_test = 1, every_tool = 2 };

class PlayerInventory {
public:
    explicit PlayerInventory(std::uint32_t seed = 1);
    // The runtime keeps a pointer into this object's ammunition: a copy would
    // point into the original, while a move keeps the map's nodes in place.
    PlayerInventory(const PlayerInventory&) = delete;
    PlayerInventory& operator=(const PlayerInventory&) = delete;
    PlayerInventory(PlayerInventory&&) noexcept = default;
    PlayerInventory& operator=(PlayerInventory&&) noexcept = default;

    // Rebuilds loadout and toolbar for a class; an unknown class changes nothing
    // and gives false.
    bool spawn_as(std::uint8_t class_id, PlayerLoadoutScope scope);
    // The loadout chosen in the class menu or by the server; false (nothing
    // changes) for an unknown class. Tool ids above 64 (the jetpacks) stay in the
    // loadout but get no slot; "flareblock" in the prefabs stands for tool 22.
    bool spawn_with_selection(std::uint8_t class_id, std::span<const std::uint8_t> tools,
                              std::span<const std::string> prefabs,
                              std::span<const std::uint8_t> ugc_items);

    std::uint8_t class_id() const { return class_id_; }
    std::span<const std::uint8_t> tools() const { return tools_; }
    std::span<const std::string> prefabs() const { return prefabs_; }
    std::span<const std::uint8_t> ugc_items() const { return ugc_items_; }

    bool select_tool(std::uint8_t tool, InventorySelectionOrigin origin);
    bool select_slot(std::size_t index, InventorySelectionOrigin origin);
    bool cycle(int step);
    std::optional<std::uint8_t> selected_tool() const { return toolbar_.selected_tool_id(); }
    const std::string* selected_prefab() const;
    std::optional<std::uint8_t> selected_ugc_item() const;
    bool cycle_selected_ugc_item_variant();

    // Scales the class's block numbers from the next spawn on (finite and above
    // 0, else 1).
    void set_block_wallet_multiplier(double multiplier);
    std::uint16_t blocks() const { return blocks_; }
    std::uint16_t block_capacity() const { return block_capacity_; }
    void add_blocks(std::uint16_t count);
    bool spend_blocks(std::uint16_t count);
    void restock_blocks() { blocks_ = block_capacity_; }

    void restock_ammunition();
    void restock_from_ammo_crate();
    const WeaponAmmo* ammo(std::uint8_t tool) const;

    // Kinds 14, 15 and 16 carry tools 25, 26 and 30; any other kind drops the
    // carried tool. Returns whether the selected tool changed.
    bool set_carried_pickup(std::uint8_t kind, bool select);
    std::optional<std::uint8_t> carried_tool() const { return carried_tool_; }

    void tick(double dt);

    RetailInventory& toolbar() { return toolbar_; }
    const RetailInventory& toolbar() const { return toolbar_; }
    WeaponRuntime& runtime() { return runtime_; }
    const WeaponRuntime& runtime() const { return runtime_; }

private:
    void apply_loadout(std::uint8_t class_id, std::vector<std::uint8_t> tools,
                       std::vector<std::string> prefabs, std::vector<std::uint8_t> ugc_items);
    void rebuild_slots(std::optional<std::uint8_t> keep_tool);
    bool after_selection(bool changed);
    void sync_runtime();

    WeaponRuntime runtime_;
    RetailInventory toolbar_;
    std::uint8_t class_id_ = 0;
    std::vector<std::uint8_t> tools_;
    std::vector<std::string> prefabs_;
    std::vector<std::uint8_t> ugc_items_;
    std::map<std::uint8_t, WeaponAmmo> ammo_;
    std::optional<std::uint8_t> carried_tool_;
    double wallet_multiplier_ = 1.0;
    std::uint16_t blocks_ = 0;
    std::uint16_t block_capacity_ = 0;
};

}  // namespace quarrion::world
