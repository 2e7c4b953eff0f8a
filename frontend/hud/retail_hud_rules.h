#pragma once
// The retail game's wire codes mapped to text keys and icons: score reasons,
// end-of-match awards, disconnect statuses and kick reasons, crosshair modes,
// kill-feed icons and the kill announcements of the local player.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::network {
struct KillActionPacket;
struct RemotePlayerReplica;
}  // namespace quarrion::network

namespace quarrion::frontend {

// Keys are views into constant storage; an empty view means no key.
std::string_view retail_score_reason_key(std::uint8_t reason);
// The English label of a score reason; empty for reasons without one.
std::string_view retail_score_reason_english_label(std::uint8_t reason);
std::string_view retail_game_stat_award_key(int award);
std::string_view retail_disconnect_status_key(std::uint32_t status);
std::string_view retail_disconnect_kick_reason_key(std::uint32_t status);

// Whether the crosshair shows for a tool's crosshair mode (absent: the tool
// has none), the zoom state and whether the tool can be used now.
bool retail_crosshair_visible(std::optional<int> mode, bool zoomed, bool usable);

// The HUD icon of a tool from the weapon catalogue; empty without an entry.
std::string kill_tool_icon(std::uint8_t tool);
// The kill-feed icon of a kill type; `last_tool` is the tool the killer last
// fired in its current life, when known. Empty for none.
std::string kill_icon_asset(std::uint8_t kill_type, const network::RemotePlayerReplica* killer,
                            std::optional<std::uint8_t> last_tool);

// One big centre message of a kill with its announcer sound.
struct KillAnnouncement {
    std::string_view key;
    std::string argument;    // put in place of "{0}"
    std::string_view sound;  // empty for none
};

// The announcements of one KillAction for the local player, in showing order:
// revenge, domination and the kill streak when the local player killed
// someone; revenge and domination (with the killer's name) when it was killed.
// Nothing without a known local player or without a killer name.
std::vector<KillAnnouncement> kill_announcements(const network::KillActionPacket& packet,
                                                 std::optional<std::uint8_t> local_player,
                                                 std::string_view victim_name,
                                                 const std::string* killer_name);

// An announcement's text: the key's text through `localize` with "{0}" filled.
std::string kill_announcement_text(const KillAnnouncement& announcement,
                                   const std::function<std::string(std::string_view)>& localize);

}  // namespace quarrion::frontend
