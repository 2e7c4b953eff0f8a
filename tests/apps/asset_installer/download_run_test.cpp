/*
 * Tests the parts around an asset download: size texts, the place of the cache folder, the
 * progress callbacks for console and window, and two refusals by download_assets. The callbacks
 * are called directly with a stage, the bytes done and the total, and their output or the
 * ProgressState they fill is compared. The refusal tests work on real temporary folders and expect
 * the run to end before anything is fetched.
 */
#include "apps/asset_installer/download_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <sstream>

#include "tests/apps/asset_installer/installer_fixture.h"
#include "tests/support/temp_dir.h"
#include "updater/codecs/sha256.h"

namespace quarrion::installer::testing {
namespace {

using assets::RetailStage;
using quarrion::testing::TempDir;

// A megabyte is 1048576 bytes here, rounded to one decimal: 13107200 / 1048576 = 12.5, and 1000000
// / 1048576 = 0.95 also reads as "1.0 MB".
TEST(DownloadRun, SizesReadAsMegabytes) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {0, "0.0 MB"},       {1048576, "1.0 MB"},     {1572864, "1.5 MB"},
        {1000000, "1.0 MB"}, {769654784, "734.0 MB"}, {13107200, "12.5 MB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(megabytes(bytes), text) << bytes;
}

TEST(DownloadRun, TheCacheLiesBesideTheNormalisedDestination) {
    const fs::path cwd = fs::current_path();
    // The parent of "/games/q/assets/original/" is "/games/q/assets/original" to std::filesystem,
    // so without normalising first the cache would land inside the destination. A relative
    // destination is resolved against the current folder.
    const std::pair<fs::path, fs::path> cases[] = {
        {"/games/q/assets/original", "/games/q/assets/.retail-download"},
        {"/games/q/assets/original/", "/games/q/assets/.retail-download"},  // not inside it
        {"/games/q/assets/original/.", "/games/q/assets/.retail-download"},
        {"/games/q/assets/x/../original", "/games/q/assets/.retail-download"},
        {"original", cwd / ".retail-download"},
    };
    for (const auto& [destination, cache] : cases) {
        Context context;
        context.destination = destination;
        EXPECT_EQ(download_cache(context), cache) << destination;
    }
}

TEST(DownloadRun, ConsoleProgressPrintsEveryTenPercent) {
    struct Case {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> reports;
        std::string out;
    };
    // A jump prints one line with the share reached: from 13 to 35 gives "download 35%" and no
    // lines for 20 or 30. The report of 39 adds nothing, as it is less than ten points past 35.
    const Case cases[] = {
        {{{0, 100}, {5, 100}, {9, 100}}, ""},
        {{{10, 100}, {13, 100}, {35, 100}, {39, 100}, {100, 100}},
         "download 10%\ndownload 35%\ndownload 100%\n"},
        {{{5, 0}, {0, 0}}, ""},  // no total: the share stays 0
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        // One callback serves the whole case because it has to remember the last share it printed;
        // a new one for each report would have nothing to compare 39 with.
        const assets::RetailStageCallback callback = console_stage_callback(out);
        for (const auto& [done, total] : c.reports) {
            EXPECT_TRUE(callback(RetailStage::download, done, total));
            EXPECT_TRUE(callback(RetailStage::unpack, done, total));  // never printed
        }
        EXPECT_EQ(out.str(), c.out);
    }
}

TEST(DownloadRun, WindowProgressTextsFollowTheStage) {
    struct Case {
        RetailStage stage;
        std::uint64_t done;
        std::uint64_t total;
        std::string title;
        std::string detail;
        double fraction;
    };
    // A fraction of -1.0 stands for no known share. A total of 0 gives it instead of a division by
    // zero, and the check stage gives it even with a total of 100.
    const Case cases[] = {
        {RetailStage::download, 13107200, 769654784, "Downloading the game files",
         "12.5 MB of 734.0 MB", 13107200.0 / 769654784.0},
        {RetailStage::download, 5, 0, "Downloading the game files", "0.0 MB of 0.0 MB", -1.0},
        {RetailStage::check, 0, 100, "Checking the download", "Size and SHA-256", -1.0},
        {RetailStage::unpack, 524288, 1048576, "Unpacking the game files", "0.5 MB of 1.0 MB", 0.5},
        {RetailStage::install, 25, 100, "Importing the game files", "Verifying every file", 0.25},
    };
    for (const Case& c : cases) {
        ProgressState state;
        // The callback asks the stop function during the call, so changing this captured flag
        // turns the next result from true (carry on) to false (stop).
        bool stop = false;
        const assets::RetailStageCallback callback =
            window_stage_callback(&state, [&] { return stop; });
        EXPECT_TRUE(callback(c.stage, c.done, c.total));
        EXPECT_EQ(state.title, c.title);
        EXPECT_EQ(state.detail, c.detail);
        EXPECT_DOUBLE_EQ(state.fraction, c.fraction);
        stop = true;
        EXPECT_FALSE(callback(c.stage, c.done, c.total));
    }
    ProgressState state;
    // Known values go in first, so a change by the unknown stage would show. The stop function is
    // left empty here, and the callback must still return true.
    set_progress(state, "t", "d", -1.0);
    EXPECT_TRUE(window_stage_callback(&state, {})(static_cast<RetailStage>(9), 1, 2));
    EXPECT_EQ(state.title, "t");  // unknown stages change nothing
}

TEST(DownloadRun, ASecondRunOnTheSameCacheIsRefused) {
    TempDir folder;
    const TreeFiles files = retail_files();
    // The context keeps a pointer to the manifest, so the manifest has to outlive the calls that
    // use the context.
    const assets::AssetManifest manifest = manifest_of(files);
    Context context;
    context.manifest = &manifest;
    context.destination = folder / "assets" / "original";
    const fs::path cache = download_cache(context);
    fs::create_directories(cache);
    // The lock is held on the cache folder itself, not on a file in it. A flock lock belongs to
    // the open file description, so a second open of the folder conflicts even within one process,
    // and the test can play the other run itself.
    const int held = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    updater::ComponentRelease release;
    release.package = "retail.zip";
    release.urls = {"https://a.example/retail.zip"};
    release.size = 10;
    release.sha256 = updater::sha256_hex("0123456789");
    assets::RetailTransport transport;
    // Set by the fake transport when it is called, to show that the lock is tried before the
    // server is contacted.
    bool contacted = false;
    transport.fetch_range = [&](const std::string&, std::uint64_t, const assets::TransferSink&,
                                const assets::TransferProgress&) {
        contacted = true;
        return assets::TransferResult{};
    };
    const assets::RetailInstallResult result = download_assets(release, context, transport, {});
    EXPECT_EQ(result.outcome, assets::RetailInstallOutcome::failed);
    // rfind with position 0 returns 0 exactly when the message starts with this text; what follows
    // it is left open.
    EXPECT_EQ(
        result.message.rfind("Another download or import of the game files is in progress", 0), 0u)
        << result.message;
    EXPECT_FALSE(contacted);
    ::close(held);
}

TEST(DownloadRun, AForeignNonEmptyDestinationIsRefused) {
    struct Case {
        const char* name;
        const char* destination;  // inside the temporary folder
        const char* own_file;     // a file of the user's, kept as it was
        const char* message_part;
    };
    const Case cases[] = {
        {"a folder of other files", "home", "home/notes.txt",
         "notes.txt, which is not one of the game files"},
        {"a file", "notes.txt", "notes.txt", "is not a folder"},
    };
    for (const Case& k : cases) {
        TempDir folder;
        const TreeFiles files = retail_files();
        const assets::AssetManifest manifest = manifest_of(files);
        quarrion::testing::write_file(folder / k.own_file, "mine");
        Context context;
        context.manifest = &manifest;
        context.destination = folder / k.destination;
        updater::ComponentRelease release;
        release.package = "retail.zip";
        release.urls = {"https://a.example/retail.zip"};
        release.size = 10;
        release.sha256 = updater::sha256_hex("0123456789");
        // The default-constructed transport has no fetch function from this test, so the refusal
        // has to come from looking at the destination.
        const assets::RetailInstallResult result =
            download_assets(release, context, assets::RetailTransport{}, {});
        EXPECT_EQ(result.outcome, assets::RetailInstallOutcome::failed) << k.name;
        EXPECT_NE(result.message.find(k.message_part), std::string::npos)
            << k.name << ": " << result.message;
        EXPECT_EQ(quarrion::testing::read_file(folder / k.own_file), "mine") << k.name;
        // Both destinations lie directly in the temporary folder, so this is where their cache
        // would be. A refused run must not leave one behind.
        EXPECT_FALSE(fs::exists(folder / ".retail-download")) << k.name;
    }
}

}  // namespace
}  // namespace quarrion::installer::testing
