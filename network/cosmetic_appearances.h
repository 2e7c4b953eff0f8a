#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quarrion::network {

// The slot an announced cosmetic is shown in: the announced slot itself,
// except for the few items whose model belongs to another tool's slot.
std::string_view cosmetic_display_slot(std::string_view item, std::string_view slot);

// The cosmetics other players have equipped, as their appearance frames on
// the live connection announce them: byte 240, "QVC1", then a JSON object
// {"player_id": 0..127, "items": {slot key: item id, ...}}, at most 8,192
// bytes. A frame that breaks any rule is dropped whole, silently; a valid one
// replaces the player's appearance. Main thread only.
class CosmeticAppearances {
public:
    using Appearance = std::map<std::string, std::string, std::less<>>;

    static constexpr std::uint8_t frame_id = 240;
    static constexpr std::size_t min_frame_bytes = 7;
    static constexpr std::size_t max_frame_bytes = 8'192;
    static constexpr std::size_t max_items = 64;
    static constexpr std::size_t max_slot_bytes = 32;
    static constexpr std::size_t max_item_bytes = 80;
    static constexpr int max_depth = 4;
    static constexpr std::uint8_t max_player_id = 127;

    void ingest(std::span<const std::uint8_t> frame);
    void forget(std::uint8_t player);
    void clear() { players_.clear(); }

    // The item a player shows in a display slot; none when nothing is known.
    std::optional<std::string_view> item(std::uint8_t player, std::string_view slot) const;
    const Appearance* appearance(std::uint8_t player) const;
    std::size_t player_count() const { return players_.size(); }

private:
    std::map<std::uint8_t, Appearance> players_;
};

}  // namespace quarrion::network
