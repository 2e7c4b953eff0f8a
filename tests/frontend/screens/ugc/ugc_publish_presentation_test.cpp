/*
 * Checks the draw list that UgcPublishPresentation makes from a UgcPublishMenuModel, without
 * rendering it. A case puts the model into a state, builds the list, and looks commands up by
 * their text or sprite path to compare colours, rectangles and counts. build_layer gives the
 * screen's own commands, while build puts a background sized for the window in front of them. A
 * draw list is a snapshot, so it has to be built again after the model changes.
 */
#include "frontend/screens/ugc/ugc_publish_presentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "frontend/localization/english_text.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"

namespace quarrion::frontend {
namespace {

// The pointers refer into the list's commands, so the list must outlive them and must not be
// reassigned while they are in use. They come in draw order, which lets a case take [0] as the
// first one drawn.
std::vector<const ui::TextDrawCommand*> texts_of(const ui::DrawList& list, std::string_view value) {
    std::vector<const ui::TextDrawCommand*> found;
    for (const auto& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command);
            text && text->text == value)
            found.push_back(text);
    return found;
}

// Works like texts_of, matching the whole asset path; its pointers depend on the list in the same
// way.
std::vector<const ui::SpriteDrawCommand*> sprites_of(const ui::DrawList& list,
                                                  std::string_view asset) {
    std::vector<const ui::SpriteDrawCommand*> found;
    for (const auto& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            sprite && sprite->asset == asset)
            found.push_back(sprite);
    return found;
}

// The mode count sets how many publishable modes the record carries, so a case can overfill the
// right panel.
UgcLocalMapRecord drawn_record(std::string title, UgcLocalMapState state = UgcLocalMapState::unpublished,
                         std::size_t modes = 1) {
    UgcLocalMapRecord made;
    made.sidecar_name = title + ".ugc";
    made.title = std::move(title);
    made.state = state;
    for (std::size_t i = 0; i < modes; ++i)
        made.mode_statuses.push_back({"tdm", "TDM_TITLE", true, ""});
    return made;
}

// Green marks a published map's title and label. For a map changed since publishing the title is
// cream and the label grey.
constexpr ui::ColorRgba8 drawn_green{157, 230, 0, 255};
constexpr ui::ColorRgba8 drawn_cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 drawn_grey{146, 141, 111, 255};
constexpr std::string_view drawn_highlight = "png/ui/common_elements/buttons/highlight_line.png";

// With no maps the list and the right panel both show hints, and there is no delete button because
// there is nothing to delete.
TEST(UgcPublishPresentation, EmptyListAndNoSelection) {
    UgcPublishMenuModel model;
    const auto list = UgcPublishPresentation::build_layer(model);
    EXPECT_EQ(texts_of(list, "NO_LOCAL_UGC_MAPS").size(), 1u);
    EXPECT_EQ(texts_of(list, "MAP_PREVIEW").size(), 1u);
    EXPECT_EQ(texts_of(list, "SELECT_A_LOCAL_MAP").size(), 1u);
    EXPECT_TRUE(texts_of(list, "DELETE").empty());
    // The primary button is off: its slices are dimmed.
    const auto slices = sprites_of(list, "png/ui/common_elements/buttons/button_large_mid.png");
    ASSERT_EQ(slices.size(), 1u);
    EXPECT_EQ(slices[0]->brightness_permille, 700);
}

TEST(UgcPublishPresentation, RowsColoursHighlightAndModes) {
    UgcPublishMenuModel model;
    // The first map has 12 modes to overflow the panel, and "QUIT" is a title that is also a
    // localization key. With the 20 below there are 23 maps, more than the 13 visible rows.
    std::vector<UgcLocalMapRecord> maps{drawn_record("Published", UgcLocalMapState::published, 12),
                                        drawn_record("Changed", UgcLocalMapState::changed_since_publish),
                                        drawn_record("QUIT")};
    for (int i = 0; i < 20; ++i)
        maps.push_back(drawn_record("z" + std::to_string(10 + i)));
    model.replace_local_maps(std::move(maps));

    auto list = UgcPublishPresentation::build_layer(model);
    // literal_text marks a string to be shown as it stands. Without it a map titled "QUIT" would
    // be drawn as the translation of that key, which the two QUIT checks below rule out.
    const auto published = texts_of(list, literal_text("Published"));
    ASSERT_EQ(published.size(), 2u);  // the row and the right panel's title
    EXPECT_EQ(published[0]->color, drawn_green);
    EXPECT_EQ(texts_of(list, "PUBLISHED")[0]->color, drawn_green);
    EXPECT_EQ(texts_of(list, literal_text("Changed"))[0]->color, drawn_cream);
    EXPECT_EQ(texts_of(list, "UGC_CHANGED_SINCE_PUBLISH")[0]->color, drawn_grey);
    EXPECT_EQ(texts_of(list, literal_text("QUIT")).size(), 1u);
    EXPECT_TRUE(texts_of(list, "QUIT").empty());
    // Nine of the twelve modes are drawn; the rest don't fit the panel.
    EXPECT_EQ(texts_of(list, "COMPLETED").size(), 9u);
    ASSERT_EQ(sprites_of(list, drawn_highlight).size(), 1u);
    // The first map is selected as soon as the list is set, and the first row starts at y 155.
    EXPECT_EQ(sprites_of(list, drawn_highlight)[0]->rect.y, 155);
    EXPECT_EQ(texts_of(list, "DELETE").size(), 1u);

    // Map 14 scrolls the first row to 14 - 12 = 2, so it lands on visible row 12 and its highlight
    // at 155 + 312 = 467.
    model.select_map(14);
    list = UgcPublishPresentation::build_layer(model);
    EXPECT_EQ(sprites_of(list, drawn_highlight)[0]->rect.y, 155 + 26 * 12);
    // One row up, the selected drawn_record is out of view and has no drawn_highlight.
    model.scroll_rows(-1);
    EXPECT_TRUE(sprites_of(UgcPublishPresentation::build_layer(model), drawn_highlight).empty());
}

TEST(UgcPublishPresentation, DetailsPageDialogsAndBackground) {
    UgcPublishMenuModel model;
    auto with_preview = drawn_record("Shown");
    // A preview path alone draws no picture. Without a texture name in the context the page shows
    // the unavailable text, and with one it draws that texture in the preview frame.
    with_preview.preview_path = "/maps/Shown.png";
    model.replace_local_maps({with_preview});
    model.activate_primary();

    auto list = UgcPublishPresentation::build_layer(model);
    EXPECT_EQ(texts_of(list, "MAP_PREVIEW_UNAVAILABLE").size(), 1u);
    EXPECT_TRUE(texts_of(list, "DELETE").empty());
    list = UgcPublishPresentation::build_layer(model,
                                               {.preview_texture = "runtime/ugc_publish_preview"});
    ASSERT_EQ(sprites_of(list, "runtime/ugc_publish_preview").size(), 1u);
    EXPECT_EQ(sprites_of(list, "runtime/ugc_publish_preview")[0]->rect,
              (ui::DrawRect{66, 195, 320, 303}));

    // The page is already details, so this second call opens the confirmation dialog, and its yes
    // button is then in the list.
    model.activate_primary();
    list = UgcPublishPresentation::build_layer(model);
    EXPECT_EQ(texts_of(list, "UGC_PUBLISH_CONFIRMATION").size(), 1u);
    EXPECT_EQ(texts_of(list, "KICK_YES")[0]->rect, (ui::DrawRect{219, 414, 132, 42}));

    const auto full = UgcPublishPresentation::build(model, {1920, 1080, 1000, {}});
    const auto& background = std::get<ui::SpriteDrawCommand>(full.commands()[0]);
    EXPECT_EQ(background.asset, "png/ui/ugc_splash.png");
    // The 4:3 background covers the window and is centred: 1920 wide makes it 1440 high, and (1080
    // - 1440) / 2 = -180 cuts the same amount off top and bottom.
    EXPECT_EQ(background.rect, (ui::DrawRect{0, -180, 1920, 1440}));
    EXPECT_EQ(background.space, ui::CoordinateSpace::Window);
    // The background is the one command that build adds to the layer.
    EXPECT_EQ(full.size(), list.size() + 1);

    // Each context has one bad value, 1001 where 1000 is the most accepted or a width of zero, so
    // neither check can hide behind the other.
    for (const UgcPublishPresentationContext& bad :
         {UgcPublishPresentationContext{800, 600, 1001, {}},
          UgcPublishPresentationContext{0, 600, 1000, {}}}) {
        try {
            (void)UgcPublishPresentation::build(model, bad);
            // Reached when build returns normally, which would otherwise let the case pass
            // unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "invalid UGC Publish presentation context");
        }
    }
}

}  // namespace
}  // namespace quarrion::frontend
