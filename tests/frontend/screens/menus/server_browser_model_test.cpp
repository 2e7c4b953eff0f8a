/*
 * Feeds hand-made server entries to the browser model and checks which rows come out, in what
 * order, and what a click on them yields. Answers are accepted only between begin_refresh and
 * finish_refresh and only under the current generation number. The accepted servers stay in the
 * model, while source, the empty and full switches and the sort column decide which of them are
 * rows and where. The selection belongs to a server rather than to a row, so it can outlast a
 * change of filter but not a new refresh.
 */
#include "frontend/screens/menus/server_browser_model.h"
#include "tests/support/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

// The name also makes the address, as in host.example, so entries with different names get
// different identifiers. It is copied rather than moved into the entry because the address line
// still reads it.
ServerBrowserEntry entry(std::string name, std::uint16_t players, std::uint16_t max_players = 16) {
    ServerBrowserEntry made;
    made.name = name;
    made.address = name + ".example";
    made.port = 32887;
    made.players = players;
    made.max_players = max_players;
    return made;
}

// Reads the rows after filtering and sorting, which is what the tests compare. Staying below
// row_count keeps each dereference of row(i) valid.
std::vector<std::string> row_names(const ServerBrowserModel& model) {
    std::vector<std::string> names;
    for (std::uint64_t i = 0; i < model.row_count(); ++i)
        names.push_back(model.row(i)->name);
    return names;
}

TEST(ServerBrowserModel, OnlyTheRunningGenerationIsAccepted) {
    ServerBrowserModel model;
    const ServerBrowserRefreshRequest first = model.begin_refresh();
    EXPECT_EQ(first.generation, 1U);
    EXPECT_FALSE(first.region) << "only the official source names a region";
    // Starting again while a refresh is running replaces it, and answers still arriving for the
    // first one are turned away.
    const ServerBrowserRefreshRequest second = model.begin_refresh();
    EXPECT_EQ(second.generation, 2U);
    EXPECT_FALSE(model.accept_response(first.generation, entry("late", 1)));
    EXPECT_TRUE(model.accept_response(second.generation, entry("now", 1)));
    model.finish_refresh(first.generation);
    EXPECT_TRUE(model.refreshing()) << "an older generation does not end the refresh";
    model.finish_refresh(second.generation);
    EXPECT_FALSE(model.refreshing());
    // The right number is not enough once the refresh has finished; the answer is refused and the
    // rows stay as they were.
    EXPECT_FALSE(model.accept_response(second.generation, entry("after", 1)));
    EXPECT_EQ(row_names(model), (std::vector<std::string>{"now"}));

    // The second argument is the click count. One click selects without connecting, which is all
    // this step needs.
    model.activate_visible_row(0, 1);
    ASSERT_TRUE(model.selected());
    model.begin_refresh();
    EXPECT_FALSE(model.selected()) << "a refresh clears the list and the selection";
    EXPECT_TRUE(model.servers().empty());
}

TEST(ServerBrowserModel, SourcesCycleAndFilterTheRows) {
    ServerBrowserModel model;
    // Stepping back from the starting source wraps to local_network, and two steps forward come
    // round past the start to official.
    model.cycle_source(-1);
    EXPECT_EQ(model.source(), ServerBrowserSource::local_network);
    model.cycle_source(+1);
    model.cycle_source(+1);
    EXPECT_EQ(model.source(), ServerBrowserSource::official);
    EXPECT_TRUE(model.region_tabs_visible());
    model.set_region(ServerBrowserRegion::australia);
    const ServerBrowserRefreshRequest request = model.begin_refresh();
    EXPECT_EQ(request.source, ServerBrowserSource::official);
    EXPECT_EQ(request.region, ServerBrowserRegion::australia);

    // One refresh fills the model for all the cases below. Changing the source afterwards only
    // filters the servers already held, so no case needs new answers.
    model.set_source(ServerBrowserSource::internet);
    model.begin_refresh();
    ServerBrowserEntry official = entry("official", 3);
    official.official = true;
    // With no players, this is the entry the empty switch hides; joined, at 16 of 16, is the one
    // the full switch hides.
    ServerBrowserEntry favourite = entry("favourite", 0);
    favourite.favorite = true;
    ServerBrowserEntry joined = entry("joined", 16);
    joined.joined = true;
    ServerBrowserEntry friends = entry("friends", 2);
    friends.friend_server = true;
    for (const ServerBrowserEntry& e : {official, favourite, joined, friends})
        model.accept_response(model.refresh_generation(), e);

    struct Case {
        ServerBrowserSource source;
        bool empty;
        bool full;
        std::vector<std::string> rows;
    };
    // The order matters for the last case. The value 7 is ignored and leaves the previous source,
    // internet, in force, which is why all four rows are expected; after favorites only one would
    // show.
    const std::vector<Case> cases = {
        {ServerBrowserSource::internet, true, true, {"official", "favourite", "joined", "friends"}},
        {ServerBrowserSource::official, true, true, {"official"}},
        {ServerBrowserSource::user, true, true, {"favourite", "joined", "friends"}},
        {ServerBrowserSource::favorites, true, true, {"favourite"}},
        {ServerBrowserSource::history, true, true, {"joined"}},
        {ServerBrowserSource::friends, true, true, {"friends"}},
        {ServerBrowserSource::local_network,
         true,
         true,
         {"official", "favourite", "joined", "friends"}},
        {ServerBrowserSource::internet, false, true, {"official", "joined", "friends"}},
        {ServerBrowserSource::internet, true, false, {"official", "favourite", "friends"}},
        {static_cast<ServerBrowserSource>(7),
         true,
         true,
         {"official", "favourite", "joined", "friends"}},  // ignored
    };
    for (const Case& c : cases) {
        // The model is shared, so both switches are set every time or a case would inherit them
        // from the one before.
        model.set_source(c.source);
        model.set_show_empty_servers(c.empty);
        model.set_show_full_servers(c.full);
        EXPECT_EQ(row_names(model), c.rows) << int(c.source) << c.empty << c.full;
    }
}

TEST(ServerBrowserModel, EachColumnSortsByItsValue) {
    struct Case {
        const char* name;
        ServerSortColumn column;
        std::vector<ServerBrowserEntry> entries;
        std::vector<std::string> order;
    };
    const auto with_ping = [](std::string name, std::uint16_t ping) {
        ServerBrowserEntry made = entry(std::move(name), 1);
        made.ping_ms = ping;
        return made;
    };
    // The players column compares counts first and capacity second, giving 1/8, 1/300, 2/10.
    // Sorting by how full a server is would put 1/300 ahead of 1/8, so this order tells the two
    // rules apart.
    const Case cases[] = {
        {"players before capacity: 1/300 before 2/10",
         ServerSortColumn::players,
         {entry("two", 2, 10), entry("one", 1, 300), entry("one-of-8", 1, 8)},
         {"one-of-8", "one", "two"}},
        {"ping",
         ServerSortColumn::ping,
         {with_ping("far", 300), with_ping("near", 20)},
         {"near", "far"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerBrowserModel model;
        // The first refresh of a new model has generation 1, the number passed with the answers
        // below.
        model.begin_refresh();
        for (const ServerBrowserEntry& e : c.entries)
            model.accept_response(1, e);
        model.select_sort_column(c.column);
        EXPECT_EQ(row_names(model), c.order);
    }
}

TEST(ServerBrowserModel, SortingScrollingSelectionAndConnecting) {
    ServerBrowserModel model;
    model.begin_refresh();
    // Since 7 and 20 share no factor, (i * 7) % 20 visits each number from 0 to 19 once. The names
    // s100 to s119 thus arrive out of order, while the player counts rise with i.
    for (int i = 0; i < 20; ++i)
        model.accept_response(1, entry(quarrion::testing::numbered("s", 100 + (i * 7) % 20), i));
    model.select_sort_column(ServerSortColumn::name);
    EXPECT_EQ(model.row(0)->name, "s100");
    model.select_sort_column(ServerSortColumn::name);
    EXPECT_EQ(model.row(0)->name, "s119") << "the same column again reverses";
    model.select_sort_column(ServerSortColumn::players);
    EXPECT_EQ(model.row(0)->players, 0);

    model.scroll_rows(-1);
    EXPECT_EQ(model.first_visible_row(), 0U);
    // The first row is held between 0 and the row count less the window height, so 100 lands on
    // the last full window and one more step changes nothing.
    model.set_first_visible_row(100);
    EXPECT_EQ(model.first_visible_row(), 20U - ServerBrowserModel::visible_rows);
    model.scroll_rows(+1);
    EXPECT_EQ(model.first_visible_row(), 20U - ServerBrowserModel::visible_rows);

    EXPECT_FALSE(model.activate_visible_row(20, 2)) << "past the last row";
    EXPECT_FALSE(model.selected());
    EXPECT_FALSE(model.connect_request());
    EXPECT_FALSE(model.toggle_selected_favourite());
    // One click selects and returns no request; the double click on the same row below returns the
    // request to connect.
    EXPECT_FALSE(model.activate_visible_row(3, 1));
    EXPECT_EQ(model.selected_visible_row(), 3U);
    const std::optional<ServerConnectRequest> request = model.activate_visible_row(3, 2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->identifier, model.row(3)->identifier());
    EXPECT_EQ(request->port, 32887);
    EXPECT_TRUE(model.toggle_selected_favourite());
    EXPECT_TRUE(model.selected()->favorite);
    // No entry was marked joined, so history has no rows. The selected server then has no row
    // number but is still selected.
    model.set_source(ServerBrowserSource::history);
    EXPECT_FALSE(model.selected_visible_row()) << "selected but filtered out";
    EXPECT_TRUE(model.selected());
}

TEST(ServerBrowserModel, RegionNamesAndIdentifiers) {
    EXPECT_EQ(parse_server_region("europe"), ServerBrowserRegion::europe);
    EXPECT_EQ(parse_server_region("us_west"), ServerBrowserRegion::us_west);
    // Names must match exactly: a capital letter or a trailing newline makes parsing fail rather
    // than being tidied up.
    EXPECT_FALSE(parse_server_region("Europe"));
    EXPECT_FALSE(parse_server_region("europe\n"));
    EXPECT_EQ(server_region_name(ServerBrowserRegion::australia), "australia");

    ServerBrowserEntry e = entry("host", 0);
    EXPECT_EQ(e.identifier(), "zhq://host.example:32887");
    // A nonzero steam_host_id takes precedence over the address and port in the identifier.
    e.steam_host_id = 42;
    EXPECT_EQ(e.identifier(), "steam:42");
    e.name = "CONNECT";
    // The prefix marks the text as literal, so a server that calls itself CONNECT keeps that as
    // its name.
    EXPECT_EQ(server_browser_row_name(e), "LITERAL|CONNECT");
}

}  // namespace
}  // namespace quarrion::frontend
