#include "frontend/inventory/inventory_receipt.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "frontend/inventory/inventory_catalog.h"
#include "tests/frontend/inventory/inventory_fixture.h"

namespace quarrion::frontend {
namespace {

using nlohmann::json;

// The roll tag comes first, then the draw tag; request() hands the same pair to the script that
// the tests hand to the verifier.
const CrateReceiptTags tags{testing::test_roll_tag, testing::test_draw_tag};
const std::string seed = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// The crate's commitment hashes a fixed prefix, the crate id and the seed as 32 raw bytes rather
// than as its 64 hex characters. For "c1" that is 12 + 2 + 32 = 46 bytes.
std::string commitment_of(const std::string& crate_id) {
    std::string bytes = "zhq-crate-v1" + crate_id;
    // Two hex characters make one byte, so "ff" becomes 255.
    for (std::size_t i = 0; i < 64; i += 2)
        bytes += static_cast<char>(std::stoi(seed.substr(i, 2), nullptr, 16));
    // The length is passed explicitly because the seed's first byte is zero, which would end a C
    // string early.
    return hex(sha({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

// The collection before an opening of crate "c1" from `pool`.
InventoryData before(const std::string& pool, std::array<std::uint32_t, 3> pity = {}) {
    InventoryData data;
    data.cosmetics = builtins();
    data.pity = pity;
    // The crate carries its own commitment and pool, which the verifier holds against the receipt;
    // the first test changes each of them in turn.
    data.crates.push_back({"c1", "3", commitment_of("c1"), pool});
    return data;
}

// Counters given here must also be given to before(), since a receipt states the counters it was
// drawn with.
json request(const std::string& pool, std::array<std::uint32_t, 3> pity = {}) {
    return {{"pool", pool},
            {"crate_id", "c1"},
            {"seed", seed},
            {"account_id", "acct-1"},
            {"client_nonce", std::string(64, 'e')},
            {"owned", json::array()},
            {"pity", pity},
            {"roll_tag", tags.roll},
            {"draw_tag", tags.draw}};
}

TEST(InventoryReceipt, AMintedReceiptVerifiesAndAnyChangedInputFails) {
    const json receipt = testing::mint_receipt(request("supply-v5"));
    const InventoryData collection = before("supply-v5");
    // The untouched receipt has to pass first, otherwise the failures below would prove nothing
    // about the single change each one makes.
    EXPECT_TRUE(verify_inventory_receipt(receipt, collection, tags));

    // Changes one hex digit and keeps the length, so the text stays well formed. The seed's digit
    // at index 10 is '5' and becomes 'a'; a digit that is already 'a' becomes 'b', so the result
    // always differs.
    const auto flipped = [](std::string text) {
        text[10] = text[10] == 'a' ? 'b' : 'a';
        return text;
    };
    const struct {
        const char* what;
        std::function<void(json&)> spoil;
    } cases[] = {
        {"one seed byte", [&](json& r) { r["seed"] = flipped(r["seed"]); }},
        {"one nonce byte", [&](json& r) { r["client_nonce"] = flipped(r["client_nonce"]); }},
        {"the pity before",
         [](json& r) {
             r["pity_before"] = {1, 0, 0};
         }},
        {"the pity after",
         [](json& r) {
             // One opening raises a counter by at most one, so 5 cannot follow from counters that
             // began at zero.
             r["pity_after"] = {5, 5, 5};
         }},
        {"the roll digest", [&](json& r) { r["roll_digest"] = flipped(r["roll_digest"]); }},
        {"the account", [](json& r) { r["account_id"] = "acct-2"; }},
        {"the awarded item", [](json& r) { r["item"]["id"] = "granite-tombstone-v2"; }},
        {"the candidate counts", [](json& r) { r["candidate_counts"][1] = 0; }},
        {"the schema", [](json& r) { r["schema_version"] = 2; }},
        {"the algorithm", [](json& r) { r["algorithm"] = "zhq-crate-v2"; }},
        {"an unknown pool", [](json& r) { r["catalog_version"] = "supply-v9"; }},
        {"another pool's digest", [](json& r) { r["catalog_digest"] = std::string(64, '0'); }},
        {"a 63-character seed",
         [](json& r) { r["seed"] = r["seed"].get<std::string>().substr(1); }},
        {"a non-hex seed", [](json& r) { r["seed"] = std::string(64, 'g'); }},
        {"a missing member", [](json& r) { r.erase("roll_digest"); }},
        {"a number for a text", [](json& r) { r["crate_id"] = 5; }},
    };
    for (const auto& c : cases) {
        // Each case spoils a fresh copy, so changes do not pile up and a failure points at one
        // field.
        json spoiled = receipt;
        c.spoil(spoiled);
        EXPECT_FALSE(verify_inventory_receipt(spoiled, collection, tags)) << c.what;
    }
    // Both tags are known values but in each other's place, which must not verify either.
    EXPECT_FALSE(verify_inventory_receipt(receipt, collection, {tags.draw, tags.roll}));
    // From here the receipt is intact and the client's own record of the crate differs, first in
    // its commitment and then in its pool.
    InventoryData other_crate = collection;
    other_crate.crates[0].commitment = std::string(64, '1');
    EXPECT_FALSE(verify_inventory_receipt(receipt, other_crate, tags));
    InventoryData other_pool = collection;
    other_pool.crates[0].catalog_version = "supply-v4";
    EXPECT_FALSE(verify_inventory_receipt(receipt, other_pool, tags));
}

TEST(InventoryReceipt, PityAndFamiliesDrawTheSameAsTheService) {
    // The rare counter at 9 keeps common and uncommon out; a family pool
    // takes its family's counters.
    json at_pity = request("supply-v5", {9, 0, 0});
    const json receipt = testing::mint_receipt(at_pity);
    EXPECT_EQ(receipt["candidate_counts"][0], 0);
    EXPECT_EQ(receipt["candidate_counts"][1], 0);
    EXPECT_TRUE(verify_inventory_receipt(receipt, before("supply-v5", {9, 0, 0}), tags));

    json family = request("weapons-v3");
    family["pity_by_family"] = {{"weapons", {3, 40, 2}}};
    // The general counters are set apart from the family's 3, 40 and 2, so the receipt passes only
    // if the family's own are compared.
    InventoryData collection = before("weapons-v3", {1, 1, 1});
    collection.pity_by_family["weapons"] = {3, 40, 2};
    EXPECT_TRUE(verify_inventory_receipt(testing::mint_receipt(family), collection, tags));

    // Owning all but one cosmetic of the pool leaves that one to award;
    // owning all of it leaves nothing and the receipt cannot verify.
    InventoryData owned = before("supply-v1");
    json last = request("supply-v1");
    std::string left;
    for (InventoryCosmetic& c : owned.cosmetics)
        if (std::find(c.crate_pools.begin(), c.crate_pools.end(), "supply-v1") !=
            c.crate_pools.end()) {
            // The first cosmetic found in the pool stays unowned. The others are marked as owned
            // in the collection and in the request together, so both sides see one candidate.
            if (left.empty()) {
                left = c.id;
                continue;
            }
            c.owned = true;
            last["owned"].push_back(c.id);
        }
    const json only = testing::mint_receipt(last);
    EXPECT_EQ(only["item"]["id"], left);
    EXPECT_TRUE(verify_inventory_receipt(only, owned, tags));
    // Only the collection changes now; the receipt is the one that has just verified.
    for (InventoryCosmetic& c : owned.cosmetics)
        if (c.id == left) c.owned = true;
    EXPECT_FALSE(verify_inventory_receipt(only, owned, tags));
}

// The welcome crate's one outfit is its award whatever the seed, the nonce
// and the counters, and every such receipt verifies.
TEST(InventoryReceipt, TheWelcomeCrateAwardsItsOneOutfitWhateverTheDraw) {
    const std::string pool = "characters-welcome-v5";
    for (const char nonce : {'0', '7', 'e'})
        for (const std::array<std::uint32_t, 3> pity :
             {std::array<std::uint32_t, 3>{0, 0, 0}, {9, 39, 99}}) {
            // Three nonces with two sets of counters give six receipts. The general counters stay
            // at zero on both sides, and only the family's vary.
            json asked = request(pool);
            asked["client_nonce"] = std::string(64, nonce);
            asked["pity_by_family"] = {{"characters", pity}};
            const json receipt = testing::mint_receipt(asked);
            EXPECT_EQ(receipt["item"]["id"], "pilot-class-0-v4") << nonce;
            InventoryData collection = before(pool);
            collection.pity_by_family["characters"] = pity;
            EXPECT_TRUE(verify_inventory_receipt(receipt, collection, tags)) << nonce;
        }
}

TEST(InventoryReceipt, TierWalkAndCountersFollowTheWeights) {
    // The five numbers are candidates per tier. A tier weighs the same however many candidates it
    // has: common gives 55 and rare 12, so the total is 67. An empty tier adds nothing.
    const std::array<std::uint32_t, 5> common_and_rare{3, 0, 2, 0, 0};
    EXPECT_EQ(crate_draw::total_weight(common_and_rare), 67u);
    const struct {
        std::uint32_t r;
        // Rolls 0 to 54 fall in tier 0 and 55 to 66 in tier 2, passing over the empty tier 1. A
        // roll equal to the total lies past the end and gives -1.
        int tier;
    } walk[] = {{0, 0}, {54, 0}, {55, 2}, {66, 2}, {67, -1}};
    for (const auto& w : walk)
        EXPECT_EQ(crate_draw::tier_for(common_and_rare, w.r), w.tier) << w.r;
    EXPECT_EQ(crate_draw::total_weight({1, 1, 1, 1, 1}), 100u);

    using Pity = std::array<std::uint32_t, 3>;
    const struct {
        Pity pity;
        int tier;
        // Tiers 0 and 1 raise all three counters. Tier 2 clears the first, tier 3 the first two
        // and tier 4 all of them; a counter already at 100 stays there.
        Pity after;
    } counters[] = {{{5, 20, 98}, 1, {6, 21, 99}},
                    {{5, 20, 98}, 0, {6, 21, 99}},
                    {{9, 39, 100}, 2, {0, 40, 100}},
                    {{9, 39, 100}, 3, {0, 0, 100}},
                    {{9, 39, 100}, 4, {0, 0, 0}}};
    for (const auto& c : counters)
        EXPECT_EQ(crate_draw::pity_after(c.pity, c.tier), c.after) << c.tier;

    // A bound of 1 leaves only 0 to draw. Zero and anything above 1,000,000 throw, while 1,000,000
    // itself is accepted.
    crate_draw::Draw draw({}, tags.draw);
    EXPECT_EQ(draw.below(1), 0u);
    EXPECT_THROW(draw.below(0), std::runtime_error);
    EXPECT_THROW(draw.below(1'000'001), std::runtime_error);
    EXPECT_LT(draw.below(1'000'000), 1'000'000u);
}

}  // namespace
}  // namespace quarrion::frontend
