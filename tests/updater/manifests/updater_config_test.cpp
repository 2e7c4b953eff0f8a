/*
 * Checks how the updater's JSON settings become an UpdaterConfig and how the two request addresses
 * are built from it. Problems come in two grades, tested apart: a value that is refused leaves its
 * own field at the default and sets a message, while a syntax or type error throws away the whole
 * document and gives a default configuration. Out-of-range numbers are either clamped or refused,
 * depending on whether they fit the field's type. The final test runs the same reading through a
 * file on disk.
 */
#include "updater/manifests/updater_config.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "updater/update_engine_settings.h"

namespace quarrion::updater {
namespace {

namespace settings = update_engine_settings;

struct ParsedConfig {
    UpdaterConfig config;
    std::string error;
};

// The error text is preset so that tests can see that parsing without a complaint does not write
// to it.
ParsedConfig parse_config_text(const std::string& text) {
    ParsedConfig parsed;
    parsed.error = "untouched";
    parsed.config = parse_updater_config(text, parsed.error);
    return parsed;
}

// Compares field by field with a fresh configuration. A field added to UpdaterConfig must be added
// here too, or the tests that expect defaults will not notice when it changes.
bool is_default(const UpdaterConfig& c) {
    const UpdaterConfig d;
    return c.enabled == d.enabled && c.manifest_url == d.manifest_url && c.channel == d.channel &&
           c.check_timeout_ms == d.check_timeout_ms &&
           c.large_update_bytes == d.large_update_bytes && c.max_deferrals == d.max_deferrals &&
           c.github_fallback == d.github_fallback && c.repository == d.repository &&
           c.include_prereleases == d.include_prereleases && c.api_url == d.api_url;
}

TEST(UpdaterConfig, Defaults) {
    const UpdaterConfig d;
    EXPECT_TRUE(d.enabled);
    EXPECT_EQ(d.channel, "stable");
    EXPECT_EQ(d.check_timeout_ms, 6000u);
    // 200 * 1024 * 1024 bytes.
    EXPECT_EQ(d.large_update_bytes, 209715200u);
    EXPECT_EQ(d.max_deferrals, 3u);
    EXPECT_FALSE(d.github_fallback);
    // Fixes the repository name but not its owner. The next check makes sure that the default
    // would pass the rule applied to configured values.
    EXPECT_TRUE(d.repository.ends_with("/QuarrionClient"));
    EXPECT_TRUE(valid_repository(d.repository));
    EXPECT_FALSE(d.include_prereleases);

    const ParsedConfig parsed = parse_config_text("{}");
    EXPECT_TRUE(is_default(parsed.config));
    EXPECT_EQ(parsed.error, "untouched");
}

// Each value differs from its default, so a key that was skipped would show up. The unknown key
// "other" must cause no message.
TEST(UpdaterConfig, ReadsEveryKey) {
    const ParsedConfig parsed =
        parse_config_text(R"({"enabled": false, "manifest_url": "https://m.example/u.json",
        "channel": "beta_2", "check_timeout_ms": 2500, "large_update_bytes": 5,
        "max_deferrals": 7, "github_fallback": true, "repository": "someone/Some.Repo",
        "include_prereleases": true, "api_url": "http://localhost:8080/api", "other": [1]})");
    EXPECT_EQ(parsed.error, "untouched");
    const UpdaterConfig& c = parsed.config;
    EXPECT_FALSE(c.enabled);
    EXPECT_EQ(c.manifest_url, "https://m.example/u.json");
    EXPECT_EQ(c.channel, "beta_2");
    EXPECT_EQ(c.check_timeout_ms, 2500u);
    EXPECT_EQ(c.large_update_bytes, 5u);
    EXPECT_EQ(c.max_deferrals, 7u);
    EXPECT_TRUE(c.github_fallback);
    EXPECT_EQ(c.repository, "someone/Some.Repo");
    EXPECT_TRUE(c.include_prereleases);
    EXPECT_EQ(c.api_url, "http://localhost:8080/api");
}

// A number that fits the field's type is clamped into the allowed range without a message. One
// that does not fit is refused with a message, and the field keeps its default.
TEST(UpdaterConfig, NumbersAreClampedOrRefused) {
    struct Case {
        std::string json;
        std::uint32_t timeout;
        std::uint32_t deferrals;
        std::uint64_t large;
        std::string error;
    };
    // The timeout is held between 1000 and 60000 and the deferrals to at most 100, so 500 becomes
    // 1000 and 250 becomes 100. The value 4294967296 is 2^32 and would wrap to 0 in 32 bits, so it
    // is refused instead. A boolean true is read as 1 and then raised to 1000. There is no
    // clamping for large_update_bytes, which keeps both 0 and the largest 64-bit value.
    const Case cases[] = {
        {R"({"check_timeout_ms": 0})", 1000, 3, 209715200, "untouched"},
        {R"({"check_timeout_ms": true})", 1000, 3, 209715200, "untouched"},
        {R"({"check_timeout_ms": 999})", 1000, 3, 209715200, "untouched"},
        {R"({"check_timeout_ms": 60001})", 60000, 3, 209715200, "untouched"},
        {R"({"check_timeout_ms": 4294967295})", 60000, 3, 209715200, "untouched"},
        // Out of range for the field: refused and left at the default, never wrapped.
        {R"({"check_timeout_ms": -1})", 6000, 3, 209715200,
         "ignoring invalid check_timeout_ms '-1'"},
        {R"({"check_timeout_ms": 2500.9})", 6000, 3, 209715200,
         "ignoring invalid check_timeout_ms '2500.9'"},
        {R"({"check_timeout_ms": 4294967296})", 6000, 3, 209715200,
         "ignoring invalid check_timeout_ms '4294967296'"},
        {R"({"check_timeout_ms": 2500.0})", 2500, 3, 209715200, "untouched"},
        {R"({"max_deferrals": 101})", 6000, 100, 209715200, "untouched"},
        {R"({"max_deferrals": 0})", 6000, 0, 209715200, "untouched"},
        {R"({"max_deferrals": false})", 6000, 0, 209715200, "untouched"},
        {R"({"max_deferrals": -3})", 6000, 3, 209715200, "ignoring invalid max_deferrals '-3'"},
        {R"({"large_update_bytes": 0})", 6000, 3, 0, "untouched"},
        {R"({"large_update_bytes": 18446744073709551615})", 6000, 3, 18446744073709551615ull,
         "untouched"},
        {R"({"large_update_bytes": 1e30})", 6000, 3, 209715200,
         "ignoring invalid large_update_bytes '1e+30'"},
        {R"({"large_update_bytes": -1})", 6000, 3, 209715200,
         "ignoring invalid large_update_bytes '-1'"},
        {R"({"channel": "beta", "check_timeout_ms": 500, "max_deferrals": 250})", 1000, 100,
         209715200, "untouched"},
    };
    for (const Case& c : cases) {
        const ParsedConfig parsed = parse_config_text(c.json);
        EXPECT_EQ(parsed.config.check_timeout_ms, c.timeout) << c.json;
        EXPECT_EQ(parsed.config.max_deferrals, c.deferrals) << c.json;
        EXPECT_EQ(parsed.config.large_update_bytes, c.large) << c.json;
        EXPECT_EQ(parsed.error, c.error) << c.json;
    }
}

// One message is kept, so a later refusal replaces an earlier one. The order is the parser's and
// not that of the text: channel is written before manifest_url in one row and its message still
// wins.
TEST(UpdaterConfig, Warnings) {
    struct Case {
        std::string json;
        std::string error;
    };
    // An empty manifest_url counts as not set and passes silently, whereas an empty channel or
    // repository is refused.
    const Case cases[] = {
        {R"({"manifest_url": "http://example.com/u.json"})",
         "ignoring manifest_url: only https (or a localhost test server) is allowed"},
        {R"({"manifest_url": ""})", "untouched"},
        {R"({"api_url": "ftp://x"})",
         "ignoring api_url: only https (or a localhost test server) is allowed"},
        {R"({"channel": "Beta"})", "ignoring invalid channel 'Beta'"},
        {R"({"channel": ""})", "ignoring invalid channel ''"},
        {R"({"channel": ")" + std::string(33, 'a') + R"("})",
         "ignoring invalid channel '" + std::string(33, 'a') + "'"},
        {R"({"channel": ")" + std::string(32, 'a') + R"("})", "untouched"},
        {R"({"repository": "owner/"})", "ignoring invalid repository 'owner/'"},
        {R"({"repository": "/name"})", "ignoring invalid repository '/name'"},
        {R"({"repository": "a/b/c"})", "ignoring invalid repository 'a/b/c'"},
        {R"({"repository": "a/b..c"})", "ignoring invalid repository 'a/b..c'"},
        {R"({"repository": "a/b c"})", "ignoring invalid repository 'a/b c'"},
        {R"({"repository": ""})", "ignoring invalid repository ''"},
        {R"({"repository": "owner/name.git"})", "untouched"},
        // The last refused value in key order wins.
        {R"({"channel": "BAD", "manifest_url": "http://example.com/"})",
         "ignoring invalid channel 'BAD'"},
        {R"({"repository": "x", "check_timeout_ms": -1})", "ignoring invalid repository 'x'"},
    };
    for (const Case& c : cases) {
        const ParsedConfig parsed = parse_config_text(c.json);
        EXPECT_EQ(parsed.error, c.error) << c.json;
    }
    // A refused address does not stop the other keys from being read: the channel is still beta,
    // and the endpoint is built from it.
    const ParsedConfig refused =
        parse_config_text(R"({"manifest_url": "http://example.com/u.json", "channel": "beta"})");
    EXPECT_EQ(refused.config.manifest_url, "");
    EXPECT_EQ(manifest_endpoint(refused.config),
              std::string(settings::web_origin) + "/updates/beta.json");
}

// Several rows set a valid channel next to the error, to show that values which were fine on their
// own are dropped as well.
TEST(UpdaterConfig, ErrorsGiveAllDefaults) {
    struct Case {
        std::string json;
        std::string error;
    };
    // An empty error means that just the prefix is compared. In the nesting row twelve bytes come
    // before the brackets and the outer brace is level 1, so the 128th bracket is one level too
    // deep, at offset 12 + 127 = 139 counted from zero.
    const Case cases[] = {
        {R"({"channel": "beta", "enabled": "yes"})",
         "updater.json: [json.exception.type_error.302] type must be boolean, but is string"},
        {R"({"channel": "beta", "large_update_bytes": true})",
         "updater.json: [json.exception.type_error.302] type must be number, but is boolean"},
        {R"({"channel": null})",
         "updater.json: [json.exception.type_error.302] type must be string, but is null"},
        {R"({"check_timeout_ms": "5"})",
         "updater.json: [json.exception.type_error.302] type must be number, but is string"},
        {R"([1, 2])", "updater.json: [json.exception.type_error.304] cannot use at() with array"},
        {"not json", ""},
        {R"({"channel": "beta",})", ""},
        {R"({} {})", ""},
        {R"({"channel": )" + std::string(100'000, '[') + std::string(100'000, ']') + "}",
         "updater.json: parse error at byte 139: nesting deeper than 128 levels"},
    };
    for (const Case& c : cases) {
        const ParsedConfig parsed = parse_config_text(c.json);
        EXPECT_TRUE(is_default(parsed.config)) << c.json;
        if (c.error.empty()) {
            EXPECT_TRUE(parsed.error.starts_with("updater.json: ")) << parsed.error;
        } else {
            EXPECT_EQ(parsed.error, c.error);
        }
    }
}

// One configuration is changed step by step, so each expectation depends on the assignments before
// it.
TEST(UpdaterConfig, Endpoints) {
    UpdaterConfig c;
    EXPECT_EQ(manifest_endpoint(c), std::string(settings::web_origin) + "/updates/stable.json");
    // An empty channel falls back to stable, so the address never contains an empty file name.
    c.channel = "";
    EXPECT_EQ(manifest_endpoint(c), std::string(settings::web_origin) + "/updates/stable.json");
    c.channel = "nightly";
    EXPECT_EQ(manifest_endpoint(c), std::string(settings::web_origin) + "/updates/nightly.json");
    // A configured manifest address replaces the built one, even though the channel is still
    // nightly.
    c.manifest_url = "https://elsewhere.example/m.json";
    EXPECT_EQ(manifest_endpoint(c), "https://elsewhere.example/m.json");

    c.repository = "owner/name";
    EXPECT_EQ(release_endpoint(c),
              std::string(settings::github_api_origin) + "/repos/owner/name/releases/latest");
    // With prereleases the address changes from the single latest release to a list of up to 20.
    c.include_prereleases = true;
    EXPECT_EQ(release_endpoint(c),
              std::string(settings::github_api_origin) + "/repos/owner/name/releases?per_page=20");
    // A configured api_url is used as it stands. Repository and prerelease setting no longer
    // matter, which the check after switching prereleases off confirms.
    c.api_url = "https://api.example/q";
    EXPECT_EQ(release_endpoint(c), "https://api.example/q");
    c.include_prereleases = false;
    EXPECT_EQ(release_endpoint(c), "https://api.example/q");
}

// A missing file and one with broken JSON both give the defaults. The loader returns no error
// text, so the configuration is what can be checked.
TEST(UpdaterConfig, LoadsFromAFile) {
    testing::TempDir dir;
    EXPECT_TRUE(is_default(load_updater_config(dir / "missing.json")));
    const auto file = dir.write("updater.json", R"({"channel": "beta", "enabled": false})");
    const UpdaterConfig loaded = load_updater_config(file);
    EXPECT_EQ(loaded.channel, "beta");
    EXPECT_FALSE(loaded.enabled);
    EXPECT_TRUE(is_default(load_updater_config(dir.write("broken.json", "{"))));
}

}  // namespace
}  // namespace quarrion::updater
