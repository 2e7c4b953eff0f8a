#pragma once
// The kick vote's vocabulary and rules: reasons, refusals, the wait before
// another vote, the request bytes and a keyboard-driven selection.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

enum class KickVoteReason : std::uint8_t { Griefing = 0, Hacking = 1, Abuse = 2 };

enum class KickVoteDenial : std::uint8_t {
    allowed = 0,
    spectator = 1,
    not_enough_players = 2,
    vote_in_progress = 3,
    too_soon = 4
};

struct KickVoteContext {
    bool spectator = false;
    std::uint64_t player_count = 0;
    bool vote_in_progress = false;
    std::optional<double> seconds_since_last_vote;
};

struct KickVoteCandidate {
    std::uint8_t player_id = 0;
    std::string name;
};

struct KickVoteChoice {
    std::uint8_t player_id = 0;
    KickVoteReason reason = KickVoteReason::Griefing;
    friend bool operator==(const KickVoteChoice&, const KickVoteChoice&) = default;
};

inline constexpr double kick_vote_interval_seconds = 60.0;

std::string_view retail_kick_reason_key(KickVoteReason reason);
std::string_view retail_kick_denial_key(KickVoteDenial denial);
KickVoteDenial evaluate_kick_vote(const KickVoteContext& context);
int kick_vote_wait_seconds(double seconds_since_last_vote);
// InitiateKick(48): the id, the local player, the target and the reason.
std::array<std::uint8_t, 4> encode_initiate_kick(std::uint8_t local_player_id,
                                                 std::uint8_t target_player_id,
                                                 KickVoteReason reason);

// First the player, then the reason.
class KickVoteSelectModel {
public:
    std::uint8_t stage = 0;  // 0 closed, 1 choosing the player, 2 choosing the reason
    std::vector<KickVoteCandidate> candidates;
    std::int64_t cursor = 0;
    std::optional<std::uint8_t> chosen_player;

    void open(std::vector<KickVoteCandidate> players);
    void close();
    std::size_t row_count() const;
    void move(int delta);
    std::optional<KickVoteChoice> choose(std::size_t row);
    void back();
};

}  // namespace quarrion::frontend
