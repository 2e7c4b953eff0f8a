/*
 * Holds the built-in cosmetics catalogue to its expected contents. Counts, ids, crate pools and
 * file digests are compared with fixed figures, so a deliberate change to the catalogue has to be
 * made here too. Other tests pass the list through inventory_crate_pool, which picks the cosmetics
 * of one pool version and sets the rarity and pity counters that apply to it. Lookups by id are
 * checked as well, including that edits to a copied list do not reach the catalogue.
 */
#include "frontend/inventory/inventory_catalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/source_tree.h"
#include "updater/codecs/sha256.h"

namespace quarrion::frontend {
namespace {

TEST(InventoryCatalog, ShipsTheCollectionsCompositionWithValidIds) {
    const std::vector<InventoryCosmetic> list = builtins();
    ASSERT_EQ(list.size(), 189u);
    std::map<std::string, int> kinds;
    std::map<std::string, int> rarities;
    int enabled = 0;
    for (const InventoryCosmetic& c : list) {
        ++kinds[c.kind];
        ++rarities[c.rarity];
        enabled += c.enabled;
        EXPECT_TRUE(std::all_of(c.id.begin(), c.id.end(), [](char ch) {
            return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-';
        })) << c.id;
        EXPECT_FALSE(c.crate_pools.empty()) << c.id << " is in no pool";
        if (!c.enabled) {
            // A disabled cosmetic must lead straight to an enabled one that has no replacement
            // itself, so following the link once is enough and cannot run in a circle.
            const InventoryCosmetic* replacement = find_inventory_cosmetic(c.replacement_id);
            ASSERT_NE(replacement, nullptr) << c.id;
            EXPECT_TRUE(replacement->enabled && replacement->replacement_id.empty()) << c.id;
        }
    }
    // The other 30 of the 189 are disabled.
    EXPECT_EQ(enabled, 159);
    // The kinds add up to 189, as do the rarities below, so moving a cosmetic from one group to
    // another changes two figures.
    EXPECT_EQ(kinds, (std::map<std::string, int>{{"weapon_model", 90},
                                                 {"character_skin", 68},
                                                 {"prop_model", 9},
                                                 {"tombstone", 7},
                                                 {"weapon_skin", 5},
                                                 {"profile_badge", 5},
                                                 {"hat", 5}}));
    EXPECT_EQ(
        rarities,
        (std::map<std::string, int>{
            {"common", 14}, {"uncommon", 111}, {"rare", 36}, {"epic", 14}, {"legendary", 14}}));
    const nlohmann::json pools = nlohmann::json::parse(inventory_content::pools_json);
    // The collection's fifteen pools and the welcome crate's.
    ASSERT_EQ(pools.size(), 16u);
    EXPECT_EQ(pools.back().at("version"), "supply-v5");
    // The newest supply pool has as many items as there are enabled cosmetics, so enabling one
    // more changes both numbers.
    EXPECT_EQ(pools.back().at("items").size(), 159u);
}

// The welcome crate holds one enabled outfit, a soldier's body, so that its
// award is certain; it is a character crate and counts that family's pity.
TEST(InventoryCatalog, TheWelcomeCrateHoldsOneSoldiersOutfit) {
    const nlohmann::json pools = nlohmann::json::parse(inventory_content::pools_json);
    const auto welcome = std::find_if(pools.begin(), pools.end(), [](const nlohmann::json& p) {
        return p.at("version") == "characters-welcome-v5";
    });
    ASSERT_NE(welcome, pools.end());
    EXPECT_EQ(welcome->at("family"), "characters");
    ASSERT_EQ(welcome->at("items").size(), 1u);
    EXPECT_EQ(welcome->at("items")[0].at("enabled"), true);

    InventoryData data;
    data.cosmetics = builtins();
    // The general counters are left at their defaults, so finding 1, 2, 3 in the pool shows that
    // they came from the family.
    data.pity_by_family["characters"] = {1, 2, 3};
    const InventoryData pool = inventory_crate_pool(data, "characters-welcome-v5");
    ASSERT_EQ(pool.cosmetics.size(), 1u);
    const InventoryCosmetic& outfit = pool.cosmetics.front();
    EXPECT_EQ(outfit.kind, "character_skin");
    EXPECT_TRUE(outfit.enabled);
    EXPECT_EQ(outfit.slots, (std::vector<std::string>{"class:0:body"}));
    EXPECT_EQ(pool.pity, (std::array<std::uint32_t, 3>{1, 2, 3}));
}

// Every model a cosmetic names is one of the client's own files, and the
// digest the catalogue records is that file's.
TEST(InventoryCatalog, EveryAssetIsAClientFileWithItsRecordedDigest) {
    const std::filesystem::path beside_assets = quarrion::testing::source_dir();
    // Keyed by path, so a file that several cosmetics or parts share is hashed once.
    std::map<std::string, std::string> files;
    for (const InventoryCosmetic& c : builtins()) {
        files[c.asset] = c.sha256;
        for (const auto& [name, part] : c.character_parts)
            files[part.asset] = part.sha256;
    }
    for (const auto& [asset, digest] : files) {
        ASSERT_TRUE(asset.starts_with("client/cosmetics/")) << asset;
        std::string error;
        // The reason for a failed read is put into error during the comparison, before the message
        // is streamed, so it shows up beside the asset's name.
        EXPECT_EQ(updater::sha256_hex_file(beside_assets / asset, error), digest) << asset << error;
    }
}

TEST(InventoryCatalog, FindsExactIdsAndMovesTheBrenToTheMedicsGun) {
    const InventoryCosmetic* bren = find_inventory_cosmetic("community-bren-v2");
    ASSERT_NE(bren, nullptr);
    EXPECT_EQ(bren->slots, (std::vector<std::string>{"weapon:61:view", "weapon:61:world"}));
    ASSERT_EQ(bren->parents.size(), 1u);
    EXPECT_EQ(bren->parents[0], (InventoryCosmetic::WeaponParent{
                                    61, "kv6/lightMachineGun.kv6", 0.35f, {13.5f, 60.0f, 23.5f}}));
    EXPECT_EQ(bren->description, "Bren Gun appearance for the Medic's light machine gun.");
    EXPECT_EQ(find_inventory_cosmetic(""), nullptr);
    // Lookups neither fold case nor trim: a capital letter or a trailing space is enough to miss.
    EXPECT_EQ(find_inventory_cosmetic("Community-Bren-V2"), nullptr);
    EXPECT_EQ(find_inventory_cosmetic("community-bren-v2 "), nullptr);

    const InventoryCosmetic* legacy = find_inventory_cosmetic("field-weapon-skin-v1");
    ASSERT_NE(legacy, nullptr);
    EXPECT_FALSE(legacy->enabled);
    EXPECT_FALSE(legacy->replacement_id.empty());
}

TEST(InventoryCatalog, RecordsEveryPoolInOrderWithItsRarity) {
    // The first weapon model sits in every weapon and supply pool from v2 on;
    // the version-3 pool awards it one rarity higher.
    const std::vector<InventoryCosmetic> list = builtins();
    // Takes the first weapon model in catalogue order, so placing another in front of it changes
    // which record is checked here.
    const auto first = std::find_if(list.begin(), list.end(),
                                    [](const auto& c) { return c.kind == "weapon_model"; });
    ASSERT_NE(first, list.end());
    EXPECT_EQ(first->crate_pools,
              (std::vector<std::string>{"weapons-v2", "weapons-v3", "weapons-v4", "supply-v4",
                                        "weapons-v5", "supply-v5"}));
    // One rarity is recorded for each pool, and it may differ from the cosmetic's own, as the
    // version-3 entry does.
    EXPECT_EQ(first->pool_rarity.size(), first->crate_pools.size());
    EXPECT_NE(first->pool_rarity.at("weapons-v3"), first->rarity);
    EXPECT_EQ(first->pool_rarity.at("weapons-v4"), first->rarity);

    std::vector<InventoryCosmetic> copy = builtins();
    // Marking the copy as owned must leave the catalogue alone, whether it is read as a list or by
    // id.
    copy[0].owned = true;
    EXPECT_FALSE(builtins()[0].owned);
    EXPECT_FALSE(find_inventory_cosmetic(copy[0].id)->owned);
}

TEST(InventoryCatalog, CratePoolTakesTheFamilysCountersAndThePoolsRarity) {
    InventoryData data;
    data.cosmetics = builtins();
    // The general and the weapons counters are given different values, so the results below tell
    // which set was used.
    data.pity = {3, 4, 5};
    data.pity_by_family["weapons"] = {7, 8, 9};
    const InventoryData weapons = inventory_crate_pool(data, "weapons-v3");
    EXPECT_EQ(weapons.cosmetics.size(), 45u);
    EXPECT_EQ(weapons.pity, (std::array<std::uint32_t, 3>{7, 8, 9}));
    EXPECT_NE(weapons.cosmetics[0].rarity, data.cosmetics[30].rarity);  // moved up in v3
    // With no counters recorded for a family, the supply pool takes the general 3, 4, 5, whereas
    // the characters pool starts from zeros and does not borrow them.
    EXPECT_EQ(inventory_crate_pool(data, "supply-v1").pity, data.pity);
    EXPECT_EQ(inventory_crate_pool(data, "characters-v5").pity, (std::array<std::uint32_t, 3>{}));
    EXPECT_TRUE(inventory_crate_pool(data, "").cosmetics.empty());
    EXPECT_EQ(inventory_crate_pool(data, "supply-v1").cosmetics.size(), 20u);
}

}  // namespace
}  // namespace quarrion::frontend
