/*
 * Builds the setting that the text and sprite tests share and runs their frames. Construction
 * wires the text services to the other members by pointer; the set-up step then copies the fonts,
 * starts the renderer and gives each font slot its rasterizer. Tests build commands and pass a
 * prepare and a draw step to the frame helper, which advances the shared frame counter and keeps
 * the passes in order. Derived fixtures change the renderer by overriding its configuration.
 */
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "frontend/localization/localization_catalog.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "render/ui_renderer.h"
#include "tests/render/render_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/text_rasterizer.h"

namespace quarrion::frontend::testing {

// The packaged DejaVu and WenQuanYi faces under the names the frontend loads.
inline const std::array<std::pair<std::string_view, std::string_view>, font_slot_count> slot_fonts{{
    {font_assets::button, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {font_assets::welcome, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"},
    {font_assets::settings_edo, "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed.ttf"},
    {font_assets::settings_bold, "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"},
    {font_assets::tuffy, "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf"},
    {font_assets::mplus, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
    {font_assets::noto_japanese, "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"},
}};

// A temporary asset root with the seven fonts, a recording UI renderer, the
// sprite cache and the text services over an empty catalogue.
class UiTextFixture : public ::testing::Test {
protected:
    explicit UiTextFixture(render::UiExtent drawable = {1600, 900}) : drawable(drawable) {}

    // The fonts must be on disk before the rasterizers are made, since each one opens its file
    // under the temporary root. A failed assertion here ends the set-up, and the test body is then
    // not run.
    void SetUp() override {
        for (const auto& [asset, source] : slot_fonts) {
            std::filesystem::create_directories((dir / std::string(asset)).parent_path());
            std::filesystem::copy_file(source, dir / std::string(asset),
                                       std::filesystem::copy_options::overwrite_existing);
        }
        ASSERT_TRUE(renderer.initialize(render_config())) << renderer.last_error();
        for (std::size_t slot = 0; slot < font_slot_count; ++slot) {
            text::TextRasterizerConfig config;
            config.asset_root = dir.path();
            config.font_asset = std::string(slot_fonts[slot].first);
            fonts[slot] = std::make_unique<text::TextRasterizer>(config);
            ASSERT_TRUE(fonts[slot]->ready()) << fonts[slot]->initialization_error();
            // The text services get a plain pointer; the array keeps ownership and, being declared
            // earlier, is destroyed after them.
            text.set_font(slot, fonts[slot].get());
        }
    }

    // Called from the set-up step and not from the constructor, so an override in a derived
    // fixture takes effect.
    virtual render::UiRendererConfig render_config() {
        return render::testing::recording_config(dir.path(), drawable);
    }

    // Hands out addresses of members, so later changes to the frame counter or the extent are seen
    // through them.
    FrontendTextInputs inputs() {
        FrontendTextInputs in;
        in.catalog = &catalog;
        in.canvas = &canvas;
        in.renderer = &renderer;
        in.sprites = &sprites;
        in.render_error = &error;
        in.frame_counter = &frame;
        in.frame_extent = &extent;
        return in;
    }

    // One frame: the prepare pass, the trim, then the draws.
    template <typename Prepare, typename Draw>
    bool run_frame(Prepare prepare, Draw draw) {
        // The counter moves before the prepare pass, so both passes of a frame see the same
        // number.
        ++frame;
        // Leaves before the renderer's frame is opened, so there is nothing to close.
        if (!prepare()) return false;
        text.trim_text_textures();
        if (!renderer.begin_frame()) return false;
        const bool drawn = draw();
        // The end of the frame comes first in the condition so that a failed draw still closes it;
        // the other way round it would be skipped.
        return renderer.end_frame() && drawn;
    }

    ui::TextDrawCommand command(std::string key, ui::DrawRect rect, double size = 20) {
        ui::TextDrawCommand c;
        c.text = std::move(key);
        c.font = std::string(font_assets::welcome);
        c.rect = rect;
        c.space = ui::CoordinateSpace::Window;
        c.size = size;
        c.fit = ui::TextFit::None;
        return c;
    }

    // The order of these members matters: the extent is computed from the drawable size, the
    // sprite cache takes the renderer and the directory, and the text services come last because
    // they are built from the others.
    render::UiExtent drawable;
    quarrion::testing::TempDir dir;
    render::UiRenderer renderer;
    std::array<std::unique_ptr<text::TextRasterizer>, font_slot_count> fonts;
    LocalizationCatalog catalog{dir / "localization"};
    ui::DesignCanvas canvas{800, 600, 8};
    std::string error;
    std::uint64_t frame = 0;
    ui::PixelExtent extent{static_cast<std::int32_t>(drawable.width),
                           static_cast<std::int32_t>(drawable.height)};
    SpriteTextureCache sprites{renderer, dir.path()};
    FrontendText text{inputs()};
};

}  // namespace quarrion::frontend::testing
