// The social lobby glue on a started frontend whose social client talks to a
// scripted lobby service: the owner's start with its retries and time-out,
// the hosted server's publication, a member following a ready lobby through
// the loopback server list, a leave during that join, the lobby's chat and
// the lobby's members as the create-match screen shows them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "apps/stand_in_relay/stand_in_relay.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/social/social_settings.h"
#include "frontend/ugc/ugc_editor_social.h"
#include "network/online/emberline_social_client.h"
#include "network/online/emberline_social_records.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/stand_in_relay_lobby.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/fake_local_server.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using network::EmberlineSocialEvent;
using network::EmberlineSocialLobby;
using network::EmberlineSocialLobbyMember;
using network::EmberlineSocialRequest;
using network::EmberlineSocialResult;
using network::EmberlineSocialSnapshot;

// A refusal the service gives to one lobby action.
struct Refusal {
    // Copied into the result's error, the machine-readable reason; the scripts tell a revision
    // conflict, an internal error and a relay that is not ready apart by it.
    std::string error;
    std::string message;
    // The default is HTTP 409 Conflict, which the revision and relay refusals keep. The tests of
    // an unconfirmed start pass 500 instead.
    std::int64_t status = 409;
};

// The social service of one lobby: every answer carries the lobby as it
// stands; lobby actions are recorded, refused as scripted per action, and
// otherwise change the lobby through `accept`.
class ScriptedLobbyService {
public:
    // Held by the transport for a whole answer, so a test that takes it can change several fields
    // in one step as far as the client sees. It is not recursive: code that runs under it, such as
    // `accept`, must not call sent() or wait_for().
    std::mutex mutex;
    // Notified after each answer, whatever its kind, so a waiter has to count the recorded actions
    // again each time it wakes.
    std::condition_variable_any changed;
    // Empty means that the account is in no lobby. The answers still set has_lobby then, so the
    // client learns that the lobby is gone rather than that nothing was said about it.
    std::optional<EmberlineSocialLobby> lobby;
    std::vector<EmberlineSocialEvent> events;
    std::vector<EmberlineSocialLobby> listed;  // what a lobby list answers
    std::vector<network::EmberlineSocialInvitation> invitations;
    // In order of arrival, refused actions included; a count taken from here is therefore a count
    // of attempts, not of successes.
    std::vector<EmberlineSocialRequest> actions;
    // One queue per action name. Each request uses up one refusal, so three entries for "publish"
    // refuse three publications and let the fourth through.
    std::map<std::string, std::deque<Refusal>> refusals;
    // Runs with the mutex held and may change or reset the lobby. While it is unset, an action
    // that is not refused succeeds and leaves the lobby as it was.
    std::function<void(const EmberlineSocialRequest&, std::optional<EmberlineSocialLobby>&)> accept;

    // The returned function keeps a pointer to this service, so the service has to outlive the
    // client that calls it.
    SocialRoom::SocialTransport transport() {
        return [this](const EmberlineSocialRequest& request, std::stop_token) {
            const std::lock_guard lock(mutex);
            EmberlineSocialResult result;
            result.request = request;
            if (request.kind == network::EmberlineSocialRequestKind::lobby_action) {
                actions.push_back(request);
                // Indexing creates an empty queue for an action with no script, which then falls
                // through to `accept`.
                std::deque<Refusal>& queue = refusals[request.action];
                if (!queue.empty()) {
                    result.error = queue.front().error;
                    result.message = queue.front().message;
                    result.http_status = queue.front().status;
                    queue.pop_front();
                } else if (accept) {
                    accept(request, lobby);
                }
            }
            // Copied after the action was handled, so the answer to a successful "leave" already
            // shows no lobby, while a refused action comes back with the lobby unchanged.
            result.snapshot.active_lobby = lobby;
            result.snapshot.events = events;
            result.snapshot.invitations = invitations;
            result.has_invitations = true;
            // The listed lobbies go out with a list request alone; every other answer leaves that
            // part of the snapshot empty.
            if (request.kind == network::EmberlineSocialRequestKind::list_lobbies)
                result.snapshot.lobbies = listed;
            result.has_lobby = true;
            changed.notify_all();
            return result;
        };
    }

    // Returns copies made under the lock, so a test can inspect them while the client goes on
    // sending.
    std::vector<EmberlineSocialRequest> sent(std::string_view action) {
        const std::lock_guard lock(mutex);
        std::vector<EmberlineSocialRequest> found;
        for (const EmberlineSocialRequest& request : actions)
            if (request.action == action) found.push_back(request);
        return found;
    }

    // Waits in real time for the total number of recorded requests, not for new ones: after one
    // "publish" the next wait must ask for 2. It pumps nothing, so the action must already be on
    // its way to the service. A seen request also does not mean that the frontend has taken its
    // answer; the tests pump or drain for that.
    bool wait_for(std::string_view action, std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] {
            std::size_t seen = 0;
            // The comparison adds 1 for a match and 0 otherwise.
            for (const EmberlineSocialRequest& request : actions)
                seen += request.action == action;
            return seen >= count;
        });
    }
};

// Members "7" and "8" are present whoever owns the lobby, so the owner argument alone decides
// whether the signed-in account "7" is the host or a plain member. The nicknames come out as
// "player7" and "player8".
EmberlineSocialLobby lobby_of(std::string owner, std::string state) {
    EmberlineSocialLobby lobby;
    lobby.id = "lobby-1";
    lobby.owner_id = std::move(owner);
    lobby.state = std::move(state);
    lobby.revision = "3";
    for (const char* id : {"7", "8"}) {
        EmberlineSocialLobbyMember member;
        member.legacy_id = id;
        member.nickname = std::string("player") + id;
        lobby.members.push_back(member);
    }
    return lobby;
}

// A started frontend signed in as account "7" whose social client talks to
// the scripted service, on a clock the test moves.
struct SocialRun {
    // `configure` changes the configuration the frontend starts on (its
    // stand-ins are kept, with the scripted social service among them).
    explicit SocialRun(EmberlineSocialLobby lobby,
                       const std::function<void(NativeFrontendConfig&)>& configure = {}) {
        // Set before the frontend starts, so the very first answer already carries this lobby.
        service.lobby = std::move(lobby);
        // Runs before the lines below, which replace the clock and add the social transport; a
        // clock set by `configure` would be lost.
        if (configure) configure(run.config);
        // The clock reads this object's `now` through the captured pointer, so a SocialRun must
        // stay where it was built.
        run.config.clock = [this] { return now; };
        auto stand_ins = run.config.stand_ins
                             ? std::make_shared<FrontendStandIns>(*run.config.stand_ins)
                             : std::make_shared<FrontendStandIns>();
        stand_ins->social_transport = [this] { return service.transport(); };
        run.config.stand_ins = std::move(stand_ins);
        impl = &run.start();
        // Signed in as the online account "7".
        impl->social_room->sign_in_social("7", true);
    }

    // True when no read or write is running or queued. A finished answer may still wait to be
    // handed to the room at that moment, which is why drain() does not stop at the first idle
    // reading.
    bool idle() const {
        const network::EmberlineSocialStatus status = impl->social_room->view().client->status(now);
        return !status.read_busy && !status.write_busy && status.queued_reads == 0 &&
               status.queued_writes == 0;
    }

    // Pumps until `done` holds; while the client waits for nothing, the
    // clock moves by `step`, so that periodic syncs come due.
    bool pump_until(const std::function<bool()>& done, Clock::duration step = 0ms,
                    bool apply_joins = true) {
        // The limit runs on the real clock while the frontend sees `now`. A condition that is
        // never met therefore fails after 20 seconds even with a step of zero.
        const auto limit = Clock::now() + 20s;
        while (Clock::now() < limit) {
            impl->social_room->pump_social();
            // Left out when a test wants a lobby join to start but its result to stay unapplied.
            if (apply_joins) impl->social_room->pump_social_lobby_join();
            // Checked after the pump and before the clock moves, so `now` is still the time at
            // which the condition came true.
            if (done()) return true;
            // The clock stands still while a request is running or queued, so the time a real
            // answer takes does not count against the frontend's own delays.
            if (idle()) now += step;
            std::this_thread::yield();
        }
        return false;
    }

    // Pumps until every queued request was answered and handed over: one
    // more pump after the client was seen waiting for nothing.
    bool drain() {
        // Remembers whether the client was idle at the end of the previous round. Round one sees
        // it idle and sets this; round two pumps the last answer and, if the client is still idle,
        // ends. If that pump queued a new request, the wait starts over. The step is zero, so
        // draining leaves `now` where it was.
        bool quiet = false;
        return pump_until([&] {
            const bool done = quiet && idle();
            quiet = idle();
            return done;
        });
    }

    Clock::time_point now = Clock::now();
    // Declared before `run`, as is `now`. Members are destroyed in reverse order, so the frontend
    // goes first, while the clock and the service it calls still exist.
    ScriptedLobbyService service;
    shell_fixture::SettingsRun run;
    // Points into the frontend that `run` holds; it is set once the constructor has started it.
    NativeFrontendModule::Impl* impl = nullptr;
};

// The service refuses four starts in a row as revision conflicts. The owner's start is sent again
// after the first three and given up after the fourth, with all attempts carrying the same start
// id.
TEST(NativeFrontendSocialPump, FourRevisionConflictsGiveFourStartsWithOneStartId) {
    SocialRun social(lobby_of("7", "forming"));
    ScriptedLobbyService& service = social.service;
    // The messages are numbered so that the notice tells which refusal was reported: "conflict 4"
    // can appear only once the fourth start was answered.
    for (int attempt = 1; attempt <= 4; ++attempt)
        service.refusals["start"].push_back(
            {"lobby_revision_conflict", "conflict " + std::to_string(attempt)});
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));

    ASSERT_TRUE(impl.social_room->start_active_social_lobby(CreateMatchConfiguration{}, false));
    // Each refusal waits for the next sync, then the start goes out again.
    ASSERT_TRUE(social.pump_until([&] { return impl.screen_notice.text == "conflict 4"; }, 250ms))
        << impl.screen_notice.text;
    EXPECT_EQ(shell_fixture::drawn_notice(impl), "conflict 4");
    ASSERT_TRUE(social.drain());
    // Five more seconds on the test's clock give a fifth start the chance to come due before the
    // requests are counted.
    social.now += 5s;
    ASSERT_TRUE(social.drain());

    const std::vector<EmberlineSocialRequest> starts = service.sent("start");
    ASSERT_EQ(starts.size(), 4U) << "the fourth refusal ends the start";
    const std::string start_id = starts[0].payload.value("start_id", "");
    EXPECT_EQ(start_id.size(), 36U);
    // Every attempt must repeat the first one's id, so that it is the same start and not a new
    // one. The revision stays "3" because the scripted service does not change it.
    for (const EmberlineSocialRequest& start : starts) {
        EXPECT_EQ(start.payload.value("start_id", ""), start_id);
        EXPECT_EQ(start.lobby_id, "lobby-1");
        EXPECT_EQ(start.payload.value("revision", ""), "3");
    }
    // Giving up must also clear the pending flag and the stored configuration, or a later pump
    // could take up the dead start again.
    EXPECT_FALSE(impl.social_room->view().lobby.start_pending);
    EXPECT_FALSE(impl.social_room->view().lobby.deferred_start_configuration);
    EXPECT_TRUE(service.sent("start_failed").empty()) << "a refused start was never started";
}

// Starts the match from the friends screen, which takes its configuration from the lobby's
// settings, and compares what was sent with the same settings after the create-match validation.
TEST(NativeFrontendSocialPump, TheFriendsScreensStartSendsTheLobbySettingsAsTheScreenChecksThem) {
    EmberlineSocialLobby lobby = lobby_of("7", "forming");
    // Settings from outside that no create-match table holds.
    lobby.settings = {{"retail_playlist_id", 60000}, {"bot_count", 900},
                      {"match_minutes", 0},          {"server_port", 0},
                      {"map_name", "../x"},          {"bot_difficulty", ""}};
    SocialRun social(lobby);
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
    // The intent carries no configuration, so the values that reach the service can come only from
    // the lobby.
    impl.social_room->submit_social_intent({FriendsLobbyActionKind::start_match, {}, {}});
    ASSERT_TRUE(social.service.wait_for("start", 1)) << impl.screen_notice.text;
    const nlohmann::json sent = social.service.sent("start")[0].payload["settings"];
    // The expected value is computed with the same conversion and validation functions. The
    // inequalities below guard against the case where both sides merely pass the bad values
    // through.
    const CreateMatchConfiguration checked =
        validated_create_match_configuration(social_configuration(lobby));
    EXPECT_EQ(sent, social_settings(checked));
    EXPECT_NE(sent, lobby.settings);
    EXPECT_NE(sent.value("retail_playlist_id", 0), 60000);
    EXPECT_NE(sent.value("map_name", ""), "../x");
}

// Accepting an invitation to another lobby has to send "leave" before "join"; an invitation to the
// lobby the player is already in needs the join alone.
TEST(NativeFrontendSocialPump, AcceptingAnInvitationLeavesTheCurrentLobbyFirst) {
    SocialRun social(lobby_of("7", "forming"));
    social.service.invitations = {{"invite-1", "lobby-2", "Bea's Lobby", "8", "Bea"},
                                  {"invite-2", "lobby-1", "Ann's Lobby", "8", "Bea"}};
    NativeFrontendModule::Impl& impl = *social.impl;
    impl.social_room->enter_friends_lobby(social.now);
    // The friends screen's model must hold both invitations before one is accepted, since the
    // intent names an invitation by id and not its lobby.
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().friends_lobby.snapshot().invitations.size() == 2; }));
    struct Case {
        const char* invitation;
        std::vector<std::string> actions;  // in the order they reach the service
    };
    // No `accept` is set, so the service keeps answering with "lobby-1" even after the "leave" of
    // the first case. The second case therefore still begins in "lobby-1", the lobby that
    // "invite-2" names.
    const std::vector<Case> cases = {{"invite-1", {"leave", "join"}},  // another lobby
                                     {"invite-2", {"join"}}};          // the lobby the player is in
    for (const Case& c : cases) {
        {
            const std::lock_guard lock(social.service.mutex);
            // Cleared for each case, so that waiting for one "join" is not satisfied by the join
            // of the case before.
            social.service.actions.clear();
        }
        impl.social_room->submit_social_intent(
            {FriendsLobbyActionKind::accept_invitation, c.invitation, {}});
        ASSERT_TRUE(social.service.wait_for("join", 1)) << c.invitation;
        ASSERT_TRUE(social.drain());
        std::vector<std::string> seen;
        for (const EmberlineSocialRequest& request : social.service.actions)
            seen.push_back(request.action);
        // Compares whole sequences, so a missing, additional or misplaced action fails the case.
        EXPECT_EQ(seen, c.actions) << c.invitation;
        EXPECT_EQ(social.service.sent("join")[0].payload.value("invitation_id", ""), c.invitation);
        EXPECT_FALSE(impl.social_room->view().friends_lobby.busy()) << c.invitation;
    }
}

// Whether the friends screen, as the room draws it, shows `text`.
bool friends_screen_shows(const NativeFrontendModule::Impl& impl, std::string_view text) {
    // Builds the friends screen's drawing directly, whichever screen is active, so the result does
    // not depend on a slide between screens.
    const ui::DrawList list =
        impl.build_screen_draw_list_base(FrontendScreen::FriendsLobby, {800, 600});
    // Looks for the text inside single text commands; a sentence that was drawn as two commands
    // would not be found.
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* drawn = std::get_if<ui::TextDrawCommand>(&command))
            if (drawn->text.find(text) != std::string::npos) return true;
    return false;
}

// Follows the notice of a sent invitation through its life: absent at first, drawn once the
// service has answered, and gone after the player went back and opened the screen again.
TEST(NativeFrontendSocialPump, TheFriendsScreenSaysTheInvitationWentOutUntilThePlayerLeavesIt) {
    SocialRun social(lobby_of("7", "forming"));
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::FriendsLobby));
    impl.social_room->enter_friends_lobby(social.now);
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().friends_lobby.snapshot().lobby.has_value(); }));
    const std::string sent = "Lobby invitation sent to your friend.";
    // Checked before the invitation, so that finding the text later shows that the invitation
    // caused it.
    EXPECT_FALSE(friends_screen_shows(impl, sent));

    impl.social_room->submit_social_intent({FriendsLobbyActionKind::invite_to_lobby, "8", {}});
    ASSERT_TRUE(social.service.wait_for("invite", 1));
    // The service has seen the request by now, but the notice needs the answer, which reaches the
    // room through a pump.
    ASSERT_TRUE(social.pump_until([&] { return friends_screen_shows(impl, sent); }));
    EXPECT_EQ(impl.social_room->view().friends_notice, sent);
    EXPECT_EQ(social.service.sent("invite")[0].target, "8");

    // Back leaves the screen; its notice goes with it.
    impl.social_room->submit_social_intent({FriendsLobbyActionKind::back, {}, {}});
    ASSERT_NE(impl.navigation.active(), FrontendScreen::FriendsLobby);
    impl.social_room->pump_social();
    EXPECT_TRUE(impl.social_room->view().friends_notice.empty());
    // Opens the screen a second time, because a notice that was only hidden by leaving would show
    // up again here.
    ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::FriendsLobby));
    EXPECT_FALSE(friends_screen_shows(impl, sent));
}

// A start answered with a server error is neither sent again nor given up at once. It stays
// pending until exactly 30 seconds after it was sent, then the owner sees a notice and the lobby
// gets "start_failed" with the same text.
TEST(NativeFrontendSocialPump, AnUnconfirmedStartTimesOutAfterThirtySecondsAndTellsTheLobby) {
    SocialRun social(lobby_of("7", "forming"));
    // No answer that the start may not have taken effect: it stays pending.
    social.service.refusals["start"].push_back({"internal_error", "The service failed.", 500});
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
    // Taken just before the start. Nothing below moves the clock until the test sets it, so both
    // limits are measured from the moment of sending.
    const Clock::time_point sent = social.now;
    ASSERT_TRUE(impl.social_room->start_active_social_lobby(CreateMatchConfiguration{}, false));
    ASSERT_TRUE(social.service.wait_for("start", 1));
    ASSERT_TRUE(social.drain());
    EXPECT_EQ(shell_fixture::drawn_notice(impl), "Confirming that the lobby match started...");
    EXPECT_TRUE(impl.social_room->view().lobby.start_pending);

    // One millisecond short of the limit: the start must still be pending.
    social.now = sent + 29'999ms;
    ASSERT_TRUE(social.drain());
    EXPECT_TRUE(impl.social_room->view().lobby.start_pending) << "not before 30 s";
    social.now = sent + 30s;
    // A single pump at exactly 30 seconds has to end the start, so the limit itself already counts
    // as timed out.
    impl.social_room->pump_social();
    EXPECT_FALSE(impl.social_room->view().lobby.start_pending);
    const std::string timeout =
        "Tindervale could not confirm the match start. Retry after the lobby synchronizes.";
    EXPECT_EQ(shell_fixture::drawn_notice(impl), timeout);
    ASSERT_TRUE(social.service.wait_for("start_failed", 1));
    const std::vector<EmberlineSocialRequest> failed = social.service.sent("start_failed");
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].payload.value("message", ""), timeout);
    // The fallbacks differ on purpose, "" here and "x" for the start: if both payloads lacked the
    // id, the comparison would still fail.
    EXPECT_EQ(failed[0].payload.value("start_id", ""),
              social.service.sent("start")[0].payload.value("start_id", "x"));
}

// Closing the frontend with an unconfirmed start must still report "start_failed" under that
// start's id, so that the lobby hears of the end.
TEST(NativeFrontendSocialPump, StoppingWhileAStartIsPendingTellsTheLobbyTheHostClosed) {
    SocialRun social(lobby_of("7", "forming"));
    social.service.refusals["start"].push_back({"internal_error", "The service failed.", 500});
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
    ASSERT_TRUE(impl.social_room->start_active_social_lobby(CreateMatchConfiguration{}, false));
    ASSERT_TRUE(social.service.wait_for("start", 1));
    ASSERT_TRUE(social.drain());
    ASSERT_TRUE(impl.social_room->view().lobby.start_pending);
    // No failure was reported before the stop, so the single one found afterwards belongs to it.
    EXPECT_TRUE(social.service.sent("start_failed").empty());

    // Nothing is pumped after this call, so stopping itself has to get the report on its way.
    social.run.frontend->stop();
    ASSERT_TRUE(social.service.wait_for("start_failed", 1));
    const std::vector<EmberlineSocialRequest> failed = social.service.sent("start_failed");
    ASSERT_EQ(failed.size(), 1U);
    EXPECT_EQ(failed[0].payload.value("message", ""), "The host closed the game.");
    EXPECT_EQ(failed[0].payload.value("start_id", ""),
              social.service.sent("start")[0].payload.value("start_id", "x"));
}

// The relay lobbies of the online service for a public match: each opened
// lobby is "relay-1" of the server "server-1", on `relay`.
RelayLobbyService relay_lobbies_on(const quarrion::stand_in::StandInRelay& relay) {
    RelayLobbyService service;
    // The port is copied into the function, so opening a relay lobby later does not reach back to
    // the relay object. Whatever the request asks for, the grant names the same relay lobby and
    // server, which the publication must repeat.
    service.open = [port = relay.port()](const RelayLobbyRequest&, std::stop_token) {
        RelayLobbyGrant grant;
        grant.lobby = stand_in_relay_lobby(port, "relay-1", "server-1");
        return grant;
    };
    service.close = [](const RelayLobby&, std::stop_token) { return true; };
    return service;
}

// Hosts a match for the lobby and has its publication refused three times. The waits between the
// attempts grow, the connect request is held until the publication is accepted, and the owner then
// joins the hosted server.
TEST(NativeFrontendSocialPump, RelayNotReadyRetriesThePublicationAtGrowingSteps) {
    // The owner's start hosts the lobby's match here: a stand-in server
    // program that reports ready, a relay lobby from the online service and
    // a relay that acknowledges the tunnel.
    quarrion::testing::TempDir folder;
    quarrion::testing::write_fake_local_server(folder / "bundle",
                                               quarrion::testing::ready_fake_server_body());
    quarrion::stand_in::StandInRelay relay{{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88,
                                            0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF},
                                           {}};
    ASSERT_NE(relay.port(), 0);
    SocialRun social(lobby_of("7", "forming"), [&](NativeFrontendConfig& config) {
        config.executable_dir = folder.path();
        config.local_server_bundle = folder / "bundle";
        auto stand_ins = std::make_shared<FrontendStandIns>();
        stand_ins->relay_lobbies = relay_lobbies_on(relay);
        config.stand_ins = std::move(stand_ins);
    });
    ScriptedLobbyService& service = social.service;
    // An accepted start moves the lobby to "starting" under the id the owner sent, which the next
    // answers then show. The other actions, the publication among them, succeed without changing
    // the lobby.
    service.accept = [](const EmberlineSocialRequest& request,
                        std::optional<EmberlineSocialLobby>& lobby) {
        if (request.action != "start" || !lobby) return;
        lobby->state = "starting";
        lobby->start_id = request.payload.value("start_id", "");
    };
    for (int refusal = 0; refusal < 3; ++refusal)
        service.refusals["publish"].push_back({"relay_not_ready", "The relay is not ready."});
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
    // The lobby's server is up with its relay lobby: hosting hands its
    // connect request to the social room, which publishes it first.
    ASSERT_TRUE(impl.social_room->start_active_social_lobby(CreateMatchConfiguration{}, false));
    const auto limit = Clock::now() + 30s;
    while (!impl.social_room->view().lobby.held_connect_request && Clock::now() < limit) {
        impl.social_room->pump_social();
        impl.hosting_room->pump_local_match_start();
        std::this_thread::yield();
    }
    ASSERT_TRUE(impl.social_room->view().lobby.held_connect_request) << impl.screen_notice.text;
    ASSERT_TRUE(impl.hosting_room->holds_local_server());
    // The owner's address for the match is the local server on the loopback interface, not the
    // relay; it is noted here for the check at the end.
    const std::string hosted =
        "zhq://127.0.0.1:" + std::to_string(impl.hosting_room->view().local_host.server->port());

    // The wait doubles with each refusal. With the first refusal at T, the attempts come due at
    // T+500 ms, T+1500 ms and T+3500 ms, because each wait counts from the refusal before it.
    const std::chrono::milliseconds steps[] = {500ms, 1000ms, 2000ms};
    for (std::size_t attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(service.wait_for("publish", attempt + 1));
        ASSERT_TRUE(social.drain());
        // Draining does not move the clock, so `now` is still the time at which this attempt went
        // out and was refused.
        const Clock::time_point refused = social.now;
        EXPECT_EQ(impl.social_room->view().lobby.publish_retry_at, refused + steps[attempt])
            << attempt;
        EXPECT_EQ(shell_fixture::drawn_notice(impl),
                  "Waiting for the public server heartbeat before inviting the lobby...");
        // One millisecond early the pump must not publish; the second pump, at the exact time,
        // must.
        social.now = refused + steps[attempt] - 1ms;
        impl.social_room->pump_social();
        EXPECT_FALSE(impl.social_room->view().lobby.publish_pending)
            << "no attempt before its time";
        social.now = refused + steps[attempt];
        impl.social_room->pump_social();
        EXPECT_TRUE(impl.social_room->view().lobby.publish_pending) << attempt;
    }
    ASSERT_TRUE(service.wait_for("publish", 4));
    ASSERT_TRUE(social.drain());
    // The service records "in_game" after the accepted publication: the owner reports that the
    // match runs.
    ASSERT_TRUE(service.wait_for("in_game", 1)) << "the fourth publication is accepted";
    const std::vector<EmberlineSocialRequest> publications = service.sent("publish");
    ASSERT_EQ(publications.size(), 4U);
    // The publication names the owner's start it answers.
    EXPECT_EQ(
        publications[0].payload,
        (nlohmann::json{{"relay_lobby_id", "relay-1"},
                        {"server_id", "server-1"},
                        {"start_id", service.sent("start")[0].payload.value("start_id", "x")}}));
    // The held request must be gone and the same connection be the active one, so the request was
    // handed on to the match.
    EXPECT_FALSE(impl.social_room->view().lobby.held_connect_request);
    ASSERT_TRUE(impl.live_match.active_request);
    EXPECT_EQ(impl.live_match.active_request->identifier, hosted);
}

// A member "7" of a lobby owned by "8" that is ready on a listed server.
struct FollowRun {
    // The initializer starts the frontend with the list's address, so `list` has to exist by then;
    // it does, as members are built in the order they are declared. The list's content is filled
    // in below, before the first pump.
    FollowRun()
        : social(lobby_of("8", "forming"), [this](NativeFrontendConfig& config) {
              config.server_list_url = list.url("/serverlist/");
              // The list is served over HTTPS by a test server, so the frontend is given that
              // server's own authority file to check the certificate against.
              config.ca_file = list.ca_file().string();
          }) {
        EXPECT_TRUE(game.start({}));
        server_id = "zhq://127.0.0.1:" + std::to_string(game.port());
        // The single listed server has the port of the running game server, so the address in the
        // lobby and the entry in the list name the same match.
        list.set_routes(
            {{"/serverlist/",
              {{"body", R"({"value":[{"ip":"127.0.0.1","port":)" + std::to_string(game.port()) +
                            R"(,"name":"Lobby match","map":"Alcatraz",)"
                            R"("game_mode":"tdm","players":1,"max_players":12}]})"}}}});
        NativeFrontendModule::Impl& impl = *social.impl;
        EXPECT_TRUE(impl.navigation.push_instant(FrontendScreen::CreateMatch));
        // The client first sees the lobby as "forming". It is made ready only afterwards, so the
        // member follows a change and not a lobby that was ready from the start.
        EXPECT_TRUE(social.pump_until(
            [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
        // The four fields change under one lock; otherwise an answer could show a ready lobby that
        // has no server or start id yet.
        const std::lock_guard lock(social.service.mutex);
        social.service.lobby->state = "ready";
        social.service.lobby->start_id = "start-1";
        social.service.lobby->server_id = server_id;
        social.service.lobby->settings = {{"rule_overrides", {{"gravity", "2"}}}};
    }

    quarrion::testing::Protocol168TestServer game;
    quarrion::testing::HttpsServer list{quarrion::testing::ServerScheme::https};
    // Declared after both servers, so the frontend starts after they exist and is torn down before
    // they go.
    SocialRun social;
    std::string server_id;
};

// Drives the whole frontend by ticks, as in play: the ready lobby is noticed, its server is found
// in the list, the loading screen opens and the connection is made.
TEST(NativeFrontendSocialPump, AMemberFollowsAReadyLobbyThroughTheListIntoTheMatch) {
    FollowRun follow;
    NativeFrontendModule::Impl& impl = *follow.social.impl;
    std::uint64_t ticks = 0;
    const auto tick = [&] {
        EXPECT_EQ(follow.social.run.frontend->tick(shell_fixture::presenting_tick(++ticks)), 0);
    };
    const auto limit = Clock::now() + 20s;
    while (!impl.live_match.active_request && Clock::now() < limit) {
        tick();
        // The clock moves on every round here, idle or not, so that syncs and list reads come due
        // while the ticks run.
        follow.social.now += 100ms;
        std::this_thread::yield();
    }
    ASSERT_TRUE(impl.live_match.active_request) << impl.status_message;
    EXPECT_EQ(impl.live_match.active_request->port, follow.game.port());
    EXPECT_EQ(impl.live_match.active_request->map, "Alcatraz");
    EXPECT_EQ(impl.navigation.active(), FrontendScreen::GameLoading);
    // Lobby, start and server together identify the match that was followed.
    EXPECT_EQ(impl.social_room->view().lobby.followed_lobby_match,
              (SocialLobbyMatch{"lobby-1", "start-1", follow.server_id}));
    // The loading screen lists the lobby's own rules.
    const std::vector<LoadingCustomRuleRow> rules =
        impl.live_room->view().match_loading.snapshot().custom_rules;
    // The lobby's override {"gravity": "2"} appears as a row whose value has the prefix "LITERAL|"
    // before the text "2".
    EXPECT_NE(std::find(rules.begin(), rules.end(), LoadingCustomRuleRow{"gravity", "LITERAL|2"}),
              rules.end());
    // The connection needs one more tick after the request became active; the game server then
    // confirms that the member arrived.
    tick();
    EXPECT_TRUE(follow.game.wait_connected()) << "the member connects to the lobby's server";
}

// Leaves the lobby while its join is still running. The friends screen reports the cancelled join
// at once, and the join's late result must not load a match.
TEST(NativeFrontendSocialPump, LeavingTheLobbyDuringItsJoinReportsTheJoinCancelled) {
    FollowRun follow;
    SocialRun& social = follow.social;
    NativeFrontendModule::Impl& impl = *social.impl;
    {
        const std::lock_guard lock(social.service.mutex);
        social.service.accept = [](const EmberlineSocialRequest& request,
                                   std::optional<EmberlineSocialLobby>& lobby) {
            if (request.action == "leave") lobby.reset();
        };
    }
    // The join starts; the player leaves before any tick takes its answer.
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().lobby_join.thread.joinable(); }, 100ms, false));
    ASSERT_TRUE(impl.social_room->leave_active_social_lobby());
    // Read without a pump in between: leaving itself has to set the error and end the busy state.
    EXPECT_EQ(impl.social_room->view().friends_lobby.error(), social_join_cancelled);
    EXPECT_FALSE(impl.social_room->view().friends_lobby.busy());
    // Waits for both ends, the service's answer to the leave and the end of the join's work, since
    // either can come first.
    ASSERT_TRUE(social.pump_until([&] {
        return !impl.social_room->view().lobby.leave_pending &&
               !impl.social_room->view().lobby_join.in_flight.load();
    }));
    // Further rounds after both have ended give a leftover result the chance to be applied wrongly
    // before the checks below.
    for (int round = 0; round < 5; ++round) {
        impl.social_room->pump_social();
        impl.social_room->pump_social_lobby_join();
    }
    EXPECT_FALSE(impl.live_match.active_request) << "no match loads after the cancelled join";
    EXPECT_NE(impl.navigation.active(), FrontendScreen::GameLoading);
    EXPECT_TRUE(impl.social_room->view().lobby.followed_lobby_match.lobby_id.empty());
}

// Loses the lobby in two ways while the create-match screen shows it. The player's own leave draws
// no notice and gives host authority back; a lobby that vanishes draws the closed notice and does
// not.
TEST(NativeFrontendSocialPump, OnlyALobbyThatDisappearsIsReportedClosedNotOneThePlayerLeft) {
    struct Case {
        bool player_leaves;
        std::string status;
        bool host_authority;
    };
    const std::vector<Case> cases = {
        {true, "", true},
        {false, "The lobby has closed or you are no longer a member.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.player_leaves ? "left" : "disappeared");
        SocialRun social(lobby_of("7", "forming"));
        NativeFrontendModule::Impl& impl = *social.impl;
        {
            const std::lock_guard lock(social.service.mutex);
            social.service.accept = [](const EmberlineSocialRequest& request,
                                       std::optional<EmberlineSocialLobby>& lobby) {
                if (request.action == "leave") lobby.reset();
            };
        }
        ASSERT_TRUE(social.pump_until(
            [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
        // The screens slide as they do for a player, who waits for them.
        std::uint64_t ticks = 0;
        // Returns whether the tick ended with 0, for settle_screens() to run until the screens
        // stand still.
        const auto tick = [&] {
            return social.run.frontend->tick(shell_fixture::presenting_tick(++ticks)) == 0;
        };
        impl.input_room->open_create_match();
        ASSERT_TRUE(shell_fixture::settle_screens(impl, tick));
        // The screen has to have taken over the lobby before it is lost; without that there would
        // be nothing to report closed.
        ASSERT_TRUE(social.pump_until(
            [&] { return impl.social_room->view().lobby.synced_lobby_id == "lobby-1"; }));
        ASSERT_TRUE(impl.social_room->on_create_match_screen());

        if (c.player_leaves) {
            ASSERT_TRUE(impl.social_room->leave_active_social_lobby());
        } else {
            // The service drops the lobby without an action of the player, so the client can learn
            // of it only from a later answer. That is why the wait below moves the clock in steps
            // of 500 ms, which lets the next sync come due.
            const std::lock_guard lock(social.service.mutex);
            social.service.lobby.reset();
        }
        ASSERT_TRUE(social.pump_until(
            [&] { return !impl.social_room->view().client->snapshot().active_lobby.has_value(); },
            500ms));
        ASSERT_TRUE(social.drain());
        // The slide that the loss may have started is finished first, so the notice is read from a
        // screen at rest.
        ASSERT_TRUE(shell_fixture::settle_screens(impl, tick));
        EXPECT_EQ(shell_fixture::drawn_notice(impl), c.status);
        EXPECT_FALSE(impl.social_room->on_create_match_screen());
        EXPECT_EQ(impl.create_match_room->view().menu.host_authority(), c.host_authority);
    }
}

// The editor has no lobby connection of its own: the active lobby, the browser's list and its
// requests all go through the social room's client.
TEST(NativeFrontendSocialPump, TheEditorLobbyReadsAndListsThroughTheSocialClient) {
    EmberlineSocialLobby editor = lobby_of("7", "forming");
    editor.lobby_type = "ugc";
    editor.name = "Ann's Lobby";
    editor.max_members = 12;
    SocialRun social(editor);
    EmberlineSocialLobby other = editor;
    other.id = "lobby-2";
    other.owner_id = "8";
    other.privacy = "open";
    // Copied from the second lobby and changed in id and type, so that its type alone explains why
    // the browser leaves it out.
    EmberlineSocialLobby match_lobby = other;
    match_lobby.id = "lobby-3";
    match_lobby.lobby_type = "normal";
    social.service.listed = {editor, other, match_lobby};
    NativeFrontendModule::Impl& impl = *social.impl;
    ASSERT_TRUE(social.pump_until(
        [&] { return impl.social_room->view().client->snapshot().active_lobby.has_value(); }));
    const std::optional<UgcSocialLobbyView> view = impl.projects_room->active_ugc_social_lobby();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->id, "lobby-1");
    EXPECT_EQ(view->lobby_type, "ugc");
    EXPECT_EQ(view->members.size(), 2U);

    // The browser searches as it opens, every editor lobby first.
    impl.projects_room->open_ugc_editor_browser();
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::UgcEditorBrowser);
    // Held by reference, so the source, controls and records read further down are those of the
    // moment and not of the opening.
    const UgcEditorBrowserModel& browser = impl.projects_room->view().editor_browser;
    const auto listed_ids = [&] {
        std::vector<std::string> ids;
        for (const UgcEditorLobbyRecord& record : browser.lobbies())
            ids.push_back(record.lobby_id);
        return ids;
    };
    // The source button pressed and let go, as the pointer routing hands
    // them on.
    const auto click_source = [&] {
        for (const UgcEditorBrowserControl& control : browser.controls())
            if (control.kind == UgcEditorBrowserControlKind::Source) {
                const ui::Rect& bounds = control.widget.bounds;
                // The centre lies inside the button, and press and release use the same point, so
                // the two count as one click.
                const ui::Point centre{bounds.x + bounds.width / 2, bounds.y + bounds.height / 2};
                impl.projects_room->ugc_editor_browser_pointer_press(centre);
                impl.projects_room->ugc_editor_browser_pointer_release(centre);
            }
    };
    struct Case {
        UgcEditorLobbySource source;
        std::vector<std::string> ids;
    };
    // Every editor lobby, or only those of friends and the player's own.
    const std::vector<Case> cases = {{UgcEditorLobbySource::Open, {"lobby-1", "lobby-2"}},
                                     {UgcEditorLobbySource::Friends, {"lobby-1"}}};
    for (const Case& c : cases) {
        if (browser.source() != c.source) click_source();
        ASSERT_EQ(browser.source(), c.source);
        // Opening the browser or changing its source must leave a list request open. It is cleared
        // when the answer is taken, which the wait below relies on.
        ASSERT_TRUE(impl.projects_room->view().lobby_list_request);
        ASSERT_TRUE(
            social.pump_until([&] { return !impl.projects_room->view().lobby_list_request; }));
        EXPECT_EQ(listed_ids(), c.ids) << static_cast<int>(c.source);
    }

    // A client that may not reach the service (the account signed in again
    // without an online session) queues nothing for the editor.
    impl.social_room->sign_in_social("7", false);
    EXPECT_FALSE(impl.projects_room->queue_ugc_social_request(make_ugc_lobby_list_request(5)));
}

// The message is JSON and not a string, so a test can send a number where a text belongs. Lobby
// and type default to a chat line in "lobby-1", the lobby the snapshots use.
EmberlineSocialEvent chat(std::string id, std::string actor, nlohmann::json message,
                          std::string lobby = "lobby-1", std::string type = "lobby.chat") {
    return {std::move(id), std::move(type), std::move(lobby), std::move(actor),
            nlohmann::json{{"message", std::move(message)}}};
}

// Eight events and a repeat of the whole snapshot give three chat lines. "e1" counts once; "e2",
// "e3", "e4" and the event without an id are skipped; "e5" and "e6" are shown although their
// senders are no members.
TEST(NativeFrontendSocialLobbyView, ChatEventsAddOneLineEachAndSkipWhatIsNotChat) {
    shell_fixture::SettingsRun run;
    NativeFrontendModule::Impl& impl = run.start();
    EmberlineSocialSnapshot snapshot;
    snapshot.active_lobby = lobby_of("7", "forming");
    snapshot.events = {
        chat("e1", "8", "hello"),
        chat("e1", "8", "hello"),                            // the same event again
        chat("e2", "8", 5),                                  // not a text
        chat("e3", "8", "elsewhere", "lobby-2"),             // another lobby's
        chat("e4", "8", "joined", "lobby-1", "lobby.join"),  // not chat
        chat("", "8", "no id"),
        chat("e5", "9", "left already"),  // the sender is no member
        chat("e6", "", "anonymous"),
    };
    // Snapshots are handed to the room directly, so neither the client nor the clock takes part.
    impl.social_room->apply_social_lobby_events(snapshot);
    // The next snapshot repeats the first event: it is not shown twice.
    impl.social_room->apply_social_lobby_events(snapshot);
    const std::vector<CreateMatchChatLine>& lines =
        impl.create_match_room->view().menu.chat_lines();
    ASSERT_EQ(lines.size(), 3U);
    // The author is the member's nickname where the sender is in the lobby, otherwise the sender's
    // id, and "Player" when there is no id at all.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"player8", "hello"}, {"9", "left already"}, {"Player", "anonymous"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(lines[i].author, expected[i].first) << i;
        EXPECT_EQ(lines[i].text, expected[i].second) << i;
    }
}

// Member ids are texts from the service, while the screen addresses players by number. An id that
// is not a plain, unique, non-zero number still gets its row, but with the number 0.
TEST(NativeFrontendSocialLobbyView, OnlyACanonicalUniqueMemberNumberGetsButtons) {
    shell_fixture::SettingsRun run;
    NativeFrontendModule::Impl& impl = run.start();
    impl.social_room->sign_in_social("7", false);
    EmberlineSocialSnapshot snapshot;
    EmberlineSocialLobby& lobby = snapshot.active_lobby.emplace(lobby_of("7", "forming"));
    // The usual two members are removed, so the rows of the screen match the cases one to one.
    lobby.members.clear();
    struct Case {
        const char* id;
        std::uint64_t number;
        nlohmann::json data;
        const char* team;
    };
    // 18446744073709551616 is 2 to the power of 64, one more than an unsigned 64-bit number holds.
    // "0042" and "+5" would parse as numbers but are not how 42 and 5 are written. Team 2 gives
    // TEAM1_COLOR and 3 gives TEAM2_COLOR, but 3.0 is a JSON floating-point number and counts as
    // no team.
    const std::vector<Case> cases = {
        {"7", 7, {{"assigned_team", 2}}, "TEAM1_COLOR"},
        {"42", 42, {{"assigned_team", 3}}, "TEAM2_COLOR"},
        {"0042", 0, {{"assigned_team", 3.0}}, "TEAM_NEUTRAL"},
        {"abc", 0, nlohmann::json::object(), "TEAM_NEUTRAL"},
        {"42", 0, nlohmann::json::object(), "TEAM_NEUTRAL"},  // taken earlier
        {"0", 0, nlohmann::json::object(), "TEAM_NEUTRAL"},
        {"18446744073709551616", 0, nlohmann::json::object(), "TEAM_NEUTRAL"},
        {"+5", 0, nlohmann::json::object(), "TEAM_NEUTRAL"},
    };
    for (const Case& c : cases) {
        EmberlineSocialLobbyMember member;
        member.legacy_id = c.id;
        member.nickname = std::string("n") + c.id;
        member.member_data = c.data;
        lobby.members.push_back(member);
    }
    impl.social_room->sync_social_match_lobby(snapshot, true);
    const std::vector<CreateMatchPlayer>& players = impl.create_match_room->view().menu.players();
    // Every member keeps a row, the ones without a usable number too; the checks by index below
    // also need the order to be kept.
    ASSERT_EQ(players.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(players[i].id, cases[i].number) << i << " " << cases[i].id;
        EXPECT_EQ(players[i].team, cases[i].team) << i << " " << cases[i].id;
    }
    // The first case has the id of the lobby's owner and of the signed-in account, so both marks
    // must be set.
    EXPECT_TRUE(players[0].owner && players[0].local);
    EXPECT_TRUE(impl.create_match_room->view().menu.host_authority())
        << "the owner of a forming lobby";
    // Member 0 is one the view cannot address: no action is asked for it.
    // (Asked of a copy of the screen's model: the screen keeps its own.)
    CreateMatchMenuModel asked = impl.create_match_room->view().menu;
    EXPECT_FALSE(asked.request_member_action(0, true));
}

}  // namespace
}  // namespace quarrion::frontend
