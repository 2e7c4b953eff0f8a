/*
 * Exercises the menu that leads to the map editor, publishing and subscribing, first as a model
 * and then as a draw list. Pointer and key input both end in an effect holding an action, a sound
 * and, for subscribing, an address. Pointer positions are in eighths of a layout unit, while the
 * drawn rectangles are in whole units. Focus and press state stay in the model between calls, so
 * the steps in a case build on one another.
 */
#include "frontend/screens/ugc/ugc_select_menu.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace quarrion::frontend {
namespace {

// Points well inside the two buttons, written as corner plus offset; they needn't be exact
// centres.
constexpr ui::Point select_publish_centre{2152 + 1000, 1832 + 200};
constexpr ui::Point select_back_centre{1984 + 300, 4336 + 100};

TEST(UgcSelectMenu, HitTestsStrictlyInsideAndActivatesOnRelease) {
    UgcSelectMenuModel model;
    // The edges themselves don't hit. The first entry's left edge is 2152, so 2153 is the first x
    // inside, and 2152 + 2095 = 4247 is the last before the right edge at 4248.
    EXPECT_FALSE(model.hit_test({2152, 1400}));
    EXPECT_EQ(model.hit_test({2153, 1400}), 1u);
    EXPECT_FALSE(model.hit_test({2152 + 2096, 1400}));
    EXPECT_EQ(model.hit_test({2152 + 2095, 1328 + 463}), 1u);

    // An entry takes a release after a press anywhere; Back needs its own press.
    model.pointer_press(ui::Point{10, 10});
    // Moving onto an entry with the button held shows it pressed, although the press began
    // elsewhere.
    model.pointer_move(select_publish_centre);
    EXPECT_EQ(model.visual_state(2), WidgetVisualState::pressed);
    const auto publish = model.pointer_release(select_publish_centre);
    ASSERT_TRUE(publish);
    EXPECT_EQ(publish->action, UgcSelectAction::publish_map);
    EXPECT_EQ(publish->sound, "sounds/menu_confirmA.ogg");
    EXPECT_EQ(model.focused(), 2u);

    model.pointer_press(ui::Point{10, 10});
    // The press at (10, 10) was not on Back, so releasing there does nothing.
    EXPECT_FALSE(model.pointer_release(select_back_centre));
    model.pointer_press(select_back_centre);
    const auto back = model.pointer_release(select_back_centre);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->action, UgcSelectAction::back);
    EXPECT_EQ(back->sound, "sounds/menu_backA.ogg");
}

TEST(UgcSelectMenu, KeysInvalidDataAndAppId) {
    UgcSelectMenuModel model;
    EXPECT_EQ(model.handle({ui::InputEventKind::Back, ui::InputPhase::Press})->action,
              UgcSelectAction::back);
    // Focus starts on the map editor entry, and neither Back nor Activate moves it, so the two
    // Downs below pass publishing and stop at subscribing.
    EXPECT_EQ(model.handle({ui::InputEventKind::Activate, ui::InputPhase::Press})->action,
              UgcSelectAction::map_editor);
    model.handle({ui::InputEventKind::Down, ui::InputPhase::Press});
    model.handle({ui::InputEventKind::Down, ui::InputPhase::Press});
    const auto subscribe = model.handle({ui::InputEventKind::Activate, ui::InputPhase::Press});
    ASSERT_TRUE(subscribe);
    EXPECT_EQ(subscribe->action, UgcSelectAction::subscribe);
    EXPECT_EQ(subscribe->url, UgcSelectMenuModel::workshop_url());
    EXPECT_FALSE(model.handle({ui::InputEventKind::Activate, ui::InputPhase::Release}));

    // With invalid data the entries are disabled and Back is what remains: Activate now leaves the
    // menu, and a full click on the publish entry gives nothing.
    model.set_invalid_data_error(true);
    EXPECT_EQ(model.visual_state(1), WidgetVisualState::disabled);
    EXPECT_EQ(model.handle({ui::InputEventKind::Activate, ui::InputPhase::Press})->action,
              UgcSelectAction::back);
    model.pointer_press(select_publish_centre);
    EXPECT_FALSE(model.pointer_release(select_publish_centre));

    const std::uint32_t before = model.steam_app_id();
    // Zero is refused and the earlier id is kept.
    EXPECT_FALSE(model.set_steam_app_id(0));
    EXPECT_EQ(model.steam_app_id(), before);
}

TEST(UgcSelectPresentation, DrawsSeventeenCommandsOverTheBackground) {
    UgcSelectMenuModel model;
    // Puts the publish entry into its pressed look, as in the hit test case, so that one entry is
    // drawn pressed and the first one at rest.
    model.pointer_press(ui::Point{10, 10});
    model.pointer_move(select_publish_centre);
    const auto list = UgcSelectPresentation::build(model, {1920, 1080, 1000});
    ASSERT_EQ(list.size(), 18u);
    const auto& background = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
    // Covers the window at 4:3: 1920 wide gives 1440 high, and half of the extra 360 lies above
    // the top edge.
    EXPECT_EQ(background.rect, (ui::DrawRect{0, -180, 1920, 1440}));
    // The pressed publish entry: press slices, label two units lower.
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(list.commands()[7]).asset,
              "png/ui/common_elements/buttons/button_large_press_left.png");
    // The entry starts at y 1832 / 8 = 229. A label at rest sits 4 lower, as the first entry's
    // does at 166 + 4 = 170, and the press adds 2: 229 + 4 + 2 = 235.
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[10]).rect,
              (ui::DrawRect{283, 235, 234, 50}));
    EXPECT_EQ(std::get<ui::TextDrawCommand>(list.commands()[6]).rect.y, 170);

    // Returns an empty string when nothing is thrown, so a missing exception fails the comparison.
    const auto message = [&](UgcSelectPresentationContext context) {
        try {
            (void)UgcSelectPresentation::build(model, context);
        } catch (const std::invalid_argument& error) {
            return std::string(error.what());
        }
        return std::string();
    };
    EXPECT_EQ(message({800, 600, 1001}), "UGC Select background opacity exceeds one");
    EXPECT_EQ(message({0, 600, 1000}), "UGC Select presentation requires a valid window extent");
}

}  // namespace
}  // namespace quarrion::frontend
