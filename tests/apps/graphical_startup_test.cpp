/*
 * Starts the real client as a child process in a throwaway folder and judges it from outside: exit
 * status, output, the installer's log and the files left behind. StartupFixture lays out the
 * client folder, a test then adds a tree, an installer script or some damage, and run() starts the
 * client with its own home, data folder and input script. The cases follow start-up in order:
 * manifest, packaged tree, user tree, installer, then shaders and window. Whatever a case needs on
 * disk must be in place before run(), because the client has exited by the time run() returns.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/permissions.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion {
namespace {

namespace fs = std::filesystem;
using testing::ProcessOptions;
using testing::ProcessResult;
using testing::read_file;
using testing::run_process;
using testing::TempDir;
using testing::write_file;

// Its six bytes are the size the manifest gives, so content of another length, such as the eight
// bytes of "damaged!", does not match.
constexpr std::string_view asset_content = "voxels";
constexpr std::string_view asset_path = "maps/arena.vxl";

// Sizes are derived from asset_content, so manifest and tree stay in step: "voxels" gives
// total_bytes 6 and size 6. The sha256 is 64 letters a, yet the tests expect this content to pass,
// so they count on start-up not comparing digests.
std::string manifest_json() {
    return R"({"schema": 1, "file_count": 1, "total_bytes": )" +
           std::to_string(asset_content.size()) + R"(, "files": [{"path": ")" +
           std::string(asset_path) + R"(", "size": )" + std::to_string(asset_content.size()) +
           R"(, "sha256": ")" + std::string(64, 'a') + R"("}]})";
}

// The fixture asset tree, written once per test program: the retail tree
// stand-in that the frontend starts on.
const fs::path& fixture_tree() {
    // Declared before root because the lambda below writes into it, and static so that the tree
    // outlives the first test that asks for it.
    static const TempDir folder;
    static const fs::path root = [] {
        const ProcessResult written =
            run_process(testing::bin_dir() / "QuarrionFixtureAssets", {folder.path().string()},
                        testing::window_deadline_options());
        // An EXPECT rather than an ASSERT, since the lambda returns a value. A failed write is
        // reported, and the path is still returned.
        EXPECT_EQ(written.exit_status, 0) << written.err;
        return folder / "assets" / "original";
    }();
    return root;
}

// The client's own lines on standard error; the frontend's diagnostic lines
// ("[nav] ...") are left out.
std::string client_lines(const std::string& err) {
    std::string lines;
    std::size_t at = 0;
    while (at < err.size()) {
        // With no newline left, find gives npos and min turns it into the text's length. The last
        // line is then taken whole and at = end + 1 ends the loop.
        const std::size_t end = std::min(err.find('\n', at), err.size());
        // 15 is the length of "QuarrionClient:". Kept lines get a newline even when the last one
        // had none, so expected texts can always end in one.
        if (err.compare(at, 15, "QuarrionClient:") == 0) lines += err.substr(at, end - at) + "\n";
        at = end + 1;
    }
    return lines;
}

// A copy of the client in a folder whose path has a space, with everything a
// graphical start needs beside it except the retail tree, plus private home
// and data folders and an input script that closes the window.
class StartupFixture {
public:
    // Leaves assets/original uncreated and writes no installer. A test that calls only
    // write_installer therefore reaches the installer, while one that calls install_tree first has
    // a tree to verify.
    StartupFixture() {
        program = temp.make_dir("Quarrion client");
        home = temp.make_dir("home");
        data_home = temp.make_dir("data home");
        fs::copy_file(testing::bin_dir() / "QuarrionClient", client());
        fs::copy(testing::bin_dir() / "shaders", program / "shaders", fs::copy_options::recursive);
        temp.make_dir("Quarrion client/assets/client");
        temp.write("Quarrion client/assets/client/ui.txt", "packaged client file");
        temp.write("Quarrion client/asset-manifest.json", manifest_json());
        script = temp.write("close.txt", "150 quit\n");
    }

    fs::path client() const { return program / "QuarrionClient"; }
    fs::path manifest() const { return program / "asset-manifest.json"; }
    fs::path packaged_root() const { return program / "assets" / "original"; }
    fs::path user_folder() const { return data_home / "Quarrion" / "assets"; }
    // Lies outside the client's folder and is created by the installer script alone, so its
    // absence shows that the script never ran.
    fs::path installer_log() const { return temp.path() / "installer-arguments.txt"; }

    // The manifest's one file over the fixture tree, which verification
    // ignores and the frontend starts on.
    void install_tree(const fs::path& root, std::string_view content = asset_content) const {
        fs::create_directories(root);
        fs::copy(fixture_tree(), root,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        // Written after the copy so that this content wins over any file the fixture tree has at
        // the same path.
        write_file(root / asset_path, content);
    }

    // The stand-in installer logs its arguments, one per line, then acts as
    // told: "install" writes the tree into its destination and exits 0.
    void write_installer(std::string_view behaviour) const {
        // The log is appended to, so a second start would add a second argc line and break the
        // exact comparison. Quoting "$@" keeps a path with a space on one line.
        std::string body = "#!/bin/sh\nlog='" + installer_log().string() + "'\n";
        body += "echo \"argc=$#\" >> \"$log\"\nfor a in \"$@\"; do echo \"$a\" >> \"$log\"; done\n";
        // $4 is the destination, as the arguments are --manifest, its path, --destination, its
        // path. The steps are joined by &&, so a failed copy falls through to exit 9 and cannot
        // pass for a success.
        if (behaviour == "install")
            body += "mkdir -p \"$4/maps\" && cp -R '" + fixture_tree().string() +
                    "/.' \"$4/\" && printf '%s' '" + std::string(asset_content) + "' > \"$4/" +
                    std::string(asset_path) + "\" && exit 0\nexit 9\n";
        else
            body += "exit " + std::string(behaviour) + "\n";
        const fs::path installer = program / "QuarrionAssetInstaller";
        write_file(installer, body);
        // Replaces the mode with 0755, as the script has to be executable to be started as a
        // program.
        fs::permissions(installer, fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    }

    ProcessResult run(const std::vector<std::string>& arguments = {},
                      std::map<std::string, std::string> env = {}) const {
        ProcessOptions options;
        // A client that looked for its files in the current folder instead of beside itself would
        // fail here.
        options.working_dir = temp.path();  // not the program's folder
        options.set_env = {{"HOME", home.string()},
                           {"XDG_DATA_HOME", data_home.string()},
                           {"QUARRION_INPUT_SCRIPT", script.string()},
                           {"ALSOFT_DRIVERS", "null"}};
        // Applied after the defaults, so a test can replace one of them, as the tick limit test
        // does with the input script.
        for (auto& [name, value] : env)
            options.set_env[name] = value;
        options.timeout = testing::window_deadline;
        return run_process(client(), arguments, options);
    }

    // Owns the folder that the paths below point into. It is removed with the fixture, so results
    // on disk must be read while the fixture lives.
    TempDir temp;
    fs::path program;
    fs::path home;
    fs::path data_home;
    fs::path script;
};

class GraphicalStartup : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so no fixture is built without a
        // display.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (Xvfb)";
    }
};

std::string expected_installer_log(const StartupFixture& f) {
    return "argc=4\n--manifest\n" + f.manifest().string() + "\n--destination\n" +
           f.packaged_root().string() + "\n";
}

TEST_F(GraphicalStartup, OpensTheWindowWhenAVerifiedTreeIsPackaged) {
    StartupFixture f;
    f.install_tree(f.packaged_root());
    // An installer that exits with 1 makes the client fail, so exit status 0 here also shows it
    // was not needed.
    f.write_installer("1");
    const ProcessResult result = f.run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(client_lines(result.err), "");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fs::exists(f.installer_log()));  // never started
    EXPECT_FALSE(fs::exists(f.user_folder()));    // the user place is not looked at
}

TEST_F(GraphicalStartup, InstallerOutcomesDecideTheExit) {
    struct Case {
        const char* behaviour;
        int status;
        std::string err;  // exact, or a prefix when prefix is set
        bool prefix;
    };
    // No tree is installed beforehand, so each case goes through the installer. "0" claims success
    // but writes nothing, which shows that the client verifies the result itself. "1" and "7"
    // share one line, as the code is not reported.
    const Case cases[] = {
        {"install", 0, "", false},  // installed, verified, window opened and closed
        {"2", 0, "", false},        // the player cancelled: silent
        {"0", 1,
         "QuarrionClient: the asset installer completed but runtime verification failed: ", true},
        {"1", 1, "QuarrionClient: asset installer terminated unsuccessfully\n", false},
        {"7", 1, "QuarrionClient: asset installer terminated unsuccessfully\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.behaviour);
        StartupFixture f;
        f.write_installer(c.behaviour);
        const ProcessResult result = f.run();
        EXPECT_EQ(result.exit_status, c.status) << result.err;
        const std::string lines = client_lines(result.err);
        if (c.prefix) {
            // rfind with position 0 tests for a prefix. The count below then makes sure that the
            // reason stays on a single line.
            EXPECT_EQ(lines.rfind(c.err, 0), 0U) << result.err;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << result.err;
        } else {
            EXPECT_EQ(lines, c.err) << result.err;
        }
        EXPECT_EQ(result.out, "");
        // Started once, with exactly the manifest and the destination.
        EXPECT_EQ(read_file(f.installer_log()), expected_installer_log(f));
    }
}

TEST_F(GraphicalStartup, MissingOrBrokenManifestStopsBeforeTheInstaller) {
    struct Case {
        const char* why;
        // A plain function pointer, which the captureless lambdas convert to. It receives the
        // fixture because a new one is built for each case.
        void (*prepare)(const StartupFixture&);
        std::string err;
    };
    const Case cases[] = {
        {"missing", [](const StartupFixture& f) { fs::remove(f.manifest()); },
         "QuarrionClient: the asset verification manifest is missing beside the client\n"},
        {"a folder",
         [](const StartupFixture& f) {
             fs::remove(f.manifest());
             fs::create_directory(f.manifest());
         },
         "QuarrionClient: the asset verification manifest is missing beside the client\n"},
        {"invalid", [](const StartupFixture& f) { write_file(f.manifest(), R"({"schema": 2})"); },
         "QuarrionClient: asset manifest has an unsupported or malformed schema\n"},
    };
    for (const Case& c : cases) {
        StartupFixture f;
        // This installer would succeed if started, so a failure has to come from the manifest
        // check.
        f.write_installer("install");
        c.prepare(f);
        const ProcessResult result = f.run();
        EXPECT_EQ(result.exit_status, 1) << c.why;
        // Compares the whole of standard error, not client_lines, so a "[nav]" line from the
        // frontend would fail the case too.
        EXPECT_EQ(result.err, c.err) << c.why;
        EXPECT_FALSE(fs::exists(f.installer_log())) << c.why;
    }
}

TEST_F(GraphicalStartup, UsesAVerifiedUserTreeAndLinksTheClientFiles) {
    StartupFixture f;
    // Eight bytes against the manifest's six, so the packaged tree is rejected and the client goes
    // on to the user's.
    f.install_tree(f.packaged_root(), "damaged!");  // wrong size
    f.install_tree(f.user_folder() / "original");
    f.write_installer("1");
    const ProcessResult result = f.run();
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(client_lines(result.err), "");
    EXPECT_FALSE(fs::exists(f.installer_log()));
    EXPECT_EQ(read_file(f.user_folder() / "client" / "ui.txt"), "packaged client file");
}

TEST_F(GraphicalStartup, AFailedClientLinkOnlyWarns) {
    const testing::ObeyPermissionBits as_any_user;  // the client too
    StartupFixture f;
    f.install_tree(f.user_folder() / "original");
    f.write_installer("1");
    // Reading and searching stay allowed, so the tree below still verifies, but nothing can be
    // created in the folder and the link fails. This holds only for a process bound by permission
    // bits, which root normally is not.
    fs::permissions(f.user_folder(), fs::perms::owner_read | fs::perms::owner_exec);
    const ProcessResult result = f.run();
    fs::permissions(f.user_folder(), fs::perms::owner_all);  // so the folder can be removed
    EXPECT_EQ(result.exit_status, 0) << result.err;
    const std::string lines = client_lines(result.err);
    EXPECT_EQ(lines.rfind("QuarrionClient: cannot link ", 0), 0U) << result.err;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << result.err;
    EXPECT_FALSE(fs::exists(f.installer_log()));
}

TEST_F(GraphicalStartup, LaterStepsFailWithTheirOwnLines) {
    struct Case {
        const char* why;
        std::vector<std::string> arguments;
        std::map<std::string, std::string> env;
        bool remove_shaders;
        std::string err;  // prefix
        bool exact;
    };
    // The first pair shows that tier names are case-sensitive. An empty err stands for a
    // successful start, any other for exit status 1.
    const Case cases[] = {
        {"upper-case tier",
         {"--shader-quality", "ULTRA"},
         {},
         false,
         "QuarrionClient: unknown --shader-quality 'ULTRA' (compatibility|low|medium|high|ultra)\n",
         true},
        {"known tier", {"--shader-quality", "low"}, {}, false, "", true},
        {"no shader folder", {}, {}, true, "QuarrionClient: ", false},
        // The window cannot open: the code comes with the window's reason.
        {"no display",
         {},
         {{"DISPLAY", ":65000"}, {"SDL_VIDEODRIVER", "x11"}},
         false,
         "QuarrionClient: graphical runtime failed with code 3: ",
         false},
        // Nor does it open on a driver without a window when none answers.
        {"no display, no driver chosen",
         {},
         {{"DISPLAY", ":65000"}, {"SDL_VIDEODRIVER", ""}},
         false,
         "QuarrionClient: graphical runtime failed with code 3: SDL video initialization failed: ",
         false},
    };
    for (const Case& c : cases) {
        StartupFixture f;
        f.install_tree(f.packaged_root());
        if (c.remove_shaders) fs::remove_all(f.program / "shaders");
        const ProcessResult result = f.run(c.arguments, c.env);
        const int status = c.err.empty() ? 0 : 1;
        EXPECT_EQ(result.exit_status, status) << c.why << ": " << result.err;
        const std::string lines = client_lines(result.err);
        if (c.exact) {
            EXPECT_EQ(lines, c.err) << c.why << ": " << result.err;
        } else {
            EXPECT_EQ(lines.rfind(c.err, 0), 0U) << c.why << ": " << result.err;
            // Prefix plus newline is not enough: "QuarrionClient: " has 16 characters, so the line
            // must have at least 18, one of them a reason.
            EXPECT_GT(lines.size(), c.err.size() + 1) << c.why;  // a reason follows
            EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1) << result.err;
        }
    }
}

TEST_F(GraphicalStartup, RunsWithoutAScriptUntilTheTickLimit) {
    StartupFixture f;
    f.install_tree(f.packaged_root());
    // Takes away the script that would close the window, leaving the tick limit to end the run
    // before the timeout.
    const ProcessResult result = f.run({"--ticks", "3"}, {{"QUARRION_INPUT_SCRIPT", ""}});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_EQ(client_lines(result.err), "");
}

}  // namespace
}  // namespace quarrion
