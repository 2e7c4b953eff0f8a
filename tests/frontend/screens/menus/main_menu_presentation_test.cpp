/*
 * Checks the draw list that the main menu builds for a window size, and the rule by which a
 * pointer release picks an action. A test puts a model into a state by pointer or by disabling
 * controls, turns it into commands through draw(), then finds sprites and labels by asset or text
 * and compares rectangles, tint and brightness. Pointer positions are in subpixels, while control
 * rectangles are drawn in canvas units; the background and the name plate follow the window
 * instead. Some checks rely on list positions: the background is first, the plate third and the
 * logo last.
 */
#include "frontend/screens/menus/main_menu_presentation.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "frontend/ui_text/frontend_text.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {
namespace main_menu_presentation_test {

using test::sprites_of;
using test::texts_of;

constexpr std::string_view buttons = "png/ui/common_elements/buttons/";

std::string button(std::string_view file) {
    return std::string(buttons) + std::string(file);
}

ui::DrawList draw(const MainMenuModel& model, platform::WindowExtent extent = {800, 600}) {
    return MainMenuPresentation::build(model, {extent, "Player", 1000});
}

// The centre of a control in subpixels, where the pointer presses it.
ui::Point centre_of(const MainMenuModel& model, MainMenuAction action) {
    // The index is dereferenced unchecked, so the action must belong to a control of this model.
    const ui::Rect r = model.controls()[*model.index_of(action)].bounds;
    return {r.x + r.width / 2, r.y + r.height / 2};
}

TEST(MainMenuPresentation, BackgroundCoversTheWindow) {
    struct Case {
        platform::WindowExtent extent;
        ui::DrawRect rect;
    };
    // The expected rectangles scale a 768 by 576 picture until it covers the window, then centre
    // it. At 1920 by 1080 the scale is 1920 / 768 = 2.5, so the height is 1440 and y is (1080 -
    // 1440) / 2 = -180. In the square window the height decides, hence 1000 / 576.
    const double s = 1000.0 / 576.0;
    const Case cases[] = {
        {{1600, 1200}, {0, 0, 1600, 1200}},
        {{1920, 1080}, {0, -180, 1920, 1440}},
        {{1000, 1000}, {(1000 - 768 * s) / 2, 0, 768 * s, 1000}},  // cropped at the sides
    };
    const MainMenuModel model;
    for (const Case& c : cases) {
        const ui::DrawList list = draw(model, c.extent);
        const auto& background = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
        EXPECT_EQ(background.asset, "png/ui/ugc_splash.png");
        EXPECT_EQ(background.space, ui::CoordinateSpace::Window);
        // 1000 / 576 has no exact binary form, so the rectangles are compared within a tolerance.
        EXPECT_NEAR(background.rect.x, c.rect.x, 1e-9) << c.extent.width;
        EXPECT_NEAR(background.rect.y, c.rect.y, 1e-9) << c.extent.width;
        EXPECT_NEAR(background.rect.width, c.rect.width, 1e-9) << c.extent.width;
        EXPECT_NEAR(background.rect.height, c.rect.height, 1e-9) << c.extent.width;
    }
    EXPECT_EQ(draw(model).size(), 32u);
    // A window without width is refused with an exception instead of yielding an empty list.
    EXPECT_THROW(draw(model, {0, 600}), std::invalid_argument);
}

TEST(MainMenuPresentation, PressedTileDropsWithItsIconAndPressedLabelDropsAlone) {
    MainMenuModel model;
    model.pointer_press(centre_of(model, MainMenuAction::tutorial));
    ui::DrawList list = draw(model);
    const auto pressed = sprites_of(list, button("mm_button_square_press.png"));
    ASSERT_EQ(pressed.size(), 1u);
    // The tile rests at y 445 and is drawn at 448 while held, three units lower. The icon must
    // share this rectangle, or it would slide against its tile.
    EXPECT_EQ(pressed[0].rect, (ui::DrawRect{267, 448, 63.75, 63.75}));
    EXPECT_EQ(sprites_of(list, "png/ui/icons/icon_tutorial.png").at(0).rect, pressed[0].rect);
    EXPECT_EQ(sprites_of(list, button("mm_button_square_default.png")).size(), 3u);

    // A release without a point ends the hold, so the tile's press does not carry over into the
    // next one.
    model.pointer_release(std::nullopt);
    model.pointer_press(centre_of(model, MainMenuAction::join_match));
    list = draw(model);
    // The held button's frame stays at y 179 and swaps its sprites. The left piece ends at 269 +
    // 37 = 306 and the middle one starts at 305, so they overlap by one unit.
    EXPECT_EQ(sprites_of(list, button("button_large_press_left.png")).at(0).rect,
              (ui::DrawRect{269, 179, 37, 58}));
    EXPECT_EQ(sprites_of(list, button("button_large_press_mid.png")).at(0).rect,
              (ui::DrawRect{305, 179, 191, 58}));
    EXPECT_EQ(texts_of(list, "JOIN_MATCH").at(0).rect, (ui::DrawRect{283, 185, 234, 50}));
    EXPECT_EQ(texts_of(list, "CREATE_MATCH").at(0).rect, (ui::DrawRect{283, 246, 234, 50}));
}

TEST(MainMenuPresentation, FocusIsNotDrawnAndHoverLightsTheNavigationItems) {
    MainMenuModel model;  // the focus starts on the tutorial tile
    ui::DrawList list = draw(model);
    // Four default tiles mean that the focused one looks like the rest.
    EXPECT_EQ(sprites_of(list, button("mm_button_square_default.png")).size(), 4u);
    EXPECT_EQ(sprites_of(list, button("button_large_left.png")).size(), 4u);
    EXPECT_EQ(texts_of(list, "QUIT").at(0).brightness_permille, 700);

    model.pointer_move(centre_of(model, MainMenuAction::quit));
    list = draw(model);
    EXPECT_EQ(texts_of(list, "QUIT").at(0).brightness_permille, 1000);
    // The icon has to brighten together with its label, while logout stays at 700: hover belongs
    // to a single item, not to the whole bar.
    EXPECT_EQ(
        sprites_of(list, "png/ui/common_elements/nav_bar/quit_icon.png").at(0).brightness_permille,
        1000);
    EXPECT_EQ(texts_of(list, "LOGOUT").at(0).brightness_permille, 700);

    model.pointer_move(centre_of(model, MainMenuAction::create_match));
    list = draw(model);
    EXPECT_EQ(sprites_of(list, button("button_large_hover_mid.png")).size(), 1u);
    EXPECT_EQ(sprites_of(list, button("mm_button_square_hover.png")).size(), 0u);
}

TEST(MainMenuPresentation, DisabledControlsAreDimmed) {
    MainMenuModel model;
    ASSERT_TRUE(model.set_enabled(MainMenuAction::settings, false));
    ASSERT_TRUE(model.set_enabled(MainMenuAction::ugc, false));
    const ui::DrawList list = draw(model);
    const ui::DrawRect tile{470.25, 445, 63.75, 63.75};
    for (const std::string& asset :
         {button("mm_button_square_default.png"), std::string("png/ui/icons/icon_options.png")}) {
        // Four tiles share the default sprite, so the settings tile is picked out by its
        // rectangle. Without this flag the loop would pass even if nothing were drawn there.
        bool found = false;
        for (const ui::SpriteDrawCommand& sprite : sprites_of(list, asset)) {
            if (sprite.rect != tile) continue;
            found = true;
            EXPECT_EQ(sprite.color, (ui::ColorRgba8{86, 86, 86, 255})) << asset;
        }
        EXPECT_TRUE(found) << asset;
    }
    // A disabled large button dims by brightness, where a tile is tinted. The ugc button is the
    // row at y 368, so its middle piece drops to 700 while the other rows keep 1000.
    for (const ui::SpriteDrawCommand& piece : sprites_of(list, button("button_large_mid.png")))
        EXPECT_EQ(piece.brightness_permille, piece.rect.y == 368 ? 700 : 1000);
}

TEST(MainMenuPresentation, NavigationLabelsEndInsideTheCanvasEdgeAndTheLogoIsClipped) {
    const ui::DrawList list = draw(MainMenuModel{});
    // Each label box is its control's width and ends a margin inside the
    // canvas edge.
    EXPECT_EQ(texts_of(list, "QUIT").at(0).rect, (ui::DrawRect{391, 542, 73, 26}));
    EXPECT_EQ(texts_of(list, "LOGOUT").at(0).rect, (ui::DrawRect{677.5, 542, 110, 26}));
    const auto& logo = std::get<ui::SpriteDrawCommand>(list.commands().back());
    EXPECT_EQ(logo.asset, "png/ui/splash.png");
    // The logo begins 6.75 units above the canvas, so it needs the clip to stay inside it.
    EXPECT_EQ(logo.rect, (ui::DrawRect{265.75, -6.75, 293.25, 193.5}));
    ASSERT_TRUE(logo.clip);
    EXPECT_EQ(*logo.clip, (ui::DrawRect{0, 0, 800, 600}));
}

TEST(MainMenuModel, AReleaseFiresOnlyWhereItLands) {
    struct Case {
        const char* name;
        std::optional<ui::Point> press;
        ui::Point release;
        std::optional<MainMenuAction> action;
        std::optional<ui::WidgetId> focus;
    };
    // The tutorial tile starts at 267 * 8 = 2136 and 445 * 8 = 3560 in subpixels, and its left
    // edge counts as outside, so 2137, 3561 lies just inside. A release that fires nothing leaves
    // the focus on 1, where it starts.
    const Case cases[] = {
        {"empty space, then inside the tutorial tile",
         ui::Point{0, 0},
         {2137, 3561},
         MainMenuAction::tutorial,
         1},
        {"on the tile's left edge", ui::Point{0, 0}, {2136, 3600}, std::nullopt, 1},
        {"from the tutorial tile onto quit", ui::Point{2400, 3800}, {3000, 4400}, std::nullopt, 1},
        {"from logout onto quit", ui::Point{5441, 4337}, {3000, 4400}, MainMenuAction::quit, 9},
        {"without a press", std::nullopt, {2400, 3800}, std::nullopt, 1},
    };
    for (const Case& c : cases) {
        MainMenuModel model;
        if (c.press) model.pointer_press(*c.press);
        EXPECT_EQ(model.pointer_release(c.release), c.action) << c.name;
        EXPECT_EQ(model.focused(), c.focus) << c.name;
    }
}

TEST(MainMenuPresentation, ThePlateAndTheBackgroundFollowTheWindow) {
    struct Case {
        platform::WindowExtent extent;
        double text_width;
        ui::DrawRect plate;
        double text_x, text_y;
    };
    // At twice the window size the whole plate doubles, text width included: (100 + 34) * 2 = 268.
    // Its right margin goes from 800 - 790 = 10 to 1600 - 1580 = 20.
    const Case cases[] = {
        {{800, 600}, 100, {656, 10, 134, 31}, 671, 30.5},
        {{1600, 1200}, 100, {1312, 20, 268, 62}, 1342, 61},
    };
    for (const Case& c : cases) {
        const ui::DrawList list = draw(MainMenuModel{}, c.extent);
        ASSERT_EQ(list.size(), 32u);
        const auto& request = std::get<ui::PlayerNamePlateDrawRequest>(list.commands()[2]);
        const std::optional<PlayerNamePlateGeometry> geometry =
            resolve_player_name_plate_geometry(request, c.text_width);
        ASSERT_TRUE(geometry) << c.extent.width;
        EXPECT_EQ(geometry->plate, c.plate) << c.extent.width;
        EXPECT_DOUBLE_EQ(geometry->text_x, c.text_x) << c.extent.width;
        EXPECT_DOUBLE_EQ(geometry->text_y, c.text_y) << c.extent.width;
    }
    ui::PlayerNamePlateDrawRequest empty;
    empty.window = {0, 600};
    EXPECT_FALSE(resolve_player_name_plate_geometry(empty, 100));
    // With a valid window again, the negative text width is the one input left that can make the
    // geometry fail.
    empty.window = {800, 600};
    EXPECT_FALSE(resolve_player_name_plate_geometry(empty, -1));
}

}  // namespace main_menu_presentation_test
}  // namespace
}  // namespace quarrion::frontend
