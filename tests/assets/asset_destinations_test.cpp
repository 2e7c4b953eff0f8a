/*
 * Checks where game assets may be stored and how the packaged client files are made visible from
 * the user's asset folder. The cases move from working out the user data folder from XDG_DATA_HOME
 * and HOME, to probing folders for write access, to choosing between install root and user folder,
 * and end with the symbolic link for the client files. They run against real files in temporary
 * trees, with the environment overridden per scope so that the host's own settings do not decide
 * the result. Several start with error set to "stale", which proves that success clears the
 * string.
 */
#include "assets/asset_destinations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/permissions.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace quarrion::assets;
using quarrion::testing::ObeyPermissionBits;
using quarrion::testing::read_file;
using quarrion::testing::ScopedEnv;
using quarrion::testing::TempDir;
using quarrion::testing::write_file;

namespace {

// Looks only at direct entries, so pass the folder that was probed and not a parent. The folder
// must exist, because directory_iterator throws otherwise. The prefix has to match the one the
// write probe uses, or the checks built on this would pass without testing anything.
bool has_probe_files(const fs::path& folder) {
    for (const auto& item : fs::directory_iterator(folder))
        if (item.path().filename().native().starts_with(".quarrion-write-test-")) return true;
    return false;
}

// Uses lstat to get the inode of the link itself; stat would follow it and return the target's
// inode, which stays the same even when the link is replaced.
ino_t inode_of_link(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0);
    return info.st_ino;
}

}  // namespace

TEST(AssetDestinations, UserDataFolderFromTheEnvironment) {
    // nullopt stands for a variable that is not set, as distinct from one set to an empty string.
    // In expected it means that neither variable yields a folder.
    struct Case {
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"/data/x", "/home/u", "/data/x/Quarrion"},
        {"/data/x", std::nullopt, "/data/x/Quarrion"},
        {"", "/home/u", "/home/u/.local/share/Quarrion"},               // empty counts as unset
        {"relative/data", "/home/u", "/home/u/.local/share/Quarrion"},  // relative is ignored
        {std::nullopt, "rel-home", "rel-home/.local/share/Quarrion"},   // HOME is taken as it is
        {std::nullopt, std::nullopt, std::nullopt},
        {"relative", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // Both variables are overridden for each row, since the result depends on the pair.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(user_data_directory(), c.expected)
            << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
        // The user location is read from the environment, so this call must stay within the
        // lifetime of xdg and home. For the first row it gives /data/x/Quarrion/assets/original.
        const AssetRootLocations locations = asset_root_locations("/opt/quarrion");
        EXPECT_EQ(locations.packaged, fs::path("/opt/quarrion/assets/original"));
        if (c.expected) {
            EXPECT_EQ(locations.user, *c.expected / "assets/original");
        } else {
            EXPECT_FALSE(locations.user.has_value());
        }
    }
}

TEST(AssetDestinations, WriteProbeLeavesNothingBehind) {
    TempDir temp;
    const fs::path nested = temp / "a/b/c";
    // None of a, b or c exists yet, so a true result also means that the probe created the whole
    // chain.
    EXPECT_TRUE(directory_is_writable(nested));
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_TRUE(fs::is_empty(nested));

    const fs::path file = temp.write("plain-file", "x");
    EXPECT_FALSE(directory_is_writable(file));
    EXPECT_FALSE(directory_is_writable(file / "below"));  // cannot be created, even by root
    // Probing a path that is a regular file must not truncate or replace it.
    EXPECT_EQ(read_file(file), "x");
}

TEST(AssetDestinations, ReadOnlyFolderIsNotWritable) {
    // Root is not held back by mode bits, so without this guard the 0555 folder would still be
    // writable in a run as root. Being declared first, it outlives temp.
    const ObeyPermissionBits as_any_user;
    TempDir temp;
    const fs::path folder = temp.make_dir("locked");
    // 0555 removes write access but keeps read and search, which has_probe_files needs to list the
    // folder.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_FALSE(directory_is_writable(folder));
    EXPECT_FALSE(has_probe_files(folder));
    ::chmod(folder.c_str(), 0755);
}

TEST(AssetDestinations, WritableInstallRootIsChosenEvenWithAUserFolder) {
    TempDir temp;
    ScopedEnv xdg("XDG_DATA_HOME", (temp / "data").native());
    temp.write("data/Quarrion/assets/original/maps/a.vxl", "an existing user tree");
    temp.write("install/assets/client/ui.png", "client file");
    std::string error = "stale";
    // The probed folder is install/assets, while the answer is its "original" subfolder, which
    // does not have to exist beforehand.
    EXPECT_EQ(choose_asset_destination(temp / "install", error), temp / "install/assets/original");
    EXPECT_TRUE(error.empty());
    // symlink_status does not follow links, so even a dangling "client" link would be noticed
    // here.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "data/Quarrion/assets/client")));
    EXPECT_FALSE(has_probe_files(temp / "install/assets"));
}

TEST(AssetDestinations, UnwritableInstallRootFallsBackToTheUserFolder) {
    TempDir temp;
    // An install root that is a regular file cannot gain an "assets" folder,
    // whoever runs the test.
    const fs::path install = temp.write("install", "a file");
    fs::create_directories(temp / "packaged-elsewhere");
    ScopedEnv xdg("XDG_DATA_HOME", (temp / "data").native());
    std::string error;
    EXPECT_EQ(choose_asset_destination(install, error), temp / "data/Quarrion/assets/original");
    EXPECT_TRUE(error.empty());
    // Nothing under data existed before, so the fallback creates the user's assets folder while
    // probing it.
    EXPECT_TRUE(fs::is_directory(temp / "data/Quarrion/assets"));
}

TEST(AssetDestinations, ChoiceFailuresNameTheFolders) {
    TempDir temp;
    const fs::path install = temp.write("install", "a file");
    // A regular file as HOME gives a user folder that is known but cannot be created, which leads
    // to the second message instead of the first.
    const fs::path blocked_home = temp.write("home", "a file too");
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", std::nullopt);
        std::string error;
        EXPECT_FALSE(choose_asset_destination(install, error).has_value());
        EXPECT_EQ(error, (install / "assets").native() +
                             " is not writable and no user data folder is known");
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
        ScopedEnv home("HOME", blocked_home.native());
        std::string error;
        EXPECT_FALSE(choose_asset_destination(install, error).has_value());
        EXPECT_EQ(error, "neither " + (install / "assets").native() + " nor " +
                             (blocked_home / ".local/share/Quarrion/assets").native() +
                             " is writable");
    }
}

TEST(AssetDestinations, LinkOfThePackagedClientFiles) {
    struct Case {
        const char* name;
        // Puts user/assets/client into its starting state. It runs after user/assets has been
        // created, because create_directory_symlink does not make missing parents.
        std::function<void(const TempDir&)> prepare;
    };
    const Case cases[] = {
        {"nothing there", [](const TempDir&) {}},
        {"plain directory (an earlier copy)",
         [](const TempDir& t) { write_file(t / "user/assets/client/old-copy.png", "old"); }},
        {"link elsewhere",
         [](const TempDir& t) {
             fs::create_directory_symlink(t / "elsewhere", t / "user/assets/client");
         }},
        {"relative link to the same place",
         [](const TempDir& t) {
             // A relative target is resolved from the link's own folder: from user/assets, two
             // steps up is the temp root, then packaged/assets/client. It reaches the right files,
             // yet it must be replaced, since the test compares the stored text.
             fs::create_directory_symlink("../../packaged/assets/client", t / "user/assets/client");
         }},
        {"link differing in letter case",
         [](const TempDir& t) {
             // On a case-sensitive disk this names a different folder, so a comparison that
             // ignores case would wrongly keep the link.
             fs::create_directory_symlink(t / "packaged/assets/CLIENT", t / "user/assets/client");
         }},
        {"a file", [](const TempDir& t) { write_file(t / "user/assets/client", "a file"); }},
    };
    for (const Case& c : cases) {
        TempDir temp;
        temp.write("packaged/assets/client/ui.png", "client file");
        temp.write("packaged/assets/CLIENT/other.png", "another folder on a case-sensitive disk");
        temp.write("elsewhere/precious.txt", "must survive");
        fs::create_directories(temp / "user/assets");
        c.prepare(temp);
        const fs::path user = temp / "user/assets";
        const fs::path packaged = temp / "packaged/assets";
        std::string error = "stale";
        ASSERT_TRUE(link_packaged_client_assets(user, packaged, error)) << c.name << ": " << error;
        EXPECT_TRUE(error.empty()) << c.name;
        ASSERT_TRUE(fs::is_symlink(user / "client")) << c.name;
        // read_symlink returns the target as stored, without resolving it, so only the exact
        // absolute path passes.
        EXPECT_EQ(fs::read_symlink(user / "client"), packaged / "client") << c.name;
        EXPECT_EQ(read_file(user / "client/ui.png"), "client file") << c.name;
        // Removing a link never reaches into what it named.
        EXPECT_EQ(read_file(temp / "elsewhere/precious.txt"), "must survive") << c.name;
        EXPECT_EQ(read_file(temp / "packaged/assets/CLIENT/other.png"),
                  "another folder on a case-sensitive disk");

        // A second call finds its own link and leaves it alone.
        const ino_t first_link = inode_of_link(user / "client");
        ASSERT_TRUE(link_packaged_client_assets(user, packaged, error)) << error;
        EXPECT_EQ(inode_of_link(user / "client"), first_link) << c.name;
    }
}

// Whatever the layout, the client files must stay readable through their real location, the
// packaged path and the user path. The test does not require user/client to be a link, because in
// the same-folder layout it is the real directory.
TEST(AssetDestinations, LinkNeverRemovesThePackagedFilesThemselves) {
    // Target and source can be one folder: the user asset folder is the
    // packaged one (directly or through a link), or the packaged "client"
    // links to the user's. Clearing the way for a link would then delete the
    // very files the link should show.
    enum class Layout : std::uint8_t {
        same_folder,  // one path passed twice
        user_links_to_packaged,
        packaged_client_is_a_link,  // packaged/client links to a folder of its own
        packaged_client_links_to_user,
    };
    struct Case {
        const char* name;
        Layout layout;
    };
    const Case cases[] = {
        {"same folder", Layout::same_folder},
        {"user folder links to the packaged one", Layout::user_links_to_packaged},
        {"both, with a linked packaged client", Layout::packaged_client_is_a_link},
        {"packaged client links to the user's", Layout::packaged_client_links_to_user},
    };
    for (const Case& c : cases) {
        TempDir temp;
        const fs::path packaged = temp / "packaged/assets";
        const fs::path data = temp.make_dir("data");
        // data exists but data/assets does not, which leaves the name free for the layouts that
        // make it a link.
        fs::path user = data / "assets";
        fs::path files = packaged / "client";  // where the client files really are
        switch (c.layout) {
            case Layout::same_folder:
                user = packaged;
                break;
            case Layout::user_links_to_packaged:
                fs::create_directories(packaged);
                fs::create_directory_symlink(packaged, user);
                break;
            // Here user/client is reached through two links: data/assets leads to packaged/assets,
            // whose "client" leads to real-client.
            case Layout::packaged_client_is_a_link:
                files = temp / "real-client";
                fs::create_directories(packaged);
                fs::create_directory_symlink(packaged, user);
                break;
            case Layout::packaged_client_links_to_user:
                // The real files sit at the very place where the link would go. Replacing them
                // would delete them and leave user/client and packaged/client pointing at each
                // other.
                files = user / "client";
                break;
        }
        write_file(files / "ui.png", "client file");
        // Holds for the last two layouts only; in the first two the files already lie in
        // packaged/client.
        if (files != packaged / "client") {
            fs::create_directories(packaged);
            fs::create_directory_symlink(files, packaged / "client");
        }
        std::string error = "stale";
        // EXPECT rather than ASSERT, so that the reads below still show whether the files survived
        // a failed call.
        EXPECT_TRUE(link_packaged_client_assets(user, packaged, error)) << c.name << ": " << error;
        EXPECT_TRUE(error.empty()) << c.name;
        EXPECT_EQ(read_file(files / "ui.png"), "client file") << c.name;
        EXPECT_EQ(read_file(packaged / "client/ui.png"), "client file") << c.name;
        EXPECT_EQ(read_file(user / "client/ui.png"), "client file") << c.name;
    }
}

TEST(AssetDestinations, LinkWithoutPackagedClientFilesCreatesOnlyTheUserFolder) {
    TempDir temp;
    std::string error = "stale";
    EXPECT_TRUE(link_packaged_client_assets(temp / "user/assets", temp / "packaged/assets", error));
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(fs::is_directory(temp / "user/assets"));
    // A dangling link would count as an entry, so an empty folder proves that no link was made to
    // the absent packaged files.
    EXPECT_TRUE(fs::is_empty(temp / "user/assets"));
}

TEST(AssetDestinations, LinkReportsAnUncreatableUserFolder) {
    TempDir temp;
    temp.write("blocker", "");
    const fs::path user = temp / "blocker/assets";
    std::string error;
    // The packaged folder is absent too, which alone would count as success, so the failure comes
    // from creating the user folder.
    EXPECT_FALSE(link_packaged_client_assets(user, temp / "packaged/assets", error));
    // The message names the requested folder, not the file in its way, and ends with the system's
    // text for ENOTDIR.
    EXPECT_EQ(error, "cannot create " + user.native() + ": Not a directory");
}
