#pragma once
// What the scores room's two loads run on and give back: the leaderboard's
// page and the player profile. Each load runs on a task's thread over the
// query's copies only; a program may hand in its own fetcher for either
// (FrontendStandIns), so these stand apart from the room.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/screens/leaderboard/leaderboard_menu.h"
#include "frontend/screens/profile/player_profile_menu_model.h"
#include "network/online/tindervale_scores.h"

namespace quarrion::network {
class EmberlineIdentityService;
}  // namespace quarrion::network

namespace quarrion::frontend {

struct LeaderboardQuery {
    LeaderboardRequest request;
    std::string leaderboard_url;
    std::string profile_url;
    std::string ca_file;
    std::string player_name;
    std::uint64_t account_id = 0;  // 0: found by the player's name when not global
    std::vector<std::uint64_t> friend_ids;
};
struct LeaderboardOutcome {
    LeaderboardRequest request;
    std::vector<network::TindervaleLeaderboardRecord> records;
    std::string error;  // empty on success
    std::optional<std::uint64_t> resolved_account_id;
};
// Runs on the task's thread with the query's copies only; tests swap it.
using LeaderboardFetcher = std::function<LeaderboardOutcome(const LeaderboardQuery&)>;

struct ProfileQuery {
    PlayerProfileRequest request;
    network::TindervaleScoreServiceConfig score;
    std::shared_ptr<network::EmberlineIdentityService> identity;
    std::string player_name;
    std::uint64_t account_id = 0;  // 0: found by the player's name
    bool own_profile = false;      // the signed-in account's, from the identity service
};
struct ProfileOutcome {
    PlayerProfileRequest request;
    std::optional<network::TindervaleProfileRecord> profile;
    std::string error;  // empty on success
    std::optional<std::uint64_t> resolved_account_id;
};
// Runs on the task's thread: the identity service or the score service
// (tests put a script of their own in its place).
using ProfileScoreRequest = std::function<ProfileOutcome(const ProfileQuery&)>;

}  // namespace quarrion::frontend
