#include "platform/steam/steam_workshop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/steam/steam_networking.h"
#include "tests/platform/steam/standin_library.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace quarrion::platform {
namespace {

namespace fs = std::filesystem;
using testing::eventually;
using testing::SteamStandIn;
using Bytes = std::vector<std::uint8_t>;

// Items made for any other app count as another game's, and a sync removes them if they were
// installed.
constexpr std::uint32_t retail_app = 1457320;

// The map bytes come out again as the installed .vxl file, so tests can use short readable texts
// and compare them directly. No real map is needed inside a container.
Bytes container(std::string_view map, std::string_view sidecar = "{\"name\":\"m\"}") {
    return build_zhq_container(Bytes(map.begin(), map.end()),
                               Bytes(sidecar.begin(), sidecar.end()));
}

class SteamWorkshopTest : public ::testing::Test {
protected:
    SteamStandIn standin;
    testing::TempDir dir;
    // Only the path is formed here. The folder is not created, which lets a test check that a
    // skipped pass leaves it absent.
    fs::path maps = dir / "ugc" / "maps";
    SteamNetworkingRuntime runtime;
    std::string error;

    SteamWorkshopTest() { standin.call<void>("standin_ugc_reset", (dir / "steam").c_str()); }

    void start(std::uint32_t app_id = retail_app) {
        ASSERT_TRUE(runtime.start(standin.config(app_id), error)) << error;
    }
    // Subscribing again under the same id replaces the item, which is how the tests publish an
    // update. A handle of 0 means the item has no Remote Storage file, so only the install folder
    // can supply it.
    void subscribe(std::uint64_t id, std::uint32_t time, const Bytes& content,
                   std::uint64_t handle = 0, const char* file_name = "map.zhq",
                   std::uint32_t consumer = retail_app) {
        const std::string title = "Map " + std::to_string(id);
        standin.call<void>("standin_ugc_subscribe", id, title.c_str(), time, consumer, file_name,
                           handle, static_cast<const void*>(content.data()),
                           static_cast<std::int32_t>(content.size()));
    }
    std::int32_t calls(const char* name) const {
        return standin.call<std::int32_t>("standin_ugc_call_count", name);
    }
    static SteamWorkshopItem listed(const SteamWorkshopSubscriptions& subscriptions,
                                    std::uint64_t id) {
        for (const SteamWorkshopItem& item : subscriptions.items)
            if (item.id == id) return item;
        // An id that is not listed gives a default item, so a lookup that misses ends in a failed
        // comparison and not in a crash.
        return {};
    }
};

TEST_F(SteamWorkshopTest, AvailabilityNamesWhatIsMissing) {
    // Constructed before the runtime starts, on purpose: the binding is made once, so this object
    // stays unavailable even after start() succeeds below.
    const SteamWorkshop before(runtime);
    EXPECT_FALSE(before.available(error));
    EXPECT_EQ(error, "Steam is not running");
    // The app id was refused, so Steam runs the client as its example app.
    standin.call<void>("standin_script_init", 1, "X");
    start();
    EXPECT_FALSE(before.available(error));  // bound while nothing was loaded
    // A fresh object does bind, and therefore gets as far as the next reason: Steam is attached
    // under the wrong app, whose subscriptions are not the game's.
    const SteamWorkshop fallback(runtime);
    EXPECT_FALSE(fallback.available(error));
    EXPECT_EQ(error,
              "attached to Steam as app 480, not Harrowdeep (1457320); this account cannot read "
              "its Workshop subscriptions");
}

TEST_F(SteamWorkshopTest, ListsSubscriptionsInBatchesOfFiftyWithTheirDetails) {
    start();
    for (std::uint64_t id = 1; id <= 120; ++id)
        subscribe(id, static_cast<std::uint32_t>(1000 + id), container("M"), 5000 + id);
    // This title fills its whole field and leaves no room for a terminating zero. The reader has
    // to stop at the end of the field and not search on for a zero.
    const std::string long_title(129, 't');
    // Item 7 is replaced by one with oversized texts: of the 300 characters of its file name, 260
    // are expected back.
    standin.call<void>("standin_ugc_subscribe", std::uint64_t{7}, long_title.c_str(), 7u,
                       retail_app, std::string(300, 'f').c_str(), std::uint64_t{0},
                       static_cast<const void*>(nullptr), 0);
    // Item 9 gets no details, yet it has to stay in the list, marked as having none.
    standin.call<void>("standin_ugc_set_details", std::uint64_t{9}, false, 1);
    standin.call<void>("standin_ugc_set_installed", std::uint64_t{3}, "/steam/workshop/3");

    const SteamWorkshop workshop(runtime);
    const SteamWorkshopSubscriptions subscriptions =
        workshop.list_subscriptions(std::chrono::seconds(5));
    ASSERT_TRUE(subscriptions.ok) << subscriptions.error;
    ASSERT_EQ(subscriptions.items.size(), 120u);
    EXPECT_EQ(subscriptions.items.front().id, 1u);
    EXPECT_EQ(calls("CreateQueryUGCDetailsRequest"), 3);  // 50, 50 and 20
    // Each of the three queries must have been released again, or handles would pile up with every
    // listing.
    EXPECT_EQ(standin.call<std::int32_t>("standin_ugc_open_queries"), 0);

    const SteamWorkshopItem item = listed(subscriptions, 120);
    EXPECT_TRUE(item.has_details);
    EXPECT_EQ(item.details_result, 1);
    EXPECT_EQ(item.title, "Map 120");
    // Item 120 was subscribed with time 1000 + 120 and handle 5000 + 120, so a mix-up between
    // batches would show in these numbers.
    EXPECT_EQ(item.time_updated, 1120u);
    EXPECT_EQ(item.consumer_app_id, retail_app);
    EXPECT_EQ(item.file_name, "map.zhq");
    EXPECT_EQ(item.file_handle, 5120u);
    EXPECT_EQ(listed(subscriptions, 7).title, long_title);  // no terminating zero
    EXPECT_EQ(listed(subscriptions, 7).file_name, std::string(260, 'f'));
    EXPECT_FALSE(listed(subscriptions, 9).has_details);
    EXPECT_EQ(listed(subscriptions, 9).details_result, 0);
    EXPECT_EQ(listed(subscriptions, 3).install_folder, "/steam/workshop/3");
    EXPECT_EQ(listed(subscriptions, 4).install_folder, "");
}

TEST_F(SteamWorkshopTest, AnUnansweredDetailsQueryTimesOutOrStopsAtOnce) {
    start();
    subscribe(1, 1, container("M"));
    standin.call<void>("standin_ugc_hold_details", true);
    const SteamWorkshop workshop(runtime);
    const SteamWorkshopSubscriptions timed_out =
        workshop.list_subscriptions(std::chrono::seconds(1));
    EXPECT_FALSE(timed_out.ok);
    EXPECT_EQ(timed_out.error, "the Workshop details query did not complete (offline?)");
    // The subscribed ids are returned even though their details never came. Callers therefore have
    // to look at ok, not at whether the list is empty.
    EXPECT_EQ(timed_out.items.size(), 1u);

    std::stop_source stop;
    // The stop is requested before the call, so the wait must notice a stop that is already set
    // and not only one that arrives later.
    stop.request_stop();
    const auto begin = std::chrono::steady_clock::now();
    const SteamWorkshopSubscriptions stopped =
        workshop.list_subscriptions(std::chrono::seconds(30), stop.get_token());
    // The 30 second limit is far above the 1 second allowed here, so passing shows that the stop
    // ended the wait and not the timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_EQ(stopped.error, "the Workshop details query did not complete (offline?)");
    // Abandoned queries are released too, after the timeout as well as after the stop.
    EXPECT_EQ(standin.call<std::int32_t>("standin_ugc_open_queries"), 0);
}

// The item's own file name is used first if it is a plain name of a regular file in the folder.
// Otherwise a single recognisable map file is taken, and with none or several the choice is
// refused.
TEST_F(SteamWorkshopTest, DownloadPicksTheMapFileOutOfTheInstallFolder) {
    start();
    const SteamWorkshop workshop(runtime);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // in the install folder
        std::string file_name;
        std::string chosen;     // empty: none
        std::string link = {};  // a name in the folder linked to a file outside it
    };
    // The name with a NUL byte is built with an explicit length of 6, because a plain literal
    // would be cut at the NUL and test nothing. In the refused-name cases a.zhq is present as
    // well, so the expected result is a fallback to it and not a failure.
    const Case cases[] = {
        {"one container and a text", {{"a.zhq", "Z"}, {"readme.txt", "T"}}, "", "a.zhq"},
        {"only a map", {{"only.vxl", "V"}}, "", "only.vxl"},
        {"two containers", {{"a.zhq", "A"}, {"b.zhq", "B"}}, "", ""},
        {"the item's own file name wins", {{"a.zhq", "A"}, {"own.bin", "O"}}, "own.bin", "own.bin"},
        {"letter case counts", {{"a.ZHQ", "A"}, {"b.txt", "B"}}, "", ""},
        {"an unsafe file name is not joined", {{"a.zhq", "A"}}, "../a.zhq", "a.zhq"},
        {"a file name with a NUL byte is not joined",
         {{"a.zhq", "A"}},
         std::string("a\0.zhq", 6),
         "a.zhq"},
        {"a very long file name is not joined", {{"a.zhq", "A"}}, std::string(300, 'f'), "a.zhq"},
        {"the item's own file name as a link outside is not followed",
         {{"a.zhq", "A"}},
         "own.bin",
         "a.zhq",
         "own.bin"},
        {"a link is no map", {}, "", "", "a.zhq"},
    };
    // Links in the cases point here, outside the install folder. Choosing such a link would bring
    // in a file that is not part of the item.
    const fs::path outside = dir.write("outside.bin", "secret");
    std::uint64_t id = 100;
    for (const Case& c : cases) {
        // Each case has its own id and folder, so no file or install record carries over from the
        // case before.
        ++id;
        const fs::path folder = dir.make_dir("installed/" + std::to_string(id));
        for (const auto& [name, bytes] : c.files)
            dir.write(fs::path("installed") / std::to_string(id) / name, bytes);
        if (!c.link.empty()) fs::create_symlink(outside, folder / c.link);
        standin.call<void>("standin_ugc_set_installed", id, folder.c_str());
        // The item is built by hand without a file handle. That closes the Remote Storage road, so
        // the result depends on the install folder alone.
        SteamWorkshopItem item;
        item.id = id;
        item.file_name = c.file_name;
        const auto download =
            workshop.download(item, {}, error, {}, false, std::chrono::seconds(5));
        if (c.chosen.empty()) {
            EXPECT_FALSE(download) << c.what;
            // When both roads fail, the error keeps both reasons in the order they were tried,
            // joined by a semicolon.
            EXPECT_EQ(error, "ISteamUGC: the installed item holds no recognisable map file at " +
                                 folder.string() +
                                 "; ISteamRemoteStorage: the item has no file handle")
                << c.what;
            continue;
        }
        ASSERT_TRUE(download) << c.what << ": " << error;
        EXPECT_EQ(download->source, "ugc");
        EXPECT_EQ(download->location, (folder / c.chosen).string()) << c.what;
        EXPECT_EQ(calls("DownloadItem"), 0) << c.what;  // installed and current already
    }
    // A legacy item's install "folder" is the file itself.
    const fs::path legacy = dir.write("legacy.bin", "L");
    standin.call<void>("standin_ugc_set_installed", std::uint64_t{200}, legacy.c_str());
    SteamWorkshopItem item;
    item.id = 200;
    const auto download = workshop.download(item, {}, error, {}, false, std::chrono::seconds(5));
    ASSERT_TRUE(download) << error;
    // The bytes are those of the file itself, taken although its name has no map extension.
    EXPECT_EQ(download->bytes, Bytes{'L'});
}

TEST_F(SteamWorkshopTest, DownloadFallsBackToRemoteStorageAndFetchesThePreview) {
    start();
    const Bytes map = container("REMOTE");
    subscribe(5, 1, map, 777);
    // With the first road refused, the map has to come through file handle 777. The preview is a
    // separate file with its own handle, 888.
    standin.call<void>("standin_ugc_refuse_download", std::uint64_t{5}, true);
    const Bytes preview{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
    standin.call<void>("standin_ugc_set_remote_file", std::uint64_t{888},
                       static_cast<const void*>(preview.data()),
                       static_cast<std::int32_t>(preview.size()));
    const SteamWorkshop workshop(runtime);
    SteamWorkshopItem item = listed(workshop.list_subscriptions(std::chrono::seconds(5)), 5);
    item.preview_file_handle = 888;
    const auto download = workshop.download(item, {}, error, {}, false, std::chrono::seconds(5));
    ASSERT_TRUE(download) << error;
    // The refusal on the first road must not remain in the error once the second road has
    // delivered the map.
    EXPECT_EQ(error, "");
    EXPECT_EQ(download->source, "remote");
    EXPECT_EQ(download->location, "UGCDownload 777");
    EXPECT_EQ(download->bytes, map);
    EXPECT_EQ(download->preview, preview);

    // Neither road: the preview's failure alone never fails a download.
    item.file_handle = 0;
    // The refusal is still in force and the handle is gone, so no road is left and the error gives
    // a reason for each.
    EXPECT_FALSE(workshop.download(item, {}, error, {}, false, std::chrono::seconds(5)));
    EXPECT_EQ(error,
              "ISteamUGC: DownloadItem was refused (not subscribed, or Steam is offline); "
              "ISteamRemoteStorage: the item has no file handle");
    item.file_handle = 777;
    // Nothing was stored under handle 999, so the preview fails. The map still arrives, and the
    // failure is only logged.
    item.preview_file_handle = 999;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(workshop.download(item, {}, error, {}, false, std::chrono::seconds(5)));
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[workshop] no preview for 5: UGCDownload answered EResult 9"),
              std::string::npos)
        << log;
}

TEST_F(SteamWorkshopTest, AStopEndsAPendingDownloadAtOnce) {
    start();
    // The item has a file handle as well, so the stop has to end the waits on both roads, as the
    // two reasons in the error show.
    subscribe(5, 1, container("M"), 777);
    standin.call<void>("standin_ugc_hold_downloads", true);
    const SteamWorkshop workshop(runtime);
    const SteamWorkshopItem item = listed(workshop.list_subscriptions(std::chrono::seconds(5)), 5);
    std::stop_source stop;
    stop.request_stop();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_FALSE(
        workshop.download(item, stop.get_token(), error, {}, false, std::chrono::seconds(30)));
    // Both waits together must stay well below the 30 second limit, so neither may run to its
    // timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(1));
    EXPECT_EQ(error,
              "ISteamUGC: DownloadItem did not finish in time; "
              "ISteamRemoteStorage: UGCDownload did not complete");
}

// A library with the oldest and the newest accessor and no call-completion
// check: the newest interface is used and call results are polled.
TEST(SteamWorkshopBinding, TheNewestInterfaceWinsAndResultsArePolledWithoutACompletionCheck) {
    SteamStandIn standin("ugc_versions");
    const testing::TempDir dir;
    standin.call<void>("standin_ugc_reset", (dir / "steam").c_str());
    const Bytes item = container("M");
    standin.call<void>("standin_ugc_subscribe", std::uint64_t{1}, "One", 5u, retail_app, "m.zhq",
                       std::uint64_t{0}, static_cast<const void*>(item.data()),
                       static_cast<std::int32_t>(item.size()));
    SteamNetworkingRuntime runtime;
    std::string error;
    ASSERT_TRUE(runtime.start(standin.config(), error)) << error;
    const SteamWorkshop workshop(runtime);
    const SteamWorkshopSubscriptions subscriptions =
        workshop.list_subscriptions(std::chrono::seconds(5));
    ASSERT_TRUE(subscriptions.ok) << subscriptions.error;
    ASSERT_EQ(subscriptions.items.size(), 1u);
    EXPECT_TRUE(subscriptions.items[0].has_details);
    EXPECT_EQ(subscriptions.items[0].title, "One");
    EXPECT_TRUE(standin.call<bool>("standin_ugc_listed_on_newest"));
}

// ---- the plan ----------------------------------------------------------------------

TEST(WorkshopSyncPlan, SortsSubscriptionsAgainstTheIndex) {
    WorkshopIndex index;
    index.entries[10] = {100, {"Subscribed_10.vxl"}};  // current, files present
    index.entries[11] = {100, {"Subscribed_11.vxl"}};  // current, a file missing
    index.entries[12] = {99, {"Subscribed_12.vxl"}};   // older than the subscription
    index.entries[30] = {1, {}};                       // no longer subscribed
    index.entries[20] = {1, {}};
    // Item 13 appears twice and must be planned once. Id 0 names no item and is dropped.
    const WorkshopSubscribedItem subscribed[] = {{13, 5},   {12, 100}, {0, 1}, {11, 100},
                                                 {10, 100}, {13, 5},   {14, 1}};
    const WorkshopSyncPlan plan =
        plan_workshop_sync(index, subscribed, [](std::uint64_t id) { return id != 11; });
    EXPECT_EQ(plan.install, (std::vector<std::uint64_t>{13, 14}));
    // Item 12 is due because 99 is older than 100. Item 11 has the right time but lacks a file, so
    // it is fetched again. Both keep the order of the subscriptions.
    EXPECT_EQ(plan.update, (std::vector<std::uint64_t>{12, 11}));
    EXPECT_EQ(plan.unchanged, (std::vector<std::uint64_t>{10}));
    // Removals come in ascending order, although 30 was put into the index before 20.
    EXPECT_EQ(plan.remove, (std::vector<std::uint64_t>{20, 30}));
}

// ---- the sync service ----------------------------------------------------------------

class WorkshopSyncServiceTest : public SteamWorkshopTest {
protected:
    // Runs one pass and returns the status after it. The count of passes is read before the
    // request, so even a pass that ends before the first poll is noticed. It uses EXPECT because a
    // fatal assertion cannot be used in a function that returns a value.
    WorkshopSyncStatus pass(WorkshopSyncService& service) {
        const std::uint64_t before = service.status().passes;
        service.request_sync();
        EXPECT_TRUE(
            eventually([&] { return service.status().passes > before; }, std::chrono::seconds(20)));
        return service.status();
    }
    // Reads the index from disk each time, so tests see what was saved and not what the service
    // holds in memory.
    WorkshopIndex index() const { return load_workshop_index(maps / workshop_index_file_name); }
};

TEST_F(WorkshopSyncServiceTest, WaitsForARequestAndSkipsWithoutSteam) {
    WorkshopSyncService service(runtime, maps);
    // A new service stays idle until a pass is requested, with an empty message and nothing
    // published.
    const WorkshopSyncStatus fresh = service.status();
    EXPECT_EQ(fresh.state, WorkshopSyncState::idle);
    EXPECT_EQ(fresh.message, "");
    EXPECT_EQ(fresh.generation, 0u);
    ::testing::internal::CaptureStderr();
    const WorkshopSyncStatus skipped = pass(service);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(skipped.state, WorkshopSyncState::skipped);
    EXPECT_EQ(skipped.message, "Steam is not running");
    EXPECT_NE(log.find("[workshop] sync skipped: Steam is not running"), std::string::npos) << log;
    // A skipped pass must leave the disk alone, so not even an empty maps folder appears.
    EXPECT_FALSE(fs::exists(maps));
}

TEST_F(WorkshopSyncServiceTest, InstallsUpdatesAndRemovesMaps) {
    start();
    // Item 42 has no file handle and item 43 has one, so both kinds of item go through the
    // install.
    subscribe(42, 1000, container("MAP42"));
    subscribe(43, 1000, container("MAP43"), 4300);
    WorkshopSyncService service(runtime, maps);
    WorkshopSyncStatus status = pass(service);
    EXPECT_EQ(status.state, WorkshopSyncState::finished);
    EXPECT_EQ(status.message, "Synced 2 Workshop map(s)");
    EXPECT_EQ(status.completed, 2u);
    EXPECT_EQ(status.generation, 2u);  // each install at the publication after it
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "MAP42");
    // One item yields three files. The index lists them all, and a later removal deletes them
    // along with the entry.
    EXPECT_EQ(
        index().entries.at(43).files,
        (std::vector<std::string>{"Subscribed_43.vxl", "Subscribed_43.txt", "Subscribed_43.ugc"}));

    status = pass(service);  // nothing changed
    EXPECT_EQ(status.message, "Workshop maps are up to date");
    // The generation moves only when the maps change, so an idle pass gives its readers no reason
    // to reload.
    EXPECT_EQ(status.generation, 2u);

    // The later time, 2000 against 1000, is what makes the item due for an update.
    subscribe(42, 2000, container("MAP42 v2"));
    standin.call<void>("standin_ugc_unsubscribe", std::uint64_t{43});
    status = pass(service);
    // The message counts installs and updates. The removal of item 43 in the same pass shows only
    // in the generation.
    EXPECT_EQ(status.message, "Synced 1 Workshop map(s)");
    EXPECT_EQ(status.generation, 4u);  // the removal, then the update
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "MAP42 v2");
    EXPECT_EQ(index().entries.at(42).time_updated, 2000u);
    EXPECT_FALSE(index().entries.contains(43));
    EXPECT_FALSE(fs::exists(maps / "Subscribed_43.vxl"));
    EXPECT_FALSE(fs::exists(maps / "Subscribed_43.ugc"));
}

TEST_F(WorkshopSyncServiceTest, FailuresAreCountedAndKeepTheOldMap) {
    start();
    subscribe(42, 1000, container("OLD"));
    WorkshopSyncService service(runtime, maps);
    ASSERT_EQ(pass(service).state, WorkshopSyncState::finished);

    // The update arrives broken, and a new item cannot be downloaded at all.
    const Bytes broken{'V', 'X', 'L', 0, 9, 0, 0, 0, 1};
    subscribe(42, 2000, broken);
    subscribe(44, 1000, container("NEW"));
    standin.call<void>("standin_ugc_refuse_download", std::uint64_t{44}, true);
    // Taken after the good pass, so the check below shows that the failed one published nothing.
    const std::uint64_t generation = service.status().generation;
    ::testing::internal::CaptureStderr();
    const WorkshopSyncStatus status = pass(service);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status.state, WorkshopSyncState::failed);
    // A broken file and a refused download count alike, which makes two failures out of two due
    // items.
    EXPECT_EQ(status.message, "2 of 2 Workshop map(s) failed to download");
    EXPECT_EQ(status.generation, generation);
    EXPECT_NE(log.find("could not install \"Map 42\" (42): the item's VXL chunk is truncated"),
              std::string::npos)
        << log;
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "OLD");
    // The index keeps the old time, so the item still counts as out of date and the next pass will
    // try it again.
    EXPECT_EQ(index().entries.at(42).time_updated, 1000u);
}

TEST_F(WorkshopSyncServiceTest, AFullMapsFolderIsSaidAsSuchAndKeepsTheOldMap) {
    start();
    testing::FullDisk disk(1024 * 1024);
    const fs::path full = disk / "maps";
    subscribe(42, 1000, container("OLD"));
    WorkshopSyncService service(runtime, full);
    ASSERT_EQ(pass(service).state, WorkshopSyncState::finished);
    const std::string index_before = testing::read_file(full / workshop_index_file_name);

    // The update downloads whole; the folder has no room for it.
    subscribe(42, 2000, container(std::string(512 * 1024, 'N')));
    // Done after the first pass, so the old map and its index are already in place when the room
    // runs out.
    disk.fill();
    const WorkshopSyncStatus status = pass(service);
    // Room is given back before the checks, so a failed expectation does not leave the disk full.
    disk.release();
    EXPECT_EQ(status.state, WorkshopSyncState::failed);
    // The new map is first written under a temporary name next to the old one. Running out of room
    // therefore spoils only the temporary file, and the message names it.
    const std::string said =
        "1 of 1 Workshop map(s) could not be saved in the maps folder: writing " +
        (full / ".Subscribed_42.vxl.partial").native() + " failed: ";
    EXPECT_TRUE(status.message.starts_with(said)) << status.message;
    EXPECT_EQ(testing::read_file(full / "Subscribed_42.vxl"), "OLD");
    // The index is compared byte for byte, because a pass that saved no map must not change it
    // either.
    EXPECT_EQ(testing::read_file(full / workshop_index_file_name), index_before);
}

TEST_F(WorkshopSyncServiceTest, AnIndexThatCannotBeSavedFailsThePassWithItsReason) {
    start();
    subscribe(42, 1000, container("MAP42"));
    // A folder where the index goes: the maps can be written, the index not.
    fs::create_directories(maps / workshop_index_file_name);
    WorkshopSyncService service(runtime, maps);
    const WorkshopSyncStatus status = pass(service);
    // The map itself was written, yet the pass counts as failed: without a saved index the install
    // is not on record. The message has both parts.
    EXPECT_EQ(status.state, WorkshopSyncState::failed);
    EXPECT_EQ(status.message,
              "Synced 1 Workshop map(s); the Workshop maps' index could not be saved: cannot "
              "replace " +
                  (maps / workshop_index_file_name).native() + ": Is a directory");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "MAP42");
}

TEST_F(WorkshopSyncServiceTest, OneOfTwoFailingIsReportedAndCountedOnce) {
    start();
    subscribe(1, 1000, container("ONE"));
    subscribe(2, 1000, container("TWO"));
    // Only item 2 is refused, so one install and one failure meet in the same pass.
    standin.call<void>("standin_ugc_refuse_download", std::uint64_t{2}, true);
    WorkshopSyncService service(runtime, maps);
    const WorkshopSyncStatus status = pass(service);
    EXPECT_EQ(status.state, WorkshopSyncState::failed);
    EXPECT_EQ(status.message, "1 of 2 Workshop map(s) failed to download");
    // Completed counts the items dealt with, failed ones included, so it reaches the total of 2.
    // The generation counts only the one map that was installed.
    EXPECT_EQ(status.completed, 2u);
    EXPECT_EQ(status.total, 2u);
    EXPECT_EQ(status.generation, 1u);
    EXPECT_TRUE(index().entries.contains(1));
    EXPECT_FALSE(index().entries.contains(2));
}

TEST_F(WorkshopSyncServiceTest, ADetailsHiccupRemovesNothingButAnotherGamesItemGoes) {
    start();
    subscribe(1, 1000, container("ONE"));
    subscribe(2, 1000, container("TWO"));
    WorkshopSyncService service(runtime, maps);
    ASSERT_EQ(pass(service).message, "Synced 2 Workshop map(s)");

    // Item 1 now has no details at all, and item 2 has details with a result other than 1. Neither
    // says that the subscription has ended, so both maps must stay.
    standin.call<void>("standin_ugc_set_details", std::uint64_t{1}, false, 1);
    standin.call<void>("standin_ugc_set_details", std::uint64_t{2}, true, 2);
    EXPECT_EQ(pass(service).message, "Workshop maps are up to date");
    EXPECT_EQ(index().entries.size(), 2u);
    EXPECT_TRUE(fs::exists(maps / "Subscribed_1.vxl"));
    EXPECT_TRUE(fs::exists(maps / "Subscribed_2.vxl"));

    standin.call<void>("standin_ugc_set_details", std::uint64_t{2}, true, 1);
    // The details are good again but name another app. That is a clear answer, unlike a failed
    // query, so this time the map is removed.
    subscribe(2, 1000, container("TWO"), 0, "map.zhq", 480);
    // The message is the same as for an idle pass even though item 2 was removed, so the removal
    // has to be checked in the index and on disk.
    EXPECT_EQ(pass(service).message, "Workshop maps are up to date");
    EXPECT_FALSE(index().entries.contains(2));
    EXPECT_FALSE(fs::exists(maps / "Subscribed_2.vxl"));
    // Item 1 is still without details in this pass and is kept a second time.
    EXPECT_TRUE(fs::exists(maps / "Subscribed_1.vxl"));
}

TEST_F(WorkshopSyncServiceTest, MapsInstalledByOtherMeansAreLeftAlone) {
    start();
    subscribe(42, 1000, container("STEAM"));
    // The files have the names the service would use, but no index entry claims them. That is how
    // it can tell them from its own installs.
    dir.write("ugc/maps/Subscribed_42.vxl", "HAND");
    dir.write("ugc/maps/Subscribed_42.ugc", "{}");
    WorkshopSyncService service(runtime, maps);
    EXPECT_EQ(pass(service).message, "Workshop maps are up to date");
    EXPECT_EQ(testing::read_file(maps / "Subscribed_42.vxl"), "HAND");
    // The item is not adopted into the index either. An entry would let a later pass update or
    // remove files the service did not install.
    EXPECT_TRUE(index().entries.empty());
}

TEST_F(WorkshopSyncServiceTest, RequestsDuringAPassMakeOneMorePass) {
    start();
    subscribe(1, 1000, container("ONE"));
    // The held download keeps the first pass open, so the requests below are sure to arrive while
    // it is running.
    standin.call<void>("standin_ugc_hold_downloads", true);
    {
        WorkshopSyncService service(runtime, maps);
        service.request_sync();
        ASSERT_TRUE(
            eventually([&] { return service.status().state == WorkshopSyncState::syncing; }));
        // Three requests during one pass merge into a single further pass, which makes two in all
        // and not four.
        for (int i = 0; i < 3; ++i)
            service.request_sync();
        standin.call<void>("standin_ugc_hold_downloads", false);
        ASSERT_TRUE(eventually([&] { return service.status().passes == 2; }));
        // The destructor would run a request still pending; none may be left.
    }
    // Each pass asks once for the number of subscriptions. Counting after the destructor would
    // also reveal a third pass run during shutdown.
    EXPECT_EQ(calls("GetNumSubscribedItems"), 2);
}

TEST_F(WorkshopSyncServiceTest, DestroyingTheServiceEndsEveryWaitAtOnce) {
    start();
    subscribe(1, 1000, container("ONE"));
    // The first round blocks the worker in the details query and the second in a download. The
    // item was never installed in the first round, so the second still has it to fetch.
    for (const char* hold : {"standin_ugc_hold_details", "standin_ugc_hold_downloads"}) {
        standin.call<void>(hold, true);
        auto service = std::make_unique<WorkshopSyncService>(runtime, maps);
        service->request_sync();
        const WorkshopSyncState waiting = std::string(hold).ends_with("details")
                                              ? WorkshopSyncState::checking
                                              : WorkshopSyncState::syncing;
        // The service is destroyed only once the worker has reached the phase in question.
        // Otherwise it might end before any wait began.
        ASSERT_TRUE(eventually([&] { return service->status().state == waiting; })) << hold;
        const auto begin = std::chrono::steady_clock::now();
        service.reset();  // joins the worker
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500)) << hold;
        // Released so that the next round is held up by its own block only; with details still
        // held, it could never reach the download.
        standin.call<void>(hold, false);
    }
}

}  // namespace
}  // namespace quarrion::platform
