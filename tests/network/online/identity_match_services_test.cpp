// Join codes, relay lobbies, the cosmetic collection's requests and the
// hosted-results queue against a loopback identity service.
#include <fstream>

#include "network/online/inventory_request.h"
#include "network/online/tindervale_scores.h"
#include "tests/network/online/identity_fixture.h"

namespace quarrion::network {
namespace {

using testing::IdentityFixture;

// The client has to pick a code from join_code or ticket and judge its form. The accepted sample
// has 15 bytes, a leading tilde and only printable characters; each refused sample breaks one of
// these points.
TEST(IdentityTicket, JoinCodes) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    EXPECT_EQ(client->game_ticket("s").error, "authentication_required");
    // The tilde, 13 letters and '!' make 15 bytes. '!' is 0x21, the first printable character
    // after the space, so the sample sits on the lower edge of the range.
    const std::string good = "~ABCDEFGHIJKLM!";
    // Puts the character under test at byte 14 of an otherwise valid 15-byte code, so only that
    // character can cause a refusal.
    const auto code_with = [](char c) { return "~ABCDEFGHIJKL" + std::string(1, c) + "N"; };
    struct Case {
        nlohmann::json answer;
        std::string join_code;
    };
    // An empty join_code falls back to ticket, but a malformed one does not: "~short" beside a
    // good ticket still yields nothing. good.substr(1) + "x" keeps the length of 15 and loses only
    // the tilde, while good + "x" keeps the tilde and is 16 long.
    const Case cases[] = {
        {{{"join_code", good}}, good},
        {{{"join_code", ""}, {"ticket", good}}, good},
        {{{"join_code", "~short"}, {"ticket", good}}, ""},
        {{{"join_code", good.substr(1) + "x"}}, ""},
        {{{"join_code", good + "x"}}, ""},
        {{{"join_code", code_with(' ')}}, ""},
        {{{"join_code", code_with('\n')}}, ""},
        {{{"join_code", code_with('\x7F')}}, ""},
    };
    for (const Case& c : cases) {
        fixture.sign_in(*client, "t",
                        {{"/api/auth/game-ticket", IdentityFixture::route(c.answer)}});
        const EmberlineTicketResult ticket = client->game_ticket("zhq://1.2.3.4:27015");
        EXPECT_EQ(ticket.join_code, c.join_code) << c.answer.dump();
        if (c.join_code.empty()) {
            EXPECT_EQ(ticket.error, "invalid_join_code");
        }
    }
    // A byte of 0x80 is no UTF-8 the service's JSON could carry; it is
    // refused when the answer's text holds one.
    fixture.sign_in(*client, "t",
                    {{"/api/auth/game-ticket",
                      IdentityFixture::route(std::string(R"({"join_code":"~ABCDEFGHIJKL)") +
                                             "\xC2\x80" + R"("})")}});
    // The 13 ASCII bytes and the two bytes C2 80 add up to 15, so the length is right and only the
    // byte range can refuse this code.
    EXPECT_EQ(client->game_ticket("s").error, "invalid_join_code");
    const nlohmann::json sent =
        nlohmann::json::parse(std::string(fixture.server.requests().back()["body"]));
    EXPECT_EQ(sent, (nlohmann::json{{"server_id", "s"},
                                    {"client_capabilities", {"quarrion-cosmetics-v1"}}}));
}

// Shows which fields of a created lobby are strict: a bad port, token, allocation id or host key
// makes the whole answer unusable, whereas a bad keepalive is just replaced by 10. Then it closes
// a lobby with that lobby's own token.
TEST(IdentityRelayLobby, CreateAndClose) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    const nlohmann::json tunnel = {{"allocation_id", std::string(36, 'a')},
                                   {"host", "relay.example"},
                                   {"port", 4000},
                                   {"host_key", std::string(43, 'k')},
                                   {"keepalive_seconds", 15}};
    const nlohmann::json lobby = {{"lobby_id", "lob/1"},
                                  {"server_id", "srv"},
                                  {"server_token", "qrlobby01_secret"},
                                  {"master_url", "https://master.example"},
                                  {"tunnel", tunnel}};
    // Copies the valid lobby and changes one field, so a refused case has a single cause.
    const auto with = [&](const std::string& key, const nlohmann::json& value, bool in_tunnel) {
        nlohmann::json changed = lobby;
        (in_tunnel ? changed["tunnel"][key] : changed[key]) = value;
        return changed;
    };
    struct Case {
        nlohmann::json answer;
        bool accepted;
        std::uint16_t keepalive;
    };
    // The keepalives 0, 301 and 2.5 are out of range or not whole, and all become 10. The ports
    // are 0, the first value past 16 bits (65536) and a number sent as text. The two length cases
    // are one character off: 35 instead of 36 and 44 instead of 43.
    const Case cases[] = {
        {lobby, true, 15},
        {with("keepalive_seconds", 0, true), true, 10},
        {with("keepalive_seconds", 301, true), true, 10},
        {with("keepalive_seconds", 2.5, true), true, 10},
        {with("port", 0, true), false, 0},
        {with("port", 65536, true), false, 0},
        {with("port", "4000", true), false, 0},
        {with("server_token", "other_secret", false), false, 0},
        {with("allocation_id", std::string(35, 'a'), true), false, 0},
        {with("host_key", std::string(44, 'k'), true), false, 0},
    };
    EmberlineRelayLobbyRequest request;
    request.name = "Match";
    request.max_players = 16;
    for (const Case& c : cases) {
        fixture.sign_in(*client, "t", {{"/api/lobbies", IdentityFixture::route(c.answer)}});
        const EmberlineRelayLobbyResult result = client->create_relay_lobby(request, {});
        EXPECT_EQ(result.lobby.has_value(), c.accepted) << c.answer.dump();
        if (c.accepted) {
            EXPECT_EQ(result.lobby->keepalive_seconds, c.keepalive);
        } else {
            EXPECT_EQ(result.message, "Tindervale returned incomplete relay credentials.");
        }
    }
    const nlohmann::json sent =
        nlohmann::json::parse(std::string(fixture.server.requests().back()["body"]));
    EXPECT_EQ(sent["max_players"], 16);
    EXPECT_EQ(sent["classic"], false);

    EmberlineRelayLobby published;
    published.lobby_id = "lob/1";
    published.server_token = "qrlobby01_secret";
    // A 404 counts as closed because the lobby is gone either way; a 500 does not say so and gives
    // false.
    for (const auto& [status, closed] : {std::pair{204, true}, {404, true}, {500, false}}) {
        // The route key carries the method and the encoded id. The slash in "lob/1" must become
        // %2F, or it would split the path into a further segment.
        fixture.server.set_routes(
            {{"DELETE /api/lobbies/lob%2F1", IdentityFixture::route("", status)}});
        EXPECT_EQ(client->close_relay_lobby(published, {}), closed) << status;
        const nlohmann::json logged = fixture.server.requests().back();
        // The lobby's server_token authorises the delete, not the account's token "t" from the
        // sign-ins above.
        EXPECT_EQ(IdentityFixture::header(logged, "Authorization"), "Bearer qrlobby01_secret");
        EXPECT_EQ(logged["body"], "");
    }
    // Without a server_token the call fails before it reaches the network, which the unchanged
    // request count shows.
    const std::size_t before = fixture.server.requests().size();
    published.server_token.clear();
    EXPECT_FALSE(client->close_relay_lobby(published, {}));
    EXPECT_EQ(fixture.server.requests().size(), before);
}

// own_profile puts the sentence meant for the player into error, not a code such as "http_error".
TEST(IdentityOwnProfile, SaysWhyThereIsNone) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    EXPECT_EQ(client->own_profile().error, "Sign in to view your persistent profile.");
    struct Case {
        nlohmann::json route;
        std::string error;
    };
    // The service's own message wins when the body is readable JSON; otherwise the status picks
    // the text, so 403 and 503 differ. A 200 with an empty object is still an error, because it
    // holds no profile.
    const Case cases[] = {
        {IdentityFixture::route(R"({"error":"suspended","message":"Your account is suspended."})",
                                403),
         "Your account is suspended."},
        {IdentityFixture::route("not json", 403), "Tindervale rejected the request."},
        {IdentityFixture::route("{}", 503),
         "Tindervale is temporarily unavailable (HTTP 503). Retrying automatically."},
        {IdentityFixture::route("{}"), "Tindervale returned no profile for this account."},
        {IdentityFixture::route(R"({"profile":{"name":"Ann","total":[1,1],"stats":{}}})"), ""},
    };
    for (const Case& c : cases) {
        fixture.sign_in(*client, "t", {{"/api/profile/me", c.route}});
        const TindervaleProfileResult result = client->own_profile();
        EXPECT_EQ(result.error, c.error) << c.route.dump();
        EXPECT_EQ(result.profile.has_value(), c.error.empty()) << c.route.dump();
    }
}

TEST(IdentityInventory, RequestsAndAnswers) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    fixture.sign_in(*client, "t");
    struct Case {
        InventoryRequest request;
        std::string method;
        std::string path;
    };
    // Ids are encoded into one path segment or query value: "crate 1" turns into crate%201 and
    // "c/2" into c%2F2. An empty cursor is still sent as "cursor=". The first case names the
    // signed-in account "acct1"; the others leave the account empty, which is accepted too.
    const Case cases[] = {
        {{0, "", "", "", "", "", "acct1"}, "GET", "/api/inventory/snapshot?compact=1"},
        {{1, "crate 1", "", "", "key", "nonce", ""}, "POST", "/api/crates/crate%201/open"},
        {{2, "weapon:61:world", "community-bren-v2", "r1", "", "", ""},
         "PUT",
         "/api/inventory/equipped/weapon%3A8%3Aworld"},
        {{3, "weapon:61:world", "other", "r1", "", "", ""},
         "DELETE",
         "/api/inventory/equipped/weapon%3A61%3Aworld"},
        {{4, "", "", "", "", "", ""}, "GET", "/api/crates/me?limit=50&cursor="},
        {{5, "c/2", "", "", "", "", ""}, "GET", "/api/crates/openings?limit=50&cursor=c%2F2"},
    };
    for (const Case& c : cases) {
        fixture.server.set_routes({{c.path, IdentityFixture::route(R"({"schema_version":1})")}});
        const InventoryResult result = client->inventory_request(c.request, {});
        EXPECT_EQ(result.message, "") << c.path;
        const nlohmann::json logged = fixture.server.requests().back();
        EXPECT_EQ(logged["method"], c.method);
        EXPECT_EQ(logged["path"], c.path);
        // Kinds 2 and 3 both send a body of five members, even though kind 3 goes out as a DELETE.
        if (c.request.kind == 2 || c.request.kind == 3) {
            EXPECT_EQ(nlohmann::json::parse(std::string(logged["body"])).size(), 5u);
        }
    }
    // 1.9 and true pass because converting either to an integer gives 1. The text "1", a missing
    // member and an answer that is no object are refused, as is version 2.
    const std::pair<std::string, std::string> answers[] = {
        {R"({"schema_version":1.9})", ""},
        {R"({"schema_version":true})", ""},
        {R"({"schema_version":2})", "Collection response is unsupported."},
        {R"({"schema_version":"1"})", "Collection response is unsupported."},
        {"{}", "Collection response is unsupported."},
        {"[1]", "Collection response is unsupported."},
    };
    for (const auto& [answer, message] : answers) {
        fixture.server.set_routes(
            {{"/api/inventory/snapshot?compact=1", IdentityFixture::route(answer)}});
        EXPECT_EQ(client->inventory_request({}, {}).message, message) << answer;
    }
    // The server still holds the loop's last route, which answers 200, so the 401 is the client's
    // own verdict on "someone-else" against the signed-in "acct1".
    InventoryRequest other;
    other.account_id = "someone-else";
    const InventoryResult changed = client->inventory_request(other, {});
    EXPECT_EQ(changed.error, "account_changed");
    EXPECT_EQ(changed.http_status, 401);
}

// Queues result files in the folder the service reads for "acct1", the id IdentityFixture::session
// answers with by default. The order of the members matters: client and folder are built from
// fixture, which therefore has to come first.
class IdentityHostedResults : public ::testing::Test {
protected:
    // extra is merged last, so it can override event_id and make the document disagree with its
    // file name, as "misnamed" does below.
    void queue(const std::string& event, const nlohmann::json& extra = nlohmann::json::object()) {
        nlohmann::json document = {{"event_id", event}, {"relay_lobby_id", "lob"}};
        document.update(extra);
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (event + ".json"), std::ios::binary) << document.dump();
    }
    // Counts every entry, links and unusable files included. The iterator throws when the folder
    // does not exist, so it has to be created first.
    std::size_t queued() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                                      std::filesystem::directory_iterator()));
    }
    IdentityFixture fixture;
    std::unique_ptr<EmberlineIdentityService> client = fixture.service();
    std::filesystem::path folder = fixture.state.parent_path() / "hosted-results" / "acct1";
};

// One flush removes at most 16 files: of 20, the first call takes 16 and leaves 4 for the second.
// A longer queue needs repeated calls.
TEST_F(IdentityHostedResults, FlushesSixteenAtATime) {
    fixture.sign_in(*client, "t",
                    {{"/api/master/stats", IdentityFixture::route(R"({"accepted":true})")}});
    EXPECT_EQ(client->hosted_results_directory(), folder);
    for (int i = 0; i < 20; ++i)
        queue("event" + std::to_string(i));
    EXPECT_EQ(client->flush_hosted_results({}).removed, 16u);
    EXPECT_EQ(queued(), 4u);
    const EmberlineFlushResult second = client->flush_hosted_results({});
    EXPECT_EQ(second.removed, 4u);
    EXPECT_EQ(second.message, "");
    EXPECT_EQ(queued(), 0u);
    const nlohmann::json logged = fixture.server.requests().back();
    EXPECT_EQ(IdentityFixture::header(logged, "Authorization"), "Bearer t");
}

// A file leaves the queue only when the service answers accepted as true; a 200 with false keeps
// it. Of the five entries only "kept" is uploaded at all, and the others are passed over without a
// request.
TEST_F(IdentityHostedResults, KeepsWhatIsNotAccepted) {
    fixture.sign_in(*client, "t",
                    {{"/api/master/stats", IdentityFixture::route(R"({"accepted":false})")}});
    queue("kept");
    queue("misnamed", {{"event_id", "other"}});
    // Unlike the files queue() writes, this one has its extension in capitals and a number as
    // relay_lobby_id.
    std::ofstream(folder / "upper.JSON") << R"({"event_id":"upper","relay_lobby_id":1})";
    std::ofstream(folder / "empty.json");
    std::filesystem::create_symlink(folder / "kept.json", folder / "link.json");
    const EmberlineFlushResult result = client->flush_hosted_results({});
    EXPECT_EQ(result.removed, 0u);
    EXPECT_EQ(result.message, "Hosted results are queued for retry.");
    EXPECT_EQ(queued(), 5u);
    EXPECT_EQ(fixture.server.requests().size(), 2u);  // the sign-in and "kept"
}

TEST_F(IdentityHostedResults, ADeeplyNestedFileAtTheSizeCapIsLeftAlone) {
    fixture.sign_in(*client, "t",
                    {{"/api/master/stats", IdentityFixture::route(R"({"accepted":true})")}});
    // 130,000 levels fit the 256 KiB cap; writing them into the request, or
    // wiping them after, would recurse as deep.
    std::string deep = R"({"event_id":"deep","relay_lobby_id":"lob","extra":)";
    // The opening text is 50 bytes, the brackets 260,000 and the closing brace 1, which makes
    // 260,051.
    deep += std::string(130'000, '[') + std::string(130'000, ']') + "}";
    // Trailing spaces are valid JSON; 2,093 of them bring the file to exactly 262,144 bytes, or
    // 256 KiB. The size is then still within the cap, and only the nesting can hold the file back.
    deep.resize(262'144, ' ');
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "deep.json", std::ios::binary) << deep;
    // 100 levels in the same member go through, so nesting as such is no reason to skip a file.
    queue("shallow",
          {{"extra", nlohmann::json::parse(std::string(100, '[') + std::string(100, ']'))}});
    const EmberlineFlushResult result = client->flush_hosted_results({});
    EXPECT_EQ(result.removed, 1u);
    EXPECT_EQ(result.message, "");
    EXPECT_TRUE(std::filesystem::exists(folder / "deep.json"));
    EXPECT_EQ(fixture.server.requests().size(), 2u);  // the sign-in and "shallow"
}

TEST_F(IdentityHostedResults, NoAccountIdOrQueuedNameReachesOutsideTheQueueFolder) {
    // The queue folder is named after the account id the service answers
    // with: an id that would name another folder queues nothing there.
    struct Case {
        const char* what;
        std::string id;
    };
    // The NUL case passes its length of 10: five bytes of "acct1", the NUL and the four of "../x".
    // Without the length the string would end at the NUL and be the ordinary id "acct1".
    const std::vector<Case> cases{
        {"a parent step", "../escape"},
        {"a path", "a/b"},
        {"only dots", ".."},
        {"empty", ""},
        {"a NUL byte", std::string("acct1\0../x", 10)},
        {"a very long id", std::string(4096, 'a')},
    };
    const std::filesystem::path root = fixture.state.parent_path();
    // Writes a result fit for upload, with an event id equal to the file's stem. If a bad id led
    // the service into one of these folders, the file would be sent and removed, and the checks
    // below would fail.
    const auto plant = [&](const std::filesystem::path& file, const std::string& event) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary)
            << nlohmann::json{{"event_id", event}, {"relay_lobby_id", "lob"}}.dump();
    };
    // These are the places a plain join onto hosted-results would lead to: "../escape" to the
    // first, "a/b" to the second and the empty id to the third.
    plant(root / "escape" / "escaped.json", "escaped");
    plant(root / "hosted-results" / "a" / "b" / "nested.json", "nested");
    plant(root / "hosted-results" / "outer.json", "outer");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto service = fixture.service();
        fixture.server.set_routes(
            {{"/api/auth/login", IdentityFixture::route(IdentityFixture::session("t", c.id))},
             {"/api/master/stats", IdentityFixture::route(R"({"accepted":true})")}});
        (void)service->login("ann", "secret");
        EXPECT_EQ(service->hosted_results_directory(), std::filesystem::path());
        const EmberlineFlushResult flushed = service->flush_hosted_results({});
        EXPECT_EQ(flushed.removed, 0u);
        for (const nlohmann::json& request : fixture.server.requests())
            EXPECT_NE(request["path"], "/api/master/stats") << "nothing is uploaded";
    }
    for (const auto& kept :
         {root / "escape" / "escaped.json", root / "hosted-results" / "a" / "b" / "nested.json",
          root / "hosted-results" / "outer.json"})
        EXPECT_TRUE(std::filesystem::exists(kept)) << kept;
}

// Tries two links in turn: the account's folder itself, then one file inside a real folder. Both
// lead to a well-formed result whose event id matches its name, so the link is the only reason to
// leave it.
TEST_F(IdentityHostedResults, ALinkedQueueFolderOrFileIsNotFollowed) {
    const std::filesystem::path outside = fixture.state.parent_path() / "outside";
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "linked.json", std::ios::binary)
        << nlohmann::json{{"event_id", "linked"}, {"relay_lobby_id", "lob"}}.dump();
    fixture.sign_in(*client, "t",
                    {{"/api/master/stats", IdentityFixture::route(R"({"accepted":true})")}});

    // The account's folder itself a link to another folder.
    std::filesystem::create_directories(folder.parent_path());
    std::filesystem::create_directory_symlink(outside, folder);
    const EmberlineFlushResult through_folder = client->flush_hosted_results({});
    EXPECT_EQ(through_folder.removed, 0u);
    EXPECT_EQ(through_folder.message, "Hosted results directory is not a regular directory.");

    // A queued name that links to a result outside, beside one of its own
    // under a name as long as a name may be.
    std::filesystem::remove(folder);
    // 250 letters plus ".json" make 255 bytes, the usual limit for one file name on Linux. The
    // remove above took away only the link, not the folder it led to.
    const std::string long_event(250, 'e');
    queue(long_event);
    std::filesystem::create_symlink(outside / "linked.json", folder / "linked.json");
    const EmberlineFlushResult flushed = client->flush_hosted_results({});
    EXPECT_EQ(flushed.removed, 1u) << "only the queue's own file";
    EXPECT_FALSE(std::filesystem::exists(folder / (long_event + ".json")));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "linked.json"));
    EXPECT_TRUE(std::filesystem::exists(outside / "linked.json"));
    // Counted over both flushes, so a single upload shows that nothing was sent through the linked
    // folder either.
    std::size_t uploads = 0;
    for (const nlohmann::json& request : fixture.server.requests())
        if (request["path"] == "/api/master/stats") ++uploads;
    EXPECT_EQ(uploads, 1u);
}

}  // namespace
}  // namespace quarrion::network
