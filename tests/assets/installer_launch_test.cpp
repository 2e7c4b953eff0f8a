#include "assets/installer_launch.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarrion::assets;
using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

namespace {

// A stand-in installer: records its arguments one per line, then runs the
// given shell command (its exit).
fs::path write_stub_installer(const fs::path& path, const std::string& ending,
                              const fs::path& record) {
    write_file(path, "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                         record.native() + "'\n" + ending + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

void note_signal(int) {}

}  // namespace

TEST(InstallerLaunch, ExitStatusesBecomeOutcomes) {
    struct Case {
        const char* ending;
        AssetInstallerOutcome outcome;
        const char* error;
    };
    const Case cases[] = {
        {"exit 0", AssetInstallerOutcome::completed, ""},
        {"exit 2", AssetInstallerOutcome::cancelled, "asset import was cancelled"},
        {"exit 1", AssetInstallerOutcome::failed, "asset installer terminated unsuccessfully"},
        {"exit 3", AssetInstallerOutcome::failed, "asset installer terminated unsuccessfully"},
        {"exit 130", AssetInstallerOutcome::failed, "asset installer terminated unsuccessfully"},
        {"kill -KILL $$", AssetInstallerOutcome::failed,
         "asset installer terminated unsuccessfully"},
        {"kill -INT $$", AssetInstallerOutcome::failed,
         "asset installer terminated unsuccessfully"},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const fs::path installer =
            write_stub_installer(temp / "QuarrionAssetInstaller", c.ending, temp / "args");
        std::string error = "stale";
        EXPECT_EQ(
            run_asset_installer(installer, temp / "asset-manifest.json", temp / "dest", error),
            c.outcome)
            << c.ending;
        EXPECT_EQ(error, c.error) << c.ending;
        EXPECT_TRUE(fs::exists(temp / "args")) << c.ending;
    }
}

TEST(InstallerLaunch, ArgumentsWithBlanksArriveWhole) {
    TempDir temp;
    const fs::path installer = write_stub_installer(
        temp / "my games/Quarrion/QuarrionAssetInstaller", "exit 0", temp / "args");
    const fs::path manifest = temp / "my games/Quarrion/asset-manifest.json";
    const fs::path destination = temp / "my games/Quarrion/assets/original folder";
    std::string error;
    ASSERT_EQ(run_asset_installer(installer, manifest, destination, error),
              AssetInstallerOutcome::completed)
        << error;
    EXPECT_EQ(read_file(temp / "args"), installer.native() + "\n--manifest\n" + manifest.native() +
                                            "\n--destination\n" + destination.native() + "\n");
}

TEST(InstallerLaunch, MissingOrUnrunnableInstaller) {
    TempDir temp;
    const fs::path missing = temp / "QuarrionAssetInstaller";
    const fs::path folder = temp.make_dir("a-folder");
    const fs::path plain = temp.write("not-executable", "#!/bin/sh\nexit 0\n");
    ::chmod(plain.c_str(), 0644);
    struct Case {
        fs::path installer;
        std::string error;
    };
    // Even root cannot run a file without any execute bit.
    const Case cases[] = {
        {missing, "packaged asset installer is missing: " + missing.native()},
        {folder, "packaged asset installer is missing: " + folder.native()},
        {plain, "could not launch the asset installer: Permission denied"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(run_asset_installer(c.installer, "m.json", "dest", error),
                  AssetInstallerOutcome::failed);
        EXPECT_EQ(error, c.error);
    }
}

TEST(InstallerLaunch, SignalToTheClientDoesNotEndTheWait) {
    // Without SA_RESTART the wait is interrupted by the stub's signal; it must
    // be resumed, and the stub's exit status still counts.
    struct sigaction action {};
    struct sigaction old {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &old), 0);

    TempDir temp;
    const fs::path installer = write_stub_installer(temp / "QuarrionAssetInstaller",
                                                    "kill -USR1 $PPID\nexit 2", temp / "args");
    std::string error;
    EXPECT_EQ(run_asset_installer(installer, "m.json", "dest", error),
              AssetInstallerOutcome::cancelled);
    EXPECT_EQ(error, "asset import was cancelled");
    ::sigaction(SIGUSR1, &old, nullptr);
}

TEST(InstallerLaunch, ExplanationsFollowTheFirstMatchingPhrase) {
    const std::string hint = " Or choose \"Download game assets\" instead.";
    const std::string legacy =
        "Copy a Windows installation of Harrowdeep to this computer and select that folder.";
    const std::string no_files =
        "Harrowdeep on Steam is a Windows game: install it with Steam Play (Proton) or in a "
        "CrossOver/Wine bottle, "
        "or copy the Windows game folder to this computer, then select the folder that contains "
        "zhq.exe.";
    const std::string changed =
        "Some original game files are missing or changed (for example by a mod). In Steam, "
        "right-click Harrowdeep > "
        "Properties > Installed Files > \"Verify integrity of game files\", then try again.";
    const std::string copying =
        "A game file changed while it was being copied, or it was modified. In Steam, right-click "
        "Harrowdeep > "
        "Properties > Installed Files > \"Verify integrity of game files\", then try again.";
    const std::string cannot_write =
        "Quarrion could not write its copy of the game files. Close Quarrion if it is running, "
        "make sure the drive "
        "has about 1 GB free and that the Quarrion folder is not read-only, then try again.";
    const std::string own_folder =
        "Install Quarrion into its own folder (for example <Harrowdeep>\\Quarrion).";
    const std::string damaged = "The Quarrion installation is damaged. Reinstall Quarrion.";

    struct Case {
        std::string text;
        std::string advice;  // "" for none
        bool takes_hint;
    };
    const Case cases[] = {
        {"folder is a legacy macOS bundle with wrong SHA-256", legacy, true},
        {"no Harrowdeep game files were found in /x", no_files, true},
        {"/x is not a matching Harrowdeep copy: required asset has the wrong SHA-256: /x/a",
         changed, true},
        {"/x is not a matching Harrowdeep copy: required asset is missing or redirected: /x/a",
         changed, true},
        {"/x is not a matching Harrowdeep copy: required asset has the wrong size: /x/a", changed,
         true},
        {"/x is not a matching Harrowdeep copy", no_files, true},
        {"source asset does not match the required retail version: /x", copying, true},
        {"required asset has the wrong SHA-256: /x", copying, true},
        {"cannot create asset staging directory: No space left on device", cannot_write, false},
        {"cannot open asset copy pair: /a -> /b", cannot_write, false},
        {"cannot activate the verified asset tree: x", cannot_write, false},
        {"cannot preserve the previous asset tree: x", cannot_write, false},
        {"failed while copying asset: /a", cannot_write, false},
        {"failed while flushing copied asset: /a", cannot_write, false},
        {"cannot copy steam_api.dll", cannot_write, false},
        {"/opt/q/assets is not writable and no user data folder is known", cannot_write, false},
        {"the asset destination cannot contain the Harrowdeep folder it imports from: /g",
         own_folder, false},
        {"asset manifest has an unsupported or malformed schema", damaged, false},
        {"something else entirely", "", false},
        {"", "", false},
        {"Cannot Create (case matters)", "", false},
    };
    for (const Case& c : cases) {
        for (const bool offer : {false, true}) {
            std::string expected = c.text;
            if (!c.advice.empty())
                expected += "\n\n" + c.advice + (offer && c.takes_hint ? hint : "");
            EXPECT_EQ(explain_asset_install_error(c.text, offer), expected)
                << c.text << " offer=" << offer;
        }
    }
}
