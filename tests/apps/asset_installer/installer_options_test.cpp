/*
 * Checks the installer's command line parser, usage text and report writer as plain functions,
 * without starting the program. The parser tests walk tables: an accepted line must give options
 * and an empty error, a refused one no options and an exact message. The program folder is passed
 * in as /prog, so the default manifest path is checked without such a folder on disk. The report
 * test writes real files, inside a temporary folder of its own.
 */
#include "apps/asset_installer/installer_options.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "updater/update_engine_settings.h"

namespace quarrion::installer {
namespace {

namespace fs = std::filesystem;

// Quotes each argument, so an empty one or one with spaces stays visible in a failure message:
// --source and "a b" become '--source' 'a b' with a trailing space.
std::string describe(const std::vector<std::string>& arguments) {
    std::string text;
    for (const std::string& a : arguments)
        text += "'" + a + "' ";
    return text;
}

TEST(InstallerOptions, ParsesEveryOption) {
    struct Case {
        std::vector<std::string> arguments;
        // Receives the parsed options only once the loop below knows that parsing succeeded.
        std::function<void(const InstallerOptions&)> check;
    };
    const Case cases[] = {
        {{},
         [](const InstallerOptions& o) {
             // Without --manifest the path is built from the program folder, the parser's second
             // argument. A given path is kept as typed, as m.json shows in the next case.
             EXPECT_EQ(o.manifest, fs::path("/prog/asset-manifest.json"));
             // These are optionals, so the test is that they are unset; an empty value would count
             // as set and fail.
             EXPECT_FALSE(o.source || o.destination || o.report || o.manifest_url);
             EXPECT_FALSE(o.download || o.choose_folder || o.help);
         }},
        {{"--source", "/g", "--manifest", "m.json", "--destination", "d", "--report", "r.txt"},
         [](const InstallerOptions& o) {
             // Comparing an optional with a plain value fails when it is unset, so presence needs
             // no check of its own.
             EXPECT_EQ(o.source, fs::path("/g"));
             EXPECT_EQ(o.manifest, fs::path("m.json"));
             EXPECT_EQ(o.destination, fs::path("d"));
             EXPECT_EQ(o.report, fs::path("r.txt"));
         }},
        {{"--download", "--manifest-url", "https://x/y.json", "--choose-folder", "-h"},
         [](const InstallerOptions& o) {
             EXPECT_TRUE(o.download && o.choose_folder && o.help);
             EXPECT_EQ(o.manifest_url, "https://x/y.json");
         }},
        // A value is never checked for a leading dash.
        {{"--source", "--download"},
         [](const InstallerOptions& o) {
             // The word was used up as the value of --source, so the flag stays off and the two do
             // not clash.
             EXPECT_EQ(o.source, fs::path("--download"));
             EXPECT_FALSE(o.download);
         }},
        // The last of a repeated option wins.
        {{"--destination", "a", "--destination", "b", "--manifest-url", "1", "--manifest-url", "2"},
         [](const InstallerOptions& o) {
             EXPECT_EQ(o.destination, fs::path("b"));
             EXPECT_EQ(o.manifest_url, "2");
         }},
        // Bytes pass unchanged, even when they are not valid UTF-8.
        {{"--source", "caf\xC3\xA9/\xFF"},
         [](const InstallerOptions& o) { EXPECT_EQ(o.source->native(), "caf\xC3\xA9/\xFF"); }},
    };
    for (const Case& c : cases) {
        const InstallerOptionsParse parsed = parse_installer_options(c.arguments, "/prog");
        // ASSERT and not EXPECT, because the check below dereferences the options.
        ASSERT_TRUE(parsed.options) << describe(c.arguments) << parsed.error;
        EXPECT_EQ(parsed.error, "");
        c.check(*parsed.options);
    }
}

TEST(InstallerOptions, RefusesBadCommandLines) {
    // Each command line with its exact error. --help does not end parsing, so a bad argument after
    // it is still refused, and --source with --download is refused in either order.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--verbose"}, "unknown argument: --verbose"},
        {{"--help", "extra"}, "unknown argument: extra"},
        {{"--SOURCE", "x"}, "unknown argument: --SOURCE"},  // matched by exact bytes
        {{"--source"}, "missing value after --source"},
        {{"--download", "--manifest"}, "missing value after --manifest"},
        {{"--destination"}, "missing value after --destination"},
        {{"--report"}, "missing value after --report"},
        {{"--manifest-url"}, "missing value after --manifest-url"},
        {{"--bad", "--source"}, "unknown argument: --bad"},  // the first error ends parsing
        {{"--source", "x", "--download"}, "--source and --download cannot be combined"},
        {{"--help", "--download", "--source", "x"}, "--source and --download cannot be combined"},
    };
    for (const auto& [arguments, error] : cases) {
        const InstallerOptionsParse parsed = parse_installer_options(arguments, "/prog");
        EXPECT_FALSE(parsed.options) << describe(arguments);
        EXPECT_EQ(parsed.error, error) << describe(arguments);
    }
}

TEST(InstallerOptions, UsageTextHasItsFourteenLines) {
    const std::string usage = installer_usage();
    // Compared as a whole, so any change of wording must be made here too. The web origin is the
    // exception: it is read from the updater settings.
    EXPECT_EQ(usage,
              "QuarrionAssetInstaller\n"
              "\n"
              "Interactive: QuarrionAssetInstaller [--choose-folder]\n"
              "Automation:  QuarrionAssetInstaller --source <Zhq directory> [options]\n"
              "             QuarrionAssetInstaller --download [--manifest-url <url>] [options]\n"
              "\n"
              "Options: --manifest <asset-manifest.json> --destination <directory> --report "
              "<file>\n"
              "\n"
              "--download fetches the release manifest (default: updater.json, else\n" +
                  std::string(updater::update_engine_settings::web_origin) +
                  "/updates/stable.json), downloads its retail_assets\n"
                  "package, verifies and extracts it, then imports it like --source.\n"
                  "--choose-folder skips the choice screen and opens the folder picker.\n"
                  "--report writes the result (\"ok\", or why it failed and what to do\n"
                  "about it) to <file> as UTF-8, for the launcher to show.\n");
    // Counts line breaks, so the last line must end with one and the web origin must not add one.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 14);
}

TEST(InstallerOptions, ReportsAreWrittenWholeAndQuietly) {
    quarrion::testing::TempDir folder;
    // Neither parent folder exists yet, so the first write has to create both.
    const fs::path report = folder / "new" / "deeper" / "report.txt";
    write_report(report, "a long first text\nwith lines");
    EXPECT_EQ(quarrion::testing::read_file(report), "a long first text\nwith lines");
    write_report(report, "ok");  // truncates: the last write wins
    EXPECT_EQ(quarrion::testing::read_file(report), "ok");
    write_report(std::nullopt, "ignored");
    write_report(folder.path(), "a folder cannot be a report");  // ignored, no throw
    EXPECT_TRUE(fs::is_directory(folder.path()));
}

}  // namespace
}  // namespace quarrion::installer
