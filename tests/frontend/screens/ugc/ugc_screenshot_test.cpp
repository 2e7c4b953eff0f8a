// The user-made maps menu, both pages of the publish screen with a dialog
// over the list, the map editor's lobby browser and lobby, and its settings
// panel over the world, drawn by the
// OpenGL backend in a real window over placeholder pictures. Each frame is also written as a PNG,
// to QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include "frontend/screens/ugc/ugc_editor_browser.h"
#include "frontend/screens/ugc/ugc_editor_lobby_presentation.h"
#include "frontend/screens/ugc/ugc_ingame_settings.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"
#include "frontend/screens/ugc/ugc_publish_presentation.h"
#include "frontend/screens/ugc/ugc_select_menu.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"

namespace quarrion::frontend {
namespace {

// Opens one 800 x 600 window, the size the layouts are written for, so layout rectangles can be
// used directly as pixel regions. The checks count pixels of a rough colour inside a region
// instead of comparing whole pictures, so small differences in glyph edges don't matter. Regions
// are given as left, top, right and bottom.
class UgcScreens : public testing::ScreenCaptureFixture {
protected:
    UgcScreens() : ScreenCaptureFixture(800, 600, "Quarrion map screens") {}

    // A channel sum of up to 30 counts as empty, so nearly black pixels don't pass as something
    // drawn.
    static int drawn(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 30; });
    }
    // Cream or green letters over the dark rows.
    static int lettered(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        // The green level alone separates them: green letters have 230 and cream ones 236, while
        // the grey of hints has 141.
        return WindowTextFixture::count(c, x0, y0, x1, y1, [](int, int g, int) { return g > 200; });
    }
    // The status line's cream letters.
    static int cream(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        // The red limit keeps out the green letters, whose red is 157, and the blue limit admits
        // cream at 187.
        return WindowTextFixture::count(
            c, x0, y0, x1, y1, [](int r, int g, int b) { return r > 200 && g > 190 && b > 130; });
    }
    // The grey of hints and unpublished labels.
    static int hinted(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        // Grey has a blue of 111 and passes, and cream with 187 doesn't. Green letters have no
        // blue and pass as well, so use this for regions without them.
        return WindowTextFixture::count(
            c, x0, y0, x1, y1, [](int r, int g, int b) { return r > 130 && g > 130 && b < 125; });
    }
};

// Gives the record one mode that is ready and one that lacks map data, so both kinds of mode
// status are present.
UgcLocalMapRecord shot_record(std::string title, UgcLocalMapState state) {
    UgcLocalMapRecord made;
    made.sidecar_name = title + ".ugc";
    made.title = std::move(title);
    made.state = state;
    made.mode_statuses = {{"tdm", "TDM_TITLE", true, ""},
                          {"ctf", "CTF_TITLE", false, "UGC_MAP_DATA_REQUIRED"}};
    return made;
}

// Returns a fresh model with one map in each of three states. The first, "Harbour Run", is
// selected from the start, so a caller can open details or ask for deletion at once.
UgcPublishMenuModel listed_maps() {
    UgcPublishMenuModel model;
    model.replace_local_maps({shot_record("Harbour Run", UgcLocalMapState::unpublished),
                              shot_record("Quarry Ridge", UgcLocalMapState::published),
                              shot_record("Sandbar", UgcLocalMapState::changed_since_publish)});
    return model;
}

TEST_F(UgcScreens, TheMenuAndBothPublishPagesWithADialog) {
    const auto menu =
        shoot(UgcSelectPresentation::build(UgcSelectMenuModel{}, {800, 600, 1000}), "ugc_select");
    EXPECT_GT(drawn(menu, 0, 0, 800, 600), 100'000);
    // The region is the publish entry's hit area in whole pixels: 2152 / 8 = 269 and 1832 / 8 =
    // 229 for its corner. Here dark pixels are counted, since the label is darker than its button.
    EXPECT_GT(WindowTextFixture::count(menu, 269, 229, 531, 287,
                                       [](int r, int g, int b) { return r + g + b < 90; }),
              100)
        << "the publish entry's dark label";

    UgcPublishMenuModel model = listed_maps();
    const auto list =
        shoot(UgcPublishPresentation::build(model, {800, 600, 1000, {}}), "ugc_publish_list");
    // Rows are 26 pixels high from y 155, so the third covers 207 to 233.
    for (int row = 0; row < 3; ++row)
        EXPECT_GT(lettered(list, 80, 155 + 26 * row, 372, 181 + 26 * row), 10) << "row " << row;
    // The empty row proves that the counts above come from the titles and not from the row
    // background.
    EXPECT_EQ(lettered(list, 80, 155 + 26 * 3, 372, 181 + 26 * 3), 0) << "no fourth row";

    model.activate_primary();
    const auto details =
        shoot(UgcPublishPresentation::build(model, {800, 600, 1000, {}}), "ugc_publish_details");
    EXPECT_GT(lettered(details, 70, 155, 382, 185), 10) << "the title field";
    // No texture is passed, so the preview frame, 320 x 303 at (66, 195), holds grey text instead
    // of a picture.
    EXPECT_GT(hinted(details, 66, 195, 386, 498), 10) << "the preview's stand-in text";

    // The first model is on its details page by now, so a second one is needed to show the dialog
    // over the list.
    UgcPublishMenuModel deleting = listed_maps();
    deleting.request_delete();
    const auto dialog =
        shoot(UgcPublishPresentation::build(deleting, {800, 600, 1000, {}}), "ugc_publish_delete");
    // The region has 160 x 50 = 8,000 pixels, so 1,000 leaves room for a dark button face but not
    // for a missing button.
    EXPECT_GT(drawn(dialog, 205, 365, 365, 415), 1'000) << "the yes button";
}

TEST_F(UgcScreens, TheEditorLobbyBrowserWithListedLobbiesAndTheEditorLobby) {
    UgcEditorBrowserModel browser;
    browser.set_network_available(true);
    // Both steps of the refresh are asserted, because a refused one would leave no lobbies to draw
    // and the counts below would fail for an unclear reason.
    ASSERT_TRUE(browser.request_refresh());
    // One lobby has 3 of 8 places taken and the other is full. The head count checked below
    // belongs to the first.
    ASSERT_TRUE(browser.complete_refresh(
        {{"a", "Harbour build", 3, 8, 0, true}, {"b", "Full house", 8, 8, 0, true}}, true));
    const auto listed = shoot(UgcEditorBrowserPresentation::build(browser, {800, 600, 1000, {}}),
                              "ugc_editor_browser");
    EXPECT_GT(lettered(listed, 80, 155, 290, 180), 10) << "the first lobby's name";
    EXPECT_GT(lettered(listed, 551, 165, 711, 190), 10) << "its green head count";

    UgcEditorLobbyModel lobby;
    lobby.set_members({{"Maker", true}, {"Guest", false}});
    const auto room = shoot(UgcEditorLobbyPresentation::build(lobby, {800, 600, 1000, "Maker"}),
                            "ugc_editor_lobby");
    // Six rows, 42 pixels apart: the last covers y 355 to 397.
    for (int row = 0; row < 6; ++row)
        EXPECT_GT(lettered(room, 423, 145 + 42 * row, 720, 187 + 42 * row), 10) << "row " << row;
    EXPECT_GT(drawn(room, 405, 456, 737, 506), 5'000) << "the start button";
    // The baseline for the next shot: with no status the strip is empty, so letters found there
    // later must come from the status text.
    EXPECT_EQ(lettered(room, 56, 510, 740, 536), 0) << "no status line without a status";

    // The same lobby is drawn again with a status as the third argument. The message is long on
    // purpose for this check: it needs to show on the line without pushing out the start button.
    const auto said =
        shoot(UgcEditorLobbyPresentation::build(
                  lobby, {800, 600, 1000, "Maker"},
                  "The complete Quarrion server bundle is missing. Put it in server/ beside "
                  "QuarrionClient.exe."),
              "ugc_editor_lobby_refused");
    EXPECT_GT(cream(said, 68, 513, 740, 534), 200) << "the refusal's letters on the status line";
    EXPECT_GT(drawn(said, 405, 456, 737, 506), 5'000) << "the start button stays";
}

TEST_F(UgcScreens, TheInEditorSettingsPanelWithItsRowsAndButtons) {
    UgcIngameSettingsModel panel;
    UgcIngameSettingsDraft draft;
    // The draft's sky is one of the two names passed to open, so the panel starts from a choice
    // that is in its list.
    draft.skydome = "Grassland.txt";
    draft.water_color = {40, 120, 200, 255};
    draft.mode = 8;
    draft.title = "Harbour";
    ASSERT_TRUE(panel.open(true, draft, {"Grassland.txt", "Night.txt"}));
    const auto shown =
        shoot(UgcIngameSettingsPresentation::build_layer(panel), "ugc_ingame_settings");
    EXPECT_GT(lettered(shown, 250, 26, 550, 106), 10) << "the heading";
    // The limits bracket the draft's water colour, 40, 120, 200. The region has 260 x 18 = 4,680
    // pixels, so 1,000 asks for a filled area and not just an edge.
    EXPECT_GT(
        WindowTextFixture::count(shown, 330, 312, 590, 330,
                                 [](int r, int g, int b) { return r < 60 && g > 100 && b > 180; }),
        1'000)
        << "the water's colour";
    EXPECT_GT(drawn(shown, 160, 439, 392, 480), 5'000) << "the cancel button";
}

}  // namespace
}  // namespace quarrion::frontend
