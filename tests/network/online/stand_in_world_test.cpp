// The client's service clients against the stand-in online world that
// scripts/run.sh --fixture-assets starts (scripts/world/world.sh): accounts,
// guests, scores, friends, lobbies and their chat, relay lobbies with a real
// tunnel through the relay, hosted results, publishing, malformed requests
// and a service that goes away. Every walk checks that no secret it was
// handed reached a log, the client's standard error or its files.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "network/discovery/server_discovery.h"
#include "network/discovery/server_endpoint.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_records.h"
#include "network/online/emberline_workshop_result.h"
#include "network/online/https_request.h"
#include "network/online/secret_store.h"
#include "network/online/tindervale_scores.h"
#include "platform/hosting/relay_host_tunnel.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/process.h"
#include "tests/support/source_tree.h"
#include "tests/support/stand_in_world.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::StandInWorld;

// A memory store that remembers every secret put into it.
class RecordingStore final : public SecretStore {
public:
    // The lock is held until return, so it covers both the record and the inner store. The record
    // is filled first and keeps a secret even when a later put replaces it under the same key, so
    // the leak check also looks for secrets that are no longer current.
    bool put(std::string_view key, std::string_view secret) override {
        const std::lock_guard lock(mutex);
        handed_out.emplace(secret);
        return store.put(key, secret);
    }
    // Lookups and erasures go straight to the inner store and leave the record alone: a secret
    // erased at logout is gone for the client but is still searched for at the end of the test.
    SecretLookup get(std::string_view key) override { return store.get(key); }
    bool erase(std::string_view key) override { return store.erase(key); }
    bool persistent() const override { return false; }
    // Returns a copy made under the lock, so a caller can walk the set while a client goes on
    // storing secrets.
    std::set<std::string> secrets() {
        const std::lock_guard lock(mutex);
        return handed_out;
    }

private:
    std::mutex mutex;
    std::set<std::string> handed_out;
    MemorySecretStore store;
};

// Joins the bytes of each regular file below the folder into one string to search. A missing
// folder gives an empty string, since the directory iterator would throw on it. The order of the
// files is unspecified, so callers can only look for text, not compare the whole.
std::string read_all(const fs::path& folder) {
    std::string all;
    if (!fs::exists(folder)) return all;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) all += testing::read_file(entry.path());
    return all;
}

// A password of the account that the rules accept (it holds no username).
std::string password_of(const std::string& name) {
    // The name is reversed, so "newcomer" gives "Ql9v-remocwen-passphrase". The result depends on
    // the name alone, which lets a test work out the password again for a later login without
    // keeping it.
    return "Ql9v-" + std::string(name.rbegin(), name.rend()) + "-passphrase";
}

// Fixture of the walks: GoogleTest builds a new one for each test, so accounts, files and recorded
// secrets are not shared between tests. Clients made by a test are locals of its body and are gone
// before TearDown reads what they left behind.
class World : public ::testing::Test {
protected:
    // The world is a member and has therefore been constructed by now; the capture starts after
    // that and covers the test body.
    void SetUp() override { ::testing::internal::CaptureStderr(); }
    void TearDown() override {
        // Fetching the text also ends the capture, so it has to come before the early return: a
        // capture left open would break the next test's CaptureStderr.
        const std::string errors = ::testing::internal::GetCapturedStderr();
        // A walk cut short by an ASSERT skips the leak check and reports its own failure alone.
        // Failed EXPECTs do not stop the test body, so the check still runs after them.
        if (HasFatalFailure()) return;
        // Every secret handed out, wherever the client or the world wrote.
        std::set<std::string> secrets = store->secrets();
        // Adds the secrets that do not come from the store's record: passwords, recovery codes,
        // join codes and relay keys. A test that receives a new kind of secret has to push it to
        // extra_secrets, or the check will not look for it.
        secrets.insert(extra_secrets.begin(), extra_secrets.end());
        const std::string written = world.logs() + read_all(folder.path()) + errors;
        // Only the result of empty() is tested, so a failure prints "false" and the sentence, and
        // does not itself write the secret into the test output.
        EXPECT_TRUE(testing::leaked_secrets(secrets, written).empty()) << "a secret leaked";
    }

    // Each name has its own folder, while the secret store is shared by all clients of the
    // fixture. Making a second client with the same name therefore acts as a restart: it finds the
    // files and the stored secrets of the first.
    std::unique_ptr<EmberlineIdentityService> client(const std::string& name) {
        EmberlineIdentityConfig config = world.identity(folder.path() / name);
        config.secrets = store;
        return std::make_unique<EmberlineIdentityService>(std::move(config));
    }
    // A new account signed up; its password is remembered as a secret.
    std::unique_ptr<EmberlineIdentityService> signed_up(const std::string& name) {
        // The password is recorded before the request goes out, so a failed registration is
        // covered by the leak check too. EXPECT is used because an ASSERT cannot return from a
        // function that has a return value; callers get a service even when signing up failed.
        auto service = client(name);
        const std::string password = password_of(name);
        extra_secrets.push_back(password);
        const EmberlineAuthResult made = service->register_account(name, password);
        EXPECT_TRUE(made.account) << made.message;
        extra_secrets.push_back(made.recovery_code);
        return service;
    }
    // The world serves its own certificate, so the score requests need its CA file as well as the
    // two addresses. It is built anew on each call from the running world.
    TindervaleScoreServiceConfig scores() const {
        TindervaleScoreServiceConfig config;
        config.leaderboard_url = world.url("/leaderboard");
        config.profile_url = world.url("/profile");
        config.ca_file = world.ca_file();
        return config;
    }
    // Sends one request by hand, past the service clients, so that a test can send bodies and
    // paths a client would not produce. An empty token leaves the Authorization header out
    // altogether rather than sending an empty one.
    HttpsResponse call(const std::string& method, const std::string& path,
                       const std::string& body = "", const std::string& token = "") const {
        HttpsRequest request;
        request.method = method;
        request.url = world.url(path);
        request.body = body;
        request.ca_file = world.ca_file();
        if (!token.empty()) request.headers.push_back("Authorization: Bearer " + token);
        return perform_https_request(request, {});
    }

    StandInWorld world;
    testing::TempDir folder;
    // Shared ownership: the fixture and the configuration of each client hold the same store, so
    // it is still there for TearDown once the clients are gone.
    std::shared_ptr<RecordingStore> store = std::make_shared<RecordingStore>();
    std::vector<std::string> extra_secrets;
};

// Sends one social request as the given player and waits for its result. It reports the presence
// "online" each time, whatever the kind of request, so a test that needs another presence has to
// build its own request.
EmberlineSocialResult ask(EmberlineIdentityService& service, EmberlineSocialRequestKind kind,
                          std::string lobby_id = {}, std::string action = {},
                          json payload = json::object(), std::string target = {},
                          std::string query = {}) {
    // The counter is static, so operation ids go on rising across players and across tests in the
    // same process. It has no lock and expects to be called from one thread.
    static std::uint64_t next_id = 1;
    EmberlineSocialRequest request;
    request.operation_id = next_id++;
    request.kind = kind;
    request.lobby_id = std::move(lobby_id);
    request.action = std::move(action);
    request.payload = std::move(payload);
    request.target = std::move(target);
    request.query = std::move(query);
    request.client_instance_id = "walk";
    request.presence_status = "online";
    return service.social_request(request, {});
}

// The pointer leads into the snapshot that was passed in, so the caller has to keep that result in
// a named variable for as long as it uses the friend. Null means that no friend has exactly this
// nickname.
const EmberlineSocialFriend* friend_named(const EmberlineSocialSnapshot& snapshot,
                                          const std::string& name) {
    for (const EmberlineSocialFriend& f : snapshot.friends)
        if (f.nickname == name) return &f;
    return nullptr;
}

TEST_F(World, AccountsAndGuestsSignUpInAndOutOverTheWorldsOwnCertificate) {
    ASSERT_TRUE(world.origin().starts_with("https://127.0.0.1:")) << world.origin();
    std::string legacy;
    {
        // The inner block ends the first client before the second opens the same folder, as when a
        // program is closed and started again. Only the account id is carried out for comparison.
        const auto first = signed_up("newcomer");
        ASSERT_TRUE(first->cached_account());
        legacy = first->cached_account()->legacy_id;
        // The same name in capitals is refused, which shows that usernames are compared without
        // regard to case.
        EXPECT_EQ(first->register_account("NEWCOMER", "another-long-passphrase").message,
                  "That username is already taken.");
    }
    // A new start checks the stored session and keeps it.
    const auto second = client("newcomer");
    // No login is called on this client, so an account can only come from what the first client
    // left in the folder and the store. The equal id below shows that it is the same account and
    // not a new one.
    const EmberlineAuthResult checked = second->refresh();
    ASSERT_TRUE(checked.account) << checked.message;
    EXPECT_EQ(checked.account->legacy_id, legacy);
    const EmberlineTicketResult ticket = second->game_ticket("zhq://127.0.0.1:27015");
    EXPECT_EQ(ticket.message, "");
    EXPECT_EQ(ticket.join_code.size(), 15u);
    // A join code is handed to the test and not looked up in the store, so it is recorded by hand
    // for the leak check.
    extra_secrets.push_back(ticket.join_code);

    EXPECT_EQ(second->logout().message, "");
    // After logout there is no session left to check, so refresh gives no account. The next step
    // adds one "x" to the right password to get the refusal, and the last one shows that the
    // failed try did not lock the account.
    EXPECT_FALSE(second->refresh().account);
    EXPECT_EQ(second->login("newcomer", password_of("newcomer") + "x").message,
              "The username or password is not right.");
    EXPECT_TRUE(second->login("newcomer", password_of("newcomer")).account);

    // A guest signs in with its key, and again as the same guest.
    const auto guest = client("guest");
    const EmberlineAuthResult played = guest->guest_login();
    ASSERT_TRUE(played.account) << played.message;
    EXPECT_EQ(played.error, "");
    EXPECT_EQ(played.account->account_type, "guest");
    EXPECT_FALSE(played.account->offline);
    // The second login on the same client has to find the key of the first: a fresh key would make
    // a new guest with another id.
    EXPECT_EQ(guest->guest_login().account->legacy_id, played.account->legacy_id);
}

TEST_F(World, BoardsAndProfilesShowTheSeededPlayersAndFollowTheForm) {
    const auto me = signed_up("climber");
    // The id is decimal text in the account and a number on the boards. Signing up comes before
    // the first fetch, so the new player is already on the board that is read next.
    const std::uint64_t mine = std::stoull(me->cached_account()->legacy_id);
    const TindervaleLeaderboardResult global =
        fetch_tindervale_leaderboard(scores(), 0, TindervaleLeaderboardScope::global, 0, {});
    ASSERT_EQ(global.error, "");
    ASSERT_GE(global.rows.size(), 6u);
    EXPECT_EQ(global.rows[0].name, "Ashgrove");
    EXPECT_EQ(global.rows[0].score.secondary, 5120);
    EXPECT_EQ(global.rows[0].stats.at(1).secondary, 412);  // kills
    // The newcomer has played nothing, so the last row has to be theirs. The check of the rows
    // around the player further down relies on the same place.
    EXPECT_EQ(global.rows.back().account_id, mine);
    // Goes through board types 0 to 9, each of which must have a preset, since the preset is
    // dereferenced directly. On each board the ranks run 1, 2, 3 without gaps or shared places,
    // each row carries all the preset's stats, and the scores do not rise from one row to the
    // next.
    for (std::size_t type = 0; type < 10; ++type) {
        const TindervaleLeaderboardResult board = fetch_tindervale_leaderboard(
            scores(), static_cast<std::uint8_t>(type), TindervaleLeaderboardScope::global, 0, {});
        ASSERT_EQ(board.error, "") << type;
        const TindervaleLeaderboardPreset preset =
            *tindervale_leaderboard_preset(static_cast<std::uint8_t>(type));
        for (std::size_t i = 0; i < board.rows.size(); ++i) {
            EXPECT_EQ(board.rows[i].rank, i + 1) << type;
            for (const std::uint32_t stat : preset.stat_ids)
                EXPECT_TRUE(board.rows[i].stats.contains(stat)) << type << " " << stat;
            if (i > 0) {
                EXPECT_GE(board.rows[i - 1].score.secondary, board.rows[i].score.secondary);
            }
        }
    }
    // One friend id gives two rows, because the player's own row is added to those of the friends.
    // Quillon comes first, as the newcomer has the lower score.
    const std::vector<std::uint64_t> friend_ids = {103};
    const TindervaleLeaderboardResult friends = fetch_tindervale_leaderboard(
        scores(), 0, TindervaleLeaderboardScope::friends, mine, friend_ids);
    ASSERT_EQ(friends.rows.size(), 2u);
    EXPECT_EQ(friends.rows[0].name, "Quillon");
    const TindervaleLeaderboardResult around =
        fetch_tindervale_leaderboard(scores(), 0, TindervaleLeaderboardScope::local, mine, {});
    ASSERT_FALSE(around.rows.empty());
    // The window around a player in last place ends with that player, since no row follows.
    EXPECT_EQ(around.rows.back().account_id, mine);

    std::string error;
    // Asked in lower case and answered for "Quillon": the lookup ignores case. The id it returns
    // is what the profile request needs.
    const std::optional<std::uint64_t> quillon =
        resolve_tindervale_account_id(scores(), "quillon", error);
    ASSERT_TRUE(quillon) << error;
    const TindervaleProfileResult profile = fetch_tindervale_profile(scores(), *quillon);
    ASSERT_TRUE(profile.profile) << profile.error;
    EXPECT_EQ(profile.profile->name, "Quillon");
    EXPECT_EQ(profile.profile->total.secondary, 3915);
    // The profile screen reads a stat's first figure: the seeded kills and
    // deaths are there.
    EXPECT_EQ(profile.profile->stats.at(1).primary, 290);
    EXPECT_EQ(profile.profile->stats.at(220).primary, 160);
    // Goes through the signed-in client instead of the free function with an id, so the client
    // supplies its own account.
    const TindervaleProfileResult own = me->own_profile();
    ASSERT_TRUE(own.profile) << own.error;
    EXPECT_EQ(own.profile->name, "climber");
}

TEST_F(World, AFriendRequestBetweenTwoAccountsIsAcceptedAndSeenByBoth) {
    const auto ann = signed_up("ann_walk");
    const auto bob = signed_up("bob_walk");
    // A newcomer has someone to befriend already.
    const EmberlineSocialResult first = ask(*ann, EmberlineSocialRequestKind::sync);
    ASSERT_EQ(first.message, "");
    const EmberlineSocialFriend* asking = friend_named(first.snapshot, "Mirelight");
    ASSERT_NE(asking, nullptr);
    EXPECT_EQ(asking->friendship_status, "pending");
    EXPECT_EQ(asking->direction, "incoming");

    const EmberlineSocialResult found =
        ask(*ann, EmberlineSocialRequestKind::find_friends, {}, {}, {}, {}, "bob_");
    ASSERT_EQ(found.players.size(), 1u) << found.message;
    EXPECT_EQ(ask(*ann, EmberlineSocialRequestKind::friend_action, {}, "request", {},
                  found.players[0].legacy_id)
                  .message,
              "");
    const EmberlineSocialResult asked = ask(*bob, EmberlineSocialRequestKind::sync);
    const EmberlineSocialFriend* incoming = friend_named(asked.snapshot, "ann_walk");
    ASSERT_NE(incoming, nullptr);
    // Direction is told from the side of the one who asks for the snapshot: the request that Ann
    // sent is incoming for Bob.
    EXPECT_EQ(incoming->direction, "incoming");
    EXPECT_EQ(
        ask(*bob, EmberlineSocialRequestKind::friend_action, {}, "accept", {}, incoming->legacy_id)
            .message,
        "");
    const EmberlineSocialResult accepted = ask(*ann, EmberlineSocialRequestKind::sync);
    const EmberlineSocialFriend* friends = friend_named(accepted.snapshot, "bob_walk");
    ASSERT_NE(friends, nullptr);
    EXPECT_EQ(friends->friendship_status, "accepted");
    // Bob counts as online because his own requests through ask() reported that presence.
    EXPECT_EQ(friends->presence, "online");
    EXPECT_EQ(
        ask(*bob, EmberlineSocialRequestKind::friend_action, {}, "accept", {}, incoming->legacy_id)
            .error,
        "friend_request_missing");
}

TEST_F(World, AFriendSeesThePresenceAPlayerSendsAndTheServerOfTheirMatch) {
    const auto ann = signed_up("ann_plays");
    const auto bob = signed_up("bob_watches");
    const EmberlineSocialResult found =
        ask(*bob, EmberlineSocialRequestKind::find_friends, {}, {}, {}, {}, "ann_plays");
    ASSERT_EQ(found.players.size(), 1u) << found.message;
    ASSERT_EQ(ask(*bob, EmberlineSocialRequestKind::friend_action, {}, "request", {},
                  found.players[0].legacy_id)
                  .message,
              "");
    const EmberlineSocialResult asked = ask(*ann, EmberlineSocialRequestKind::sync);
    const EmberlineSocialFriend* asking = friend_named(asked.snapshot, "bob_watches");
    ASSERT_NE(asking, nullptr);
    ASSERT_EQ(
        ask(*ann, EmberlineSocialRequestKind::friend_action, {}, "accept", {}, asking->legacy_id)
            .message,
        "");
    // What Ann sends, status and metadata, and what Bob should then see of her. The metadata
    // travels as the payload of her request.
    struct Case {
        std::string status;
        json metadata;
        std::string presence;  // as Bob sees Ann
        std::string server;
    };
    // The order of the rows matters, since each starts from what the one before left. The first
    // sets a server, and the second sends none and expects an empty id, so a server kept from the
    // earlier match would show up as a failure.
    const Case cases[] = {
        {"in_game", {{"server_id", "zhq://127.0.0.1:27015"}}, "in_game", "zhq://127.0.0.1:27015"},
        {"online", json::object(), "online", ""},
        {"in_game", {{"server_id", 27015}}, "in_game", ""},  // no text: no server to join
        {"in_game", json::object(), "in_game", ""},
    };
    for (const Case& c : cases) {
        // Built by hand because ask() would report "online" in each case. Ann has to send before
        // Bob syncs, and Bob's sync then reads her latest state.
        EmberlineSocialRequest sync;
        sync.operation_id = 1;
        sync.client_instance_id = "walk";
        sync.presence_status = c.status;
        sync.payload = c.metadata;
        ASSERT_EQ(ann->social_request(sync, {}).message, "");
        const EmberlineSocialResult synced = ask(*bob, EmberlineSocialRequestKind::sync);
        const EmberlineSocialFriend* seen = friend_named(synced.snapshot, "ann_plays");
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->presence, c.presence) << c.metadata.dump();
        EXPECT_EQ(seen->current_server_id, c.server) << c.metadata.dump();
    }
}

TEST_F(World, ALobbyIsJoinedChattedInStartedAndPublishedOnARelayLobby) {
    const auto owner = signed_up("lobby_owner");
    const auto guest = signed_up("lobby_guest");
    const EmberlineSocialResult made =
        ask(*owner, EmberlineSocialRequestKind::create_lobby, {}, {},
            {{"name", "lobby_owner's Lobby"}, {"privacy", "open"}, {"max_members", 8}});
    ASSERT_TRUE(made.snapshot.active_lobby) << made.message;
    const std::string id = made.snapshot.active_lobby->id;

    // The guest is not yet a member here, so the lobby has to be found through the list, which its
    // open privacy allows.
    const EmberlineSocialResult listed = ask(*guest, EmberlineSocialRequestKind::list_lobbies);
    EXPECT_TRUE(std::any_of(listed.snapshot.lobbies.begin(), listed.snapshot.lobbies.end(),
                            [&](const EmberlineSocialLobby& l) { return l.id == id; }));
    // The seeded lobby is there to see as well.
    EXPECT_GE(listed.snapshot.lobbies.size(), 2u);
    // Joining comes before the chat line, so the guest is a member when the owner speaks.
    ASSERT_EQ(ask(*guest, EmberlineSocialRequestKind::lobby_action, id, "join").message, "");
    ASSERT_EQ(ask(*owner, EmberlineSocialRequestKind::lobby_action, id, "chat",
                  {{"message", "ready when you are"}})
                  .message,
              "");
    const EmberlineSocialResult heard = ask(*guest, EmberlineSocialRequestKind::sync);
    ASSERT_TRUE(heard.snapshot.active_lobby);
    EXPECT_EQ(heard.snapshot.active_lobby->members.size(), 2u);
    // Exactly one event: the guest's own join does not come back to them as something to read.
    ASSERT_EQ(heard.snapshot.events.size(), 1u);
    EXPECT_EQ(heard.snapshot.events[0].type, "lobby.chat");
    EXPECT_EQ(heard.snapshot.events[0].payload["message"], "ready when you are");
    EXPECT_EQ(heard.snapshot.events[0].actor_id, owner->cached_account()->legacy_id);
    // Read once: a later sync from the cursor carries it no more.
    EXPECT_TRUE(ask(*guest, EmberlineSocialRequestKind::sync, {}, {}, {}, {}, {})
                    .snapshot.active_lobby.has_value());

    // The start names the revision that the guest's sync has just shown, and a start_id that the
    // later steps of the same start repeat. The second start further down sends no revision, so
    // the field can be left out.
    const EmberlineSocialResult started =
        ask(*owner, EmberlineSocialRequestKind::lobby_action, id, "start",
            {{"revision", heard.snapshot.active_lobby->revision}, {"start_id", "s1"}});
    ASSERT_TRUE(started.snapshot.active_lobby) << started.message;
    EXPECT_EQ(started.snapshot.active_lobby->state, "starting");
    // The guest sends neither revision nor start_id and is refused for not being the owner, so
    // that refusal does not wait for a complete request.
    EXPECT_EQ(ask(*guest, EmberlineSocialRequestKind::lobby_action, id, "start").error,
              "not_lobby_owner");

    EmberlineRelayLobbyRequest hosted;
    hosted.name = "lobby_owner's match";
    hosted.map = "Training";
    hosted.game_mode = "tdm";
    hosted.mode_tla = "tdm";
    hosted.max_players = 8;
    const EmberlineRelayLobbyResult relay = owner->create_relay_lobby(hosted, {});
    ASSERT_TRUE(relay.lobby) << relay.message;
    // The token and the key come back in the reply, so they are recorded here before any later
    // step could write them somewhere.
    extra_secrets.push_back(relay.lobby->server_token);
    extra_secrets.push_back(relay.lobby->host_key);
    // Ties the relay server to the lobby. The start_id is that of the start made above, and the
    // guest learns of the server only through their next sync.
    ASSERT_EQ(ask(*owner, EmberlineSocialRequestKind::lobby_action, id, "publish",
                  {{"relay_lobby_id", relay.lobby->lobby_id},
                   {"server_id", relay.lobby->server_id},
                   {"start_id", "s1"}})
                  .message,
              "");
    const EmberlineSocialResult ready = ask(*guest, EmberlineSocialRequestKind::sync);
    ASSERT_TRUE(ready.snapshot.active_lobby);
    EXPECT_EQ(ready.snapshot.active_lobby->state, "ready");
    EXPECT_EQ(ready.snapshot.active_lobby->server_id, relay.lobby->server_id);

    // The guest finds the lobby's server in the public list, as a join does.
    PublicDiscoveryConfig list;
    list.url = world.url("/serverlist/");
    list.ca_file = world.ca_file();
    // The list is read without an account, and the server is picked by the id that the guest got
    // from the lobby, not by its name.
    const DiscoveryResult servers = discover_public_servers(list, {});
    ASSERT_EQ(servers.error, "");
    const std::optional<DiscoveredServer> found =
        find_discovered_server(servers.servers, relay.lobby->server_id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, "lobby_owner's match");
    EXPECT_EQ(found->endpoint.port, relay.lobby->port);

    // Both play it. A match that ends, its server's lobby closed or its start
    // reported failed, leaves the lobby forming with nobody in a match.
    const auto both_play = [&] {
        // The pointers only borrow the two services, which the unique pointers above still own. An
        // ASSERT that fails in here returns from the lambda alone, and the test goes on with the
        // next step.
        for (EmberlineIdentityService* player : {&*owner, &*guest})
            ASSERT_EQ(ask(*player, EmberlineSocialRequestKind::lobby_action, id, "in_game",
                          {{"start_id", "s1"}})
                          .message,
                      "");
    };
    const auto formed_again = [&](const std::string& how) {
        // Looks through the guest's eyes, so it shows that the end of a match reaches a member who
        // did not cause it.
        const EmberlineSocialResult seen = ask(*guest, EmberlineSocialRequestKind::sync);
        ASSERT_TRUE(seen.snapshot.active_lobby) << how;
        EXPECT_EQ(seen.snapshot.active_lobby->state, "forming") << how;
        EXPECT_EQ(seen.snapshot.active_lobby->server_id, "") << how;
        for (const EmberlineSocialLobbyMember& member : seen.snapshot.active_lobby->members)
            EXPECT_FALSE(member.in_game) << how << ": " << member.nickname;
    };
    // Both have to be in the match first: otherwise the check that no member is in a game would
    // hold without anything having been reset.
    both_play();
    // Only the relay lobby is closed; no lobby_action is sent. The social lobby has to return to
    // "forming" by itself, and the server has to leave the public list as well.
    EXPECT_TRUE(owner->close_relay_lobby(*relay.lobby, {}));
    EXPECT_FALSE(
        find_discovered_server(discover_public_servers(list, {}).servers, relay.lobby->server_id));
    formed_again("the server's lobby closed");
    // Starting again works only because the lobby is forming once more. No server is published
    // this time, so it is the start_failed report alone that ends the match.
    ASSERT_EQ(
        ask(*owner, EmberlineSocialRequestKind::lobby_action, id, "start", {{"start_id", "s2"}})
            .message,
        "");
    both_play();
    ASSERT_EQ(ask(*owner, EmberlineSocialRequestKind::lobby_action, id, "start_failed",
                  {{"start_id", "s2"}, {"message", "The host left the match."}})
                  .message,
              "");
    formed_again("the start reported failed");
}

TEST_F(World, APlayerReachesAHostedMatchThroughTheRelay) {
    const auto host = signed_up("relay_host");
    EmberlineRelayLobbyRequest hosted;
    hosted.name = "Relay walk";
    hosted.max_players = 4;
    const EmberlineRelayLobbyResult relay = host->create_relay_lobby(hosted, {});
    ASSERT_TRUE(relay.lobby) << relay.message;
    extra_secrets.push_back(relay.lobby->server_token);
    extra_secrets.push_back(relay.lobby->host_key);

    // Declared before the tunnel, so it is destroyed after it: the tunnel does not outlive the
    // local port that it forwards to.
    testing::UdpEcho local_server;  // stands for the hosted match's server
    platform::RelayHostTunnel tunnel;
    platform::RelayHostTunnelConfig config;
    // Apart from the local port and the client limit, the values are those the service gave out
    // with the lobby. The limit of 4 matches the max_players asked for above.
    config.allocation_id = relay.lobby->allocation_id;
    config.host = relay.lobby->host;
    config.port = relay.lobby->port;
    config.host_key = relay.lobby->host_key;
    config.keepalive_seconds = relay.lobby->keepalive_seconds;
    config.local_port = local_server.port();
    config.max_clients = 4;
    std::string error;
    ASSERT_TRUE(tunnel.start(config, error)) << error;

    // A player sends to the relay's public address and hears the server.
    const int player = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The socket is not bound by hand; the system gives it a port on the first send, and the reply
    // has to find its way back there through the relay.
    ASSERT_GE(player, 0);
    sockaddr_in relay_address{};
    relay_address.sin_family = AF_INET;
    relay_address.sin_port = htons(relay.lobby->port);
    relay_address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string hello = "connect";
    bool heard = false;
    // UDP may drop a packet, so the greeting is sent again on each try. With 20 tries of at most
    // 500 ms each, the loop gives up after about 10 seconds.
    for (int attempt = 0; attempt < 20 && !heard; ++attempt) {
        ASSERT_EQ(::sendto(player, hello.data(), hello.size(), 0,
                           reinterpret_cast<const sockaddr*>(&relay_address), sizeof relay_address),
                  static_cast<ssize_t>(hello.size()));
        pollfd watched{player, POLLIN, 0};
        // Covers both a timeout, where poll returns 0, and an error, where it returns -1; either
        // way the next try sends again.
        if (::poll(&watched, 1, 500) != 1) continue;
        char reply[64];
        const ssize_t got = ::recv(player, reply, sizeof reply, 0);
        // The length is compared first, so the buffer is not read after a failed recv, which
        // returns -1. It is larger than the 7 bytes of "connect", so a reply with something added
        // fails as well instead of being cut to fit.
        heard =
            got == static_cast<ssize_t>(hello.size()) && std::string(reply, hello.size()) == hello;
    }
    ::close(player);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(tunnel.running());
    // The tunnel is stopped while its lobby still exists, and the lobby is closed only after that.
    tunnel.stop();
    EXPECT_TRUE(host->close_relay_lobby(*relay.lobby, {}));
}

TEST_F(World, AQueuedHostedResultReachesTheServiceExactlyOnce) {
    const auto host = signed_up("results_host");
    // The folder is the client's own choice; the test plays the part of a finished match by
    // putting a result file there.
    const fs::path queue = host->hosted_results_directory();
    ASSERT_FALSE(queue.empty());
    fs::create_directories(queue);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the flush below looks for it.
    std::ofstream(queue / "match-7.json")
        << json{{"event_id", "match-7"}, {"relay_lobby_id", "relay_1"}, {"kills", 3}}.dump();
    EXPECT_EQ(host->flush_hosted_results({}).removed, 1u);
    EXPECT_FALSE(fs::exists(queue / "match-7.json"));
    // The file went with the first flush, so a second one finds nothing to send.
    EXPECT_EQ(host->flush_hosted_results({}).removed, 0u);
    // The log is read after both flushes, so a result stored twice would be counted twice.
    const std::string log = testing::read_file(world.folder_path() / "service.log");
    std::size_t stored = 0;
    // Each search starts one character past the last hit. With a single line the first find hits,
    // the second returns npos, and the count stays at 1.
    for (std::size_t at = log.find("hosted result match-7 stored"); at != std::string::npos;
         at = log.find("hosted result match-7 stored", at + 1))
        ++stored;
    EXPECT_EQ(stored, 1u);
}

TEST_F(World, AMapIsPublishedOnceAndListedOnTheArchive) {
    const auto author = signed_up("map_author");
    const fs::path maps = folder.path() / "maps";
    fs::create_directories(maps);
    // The project file, the map and its text file share the stem "cliffs" in one folder, while the
    // call below names only the .ugc file. All three are written before publishing starts.
    std::ofstream(maps / "cliffs.ugc") << json{{"description", "Cliffs"}}.dump();
    std::string error;
    world::VxlMap map;
    ASSERT_TRUE(map.save_file(maps / "cliffs.vxl", error)) << error;
    std::ofstream(maps / "cliffs.txt") << "name = Cliffs\n";

    const EmberlineWorkshopResult published =
        author->publish_ugc_project(maps, "cliffs.ugc", "Windy Cliffs", {});
    ASSERT_EQ(published.message, "");
    // The page address is made from the title, not from the file name: "Windy Cliffs" becomes
    // "windy-cliffs".
    EXPECT_EQ(published.item_url, world.origin() + "/workshop/windy-cliffs");
    // This record beside the project marks it as published, and the call that follows returns the
    // same address again.
    EXPECT_TRUE(fs::exists(maps / "cliffs.ugc.publication.json"));
    // Published already: straight to the same page.
    EXPECT_EQ(author->publish_ugc_project(maps, "cliffs.ugc", "Windy Cliffs", {}).item_url,
              published.item_url);
    // Read without a token, since the archive is open to anyone. One item after two calls shows
    // that the second did not add another.
    const json items = json::parse(call("GET", "/api/workshop/items").body);
    ASSERT_EQ(items["items"].size(), 1u);
    EXPECT_EQ(items["items"][0]["author"], "map_author");
}

TEST_F(World, TheRunningStandInMatchIsListed) {
    // The match needs a server program that a build may lack, so the test is skipped rather than
    // failed without it.
    if (!std::filesystem::exists(testing::bin_dir() / "QuarrionStandInServer"))
        GTEST_SKIP() << "QuarrionStandInServer is not built";
    // The listed match plays the maps of the server bundle in the world's
    // folder, as beside a fixture client.
    const std::filesystem::path client = folder.make_dir("fixture client");
    // The helper returns an empty string on success and otherwise the text of what went wrong,
    // which the next line prints.
    const std::string tree = testing::copy_fixture_tree(client);
    ASSERT_TRUE(tree.empty()) << tree;
    // A second world beside the fixture's own, given the copied tree as its client folder. The
    // test reads its addresses and its CA file, not those of the fixture's world.
    const StandInWorld playing(StandInWorld::Scheme::https, StandInWorld::Steam::off, client);
    ASSERT_FALSE(playing.match().empty()) << playing.logs();
    PublicDiscoveryConfig list;
    list.url = playing.url("/serverlist/");
    list.ca_file = playing.ca_file();
    const DiscoveryResult servers = discover_public_servers(list, {});
    ASSERT_EQ(servers.error, "");
    EXPECT_TRUE(find_discovered_server(servers.servers, "zhq://" + playing.match()));
}

TEST_F(World, MalformedRequestsGetTheServicesErrorBodies) {
    const auto player = signed_up("prober");
    const json session =
        json::parse(testing::read_file(folder.path() / "prober" / "launcher_state.json"));
    // Shows that signing up really left an account in the client's state file before the requests
    // are sent by hand.
    ASSERT_TRUE(session.contains("account"));
    // One request and the answer it should get. signed_in decides whether the token is sent along.
    struct Case {
        const char* method;
        const char* path;
        const char* body;
        bool signed_in;
        int status;
        const char* error;
    };
    // The rows for missing players and lobbies are sent signed in, so that they get past the login
    // check to the error they are about. "/api/auth/me" goes without a token for the opposite
    // reason: there the missing login is the error.
    const Case cases[] = {
        {"POST", "/api/auth/login", "{not json", false, 400, "bad_request"},
        {"POST", "/api/auth/register", "[1,2]", false, 400, "bad_request"},
        {"POST", "/api/auth/guest/challenge", R"({"public_key":"short"})", false, 400,
         "invalid_public_key"},
        {"POST", "/api/auth/guest/complete", R"({"challenge_id":"c9","nonce":"n"})", false, 401,
         "invalid_signature"},
        {"GET", "/api/auth/me", "", false, 401, "authentication_required"},
        {"POST", "/leaderboard", "sortid=abc", false, 400, "bad_request"},
        {"POST", "/profile", "", false, 400, "bad_request"},
        {"GET", "/api/nothing-here", "", true, 404, "not_found"},
        {"POST", "/api/social/lobbies/none", R"({"action":"join"})", true, 404, "lobby_not_found"},
        {"POST", "/api/social/friends", R"({"action":"request","target":"nobody"})", true, 404,
         "player_not_found"},
        {"POST", "/api/master/stats", R"({"kills":1})", true, 400, "invalid_stats"},
        {"DELETE", "/api/lobbies/relay_none", "", true, 404, "lobby_not_found"},
        {"PUT", "/api/blob/?pathname=workshop%2Fx", "bytes", false, 403, "forbidden"},
    };
    // The session token is the store's; the test asks the service for one of
    // its own to send by hand.
    const EmberlineAuthResult again = player->login("prober", password_of("prober"));
    ASSERT_TRUE(again.account);
    std::string token;
    for (const std::string& secret : store->secrets())
        if (secret.size() > 30) token = secret;  // the latest access token
    ASSERT_FALSE(token.empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpsResponse answer = call(c.method, c.path, c.body, c.signed_in ? token : "");
        // An answer with status 400 or 404 is still a completed exchange, so failure stays none.
        // Anything else means that no answer came and the checks below would say nothing.
        ASSERT_EQ(answer.failure, HttpsFailure::none) << answer.error;
        EXPECT_EQ(answer.status, c.status);
        // With exceptions turned off, a body that is not JSON gives a discarded value. The next
        // line then fails with the body shown, instead of an exception ending the test.
        const json body = json::parse(answer.body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << answer.body;
        EXPECT_EQ(body.value("error", ""), c.error);
        // The error code is compared exactly, the sentence only for being there, so its wording
        // can change without touching this table.
        EXPECT_FALSE(body.value("message", "").empty());
    }
}

TEST_F(World, AServiceThatGoesAwayLeavesTheUnavailableSentencesAndNothingWaits) {
    const auto player = signed_up("stranded");
    // Signing up needs the running service, so the world is stopped only afterwards. The clock
    // starts after the stop, which keeps the shutdown itself out of the measured time.
    world.stop();
    const auto started = std::chrono::steady_clock::now();
    // The stored session stays while the service cannot be reached.
    const EmberlineAuthResult checked = player->refresh();
    ASSERT_TRUE(checked.account) << checked.message;
    EXPECT_TRUE(player->has_online_session());
    const EmberlineSocialResult sync = ask(*player, EmberlineSocialRequestKind::sync);
    EXPECT_EQ(sync.error, "network_error");
    EXPECT_EQ(sync.message, "Could not reach Tindervale.");
    EXPECT_TRUE(sync.never_sent) << "nothing reached a service that is gone";
    const TindervaleLeaderboardResult board =
        fetch_tindervale_leaderboard(scores(), 0, TindervaleLeaderboardScope::global, 0, {});
    // Only the beginning is fixed; the rest is the reason for the failure and can differ.
    EXPECT_TRUE(board.error.starts_with("Tindervale score request failed: ")) << board.error;
    EXPECT_EQ(player->game_ticket("zhq://127.0.0.1:27015").message, "Could not reach Tindervale.");
    // The limit is for the four calls together: refresh, sync, leaderboard and ticket. A single
    // one that sat out a long timeout would break it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// The processes whose command line names the folder, other than this one.
std::vector<std::string> processes_naming(const fs::path& folder) {
    // Each entry has the form "pid: command line". One caller reads the number back with
    // std::stoi, which stops at the colon, so the pid has to stay in front.
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        // Only the folders of /proc whose names are all digits are processes.
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string line;
        // The arguments are parted by zero bytes, which do not count as whitespace, so reading
        // runs on through them up to the first whitespace character. A process that ended since
        // the listing gives an empty line, which does not match.
        std::ifstream(entry.path() / "cmdline", std::ios::binary) >> std::noskipws >> line;
        std::replace(line.begin(), line.end(), '\0', ' ');
        if (line.find(folder.string()) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}

bool tcp_port_answers(std::uint16_t port) {
    const int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On loopback a port without a listener refuses at once, so this does not wait for a timeout.
    const bool answered =
        ::connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(probe);
    return answered;
}

bool udp_port_free(std::uint16_t port) {
    // UDP has no connection to try, so the port is tested by taking it: if the holder got the very
    // number asked for, nobody else had it. The holder is a temporary and lets go at the end of
    // the statement.
    return testing::HeldUdpPort(port).port() == port;
}

std::uint16_t port_after(const std::string& text, const std::string& marker) {
    // Reads the number right after the first place where the marker stands: for "control UDP 4000
    // ready" and the marker "control UDP " it gives 4000. A missing marker gives 0, which callers
    // have to rule out before they probe the port.
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoi(text.substr(at + marker.size())));
}

// What scripts/run.sh --fixture-assets does with the client, with a client
// that crashes and a run that is stopped: the world goes with it.
TEST(StandInWorldRun, TheWorldEndsWithTheClientWhetherItCrashesOrIsStopped) {
    struct Case {
        const char* name;
        const char* client;  // a shell body
        bool interrupt;
        int exit_status;
    };
    // A shell reports a death by signal as 128 plus the signal's number: 128 + 11 for SIGSEGV is
    // 139, and 128 + 15 for SIGTERM is 143. The second client would sleep for two minutes, so its
    // run ends because of the stop and not by itself.
    const Case cases[] = {
        {"a crash", "echo \"$ZHQ_EMBERLINE_API_BASE $QUARRION_CA_FILE\"; kill -SEGV $$", false,
         139},
        {"a stop signal", "echo \"$ZHQ_EMBERLINE_API_BASE\"; exec sleep 120", true, 143},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        testing::ProcessOptions options;
        options.timeout = std::chrono::seconds(120);
        // Stopped once the client runs: its first line is in its log.
        if (c.interrupt)
            options.stop_when = [&folder](const testing::ProcessResult&) {
                // Waits for the line break and not just for some text, so the first line is
                // complete when the log is checked below.
                return testing::read_file(folder.path() / "world" / "client.log").find('\n') !=
                       std::string::npos;
            };
        // What stands before "--" is for the script: the command, the folder and the programs'
        // folder. What follows is the client's own command line.
        const testing::ProcessResult run = testing::run_process(
            "/bin/bash",
            {quarrion::testing::source_dir().string() + "/scripts/world/world.sh", "run",
             folder.path().string(), testing::bin_dir().string(), "--", "/bin/sh", "-c", c.client},
            options);
        EXPECT_FALSE(run.timed_out);
        EXPECT_EQ(run.exit_status, c.exit_status) << run.out << run.err;
        // One line per service on the terminal; the client's output in its log.
        EXPECT_NE(run.out.find("world: relay on 127.0.0.1"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("world: online service at https://127.0.0.1:"), std::string::npos);
        const std::string client_log = testing::read_file(folder.path() / "world" / "client.log");
        EXPECT_TRUE(client_log.starts_with("https://127.0.0.1:")) << client_log;
        // Only the crashing client prints the CA file's path, so the log of the other has nothing
        // to look for.
        if (!c.interrupt) {
            EXPECT_NE(client_log.find(folder.path().string() + "/world/tls/ca.pem"),
                      std::string::npos);
        }
        const std::uint16_t service = port_after(run.out, "online service at https://127.0.0.1:");
        const std::uint16_t relay = port_after(run.out, "control UDP ");
        // The ports are picked from the script's own output, as they differ from run to run. Zero
        // would mean that the line was not found, and probing port 0 would prove nothing.
        ASSERT_NE(service, 0);
        ASSERT_NE(relay, 0);
        // The service listens on TCP and is tried with a connection; the relay uses UDP and is
        // tried by taking its port.
        EXPECT_FALSE(tcp_port_answers(service));
        EXPECT_TRUE(udp_port_free(relay));
        EXPECT_TRUE(processes_naming(folder.path()).empty())
            << processes_naming(folder.path()).front();
    }
}

// A world whose script is killed outright (no trap runs) still ends: the
// online service, the listed match and the client each see their lifeline
// go, since no other program holds it open.
TEST(StandInWorldRun, AKilledScriptTakesTheWorldAndTheClientAlong) {
    testing::TempDir folder;
    // The client's shell writes its pid here before it kills its parent. It then turns into
    // "sleep" through exec, which keeps the pid, so the file still names the right process.
    const fs::path client_pid = folder.path() / "client.pid";
    // The map the listed match plays, from the server bundle beside the client.
    fs::create_directories(folder.path() / "server" / "maps");
    std::string error;
    ASSERT_TRUE(
        world::VxlMap().save_file(folder.path() / "server" / "maps" / "AncientEgypt.vxl", error))
        << error;
    testing::ProcessOptions options;
    options.timeout = std::chrono::seconds(120);
    // The client kills the script that started it once the world is up.
    const testing::ProcessResult run = testing::run_process(
        "/bin/bash",
        {quarrion::testing::source_dir().string() + "/scripts/world/world.sh", "run",
         folder.path().string(), testing::bin_dir().string(), "--", "/bin/sh", "-c",
         "echo $$ > '" + client_pid.string() + "'; kill -KILL $PPID; exec sleep 600"},
        options);
    // Ended by the signal itself and not by an exit status: no cleanup of the script has run, and
    // what follows is up to the programs alone.
    ASSERT_EQ(run.signal, SIGKILL) << run.out << run.err;
    EXPECT_NE(run.out.find("world: stand-in match on UDP"), std::string::npos) << run.out;

    // The world's programs: the client, the service (its command line names
    // the folder) and the match (it runs in the folder).
    std::vector<pid_t> programs = {static_cast<pid_t>(std::stoi(testing::read_file(client_pid)))};
    // The client's pid comes from its file because, after exec, its command line is only "sleep
    // 600" and no longer names the folder. This loop finds the match by the folder it runs in.
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code error;
        // The form with an error code is needed because the link of another user's process, or of
        // one that has just ended, cannot be read; such entries are passed over instead of
        // throwing.
        const fs::path cwd = fs::read_symlink(entry.path() / "cwd", error);
        if (!error && cwd == folder.path() / "world" / "match")
            programs.push_back(static_cast<pid_t>(std::stoi(pid)));
    }
    // A process found both ways stands in the list twice, which only means that it is waited for
    // twice.
    for (const std::string& line : processes_naming(folder.path()))
        programs.push_back(static_cast<pid_t>(std::stoi(line)));
    ASSERT_GE(programs.size(), 2u);
    for (const pid_t pid : programs) {
        // A pidfd becomes readable when its process ends, and it also works for processes that are
        // not children of this one, which waitpid cannot wait for.
        const int watched = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (watched < 0) continue;  // ended already
        pollfd ended{watched, POLLIN, 0};
        // Each program gets up to 60 seconds. The client's sleep lasts 600, so if it ends in time
        // it was brought down and did not simply finish.
        EXPECT_EQ(::poll(&ended, 1, 60'000), 1) << "process " << pid << " outlived the script";
        ::close(watched);
    }
    EXPECT_TRUE(processes_naming(folder.path()).empty());
}

}  // namespace
}  // namespace quarrion::network
