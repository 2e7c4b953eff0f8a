/*
 * Checks how the sprite cache maps an asset path and a filter to a texture, and what it does when
 * the image cannot be loaded. Images are written into the fixture's temporary root, then requested
 * directly or drawn through a full frame, and the results are read from the recorded draws, the
 * entry count, the last error and the number of failed file reads. Failures are cached like
 * textures, so the order of writing, drawing and clearing matters in these tests.
 */
#include "frontend/ui_text/sprite_texture_cache.h"

#include <gtest/gtest.h>

#include <string>

#include "core/asset_reads.h"
#include "tests/frontend/ui_text/ui_text_fixture.h"

namespace quarrion::frontend {
namespace {

using render::testing::draws_in;
using render::testing::recorded;
using render::testing::vertices_of;
using render::testing::write_png;

class SpriteCacheTest : public testing::UiTextFixture {
protected:
    // The default rectangle starts at x 10 and is 30 wide, which puts its right edge at 40, the
    // value the colour test looks for.
    ui::SpriteDrawCommand command(std::string asset, ui::DrawRect rect = {10, 20, 30, 40}) {
        ui::SpriteDrawCommand s;
        s.asset = std::move(asset);
        s.rect = rect;
        s.space = ui::CoordinateSpace::Window;
        return s;
    }
    // True needs the prepare pass, the draw and both ends of the frame to succeed; a skipped
    // sprite still counts as success.
    bool draw_frame(const ui::SpriteDrawCommand& s) {
        return run_frame([&] { return sprites.prepare_sprite(s); },
                         [&] { return sprites.draw_sprite(s); });
    }
};

TEST_F(SpriteCacheTest, KeysAndFilters) {
    // The filter is one byte added after the path, so the same file has a separate key for each
    // filter.
    EXPECT_EQ(texture_key("a.png", render::TextureFilter::nearest), std::string("a.png\x01"));
    EXPECT_EQ(texture_key("a.png", render::TextureFilter::linear), std::string("a.png\x02"));
    write_png(dir.path(), "png/a.png", 4, 4, 255, 0, 0);
    // The renderer reads the medium tier of "png/high/" paths.
    write_png(dir.path(), "png/med/white.png", 1, 1, 255, 255, 255);
    ASSERT_TRUE(sprites.image_texture("png/a.png", render::TextureFilter::nearest));
    ASSERT_TRUE(sprites.image_texture("png/a.png", render::TextureFilter::linear));
    // One file asked for under two filters makes two entries.
    EXPECT_EQ(sprites.size(), 2U);
    const auto white = sprites.image_texture("png/high/white.png", render::TextureFilter::nearest);
    ASSERT_TRUE(white);
    const auto linear = sprites.image_texture("png/high/white.png", render::TextureFilter::linear);
    EXPECT_EQ(linear->texture, white->texture);  // the nearest entry serves both
    // White adds a single entry to those two although it was asked for under both filters.
    EXPECT_EQ(sprites.size(), 3U);
    // This path yields no texture, and the refusal must not add to the count.
    EXPECT_FALSE(sprites.image_texture("runtime/cosmetic/hat", render::TextureFilter::linear));
    EXPECT_EQ(sprites.size(), 3U);
}

TEST_F(SpriteCacheTest, DrawsWithTheCommandColour) {
    write_png(dir.path(), "png/a.png", 4, 4, 255, 0, 0);
    auto s = command("png/a.png");
    s.color = {255, 0, 0, 255};
    // Half of 255 is 127.5, which comes out as 128. Opacity 0 brings alpha to 0 but leaves the red
    // alone, and the draw is still recorded.
    s.brightness_permille = 500;
    s.opacity_permille = 0;
    ASSERT_TRUE(draw_frame(s)) << sprites.last_error();
    const auto draws = draws_in(recorded(renderer), 25);
    ASSERT_EQ(draws.size(), 1U);
    const auto v = vertices_of(recorded(renderer), *draws[0]);
    EXPECT_EQ(v[0].color, (render::UiColor{128, 0, 0, 0}));
    EXPECT_FLOAT_EQ(v[2].x, 40.0F);
}

TEST_F(SpriteCacheTest, MissingImagesAndEmptyRectanglesAreSkipped) {
    const auto missing = command("png/late.png");
    // A missing image does not fail the frame: both passes return true, nothing is drawn, and the
    // reason is left in the last error.
    ASSERT_TRUE(draw_frame(missing));
    EXPECT_TRUE(draws_in(recorded(renderer), 25).empty());
    // The 38 characters end inside the path, so the rest of the message is free to change.
    EXPECT_EQ(sprites.last_error().substr(0, 38), "failed to load UI texture 'png/late.pn");
    // The file exists from here on, yet the next frame still draws nothing, which shows that the
    // cache does not go back to the disk by itself.
    write_png(dir.path(), "png/late.png", 2, 2, 0, 255, 0);
    ASSERT_TRUE(draw_frame(missing));  // the failure is remembered
    EXPECT_TRUE(draws_in(recorded(renderer), 25).empty());
    EXPECT_EQ(sprites.last_error().substr(0, 38), "failed to load UI texture 'png/late.pn");
    sprites.clear();
    ASSERT_TRUE(draw_frame(missing));  // forgotten with the textures
    EXPECT_EQ(draws_in(recorded(renderer), 25).size(), 1U);

    // The image is loaded by now, so the zero width alone is what stops this draw.
    ASSERT_TRUE(draw_frame(command("png/late.png", {0, 0, 0, 10})));
    EXPECT_TRUE(draws_in(recorded(renderer), 25).empty());
    // A non-finite rectangle still reaches the renderer and fails.
    EXPECT_FALSE(draw_frame(command("png/late.png", {std::nan(""), 0, 10, 10})));
    EXPECT_EQ(sprites.last_error(), "sprite destination must be finite and have positive area");
}

TEST_F(SpriteCacheTest, AMissingImageIsOpenedOnceAcrossFramesUntilTheBoundForgetsIt) {
    const core::AssetReadObserver reads;
    // Compares the file name only and sums over the matching paths, so tries in different
    // directories would all be counted.
    const auto misses_of = [&](std::string_view asset) {
        std::uint64_t missed = 0;
        for (const core::AssetReadCount& count : reads.reads())
            if (count.path.filename() == asset) missed += count.missed;
        return missed;
    };
    const auto gone = command("png/gone.png");
    // Ten frames prepare and draw the sprite, twenty uses in all, for one failed open.
    for (int frame = 0; frame < 10; ++frame)
        ASSERT_TRUE(draw_frame(gone));
    EXPECT_EQ(misses_of("gone.png"), 1U);
    EXPECT_EQ(sprites.last_error().rfind("failed to load UI texture 'png/gone.png': ", 0), 0U)
        << "every use still names the failure";
    // Under the other filter it is another texture and is tried once more.
    ASSERT_FALSE(sprites.image_texture("png/gone.png", render::TextureFilter::nearest));
    // The repeat is answered from memory, so the total is 2 and not 3.
    ASSERT_FALSE(sprites.image_texture("png/gone.png", render::TextureFilter::nearest));
    EXPECT_EQ(misses_of("gone.png"), 2U);

    // As many newer failures as the bound holds push the first one out.
    for (std::size_t i = 0; i + 1 < max_remembered_texture_failures; ++i)
        ASSERT_FALSE(sprites.image_texture("png/other" + std::to_string(i) + ".png",
                                           render::TextureFilter::linear));
    ASSERT_TRUE(draw_frame(gone));
    EXPECT_EQ(misses_of("gone.png"), 3U);
    ASSERT_TRUE(draw_frame(gone));
    EXPECT_EQ(misses_of("gone.png"), 3U) << "remembered again";
}

// The sizes tell the files apart: 2 wide is the skin's image, 4 wide the plain one. The skin has
// no b.png, so that path falls back to the plain file. Going back to the default skin must give 4
// again and not the skin's cached texture.
TEST_F(SpriteCacheTest, SkinImagesReplaceOnlyWhenPresent) {
    write_png(dir.path(), "png/a.png", 4, 4, 255, 0, 0);
    write_png(dir.path(), "skins/corvella/png/a.png", 2, 2, 0, 0, 255);
    write_png(dir.path(), "png/b.png", 4, 4, 255, 0, 0);
    sprites.set_ui_skin("corvella");
    EXPECT_EQ(sprites.image_texture("png/a.png", render::TextureFilter::linear)->extent.width, 2U);
    EXPECT_EQ(sprites.image_texture("png/b.png", render::TextureFilter::linear)->extent.width, 4U);
    sprites.set_ui_skin("default");
    EXPECT_EQ(sprites.image_texture("png/a.png", render::TextureFilter::linear)->extent.width, 4U);
}

// The match is exact and case-sensitive, so a capital letter is enough to get the default.
TEST(SupportedUiSkin, UnknownNamesFallBackToDefault) {
    EXPECT_EQ(supported_ui_skin(""), "default");
    EXPECT_EQ(supported_ui_skin("default"), "default");
    EXPECT_EQ(supported_ui_skin("corvella"), "corvella");
    EXPECT_EQ(supported_ui_skin("Corvella"), "default");
    EXPECT_EQ(supported_ui_skin("unknown"), "default");
}

}  // namespace
}  // namespace quarrion::frontend
