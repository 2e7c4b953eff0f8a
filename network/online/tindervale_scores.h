/*
 * Offers each query in two layers: the fetch functions do the network round trip, while the form
 * builder and the parsers work on text alone and can be called without a connection. Results own
 * their data and report failure through their error text, so callers test that before using rows
 * or a profile.
 */
#pragma once
// The score service's leaderboards and player profiles: form-encoded POSTs
// over HTTPS, JSON answers parsed strictly into bounded records. Stateless:
// any thread may call any function.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::network {

// Both addresses must be HTTPS or loopback. The timeout must be positive and the byte limit
// non-zero, or each request fails before it is sent.
struct TindervaleScoreServiceConfig {
    std::string leaderboard_url;
    std::string profile_url;
    std::int64_t timeout_ms = 5000;
    std::uint64_t max_response_bytes = 2'097'152;
    // Asked of the service and also enforced on its answer; zero makes leaderboard requests
    // invalid.
    std::uint64_t max_rows = 512;
    std::string ca_file;  // the CA file to trust; empty: the system's bundle
};

// Local adds the account id to the request, friends adds a list of ids, and global adds neither.
enum class TindervaleLeaderboardScope : std::uint8_t { global, local, friends };

struct TindervaleScoreValue {
    double primary = 0.0;
    double secondary = 0.0;
    // Compares the doubles exactly, without a tolerance.
    bool operator==(const TindervaleScoreValue&) const = default;
};

using TindervaleStats = std::map<std::uint32_t, TindervaleScoreValue>;

struct TindervaleLeaderboardRecord {
    std::uint64_t account_id = 0;
    std::string name;
    TindervaleScoreValue score;
    TindervaleStats stats;
    // Taken from the answer, not from the row's position.
    std::uint32_t rank = 0;
};

struct TindervaleProfileRecord {
    std::string name;
    TindervaleScoreValue total;
    TindervaleStats stats;
};

struct TindervaleLeaderboardResult {
    std::vector<TindervaleLeaderboardRecord> rows;
    std::string error;  // empty on success; rows are empty when set
};

struct TindervaleProfileResult {
    std::optional<TindervaleProfileRecord> profile;
    std::string error;  // empty on success; both may be empty
};

// The stat ids are requested in this order.
struct TindervaleLeaderboardPreset {
    std::uint32_t sort_id = 0;
    std::vector<std::uint32_t> stat_ids;
};

// Nothing for a type outside the table.
std::optional<TindervaleLeaderboardPreset> tindervale_leaderboard_preset(std::uint8_t type);
// Returns an empty string when the type is unknown or row_count is zero.
std::string build_tindervale_leaderboard_form(std::uint8_t type, TindervaleLeaderboardScope scope,
                                              std::uint64_t account_id, std::uint64_t row_count,
                                              std::span<const std::uint64_t> friends);
TindervaleLeaderboardResult fetch_tindervale_leaderboard(const TindervaleScoreServiceConfig& config,
                                                         std::uint8_t type,
                                                         TindervaleLeaderboardScope scope,
                                                         std::uint64_t account_id,
                                                         std::span<const std::uint64_t> friends);
TindervaleLeaderboardResult parse_tindervale_leaderboard(std::string_view body,
                                                         std::uint64_t row_limit);
// Clears error first; on an empty result it says why.
std::optional<std::uint64_t> resolve_tindervale_account_id(
    const TindervaleScoreServiceConfig& config, std::string_view name, std::string& error);
TindervaleProfileResult fetch_tindervale_profile(const TindervaleScoreServiceConfig& config,
                                                 std::uint64_t account_id);
TindervaleProfileResult parse_tindervale_profile(std::string_view body);

}  // namespace quarrion::network
