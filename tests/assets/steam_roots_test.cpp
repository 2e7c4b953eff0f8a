/*
 * Runs the Steam folder search on made-up environments and on small folder trees in temporary
 * directories. Most tests fill a SteamSearchEnvironment by hand, pass it to steam_root_candidates
 * and compare the whole list, so order matters as much as content. The helpers behind that list
 * are also called directly: the duplicate filter, the bottle scan and the appenders for prefixes
 * and standard layouts. Separate tables cover Wine drive path mapping, application bundle
 * detection and reading the environment variables.
 */
#include "assets/steam_roots.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarrion::assets;
using quarrion::testing::ScopedEnv;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

namespace {

using Paths = std::vector<fs::path>;

// Leaving out xdg gives an environment with no XDG folder, and std::nullopt as home gives one with
// no home, so both absences can be tested independently.
SteamSearchEnvironment linux_environment(std::optional<fs::path> home,
                                         std::optional<fs::path> xdg = {}) {
    SteamSearchEnvironment environment;
    environment.platform = SteamSearchPlatform::linux;
    environment.home = std::move(home);
    environment.xdg_data_home = std::move(xdg);
    return environment;
}

// The order is part of the expectation, because callers compare this list element by element. The
// plain Wine prefix comes last, with its x86 folder before the other one.
Paths fixed_linux_candidates(const fs::path& h) {
    return {h / ".local/share/Steam",
            h / ".steam/steam",
            h / ".steam/root",
            h / ".var/app/com.valvesoftware.Steam/.local/share/Steam",
            h / ".var/app/com.valvesoftware.Steam/data/Steam",
            h / "snap/steam/common/.local/share/Steam",
            h / ".wine/drive_c/Program Files (x86)/Steam",
            h / ".wine/drive_c/Program Files/Steam"};
}

}  // namespace

// Builds a home with one real bottle, one linked bottle and two entries that must be skipped, then
// checks the fixed part of the list exactly and the bottle part without regard to order.
TEST(SteamRoots, LinuxHomeGivesEightFixedCandidatesThenBottles) {
    TempDir temp;
    const fs::path home = temp / "home/u";
    fs::create_directories(home / ".local/share/bottles/bottles/Gaming");
    // A regular file among the bottles must add no candidate.
    write_file(home / ".local/share/bottles/bottles/readme.txt", "not a bottle");
    fs::create_directories(temp / "elsewhere/Linked");
    // A link to a directory counts as a bottle, and its candidates keep the link's own path rather
    // than that of the target under elsewhere.
    fs::create_directory_symlink(temp / "elsewhere/Linked",
                                 home / ".local/share/bottles/bottles/Linked");
    // The target is never created, so this dangling link must be skipped without stopping the
    // scan.
    fs::create_directory_symlink(temp / "missing", home / ".local/share/bottles/bottles/Broken");

    const Paths candidates = steam_root_candidates(linux_environment(home));
    Paths expected = fixed_linux_candidates(home);
    // Two usable bottles with two Program Files folders each give 4, so 12 in total with the fixed
    // 8. This has to be an ASSERT: with a shorter list, begin() + 8 below would run past the end.
    ASSERT_EQ(candidates.size(), expected.size() + 4);
    EXPECT_EQ(Paths(candidates.begin(), candidates.begin() + 8), expected);
    // Bottles come in listing order; compare them as a set of pairs.
    Paths bottles(candidates.begin() + 8, candidates.end());
    // Directory listing order is unspecified, so both sides are sorted before they are compared.
    std::sort(bottles.begin(), bottles.end());
    const fs::path b = home / ".local/share/bottles/bottles";
    Paths expected_bottles{
        b / "Gaming/drive_c/Program Files (x86)/Steam", b / "Gaming/drive_c/Program Files/Steam",
        b / "Linked/drive_c/Program Files (x86)/Steam", b / "Linked/drive_c/Program Files/Steam"};
    std::sort(expected_bottles.begin(), expected_bottles.end());
    EXPECT_EQ(bottles, expected_bottles);
}

// Each row holds a complete environment and the exact list it must give. The homes are invented
// paths, so no bottles are expected after the fixed candidates.
TEST(SteamRoots, CandidateListsPerEnvironment) {
    struct Case {
        const char* name;
        SteamSearchEnvironment environment;
        Paths expected;
    };
    const fs::path h = "/home/u";
    const Paths fixed = fixed_linux_candidates(h);
    // The XDG candidate is the same folder as the first home one, which drops out.
    const Paths with_xdg = fixed;
    // A relative XDG folder of data gives data/Steam, which matches none of the home candidates.
    // The result is therefore nine entries with the relative one in front.
    Paths relative_first = {"data/Steam"};
    for (const fs::path& p : fixed_linux_candidates(h))
        relative_first.push_back(p);

    SteamSearchEnvironment windows;
    windows.platform = SteamSearchPlatform::windows;
    // Set to show that the Windows search takes nothing from home: no expected entry starts with
    // this path.
    windows.home = "/ignored";
    windows.listed_steam_roots = {"D:/Steam", "d:/steam/"};  // one key: the second is dropped
    windows.program_folders = {"C:/Program Files (x86)", "C:/Program Files"};
    SteamSearchEnvironment macos;
    macos.platform = SteamSearchPlatform::macos;
    macos.home = "/Users/u-nonexistent";
    SteamSearchEnvironment macos_without_home;
    macos_without_home.platform = SteamSearchPlatform::macos;
    // An XDG folder alone must give nothing on macOS, whereas the Linux row with only /x yields
    // /x/Steam.
    macos_without_home.xdg_data_home = "/data";
    SteamSearchEnvironment unknown;
    // The cast makes a platform value the search has no candidates for. It must return an empty
    // list even though a home is present.
    unknown.platform = static_cast<SteamSearchPlatform>(9);
    unknown.home = h;

    const Case cases[] = {
        {"xdg with trailing slash wins over the same home folder",
         linux_environment(h, "/home/u/.local/share/"), with_xdg},
        {"relative xdg stays relative", linux_environment(h, "data"), relative_first},
        {"no home, no xdg", linux_environment(std::nullopt), {}},
        {"xdg alone", linux_environment(std::nullopt, "/x"), {"/x/Steam"}},
        {"windows",
         windows,
         {"D:/Steam", "C:/Program Files (x86)/Steam", "C:/Program Files/Steam"}},
        {"macos",
         macos,
         {"/Users/u-nonexistent/Library/Application Support/Steam",
          "/Users/u-nonexistent/.wine/drive_c/Program Files (x86)/Steam",
          "/Users/u-nonexistent/.wine/drive_c/Program Files/Steam"}},
        {"macos without home", macos_without_home, {}},
        {"unknown platform", unknown, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(steam_root_candidates(c.environment), c.expected) << c.name;
}

// Each product folder holds exactly one bottle, so listing order cannot vary and the list can be
// compared directly. The bottles come before the plain .wine prefix here, while on Linux they
// follow it.
TEST(SteamRoots, MacosBottlesOfCrossOverAndWhisky) {
    TempDir temp;
    const fs::path home = temp / "Users/u";
    fs::create_directories(home / "Library/Application Support/CrossOver/Bottles/Steam");
    fs::create_directories(home / "Library/Containers/com.isaacmarovitz.Whisky/Bottles/Games");
    SteamSearchEnvironment macos;
    macos.platform = SteamSearchPlatform::macos;
    macos.home = home;
    const Paths candidates = steam_root_candidates(macos);
    const fs::path crossover = home / "Library/Application Support/CrossOver/Bottles/Steam";
    const fs::path whisky = home / "Library/Containers/com.isaacmarovitz.Whisky/Bottles/Games";
    EXPECT_EQ(candidates, (Paths{home / "Library/Application Support/Steam",
                                 crossover / "drive_c/Program Files (x86)/Steam",
                                 crossover / "drive_c/Program Files/Steam",
                                 whisky / "drive_c/Program Files (x86)/Steam",
                                 whisky / "drive_c/Program Files/Steam",
                                 home / ".wine/drive_c/Program Files (x86)/Steam",
                                 home / ".wine/drive_c/Program Files/Steam"}));
}

// The duplicate key is built from the text of the path alone. Letter case, a trailing slash,
// single dots and doubled slashes are ignored, but links are not resolved. The first spelling
// added is the one kept.
TEST(SteamRoots, SymlinkedSteamFoldersStayTwoButCaseVariantsAreOne) {
    Paths list;
    detail::push_unique(list, "/home/u/.local/share/Steam");
    detail::push_unique(list,
                        "/home/u/.steam/steam");  // a link to the first on disk: still its own key
    detail::push_unique(list, "/HOME/u/.local/share/steam/");
    // Dropping the dot and the doubled slash leaves /home/u/.steam/steam, which is already in the
    // list.
    detail::push_unique(list, "/home/u/./.steam//steam");
    // An empty path must not become an entry.
    detail::push_unique(list, fs::path());
    EXPECT_EQ(list, (Paths{"/home/u/.local/share/Steam", "/home/u/.steam/steam"}));
}

// With 70 bottles only 64 are read, and each gives two candidates, hence 128. Which 64 are read
// depends on listing order, so only the count is checked.
TEST(SteamRoots, BottlesFolderIsReadForAtMost64Entries) {
    TempDir temp;
    for (int i = 0; i < 70; ++i)
        fs::create_directories(temp / "bottles" / std::string("b").append(std::to_string(i)));
    Paths list;
    detail::append_bottle_steam_roots(list, temp / "bottles");
    EXPECT_EQ(list.size(), 128u);

    // A missing folder and a regular file in place of a folder must both leave the list unchanged
    // and must not throw.
    Paths none;
    detail::append_bottle_steam_roots(none, temp / "missing");
    write_file(temp / "a-file", "");
    detail::append_bottle_steam_roots(none, temp / "a-file");
    EXPECT_TRUE(none.empty());
}

// Checks how a drive path written inside Wine becomes a host path, given a location in or at the
// prefix. An empty optional means the text or the location could not be used.
TEST(SteamRoots, WineDrivePathsMapIntoThePrefix) {
    TempDir temp;
    // These two folders differ only in having a drive_c child. That is what lets a location
    // without a drive_c component of its own be accepted as a prefix.
    fs::create_directories(temp / "prefix/drive_c");
    fs::create_directories(temp / "not-a-prefix");
    const fs::path location = "/home/u/.wine/drive_c/Program Files (x86)/Steam";
    struct Case {
        fs::path location;
        std::string text;
        std::optional<fs::path> expected;
    };
    // Drive C maps to drive_c and other letters to dosdevices under a lower-case letter, so
    // d:/Games//Lib/./ ends in dosdevices/d:/Games/Lib. Text is refused when it contains a parent
    // step, lacks a separator after the colon or does not start with a letter. The drive_c
    // component of the location is matched in any case, and the prefix is whatever precedes it.
    const Case cases[] = {
        {location, "C:\\Program Files (x86)\\Steam",
         "/home/u/.wine/drive_c/Program Files (x86)/Steam"},
        {location, "D:\\SteamLibrary", "/home/u/.wine/dosdevices/d:/SteamLibrary"},
        {location, "d:/Games//Lib/./", "/home/u/.wine/dosdevices/d:/Games/Lib"},
        {location, "C:\\", "/home/u/.wine/drive_c"},
        {location, "C:\\a\\..\\b", std::nullopt},
        {location, "C:", std::nullopt},
        {location, "C:x", std::nullopt},
        {location, "1:\\x", std::nullopt},
        {location, "", std::nullopt},
        {"/home/u/.wine/Drive_C/users", "E:/x", "/home/u/.wine/dosdevices/e:/x"},
        {"/p/drive_c/q/drive_c/r", "C:/x", "/p/drive_c/x"},  // only the first drive_c counts
        {"drive_c/x", "C:/x", std::nullopt},                 // empty prefix
        {temp / "prefix", "C:/Games", temp / "prefix/drive_c/Games"},
        {temp / "not-a-prefix", "C:/Games", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(map_wine_drive_path(c.location, c.text), c.expected)
            << c.location << " " << c.text;
}

// A path counts when one of its components ends in .app, in any letter case, with something before
// the dot. A bare .app fails for lack of a name, and Game.application fails because the extension
// must match in full.
TEST(SteamRoots, LegacyMacosBundles) {
    struct Case {
        const char* path;
        bool bundle;
    };
    const Case cases[] = {
        {"/Applications/Game.APP/Contents", true},
        {"/Applications/Game.app", true},
        {"/Applications/.app/Contents", false},
        {"/Applications/Game.application", false},
        {"/games/harrowdeep", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::contains_legacy_macos_bundle(c.path), c.bundle) << c.path;
}

// Both appenders write to one list, which shows that they add after existing entries instead of
// replacing them. The test creates neither /g nor /w.
TEST(SteamRoots, StandardLayoutsAndPrefixRoots) {
    Paths list;
    detail::append_standard_layouts(list, "/g");
    detail::append_wine_prefix_steam_roots(list, "/w");
    EXPECT_EQ(list, (Paths{"/g", "/g/src", "/g/client/src", "/w/drive_c/Program Files (x86)/Steam",
                           "/w/drive_c/Program Files/Steam"}));
}

// Reads the real process environment, with each row supplying HOME and XDG_DATA_HOME. A relative
// XDG value must come through unchanged, and a null home must give no home.
TEST(SteamRoots, CurrentEnvironmentReadsHomeAndXdg) {
    struct Case {
        const char* home;
        const char* xdg;
        std::optional<fs::path> expected_home;
        std::optional<fs::path> expected_xdg;
    };
    const Case cases[] = {
        {"/fake/home", "/fake/data", "/fake/home", "/fake/data"},
        {"/fake/home", "", "/fake/home", std::nullopt},  // empty counts as unset
        {nullptr, "rel/data", std::nullopt, "rel/data"},
    };
    for (const Case& c : cases) {
        // Both guards are named objects so that they live to the end of the iteration. Unnamed
        // temporaries would be destroyed before the environment is read.
        ScopedEnv home("HOME", c.home);
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        const SteamSearchEnvironment environment = current_steam_search_environment();
        // This expectation ties the test to Linux builds.
        EXPECT_EQ(environment.platform, SteamSearchPlatform::linux);
        EXPECT_EQ(environment.home, c.expected_home);
        EXPECT_EQ(environment.xdg_data_home, c.expected_xdg);
        EXPECT_TRUE(environment.program_folders.empty());
        EXPECT_TRUE(environment.listed_steam_roots.empty());
    }
}
