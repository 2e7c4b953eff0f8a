/*
 * Checks how the installer fetches the retail files' release manifest, from the HTTP transport up
 * to the messages shown when no download is possible. The transport tests call curl() directly
 * against a RetailServer, which is started per test and logs each request it gets, so a test can
 * compare both the answer and what was sent. The offer tests feed manifests through
 * fetch_retail_offer() on the same transport. Routes have to be set before a fetch, and requests()
 * is read after it. Choosing the manifest address and wording the messages need no server.
 */
#include "apps/asset_installer/retail_offer.h"

#include <gtest/gtest.h>

#include "apps/asset_installer/retail_transport.h"
#include "tests/apps/asset_installer/installer_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"
#include "updater/update_engine_settings.h"

namespace quarrion::installer::testing {
namespace {

using quarrion::testing::TempDir;
using quarrion::testing::write_file;

// The cap is inclusive: the ten bytes of /doc pass with a cap of 10 and fail with 9. The failed
// fetch still reports status 200, so a caller has to look at the error as well as the status.
TEST(RetailTransport, TextFetchKeepsBodiesUpToTheCap) {
    RetailServer server;
    server.set_routes({{"/doc", {{"body", "0123456789"}}},
                       {"/gone", {{"status", 404}, {"body", "no such page"}}}});
    struct Case {
        std::string path;
        std::uint64_t cap;
        std::int64_t status;
        std::string error;
        std::string body;
    };
    const Case cases[] = {
        {"/doc", 10, 200, "", "0123456789"},  // exactly the cap
        {"/doc", 9, 200, "the response is too large", ""},
        {"/gone", 100, 404, "", "no such page"},  // an HTTP error is no transport failure
    };
    for (const Case& c : cases) {
        // Starting from a non-empty string shows that a successful fetch replaces the caller's
        // text: appending would give "stale0123456789".
        std::string body = "stale";
        const assets::TransferResult result = curl().fetch_text(server.url(c.path), c.cap, body);
        EXPECT_EQ(result.status, c.status) << c.path << ' ' << c.cap;
        EXPECT_EQ(result.error, c.error) << c.path << ' ' << c.cap;
        // What the body holds after a failed fetch is left open, so it is compared only when no
        // error is expected.
        if (c.error.empty()) {
            EXPECT_EQ(body, c.body) << c.path << ' ' << c.cap;
        }
    }
    EXPECT_EQ(server.requests()[0]["cache"], "no-cache");
}

// A plain http address may be fetched directly, as the other tests do with this server; only
// following a redirect to one is refused. The single logged request is the one for /moved.
TEST(RetailTransport, RedirectsMayOnlyLeadToHttps) {
    RetailServer server;
    server.set_routes({{"/moved", {{"location", server.url("/doc")}}}, {"/doc", {{"body", "x"}}}});
    std::string body;
    const assets::TransferResult result = curl().fetch_text(server.url("/moved"), 100, body);
    EXPECT_FALSE(result.error.empty());
    EXPECT_EQ(server.requests().size(), 1u);  // the plain http target is never asked
}

TEST(RetailTransport, RangedFetchSendsOpenRangesAndStopsOnRequest) {
    RetailServer server;
    server.set_routes({{"/pkg", {{"body", "abcdefghij"}}}});
    struct Case {
        std::uint64_t offset;
        bool keep_going;
        std::string range;
        std::string received;
        bool cancelled;
    };
    // Offset 0 sends no Range header and is answered with 200. Offset 5 sends "bytes=5-", with no
    // end, and gets the last five of the ten bytes with 206. The third case cancels through the
    // progress callback.
    const Case cases[] = {
        {0, true, "", "abcdefghij", false},
        {5, true, "bytes=5-", "fghij", false},
        {0, false, "", "", true},
    };
    // Index of the next log entry to compare. It moves on only for cases that ran to their end, so
    // a cancelled case has to come after them: its request may or may not be in the log, which
    // would shift the later entries.
    std::size_t request = 0;
    for (const Case& c : cases) {
        std::string received;
        std::int64_t chunk_status = 0;
        const assets::TransferResult result = curl().fetch_range(
            server.url("/pkg"), c.offset,
            [&](std::int64_t status, const char* bytes, std::uint64_t n) {
                chunk_status = status;
                received.append(bytes, n);
                return true;
            },
            [&](std::uint64_t, std::uint64_t) { return c.keep_going; });
        EXPECT_EQ(result.cancelled, c.cancelled) << c.offset;
        // A cancelled transfer leaves the error empty as well, so only the cancelled flag tells it
        // from a complete one.
        EXPECT_EQ(result.error, "") << c.offset;
        if (!c.cancelled) {
            EXPECT_EQ(received, c.received) << c.offset;
            EXPECT_EQ(chunk_status, c.offset > 0 ? 206 : 200);
        }
        if (c.cancelled) continue;  // stopped before the request may have gone out
        const auto requests = server.requests();
        ASSERT_GT(requests.size(), request);
        const nlohmann::json& seen = requests[request++];
        // A request without a Range header is logged with a null, which is turned into an empty
        // string here because get<std::string>() throws on null.
        EXPECT_EQ(seen["range"].is_null() ? std::string() : seen["range"].get<std::string>(),
                  c.range);
    }
}

// A sink that returns false is neither an error nor a cancel: the result keeps the 404, from which
// the caller can tell why the body was not wanted. The empty progress callback shows that one is
// optional.
TEST(RetailTransport, ASinkThatRefusesEndsTheTransferWithoutAnError) {
    RetailServer server;
    server.set_routes({{"/pkg", {{"status", 404}, {"body", "missing"}}}});
    const assets::TransferResult result = curl().fetch_range(
        server.url("/pkg"), 0, [](std::int64_t, const char*, std::uint64_t) { return false; }, {});
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.error, "");
    EXPECT_FALSE(result.cancelled);
}

TEST(RetailOffer, ReadsTheReleaseManifest) {
    RetailServer server;
    const std::string package = package_of(retail_files());
    // One byte more than the 1048576 that a manifest may have. The /exact.json route pads a valid
    // manifest with spaces to exactly that size, which JSON allows after the value.
    const std::string big(1048577, ' ');
    server.set_routes(
        {{"/stable.json", {{"body", release_manifest({"https://a.example/r.zip"}, package)}}},
         {"/exact.json",
          {{"body",
            release_manifest({"https://a.example/r.zip"}, package) +
                std::string(1048576 - release_manifest({"https://a.example/r.zip"}, package).size(),
                            ' ')}}},
         {"/big.json", {{"body", big}}},
         {"/broken.json", {{"body", "{not json"}}},
         {"/none.json",
          {{"body", nlohmann::json{{"schema", 2},
                                   {"product", "Quarrion"},
                                   {"channel", "stable"},
                                   {"components",
                                    {{"client",
                                      {{"version", "1.0.0"},
                                       {"package", "c.zip"},
                                       {"urls", {"https://a.example/c.zip"}},
                                       {"size", 3},
                                       {"sha256", updater::sha256_hex("abc")}}}}}}
                        .dump()}}},
         {"/busy.json", {{"status", 503}, {"body", "later"}}},
         {"/empty.json", {{"status", 204}}}});
    // An offer has three outcomes: not reached, reached without a release, and reached with one. A
    // broken manifest counts as reached because its body did arrive, while an HTTP 503, a 204 or
    // an oversized body does not. A manifest that lists only the client component is reached, has
    // no release and gives no error.
    struct Case {
        std::string url;
        bool reached;
        bool release;
        std::string error;  // exact, or the start when it ends with '*'
    };
    const Case cases[] = {
        {server.url("/stable.json"), true, true, ""},
        {server.url("/exact.json"), true, true, ""},  // 1048576 bytes are read
        {server.url("/big.json"), false, false,
         server.url("/big.json") + ": the response is too large"},
        {server.url("/broken.json"), true, false, "invalid release manifest: *"},
        {server.url("/none.json"), true, false, ""},
        {server.url("/busy.json"), false, false, server.url("/busy.json") + ": HTTP 503"},
        {server.url("/empty.json"), false, false, server.url("/empty.json") + ": HTTP 204"},
        {"http://updates.example.com/stable.json", false, false,
         "the release manifest URL must use https: http://updates.example.com/stable.json"},
    };
    for (const Case& c : cases) {
        const assets::RetailOffer offer = assets::fetch_retail_offer(curl(), c.url);
        EXPECT_EQ(offer.reached, c.reached) << c.url;
        EXPECT_EQ(offer.release.has_value(), c.release) << c.url;
        // The star is cut off and the rest has to stand at the start of the error: rfind(prefix,
        // 0) looks at position 0 only. This keeps the JSON parser's own wording out of the test.
        if (!c.error.empty() && c.error.back() == '*') {
            EXPECT_EQ(offer.error.rfind(c.error.substr(0, c.error.size() - 1), 0), 0u)
                << c.url << ": " << offer.error;
        } else {
            EXPECT_EQ(offer.error, c.error) << c.url;
        }
    }
    const assets::RetailOffer offer =
        assets::fetch_retail_offer(curl(), server.url("/stable.json"));
    // Stops the test here if there is no release, since the next lines dereference it.
    ASSERT_TRUE(offer.release);
    EXPECT_EQ(offer.release->size, package.size());
    // The name comes from the manifest's package field, not from the download URL, which ends in
    // r.zip.
    EXPECT_EQ(offer.release->package, "retail.zip");
    // An empty transport is reported as an error instead of being called.
    EXPECT_EQ(assets::fetch_retail_offer({}, server.url("/stable.json")).error,
              "no HTTP transport");
}

// A manifest_url in the folder's updater.json wins over the built-in address. With the file
// absent, a directory in its place or JSON that does not parse, the built-in address is used and
// no error is raised.
TEST(RetailOffer, FindsTheManifestAddress) {
    TempDir folder;
    const std::string built_in =
        std::string(updater::update_engine_settings::web_origin) + "/updates/stable.json";
    EXPECT_EQ(assets::default_release_manifest_url(folder.path()), built_in);
    folder.make_dir("updater.json");  // a folder is no configuration
    EXPECT_EQ(assets::default_release_manifest_url(folder.path()), built_in);

    TempDir configured;
    write_file(configured / "updater.json",
               R"({"manifest_url": "https://mirror.example/release.json"})");
    EXPECT_EQ(assets::default_release_manifest_url(configured.path()),
              "https://mirror.example/release.json");
    write_file(configured / "updater.json", "{broken");
    EXPECT_EQ(assets::default_release_manifest_url(configured.path()), built_in);
}

TEST(RetailOffer, MessagesForNoDownload) {
    const std::string offline =
        "The Quarrion download server could not be reached, so the game files cannot be "
        "downloaded right now. Check your internet connection and try again, or choose your "
        "Harrowdeep folder.";
    // An empty detail adds nothing; any other is put in parentheses after a blank line.
    EXPECT_EQ(assets::download_offline_message(""), offline);
    EXPECT_EQ(assets::download_offline_message("HTTP 503"), offline + "\n\n(HTTP 503)");
    const std::string unavailable = assets::download_unavailable_message();
    EXPECT_EQ(unavailable.rfind("Automatic download isn't available yet \xE2\x80\x94 choose your "
                                "Harrowdeep folder.\n\nHow to get the game files: https://",
                                0),
              0u)
        << unavailable;
    EXPECT_EQ(assets::download_unavailable_message(""), unavailable);
    EXPECT_EQ(assets::download_unavailable_message("invalid release manifest: x"),
              unavailable + "\n\n(invalid release manifest: x)");
}

}  // namespace
}  // namespace quarrion::installer::testing
