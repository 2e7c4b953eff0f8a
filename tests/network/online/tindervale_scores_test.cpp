// The score client: its forms, its parsers, and its requests to a loopback
// HTTPS score service that trusts a test CA of its own.
#include "network/online/tindervale_scores.h"

#include "tests/support/https_server.h"

namespace quarrion::network {
namespace {

using testing::HttpsServer;
using testing::ServerScheme;

// The text is compared as a whole, so field order counts as well as the values. The count in
// noof_stats=5 includes both entries of statid=1.
TEST(TindervaleScoreForm, Forms) {
    const std::string global =
        "sortid=201&noof_stats=5&statid=1&statid=220&statid=1&statid=159&statid=160&noof_results="
        "512";
    const std::vector<std::uint64_t> repeated = {5, 0, 5, 9};
    // Account 7 is passed but leaves no trace in the result: the global scope ignores the account.
    EXPECT_EQ(build_tindervale_leaderboard_form(0, TindervaleLeaderboardScope::global, 7, 512, {}),
              global);
    // Without an account the local scope has nothing to add as steamid, so its form falls back to
    // the global one.
    EXPECT_EQ(build_tindervale_leaderboard_form(0, TindervaleLeaderboardScope::local, 0, 512, {}),
              global);
    EXPECT_EQ(build_tindervale_leaderboard_form(0, TindervaleLeaderboardScope::local, 42, 512, {}),
              global + "&steamid=42");
    // The list {5, 0, 5, 9} loses its zero and its second 5. Account 9 is normally appended after
    // the friends, but it is already listed, so the count stays at 2.
    EXPECT_TRUE(
        build_tindervale_leaderboard_form(0, TindervaleLeaderboardScope::friends, 9, 512, repeated)
            .ends_with("&noof_results=512&noof_friends=2&friend=5&friend=9"));
    EXPECT_TRUE(
        build_tindervale_leaderboard_form(0, TindervaleLeaderboardScope::friends, 0, 512, {})
            .ends_with("&noof_friends=0"));
    // The ids run from 1000 to 1599, more than one form may carry, with account 7 not among them.
    std::vector<std::uint64_t> many(600);
    for (std::size_t i = 0; i < many.size(); ++i)
        many[i] = 1000 + i;
    const std::string capped =
        build_tindervale_leaderboard_form(3, TindervaleLeaderboardScope::friends, 7, 10, many);
    // The cap of 512 includes the player. One place is kept for account 7, which leaves 511
    // friends: 1000 through 1510.
    EXPECT_NE(capped.find("&noof_friends=512&friend=1000&"), std::string::npos);
    EXPECT_TRUE(capped.ends_with("&friend=1510&friend=7"));
    // An empty string is how the builder refuses. Index 10 and a result count of 0 both give it,
    // and the fetch function turns the same index into an error.
    EXPECT_EQ(build_tindervale_leaderboard_form(10, TindervaleLeaderboardScope::global, 0, 5, {}),
              "");
    EXPECT_EQ(build_tindervale_leaderboard_form(0, TindervaleLeaderboardScope::global, 0, 0, {}),
              "");
}

TEST(TindervaleScoreParse, Leaderboards) {
    // Builds one row as JSON text. The name goes in without escaping, so it must not hold quotes
    // or backslashes; id, score, stats and rank are raw JSON, which lets a case supply a wrong
    // type.
    const auto row = [](const std::string& id, const std::string& name, const std::string& score,
                        const std::string& stats, const std::string& rank) {
        return "[" + id + ",\"" + name + "\"," + score + "," + stats + "," + rank + "]";
    };
    // The second stats key has a leading space on purpose: it must still be read as the number 9,
    // which the last check of this test looks up.
    const std::string good = row("4", "alice", "[10,2]", R"({"7":[1,2]," 9":[3,4]})", "1");
    const std::string malformed = "Tindervale leaderboard contains a malformed row";
    const std::string invalid = "Tindervale leaderboard contains an invalid row value";
    struct Case {
        std::string body;
        std::uint64_t limit;
        std::string error;
        std::size_t rows;
    };
    // A wrong JSON type or a negative id makes a row malformed, while a well-typed value out of
    // range makes it invalid: id -1 against id 0. The rank and the stat key 4294967296 are one
    // past the 32-bit maximum. One bad row discards the good rows before it. In the last case the
    // limit of 2 is reached before the broken fourth row, so there is no error, and equal rows are
    // kept as separate entries.
    const Case cases[] = {
        {R"({"leaderboard":[)" + good + "]}", 5, "", 1},
        {"", 5, "Tindervale leaderboard response is empty", 0},
        {R"({"leaderboard":[]})", 0, "Tindervale leaderboard response is empty", 0},
        {R"({"rows":[]})", 5, "Tindervale leaderboard response is missing leaderboard rows", 0},
        {R"({"leaderboard":[)" + good + "," + row("-1", "b", "[1,1]", "{}", "1") + "]}", 5,
         malformed, 0},
        {R"({"leaderboard":[)" + row("\"4\"", "b", "[1,1]", "{}", "1") + "]}", 5, malformed, 0},
        {R"({"leaderboard":[)" + row("0", "b", "[1,1]", "{}", "1") + "]}", 5, invalid, 0},
        {R"({"leaderboard":[)" + row("4", std::string(97, 'n'), "[1,1]", "{}", "1") + "]}", 5,
         invalid, 0},
        {R"({"leaderboard":[)" + row("4", "b", "[1,1]", "{}", "4294967296") + "]}", 5, invalid, 0},
        {R"({"leaderboard":[)" + row("4", "b", "[1e16,0]", "{}", "1") + "]}", 5, invalid, 0},
        {R"({"leaderboard":[)" + row("4", "b", "[1,1]", R"({"4294967296":[1,1]})", "1") + "]}", 5,
         invalid, 0},
        {R"({"leaderboard":[)" + row("4", "b", "[1,1]", R"({"3":[1,1,1]})", "1") + "]}", 5, invalid,
         0},
        {R"({"leaderboard":[)" + good + "," + good + "," + good + ",[1]," + good + "]}", 2, "", 2},
    };
    for (const Case& c : cases) {
        const TindervaleLeaderboardResult result = parse_tindervale_leaderboard(c.body, c.limit);
        EXPECT_EQ(result.error, c.error) << c.body.substr(0, 120);
        EXPECT_EQ(result.rows.size(), c.rows) << c.body.substr(0, 120);
    }
    // Only the start of the message is fixed here; the rest comes from the JSON parser.
    EXPECT_TRUE(parse_tindervale_leaderboard("{", 5).error.starts_with(
        "invalid Tindervale leaderboard JSON: "));
    // The brackets balance, so depth is the only fault. Offsets count from zero: bytes 0 to 127
    // open the 128 permitted levels and byte 128 opens one too many. Parsing has to stop there, as
    // following all 500,000 levels by recursion could exhaust the stack.
    const std::string deep = std::string(500'000, '[') + std::string(500'000, ']');
    EXPECT_EQ(parse_tindervale_leaderboard(deep, 5).error,
              "invalid Tindervale leaderboard JSON: parse error at byte 128: nesting deeper than "
              "128 levels");
    EXPECT_EQ(parse_tindervale_profile(deep).error,
              "invalid Tindervale profile JSON: parse error at byte 128: nesting deeper than 128 "
              "levels");
    const TindervaleLeaderboardResult one =
        parse_tindervale_leaderboard(R"({"leaderboard":[)" + good + "]}", 5);
    ASSERT_EQ(one.rows.size(), 1u);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(one.rows[0].score, (TindervaleScoreValue{10, 2}));
    EXPECT_EQ(one.rows[0].stats.size(), 2u);
    EXPECT_EQ(one.rows[0].stats.at(9), (TindervaleScoreValue{3, 4}));
}

// An object without a profile member is a valid answer that gives neither a profile nor an error,
// so callers must test the profile itself and not rely on an empty error. Absent fields and fields
// with bad values have separate messages: leaving out stats is one case, an empty name or a total
// of one number the other.
TEST(TindervaleScoreParse, Profiles) {
    struct Case {
        std::string body;
        std::string error;
        bool profile;
    };
    const Case cases[] = {
        {R"({"profile":{"name":"Ann","total":[1,2],"stats":{}}})", "", true},
        {"{}", "", false},
        {"", "Tindervale profile response is empty", false},
        {"[]", "Tindervale profile response must be an object", false},
        {R"({"profile":3})", "Tindervale profile member must be an object", false},
        {R"({"profile":{"name":"Ann","total":[1,2]}})",
         "Tindervale profile is missing required fields", false},
        {R"({"profile":{"name":"","total":[1,2],"stats":{}}})",
         "Tindervale profile contains an invalid field", false},
        {R"({"profile":{"name":"Ann","total":[1],"stats":{}}})",
         "Tindervale profile contains an invalid field", false},
    };
    for (const Case& c : cases) {
        const TindervaleProfileResult result = parse_tindervale_profile(c.body);
        EXPECT_EQ(result.error, c.error) << c.body;
        EXPECT_EQ(result.profile.has_value(), c.profile) << c.body;
    }
}

// GoogleTest builds a new fixture object for each test, so every test starts its own HTTPS server
// and the request counts below begin at zero.
class TindervaleScoreService : public ::testing::Test {
protected:
    // The URLs come from the running server, and ca_file names the CA that the client needs to
    // accept its certificate.
    TindervaleScoreServiceConfig config() const {
        TindervaleScoreServiceConfig config;
        config.leaderboard_url = server.url("/leaderboard");
        config.profile_url = server.url("/profile");
        config.ca_file = server.ca_file().string();
        return config;
    }
    HttpsServer server{ServerScheme::https};
};

TEST_F(TindervaleScoreService, FetchesOverHttps) {
    server.set_routes(
        {{"/leaderboard",
          {{"body", R"({"leaderboard":[[5,"alice",[3,1],{},1],[6,"Bob",[2,1],{},2]]})"}}},
         {"/profile", {{"body", R"({"profile":{"name":"alice","total":[3,1],"stats":{}}})"}}}});
    const std::vector<std::uint64_t> friends = {5, 0, 5, 9};
    // No result count is passed, so the 512 seen in the logged body is the client's own. Account 9
    // is also in the friend list and is sent once.
    const TindervaleLeaderboardResult board =
        fetch_tindervale_leaderboard(config(), 0, TindervaleLeaderboardScope::friends, 9, friends);
    EXPECT_EQ(board.error, "");
    EXPECT_EQ(board.rows.size(), 2u);
    const TindervaleProfileResult profile = fetch_tindervale_profile(config(), 5);
    ASSERT_TRUE(profile.profile);
    std::string error;
    // Resolving a name fetches the global leaderboard and compares names without regard to case,
    // so "ALICE" finds the row of "alice" with id 5.
    EXPECT_EQ(resolve_tindervale_account_id(config(), "ALICE", error), 5u);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(resolve_tindervale_account_id(config(), "carol", error));
    EXPECT_EQ(error, "Tindervale player profile was not found");
    const std::vector<nlohmann::json> log = server.requests();
    // One request each for the board and the profile, then one for each name lookup: the second
    // lookup fetches the board again. The size must hold before the entries are indexed.
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0]["method"], "POST");
    EXPECT_EQ(log[0]["body"],
              "sortid=201&noof_stats=5&statid=1&statid=220&statid=1&statid=159&statid=160"
              "&noof_results=512&noof_friends=2&friend=5&friend=9");
    EXPECT_EQ(log[1]["body"], "steamid=5");
    EXPECT_EQ(log[2]["body"],
              "sortid=201&noof_stats=5&statid=1&statid=220&statid=1&statid=159&statid=160"
              "&noof_results=512");
    EXPECT_EQ(log[0]["agent"], "QuarrionClient/0.2.1-beta.4 Protocol168/1");
}

TEST(TindervaleScoreServiceLoopback, FetchesOverPlainHttpFromThisComputer) {
    // A stand-in of the service on this computer speaks plain HTTP; a
    // redirect from it to plain HTTP elsewhere is not followed.
    HttpsServer server;
    server.set_routes({{"/leaderboard", {{"body", R"({"leaderboard":[[5,"alice",[3,1],{},1]]})"}}},
                       {"/moved", {{"location", "http://127.0.0.1:1/leaderboard"}}}});
    // No CA file is set, since plain HTTP has no certificate to check.
    TindervaleScoreServiceConfig config;
    config.leaderboard_url = server.url("/leaderboard");
    const TindervaleLeaderboardResult board =
        fetch_tindervale_leaderboard(config, 0, TindervaleLeaderboardScope::global, 0, {});
    EXPECT_EQ(board.error, "");
    ASSERT_EQ(board.rows.size(), 1u);
    EXPECT_EQ(board.rows[0].name, "alice");
    config.leaderboard_url = server.url("/moved");
    EXPECT_TRUE(fetch_tindervale_leaderboard(config, 0, TindervaleLeaderboardScope::global, 0, {})
                    .error.starts_with("Tindervale score request failed: "));
}

TEST_F(TindervaleScoreService, Failures) {
    // Status 201 is a success in HTTP, yet the client reports it as an error. The profile body is
    // 2,097,153 bytes, one more than 2 MiB.
    server.set_routes({{"/leaderboard", {{"status", 201}, {"body", "{}"}}},
                       {"/profile", {{"body", std::string(2'097'153, ' ')}}}});
    EXPECT_EQ(
        fetch_tindervale_leaderboard(config(), 0, TindervaleLeaderboardScope::global, 0, {}).error,
        "Tindervale score service returned HTTP 201");
    EXPECT_EQ(fetch_tindervale_profile(config(), 5).error,
              "Tindervale score response exceeded its size limit");
    EXPECT_EQ(fetch_tindervale_profile(config(), 0).error,
              "Tindervale profile account ID is missing");
    // Starts from a working configuration and changes the profile URL alone, so each refusal is
    // due to that URL. The list also covers an upper-case scheme and a port that is not a number.
    TindervaleScoreServiceConfig plain = config();
    // Plain HTTP only to this computer: a look-alike host is refused.
    for (const char* refused :
         {"http://127.0.0.1.example:1/profile", "http://scores.example/profile",
          "HTTPS://127.0.0.1:1/profile", "http://localhost:8x/profile"}) {
        plain.profile_url = refused;
        EXPECT_EQ(fetch_tindervale_profile(plain, 5).error,
                  "invalid Tindervale score-service configuration")
            << refused;
    }
    EXPECT_EQ(
        fetch_tindervale_leaderboard(config(), 10, TindervaleLeaderboardScope::global, 0, {}).error,
        "invalid Tindervale leaderboard request");
    // Only the 201 reply and the oversized reply reached the server. The zero account, the refused
    // URLs and index 10 all failed before a request was sent. This count has to precede the name
    // lookup below, which sends another.
    EXPECT_EQ(server.requests().size(), 2u);
    server.set_routes(
        {{"/leaderboard",
          {{"body", R"({"leaderboard":[[4,"Alice",[3,1],{},1],[5,"alice",[2,1],{},2]]})"}}}});
    std::string error;
    // The second row matches "alice" exactly, but an exact match gets no preference over "Alice":
    // two rows that differ only in case leave the name ambiguous.
    EXPECT_FALSE(resolve_tindervale_account_id(config(), "alice", error));
    EXPECT_EQ(error, "Tindervale player name is ambiguous");
}

}  // namespace
}  // namespace quarrion::network
