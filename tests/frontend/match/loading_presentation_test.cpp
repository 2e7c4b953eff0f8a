/*
 * Turns boot and match loading snapshots into draw lists and inspects the resulting commands
 * without a renderer. A snapshot comes from a MatchLoadingModel that has joined a match, is then
 * altered field by field, and is built again with a fixed context. The checks look at the
 * commands' order, number, text and rectangles. The two presentation classes throw on input out of
 * range, while the build_ functions are expected to return an empty list.
 */
#include "frontend/match/loading_presentation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "frontend/match/menu_status.h"

#include "tests/frontend/match/draw_list_probe.h"

namespace quarrion::frontend {
namespace {

// The translator knows two keys and returns every other key unchanged, so tests can compare drawn
// texts with the keys themselves. "Loading {0} ({0})" repeats its placeholder to show how many of
// them are filled.
LoadingPresentationContext context(int width = 800, int height = 600) {
    return {{width, height}, 1000, false, [](std::string_view key) {
                if (key == "LOADING_MAP") return std::string("Loading {0} ({0})");
                if (key == "ERROR_TIMEOUT") return std::string("Timed out");
                return std::string(key);
            }};
}

using testing::all;

// Gives the position of the first sprite with this asset, which is also its place in the drawing
// order. If there is none it returns the number of commands, one past the last valid position.
std::size_t index_of(const ui::DrawList& list, std::string_view asset) {
    const auto commands = list.commands();
    for (std::size_t i = 0; i < commands.size(); ++i)
        if (const auto* s = std::get_if<ui::SpriteDrawCommand>(&commands[i]);
            s && s->asset == asset)
            return i;
    return commands.size();
}

// Unlit bullets may use the same picture, so the full brightness of 1000 is what marks a bullet as
// lit.
std::size_t lit_bullets(const ui::DrawList& list) {
    std::size_t lit = 0;
    for (const auto* s : all<ui::SpriteDrawCommand>(list))
        if (s->asset == "png/ui/game_loading/loading_bar_bullet.png" &&
            s->brightness_permille == 1000)
            ++lit;
    return lit;
}

// begin() and initial_info() run in the order of a real join. A plain default snapshot would have
// no tabs, and the match screen would then stay empty.
MatchLoadingSnapshot joined_snapshot() {
    MatchLoadingModel model;
    model.begin("Atlantis", "ctf", false, "");
    model.initial_info("Atlantis", "ctf", false, "", false, false);
    return model.snapshot();
}

TEST(BootLoadingPresentation, SplashTitleAndBullets) {
    // 36 steps is the highest count accepted. The full screen has 74 commands against 38 for a
    // default snapshot, a difference of 36, one for each step.
    BootLoadingSnapshot full{36, 1.0, 2};
    const ui::DrawList lit = BootLoadingPresentation{}.build(full, context(1920, 1080));
    EXPECT_EQ(lit.size(), 74u);
    const auto& splash = std::get<ui::SpriteDrawCommand>(lit.commands()[0]);
    // The splash fills the window's width and keeps a 4:3 shape: 1920 * 3 / 4 = 1440 high, so
    // centring it in 1080 gives y = (1080 - 1440) / 2 = -180.
    EXPECT_EQ(splash.rect, (ui::DrawRect{0, -180, 1920, 1440}));
    EXPECT_EQ(splash.space, ui::CoordinateSpace::Window);
    LoadingPresentationContext dark = context();
    // An opacity of 0 does not shorten the list: the same 38 commands come out as with the
    // ordinary context further down.
    dark.opacity = 0;
    EXPECT_EQ(BootLoadingPresentation{}.build({}, dark).size(), 38u);

    // One step too many, a progress above 1 and a window without width are each refused by
    // exception. The build_ function below answers the same zero width with an empty list.
    EXPECT_THROW(BootLoadingPresentation{}.build({37, 1.0, 2}, context()), std::invalid_argument);
    EXPECT_THROW(BootLoadingPresentation{}.build({0, 1.5, 2}, context()), std::invalid_argument);
    EXPECT_THROW(BootLoadingPresentation{}.build({}, context(0, 600)), std::invalid_argument);
    EXPECT_TRUE(build_boot_loading_screen({}, context(0, 600)).empty());
    EXPECT_EQ(build_boot_loading_screen({}, context()).size(), 38u);
    EXPECT_TRUE(build_match_loading_screen({}, context()).empty());  // no tabs
}

TEST(MatchLoadingPresentation, ProgressBarAndStatus) {
    MatchLoadingSnapshot s = joined_snapshot();
    s.progress = 0.5;
    s.status = "LOADING_MAP";
    ui::DrawList list = MatchLoadingPresentation{}.build(s, context());
    // The bar has 33 bullets. Half of that is 16.5, and 17 are lit.
    EXPECT_EQ(lit_bullets(list), 17u);
    // Only the first placeholder takes the map name. The LITERAL prefix marks the text as
    // finished, so it is not looked up again as a key when drawn. Without a translator the bare
    // key comes back.
    EXPECT_EQ(loading_status_text(s, context().translate), "LITERAL|Loading Atlantis ({0})");
    EXPECT_EQ(loading_status_text(s, nullptr), "LOADING_MAP");
    s.progress = 1.0;
    EXPECT_EQ(lit_bullets(MatchLoadingPresentation{}.build(s, context())), 33u);

    // LOAD_FAILED is replaced by the key of a connection failure, while free text that is no key
    // passes through unchanged. Once the match is ready there is no status text.
    s.status = "LOAD_FAILED";
    EXPECT_EQ(loading_status_text(s, context().translate), "SERVER_CONNECTION_FAILED");
    s.status = "the server refused the join";
    EXPECT_EQ(loading_status_text(s, context().translate), "the server refused the join");
    s.ready = true;
    EXPECT_EQ(loading_status_text(s, context().translate), "");

    // Starts again from a fresh snapshot, because ready is still set in the old one and would
    // suppress the status.
    s = joined_snapshot();
    s.phase = MatchLoadingPhase::timed_out;
    s.status = "ERROR_TIMEOUT";
    list = MatchLoadingPresentation{}.build(s, context());
    bool found = false;
    for (const auto* t : all<ui::TextDrawCommand>(list))
        found |= t->text == "LITERAL|Timed out";
    EXPECT_TRUE(found);
    EXPECT_EQ(all<ui::SpriteDrawCommand>(list)[0]->asset, "png/ui/ugc_splash.png");
}

TEST(MatchLoadingPresentation, TabsDrawTheirContent) {
    MatchLoadingSnapshot s = joined_snapshot();
    s.selected_tab = 2;
    ui::DrawList list = MatchLoadingPresentation{}.build(s, context());
    // Commands are drawn in list order, so the header must come before the tab frame for the frame
    // to lie on top of it.
    EXPECT_LT(index_of(list, "png/ui/common_elements/header/red_header_left.png"),
              index_of(list, "png/ui/settings/tab_frames/generic_tab_active.png"));

    s.selected_tab = 1;
    // With the infographic's asset name empty, the mode tab must not draw the mode's title either.
    s.textures.infographic.clear();
    list = MatchLoadingPresentation{}.build(s, context());
    for (const auto* t : all<ui::TextDrawCommand>(list))
        EXPECT_NE(t->text, "CTF_TITLE");

    // A map named like a key is shown as typed.
    s.selected_tab = 0;
    s.map_name = "LOADING";
    list = MatchLoadingPresentation{}.build(s, context());
    std::size_t literal_titles = 0;
    for (const auto* t : all<ui::TextDrawCommand>(list))
        literal_titles += t->text == "LITERAL|LOADING";
    // The name appears three times, each time with the LITERAL prefix; without it the map's name
    // would be translated as the key LOADING.
    EXPECT_EQ(literal_titles, 3u);
    // Training is the exception to that rule: its name is replaced by the tutorial's title key, in
    // the same three places.
    s.map_name = "Training";
    list = MatchLoadingPresentation{}.build(s, context());
    literal_titles = 0;
    for (const auto* t : all<ui::TextDrawCommand>(list))
        literal_titles += t->text == "TUTORIAL_MODE_TITLE";
    EXPECT_EQ(literal_titles, 3u);

    // Index 3 is one past the three tabs and throws. A progress that is not a number is tolerated
    // here, unlike the boot screen's out-of-range values.
    s.selected_tab = 3;
    EXPECT_THROW(MatchLoadingPresentation{}.build(s, context()), std::invalid_argument);
    s.selected_tab = 0;
    s.progress = std::nan("");
    EXPECT_NO_THROW(MatchLoadingPresentation{}.build(s, context()));
}

TEST(MatchLoadingPresentation, ScoresListAndRulesPanel) {
    // A default snapshot has no score rows, yet the list's fixed parts are still drawn. Sprite 5
    // starts where score_thumb() puts the thumb.
    MatchLoadingSnapshot s;
    ui::DrawList empty;
    append_scores(empty, s);
    const auto sprites = all<ui::SpriteDrawCommand>(empty);
    ASSERT_EQ(sprites.size(), 7u);
    EXPECT_EQ(sprites[1]->brightness_permille, 600);
    EXPECT_EQ(sprites[5]->rect, (ui::DrawRect{695, 179, 22, 16}));

    s.score_rows.resize(12);
    // With ten rows visible, 2 is the furthest that twelve rows can scroll.
    s.score_scroll = 2;
    ui::DrawList scrolled;
    append_scores(scrolled, s);
    EXPECT_EQ(all<ui::SpriteDrawCommand>(scrolled)[0]->color, (ui::ColorRgba8{87, 83, 74, 150}));

    s.custom_rules.assign(10, {"RULE_X", "LITERAL|1", false, false});
    ui::DrawList rules;
    append_custom_rules(rules, s);
    EXPECT_EQ(all<ui::SpriteDrawCommand>(rules)[0]->rect.height, 200.0);
    // One text stands alone and each row adds a name and a value. Ten rules are given but only
    // nine rows are drawn: 1 + 2 * 9 = 19.
    EXPECT_EQ(all<ui::TextDrawCommand>(rules).size(), 1u + 2u * 9u);
}

// The 900 by 700 box is cut to 784 by 584 at (8, 8), which leaves a margin of 8 on each side of an
// 800 by 600 area. Only the first line of the message becomes a text, next to the title.
TEST(MenuStatus, ClampsAndSkips) {
    ui::DrawList list;
    append_menu_status(list, {0, 0, 900, 700}, "T", "line one\nline two", {1, 2, 3, 255});
    const auto texts = all<ui::TextDrawCommand>(list);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1]->text, "line one");
    EXPECT_EQ(all<ui::SpriteDrawCommand>(list)[0]->rect, (ui::DrawRect{8, 8, 784, 584}));
    ui::DrawList none;
    // Each of these draws nothing at all, not even a frame: a box too low, an empty message, and a
    // position that is not a number.
    append_menu_status(none, {0, 0, 100, 20}, "", "x", {});
    append_menu_status(none, {0, 0, 100, 100}, "", "", {});
    append_menu_status(none, {std::nan(""), 0, 100, 100}, "", "x", {});
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace quarrion::frontend
