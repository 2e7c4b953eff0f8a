#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "tests/apps/asset_installer/installer_fixture.h"
#include "tests/support/fixture_tree.h"
#include "tests/support/https_server.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace quarrion::installer::testing {
namespace {

using quarrion::testing::bin_dir;
using quarrion::testing::read_file;
using quarrion::testing::run_process;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

// The installer started in the background with its output in files, so the
// test can drive its windows while it runs. Ended by its pid if the test
// gives up on it.
class BackgroundProgram {
public:
    BackgroundProgram(const fs::path& folder, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment)
        : BackgroundProgram(bin_dir() / "QuarrionAssetInstaller", folder, arguments, environment) {}
    BackgroundProgram(const fs::path& executable, const fs::path& folder,
                      const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment)
        : out_file(folder / "stdout.txt"), err_file(folder / "stderr.txt") {
        std::map<std::string, std::string> merged;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos)
                merged[entry.substr(0, equals)] = entry.substr(equals + 1);
        }
        for (const auto& [key, value] : environment)
            merged[key] = value;
        std::vector<std::string> env_text;
        for (const auto& [key, value] : merged)
            env_text.push_back(key + "=" + value);
        std::vector<char*> envp;
        for (std::string& e : env_text)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        const std::string program = executable.string();
        std::vector<std::string> args = {program};
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        // A process group of its own, so the boxes and dialogs it starts end
        // with it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) !=
            0)
            pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~BackgroundProgram() {
        if (pid > 0) {
            ::kill(-pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        } else if (group > 0) {
            ::kill(-group, SIGKILL);  // what the program left running
        }
    }
    BackgroundProgram(const BackgroundProgram&) = delete;
    BackgroundProgram& operator=(const BackgroundProgram&) = delete;

    // The exit status, or -1 after a signal or when it has not ended by the
    // deadline.
    int wait() {
        if (pid <= 0) return -1;
        const int status =
            quarrion::testing::wait_for_exit(pid, quarrion::testing::window_deadline);
        if (status != quarrion::testing::still_running) {
            group = pid;
            pid = -1;
        }
        return status;
    }
    std::string out() const { return read_file(out_file); }
    std::string err() const { return read_file(err_file); }

private:
    fs::path out_file;
    fs::path err_file;
    pid_t pid = -1;
    pid_t group = -1;  // once the program has ended
};

// An X display of the test's own, so tests running side by side never see
// (or focus) each other's windows. Xvfb tells its free display number on a
// pipe once it accepts clients.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int ends[2];
        if (::pipe(ends) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        // -noreset: without it the server resets whenever its last client
        // leaves, and a program connecting during the reset finds no display.
        std::vector<std::string> args = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                                         "1280x800x24", "-nolisten",  "tcp", "-noreset"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ends[1]);
        std::string number;
        char c = 0;
        while (pid > 0 && ::read(ends[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(ends[0]);
        if (!number.empty()) name = ":" + number;
    }
    ~PrivateDisplay() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    const std::string& display() const { return name; }

private:
    pid_t pid = -1;
    std::string name;
};

// The tree as "path size" lines, short enough to print on a failure.
std::vector<std::string> listing(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<std::string> lines;
    for (const auto& [path, content] : files)
        lines.push_back(path + " " + std::to_string(content.size()));
    return lines;
}

// The id of the top-level window with this exact title, waiting for it to
// appear until the window deadline; empty when it never does.
std::string wait_for_window(const PrivateDisplay& x, const std::string& title,
                            bool prefix = false) {
    const std::string needle = "\"" + title + (prefix ? "" : "\"");
    const auto deadline = std::chrono::steady_clock::now() + quarrion::testing::window_deadline;
    while (std::chrono::steady_clock::now() < deadline) {
        quarrion::testing::ProcessOptions options;
        options.set_env = {{"DISPLAY", x.display()}};
        const auto tree = run_process("/usr/bin/xwininfo", {"-root", "-tree"}, options);
        std::size_t at = tree.out.find(needle);
        if (at != std::string::npos) {
            const std::size_t start = tree.out.rfind('\n', at) + 1;
            std::string line = tree.out.substr(start, at - start);
            line.erase(0, line.find_first_not_of(' '));
            return line.substr(0, line.find(' '));
        }
        // X offers no event for another client's new window without a
        // window manager, so the tree is read again.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return {};
}

// Focuses the window and presses the key (Return, Escape, Tab...).
void press(const PrivateDisplay& x, const std::string& window, const std::string& key) {
    ASSERT_FALSE(window.empty());
    quarrion::testing::ProcessOptions options;
    options.set_env = {{"DISPLAY", x.display()}};
    const auto result =
        run_process("/usr/bin/xdotool", {"windowfocus", "--sync", window, "key", key}, options);
    ASSERT_EQ(result.exit_status, 0) << result.err;
}

// A first-run set-up: the manifest, a home folder (with or without a Steam
// copy of the retail game), a destination and a report.
struct WindowCase {
    PrivateDisplay x;
    TempDir folder;
    TreeFiles files = retail_files();
    fs::path manifest = folder / "asset-manifest.json";
    fs::path home = folder / "home";
    fs::path steam_game =
        home / ".local" / "share" / "Steam" / "steamapps" / "common" / "Harrowdeep";
    fs::path destination = folder / "assets" / "original";
    fs::path report = folder / "report.txt";
    fs::path fake_bin = folder / "bin";

    WindowCase() {
        write_file(manifest, manifest_json(files));
        fs::create_directories(home);
        fs::create_directories(fake_bin);
    }
    // A stand-in folder dialog first on PATH: prints answer, exits with code.
    void fake_zenity(const std::string& answer, int code) const {
        const fs::path script = fake_bin / "zenity";
        write_file(script, "#!/bin/sh\nprintf '%s\\n' '" + answer + "'\nexit " +
                               std::to_string(code) + "\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    std::map<std::string, std::string> environment() const {
        const char* path = std::getenv("PATH");
        return {{"DISPLAY", x.display()},
                {"HOME", home.string()},
                {"XDG_DATA_HOME", (home / ".local" / "share").string()},
                {"PATH", fake_bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")},
                // The toolkit and graphics driver keep records for the process
                // that the leak checker cannot see through (open point).
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }
    std::vector<std::string> arguments(std::vector<std::string> extra) const {
        std::vector<std::string> list = {"--manifest",         manifest.string(), "--destination",
                                         destination.string(), "--report",        report.string()};
        list.insert(list.end(), extra.begin(), extra.end());
        return list;
    }
};

const std::string unreachable = "http://127.0.0.1:1/updates/stable.json";

TEST(InstallerWindow, CancellingTheFirstRunBoxExitsTwo) {
    WindowCase c;
    BackgroundProgram program(c.folder.path(), c.arguments({"--manifest-url", unreachable}),
                              c.environment());
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Escape");
    EXPECT_EQ(program.wait(), 2) << program.err();
    EXPECT_EQ(read_file(c.report), "the import was cancelled");
    EXPECT_EQ(program.err(), "");
    EXPECT_FALSE(fs::exists(c.destination));
}

TEST(InstallerWindow, TheFoundCopyIsImportedAsTheClientStartsIt) {
    WindowCase c;
    write_tree(c.steam_game, c.files);
    BackgroundProgram program(c.folder.path(), c.arguments({"--manifest-url", unreachable}),
                              c.environment());
    // Return picks the default, "Use the found folder".
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Return");
    press(c.x, wait_for_window(c.x, "Game files installed"), "Return");
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(program.out(), "");
    EXPECT_EQ(program.err(), "");
    EXPECT_EQ(read_file(c.report), "ok");
    EXPECT_EQ(listing(read_tree(c.destination)), listing(sorted(c.files)));
    EXPECT_EQ(read_tree(c.destination), sorted(c.files));
}

TEST(InstallerWindow, TheOfferedPackageIsDownloadedFromTheBox) {
    WindowCase c;
    RetailServer server;
    const std::string package = package_of(c.files, "Harrowdeep/");
    server.set_routes(
        {{"/updates/stable.json",
          {{"body", release_manifest({server.url("/retail.zip")}, package, "Harrowdeep")}}},
         {"/retail.zip", server.file_route("retail.zip", package)}});
    BackgroundProgram program(c.folder.path(),
                              c.arguments({"--manifest-url", server.url("/updates/stable.json")}),
                              c.environment());
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Return");  // the download
    press(c.x, wait_for_window(c.x, "Game files installed"), "Return");
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(read_file(c.report), "ok");
    EXPECT_EQ(listing(read_tree(c.destination)), listing(sorted(c.files)));
    EXPECT_EQ(read_tree(c.destination), sorted(c.files));
    EXPECT_FALSE(fs::exists(c.folder / "assets" / ".retail-download"));
}

TEST(InstallerWindow, EscapeStopsTheDownloadAndCancelReportsIt) {
    WindowCase c;
    RetailServer server;
    const std::string package = package_of(c.files, "Harrowdeep/");
    nlohmann::json stalled = server.file_route("retail.zip", package);
    stalled["stall_after"] = 100;
    server.set_routes(
        {{"/updates/stable.json",
          {{"body", release_manifest({server.url("/retail.zip")}, package, "Harrowdeep")}}},
         {"/retail.zip", stalled}});
    BackgroundProgram program(c.folder.path(),
                              c.arguments({"--manifest-url", server.url("/updates/stable.json")}),
                              c.environment());
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Return");  // the download
    // The title carries the share once the first bytes are in.
    press(c.x, wait_for_window(c.x, "Downloading the game files ", true), "Escape");
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Escape");
    EXPECT_EQ(program.wait(), 2) << program.err();
    EXPECT_EQ(read_file(c.report),
              "The download was stopped. It continues where it stopped when you try again.");
    EXPECT_TRUE(fs::exists(c.folder / "assets" / ".retail-download" / "retail.zip.partial"));
    EXPECT_FALSE(fs::exists(c.destination));
}

TEST(InstallerWindow, AFailedImportIsShownAgainAndCancelKeepsItsMessage) {
    WindowCase c;
    write_tree(c.steam_game, c.files);
    write_file(c.steam_game / "maps" / "hallway.vxl", "changed");  // fails the check
    BackgroundProgram program(c.folder.path(), c.arguments({"--manifest-url", unreachable}),
                              c.environment());
    // The broken copy is offered, but choosing a folder is the default.
    c.fake_zenity("", 1);
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Return");  // dialog cancelled
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Escape");
    EXPECT_EQ(program.wait(), 2) << program.err();
    const std::string report = read_file(c.report);
    EXPECT_NE(report, "the import was cancelled");
    EXPECT_NE(report, "");
    EXPECT_FALSE(fs::exists(c.destination));
}

TEST(InstallerWindow, FolderPickerModeImportsThePickedFolder) {
    WindowCase c;
    const fs::path picked = c.folder / "My Games" / "Harrowdeep";
    write_tree(picked, c.files);
    c.fake_zenity(picked.string(), 0);
    BackgroundProgram program(c.folder.path(), c.arguments({"--choose-folder"}), c.environment());
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(read_file(c.report), "ok");
    EXPECT_EQ(listing(read_tree(c.destination)), listing(sorted(c.files)));
    EXPECT_EQ(read_tree(c.destination), sorted(c.files));
}

TEST(InstallerWindow, FolderPickerModeCancelAndFailure) {
    struct Case {
        const char* name;
        std::string answer;
        int code;
        const char* box;  // pressed with Return when set
        int status;
        std::string report;  // "-": none written
    };
    const Case cases[] = {
        {"cancelled", "", 1, nullptr, 2, "-"},
        {"dialog failed", "", 5, "Could not open the folder picker", 1,
         "the operating-system folder picker failed"},
    };
    for (const Case& k : cases) {
        WindowCase c;
        c.fake_zenity(k.answer, k.code);
        BackgroundProgram program(c.folder.path(), c.arguments({"--choose-folder"}),
                                  c.environment());
        if (k.box != nullptr) press(c.x, wait_for_window(c.x, k.box), "Return");
        EXPECT_EQ(program.wait(), k.status) << k.name << program.err();
        if (k.report == "-") {
            EXPECT_FALSE(fs::exists(c.report)) << k.name;
        } else {
            EXPECT_EQ(read_file(c.report), k.report) << k.name;
        }
    }
}

TEST(InstallerWindow, FolderPickerModeOffersAnotherPickAfterAFailedImport) {
    WindowCase c;
    c.fake_zenity((c.folder / "empty").string(), 0);
    fs::create_directories(c.folder / "empty");
    BackgroundProgram program(c.folder.path(), c.arguments({"--choose-folder"}), c.environment());
    const std::string box = wait_for_window(c.x, "The game files could not be imported");
    // A second pick, this time of the real copy.
    const fs::path picked = c.folder / "Harrowdeep";
    write_tree(picked, c.files);
    c.fake_zenity(picked.string(), 0);
    press(c.x, box, "Return");  // "Choose another folder"
    EXPECT_EQ(program.wait(), 0) << program.err();
    EXPECT_EQ(read_file(c.report), "ok");
    EXPECT_EQ(listing(read_tree(c.destination)), listing(sorted(c.files)));
    EXPECT_EQ(read_tree(c.destination), sorted(c.files));
}

TEST(InstallerWindow, GivingUpAfterAFailedPickExitsOne) {
    WindowCase c;
    c.fake_zenity((c.folder / "empty").string(), 0);
    fs::create_directories(c.folder / "empty");
    BackgroundProgram program(c.folder.path(), c.arguments({"--choose-folder"}), c.environment());
    press(c.x, wait_for_window(c.x, "The game files could not be imported"), "Escape");
    EXPECT_EQ(program.wait(), 1) << program.err();
    const std::string report = read_file(c.report);
    EXPECT_NE(report, "");
    EXPECT_NE(report, "ok");
}

// A display the installer's boxes cannot use: with the off-screen driver
// its window is no X11 window. The run ends with the reason instead of
// asking a dialog program or crashing in the X11 box.
TEST(InstallerWindow, ABoxThatCannotBeShownEndsTheRunWithItsReason) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string err_start;  // after the program's name
    };
    const Case cases[] = {
        {"first-run box",
         {"--manifest-url", unreachable},
         "the first-run choice could not be shown: the box has no X11 window"},
        {"another pick after a failed import",
         {"--choose-folder"},
         "the choice of another folder could not be shown: the box has no X11 window"},
    };
    for (const Case& k : cases) {
        WindowCase c;
        // Answers like a pressed button if anything asks it to show the box.
        c.fake_zenity((c.folder / "empty").string(), 0);
        fs::create_directories(c.folder / "empty");
        std::map<std::string, std::string> environment = c.environment();
        environment["SDL_VIDEODRIVER"] = "offscreen";
        BackgroundProgram program(c.folder.path(), c.arguments(k.arguments), environment);
        EXPECT_EQ(program.wait(), 1) << k.name << program.err();
        const std::string err = program.err();
        const std::string line = "QuarrionAssetInstaller: " + k.err_start;
        EXPECT_NE(err.find(line), std::string::npos) << k.name << ": " << err;
        EXPECT_EQ(err.find("AddressSanitizer"), std::string::npos) << k.name << ": " << err;
        EXPECT_NE(read_file(c.report), "") << k.name;
        EXPECT_FALSE(fs::exists(c.destination)) << k.name;
    }
}

TEST(InstallerWindow, AClientWithoutAssetsGetsThemFromTheFoundCopy) {
    WindowCase c;
    // The found copy holds the fixture tree as well, which the client's
    // frontend starts on once the files are installed.
    // The tree the fixture program wrote for these programs, copied: the
    // sanitised program takes seconds of both cores to write one.
    const fs::path fixture = c.folder.make_dir("fixture");
    const std::string tree = quarrion::testing::copy_fixture_tree(fixture);
    ASSERT_TRUE(tree.empty()) << tree;
    // The fixture's files take the place of the case's stand-ins of the same
    // name (its spade is a real model, not a few bytes). The two language
    // fonts the installer only takes with their retail digests stay out.
    for (auto& file : read_tree(fixture / "assets" / "original")) {
        if (file.first == "fonts/Gen_Shin_Gothic_Monospace_Bold.ttf" ||
            file.first == "fonts/NotoSansJP-SemiBold.ttf")
            continue;
        const auto same = std::find_if(c.files.begin(), c.files.end(),
                                       [&](const auto& kept) { return kept.first == file.first; });
        if (same != c.files.end())
            *same = std::move(file);
        else
            c.files.push_back(std::move(file));
    }
    write_tree(c.steam_game, c.files);
    // A client installation as the release lays it out, without the retail
    // tree; its installer finds no download server on this machine.
    const fs::path program = c.folder / "Quarrion client";
    fs::create_directories(program);
    fs::copy(bin_dir() / "shaders", program / "shaders", fs::copy_options::recursive);
    write_file(program / "assets" / "client" / "ui.txt", "packaged client file");
    write_file(program / "asset-manifest.json", manifest_json(c.files));
    write_file(program / "updater.json",
               R"({"manifest_url": "http://127.0.0.1:1/updates/stable.json"})");
    fs::copy_file(bin_dir() / "QuarrionClient", program / "QuarrionClient");
    fs::copy_file(bin_dir() / "QuarrionAssetInstaller", program / "QuarrionAssetInstaller");
    const fs::path script = c.folder / "close.txt";
    write_file(script, "150 quit\n");
    std::map<std::string, std::string> environment = c.environment();
    environment["QUARRION_INPUT_SCRIPT"] = script.string();
    environment["ALSOFT_DRIVERS"] = "null";
    // Leak-checked, as every other run of the client: the client and the
    // installer it starts keep the OpenGL driver loaded to their exit.
    environment["ASAN_OPTIONS"] = "detect_leaks=1";

    BackgroundProgram client(program / "QuarrionClient", c.folder.path(), {}, environment);
    press(c.x, wait_for_window(c.x, "Get the original game files"), "Return");
    press(c.x, wait_for_window(c.x, "Game files installed"), "Return");
    EXPECT_EQ(client.wait(), 0) << client.err();
    const fs::path installed = program / "assets" / "original";
    EXPECT_EQ(listing(read_tree(installed)), listing(sorted(c.files)));
    EXPECT_EQ(read_tree(installed), sorted(c.files));
}

}  // namespace
}  // namespace quarrion::installer::testing
