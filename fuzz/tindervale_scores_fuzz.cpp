// Feeds arbitrary bytes to the score client's leaderboard and profile
// readers and checks the bounds an accepted answer promises.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "network/online/tindervale_scores.h"

namespace {

// The isfinite test stops NaN, which the magnitude test alone would let through because comparing
// NaN with 9e15 is false.
void check_score(const quarrion::network::TindervaleScoreValue& value) {
    for (const double number : {value.primary, value.secondary})
        if (!std::isfinite(number) || std::fabs(number) > 9e15) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte sets only the row limit, 0 to 7 (byte 10 gives 2), and the body starts after
    // it. With limit 0 an accepted board must have no rows.
    const std::uint64_t limit = data[0] % 8;
    const std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);
    const quarrion::network::TindervaleLeaderboardResult board =
        quarrion::network::parse_tindervale_leaderboard(body, limit);
    // An error excludes rows, but an empty board without an error passes.
    if (!board.error.empty() && !board.rows.empty()) std::abort();
    if (board.rows.size() > limit) std::abort();
    for (const quarrion::network::TindervaleLeaderboardRecord& row : board.rows) {
        if (row.account_id == 0 || row.name.empty() || row.name.size() > 96) std::abort();
        check_score(row.score);
        for (const auto& [id, stat] : row.stats)
            check_score(stat);
    }
    // The same body goes to both readers, whatever the first one made of it.
    const quarrion::network::TindervaleProfileResult profile =
        quarrion::network::parse_tindervale_profile(body);
    if (profile.profile && !profile.error.empty()) std::abort();
    if (profile.profile) {
        if (profile.profile->name.empty() || profile.profile->name.size() > 96) std::abort();
        check_score(profile.profile->total);
    }
    return 0;
}
