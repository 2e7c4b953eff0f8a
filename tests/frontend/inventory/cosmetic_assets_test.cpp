#include "frontend/inventory/cosmetic_assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "frontend/inventory/inventory_catalog.h"
#include "tests/support/temp_dir.h"
#include "updater/codecs/sha256.h"

namespace quarrion::frontend {
namespace {

namespace fs = std::filesystem;

// A small valid model whose colour makes its bytes its own.
std::string model_bytes(std::uint8_t shade, std::size_t padded_to = 0) {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = 2;
    world::Kv6Voxel voxel;
    voxel.r = shade;
    model.voxels.push_back(voxel);
    const std::vector<std::uint8_t> saved = model.save();
    std::string bytes(saved.begin(), saved.end());
    if (padded_to > bytes.size()) bytes.resize(padded_to, '\0');
    return bytes;
}

TEST(CosmeticAssets, AFileCountsUpToTwoMebibytesAndOnlyWithItsDigest) {
    const testing::TempDir folder;
    const std::string at_limit = model_bytes(1, 2'097'152);
    const std::string over = model_bytes(1, 2'097'153);
    const fs::path small = folder.write("small.kv6", at_limit);
    const fs::path large = folder.write("large.kv6", over);
    EXPECT_NE(inventory_verified_file(small, updater::sha256_hex(at_limit)), nullptr);
    EXPECT_EQ(inventory_verified_file(large, updater::sha256_hex(over)), nullptr);
    std::string upper = updater::sha256_hex(at_limit);
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(inventory_verified_file(small, upper), nullptr) << "digests compare as text";
    const fs::path broken = folder.write("broken.kv6", std::string("Kvxl and nothing else"));
    EXPECT_EQ(inventory_verified_file(broken, updater::sha256_hex("Kvxl and nothing else")),
              nullptr);
    EXPECT_EQ(inventory_verified_file(folder / "missing.kv6", upper), nullptr);
}

// The 65th verified file pushes out the one used longest ago: a file changed
// behind the cache's back (same size and time) is still served from it while
// its entry stays, and fails its digest once the entry went.
TEST(CosmeticAssets, TheSixtyFifthFileEvictsTheLeastRecentlyUsed) {
    const testing::TempDir folder;
    std::vector<fs::path> files;
    std::vector<std::string> digests;
    for (int i = 0; i < 65; ++i) {
        const std::string bytes = model_bytes(static_cast<std::uint8_t>(i + 1));
        files.push_back(folder.write("m" + std::to_string(i) + ".kv6", bytes));
        digests.push_back(updater::sha256_hex(bytes));
    }
    for (int i = 0; i < 64; ++i)
        ASSERT_NE(inventory_verified_file(files[i], digests[i]), nullptr) << i;
    ASSERT_NE(inventory_verified_file(files[0], digests[0]), nullptr);  // 1 is now the oldest
    const auto rewrite_in_place = [](const fs::path& file) {
        const fs::file_time_type time = fs::last_write_time(file);
        std::string bytes = model_bytes(200);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        fs::last_write_time(file, time);
    };
    rewrite_in_place(files[0]);
    rewrite_in_place(files[1]);
    ASSERT_NE(inventory_verified_file(files[64], digests[64]), nullptr);
    EXPECT_LE(inventory_verified_model_count(), 64u);
    EXPECT_NE(inventory_verified_file(files[0], digests[0]), nullptr) << "kept: used again";
    EXPECT_EQ(inventory_verified_file(files[1], digests[1]), nullptr) << "evicted, read again";
}

// A character skin's parts come all or none, from the client's own tree.
TEST(CosmeticAssets, OneBadPartLeavesTheSkinWithNoParts) {
    const testing::TempDir folder;
    const fs::path asset_root = folder / "assets" / "original";
    fs::create_directories(asset_root);
    const InventoryCosmetic* skin = nullptr;
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "character_skin" && c.character_parts.contains("arm_upper")) {
            skin = find_inventory_cosmetic(c.id);
            break;
        }
    ASSERT_NE(skin, nullptr);
    const fs::path source = QUARRION_SOURCE_DIR;
    for (const auto& [name, part] : skin->character_parts) {
        fs::create_directories((folder / "assets" / part.asset).parent_path());
        fs::copy_file(source / part.asset, folder / "assets" / part.asset,
                      fs::copy_options::overwrite_existing);
    }
    const world::ClassModelOverrides all = inventory_character_parts(skin, asset_root);
    EXPECT_EQ(all.parts.size(), skin->character_parts.size());
    EXPECT_EQ(all.grimtrowel_layout, skin->character_format == "Grimtrowel");
    EXPECT_NE(inventory_verified_model(*skin, asset_root), nullptr);

    // A record with other digests does not bring its own: the catalogue's count.
    InventoryCosmetic forged = *skin;
    forged.sha256 = std::string(64, '0');
    EXPECT_NE(inventory_verified_model(forged, asset_root), nullptr);

    const std::string head = skin->character_parts.at("head").asset;
    std::ofstream(folder / "assets" / head, std::ios::binary | std::ios::app) << "x";
    const world::ClassModelOverrides none = inventory_character_parts(skin, asset_root);
    EXPECT_TRUE(none.parts.empty());
    EXPECT_FALSE(none.grimtrowel_layout);
    EXPECT_TRUE(inventory_character_parts(nullptr, asset_root).parts.empty());
    const InventoryCosmetic* legacy = find_inventory_cosmetic("field-character-v1");
    ASSERT_NE(legacy, nullptr);
    EXPECT_EQ(inventory_verified_model(*legacy, asset_root), nullptr) << "disabled";
}

}  // namespace
}  // namespace quarrion::frontend
