/*
 * Checks how class loadouts travel between a map keyed by class id and a JSON file. The text form
 * comes first, through serialize and parse, then merge, which works on maps alone, and last save
 * and load on real files in a temporary folder. Parse throws on text that is not JSON, while load
 * turns the same failure into an empty map and a later save sets the unreadable file aside. Writer
 * and reader must agree on the limits, ids below 64, 32 distinct tools and 8 prefab names per
 * class, or saved members would be dropped when read back.
 */
#include "frontend/screens/match_menus/class_loadout_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/permissions.h"
#include "tests/support/strings.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {

using testing::read_file;
using testing::TempDir;

// With one argument the prefab list stays empty, so loadout({}) is a class that is present in the
// map with nothing chosen.
world::SavedClassLoadout loadout(std::vector<std::uint8_t> tools,
                                 std::vector<std::string> prefabs = {}) {
    return {std::move(tools), std::move(prefabs)};
}

TEST(ClassLoadoutStore, SerializesBothKeysPerClassInByteOrder) {
    EXPECT_EQ(ClassLoadoutStore::serialize({}), "{}\n");
    EXPECT_EQ(ClassLoadoutStore::serialize({{3, loadout({5, 7})}}),
              "{\n  \"loadout3\": [\n    5,\n    7\n  ],\n  \"prefabs3\": []\n}\n");
    const std::string text = ClassLoadoutStore::serialize(
        {{2, loadout({1})}, {10, loadout({}, {"flareblock"})}, {64, loadout({9})}});
    // Keys sort as text, not by number: '1' is below '2', so class 10 comes before class 2, and
    // every loadout key comes before the first prefabs key.
    EXPECT_LT(text.find("\"loadout10\""), text.find("\"loadout2\""));
    EXPECT_LT(text.find("\"loadout2\""), text.find("\"prefabs10\""));
    // Id 64 is one past the last valid class, so the writer leaves out both of its keys. No other
    // value in this map contains the digits 64.
    EXPECT_EQ(text.find("64"), std::string::npos);
}

TEST(ClassLoadoutStore, WriterCutsToolsAndSkipsBadPrefabNames) {
    std::vector<std::uint8_t> forty;
    for (std::uint8_t i = 0; i < 40; ++i) {
        forty.push_back(i);
    }
    // The 65-character name and the one with a space are skipped without using up a place. That
    // leaves flareblock and p0 to p8, ten names, of which the first eight are written.
    std::vector<std::string> names = {std::string(65, 'a'), "flareblock", "has space"};
    for (int i = 0; i < 9; ++i) {
        names.push_back(quarrion::testing::numbered("p", i));
    }
    // The reader rejects a list of more than 32 distinct tools as a whole, so getting 32 of the 40
    // back shows that the cut happens while writing.
    const auto map =
        ClassLoadoutStore::parse(ClassLoadoutStore::serialize({{1, loadout(forty, names)}}));
    ASSERT_EQ(map.count(1), 1u);
    EXPECT_EQ(map.at(1).tools, std::vector<std::uint8_t>(forty.begin(), forty.begin() + 32));
    EXPECT_EQ(map.at(1).prefabs,
              (std::vector<std::string>{"flareblock", "p0", "p1", "p2", "p3", "p4", "p5", "p6"}));
}

TEST(ClassLoadoutStore, ReadsOnlyKeysWithAClassIdBelow64) {
    // Signs, spaces, trailing letters, a different case and a missing number all disqualify a key,
    // and so does a number too long for 64 bits. Leading zeros are accepted, so loadout007 is
    // class 7. The malformed prefabs7 is ignored without taking the tools of class 7 with it.
    const auto map = ClassLoadoutStore::parse(R"({
        "loadout64": [1], "loadout-1": [1], "loadout+3": [1], "Loadout3": [1],
        "loadout": [1], "loadout 4": [1], "loadout5x": [1], "loadout007": [4],
        "prefabs99999999999999999999": ["a"], "prefabs7": "not an array"})");
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map.at(7).tools, std::vector<std::uint8_t>{4});
    EXPECT_TRUE(map.at(7).prefabs.empty());
}

TEST(ClassLoadoutStore, DropsAWholeMemberWithOneBadElement) {
    struct Case {
        std::string member;
        bool kept;
        std::vector<std::uint8_t> tools;
    };
    std::string thirty_three = "[";
    for (int i = 0; i < 33; ++i) {
        if (i) thirty_three += ',';
        thirty_three += std::to_string(i);
    }
    thirty_three += "]";
    std::string forty_same = "[";
    for (int i = 0; i < 40; ++i) {
        forty_same += i ? ",9" : "9";
    }
    forty_same += "]";
    // Repeats collapse before the limit is applied: forty nines become one tool, while 33
    // different ids drop the member. 1e1 equals ten but is not written as an integer, so it is
    // refused like 2.5.
    const std::vector<Case> cases = {
        {"[1, 2, 2, 3]", true, {1, 2, 3}}, {"[]", true, {}},
        {"[1, 256]", false, {}},           {"[1, -1]", false, {}},
        {"[1, 2.5]", false, {}},           {"[1, \"2\"]", false, {}},
        {"[1, 1e1]", false, {}},           {thirty_three, false, {}},
        {forty_same, true, {9}},
    };
    for (const Case& c : cases) {
        const auto map = ClassLoadoutStore::parse("{\"loadout1\": " + c.member + "}");
        ASSERT_EQ(map.count(1), c.kept ? 1u : 0u) << c.member;
        if (c.kept) {
            EXPECT_EQ(map.at(1).tools, c.tools) << c.member;
        }
    }
    // Prefab lists follow the same rule. The repeated tower_2 collapses, while a name with a
    // space, a ninth name or a number costs the class its whole list.
    const auto prefabs = ClassLoadoutStore::parse(
        R"({"prefabs1": ["flareblock", "tower_2", "tower_2"], "prefabs2": ["a b"],
            "prefabs3": ["a","b","c","d","e","f","g","h","i"], "prefabs4": [1]})");
    ASSERT_EQ(prefabs.size(), 1u);
    EXPECT_EQ(prefabs.at(1).prefabs, (std::vector<std::string>{"flareblock", "tower_2"}));
}

// In the last check '0' sorts before '5', so loadout05 is handled first and loadout5 overrides it,
// although the text has them the other way round.
TEST(ClassLoadoutStore, ParseRejectsTextThatIsNotJsonAndIgnoresOtherValues) {
    EXPECT_ANY_THROW(ClassLoadoutStore::parse("{\"loadout1\": [1] // comment\n}"));
    EXPECT_ANY_THROW(ClassLoadoutStore::parse("{"));
    // 129 nested arrays are well-formed JSON, so this throw comes from a limit on depth and not
    // from the syntax.
    EXPECT_ANY_THROW(ClassLoadoutStore::parse(std::string(129, '[') + std::string(129, ']')));
    EXPECT_TRUE(ClassLoadoutStore::parse("[1, 2]").empty());
    // Of two keys naming one class the later in byte order wins.
    EXPECT_EQ(ClassLoadoutStore::parse(R"({"loadout5": [2], "loadout05": [1]})").at(5).tools,
              std::vector<std::uint8_t>{2});
}

TEST(ClassLoadoutStore, MergeReportsOnlyRealChanges) {
    ClassLoadoutMap target = {{1, loadout({1, 2}, {"flareblock"})}};
    // An empty incoming prefab list neither clears the stored one nor counts as a change.
    EXPECT_FALSE(ClassLoadoutStore::merge(target, {{1, loadout({1, 2}, {})}}));
    EXPECT_EQ(target.at(1).prefabs, std::vector<std::string>{"flareblock"});
    // Class 4 is added to the map, yet an empty loadout is not reported as a change. Class 70 is
    // out of range and is not added.
    EXPECT_FALSE(ClassLoadoutStore::merge(target, {{4, loadout({})}, {70, loadout({3})}}));
    EXPECT_EQ(target.count(4), 1u);
    EXPECT_EQ(target.count(70), 0u);
    // Incoming lists replace the stored ones, in the incoming order: flareblock is gone afterwards
    // and not joined by wall.
    EXPECT_TRUE(ClassLoadoutStore::merge(target, {{1, loadout({2, 1}, {"wall"})}}));
    EXPECT_EQ(target.at(1).tools, (std::vector<std::uint8_t>{2, 1}));
    EXPECT_EQ(target.at(1).prefabs, std::vector<std::string>{"wall"});
}

TEST(ClassLoadoutStore, SavesIntoANewFolderAndLoadsItBack) {
    const TempDir dir;
    // Neither config nor deeper exists yet, so save has to create both levels.
    const ClassLoadoutStore store(dir / "config" / "deeper" / "class_loadouts.json");
    const ClassLoadoutMap map = {{0, loadout({3, 9}, {"flareblock", "bunker"})}, {12, loadout({})}};
    std::string error;
    ASSERT_TRUE(store.save(map, error)) << error;
    EXPECT_EQ(read_file(store.path()), ClassLoadoutStore::serialize(map));
    const ClassLoadoutMap loaded = store.load();
    // Class 12 has nothing chosen but is still written as two empty arrays, which is why it counts
    // here.
    ASSERT_EQ(loaded.size(), 2u);
    EXPECT_EQ(loaded.at(0).tools, map.at(0).tools);
    EXPECT_EQ(loaded.at(0).prefabs, map.at(0).prefabs);
    EXPECT_TRUE(ClassLoadoutStore(dir / "missing.json").load().empty());
}

TEST(ClassLoadoutStore, ReadsUpTo64KiB) {
    const TempDir dir;
    std::string fits = "{\"loadout1\": [1]}";
    // Trailing blanks keep the JSON valid, so the two files differ only in size: 65,536 bytes
    // load, one more does not.
    fits.append(65'536 - fits.size(), ' ');
    EXPECT_EQ(ClassLoadoutStore(dir.write("fits.json", fits)).load().size(), 1u);
    EXPECT_TRUE(ClassLoadoutStore(dir.write("over.json", fits + " ")).load().empty());
}

TEST(ClassLoadoutStore, AFileThatDoesNotLoadIsKeptAsideBeforeTheFirstSave) {
    std::string oversized = "{\"loadout1\": [1]}";
    oversized.append(65'537 - oversized.size(), ' ');
    // At exactly 65,536 bytes this text passes the size limit and fails on its nesting instead.
    const std::string deep = std::string(32'768, '[') + std::string(32'768, ']');
    for (const std::string& bytes :
         {oversized, std::string("not json \x01\xff"), std::string(), deep}) {
        const TempDir dir;
        const auto file = dir.write("class_loadouts.json", bytes);
        const ClassLoadoutStore store(file);
        EXPECT_TRUE(store.load().empty());
        ASSERT_TRUE(store.save({{2, loadout({4})}}));
        ASSERT_TRUE(std::filesystem::exists(dir / "class_loadouts.json.bad"));
        EXPECT_EQ(read_file(dir / "class_loadouts.json.bad"), bytes);
        EXPECT_EQ(store.load().at(2).tools, std::vector<std::uint8_t>{4});
        // A good file is simply replaced.
        ASSERT_TRUE(store.save({{3, loadout({5})}}));
        // The second save replaced a file that loads, so the copy set aside earlier must still
        // hold the first bytes.
        EXPECT_EQ(read_file(dir / "class_loadouts.json.bad"), bytes);
    }
}

TEST(ClassLoadoutStore, AnyBytesLoadWithoutFailing) {
    const TempDir dir;
    std::string deep(32'768, '[');
    deep.append(32'768, ']');
    // The explicit length 3 is needed because a string built from the bare literal would end at
    // its first zero byte.
    std::vector<std::string> files = {deep, std::string(65'536, '{'), "{\"loadout1\": [1, 2",
                                      std::string("\0\0\0", 3), "\xef\xbb\xbf{}"};
    // A fixed seed gives the same bytes on every run. The state carries over from one file to the
    // next, and the lengths run from 0 to 31 * 97 = 3007 bytes.
    std::uint32_t state = 12345;
    for (int i = 0; i < 32; ++i) {
        std::string bytes(static_cast<std::size_t>(i * 97), '\0');
        for (char& c : bytes) {
            state = state * 1664525u + 1013904223u;
            // The top eight bits are used because the low bits of such a generator repeat after
            // short periods.
            c = static_cast<char>(state >> 24);
        }
        files.push_back(bytes);
    }
    for (const std::string& bytes : files) {
        EXPECT_NO_THROW(ClassLoadoutStore(dir.write("any.json", bytes)).load());
    }
}

TEST(ClassLoadoutStore, AFailedWriteLeavesTheOldFileByteForByte) {
    // Root bypasses permission bits, and then the 0555 folder below would still take new files and
    // the save would succeed.
    const testing::ObeyPermissionBits as_any_user;
    const TempDir dir;
    const std::filesystem::path folder = dir.make_dir("profile");
    const ClassLoadoutStore store(folder / "class_loadouts.json");
    ASSERT_TRUE(store.save({{1, loadout({1})}}));
    const std::string before = read_file(store.path());
    // A folder that takes no new entry makes the write fail.
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    std::string error;
    EXPECT_FALSE(store.save({{1, loadout({2})}}, error));
    EXPECT_NE(error.find("class loadouts"), std::string::npos) << error;
    EXPECT_EQ(read_file(store.path()), before);
    // One entry means that the failed save left no partial or temporary file beside the old one.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
    ::chmod(folder.c_str(), 0755);
}

}  // namespace
}  // namespace quarrion::frontend
