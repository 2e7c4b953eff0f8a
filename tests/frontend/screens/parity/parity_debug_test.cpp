// The retail interface catalogue, the parity browser's model and its drawing.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>

#include "frontend/screens/parity/parity_debug_menu_model.h"
#include "frontend/screens/parity/parity_debug_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {
namespace parity_debug_test {

constexpr std::string_view white = "png/high/white.png";

TEST(RetailUiCatalog, RowsAreUniqueAndCountedByKind) {
    const std::span<const ParityCatalogEntry> catalog = retail_frontend_catalog();
    ASSERT_EQ(catalog.size(), 137u);
    // The tally is indexed by the kind's numeric value and has four places, so adding a kind means
    // enlarging it. The four totals below, 25, 39, 68 and 5, add up to the 137 rows.
    std::size_t kinds[4] = {}, native = 0;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const ParityCatalogEntry& entry = catalog[i];
        ++kinds[static_cast<std::size_t>(entry.kind)];
        native += entry.native_fixture;
        // The insertion reports false for an id already in the set, which is how a duplicate is
        // caught and named.
        EXPECT_TRUE(ids.insert(entry.id).second) << entry.id;
        EXPECT_FALSE(entry.class_name.empty() || entry.source.empty()) << entry.id;
        // Only the first 41 rows may carry a route or a parent, so a new row that has either must
        // go before that point.
        if (i >= 41) {
            EXPECT_TRUE(entry.route.empty() && entry.parent.empty()) << entry.id;
        }
        if (entry.kind == ParityCatalogKind::screen) {
            EXPECT_TRUE(entry.parent.empty()) << entry.id;
        }
    }
    EXPECT_EQ(kinds[0], 25u);
    EXPECT_EQ(kinds[1], 39u);
    EXPECT_EQ(kinds[2], 68u);
    EXPECT_EQ(kinds[3], 5u);
    EXPECT_EQ(native, 22u);
    // These look rows up by position, so inserting or moving entries earlier in the catalogue
    // breaks them even when the contents are right.
    EXPECT_EQ(catalog[13].parent, "ugc_editor_lobby");
    EXPECT_EQ(catalog[26].controls.back(),
              "compatibility_shader : SettingsToggleListItem [COMPATIBILTY_SHADER]");
    EXPECT_EQ(parity_kind_label(static_cast<ParityCatalogKind>(7)), "UNKNOWN");
}

TEST(ParityDebugMenuModel, SelectionScrollAndFiltersKeepTheWindowInRange) {
    ParityDebugMenuModel model;
    EXPECT_EQ(model.filtered_rows().size(), 137u);
    EXPECT_EQ(model.selected_filtered_row(), 0u);
    EXPECT_EQ(model.filter_label(), "ALL");
    struct Selecting {
        std::uint64_t position;
        std::uint64_t first;
    };
    // The window holds 13 rows and moves only as far as needed. Selecting 20 makes it 8 to 20,
    // going back to 3 puts that row at the top, and 136 gives 124 to 136.
    for (const Selecting& s : {Selecting{20, 8}, Selecting{3, 3}, Selecting{136, 124}}) {
        ASSERT_TRUE(model.select_filtered_row(s.position));
        EXPECT_EQ(model.first_visible_row(), s.first) << s.position;
    }
    EXPECT_FALSE(model.select_filtered_row(137));
    model.select_filtered_row(0);
    // Moving up from row 0 wraps to row 136 and the window has to follow, otherwise the selection
    // would be off screen.
    model.handle({ui::InputEventKind::Up, ui::InputPhase::Press});
    EXPECT_EQ(model.selected_filtered_row(), 136u) << "up wraps";
    EXPECT_EQ(model.first_visible_row(), 124u);

    model.handle({ui::InputEventKind::Right, ui::InputPhase::Press});
    EXPECT_EQ(model.filter_label(), "SCREENS");
    EXPECT_EQ(model.filtered_rows().size(), 25u);
    EXPECT_EQ(model.selected_filtered_row(), 0u) << "the selected row was no screen";
    model.select_filtered_row(6);  // create_match_lobby, a screen
    // The selection is held by entry, not by position: it survives the wider filter because the
    // entry is still listed, whereas row 136 above was dropped by the screens filter.
    model.cycle_filter(-100);
    EXPECT_EQ(model.filter_label(), "ALL");
    EXPECT_EQ(model.selected_entry()->id, "create_match_lobby") << "kept across the filter";

    // 7 + 4 controls + 7 states + 3 assets: 21 lines, 11 shown.
    EXPECT_EQ(model.detail_line_count(), 21u);
    // With 21 lines and 11 shown, the last possible first line is 21 - 11 = 10, however large the
    // step.
    model.scroll_details(100);
    EXPECT_EQ(model.detail_first_row(), 10u);
    // The most negative step checks that the arithmetic stops at row 0 instead of wrapping round.
    model.scroll_rows(INT32_MIN);
    EXPECT_EQ(model.first_visible_row(), 0u);

    // Back closes wherever the press began; a release without one does nothing.
    EXPECT_FALSE(model.pointer_release(ui::Point{60, 550}));
    model.pointer_press(ui::Point{500, 300});
    const std::optional<ParityDebugIntent> closed = model.pointer_release(ui::Point{60, 550});
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->kind, ParityDebugIntentKind::close);
    model.pointer_press(ui::Point{600, 480});
    EXPECT_EQ(model.pointer_release(ui::Point{600, 480})->kind,
              ParityDebugIntentKind::hitboxes_toggled);
    EXPECT_TRUE(model.show_hitboxes());
    model.select_filtered_row(4);  // joining_game: catalogue only
    // Row 4 has no native fixture, so the open button neither reacts to the pointer nor returns an
    // intent there.
    model.pointer_move(ui::Point{450, 480});
    EXPECT_FALSE(model.open_hovered());
    EXPECT_FALSE(model.activate_at(ui::Point{450, 480}));
    model.select_filtered_row(1);  // join_match: a native fixture
    const std::optional<ParityDebugIntent> open = model.activate_at(ui::Point{450, 480});
    ASSERT_TRUE(open);
    EXPECT_EQ(*open, (ParityDebugIntent{ParityDebugIntentKind::open_native, "join_match"}));

    // A native row the client cannot open from here neither hovers nor opens.
    model.set_openable([](std::string_view id) { return id != "join_match"; });
    EXPECT_FALSE(model.selected_openable());
    model.pointer_move(ui::Point{450, 480});
    EXPECT_FALSE(model.open_hovered());
    EXPECT_FALSE(model.activate_at(ui::Point{450, 480}));
    EXPECT_FALSE(model.handle({ui::InputEventKind::Activate, ui::InputPhase::Press}));
    model.select_filtered_row(2);  // server_browser
    EXPECT_TRUE(model.selected_openable());
}

TEST(ParityDebugPresentation, DetailsShowTheirWindowAndTheOverlayOutlinesTheHitAreas) {
    ParityDebugMenuModel model;
    model.select_filtered_row(6);  // 21 detail lines
    model.scroll_details(5);
    ui::DrawList list = ParityDebugPresentation::build(model, {{1920, 1080}, 1000});
    EXPECT_EQ(test::texts_of(list, "6-16/21").size(), 1u);
    EXPECT_EQ(test::texts_of(list, "ID: create_match_lobby").size(), 0u) << "scrolled away";
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(list.commands()[0]).rect,
              (ui::DrawRect{0, -180, 1920, 1440}));
    // Counted with the overlay off, as the base for the comparison further down.
    const std::size_t fills = test::sprites_of(list, white).size();

    model.select_filtered_row(4);  // joining_game, catalogue only
    // The point is on the hitbox button, so this switches the overlay on before the next list is
    // built.
    model.activate_at(ui::Point{600, 480});
    list = ParityDebugPresentation::build(model, {{800, 600}, 1000});
    EXPECT_EQ(test::texts_of(list, "STATUS: CATALOG ONLY").at(0).color,
              (ui::ColorRgba8{238, 103, 103, 255}));
    EXPECT_EQ(test::texts_of(list, "HITBOXES ON").size(), 1u);
    for (const ui::SpriteDrawCommand& piece :
         test::sprites_of(list, "png/ui/common_elements/buttons/button_large_left.png"))
        EXPECT_EQ(piece.brightness_permille, piece.rect.x == 405 ? 600 : 1000);
    // Six outlines of four sides add 24 fills. Asking for more than 20 leaves room for a few white
    // fills that differ between the two selected rows.
    EXPECT_GT(test::sprites_of(list, white).size(), fills + 20) << "six outlines of four";
    EXPECT_THROW(ParityDebugPresentation::build(model, {{0, 600}, 1000}), std::invalid_argument);
    EXPECT_THROW(ParityDebugPresentation::build(model, {{800, 600}, 1001}), std::invalid_argument);
}

}  // namespace parity_debug_test
}  // namespace
}  // namespace quarrion::frontend
