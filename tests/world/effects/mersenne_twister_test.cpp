#include "world/effects/mersenne_twister.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace quarrion::world {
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
    // Each real takes two words, so draw 312 is the first after the second
    // twist and draw 624 the first after the third. Golden values printed by
    //   python3 -c 'import random; r = random.Random(42);
    //   v = [r.random() for _ in range(626)]; print([v[i].hex() for i in (311, 312, 313, 623,
    //   624, 625)])'
    const std::pair<int, double> golden[] = {
        {311, 0x1.ae3c9bae9bec0p-3}, {312, 0x1.ff0972aabc25cp-3}, {313, 0x1.a50aecb5155d8p-4},
        {623, 0x1.e9b23b7c5ae80p-4}, {624, 0x1.125cc2fcdb2d8p-1}, {625, 0x1.863db76c2ba3cp-1},
    };
    const std::uint32_t key[1] = {42};
    Mt19937Reference random(key);
    int drawn = 0;
    for (const auto& [index, expected] : golden) {
        double value = 0.0;
        while (drawn <= index) {
            value = random.next_res53();
            ++drawn;
        }
        EXPECT_EQ(value, expected) << "draw " << index;
    }
    for (; drawn < 3000; ++drawn) {
        const double value = random.next_res53();
        ASSERT_GE(value, 0.0);
        ASSERT_LT(value, 1.0);
    }
}

}  // namespace
}  // namespace quarrion::world
