/*
 * Checks how text commands become fitted rasters and then textured quads in the window view, using
 * the fonts, catalog and recording renderer of the shared fixture. Tests either ask the text
 * service for a fitting directly or run a whole frame, in which every text is prepared before it
 * is drawn, and then read back the recorded draws. Expected positions are built from the font's
 * own metrics, so they hold for whatever face the fixture loads. Two caches run through the tests:
 * textures, limited per frame, and fitted lines, which must follow the window, language, words and
 * fonts. Wrapping is compared with a slower wrap written out here.
 */
#include "frontend/ui_text/frontend_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "tests/frontend/ui_text/ui_text_fixture.h"

namespace quarrion::frontend {
namespace {

using render::testing::draws_in;
using render::testing::recorded;
using render::testing::vertices_of;

// Draws are looked up by this view alone, so one recorded in another view counts as missing.
constexpr gpu::ViewId window_view = 25;

class FrontendTextTest : public testing::UiTextFixture {
protected:
    // The single sprite a command drew in the window view.
    std::vector<render::UiVertex> drawn(const ui::TextDrawCommand& c) {
        // A failed frame is reported but does not stop the helper, so the draw count below is
        // still checked before the first draw is used.
        EXPECT_TRUE(
            run_frame([&] { return text.prepare_text(c); }, [&] { return text.draw_text(c); }))
            << error;
        const auto draws = draws_in(recorded(renderer), window_view);
        // Returning no vertices lets the caller's own check for four vertices stop the test before
        // it indexes them.
        if (draws.size() != 1) {
            ADD_FAILURE() << draws.size() << " draws";
            return {};
        }
        return vertices_of(recorded(renderer), *draws[0]);
    }

    // Goes straight to one face, past fitting and caching by command, so the numbers are
    // independent of the layout under test. The raster is used unchecked: the words must be ones
    // this face can rasterise.
    text::RasterizedTextMetrics metrics(const std::string& words, std::uint32_t pixels) {
        return fonts[1]
            ->rasterize({words, text::TextCase::preserve, pixels, false})
            .raster->metrics;
    }
};

// Each case works out where the ink and the baseline should be, then turns that into the corner of
// the bitmap, which is what the first vertex holds.
TEST_F(FrontendTextTest, PlacesLinesByAlignment) {
    const auto m = metrics("Hello", 20);
    struct Case {
        ui::HorizontalTextAlignment horizontal;
        ui::VerticalTextAlignment vertical;
        double left;      // the logical box's left edge
        double baseline;  // the baseline's y
    };
    const ui::DrawRect rect{100, 50, 200, 40};
    // Baseline puts the baseline on the rectangle's y and ignores its height; Top puts it one
    // ascender lower. Middle centres the glyph box: with ascender 16 and descender 4 the baseline
    // is 50 + 20 + 6 = 76, so the box runs from 60 to 80 around the centre at 70. The descender is
    // a positive depth below the baseline.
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
        // The bitmap begins before the ink, by ink_left plus origin_x, so both are taken off to
        // get from the ink's edge to the quad's. Vertically the quad starts baseline_y above the
        // baseline.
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
    // Brightness touches only the colour channels and opacity only alpha, each rounded to nearest:
    // 255 * 0.5 = 127.5 gives 128, and 255 * 0.25 = 63.75 gives 64.
    EXPECT_EQ(v[0].color, (render::UiColor{128, 128, 128, 64}));

    // A finite command without area is skipped and counts as drawn.
    cmd.scale = 0.0;
    EXPECT_TRUE(
        run_frame([&] { return text.prepare_text(cmd); }, [&] { return text.draw_text(cmd); }))
        << error;
    EXPECT_TRUE(draws_in(recorded(renderer), window_view).empty());
}

// The box is half the ink width at 40 pixels, so about 20 pixels should fit. Sizes are whole
// pixels and ink does not shrink exactly in step with them, hence the check for 19 or 20.
TEST_F(FrontendTextTest, ShrinkReRasterisesAtTheFittingSize) {
    const auto wide = metrics("Hello", 40);
    auto cmd = command("LITERAL|Hello", {0, 0, wide.ink_width / 2.0, 100}, 40);
    cmd.fit = ui::TextFit::Shrink;
    const FittedText fitted = text.fitted_text(cmd);
    ASSERT_TRUE(fitted.raster.raster);
    EXPECT_LE(fitted.raster.raster->pixel_height, 20U);
    EXPECT_GE(fitted.raster.raster->pixel_height, 19U);

    // Scaled to the width, it is drawn from a raster of the size it is shown
    // at, not a 40 pixel one halved.
    cmd.fit = ui::TextFit::ScaleToWidth;
    const FittedText scaled = text.fitted_text(cmd);
    ASSERT_TRUE(scaled.raster.raster);
    EXPECT_LE(scaled.raster.raster->pixel_height, 20U);
    EXPECT_GE(scaled.raster.raster->pixel_height, 19U);
    // Only the small remainder between the whole pixel size and the box is left to scaling. A 40
    // pixel raster squeezed into this box would show a scale near 0.5 here.
    EXPECT_GT(scaled.fit_scale, 0.9);
    EXPECT_LE(scaled.raster.raster->metrics.ink_width * scaled.fit_scale, cmd.rect.width + 1e-9);
}

// The texts run from t0 to t299 and then from t1000 to t1299, so no texture can be shared between
// the frames. Together they are 600, more than the 512 allowed, so the second frame succeeds only
// if textures of the first are released.
TEST_F(FrontendTextTest, TwoFramesOfManyTextsBothDraw) {
    for (int round = 0; round < 2; ++round) {
        std::vector<ui::TextDrawCommand> commands;
        for (int i = 0; i < 300; ++i)
            commands.push_back(
                command("LITERAL|t" + std::to_string(round * 1000 + i), {0, 0, 100, 20}, 12));
        const bool ok = run_frame(
            [&] {
                // Everything is prepared before anything is drawn, so all 300 textures have to be
                // held at the same time.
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

// Textures asked for in the current frame may still be drawn in it, so a full cache refuses the
// 513th text instead of dropping an earlier one.
TEST_F(FrontendTextTest, OneFrameCannotPassTheTextureLimit) {
    ++frame;
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(text.prepare_text(command("LITERAL|n" + std::to_string(i), {0, 0, 99, 20}, 12)))
            << error;
    EXPECT_FALSE(text.prepare_text(command("LITERAL|one more", {0, 0, 99, 20}, 12)));
    EXPECT_EQ(error, "UI glyph texture cache reached its bounded 512-entry limit");
    // The frame number has to move on before the trim: then none of the 512 entries belongs to the
    // current frame and all of them can go.
    ++frame;
    text.trim_text_textures();
    EXPECT_EQ(text.text_texture_count(), 0U);
}

// Compares the cached path, fitted_line, with fitted_text for the same command, then checks what
// happens to a kept line when its texture or its font goes away.
TEST_F(FrontendTextTest, AKeptFittingIsTheFittingAFreshFitMakes) {
    // Both locales need a file to be selectable. Their string tables can stay empty because the
    // commands carry literal text.
    for (const char* file : {"localization/en.json", "localization/ru.json"})
        dir.write(file, R"({"schema_version": 1, "strings": {}})");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    struct Case {
        ui::TextFit fit;
        ui::CoordinateSpace space;
        double width;
        double scale;
        ui::TextTransform transform;
        bool outline;
        std::string_view font;
    };
    const Case cases[] = {
        {ui::TextFit::None, ui::CoordinateSpace::Window, 300, 1, ui::TextTransform::None, false,
         font_assets::welcome},
        {ui::TextFit::Shrink, ui::CoordinateSpace::Canvas, 40, 1, ui::TextTransform::None, false,
         font_assets::settings_bold},
        {ui::TextFit::Shrink, ui::CoordinateSpace::Window, 40, 0.5, ui::TextTransform::Uppercase,
         true, font_assets::settings_edo},
        {ui::TextFit::ScaleToWidth, ui::CoordinateSpace::Canvas, 30, 1, ui::TextTransform::None,
         false, font_assets::button},
        {ui::TextFit::ScaleToWidth, ui::CoordinateSpace::Window, 30, 2,
         ui::TextTransform::Uppercase, false, font_assets::welcome},
    };
    int compared = 0;
    // Each round changes what a kept fitting depends on: the window, the
    // language, the text under the key.
    for (const auto& [locale, size, words] :
         {std::tuple{"en", ui::PixelExtent{1600, 900}, "Kills 12"},
          std::tuple{"en", ui::PixelExtent{2560, 1440}, "Kills 12"},
          std::tuple{"ru", ui::PixelExtent{2560, 1440}, "Kills 12"},
          std::tuple{"ru", ui::PixelExtent{800, 600},
                     "\u0423\u0431\u0438\u0439\u0441\u0442\u0432 13"}}) {
        // The second round changes only the window, the third only the language, and the last one
        // both window and words. The first three share the same words, so a cache that ignored
        // window or language would hand back the previous round's fitting.
        ASSERT_TRUE(catalog.set_active_locale(locale));
        extent = size;
        ++frame;
        for (const Case& c : cases) {
            auto cmd = command("LITERAL|" + std::string(words), {10, 10, c.width, 30}, 24);
            cmd.fit = c.fit;
            cmd.space = c.space;
            cmd.scale = c.scale;
            cmd.transform = c.transform;
            cmd.outline = c.outline;
            cmd.font = std::string(c.font);
            const std::string shown = text.localized(cmd.text);
            // This is a reference to the cache's own entry, not a copy, which is what lets the
            // address comparison further down prove that a second request finds the same entry.
            const FrontendText::FittedLine& kept = text.fitted_line(cmd, shown);
            const FittedText fresh = text.fitted_text(cmd);
            ASSERT_TRUE(kept.fitted.raster.raster && fresh.raster.raster) << error;
            EXPECT_EQ(kept.fitted.raster.cache_key, fresh.raster.cache_key) << words;
            EXPECT_EQ(kept.fitted.raster_scale, fresh.raster_scale) << words;
            EXPECT_EQ(kept.fitted.fit_scale, fresh.fit_scale) << words;
            // The face chosen can change with the language, so a kept line has to carry the face
            // that suits the current one.
            EXPECT_EQ(kept.font, text.font_for_text(cmd.font, shown, text::TextCase::preserve));
            EXPECT_EQ(&text.fitted_line(cmd, shown), &kept) << "asked again, it is kept";
            ++compared;
        }
    }
    // Five cases in each of four rounds; the count shows that no round was skipped.
    EXPECT_EQ(compared, 20);

    // A kept line whose texture a trim released draws with a new one.
    const auto kept = command("LITERAL|kept", {0, 0, 100, 20}, 12);
    // Runs one frame over a list of texts, stopping at the first that fails to prepare or draw.
    const auto frame_of = [&](const std::vector<ui::TextDrawCommand>& commands) {
        return run_frame(
            [&] {
                return std::ranges::all_of(commands,
                                           [&](const auto& c) { return text.prepare_text(c); });
            },
            [&] {
                return std::ranges::all_of(commands,
                                           [&](const auto& c) { return text.draw_text(c); });
            });
    };
    ASSERT_TRUE(frame_of({kept})) << error;
    // Wrapped texts fill the texture cache past its trim while the kept
    // fittings stay few, so the trim drops the texture and keeps the line.
    std::vector<ui::TextDrawCommand> others;
    // With the first text these make 401 textures, still under the limit of 512, so this frame
    // cannot fail for lack of room.
    for (int i = 0; i < 400; ++i) {
        others.push_back(command("LITERAL|o" + std::to_string(i), {0, 0, 100, 20}, 12));
        others.back().wrap = ui::TextWrap::Wrap;
    }
    ASSERT_TRUE(frame_of(others)) << error;
    // The fitting is found again but its texture is gone, so preparing must upload a new one and
    // not rely on the entry having been prepared before.
    EXPECT_TRUE(frame_of({kept})) << error;
    EXPECT_EQ(draws_in(recorded(renderer), window_view).size(), 1U);

    // A failed fitting is not kept and fails again.
    for (std::size_t slot = 0; slot < font_slot_count; ++slot)
        text.set_font(slot, nullptr);
    // A kept line points at the font that made it, so replacing a font has to empty the cache;
    // otherwise the line would go on using the old face.
    EXPECT_EQ(text.fitted_line_count(), 0U);
    const auto none = command("LITERAL|nothing draws this", {0, 0, 100, 20});
    // The result is read within the same statement because a failed fitting has no lasting entry
    // to refer to.
    EXPECT_FALSE(text.fitted_line(none, "nothing draws this").fitted.raster.raster);
    EXPECT_EQ(text.fitted_line_count(), 0U);
    EXPECT_FALSE(text.prepare_text(none));
}

TEST_F(FrontendTextTest, LocaleFontsAndMissingFaces) {
    dir.write("localization/ru.json", R"({"schema_version": 1, "strings": {}})");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    ASSERT_TRUE(catalog.set_active_locale("ru"));
    // In this locale three configured faces lead to only two loaded ones: the last two share a
    // font. A path that is not configured gives null and no substitute.
    EXPECT_EQ(text.locale_font(font_assets::settings_bold), fonts[4].get());
    EXPECT_EQ(text.locale_font(font_assets::settings_edo), fonts[0].get());
    EXPECT_EQ(text.locale_font(font_assets::button), fonts[0].get());
    EXPECT_EQ(text.configured_font("fonts/unknown.ttf"), nullptr);

    for (std::size_t slot = 0; slot < font_slot_count; ++slot)
        text.set_font(slot, nullptr);
    EXPECT_EQ(text.font_for_text(font_assets::welcome, "A\xC3\xA9", text::TextCase::preserve),
              nullptr);
    // The message names all six slots in order and gives the text as the hex of its UTF-8 bytes: A
    // is 41 and the accented letter is C3A9, so text that cannot be shown can still be identified.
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
    // Each wrapped line is its own draw, in order from the top, so the first draw can be matched
    // with the first fitted line.
    ASSERT_EQ(draws.size(), fitted.lines.size());
    // For wrapped text Top puts the first baseline on the rectangle's y, here 30, and not an
    // ascender below it as for a single line. The quad therefore starts baseline_y, scaled, above
    // 30.
    const auto& first = fitted.lines[0].raster->metrics;
    EXPECT_FLOAT_EQ(vertices_of(recorded(renderer), *draws[0])[0].y,
                    static_cast<float>(30 - first.baseline_y * fitted.raster_scale));

    cmd.wrap = ui::TextWrap::WrapToFit;
    cmd.max_lines = 2;
    // The words need more than two lines, so the second is cut and ends in three dots, which are
    // part of the rasterised text itself.
    const auto cut = text.fitted_retail_wrapped_text(cmd);
    ASSERT_EQ(cut.lines.size(), 2U);
    const std::string& last = cut.lines[1].raster->text;
    EXPECT_EQ(last.substr(last.size() - 3), "...");
    // A limit of zero still yields one line, never an empty result.
    cmd.max_lines = 0;
    EXPECT_EQ(text.fitted_retail_wrapped_text(cmd).lines.size(), 1U);
}

// The 120 words make one run of 1199 characters, too wide to rasterise whole. Hitting the bitmap
// limit while trying a line has to mean that it does not fit, not that the wrap failed.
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

// The greedy wrap as first written, with every candidate line rasterised
// whole: what the wrap must still give, line for line.
std::vector<std::string> rasterising_wrap(FrontendText& text, const ui::TextDrawCommand& command,
                                          std::string_view source, std::uint32_t pixel_size,
                                          double raster_scale, bool& ok) {
    // Empty parts are kept: two spaces in a row give an empty word between them and an empty
    // string gives one empty part. The result is thus never empty, and joining the parts again
    // restores the original spacing. The parts are views into the argument, which must outlive
    // them.
    const auto split = [](std::string_view s, char separator) {
        std::vector<std::string_view> parts;
        for (std::size_t start = 0;;) {
            const std::size_t at = s.find(separator, start);
            parts.push_back(s.substr(start, at == std::string_view::npos ? at : at - start));
            if (at == std::string_view::npos) return parts;
            start = at + 1;
        }
    };
    // Gives three answers: fits, does not fit, or no value when rasterising failed. Exceeding the
    // bitmap limit counts as not fitting, since such a line is certainly too wide; any other error
    // ends the wrap.
    const auto fits = [&](std::string_view candidate) -> std::optional<bool> {
        const auto result = text.rasterized_text(command, candidate, pixel_size);
        if (!result.raster && result.error == text::TextErrorCode::limit_exceeded) return false;
        if (!result.raster) return std::nullopt;
        // Ten pixels are held back and the comparison is strict. In a box of 90 at scale 1, ink of
        // 79 fits and ink of 80 does not; at scale 0.75, ink of 106 still fits, as 79.5 + 10 is
        // below 90.
        return command.rect.width > result.raster->metrics.ink_width * raster_scale + 10.0;
    };
    std::vector<std::string> lines;
    for (const std::string_view paragraph : split(source, '\n')) {
        const auto whole = fits(paragraph);
        // The flag is only ever cleared here, so the caller must start it as true. The lines
        // finished so far are returned, and the comparison covers them too.
        if (!whole) {
            ok = false;
            return lines;
        }
        if (*whole) {
            lines.emplace_back(paragraph);
            continue;
        }
        const auto words = split(paragraph, ' ');
        // The first word is taken without a test, as is each word that starts a new line. A word
        // wider than the box therefore stays whole on its own line and is never split.
        std::string current(words.front());
        for (std::size_t i = 1; i < words.size(); ++i) {
            // An empty word from a doubled space adds just the space. If the line breaks at that
            // point, the next one starts empty and gains a leading space with its next word.
            std::string candidate = current + " " + std::string(words[i]);
            const auto fit = fits(candidate);
            if (!fit) {
                ok = false;
                return lines;
            }
            if (*fit) {
                current = std::move(candidate);
            } else {
                lines.push_back(std::move(current));
                current = std::string(words[i]);
            }
        }
        // The last line is still pending when the words run out, so it is added here, even if it
        // is empty.
        lines.push_back(std::move(current));
    }
    return lines;
}

// Runs both wraps over the same text, width, size and scale and expects the same lines and the
// same success flag, including for input that fails.
TEST_F(FrontendTextTest, WrapBreaksLinesWhereRasterisingEveryCandidateDid) {
    std::string paragraph;
    for (int i = 0; i < 120; ++i)
        paragraph += std::string(i ? " " : "") + (i % 3 ? "word" : "longer");
    std::string too_wide;  // wider than the largest bitmap at 32 px
    for (int i = 0; i < 200; ++i)
        too_wide += std::string(i ? " " : "") + "paragraph";
    struct Case {
        std::string text;
        ui::TextTransform transform = ui::TextTransform::None;
        bool outline = false;
        bool measured = true;  // the wrap rasterises none of its candidates
    };
    // The texts cover spacing at both ends and doubled, empty paragraphs, an unbreakable word,
    // mixed scripts, case changes, outlines and runs beyond the bitmap limit. The last must fail
    // in both wraps.
    const Case cases[] = {
        {"one two three four five six seven eight nine ten eleven twelve"},
        {"Wrap  with   doubled spaces, and a trailing one "},
        {" a leading space\nnew lines\n\nand an empty paragraph\n"},
        {"averyveryverylongwordthatfitsnowhere then short words"},
        {"\u65e5\u672c\u8a9e\u306e\u6587\u7ae0 \u3068 \u6f22\u5b57 mixed with Latin "
         "\u7d42\u308f\u308a 123 456"},
        {"\u00dcn\u00efc\u00f6d\u00e9 \u0131stanbul \u00ffes no\u00a0break spaces",
         ui::TextTransform::Uppercase},
        {"outlined words are wider than plain ones", ui::TextTransform::None, true},
        {paragraph},
        {too_wide},
        {"a carriage\rreturn fails", ui::TextTransform::None, false, false},
    };
    int compared = 0;
    for (const Case& c : cases) {
        for (const double width : {90.0, 300.0, 600.0}) {
            for (const std::uint32_t px : {11u, 20u, 32u}) {
                for (const double scale : {1.0, 0.75}) {
                    auto cmd = command("LITERAL|x", {0, 0, width, 400}, px);
                    cmd.transform = c.transform;
                    cmd.outline = c.outline;
                    // Hits are added to misses because a raster already in the cache would
                    // otherwise be asked for unnoticed. All fonts are summed, since a text may be
                    // served by any of them.
                    const auto rasterised = [&] {
                        std::uint64_t requests = 0;
                        for (const auto& font : fonts)
                            requests += font->cache_stats().hits + font->cache_stats().misses;
                        return requests;
                    };
                    const std::uint64_t before = rasterised();
                    bool ok = true;
                    const auto lines = text.retail_wrap_lines(cmd, c.text, px, scale, ok);
                    // This has to come before the reference wrap, which rasterises every candidate
                    // and raises the same counters.
                    if (c.measured) {
                        EXPECT_EQ(rasterised(), before) << c.text;
                    }
                    bool reference_ok = true;
                    const auto reference =
                        rasterising_wrap(text, cmd, c.text, px, scale, reference_ok);
                    EXPECT_EQ(ok, reference_ok) << c.text << " " << width << " " << px;
                    EXPECT_EQ(lines, reference) << c.text << " " << width << " " << px;
                    ++compared;
                }
            }
        }
    }
    // Ten texts, three widths, three sizes and two scales: 10 * 3 * 3 * 2 = 180.
    EXPECT_EQ(compared, 180);

    // The shrink search over sizes: the fitted lines are the reference's at
    // the size it settled on.
    auto cmd = command("LITERAL|" + paragraph, {100, 100, 600, 200}, 32);
    cmd.wrap = ui::TextWrap::Wrap;
    const auto fitted = text.fitted_retail_wrapped_text(cmd);
    ASSERT_TRUE(fitted.error.empty()) << fitted.error;
    ASSERT_FALSE(fitted.lines.empty());
    bool ok = true;
    // The size the search settled on is read from the first line, and the reference wraps at that
    // size. Equal line counts are required before the lines are compared by index.
    const auto reference =
        rasterising_wrap(text, cmd, paragraph, fitted.lines[0].raster->pixel_height, 1.0, ok);
    ASSERT_EQ(fitted.lines.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i)
        EXPECT_EQ(fitted.lines[i].raster->text, reference[i]) << i;
}

// A wrapped text keeps its size in a box as tall as its lines are drawn, from
// the first line's ascender to the last line's descender, and shrinks only in
// a smaller one, where what it draws still fits.
TEST_F(FrontendTextTest, AWrappedTextFitsTheHeightItsLinesAreDrawnAt) {
    struct Drawn {
        std::uint32_t pixels = 0;
        std::size_t lines = 0;
        double top = 0.0, bottom = 0.0;  // the block's glyph boxes
    };
    // Fits and draws the same command, then works the block's extent back from the recorded
    // vertices, so it measures what reached the renderer and not what the fitting claims.
    const auto draw = [&](const ui::TextDrawCommand& cmd) {
        const FittedWrappedText fitted = text.fitted_retail_wrapped_text(cmd);
        EXPECT_TRUE(fitted.error.empty()) << fitted.error;
        EXPECT_TRUE(
            run_frame([&] { return text.prepare_text(cmd); }, [&] { return text.draw_text(cmd); }))
            << error;
        const auto draws = draws_in(recorded(renderer), window_view);
        Drawn drawn;
        // The lines and draws are matched by index below, so an empty fitting or differing counts
        // must leave here.
        if (fitted.lines.empty() || draws.size() != fitted.lines.size()) {
            ADD_FAILURE() << draws.size() << " draws of " << fitted.lines.size() << " lines";
            return drawn;
        }
        // Undoes the placement of a quad: its top plus the scaled baseline_y is the line's
        // baseline. Both the raster scale and the fit scale apply to what is drawn.
        const auto baseline = [&](std::size_t i) {
            const auto& m = fitted.lines[i].raster->metrics;
            const double f = fitted.raster_scale * fitted.fit_scale;
            return vertices_of(recorded(renderer), *draws[i])[0].y + m.baseline_y * f;
        };
        const auto& first = fitted.lines.front().raster->metrics;
        const auto& last = fitted.lines.back().raster->metrics;
        const double f = fitted.raster_scale * fitted.fit_scale;
        drawn.pixels = fitted.lines.front().raster->pixel_height;
        drawn.lines = fitted.lines.size();
        drawn.top = baseline(0) - first.ascender * f;
        drawn.bottom = baseline(draws.size() - 1) + last.descender * f;
        return drawn;
    };
    // One word a line: the box is narrower than any two of them.
    const std::string words[] = {"Show", "Show other", "Show other players'"};
    for (const std::string& text_shown : words) {
        SCOPED_TRACE(text_shown);
        // The box is 12 wider than the longest word's ink, just over the 10 that wrapping holds
        // back, so that word fits but nothing fits beside it. The three texts thus give one, two
        // and three lines.
        auto cmd = command("LITERAL|" + text_shown,
                           {100, 50, metrics("players'", 20).ink_width + 12.0, 400});
        cmd.wrap = ui::TextWrap::Wrap;
        cmd.vertical = ui::VerticalTextAlignment::Middle;
        cmd.line_spacing = 2.0;
        // The tall box sets no limit, so this draw gives the block's natural height: the first
        // ascender, the distance between the outer baselines and the last descender.
        const Drawn free = draw(cmd);
        ASSERT_EQ(free.pixels, 20U);
        // A hundredth more than the block, for the vertices' single precision.
        cmd.rect.height = free.bottom - free.top + 0.01;
        const Drawn tight = draw(cmd);
        EXPECT_EQ(tight.pixels, 20U);
        EXPECT_EQ(tight.lines, free.lines);
        EXPECT_GE(tight.top, cmd.rect.y - 1e-3);
        EXPECT_LE(tight.bottom, cmd.rect.y + cmd.rect.height + 1e-3);
        // The box is now 0.99 shorter than the block, so the smallest shortage must already lower
        // the size, and the smaller text must stay inside the box.
        cmd.rect.height -= 1.0;
        const Drawn smaller = draw(cmd);
        EXPECT_LT(smaller.pixels, 20U);
        EXPECT_GE(smaller.top, cmd.rect.y - 1e-3);
        EXPECT_LE(smaller.bottom, cmd.rect.y + cmd.rect.height + 1e-3);
    }
}

// Unlike the other fits, this one changes the text and never the size, so the pixel height stays
// 20 and the scale stays 1.
TEST_F(FrontendTextTest, EllipsisKeepsTheSizeAndCutsTheTextToItsBox) {
    const std::string words = "A name far longer than the box it is given";
    const auto whole = metrics(words, 20);
    auto cmd = command("LITERAL|" + words, {0, 0, whole.ink_width / 2.0, 100}, 20);
    cmd.fit = ui::TextFit::Ellipsis;
    const FittedText cut = text.fitted_text(cmd);
    ASSERT_TRUE(cut.raster.raster);
    EXPECT_EQ(cut.raster.raster->pixel_height, 20U);
    EXPECT_EQ(cut.fit_scale, 1.0);
    EXPECT_LE(cut.raster.raster->metrics.ink_width, cmd.rect.width);
    // The longest start that fits: one more letter would not.
    EXPECT_GT(cut.raster.raster->metrics.ink_width, cmd.rect.width - metrics("Mw", 20).ink_width);

    // One pixel more than the ink is enough to keep the whole text; the margin that wrapping holds
    // back does not apply here.
    cmd.rect.width = whole.ink_width + 1.0;
    const FittedText kept = text.fitted_text(cmd);
    ASSERT_TRUE(kept.raster.raster);
    EXPECT_EQ(kept.raster.raster->metrics.ink_width, whole.ink_width);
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
    // The background, the label and the name are one draw each, with the background first.
    EXPECT_EQ(draws_in(recorded(renderer), window_view).size(), 3U);
    // The first vertex is the top left corner, so despite its name this is the x of the plate's
    // left edge.
    const double full_right =
        vertices_of(recorded(renderer), *draws_in(recorded(renderer), window_view)[0])[0].x;

    // A limited plate cuts the name and grows less far to the left.
    plate.max_text_width = 150;
    EXPECT_TRUE(run_frame([&] { return text.prepare_name_plate(plate); },
                          [&] { return text.draw_name_plate(plate); }))
        << error;
    const auto limited = draws_in(recorded(renderer), window_view);
    ASSERT_EQ(limited.size(), 3U);
    // The plate is anchored at the right and its width follows the text, so a shorter name moves
    // the left edge to a larger x.
    EXPECT_GT(vertices_of(recorded(renderer), *limited[0])[0].x, full_right);

    // The plate still carries its own window of 1600 by 900; it is the fixture's extent that
    // becomes empty, and the draw is refused with an error.
    extent = {0, 0};
    EXPECT_FALSE(text.draw_name_plate(plate));
    EXPECT_EQ(error, "welcome font is unavailable");
}

// At a scale of 2 a text width of 100 gives (120 + 100 - 86) * 2 = 268. The plate then starts at
// 1600 - 268 - 20 = 1312 and ends 20 short of the window's right edge.
TEST(NamePlateGeometry, FollowsTheReferenceLayout) {
    ui::PlayerNamePlateDrawRequest plate;
    plate.window = {1600, 1200};  // s = 2
    const auto g = resolve_player_name_plate_geometry(plate, 100);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->plate.width, (120 + 100 - 86) * 2.0);
    EXPECT_EQ(g->plate.x, 1600 - 268 - 20.0);
    EXPECT_EQ(g->plate.y, 20.0);
    EXPECT_EQ(g->text_y, 20 + 31 + 10.0);
    // A window without width has no usable scale, so no geometry is returned and callers have to
    // test the result before using it.
    plate.window = {0, 600};
    EXPECT_FALSE(resolve_player_name_plate_geometry(plate, 100));
}

}  // namespace
}  // namespace quarrion::frontend
