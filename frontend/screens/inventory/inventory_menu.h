#pragma once
// The inventory screen's state: the last collection the identity service
// sent (the InventoryData it derives from), the tab, filters and selection
// of the native screen, the preview controls, the status line and the
// crate-opened overlay. Both inventory screens turn input into an
// InventoryAction that the frontend performs. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/inventory/inventory_data.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

enum class InventoryTab : std::uint8_t { collection = 0, crates = 1, history = 2, skin_packs = 3 };

// What an inventory screen asks the frontend to do.
enum class InventoryAction : std::uint8_t {
    none = 0,
    refresh = 1,
    open_crate = 2,
    equip = 3,
    unequip = 4,
    open_creator_pages = 5,  // never sent to the session
    next_crate_page = 6,
    next_history_page = 7,
    previous_crate_page = 8,
    previous_history_page = 9,
    equip_weapon = 10,
    unequip_weapon = 11,
};

inline constexpr std::array<std::string_view, 5> inventory_kinds{
    "ALL TYPES", "weapon_model", "character_skin", "tombstone", "prop_model"};
inline constexpr std::array<std::string_view, 5> inventory_kind_labels{
    "ALL TYPES", "WEAPONS", "CHARACTERS", "DEATH MODELS", "WORLD OBJECTS"};
inline constexpr std::array<std::string_view, 6> inventory_rarities{
    "ALL RARITIES", "common", "uncommon", "rare", "epic", "legendary"};
inline constexpr std::size_t inventory_rows_per_page = 6;

struct InventoryMenuModel : InventoryData {
    InventoryTab tab = InventoryTab::collection;
    std::size_t kind_filter = 0;
    std::size_t rarity_filter = 0;
    std::size_t selection = 0;
    std::size_t page = 0;
    std::size_t selected_slot = 0;
    bool owned_only = false;
    bool busy = false;      // a request is in flight
    bool loaded = false;    // the last request succeeded: opening and equipping are offered
    bool received = false;  // a collection has been applied at least once
    bool preview_ready = false;
    bool blue_team = false;
    double preview_yaw = 0.65;
    double preview_zoom = 1.0;
    std::string error;  // the status line
    std::optional<InventoryOpening> reveal;

    // Positions in cosmetics of the enabled ones that pass the filters.
    std::vector<std::size_t> filtered_items() const;
    const InventoryCosmetic* selected_item() const;
    // Whether the kind, rarity and ownership filters show a cosmetic.
    bool shown_by_filters(const InventoryCosmetic& cosmetic) const;
    const InventoryCrate* selected_crate() const;
    // The owned, enabled cosmetic equipped in the slot, or null.
    const InventoryCosmetic* equipped_item(std::string_view slot) const;
    void move_selection(int step);
    // A click at a design-canvas point.
    InventoryAction click(ui::Point point);
    void complete(InventoryData snapshot);
    void fail(std::string message);
    // The native screen (the fallback of the document-based one).
    ui::DrawList build() const;
};

// The size of the tab's active list.
std::size_t inventory_list_size(const InventoryMenuModel& model);

// The chances of the next award's rarity (common to legendary) from the pool
// (or the whole collection for an empty pool id); all zero when nothing is
// left to award.
std::array<double, 5> inventory_effective_odds(const InventoryData& data, std::string_view pool_id);

// The demonstration collection of the design preview.
InventoryData inventory_preview_fixture();

// The model's owned, enabled cosmetics that some slot equips, in catalogue
// order: the ones whose models are worth preloading.
std::vector<InventoryCosmetic> equipped_owned_cosmetics(const InventoryMenuModel& model);

}  // namespace quarrion::frontend
