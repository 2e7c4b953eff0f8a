#include "network/protocol168/mersenne_twister.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quarrion::network {
namespace {

// Golden values of the reference generator, printed once by
//   python3 -c 'import random; r = random.Random(SEED); print([r.random().hex() for _ in
//   range(4)])'
// (random.Random(n) seeds MT19937 by init_by_array with the key {n}, and
// random() is genrand_res53).
TEST(Mt19937Reference, MatchesTheReferenceSeedingAndRealsForOneWordKeys) {
    struct Case {
        std::uint32_t seed;
        double first[4];
    };
    const Case cases[] = {
        {0,
         {0x1.b0580f98a7dbep-1, 0x1.84129978f9c1ap-1, 0x1.aeaa51052e978p-2, 0x1.092178fb945a6p-2}},
        {1,
         {0x1.132d8f91b7584p-3, 0x1.b1e2d5b3584f8p-1, 0x1.870d778409f13p-1, 0x1.0530d08f17f5cp-2}},
        {7,
         {0x1.4b9ad0f953a6ep-2, 0x1.34f0696513270p-3, 0x1.4d474883171ffp-1, 0x1.28b2f3a47e100p-4}},
        {200,
         {0x1.75a1a39b34710p-5, 0x1.a0a8cebc087a0p-3, 0x1.6b124c81f1770p-1, 0x1.248dc09e22488p-3}},
        {255,
         {0x1.c500b14c31fd0p-5, 0x1.47eeb028b6e65p-1, 0x1.97346f656ec9dp-1, 0x1.7a0fe7afa3570p-5}},
    };
    for (const Case& c : cases) {
        const std::uint32_t key[1] = {c.seed};
        Mt19937Reference random(key);
        for (double expected : c.first)
            EXPECT_EQ(random.next_res53(), expected) << c.seed;
    }
}

TEST(Mt19937Reference, KeepsStepsAcrossTheStateBoundary) {
    // 624 words make one twist; drawing past several of them must stay in
    // [0, 1) and two generators with the same key must agree.
    const std::uint32_t key[1] = {42};
    Mt19937Reference a(key);
    Mt19937Reference b(key);
    for (int i = 0; i < 3000; ++i) {
        const double value = a.next_res53();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
        ASSERT_EQ(value, b.next_res53());
    }
}

}  // namespace
}  // namespace quarrion::network
