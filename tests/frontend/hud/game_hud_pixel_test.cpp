// The HUD drawn by the OpenGL backend under a real window at 1280 x 720, read
// back through the renderer's capture: a full HUD with the corner minimap, and
// the full map with the help panel. The images are generated stand-ins, one
// solid colour per texture. With QUARRION_HUD_SCREENSHOT_DIR set, the two
// frames are also written there as PNG files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/localization/english_text.h"
#include "tests/frontend/ui_text/window_text_fixture.h"

namespace quarrion::frontend {
namespace {

namespace assets = game_hud_assets;

struct StandIn {
    std::string_view path;
    ui::ColorRgba8 color;
};

// Frames dark, bars and icons light so that their tints show.
const StandIn stand_ins[] = {
    {assets::health_bar_frame, {40, 40, 40, 220}},
    {assets::health_bar, {255, 255, 255, 255}},
    {assets::ammo_frame, {40, 40, 40, 220}},
    {assets::jetpack_frame, {40, 40, 40, 220}},
    {assets::jetpack_bar, {250, 160, 30, 255}},
    {assets::head_count_frame, {40, 40, 40, 220}},
    {assets::head_count_team1_face, {230, 200, 170, 255}},
    {assets::head_count_team1_tint, {255, 255, 255, 120}},
    {assets::head_count_team2_face, {230, 200, 170, 255}},
    {assets::head_count_team2_tint, {255, 255, 255, 120}},
    {assets::timer_frame, {40, 40, 40, 220}},
    {assets::timer, {220, 220, 220, 255}},
    {assets::score_frame, {40, 40, 40, 220}},
    {assets::minimap_frame, {90, 70, 50, 255}},
    {assets::map_frame, {90, 70, 50, 255}},
    {assets::big_text_frame, {20, 20, 20, 200}},
    {assets::weapon_frame, {60, 60, 60, 200}},
    {assets::weapon_frame_selected, {255, 255, 255, 60}},
    {assets::target_top_left, {255, 255, 255, 255}},
    {assets::target_top_right, {255, 255, 255, 255}},
    {assets::target_bottom_left, {255, 255, 255, 255}},
    {assets::target_bottom_right, {255, 255, 255, 255}},
    {assets::target_centre, {255, 255, 255, 255}},
    {assets::progress_base, {255, 255, 255, 255}},
    {"png/ui/weapons/rifle.png", {180, 180, 190, 255}},
    {"png/ui/weapons/block.png", {255, 255, 255, 255}},
    {"png/ui/weapons/grenade.png", {90, 120, 60, 255}},
    {"png/ui/map_player_16.png", {255, 255, 255, 255}},
    {"png/ui/map_view_cone.png", {255, 255, 255, 90}},
    {"png/ui/minimap_base.png", {255, 255, 255, 255}},
    {"png/ui/classes/soldier.png", {200, 160, 120, 255}},
};

class HudPixels : public testing::WindowTextFixture {
protected:
    // The size is part of the tests: their pixel rectangles are written for 1280 x 720, and a
    // window of another size would move the HUD away from them.
    HudPixels() : WindowTextFixture(1280, 720, "Quarrion HUD pixel test", 0x303848ff) {}

    // The order matters. The image files go into the directory before the base set-up runs, while
    // the two run-time textures need the renderer and so come after it.
    void SetUp() override {
        for (const StandIn& image : stand_ins)
            render::testing::write_png(dir.path(), std::string(image.path), 8, 8, image.color.r,
                                       image.color.g, image.color.b, image.color.a);
        WindowTextFixture::SetUp();
        // A fatal assertion in the base set-up returns from that function alone, so without this
        // check the lines below would go on to use a renderer that may not have started.
        if (HasFatalFailure()) return;
        // The overview image: grass with a grid of roads, one pixel per cell.
        std::vector<std::uint8_t> overview(512 * 512 * 4);
        for (std::size_t y = 0; y < 512; ++y)
            for (std::size_t x = 0; x < 512; ++x) {
                // Rows follow each other without padding, four bytes a pixel: x = 2, y = 1 starts
                // at (512 + 2) * 4 = 2056.
                std::uint8_t* p = overview.data() + (y * 512 + x) * 4;
                // A road is 4 pixels wide and repeats every 64, in both directions. Grass is left
                // in 8 x 8 blocks of 60 x 60 pixels, 230400 of the 262144 in the image.
                const bool road = x % 64 < 4 || y % 64 < 4;
                p[0] = road ? 150 : 40;
                p[1] = road ? 140 : 150;
                p[2] = road ? 120 : 60;
                p[3] = 255;
            }
        const auto texture =
            renderer.create_texture_rgba8(overview, {512, 512}, render::TextureFilter::nearest);
        ASSERT_TRUE(texture) << renderer.last_error();
        // Entered in the cache by name and filter, so the overview needs no file on disk. The name
        // has to be the one the presentation gives its minimap sprite.
        sprites.insert(texture_key("runtime/minimap", render::TextureFilter::linear), *texture);
        // The white pixel is a run-time texture, as the shell makes it.
        const std::vector<std::uint8_t> white(4, 255);
        const auto pixel =
            renderer.create_texture_rgba8(white, {1, 1}, render::TextureFilter::nearest);
        ASSERT_TRUE(pixel) << renderer.last_error();
        sprites.insert(texture_key(assets::white_pixel, render::TextureFilter::nearest), *pixel);
    }

    // Renders one list and returns what the window showed. Sprites and texts are all prepared
    // before the frame begins, then drawn in list order, because later commands cover earlier
    // ones. Failures here are non-fatal, so one run reports every asset that could not be drawn.
    render::BackbufferCapture draw(const ui::DrawList& list, std::string_view name) {
        const auto commands = list.commands();
        ++frame;
        for (const ui::DrawCommand& command : commands) {
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
                EXPECT_TRUE(sprites.prepare_sprite(*sprite)) << sprite->asset;
            } else if (const auto* words = std::get_if<ui::TextDrawCommand>(&command)) {
                EXPECT_TRUE(text.prepare_text(*words)) << words->text << ": " << error;
            }
        }
        EXPECT_TRUE(renderer.begin_frame()) << renderer.last_error();
        for (const ui::DrawCommand& command : commands) {
            if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
                EXPECT_TRUE(sprites.draw_sprite(*sprite)) << sprite->asset;
            } else if (const auto* words = std::get_if<ui::TextDrawCommand>(&command)) {
                EXPECT_TRUE(text.draw_text(*words)) << words->text << ": " << error;
            }
        }
        // The capture is requested while the frame is still open and collected after it has ended.
        EXPECT_TRUE(renderer.request_backbuffer_capture()) << renderer.last_error();
        EXPECT_TRUE(renderer.end_frame()) << renderer.last_error();
        auto taken = renderer.take_backbuffer_capture();
        EXPECT_TRUE(taken);
        // An empty capture has width 0, which the width assertion in each test turns into a stop
        // before any pixel is counted.
        if (!taken) return {};
        if (const char* folder = std::getenv("QUARRION_HUD_SCREENSHOT_DIR")) {
            const auto png = gpu::encode_png_rgba8(taken->rgba, taken->width, taken->height);
            quarrion::testing::write_file(std::filesystem::path(folder) / std::string(name),
                                          std::string(png.begin(), png.end()));
        }
        return *taken;
    }

    // Gives the presentation the same text measuring that later draws the words, so the layout
    // agrees with the glyphs on screen. The callbacks hold a pointer to this fixture and must not
    // outlive it.
    GameHudPresentationContext context() {
        GameHudPresentationContext c;
        c.extent = extent;
        // The outer lambda fixes the font and returns the measuring function for it. The inner one
        // copies the font view, as the parameter is gone once the outer call returns.
        const auto measure_with = [this](std::string_view font) {
            return [this, font](std::string_view words, double size) {
                return text.measure(words, size, font);
            };
        };
        c.measure_hud_text = measure_with(assets::hud_font);
        c.measure_feed_text = measure_with(assets::feed_font);
        c.measure_message_text = measure_with(assets::message_font);
        c.localize = [](std::string_view key) { return english_text(key); };
        return c;
    }

    // A match in progress with nearly every section filled, shared by both tests. Changing a value
    // here can move or recolour pixels that the counts below rely on.
    static GameHudModel match_model() {
        GameHudModel hud;
        hud.set_crosshair_visible(true);
        hud.set_health(72);
        hud.set_ammo_state("png/ui/weapons/rifle.png", 24, 96, true);
        hud.set_block_state("png/ui/weapons/block.png", 35, 50, true);
        hud.set_jetpack_fuel(0.6, true);
        hud.set_player_score(1250, true);
        hud.set_class_portrait("png/ui/classes/soldier.png", false);
        hud.set_team_scores({hud_layout::Team::blue, 7, 10, true, std::nullopt},
                            {hud_layout::Team::green, 9, 10, true, std::nullopt}, true);
        hud.set_match_clock(754.0, true, hud_layout::TimerPlacement::top_right, true);
        hud.add_kill("Ranger", {70, 140, 220, 255}, "png/ui/weapons/grenade.png", 200.0, "Digger",
                     {150, 200, 60, 255});
        hud.add_kill("Digger", {150, 200, 60, 255}, "png/ui/weapons/rifle.png", 200.0, "Ranger",
                     {70, 140, 220, 255});
        hud.set_big_message("Capture the enemy intel!", false, 4.0);
        std::vector<GameHudInventorySlot> slots;
        for (const char* key : {"1", "2", "3", "4"})
            slots.push_back({"png/ui/weapons/rifle.png", key, false, 128.0});
        hud.set_inventory_state(std::move(slots), 1, true);
        GameHudMinimapState map;
        map.visible = true;
        // The corner map shows 128 overview pixels around this centre, so x 136 to 264 and y 236
        // to 364. That window takes in two vertical and two horizontal roads, and the second
        // marker, 30 right of and 20 above the centre, is inside it too.
        map.centre_x = 200;
        map.centre_y = 300;
        map.zones.push_back(
            {180, 280, 215, 310, {200, 60, 60, 255}, "png/ui/minimap_base.png", 16, 1});
        map.view_cone = GameHudMinimapMarker{"png/ui/map_view_cone.png", 200,  300, 51.2, 45,
                                             {44, 117, 179, 255},        false};
        map.markers.push_back(
            {"png/ui/map_player_16.png", 200, 300, 16, 45, {66, 175, 255, 255}, false});
        map.markers.push_back(
            {"png/ui/map_player_16.png", 230, 280, 16, 0, {137, 179, 44, 255}, true});
        hud.set_minimap(std::move(map));
        return hud;
    }
};

TEST_F(HudPixels, FullHudWithTheCornerMinimap) {
    ASSERT_EQ(extent, (ui::PixelExtent{1280, 720}));
    const GameHudModel hud = match_model();
    const auto c = draw(GameHudPresentation{}.build(hud, context()), "hud_corner_minimap.png");
    ASSERT_EQ(c.width, 1280U);
    // The health fill in the blue team colour, 72 % of the bar.
    const auto team_blue = [](int r, int g, int b) {
        return r < 70 && g > 90 && g < 140 && b > 150;
    };
    EXPECT_GT(count(c, 560, 677, 700, 703, team_blue), 2000);
    // The corner minimap shows the overview's grass and roads.
    const auto grass = [](int r, int g, int b) { return r < 60 && g > 130 && b < 80; };
    const auto road = [](int r, int g, int b) { return r > 130 && g > 120 && b > 100 && b < 140; };
    // The 128 x 128 map has 16384 pixels. The threshold leaves room for the zone, the view cone
    // and the markers drawn over the grass.
    EXPECT_GT(count(c, 1137, 15, 1265, 143, grass), 5000);
    EXPECT_GT(count(c, 1137, 15, 1265, 143, road), 100);
    // The ammunition count in the "enough" yellow, right of the screen's centre.
    const auto yellow = [](int r, int g, int b) { return r > 200 && g > 180 && b < 60; };
    EXPECT_GT(count(c, 1100, 600, 1280, 660, yellow), 50);
    // The big message's orange text in the upper part of the screen.
    const auto orange = [](int r, int g, int b) { return r > 200 && g > 50 && g < 110 && b < 60; };
    EXPECT_GT(count(c, 300, 100, 980, 200, orange), 100);
}

TEST_F(HudPixels, FullMapWithTheHelpPanel) {
    GameHudModel hud = match_model();
    hud.set_full_map_visible(true);
    hud.set_help_messages({"Use [W], [A], [S] and [D] to move.", "Hold [CTRL] to crouch.",
                           "Use Left Mouse to fire at the targets."},
                          "[H] Close", 0.0);
    // Set directly to fully shown, so the panel is out without ticking the model through its
    // slide.
    hud.help_reveal = 100.0;
    const auto c = draw(GameHudPresentation{}.build(hud, context()), "hud_full_map_help.png");
    ASSERT_EQ(c.width, 1280U);
    // The whole overview in the middle; the corner minimap is gone.
    const auto grass = [](int r, int g, int b) { return r < 60 && g > 130 && b < 80; };
    // The overview is drawn at its own size, centred: (1280 - 512) / 2 = 384 and (720 - 512) / 2 =
    // 104. Of its 230400 grass pixels, 150000 must remain visible under the overlays.
    EXPECT_GT(count(c, 384, 104, 896, 616, grass), 150000);
    // The same rectangle had to hold more than 5000 grass pixels in the other test. A small
    // allowance remains for other HUD parts that happen to match the colour.
    EXPECT_LT(count(c, 1137, 15, 1265, 143, grass), 200);
    // The help panel's ink on its dark backdrop near the top.
    const auto ink = [](int r, int g, int b) { return r > 200 && g > 190 && b > 130 && b < 210; };
    // The upper bound on blue keeps pure white out of the count, so white sprites cannot pass for
    // the panel's text.
    EXPECT_GT(count(c, 400, 0, 880, 100, ink), 200);
}

}  // namespace
}  // namespace quarrion::frontend
