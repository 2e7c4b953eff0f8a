// The stand-in server's packet encoders read back with the client's own
// runtime decoder: each field lands where the client looks for it.
#include <gtest/gtest.h>

#include <variant>

#include "apps/stand_in_server/wire.h"
#include "network/protocol168/packets/runtime.h"

namespace quarrion::stand_in {
namespace {

// The caller names the record type, as in decoded<network::SetScorePacket>(bytes), since the
// arguments cannot give it. The checks are non-fatal because gtest's ASSERT macros need a function
// that returns void.
template <typename Record>
Record decoded(const wire::Bytes& packet) {
    const network::RuntimeDecodeResult result = network::decode_runtime_packet(packet);
    EXPECT_TRUE(result.packet) << result.error;
    // The empty case is tested first, as the second test dereferences the optional.
    if (!result.packet || !std::holds_alternative<Record>(*result.packet)) {
        ADD_FAILURE() << "packet " << int(packet.at(0)) << " decoded as another record";
        // The test goes on with a value-initialised record, so field mismatches may follow the
        // failure that matters.
        return {};
    }
    return std::get<Record>(*result.packet);
}

TEST(StandInWire, AKillCarriesTheKillersStreakAndNoRelationship) {
    // The five arguments all differ, so two swapped fields cannot pass.
    const auto kill = decoded<network::KillActionPacket>(wire::kill_action(5, 2, 0, 7, 3));
    EXPECT_EQ(kill.victim_id, 5);
    EXPECT_EQ(kill.killer_id, 2);
    EXPECT_EQ(kill.kill_kind, 0);
    EXPECT_EQ(kill.respawn_time, 7);
    EXPECT_EQ(kill.fifth_value, 3) << "the killer's streak";
    EXPECT_FALSE(kill.first_relationship) << "no domination";
    EXPECT_FALSE(kill.second_relationship) << "no revenge";
}

TEST(StandInWire, ScoresNameTheirPlayerOrTeam) {
    struct Case {
        std::uint8_t scope;
        std::uint8_t target;
        std::int32_t score;
    };
    // Both scopes are sent, and -2 checks that a score keeps its sign through the round trip.
    for (const Case c : {Case{1, 4, 12}, Case{0, 2, 1}, Case{0, 3, -2}}) {
        const auto score =
            decoded<network::SetScorePacket>(wire::set_score(c.scope, 9, c.target, c.score));
        EXPECT_EQ(score.scope, c.scope);
        EXPECT_EQ(score.award_kind, 9);
        EXPECT_EQ(score.target, c.target);
        EXPECT_EQ(score.score, c.score);
    }
}

}  // namespace
}  // namespace quarrion::stand_in
