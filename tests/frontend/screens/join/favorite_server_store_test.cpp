/*
 * Puts a favourites store through its life on disk: which identifiers it takes, what loading makes
 * of an untidy file, what saving writes, and how a change keeps the set in memory equal to the
 * file. The store holds a path and its last error, while the caller owns the set and passes it to
 * save and change. Failures are provoked with a regular file standing where a directory is needed,
 * a filled disk and an oversized file. After such a failure the tests look at both the return
 * value and last_error.
 */
#include "frontend/screens/join/favorite_server_store.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/full_disk.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

TEST(FavoriteServerStore, ValidIdentifiers) {
    // The scheme takes 6 bytes and the port part 5, so 309 letters make exactly 320, the longest
    // text accepted; the case with one more letter shows the limit is inclusive.
    const std::string long_host(320 - 11, 'a');  // "zhq://" + host + ":1234" is 320 bytes
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {"zhq://a.example:27015", true},
        {"zhq://10.0.0.1:1", true},
        {"zhq://a:1", true},
        {"zhq://.:1", true},             // the host may be a lone dot
        {"zhq://a:00080", true},         // leading zeros
        {"zhq://a:000000065535", true},  // however many
        {"ZHQ://10.0.0.1:1", false},     // the scheme is lower case only
        {"Zhq://a:1", false},
        {"zhQ://a:1", false},
        {" zhq://a:1", false},  // nothing before the scheme
        {"zhq:/a:1", false},
        {"zhq://a:", false},
        {"zhq://a:b:1", false},  // the host holds no colon
        {"zhq://a:65535", true},
        {"zhq://a:655350", false},  // passes 65535 on the way
        {"zhq://" + long_host + ":1234", true},
        {"zhq://" + long_host + "a:1234", false},  // 321 bytes
        {"zhq://a.example", false},
        {"zhq://a.example:0", false},
        {"zhq://a.example:65536", false},
        {"zhq://:27015", false},
        {"zhq://a_b:27015", false},
        {"zhq://a b:27015", false},
        {"zhq://a/b:27015", false},
        {"http://a.example:80", false},
        {"a.example:27015", false},
        {"steam:76561198000000001", false},
        {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavoriteServerStore::valid_identifier(c.text), c.valid) << c.text;
}

TEST(FavoriteServerStore, LoadsValidLinesAndSavesAtomically) {
    const testing::TempDir dir;
    FavoriteServerStore store(dir / "server_favorites.txt");
    EXPECT_TRUE(store.load().empty()) << "no file yet";
    EXPECT_TRUE(store.last_error().empty());

    // One text holds the untidiness load must bear: a comment, CRLF endings, blanks around an
    // identifier, an empty line, a line that is no identifier, a duplicate and a last line with no
    // line feed. Three servers remain.
    dir.write("server_favorites.txt",
              "# favourites\r\n  zhq://b.example:2  \n\nzhq://a.example:1\r\nnot one\n"
              "zhq://a.example:1\nzhq://c.example:3");
    EXPECT_EQ(store.load(),
              (FavoriteServerSet{"zhq://a.example:1", "zhq://b.example:2", "zhq://c.example:3"}));

    // Neither address was in the earlier file, so loading back just these two proves that save
    // replaces the contents and does not merge with them.
    const FavoriteServerSet saved = {"zhq://d.example:4", "zhq://e.example:5"};
    ASSERT_TRUE(store.save(saved)) << store.last_error();
    EXPECT_EQ(store.load(), saved);
    EXPECT_TRUE(testing::atomic_write_temporaries(dir / "server_favorites.txt").empty());

    // A regular file cannot serve as a directory, so a path beneath it gives a save that fails on
    // any platform without touching permissions.
    dir.write("file", "x");
    FavoriteServerStore blocked(dir / "file" / "server_favorites.txt");
    EXPECT_FALSE(blocked.save(saved));
    EXPECT_NE(blocked.last_error(), "");
}

TEST(FavoriteServerStore, SavesTheHeaderAndTheValidIdentifiersInOrder) {
    const testing::TempDir dir;
    FavoriteServerStore store(dir / "not-yet" / "server_favorites.txt");
    // The last three entries are dropped without failing the save. The one with a line feed
    // matters most: written as it is, it would put a second line, "x", into the file. The missing
    // directory is created on the way.
    ASSERT_TRUE(store.save({"zhq://b:2", "zhq://a:1", "zhq://a_b:1", "steam:123", "zhq://c:3\nx"}))
        << store.last_error();
    EXPECT_EQ(testing::read_file(dir / "not-yet" / "server_favorites.txt"),
              "# Quarrion favourite servers v1\nzhq://a:1\nzhq://b:2\n");
}

TEST(FavoriteServerStore, AddsUpToWhatLoadTakesBackAndKeepsMemoryAsTheFile) {
    const testing::TempDir dir;
    FavoriteServerStore store(dir / "server_favorites.txt");
    FavoriteServerSet favorites;
    const auto server = [](std::size_t i) { return "zhq://s" + std::to_string(i) + ":1"; };
    // Counting from 1 leaves exactly one place free, which server(0) then takes. Adding it again
    // gives unchanged and not full, so membership is decided before capacity.
    for (std::size_t i = 1; i < FavoriteServerStore::max_entries; ++i)
        favorites.insert(server(i));
    ASSERT_TRUE(store.save(favorites));
    ASSERT_EQ(store.change(favorites, server(0), true), FavoriteChange::saved) << "the last place";
    EXPECT_EQ(store.change(favorites, server(0), true), FavoriteChange::unchanged);
    EXPECT_EQ(store.change(favorites, "zhq://full:1", true), FavoriteChange::full);
    EXPECT_NE(store.last_error(), "");
    EXPECT_FALSE(favorites.contains("zhq://full:1"));
    EXPECT_EQ(store.load(), favorites) << "everything kept is read back";

    EXPECT_EQ(store.change(favorites, "steam:1", true), FavoriteChange::invalid);
    EXPECT_EQ(store.change(favorites, "zhq://absent:1", false), FavoriteChange::unchanged);
    // Removing one server frees a place, so the address refused as full a moment ago is now
    // accepted.
    ASSERT_EQ(store.change(favorites, server(7), false), FavoriteChange::saved);
    EXPECT_EQ(store.change(favorites, "zhq://full:1", true), FavoriteChange::saved);

    // A save that fails leaves the set as the file still has it.
    const FavoriteServerSet before = favorites;
    dir.write("file", "x");
    FavoriteServerStore blocked(dir / "file" / "server_favorites.txt");
    EXPECT_EQ(blocked.change(favorites, server(1), false), FavoriteChange::not_saved);
    EXPECT_EQ(favorites, before);
    // The working store removes server(1) first, so that the blocked store can then be asked to
    // add it. Both directions of a failed change are covered: a removal is undone and an addition
    // is undone.
    ASSERT_EQ(store.change(favorites, server(1), false), FavoriteChange::saved);
    EXPECT_EQ(blocked.change(favorites, server(1), true), FavoriteChange::not_saved);
    EXPECT_FALSE(favorites.contains(server(1)));
    EXPECT_NE(blocked.last_error(), "");
}

TEST(FavoriteServerStore, AFullDiskKeepsTheOldFileAndTheSetAsItHasThem) {
    testing::FullDisk disk;
    FavoriteServerStore store(disk / "server_favorites.txt");
    FavoriteServerSet favorites;
    ASSERT_EQ(store.change(favorites, "zhq://a:1", true), FavoriteChange::saved);
    // The contents are taken while the disk still has room, as the reference for showing that the
    // failed write left the file byte for byte alone.
    const std::string before = testing::read_file(disk / "server_favorites.txt");
    disk.fill();
    EXPECT_EQ(store.change(favorites, "zhq://b:1", true), FavoriteChange::not_saved);
    disk.release();
    EXPECT_TRUE(store.last_error().starts_with(
        "cannot save favourite servers: cannot write a temporary file beside "))
        << store.last_error();
    EXPECT_EQ(favorites, FavoriteServerSet{"zhq://a:1"});
    EXPECT_EQ(testing::read_file(disk / "server_favorites.txt"), before);
    EXPECT_TRUE(testing::atomic_write_temporaries(disk / "server_favorites.txt").empty());
}

TEST(FavoriteServerStore, AnOversizedFileIsNotRead) {
    const testing::TempDir dir;
    std::string text;
    // The lines are valid and 18 bytes long, so the text ends 1 to 18 bytes past the limit and
    // size is the sole reason to refuse it. They repeat one address, so the number of entries
    // plays no part.
    while (text.size() <= FavoriteServerStore::max_file_bytes)
        text += "zhq://a.example:1\n";
    dir.write("server_favorites.txt", text);
    FavoriteServerStore store(dir / "server_favorites.txt");
    EXPECT_TRUE(store.load().empty());
    EXPECT_NE(store.last_error(), "");
}

}  // namespace
}  // namespace quarrion::frontend
