#pragma once
// The small rules of a live match that need no connection: filling a
// server-sent message, the presence label, the map-change retry delays and
// the silent-server watchdog, the connection diagnostics log.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace quarrion::network {
struct LiveProtocol168Status;
}

namespace quarrion::frontend {

// A filled message never grows past this; a replacement that would is left out.
inline constexpr std::size_t runtime_message_max_bytes = 4096;

// Puts parameter i into every "{i}" of the template, i from 0, never expanding
// what was just inserted; the team parameters "TEAM_NEUTRAL", "TEAM1_COLOR" and
// "TEAM2_COLOR" go through the resolver when asked to.
std::string format_runtime_message(std::string_view text, std::span<const std::string> parameters,
                                   bool localise_team_parameters,
                                   const std::function<std::string(std::string_view)>& resolver);

// Whether a screen id is one of a match's screens: its loading, the class
// and team choices, the HUD, the pause menu and the debug screens over it
// (18, 19 and 22 to 26).
bool match_screen_id(std::uint32_t screen);

// "AncientEgypt, TDM" for the map AncientEgypt and the title TDM_TITLE; empty
// without a map.
std::string presence_label(std::string_view map, std::string_view title);

// Attempts after a map change: the delay before the next one, by the number of
// attempts made (250 ms, then 500, 1000, 2000, 4000 and 5000); none after the
// eighth, or once the deadline has passed. The next attempt never lies past
// the deadline.
inline constexpr int map_transition_max_attempts = 8;
inline constexpr std::chrono::milliseconds map_transition_first_delay{250};
inline constexpr std::chrono::seconds map_transition_deadline{45};
std::chrono::milliseconds map_transition_retry_delay(int attempts);
// False when no further attempt is due; else `next` is when it starts.
bool schedule_map_transition_attempt(int attempts, std::chrono::steady_clock::time_point now,
                                     std::chrono::steady_clock::time_point deadline,
                                     std::chrono::steady_clock::time_point& next);

// The silent-server watchdog at the 60 Hz frontend tick.
enum class WatchdogState : std::uint8_t { quiet, warning, lost };
struct WatchdogVerdict {
    WatchdogState state = WatchdogState::quiet;
    double remaining_seconds = 0.0;  // for the warning's countdown
};
// `last_packet_tick` is the tick after the last packet (0: none yet); a packet
// stamped ahead of the count is no silence.
WatchdogVerdict connection_watchdog(std::uint64_t match_tick_count, std::uint64_t last_packet_tick,
                                    std::uint8_t ugc_role);

// One line in the connection diagnostics log `file` for a failed connection:
// "<unix time> endpoint=<endpoint> received=<n> sent=<n> queued=<n> error=<text>",
// without the endpoint when it is empty and with the error cut to 1,024
// bytes. A failure without an error, or with the error of `last_error` again,
// adds none; `last_error` then holds this one's. A log past 256 KiB starts
// over. Best effort: a log that cannot be written records nothing.
void log_connection_failure(const std::filesystem::path& file, std::string& last_error,
                            std::string_view endpoint,
                            const network::LiveProtocol168Status& status);

}  // namespace quarrion::frontend
