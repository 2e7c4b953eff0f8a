/*
 * Checks how a shader tier and an effect quality turn into render settings, and which name each
 * tier carries. The tests run tables of integers cast to the enums, so values outside the tiers
 * reach the fallbacks as well. Tier and effect quality are varied in separate tests, because they
 * govern different fields of the profile.
 */
#include "render/quality_profile.h"

#include <gtest/gtest.h>

namespace {

using namespace quarrion;
using settings::QualityLevel;
using settings::ShaderQuality;

TEST(QualityProfile, EachShaderTierFillsItsColumn) {
    struct Case {
        int tier;
        bool enhanced, shadows;
        std::uint16_t map;
        std::uint8_t taps;
        float radius;
        std::uint8_t lights;
        bool particles;
        // Compared with emissive_strength below, in spite of its name.
        float shading;
    };
    const Case cases[] = {
        {-1, false, false, 0, 1, 0.0f, 0, false, 0.0f},
        {0, true, false, 0, 1, 0.0f, 2, false, 1.0f},
        {1, true, true, 1536, 9, 1.6f, 4, false, 1.4f},
        {2, true, true, 1536, 9, 2.0f, 8, true, 1.15f},
        {3, true, true, 2048, 9, 2.4f, 8, true, 1.3f},
        {4, false, false, 0, 1, 0.0f, 0, false, 0.0f},   // past the tiers: compatibility
        {-2, false, false, 0, 1, 0.0f, 0, false, 0.0f},  // below them too
    };
    for (const Case& c : cases) {
        // Effect quality stays at high, so effect_scale must be 1 in each row, whatever the tier.
        const auto p = render::profile_for(static_cast<ShaderQuality>(c.tier), QualityLevel::high);
        EXPECT_EQ(p.enhanced_lighting, c.enhanced) << c.tier;
        EXPECT_EQ(p.shadows, c.shadows) << c.tier;
        EXPECT_EQ(p.shadow_map_size, c.map) << c.tier;
        EXPECT_EQ(p.shadow_filter_taps, c.taps) << c.tier;
        EXPECT_FLOAT_EQ(p.shadow_filter_radius, c.radius) << c.tier;
        EXPECT_EQ(p.max_point_lights, c.lights) << c.tier;
        EXPECT_EQ(p.particle_shading, c.particles) << c.tier;
        EXPECT_FLOAT_EQ(p.emissive_strength, c.shading) << c.tier;
        EXPECT_FLOAT_EQ(p.effect_scale, 1.0f) << c.tier;
    }
}

TEST(QualityProfile, EffectQualityOnlySetsTheEffectScale) {
    const auto ultra_low = render::profile_for(ShaderQuality::ultra, QualityLevel::low);
    EXPECT_EQ(ultra_low.shadow_map_size, 2048);
    EXPECT_EQ(ultra_low.max_point_lights, 8);
    EXPECT_FLOAT_EQ(ultra_low.effect_scale, 0.1f);
    EXPECT_FLOAT_EQ(render::profile_for(ShaderQuality::low, QualityLevel::medium).effect_scale,
                    0.5f);
    // An unknown level falls back to full scale, the same 1.0 that high gives, not to the 0.1 of
    // low.
    EXPECT_FLOAT_EQ(
        render::profile_for(ShaderQuality::low, static_cast<QualityLevel>(9)).effect_scale, 1.0f);
}

TEST(QualityProfile, NamesOfTheTiers) {
    // Names fall back differently from profiles: 7 and -5 read MEDIUM, while profile_for gives
    // out-of-range tiers the values of tier -1, named RETAIL.
    const std::pair<int, std::string_view> cases[] = {
        {-1, "RETAIL"}, {0, "LOW"},    {1, "MEDIUM"},  {2, "HIGH"},
        {3, "ULTRA"},   {7, "MEDIUM"}, {-5, "MEDIUM"},
    };
    for (const auto& [tier, name] : cases)
        EXPECT_EQ(render::quality_profile_name(static_cast<ShaderQuality>(tier)), name) << tier;
}

}  // namespace
