/*
 * Covers how a prefab name is turned into a voxel count. resolve_prefab_model finds the model file
 * under a root folder, and PrefabBlockCounts calls a resolver given at construction, reads the
 * file and remembers the answer. The tests write small generated models into a temporary folder
 * and record resolver calls to tell remembered answers from new ones.
 */
#include "frontend/screens/match_menus/prefab_block_counts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "world/models/kv6_model.h"

namespace quarrion::frontend {
namespace {

// A generated prefab of `count` voxels in one column.
std::vector<std::uint8_t> prefab_bytes(std::uint16_t count) {
    world::Kv6Model model;
    model.size_x = 1;
    model.size_y = 1;
    model.size_z = count;
    for (std::uint16_t z = 0; z < count; ++z) {
        world::Kv6Voxel voxel;
        voxel.z = z;
        model.voxels.push_back(voxel);
    }
    return model.save();
}

TEST(PrefabBlockCounts, ResolvesBareNamesUnderBothFoldersIgnoringCase) {
    const testing::TempDir root;
    root.write("kv6/prefab_bunker.kv6", prefab_bytes(3));
    root.write("kv6/Tower.KV6", prefab_bytes(2));
    root.write("ugc/kv6/arch.kv6", prefab_bytes(1));
    // Lies one level above kv6, so the name ../secret would reach a real file if dots were
    // followed.
    root.write("secret.kv6", prefab_bytes(1));
    struct Case {
        std::string name;
        std::string file;  // relative to the root, empty for none
    };
    // The prefix and the extension are optional and case is ignored, but a path separator refuses
    // the name. The explicit length 8 keeps the NUL and the x; without it the string would end at
    // bunker and resolve.
    const std::vector<Case> cases = {
        {"bunker", "kv6/prefab_bunker.kv6"},
        {"prefab_bunker.kv6", "kv6/prefab_bunker.kv6"},
        {"tower", "kv6/Tower.KV6"},
        {"arch", "ugc/kv6/arch.kv6"},
        {"../secret", ""},
        {"kv6/prefab_bunker", ""},
        {"/etc/passwd", ""},
        {"", ""},
        {std::string("bunker\0x", 8), ""},
        {"missing", ""},
    };
    for (const Case& c : cases) {
        const auto found = resolve_prefab_model(root.path(), c.name);
        if (c.file.empty()) {
            EXPECT_FALSE(found.has_value()) << c.name;
        } else {
            ASSERT_TRUE(found.has_value()) << c.name;
            EXPECT_EQ(*found, root / c.file) << c.name;
        }
    }
}

TEST(PrefabBlockCounts, CountsVoxelsOnceAndKeepsUnknownNames) {
    const testing::TempDir root;
    root.write("kv6/prefab_wall.kv6", prefab_bytes(7));
    // Only the start of a header: the name resolves, but no model can be read from it.
    root.write("kv6/prefab_broken.kv6", std::string_view("Kvxl\x01\x00"));
    int resolved = 0;
    PrefabBlockCounts counts([&](std::string_view name) {
        ++resolved;
        return resolve_prefab_model(root.path(), name);
    });
    EXPECT_EQ(counts.count("wall"), 7u);
    EXPECT_EQ(counts.count("broken"), std::nullopt);
    EXPECT_EQ(counts.count("nothing"), std::nullopt);
    // From here on wall and broken must be answered from memory, failures included, so the
    // resolver stays at three calls.
    std::filesystem::remove(root / "kv6/prefab_wall.kv6");
    EXPECT_EQ(counts.count("wall"), 7u);
    EXPECT_EQ(counts.count("broken"), std::nullopt);
    EXPECT_EQ(resolved, 3);

    // Twice the limit of unknown names shows that failures take up entries too and that the size
    // stops at the limit.
    for (std::size_t i = 0; i < 2 * PrefabBlockCounts::max_entries; ++i) {
        counts.count("name_" + std::to_string(i));
    }
    EXPECT_EQ(counts.size(), PrefabBlockCounts::max_entries);
    EXPECT_EQ(PrefabBlockCounts({}).count("wall"), std::nullopt);
}

TEST(PrefabBlockCounts, OnlyPrefabNamesAreResolvedOrKept) {
    const testing::TempDir root;
    root.write("kv6/prefab_gate_2.kv6", prefab_bytes(4));
    std::vector<std::string> resolved;
    PrefabBlockCounts counts([&](std::string_view name) {
        resolved.emplace_back(name);
        return resolve_prefab_model(root.path(), name);
    });
    const std::string longest(64, 'a');
    struct Case {
        std::string name;
        bool resolves;
    };
    // Accepted names consist of ASCII letters, digits or underscores, and 64 bytes is the longest.
    // This is stricter than resolve_prefab_model, which takes the full name prefab_bunker.kv6,
    // while gate.kv6 is refused here before the resolver runs.
    const Case cases[] = {
        {"gate_2", true},
        {longest, true},
        {longest + "a", false},  // 65 bytes
        {"", false},
        {"gate.kv6", false},
        {"../gate_2", false},
        {"gate 2", false},
        {"gate-2", false},
        {"g\xc3\xa4te", false},  // a letter outside ASCII
        {std::string("gate\0_2", 6), false},
    };
    for (const Case& c : cases) {
        resolved.clear();
        const std::optional<std::size_t> count = counts.count(c.name);
        EXPECT_EQ(resolved.size(), c.resolves ? 1U : 0U) << c.name;
        if (!c.resolves) {
            EXPECT_EQ(count, std::nullopt) << c.name;
        }
    }
    EXPECT_EQ(counts.count("gate_2"), 4U);
    EXPECT_EQ(counts.size(), 2U) << "refused names are not kept";
}

}  // namespace
}  // namespace quarrion::frontend
