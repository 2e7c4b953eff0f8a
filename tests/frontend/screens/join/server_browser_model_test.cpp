/*
 * Checks the server browser's model without drawing anything. A refresh hands out a generation
 * number, rows are accepted only under the number that is still running, and accepted rows are
 * merged into one stored list. What the player sees is a list of indices into that store, filtered
 * by source, region and occupancy and then sorted; selection and scrolling work on this visible
 * order. A change of source, filter or sort column therefore reorders or hides rows without
 * touching the stored ones.
 */
#include "frontend/screens/join/server_browser_model.h"
#include "tests/support/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

// The host is made from the name, so entries with different names are different servers and do not
// merge. Ping is left alone, which makes such entries equal in the starting sort order.
ServerBrowserEntry entry(std::string name, std::uint16_t players, std::uint16_t max_players = 16) {
    ServerBrowserEntry made;
    made.name = name;
    made.host = name + ".example";
    made.port = 32887;
    made.players = players;
    made.max_players = max_players;
    return made;
}

// Reads the names through the visible indices, so the result shows filtering and sorting; the
// order in servers() itself is the order of arrival.
std::vector<std::string> row_names(const ServerBrowserModel& model) {
    std::vector<std::string> names;
    for (const std::size_t i : model.visible_indices())
        names.push_back(model.servers()[i].name);
    return names;
}

TEST(ServerBrowserModel, OnlyTheRunningGenerationIsAccepted) {
    ServerBrowserModel model;
    const ServerBrowserRefreshRequest first = model.begin_refresh();
    EXPECT_EQ(first.generation, 1U);
    EXPECT_FALSE(first.region) << "only the official source names a region";
    // A source change stops the running refresh; the next one is newer still.
    model.cycle_source(+1);
    EXPECT_FALSE(model.refreshing());
    EXPECT_EQ(model.refresh_generation(), 2U);
    // No refresh is running at this point, so this change of source leaves the number at 2 and the
    // next refresh gets 3. Only stopping a running refresh, as the change before it did, uses up a
    // number of its own.
    model.cycle_source(-1);
    const ServerBrowserRefreshRequest second = model.begin_refresh();
    EXPECT_EQ(second.generation, 3U);
    EXPECT_FALSE(model.accept_response(first.generation, entry("late", 1)));
    EXPECT_TRUE(model.accept_response(second.generation, entry("now", 1)));
    EXPECT_FALSE(model.finish_refresh(first.generation));
    EXPECT_TRUE(model.refreshing()) << "an older generation does not end the refresh";
    EXPECT_TRUE(model.finish_refresh(second.generation));
    EXPECT_FALSE(model.refreshing());
    // The number is still the latest one, but its refresh has ended, so a straggler is refused
    // just as an older generation is.
    EXPECT_FALSE(model.accept_response(second.generation, entry("after", 1)));
    EXPECT_EQ(row_names(model), (std::vector<std::string>{"now"}));

    model.activate_visible_row(0, 1);
    ASSERT_TRUE(model.selected());
    model.begin_refresh();
    EXPECT_FALSE(model.selected()) << "a refresh clears the list and the selection";
    EXPECT_TRUE(model.servers().empty());
}

TEST(ServerBrowserModel, SourcesCycleAndFilterTheRows) {
    ServerBrowserModel model;
    // One step back from the starting source wraps round to the last one; two steps forward then
    // pass the starting source again and reach the official one.
    model.cycle_source(-1);
    EXPECT_EQ(model.source(), ServerBrowserSource::local_network);
    model.cycle_source(+1);
    model.cycle_source(+1);
    EXPECT_EQ(model.source(), ServerBrowserSource::official);
    EXPECT_TRUE(model.region_tabs_visible());
    // The region is chosen before the refresh because the request carries a copy of the choice,
    // and only for the official source.
    model.set_region(ServerBrowserRegion::australia);
    const ServerBrowserRefreshRequest request = model.begin_refresh();
    EXPECT_EQ(request.source, ServerBrowserSource::official);
    EXPECT_EQ(request.region, ServerBrowserRegion::australia);

    model.set_source(ServerBrowserSource::internet);
    model.begin_refresh();
    ServerBrowserEntry official = entry("official", 3);
    official.official = true;
    ServerBrowserEntry favourite = entry("favourite", 0);
    favourite.favourite = true;
    ServerBrowserEntry joined = entry("joined", 16);
    joined.history = true;
    ServerBrowserEntry friends = entry("friends", 2);
    friends.friend_server = true;
    ServerBrowserEntry lan = entry("lan", 33, 32);  // over capacity is not full
    lan.lan = true;
    // The five rows differ in one flag or in occupancy. The favourite has 0 players and is the
    // empty one; "joined" has 16 of 16 and is the full one.
    for (const ServerBrowserEntry& e : {official, favourite, joined, friends, lan})
        model.accept_response(model.refresh_generation(), e);

    struct Case {
        ServerBrowserSource source;
        bool empty;
        bool full;
        std::vector<std::string> rows;
    };
    // The user source takes what is neither official nor on the local network. Hiding empty
    // servers drops only "favourite", hiding full ones only "joined". Since all pings are equal,
    // the rows keep their order of arrival.
    const std::vector<Case> cases = {
        {ServerBrowserSource::internet,
         true,
         true,
         {"official", "favourite", "joined", "friends", "lan"}},
        {ServerBrowserSource::official, true, true, {"official"}},
        {ServerBrowserSource::user, true, true, {"favourite", "joined", "friends"}},
        {ServerBrowserSource::favorites, true, true, {"favourite"}},
        {ServerBrowserSource::history, true, true, {"joined"}},
        {ServerBrowserSource::friends, true, true, {"friends"}},
        {ServerBrowserSource::local_network, true, true, {"lan"}},
        {ServerBrowserSource::internet, false, true, {"official", "joined", "friends", "lan"}},
        {ServerBrowserSource::internet, true, false, {"official", "favourite", "friends", "lan"}},
        {static_cast<ServerBrowserSource>(7), true, true, {}},  // a source of no rows
    };
    for (const Case& c : cases) {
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
    // In the first case a capacity of 300 does not fit in a byte, so a sort key that gave it only
    // eight bits would spill into the player count. In the name case the string is split after the
    // escape because "c" is a hexadecimal digit and would be read as part of it.
    const Case cases[] = {
        {"players before capacity: 1/300 before 2/10",
         ServerSortColumn::players,
         {entry("two", 2, 10), entry("one", 1, 300), entry("one-of-8", 1, 8)},
         {"one-of-8", "one", "two"}},
        {"ping is the starting column, so choosing it reverses",
         ServerSortColumn::ping,
         {with_ping("near", 20), with_ping("far", 300)},
         {"far", "near"}},
        {"names fold ASCII case; bytes above 0x7F sort first",
         ServerSortColumn::name,
         {entry("beta2", 1), entry("Beta", 1), entry("alpha", 1),
          entry("\xC3\xA9"
                "cole",
                1)},
         {"\xC3\xA9"
          "cole",
          "alpha", "Beta", "beta2"}},
        {"players then capacity",
         ServerSortColumn::players,
         {entry("four-of-9", 4, 9), entry("four-of-8", 4, 8), entry("three-of-10", 3, 10)},
         {"three-of-10", "four-of-8", "four-of-9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ServerBrowserModel model;
        // The first refresh of a new model has generation 1, which is why the rows below are
        // delivered under that literal number.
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
    // 7 and 20 share no factor, so (i * 7) % 20 gives each value from 0 to 19 once but out of
    // order: 0, 7, 14, 1 and so on. Names s100 to s119 thus arrive shuffled, while the player
    // counts rise from 0 to 19.
    for (int i = 0; i < 20; ++i)
        model.accept_response(1, entry(quarrion::testing::numbered("s", 100 + (i * 7) % 20), i));
    model.select_sort_column(ServerSortColumn::name);
    // Looks the row up afresh at each call, because the index behind a visible position changes
    // with every sort.
    const auto row = [&](std::size_t i) { return &model.servers()[model.visible_indices()[i]]; };
    EXPECT_EQ(row(0)->name, "s100");
    model.select_sort_column(ServerSortColumn::name);
    EXPECT_EQ(row(0)->name, "s119") << "the same column again reverses";
    // A newly chosen column starts ascending again, even though the name column was left
    // descending.
    model.select_sort_column(ServerSortColumn::players);
    EXPECT_EQ(row(0)->players, 0);

    model.scroll_rows(-1);
    EXPECT_EQ(model.first_visible_row(), 0U);
    // The first row may go no further than 20 less the page size, so the last page stays full; one
    // more step down changes nothing.
    model.set_first_visible_row(100);
    EXPECT_EQ(model.first_visible_row(), 20U - ServerBrowserModel::default_visible_rows);
    model.scroll_rows(+1);
    EXPECT_EQ(model.first_visible_row(), 20U - ServerBrowserModel::default_visible_rows);

    // Valid positions are 0 to 19. The refused click selects nothing, and with no selection there
    // is neither a connect request nor a favourite to toggle.
    EXPECT_FALSE(model.activate_visible_row(20, 2)) << "past the last row";
    EXPECT_FALSE(model.selected());
    EXPECT_FALSE(model.connect_request());
    EXPECT_FALSE(model.toggle_selected_favourite());
    // The second argument is the number of clicks: one selects the row and returns no request, two
    // return the request to connect.
    EXPECT_FALSE(model.activate_visible_row(3, 1));
    EXPECT_EQ(model.selected_visible_row(), 3U);
    const std::optional<ServerConnectRequest> request = model.activate_visible_row(3, 2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->identifier, row(3)->identifier());
    EXPECT_EQ(request->port, 32887);
    EXPECT_TRUE(model.toggle_selected_favourite());
    EXPECT_TRUE(model.selected()->favourite);
    // No row here is marked as history, so the selected one is filtered out although it has just
    // become a favourite.
    model.set_source(ServerBrowserSource::history);
    EXPECT_FALSE(model.selected_visible_row()) << "a filtered-out row loses the selection";
    EXPECT_FALSE(model.selected());
}

TEST(ServerBrowserModel, RegionNamesAndIdentifiers) {
    EXPECT_EQ(parse_server_region("europe"), ServerBrowserRegion::europe);
    EXPECT_EQ(parse_server_region("us_west"), ServerBrowserRegion::us_west);
    // Names must match exactly, in case and to the last character; a trailing line feed is not
    // forgiven.
    EXPECT_FALSE(parse_server_region("Europe"));
    EXPECT_FALSE(parse_server_region("europe\n"));
    EXPECT_EQ(server_region_name(ServerBrowserRegion::australia), "australia");

    ServerBrowserEntry e = entry("host", 0);
    EXPECT_EQ(e.identifier(), "zhq://host.example:32887");
    e.steam_host_id = 42;
    EXPECT_EQ(e.identifier(), "zhq://host.example:32887") << "a host wins over the Steam id";
    e.host.clear();
    EXPECT_EQ(e.identifier(), "steam:42");
    EXPECT_EQ(localization_key(ServerBrowserSource::local_network), "LOCAL");
    // A value outside the enumeration still gets a usable text, the one for all internet servers,
    // and an unknown region gets the one for us_west.
    EXPECT_EQ(localization_key(static_cast<ServerBrowserSource>(9)), "INTERNET_ALL");
    EXPECT_EQ(localization_key(ServerBrowserRegion::europe), "EUROPE");
    EXPECT_EQ(localization_key(static_cast<ServerBrowserRegion>(9)), "US_WEST");
}

// The rows the model takes and how a second copy of a server merges.
TEST(ServerBrowserModel, ValidRowsMergeByHostAndPortOrBySteamId) {
    ServerBrowserModel model;
    ServerBrowserEntry no_port = entry("no-port", 1);
    no_port.port = 0;
    ServerBrowserEntry steam_only;
    steam_only.name = "steam";
    steam_only.steam_host_id = 7;
    ServerBrowserEntry unavailable = entry("gone", 1);
    unavailable.available = false;
    const std::uint64_t g = model.begin_refresh().generation;
    EXPECT_FALSE(model.accept_response(g, no_port));
    EXPECT_FALSE(model.accept_response(g, unavailable));
    // A row without a host is acceptable when it has a Steam id, since that gives it an identifier
    // of its own.
    EXPECT_TRUE(model.accept_response(g, steam_only));
    EXPECT_EQ(model.servers()[0].identifier(), "steam:7");

    ServerBrowserEntry first = entry("first", 1);
    first.host = "Example.org";
    first.favourite = true;
    ServerBrowserEntry lower = first;
    lower.host = "example.org";
    lower.favourite = false;
    ServerBrowserEntry again = first;
    again.name = "again";
    again.favourite = false;
    // "Example.org" and "example.org" become two rows after the Steam one. The third entry has the
    // host and port of the first, so it updates that row in place, and the total is 3.
    for (const ServerBrowserEntry& e : {first, lower, again})
        EXPECT_TRUE(model.accept_response(g, e));
    ASSERT_EQ(model.servers().size(), 3U) << "host case tells servers apart";
    EXPECT_EQ(model.servers()[1].name, "again") << "the second copy's values, first position";
    EXPECT_TRUE(model.servers()[1].favourite) << "a favourite stays one";

    ServerBrowserEntry hosted = steam_only;
    hosted.host = "10.0.0.5";
    hosted.port = 27015;
    EXPECT_TRUE(model.upsert(hosted));
    EXPECT_EQ(model.servers()[0].host, "10.0.0.5") << "the Steam id merges a row without host";
    // The merged row now has a host of its own, so from here on the same Steam id is no longer
    // enough: a different host makes a fourth row.
    ServerBrowserEntry other_host = hosted;
    other_host.host = "10.0.0.6";
    EXPECT_TRUE(model.upsert(other_host));
    EXPECT_EQ(model.servers().size(), 4U) << "two hosts stay apart whatever their Steam id";
}

TEST(ServerBrowserModel, OfficialRowsFollowTheRegionAndScrollingStopsAtTheEnds) {
    ServerBrowserModel model;
    model.set_source(ServerBrowserSource::official);
    model.set_region(ServerBrowserRegion::europe);
    struct Row {
        const char* name;
        const char* region;
        bool official;
    };
    // With europe chosen, the region text is compared without regard to case, an empty one fits
    // any region and "eu" fits none. The "user" row has the right region but is not official. With
    // us_west chosen, a dash counts as an underscore, so "us-west" matches.
    const Row rows[] = {{"europe", "europe", true}, {"Europe", "Europe", true},
                        {"eu", "eu", true},         {"none", "", true},
                        {"user", "europe", false},  {"dash", "us-west", true}};
    std::vector<ServerBrowserEntry> entries;
    for (const Row& r : rows) {
        ServerBrowserEntry e = entry(r.name, 1);
        e.region = r.region;
        e.official = r.official;
        entries.push_back(e);
    }
    model.replace_servers(entries);
    EXPECT_EQ(row_names(model), (std::vector<std::string>{"europe", "Europe", "none"}));
    model.set_region(ServerBrowserRegion::us_west);
    // Leaving the official source and coming back shows that the chosen region outlives the change
    // of source.
    model.set_source(ServerBrowserSource::internet);
    model.set_source(ServerBrowserSource::official);
    EXPECT_EQ(row_names(model), (std::vector<std::string>{"none", "dash"}));

    // Twenty rows in a window of fifteen.
    entries.clear();
    for (int i = 0; i < 20; ++i)
        entries.push_back(entry(quarrion::testing::numbered("r", i), 1));
    model.set_source(ServerBrowserSource::internet);
    model.replace_servers(entries);
    struct Scroll {
        const char* what;
        int rows;
        double fraction;
        std::size_t first;
    };
    // The steps run on one model, each from where the last one ended; 0 rows and a fraction of -1
    // mean that the call is skipped. The furthest first row is 20 - 15 = 5, so half way is 2.5 and
    // gives 2. Fractions above one are held to the end, and NaN also lands there.
    const Scroll scrolls[] = {{"far down", 100, -1, 5},
                              {"far up", -100, -1, 0},
                              {"half way", 0, 0.5, 2},
                              {"beyond one", 0, 7.0, 5},
                              {"not a number", 0, std::nan(""), 5}};
    for (const Scroll& s : scrolls) {
        if (s.rows != 0) model.scroll_rows(s.rows);
        if (s.fraction != -1) model.scroll_to_fraction(s.fraction);
        EXPECT_EQ(model.first_visible_row(), s.first) << s.what;
    }
    EXPECT_EQ(model.scroll_fraction(), 1.0);
    // A page of no rows is raised to one, so the capacity stays positive for whatever is worked
    // out from it.
    model.set_visible_row_capacity(0);
    EXPECT_EQ(model.visible_row_capacity(), 1U);
}

// Rows filed one by one stand where a full rebuild puts them.
TEST(ServerBrowserModel, RowsFiledOneByOneMatchARebuild) {
    for (const ServerSortColumn column : {ServerSortColumn::ping, ServerSortColumn::name}) {
        ServerBrowserModel model;
        // Ping is the starting column, so a single choice reverses it; the name column needs one
        // choice to become current and a second to turn descending.
        if (column != ServerSortColumn::ping) model.select_sort_column(column);
        model.select_sort_column(column);  // descending
        const std::uint64_t g = model.begin_refresh().generation;
        for (int i = 0; i < 40; ++i) {
            // Forty rows share 7 names and 5 pings, so there are many ties, and it is among ties
            // that filing one by one could differ from a full sort. The hosts are all different,
            // which keeps the rows from merging.
            ServerBrowserEntry e = entry(quarrion::testing::numbered("n", i % 7), i % 3);
            e.host = quarrion::testing::numbered("h", i);
            e.ping_ms = static_cast<std::uint16_t>(i % 5);
            model.accept_response(g, e);
        }
        const std::vector<std::string> filed = row_names(model);
        // With at most 2 players of 16 no row is full, so this setting cannot alter which rows are
        // visible; any difference afterwards comes from the order alone.
        model.set_show_full_servers(true);  // rebuilds
        EXPECT_EQ(row_names(model), filed) << static_cast<int>(column);
    }
}

}  // namespace
}  // namespace quarrion::frontend
