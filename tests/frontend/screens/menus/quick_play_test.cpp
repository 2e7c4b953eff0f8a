// Quick play's filing, its seeded server choice and its presentation.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <variant>

#include "frontend/screens/menus/quick_play_menu_model.h"
#include "frontend/screens/menus/quick_play_presentation.h"
#include "tests/frontend/screens/draw_list_probe.h"

namespace quarrion::frontend {
namespace {
namespace quick_play_test {

using test::sprites_of;
using test::texts_of;

// The defaults describe an answer that can be filed: 5 of 16 players, a host, a port and a latency
// in seconds, so 0.030 is 30 ms. Each test then spoils or varies one field at a time.
QuickPlayServerResponse answer(std::string mode, std::string map, std::uint16_t players = 5,
                               double latency = 0.030, std::string host = "10.0.0.5") {
    QuickPlayServerResponse response;
    response.host = std::move(host);
    response.port = 27015;
    response.mode = std::move(mode);
    response.map = std::move(map);
    response.players = players;
    response.max_players = 16;
    response.latency = latency;
    return response;
}

// A model with a running search. The network has to be marked available before begin_search, whose
// result is dereferenced unchecked, and the intent is kept because accept_public_server and
// finish_search both ask which search they belong to.
struct Searching {
    QuickPlayMenuModel model;
    QuickPlaySearchIntent intent;
    Searching() {
        model.set_network_available(true);
        intent = *model.begin_search();
    }
    // Looks a row up by playlist id and throws on an unknown one, so a wrong id fails the test
    // instead of reading some other row.
    const QuickPlayPlaylistRow& row_of(std::int32_t id) const {
        for (const QuickPlayPlaylistRow& row : model.rows())
            if (row.definition->id == id) return row;
        throw std::out_of_range("no playlist");
    }
};

TEST(QuickPlayServerChoice, AnswersAreFiledByClassicFlagModeAndMap) {
    struct Case {
        QuickPlayServerResponse response;
        std::size_t filed;
        std::vector<std::int32_t> playlists;
    };
    QuickPlayServerResponse classic = answer("cctf", "Trenches");
    classic.classic = true;
    QuickPlayServerResponse crowded = answer("tc", "Alcatraz", 17);
    QuickPlayServerResponse portless = answer("tc", "Alcatraz");
    portless.port = 0;
    QuickPlayServerResponse hostless = answer("tc", "Alcatraz", 5, 0.030, "");
    QuickPlayServerResponse unlimited = answer("tc", "Alcatraz");
    unlimited.max_players = 0;
    QuickPlayServerResponse ineligible = answer("tc", "Alcatraz");
    ineligible.eligible = false;
    // The return value counts the playlists that took the answer. An occ game on London goes to
    // two, while 17 players in 16 places, a zero port, an empty host, a zero player limit, an
    // ineligible flag and a negative or NaN latency each make it zero.
    const Case cases[] = {
        {classic, 1, {2}},
        {answer("cctf", "Trenches"), 0, {}},  // not classic: CTF lacks the map
        {answer("occ", "London"), 2, {1, 7}},
        {answer("OC", "London"), 0, {}},
        {answer("tdm", "tokyo neon"), 2, {1, 9}},
        {crowded, 0, {}},
        {portless, 0, {}},
        {hostless, 0, {}},
        {unlimited, 0, {}},
        {ineligible, 0, {}},
        {answer("tc", "Alcatraz", 5, -0.001), 0, {}},
        {answer("tc", "Alcatraz", 5, std::nan("")), 0, {}},
    };
    for (const Case& c : cases) {
        // A fresh model per case matters: most cases share one host and port, and a repeated
        // address replaces its earlier answer, so a shared model could hide a filing that never
        // happened.
        Searching s;
        EXPECT_EQ(s.model.accept_public_server(s.intent, c.response), c.filed)
            << c.response.mode << ' ' << c.response.map;
        for (const std::int32_t id : c.playlists)
            EXPECT_EQ(s.row_of(id).responses.size(), 1u) << c.response.mode << ' ' << id;
    }
}

TEST(QuickPlayServerChoice, TheSeededDrawPicksAmongTheNearPopulatedServers) {
    Searching s;
    // The hosts are built from the latency so that the three answers differ in address; with one
    // address they would replace each other and leave a single response.
    for (const double latency : {0.030, 0.031, 0.032})
        s.model.accept_public_server(
            s.intent,
            answer("tc", "Alcatraz", 5, latency, "10.0.0." + std::to_string(int(latency * 1000))));
    const QuickPlayPlaylistRow& tc = s.row_of(8);
    ASSERT_EQ(tc.responses.size(), 3u);
    // The choice is an index into the responses. The draw has to be repeatable: of 30, 31 and 32
    // ms it must pick index 1, which gives the 31 ms below.
    EXPECT_EQ(tc.chosen, 1u);
    EXPECT_EQ(tc.chosen_latency_ms, 31u);
    EXPECT_EQ(tc.occupancy, "5/16");

    // The same host and port replaces its answer; a full server is never
    // chosen, and a near empty one comes before a far populated one.
    Searching full;
    full.model.accept_public_server(full.intent, answer("tc", "Alcatraz", 16));
    EXPECT_FALSE(full.row_of(8).chosen);
    EXPECT_TRUE(full.row_of(8).occupancy.empty());
    full.model.accept_public_server(full.intent, answer("tc", "Alcatraz", 0, 0.030));
    full.model.accept_public_server(full.intent, answer("tc", "Alcatraz", 4, 0.080, "10.0.0.9"));
    EXPECT_EQ(full.row_of(8).responses.size(), 2u);
    EXPECT_EQ(full.row_of(8).chosen_server()->host, "10.0.0.9") << "0.080 is near 0.030";
    // Nearness is measured against the row's best latency. With 0.030 as the best, 0.080 counts as
    // near and wins by having players, but 0.200 is far, so the empty server at 0.030 is chosen
    // instead.
    full.model.accept_public_server(full.intent, answer("tc", "Alcatraz", 4, 0.200, "10.0.0.9"));
    EXPECT_EQ(full.row_of(8).chosen_server()->host, "10.0.0.5") << "now far";
    EXPECT_DOUBLE_EQ(full.row_of(8).best_latency, 0.030);
    // The best answer replaced by a slower one gives up the row's best.
    full.model.accept_public_server(full.intent, answer("tc", "Alcatraz", 0, 0.100));
    // The best latency has to be worked out again when its holder is replaced. It rises from 0.030
    // to 0.100, which brings the unchanged 0.200 answer back within reach.
    EXPECT_DOUBLE_EQ(full.row_of(8).best_latency, 0.100);
    EXPECT_EQ(full.row_of(8).chosen_server()->host, "10.0.0.9") << "0.200 is near 0.100";
}

TEST(QuickPlayServerChoice, TheStartJoinsTheChosenServerOfTheSelectedRowOnly) {
    Searching s;
    QuickPlayServerResponse response = answer("tc", "Alcatraz");
    response.host = "192.168.1.20";
    response.port = 7;
    response.server_id = "tc-1";
    s.model.accept_public_server(s.intent, response);
    // Starting uses the selected row's choice alone, so a server filed under another row gives no
    // intent until that row is selected.
    EXPECT_FALSE(s.model.activate_primary()) << "the random playlist has no TC server";
    ASSERT_TRUE(s.model.select_row(8));
    const std::optional<QuickPlayIntent> start = s.model.activate_primary();
    ASSERT_TRUE(start);
    const auto& direct = std::get<QuickPlayDirectStartIntent>(*start);
    EXPECT_EQ(direct.identifier, "zhq://192.168.1.20:7");
    EXPECT_EQ(direct.server_id, "tc-1");
    EXPECT_TRUE(s.model.finish_search(s.intent));
    EXPECT_TRUE(s.model.primary_enabled()) << "the choice outlives the search";
    // The intent stops being valid once its search has finished; the answer is filed nowhere and
    // the count is zero.
    EXPECT_FALSE(s.model.accept_public_server(s.intent, response)) << "a finished search";
    // Losing the network empties the row, whereas finishing the search above left its choice in
    // place.
    s.model.set_network_available(false);
    EXPECT_TRUE(s.model.rows()[8].responses.empty());
}

TEST(QuickPlayPresentation, RowsShowTheirChoiceAndTheStatusFollowsTheSearch) {
    Searching s;
    s.model.accept_public_server(s.intent, answer("tc", "Alcatraz", 5, 0.0405));
    ui::DrawList list = QuickPlayPresentation::build(s.model, {1920, 1080, 1000});
    const auto& background = std::get<ui::SpriteDrawCommand>(list.commands()[0]);
    // The 4:3 background covers the window by width: 1920 * 3 / 4 is 1440 high, and (1080 - 1440)
    // / 2 puts its top at -180.
    EXPECT_EQ(background.rect, (ui::DrawRect{0, -180, 1920, 1440}));
    // Rows are 24 apart from y 175, so row 8 is at 367. A latency of 40.5 ms reads 40, not 41.
    EXPECT_EQ(texts_of(list, "40").at(0).rect, (ui::DrawRect{264, 175 + 24 * 8, 52, 24}));
    EXPECT_EQ(texts_of(list, "5/16").size(), 1u);
    EXPECT_EQ(texts_of(list, "SEARCHING_FOR_PUBLIC_MATCH").size(), 1u);
    EXPECT_EQ(texts_of(list, "AncientEgypt").size(), 1u) << "the random playlist's first map";
    EXPECT_EQ(texts_of(list, "ArcticBase").size(), 1u);
    EXPECT_EQ(sprites_of(list, "png/ui/common_elements/buttons/highlight_glow.png").at(0).rect.y,
              175 - 3.6);

    // The notice about missing servers depends on the selected row and appears here after the
    // search ends; row 8 has an answer, so selecting it removes the notice.
    s.model.finish_search(s.intent);
    list = QuickPlayPresentation::build_layer(s.model);
    EXPECT_EQ(texts_of(list, "No servers available for this playlist.").size(), 1u);
    s.model.select_row(8);
    list = QuickPlayPresentation::build_layer(s.model);
    EXPECT_TRUE(texts_of(list, "No servers available for this playlist.").empty());
    EXPECT_EQ(
        sprites_of(list, "png/ui/game_loading/letterbox_images/letterbox_territory.png").size(),
        1u);

    s.model.select_row(2);  // classic CTF: a rules heading instead of maps
    list = QuickPlayPresentation::build_layer(s.model);
    EXPECT_EQ(texts_of(list, "GAME_RULES").size(), 1u);
    EXPECT_TRUE(texts_of(list, "Trenches").empty());

    // A new model starts without a network, so no call is needed to reach the dimmed offline view.
    QuickPlayMenuModel offline;
    list = QuickPlayPresentation::build_layer(offline);
    EXPECT_EQ(texts_of(list, "NETWORK_UNAVAILABLE").size(), 1u);
    for (const ui::SpriteDrawCommand& piece :
         sprites_of(list, "png/ui/common_elements/buttons/button_large_mid.png"))
        EXPECT_EQ(piece.brightness_permille, 700);
    EXPECT_EQ(texts_of(list, "BACK").at(0).brightness_permille, 700);
    // The window needs a positive width, and the last value may not exceed 1000. build_layer takes
    // no window, which is why these checks go through build.
    EXPECT_THROW(QuickPlayPresentation::build(offline, {0, 600, 1000}), std::invalid_argument);
    EXPECT_THROW(QuickPlayPresentation::build(offline, {800, 600, 1001}), std::invalid_argument);
    EXPECT_EQ(quick_play_assets::required().size(), 36u);
}

}  // namespace quick_play_test
}  // namespace
}  // namespace quarrion::frontend
