/*
 * Pins down which strings parse_shader_quality accepts and which numbers and size the
 * ShaderQuality tiers have, so that a renamed or renumbered tier fails here.
 */
#include "settings/shader_quality.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quarrion::settings {
namespace {

TEST(ShaderQuality, ParsesOnlyTheExactLowerCaseNames) {
    struct Case {
        std::string name;
        std::optional<ShaderQuality> quality;
    };
    // The refused rows are near misses: other case, a space, a cut or longer word, a tier's
    // number. The explicit length 4 keeps the NUL in "low\0"; without it the string would end at
    // the NUL and equal "low".
    const Case cases[] = {
        {"compatibility", ShaderQuality::compatibility},
        {"low", ShaderQuality::low},
        {"medium", ShaderQuality::medium},
        {"high", ShaderQuality::high},
        {"ultra", ShaderQuality::ultra},
        {"ULTRA", std::nullopt},
        {"Low", std::nullopt},
        {" low", std::nullopt},
        {"low ", std::nullopt},
        {"", std::nullopt},
        {"lo", std::nullopt},
        {"lowest", std::nullopt},
        {std::string("low\0", 4), std::nullopt},
        {"0", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_shader_quality(c.name), c.quality) << c.name;
}

TEST(ShaderQuality, TiersKeepTheirNumbers) {
    EXPECT_EQ(static_cast<int>(ShaderQuality::compatibility), -1);
    EXPECT_EQ(static_cast<int>(ShaderQuality::low), 0);
    EXPECT_EQ(static_cast<int>(ShaderQuality::medium), 1);
    EXPECT_EQ(static_cast<int>(ShaderQuality::high), 2);
    EXPECT_EQ(static_cast<int>(ShaderQuality::ultra), 3);
    static_assert(sizeof(ShaderQuality) == 1);
}

}  // namespace
}  // namespace quarrion::settings
