#include "assets/retail_detection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_install.h"
#include "assets/retail_game.h"
#include "tests/assets/asset_tree_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/steam/steam_file_fixtures.h"

namespace {

namespace fs = std::filesystem;
using namespace quarrion::assets;
using quarrion::assets::testing::entry_for;
using quarrion::testing::ScopedEnv;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;
using quarrion::updater::testing::app_manifest_acf;
using quarrion::updater::testing::library_folders_vdf;
using Paths = std::vector<fs::path>;

constexpr std::size_t retail_file_count = 50;

std::string retail_content(std::size_t i) {
    return "retail file " + std::to_string(i * 7);
}

std::string retail_path(std::size_t i) {
    return (i % 2 ? "maps/map" : "sounds/sound") + std::to_string(i) + ".bin";
}

// The manifest of a small fake retail tree of 50 files.
const AssetManifest& retail_manifest() {
    static const AssetManifest manifest = [] {
        AssetManifest m;
        for (std::size_t i = 0; i < retail_file_count; ++i) {
            m.files.push_back(entry_for(retail_path(i), retail_content(i)));
            m.total_bytes += m.files.back().size;
        }
        return m;
    }();
    return manifest;
}

// Writes the first `present` retail files below folder; with `corrupt_last`
// the last of them gets the wrong size.
void write_retail(const fs::path& folder, std::size_t present = retail_file_count,
                  bool corrupt_last = false) {
    fs::create_directories(folder);
    for (std::size_t i = 0; i < present; ++i) {
        std::string content = retail_content(i);
        if (corrupt_last && i + 1 == present) content += "!";
        write_file(folder / retail_path(i), content);
    }
}

std::string quick_error(const fs::path& root) {
    return verify_asset_tree(fs::weakly_canonical(root), retail_manifest(),
                             AssetVerificationDepth::quick)
        .error;
}

std::string game_manifest() {
    return app_manifest_acf(retail_game::steam_app_id, "Harrowdeep Forgewright");
}

SteamSearchEnvironment linux_home(const fs::path& home, std::optional<fs::path> xdg = {}) {
    SteamSearchEnvironment environment;
    environment.platform = SteamSearchPlatform::linux;
    environment.home = home;
    environment.xdg_data_home = std::move(xdg);
    return environment;
}

TEST(RetailDetection, PathHelpers) {
    struct Case {
        fs::path path;
        fs::path without_separator;
        std::string last_lower;
    };
    const Case cases[] = {
        {"/a/b/", "/a/b", "b"},
        {"/a/./b", "/a/b", "b"},
        {"/", "/", ""},
        {"", "", ""},
        {"/x/SteamApps//", "/x/SteamApps", "steamapps"},
        {"rel/Bottles", "rel/Bottles", "bottles"},
        {"/a/b/../Common", "/a/Common", "common"},
        {"/g/\xC3\x84"
         "Dir",
         "/g/\xC3\x84"
         "Dir",
         "\xC3\x84"
         "dir"},  // only ASCII is lowered
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::without_trailing_separator(c.path), c.without_separator) << c.path;
        EXPECT_EQ(detail::last_component_lower(c.path), c.last_lower) << c.path;
    }
}

TEST(RetailDetection, GameDirectoriesOfASteamRoot) {
    struct Case {
        std::string name;
        std::vector<std::string> folders;  // created below the temp folder
        std::vector<std::pair<std::string, std::string>> files;
        std::string root;
        std::vector<std::string> expected;
    };
    const std::string manifest_file =
        "steamapps/appmanifest_" + std::to_string(retail_game::steam_app_id) + ".acf";
    const std::string manifest_text = game_manifest();
    const Case cases[] = {
        {"missing root", {}, {}, "nowhere", {}},
        {"conventional names in order",
         {"S/steamapps/common/Harrowdeep Forgewright", "S/steamapps/common/harrowdeep",
          "S/steamapps/common/Other"},
         {},
         "S",
         {"S/steamapps/common/harrowdeep", "S/steamapps/common/Harrowdeep Forgewright"}},
        {"names differing in case give one entry",
         {"S/steamapps/common/harrowdeep", "S/steamapps/common/Harrowdeep"},
         {},
         "S/",
         {"S/steamapps/common/harrowdeep"}},
        {"the app manifest names the folder",
         {"S/steamapps/common/Harrowdeep Forgewright", "S/steamapps/common/harrowdeep"},
         {{"S/" + manifest_file, manifest_text}},
         "S",
         {"S/steamapps/common/Harrowdeep Forgewright"}},
        {"a manifest naming a missing folder stops the conventional names",
         {"S/steamapps/common/harrowdeep"},
         {{"S/" + manifest_file, manifest_text}},
         "S",
         {}},
        {"an unusable manifest falls back to the names",
         {"S/steamapps/common/harrowdeep"},
         {{"S/" + manifest_file, "AppState { installdir ../x }"}},
         "S",
         {"S/steamapps/common/harrowdeep"}},
        {"a library on another drive, from both library files",
         {"S/steamapps/common", "Lib1/steamapps/common/harrowdeep",
          "Lib2/steamapps/common/Harrowdeep Forgewright"},
         {{"S/steamapps/libraryfolders.vdf", "libraryfolders { 0 { path @/Lib1 } 1 { path rel } }"},
          {"S/config/libraryfolders.vdf", "libraryfolders { 0 @/Lib2 1 @/Lib1/ }"},
          {"Lib2/" + manifest_file, manifest_text}},
         "S",
         {"Lib1/steamapps/common/harrowdeep", "Lib2/steamapps/common/Harrowdeep Forgewright"}},
        {"a broken library file is skipped",
         {"S/steamapps/common/harrowdeep"},
         {{"S/steamapps/libraryfolders.vdf", "libraryfolders {"}},
         "S",
         {"S/steamapps/common/harrowdeep"}},
        {"Windows drive paths of a Wine prefix",
         {"P/drive_c/Program Files (x86)/Steam/steamapps",
          "P/drive_c/Games/steamapps/common/harrowdeep",
          "P/dosdevices/d:/Lib/steamapps/common/Harrowdeep"},
         {{"P/drive_c/Program Files (x86)/Steam/steamapps/libraryfolders.vdf",
           library_folders_vdf({{"C:\\\\Program Files (x86)\\\\Steam", {}},
                                {"C:\\\\Games", {}},
                                {"D:\\\\Lib", {}}})}},
         "P/drive_c/Program Files (x86)/Steam",
         {"P/drive_c/Games/steamapps/common/harrowdeep",
          "P/dosdevices/d:/Lib/steamapps/common/Harrowdeep"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string base = temp.path().native();
        auto expand = [&](std::string text) {
            for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@'))
                text.replace(at, 1, base);
            return text;
        };
        for (const std::string& folder : c.folders)
            fs::create_directories(temp / folder);
        for (const auto& [file, text] : c.files)
            write_file(temp / file, expand(text));
        Paths expected;
        for (const std::string& folder : c.expected)
            expected.push_back(temp / folder);
        EXPECT_EQ(steam_game_directories(temp / c.root), expected);
    }
}

TEST(RetailDetection, TheSourceIsTheFolderThatHoldsTheFiles) {
    struct Case {
        std::string retail_at;  // below the game folder
        std::string expected;
    };
    const Case cases[] = {{"", "game"}, {"src", "game/src"}, {"client/src", "game/client/src"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        TempDir temp;
        write_retail(temp / "game" / c.retail_at);
        std::string error = "stale";
        const auto source = find_asset_source(temp / "game", retail_manifest(), error);
        ASSERT_TRUE(source.has_value()) << error;
        EXPECT_EQ(error, "");
        EXPECT_EQ(*source, fs::canonical(temp / c.expected));
    }
}

TEST(RetailDetection, EveryChosenFolderLeadsToTheSameSource) {
    TempDir temp;
    // A native Steam root with a second library, a Wine prefix, a bottles
    // folder and a loose copy, each holding a copy of the game.
    const fs::path steam = temp / "Steam";
    write_retail(steam / "steamapps/common/Harrowdeep");
    const fs::path library = temp / "Library";
    write_retail(library / "steamapps/common/harrowdeep/src");
    write_file(steam / "steamapps/libraryfolders.vdf",
               library_folders_vdf({{steam.native(), {}}, {library.native(), {}}}));
    const fs::path prefix = temp / "prefix";
    write_retail(prefix /
                 "drive_c/Program Files (x86)/Steam/steamapps/common/Harrowdeep Forgewright");
    const fs::path bottles = temp / "Bottles";
    write_retail(bottles / "b1/drive_c/Program Files/Steam/steamapps/common/harrowdeep");
    write_retail(temp / "loose/Harrowdeep Forgewright/client/src");

    struct Case {
        fs::path chosen;
        fs::path source;
    };
    const Case cases[] = {
        {steam / "steamapps/common/Harrowdeep", steam / "steamapps/common/Harrowdeep"},
        {steam, steam / "steamapps/common/Harrowdeep"},
        {steam / "steamapps", steam / "steamapps/common/Harrowdeep"},
        {steam / "steamapps/common/", steam / "steamapps/common/Harrowdeep"},
        {temp.path(), steam / "steamapps/common/Harrowdeep"},  // holds a folder named Steam
        {library, library / "steamapps/common/harrowdeep/src"},
        {library / "steamapps/common", library / "steamapps/common/harrowdeep/src"},
        {prefix,
         prefix / "drive_c/Program Files (x86)/Steam/steamapps/common/Harrowdeep Forgewright"},
        {prefix / "drive_c",
         prefix / "drive_c/Program Files (x86)/Steam/steamapps/common/Harrowdeep Forgewright"},
        {bottles, bottles / "b1/drive_c/Program Files/Steam/steamapps/common/harrowdeep"},
        {temp / "loose", temp / "loose/Harrowdeep Forgewright/client/src"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.native());
        std::string error;
        const auto source = find_asset_source(c.chosen, retail_manifest(), error);
        ASSERT_TRUE(source.has_value()) << error;
        EXPECT_EQ(*source, fs::canonical(c.source));
    }
}

TEST(RetailDetection, ChosenFolderEntriesAreScannedByName) {
    struct Case {
        std::string entry;
        bool link;
        bool found;
    };
    const Case cases[] = {
        {"Zhq Files", false, true},
        {"My-Harrowdeep copy", false, true},
        {"HARROWDEEP_backup", false, true},
        {"the zhq files", false, false},   // "zhq" must begin the key
        {"zhq-link", true, false},         // a link to a folder does not count
        {"Harrowdeep.app", false, false},  // a macOS bundle is never looked into
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        TempDir temp;
        const fs::path chosen = temp / "downloads";
        fs::create_directories(chosen);
        if (c.link) {
            write_retail(temp / "elsewhere");
            fs::create_directory_symlink(temp / "elsewhere", chosen / c.entry);
        } else {
            write_retail(chosen / c.entry);
        }
        std::string error;
        const auto source = find_asset_source(chosen, retail_manifest(), error);
        EXPECT_EQ(source.has_value(), c.found) << error;
        if (!c.found) {
            EXPECT_EQ(error, "no Harrowdeep game files were found in " + chosen.native());
        }
    }
}

TEST(RetailDetection, OnlyTheFirstSixtyFourEntriesAreScanned) {
    TempDir temp;
    const fs::path chosen = temp / "many";
    for (int i = 0; i < 100; ++i)
        fs::create_directories(chosen / ("zhq-" + std::to_string(i)));
    Paths listing;
    for (const fs::directory_entry& entry : fs::directory_iterator(chosen))
        listing.push_back(entry.path());
    ASSERT_EQ(listing.size(), 100u);

    write_retail(listing[64]);  // the 65th entry in listing order
    std::string error;
    EXPECT_FALSE(find_asset_source(chosen, retail_manifest(), error).has_value());
    EXPECT_EQ(error, "no Harrowdeep game files were found in " + chosen.native());

    write_retail(listing[63]);
    const auto source = find_asset_source(chosen, retail_manifest(), error);
    ASSERT_TRUE(source.has_value()) << error;
    EXPECT_EQ(*source, fs::canonical(listing[63]));
}

TEST(RetailDetection, FailureNamesTheMostCompleteLayout) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::size_t>> trees;  // folder below F, files present
        std::string best;                                        // below F
        std::string tail;
    };
    const Case cases[] = {
        {"three layouts, ties keep the earlier",
         {{"", 10}, {"src", 40}, {"client/src", 40}},
         "src",
         " (40 of 50 required files present; 2 other layouts checked)"},
        {"a single layout", {{"", 5}}, "", " (5 of 50 required files present)"},
        {"two layouts",
         {{"", 5}, {"src", 3}},
         "",
         " (5 of 50 required files present; 1 other layout checked)"},
        // F itself is checked too; F/src does not exist and is not.
        {"all files present, one of the wrong size",
         {{"client/src", 50}},
         "client/src",
         " (50 of 50 required files present; 1 other layout checked)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path chosen = temp / "F";
        for (const auto& [folder, present] : c.trees)
            write_retail(chosen / folder, present, present == retail_file_count);
        const fs::path best = c.best.empty() ? chosen : chosen / c.best;
        std::string error;
        EXPECT_FALSE(find_asset_source(chosen, retail_manifest(), error).has_value());
        EXPECT_EQ(error, best.native() +
                             " is not a matching Harrowdeep Forgewright installation: " +
                             quick_error(best) + c.tail);
    }
}

TEST(RetailDetection, LayoutsReachingOneFolderAreCheckedOnce) {
    TempDir temp;
    const fs::path chosen = temp / "F";
    write_retail(chosen, 1);
    write_retail(chosen / "client/src", 2);
    fs::create_directory_symlink(chosen / "client/src", chosen / "src");
    std::string error;
    EXPECT_FALSE(find_asset_source(chosen, retail_manifest(), error).has_value());
    // src comes first in the list and is named as listed, not as resolved.
    EXPECT_EQ(error, (chosen / "src").native() +
                         " is not a matching Harrowdeep Forgewright installation: " +
                         quick_error(chosen / "client/src") +
                         " (2 of 50 required files present; 1 other layout checked)");
}

TEST(RetailDetection, FoldersWithoutRetailFiles) {
    TempDir temp;
    fs::create_directories(temp / "empty/src");
    write_file(temp / "a-file", "x");
    for (const fs::path& chosen : {temp / "empty", temp / "missing", temp / "a-file"}) {
        std::string error;
        EXPECT_FALSE(find_asset_source(chosen, retail_manifest(), error).has_value());
        EXPECT_EQ(error, "no Harrowdeep game files were found in " + chosen.native());
    }
}

TEST(RetailDetection, LegacyMacBundlesAreRefusedAtOnce) {
    const std::string message =
        "legacy macOS .app assets are intentionally unsupported; select a Windows Harrowdeep "
        "Forgewright installation copied to this Mac";
    for (const fs::path& chosen :
         {fs::path("/Applications/Game.APP/Contents"), fs::path("/nonexistent/Harrowdeep.app"),
          fs::path("relative/x.App/y")}) {
        std::string error;
        EXPECT_FALSE(find_asset_source(chosen, retail_manifest(), error).has_value());
        EXPECT_EQ(error, message);
    }
    TempDir temp;
    write_retail(temp / ".app");  // a folder named .app has no extension
    std::string error;
    EXPECT_TRUE(find_asset_source(temp / ".app", retail_manifest(), error).has_value()) << error;
}

TEST(RetailDetection, DetectsTheGameThroughEverySupportedLayout) {
    struct Case {
        std::string name;
        std::string steam_root;  // below the home folder
        bool use_xdg;
    };
    const Case cases[] = {
        {"native", ".local/share/Steam", false},
        {"native via ~/.steam/steam", ".steam/steam", false},
        {"native via ~/.steam/root", ".steam/root", false},
        {"XDG data folder", "xdg/Steam", true},
        {"Flatpak", ".var/app/com.valvesoftware.Steam/.local/share/Steam", false},
        {"Flatpak data", ".var/app/com.valvesoftware.Steam/data/Steam", false},
        {"Snap", "snap/steam/common/.local/share/Steam", false},
        {"Wine", ".wine/drive_c/Program Files (x86)/Steam", false},
        {"Wine 64-bit folder", ".wine/drive_c/Program Files/Steam", false},
        {"Bottles", ".local/share/bottles/bottles/Gaming/drive_c/Program Files (x86)/Steam", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path home = temp / "home";
        const fs::path root = home / c.steam_root;
        const fs::path game = root / "steamapps/common/Harrowdeep Forgewright";
        write_file(
            root / ("steamapps/appmanifest_" + std::to_string(retail_game::steam_app_id) + ".acf"),
            game_manifest());
        write_retail(game / "src");
        const SteamSearchEnvironment environment =
            linux_home(home, c.use_xdg ? std::optional<fs::path>(home / "xdg") : std::nullopt);

        const DetectedAssetSource found = detect_asset_source(retail_manifest(), environment);
        EXPECT_EQ(found.game_directory, game);
        EXPECT_EQ(found.source, fs::canonical(game / "src"));
        EXPECT_EQ(found.error, "");
    }
}

TEST(RetailDetection, DetectsALibraryOnAWineDrive) {
    TempDir temp;
    const fs::path home = temp / "home";
    const fs::path root = home / ".wine/drive_c/Program Files (x86)/Steam";
    write_file(root / "steamapps/libraryfolders.vdf",
               library_folders_vdf({{"C:\\\\Program Files (x86)\\\\Steam", {}},
                                    {"D:\\\\SteamLibrary", {retail_game::steam_app_id}}}));
    const fs::path game = home / ".wine/dosdevices/d:/SteamLibrary/steamapps/common/harrowdeep";
    write_retail(game);
    const DetectedAssetSource found = detect_asset_source(retail_manifest(), linux_home(home));
    EXPECT_EQ(found.game_directory, game);
    EXPECT_EQ(found.source, fs::canonical(game));
}

TEST(RetailDetection, DetectionReportsTheFirstTellingFailure) {
    TempDir temp;
    const fs::path home = temp / "home";
    const fs::path common = home / ".local/share/Steam/steamapps/common";
    fs::create_directories(common / "harrowdeep");        // no retail file at all
    write_retail(common / "Harrowdeep Forgewright", 49);  // one file short
    const fs::path later = home / ".steam/root/steamapps/common/harrowdeep";
    write_retail(later, 30);  // also failing, but found later

    const DetectedAssetSource found = detect_asset_source(retail_manifest(), linux_home(home));
    EXPECT_EQ(found.game_directory, common / "Harrowdeep Forgewright");
    EXPECT_EQ(found.source, std::nullopt);
    std::string expected;
    find_asset_source(common / "Harrowdeep Forgewright", retail_manifest(), expected);
    EXPECT_EQ(found.error, expected);
    EXPECT_NE(found.error.find("is not a matching Harrowdeep Forgewright installation"),
              std::string::npos);

    // A game folder that passes later still wins.
    write_retail(later);
    const DetectedAssetSource passing = detect_asset_source(retail_manifest(), linux_home(home));
    EXPECT_EQ(passing.game_directory, later);
    EXPECT_EQ(passing.source, fs::canonical(later));
    EXPECT_EQ(passing.error, "");
}

TEST(RetailDetection, DetectionWithoutRetailFilesReportsNothing) {
    TempDir temp;
    const fs::path home = temp / "home";
    for (const bool with_empty_game : {false, true}) {
        if (with_empty_game)
            fs::create_directories(home / ".local/share/Steam/steamapps/common/harrowdeep");
        const DetectedAssetSource found = detect_asset_source(retail_manifest(), linux_home(home));
        EXPECT_EQ(found.game_directory, std::nullopt);
        EXPECT_EQ(found.source, std::nullopt);
        EXPECT_EQ(found.error, "");
    }
    SteamSearchEnvironment homeless;
    EXPECT_EQ(detect_asset_source(retail_manifest(), homeless).game_directory, std::nullopt);
}

TEST(RetailDetection, DefaultFolderForThePicker) {
    TempDir temp;
    const fs::path home = temp / "home";
    EXPECT_EQ(detail::default_asset_source_directory_in(linux_home(home)), std::nullopt);

    const fs::path common = home / ".steam/steam/steamapps/common";
    fs::create_directories(common);
    EXPECT_EQ(detail::default_asset_source_directory_in(linux_home(home)), common);

    const fs::path game = home / "snap/steam/common/.local/share/Steam/steamapps/common/harrowdeep";
    fs::create_directories(game);
    EXPECT_EQ(detail::default_asset_source_directory_in(linux_home(home)), game);

    const ScopedEnv home_variable("HOME", home.c_str());
    const ScopedEnv xdg_variable("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(default_asset_source_directory(), game);
}

TEST(RetailDetection, NativeSteamRuntimeImportDoesNothing) {
    TempDir temp;
    const NativeSteamRuntimeImport result = import_native_steam_runtime(temp / "src", temp / "bin");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.error, "");
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

}  // namespace
