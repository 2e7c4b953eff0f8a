// The editor kit, the lobby and the browser presentations on draw lists:
// the background cover, the button caps and faces, the member columns, the
// settings rows with and without host authority, the browser's rows and
// status, literal outside text, and the refused contexts.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/ugc/ugc_editor_browser.h"
#include "frontend/screens/ugc/ugc_editor_lobby_presentation.h"
#include "frontend/screens/ugc/ugc_editor_presentation_kit.h"

namespace quarrion::frontend {
namespace {

// Gives null when the command at this place is of another kind, such as a text. The place must
// exist in the list.
const ui::SpriteDrawCommand* sprite_at(const ui::DrawList& list, std::size_t i) {
    return std::get_if<ui::SpriteDrawCommand>(&list.commands()[i]);
}

// Matches the whole text, and keeps drawing order, so [0] is the first one drawn. The pointers
// lead into the list, which must outlive them and not be changed meanwhile.
std::vector<const ui::TextDrawCommand*> texts(const ui::DrawList& list, std::string_view content) {
    std::vector<const ui::TextDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            text != nullptr && text->text == content)
            found.push_back(text);
    return found;
}

// Like texts, by exact asset path. An empty result is useful in itself: it proves that something
// wasn't drawn.
std::vector<const ui::SpriteDrawCommand*> sprites(const ui::DrawList& list,
                                                  std::string_view asset) {
    std::vector<const ui::SpriteDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            sprite != nullptr && sprite->asset == asset)
            found.push_back(sprite);
    return found;
}

// The background keeps a 4:3 shape and covers the window. At 1920 wide it is 1440 high, 360 more
// than the window, so it starts at (1080 - 1440) / 2 = -180. A window of 1024 by 768 has the same
// shape and needs no shift.
TEST(UgcEditorKit, TheBackgroundCoversTheWindowAndButtonsKeepTheirCaps) {
    const struct {
        std::int32_t width, height;
        ui::DrawRect expected;
    } covers[] = {{1920, 1080, {0, -180, 1920, 1440}}, {1024, 768, {0, 0, 1024, 768}}};
    for (const auto& c : covers) {
        ui::DrawList out;
        // An opacity of 0 is a valid context: the command is still added and carries the 0.
        ugc_editor_kit::prepend_background(out, {}, {c.width, c.height, 0, {}});
        ASSERT_EQ(out.size(), 1U);
        const ui::SpriteDrawCommand* background = sprite_at(out, 0);
        ASSERT_NE(background, nullptr);
        EXPECT_EQ(background->space, ui::CoordinateSpace::Window);
        EXPECT_DOUBLE_EQ(background->rect.x, c.expected.x);
        EXPECT_DOUBLE_EQ(background->rect.y, c.expected.y);
        EXPECT_DOUBLE_EQ(background->rect.width, c.expected.width);
        EXPECT_DOUBLE_EQ(background->rect.height, c.expected.height);
        EXPECT_EQ(background->opacity_permille, 0);
    }
    ui::DrawList list;
    ugc_editor_kit::append_button(list, {0, 0, 200, 50}, "A", WidgetVisualState::pressed, 15);
    // A button adds four commands, three sprites and its label, so the second one begins at index
    // 4 of the shared list.
    ugc_editor_kit::append_button(list, {0, 0, 200, 24}, "B", WidgetVisualState::disabled, 15);
    EXPECT_DOUBLE_EQ(sprite_at(list, 0)->rect.width, 32) << "caps of 31 plus the overlap";
    EXPECT_EQ(sprite_at(list, 0)->asset,
              "png/ui/common_elements/buttons/button_large_press_left.png");
    EXPECT_DOUBLE_EQ(texts(list, "A")[0]->rect.y, 5) << "a pressed label drops by 2";
    // The caps shrink with the button's height: 32 wide at a height of 50, but 15 at a height of
    // 24.
    EXPECT_DOUBLE_EQ(sprite_at(list, 4)->rect.width, 15);
    EXPECT_EQ(sprite_at(list, 4)->asset, "png/ui/common_elements/buttons/button_large_left.png");
    // A disabled button has no face of its own; it wears the normal one at 700 permille
    // brightness.
    EXPECT_EQ(sprite_at(list, 4)->brightness_permille, 700);
}

TEST(UgcEditorKit, ImpossibleContextsAreRefusedByEveryScreen) {
    const UgcEditorLobbyModel lobby;
    const UgcEditorBrowserModel browser;
    // Each context breaks one rule: no width, no height, or an opacity above 1000 permille. The
    // models are default ones, so the context alone causes the throw.
    for (const UgcEditorPresentationContext context :
         {UgcEditorPresentationContext{0, 600, 1000, {}},
          UgcEditorPresentationContext{800, 0, 1000, {}},
          UgcEditorPresentationContext{800, 600, 1001, {}}}) {
        EXPECT_THROW(UgcEditorLobbyPresentation::build(lobby, context), std::invalid_argument);
        EXPECT_THROW(UgcEditorBrowserPresentation::build(browser, context), std::invalid_argument);
    }
}

TEST(UgcEditorLobbyPresentation, MembersFillOneColumnThenTwoAndOnlyHostsWearTheBadge) {
    UgcEditorLobbyModel model;
    // With no members set, the local player's name fills the list and wears the host badge.
    const ui::DrawList alone = UgcEditorLobbyPresentation::build_layer(model, "Me");
    EXPECT_EQ(texts(alone, literal_text("Me")).size(), 1U);
    EXPECT_EQ(texts(alone, "HOST").size(), 1U);
    std::vector<std::pair<std::string, bool>> members;
    for (int i = 0; i < 13; ++i)
        members.emplace_back("m" + std::to_string(i), i == 4);
    model.set_members(members);
    const ui::DrawList many = UgcEditorLobbyPresentation::build_layer(model, "Me");
    // The badge now follows the member flag, set on m4 alone. "Me" gets none, so the fallback must
    // end as soon as members exist.
    EXPECT_EQ(texts(many, "HOST").size(), 1U);
    const auto thirteenth = texts(many, literal_text("m12"));
    ASSERT_EQ(thirteenth.size(), 1U);
    // The thirteenth member stands in the second column, which begins at x 226. The name is set in
    // by 5 and is 35 narrower than the 160 of its column, leaving room beside it.
    EXPECT_DOUBLE_EQ(thirteenth[0]->rect.x, 226 + 5);
    EXPECT_DOUBLE_EQ(thirteenth[0]->rect.width, 160 - 35);
}

TEST(UgcEditorLobbyPresentation, WithoutAuthorityRowsDimAndTheEditedTitleShowsItsCursor) {
    UgcEditorLobbyModel model;
    ASSERT_TRUE(model.begin_title_edit());
    const ui::DrawList editing = UgcEditorLobbyPresentation::build_layer(model, "Me");
    // The underscore is the cursor, added for drawing only. The title goes through literal_text
    // because players write it, so the expected text has to be wrapped the same way.
    const auto title = texts(editing, literal_text("Desert_"));
    ASSERT_EQ(title.size(), 1U);
    EXPECT_EQ(title[0]->color, ugc_editor_kit::selected_green);
    // There are six settings rows; the title is the one without arrows, which leaves five.
    EXPECT_EQ(sprites(editing, ugc_editor_kit::arrow_left).size(), 5U) << "no arrows on the title";
    // This also ends the title edit begun above, so the guest layer is drawn from a model that
    // isn't editing.
    model.set_host_authority(false);
    const ui::DrawList guest = UgcEditorLobbyPresentation::build_layer(model, "Me");
    for (const char* label :
         {"PRIVACY", "MAX_PLAYERS", "MAP", "PREFAB_SET", "MODE", "UGC_MAP_TITLE"})
        EXPECT_EQ(texts(guest, label)[0]->color, ugc_editor_kit::unavailable) << label;
    for (const auto* arrow : sprites(guest, ugc_editor_kit::arrow_right))
        EXPECT_EQ(arrow->color, ugc_editor_kit::control_grey);
    EXPECT_TRUE(sprites(guest, ugc_editor_kit::highlight_line).empty());
    // Start dims for a guest while invite stays at full brightness, matching the controls that
    // still answer without authority.
    EXPECT_EQ(texts(guest, "START_GAME")[0]->brightness_permille, 700);
    EXPECT_EQ(texts(guest, "INVITE")[0]->brightness_permille, 1000);
}

TEST(UgcEditorBrowserPresentation, RowsShowNamesCountsAndTheSelectionOrTheStatus) {
    UgcEditorBrowserModel model;
    // A fresh model is offline with nothing selected, so the status stands in for the rows and the
    // info panel asks for a selection.
    const ui::DrawList offline = UgcEditorBrowserPresentation::build_layer(model);
    EXPECT_EQ(texts(offline, "MATCHMAKING_OFFLINE").size(), 1U);
    EXPECT_EQ(texts(offline, "SELECT_UGC_LOBBY").size(), 1U);
    model.set_network_available(true);
    ASSERT_TRUE(model.request_refresh());
    // The first lobby is full and has a detail count of 0, the second has places and a count of 3.
    // The answer selects the first, so its name and its 8/8 appear twice, once in the row and once
    // in the info panel.
    ASSERT_TRUE(model.complete_refresh(
        {{"a", "Build <b>", 8, 8, 0, true}, {"b", "Other", 2, 8, 3, true}}, true));
    const ui::DrawList rows = UgcEditorBrowserPresentation::build_layer(model);
    EXPECT_EQ(texts(rows, literal_text("Build <b>")).size(), 2U) << "row and info header";
    EXPECT_EQ(texts(rows, literal_text("3")).size(), 1U) << "only a non-zero detail count";
    const auto count = texts(rows, literal_text("8/8"));
    ASSERT_EQ(count.size(), 2U);
    EXPECT_EQ(count[1]->color, ugc_editor_kit::unavailable) << "a full lobby's count";
    // One glow for two rows: only the selected one has it.
    EXPECT_EQ(sprites(rows, ugc_editor_kit::highlight_glow).size(), 1U);
    // The full build is the layer plus a single command, the background.
    EXPECT_EQ(UgcEditorBrowserPresentation::build(model, {800, 600, 1000, {}}).size(),
              rows.size() + 1);
}

}  // namespace
}  // namespace quarrion::frontend
