/*
 * Resolves which cosmetic belongs in a slot and packs the local player's choices into icon
 * requests. Slot names are plain strings such as "class:5:hat"; a lookup for the local player ends
 * in the collection, one for another player goes through the announced ids and then the catalogue.
 * Nothing is kept between calls except a table of slot names. The icon and sound lookups do not
 * read local_player, so they work before the server has assigned an id.
 */
#include "frontend/presentation/characters/cosmetic_lookups.h"

#include <algorithm>
#include <array>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_menu.h"
#include "network/cosmetic_appearances.h"
#include "world/models/skin_variant.h"

namespace quarrion::frontend {

const std::string& cosmetic_slot_key(CosmeticSlotKey kind, std::uint8_t id) {
    using Row = std::array<std::string, 256>;
    // Built on the first call and not changed afterwards, so the returned references stay valid
    // and repeated lookups build no strings. An id is one byte, so 256 columns cover every index.
    static const std::array<Row, 3> table = [] {
        std::array<Row, 3> rows;
        for (std::size_t i = 0; i < 256; ++i) {
            const std::string number = std::to_string(i);
            rows[0][i] = "class:" + number + ":body";
            rows[1][i] = "class:" + number + ":hat";
            rows[2][i] = "weapon:" + number + ":world";
        }
        return rows;
    }();
    // A kind above 2 is clamped to the weapon row instead of reading past the table.
    return table[std::min<std::size_t>(static_cast<std::size_t>(kind), 2)][id];
}

const InventoryCosmetic* equipped_cosmetic(const CosmeticSources& sources, std::uint8_t player,
                                           std::string_view slot) {
    // While local_player is empty nobody matches, and every player is resolved from the
    // announcements.
    if (sources.local_player && *sources.local_player == player)
        return sources.show_skins && sources.collection ? sources.collection->equipped_item(slot)
                                                        : nullptr;
    if (!sources.show_skins || !sources.show_other_skins || !sources.announced) return nullptr;
    const std::optional<std::string_view> id = sources.announced->item(player, slot);
    const InventoryCosmetic* cosmetic = find_inventory_cosmetic(id.value_or(std::string_view{}));
    // An item that does not list this slot is refused: a hat announced for "weapon:5:world" gives
    // null.
    if (!cosmetic || !cosmetic->enabled ||
        std::find(cosmetic->slots.begin(), cosmetic->slots.end(), slot) == cosmetic->slots.end())
        return nullptr;
    return cosmetic;
}

namespace {

const InventoryCosmetic* local_item(const CosmeticSources& sources, const std::string& slot) {
    return sources.show_skins && sources.collection ? sources.collection->equipped_item(slot)
                                                    : nullptr;
}

}  // namespace

std::optional<CosmeticIconRequest> weapon_icon_request(
    const CosmeticSources& sources, std::uint8_t weapon, bool blue_team,
    const world::SkinVariantPreferences* preferences) {
    const std::string prefix = "weapon:" + std::to_string(weapon);
    const InventoryCosmetic* cosmetic = local_item(sources, prefix + ":view");
    if (!cosmetic) cosmetic = local_item(sources, prefix + ":world");
    if (!cosmetic) return std::nullopt;
    CosmeticIconRequest request;
    request.cosmetic = *cosmetic;
    if (preferences) request.variant_selection = preferences->selection(cosmetic->id);
    request.view = 0;
    request.class_id = 0;
    request.blue_team = blue_team;
    return request;
}

std::optional<CosmeticIconRequest> class_icon_request(const CosmeticSources& sources,
                                                      std::uint8_t class_id, bool blue_team,
                                                      bool whole_figure) {
    const InventoryCosmetic* body =
        local_item(sources, cosmetic_slot_key(CosmeticSlotKey::ClassBody, class_id));
    const InventoryCosmetic* hat =
        local_item(sources, cosmetic_slot_key(CosmeticSlotKey::ClassHat, class_id));
    if (!body && !hat) return std::nullopt;
    CosmeticIconRequest request;
    // A hat without a body becomes the main item, and request.hat is then not filled, so the hat
    // is not asked for twice.
    request.cosmetic = body ? *body : *hat;
    if (body && hat) request.hat = *hat;
    request.view = whole_figure ? 2 : 1;
    request.class_id = class_id;
    request.blue_team = blue_team;
    return request;
}

std::string_view local_weapon_sound_cosmetic(const CosmeticSources& sources, std::uint8_t tool) {
    // Only the view slot counts here; unlike the icon, sounds do not fall back to the world slot.
    const InventoryCosmetic* cosmetic =
        local_item(sources, "weapon:" + std::to_string(tool) + ":view");
    return cosmetic ? std::string_view(cosmetic->id) : std::string_view{};
}

}  // namespace quarrion::frontend
