#pragma once
// The inventory screen's state as the frontend's inventory pump reads and
// changes it: the catalogue, what is equipped, the request in flight, the
// preview controls and the status line. The screen's lists, filters and
// drawing arrive with the inventory subsystem.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frontend/inventory/inventory_data.h"

namespace quarrion::frontend {

// What the inventory screen asks the frontend to do; 1 loads the inventory.
enum class InventoryAction : std::uint8_t { none = 0, load = 1 };

struct InventoryMenuModel {
    std::vector<InventoryCosmetic> catalogue;
    std::vector<std::pair<std::string, std::string>> equipped;  // slot, cosmetic id
    std::optional<std::size_t> selection;                       // into the catalogue
    bool busy = false;                                          // an inventory request is in flight
    std::uint8_t crate_preview_mode = 0;                        // 1: a crate is previewed
    bool preview_toggle = false;
    double preview_rotation = 0.0;
    double preview_zoom = 1.0;
    bool preview_ready = false;
    std::string status_text;

    const InventoryCosmetic* selected_item() const {
        return selection && *selection < catalogue.size() ? &catalogue[*selection] : nullptr;
    }
};

// The catalogue's owned, listed cosmetics that some slot equips, in
// catalogue order: the ones whose models are worth preloading.
inline std::vector<InventoryCosmetic> equipped_owned_cosmetics(const InventoryMenuModel& model) {
    std::vector<InventoryCosmetic> equipped;
    for (const InventoryCosmetic& cosmetic : model.catalogue) {
        const bool in_a_slot =
            std::any_of(model.equipped.begin(), model.equipped.end(),
                        [&](const auto& slot) { return slot.second == cosmetic.id; });
        if (cosmetic.owned && cosmetic.enabled && in_a_slot) equipped.push_back(cosmetic);
    }
    return equipped;
}

}  // namespace quarrion::frontend
