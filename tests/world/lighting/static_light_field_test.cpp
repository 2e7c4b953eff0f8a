/*
 * Checks a set of point lights that is searched through a grid of buckets over x and y. The lights
 * sit in one list, the buckets hold indices into it, and the largest radius is kept beside them to
 * bound a search. Each add, replacement or removal must keep these three in step, which
 * expect_index_matches verifies. The sampling tests then cover the sum of the lights at a point
 * and the choice of the strongest one, and the last test lists the chunks that a light can affect.
 */
#include "world/lighting/static_light_field.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quarrion::world {
namespace {
namespace static_light_field_test {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Takes the radius before the colour, the reverse of the struct's order, so that the colour can be
// left out.
StaticLight light_at(std::uint32_t x, std::uint32_t y, std::uint32_t z, float radius,
                     VxlColor color = {255, 128, 0, 7}) {
    return {x, y, z, color, radius};
}

// Every light index sits once, in its cell's bucket, ascending within it.
void expect_index_matches(const StaticLightField& field) {
    // 512 / 8 = 64 cells each way give 4096 buckets. A field without lights has no buckets at all,
    // so call this only after a successful add.
    ASSERT_EQ(field.buckets().size(), 4096u);
    std::vector<int> seen(field.lights().size(), 0);
    float largest = 0.0f;
    for (std::size_t b = 0; b < field.buckets().size(); ++b) {
        const auto& bucket = field.buckets()[b];
        for (std::size_t i = 0; i < bucket.size(); ++i) {
            const StaticLight& l = field.lights()[bucket[i]];
            // z plays no part in the bucket: the light at (511, 511, 239) belongs to 63 * 64 + 63
            // = 4095, the last one.
            EXPECT_EQ(b, (l.y / 8) * 64 + l.x / 8);
            if (i > 0) {
                EXPECT_LT(bucket[i - 1], bucket[i]);
            }
            ++seen[bucket[i]];
        }
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i], 1) << i;
        largest = std::max(largest, field.lights()[i].radius);
    }
    EXPECT_EQ(field.max_radius(), largest);
}

TEST(StaticLightField, RefusesBadRadiiAndCellsOffTheMap) {
    const StaticLight refused[] = {
        light_at(1, 1, 1, 0.0f),   light_at(1, 1, 1, -2.0f),          light_at(1, 1, 1, nan),
        light_at(1, 1, 1, inf),    light_at(512, 0, 0, 3.0f),         light_at(0, 512, 0, 3.0f),
        light_at(0, 0, 240, 3.0f), light_at(0xFFFFFFFFu, 0, 0, 3.0f),
    };
    StaticLightField field;
    for (const StaticLight& l : refused) {
        EXPECT_FALSE(field.add(l)) << l.x << " " << l.y << " " << l.z << " " << l.radius;
    }
    EXPECT_TRUE(field.lights().empty());
    // A refused light must not even cause the buckets to be created.
    EXPECT_TRUE(field.buckets().empty());
    EXPECT_TRUE(field.add(light_at(511, 511, 239, 0.001f)));
    expect_index_matches(field);
}

TEST(StaticLightField, FullFieldRefusesAddsAndUpdatesUntilOneIsRemoved) {
    StaticLightField field;
    // Each i gives its own cell, filling a row of 512 before the next y, so no add replaces an
    // earlier light.
    for (std::uint32_t i = 0; i < StaticLightField::max_lights; ++i)
        ASSERT_TRUE(field.add(light_at(i % 512, i / 512, 10, 2.0f)));
    EXPECT_FALSE(field.add(light_at(100, 100, 100, 2.0f)));
    EXPECT_FALSE(field.add(light_at(0, 0, 10, 9.0f)));  // an update of a held cell
    EXPECT_EQ(field.lights()[0].radius, 2.0f);
    // The column matches but z does not, so nothing is removed.
    EXPECT_FALSE(field.remove_at(0, 0, 11));
    ASSERT_TRUE(field.remove_at(5, 0, 10));
    // Removal keeps the order of the list, so every index above 5 drops by one and the buckets
    // must be renumbered to match.
    EXPECT_EQ(field.lights()[5], light_at(6, 0, 10, 2.0f));  // later lights move down
    EXPECT_TRUE(field.add(light_at(100, 100, 100, 2.0f)));
    expect_index_matches(field);
}

TEST(StaticLightField, ReplaceKeepsTheIndexAndMaxRadiusFollows) {
    StaticLightField field;
    ASSERT_TRUE(field.add(light_at(10, 10, 10, 3.0f)));
    ASSERT_TRUE(field.add(light_at(20, 10, 10, 8.0f)));
    ASSERT_TRUE(field.add(light_at(30, 10, 10, 5.0f)));
    EXPECT_EQ(field.max_radius(), 8.0f);
    // An add to a held cell replaces the light in place and keeps index 1. The light of radius 8
    // was the largest, so the maximum has to be found anew and falls to 5, then to 4 after the
    // removal.
    ASSERT_TRUE(field.add(light_at(20, 10, 10, 4.0f, {1, 2, 3, 4})));
    ASSERT_EQ(field.lights().size(), 3u);
    EXPECT_EQ(field.lights()[1], light_at(20, 10, 10, 4.0f, {1, 2, 3, 4}));
    EXPECT_EQ(field.max_radius(), 5.0f);
    ASSERT_TRUE(field.remove_at(30, 10, 10));
    EXPECT_EQ(field.max_radius(), 4.0f);
    expect_index_matches(field);
    field.clear();
    EXPECT_TRUE(field.lights().empty());
    EXPECT_TRUE(field.buckets().empty());
    EXPECT_EQ(field.max_radius(), 0.0f);
    // Sampling must cope with a field that has no buckets.
    EXPECT_EQ(field.sample(10.5f, 10.5f, 10.5f), (LightRgb{0, 0, 0}));
}

TEST(StaticLightField, SampleFallsFromTheColourAtTheCentreToNothingAtTheRadius) {
    StaticLightField field;
    ASSERT_TRUE(field.add(light_at(100, 100, 50, 4.0f, {255, 51, 0, 0})));
    struct Case {
        std::array<float, 3> point;
        LightRgb expected;
    };
    const float half = 0.25f;  // (1 - 2 / 4)^2
    // A light's centre is its cell plus 0.5 on each axis, and the colour is divided by 255, so 51
    // gives 0.2. The strength is (1 - d / r)^2, which is 1 at the centre and reaches 0 at the
    // radius without a step.
    const Case cases[] = {
        {{100.5f, 100.5f, 50.5f}, {1.0f, 0.2f, 0.0f}},
        {{102.5f, 100.5f, 50.5f}, {half, 0.2f * half, 0.0f}},
        {{100.5f, 104.5f, 50.5f}, {0.0f, 0.0f, 0.0f}},  // exactly at the radius
        {{100.5f, 100.5f, 40.0f}, {0.0f, 0.0f, 0.0f}},  // z is not indexed but counts
        {{nan, 100.5f, 50.5f}, {0.0f, 0.0f, 0.0f}},
        {{100.5f, inf, 50.5f}, {0.0f, 0.0f, 0.0f}},
        {{-1e30f, 1e30f, 50.5f}, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        const LightRgb got = field.sample(c.point[0], c.point[1], c.point[2]);
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(got[k], c.expected[k]) << c.point[0] << " " << c.point[1] << " " << k;
    }
    // A second light adds up, clamped at 1 per channel.
    ASSERT_TRUE(field.add(light_at(101, 100, 50, 4.0f, {255, 51, 0, 0})));
    // The point lies 0.5 from both centres, 100.5 and 101.5, so each light counts (1 - 0.125)^2 =
    // 0.765625. Red would sum to about 1.53 and is cut to 1, while green stays at about 0.306.
    const LightRgb both = field.sample(101.0f, 100.5f, 50.5f);
    EXPECT_FLOAT_EQ(both[0], 1.0f);
    EXPECT_FLOAT_EQ(both[1], 2 * 0.2f * (1 - 0.125f) * (1 - 0.125f));
}

TEST(StaticLightField, PointsOffTheMapSeeLightsStillInReach) {
    StaticLightField field;
    ASSERT_TRUE(field.add(light_at(511, 3, 3, 10.0f, {255, 255, 255, 0})));
    // The light's centre is at 511.5, so the point is 3.5 away, well within 10. The bucket search
    // has to clamp its range to the grid rather than give up when the point is outside; at 530 the
    // distance of 18.5 is out of reach.
    EXPECT_GT(field.sample(515.0f, 3.5f, 3.5f)[0], 0.0f);
    EXPECT_TRUE(field.strongest(515.0f, 3.5f, 3.5f).found);
    EXPECT_EQ(field.sample(530.0f, 3.5f, 3.5f)[0], 0.0f);
}

TEST(StaticLightField, StrongestPrefersWeightThenTheLaterLight) {
    StaticLightField field;
    ASSERT_TRUE(field.add(light_at(40, 10, 10, 6.0f, {255, 0, 0, 0})));
    ASSERT_TRUE(
        field.add(light_at(20, 10, 10, 6.0f, {0, 255, 0, 0})));  // other bucket, same distance
    const StrongestStaticLight tie = field.strongest(30.5f, 10.5f, 10.5f);
    EXPECT_FALSE(tie.found);  // both 10 away: out of reach
    const StrongestStaticLight near_red = field.strongest(36.5f, 10.5f, 10.5f);
    ASSERT_TRUE(near_red.found);
    EXPECT_EQ(near_red.center, (std::array<float, 3>{40.5f, 10.5f, 10.5f}));
    EXPECT_EQ(near_red.red, 1.0f);
    // This weight is 1 - d^2 / r^2, about 0.556 here, and not the squared falloff that sample
    // uses.
    EXPECT_FLOAT_EQ(near_red.weight, 1.0f - 16.0f / 36.0f);  // linear in d^2

    // Both adds replace lights in place, so red keeps index 0 and green index 1.
    ASSERT_TRUE(field.add(light_at(40, 10, 10, 12.0f, {255, 0, 0, 0})));
    ASSERT_TRUE(field.add(light_at(20, 10, 10, 12.0f, {0, 255, 0, 0})));
    // Green is in bucket 1 * 64 + 2 = 66 and red in 69, so a walk in bucket order meets green
    // first. The tie must be settled by comparing indices, not by which light is seen last.
    const StrongestStaticLight equal = field.strongest(30.5f, 10.5f, 10.5f);
    ASSERT_TRUE(equal.found);
    EXPECT_EQ(equal.green, 1.0f);  // index 1 beats index 0 at equal weight
    EXPECT_FLOAT_EQ(equal.weight, 1.0f - 100.0f / 144.0f);
    EXPECT_FALSE(field.strongest(nan, 10.5f, 10.5f).found);
}

TEST(StaticLightField, HasLightAtLooksAtTheExactCell) {
    StaticLightField field;
    EXPECT_FALSE(field.has_light_at(0, 0, 0));
    ASSERT_TRUE(field.add(light_at(0, 0, 0, 3.0f)));
    ASSERT_TRUE(field.add(light_at(509, 2, 7, 3.0f)));
    EXPECT_TRUE(field.has_light_at(0, 0, 0));
    EXPECT_TRUE(field.has_light_at(509, 2, 7));
    // This cell shares its bucket with the light at z 7, so the bucket alone does not answer the
    // question.
    EXPECT_FALSE(field.has_light_at(509, 2, 8));
    EXPECT_FALSE(field.has_light_at(512, 0, 0));
    EXPECT_FALSE(field.has_light_at(0, 0xFFFFFFFFu, 0));
}

TEST(StaticLightField, AffectedChunks) {
    using Chunks = std::vector<StaticLightChunk>;
    // The field stays empty: the answer depends on the light passed in, not on the lights held.
    const StaticLightField field;
    EXPECT_EQ(field.affected_chunks(light_at(0, 0, 200, 4.2f), 16),
              (Chunks{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
    // A chunk size of 0 gives an empty list instead of a division by zero.
    EXPECT_TRUE(field.affected_chunks(light_at(0, 0, 200, 4.2f), 0).empty());
    // The list goes one chunk further than the radius: y 40 with radius 2 stays within chunk 2,
    // yet rows 1 to 3 are named, cut off at the map's edge. x runs fastest. The grid has 512 / 16
    // = 32 chunks each way, 1024 in all.
    EXPECT_EQ(field.affected_chunks(light_at(511, 40, 0, 2.0f), 16),
              (Chunks{{30, 1}, {31, 1}, {30, 2}, {31, 2}, {30, 3}, {31, 3}}));
    // A radius that add() would refuse reaches nothing, without overflow.
    for (const float radius : {nan, inf, -inf, -1e30f, -3.0f, 0.0f, -0.0f})
        EXPECT_TRUE(field.affected_chunks(light_at(5, 5, 5, radius), 16).empty()) << radius;
    // Huge radii count as 512: the whole grid, without overflow.
    for (const float radius : {std::numeric_limits<float>::max(), 1e30f, 600.0f})
        EXPECT_EQ(field.affected_chunks(light_at(100, 300, 5, radius), 16).size(), 1024u) << radius;
    // A cell far off the map reaches nothing.
    EXPECT_TRUE(field.affected_chunks(light_at(0xFFFFFFFFu, 5, 5, 3.0f), 16).empty());
}

}  // namespace static_light_field_test
}  // namespace
}  // namespace quarrion::world
