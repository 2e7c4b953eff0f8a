// The end-of-match results: awards, the rank-up animation and the rules
// around the overlay.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "frontend/match/match_overlays.h"
#include "frontend/match/retail_progression.h"
#include "frontend/screens/match_menus/team_state.h"
#include "network/protocol168/packets/roster.h"

namespace quarrion::frontend {
namespace {

// Collects end-of-match data and steps the results overlay through it. The apply overloads gather
// awards, rank-up steps and a message id; show fixes the winner and makes the overlay visible;
// tick then plays the queued steps one by one, and rank_up_frame works out the picture for the
// current moment. observe_team_score clears the model when awards were never shown and both teams'
// scores have gone back to zero. The free functions pick titles, labels, sounds, the camera path
// and score text.
constexpr std::array<std::string_view, 30> award_labels{
    "Just out for a stroll",
    "Barely touched the ground",
    "Hypochondriac",
    "Quillmore Resupply Award",
    "I <3 Block Crates Award",
    "Most Kills Award",
    "Healthbar Schmealthbar Award",
    "Milk And Two Teabagging Award",
    "Right Between the Eyes Award",
    "Bricklayer Award",
    "Destroy All The Things Award",
    "Longest Streaker Award",
    "Timber! Award for Destruction",
    "Eat My Draw Distance Range Award",
    "Up Close And Personal Melee Award",
    "Scholar by Proxy Brain Eating Award",
    "Attention Seeker Award",
    "You Shoot Him I Shoot You Defence Award",
    "\"Sir I Believe This is Your Kill\" Assist Award",
    "Invisible Helmet Airstrike Survival Kit",
    "Why Did I Buy A Bullet Magnet Award",
    "King of the Castle Highest Block Award",
    "Right in the Face Headshot Receiver Award",
    "Snipe THIS Counter-Sniper Award",
    "I Might Need Them Later Bullet Miser Award",
    "Didn't Get It Right First Time Suicide Award",
    "YOINK! Most Kill-Steals Award",
    "AAAAAAAAAAAAAAAAAA! Time on Fire Award",
    "Banana! Banana! Most Dominated",
    "Safety Word is Banana Domination",
};

int stored_winner(int team) {
    // Any number other than 2 or 3 is stored as 0, which stands for no winner.
    return team == 2 || team == 3 ? team : 0;
}

double wrap_degrees(double v) {
    // The result lies in [-180, 180). 270 gives fmod(450, 360) = 90 and so -90; -190 gives -10,
    // raised to 350, and so 170.
    double r = std::fmod(v + 180.0, 360.0);
    if (r < 0.0) r += 360.0;
    return r - 180.0;
}

}  // namespace

void MatchResultsModel::apply(const network::GameStatsPacket& packet) {
    const std::int32_t team = packet.result_code;
    // An unknown result code drops the whole packet, including its awards.
    if (team != 0 && team != 2 && team != 3) return;
    // The first results of a match start with no zero scores noted, so earlier ones cannot count
    // towards a clear.
    if (stats_teams == 0 && awards.empty()) score_reset_teams = 0;
    // Bit 1 stands for team 2 and bit 2 for team 3. show reads a single bit as that team's win.
    if (team == 2) stats_teams |= 1;
    if (team == 3) stats_teams |= 2;
    awards.reserve(std::min(awards.size() + packet.entries.size(), max_match_awards));
    for (const network::GameStatEntry& entry : packet.entries) {
        if (awards.size() >= max_match_awards) break;
        // The bounds make the cast to a byte exact and keep the statistic within the 30 award
        // labels.
        if (entry.player_id < 0 || entry.player_id > 255 || entry.statistic < 0 ||
            entry.statistic > 29)
            continue;
        awards.push_back({static_cast<std::uint8_t>(entry.player_id), entry.statistic,
                          static_cast<std::uint8_t>(team), std::nullopt, 0});
    }
}

void MatchResultsModel::apply(const network::GameStatsPacket& packet,
                              const network::Protocol168Roster& roster) {
    // Only awards added by this packet are looked up, so earlier ones keep their names even if the
    // player has left the roster since.
    const std::size_t first = awards.size();
    apply(packet);
    for (std::size_t i = first; i < awards.size();) {
        if (const network::RemotePlayerReplica* player = roster.player(awards[i].player_id)) {
            awards[i].player_name = player->name;
            awards[i].player_team = player->team;
            ++i;
        } else {
            // The next award moves into slot i, so i stays where it is.
            awards.erase(awards.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void MatchResultsModel::apply(const network::RankUpsPacket& packet) {
    // Only the newest steps are shown anyway (the queue is served last in,
    // first out): keep the last ones that fit.
    for (const network::RankUpEntry& entry : packet.entries)
        rank_up_queue.push_back(entry);
    if (rank_up_queue.size() > max_rank_up_steps)
        rank_up_queue.erase(rank_up_queue.begin(),
                            rank_up_queue.end() - static_cast<std::ptrdiff_t>(max_rank_up_steps));
    // Set even by a packet with no entries. Until then tick and rank_up_frame do nothing.
    rank_ups_received = true;
}

void MatchResultsModel::apply(const network::ShowTextMessagePacket& packet) {
    text_message = packet.text_id;
}

void MatchResultsModel::show(std::optional<int> winning_team) {
    if (winning_team)
        winner = stored_winner(*winning_team);
    else
        winner = stats_teams == 1 ? 2 : stats_teams == 2 ? 3 : 0;
    visible = true;
    score_reset_teams = 0;
}

void MatchResultsModel::on_map_ended(std::optional<int> winning_team) {
    // Results already on screen keep their winner when the map end is reported later.
    if (!visible) show(winning_team);
}

void MatchResultsModel::observe_team_score(std::uint8_t team, std::int32_t score) {
    // Only awards that are waiting and not yet shown can be cleared by scores, so visible results
    // stay up.
    if (visible || awards.empty()) {
        score_reset_teams = 0;
        return;
    }
    if (team != 2 && team != 3) return;
    // One nonzero score from either team starts the count again, so both zeros must come without
    // such a score between them.
    if (score != 0) {
        score_reset_teams = 0;
        return;
    }
    // Zero for team 2 sets bit 1 and zero for team 3 sets bit 2. Both together make 3, and repeats
    // for one team change nothing.
    score_reset_teams |= team == 2 ? 1 : 2;
    if (score_reset_teams == 3) clear();
}

void MatchResultsModel::tick(double seconds) {
    if (!visible || !rank_ups_received || !std::isfinite(seconds) || seconds <= 0.0) return;
    if (rank_up_time < rank_up_step_seconds) {
        rank_up_time += seconds;
        if (level_pulse) {
            level_pulse_time += seconds;
            if (level_pulse_time > 0.4) level_pulse = false;
        }
        // Read after the time has moved on, so a level reached in this tick starts its pulse at
        // once.
        const std::optional<MatchRankUpFrame> frame = rank_up_frame();
        if (frame && frame->level > 0 && static_cast<std::uint32_t>(frame->level) > shown_level) {
            shown_level = static_cast<std::uint32_t>(frame->level);
            level_pulse_time = 0.0;
            level_pulse = true;
        }
        // The tick that finishes a step ends here; the following one takes the next step from the
        // queue.
        return;
    }
    if (rank_up_queue.empty()) return;
    rank_up_time = 0.0;
    current_rank_up = rank_up_queue.back();
    rank_up_queue.pop_back();
    has_current_rank_up = true;
    level_pulse = false;
    level_pulse_time = 0.0;
    // Begins at the level of the old value, so the pulse comes only when a level is gained during
    // the step. 1 stands when no level is found.
    shown_level = 1;
    last_rank_up = rank_up_queue.empty();
    // A negative reason would turn into a huge number in the unsigned cast.
    if (current_rank_up.reason >= 0) {
        if (const auto level =
                retail_progression_for_stat(static_cast<std::uint32_t>(current_rank_up.reason),
                                            static_cast<double>(current_rank_up.previous_value)))
            shown_level = static_cast<std::uint32_t>(level->level);
    }
}

std::optional<MatchRankUpFrame> MatchResultsModel::rank_up_frame() const {
    if (!rank_ups_received || !has_current_rank_up || current_rank_up.reason < 0)
        return std::nullopt;
    const double t = rank_up_time;
    // Written as a negated range so that a NaN time is refused as well.
    if (!(t >= 0.0 && t < rank_up_step_seconds)) return std::nullopt;
    // The score rests for 0.75 s, moves for 1.5 s and rests again. From 100 to 200, t = 1.5 gives
    // p = 0.5 and a score of 150.
    const double p = t < 0.75 ? 0.0 : t > 2.25 ? 1.0 : (t - 0.75) / 1.5;
    const double from = static_cast<double>(current_rank_up.previous_value);
    const double to = static_cast<double>(current_rank_up.new_value);
    const double score = from + (to - from) * p;
    // Looked up from the moving score, so the level and its thresholds change during the animation
    // when one is crossed.
    const auto level =
        retail_progression_for_stat(static_cast<std::uint32_t>(current_rank_up.reason), score);
    if (!level) return std::nullopt;
    MatchRankUpFrame frame;
    frame.reason = current_rank_up.reason;
    frame.from_score = current_rank_up.previous_value;
    frame.to_score = current_rank_up.new_value;
    frame.score = score;
    frame.level_start = level->start_threshold;
    frame.level_end = level->end_threshold;
    frame.level = level->level;
    // Fades in over the first half second and out from 3.75 s: t = 0.25 gives 0.5, and t = 4 gives
    // 1 - 2 x 0.25 = 0.5.
    frame.opacity = t < 0.5 ? std::max(0.0, 2.0 * t) : t >= 3.75 ? 1.0 - 2.0 * (t - 3.75) : 1.0;
    frame.pulse_time = level_pulse_time;
    frame.level_pulse = level_pulse;
    frame.last_rank_up = last_rank_up;
    return frame;
}

void MatchResultsModel::clear() {
    // Copied first, because the assignment below resets every member, awards and queue included.
    const network::RankUpEntry kept = current_rank_up;
    *this = MatchResultsModel{};
    current_rank_up = kept;
}

void apply_map_ended_overlay_boundary(MatchResultsModel& results, GameChatModel& chat,
                                      GenericVotingModel&, int winning_team) {
    // Results already visible keep their winner, but the chat line below is closed in either case
    // and loses its typed text.
    if (!results.visible) {
        results.winner = stored_winner(winning_team);
        results.visible = true;
        results.score_reset_teams = 0;
    }
    chat.cancel();
}

int match_result_winner_from_scores(const ChangeTeamServerState& teams) {
    // The first team is number 2 and the second number 3 in results; equal scores give 0.
    if (teams.team1_score > teams.team2_score) return 2;
    if (teams.team1_score < teams.team2_score) return 3;
    return 0;
}

std::optional<std::string_view> match_result_audio_stem(int winning_team, std::uint8_t local_team) {
    // Only a player on the losing side gets the losing sound. A draw, or a local team other than 2
    // or 3, gets the winning one, so a value is always returned.
    if ((winning_team == 2 && local_team == 3) || (winning_team == 3 && local_team == 2))
        return "mu_lose_game";
    return "mu_win_game";
}

// The second parameter has no effect. Modes without a case, 11 among them, get the default title.
std::string_view retail_scoreboard_mode_title(std::uint8_t mode, bool) {
    switch (mode) {
        case 1:
            return "DEMOLITION_TITLE";
        case 2:
            return "ZOMBIE_MODE_TITLE";
        case 3:
            return "MULTIHILL_TITLE";
        case 4:
            return "OCCUPATION_MODE_TITLE";
        case 5:
            return "DIAMOND_MINE_TITLE";
        case 6:
            return "TDM_TITLE";
        case 7:
            return "VIP_MODE_TITLE";
        case 8:
            return "CTF_TITLE";
        case 9:
            return "TC_TITLE";
        case 10:
            return "TUTORIAL_MODE_TITLE";
        case 12:
            return "MAP_CREATOR";
        default:
            return "SCORES";
    }
}

std::string_view retail_game_stat_award_label(int award) {
    if (award < 0 || award >= static_cast<int>(award_labels.size())) return "Match Award";
    return award_labels[static_cast<std::size_t>(award)];
}

std::optional<MatchResultCamera> resolve_match_result_camera(
    std::span<const std::array<double, 3>> positions,
    std::span<const std::array<double, 3>> orientations, std::size_t index, double elapsed) {
    if (index >= positions.size() || index >= orientations.size() || !std::isfinite(elapsed))
        return std::nullopt;
    const auto& [x, y, z] = positions[index];
    const auto& [a, b, c] = orientations[index];
    bool all_zero = true;
    for (double v : {x, y, z, a, b, c}) {
        if (!std::isfinite(v)) return std::nullopt;
        // Six zeros are taken as a camera that was not set. One non-finite value also refuses it,
        // before it can spread into the sines and cosines.
        all_zero = all_zero && v == 0.0;
    }
    if (all_zero) return std::nullopt;
    constexpr double radians = 3.14159265358979323846 / 180.0;
    // The camera draws back 1 unit per second for 5 seconds and then rests: 2.5 s gives 2.5, and a
    // negative time gives 0.
    const double d = 5.0 * std::clamp(elapsed / 5.0, 0.0, 1.0);
    const double pitch = a * radians;
    const double yaw = b * radians;
    MatchResultCamera camera;
    // Steps back along the view direction. With both angles 0 only y falls, by d; with a yaw of 90
    // degrees it is x.
    camera.position = {x - d * std::sin(yaw) * std::cos(pitch),
                       y - d * std::cos(yaw) * std::cos(pitch), z - d * std::sin(pitch)};
    // The angles here are in degrees, unlike pitch and yaw above. b = 180 gives -270, wrapped to
    // 90.
    camera.yaw = wrap_degrees(-90.0 - b);
    camera.pitch = wrap_degrees(a);
    camera.roll = wrap_degrees(c);
    return camera;
}

std::string score_text(double value, unsigned decimals) {
    if (!std::isfinite(value)) return "0";
    const double rounded = std::round(value);
    // Values within 1e-9 of a whole number print without decimals whatever was asked. The upper
    // bound is exclusive because 2 to the 63rd does not fit the cast.
    if (std::fabs(rounded - value) < 1e-9 && rounded >= -9223372036854775808.0 &&
        rounded < 9223372036854775808.0)
        return std::to_string(static_cast<std::int64_t>(rounded));
    // The longest output is a sign, 309 digits, a point and 60 decimals, 371 characters in all, so
    // it fits.
    std::array<char, 400> buffer{};
    const auto result =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed,
                      static_cast<int>(std::min(decimals, 60u)));
    if (result.ec != std::errc{}) return "0";
    std::string text(buffer.data(), result.ptr);
    // Zeros are cut only after a point, so 99.6 with no decimals stays "100". 2.5 with three
    // decimals goes from "2.500" to "2.5", and 0.001 with two ends as "0".
    if (text.find('.') != std::string::npos) {
        while (text.size() > 1 && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == '.') text.pop_back();
    }
    return text;
}

}  // namespace quarrion::frontend
