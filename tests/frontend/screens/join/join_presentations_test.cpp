// The join screens' draw lists: the join menu, connect by address, the
// server browser with its table, and the custom-match screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "frontend/localization/english_text.h"
#include "frontend/screens/join/custom_match_menu_model.h"
#include "frontend/screens/join/custom_match_presentation.h"
#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/join/server_browser_presentation.h"

namespace quarrion::frontend {
namespace {

// Collects the text commands in draw order. The pointers lead into the list's own commands, so the
// list must outlive the result and stay unchanged while it is used.
std::vector<const ui::TextDrawCommand*> join_texts(const ui::DrawList& list) {
    std::vector<const ui::TextDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) found.push_back(text);
    return found;
}

// Matches the whole asset path and keeps draw order, which lets a test pick a piece by its
// position among sprites that share one picture, such as the caret after the border and fill. The
// pointers live as long as the list.
std::vector<const ui::SpriteDrawCommand*> join_sprites(const ui::DrawList& list,
                                                       std::string_view asset) {
    std::vector<const ui::SpriteDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            sprite && sprite->asset == asset)
            found.push_back(sprite);
    return found;
}

// Finds the first text whose rectangle equals the given one exactly, with no tolerance, so a label
// that moves by one unit counts as absent. Null is a useful answer here: tests take it as proof
// that nothing is drawn at that place.
const ui::TextDrawCommand* join_text_at(const ui::DrawList& list, ui::DrawRect rect) {
    for (const ui::TextDrawCommand* text : join_texts(list))
        if (text->rect == rect) return text;
    return nullptr;
}

// Fills in a plausible row that is neither empty nor full. The host is the same for all rows made
// here, so callers must give different ports when they want different servers.
ServerBrowserEntry browser_row(std::string name, std::uint16_t port) {
    ServerBrowserEntry entry;
    entry.name = std::move(name);
    entry.host = "127.0.0.1";
    entry.port = port;
    entry.map = "Harbor";
    entry.mode_title = "TDM_TITLE";
    entry.players = 4;
    entry.max_players = 16;
    return entry;
}

// Row i is called "server i" and has port 1 + i, so ports start above zero and tell the rows
// apart. A test can then read the scroll position from the name shown in the first row.
ServerBrowserModel browser_of(std::size_t rows) {
    ServerBrowserModel model;
    std::vector<ServerBrowserEntry> entries;
    for (std::size_t i = 0; i < rows; ++i)
        entries.push_back(
            browser_row("server " + std::to_string(i), static_cast<std::uint16_t>(1 + i)));
    model.replace_servers(entries);
    return model;
}

// Gives a context that passes the checks with only the window set; tests change the one field they
// are about and leave the rest at their defaults.
ServerBrowserPresentationContext browser_frame_context() {
    ServerBrowserPresentationContext context;
    context.window = {800, 600};
    return context;
}

TEST(JoinPresentations, ContextsAreCheckedBeforeAnythingIsBuilt) {
    const JoinMatchMenuModel join;
    const DirectConnectMenuModel address;
    const ServerBrowserModel browser;
    const CustomMatchMenuModel custom;
    struct Case {
        ui::PixelExtent window;
        std::uint16_t opacity;
        const char* join_message;  // null: accepted
        const char* custom_message;
    };
    const char* extent = "join-match presentation requires a valid window extent";
    const char* opacity = "join-match background opacity exceeds one";
    const char* custom_bad = "invalid Custom Match presentation context";
    // Opacity counts in thousandths, so 1000 is the largest accepted value and 1001 the first
    // refused. The third case breaks both rules at once and expects the extent message, which
    // fixes the order of the checks: window before opacity. The custom-match screen has one
    // message for either fault.
    const Case cases[] = {{{800, 600}, 1000, nullptr, nullptr},
                          {{800, 600}, 1001, opacity, custom_bad},
                          {{0, 600}, 5000, extent, custom_bad},
                          {{800, -1}, 1000, extent, custom_bad},
                          {{0, 0}, 1000, extent, custom_bad}};
    for (const Case& c : cases) {
        // Turns a build into its error text, with an empty string for a build that is accepted.
        // Expected null messages are mapped to the same empty string, so one comparison serves
        // both outcomes. An exception of another type is not caught here and fails the test.
        const auto message = [](auto build) -> std::string {
            try {
                build();
            } catch (const std::invalid_argument& e) {
                return e.what();
            }
            return {};
        };
        const std::string expected = c.join_message ? c.join_message : "";
        EXPECT_EQ(message([&] {
                      JoinMatchPresentation().build(join, {c.window, c.opacity});
                  }),
                  expected);
        EXPECT_EQ(message([&] {
                      DirectConnectPresentation().build(address, {c.window, c.opacity});
                  }),
                  expected);
        ServerBrowserPresentationContext context = browser_frame_context();
        context.window = c.window;
        context.background_opacity = c.opacity;
        EXPECT_EQ(message([&] { ServerBrowserPresentation().build(browser, context); }), expected);
        EXPECT_EQ(message([&] {
                      CustomMatchPresentation().build(custom, {c.window, c.opacity});
                  }),
                  c.custom_message ? c.custom_message : "");
    }
    ServerBrowserPresentationContext no_rows = browser_frame_context();
    no_rows.visible_row_capacity = 0;
    // EXPECT_THROW sees only the type of an exception, so the inner handler compares the message
    // first and then throws again for the outer check.
    EXPECT_THROW(
        {
            try {
                ServerBrowserPresentation().build(browser, no_rows);
            } catch (const std::invalid_argument& e) {
                EXPECT_STREQ(e.what(), "server browser must expose at least one visible row");
                throw;
            }
        },
        std::invalid_argument);
}

TEST(JoinPresentations, TheJoinMenuDrawsItsButtonsInTheirLooks) {
    JoinMatchMenuModel model;
    const ui::DrawList list = JoinMatchPresentation().build(model, {{1920, 1080}, 1000});
    ASSERT_EQ(list.size(), 18U);
    const auto& backdrop = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
    EXPECT_EQ(backdrop.asset, "png/ui/ugc_splash.png");
    EXPECT_EQ(backdrop.space, ui::CoordinateSpace::Window);
    // The backdrop keeps a 4:3 shape and covers the whole width: 1920 * 3 / 4 = 1440 high, centred
    // at (1080 - 1440) / 2 = -180, so 180 pixels are cut at the top and at the bottom.
    EXPECT_EQ(backdrop.rect, (ui::DrawRect{0, -180, 1920, 1440}));
    const ui::TextDrawCommand* browser = join_text_at(list, {283, 170, 234, 50});
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->text, "SERVER_BROWSER");

    // Pressed: the label moves 2 down, the pieces stay; disabled: dimmed.
    model.pointer_press(ui::Point{300 * 8, 190 * 8});
    // The layer is built from the model alone, without a window extent, so its rectangles can be
    // compared with fixed numbers. The press above is given in eighths of these units: (300, 190)
    // lies inside the label, which spans 283 to 517 across and 170 to 220 down.
    const ui::DrawList pressed = JoinMatchPresentation().build_layer(model);
    EXPECT_TRUE(join_text_at(pressed, {283, 172, 234, 50}));
    EXPECT_EQ(join_sprites(pressed, "png/ui/common_elements/buttons/button_large_press_left.png")
                  .front()
                  ->rect,
              (ui::DrawRect{269, 166, 37, 58}));
    // The press is ended before the routes are disabled, so that the pressed look and the disabled
    // look are checked apart from each other.
    model.pointer_release(std::nullopt);
    model.set_online_routes_enabled(false);
    const ui::DrawList disabled = JoinMatchPresentation().build_layer(model);
    for (const auto* piece :
         join_sprites(disabled, "png/ui/common_elements/buttons/button_large_left.png"))
        EXPECT_EQ(piece->brightness_permille, 700);
    const ui::TextDrawCommand* back = join_text_at(disabled, {278, 542, 78, 26});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->brightness_permille, 700) << "a focused back item is dimmed";
}

TEST(JoinPresentations, TheAddressBoxShowsTheTailCaretAndMessage) {
    struct Case {
        std::string typed;
        std::optional<double> caret_x;
        std::string shown;
    };
    const std::string thirty(30, '7');
    // The box shows at most the last 23 characters: thirty sevens lose their first 7. Both long
    // cases put the caret at 516.75 though the characters differ, so its place follows from the
    // number shown and not from the width of the letters. It stays inside the box, which ends at
    // 280 + 244 = 524. With nothing typed a hint takes the place of the text and there is no
    // caret.
    const Case cases[] = {{"", std::nullopt, "IP:PORT OR HOSTNAME"},
                          {std::string(23, 'a'), 516.75, literal_text(std::string(23, 'a'))},
                          {thirty, 516.75, literal_text(thirty.substr(7))}};
    for (const Case& c : cases) {
        DirectConnectMenuModel model;
        model.append_text(c.typed);
        const ui::DrawList list = DirectConnectPresentation().build_layer(model);
        const ui::TextDrawCommand* shown = join_text_at(list, {280, 205, 244, 44});
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->text, c.shown);
        // The same white picture serves for the border, the fill and the caret, drawn in that
        // order. This is why the count tells whether there is a caret and index 2 is the caret
        // itself.
        const auto carets = join_sprites(list, "png/high/white.png");
        // Border, fill and the caret when there is text.
        ASSERT_EQ(carets.size(), c.caret_x ? 3U : 2U) << c.typed;
        if (c.caret_x) {
            EXPECT_EQ(carets[2]->rect.x, *c.caret_x);
        }
        // With nothing typed, CONNECT and FAVORITE cannot act, and the
        // message line says why.
        const ui::TextDrawCommand* reason = join_text_at(list, {249, 352, 302, 28});
        EXPECT_EQ(reason != nullptr, c.typed.empty()) << c.typed;
        if (reason) EXPECT_NE(reason->text.find("Type an address"), std::string::npos);
    }
    DirectConnectMenuModel model;
    // An address is typed first, because an empty box would fill the message line with its own
    // reason. The error is then set while the notice is still there, and the line must turn to the
    // error colour.
    model.append_text("127.0.0.1");
    model.set_notice("Added to Favorites");
    const ui::DrawList with_notice = DirectConnectPresentation().build_layer(model);
    const ui::TextDrawCommand* notice = join_text_at(with_notice, {249, 352, 302, 28});
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->color, (ui::ColorRgba8{188, 231, 116, 255}));
    model.set_error("Port must be between 1 and 65535");
    const ui::DrawList with_error = DirectConnectPresentation().build_layer(model);
    const ui::TextDrawCommand* error = join_text_at(with_error, {249, 352, 302, 28});
    ASSERT_TRUE(error);
    EXPECT_EQ(error->color, (ui::ColorRgba8{255, 130, 100, 255}));
}

// The table's player column: people first, then the others.
TEST(JoinPresentations, PlayerTextCountsPeopleAndOthers) {
    struct Case {
        std::uint16_t players, humans, max;
        const char* text;
    };
    // The figure before the slash is people and the one after the plus is the remainder: 12
    // players with 9 people leave 3. In the second case there are more people than players, so
    // people are held to 5 and no remainder is shown; an unsigned 5 - 8 would otherwise wrap to a
    // huge number.
    const Case cases[] = {
        {12, 9, 32, "9/32 +3"}, {5, 8, 16, "5/16"}, {5, 0, 16, "0/16 +5"}, {0, 0, 0, "0/0"}};
    for (const Case& c : cases)
        EXPECT_EQ(server_browser_player_text(c.players, c.humans, c.max), c.text);
}

// Outside texts are drawn as typed: a name that is a key and a name with a
// line feed both come out as one line of literal text.
TEST(JoinPresentations, ServerNamesAndMapsAreDrawnAsTyped) {
    ServerBrowserModel model;
    ServerBrowserEntry quit = browser_row("QUIT", 1);
    quit.map = "CONNECT";
    ServerBrowserEntry broken = browser_row("a\nb", 2);
    model.replace_servers({quit, broken});
    // The map's name appears for the selected server only, so a row has to be chosen before the
    // map text can be looked for.
    model.select_visible_row(0);
    const ui::DrawList list = ServerBrowserPresentation().build(model, browser_frame_context());
    std::vector<std::string> shown;
    for (const ui::TextDrawCommand* text : join_texts(list))
        shown.push_back(text->text);
    // Compares whole texts, so "LITERAL|QUIT" does not count as "QUIT". The two absences below
    // therefore mean something: a bare "QUIT" would be looked up as a key, and a raw line feed
    // would break the row.
    const auto has = [&](const std::string& text) {
        return std::find(shown.begin(), shown.end(), text) != shown.end();
    };
    EXPECT_TRUE(has("LITERAL|QUIT"));
    EXPECT_TRUE(has("LITERAL|a b"));
    EXPECT_TRUE(has("LITERAL|CONNECT")) << "the selected server's map";
    EXPECT_FALSE(has("QUIT"));
    EXPECT_FALSE(has("a\nb"));
}

TEST(JoinPresentations, TheTableHoversHighlightsAndScrolls) {
    const ServerBrowserModel model = browser_of(20);
    struct Case {
        const char* what;
        std::optional<ui::Point> pointer;
        std::size_t first;
        std::optional<double> hover_y;  // the faint highlight's top
    };
    // The table covers x from 69 up to 517 and y from 191 up to 191 + 15 * 18 = 461, with both far
    // edges left out. So y 460 gives (460 - 191) / 18 = 14, the last row, and 461 gives none. In
    // the scrolled case the pointer sits on the first corner, which is inside, and the highlight
    // stays at 191 because it follows the place on screen and not the server's index.
    const Case cases[] = {
        {"y 460 is row first + 14", ui::Point{100, 460}, 0, 191 + 14 * 18},
        {"y 461 is no row", ui::Point{100, 461}, 0, std::nullopt},
        {"x 517 is past the table", ui::Point{517, 200}, 0, std::nullopt},
        {"scrolled", ui::Point{69, 191}, 5, 191},
        {"no pointer", std::nullopt, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        ServerBrowserPresentationContext context = browser_frame_context();
        context.pointer = c.pointer;
        context.first_visible_row = c.first;
        const ui::DrawList list = ServerBrowserPresentation().build_layer(model, context);
        std::vector<const ui::SpriteDrawCommand*> highlights;
        // The white picture is used for other things too, so the full table width of 448 picks out
        // the highlights. Nothing is selected in this model, which leaves the hover highlight as
        // the only one that can appear.
        for (const auto* white : join_sprites(list, "png/high/white.png"))
            if (white->rect.width == 448) highlights.push_back(white);
        ASSERT_EQ(highlights.size(), c.hover_y ? 1U : 0U) << c.what;
        if (c.hover_y) {
            EXPECT_EQ(highlights[0]->rect.y, *c.hover_y) << c.what;
            EXPECT_EQ(highlights[0]->opacity_permille, 196) << c.what;
        }
        const ui::TextDrawCommand* first_name = join_text_at(list, {69, 191, 99, 18});
        ASSERT_TRUE(first_name) << c.what;
        EXPECT_EQ(first_name->text, literal_text("server " + std::to_string(c.first)));
        // A server's name is cut with an ellipsis; the figures are squeezed.
        EXPECT_EQ(first_name->fit, ui::TextFit::Ellipsis);
        const ui::TextDrawCommand* first_players = join_text_at(list, {172, 191, 64, 18});
        ASSERT_TRUE(first_players) << c.what;
        EXPECT_EQ(first_players->fit, ui::TextFit::ScaleToWidth);
        const auto thumb =
            join_sprites(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png");
        ASSERT_EQ(thumb.size(), 1U);
        // Twenty rows in a page of fifteen leave 5 steps of scrolling, and the thumb travels 204
        // units over them. At first row 0 its top is at 182, at first row 5 it is at 182 + 204 =
        // 386.
        EXPECT_EQ(thumb[0]->rect.y, 182 + 204.0 * static_cast<double>(c.first) / 5) << c.what;
    }

    // A window past the end shows the last one; the down button is dimmed.
    ServerBrowserPresentationContext beyond = browser_frame_context();
    // The first row is held to 20 - 15 = 5, so "server 5" stands at the top and the page is still
    // full. No row is lost past the end.
    beyond.first_visible_row = 99;
    const ui::DrawList last = ServerBrowserPresentation().build_layer(model, beyond);
    EXPECT_TRUE(join_text_at(last, {69, 191, 99, 18}));
    EXPECT_EQ(join_text_at(last, {69, 191, 99, 18})->text, literal_text("server 5"));
    const auto down =
        join_sprites(last, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png");
    ASSERT_EQ(down.size(), 1U);
    EXPECT_EQ(down[0]->brightness_permille, 700);
}

TEST(JoinPresentations, SelectionMarksAndTheMapPanel) {
    ServerBrowserModel model = browser_of(3);
    ServerBrowserPresentationContext context = browser_frame_context();
    const ui::DrawList none = ServerBrowserPresentation().build_layer(model, context);
    // Rectangles are compared exactly, so the left edge is written as its full sum, 438.36, and
    // not as a rounded figure.
    const auto favourite_button = join_text_at(none, {417 + 14 + 7.36, 474, 85, 22});
    ASSERT_TRUE(favourite_button);
    EXPECT_EQ(favourite_button->brightness_permille, 700) << "FAVORITE waits for a selection";
    EXPECT_TRUE(join_sprites(none, "png/ui/server select/map_placeholder.png").empty());

    // The rows are copied out, changed and handed back, since replace_servers is what puts them
    // into the model. The selection is made after that, on the new rows.
    std::vector<ServerBrowserEntry> entries(model.servers().begin(), model.servers().end());
    entries[1].favourite = true;
    entries[1].password_required = true;
    entries[1].joinable = false;
    model.replace_servers(entries);
    model.select_visible_row(1);
    context.map_preview = "png/ui/game_loading/map_previews/harbor.png";
    const ui::DrawList chosen = ServerBrowserPresentation().build_layer(model, context);
    const auto map = join_sprites(chosen, context.map_preview);
    ASSERT_EQ(map.size(), 1U);
    EXPECT_EQ(map[0]->rotation_degrees, 90);
    EXPECT_FALSE(join_text_at(chosen, {557, 451, 162, 46})) << "CONNECT waits for a joinable row";
    // The selected row: highlight, then the star, then the four lock pieces.
    std::vector<std::string> order;
    // Row 1 lies at y 191 + 18 = 209 up to 227. The five widths left out belong to other sprites
    // in that band, so what remains is the row's marks in draw order. The selected highlight
    // shares its picture with the lock pieces and is recognised by its opacity of 392, twice the
    // 196 of a hover.
    for (const ui::DrawCommand& command : chosen.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
            sprite && sprite->rect.y >= 209 && sprite->rect.y < 227 && sprite->rect.x >= 69 &&
            sprite->rect.x < 517 && sprite->rect.width != 102 && sprite->rect.width != 67 &&
            sprite->rect.width != 99 && sprite->rect.width != 131 && sprite->rect.width != 44)
            order.push_back(sprite->asset + (sprite->opacity_permille == 392 ? " selected" : ""));
    EXPECT_EQ(order, (std::vector<std::string>{"png/high/white.png selected",
                                               "png/ui/server select/favourite_star.png",
                                               "png/high/white.png", "png/high/white.png",
                                               "png/high/white.png", "png/high/white.png"}));
}

// A full page fits the list's first reservation.
TEST(JoinPresentations, AFullPageOfMarkedRowsFitsTheReservation) {
    ServerBrowserModel model;
    std::vector<ServerBrowserEntry> entries;
    // Each row carries both a star and a lock, which is the most marks a row can show in these
    // tests. The ports run from 1 to 15 and keep the fifteen rows apart.
    for (std::uint16_t i = 1; i <= 15; ++i) {
        ServerBrowserEntry entry = browser_row("s", i);
        entry.favourite = entry.password_required = true;
        entries.push_back(entry);
    }
    model.replace_servers(entries);
    model.select_visible_row(3);
    ServerBrowserPresentationContext context = browser_frame_context();
    context.status_text = "GETTING_SERVER_LIST";
    // The pointer falls on row (200 - 191) / 18 = 0 while row 3 is selected, so the page holds a
    // hover highlight and a selection highlight at once.
    context.pointer = ui::Point{100, 200};
    const ui::DrawList layer = ServerBrowserPresentation().build_layer(model, context);
    // For fifteen rows the bounds come to 6 * 15 + 60 = 150 and 16 * 15 + 60 = 300 commands. The
    // lower one proves that the page is busy enough for the upper one to be a real test.
    EXPECT_GT(layer.size(), 6U * 15 + 60) << "what the rows emit beyond the old reservation";
    EXPECT_LE(layer.size(), 16U * 15 + 60);
}

TEST(JoinPresentations, TheCustomMatchScreenShowsItsStateAndLobbies) {
    CustomMatchMenuModel model;
    const ui::DrawList offline = CustomMatchPresentation().build(model, {{1920, 1080}, 1000});
    const auto& backdrop = std::get<ui::SpriteDrawCommand>(offline.commands()[0]);
    EXPECT_EQ(backdrop.rect, (ui::DrawRect{0, -180, 1920, 1440}));
    const ui::TextDrawCommand* status = join_text_at(offline, {76, 195, 300, 70});
    ASSERT_TRUE(status);
    EXPECT_EQ(status->text, "MATCHMAKING_OFFLINE");
    const ui::TextDrawCommand* details = join_text_at(offline, {421, 195, 300, 70});
    ASSERT_TRUE(details);
    EXPECT_EQ(details->text, "SELECT_MATCH_LOBBY");
    for (const auto* piece :
         join_sprites(offline, "png/ui/common_elements/buttons/button_large_left.png"))
        EXPECT_EQ(piece->brightness_permille, 700) << "Join is disabled";
    ASSERT_TRUE(join_text_at(offline, {419, 460, 304, 42}));
    // Full brightness here, beside the dimmed Join button, shows that being offline does not
    // disable everything on the screen.
    EXPECT_EQ(join_text_at(offline, {419, 460, 304, 42})->brightness_permille, 1000);

    // The network has to be available before a refresh is asked for, and the refresh has to be
    // accepted before its result is delivered; both steps are asserted, since the list below
    // depends on them.
    model.set_network_available(true);
    ASSERT_TRUE(model.request_refresh());
    std::vector<CustomMatchLobbyRecord> lobbies;
    for (int i = 0; i < 20; ++i) {
        CustomMatchLobbyRecord lobby;
        lobby.id = "lobby" + std::to_string(i);
        // Lobbies 7 and 8 are the first two rows after the scroll. One has a single friend and the
        // other twelve, for the singular and plural wording, and lobby 8 bears a title that is
        // also a text key, to show that it is drawn as typed.
        lobby.title = i == 8 ? "QUIT" : "Squad " + std::to_string(i);
        lobby.players = 3;
        lobby.capacity = 8;
        lobby.friends = static_cast<std::uint16_t>(i == 7 ? 1 : i == 8 ? 12 : 0);
        lobby.joinable = true;
        for (int line = 0; line < 6; ++line)
            lobby.game_info.push_back("info " + std::to_string(line));
        for (int line = 0; line < 8; ++line)
            lobby.game_rules.push_back("rule " + std::to_string(line));
        lobbies.push_back(lobby);
    }
    ASSERT_TRUE(model.complete_refresh(lobbies, true));
    model.scroll_rows(7);
    const ui::DrawList listed = CustomMatchPresentation().build_layer(model);
    std::vector<std::string> row_texts;
    for (const ui::TextDrawCommand* text : join_texts(listed))
        if (text->rect.y >= 155 &&
            (text->rect.x == 80 || text->rect.x == 241 || text->rect.x == 346))
            row_texts.push_back(text->text);
    ASSERT_GE(row_texts.size(), 5U);
    EXPECT_EQ(row_texts[0], literal_text("Squad 7"));
    EXPECT_EQ(row_texts[1], literal_text("(1 FRIEND)"));
    EXPECT_EQ(row_texts[2], "3/8");
    EXPECT_EQ(row_texts[3], literal_text("QUIT"));
    EXPECT_EQ(row_texts[4], literal_text("(12 FRIENDS)"));
    EXPECT_TRUE(join_sprites(listed, "png/ui/common_elements/buttons/highlight_line.png").empty())
        << "the selected first lobby is scrolled out of view";
    // The first lobby's details: heading, 6 lines, heading, 3 lines.
    std::size_t detail_rows = 0;
    for (const ui::TextDrawCommand* text : join_texts(listed))
        if (text->rect.x == 425 && text->rect.y >= 155) ++detail_rows;
    // One heading, 6 info lines, another heading and 3 rules make 11. The lobby has 8 rules, so
    // the last 5 are cut where the panel ends.
    EXPECT_EQ(detail_rows, 11U);
}

TEST(JoinPresentations, AssetListsHoldTheirRecords) {
    const auto join = join_match_assets::required();
    ASSERT_EQ(join.size(), 38U);
    // Records are looked up by index, so their order is fixed as well as their number; inserting
    // one in the middle shifts the later ones and fails here.
    EXPECT_EQ(join[18].path, join_match_assets::favourite_star_button);
    EXPECT_EQ(join[13].hint_scale, 0.64);
    EXPECT_EQ(join[22].filter, 2);
    // Two calls give the same address, so the list is kept in lasting storage and not built anew,
    // and a caller may hold on to it.
    EXPECT_EQ(join.data(), join_match_assets::required().data());
    const auto custom = custom_match_assets::required();
    ASSERT_EQ(custom.size(), 26U);
    EXPECT_EQ(custom[9].path, "png/high/white.png");
    EXPECT_EQ(custom[22].path, "fonts/Harrow.ttf");
}

}  // namespace
}  // namespace quarrion::frontend
