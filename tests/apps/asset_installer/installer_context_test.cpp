/*
 * Tests import_folder on real folder trees, and normalised_destination on paths alone. An
 * ImportCase supplies a complete retail folder and a context; a test prepares the destination,
 * runs the import and compares the return value, the message and the tree left on disk. The two
 * table tests belong together: one holds destinations that must be refused and left as they were,
 * the other those that are replaced whole. The lock test shows that an import respects the lock on
 * the download cache folder.
 */
#include "apps/asset_installer/installer_context.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <functional>

#include "tests/apps/asset_installer/installer_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::installer::testing {
namespace {

using quarrion::testing::read_file;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

// A retail folder, the program folder and a destination beside them; the
// destination is not one of the program's own asset places unless a test
// points it there.
struct ImportCase {
    // Members are initialised in the order they are declared: the manifest is built from files and
    // the retail path from folder, so those two must stay above them.
    TempDir folder;
    TreeFiles files = retail_files();
    assets::AssetManifest manifest = manifest_of(files);
    fs::path retail = folder / "Harrowdeep";
    Context context;

    ImportCase() {
        write_tree(retail, files);
        // Points into this same object, so a copied ImportCase would still refer to the manifest
        // of the one it was copied from.
        context.manifest = &manifest;
        context.destination = folder / "games" / "retail";
        context.program_directory = folder / "program";
    }
    // Gives 0 for a finished import and 1 for a refused one, with the reason in message.
    int import(std::string& message) const {
        return import_folder(retail, context, false, nullptr, message);
    }
    // The names beside the destination: an install leaves no sibling.
    std::vector<std::string> beside() const {
        // The parent folder must exist, or the iterator throws; the tests call this after the
        // destination has been created.
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(context.destination.parent_path()))
            names.push_back(item.path().filename().string());
        return names;
    }
};

TEST(ImportFolder, ADestinationWithFilesOfTheUsersIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> add;
        std::vector<std::string> named;  // one of these is the entry the message names
    };
    // The first case accepts two names because directory iteration has no fixed order, so either
    // entry may be met first. The maps and MAPS cases show that knowing a game folder does not
    // cover a strange file in it, and that letter case counts.
    const Case cases[] = {
        {"saves beside the game files",
         [](const fs::path& d) {
             write_file(d / "save.dat", "progress");
             write_file(d / "Screenshots" / "s1.png", "picture");
         },
         {"save.dat", "Screenshots"}},
        {"a file inside a game folder",
         [](const fs::path& d) { write_file(d / "maps" / "mine.vxl", "my map"); },
         {"maps/mine.vxl"}},
        {"a game file name in another case",
         [](const fs::path& d) { write_file(d / "MAPS" / "hallway.vxl", "mine"); },
         {"MAPS"}},
        {"a link of the user's",
         [](const fs::path& d) {
             // The link's target, games/elsewhere, does not exist, so the check has to see the
             // link itself and not what it leads to.
             fs::create_directories(d / "kv6");
             fs::create_symlink("../../elsewhere", d / "kv6" / "mine");
         },
         {"kv6/mine"}},
        {"an empty folder of the user's",
         [](const fs::path& d) { fs::create_directories(d / "mods"); },
         {"mods"}},
    };
    for (const Case& k : cases) {
        ImportCase c;
        const fs::path& destination = c.context.destination;
        TreeFiles old_files = c.files;
        // The destination starts as an older copy of the game files, which alone would be
        // replaced. The added entry is thus the sole cause of the refusal, and the old model would
        // reveal an import that went ahead anyway.
        old_files[1].second = "an older model";
        write_tree(destination, old_files);
        k.add(destination);
        const std::vector<std::pair<std::string, std::string>> before = read_tree(destination);

        std::string message;
        EXPECT_EQ(c.import(message), 1) << k.name;
        EXPECT_NE(message.find("which is not one of the game files, so nothing was moved"),
                  std::string::npos)
            << k.name << ": " << message;
        bool named = false;
        // The leading " holds " and the closing comma make the whole path count: a message naming
        // Screenshots/s1.png would not match Screenshots.
        for (const std::string& entry : k.named)
            named |=
                message.find(" holds " + (destination / entry).string() + ",") != std::string::npos;
        EXPECT_TRUE(named) << k.name << ": " << message;
        EXPECT_NE(message.find("Choose an empty folder"), std::string::npos) << message;
        // Compared with the tree as it was after the user's entry was added, so neither that entry
        // nor the older game files may change.
        EXPECT_EQ(read_tree(destination), before) << k.name;
        EXPECT_EQ(c.beside(), std::vector<std::string>{"retail"}) << k.name;
    }
}

TEST(ImportFolder, TreesOfTheGameFilesAndOwnPlacesAreReplaced) {
    struct Case {
        const char* name;
        bool own_place;
        std::function<void(const fs::path&, const TreeFiles&)> prepare;
    };
    const Case cases[] = {
        {"an older copy of the game files", false,
         [](const fs::path& d, TreeFiles files) {
             // The files are taken by value, so this edit leaves the source tree and the manifest
             // alone. Different content under a game file's name is no reason to refuse.
             files[0].second = "old map";
             write_tree(d, files);
         }},
        {"the game folders, empty", false,
         [](const fs::path& d, const TreeFiles&) {
             // Empty folders pass when the game has folders of those names; the empty "mods"
             // folder in the test above is refused.
             fs::create_directories(d / "maps");
             fs::create_directories(d / "sounds");
         }},
        {"a folder where a game file belongs", false,
         [](const fs::path& d, const TreeFiles&) {
             // A game file's path counts as the game's even when an empty folder sits there, and
             // the import must put the file in its place.
             fs::create_directories(d / "kv6" / "spade.kv6");
         }},
        // The program's own asset folder is the installer's to replace.
        {"the packaged asset folder with a stray file", true,
         [](const fs::path& d, const TreeFiles& files) {
             write_tree(d, files);
             // The same stray file would cause a refusal in another destination; here it is
             // removed with the rest of the old tree.
             write_file(d / "stray.txt", "left over");
         }},
    };
    for (const Case& k : cases) {
        ImportCase c;
        if (k.own_place)
            c.context.destination = c.context.program_directory / "assets" / "original";
        k.prepare(c.context.destination, c.files);
        // Starts non-empty to show that a successful import clears the message.
        std::string message = "stale";
        EXPECT_EQ(c.import(message), 0) << k.name << ": " << message;
        EXPECT_EQ(message, "") << k.name;
        // The trees must be equal, so leftovers fail the test as surely as missing files do.
        EXPECT_EQ(read_tree(c.context.destination), sorted(c.files)) << k.name;
        EXPECT_EQ(c.beside(), std::vector<std::string>{c.context.destination.filename().string()})
            << k.name;
    }
}

// An import takes the lock a download takes, so two runs never stage beside
// one destination at once.
TEST(ImportFolder, ARunOfTheSameDestinationHoldingTheLockIsWaitedFor) {
    ImportCase c;
    const fs::path cache = download_cache(c.context);
    fs::create_directories(cache);
    const int held = ::open(cache.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    // Stands in for another run. LOCK_NB makes the test fail at once instead of hanging if the
    // lock cannot be had.
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    std::string message;
    // The import does not block on the held lock: it returns 1 at once, and the message leaves the
    // waiting to the player.
    EXPECT_EQ(c.import(message), 1);
    EXPECT_EQ(message, "Another download or import of the game files is in progress (" +
                           cache.string() + " is in use). Wait for it to finish, then try again.");
    EXPECT_FALSE(fs::exists(c.context.destination));
    EXPECT_TRUE(fs::exists(cache));  // the holder's folder stays
    ::close(held);

    // Closing the descriptor released the lock. The same case now succeeds, so the refused attempt
    // left nothing that hinders a later one.
    EXPECT_EQ(c.import(message), 0) << message;
    EXPECT_FALSE(fs::exists(cache));  // an import leaves no empty cache folder behind
}

TEST(ImportFolder, DestinationsAreNormalised) {
    const fs::path cwd = fs::current_path();
    // An empty path stays empty and does not turn into the current folder, and the root keeps its
    // slash although trailing slashes are dropped elsewhere.
    const std::pair<fs::path, fs::path> cases[] = {
        {"/games/q/original", "/games/q/original"},
        {"/games/q/original/", "/games/q/original"},
        {"/games/q/original/.", "/games/q/original"},
        {"/games/q/original//./", "/games/q/original"},
        {"/games/q/x/../original", "/games/q/original"},
        {"original/.", cwd / "original"},
        {"/", "/"},
        {"", ""},
    };
    for (const auto& [destination, normal] : cases)
        EXPECT_EQ(normalised_destination(destination), normal) << destination;
}

}  // namespace
}  // namespace quarrion::installer::testing
