// The frontend's social client on a scripted transport: requests go through
// the transport the factory makes, and a fresh client stops the previous
// one's lanes and carries none of its requests over.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/social/social_room.h"
#include "network/online/emberline_social_client.h"
#include "network/online/emberline_social_records.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;
using network::EmberlineSocialRequest;
using network::EmberlineSocialResult;

// What the scripted transport saw: the query of every search, in order,
// and whether the held search was stopped (the client's syncs are answered
// and not logged). A request with the query "hold"
// waits until its stop token is set.
struct TransportLog {
    std::mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::string> queries;
    bool hold_stopped = false;

    bool wait_for_queries(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, 20s, [&] { return queries.size() >= count; });
    }
};

// Stand-ins whose social transports `make` makes.
std::shared_ptr<const FrontendStandIns> scripted_social(
    std::function<SocialRoom::SocialTransport()> make) {
    auto stand_ins = std::make_shared<FrontendStandIns>();
    stand_ins->social_transport = std::move(make);
    return stand_ins;
}

SocialRoom::SocialTransport scripted_transport(std::shared_ptr<TransportLog> log) {
    return [log](const EmberlineSocialRequest& request, std::stop_token stop) {
        EmberlineSocialResult result;
        result.request = request;
        if (request.kind != network::EmberlineSocialRequestKind::find_friends) return result;
        std::unique_lock lock(log->mutex);
        log->queries.push_back(request.query);
        log->changed.notify_all();
        if (request.query == "hold") {
            log->changed.wait_for(lock, stop, 20s, [] { return false; });
            log->hold_stopped = stop.stop_requested();
        }
        return result;
    };
}

TEST(NativeFrontendSocialClient, AFreshClientUsesTheFactorysTransportAndStopsThePreviousOne) {
    shell_fixture::SettingsRun run;
    const auto log = std::make_shared<TransportLog>();
    run.config.stand_ins = scripted_social([log] { return scripted_transport(log); });
    NativeFrontendModule::Impl& impl = run.start();
    SocialRoom& social = *impl.social_room;
    // A search typed into the friends screen's field, clicked first, and
    // sent with the Activate key.
    const auto search = [&](const std::string& query) {
        const ui::Rect field = social.view().friends_lobby.layout().search_field;
        const ui::Point inside{field.x + field.width / 2, field.y + field.height / 2};
        social.screen_pointer_press(FrontendScreen::FriendsLobby, {inside, std::nullopt});
        social.screen_pointer_release(FrontendScreen::FriendsLobby, {inside, std::nullopt}, 1);
        ASSERT_TRUE(social.view().friends_lobby.search_focused());
        social.screen_text(FrontendScreen::FriendsLobby, query);
        social.handle_friends_lobby_input({ui::InputEventKind::Activate, ui::InputPhase::Press});
        ASSERT_TRUE(social.view().friends_lobby.busy()) << query;
    };

    social.sign_in_social("7", true);
    search("hold");
    ASSERT_TRUE(log->wait_for_queries(1));

    // Signing out stops the client; the next sign-in installs a new one, and
    // the first one's lanes are stopped, the held search among them.
    social.sign_out_social();
    social.ensure_social_client();
    ASSERT_NE(social.view().client, nullptr);
    {
        const std::lock_guard lock(log->mutex);
        EXPECT_TRUE(log->hold_stopped);
    }
    const network::EmberlineSocialSnapshot fresh = social.view().client->snapshot();
    EXPECT_EQ(fresh.cursor, "0");
    EXPECT_TRUE(fresh.friends.empty());
    EXPECT_FALSE(fresh.active_lobby);
    EXPECT_FALSE(social.view().client->status(impl.now()).stopped);

    social.sign_in_social("7", true);
    search("next");
    ASSERT_TRUE(log->wait_for_queries(2));
    // The answer is handed over as soon as the transport returns: the search
    // the screen waits for ends with it (it found no one).
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (social.view().friends_lobby.busy() && std::chrono::steady_clock::now() < deadline) {
        social.pump_social();
        std::this_thread::yield();
    }
    EXPECT_FALSE(social.view().friends_lobby.busy());
    EXPECT_EQ(social.view().friends_lobby.error(), "No matching player profile was found.");
    const std::lock_guard lock(log->mutex);
    EXPECT_EQ(log->queries, (std::vector<std::string>{"hold", "next"}))
        << "the first client's request is not carried over";
}

// A lobby the local player "7" owns, as every sync answers it, and the lobby
// actions the frontend queued.
struct LobbyService {
    std::mutex mutex;
    std::string state = "forming";
    std::vector<EmberlineSocialRequest> actions;

    SocialRoom::SocialTransport transport() {
        return [this](const EmberlineSocialRequest& request, std::stop_token) {
            const std::lock_guard lock(mutex);
            EmberlineSocialResult result;
            result.request = request;
            if (request.kind == network::EmberlineSocialRequestKind::lobby_action)
                actions.push_back(request);
            network::EmberlineSocialLobby lobby;
            lobby.id = "lobby-1";
            lobby.owner_id = "7";
            lobby.state = state;
            lobby.revision = "3";
            for (const char* id : {"7", "42", "0042", "abc"}) {
                network::EmberlineSocialLobbyMember member;
                member.legacy_id = id;
                member.nickname = std::string("m") + id;
                lobby.members.push_back(member);
            }
            result.snapshot.active_lobby = lobby;
            result.has_lobby = true;
            return result;
        };
    }
};

TEST(NativeFrontendSocialClient, MemberActionsAndChatReachTheOwnedFormingLobbyOnly) {
    // The service outlives the run: the social client's workers call it until
    // the run stops them.
    LobbyService service;
    shell_fixture::SettingsRun run;
    run.config.stand_ins = scripted_social([&service] { return service.transport(); });
    NativeFrontendModule::Impl& impl = run.start();
    impl.social_room->sign_in_social("7", true);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!impl.social_room->view().client->snapshot().active_lobby &&
           std::chrono::steady_clock::now() < deadline) {
        impl.social_room->pump_social();
        std::this_thread::yield();
    }
    ASSERT_TRUE(impl.social_room->view().client->snapshot().active_lobby);

    struct Case {
        const char* name;
        CreateMatchMemberEffect effect;
        bool queued;
    };
    const std::vector<Case> cases = {
        {"kick 42", {42, true, 2}, true},
        {"team for 42", {42, false, 3}, true},
        {"member 0 has no buttons", {0, false, 2}, false},
        {"not a member", {43, true, 0}, false},
        {"the owner is never kicked", {7, true, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(impl.social_room->send_lobby_member_action(c.effect), c.queued) << c.name;
    EXPECT_FALSE(impl.social_room->send_active_lobby_chat(""));
    EXPECT_TRUE(impl.social_room->send_active_lobby_chat("hi"));
    impl.social_room->sign_in_social("42", true);
    EXPECT_FALSE(impl.social_room->send_lobby_member_action({42, false, 2}))
        << "only the owner acts";

    const auto sent = [&](std::size_t count) {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < until) {
            impl.social_room->pump_social();
            const std::lock_guard lock(service.mutex);
            if (service.actions.size() >= count) return true;
        }
        return false;
    };
    ASSERT_TRUE(sent(3));
    const std::lock_guard lock(service.mutex);
    ASSERT_EQ(service.actions.size(), 3U);
    EXPECT_EQ(service.actions[0].action, "kick");
    EXPECT_EQ(service.actions[0].target, "42");
    EXPECT_EQ(service.actions[0].payload, (nlohmann::json{{"target", "42"}, {"team", 2}}));
    EXPECT_EQ(service.actions[0].operation_id, 1'000'000'001U);
    EXPECT_EQ(service.actions[1].action, "assign_team");
    EXPECT_EQ(service.actions[1].payload["team"], 3);
    EXPECT_EQ(service.actions[2].action, "chat");
    EXPECT_EQ(service.actions[2].payload, (nlohmann::json{{"message", "hi"}}));
    for (const EmberlineSocialRequest& action : service.actions)
        EXPECT_EQ(action.lobby_id, "lobby-1");
}

}  // namespace
}  // namespace quarrion::frontend
