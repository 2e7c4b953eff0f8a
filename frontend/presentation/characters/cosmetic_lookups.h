#pragma once
// Which cosmetic a player shows: the local player what the collection has
// equipped, other players what the match announced for them, each checked
// against the built-in catalogue and shown only while the skin settings
// allow it; and the icon requests of the local player's equipped weapon and
// class cosmetics. Pure functions over what the caller holds; main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/inventory/inventory_data.h"

namespace quarrion::network {
class CosmeticAppearances;
}
namespace quarrion::world {
class SkinVariantPreferences;
}

namespace quarrion::frontend {

struct InventoryMenuModel;

// The slot kinds the player rigs ask for.
enum class CosmeticSlotKey : std::uint8_t { ClassBody = 0, ClassHat = 1, WeaponWorld = 2 };

// "class:<id>:body", "class:<id>:hat" or "weapon:<id>:world"; the same
// string, built once, on every call.
const std::string& cosmetic_slot_key(CosmeticSlotKey kind, std::uint8_t id);

// What the lookups read.
struct CosmeticSources {
    const InventoryMenuModel* collection = nullptr;  // the local player's
    const network::CosmeticAppearances* announced = nullptr;
    std::optional<std::uint8_t> local_player;  // known once the server assigned it
    bool show_skins = true;
    bool show_other_skins = true;
};

// The cosmetic a player shows in a slot, or null: the local player's
// equipped one; another player's announced one when the catalogue has it
// enabled and it fits the slot.
const InventoryCosmetic* equipped_cosmetic(const CosmeticSources& sources, std::uint8_t player,
                                           std::string_view slot);

// The icon of the weapon's equipped cosmetic ("weapon:<id>:view", else
// "weapon:<id>:world"), or none while skins are hidden or nothing is equipped.
// `preferences` (may be null) gives the skin's variant choices.
std::optional<CosmeticIconRequest> weapon_icon_request(
    const CosmeticSources& sources, std::uint8_t weapon, bool blue_team,
    const world::SkinVariantPreferences* preferences);
// The icon of the class's equipped skin (with its hat) or hat alone: its
// head, or `whole_figure`; none when neither is equipped or skins are hidden.
std::optional<CosmeticIconRequest> class_icon_request(const CosmeticSources& sources,
                                                      std::uint8_t class_id, bool blue_team,
                                                      bool whole_figure);

// The cosmetic whose sounds replace the local weapon's own: the one equipped
// in "weapon:<tool>:view" when skins are shown; empty otherwise.
std::string_view local_weapon_sound_cosmetic(const CosmeticSources& sources, std::uint8_t tool);

}  // namespace quarrion::frontend
