/*
 * Runs the retail package download and installation against a test HTTPS server and checks the
 * outcome, the exact message, the requests made and the files left behind. DownloadCase builds a
 * matching package, manifest and release; a test alters one part, calls run() and then looks at
 * the server's request list, the recorded stage reports and the temporary folder. The package
 * passes through several places: retail.zip.partial while it arrives, retail.zip once size and
 * digest match, an extracted folder, and finally the destination. Which of these survive a failure
 * or a stop decides where the next attempt can continue, so most tests check them.
 */
#include "apps/asset_installer/retail_download.h"

#include <gtest/gtest.h>

#include <optional>

#include "apps/asset_installer/retail_offer.h"
#include "tests/apps/asset_installer/installer_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"
#include "updater/codecs/sha256.h"

namespace quarrion::installer::testing {
namespace {

using assets::RetailInstallOutcome;
using assets::RetailInstallResult;
using assets::RetailStage;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

// Ends the message when no mirror delivered the package. The tests compare whole messages, so a
// change of wording in the installer must be repeated here.
constexpr const char* all_failed_tail =
    "\n\nCheck your internet connection and try again; the download continues where it "
    "stopped.";

// The arguments of one progress callback, kept so that a test can look at them after the run.
struct StageReport {
    RetailStage stage;
    std::uint64_t done;
    std::uint64_t total;
};

// One download set-up: a served package, its release and a request whose
// cache and destination lie in a temporary folder.
struct DownloadCase {
    // Members are initialized in the order they are declared: files must stay above manifest and
    // package, whose initializers read it, and the constructor body then uses the server, the
    // folder and the package.
    RetailServer server;
    TempDir folder;
    TreeFiles files = retail_files();
    assets::AssetManifest manifest = manifest_of(files);
    std::string package = package_of(files, "Harrowdeep/");
    updater::ComponentRelease release;
    assets::RetailInstallRequest request;
    std::vector<StageReport> reports;

    DownloadCase() {
        release.name = "retail_assets";
        release.version = "1.0.0";
        release.package = "retail.zip";
        release.urls = {server.url("/retail.zip")};
        release.size = package.size();
        release.sha256 = updater::sha256_hex(package);
        release.root = "Harrowdeep";
        // Points into this same object. A copied or moved DownloadCase would still refer to the
        // manifest of the old one, so build each case in place.
        request.manifest = &manifest;
        request.destination = folder / "assets" / "original";
        request.cache_directory = folder / "assets" / ".retail-download";
        serve(package);
    }
    void serve(const std::string& bytes, nlohmann::json extra = nlohmann::json::object()) {
        nlohmann::json route = server.file_route("retail.zip", bytes);
        // Keys in extra replace those of the normal file route, which is how a test adds dropped
        // connections or switches range support off.
        route.update(extra);
        server.set_routes({{"/retail.zip", route}});
    }
    // The package name with ".partial" added. Tests write this file before a run to imitate an
    // interrupted download, so the name must match the one the installer uses.
    fs::path partial() const { return request.cache_directory / "retail.zip.partial"; }
    RetailInstallResult run(
        std::function<bool(RetailStage, std::uint64_t, std::uint64_t)> answer = {}) {
        // The release is copied only now, so that changes a test makes to the release member still
        // reach the request. Code that calls the installer without run() has to make this copy
        // itself.
        request.release = release;
        return assets::download_and_install_retail_assets(
            request, curl(), [&](RetailStage stage, std::uint64_t done, std::uint64_t total) {
                // Recorded before the answer is asked for, so the report that stops a run is in
                // the list too. Without an answer function the run goes on.
                reports.push_back({stage, done, total});
                return !answer || answer(stage, done, total);
            });
    }
    std::vector<std::string> ranges() const {
        std::vector<std::string> list;
        // Gives one "path range" entry per request in the order received, with "-" where no range
        // was asked for. A fresh download reads "/retail.zip -", a resumed one "/retail.zip
        // bytes=700-".
        for (const nlohmann::json& r : server.requests())
            list.push_back(r["path"].get<std::string>() + " " +
                           (r["range"].is_null() ? "-" : r["range"].get<std::string>()));
        return list;
    }
    bool saw(RetailStage stage) const {
        for (const StageReport& r : reports)
            if (r.stage == stage) return true;
        return false;
    }
};

TEST(RetailDownload, DownloadsUnpacksInstallsAndEmptiesTheCache) {
    DownloadCase c;
    const RetailInstallResult result = c.run();
    ASSERT_EQ(result.outcome, RetailInstallOutcome::completed) << result.message;
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(read_tree(c.request.destination), sorted(c.files));
    EXPECT_FALSE(fs::exists(c.request.cache_directory));
    // A single request without a range: the package came whole in one pass and was not fetched
    // again.
    EXPECT_EQ(c.ranges(), std::vector<std::string>{"/retail.zip -"});
    EXPECT_EQ(c.server.requests()[0]["agent"], "QuarrionAssetInstaller/0.2.1-beta.4");
    // Stages in order: download, check once, unpack, install (first 0 of the manifest).
    ASSERT_FALSE(c.reports.empty());
    EXPECT_TRUE(c.saw(RetailStage::download));
    int checks = 0;
    // Keeps the first install report only, since later ones have a larger done value and would not
    // show that counting starts at 0.
    std::optional<StageReport> first_install;
    for (const StageReport& r : c.reports) {
        if (r.stage == RetailStage::check) {
            ++checks;
            EXPECT_EQ(r.done, 0u);
            EXPECT_EQ(r.total, c.package.size());
        }
        if (r.stage == RetailStage::install && !first_install) first_install = r;
        if (r.stage == RetailStage::download) {
            EXPECT_LE(r.done, c.package.size());
        }
    }
    EXPECT_EQ(checks, 1);
    // Must be an ASSERT: the lines below dereference the optional, which is not allowed while it
    // is empty.
    ASSERT_TRUE(first_install);
    EXPECT_EQ(first_install->done, 0u);
    EXPECT_EQ(first_install->total, c.manifest.total_bytes);
}

TEST(RetailDownload, ResumesAfterADroppedConnection) {
    DownloadCase c;
    // The server cuts the connection once, after 1000 bytes. The second request therefore starts
    // at offset 1000, the first byte not yet on disk.
    c.serve(c.package, {{"drop_after", 1000}, {"drops", 1}});
    const RetailInstallResult result = c.run();
    ASSERT_EQ(result.outcome, RetailInstallOutcome::completed) << result.message;
    EXPECT_EQ(read_tree(c.request.destination), sorted(c.files));
    // The first pass wrote bytes, so one more pass resumes from them.
    EXPECT_EQ(c.ranges(), (std::vector<std::string>{"/retail.zip -", "/retail.zip bytes=1000-"}));
}

TEST(RetailDownload, ResumesAPartialFileLeftByAnEarlierRun) {
    DownloadCase c;
    // A true prefix of the package: bytes 0 to 699 are on disk, so the range starts at 700 and the
    // joined file still matches the release digest.
    write_file(c.partial(), c.package.substr(0, 700));
    const RetailInstallResult result = c.run();
    ASSERT_EQ(result.outcome, RetailInstallOutcome::completed) << result.message;
    EXPECT_EQ(c.ranges(), std::vector<std::string>{"/retail.zip bytes=700-"});
    for (const StageReport& r : c.reports)
        if (r.stage == RetailStage::download) {
            EXPECT_GE(r.done, 700u);  // offset included
        }
}

TEST(RetailDownload, RestartsWhenTheServerIgnoresTheRange) {
    DownloadCase c;
    write_file(c.partial(), c.package.substr(0, 700));
    // The server now answers a range request with the whole package. Adding that to the 700 bytes
    // on disk would give a file 700 bytes too long, so the installer has to start the file again.
    c.serve(c.package, {{"ranges", false}});
    const RetailInstallResult result = c.run();
    ASSERT_EQ(result.outcome, RetailInstallOutcome::completed) << result.message;
    // Still one request: the full answer to the ranged request is used as it comes, without asking
    // a second time.
    EXPECT_EQ(c.ranges(), std::vector<std::string>{"/retail.zip bytes=700-"});
    EXPECT_EQ(read_tree(c.request.destination), sorted(c.files));
}

TEST(RetailDownload, FallsOverToTheNextMirror) {
    DownloadCase c;
    nlohmann::json routes = {{"/retail.zip", c.server.file_route("retail.zip", c.package)},
                             {"/busy.zip", {{"status", 503}, {"body", "busy"}}}};
    c.server.set_routes(routes);
    // Mirrors are tried in list order. The first has no route and gives 404, the second gives 503,
    // and neither ends the run while another mirror is left.
    c.release.urls = {c.server.url("/missing.zip"), c.server.url("/busy.zip"),
                      c.server.url("/retail.zip")};
    const RetailInstallResult result = c.run();
    ASSERT_EQ(result.outcome, RetailInstallOutcome::completed) << result.message;
    EXPECT_EQ(c.ranges(),
              (std::vector<std::string>{"/missing.zip -", "/busy.zip -", "/retail.zip -"}));
}

TEST(RetailDownload, ListsEveryMirrorErrorWhenAllFail) {
    DownloadCase c;
    c.server.set_routes({{"/busy.zip", {{"status", 503}, {"body", "busy"}}}});
    c.release.urls = {c.server.url("/missing.zip"), c.server.url("/busy.zip"),
                      "http://downloads.example.com/retail.zip"};
    const RetailInstallResult result = c.run();
    EXPECT_EQ(result.outcome, RetailInstallOutcome::failed);
    // Each mirror gets one indented line, in list order, with its own reason. The server's
    // addresses are known only at run time, so the expected text is put together here.
    EXPECT_EQ(result.message,
              "The game files could not be downloaded:\n  " + c.server.url("/missing.zip") +
                  ": HTTP 404\n  " + c.server.url("/busy.zip") + ": HTTP 503\n  " +
                  "http://downloads.example.com/retail.zip: not an https URL" + all_failed_tail);
    // No byte was written, so there is no second pass; the remote http mirror
    // was never contacted.
    EXPECT_EQ(c.server.requests().size(), 2u);
    EXPECT_FALSE(fs::exists(c.request.destination));
}

TEST(RetailDownload, RefusesWrongSizesAndDigestsAndDeletesThePartialFile) {
    struct Case {
        const char* name;
        std::string served;  // bytes the server sends
        std::int64_t size_change;
        bool wrong_digest;
        std::string reason_start;
    };
    // Built from the same files as the package inside each DownloadCase, so its size equals the
    // release size and the served bytes differ from it only by what a case changes.
    const std::string package = package_of(retail_files(), "Harrowdeep/");
    const Case cases[] = {
        {"more than the size", package + "x", 0, false,
         "the server sent more than the expected " + std::to_string(package.size()) + " bytes"},
        {"fewer than the size", package.substr(0, package.size() - 1), 0, false, ""},
        {"wrong digest", package, 0, true, ""},
    };
    for (const Case& k : cases) {
        DownloadCase c;
        c.serve(k.served);
        // A well-formed digest of other text: the size is right, so only the digest comparison can
        // reject the package.
        if (k.wrong_digest) c.release.sha256 = updater::sha256_hex("something else");
        const RetailInstallResult result = c.run();
        EXPECT_EQ(result.outcome, RetailInstallOutcome::failed) << k.name;
        const std::string prefix =
            "The game files could not be downloaded:\n  " + c.server.url("/retail.zip") + ": ";
        // rfind with position 0 matches at the start of the message or not at all. An empty
        // reason_start therefore checks just the heading and the mirror's address.
        EXPECT_EQ(result.message.rfind(prefix + k.reason_start, 0), 0u)
            << k.name << ": " << result.message;
        // Bytes that failed the check must not stay, or the next run would resume from them and
        // fail again.
        EXPECT_FALSE(fs::exists(c.partial())) << k.name;
        EXPECT_FALSE(fs::exists(c.request.destination)) << k.name;
    }
}

TEST(RetailDownload, AnUnresumableRangeDeletesThePartialFile) {
    DownloadCase c;
    // The server holds only 100 bytes, the partial file already 100 of a
    // larger release: the range starts past the end, so 416.
    c.serve(c.package.substr(0, 100));
    write_file(c.partial(), c.package.substr(0, 100));
    const RetailInstallResult result = c.run();
    EXPECT_EQ(result.outcome, RetailInstallOutcome::failed);
    EXPECT_EQ(result.message,
              "The game files could not be downloaded:\n  " + c.server.url("/retail.zip") +
                  ": the server could not resume the download (HTTP 416)" + all_failed_tail);
    // If the file stayed, the next attempt would ask for the same range and get the same 416;
    // without it the download begins at byte 0.
    EXPECT_FALSE(fs::exists(c.partial()));
}

TEST(RetailDownload, RefusesPackagesThatAreUnsafeEmptyOrWrong) {
    struct Case {
        const char* name;
        std::string package;
        std::string message_start;
        bool cache_kept;  // the verified package stays for an unpack failure
    };
    updater::fixtures::ZipEntry escaping;
    escaping.name = "../escaped.txt";
    escaping.data = "out";
    updater::fixtures::ZipEntry folder_only;
    folder_only.name = "Harrowdeep/";
    // The upper 16 bits hold the Unix mode, here a directory with permissions 755. The archive
    // thus has an entry but no file, and must be treated like the empty one.
    folder_only.external = 040755u << 16;
    const Case cases[] = {
        {"member escaping", updater::fixtures::make_zip({escaping}),
         "The downloaded game files could not be unpacked: ", true},
        {"no files", updater::fixtures::make_zip({}),
         "The downloaded package contains no game files. Please report this at ", false},
        {"only a folder", updater::fixtures::make_zip({folder_only}),
         "The downloaded package contains no game files. Please report this at ", false},
        {"another tree", package_of({{"readme.txt", "not the game"}}),
         "The downloaded game files did not pass the asset check: ", false},
    };
    for (const Case& k : cases) {
        DownloadCase c;
        c.package = k.package;
        // Size and digest are made to fit the odd package, so the download itself succeeds and the
        // failure comes from a later step.
        c.release.size = k.package.size();
        c.release.sha256 = updater::sha256_hex(k.package);
        c.release.root = "";  // the root is searched for
        c.serve(k.package);
        const RetailInstallResult result = c.run();
        EXPECT_EQ(result.outcome, RetailInstallOutcome::failed) << k.name;
        EXPECT_EQ(result.message.rfind(k.message_start, 0), 0u) << k.name << ": " << result.message;
        EXPECT_EQ(fs::exists(c.request.cache_directory / "retail.zip"), k.cache_kept) << k.name;
        // The unpacked tree is removed after each of these failures, even where the package itself
        // is kept.
        EXPECT_FALSE(fs::exists(c.request.cache_directory / "extracted")) << k.name;
        EXPECT_FALSE(fs::exists(c.folder / "assets" / "escaped.txt")) << k.name;
        EXPECT_FALSE(fs::exists(c.request.destination)) << k.name;
    }
}

TEST(RetailDownload, ReusesAVerifiedPackageWithoutTheNetwork) {
    DownloadCase c;
    // Already under its final name, with the size and digest the release states, so there is
    // nothing left to fetch.
    write_file(c.request.cache_directory / "retail.zip", c.package);
    assets::RetailTransport offline;
    bool contacted = false;
    // Notes any contact and reports a failed transfer, so a run that did turn to the network would
    // be seen here.
    offline.fetch_range = [&](const std::string&, std::uint64_t, const assets::TransferSink&,
                              const assets::TransferProgress&) {
        contacted = true;
        return assets::TransferResult{0, false, "offline"};
    };
    // run() is not used because it brings its own transport, so the release is copied into the
    // request by hand.
    c.request.release = c.release;
    const RetailInstallResult result = assets::download_and_install_retail_assets(
        c.request, offline, [&](RetailStage stage, std::uint64_t done, std::uint64_t total) {
            c.reports.push_back({stage, done, total});
            return true;
        });
    ASSERT_EQ(result.outcome, RetailInstallOutcome::completed) << result.message;
    EXPECT_FALSE(contacted);
    EXPECT_FALSE(c.saw(RetailStage::download));
    EXPECT_FALSE(c.saw(RetailStage::check));
    EXPECT_TRUE(c.saw(RetailStage::unpack));
}

TEST(RetailDownload, StopsWhenTheCallbackSaysSo) {
    struct Case {
        RetailStage stop_at;
        RetailInstallOutcome outcome;
        std::string message;
        bool partial_kept;
        bool package_kept;
    };
    // Up to and including the check the bytes still carry the .partial name, and a stop keeps them
    // for resuming. From unpacking on the package is verified and has its final name, so that file
    // is kept instead and the message speaks of the import.
    const Case cases[] = {
        {RetailStage::download, RetailInstallOutcome::cancelled,
         "The download was stopped. It continues where it stopped when you try again.", true,
         false},
        {RetailStage::check, RetailInstallOutcome::cancelled,
         "The download was stopped. It continues where it stopped when you try again.", true,
         false},
        {RetailStage::unpack, RetailInstallOutcome::cancelled,
         "The import was stopped. Try again to continue.", false, true},
        {RetailStage::install, RetailInstallOutcome::cancelled,
         "The import was stopped. Try again to continue.", false, true},
    };
    for (const Case& k : cases) {
        DownloadCase c;
        // The download stage is stopped after the first bytes arrived.
        c.serve(c.package, {{"drop_after", 2000}, {"drops", 0}});
        const RetailInstallResult result =
            c.run([&](RetailStage stage, std::uint64_t done, std::uint64_t) {
                if (stage != k.stop_at) return true;
                // The other stages stop at their first report. The download stage lets reports
                // with done == 0 pass and stops at the first one with bytes, so that there is a
                // partial file to keep.
                return stage == RetailStage::download && done == 0;
            });
        EXPECT_EQ(result.outcome, k.outcome) << static_cast<int>(k.stop_at);
        EXPECT_EQ(result.message, k.message) << static_cast<int>(k.stop_at);
        EXPECT_EQ(fs::exists(c.partial()), k.partial_kept) << static_cast<int>(k.stop_at);
        EXPECT_EQ(fs::exists(c.request.cache_directory / "retail.zip"), k.package_kept)
            << static_cast<int>(k.stop_at);
        // Holds for a stop in the install stage too: no half-filled destination is left behind.
        EXPECT_FALSE(fs::exists(c.request.destination)) << static_cast<int>(k.stop_at);
    }
}

TEST(RetailDownload, RefusesARequestThatIsNotConfigured) {
    struct Case {
        const char* name;
        std::function<void(DownloadCase&, assets::RetailTransport&)> spoil;
    };
    // Each case breaks one thing and leaves the rest valid, so a missing check for that one thing
    // shows up under its name.
    const Case cases[] = {
        {"no urls", [](DownloadCase& c, assets::RetailTransport&) { c.release.urls.clear(); }},
        {"zero size", [](DownloadCase& c, assets::RetailTransport&) { c.release.size = 0; }},
        {"no package", [](DownloadCase& c, assets::RetailTransport&) { c.release.package = ""; }},
        {"no manifest",
         [](DownloadCase& c, assets::RetailTransport&) { c.request.manifest = nullptr; }},
        {"no destination",
         [](DownloadCase& c, assets::RetailTransport&) { c.request.destination.clear(); }},
        {"no cache",
         [](DownloadCase& c, assets::RetailTransport&) { c.request.cache_directory.clear(); }},
        {"no ranged fetch",
         [](DownloadCase&, assets::RetailTransport& t) { t.fetch_range = nullptr; }},
    };
    for (const Case& k : cases) {
        DownloadCase c;
        assets::RetailTransport transport = curl();
        k.spoil(c, transport);
        // Has to follow spoil(): three of the cases change c.release, and an earlier copy would
        // hide that from the installer.
        c.request.release = c.release;
        const RetailInstallResult result =
            assets::download_and_install_retail_assets(c.request, transport, {});
        // An empty callback is passed, so this call also relies on the installer accepting a
        // request without one.
        EXPECT_EQ(result.outcome, RetailInstallOutcome::failed) << k.name;
        EXPECT_EQ(result.message, "the game-file download is not configured correctly") << k.name;
        // The refusal comes before any work: the cache and destination both lie under "assets",
        // which has not been created, and the server has seen no request.
        EXPECT_FALSE(fs::exists(c.folder / "assets")) << k.name;
        EXPECT_TRUE(c.server.requests().empty()) << k.name;
    }
}

}  // namespace
}  // namespace quarrion::installer::testing
