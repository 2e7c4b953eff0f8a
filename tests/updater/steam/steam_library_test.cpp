/*
 * Exercises finding accounts and game folders under a Steam root, and adding or removing entries
 * in shortcuts.vdf. The first half parses small text VDF snippets or builds fake roots in a
 * TempDir and asks for a library, a login user or an account. The second half edits shortcuts as
 * bytes in, bytes out: upsert_shortcut and remove_shortcut take a whole document and return a
 * whole document, which helpers parse again for inspection. Entries are recognised by their appid
 * or, where that is absent, by an id computed from the executable text and the name.
 */
#include "updater/steam/steam_library.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/updater/steam/steam_file_fixtures.h"
#include "updater/steam/binary_vdf.h"
#include "updater/file_util.h"
#include "updater/steam/text_vdf.h"

namespace {

namespace fs = std::filesystem;
using namespace quarrion::updater;
using namespace std::string_literals;
using quarrion::testing::TempDir;
using quarrion::updater::testing::app_manifest_acf;
using quarrion::updater::testing::library_folders_vdf;

TEST(SteamLibrary, ParsesUnsignedNumbersStrictly) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> value32;
        std::optional<std::uint64_t> value64;
    };
    // Only digits are accepted, with no sign, blank or prefix. Leading zeros do not count against
    // the range, so a limit on the text length would be wrong: the 20 digits of
    // 00000000004294967295 still fit 32 bits. The pairs around 4294967295 and 18446744073709551615
    // pin the last value that fits each width.
    const Case cases[] = {
        {"", std::nullopt, std::nullopt},
        {"+1", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {" 1", std::nullopt, std::nullopt},
        {"1 ", std::nullopt, std::nullopt},
        {"1.0", std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt},
        {"007", 7u, 7u},
        {"0", 0u, 0u},
        {"4294967295", 4294967295u, 4294967295u},
        {"4294967296", std::nullopt, 4294967296u},
        {"00000000004294967295", 4294967295u, 4294967295u},
        {"18446744073709551615", std::nullopt, 18446744073709551615u},
        {"18446744073709551616", std::nullopt, std::nullopt},
        {"99999999999999999999", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::parse_unsigned32(c.text), c.value32) << c.text;
        EXPECT_EQ(detail::parse_unsigned64(c.text), c.value64) << c.text;
    }
}

TEST(SteamLibrary, LibraryPathKeys) {
    struct Case {
        fs::path path;
        std::string key;
    };
    // The key is made from the path text: "." and ".." are resolved, repeated and trailing slashes
    // go, and ASCII letters become lower case. The root keeps its single slash, a relative path
    // stays relative and an empty one stays empty.
    const Case cases[] = {
        {"/Home/User/Steam/", "/home/user/steam"},
        {"/home/user//steam/.", "/home/user/steam"},
        {"/", "/"},
        {"//", "/"},
        {"/a/b/../c", "/a/c"},
        {"/Games/\xC3\x84", "/games/\xC3\x84"},  // bytes above 0x7F are not folded
        {"relative/Lib", "relative/lib"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail::lower_generic(c.path), c.key) << c.path;
}

TEST(SteamLibrary, AccountIdIsTheLowHalfOfTheSteamId) {
    // 76561197960265728 is 0x0110000100000000, whose low 32 bits are zero. The next id lies
    // 39734395 above it, and the third shows that the upper half has no influence.
    EXPECT_EQ(account_id_from_steam_id(76561197960265728u), 0u);
    EXPECT_EQ(account_id_from_steam_id(76561198000000123u), 39734395u);
    EXPECT_EQ(account_id_from_steam_id(0xFFFFFFFF00000005u), 5u);
}

TEST(SteamLibrary, ParsesLibraryFolders) {
    using Folders = std::vector<std::pair<std::string, std::vector<std::uint32_t>>>;
    // A case without folders expects failure with the given error; a case with folders expects the
    // error string to stay as it was.
    struct Case {
        std::string name;
        std::string text;
        std::optional<Folders> folders;
        std::string error;
    };
    // In "skipped entries", x is no number, 1 and 2 have empty paths and 3 has none, which leaves
    // entry 4. App ids are the keys of the apps objects: abc and 4294967296 are dropped, 0011
    // becomes 11, and the second apps object adds 10 again, giving {10, 11, 10}.
    const Case cases[] = {
        {"current form",
         library_folders_vdf(
             {{"/home/u/.local/share/Steam", {228980, 480}}, {"/mnt/games/SteamLibrary", {}}}),
         Folders{{"/home/u/.local/share/Steam", {228980, 480}}, {"/mnt/games/SteamLibrary", {}}},
         ""},
        {"older form",
         "\"LibraryFolders\" { \"TimeNextStatsReport\" \"1\" \"1\" "
         "\"/mnt/games/SteamLibrary\" }",
         Folders{{"/mnt/games/SteamLibrary", {}}}, ""},
        {"empty root object", "\"libraryfolders\" { }", Folders{}, ""},
        {"skipped entries",
         "libraryfolders { x { path /a } 1 { path \"\" } 2 \"\" 3 { label L } 4 { path /b apps { "
         "10 1 abc 2 4294967296 3 0011 4 } apps { 10 5 } } }",
         Folders{{"/b", {10, 11, 10}}}, ""},
        {"a later path replaces an earlier one, a path object is ignored",
         "libraryfolders { 0 { path /first path { x y } path /second } }", Folders{{"/second", {}}},
         ""},
        {"apps given as a string is ignored", "libraryfolders { 0 { path /p apps 7 } }",
         Folders{{"/p", {}}}, ""},
        {"equal paths are not merged", "libraryfolders { 0 /p 1 /p }",
         Folders{{"/p", {}}, {"/p", {}}}, ""},
        {"empty text", "", std::nullopt, "libraryfolders.vdf has no \"libraryfolders\" root"},
        {"root is a string", "libraryfolders x", std::nullopt,
         "libraryfolders.vdf has no \"libraryfolders\" root"},
        {"only the first top-level node counts", "other { } libraryfolders { 0 /p }", std::nullopt,
         "libraryfolders.vdf has no \"libraryfolders\" root"},
        {"parser message passed on", "libraryfolders {", std::nullopt,
         "missing '}' at end of document"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error = "untouched";
        const auto folders = parse_library_folders(c.text, error);
        // Stops here on a mismatch, so the comparison at the end of the loop can dereference
        // c.folders without a check of its own.
        ASSERT_EQ(folders.has_value(), c.folders.has_value()) << error;
        if (!folders) {
            EXPECT_EQ(error, c.error);
            continue;
        }
        EXPECT_EQ(error, "untouched");
        // Copied into plain pairs, which compare and print without help from SteamLibraryFolder.
        // On POSIX, native() is a std::string and keeps the path exactly as it was read.
        Folders seen;
        for (const SteamLibraryFolder& folder : *folders)
            seen.emplace_back(folder.path.native(), folder.app_ids);
        EXPECT_EQ(seen, *c.folders);
    }
}

TEST(SteamLibrary, ReadsTheInstallFolderOfAnAppManifest) {
    struct Case {
        // A std::string, because two cases hold a zero byte: their literals carry the s suffix,
        // and without it the text would be cut at that byte.
        std::string text;
        std::optional<std::string> name;
    };
    // A name is accepted only as a single path component: empty, "." and "..", and names with a
    // slash, backslash, colon or zero byte give nothing. The first installdir decides even if it
    // is an object, so the "later" behind one is not used, unlike path in libraryfolders.vdf,
    // where a later string counts.
    const Case cases[] = {
        {app_manifest_acf(10, "Some Game Folder"), "Some Game Folder"},
        {"\"AppState\" { \"InstallDir\" \"Caf\xC3\xA9\" }", "Caf\xC3\xA9"},
        {"Whatever { installdir x }", "x"},  // the root key does not matter
        {"AppState { installdir \"\" }", std::nullopt},
        {"AppState { installdir . }", std::nullopt},
        {"AppState { installdir .. }", std::nullopt},
        {"AppState { installdir a/b }", std::nullopt},
        {"AppState { installdir \"a\\\\b\" }", std::nullopt},
        {"AppState { installdir C:x }", std::nullopt},
        {"AppState { installdir { x y } installdir later }", std::nullopt},
        {"AppState { name x }", std::nullopt},
        {"AppState installdir", std::nullopt},  // the first node is a string
        {"", std::nullopt},
        {"AppState { installdir", std::nullopt},
        // A zero byte ends the name for the operating system: "..\0x" would
        // name the folder above steamapps/common.
        {"AppState { installdir \"..\0x\" }"s, std::nullopt},
        {"AppState { installdir \"game\0\" }"s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse_app_manifest_install_dir(c.text), c.name) << c.text;
}

TEST(SteamLibrary, ParsesLoginUsers) {
    // 76561197960265727 is one below the lowest accepted id, 0x0110000100000000. It is dropped
    // together with the string entry and the key that is no number, which leaves four of the seven
    // entries.
    const std::string text =
        "\"users\"\n{\n"
        "\t\"76561197960265727\" { \"AccountName\" \"too-low\" }\n"
        "\t\"76561197960265728\" { \"AccountName\" \"first\" \"MostRecent\" \"1\" "
        "\"Timestamp\" \"1700000000\" }\n"
        "\t\"76561198000000000\" { \"accountname\" \"a\" \"AccountName\" \"b\" \"MostRecent\" "
        "\"01\" \"Timestamp\" \"soon\" }\n"
        "\t\"76561198000000001\" { \"MostRecent\" \"true\" \"Timestamp\" { } }\n"
        "\t\"76561198000000002\" \"a string entry\"\n"
        "\t\"not-a-number\" { \"AccountName\" \"x\" }\n"
        "\t\"76561198000000003\" { \"MostRecent\" \"1\" \"MostRecent\" \"0\" "
        "\"Timestamp\" \"18446744073709551615\" }\n"
        "}\n";
    const std::vector<SteamLoginUser> users = parse_login_users(text);
    ASSERT_EQ(users.size(), 4u);
    struct Expected {
        std::uint64_t id;
        std::string name;
        bool most_recent;
        std::uint64_t timestamp;
    };
    // Users keep their file order. MostRecent is true only for the exact text "1", and the last of
    // repeated keys counts, so "1" followed by "0" is false. A Timestamp that is no number, or is
    // an object, becomes 0 without dropping the user.
    const Expected expected[] = {
        {76561197960265728u, "first", true, 1700000000u},
        {76561198000000000u, "b", false, 0},  // a later key overrides; "01" is not "1"
        {76561198000000001u, "", false, 0},
        {76561198000000003u, "", false, 18446744073709551615u},
    };
    for (std::size_t i = 0; i < users.size(); ++i) {
        EXPECT_EQ(users[i].steam_id, expected[i].id);
        EXPECT_EQ(users[i].account_name, expected[i].name);
        EXPECT_EQ(users[i].most_recent, expected[i].most_recent);
        EXPECT_EQ(users[i].timestamp, expected[i].timestamp);
    }
    // There is no error string here: text that cannot be parsed and a users object without entries
    // both give an empty list, so a caller cannot tell them apart.
    for (const char* bad : {"", "users x", "users { }", "users {"})
        EXPECT_TRUE(parse_login_users(bad).empty()) << bad;
}

TEST(SteamLibrary, ListsUserdataAccounts) {
    TempDir temp;
    const fs::path root = temp / "Steam";
    // Of these names "0", "abc", "12a" and the too large 4294967296 are no accounts. "123" and
    // "0123" are two folders with the same number.
    for (const char* folder : {"0", "abc", "123", "0123", "7", "4294967296", "12a"})
        temp.make_dir(fs::path("Steam/userdata") / folder);
    temp.write("Steam/userdata/124", "a regular file");
    temp.make_dir("elsewhere/target");
    // A link to a folder counts as an account folder, while the dangling link 789 and the regular
    // file 124 do not.
    fs::create_directory_symlink(temp / "elsewhere/target", root / "userdata/456");
    fs::create_directory_symlink(temp / "missing", root / "userdata/789");

    // The result is in ascending order whatever order the directory gives, and the number 123
    // appears twice because duplicates are not merged.
    EXPECT_EQ(list_userdata_accounts(root), (std::vector<std::uint32_t>{7, 123, 123, 456}));
    EXPECT_TRUE(list_userdata_accounts(temp / "nowhere").empty());
    // A userdata that exists but is a regular file gives an empty list, the same as a missing one.
    temp.write("file-root/userdata", "not a folder");
    EXPECT_TRUE(list_userdata_accounts(temp / "file-root").empty());
}

TEST(SteamLibrary, BuildsAccountFilePaths) {
    EXPECT_EQ(local_config_path("/s", 42), fs::path("/s/userdata/42/config/localconfig.vdf"));
    EXPECT_EQ(shortcuts_path("/s", 42), fs::path("/s/userdata/42/config/shortcuts.vdf"));
}

// loginusers.vdf with one account per (account id, most recent, timestamp).
std::string login_users_vdf(
    const std::vector<std::tuple<std::uint32_t, bool, std::uint64_t>>& users) {
    std::string text = "\"users\"\n{\n";
    for (const auto& [account, recent, timestamp] : users) {
        // The low half of the constant is zero, so the OR puts the account there unchanged:
        // account 10 becomes 76561197960265738. That is the reverse of account_id_from_steam_id.
        const std::uint64_t steam_id = 0x0110000100000000u | account;
        text += "\t\"" + std::to_string(steam_id) + "\"\n\t{\n\t\t\"AccountName\"\t\t\"user" +
                std::to_string(account) + "\"\n\t\t\"MostRecent\"\t\t\"" + (recent ? "1" : "0") +
                "\"\n\t\t\"Timestamp\"\t\t\"" + std::to_string(timestamp) + "\"\n\t}\n";
    }
    return text + "}\n";
}

TEST(SteamLibrary, PicksTheAccountToEdit) {
    using Users = std::vector<std::tuple<std::uint32_t, bool, std::uint64_t>>;
    struct Case {
        std::string name;
        std::vector<std::uint32_t> accounts;
        // Without a value no loginusers.vdf is written, which is different from a file whose users
        // have no userdata folder.
        std::optional<Users> login_users;
        // accounts with a localconfig.vdf, oldest first
        std::vector<std::uint32_t> configs_by_age;
        std::optional<std::uint32_t> chosen;
    };
    // The cases fix the order of the rules. Only accounts with a userdata folder are candidates.
    // Among them the first login user marked most recent wins, then the login user with the
    // greatest timestamp, then the newest localconfig.vdf, then the smallest account. In the equal
    // timestamps case 20 wins although only 10 has a localconfig.vdf, so login users come before
    // file times even with timestamp 0.
    const Case cases[] = {
        {"no accounts", {}, Users{{10, true, 5}}, {}, std::nullopt},
        {"most recent wins over a newer timestamp",
         {10, 20},
         Users{{20, false, 900}, {10, true, 1}},
         {},
         10},
        {"the first most recent in file order",
         {10, 20},
         Users{{20, true, 1}, {10, true, 2}},
         {},
         20},
        {"greatest timestamp",
         {10, 20, 30},
         Users{{10, false, 5}, {30, false, 7}, {20, false, 6}},
         {},
         30},
        {"equal timestamps keep the earlier user",
         {10, 20},
         Users{{20, false, 0}, {10, false, 0}},
         {10},
         20},
        {"a most recent user without a userdata folder does not count",
         {10, 20},
         Users{{30, true, 9}},
         {20, 10},
         10},
        {"newest localconfig.vdf without login users", {10, 20}, std::nullopt, {10, 20}, 20},
        {"smallest account when no localconfig.vdf exists", {20, 10}, Users{{30, true, 9}}, {}, 10},
        {"accounts without localconfig.vdf are skipped", {10, 20, 30}, std::nullopt, {20}, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path root = temp / "Steam";
        fs::create_directories(root / "userdata");
        for (const std::uint32_t account : c.accounts)
            temp.make_dir(fs::path("Steam/userdata") / std::to_string(account));
        if (c.login_users)
            temp.write("Steam/config/loginusers.vdf", login_users_vdf(*c.login_users));
        // Starting a day back keeps the times set below in the past, and steps of ten minutes are
        // wide enough for a file system with coarse timestamps.
        const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
        for (std::size_t i = 0; i < c.configs_by_age.size(); ++i) {
            const fs::path config = local_config_path(root, c.configs_by_age[i]);
            quarrion::testing::write_file(config, "\"UserLocalConfigStore\" { }");
            // Set after the write, since writing gives the file the current time. The first listed
            // account gets base + 10 minutes, the second base + 20, so the last one listed is the
            // newest.
            fs::last_write_time(config, base + std::chrono::minutes(10 * (i + 1)));
        }
        EXPECT_EQ(pick_steam_account(root), c.chosen);
    }
}

// A Steam root at temp/root with libraries; each library of the list gets
// an app manifest for app 70 when `install` names a folder.
struct LibrarySetup {
    std::string library;  // relative to the temp folder
    std::vector<std::uint32_t> listed_apps;
    // Without a value the library gets no manifest, even if listed_apps names app 70.
    std::optional<std::string> install;  // app 70's installdir
    // False writes the manifest but not the folder it names, so the app looks installed until the
    // folder itself is checked.
    bool create_install_folder = true;
};

TEST(SteamLibrary, LocatesAnAppAcrossLibraries) {
    struct Case {
        std::string name;
        std::vector<LibrarySetup> libraries;      // as listed in libraryfolders.vdf
        std::optional<std::string> root_install;  // app 70 under the root itself
        bool write_library_file;
        std::optional<std::string> found_library;  // relative to the temp folder
    };
    // The search order is: libraries whose apps list holds 70, then the root if the file does not
    // list it, then the remaining libraries. The apps list only sets the order: libA is found
    // without being listed for 70, and a listing without a manifest finds nothing.
    const Case cases[] = {
        {"a library listing the app comes first",
         {{"libA", {}, "Game"}, {"libB", {70}, "Game"}},
         std::nullopt,
         true,
         "libB"},
        {"an unlisted root is searched after the listing libraries",
         {{"libA", {}, "Game"}, {"libB", {70}, "Game"}},
         "Game",
         true,
         "libB"},
        {"an unlisted root is searched before the others",
         {{"libA", {}, "Game"}},
         "Game",
         true,
         "root"},
        {"a missing install folder moves on",
         {{"libA", {70}, "Game", false}, {"libB", {}, "Game"}},
         std::nullopt,
         true,
         "libB"},
        {"without libraryfolders.vdf the root is searched", {}, "Game", false, "root"},
        {"nothing installed", {{"libA", {70}, std::nullopt}}, std::nullopt, true, std::nullopt},
        {"an unsafe installdir is refused",
         {{"libA", {70}, "../escape"}},
         std::nullopt,
         true,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path root = temp / "root";
        std::vector<quarrion::updater::testing::LibraryEntry> listed;
        // The manifest and the game folder are separate steps because a location needs both.
        auto add_app = [&](const fs::path& library, const std::string& install, bool create) {
            quarrion::testing::write_file(library / "steamapps/appmanifest_70.acf",
                                          app_manifest_acf(70, install));
            // For "../escape" this path leads out of common to steamapps/escape, so the refusal
            // comes from the name and not from a missing folder.
            if (create) fs::create_directories(library / "steamapps/common" / install);
        };
        for (const LibrarySetup& setup : c.libraries) {
            const fs::path library = temp / setup.library;
            fs::create_directories(library / "steamapps");
            // Only the libraries of the case go into the list, never the root, so the root is an
            // unlisted one throughout this test.
            listed.push_back({library.native(), setup.listed_apps});
            if (setup.install) add_app(library, *setup.install, setup.create_install_folder);
        }
        fs::create_directories(root / "steamapps");
        fs::create_directories(temp / "escape");
        if (c.root_install) add_app(root, *c.root_install, true);
        if (c.write_library_file)
            temp.write("root/steamapps/libraryfolders.vdf", library_folders_vdf(listed));

        std::string error = "stale";
        const std::optional<SteamAppLocation> location = locate_steam_app(root, 70, error);
        // Different reasons, such as no manifest, no folder or a refused name, end in the same
        // message, because each one just moves the search on to the next library.
        if (!c.found_library) {
            EXPECT_FALSE(location.has_value());
            EXPECT_EQ(error, "app 70 is not installed in any Steam library");
            continue;
        }
        ASSERT_TRUE(location.has_value()) << error;
        // Success clears the error here, unlike the parsers above, which leave it as it was.
        EXPECT_EQ(error, "");
        EXPECT_EQ(location->library_path, temp / *c.found_library);
        EXPECT_EQ(location->install_path, temp / *c.found_library / "steamapps/common/Game");
    }
}

TEST(SteamLibrary, ARootListedWithOtherSpellingIsNotAddedTwice) {
    TempDir temp;
    const fs::path root = temp / "Steam";
    fs::create_directories(root / "steamapps/common/Game");
    temp.write("Steam/steamapps/appmanifest_70.acf", app_manifest_acf(70, "Game"));
    fs::create_directories(temp / "lib/steamapps/common/Game");
    temp.write("lib/steamapps/appmanifest_70.acf", app_manifest_acf(70, "Game"));
    // The root is listed after the other library, in upper case with a
    // trailing '/', so it keeps that place and is searched second.
    const std::string root_text = temp.path().native() + "/STEAM/";
    // Neither entry lists app 70, so the order of the file decides. Were the root taken for
    // unlisted, it would be searched before lib and the result would be the root.
    temp.write("Steam/steamapps/libraryfolders.vdf",
               library_folders_vdf({{(temp / "lib").native(), {}}, {root_text, {}}}));
    std::string error;
    const auto location = locate_steam_app(root, 70, error);
    ASSERT_TRUE(location.has_value()) << error;
    EXPECT_EQ(location->library_path, temp / "lib");
}

// ---- shortcuts ---------------------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

// The result ends in two 08 bytes, one for the shortcuts map and one for the document.
Bytes document_with_entries(std::vector<BinaryVdfNode> entries) {
    BinaryVdfNode shortcuts = BinaryVdfNode::make_map("shortcuts");
    shortcuts.children = std::move(entries);
    return serialize_binary_vdf({shortcuts});
}

BinaryVdfNode entry(std::string key, std::vector<BinaryVdfNode> children) {
    BinaryVdfNode node = BinaryVdfNode::make_map(std::move(key));
    node.children = std::move(children);
    return node;
}

// A copy of the first top-level "shortcuts" map, so that it may be taken
// from a temporary tree.
BinaryVdfNode shortcuts_of(const std::vector<BinaryVdfNode>& nodes) {
    // The type is checked as well as the key, because a string node may also be called
    // "shortcuts". The key comparison ignores letter case.
    for (const BinaryVdfNode& node : nodes)
        if (node.type == 0 && vdf_key_equals(node.key, "shortcuts")) return node;
    // The fatal ASSERT macros need a function returning void, so this records the failure and
    // hands back an empty node.
    ADD_FAILURE() << "no shortcuts map";
    return {};
}

std::vector<BinaryVdfNode> parse_or_fail(const Bytes& bytes) {
    std::string error;
    // Not const, so that the nodes can be moved out. On failure the test is marked as failed and
    // the caller gets an empty list.
    auto nodes = parse_binary_vdf(bytes, error);
    EXPECT_TRUE(nodes.has_value()) << error;
    return nodes ? std::move(*nodes) : std::vector<BinaryVdfNode>{};
}

// Keys come back in file order with their own spelling, so a comparison also notices a changed
// order, a repeated key or a change of letter case.
std::vector<std::string> keys_of(const BinaryVdfNode& map) {
    std::vector<std::string> keys;
    for (const BinaryVdfNode& child : map.children)
        keys.push_back(child.key);
    return keys;
}

// The paths carry no quotes. upsert_shortcut adds them for Exe and StartDir and writes the icon
// without them.
SteamShortcut sample_shortcut() {
    return {"Quarrion", "/opt/quarrion/QuarrionClient", "/opt/quarrion", "/opt/quarrion/icon.png",
            "--steam-only"};
}

TEST(SteamShortcuts, Crc32AndShortcutIds) {
    struct Case {
        std::string bytes;
        std::uint32_t crc;
    };
    // 0xCBF43926 for "123456789" is the usual check value of the CRC-32 used by zlib. The single
    // zero byte needs an explicit length, or the string would be empty.
    const Case cases[] = {
        {"", 0},
        {"123456789", 0xCBF43926u},
        {"abc", 0x352441C2u},
        {std::string("\0", 1), 0xD202EF8Du},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(crc32(c.bytes), c.crc) << c.bytes;
    // The id is the CRC of both texts joined, with the top bit set: crc32("abc") is 0x352441C2,
    // and with 0x80000000 added it becomes 0xB52441C2. For empty texts the CRC is 0 and only the
    // top bit remains.
    EXPECT_EQ(shortcut_app_id("ab", "c"), 0xB52441C2u);
    EXPECT_EQ(shortcut_app_id("", ""), 0x80000000u);
    EXPECT_EQ(shortcut_app_id("\"/opt/x\"", "Name") & 0x80000000u, 0x80000000u);
}

TEST(SteamShortcuts, UpsertIntoAnEmptyFileWritesTheFullEntry) {
    const SteamShortcut shortcut = sample_shortcut();
    std::uint32_t id = 0;
    std::string error = "untouched";
    // Empty input stands for a file that does not exist yet. parse_binary_vdf refuses it, so
    // upsert_shortcut has to handle it before parsing.
    const auto bytes = upsert_shortcut({}, shortcut, id, error);
    ASSERT_TRUE(bytes.has_value()) << error;
    EXPECT_EQ(error, "untouched");
    // The executable goes into the id with its quotes, exactly as it is stored in Exe. Without
    // them the CRC, and with it the id, would be another one.
    EXPECT_EQ(id, shortcut_app_id("\"/opt/quarrion/QuarrionClient\"", "Quarrion"));
    EXPECT_TRUE(has_shortcut(*bytes, id));
    EXPECT_FALSE(has_shortcut(*bytes, id ^ 1));

    const std::vector<BinaryVdfNode> nodes = parse_or_fail(*bytes);
    ASSERT_EQ(nodes.size(), 1u);
    // shortcuts_of returns a copy; binding it to a const reference keeps that copy alive to the
    // end of the block.
    const BinaryVdfNode& shortcuts = shortcuts_of(nodes);
    ASSERT_EQ(keys_of(shortcuts), std::vector<std::string>{"0"});
    const BinaryVdfNode& e = shortcuts.children[0];
    // The order is part of the check, because a new entry is written with its fields in this
    // sequence.
    EXPECT_EQ(keys_of(e),
              (std::vector<std::string>{
                  "appid", "AppName", "Exe", "StartDir", "icon", "ShortcutPath", "LaunchOptions",
                  "IsHidden", "AllowDesktopConfig", "AllowOverlay", "OpenVR", "Devkit",
                  "DevkitGameID", "DevkitOverrideAppID", "LastPlayTime", "FlatpakAppID", "tags"}));
    struct Field {
        const char* key;
        std::uint8_t type;
        std::string text;  // string value, or the int32 in decimal
    };
    const Field fields[] = {
        {"appid", 2, std::to_string(id)},
        {"AppName", 1, "Quarrion"},
        {"Exe", 1, "\"/opt/quarrion/QuarrionClient\""},
        {"StartDir", 1, "\"/opt/quarrion\""},
        {"icon", 1, "/opt/quarrion/icon.png"},
        {"ShortcutPath", 1, ""},
        {"LaunchOptions", 1, "--steam-only"},
        {"IsHidden", 2, "0"},
        {"AllowDesktopConfig", 2, "1"},
        {"AllowOverlay", 2, "1"},
        {"OpenVR", 2, "0"},
        {"Devkit", 2, "0"},
        {"DevkitGameID", 1, ""},
        {"DevkitOverrideAppID", 2, "0"},
        {"LastPlayTime", 2, "0"},
        {"FlatpakAppID", 1, ""},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.key);
        const BinaryVdfNode* child = e.child(f.key);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->type, f.type);
        // 12345 stands in when the node gives no number. It equals none of the expected texts,
        // which are 0, 1 or an id with its top bit set, so the comparison fails instead of
        // throwing.
        if (f.type == 2)
            EXPECT_EQ(std::to_string(child->as_uint32().value_or(12345)), f.text);
        else
            EXPECT_EQ(child->string_value, f.text);
    }
    // tags is a map, so it does not fit the table above. A new entry gets it empty.
    EXPECT_EQ(e.child("tags")->type, 0);
    EXPECT_TRUE(e.child("tags")->children.empty());
}

TEST(SteamShortcuts, UpsertNumbersNewEntriesAfterTheLargestKey) {
    struct Case {
        std::vector<std::string> keys;
        std::string new_key;
    };
    // The new key is the largest numeric key plus one, not the number of entries: 0, 1, 5 gives 6.
    // Keys that are no number are ignored and 007 counts as 7. The last case goes past 64 bits,
    // where a plain increment of an unsigned 64-bit value would wrap to 0.
    const Case cases[] = {
        {{}, "0"},
        {{"0", "1", "5"}, "6"},
        {{"0", "extra"}, "1"},
        {{"extra"}, "0"},
        {{"007", "3"}, "8"},
        {{"18446744073709551615"}, "18446744073709551616"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.new_key);
        std::vector<BinaryVdfNode> entries;
        // An appid of 1 has its top bit clear, so it can never equal a computed id and the
        // shortcut is appended.
        for (const std::string& key : c.keys)
            entries.push_back(entry(key, {BinaryVdfNode::make_int32("appid", 1)}));
        std::uint32_t id = 0;
        std::string error;
        const auto bytes =
            upsert_shortcut(document_with_entries(entries), sample_shortcut(), id, error);
        ASSERT_TRUE(bytes.has_value()) << error;
        // The keys already there must keep their text, so "007" is not rewritten as "7".
        std::vector<std::string> expected = c.keys;
        expected.push_back(c.new_key);
        EXPECT_EQ(keys_of(shortcuts_of(parse_or_fail(*bytes))), expected);
    }
}

TEST(SteamShortcuts, UpsertUpdatesTheFirstMatchingEntryInPlace) {
    std::uint32_t first_id = 0;
    std::string error;
    SteamShortcut shortcut = sample_shortcut();
    auto bytes = upsert_shortcut({}, shortcut, first_id, error);
    ASSERT_TRUE(bytes.has_value()) << error;

    // The Steam client (or the user) changes flags and adds tags.
    std::vector<BinaryVdfNode> nodes = parse_or_fail(*bytes);
    // This reference points into the children of nodes[0]. It is last used for the copy into twin,
    // before the push_back that may move those children.
    BinaryVdfNode& e = nodes[0].children[0];
    *e.child("AllowOverlay") = BinaryVdfNode::make_int32("AllowOverlay", 0);
    e.child("tags")->children.push_back(BinaryVdfNode::make_string("0", "favorite"));
    e.children.push_back(BinaryVdfNode::make_string("Custom", "kept"));
    // A second entry with the same id stays untouched.
    BinaryVdfNode twin = e;
    twin.key = "1";
    *twin.child("LaunchOptions") = BinaryVdfNode::make_string("LaunchOptions", "twin");
    nodes[0].children.push_back(twin);

    // None of these three fields goes into the id, so the existing entry is found again. A change
    // of name or executable would give a new entry.
    shortcut.launch_options = "--new";
    shortcut.start_dir = "/srv/other";
    shortcut.icon = "rel/icon.png";
    std::uint32_t second_id = 0;
    bytes = upsert_shortcut(serialize_binary_vdf(nodes), shortcut, second_id, error);
    ASSERT_TRUE(bytes.has_value()) << error;
    EXPECT_EQ(second_id, first_id);

    const std::vector<BinaryVdfNode> updated = parse_or_fail(*bytes);
    const BinaryVdfNode& shortcuts = shortcuts_of(updated);
    ASSERT_EQ(keys_of(shortcuts), (std::vector<std::string>{"0", "1"}));
    const BinaryVdfNode& u = shortcuts.children[0];
    EXPECT_EQ(u.child("LaunchOptions")->string_value, "--new");
    EXPECT_EQ(u.child("StartDir")->string_value, "\"/srv/other\"");
    // The icon is stored as given, so a relative path stays relative and gets no quotes.
    EXPECT_EQ(u.child("icon")->string_value, "rel/icon.png");
    EXPECT_EQ(u.child("AllowOverlay")->as_uint32(), 0u);
    EXPECT_EQ(u.child("tags")->children.size(), 1u);
    EXPECT_EQ(u.children.back().key, "Custom");
    // The 17 fields of a new entry plus Custom: updating adds no second copy of a field that is
    // already there as a string.
    EXPECT_EQ(u.children.size(), 18u);
    // The twin has the same id, so only the order tells the two apart, and the update stops at the
    // first.
    EXPECT_EQ(shortcuts.children[1].child("LaunchOptions")->string_value, "twin");
}

TEST(SteamShortcuts, UpsertMatchesEntriesByTheirId) {
    const SteamShortcut shortcut = sample_shortcut();
    const std::string exe = "\"/opt/quarrion/QuarrionClient\"";
    const std::uint32_t id = shortcut_app_id(exe, shortcut.app_name);
    struct Case {
        std::string name;
        BinaryVdfNode existing;
        bool updated;  // otherwise a second entry is appended
    };
    // An int32 appid decides alone. If there is no appid, the id is computed from Exe and AppName
    // as stored, so a path without quotes gives another id. An appid of a different type still
    // counts as present: Exe and AppName are not consulted, and a new entry is appended.
    const Case cases[] = {
        {"appid int32", entry("0", {BinaryVdfNode::make_int32("AppID", id)}), true},
        {"no appid, Exe and AppName as written",
         entry("0", {BinaryVdfNode::make_string("exe", exe),
                     BinaryVdfNode::make_string("appname", "Quarrion")}),
         true},
        {"no appid, Exe without quotes",
         entry("0", {BinaryVdfNode::make_string("Exe", "/opt/quarrion/QuarrionClient"),
                     BinaryVdfNode::make_string("AppName", "Quarrion")}),
         false},
        {"appid as a string",
         entry("0", {BinaryVdfNode::make_string("appid", std::to_string(id)),
                     BinaryVdfNode::make_string("Exe", exe),
                     BinaryVdfNode::make_string("AppName", "Quarrion")}),
         false},
        {"appid of type 3",
         [&] {
             BinaryVdfNode node = entry("0", {BinaryVdfNode::make_int32("appid", id),
                                              BinaryVdfNode::make_string("Exe", exe),
                                              BinaryVdfNode::make_string("AppName", "Quarrion")});
             // Only the type byte changes. The four value bytes stay, and type 3 also takes four,
             // so the document can still be parsed.
             node.children[0].type = 3;
             return node;
         }(),
         false},
        {"another id", entry("0", {BinaryVdfNode::make_int32("appid", id ^ 2)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uint32_t got = 0;
        std::string error;
        const auto bytes =
            upsert_shortcut(document_with_entries({c.existing}), shortcut, got, error);
        ASSERT_TRUE(bytes.has_value()) << error;
        EXPECT_EQ(got, id);
        const BinaryVdfNode& shortcuts = shortcuts_of(parse_or_fail(*bytes));
        EXPECT_EQ(shortcuts.children.size(), c.updated ? 1u : 2u);
        if (c.updated) {
            // An entry matched through Exe and AppName had no appid, so the update must have added
            // one as an int32. The first case is the reverse: it had no Exe and gains it.
            const BinaryVdfNode* appid = shortcuts.children[0].child("appid");
            ASSERT_NE(appid, nullptr);
            EXPECT_EQ(appid->as_uint32(), id);
            EXPECT_EQ(shortcuts.children[0].child("Exe")->string_value, exe);
        }
        // Holds for the appended cases too, since the new entry carries the id itself.
        EXPECT_TRUE(has_shortcut(*bytes, id));
    }
    // The key text of an existing appid stays as written.
    std::uint32_t got = 0;
    std::string error;
    const auto bytes = upsert_shortcut(
        document_with_entries({entry("0", {BinaryVdfNode::make_int32("AppID", id)})}), shortcut,
        got, error);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(shortcuts_of(parse_or_fail(*bytes)).children[0].children[0].key, "AppID");
}

TEST(SteamShortcuts, IdsFollowTheNormalisedPathAndTheName) {
    struct Case {
        fs::path executable;
        std::string name;
        bool same;
    };
    // The path is normalised before it is quoted, so "./", "//" and "x/.." lead to the same text
    // and the same id. The last two differ in name or file name and have to become entries of
    // their own.
    const Case cases[] = {
        {"/opt/quarrion/./QuarrionClient", "Quarrion", true},
        {"/opt//quarrion/QuarrionClient", "Quarrion", true},
        {"/opt/x/../quarrion/QuarrionClient", "Quarrion", true},
        {"/opt/quarrion/QuarrionClient", "Quarrion 2", false},
        {"/opt/quarrion/Other", "Quarrion", false},
    };
    std::uint32_t base_id = 0;
    std::string error;
    const auto base = upsert_shortcut({}, sample_shortcut(), base_id, error);
    ASSERT_TRUE(base.has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.native() + " " + c.name);
        SteamShortcut shortcut = sample_shortcut();
        shortcut.executable = c.executable;
        shortcut.app_name = c.name;
        std::uint32_t id = 0;
        // Each case starts from the same base document, so an entry added by one case cannot
        // influence the count in the next.
        const auto bytes = upsert_shortcut(*base, shortcut, id, error);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(id == base_id, c.same);
        EXPECT_EQ(shortcuts_of(parse_or_fail(*bytes)).children.size(), c.same ? 1u : 2u);
    }
}

TEST(SteamShortcuts, UpsertKeepsOtherTopLevelNodesAndAddsAMissingMap) {
    // Its key fits but its type does not, so it must not be taken for the map that holds the
    // entries.
    BinaryVdfNode other = BinaryVdfNode::make_string("shortcuts", "a string, not the map");
    BinaryVdfNode trailing = BinaryVdfNode::make_int32("version", 3);
    std::uint32_t id = 0;
    std::string error;
    const auto bytes =
        upsert_shortcut(serialize_binary_vdf({other, trailing}), sample_shortcut(), id, error);
    ASSERT_TRUE(bytes.has_value()) << error;
    const std::vector<BinaryVdfNode> nodes = parse_or_fail(*bytes);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_EQ(nodes[0].string_value, "a string, not the map");
    EXPECT_EQ(nodes[1].key, "version");
    // The missing map is appended behind the nodes already there, so those keep their positions.
    EXPECT_EQ(nodes[2].key, "shortcuts");
    EXPECT_EQ(nodes[2].children.size(), 1u);
}

TEST(SteamShortcuts, UpsertSetsStringFieldsWithoutReplacingOtherTypes) {
    const SteamShortcut shortcut = sample_shortcut();
    const std::uint32_t id = shortcut_app_id("\"/opt/quarrion/QuarrionClient\"", shortcut.app_name);
    // AppName has a wrong type and exe has another spelling, while StartDir, icon and
    // LaunchOptions are absent. Each of the three situations is handled differently.
    const Bytes input = document_with_entries({entry(
        "0", {BinaryVdfNode::make_int32("appid", id), BinaryVdfNode::make_int32("AppName", 9),
              BinaryVdfNode::make_string("exe", "old"), BinaryVdfNode::make_int32("Tail", 1)})});
    std::uint32_t got = 0;
    std::string error;
    const auto bytes = upsert_shortcut(input, shortcut, got, error);
    ASSERT_TRUE(bytes.has_value()) << error;
    const BinaryVdfNode shortcuts = shortcuts_of(parse_or_fail(*bytes));
    ASSERT_EQ(shortcuts.children.size(), 1u);
    const BinaryVdfNode& e = shortcuts.children[0];
    // A string field of any letter case is overwritten where it stands, so "exe" keeps its key. A
    // field without a string node is appended, which gives a second AppName. Defaults such as
    // IsHidden belong to new entries and are not added to an existing one.
    EXPECT_EQ(keys_of(e), (std::vector<std::string>{"appid", "AppName", "exe", "Tail", "AppName",
                                                    "StartDir", "icon", "LaunchOptions"}));
    EXPECT_EQ(e.children[1].as_uint32(), 9u);  // the int32 "AppName" stays where it was
    EXPECT_EQ(e.children[2].string_value, "\"/opt/quarrion/QuarrionClient\"");
    EXPECT_EQ(e.children[4].string_value, "Quarrion");
}

TEST(SteamShortcuts, RemoveDeletesEveryMatchAndRenumbers) {
    const std::uint32_t id = 0x80001234u;
    // Entries 1 and 7 match. The three nodes that remain, with keys 0, x and 9, are numbered 0, 1,
    // 2 by position, and the string node takes part in this although it is no entry.
    const Bytes input = document_with_entries({
        entry("0", {BinaryVdfNode::make_int32("appid", 1)}),
        entry("1", {BinaryVdfNode::make_int32("appid", id)}),
        BinaryVdfNode::make_string("x", "not an entry"),
        entry("7", {BinaryVdfNode::make_int32("appid", id)}),
        entry("9", {BinaryVdfNode::make_int32("appid", 2)}),
    });
    bool removed = false;
    std::string error = "untouched";
    const auto bytes = remove_shortcut(input, id, removed, error);
    ASSERT_TRUE(bytes.has_value()) << error;
    EXPECT_TRUE(removed);
    EXPECT_EQ(error, "untouched");
    const BinaryVdfNode& shortcuts = shortcuts_of(parse_or_fail(*bytes));
    EXPECT_EQ(keys_of(shortcuts), (std::vector<std::string>{"0", "1", "2"}));
    EXPECT_EQ(shortcuts.children[1].string_value, "not an entry");
    EXPECT_EQ(shortcuts.children[2].child("appid")->as_uint32(), 2u);
    EXPECT_FALSE(has_shortcut(*bytes, id));
}

TEST(SteamShortcuts, RemoveWithoutAMatchReturnsTheInput) {
    // Keys out of order and a trailing node: a rewrite would be noticed.
    const Bytes with_entries =
        document_with_entries({entry("5", {BinaryVdfNode::make_int32("appid", 1)})});
    const Bytes without_map = serialize_binary_vdf({BinaryVdfNode::make_map("other")});
    for (const Bytes& input : {with_entries, without_map}) {
        // Starts as true so that the check below proves it was set to false and not merely left
        // alone.
        bool removed = true;
        std::string error;
        const auto bytes = remove_shortcut(input, 99, removed, error);
        ASSERT_TRUE(bytes.has_value()) << error;
        EXPECT_FALSE(removed);
        // A rewrite would renumber key "5" to "0", so equal bytes show that the input was handed
        // back as it came.
        EXPECT_EQ(*bytes, input);
    }
    bool removed = true;
    std::string error;
    // Empty input is no failure here: the result holds a value, the empty byte list. A rewrite
    // would have produced a lone 08.
    EXPECT_EQ(remove_shortcut({}, 1, removed, error), Bytes{});
    EXPECT_FALSE(removed);
}

TEST(SteamShortcuts, MalformedFilesGiveTheReadersMessage) {
    // A map "s" whose first child has type 5. The message names byte 5, the zero that ends the key
    // "k", counted from the start of the document.
    const Bytes broken = {0x00, 's', 0x00, 0x05, 'k', 0x00};
    std::string error;
    bool removed = true;
    EXPECT_FALSE(remove_shortcut(broken, 1, removed, error).has_value());
    EXPECT_EQ(error, "unsupported binary VDF type 5 at byte 5");
    // removed is set to false even when the call fails, while the id of a failed upsert keeps its
    // old value.
    EXPECT_FALSE(removed);
    std::uint32_t id = 77;
    error.clear();
    EXPECT_FALSE(upsert_shortcut(broken, sample_shortcut(), id, error).has_value());
    EXPECT_EQ(error, "unsupported binary VDF type 5 at byte 5");
    EXPECT_EQ(id, 77u);  // not written on failure
    // has_shortcut has no way to report an error, so a malformed or empty file simply counts as
    // not holding the shortcut.
    EXPECT_FALSE(has_shortcut(broken, 1));
    EXPECT_FALSE(has_shortcut({}, 1));
}

TEST(SteamShortcuts, UpsertRefusesFieldsWithZeroBytes) {
    // A zero byte would end the string early and leave a file the Steam
    // client cannot read; the input comes back refused instead.
    struct Case {
        std::string field;
        SteamShortcut shortcut;
    };
    // The explicit length keeps the zero byte; without it the string would end after "a".
    const std::string zero("a\0b", 3);
    // The copies are made before any field is changed, so each shortcut below has exactly one
    // field with a zero byte and the message must name that one.
    SteamShortcut name = sample_shortcut(), exe = name, dir = name, icon = name, options = name;
    name.app_name = zero;
    exe.executable = "/opt/" + zero;
    dir.start_dir = "/opt/" + zero;
    icon.icon = zero;
    options.launch_options = zero;
    const Case cases[] = {{"AppName", name},
                          {"Exe", exe},
                          {"StartDir", dir},
                          {"icon", icon},
                          {"LaunchOptions", options}};
    for (const Case& c : cases) {
        std::uint32_t id = 77;
        std::string error;
        EXPECT_FALSE(upsert_shortcut({}, c.shortcut, id, error).has_value());
        // The message uses the key of the field in the file, such as Exe, and not the member name
        // executable.
        EXPECT_EQ(error, "cannot write shortcut: its " + c.field + " contains a zero byte");
        EXPECT_EQ(id, 77u);
    }
}

TEST(SteamShortcuts, EditsTheShortcutsFileOfAPickedAccount) {
    // The whole road a caller takes: pick the account, read its
    // shortcuts.vdf, add the program, write it back, and find it again.
    TempDir temp;
    const fs::path root = temp / "Steam";
    temp.make_dir("Steam/userdata/31");
    // There is no loginusers.vdf and no localconfig.vdf, so the last rule applies, the smallest
    // account, and 31 is the only one.
    const std::uint32_t account = pick_steam_account(root).value_or(0);
    ASSERT_EQ(account, 31u);
    const fs::path file = shortcuts_path(root, account);
    // The two last bytes close the map and the document, and a new entry is written in front of
    // them. That is why the comparison at the end leaves them out.
    const Bytes original =
        document_with_entries({entry("0", {BinaryVdfNode::make_int32("appid", 5),
                                           BinaryVdfNode::make_string("AppName", "Other")})});
    // TempDir takes paths relative to its own folder, so the full path has to be cut back first.
    temp.write(file.lexically_relative(temp.path()), original);

    std::string error;
    const std::optional<Bytes> read = read_binary_file(file, error);
    ASSERT_TRUE(read.has_value()) << error;
    std::uint32_t id = 0;
    const auto updated = upsert_shortcut(*read, sample_shortcut(), id, error);
    ASSERT_TRUE(updated.has_value()) << error;
    // The view only points at the bytes of updated, which therefore has to stay unchanged until
    // the call returns. It carries a length, so zero bytes in the file do not end it early.
    ASSERT_TRUE(write_file_atomic(
        file, std::string_view(reinterpret_cast<const char*>(updated->data()), updated->size()),
        error))
        << error;

    const std::optional<Bytes> reread = read_binary_file(file, error);
    ASSERT_TRUE(reread.has_value());
    EXPECT_TRUE(has_shortcut(*reread, id));
    // The entry that was there before must survive the edit alongside the new one.
    EXPECT_TRUE(has_shortcut(*reread, 5));
    // The untouched first entry keeps its bytes at the start of the file.
    EXPECT_TRUE(std::equal(original.begin(), original.end() - 2, reread->begin()));
}

TEST(SteamShortcuts, LaunchOptions) {
    // The path is normalised and put in quotes, so one with blanks stays a single word. Steam
    // replaces %command% with the game's own command line, which thus reaches the program as
    // arguments.
    EXPECT_EQ(make_launch_options("/opt/game/run.sh"), "\"/opt/game/run.sh\" %command%");
    EXPECT_EQ(make_launch_options("/opt/game/./bin//run.sh"), "\"/opt/game/bin/run.sh\" %command%");
    EXPECT_EQ(make_launch_options("/opt/My \"Game\"/run"), "\"/opt/My \"Game\"/run\" %command%");
    // The app id becomes one key of the path in decimal, and the last element names the value
    // itself.
    EXPECT_EQ(launch_options_key_path(12345),
              (std::vector<std::string>{"UserLocalConfigStore", "Software", "Valve", "Steam",
                                        "apps", "12345", "LaunchOptions"}));

    // The key path edits a localconfig.vdf with the text VDF editor.
    std::string error;
    auto document = TextVdfDocument::parse("\"UserLocalConfigStore\"\n{\n}\n", error);
    ASSERT_TRUE(document.has_value());
    // The document holds only an empty root object, so set_string has to create the objects from
    // Software down to the app id before it can store the value.
    ASSERT_TRUE(
        document->set_string(launch_options_key_path(7), make_launch_options("/opt/run.sh"), error))
        << error;
    // The value contains quotes, which the text form has to escape; reading it back must give the
    // original text.
    EXPECT_EQ(document->get_string(launch_options_key_path(7)), "\"/opt/run.sh\" %command%");
}

}  // namespace
