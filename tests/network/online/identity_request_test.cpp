// The identity service's request core against a loopback service: headers,
// limits, error mapping, cancellation and the handle pool.
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_records.h"
#include "network/online/secret_store.h"
#include "network/online/tindervale_scores.h"
#include "tests/network/online/identity_fixture.h"
#include "tests/support/source_tree.h"

namespace quarrion::network {
namespace {

using testing::IdentityFixture;
using testing::ServerScheme;

// Covers which base addresses are allowed, how trailing slashes are trimmed and when the
// environment overrides the base. For a refused base the constructor throws, while create returns
// an error text instead.
TEST(IdentityApiBase, SchemeRuleAndOverride) {
    struct Case {
        std::string base;
        bool allowed;
    };
    const Case cases[] = {
        {"https://id.example", true},
        {"https://id.example/", true},
        {"http://127.0.0.1", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost/", true},
        {"http://localhost:9/api", true},
        {"http://localhost.example", false},
        {"http://127.0.0.10", false},
        {"http://example.com", false},
        {"HTTPS://id.example", false},
        {"https://", false},
        {"ftp://127.0.0.1", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_allowed_identity_api_base(c.base), c.allowed) << c.base;
    }
    testing::TempDir folder;
    // Set before the first service is built, so that its state path lies in the temporary folder.
    core::set_environment_value("ZHQ_EMBERLINE_STATE_PATH", (folder.path() / "s.json").string());
    EmberlineIdentityConfig config;
    // All the trailing slashes are cut, not just one, so a path that begins with a slash can be
    // appended without doubling it.
    config.api_base = "https://id.example///";
    EXPECT_EQ(EmberlineIdentityService(config).api_base(), "https://id.example");
    config.api_base = "HTTPS://id.example";
    EXPECT_THROW(EmberlineIdentityService{config}, std::invalid_argument);
    EXPECT_EQ(EmberlineIdentityService::create(config).error,
              "Tindervale identity API must use HTTPS or loopback HTTP");

    // The variable replaces only the default base, and only when not empty.
    core::set_environment_value("ZHQ_EMBERLINE_API_BASE", "");
    EXPECT_EQ(EmberlineIdentityService(EmberlineIdentityConfig{}).api_base(),
              default_emberline_api_base());
    // The variable holds for the whole process, so the test removes it at the end; a service built
    // later from a default config would otherwise go to port 9.
    core::set_environment_value("ZHQ_EMBERLINE_API_BASE", "http://127.0.0.1:9");
    EXPECT_EQ(EmberlineIdentityService(EmberlineIdentityConfig{}).api_base(), "http://127.0.0.1:9");
    config.api_base = "https://other.example";
    EXPECT_EQ(EmberlineIdentityService(config).api_base(), "https://other.example");
    ::unsetenv("ZHQ_EMBERLINE_API_BASE");
}

TEST(IdentityRequest, CrateTagsAreTwoDifferentSeventeenByteTexts) {
    const testing::TempDir folder;
    core::set_environment_value("ZHQ_EMBERLINE_STATE_PATH", (folder.path() / "s.json").string());
    EmberlineIdentityConfig config;
    config.api_base = "https://id.example";
    const EmberlineIdentityService built(config);
    // A config that sets neither tag still yields two valid ones that differ.
    EXPECT_EQ(built.crate_roll_tag().size(), 17u);
    EXPECT_EQ(built.crate_draw_tag().size(), 17u);
    EXPECT_NE(built.crate_roll_tag(), built.crate_draw_tag());
    config.crate_roll_tag = "test-roll-tag-001";
    config.crate_draw_tag = "test-draw-tag-001";
    EXPECT_EQ(EmberlineIdentityService(config).crate_draw_tag(), "test-draw-tag-001");
    // Each pair breaks one rule: a roll tag of 16 bytes, one of 18, one of 17 with a space in it,
    // and two tags that are equal.
    for (const auto& [roll, draw] : std::vector<std::pair<std::string, std::string>>{
             {"test-roll-tag-01", "test-draw-tag-001"},
             {"test-roll-tag-0012", "test-draw-tag-001"},
             {"test-roll-tag 001", "test-draw-tag-001"},
             {"test-roll-tag-001", "test-roll-tag-001"}}) {
        config.crate_roll_tag = roll;
        config.crate_draw_tag = draw;
        EXPECT_THROW(EmberlineIdentityService{config}, std::invalid_argument) << roll << draw;
    }
}

// Asks for a ticket once per canned answer and checks how status, size and parse failures become
// an error code and a message. A join code is expected exactly when the error is empty.
TEST(IdentityRequest, OutcomesOfTheCore) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    const std::string code = "~ABCDEFGHIJKLMN";
    // An answer of exactly the limit: a ticket object padded to 65536 bytes.
    const auto padded = [&](std::size_t size) {
        const std::string head = R"({"join_code":")" + code + R"(","pad":")";
        // The 2 subtracted bytes are the closing quote and brace, so the text is exactly size
        // bytes long. It stays a valid ticket at any size, which leaves the one byte between
        // 65,536 and 65,537 as the only cause of the refusal.
        return head + std::string(size - head.size() - 2, 'x') + "\"}";
    };
    struct Case {
        nlohmann::json route;
        std::string error;
        std::string message;
    };
    // The service's own error and detail win over what the status would give, even for a 503. With
    // an empty or unreadable body, 503 and 429 have codes of their own and 404 gets the general
    // one. In the nested case the text before the brackets is 37 bytes, the brackets are 65,498
    // and the brace is 1, again 65,536, so the size passes and the nesting alone fails.
    const Case cases[] = {
        {IdentityFixture::route(R"({"error":"x","detail":"d"})", 503), "x", "d"},
        {IdentityFixture::route("", 503), "service_unavailable",
         "Tindervale is temporarily unavailable (HTTP 503). Retrying automatically."},
        {IdentityFixture::route("not json", 429), "rate_limited",
         "Too many requests to Tindervale. Wait a few seconds and retry."},
        {IdentityFixture::route("", 404), "http_error", "Tindervale rejected the request."},
        {{{"location", "/elsewhere"}}, "http_error", "Tindervale rejected the request."},
        {IdentityFixture::route(padded(65'536)), "", ""},
        {IdentityFixture::route(padded(65'537)), "invalid_response",
         "Tindervale returned too much data."},
        {IdentityFixture::route("[]"), "invalid_response",
         "Tindervale returned invalid ticket data."},
        // The limit again, nested past the JSON limit.
        {IdentityFixture::route(R"({"join_code":")" + code + R"(","pad":)" +
                                std::string(32'749, '[') + std::string(32'749, ']') + "}"),
         "invalid_response", "Tindervale returned invalid ticket data."},
    };
    for (const Case& c : cases) {
        // /elsewhere holds a valid ticket, so a client that followed the location would return a
        // join code and fail the case.
        fixture.sign_in(
            *client, "token-core",
            {{"/api/auth/game-ticket", c.route},
             {"/elsewhere", IdentityFixture::route(R"({"join_code":")" + code + "\"}")}});
        const EmberlineTicketResult ticket = client->game_ticket("zhq://1.2.3.4:27015");
        // The label is cut to 80 characters because the padded routes run to 64 KiB.
        EXPECT_EQ(ticket.error, c.error) << c.route.dump().substr(0, 80);
        EXPECT_EQ(ticket.message, c.message) << c.route.dump().substr(0, 80);
        EXPECT_EQ(ticket.join_code.empty(), !c.error.empty());
    }
    for (const nlohmann::json& logged : fixture.server.requests())
        EXPECT_NE(logged["path"], "/elsewhere");
}

// Makes one login, one refresh and one logout, and compares what the server logged for them in
// that order.
TEST(IdentityRequest, HeadersBodiesAndUserAgent) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    fixture.sign_in(*client, "token-h",
                    {{"/api/auth/me", IdentityFixture::route(nlohmann::json{
                                          {"authenticated", true},
                                          {"account", IdentityFixture::session("")["account"]}})},
                     {"/api/auth/logout", IdentityFixture::route("{}")}});
    client->refresh();
    client->logout();
    const std::vector<nlohmann::json> log = fixture.server.requests();
    ASSERT_EQ(log.size(), 3u);
    // The JSON library keeps object keys sorted, so the exact text is stable: client, password,
    // username.
    EXPECT_EQ(log[0]["body"], R"({"client":"launcher","password":"secret","username":"ann"})");
    EXPECT_EQ(log[0]["agent"], "QuarrionClient/0.2.1-beta.4 (Zhq Emberline protocol 168)");
    // Collects the three headers of interest in the order they were sent. Authorization is missing
    // from the expected list because there is no session yet at login.
    std::vector<std::string> names;
    for (const nlohmann::json& line : log[0]["headers"])
        if (line[0] == "Accept" || line[0] == "Content-Type" || line[0] == "Authorization")
            names.push_back(line[0]);
    EXPECT_EQ(names, (std::vector<std::string>{"Accept", "Content-Type"}));
    EXPECT_EQ(IdentityFixture::header(log[0], "Accept"), "application/json");
    // The check is a GET with the bearer and no body or content type.
    EXPECT_EQ(log[1]["method"], "GET");
    EXPECT_EQ(log[1]["body"], "");
    EXPECT_EQ(IdentityFixture::header(log[1], "Authorization"), "Bearer token-h");
    EXPECT_EQ(IdentityFixture::header(log[1], "Content-Type"), "");
    // Logout sends an empty object rather than no body, and still carries the bearer of the
    // session it ends.
    EXPECT_EQ(log[2]["body"], "{}");
    EXPECT_EQ(IdentityFixture::header(log[2], "Authorization"), "Bearer token-h");
    // Text that is not UTF-8 is never sent.
    EXPECT_EQ(client->login("ann", "\xFF\xFE").error, "invalid_request");
    // Still the three requests from before, so the login was refused before it reached the
    // network.
    EXPECT_EQ(fixture.server.requests().size(), 3u);
}

TEST(IdentityRequest, StopTokenCancels) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    // The delay holds the answer back, so that the stop and not the answer ends the request.
    fixture.sign_in(*client, "token-c",
                    {{"/api/lobbies", {{"status", 200}, {"body", "{}"}, {"delay", 60}}}});
    // Declared before the future that uses it. A future from std::async waits in its destructor,
    // so after a failed assertion the request may still be running and needs the stop source
    // alive.
    std::stop_source stop;
    auto created = std::async(std::launch::async, [&] {
        return client->create_relay_lobby(EmberlineRelayLobbyRequest{}, stop.get_token());
    });
    // Waits until the server has the request; a stop given earlier could be noticed before
    // anything was sent, which would test another path.
    ASSERT_TRUE(fixture.server.wait_for_request("/api/lobbies"));
    stop.request_stop();
    const EmberlineRelayLobbyResult result = created.get();
    EXPECT_EQ(result.error, "cancelled");
    EXPECT_EQ(result.message, "Social request was cancelled.");
}

// The pool keeps four idle handles. The delay makes five requests overlap, so five handles are in
// use at once; when they finish, four stay and one is not kept.
TEST(IdentityRequest, FiveParallelRequestsLeaveFourIdleHandles) {
    IdentityFixture fixture;
    const auto client = fixture.service();
    const std::string profile = R"({"profile":{"name":"Ann","total":[1,2],"stats":{"7":[3,4]}}})";
    fixture.sign_in(*client, "token-p",
                    {{"/api/profile/me", {{"status", 200}, {"body", profile}, {"delay", 1}}}});
    std::vector<std::future<TindervaleProfileResult>> running;
    for (int i = 0; i < 5; ++i)
        running.push_back(std::async(std::launch::async, [&] { return client->own_profile(); }));
    // The requests have to be under way together. If one finished early, a later one could take
    // over its handle and the pool would never see a fifth.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(fixture.server.wait_for_request("/api/profile/me"));
    // Each get() waits for its request to end, so idle_handles() is read only after all five are
    // done.
    for (auto& one : running) {
        const TindervaleProfileResult result = one.get();
        EXPECT_EQ(result.error, "");
        ASSERT_TRUE(result.profile);
        EXPECT_EQ(result.profile->name, "Ann");
    }
    EXPECT_EQ(client->idle_handles(), 4u);
}

TEST(IdentityRequest, HttpsWithTheTestCa) {
    IdentityFixture fixture(ServerScheme::https);
    const auto client = fixture.service();
    fixture.sign_in(*client, "token-tls");
    EXPECT_TRUE(client->has_online_session());
    // Without the test CA the same service is not trusted.
    EmberlineIdentityConfig untrusted = fixture.config();
    // Only the CA setting differs from the client that just signed in, so the certificate is what
    // fails. It is reported as network_error, the same as a service out of reach.
    untrusted.ca_file.clear();
    EmberlineIdentityService stranger(untrusted);
    const EmberlineAuthResult refused = stranger.login("ann", "secret");
    EXPECT_EQ(refused.error, "network_error");
    EXPECT_EQ(refused.message, "Could not reach Tindervale.");
}

// Follows one account through sign-up, restart, leaderboard, profile, logout and a new sign-in,
// then searches what was logged, printed and stored for its secrets. Each step relies on what the
// ones before it left behind, so their order matters.
TEST(IdentityWalkService, ANewcomerSignsUpStaysSignedInAndIsOnTheBoardWithNoSecretLogged) {
    // The stand-in a walk of the fixture client runs, as its routes file sets it up.
    IdentityFixture fixture;
    std::ifstream routes(quarrion::testing::source_dir().string() +
                         "/scripts/world/service_routes.json");
    fixture.server.set_routes(nlohmann::json::parse(routes));
    const std::string password = "emberwalk2026";
    // What the client prints from here on; the stand-in was started before
    // and keeps its own stream.
    ::testing::internal::CaptureStderr();

    // Lives outside the block because the searches at the end need it after the first client is
    // gone.
    std::string recovery;
    {
        // The block destroys the first client before the second is built, so the second can take
        // the session only from what was stored.
        const auto first = fixture.service();
        const EmberlineAuthResult signed_up = first->register_account("newcomer", password);
        ASSERT_TRUE(signed_up.account) << signed_up.message;
        EXPECT_EQ(signed_up.account->nickname, "newcomer");
        EXPECT_EQ(signed_up.account->legacy_id, "4021");
        recovery = signed_up.recovery_code;
        EXPECT_EQ(recovery.size(), 19u) << recovery;
        // User names clash regardless of case: "NewComer" is refused because "newcomer" exists.
        EXPECT_EQ(first->register_account("NewComer", password).message,
                  "That username is already taken.");
    }
    // A new start checks the stored session and keeps it.
    const auto second = fixture.service();
    const EmberlineAuthResult checked = second->refresh();
    ASSERT_TRUE(checked.account) << checked.message;
    EXPECT_EQ(checked.account->nickname, "newcomer");
    EXPECT_TRUE(second->has_online_session());

    // The board comes from a free function with its own address, not from the client, and is
    // handed no session.
    TindervaleScoreServiceConfig scores;
    scores.leaderboard_url = fixture.server.url("/leaderboard");
    const TindervaleLeaderboardResult board =
        fetch_tindervale_leaderboard(scores, 0, TindervaleLeaderboardScope::global, 0, {});
    ASSERT_EQ(board.error, "");
    ASSERT_EQ(board.rows.size(), 6u);
    EXPECT_EQ(board.rows[0].name, "Ashgrove");
    EXPECT_EQ(board.rows[0].score.secondary, 5120);
    // The new account stands last of the six rows. Its id is the number 4021 here, where the
    // account record carries the text "4021".
    EXPECT_EQ(board.rows[5].name, "newcomer");
    EXPECT_EQ(board.rows[5].account_id, 4021u);
    EXPECT_EQ(board.rows[5].rank, 6u);

    // The own profile, asked with the session's bearer token, which the
    // stand-in logs no more than any other.
    const TindervaleProfileResult own = second->own_profile();
    ASSERT_TRUE(own.profile) << own.error;
    EXPECT_EQ(own.profile->name, "newcomer");

    // Signed out, the old session is refused; the password signs in again.
    EXPECT_EQ(second->logout().message, "");
    EXPECT_FALSE(second->refresh().account);
    // The wrong password differs from the right one in its last digit only.
    EXPECT_EQ(second->login("newcomer", "emberwalk2025").message,
              "The username or password is not right.");
    EXPECT_TRUE(second->login("newcomer", password).account);
    EXPECT_TRUE(second->refresh().account);
    // The session token, read back from the store the state file names.
    const nlohmann::json state = nlohmann::json::parse(fixture.state_text());
    // The state file holds the name of a slot, not the token; the token itself lies in the secret
    // store under that name.
    const std::string slot = state["secrets"]["access_token"];
    const std::optional<std::string> token = default_secret_store()->get(slot).secret;
    // Guards the dereference below and gives the search a meaning: an empty text is found at
    // position 0 of any string, and a very short one could turn up by chance.
    ASSERT_TRUE(token && token->size() >= 16) << slot;

    std::string log;
    for (const nlohmann::json& request : fixture.server.requests())
        log += request.dump();
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(recovery), std::string::npos);
    EXPECT_EQ(log.find("Bearer"), std::string::npos);
    // The one search that must succeed: an empty log would otherwise pass the three above.
    EXPECT_NE(log.find("/api/auth/me"), std::string::npos);

    // Nor does any secret reach the client's own output or any file it wrote.
    std::vector<std::pair<std::string, std::string>> outputs{
        {"stderr", ::testing::internal::GetCapturedStderr()}};
    // Walks the whole temporary folder instead of opening the known state file, so any further
    // file the client writes there is searched too.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(fixture.folder.path())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        outputs.emplace_back(entry.path().string(),
                             std::string((std::istreambuf_iterator<char>(in)), {}));
    }
    // The captured stderr is one entry, so two means that at least one file was read and the
    // search did not run over nothing.
    EXPECT_GE(outputs.size(), 2u) << "the state file at least";
    for (const auto& [where, text] : outputs)
        for (const std::string& secret : {password, recovery, *token})
            EXPECT_EQ(text.find(secret), std::string::npos) << where;
}

// Takes one lobby through creation, sync, start, failed start and leaving, with the same routes
// file as the test above.
TEST(IdentityWalkService, ThePlayersLobbyIsCreatedSyncedStartedAndLeft) {
    IdentityFixture fixture;
    std::ifstream routes(quarrion::testing::source_dir().string() +
                         "/scripts/world/service_routes.json");
    fixture.server.set_routes(nlohmann::json::parse(routes));
    const auto client = fixture.service();
    std::uint64_t next_id = 1;
    // Builds and sends one request. The counter gives each call an operation id of its own, and
    // the defaults suit kinds that need no lobby, action or payload.
    const auto ask = [&](EmberlineSocialRequestKind kind, std::string lobby_id = {},
                         std::string action = {},
                         nlohmann::json payload = nlohmann::json::object()) {
        EmberlineSocialRequest request;
        request.operation_id = next_id++;
        request.kind = kind;
        request.lobby_id = std::move(lobby_id);
        request.action = std::move(action);
        request.payload = std::move(payload);
        return client->social_request(request, {});
    };
    EXPECT_EQ(ask(EmberlineSocialRequestKind::sync).error, "authentication_required");
    ASSERT_TRUE(client->register_account("newcomer", "emberwalk2026").account);

    const EmberlineSocialResult none = ask(EmberlineSocialRequestKind::sync);
    ASSERT_EQ(none.message, "");
    // has_lobby does not mean that there is a lobby: set while active_lobby is empty, it goes with
    // an answer that the player is in none. The same pair comes back after leaving, so callers
    // have to look at both.
    EXPECT_TRUE(none.has_lobby);
    EXPECT_FALSE(none.snapshot.active_lobby);

    const EmberlineSocialResult made =
        ask(EmberlineSocialRequestKind::create_lobby, {}, {},
            {{"name", "newcomer's Lobby"}, {"privacy", "invite"}, {"max_members", 12}});
    ASSERT_EQ(made.message, "");
    ASSERT_TRUE(made.snapshot.active_lobby);
    // A copy, which keeps the revision from creation. The start sends it while it is current, and
    // the update after that sends it again when it is stale.
    const EmberlineSocialLobby lobby = *made.snapshot.active_lobby;
    EXPECT_EQ(lobby.name, "newcomer's Lobby");
    EXPECT_EQ(lobby.owner_id, "4021");
    EXPECT_EQ(lobby.state, "forming");
    EXPECT_EQ(lobby.max_members, 12u);
    ASSERT_EQ(lobby.members.size(), 1u);
    EXPECT_EQ(lobby.members[0].nickname, "newcomer");
    const EmberlineSocialResult synced = ask(EmberlineSocialRequestKind::sync);
    ASSERT_TRUE(synced.snapshot.active_lobby);
    EXPECT_EQ(synced.snapshot.active_lobby->id, lobby.id);

    // A start is confirmed with its start id, a failed one forms again; a
    // stale revision is refused as the client expects.
    const EmberlineSocialResult started =
        ask(EmberlineSocialRequestKind::lobby_action, lobby.id, "start",
            {{"start_id", "s-1"}, {"revision", lobby.revision}});
    ASSERT_TRUE(started.snapshot.active_lobby);
    EXPECT_EQ(started.snapshot.active_lobby->state, "starting");
    EXPECT_EQ(started.snapshot.active_lobby->start_id, "s-1");
    // The start changed the revision, so the one saved at creation no longer matches and the
    // update is refused.
    EXPECT_EQ(ask(EmberlineSocialRequestKind::lobby_action, lobby.id, "update",
                  {{"revision", lobby.revision}})
                  .error,
              "lobby_revision_conflict");
    // Names the failed start by its start id and sends no revision, so the stale copy does not
    // matter here.
    const EmberlineSocialResult failed = ask(EmberlineSocialRequestKind::lobby_action, lobby.id,
                                             "start_failed", {{"start_id", "s-1"}});
    ASSERT_TRUE(failed.snapshot.active_lobby);
    EXPECT_EQ(failed.snapshot.active_lobby->state, "forming");

    const EmberlineSocialResult left =
        ask(EmberlineSocialRequestKind::lobby_action, lobby.id, "leave");
    EXPECT_EQ(left.message, "");
    EXPECT_TRUE(left.has_lobby);
    EXPECT_FALSE(left.snapshot.active_lobby);
    EXPECT_FALSE(ask(EmberlineSocialRequestKind::sync).snapshot.active_lobby);
    // Leaving a second time is an error, not a silent success, because the lobby is no longer
    // there.
    EXPECT_EQ(ask(EmberlineSocialRequestKind::lobby_action, lobby.id, "leave").error,
              "lobby_not_found");
}

}  // namespace
}  // namespace quarrion::network
