/*
 * Drives the layout editor with pointer events and reads back its status line, its selection and
 * the rectangles it leaves in the store. The editor must be active and must have observed a
 * screen's draw list before a press can find an element. A press selects and chooses between move
 * and resize, the release writes the rectangle into the shared store, and store.apply puts it into
 * a draw list. Saving to disk is a separate step.
 */
#include "frontend/layout/ui_layout_editor.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

ui::SpriteDrawCommand element(std::string asset, ui::DrawRect rect) {
    ui::SpriteDrawCommand s;
    s.asset = std::move(asset);
    s.rect = rect;
    return s;
}

// Two sprites that overlap on x 130 to 150 and y 120 to 140, observed as the screen "main_menu" by
// an active editor. The editor works on the fixture's own store, so tests can check its edits
// there; the store is declared first because the editor is constructed from it.
struct EditorFixture : ::testing::Test {
    quarrion::testing::TempDir dir;
    UiLayoutStore store{dir / "ui-layout.json"};
    UiLayoutEditor editor{store};
    ui::DrawList list;

    void SetUp() override {
        list.push(element("png/a.png", {100, 100, 50, 40}));
        list.push(element("png/b.png", {130, 120, 50, 40}));  // overlaps a, drawn later
        editor.set_active(true);
        editor.observe("main_menu", list);
    }
};

TEST_F(EditorFixture, PressDecidesMoveOrResize) {
    // A press on empty ground is still taken by the active editor, so it returns true although
    // nothing is selected.
    EXPECT_TRUE(editor.pointer_press({10, 10}));
    EXPECT_EQ(editor.status(), "No element selected");
    EXPECT_TRUE(editor.pointer_release({10, 10}));
    EXPECT_EQ(editor.status(), "Ready");
    struct Case {
        ui::Point point;
        std::string_view status;
        std::string_view selected;
    };
    // The resize corner is the last 8 pixels on both axes. For b that is x from 130 + 50 - 8 = 172
    // and y from 120 + 40 - 8 = 152; (171, 159) meets only the second and therefore moves. Press
    // and release share one point, so no rectangle changes between the rows.
    const Case cases[] = {
        {{179, 159}, "Resize", "main_menu/sprite.png_b.png#0"},  // x+w-1, y+h-1
        {{172, 152}, "Resize", "main_menu/sprite.png_b.png#0"},  // x+w-8, y+h-8
        {{171, 159}, "Move", "main_menu/sprite.png_b.png#0"},    // x+w-9, y+h-1
        {{135, 125}, "Move", "main_menu/sprite.png_b.png#0"},    // the overlap: the later one
        {{101, 101}, "Move", "main_menu/sprite.png_a.png#0"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(editor.pointer_press(c.point));
        EXPECT_EQ(editor.status(), c.status) << c.point.x;
        EXPECT_EQ(editor.selected_id(), c.selected) << c.point.x;
        EXPECT_TRUE(editor.pointer_release(c.point));
    }
    // A release writes the dragged rectangle, even an unmoved one.
    EXPECT_EQ(editor.status(), "Unsaved changes - Ctrl+S");
}

TEST_F(EditorFixture, DragsAndNudgesGoIntoTheStore) {
    editor.pointer_press({101, 101});
    editor.pointer_move({111, 91});
    // The release point decides, not the last move: from (101, 101) to (121, 81) is +20, -20,
    // which takes the corner from (100, 100) to (120, 80).
    editor.pointer_release({121, 81});
    EXPECT_EQ(editor.status(), "Unsaved changes - Ctrl+S");
    ASSERT_NE(editor.selected_element(), nullptr);
    EXPECT_EQ(editor.selected_element()->rect, (ui::DrawRect{120, 80, 50, 40}));
    store.apply("main_menu", list);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(list.commands()[0]).rect,
              (ui::DrawRect{120, 80, 50, 40}));

    // Resizing past the top-left corner leaves 1 x 1.
    editor.pointer_press({169, 119});
    // The press at (169, 119) hit the last pixel of the moved rectangle, 120 + 50 - 1 and 80 + 40
    // - 1. The drag would make the size negative, so it stops at 1 x 1 and the corner stays.
    editor.pointer_release({0, 0});
    EXPECT_EQ(editor.selected_element()->rect, (ui::DrawRect{120, 80, 1, 1}));
    // With true the nudge changes the size, and a width of 1 cannot shrink further; with false it
    // moves the element.
    editor.nudge(-1, 0, true);
    EXPECT_EQ(editor.selected_element()->rect.width, 1.0);
    editor.nudge(-1, 0, false);
    EXPECT_EQ(editor.selected_element()->rect.x, 119.0);

    EXPECT_TRUE(editor.reset_selected());
    EXPECT_EQ(editor.status(), "Selected element reset - Ctrl+S");
    EXPECT_EQ(store.override_count(), 0U);
    EXPECT_TRUE(editor.save());
    EXPECT_EQ(editor.status(), "Saved ui-layout.json");
    EXPECT_TRUE(editor.reload());
    EXPECT_EQ(editor.status(), "Reloaded ui-layout.json");
}

TEST_F(EditorFixture, DecorateDrawsThePanelAndTheSelection) {
    ui::DrawList overlay;
    editor.decorate(overlay);
    ASSERT_EQ(overlay.size(), 4U);
    EXPECT_EQ(std::get<ui::TextDrawCommand>(overlay.commands()[2]).text,
              "LITERAL|Click an element to select it");
    editor.pointer_press({101, 101});
    overlay.clear();
    editor.decorate(overlay);
    // The selection adds five commands to the panel's four. The last is the handle, at 100 + 50 -
    // 8 = 142 and 100 + 40 - 8 = 132, the same corner in which a press resizes.
    ASSERT_EQ(overlay.size(), 9U);
    const auto& handle = std::get<ui::SpriteDrawCommand>(overlay.commands()[8]);
    EXPECT_EQ(handle.rect, (ui::DrawRect{142, 132, 8, 8}));
    EXPECT_EQ(handle.color, (ui::ColorRgba8{255, 211, 56, 255}));

    // Another screen's list drops the selection at the next observe.
    editor.observe("settings", list);
    // The draw list is the same one, but element ids begin with the screen name, so the old id no
    // longer matches.
    EXPECT_EQ(editor.selected_id(), "");
}

TEST_F(EditorFixture, InactiveEditorIgnoresEverything) {
    // The press is not released, so the editor is switched off in the middle of a drag.
    editor.pointer_press({101, 101});
    editor.set_active(false);
    EXPECT_EQ(editor.status(), "");
    EXPECT_FALSE(editor.pointer_press({10, 10}));
    EXPECT_FALSE(editor.pointer_move({10, 10}));
    EXPECT_FALSE(editor.pointer_release({10, 10}));
    EXPECT_FALSE(editor.nudge(1, 1, false));
    EXPECT_FALSE(editor.reset_selected());
    EXPECT_FALSE(editor.save());
    EXPECT_FALSE(editor.reload());
    ui::DrawList overlay;
    editor.decorate(overlay);
    EXPECT_TRUE(overlay.empty());
    // Switching off keeps the selection but drops the drag: nothing reaches the store.
    EXPECT_EQ(editor.selected_id(), "main_menu/sprite.png_a.png#0");
    EXPECT_EQ(store.override_count(), 0U);
}

}  // namespace
}  // namespace quarrion::frontend
