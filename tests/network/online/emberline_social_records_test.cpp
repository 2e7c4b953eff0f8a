// The social answer reader's bounds and defaults, and the social transport
// against the loopback identity service: the wire form of each kind, the
// lobby id's refusal and the 2 MiB answer bound.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_records.h"
#include "tests/network/online/identity_fixture.h"

namespace quarrion::network {
namespace {

using nlohmann::json;
using testing::IdentityFixture;

// A request of the kind with the fields the function sets.
EmberlineSocialRequest social_request_of(
    EmberlineSocialRequestKind kind,
    const std::function<void(EmberlineSocialRequest&)>& fill = {}) {
    EmberlineSocialRequest request;
    request.kind = kind;
    // Calling an empty std::function throws std::bad_function_call, so a request made without a
    // fill function skips the call and carries only its kind.
    if (fill) fill(request);
    return request;
}

// Serialises the body and reads it with the same limits object as the tests that call the reader
// directly. It suits only answers that a json value can hold; broken text has to go to
// parse_emberline_social_response itself. The request matters where the reader falls back on it,
// as for an empty cursor.
EmberlineSocialResult parse_social(const json& body, EmberlineSocialRequest request = {}) {
    return parse_emberline_social_response(std::move(request), body.dump(), social_limits::bounds);
}

TEST(EmberlineSocialRecords, MalformedAnswersAreFailedResults) {
    struct Case {
        std::string body;
        std::string message;
    };
    // The message tells how far the reader got. Text that does not parse, such as a cut-off object
    // or one with a comment, gives "social data"; a valid array gives "non-object"; a known member
    // of the wrong shape gives the collection or lobby message. A lobby with an id is still
    // refused when its state is "closed", though a missing state is accepted elsewhere.
    const Case cases[] = {
        {R"({"friends":{}})", "Tindervale returned malformed social collections."},
        {R"({"invitations":"x"})", "Tindervale returned malformed social collections."},
        {R"({"lobby":{"id":"l1","state":"closed"}})",
         "Tindervale returned malformed lobby membership."},
        {R"({"lobby":{"name":"no id"}})", "Tindervale returned malformed lobby membership."},
        {R"([1,2])", "Tindervale returned a non-object social response."},
        {R"({"a":1} // comment)", "Tindervale returned malformed social data."},
        {"{\"a\":", "Tindervale returned malformed social data."},
    };
    for (const Case& c : cases) {
        const EmberlineSocialResult result =
            parse_emberline_social_response({}, c.body, social_limits::bounds);
        EXPECT_EQ(result.error, "invalid_response") << c.body;
        EXPECT_EQ(result.message, c.message) << c.body;
    }
}

TEST(EmberlineSocialRecords, DeeplyNestedMembersAreRefusedAtTheAnswerCap) {
    // 80,000 levels of {"a": fill about 480 KB: a member's client copies the
    // lobby's settings, a member's data and an event's payload, and a copy
    // that deep would overflow the stack.
    std::string deep;
    // Each level adds five bytes here and one closing brace below: 400,000 + 1 + 80,000 = 480,001
    // bytes, well under the 2 MiB bound.
    for (int i = 0; i < 80'000; ++i)
        deep += R"({"a":)";
    deep += "1" + std::string(80'000, '}');
    // One body for each place where a client copies free-form JSON. The lobby and member fields
    // around it are valid, so the nesting is the only reason left for a refusal.
    const std::string bodies[] = {
        R"({"lobby":{"id":"l1","state":"open","settings":)" + deep + "}}",
        R"({"lobby":{"id":"l1","state":"open","members":[{"legacy_id":"7","member_data":)" + deep +
            "}]}}",
        R"({"events":[{"id":"e1","type":"lobby.updated","payload":)" + deep + "}]}",
    };
    for (std::string body : bodies) {
        // Trailing spaces are legal JSON whitespace. Padding to exactly the largest accepted size
        // shows that the depth is refused even when the size is still allowed.
        body.resize(social_limits::max_response_bytes, ' ');
        const EmberlineSocialResult result =
            parse_emberline_social_response({}, body, social_limits::bounds);
        EXPECT_EQ(result.error, "invalid_response") << body.substr(0, 60);
        EXPECT_EQ(result.message, "Tindervale returned malformed social data.");
    }
    std::string shallow = "1";
    // Each round wraps the text once more, giving 100 nested objects. With the answer and the
    // lobby around them the reader meets 102 levels, which must pass, so the depth refusal cannot
    // be set so low that ordinary settings are lost.
    for (int i = 0; i < 100; ++i)
        shallow = R"({"a":)" + shallow + "}";
    const EmberlineSocialResult kept = parse_emberline_social_response(
        {}, R"({"lobby":{"id":"l1","state":"open","settings":)" + shallow + "}}",
        social_limits::bounds);
    EXPECT_EQ(kept.message, "");
    ASSERT_TRUE(kept.snapshot.active_lobby);
    // Compared as parsed values, so the settings must come through whole, down to the innermost 1.
    EXPECT_EQ(kept.snapshot.active_lobby->settings, json::parse(shallow));
}

TEST(EmberlineSocialRecords, ListsAreBoundedAndDuplicatesSkipped) {
    json friends = json::array();
    // 600 friends, and below 300 events and 70 members, each exceed their cap, so the sizes
    // checked at the end come from the caps of 512, 256 and 64 and not from the input.
    for (int i = 0; i < 600; ++i)
        friends.push_back({{"legacy_id", std::to_string(i)}, {"nickname", "n"}});
    // The list now starts 0, 0 again, an entry without a legacy id, 1, 2 and so on. Neither
    // inserted entry may use up a place: the 512 kept friends are then ids 0 to 511, with "1" at
    // index 1 and "511" last. Counting them would end the list at "509".
    friends.insert(friends.begin() + 1, {{"legacy_id", "0"}, {"nickname", "again"}});
    friends.insert(friends.begin() + 2, {{"public_id", "p"}, {"nickname", "no legacy id"}});
    json events = json::array();
    for (int i = 0; i < 300; ++i)
        events.push_back({{"id", "e" + std::to_string(i)}, {"type", "t"}});
    json members = json::array();
    // These ids are numbers, not texts, and the members have no nickname. The reader must turn 3
    // into "3" and use it for both.
    for (int i = 0; i < 70; ++i)
        members.push_back({{"legacy_id", i}});
    const EmberlineSocialResult result =
        parse_social({{"friends", friends},
                      {"events", events},
                      {"lobby", {{"id", "l1"}, {"members", members}, {"max_members", 500}}}});
    // An empty message marks success. The ASSERT stops the test here, before a failed result's
    // empty lists are indexed.
    ASSERT_EQ(result.message, "");
    ASSERT_EQ(result.snapshot.friends.size(), 512u);
    EXPECT_EQ(result.snapshot.friends[1].legacy_id, "1") << "the duplicate does not count";
    EXPECT_EQ(result.snapshot.friends.back().legacy_id, "511");
    ASSERT_EQ(result.snapshot.events.size(), 256u);
    EXPECT_EQ(result.snapshot.events.back().id, "e255");
    ASSERT_TRUE(result.snapshot.active_lobby);
    EXPECT_EQ(result.snapshot.active_lobby->members.size(), 64u);
    EXPECT_EQ(result.snapshot.active_lobby->max_members, 64u);
    EXPECT_EQ(result.snapshot.active_lobby->members[3].nickname, "3") << "nickname from the id";
}

TEST(EmberlineSocialRecords, LobbyFieldsTakeTheirDefaultsAndBounds) {
    struct Case {
        json lobby;
        std::uint64_t max_members;
        std::uint64_t member_count;
        std::string revision;
        std::string name;
    };
    // Too large a number is lowered to the cap, 500 to 64, but an unusable one is replaced by the
    // default and not rounded: 8.5, 0 and -3 all give 24. A count given as text reads as 0. An
    // integer revision is kept as text, sign included, while a name that is not text gives the
    // default name.
    const Case cases[] = {
        {{{"id", "l"}, {"max_members", 500}}, 64, 0, "", "Emberline Lobby"},
        {{{"id", "l"}, {"max_members", 8.5}}, 24, 0, "", "Emberline Lobby"},
        {{{"id", "l"}, {"max_members", 0}}, 24, 0, "", "Emberline Lobby"},
        {{{"id", "l"}, {"max_members", -3}}, 24, 0, "", "Emberline Lobby"},
        {{{"id", "l"}, {"member_count", "7"}}, 24, 0, "", "Emberline Lobby"},
        {{{"id", "l"}, {"member_count", 9}, {"revision", 12}, {"name", true}},
         24,
         9,
         "12",
         "Emberline Lobby"},
        {{{"id", "l"}, {"revision", -4}, {"name", "Ours"}}, 24, 0, "-4", "Ours"},
    };
    for (const Case& c : cases) {
        // json::array is spelled out because nlohmann's brace lists are ambiguous: a list of pairs
        // that start with a text becomes an object, and a list with one json value can become a
        // copy of that value.
        const EmberlineSocialResult result = parse_social({{"lobbies", json::array({c.lobby})}});
        ASSERT_EQ(result.snapshot.lobbies.size(), 1u) << c.lobby.dump();
        const EmberlineSocialLobby& lobby = result.snapshot.lobbies.front();
        EXPECT_EQ(lobby.max_members, c.max_members) << c.lobby.dump();
        EXPECT_EQ(lobby.member_count, c.member_count) << c.lobby.dump();
        EXPECT_EQ(lobby.revision, c.revision) << c.lobby.dump();
        EXPECT_EQ(lobby.name, c.name) << c.lobby.dump();
        // No case sets these three fields, so each lobby must show their defaults.
        EXPECT_EQ(lobby.privacy, "invite");
        EXPECT_EQ(lobby.state, "idle");
        EXPECT_EQ(lobby.lobby_type, "normal");
    }
}

TEST(EmberlineSocialRecords, TextsAreCutAtWholeCharactersAndDefaultsFilled) {
    // The name is 35 bytes long and the limit is 32 code points, so 31 letters and one two-byte é
    // remain, 33 bytes. A cut at 32 bytes would instead split the first é and leave invalid UTF-8.
    const std::string long_name = std::string(31, 'a') + "\xC3\xA9\xC3\xA9";  // 33 code points
    const EmberlineSocialResult result = parse_social(
        {{"cursor", ""},
         {"friends", json::array({{{"legacy_id", 5}, {"nickname", long_name}, {"presence", ""}}})},
         {"invitations", json::array({{{"lobby_id", "l9"}}})},
         {"lobby", nullptr},
         {"lobbies",
          json::array(
              {{{"id", "a"},
                {"members",
                 json::array({{{"legacy_id", "m1"}, {"member_data", {{"in-game", "1"}}}},
                              {{"legacy_id", "m2"}, {"member_data", {{"in-game", 1}}}}})}}})},
         {"players", json::array({{{"legacy_id", "p"}, {"username", "only user"}}})}},
        social_request_of(EmberlineSocialRequestKind::sync, [](auto& r) { r.cursor = "41"; }));
    ASSERT_EQ(result.message, "");
    EXPECT_EQ(result.snapshot.cursor, "41") << "an empty cursor keeps the request's";
    ASSERT_EQ(result.snapshot.friends.size(), 1u);
    EXPECT_EQ(result.snapshot.friends[0].legacy_id, "5");
    EXPECT_EQ(result.snapshot.friends[0].nickname, std::string(31, 'a') + "\xC3\xA9");
    EXPECT_EQ(result.snapshot.friends[0].presence, "offline");
    ASSERT_EQ(result.snapshot.invitations.size(), 1u);
    // The invitation carried only a lobby id, which also serves as its own id; the two names below
    // are fallbacks.
    EXPECT_EQ(result.snapshot.invitations[0].id, "l9");
    EXPECT_EQ(result.snapshot.invitations[0].lobby_name, "Lobby");
    EXPECT_EQ(result.snapshot.invitations[0].inviter_nickname, "Unknown");
    // A lobby member that is present but null sets has_lobby and leaves active_lobby empty. Code
    // that reads the result must therefore test active_lobby before using it; has_lobby alone does
    // not mean there is a lobby.
    EXPECT_TRUE(result.has_lobby);
    EXPECT_FALSE(result.snapshot.active_lobby);
    ASSERT_EQ(result.snapshot.lobbies.at(0).members.size(), 2u);
    // Only the text "1" under "in-game" counts here; the second member has the number 1 and is not
    // in game.
    EXPECT_TRUE(result.snapshot.lobbies[0].members[0].in_game);
    EXPECT_FALSE(result.snapshot.lobbies[0].members[1].in_game) << "a number is not in game";
    ASSERT_TRUE(result.player);
    EXPECT_EQ(result.player->username, "only user");
    EXPECT_TRUE(result.has_friends);
    EXPECT_TRUE(result.has_invitations);
}

// Sends social requests from a signed-in service to the loopback server, then compares the result
// with what the server logged. SetUp signs in with "tok-social", the token that the wire test
// expects in the Authorization header.
class SocialTransport : public ::testing::Test {
protected:
    void SetUp() override {
        service = fixture.service();
        fixture.sign_in(*service, "tok-social");
    }
    EmberlineSocialResult send(const EmberlineSocialRequest& request, json routes) {
        // The login route joins each table with the same token, so a login during the request gets
        // the same session. Callers may pass {}, a null json, because assigning through operator[]
        // turns null into an object.
        routes["/api/auth/login"] = IdentityFixture::route(IdentityFixture::session("tok-social"));
        fixture.server.set_routes(routes);
        return service->social_request(request, {});
    }
    // Needs at least one logged request, since back() on an empty list is undefined.
    json last_request() const { return fixture.server.requests().back(); }

    // Declared before the service so that it is destroyed after it: the service never outlives the
    // loopback server it talks to.
    IdentityFixture fixture;
    std::unique_ptr<EmberlineIdentityService> service;
};

TEST_F(SocialTransport, EachKindTakesItsWireForm) {
    using Kind = EmberlineSocialRequestKind;
    struct Case {
        EmberlineSocialRequest request;
        std::string method;
        std::string path;
        json body;  // null: no body
    };
    // Each row gives a request and the exact method, path and body it must produce. The second row
    // shows the sync defaults: cursor 0, an empty instance id and no metadata parameter when there
    // is no payload.
    const Case cases[] = {
        {social_request_of(Kind::sync,
                           [](auto& r) {
                               r.cursor = "7";
                               r.client_instance_id = "c i";
                               // The payload is written as compact JSON and percent-encoded byte
                               // by byte: {"map":"é"} becomes %7B%22map%22%3A%22%C3%A9%22%7D,
                               // where é takes two escapes for its two UTF-8 bytes.
                               r.payload = {{"map", "é"}};
                           }),
         "GET",
         "/api/social/sync?cursor=7&client_instance_id=c%20i&status=online&metadata=%7B%22map%22%"
         "3A%22%C3%A9%22%7D",
         nullptr},
        {social_request_of(Kind::sync), "GET",
         "/api/social/sync?cursor=0&client_instance_id=&status=online", nullptr},
        {social_request_of(Kind::presence_offline, [](auto& r) { r.client_instance_id = "c1"; }),
         "DELETE",
         "/api/social/sync",
         {{"client_instance_id", "c1"}}},
        {social_request_of(Kind::find_friends, [](auto& r) { r.query = "a&b"; }), "GET",
         "/api/social/friends?query=a%26b", nullptr},
        {social_request_of(Kind::friend_action, [](auto& r) { r.action = "request"; }),
         "POST",
         "/api/social/friends",
         {{"action", "request"}, {"target", ""}}},
        {social_request_of(Kind::create_lobby,
                           [](auto& r) {
                               // The kind fixes the action to "create", so this value must not
                               // reach the body.
                               r.action = "ignored";
                               r.payload = {{"name", "L"}};
                           }),
         "POST",
         "/api/social/lobbies",
         {{"action", "create"}, {"name", "L"}}},
        {social_request_of(Kind::lobby_action,
                           [](auto& r) {
                               // The slash must be sent as %2F; left as it is, it would split the
                               // id into two path segments.
                               r.lobby_id = "a/b";
                               r.action = "kick";
                               r.target = "9";
                               // The payload is merged into the body, but its own "action" must
                               // lose to the request's "kick".
                               r.payload = {{"action", "x"}, {"reason", "r"}};
                           }),
         "POST",
         "/api/social/lobbies/a%2Fb",
         {{"action", "kick"}, {"reason", "r"}, {"target", "9"}}},
        {social_request_of(Kind::lobby_action,
                           [](auto& r) {
                               // 64 bytes is the longest id accepted; the next test refuses 65. A
                               // tilde is an unreserved URL character, so it stays unescaped and
                               // the path keeps its length.
                               r.lobby_id = std::string(64, '~');
                               // With no target set, a lobby action leaves the field out, whereas
                               // the friend action above sends an empty one.
                               r.action = "update";
                           }),
         "POST",
         "/api/social/lobbies/" + std::string(64, '~'),
         {{"action", "update"}}},
    };
    for (const Case& c : cases) {
        const std::string route = c.method + " " + c.path;
        const EmberlineSocialResult result =
            send(c.request, {{route, IdentityFixture::route(json{{"cursor", "8"}})}});
        EXPECT_EQ(result.message, "") << c.path;
        EXPECT_EQ(result.http_status, 200) << c.path;
        const json logged = last_request();
        EXPECT_EQ(logged["method"], c.method);
        EXPECT_EQ(logged["path"], c.path);
        EXPECT_EQ(IdentityFixture::header(logged, "Authorization"), "Bearer tok-social");
        // A request without a body is logged with an empty text, which would not parse as JSON.
        // Real bodies are compared as parsed values, so key order and spacing do not matter.
        if (c.body.is_null())
            EXPECT_EQ(logged["body"], "") << c.path;
        else
            EXPECT_EQ(json::parse(logged["body"].get<std::string>()), c.body) << c.path;
    }
}

TEST_F(SocialTransport, UnsafeLobbyIdsNeverReachTheWire) {
    // Taken after SetUp, whose sign-in has its own requests, so an equal count at the end means
    // that none of the ids caused traffic.
    const std::size_t before = fixture.server.requests().size();
    // Empty, a space, a line break, one byte over the length limit and a non-ASCII letter. These
    // are refused outright, unlike the slash in the previous test, which is escaped.
    for (const std::string& id : {std::string(), std::string("x y"), std::string("x\ny"),
                                  std::string(65, 'a'), std::string("caf\xC3\xA9")}) {
        const EmberlineSocialResult result =
            send(social_request_of(EmberlineSocialRequestKind::lobby_action,
                                   [&](auto& r) { r.lobby_id = id; }),
                 {});
        EXPECT_EQ(result.error, "invalid_lobby") << id;
        EXPECT_EQ(result.message, "The selected lobby is no longer available.");
        // Status 0 stands for no HTTP exchange at all.
        EXPECT_EQ(result.http_status, 0);
    }
    EXPECT_EQ(fixture.server.requests().size(), before);
}

TEST_F(SocialTransport, AnswersAreBoundedAtTwoMebibytes) {
    const std::string head = R"({"cursor":"9"})";
    // The head is 14 bytes; spaces fill the rest up to exactly the limit, and the answer stays
    // valid JSON.
    const std::string exact =
        head + std::string(social_limits::max_response_bytes - head.size(), ' ');
    const std::string path = "GET /api/social/lobbies";
    EmberlineSocialResult result = send(social_request_of(EmberlineSocialRequestKind::list_lobbies),
                                        {{path, {{"status", 200}, {"body", exact}}}});
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(result.snapshot.cursor, "9");
    // One more space keeps the JSON valid, so only the size can cause this refusal.
    result = send(social_request_of(EmberlineSocialRequestKind::list_lobbies),
                  {{path, {{"status", 200}, {"body", exact + " "}}}});
    EXPECT_EQ(result.error, "invalid_response");
    EXPECT_EQ(result.message, "Tindervale returned too much data.");
}

TEST_F(SocialTransport, RefusalsKeepTheServiceWordingOrTheSocialOne) {
    const std::string path = "POST /api/social/friends";
    // When the service answers with an error object, its "error" becomes the code and its "detail"
    // the message. The 503 below has an empty body, so its code has to come from the status.
    EmberlineSocialResult result =
        send(social_request_of(EmberlineSocialRequestKind::friend_action),
             {{path, {{"status", 409}, {"body", R"({"error":"already_friends","detail":"D"})"}}}});
    EXPECT_EQ(result.error, "already_friends");
    EXPECT_EQ(result.message, "D");
    EXPECT_EQ(result.http_status, 409);
    result = send(social_request_of(EmberlineSocialRequestKind::friend_action),
                  {{path, {{"status", 503}, {"body", ""}}}});
    EXPECT_EQ(result.error, "service_unavailable");

    service->logout();
    // This service is never signed in. The request count is taken after the logout, so whatever
    // the logout may send is not counted against the refused request.
    const std::unique_ptr<EmberlineIdentityService> signed_out = fixture.service();
    const std::size_t before = fixture.server.requests().size();
    result = signed_out->social_request({}, {});
    EXPECT_EQ(result.error, "authentication_required");
    EXPECT_EQ(result.message, "Social features require an online Emberline account.");
    EXPECT_EQ(fixture.server.requests().size(), before);
}

}  // namespace
}  // namespace quarrion::network
