/*
 * Decides whether a kick vote may start, how long to wait otherwise, and walks the player through
 * choosing whom to kick and why. KickVoteSelectModel moves from closed (stage 0) to the player
 * list (1) and then the reasons (2), where choose() returns the finished choice and closes. The
 * remaining functions are stateless and supply text keys and the request bytes.
 */
#include "frontend/match/kick_vote_rules.h"

#include <cmath>
#include <limits>

namespace quarrion::frontend {

std::string_view retail_kick_reason_key(KickVoteReason reason) {
    switch (reason) {
        case KickVoteReason::Griefing:
            return "KICK_REASON_GRIEFING";
        case KickVoteReason::Hacking:
            return "KICK_REASON_HACKING";
        case KickVoteReason::Abuse:
            return "KICK_REASON_ABUSE";
    }
    return {};
}

std::string_view retail_kick_denial_key(KickVoteDenial denial) {
    switch (denial) {
        case KickVoteDenial::spectator:
            return "KICK_DENIED_FOR_SPECTATOR";
        case KickVoteDenial::not_enough_players:
            return "KICK_NOT_ENOUGH_PLAYERS";
        case KickVoteDenial::vote_in_progress:
            return "KICK_DENIED_REASON_VOTE_IN_PROGRESS";
        case KickVoteDenial::too_soon:
            return "KICK_DENIED_REASON_VOTE_TOO_SOON";
        case KickVoteDenial::allowed:
            // Allowed has no message, so it shares the empty result below.
            break;
    }
    return {};
}

// The order decides which reason is reported: a spectator in a two-player match is told about
// spectating.
KickVoteDenial evaluate_kick_vote(const KickVoteContext& context) {
    if (context.spectator) return KickVoteDenial::spectator;
    if (context.player_count <= 2) return KickVoteDenial::not_enough_players;
    if (context.vote_in_progress) return KickVoteDenial::vote_in_progress;
    // An empty optional passes, and so does a wait of exactly the interval.
    if (context.seconds_since_last_vote &&
        *context.seconds_since_last_vote < kick_vote_interval_seconds)
        return KickVoteDenial::too_soon;
    return KickVoteDenial::allowed;
}

int kick_vote_wait_seconds(double seconds_since_last_vote) {
    // Must come first: NaN would slip past both comparisons below and reach the integer cast,
    // which is undefined for it.
    if (!std::isfinite(seconds_since_last_vote)) return 60;
    // Rounds up, so 12.4 seconds remaining gives 13.
    const double wait = std::ceil(kick_vote_interval_seconds - seconds_since_last_vote);
    if (wait > static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    // Never below 1, even once the interval has passed.
    const int seconds = wait < 1.0 ? 1 : static_cast<int>(wait);
    return seconds;
}

std::array<std::uint8_t, 4> encode_initiate_kick(std::uint8_t local_player_id,
                                                 std::uint8_t target_player_id,
                                                 KickVoteReason reason) {
    return {48, local_player_id, target_player_id, static_cast<std::uint8_t>(reason)};
}

void KickVoteSelectModel::open(std::vector<KickVoteCandidate> players) {
    candidates = std::move(players);
    cursor = 0;
    chosen_player.reset();
    stage = 1;
}

void KickVoteSelectModel::close() {
    stage = 0;
    candidates.clear();
    cursor = 0;
    chosen_player.reset();
}

std::size_t KickVoteSelectModel::row_count() const {
    if (stage == 1) return candidates.size();
    if (stage == 2) return 3;
    return 0;
}

void KickVoteSelectModel::move(int delta) {
    const auto n = static_cast<std::int64_t>(row_count());
    // Covers the closed menu and an empty list, where % n would divide by zero.
    if (n == 0) return;
    // Wraps at the ends: with 3 rows, moving 1 from row 2 gives (3 + 3 % 3) % 3 = 0. Adding n
    // lifts a negative remainder back into range.
    cursor = (n + (cursor + delta) % n) % n;
}

std::optional<KickVoteChoice> KickVoteSelectModel::choose(std::size_t row) {
    if (stage == 1 && row < candidates.size()) {
        chosen_player = candidates[row].player_id;
        stage = 2;
        cursor = 0;
        // Also the result for an ignored row, so empty does not tell the caller that the stage
        // advanced.
        return std::nullopt;
    }
    if (stage == 2 && row <= 2 && chosen_player) {
        // Built before close(), which resets chosen_player. The row number becomes the reason
        // directly, so rows must follow the enum's values.
        const KickVoteChoice choice{*chosen_player, static_cast<KickVoteReason>(row)};
        close();
        return choice;
    }
    return std::nullopt;
}

void KickVoteSelectModel::back() {
    if (stage == 2) {
        stage = 1;
        cursor = 0;
        // The candidates stay, so the player list is shown again without another open().
        chosen_player.reset();
        return;
    }
    close();
}

}  // namespace quarrion::frontend
