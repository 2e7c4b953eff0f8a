#pragma once
// One cosmetic of the inventory's catalogue: what the presentation draws of
// it and what the inventory screen knows of the player's copy.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarrion::frontend {

struct InventoryCosmetic {
    std::string identifier;
    std::string kind;  // such as "tombstone", "weapon_model", "profile_badge"
    std::vector<std::uint8_t> tools;
    std::string skin_pack_path;
    std::array<std::uint8_t, 3> palette{128, 128, 128};
    bool owned = false;
    bool listed = false;

    friend bool operator==(const InventoryCosmetic&, const InventoryCosmetic&) = default;
};

}  // namespace quarrion::frontend
