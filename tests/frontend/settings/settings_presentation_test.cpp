// The settings screen's draw commands at named places, and its refusals.
#include "frontend/settings/settings_presentation.h"
#include "tests/support/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <variant>

namespace {
namespace settings_presentation_test {

using namespace quarrion;
using namespace quarrion::frontend;
using Kind = SettingsPresentationRowKind;

// Feeds hand-made snapshots to SettingsPresentation::build() and looks for single commands in the
// draw list it returns, or for the exception it throws. The tests start from a default snapshot or
// from rows made by row(), and change the fields under test. sprites() and text() then pick
// commands by asset or by exact text and return pointers into the list, so the list must stay
// alive and unchanged while they are used. This shared context is a 1280 x 800 window with the
// background at full opacity, given in thousandths.
const SettingsPresentationContext context{{1280, 800}, 1000};

// Matches are returned in draw order, and an asset that was not drawn gives an empty vector, which
// the tests use to prove absence.
std::vector<const ui::SpriteDrawCommand*> sprites(const ui::DrawList& list,
                                                  std::string_view asset) {
    std::vector<const ui::SpriteDrawCommand*> found;
    for (const auto& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            if (sprite->asset == asset) found.push_back(sprite);
    return found;
}

// Returns the first command with exactly this text, or null. Callers assert on the result before
// reading its fields, and use a null to show that a text was left out.
const ui::TextDrawCommand* text(const ui::DrawList& list, std::string_view value) {
    for (const auto& command : list.commands())
        if (const auto* t = std::get_if<ui::TextDrawCommand>(&command))
            if (t->text == value) return t;
    return nullptr;
}

// Fields other than kind and label keep their defaults, so a test has to set the scalar, options
// or flags its row kind needs.
SettingsPresentationRow row(Kind kind, std::string label = "LABEL") {
    SettingsPresentationRow r;
    r.kind = kind;
    r.label = std::move(label);
    return r;
}

TEST(SettingsPresentation, EmptySnapshotDrawsTheFrameWithoutScrollbar) {
    SettingsPresentationSnapshot snapshot;
    const auto list = SettingsPresentation{}.build(snapshot, context);
    const auto background = sprites(list, "png/ui/ugc_splash.png");
    ASSERT_EQ(background.size(), 1u);
    // 1280 x 800 covered: scale max(1280/768, 800/576) = 1.6667.
    EXPECT_EQ(background[0]->space, ui::CoordinateSpace::Window);
    EXPECT_DOUBLE_EQ(background[0]->rect.width, 1280.0);
    // The scaled height is 576 * 1.6667 = 960, so the picture is centred with 80 units cut off
    // above and below: y = -80.
    EXPECT_NEAR(background[0]->rect.y, (800.0 - 960.0) / 2.0, 1e-9);
    EXPECT_EQ(sprites(list, "png/ui/common_elements/frames/ui_frame_small.png").size(), 1u);
    EXPECT_EQ(
        sprites(list, "png/ui/settings/settings_main/settings_main_content_frames.png").size(), 1u);
    EXPECT_TRUE(sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png").empty());
    ASSERT_TRUE(text(list, "SETTINGS"));
    EXPECT_EQ(text(list, "SETTINGS")->rect, (ui::DrawRect{250, 11, 300, 80}));
    ASSERT_TRUE(text(list, "MAIN"));
    // The default snapshot has the main tab active, so its label is gold while the other tabs stay
    // cream.
    EXPECT_EQ(text(list, "MAIN")->color, (ui::ColorRgba8{232, 207, 78, 255}));
    EXPECT_EQ(text(list, "GRAPHICS")->color, (ui::ColorRgba8{244, 236, 187, 255}));
    const auto* hint = text(list, "SETTINGS_MESSAGE");
    ASSERT_TRUE(hint);
    // Inside the frame's border, two lines tall.
    EXPECT_EQ(hint->rect, (ui::DrawRect{252, 434, 379, 30}));
    // A message too long for one line breaks onto more, centred in the box.
    EXPECT_EQ(hint->wrap, ui::TextWrap::Wrap);
    EXPECT_EQ(hint->vertical, ui::VerticalTextAlignment::Middle);
    const auto* done = text(list, "DONE");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->rect, (ui::DrawRect{419, 496, 212, 52}));
    EXPECT_EQ(done->size, 36.0);
    EXPECT_EQ(done->wrap, ui::TextWrap::Wrap);
    // Wrapped lines centre on the button only when aligned to the middle.
    EXPECT_EQ(done->vertical, ui::VerticalTextAlignment::Middle);
    EXPECT_EQ(sprites(list, "png/ui/common_elements/buttons/button_large_left.png").size(), 3u);
}

TEST(SettingsPresentation, EightRowsFitANinthOverflows) {
    SettingsPresentationSnapshot snapshot;
    for (int i = 0; i < 8; ++i)
        snapshot.rows.push_back(row(Kind::binding, quarrion::testing::numbered("R", i)));
    auto list = SettingsPresentation{}.build(snapshot, context);
    ASSERT_TRUE(text(list, "R7"));
    // Rows start at 143 and follow each other every 34 units, with the label 2 below the row's
    // top: the eighth is at 143 + 238 + 2 = 383. The label takes a third of the 474-unit row.
    EXPECT_EQ(text(list, "R7")->rect, (ui::DrawRect{176, 143 + 7 * 34 + 2, 474 / 3.0, 28}));
    EXPECT_TRUE(sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png").empty());

    snapshot.rows.push_back(row(Kind::binding, "R8"));
    // The new list replaces the old one, so pointers found in the old list must not be used after
    // this.
    list = SettingsPresentation{}.build(snapshot, context);
    // A row that does not fit whole is left out rather than clipped.
    EXPECT_FALSE(text(list, "R8"));
    EXPECT_EQ(text(list, "R0")->rect.width, 442 / 3.0);  // narrowed for the scrollbar
    EXPECT_EQ(sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png").size(), 1u);
}

TEST(SettingsPresentation, CategoryRowsFitWhereOrdinaryRowsDoNot) {
    SettingsPresentationSnapshot snapshot;
    for (int i = 0; i < 3; ++i)
        snapshot.rows.push_back(row(Kind::binding));
    for (int i = 0; i < 5; ++i)
        snapshot.rows.push_back(row(Kind::category, "C"));
    // Three bindings take 3 * 34 = 102 and five categories 5 * 28 = 140, so this row starts at 143
    // + 242 = 385. It is 26 tall against 32 for a binding. The eighth binding above ends at 413
    // and still fits, so the limit lies from 413 up to just under 417.
    snapshot.rows.push_back(row(Kind::category, "LAST"));  // top 385, bottom 411
    auto list = SettingsPresentation{}.build(snapshot, context);
    ASSERT_TRUE(text(list, "LAST"));
    EXPECT_EQ(text(list, "LAST")->rect.y, 385.0);
    snapshot.rows.back() = row(Kind::binding, "LAST");  // would end at 417
    list = SettingsPresentation{}.build(snapshot, context);
    EXPECT_FALSE(text(list, "LAST"));
}

TEST(SettingsPresentation, ScrollbarThumbOfFortyRows) {
    SettingsPresentationSnapshot snapshot;
    for (int i = 0; i < 40; ++i)
        snapshot.rows.push_back(row(Kind::binding));
    // Eight rows fit, so 40 - 8 = 32 is the last first row and the thumb sits at the low end of
    // its track.
    snapshot.first_visible_row = 32;
    const auto list = SettingsPresentation{}.build(snapshot, context);
    const auto top = sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png");
    const auto bottom = sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_bottom.png");
    ASSERT_EQ(top.size(), 1u);
    EXPECT_EQ(top[0]->rect, (ui::DrawRect{615, 347, 20, 4}));
    // The bottom cap is 4 tall and ends with the thumb at 347 + 45 = 392, so it starts at 388.
    EXPECT_EQ(bottom[0]->rect, (ui::DrawRect{615, 347 + 45 - 4, 20, 4}));  // a 45-unit thumb
    const auto down = sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png");
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0]->color, (ui::ColorRgba8{86, 86, 86, 255}));  // at the last first row
}

TEST(SettingsPresentation, VolumeSegmentsLightWithTheScalar) {
    // The lit count is the scalar times 33, rounded to nearest: 0.5 gives 16.5 and lights 17.
    const std::pair<double, int> cases[] = {{0.0, 0}, {1.0, 33}, {0.5, 17}};
    for (const auto& [scalar, lit] : cases) {
        SettingsPresentationSnapshot snapshot;
        snapshot.rows.push_back(row(Kind::volume));
        snapshot.rows[0].scalar = scalar;
        const auto list = SettingsPresentation{}.build(snapshot, context);
        const auto segments = sprites(list, "png/ui/settings/settings_main/volume_bar.png");
        // Every segment is drawn whatever the volume; the unlit ones differ only in brightness,
        // which is why the loop below counts full brightness instead of sprites.
        ASSERT_EQ(segments.size(), 33u);
        int bright = 0;
        for (const auto* s : segments)
            bright += s->brightness_permille == 1000;
        EXPECT_EQ(bright, lit) << scalar;
        // Control 274 x 24 at (348, 147): squares of 16, segments from x = 370.
        EXPECT_EQ(segments[0]->rect, (ui::DrawRect{348 + 16 + 6, 151, 6, 16}));
    }
}

TEST(SettingsPresentation, HiddenDefaultsWidenTheMessageBox) {
    SettingsPresentationSnapshot snapshot;
    // A disabled defaults button is not drawn at all, and the message frame grows left over its
    // place, to x = 151.
    snapshot.defaults.visual_state = SettingsPresentationVisualState::disabled;
    snapshot.message = "LITERAL|disk full";
    snapshot.in_game = true;
    const auto list = SettingsPresentation{}.build(snapshot, context);
    EXPECT_FALSE(text(list, "DEFAULTS"));
    const auto frame =
        sprites(list, "png/ui/settings/settings_common/settings_tooltip_frame_ingame.png");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0]->rect, (ui::DrawRect{151, 431, 494, 36}));
    // The prefix is still in the draw command, so build() passes the message on unchanged. The
    // message takes the place of the usual hint and is drawn in the error colour.
    const auto* message = text(list, "LITERAL|disk full");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->color, (ui::ColorRgba8{242, 53, 53, 255}));
    EXPECT_FALSE(text(list, "SETTINGS_MESSAGE"));
    EXPECT_EQ(sprites(list, "png/ui/settings/in_game_settings_frame.png").size(), 1u);
}

TEST(SettingsPresentation, OpenDropdownIsLiftedAndDrawnLast) {
    SettingsPresentationSnapshot snapshot;
    for (int i = 0; i < 7; ++i)
        snapshot.rows.push_back(row(Kind::binding));
    auto dropdown = row(Kind::dropdown, "RESOLUTION");
    dropdown.dropdown_open = true;
    for (int i = 0; i < 10; ++i)
        dropdown.options.push_back("OPTION" + std::to_string(i));
    dropdown.selected_option = 3;
    dropdown.selection_visible = true;
    // The ten options are 20 units each. Hung below the control they would run from 409 to 609,
    // past the limit of 596, so the panel moves up to start at 396.
    snapshot.rows.push_back(dropdown);  // the eighth row: control bottom at 409
    const auto list = SettingsPresentation{}.build(snapshot, context);
    const auto* first = text(list, "OPTION0");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->rect.y, 396.0 + 2.0);  // lifted to end at 596
    // Commands are drawn in list order, so a lower index lies underneath. The last option is
    // compared with the first tab label.
    std::size_t option_index = 0, tab_index = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto* t = std::get_if<ui::TextDrawCommand>(&list.commands()[i]);
        if (t && t->text == "OPTION9") option_index = i;
        if (t && t->text == "MAIN") tab_index = i;
    }
    EXPECT_LT(option_index, tab_index);  // panels before the tab labels, after every row
    const auto gold = ui::ColorRgba8{215, 189, 83, 255};
    int gold_fills = 0;
    // Fills are the white image tinted with a colour. One gold fill means that the selected option
    // alone is highlighted.
    for (const auto* fill : sprites(list, "png/high/white.png"))
        gold_fills += fill->color == gold;
    EXPECT_EQ(gold_fills, 1);
}

TEST(SettingsPresentation, ConfirmationDialog) {
    SettingsPresentationSnapshot snapshot;
    snapshot.mode = 1;
    // The seconds are cut, not rounded: 14.7 shows as 14.
    snapshot.countdown_seconds = 14.7;
    // In this mode the done button carries the KEEP_SETTING label, so its pressed state shows on
    // that button, and REVERT keeps the normal art.
    snapshot.done.visual_state = SettingsPresentationVisualState::pressed;
    const auto list = SettingsPresentation{}.build(snapshot, context);
    EXPECT_TRUE(text(list, "Reverting to previous resolution in 14 seconds."));
    const auto* keep = text(list, "KEEP_SETTING");
    ASSERT_TRUE(keep);
    // The pressed drop is 2 units scaled by 61/58, about 2.10, which puts the label at about
    // 437.10.
    EXPECT_DOUBLE_EQ(keep->rect.y, 431 + 4 + 2.0 * 61 / 58);  // pressed labels drop
    EXPECT_EQ(sprites(list, "png/ui/common_elements/buttons/button_large_press_left.png").size(),
              1u);
    EXPECT_TRUE(text(list, "REVERT"));
    EXPECT_FALSE(text(list, "SETTINGS"));
}

TEST(SettingsPresentation, RefusesBadSnapshotsAndContexts) {
    // Gives the exception's text, or an empty string when build() accepts the input. Other
    // exception types are not caught here and fail the test.
    const auto refusal = [](SettingsPresentationSnapshot snapshot,
                            SettingsPresentationContext ctx) -> std::string {
        try {
            SettingsPresentation{}.build(snapshot, ctx);
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        return "";
    };
    // Each case copies this snapshot and spoils one thing, and the last line shows that the
    // unspoiled one passes, so a refusal comes from the change.
    SettingsPresentationSnapshot good;
    EXPECT_EQ(refusal(good, {{1000, 0}, 1000}),
              "settings presentation requires a valid window extent");
    EXPECT_EQ(refusal(good, {{1000, 600}, 1001}), "settings background opacity exceeds one");
    SettingsPresentationSnapshot past = good;
    // With no rows, 0 is the one first row accepted, as the good snapshot shows; 1 is already past
    // the end.
    past.first_visible_row = 1;
    EXPECT_EQ(refusal(past, context), "settings first visible row is out of range");
    SettingsPresentationSnapshot countdown = good;
    // NaN makes every ordered comparison false, so a plain test for a negative countdown would let
    // it through.
    countdown.countdown_seconds = std::nan("");
    EXPECT_EQ(refusal(countdown, context), "resolution confirmation countdown is invalid");
    SettingsPresentationSnapshot scalar = good;
    scalar.rows.push_back(row(Kind::volume));
    scalar.rows[0].scalar = 1.5;
    EXPECT_EQ(refusal(scalar, context), "settings row scalar is outside [0, 1]");
    SettingsPresentationSnapshot selection = good;
    auto dropdown = row(Kind::dropdown);
    // The selection is marked visible in an open list, so its index has to name an option; with a
    // single option, 1 is one past the end.
    dropdown.dropdown_open = dropdown.selection_visible = true;
    dropdown.options = {"A"};
    dropdown.selected_option = 1;
    selection.rows.push_back(dropdown);
    EXPECT_EQ(refusal(selection, context), "settings dropdown selection is out of range");
    EXPECT_EQ(refusal(good, context), "");
}

}  // namespace settings_presentation_test
}  // namespace
