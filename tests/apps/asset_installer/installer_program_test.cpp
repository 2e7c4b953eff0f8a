/*
 * Runs the built installer as a separate process and judges it by what a caller can see: exit
 * status, the two output streams, the report file and the destination tree. A fixture first lays
 * out a valid manifest and retail folder, a test then spoils or extends them, and the run gets its
 * paths through shared arguments. Downloads come from a loopback server that also serves the
 * release manifest. Many tests put an old report in place before the run, so that a run which
 * writes nothing cannot pass.
 */
#include <gtest/gtest.h>

#include <regex>

#include "apps/asset_installer/installer_options.h"
#include "apps/asset_installer/retail_offer.h"
#include "tests/apps/asset_installer/installer_fixture.h"
#include "tests/support/https_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::installer::testing {
namespace {

using quarrion::testing::bin_dir;
using quarrion::testing::ProcessResult;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

// Expected at the start of the program's error output; reported() strips it again.
const std::string prefix = "QuarrionAssetInstaller: ";

// A run of the built program against a fixture: a retail folder, the
// manifest file and a destination in a temporary folder. DISPLAY is removed
// so a headless run can never open a box.
struct ProgramCase {
    // Declared first because the paths below are built from it, and members are initialized in
    // order of declaration. It is also destroyed last.
    TempDir folder;
    TreeFiles files = retail_files();
    // This and the retail folder are written by the constructor; the destination and the report
    // are only named, so a test decides whether they exist before the run.
    fs::path manifest = folder / "asset-manifest.json";
    fs::path retail = folder / "Harrowdeep";
    fs::path destination = folder / "assets" / "original";
    fs::path report = folder / "reports" / "result.txt";

    // Manifest and retail tree come from the same list, so they agree until a test changes one of
    // them.
    ProgramCase() {
        write_file(manifest, manifest_json(files));
        write_tree(retail, files);
    }
    // Runs in the temporary folder, so a relative path would resolve there and not in the
    // directory the tests were started from.
    ProcessResult run(std::vector<std::string> arguments) const {
        quarrion::testing::ProcessOptions options;
        options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
        options.working_dir = folder.path();
        return quarrion::testing::run_process(bin_dir() / "QuarrionAssetInstaller", arguments,
                                              options);
    }
    // Puts the three fixture paths first and the extra arguments last. The order matters: the
    // destination value sits at index 3, where the normalising test replaces it.
    std::vector<std::string> with_files(std::vector<std::string> extra) const {
        std::vector<std::string> arguments = {"--manifest",    manifest.string(),
                                              "--destination", destination.string(),
                                              "--report",      report.string()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }
};

// The failure text as the report holds it: standard error without the
// program's prefix and the line break.
std::string reported(const ProcessResult& result) {
    // rfind with position 0 matches only at the very start. Output that lacks the prefix or the
    // final line break comes back marked as malformed, so comparing it with a report fails and
    // shows the raw text.
    if (result.err.rfind(prefix, 0) != 0 || result.err.empty() || result.err.back() != '\n')
        return "<malformed: " + result.err + ">";
    // The prefix has 24 characters, so for 30 characters of output this keeps 30 - 24 - 1 = 5,
    // leaving out the line break. Line breaks inside the message stay.
    return result.err.substr(prefix.size(), result.err.size() - prefix.size() - 1);
}

TEST(InstallerProgram, HelpGoesToStandardOutput) {
    ProgramCase c;
    const std::vector<std::string> cases[] = {
        {"--help"},
        {"-h"},
        // Help wins once parsing succeeded; the missing manifest is not looked at.
        {"--download", "--manifest", "/missing.json", "--help", "--manifest-url", "x"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ProcessResult result = c.run(arguments);
        EXPECT_EQ(result.exit_status, 0) << arguments[0];
        // The test calls the same usage function as a library, so the program's output must match
        // it byte for byte.
        EXPECT_EQ(result.out, installer_usage());
        EXPECT_EQ(result.err, "");
    }
}

TEST(InstallerProgram, CommandLineErrorsPrintTheUsageAndWriteNoReport) {
    ProgramCase c;
    // Two of these lines name a report before the error occurs. Even then none may be written,
    // because the options count only once the whole line has parsed.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus"}, "unknown argument: --bogus"},
        {{"--report", c.report.string(), "--source"}, "missing value after --source"},
        {{"--report", c.report.string(), "--source", "x", "--download"},
         "--source and --download cannot be combined"},
        {{"--help", "--source", "x", "--download"}, "--source and --download cannot be combined"},
    };
    for (const auto& [arguments, error] : cases) {
        const ProcessResult result = c.run(arguments);
        EXPECT_EQ(result.exit_status, 1) << error;
        EXPECT_EQ(result.out, "") << error;
        // A blank line separates the error from the usage text, which here goes to standard error
        // and not to standard output.
        EXPECT_EQ(result.err, prefix + error + "\n\n" + installer_usage()) << error;
        EXPECT_FALSE(fs::exists(c.report)) << error;
    }
}

TEST(InstallerProgram, HeadlessImportInstallsAVerifiedTree) {
    ProgramCase c;
    // Longer than "ok", so a write that did not truncate would leave a tail behind and fail the
    // comparison.
    write_file(c.report, "a stale failure text that is longer than ok");
    const ProcessResult result = c.run(c.with_files({"--source", c.retail.string()}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(c.report), "ok");
    // read_tree returns its files sorted by path, while the fixture lists maps before kv6, so the
    // expected list is sorted too. A leftover extra file in the destination would also fail this.
    EXPECT_EQ(read_tree(c.destination), sorted(c.files));
}

TEST(InstallerProgram, HeadlessImportFailuresAreReportedWithStatusOne) {
    struct Case {
        const char* name;
        // Damages a fixture that is valid up to then, so the failure comes from this one change.
        std::function<void(ProgramCase&)> spoil;
        // Empty when the case does not pin the wording; the report must still equal the error
        // output.
        std::string message_part;
    };
    // The changed model has 15 bytes, just like "kv6 model bytes", so its size still fits the
    // manifest and only the digest can tell them apart.
    const Case cases[] = {
        {"a changed file",
         [](ProgramCase& c) { write_file(c.retail / "kv6" / "spade.kv6", "changed bytes!!"); }, ""},
        {"a missing file", [](ProgramCase& c) { fs::remove(c.retail / "sounds" / "step.wav"); },
         ""},
        {"no manifest", [](ProgramCase& c) { fs::remove(c.manifest); }, "asset manifest"},
        {"a broken manifest", [](ProgramCase& c) { write_file(c.manifest, "{\"schema\": 1"); },
         "asset manifest"},
        // A folder of someone's own files is never moved aside.
        {"a foreign destination",
         [](ProgramCase& c) { write_file(c.destination / "diary.txt", "private"); },
         "diary.txt, which is not one of the game files"},
        // Nor is a file of theirs named as the destination by mistake.
        {"a file as the destination", [](ProgramCase& c) { write_file(c.destination, "private"); },
         "is not a folder"},
    };
    for (const Case& k : cases) {
        // A fresh fixture for each case, so the damage of one does not reach the next.
        ProgramCase c;
        k.spoil(c);
        write_file(c.report, "ok");  // a stale success must not survive
        const ProcessResult result = c.run(c.with_files({"--source", c.retail.string()}));
        EXPECT_EQ(result.exit_status, 1) << k.name;
        EXPECT_EQ(result.out, "") << k.name;
        // The launcher's copy and the console text must be the same message, apart from the prefix
        // and the final line break.
        EXPECT_EQ(read_file(c.report), reported(result)) << k.name;
        EXPECT_NE(read_file(c.report), "ok") << k.name;
        if (!k.message_part.empty()) {
            EXPECT_NE(result.err.find(k.message_part), std::string::npos) << k.name << result.err;
        }
        // In these two cases something stood at the destination before the run and must be
        // unchanged. In the others nothing did, and a failed import must not leave a folder there.
        if (std::string(k.name) == "a foreign destination") {
            EXPECT_EQ(read_file(c.destination / "diary.txt"), "private");
        } else if (std::string(k.name) == "a file as the destination") {
            EXPECT_EQ(read_file(c.destination), "private");
        } else {
            EXPECT_FALSE(fs::exists(c.destination)) << k.name;
        }
    }
}

// A copy of the game with the player's own files in it keeps them: the
// install refuses rather than moving the folder aside.
TEST(InstallerProgram, HeadlessImportKeepsTheUsersFilesAtTheDestination) {
    ProgramCase c;
    // All the game files are already in place, so the two extra files alone are the reason to
    // refuse.
    write_tree(c.destination, c.files);
    write_file(c.destination / "save.dat", "progress");
    write_file(c.destination / "Screenshots" / "s1.png", "picture");
    const ProcessResult result = c.run(c.with_files({"--source", c.retail.string()}));
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_NE(result.err.find("which is not one of the game files"), std::string::npos)
        << result.err;
    EXPECT_EQ(read_file(c.report), reported(result));
    EXPECT_EQ(read_file(c.destination / "save.dat"), "progress");
    EXPECT_EQ(read_file(c.destination / "Screenshots" / "s1.png"), "picture");
}

// "dst/" and "dst/." name dst itself: the new tree replaces the old one there
// and nothing is staged inside it.
TEST(InstallerProgram, HeadlessImportNormalisesTheDestination) {
    for (const char* suffix : {"/", "/.", "//./"}) {
        ProgramCase c;
        TreeFiles old_files = c.files;
        // Gives the old tree different content, so the comparison below can tell a replaced file
        // from one left alone.
        old_files[0].second = "an older map";
        write_tree(c.destination, old_files);
        std::vector<std::string> arguments = c.with_files({"--source", c.retail.string()});
        // Index 3 is the value of --destination in with_files. The suffix is added as text, so the
        // program receives it exactly as a user might type it.
        arguments[3] = c.destination.string() + suffix;
        const ProcessResult result = c.run(arguments);
        EXPECT_EQ(result.exit_status, 0) << suffix << ": " << result.err;
        EXPECT_EQ(read_file(c.report), "ok") << suffix;
        EXPECT_EQ(read_tree(c.destination), sorted(c.files)) << suffix;
        // Lists the destination's parent folder: a staging folder or a set-aside old tree left
        // there would appear next to "original".
        std::vector<std::string> beside;
        for (const auto& item : fs::directory_iterator(c.destination.parent_path()))
            beside.push_back(item.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{"original"}) << suffix;
    }
}

TEST(InstallerProgram, WindowStartFailuresEndWithStatusOneAndAReport) {
    struct Case {
        const char* name;
        std::string video_driver;
        std::string message_start;
    };
    const Case cases[] = {
        {"no such video driver", "no-such-driver", "video initialization failed: "},
        // The dummy driver makes windows but cannot show a message box.
        {"no message boxes", "dummy", "the first-run choice could not be shown: "},
    };
    for (const Case& k : cases) {
        ProgramCase c;
        write_file(c.report, "ok");
        // Built by hand because run() takes no variables to set, and these cases need to choose
        // the SDL video driver.
        quarrion::testing::ProcessOptions options;
        options.unset_env = {"DISPLAY", "WAYLAND_DISPLAY"};
        // HOME points into the temporary folder, so the real home folder of whoever runs the tests
        // plays no part.
        options.set_env = {{"SDL_VIDEODRIVER", k.video_driver},
                           {"HOME", (c.folder / "home").string()}};
        // Neither --source nor --download is given, which selects the interactive mode and so
        // needs a window.
        const ProcessResult result = quarrion::testing::run_process(
            bin_dir() / "QuarrionAssetInstaller",
            c.with_files({"--manifest-url", "http://127.0.0.1:1/updates/stable.json"}), options);
        EXPECT_EQ(result.exit_status, 1) << k.name << result.err;
        const std::string message = reported(result);
        // Only the start is compared, since the rest is the reason given for the failure and may
        // vary.
        EXPECT_EQ(message.rfind(k.message_start, 0), 0u) << k.name << ": " << message;
        EXPECT_EQ(read_file(c.report), message) << k.name;
        EXPECT_FALSE(fs::exists(c.destination)) << k.name;
    }
}

// The retail package served on loopback with its release manifest.
struct DownloadProgramCase : ProgramCase {
    RetailServer server;
    // Built from the files of the base class, which is complete before this member is initialized.
    // Each path gets the folder in front, as in Harrowdeep/kv6/spade.kv6.
    std::string package = package_of(files, "Harrowdeep/");

    // Takes the manifest as text, so a test can also serve one that is empty or invalid. The
    // package route stays the same.
    void serve(const std::string& manifest_text) {
        server.set_routes({{"/updates/stable.json", {{"body", manifest_text}}},
                           {"/retail.zip", server.file_route("retail.zip", package)}});
    }
    // The root named here must match the folder the package was built with. Size and digest are
    // taken from the same package bytes, so the offer is valid whatever the URLs are.
    std::string offer(const std::vector<std::string>& urls) const {
        return release_manifest(urls, package, "Harrowdeep");
    }
};

TEST(InstallerProgram, HeadlessDownloadInstallsAndPrintsProgress) {
    DownloadProgramCase c;
    // The first mirror has no route, so the install succeeds only if the program goes on to the
    // second.
    c.serve(c.offer({c.server.url("/missing.zip"), c.server.url("/retail.zip")}));
    const ProcessResult result =
        c.run(c.with_files({"--download", "--manifest-url", c.server.url("/updates/stable.json")}));
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(read_file(c.report), "ok");
    EXPECT_EQ(read_tree(c.destination), sorted(c.files));
    // The download's working folder sits beside the destination and must be gone after a
    // successful install.
    EXPECT_FALSE(fs::exists(c.folder / "assets" / ".retail-download"));
    // Whole lines of "download N%", at most one per ten percent, ending at 100.
    EXPECT_TRUE(std::regex_match(result.out, std::regex("(download [1-9]0?%\n)*download 100%\n")))
        << result.out;
}

TEST(InstallerProgram, HeadlessDownloadFailuresExitOne) {
    // One server for all cases, since the table below already contains its URLs. No case may
    // create the destination, so sharing the folder does no harm.
    DownloadProgramCase c;
    const std::string offline_start =
        "The Quarrion download server could not be reached, so the game files cannot be "
        "downloaded right now.";
    struct Case {
        const char* name;
        std::string manifest_url;
        std::string manifest_text;  // served at /updates/stable.json
        std::string message_start;
        std::string message_part;
    };
    // The cases fail at successive stages: reaching the manifest, accepting its URL, finding a
    // retail package in it, parsing it, and fetching the package. Plain HTTP is refused for the
    // remote host, while the loopback server is reached with it.
    const Case cases[] = {
        {"unreachable", "http://127.0.0.1:1/updates/stable.json", "", offline_start,
         "\n\n(http://127.0.0.1:1/updates/stable.json: "},
        {"remote plain http", "http://updates.example.com/stable.json", "", offline_start,
         "(the release manifest URL must use https: http://updates.example.com/stable.json)"},
        {"no package", c.server.url("/updates/stable.json"),
         nlohmann::json{{"schema", 2},
                        {"product", "Quarrion"},
                        {"channel", "stable"},
                        {"components",
                         {{"client",
                           {{"version", "1.0.0"},
                            {"package", "c.zip"},
                            {"urls", {"https://a.example/c.zip"}},
                            {"size", 3},
                            {"sha256", updater::sha256_hex("abc")}}}}}}
             .dump(),
         assets::download_unavailable_message(), ""},
        {"invalid manifest", c.server.url("/updates/stable.json"), "{\"schema\": 2}",
         assets::download_unavailable_message() + "\n\n(invalid release manifest: ", ""},
        {"every mirror fails", c.server.url("/updates/stable.json"),
         c.offer({c.server.url("/missing.zip")}),
         "The game files could not be downloaded:\n  " + c.server.url("/missing.zip") +
             ": HTTP 404",
         ""},
    };
    for (const Case& k : cases) {
        // Has no effect on the first two cases, whose manifest URLs do not point at this server.
        c.serve(k.manifest_text);
        write_file(c.report, "ok");
        const ProcessResult result =
            c.run(c.with_files({"--download", "--manifest-url", k.manifest_url}));
        EXPECT_EQ(result.exit_status, 1) << k.name;
        // Progress lines belong to a download that is moving; a mirror that answers 404 must not
        // produce one.
        EXPECT_EQ(result.out, "") << k.name;
        const std::string message = reported(result);
        EXPECT_EQ(message.rfind(k.message_start, 0), 0u) << k.name << ": " << message;
        // An empty part is found at position 0, so cases without one pass here and rest on the
        // start of the message.
        EXPECT_NE(message.find(k.message_part), std::string::npos) << k.name << ": " << message;
        EXPECT_EQ(read_file(c.report), message) << k.name;
        EXPECT_FALSE(fs::exists(c.destination)) << k.name;
    }
}

}  // namespace
}  // namespace quarrion::installer::testing
