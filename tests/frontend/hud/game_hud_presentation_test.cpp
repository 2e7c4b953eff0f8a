/*
 * Checks the HUD's draw list without a window or a renderer: a model is filled, the presentation
 * turns it into sprite and text commands for a given context, and the tests look those commands up
 * by asset or by words. Expected positions are written as sums, so each term of the layout stays
 * visible. Texts carry a literal prefix that keeps them from being translated again at draw time,
 * and the lookup adds the same prefix. Most contexts leave the measuring and translating callbacks
 * unset, which exercises the fallbacks; tests about widths supply a simple formula or a real font.
 */
#include "frontend/hud/game_hud_presentation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/localization/english_text.h"
#include "frontend/localization/localization_catalog.h"
#include "tests/frontend/hud/hud_model_fixture.h"
#include "tests/support/temp_dir.h"
#include "text/text_rasterizer.h"

namespace quarrion::frontend {
namespace {

namespace assets = game_hud_assets;

// Returns matches in draw order as pointers into the list, so the list must outlive them. Where a
// test passes a temporary list, it takes the size within the same expression and keeps no pointer.
std::vector<const ui::SpriteDrawCommand*> sprites_of(const ui::DrawList& list,
                                                     std::string_view asset) {
    std::vector<const ui::SpriteDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            if (sprite->asset == asset) found.push_back(sprite);
    return found;
}

// Matches whole texts after adding the literal prefix, so a text left as a bare key is not found.
// Words drawn with a shadow give two results, the shadow first and the text itself second, which
// is why many tests expect 2 and read the position from index 1. The pointers last as long as the
// list.
std::vector<const ui::TextDrawCommand*> texts_of(const ui::DrawList& list, std::string_view words) {
    const std::string literal = literal_text(words);
    std::vector<const ui::TextDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            if (text->text == literal) found.push_back(text);
    return found;
}

// The position of the first command of an asset or text, or the list's size.
std::size_t index_of(const ui::DrawList& list, std::string_view name) {
    const auto commands = list.commands();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&commands[i]))
            if (sprite->asset == name) return i;
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&commands[i]))
            if (text->text == literal_text(name)) return i;
    }
    return commands.size();
}

using test::full_hud_model;

// Leaves all callbacks empty, so a test that needs measured widths or translation has to add them.
// The default size is the one the expected coordinates below are worked out for.
GameHudPresentationContext context_of(int width = 1280, int height = 720) {
    GameHudPresentationContext context;
    context.extent = {width, height};
    return context;
}

TEST(GameHudPresentation, EveryTextIsDrawnAsWrittenNeverAsAKey) {
    const GameHudModel hud = full_hud_model();
    GameHudPresentationContext context = context_of();
    context.localize = [](std::string_view key) { return english_text(key); };
    const ui::DrawList list = GameHudPresentation{}.build(hud, context);
    std::size_t texts = 0;
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) {
            ++texts;
            // Searching backwards from position 0 can match at the very start and nowhere else, so
            // this is a starts-with test.
            EXPECT_EQ(text->text.rfind(literal_prefix, 0), 0U) << text->text;
            EXPECT_EQ(text->space, ui::CoordinateSpace::Window);
        } else if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
            EXPECT_EQ(sprite->space, ui::CoordinateSpace::Window) << sprite->asset;
        }
    }
    // Keeps the loop above from passing on a list that has hardly any texts to check.
    EXPECT_GT(texts, 10U);
    // The victim named like a key keeps its name: shadow and name.
    EXPECT_EQ(texts_of(list, "SCORE").size(), 2U);
}

TEST(GameHudPresentation, HiddenHudKeepsTintsAndHelp) {
    // A window without width gives an empty list, even for a full model.
    EXPECT_TRUE(GameHudPresentation{}.build(full_hud_model(), context_of(0, 720)).empty());
    GameHudModel hud = full_hud_model();
    hud.toggle_hud();
    hud.damage_tint = ui::ColorRgba8{255, 0, 0, 80};
    // With the HUD toggled off, the damage tint is the single command left.
    EXPECT_EQ(GameHudPresentation{}.build(hud, context_of()).size(), 1U);
    hud.set_help_messages({"one", "two"}, "close", 0.0);
    hud.help_reveal = 100.0;
    const ui::DrawList list = GameHudPresentation{}.build(hud, context_of());
    // The tint, the panel's background, two help lines and the close hint, in that order. The
    // background is therefore read from index 1.
    ASSERT_EQ(list.size(), 1U + 1U + 2U + 1U);
    const auto* background = std::get_if<ui::SpriteDrawCommand>(&list.commands()[1]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->asset, assets::white_pixel);
    EXPECT_EQ(background->nearest_filter, 1);
    EXPECT_EQ(background->opacity_permille, 588);
    // Fully shown (no measure, so k = 1): py is 90 and the top edge 30 - b.
    EXPECT_NEAR(background->rect.y, 30.0 - 30.166015625, 1e-9);
}

TEST(GameHudPresentation, HelpLinesShrunkToThePanelStayInsideItAtTheirDrawnPixelSize) {
    // Glyphs as wide as the whole pixel size the text is drawn at, as a font
    // rasterised at a rounded size gives them: a line 270 wide at 20 is drawn
    // at 18 (20 * 240 / 270 rounded) unless the panel accounts for it.
    GameHudPresentationContext context = context_of(800, 600);
    // Rounds the size half up to a whole pixel, then counts half of it per letter. A line of 27 at
    // 17.78 is measured at 18 and comes out 243 wide, 3 more than the panel's 240.
    context.measure_hud_text = [](std::string_view text, double size) {
        return std::floor(size + 0.5) * 0.5 * static_cast<double>(text.size());
    };
    // At size 20 these lines are 100, 270 and 400 wide against the panel's 240. The first fits as
    // it is, the second is the rounding case, and the third fits exactly at 20 * 240 / 400 = 12.
    for (const std::size_t length : {std::size_t{10}, std::size_t{27}, std::size_t{40}}) {
        GameHudModel hud;
        const std::string line(length, 'x');
        hud.set_help_messages({line}, "", 0.0);
        hud.help_reveal = 100.0;
        const ui::DrawList list = GameHudPresentation{}.build(hud, context);
        const auto background = sprites_of(list, assets::white_pixel);
        const auto drawn = texts_of(list, line);
        ASSERT_EQ(background.size(), 1U);
        ASSERT_EQ(drawn.size(), 1U);
        // The right edge is measured again at the size really drawn, because the rectangle in the
        // command could claim to fit while the glyphs do not.
        const double right = drawn[0]->rect.x + context.measure_hud_text(line, drawn[0]->size);
        EXPECT_LE(right, drawn[0]->rect.x + drawn[0]->rect.width + 1e-9) << length;
        // The text also has to leave the 20 pixel margin at the panel's right side.
        EXPECT_LE(right, background[0]->rect.x + background[0]->rect.width - 20.0 + 1e-9);
        EXPECT_LE(drawn[0]->rect.width, 0.3 * 800 + 1e-9);
    }
}

// Glyphs half as wide as the whole pixel size they are drawn at.
double half_size_glyphs(std::string_view text, double size) {
    // The layout and the assertions share this function, so a row is judged by the same widths it
    // was broken with. At 12 a letter is 6 wide, and 40 letters fill the 240 of an 800 pixel
    // window.
    return std::floor(size + 0.5) * 0.5 * static_cast<double>(text.size());
}

TEST(GameHudPresentation, AHelpLineTooLongForTheSmallestReadableSizeWrapsAtItsSpaces) {
    GameHudPresentationContext context = context_of(800, 600);
    context.measure_hud_text = half_size_glyphs;
    const std::string climb =
        "You now have the block tool and spade! Dig and build your way to the top of the tower!";
    const std::string cycle = "Use Mouse Wheel or number keys to cycle weapons.";
    GameHudModel hud;
    hud.set_help_messages({climb, cycle}, "[H] Close", 0.0);
    hud.help_reveal = 100.0;
    const std::optional<HelpPanelLayout> layout = help_panel_layout(hud, context);
    ASSERT_TRUE(layout);
    // At 20 the first line is 860 wide: the 240 of the panel would draw it
    // at 5. Broken at its spaces it takes rows of its own, the second line
    // (48 letters) too, and every row is drawn at 12 within the panel.
    EXPECT_EQ(layout->text_size, min_help_text_size);
    // With 40 letters to a row, the 86 of the first line need at least three rows and the 48 of
    // the second at least two.
    ASSERT_GT(layout->lines.size(), 2U);
    std::string joined;
    for (const std::string& row : layout->lines) {
        EXPECT_LE(half_size_glyphs(row, layout->text_size), 240.0) << row;
        // Rows must not keep the space they were broken at. That also makes the join below exact:
        // one space between rows gives back the original words.
        EXPECT_NE(row.front(), ' ');
        EXPECT_NE(row.back(), ' ');
        joined += (joined.empty() ? "" : " ") + row;
    }
    EXPECT_EQ(joined, climb + " " + cycle) << "nothing lost or reordered";
    // The panel grows a row a wrapped row, and the close hint stays below the
    // last of them.
    const double b = 30.166015625 * 0.6;
    // Two row heights and 40 pixels are added to the text rows. Five rows would give 7 * 18.1 +
    // 40, about 166.7.
    EXPECT_NEAR(layout->backdrop.height, (layout->lines.size() + 2.0) * b + 40.0, 1e-9);
    ASSERT_EQ(layout->line_boxes.size(), layout->lines.size());
    EXPECT_GE(layout->close_hint.y, layout->line_boxes.back().y + layout->line_boxes.back().height);
    EXPECT_LE(layout->close_hint.y + layout->close_hint.height,
              layout->backdrop.y + layout->backdrop.height);
    // The separately computed layout and the drawn list must agree exactly, row by row. Help rows
    // have no shadow, so each is found once.
    const ui::DrawList list = GameHudPresentation{}.build(hud, context);
    for (std::size_t i = 0; i < layout->lines.size(); ++i) {
        const auto drawn = texts_of(list, layout->lines[i]);
        ASSERT_EQ(drawn.size(), 1U) << layout->lines[i];
        EXPECT_EQ(drawn[0]->rect, layout->line_boxes[i]);
        EXPECT_EQ(drawn[0]->size, min_help_text_size);
    }

    // A line that shrinks only to 16 keeps its one row.
    const std::string short_line(30, 'x');
    hud.set_help_messages({short_line}, "", 0.0);
    const std::optional<HelpPanelLayout> kept = help_panel_layout(hud, context);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->lines, (std::vector<std::string>{short_line}));
    // Thirty letters are 300 wide at 20, and 20 * 240 / 300 = 16 is still above the smallest size,
    // so nothing is wrapped.
    EXPECT_EQ(kept->text_size, 16.0);
    // No measure: the lines as the model holds them.
    GameHudPresentationContext unmeasured = context_of(800, 600);
    // The panel is still fully revealed from above. Setting new messages does not hide it, and a
    // hidden panel would have no layout to look at.
    hud.set_help_messages({climb}, "", 0.0);
    EXPECT_EQ(help_panel_layout(hud, unmeasured)->lines, (std::vector<std::string>{climb}));
    // The messages stay set; the reveal alone decides that there is no layout.
    hud.help_reveal = 0.0;
    EXPECT_FALSE(help_panel_layout(hud, context)) << "a hidden panel has no layout";
}

TEST(GameHudPresentation, TheBigMessageKeepsItsPlaceUnlessTheHelpPanelWouldCoverIt) {
    // One screen, the help on it and how far it has slid out. The last field says whether the big
    // message must leave its usual place.
    struct Case {
        const char* name;
        int width, height;
        std::vector<std::string> help;
        double reveal;
        bool moved;
    };
    const std::string climb =
        "You now have the block tool and spade! Dig and build your way to the top of the tower!";
    // The cases cover no help, help that is set but hidden, help that is visible but clear of the
    // message, and help that would cover it. The last one is at 60 of 100, so the message has to
    // give way during the slide and not just at its end.
    const Case cases[] = {
        {"no help", 800, 600, {}, 0.0, false},
        {"the help closed and slid away", 800, 600, {climb}, 0.0, false},
        {"a one-line hint above it on a tall screen",
         1920,
         1080,
         {"Hold [C] to crouch."},
         100.0,
         false},
        {"the climbing lesson's wrapped hint", 800, 600, {climb, "Hold Left Mouse."}, 100.0, true},
        {"the same hint sliding in", 800, 600, {climb, "Hold Left Mouse."}, 60.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameHudPresentationContext context = context_of(c.width, c.height);
        context.measure_hud_text = half_size_glyphs;
        context.measure_message_text = half_size_glyphs;
        GameHudModel hud;
        hud.set_big_message("Target destroyed. 4 left.", true, 4.0);
        if (!c.help.empty()) hud.set_help_messages(c.help, "[H] Close", 0.0);
        hud.help_reveal = c.reveal;
        // This height counts from the bottom of the window. At 600 it is 480, so 120 from the top;
        // at 1080 it is 864, so 216 from the top.
        const double own = 0.8 * c.height;
        const double y = big_message_bottom_up_y(hud, context);
        const ui::DrawList list = GameHudPresentation{}.build(hud, context);
        const auto frame = sprites_of(list, assets::big_text_frame);
        const auto words = texts_of(list, "Target destroyed. 4 left.");
        ASSERT_EQ(frame.size(), 1U);
        ASSERT_EQ(words.size(), 2U) << "shadow and text";
        // Turns the bottom-up height into a window coordinate. For an unmoved message at 600 that
        // is 600 - 480 + 18.5 = 138.5. Index 1 is the text, after its shadow.
        EXPECT_NEAR(words[1]->rect.y, c.height - y + 18.5, 1e-9) << "drawn where it was placed";
        const std::optional<HelpPanelLayout> panel = help_panel_layout(hud, context);
        if (!c.moved) {
            // Exact on purpose: without a collision the message may not shift at all.
            EXPECT_EQ(y, own);
            // Two of the unmoved cases have no panel, so the clearance is checked where one
            // exists.
            if (panel) {
                EXPECT_GE(frame[0]->rect.y, panel->backdrop.y + panel->backdrop.height);
            }
            continue;
        }
        ASSERT_TRUE(panel);
        // Smaller because the height counts from the bottom.
        EXPECT_LT(y, own) << "lower on the screen";
        // Just clear of the panel: the frame starts 6 pixels below it.
        EXPECT_NEAR(frame[0]->rect.y, panel->backdrop.y + panel->backdrop.height + 6.0, 1e-9);
        EXPECT_LT(frame[0]->rect.y + frame[0]->rect.height, c.height * 0.5)
            << "still in the upper half, away from the crosshair";
    }
}

// Compares two reasons for leaving sections out. A dead player loses what belongs to the own body,
// such as crosshair, health, ammunition and jetpack, but keeps the match information. Someone who
// does not take part loses the score too, while the clock stays.
TEST(GameHudPresentation, DeathCameraAndSpectatorDropTheirSections) {
    const GameHudModel hud = full_hud_model();
    GameHudPresentationContext dead = context_of();
    dead.local_player_alive = false;
    const ui::DrawList list = GameHudPresentation{}.build(hud, dead);
    for (const std::string_view gone : {assets::target_top_left, assets::health_bar_frame,
                                        assets::ammo_frame, assets::jetpack_frame})
        EXPECT_TRUE(sprites_of(list, gone).empty()) << gone;
    // A braced list in a range-for needs one element type, so the plain path is wrapped in a view
    // to match the asset constants.
    for (const std::string_view kept :
         {assets::head_count_frame, assets::timer, assets::score_frame,
          std::string_view("png/ui/weapons/grenade.png"), assets::big_text_frame})
        EXPECT_FALSE(sprites_of(list, kept).empty()) << kept;

    GameHudPresentationContext spectator = context_of();
    spectator.local_player_participates = false;
    const ui::DrawList watching = GameHudPresentation{}.build(hud, spectator);
    EXPECT_TRUE(sprites_of(watching, assets::score_frame).empty());
    EXPECT_TRUE(texts_of(watching, "3/10").empty());
    EXPECT_FALSE(sprites_of(watching, assets::timer).empty());
}

TEST(GameHudPresentation, CrosshairHealthAndTerritoryDetails) {
    GameHudModel hud;
    hud.set_crosshair_visible(true);
    hud.set_crosshair_geometry(2.5, true);
    hud.set_health(0);
    hud.update_territory_base({9, 0, hud_layout::Team::blue, hud_layout::Team::green, 50.0});
    const ui::DrawList list = GameHudPresentation{}.build(hud, context_of());
    const auto corner = sprites_of(list, assets::target_top_left);
    ASSERT_EQ(corner.size(), 1U);
    // The corner normally starts 8 pixels left of the centre at 640, which gives 632. The spread
    // of 2.5 set above moves it by a whole 3 pixels, and the vertical position works the same way.
    EXPECT_EQ(corner[0]->rect.x, 632.0 - 3.0);
    EXPECT_EQ(corner[0]->rect.y, 352.0 - 3.0);
    EXPECT_EQ(sprites_of(list, assets::health_bar_frame).size(), 1U);
    // At zero health the frame stays and the fill is left out altogether, with no sprite of zero
    // width.
    EXPECT_TRUE(sprites_of(list, assets::health_bar).empty());
    EXPECT_EQ(sprites_of(list, "png/ui/modes/tc_text_g.png").size(), 1U);
}

TEST(GameHudPresentation, TeamProgressBackgroundNeedsBothTeamsOrTheThird) {
    // Shows just the given team entries on an otherwise empty model and counts the backgrounds.
    // The list is a temporary, so the size is taken before it is gone.
    const auto backgrounds = [](std::initializer_list<int> shown) {
        GameHudModel hud;
        for (const int index : shown)
            hud.team_progress[static_cast<std::size_t>(index)].visible = true;
        return sprites_of(GameHudPresentation{}.build(hud, context_of()), assets::head_count_frame)
            .size();
    };
    EXPECT_EQ(backgrounds({0, 1}), 1U);
    // One of the first two entries alone gets no background, whereas the third does by itself.
    EXPECT_EQ(backgrounds({1}), 0U);
    EXPECT_EQ(backgrounds({2}), 1U);
}

TEST(GameHudPresentation, KillFeedRowsOldestFirst) {
    GameHudModel hud;
    // The first row has an icon and no killer, the second a killer and no icon, so each row tests
    // the place of a missing part.
    hud.add_kill(std::nullopt, {}, "icon.png", 100.0, "first", {});
    hud.add_kill("k", {}, "", 0.0, "second", {});
    const ui::DrawList list = GameHudPresentation{}.build(hud, context_of());
    const auto icon = sprites_of(list, "icon.png");
    ASSERT_EQ(icon.size(), 1U);
    EXPECT_EQ(icon[0]->rect.x, 12.0);
    // The icon's top is 11 pixels above the text's 75, at 64.
    EXPECT_EQ(icon[0]->rect.y, 75.0 - 6.0 - 5.0);
    const auto first = texts_of(list, "first");
    ASSERT_EQ(first.size(), 2U);
    EXPECT_TRUE(first[0]->outline);
    EXPECT_EQ(first[1]->rect.y, 75.0);
    const auto second = texts_of(list, "second");
    ASSERT_EQ(second.size(), 2U);
    // The newer kill goes below the older one: 75 + 13 + 10 = 98.
    EXPECT_EQ(second[1]->rect.y, 75.0 + 13.0 + 10.0);
    // The row's left edge is at 12, as the icon showed. The one-letter killer and the gap after it
    // add 7 + 5, so the victim's name starts at 24.
    EXPECT_EQ(second[1]->rect.x, 12.0 + 7.0 + 5.0);
}

TEST(GameHudPresentation, MinimapPinsOnlyPinnedMarkersAndFullMapComesLate) {
    GameHudModel hud = full_hud_model();
    GameHudMinimapState map;
    map.visible = true;
    map.centre_x = 256;
    map.centre_y = 256;
    // The corner map reaches 64 pixels from its centre, so a marker 74 to the right lies outside
    // it. The first two markers differ in nothing but name and pinning, and the third is pinned
    // but has no valid position.
    map.markers.push_back({"pinned.png", 256 + 74, 256, 16, 0, {}, true});
    map.markers.push_back({"loose.png", 256 + 74, 256, 16, 0, {}, false});
    map.markers.push_back({"bad.png", std::nan(""), 256, 16, 0, {}, true});
    map.zones.push_back({250, 250, 262, 262, {255, 0, 0, 255}, "zone.png", 16, 1.0});
    hud.set_minimap(map);
    const ui::DrawList corner = GameHudPresentation{}.build(hud, context_of());
    const auto pinned = sprites_of(corner, "pinned.png");
    ASSERT_EQ(pinned.size(), 1U);
    // The pinned marker is centred on the map's right edge: 1137 + 128 = 1265, less half of its 16
    // pixels, gives 1257. The clip below cuts off the half that sticks out.
    EXPECT_EQ(pinned[0]->rect.x, 1280.0 - 143.0 + 128.0 - 8.0);
    ASSERT_TRUE(pinned[0]->clip);
    EXPECT_EQ(*pinned[0]->clip, (ui::DrawRect{1137.0, 15.0, 128.0, 128.0}));
    EXPECT_TRUE(sprites_of(corner, "loose.png").empty());
    // A position that is not a number drops the marker, and pinning does not bring it back.
    EXPECT_TRUE(sprites_of(corner, "bad.png").empty());
    const auto image = sprites_of(corner, "runtime/minimap");
    ASSERT_EQ(image.size(), 1U);
    // The cut-out starts 64 pixels before the centre: 256 - 64 = 192 on both axes.
    EXPECT_EQ(*image[0]->source, (ui::DrawRect{192, 192, 128, 128}));

    hud.set_full_map_visible(true);
    const ui::DrawList full = GameHudPresentation{}.build(hud, context_of());
    EXPECT_TRUE(sprites_of(full, assets::minimap_frame).empty());
    // The full map covers the whole overview, so the marker that was outside the corner map is now
    // drawn without being pinned.
    EXPECT_EQ(sprites_of(full, "loose.png").size(), 1U);
    // Commands drawn later lie on top, so the map has to come after the kill feed's name for it to
    // cover the feed.
    EXPECT_GT(index_of(full, assets::map_frame), index_of(full, "SCORE"));
    EXPECT_EQ(sprites_of(full, assets::white_pixel).size(), 18U + 1U);
}

TEST(GameHudPresentation, AwardsWaitingForTheirRevealStillTakeTheirLine) {
    GameHudModel hud;
    hud.add_score_award(10, 1);
    hud.add_score_award(5, 3);
    hud.add_score_award(3, 5);
    // One tick is too early for the later awards to be shown.
    hud.tick();
    const ui::DrawList list = GameHudPresentation{}.build(hud, context_of());
    EXPECT_EQ(texts_of(list, "Headshot").size(), 0U);
    EXPECT_EQ(texts_of(list, "Assist").size(), 0U);
    for (int i = 0; i < 45; ++i)
        hud.tick();
    const ui::DrawList later = GameHudPresentation{}.build(hud, context_of());
    const auto assist = texts_of(later, "Assist");
    ASSERT_EQ(assist.size(), 2U);
    // The third award stands two steps of 27 below the first, at 254 from the bottom and so 466
    // from the top. It keeps that line however far the earlier awards have got.
    EXPECT_EQ(assist[1]->rect.y, 720.0 - (360.0 - 20.0 - 32.0 - 27.0 - 27.0));
    // The total adds all three awards: 10 + 5 + 3 = 18.
    EXPECT_EQ(texts_of(later, "+18").size(), 2U);
}

TEST(GameHudPresentation, RespawnTemplateIsFilledOnceAndNeverLookedUpAgain) {
    GameHudModel hud;
    hud.set_respawn_time(7);
    GameHudPresentationContext context = context_of();
    context.localize = [](std::string_view key) {
        // Answers one key with a template and returns every other key unchanged, so the wording
        // checked below can have come from this callback alone.
        return key == "RESPAWNING_IN" ? std::string("Back in {0}") : std::string(key);
    };
    const ui::DrawList list = GameHudPresentation{}.build(hud, context);
    EXPECT_EQ(texts_of(list, "Back in 7").size(), 2U);
    // 255 is a special value that means no respawn, not a number of seconds. With no translating
    // callback set, the English wording is used.
    hud.set_respawn_time(255);
    EXPECT_EQ(texts_of(GameHudPresentation{}.build(hud, context_of()), "No respawns!").size(), 2U);
}

TEST(GameHudPresentation, HostileNumbersStayInRange) {
    GameHudModel hud;
    GameHudTeamProgressUpdate update{hud_layout::Team::blue, true,  true, true, false,
                                     std::nan(""),           1e300, {}};
    hud.update_team_progress(update);
    update.team = hud_layout::Team::green;
    update.max_value = -std::numeric_limits<double>::infinity();
    update.value = 1.0;
    hud.update_team_progress(update);
    hud.set_match_clock(std::numeric_limits<double>::max(), true,
                        hud_layout::TimerPlacement::top_right, true);
    const ui::DrawList list = GameHudPresentation{}.build(hud, context_of());
    // The clock is held at the largest double below 2^63, 9223372036854774784 seconds. Taken
    // modulo an hour that leaves 784 seconds, shown as 13:04.
    EXPECT_FALSE(texts_of(list, "13:04").empty());
    // Minus infinity is held at the same magnitude with a minus sign. The value of 1 is then
    // limited to that maximum, so both numbers read the same.
    EXPECT_FALSE(texts_of(list, "-9223372036854774784/-9223372036854774784").empty());
}

// Counter widths measured with a real rasterizer: DejaVu under the HUD font's name.
struct RealHudFont {
    // Copies the font under the path the HUD asks for and measures by rasterizing. The callback
    // keeps a pointer to this object, which therefore has to stay where it was built. The system
    // font must be installed, since copying a file that is not there throws.
    RealHudFont() {
        std::filesystem::create_directories(dir / "fonts");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                                   dir / std::string(assets::hud_font));
        text::TextRasterizerConfig config;
        config.asset_root = dir.path();
        config.font_asset = std::string(assets::hud_font);
        font = std::make_unique<text::TextRasterizer>(config);
        context.measure_hud_text = [this](std::string_view words, double size) {
            text::TextRasterRequest request;
            request.text = std::string(words);
            // The request takes an unsigned height, so the size is rounded and held at 1 or more;
            // a negative one would turn into a huge number.
            request.pixel_height = static_cast<std::uint32_t>(std::max(1L, std::lround(size)));
            const text::TextRasterResult result = font->rasterize(request);
            // A text that cannot be rasterized counts as zero wide, so a test should check for a
            // real width before relying on one.
            return result.raster ? static_cast<double>(result.raster->metrics.advance_width) : 0.0;
        };
    }
    const testing::TempDir dir;
    std::unique_ptr<text::TextRasterizer> font;
    GameHudPresentationContext context = context_of();
};

TEST(GameHudPresentation, CounterTextIsCentredWithMeasuredWidths) {
    const RealHudFont real;
    ASSERT_TRUE(real.font->ready()) << real.font->initialization_error();
    const GameHudPresentationContext& context = real.context;
    GameHudModel hud;
    hud.set_ammo_state("png/ui/weapons/rifle.png", 30, 90, true);
    const ui::DrawList list = GameHudPresentation{}.build(hud, context);
    const auto count = texts_of(list, "30");
    const auto reserve = texts_of(list, "/ 90");
    ASSERT_EQ(count.size(), 1U);
    ASSERT_EQ(reserve.size(), 1U);
    const double w1 = context.measure_hud_text("30", 26.0);
    const double w2 = context.measure_hud_text("/ 90", 18.0);
    // Rules out the zero of a failed measurement, with which the comparisons below would prove
    // little.
    EXPECT_GT(w1, 20.0);
    EXPECT_EQ(count[0]->rect.width, w1);
    EXPECT_EQ(reserve[0]->rect.width, w2);
    // Count, gap and reserve are centred as one block around x = 1217, whatever the measured
    // widths are.
    EXPECT_NEAR(count[0]->rect.x + (w1 + w2 + 2.0) * 0.5, 1280.0 - 80.0 + 17.0, 1e-9);
    EXPECT_EQ(reserve[0]->rect.x, count[0]->rect.x + w1 + 2.0);
    EXPECT_EQ(count[0]->color, hud_layout::enough_ammo_color);
}

// The map builder's 5000 of 10000 blocks, and as many rounds: too wide to be
// centred on the anchor without running off the window, they end inside
// their panels.
TEST(GameHudPresentation, ALongCountEndsInsideItsPanel) {
    const RealHudFont real;
    ASSERT_TRUE(real.font->ready()) << real.font->initialization_error();
    GameHudModel hud;
    hud.set_block_state("png/ui/weapons/block.png", 5000, 10000, true);
    hud.set_ammo_state("png/ui/weapons/rifle.png", 5000, 10000, true);
    const ui::DrawList list = GameHudPresentation{}.build(hud, real.context);
    // Both counters show the same numbers, so each text is found twice. The two lists are in draw
    // order, which lets one index pair a count with its own capacity.
    const auto counts = texts_of(list, "5000");
    const auto capacities = texts_of(list, "/ 10000");
    ASSERT_EQ(counts.size(), 2U);
    ASSERT_EQ(capacities.size(), 2U);
    const hud_layout::RectF panel = hud_layout::blocks_panel(real.context.extent);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(capacities[i]->rect.x, counts[i]->rect.x + counts[i]->rect.width + 2.0);
        // Together with the next check this puts the right end between 6 and 7 pixels inside the
        // panel's border. Both counters are held to the same border.
        EXPECT_LE(capacities[i]->rect.x + capacities[i]->rect.width, panel.x + panel.width - 6.0);
        EXPECT_GT(capacities[i]->rect.x + capacities[i]->rect.width, panel.x + panel.width - 7.0)
            << "the text ends at the panel's border, no further in than it must";
    }
}

TEST(GameHudPresentation, HudScaleAndCanvas) {
    // A setting of 0 picks the scale from the window's height. Other settings are kept within 1 to
    // 4, and one that is not a number falls back to 1.
    EXPECT_EQ(retail_hud_scale(0.0, 2200), 2.0);
    EXPECT_EQ(retail_hud_scale(0.0, 720), 1.0);
    EXPECT_EQ(retail_hud_scale(9.0, 720), 4.0);
    EXPECT_EQ(retail_hud_scale(0.5, 720), 1.0);
    EXPECT_EQ(retail_hud_scale(std::nan(""), 720), 1.0);
    // Half of 1441 is 720.5, and the canvas rounds up to 721. The next line shows that a tiny
    // window never shrinks to nothing: a quarter pixel becomes 1.
    EXPECT_EQ(hud_canvas_extent({2560, 1441}, 2.0), (ui::PixelExtent{1280, 721}));
    EXPECT_EQ(hud_canvas_extent({1, 1}, 4.0), (ui::PixelExtent{1, 1}));
    EXPECT_EQ(hud_canvas_extent({1280, 720}, 1.0), (ui::PixelExtent{1280, 720}));
}

// A player named like a key keeps the name through the draw-time lookup of a
// real catalogue, while the HUD's own keys are translated when built.
TEST(GameHudPresentation, CatalogueTranslatesKeysButNeverPlayerNames) {
    const testing::TempDir dir;
    dir.write("localization.json",
              R"({"schema_version": 1, "locales": {"en": {"strings": {)"
              R"("SCORE": "Punkte", "KILLM": "{0} in Folge", "TDM_Kill": "Abschuss"}}}})");
    LocalizationCatalog catalog(dir / "localization.json");
    ASSERT_TRUE(catalog.load()) << catalog.last_error();
    GameHudModel hud;
    hud.set_player_score(3, true);
    hud.add_kill("SCORE", {}, "", 0.0, "TDM_Kill", {});
    hud.add_score_award(10, 1);
    GameHudPresentationContext context = context_of();
    // The callback refers to the catalogue without copying it, so the catalogue must stay alive
    // while the list is built.
    context.localize = [&catalog](std::string_view key) { return localized_text(catalog, key); };
    const ui::DrawList list = GameHudPresentation{}.build(hud, context);
    // Repeats the lookup that happens at draw time. Texts with the literal prefix come out as
    // written, even when their words are also keys in the catalogue.
    std::vector<std::string> shown;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            shown.push_back(localized_text(catalog, text->text));
    const auto count = [&](std::string_view words) {
        return std::count(shown.begin(), shown.end(), words);
    };
    EXPECT_EQ(count("Punkte: 3"), 1);
    EXPECT_EQ(count("SCORE"), 2);     // the killer's name, shadow and text
    EXPECT_EQ(count("TDM_Kill"), 2);  // the victim's name
    EXPECT_EQ(count("Abschuss"), 2);  // the award's reason key
    // The killer's name is a key with this translation, so a single hit would mean that a player's
    // name had been translated.
    EXPECT_EQ(count("Punkte"), 0);
}

}  // namespace
}  // namespace quarrion::frontend
