#include "frontend/presentation/characters/cosmetic_lookups.h"

namespace quarrion::frontend {

std::string cosmetic_slot_key(std::uint8_t kind, std::uint32_t id) {
    static constexpr const char* suffix[] = {":body", ":hat", ":world"};
    const char* prefix = kind == 2 ? "weapon:" : "class:";
    return prefix + std::to_string(id) + (kind <= 2 ? suffix[kind] : "");
}

void AnnouncedCosmetics::set(std::uint8_t player, std::string slot_key,
                             InventoryCosmetic cosmetic) {
    players_[player].insert_or_assign(std::move(slot_key), std::move(cosmetic));
}

void AnnouncedCosmetics::clear_player(std::uint8_t player) {
    players_.erase(player);
}

const InventoryCosmetic* AnnouncedCosmetics::find(std::uint8_t player,
                                                  std::string_view slot_key) const {
    const auto it = players_.find(player);
    if (it == players_.end()) return nullptr;
    const auto slot = it->second.find(slot_key);
    return slot == it->second.end() ? nullptr : &slot->second;
}

std::optional<InventoryCosmetic> equipped_cosmetic(std::optional<std::uint8_t> local_player,
                                                   std::uint8_t player, std::string_view slot_key,
                                                   const AnnouncedCosmetics& announced,
                                                   CosmeticSettings settings) {
    // The local inventory is not part of the client yet: nothing is equipped.
    if (local_player && *local_player == player) return std::nullopt;
    if (!settings.show_skins || !settings.show_other_skins) return std::nullopt;
    const InventoryCosmetic* cosmetic = announced.find(player, slot_key);
    if (!cosmetic) return std::nullopt;
    return *cosmetic;
}

std::string cosmetic_weapon_icon(std::uint8_t, std::string_view icon_asset, bool) {
    return std::string(icon_asset);
}

std::string cosmetic_class_icon(std::uint8_t, bool, bool, std::string_view icon_asset) {
    return std::string(icon_asset);
}

std::string_view local_weapon_sound_cosmetic(std::uint8_t) {
    return {};
}

}  // namespace quarrion::frontend
