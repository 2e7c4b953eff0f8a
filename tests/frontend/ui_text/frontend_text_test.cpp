#include "frontend/ui_text/frontend_text.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/frontend/ui_text/ui_text_fixture.h"

namespace quarrion::frontend {
namespace {

using render::testing::draws_in;
using render::testing::recorded;
using render::testing::vertices_of;

constexpr gpu::ViewId window_view = 25;

class FrontendTextTest : public testing::UiTextFixture {
protected:
    // The single sprite a command drew in the window view.
    std::vector<render::UiVertex> drawn(const ui::TextDrawCommand& c) {
        EXPECT_TRUE(
            run_frame([&] { return text.prepare_text(c); }, [&] { return text.draw_text(c); }))
            << error;
        const auto draws = draws_in(recorded(renderer), window_view);
        if (draws.size() != 1) {
            ADD_FAILURE() << draws.size() << " draws";
            return {};
        }
        return vertices_of(recorded(renderer), *draws[0]);
    }

    text::RasterizedTextMetrics metrics(const std::string& words, std::uint32_t pixels) {
        return fonts[1]
            ->rasterize({words, text::TextCase::preserve, pixels, false})
            .raster->metrics;
    }
};

TEST_F(FrontendTextTest, PlacesLinesByAlignment) {
    const auto m = metrics("Hello", 20);
    struct Case {
        ui::HorizontalTextAlignment horizontal;
        ui::VerticalTextAlignment vertical;
        double left;      // the logical box's left edge
        double baseline;  // the baseline's y
    };
    const ui::DrawRect rect{100, 50, 200, 40};
    const Case cases[] = {
        {ui::HorizontalTextAlignment::Center, ui::VerticalTextAlignment::Baseline,
         100 + (200 - m.ink_width) / 2.0, 50},
        {ui::HorizontalTextAlignment::Left, ui::VerticalTextAlignment::Top, 100, 50.0 + m.ascender},
        {ui::HorizontalTextAlignment::Right, ui::VerticalTextAlignment::Middle, 300.0 - m.ink_width,
         50 + 20 + (m.ascender - m.descender) / 2.0},
    };
    for (const Case& c : cases) {
        auto cmd = command("LITERAL|Hello", rect);
        cmd.horizontal = c.horizontal;
        cmd.vertical = c.vertical;
        const auto v = drawn(cmd);
        ASSERT_EQ(v.size(), 4U);
        EXPECT_FLOAT_EQ(v[0].x, static_cast<float>(c.left - m.ink_left - m.origin_x));
        EXPECT_FLOAT_EQ(v[0].y, static_cast<float>(c.baseline - m.baseline_y));
    }
}

TEST_F(FrontendTextTest, ColourMultipliersAndZeroScale) {
    auto cmd = command("LITERAL|Hi", {0, 0, 200, 40});
    cmd.brightness_permille = 500;
    cmd.opacity_permille = 250;
    const auto v = drawn(cmd);
    ASSERT_EQ(v.size(), 4U);
    EXPECT_EQ(v[0].color, (render::UiColor{128, 128, 128, 64}));

    // A finite command without area is skipped and counts as drawn.
    cmd.scale = 0.0;
    EXPECT_TRUE(
        run_frame([&] { return text.prepare_text(cmd); }, [&] { return text.draw_text(cmd); }))
        << error;
    EXPECT_TRUE(draws_in(recorded(renderer), window_view).empty());
}

TEST_F(FrontendTextTest, ShrinkReRasterisesAtTheFittingSize) {
    const auto wide = metrics("Hello", 40);
    auto cmd = command("LITERAL|Hello", {0, 0, wide.ink_width / 2.0, 100}, 40);
    cmd.fit = ui::TextFit::Shrink;
    const FittedText fitted = text.fitted_text(cmd);
    ASSERT_TRUE(fitted.raster.raster);
    EXPECT_LE(fitted.raster.raster->pixel_height, 20U);
    EXPECT_GE(fitted.raster.raster->pixel_height, 19U);

    cmd.fit = ui::TextFit::ScaleToWidth;
    const FittedText scaled = text.fitted_text(cmd);
    EXPECT_EQ(scaled.raster.raster->pixel_height, 40U);
    EXPECT_NEAR(scaled.fit_scale, 0.5, 0.02);
}

TEST_F(FrontendTextTest, TwoFramesOfManyTextsBothDraw) {
    for (int round = 0; round < 2; ++round) {
        std::vector<ui::TextDrawCommand> commands;
        for (int i = 0; i < 300; ++i)
            commands.push_back(
                command("LITERAL|t" + std::to_string(round * 1000 + i), {0, 0, 100, 20}, 12));
        const bool ok = run_frame(
            [&] {
                for (const auto& c : commands)
                    if (!text.prepare_text(c)) return false;
                return true;
            },
            [&] {
                for (const auto& c : commands)
                    if (!text.draw_text(c)) return false;
                return true;
            });
        ASSERT_TRUE(ok) << "frame " << round << ": " << error;
        EXPECT_LE(text.text_texture_count(), 512U);
    }
}

TEST_F(FrontendTextTest, OneFrameCannotPassTheTextureLimit) {
    ++frame;
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(text.prepare_text(command("LITERAL|n" + std::to_string(i), {0, 0, 99, 20}, 12)))
            << error;
    EXPECT_FALSE(text.prepare_text(command("LITERAL|one more", {0, 0, 99, 20}, 12)));
    EXPECT_EQ(error, "UI glyph texture cache reached its bounded 512-entry limit");
    ++frame;
    text.trim_text_textures();
    EXPECT_EQ(text.text_texture_count(), 0U);
}

TEST_F(FrontendTextTest, LocaleFontsAndMissingFaces) {
    dir.write("localization/ru.json", R"({"schema_version": 1, "strings": {}})");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    ASSERT_TRUE(catalog.set_active_locale("ru"));
    EXPECT_EQ(text.locale_font(font_assets::settings_bold), fonts[4].get());
    EXPECT_EQ(text.locale_font(font_assets::settings_edo), fonts[0].get());
    EXPECT_EQ(text.locale_font(font_assets::button), fonts[0].get());
    EXPECT_EQ(text.configured_font("fonts/unknown.ttf"), nullptr);

    for (std::size_t slot = 0; slot < font_slot_count; ++slot)
        text.set_font(slot, nullptr);
    EXPECT_EQ(text.font_for_text(font_assets::welcome, "A\xC3\xA9", text::TextCase::preserve),
              nullptr);
    EXPECT_EQ(error,
              "no loaded UI font covers text for locale 'ru' (faces: <null> <null> <null> <null> "
              "<null> <null>; utf8=41C3A9)");
}

TEST_F(FrontendTextTest, WrappedTextStartsAtTheTopAndTruncates) {
    auto cmd =
        command("LITERAL|one two three four five six seven eight nine ten", {10, 30, 90, 400});
    cmd.wrap = ui::TextWrap::Wrap;
    cmd.vertical = ui::VerticalTextAlignment::Top;
    const auto fitted = text.fitted_retail_wrapped_text(cmd);
    ASSERT_TRUE(fitted.error.empty()) << fitted.error;
    ASSERT_GT(fitted.lines.size(), 2U);
    EXPECT_TRUE(
        run_frame([&] { return text.prepare_text(cmd); }, [&] { return text.draw_text(cmd); }))
        << error;
    const auto draws = draws_in(recorded(renderer), window_view);
    ASSERT_EQ(draws.size(), fitted.lines.size());
    const auto& first = fitted.lines[0].raster->metrics;
    EXPECT_FLOAT_EQ(vertices_of(recorded(renderer), *draws[0])[0].y,
                    static_cast<float>(30 - first.baseline_y * fitted.raster_scale));

    cmd.wrap = ui::TextWrap::WrapToFit;
    cmd.max_lines = 2;
    const auto cut = text.fitted_retail_wrapped_text(cmd);
    ASSERT_EQ(cut.lines.size(), 2U);
    const std::string& last = cut.lines[1].raster->text;
    EXPECT_EQ(last.substr(last.size() - 3), "...");
    cmd.max_lines = 0;
    EXPECT_EQ(text.fitted_retail_wrapped_text(cmd).lines.size(), 1U);
}

TEST_F(FrontendTextTest, AParagraphWiderThanTheLargestBitmapStillWraps) {
    std::string words;
    for (int i = 0; i < 120; ++i) {
        if (i) words += ' ';
        words += "paragraph";
    }
    auto cmd = command("LITERAL|" + words, {0, 0, 600, 300}, 32);
    cmd.wrap = ui::TextWrap::Wrap;
    const auto fitted = text.fitted_retail_wrapped_text(cmd);
    ASSERT_TRUE(fitted.error.empty()) << fitted.error;
    EXPECT_GT(fitted.lines.size(), 5U);
    for (const auto& line : fitted.lines)
        EXPECT_LT(line.raster->bitmap.width, 600);
}

TEST_F(FrontendTextTest, NamePlate) {
    render::testing::write_png(dir.path(), "png/ui/main_menu/frame_player_name.png", 8, 8, 255, 255,
                               255);
    ui::PlayerNamePlateDrawRequest plate;
    plate.background = "png/ui/main_menu/frame_player_name.png";
    plate.label_key = "WELCOME";
    plate.player_name = std::string(40, 'x');
    plate.font = std::string(font_assets::welcome);
    plate.window = {1600, 900};
    EXPECT_TRUE(run_frame([&] { return text.prepare_name_plate(plate); },
                          [&] { return text.draw_name_plate(plate); }))
        << error;
    EXPECT_EQ(draws_in(recorded(renderer), window_view).size(), 3U);

    extent = {0, 0};
    EXPECT_FALSE(text.draw_name_plate(plate));
    EXPECT_EQ(error, "welcome font is unavailable");
}

TEST(NamePlateGeometry, FollowsTheReferenceLayout) {
    ui::PlayerNamePlateDrawRequest plate;
    plate.window = {1600, 1200};  // s = 2
    const auto g = resolve_player_name_plate_geometry(plate, 100);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->plate.width, (120 + 100 - 86) * 2.0);
    EXPECT_EQ(g->plate.x, 1600 - 268 - 20.0);
    EXPECT_EQ(g->plate.y, 20.0);
    EXPECT_EQ(g->text_y, 20 + 31 + 10.0);
    plate.window = {0, 600};
    EXPECT_FALSE(resolve_player_name_plate_geometry(plate, 100));
}

}  // namespace
}  // namespace quarrion::frontend
