/*
 * Makes the live match's small decisions in free functions that keep no state of their own: the
 * caller passes in tick counts, attempt counts, times and the last logged error, and holds them
 * between calls. The retry scheduler builds on the delay lookup, and the watchdog turns ticks
 * without a packet into a verdict. The failure log is the one function that touches the file
 * system.
 */
#include "frontend/match/live_match_rules.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <fstream>
#include <system_error>

#include "frontend/match/live_match_limits.h"
#include "network/protocol168/connection/live_protocol168_status.h"

namespace quarrion::frontend {
namespace {

constexpr std::array<std::string_view, 3> team_parameters{"TEAM_NEUTRAL", "TEAM1_COLOR",
                                                          "TEAM2_COLOR"};
// Sized by map_transition_max_attempts: raising that constant without adding entries here would
// leave the new attempts with a delay of zero.
constexpr std::array<std::chrono::milliseconds::rep, map_transition_max_attempts>
    map_transition_retry_delays_ms{250, 500, 1000, 2000, 4000, 5000, 5000, 5000};

// At 60 ticks a second this is five seconds of silence before the first warning.
constexpr std::uint64_t watchdog_quiet_ticks = 300;
constexpr double watchdog_tick_rate = 60.0;
constexpr double watchdog_limit_no_packet_seconds = 20.0;
constexpr double watchdog_limit_ugc_seconds = 60.0;
constexpr double watchdog_limit_seconds = 30.0;

bool is_team_parameter(std::string_view parameter) {
    return std::find(team_parameters.begin(), team_parameters.end(), parameter) !=
           team_parameters.end();
}

}  // namespace

std::string format_runtime_message(std::string_view text, std::span<const std::string> parameters,
                                   bool localise_team_parameters,
                                   const std::function<std::string(std::string_view)>& resolver) {
    std::string result(text);
    // One pass for each parameter, in index order. Within a pass the search resumes behind the
    // inserted value, so a parameter 0 of "{0}" cannot loop; a "{1}" inside it is still filled by
    // the next pass.
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const std::string& parameter = parameters[i];
        const std::string value =
            localise_team_parameters && is_team_parameter(parameter) && resolver
                ? resolver(parameter)
                : parameter;
        std::string placeholder(1, '{');
        placeholder.append(std::to_string(i)).append(1, '}');
        std::size_t at = result.find(placeholder);
        while (at != std::string::npos) {
            // Each insertion is bounded, so hostile parameters that repeat the
            // next placeholder cannot grow the text without end.
            if (result.size() - placeholder.size() + value.size() > runtime_message_max_bytes) {
                // The placeholder stays in the text as written, and the search steps over it, or
                // it would find the same one forever.
                at = result.find(placeholder, at + placeholder.size());
                continue;
            }
            result.replace(at, placeholder.size(), value);
            at = result.find(placeholder, at + value.size());
        }
    }
    return result;
}

bool match_screen_id(std::uint32_t screen) {
    return screen == 18 || screen == 19 || (screen >= 22 && screen <= 26);
}

std::string presence_label(std::string_view map, std::string_view title) {
    if (map.empty()) return {};
    // Without "_TITLE" rfind gives npos and substr keeps the whole title; a title of just "_TITLE"
    // leaves no mode, and the label is the map alone.
    const std::size_t cut = title.rfind("_TITLE");
    std::string mode(title.substr(0, cut));
    std::replace(mode.begin(), mode.end(), '_', ' ');
    std::string label(map);
    if (!mode.empty()) {
        label += ", ";
        label += mode;
    }
    return label;
}

std::chrono::milliseconds map_transition_retry_delay(int attempts) {
    const int index = std::clamp(attempts, 0, map_transition_max_attempts - 1);
    return std::chrono::milliseconds(
        map_transition_retry_delays_ms[static_cast<std::size_t>(index)]);
}

bool schedule_map_transition_attempt(int attempts, std::chrono::steady_clock::time_point now,
                                     std::chrono::steady_clock::time_point deadline,
                                     std::chrono::steady_clock::time_point& next) {
    // On refusal `next` keeps its old value. With three attempts made the delay is 2000 ms, but if
    // the deadline is 1200 ms away the attempt is set for the deadline itself.
    if (attempts < 0 || attempts >= map_transition_max_attempts || now >= deadline) return false;
    next = std::min(deadline, now + map_transition_retry_delay(attempts));
    return true;
}

WatchdogVerdict connection_watchdog(std::uint64_t match_tick_count, std::uint64_t last_packet_tick,
                                    std::uint8_t ugc_role) {
    const std::uint64_t silence =
        match_tick_count > last_packet_tick ? match_tick_count - last_packet_tick : 0;
    if (silence <= watchdog_quiet_ticks) return {};
    // The order of the tests matters: before the first packet the 20 second limit holds even when
    // ugc_role is set.
    const double limit = last_packet_tick == 0 ? watchdog_limit_no_packet_seconds
                         : ugc_role != 0       ? watchdog_limit_ugc_seconds
                                               : watchdog_limit_seconds;
    const double elapsed = static_cast<double>(silence) / watchdog_tick_rate;
    // Strictly greater: with no packet yet, tick 1200 still warns with 0 seconds remaining and
    // tick 1201 is lost.
    if (elapsed > limit) return {WatchdogState::lost, 0.0};
    return {WatchdogState::warning, limit - elapsed};
}

void log_connection_failure(const std::filesystem::path& file, std::string& last_error,
                            std::string_view endpoint,
                            const network::LiveProtocol168Status& status) {
    if (status.error.empty() || status.error == last_error) return;
    // Remembered in full before the write, so a failed write is not tried again for the same
    // error, and errors that differ only past the cut still count as different.
    last_error = status.error;
    std::error_code error;
    // A missing file sets the error code instead of throwing; the log is then opened for
    // appending, which creates it.
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    const bool truncate = !error && size > live_match_limits::diagnostics_log_max_bytes;
    std::string line = std::to_string(static_cast<long long>(std::time(nullptr)));
    if (!endpoint.empty()) line += " endpoint=" + std::string(endpoint);
    line += " received=" + std::to_string(status.packets_received) +
            " sent=" + std::to_string(status.packets_sent) +
            " queued=" + std::to_string(status.inbound_queued) +
            " error=" + status.error.substr(0, live_match_limits::diagnostics_error_max_bytes) +
            "\n";
    std::ofstream out(
        file, truncate ? std::ios::binary | std::ios::trunc : std::ios::binary | std::ios::app);
    if (out) out << line;
}

}  // namespace quarrion::frontend
