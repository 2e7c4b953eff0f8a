/*
 * Turns appearance frames into a per-player map from display slot to item id, and answers lookups
 * from it. A frame passes size, header, nesting, JSON and field checks in that order, each relying
 * on the one before. Only then are its slots mapped to the ones they are shown in and the result
 * stored. Lookups return views and pointers into that stored map, so they last only until the
 * player's entry is replaced or removed.
 */
#include "network/cosmetic_appearances.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/json_nesting.h"

namespace quarrion::network {

namespace {

using json = nlohmann::json;

// With the id byte before it and the shortest object, "{}", after it, this gives the 7-byte
// minimum frame.
constexpr std::string_view magic = "QVC1";

// Depth and stray closers, counted over the raw text before any parsing, so
// that a deeply nested document never reaches the parser.
bool structure_within_limits(std::string_view text) {
    const core::JsonNestingScan scan =
        core::scan_json_nesting(text, static_cast<std::size_t>(CosmeticAppearances::max_depth));
    return !scan.too_deep_at && !scan.stray_closer_at;
}

// Accepts 1 to 80 bytes of lower-case ASCII letters, digits and hyphens; the ranges are spelled
// out, so the locale has no effect.
bool valid_item_id(const std::string& item) {
    if (item.empty() || item.size() > CosmeticAppearances::max_item_bytes) return false;
    return std::all_of(item.begin(), item.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

}  // namespace

// The result is either a literal or the caller's own slot view, so it must not outlive the string
// behind slot.
std::string_view cosmetic_display_slot(std::string_view item, std::string_view slot) {
    if (item == "community-bren-v2") {
        if (slot == "weapon:8:view") return "weapon:61:view";
        if (slot == "weapon:8:world") return "weapon:61:world";
    }
    return slot;
}

// players_ is touched only by the last statement, so an early return leaves the player's previous
// appearance in place.
void CosmeticAppearances::ingest(std::span<const std::uint8_t> frame) {
    // The size test comes first because the header comparison reads five bytes without further
    // checks.
    if (frame.size() < min_frame_bytes || frame.size() > max_frame_bytes) return;
    if (frame[0] != frame_id ||
        !std::equal(magic.begin(), magic.end(), frame.begin() + 1,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        return;
    const std::string_view text(reinterpret_cast<const char*>(frame.data()) + 5, frame.size() - 5);
    if (!structure_within_limits(text)) return;

    // Strict: one value, nothing after it but whitespace, no comments.
    json document;
    try {
        // The arguments after the text mean no callback, throw on errors, and treat comments as
        // errors.
        document = json::parse(text, nullptr, true, false);
    } catch (const json::exception&) {
        return;
    }
    if (!document.is_object()) return;
    const auto player = document.find("player_id");
    if (player == document.end() || !player->is_number_unsigned()) return;
    const auto id = player->get<std::uint64_t>();
    // Compared at 64 bits before the cast below; 256 would otherwise narrow to player 0.
    if (id > max_player_id) return;
    const auto items = document.find("items");
    if (items == document.end() || !items->is_object() || items->size() > max_items) return;

    Appearance declared;  // ordered by key, as the checks and the mapping go
    for (const auto& [slot, value] : items->items()) {
        if (slot.empty() || slot.size() > max_slot_bytes || !value.is_string()) return;
        const std::string& item = value.get_ref<const std::string&>();
        if (!valid_item_id(item)) return;
        declared.emplace(slot, item);
    }
    Appearance display = declared;
    // Walks declared while editing display, so the erase cannot disturb the loop or the views held
    // in it. For example, community-bren-v2 under weapon:8:view moves to weapon:61:view, unless
    // the frame also declares that slot itself.
    for (const auto& [slot, item] : declared) {
        const std::string_view shown = cosmetic_display_slot(item, slot);
        if (shown == slot) continue;
        display.erase(slot);
        display.emplace(std::string(shown), item);  // a direct entry there is kept
    }
    // Replaces the whole map, so slots absent from the new frame disappear; an empty items object
    // leaves a known player with no items.
    players_[static_cast<std::uint8_t>(id)] = std::move(display);
}

void CosmeticAppearances::forget(std::uint8_t player) {
    players_.erase(player);
}

std::optional<std::string_view> CosmeticAppearances::item(std::uint8_t player,
                                                          std::string_view slot) const {
    const Appearance* found = appearance(player);
    if (found == nullptr) return std::nullopt;
    const auto it = found->find(slot);
    if (it == found->end()) return std::nullopt;
    return std::string_view(it->second);
}

// Null means no stored appearance, which differs from a stored but empty one.
const CosmeticAppearances::Appearance* CosmeticAppearances::appearance(std::uint8_t player) const {
    const auto it = players_.find(player);
    return it == players_.end() ? nullptr : &it->second;
}

}  // namespace quarrion::network
