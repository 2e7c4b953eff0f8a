/*
 * Edits a fresh copy of one valid snapshot in each case, passes it to parse_inventory_snapshot and
 * checks either the parsed InventoryData or the exact text of the refusal. The tables pair a value
 * just past a limit with the message it must produce, so they fix the wording and the order of the
 * checks as well as the limits. The later tests follow accepted snapshots through to the result:
 * how owned and equipped entries are matched with the built-in cosmetics, and how past awards are
 * shown.
 */
#include "frontend/inventory/inventory_snapshot.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tests/frontend/inventory/inventory_fixture.h"

namespace quarrion::frontend {
namespace {

using nlohmann::json;
using testing::valid_snapshot;

// An empty result means the snapshot was accepted, so a table row with "" as its message expects
// success. Library errors from the JSON code are caught here too, since they derive from
// std::exception.
std::string failure(const json& snapshot) {
    try {
        parse_inventory_snapshot(snapshot);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// Returns a copy of the matching entry, because the parsed document lives only as long as the
// loop. An unknown version gives a null value, on which the caller's at("digest") throws.
json pool(std::string_view version) {
    for (const json& p : json::parse(inventory_content::pools_json))
        if (p.at("version") == version) return p;
    return {};
}

TEST(InventorySnapshot, CountersAreCanonicalDecimalsBelowTwoToTheSixtyThree) {
    // The accepted maximum is 2^63 - 1, and the value one above it is refused. The last row has 20
    // digits and would still fit an unsigned 64-bit integer, so a check for unsigned overflow
    // alone would let it through. A leading zero, a sign, a fraction part and empty text are
    // refused even where the number itself is in range.
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {{"0", true},
                 {"9223372036854775807", true},
                 {"00", false},
                 {"+1", false},
                 {"1.0", false},
                 {"", false},
                 {"9223372036854775808", false},
                 {"-1", false},
                 {"12345678901234567890", false}};
    for (const auto& c : cases) {
        json snapshot = valid_snapshot();
        snapshot["progression"]["level"] = c.text;
        if (c.accepted)
            EXPECT_EQ(parse_inventory_snapshot(snapshot).level, c.text);
        else
            EXPECT_EQ(failure(snapshot), "Invalid collection counter.") << c.text;
    }
    // The type counts as well as the value: "4" would be a valid counter, the JSON number 4 is
    // not.
    json number = valid_snapshot();
    number["progression"]["level"] = 4;
    EXPECT_EQ(failure(number), "Invalid collection counter.");
}

// A pity counter is a whole number, written with a fraction part or not; a
// fraction, a sign or a value past 32 bits is refused, not cut to fit.
TEST(InventorySnapshot, PityCountersAreWholeNumbers) {
    const char* const counter = "Invalid collection counter.";
    const struct {
        json value;
        const char* failure;
    } cases[] = {{json(7), ""},
                 {json(7.0), ""},
                 {json(4294967296U), counter},
                 {json(8.88889e20), counter},
                 {json(0.5), counter},
                 {json(-1), counter},
                 {json(-1.0), counter}};
    for (const auto& c : cases) {
        json snapshot = valid_snapshot();
        // The tested value sits between two valid zeros, so a refusal can only come from it.
        // 4294967296 is 2^32, the first value that no longer fits 32 bits; cut to fit, it would
        // pass as 0.
        snapshot["progression"]["pity"] = {0, c.value, 0};
        EXPECT_EQ(failure(snapshot), c.failure) << c.value;
    }
}

TEST(InventorySnapshot, BoundsEveryListAndText) {
    // The crate has no catalog_version on purpose: the accepting half of this test checks what the
    // parser fills in for it.
    const json crate = {{"id", "c1"}, {"level", "2"}, {"commitment", "ab"}};
    const struct {
        const char* what;
        std::function<void(json&)> spoil;
        const char* message;
    } cases[] = {
        {"2,049 owned items",
         [](json& s) {
             // The list is replaced, not extended, so the count is exactly 2,049 whatever the
             // fixture holds. All entries share one id, which shows that entries are counted and
             // not distinct cosmetics.
             s["inventory"]["items"] = json::array();
             for (int i = 0; i < 2049; ++i)
                 s["inventory"]["items"].push_back({{"cosmetic_id", "x"}});
         },
         "Collection exceeds this client's limit."},
        {"257 equipped",
         [](json& s) {
             // Every entry names the same slot, and the limit still applies: it is on the entries
             // received, not on the slots they fill.
             for (int i = 0; i < 257; ++i)
                 s["equipped"].push_back({{"cosmetic_id", "x"}, {"slot", "tombstone"}});
         },
         "Collection exceeds this client's limit."},
        {"51 crates",
         [&](json& s) {
             // One more than the 50 crates accepted at the end of this test.
             for (int i = 0; i < 51; ++i)
                 s["crates"]["items"].push_back(crate);
         },
         "Collection page is too large."},
        {"a tab in a crate id",
         [&](json& s) {
             json c = crate;
             c["id"] = "c\t1";
             s["crates"]["items"].push_back(c);
         },
         "Invalid collection text."},
        {"a 129-byte pool version",
         [&](json& s) {
             json c = crate;
             // One byte more than the 128 accepted at the end of this test.
             c["catalog_version"] = std::string(129, 'v');
             s["crates"]["items"].push_back(c);
         },
         "Invalid collection text."},
        {"a line feed in a pool version",
         [&](json& s) {
             json c = crate;
             c["catalog_version"] = "supply-v5\n";
             s["crates"]["items"].push_back(c);
         },
         "Invalid collection text."},
        {"a 65-byte digest", [](json& s) { s["catalog"]["digest"] = std::string(65, 'a'); },
         "Invalid collection text."},
        {"schema 2", [](json& s) { s["schema_version"] = 2; },
         "This collection needs a newer client content pack."},
        {"schema \"1\"", [](json& s) { s["schema_version"] = "1"; },
         "This collection needs a newer client content pack."},
        {"this digest with an earlier version",
         [](json& s) { s["catalog"]["version"] = "collection-v4"; },
         "This collection needs a newer client content pack."},
        {"pity 101",
         [](json& s) {
             // 101 is a whole number within 32 bits and so passes the counter check. The range
             // check that follows has a message of its own, "Invalid rarity counters."
             s["progression"]["pity"] = {0, 101, 0};
         },
         "Invalid rarity counters."},
        {"family pity 101 before the overall counters",
         [](json& s) {
             // Both sets of counters are out of range, and the family message must win. Checking
             // the overall counters first would give "Invalid rarity counters." and fail this row.
             s["progression"]["pity"] = {0, 101, 0};
             s["progression"]["pity_by_family"] = {{"weapons", {101, 0, 0}}};
         },
         "Invalid crate family counters."},
    };
    for (const auto& c : cases) {
        // A new snapshot for each row keeps one row's damage out of the next.
        json snapshot = valid_snapshot();
        c.spoil(snapshot);
        EXPECT_EQ(failure(snapshot), c.message) << c.what;
    }
    // The accepting side of the limits: a full page of 50 crates and a 128-byte version both pass.
    // Only the first crate is given a version, so the second shows the default, "supply-v1".
    json fifty = valid_snapshot();
    for (int i = 0; i < 50; ++i)
        fifty["crates"]["items"].push_back(crate);
    fifty["crates"]["items"][0]["catalog_version"] = std::string(128, 'v');
    const InventoryData data = parse_inventory_snapshot(fifty);
    EXPECT_EQ(data.crates.size(), 50u);
    EXPECT_EQ(data.crates[0].catalog_version, std::string(128, 'v'));
    EXPECT_EQ(data.crates[1].catalog_version, "supply-v1");
    // A missing key is reported by the JSON library's own exception and not by one of the messages
    // above. Code that calls the parser has to expect both kinds.
    json missing_cursor = valid_snapshot();
    missing_cursor["history"].erase("next_cursor");
    EXPECT_THROW(parse_inventory_snapshot(missing_cursor), json::out_of_range);
}

TEST(InventorySnapshot, AcceptsAPoolsIdentityAndMarksOwnedFittingEquipment) {
    const json supply = pool("supply-v5");
    json snapshot = valid_snapshot();
    // Digest and version are taken from the same pool because they are checked as a pair; the
    // table above refuses a digest that comes with another version.
    snapshot["catalog"] = {{"digest", supply.at("digest")}, {"version", "supply-v5"}};
    snapshot["account_type"] = "guest";
    // The family whose value is a plain number and not a list of three is dropped without an
    // error, which leaves one family in the result.
    snapshot["progression"]["pity_by_family"] = {{"weapons", {1, 2, 3}}, {"other", 5}};
    const std::string tombstone = "granite-tombstone-v2";
    // The unknown id is not an error and adds no row: the parsed list stays as long as the
    // built-in one.
    snapshot["inventory"]["items"] = {{{"cosmetic_id", tombstone}},
                                      {{"cosmetic_id", "community-bren-v2"}},
                                      {{"cosmetic_id", "not-in-the-catalogue"}}};
    // Six entries become three slots. Weapon 8 is stored as weapon 61, so weapon:8:world and
    // weapon:61:world fall together and are kept once. The last two entries leave no trace: a
    // tombstone in a class slot, and a second tombstone that is not among the owned items.
    snapshot["equipped"] = {{{"slot", "tombstone"}, {"cosmetic_id", tombstone}},
                            {{"slot", "weapon:8:view"}, {"cosmetic_id", "community-bren-v2"}},
                            {{"slot", "weapon:8:world"}, {"cosmetic_id", "community-bren-v2"}},
                            {{"slot", "weapon:61:world"}, {"cosmetic_id", "community-bren-v2"}},
                            {{"slot", "class:0:body"}, {"cosmetic_id", tombstone}},
                            {{"slot", "tombstone"}, {"cosmetic_id", "driftwood-tombstone-v2"}}};
    snapshot["crates"]["next_cursor"] = "page-2";
    const InventoryData data = parse_inventory_snapshot(snapshot);
    EXPECT_TRUE(data.guest);
    EXPECT_EQ(data.pity_by_family.size(), 1u);
    EXPECT_EQ(data.cosmetics.size(), builtins().size());
    EXPECT_EQ(data.equipped_slots, (std::vector<std::pair<std::string, std::string>>{
                                       {"tombstone", tombstone},
                                       {"weapon:61:view", "community-bren-v2"},
                                       {"weapon:61:world", "community-bren-v2"}}));
    EXPECT_TRUE(find_inventory_cosmetic(tombstone) != nullptr);
    // The result lists every built-in cosmetic and marks it with flags, so the rows that are not
    // owned must be checked too. Both owned cosmetics are also equipped here, which is why one
    // condition serves both flags.
    for (const InventoryCosmetic& c : data.cosmetics) {
        const bool mine = c.id == tombstone || c.id == "community-bren-v2";
        EXPECT_EQ(c.owned, mine) << c.id;
        EXPECT_EQ(c.equipped, mine) << c.id;
    }
    EXPECT_EQ(data.crates_next_cursor, "page-2");
    EXPECT_TRUE(data.history_next_cursor.empty());
    EXPECT_TRUE(data.feature_opening && data.feature_equip && !data.feature_awards);
}

TEST(InventorySnapshot, HistoryShowsALegacyAwardAsItsReplacement) {
    const InventoryCosmetic* legacy = find_inventory_cosmetic("field-weapon-skin-v1");
    const InventoryCosmetic* replacement = find_inventory_cosmetic(legacy->replacement_id);
    // The receipt carries its own name and rarity, "Old" and "rare". For a replaced cosmetic the
    // history must take id, name and rarity from the replacement instead.
    const json receipt = {{"item", {{"id", legacy->id}, {"name", "Old"}, {"rarity", "rare"}}},
                          {"crate_id", "c1"},
                          {"opened_at", "2026-01-01T00:00:00Z"},
                          {"commitment", "ab"},
                          {"seed", "cd"}};
    // The second receipt names a current cosmetic, so its own name and rarity are kept as they
    // came.
    json current = receipt;
    current["item"] = {
        {"id", "granite-tombstone-v2"}, {"name", "Stone \xc3\xa9"}, {"rarity", "epic"}};
    json snapshot = valid_snapshot();
    snapshot["history"]["items"] = {{{"receipt", receipt}}, {{"receipt", current}}};
    const InventoryData data = parse_inventory_snapshot(snapshot);
    ASSERT_EQ(data.history.size(), 2u);
    EXPECT_EQ(data.history[0].cosmetic_id, replacement->id);
    EXPECT_EQ(data.history[0].name, replacement->name);
    EXPECT_EQ(data.history[0].rarity, replacement->rarity);
    EXPECT_EQ(data.history[1].name, "Stone \xc3\xa9");  // UTF-8 passes
    EXPECT_EQ(data.history[1].rarity, "epic");
    // Parsing leaves an entry unverified even though its receipt brings a commitment and a seed.
    EXPECT_FALSE(data.history[1].verified);
}

}  // namespace
}  // namespace quarrion::frontend
