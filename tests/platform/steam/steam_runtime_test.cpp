#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstring>

#include "core/environment_lock.h"
#include "platform/steam/steam_networking.h"
#include "platform/steam/steamworks_flat.h"
#include "tests/platform/steam/standin_library.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

using testing::eventually;
using testing::SteamStandIn;
namespace sw = steamworks;

class SteamRuntimeTest : public ::testing::Test {
protected:
    SteamStandIn standin;
    SteamNetworkingRuntime runtime;
    std::string error;

    // The assertion returns from this helper only, so after a failed start the test body still
    // runs on, with the failure recorded.
    void start(SteamNetworkingRuntimeConfig config) {
        ASSERT_TRUE(runtime.start(std::move(config), error)) << error;
    }
    // The size is given apart from the bytes, so a test can announce a record shorter than the
    // buffer behind it.
    void post(std::int32_t id, const void* bytes, std::int32_t size) {
        standin.call<void>("standin_post_callback", id, bytes, size);
    }
    // An empty queue shows only that the last callback was taken, not that its handler has
    // finished. The second wait closes that gap by counting passes of a temporary service.
    void drained() {
        ASSERT_TRUE(eventually(
            [&] { return standin.call<std::int32_t>("standin_pending_callbacks") == 0; }));
        // One more whole cycle, so the last callback has been handled.
        const auto before = runtime.relay_status();
        (void)before;
        std::uint64_t token = 0;
        std::atomic<int> passes{0};
        token = runtime.add_service([&] { ++passes; });
        // The first pass may belong to a cycle already under way when the service was added. The
        // second one shows that another cycle has followed.
        ASSERT_TRUE(eventually([&] { return passes >= 2; }));
        runtime.remove_service(token);
    }
};

TEST_F(SteamRuntimeTest, StartFailsWithoutALibraryAndIgnoresTheWorkingFolder) {
    const testing::TempDir folder;
    // A loadable library lies in the working folder under the usual name, so a search that
    // included that folder would make start succeed and the test fail.
    std::filesystem::copy_file(testing::steam_standin_path(), folder / "libsteam_api.so");
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(folder.path());
    SteamNetworkingRuntimeConfig config;
    config.app_id = 1457320;
    config.relay_wait = std::chrono::seconds(0);
    const bool started = runtime.start(config, error);
    config.library_directory = folder / "missing";
    const bool started_with_folder = runtime.start(config, error);
    // The working folder belongs to the whole process, so it is put back before any expectation
    // and before the temporary folder is removed.
    std::filesystem::current_path(previous);
    EXPECT_FALSE(started);
    EXPECT_FALSE(started_with_folder);
    // The text comes from the second start, so naming a folder without the library gives the same
    // reason as naming none.
    EXPECT_EQ(error, "the Steamworks library is not installed beside the game");
    EXPECT_FALSE(runtime.ready());
}

TEST_F(SteamRuntimeTest, LibraryFolderIsSearchedAndAMissingExportIsNamed) {
    SteamNetworkingRuntimeConfig config = standin.config();
    config.library_path = testing::steam_standin_path("no_persona");
    EXPECT_FALSE(runtime.start(config, error));
    EXPECT_EQ(error,
              "the installed Steamworks library has no SteamAPI_ISteamFriends_GetPersonaName");
    EXPECT_FALSE(runtime.ready());

    // The explicit path is cleared so that the folder alone has to lead to the library. The same
    // runtime is used again, which shows that a failed start does not block a later one.
    config.library_path.clear();
    config.library_directory = testing::steam_standin_path().parent_path();
    start(config);
    EXPECT_TRUE(runtime.ready());
    EXPECT_EQ(runtime.persona_name(), "Stand-in Player");
    EXPECT_EQ(runtime.steam_id(), 76561197960287930ull);
    // A second start is refused without disturbing the running one, as the ready check after it
    // shows.
    EXPECT_FALSE(runtime.start(config, error));
    EXPECT_EQ(error, "the Steam runtime is already started");
    EXPECT_TRUE(runtime.ready());
}

TEST_F(SteamRuntimeTest, RefusedAppFallsBackToTheExampleApp) {
    // The scripted refusal is spent on the first initialisation. The next attempt, made with the
    // example app, succeeds.
    standin.call<void>("standin_script_init", 2, "X");
    ::testing::internal::CaptureStderr();
    start(standin.config(1457320));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("app 1457320 refused (X), using 480"), std::string::npos) << log;
    EXPECT_NE(log.find("runtime ready: app=480 id=76561197960287930 relays="), std::string::npos);
    EXPECT_EQ(runtime.app_id(), 480u);
    // Both variables have to follow the fallback, or they would still name the refused app.
    EXPECT_EQ(core::environment_value("SteamAppId"), "480");
    EXPECT_EQ(core::environment_value("SteamGameId"), "480");
    EXPECT_FALSE(runtime.tracking_enabled());
    // Stopping also clears what start had learnt: the id goes back to zero and the relay status to
    // unavailable with no detail.
    runtime.stop();
    EXPECT_FALSE(runtime.ready());
    EXPECT_EQ(runtime.steam_id(), 0u);
    EXPECT_FALSE(runtime.relay_status().available);
    EXPECT_TRUE(runtime.relay_status().detail.empty());
}

// The client writes the app variables before any thread starts; from then on
// the start, and its fallback to the example app, only replace their values:
// the environment that other threads may walk gains no entry.
TEST_F(SteamRuntimeTest, WithTheAppVariablesSetFirstTheFallbackOnlyReplacesTheirValues) {
    set_steam_app_environment(1457320);
    // Counted after both variables exist, so an equal count after the start means that the
    // fallback changed values without adding an entry.
    const std::size_t entries = core::environment_snapshot().size();
    standin.call<void>("standin_script_init", 2, "X");
    ::testing::internal::CaptureStderr();
    start(standin.config(1457320));
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(core::environment_value("SteamAppId"), "480");
    EXPECT_EQ(core::environment_value("SteamGameId"), "480");
    EXPECT_EQ(core::environment_snapshot().size(), entries);
    // The library saw the retail app first, then the example app.
    EXPECT_EQ(standin.call<std::int32_t>("standin_init_count"), 2);
    runtime.stop();
}

TEST_F(SteamRuntimeTest, RefusalWithoutFallbackNamesSteamNotRunning) {
    standin.call<void>("standin_script_init", 2, "");
    SteamNetworkingRuntimeConfig config = standin.config();
    // Zero switches the fallback off, so the refusal is final after a single initialisation.
    config.fallback_app_id = 0;
    EXPECT_FALSE(runtime.start(config, error));
    EXPECT_EQ(error, "Steam is not running");
    EXPECT_EQ(standin.call<std::int32_t>("standin_init_count"), 1);
}

// Twenty requests go into a queue of sixteen, so lobbies 1 to 4 are pushed out and the rest run
// from 5 to 20.
TEST_F(SteamRuntimeTest, JoinQueueKeepsTheNewestSixteenOldestFirst) {
    start(standin.config());
    for (std::uint64_t lobby = 1; lobby <= 20; ++lobby) {
        // The record is two 64-bit ids, lobby then friend. The friend is 900 plus the lobby, so a
        // swapped or shifted read shows up: lobby 5 must come with friend 905.
        std::array<std::uint64_t, 2> record = {lobby, 900 + lobby};
        post(sw::callback_lobby_join_requested, record.data(), 16);
    }
    drained();
    const std::vector<SteamJoinRequest> requests = runtime.take_join_requests();
    ASSERT_EQ(requests.size(), 16u);
    EXPECT_EQ(requests.front().lobby_id, 5u);
    EXPECT_EQ(requests.front().friend_id, 905u);
    EXPECT_EQ(requests.back().lobby_id, 20u);
    // Taking the requests empties the queue, so a join is handed out once.
    EXPECT_TRUE(runtime.take_join_requests().empty());
}

TEST_F(SteamRuntimeTest, ShortOrHostileCallbackRecordsAreNotRead) {
    start(standin.config());
    // The runtime's thread handles each record as soon as it is posted, so
    // the log is captured from before the first one.
    ::testing::internal::CaptureStderr();
    // Each record is one byte short of what its callback needs.
    std::array<std::uint8_t, 1024> bytes{};
    // A set first byte means an opened overlay. If the short overlay record were read after all,
    // the activation count below would be 1 instead of 0.
    bytes[0] = 1;
    post(sw::callback_overlay_activated, bytes.data(), 8);
    post(sw::callback_lobby_join_requested, bytes.data(), 15);
    post(sw::callback_rich_presence_join_requested, bytes.data(), 263);
    post(sw::callback_call_completed, bytes.data(), 15);
    post(sw::callback_connection_status_changed, bytes.data(), 703);
    // A rich-presence text with no zero byte stops at its 256 bytes, and
    // control characters do not break the log line.
    std::array<std::uint8_t, 264> presence{};
    // The friend id fills bytes 0 to 7 and the text bytes 8 to 263, which makes 264 in all. With
    // only the lowest byte set, the id reads as 3.
    presence[0] = 3;
    std::memset(presence.data() + 8, 'a', 256);
    // Offset 9 is the second character of the text, which is why the log shows a question mark
    // after the first letter.
    presence[9] = '\n';
    post(sw::callback_rich_presence_join_requested, presence.data(), 264);
    // Waiting before the capture ends ensures that the log line of the last record is in it.
    drained();
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(runtime.overlay_activations(), 0u);
    const std::vector<SteamJoinRequest> requests = runtime.take_join_requests();
    // One request, from the full record, shows that neither short join record produced any.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].connect.size(), 256u);
    EXPECT_EQ(requests[0].friend_id, 3u);
    EXPECT_NE(log.find("join requested through Steam: a?aaa"), std::string::npos) << log;
}

TEST_F(SteamRuntimeTest, OverlayAndLaunchLine) {
    start(standin.config());
    std::array<std::uint8_t, 12> open{1};
    std::array<std::uint8_t, 12> closed{};
    post(sw::callback_overlay_activated, open.data(), 12);
    post(sw::callback_overlay_activated, closed.data(), 12);
    drained();
    // Only the opening counts as an activation. The closing record changes the active state and
    // leaves the count at 1.
    EXPECT_EQ(runtime.overlay_activations(), 1u);
    EXPECT_FALSE(runtime.overlay_active());
    EXPECT_FALSE(runtime.overlay_enabled());
    standin.call<void>("standin_set_overlay_enabled", true);
    EXPECT_TRUE(runtime.overlay_enabled());

    standin.call<void>("standin_set_launch_line", "+connect steam:5", 900);
    EXPECT_EQ(runtime.launch_command_line(), "+connect steam:5");
    EXPECT_EQ(standin.call<std::int32_t>("standin_call_count", "SteamAPI_SteamApps_v008"), 0);
    // This callback carries no data. The runtime answers it by reading the launch line again and
    // queuing it as a join request, with friend id 0 because no friend is named.
    post(sw::callback_new_url_launch_parameters, closed.data(), 0);
    drained();
    const std::vector<SteamJoinRequest> requests = runtime.take_join_requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].connect, "+connect steam:5");
    EXPECT_EQ(requests[0].friend_id, 0u);
}

TEST_F(SteamRuntimeTest, LobbiesAndPresence) {
    start(standin.config());
    const std::uint64_t created =
        runtime.create_lobby("Hosting", "+connect steam:5", 24, std::chrono::seconds(5));
    ASSERT_NE(created, 0u);
    EXPECT_EQ(runtime.lobby_data(created, "connect"), "+connect steam:5");

    standin.call<void>("standin_add_lobby", std::uint64_t{77}, "Match", "", std::uint64_t{42});
    // The lobby offers no connect text of its own, so the text is built from its owner's id, 42.
    EXPECT_EQ(runtime.resolve_lobby_connect(77, std::chrono::seconds(5)), "+connect steam:42");
    // Resolving must not leave the player inside the lobby that was looked up.
    EXPECT_FALSE(standin.call<bool>("standin_in_lobby", std::uint64_t{77}));
    EXPECT_EQ(runtime.resolve_lobby_connect(78, std::chrono::seconds(5)), "");

    const std::vector<SteamLobbyListing> listed = runtime.list_lobbies(50, std::chrono::seconds(5));
    ASSERT_EQ(listed.size(), 1u);  // lobby 77 has no "connect" value
    EXPECT_EQ(listed[0].lobby_id, created);

    EXPECT_TRUE(runtime.publish_presence("Playing", "+connect steam:5", ""));
    EXPECT_STREQ(standin.call<const char*>("standin_presence", "connect"), "+connect steam:5");
    EXPECT_EQ(standin.call<const char*>("standin_presence", "steam_player_group"), nullptr);
    // One refused key is enough for the whole publication to report failure.
    standin.call<void>("standin_refuse_presence_key", "connect");
    EXPECT_FALSE(runtime.publish_presence("Playing", "x", "g"));

    standin.call<void>("standin_add_friend", std::uint64_t{11}, "Ann", "In a match",
                       "+connect steam:11");
    standin.call<void>("standin_add_friend", std::uint64_t{12}, "Bob", "Menu", "");
    const std::vector<SteamFriendMatch> friends = runtime.friend_matches();
    // Bob has no connect text, so he is left out of the matches but still appears in the full
    // friends list.
    ASSERT_EQ(friends.size(), 1u);
    EXPECT_EQ(friends[0].persona_name, "Ann");
    EXPECT_EQ(friends[0].connect, "+connect steam:11");
    // Every friend, in or out of a match, for the friends screen.
    const std::vector<SteamFriendMatch> everyone = runtime.friends();
    ASSERT_EQ(everyone.size(), 2u);
    EXPECT_EQ(everyone[1].persona_name, "Bob");
    EXPECT_EQ(everyone[1].status, "Menu");
    EXPECT_EQ(everyone[1].connect, "");
}

TEST_F(SteamRuntimeTest, ALobbyAnsweredBeforeItsRequestReturnsIsKept) {
    start(standin.config());
    // The answer arrives before the request has returned the handle that identifies it, so the
    // runtime cannot yet know that the answer is its own.
    standin.call<void>("standin_answer_before_return", true);
    const std::uint64_t created = runtime.create_lobby("Hosting", "c", 24, std::chrono::seconds(2));
    ASSERT_NE(created, 0u) << "the answer was dropped as someone else's";
    EXPECT_TRUE(standin.call<bool>("standin_in_lobby", created));
}

TEST_F(SteamRuntimeTest, LateLobbyAnswersAreLeftAndNotKept) {
    start(standin.config());
    // With answers held and waits of zero seconds, both requests below give up before Steam has
    // replied.
    standin.call<void>("standin_hold_call_results", true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(runtime.create_lobby("Hosting", "c", 24, std::chrono::seconds(0)), 0u);
    standin.call<void>("standin_add_lobby", std::uint64_t{77}, "Match", "+connect steam:9",
                       std::uint64_t{9});
    EXPECT_EQ(runtime.resolve_lobby_connect(77, std::chrono::seconds(0)), "");
    standin.call<void>("standin_hold_call_results", false);
    // Once released, both answers succeed although nobody waits for them. Two departures are
    // expected, one from the created lobby and one from the joined lobby 77, or the player would
    // stay in lobbies the game has given up.
    ASSERT_TRUE(eventually([&] {
        return standin.call<std::int32_t>("standin_call_count",
                                          "SteamAPI_ISteamMatchmaking_LeaveLobby") == 2;
    }));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Steam did not answer the lobby request in time"), std::string::npos);
    EXPECT_NE(log.find("Steam did not answer the lobby join in time"), std::string::npos);
    EXPECT_FALSE(standin.call<bool>("standin_in_lobby", std::uint64_t{77}));
}

TEST_F(SteamRuntimeTest, AchievementsOnlyUnderTheRetailAppAndItsList) {
    start(standin.config());
    ASSERT_TRUE(runtime.tracking_enabled());
    standin.call<void>("standin_set_achievement", "spade_kill", false);
    EXPECT_TRUE(runtime.unlock_achievement("spade_kill"));
    EXPECT_EQ(
        standin.call<std::int32_t>("standin_call_count", "SteamAPI_ISteamUserStats_StoreStats"), 1);
    EXPECT_TRUE(runtime.unlock_achievement("spade_kill"));  // already unlocked: not stored again
    EXPECT_EQ(
        standin.call<std::int32_t>("standin_call_count", "SteamAPI_ISteamUserStats_StoreStats"), 1);
    // A misspelt name is refused against the list before it reaches the library, so the
    // SetAchievement count stays at 1.
    EXPECT_FALSE(runtime.unlock_achievement("spade_kil"));
    EXPECT_EQ(
        standin.call<std::int32_t>("standin_call_count", "SteamAPI_ISteamUserStats_SetAchievement"),
        1);
    // Progress equal to its maximum is refused here; a finished achievement goes through
    // unlock_achievement.
    EXPECT_FALSE(runtime.report_achievement_progress("spade_kill", 5, 5));
    EXPECT_EQ(runtime.statistic("unknown"), std::nullopt);
    standin.call<void>("standin_set_stat", "kills", 3);
    EXPECT_EQ(runtime.statistic("kills"), 3);
    // Keeps the list in the order a binary search over it would need when names are added.
    EXPECT_TRUE(std::is_sorted(retail_achievements.begin(), retail_achievements.end()));
}

// Every call has to return an empty or failing answer without a loaded library, and a stop before
// any start must do no harm. The zero waits keep the test from blocking.
TEST(SteamRuntimeNotStarted, AnswersEmptyWithoutALibrary) {
    SteamNetworkingRuntime runtime;
    runtime.stop();
    EXPECT_FALSE(runtime.ready());
    EXPECT_EQ(runtime.steamworks_symbol("SteamAPI_InitFlat"), nullptr);
    EXPECT_FALSE(runtime.wait_for_relays(std::chrono::seconds(0)));
    EXPECT_TRUE(runtime.take_join_requests().empty());
    EXPECT_EQ(runtime.create_lobby("a", "b", 2, std::chrono::seconds(0)), 0u);
    EXPECT_FALSE(runtime.publish_presence("a", "b", ""));
    EXPECT_FALSE(runtime.open_invite_dialog("c", 1));
}

}  // namespace
}  // namespace quarrion::platform
