#pragma once
// The cosmetic lookups of the presentation, standing in until the inventory
// arrives: the local player has nothing equipped and every icon is the
// tool's own; other players wear what the match announced for them (the
// cosmetic appearance frames), shown only while the skin settings allow it.
// Main thread only.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/inventory/inventory_data.h"
#include "world/models/kv6_model.h"
#include "world/models/weapon_model_set.h"

namespace quarrion::frontend {

// "class:<id>:body", "class:<id>:hat" and "weapon:<id>:world" for kinds 0, 1, 2.
std::string cosmetic_slot_key(std::uint8_t kind, std::uint32_t id);

// What the match announced for each other player, by slot key.
class AnnouncedCosmetics {
public:
    void set(std::uint8_t player, std::string slot_key, InventoryCosmetic cosmetic);
    void clear_player(std::uint8_t player);
    void clear() { players_.clear(); }
    const InventoryCosmetic* find(std::uint8_t player, std::string_view slot_key) const;

private:
    std::map<std::uint8_t, std::map<std::string, InventoryCosmetic, std::less<>>> players_;
};

struct CosmeticSettings {
    bool show_skins = true;
    bool show_other_skins = true;
};

// The cosmetic a player wears in a slot, or none.
std::optional<InventoryCosmetic> equipped_cosmetic(std::optional<std::uint8_t> local_player,
                                                   std::uint8_t player, std::string_view slot_key,
                                                   const AnnouncedCosmetics& announced,
                                                   CosmeticSettings settings);

// The cosmetic whose sounds replace the local weapon's own ("weapon:<id>:view"
// with the tool among its weapons), or empty. Empty until the inventory is
// loaded, and the stand-in never loads it.
std::string_view local_weapon_sound_cosmetic(std::uint8_t tool);

// The texture key of a tool's icon.
std::string cosmetic_weapon_icon(std::uint8_t tool, std::string_view icon_asset, bool first_team);
// The texture key of a class's card (or, `large`, its portrait) icon.
std::string cosmetic_class_icon(std::uint8_t class_id, bool first_team, bool large,
                                std::string_view icon_asset);

}  // namespace quarrion::frontend
