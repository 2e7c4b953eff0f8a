/*
 * Checks how a binary frame around a JSON document becomes one player's set of items, keyed by
 * slot. The helpers build frames from JSON text, and the first test feeds good and broken ones to
 * a store already holding three players, so that a dropped frame shows as unchanged data. The
 * second test follows one player through replacement, an empty set and removal. The last one
 * checks the slot mapping alone, which the second test sees through the store.
 */
#include "network/cosmetic_appearances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrion::network {
namespace {

// Puts the five header bytes, 240 and the magic QVC1, before the JSON. The length is not written
// anywhere in the frame, so frame("{}") is 7 bytes.
std::vector<std::uint8_t> frame(const std::string& json) {
    std::vector<std::uint8_t> out(5 + json.size());
    const std::uint8_t header[] = {240, 'Q', 'V', 'C', '1'};
    std::copy(std::begin(header), std::end(header), out.begin());
    std::copy(json.begin(), json.end(), out.begin() + 5);
    return out;
}

// Gives distinct slots s0, s1 and so on, since repeated keys would not raise the item count; a
// count of 2 yields {"s0":"a","s1":"a"}.
std::string items_of(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += (i ? ",\"" : "\"") + std::string("s") + std::to_string(i) + "\":\"a\"";
    return "{" + out + "}";
}

// A document of exactly `size` frame bytes: the padding goes into an
// ignored member.
std::vector<std::uint8_t> frame_of_size(std::size_t size) {
    const std::string head = R"({"player_id":1,"items":{},"pad":")";
    const std::string tail = "\"}";
    // The head takes 33 bytes and the tail 2, so a size of 8192 needs 8152 padding bytes. A size
    // under 40 would wrap the unsigned subtraction.
    return frame(head + std::string(size - 5 - head.size() - tail.size(), 'x') + tail);
}

TEST(CosmeticAppearances, FramesBreakingARuleAreDroppedWhole) {
    const std::string ok_items = R"({"weapon:6:view":"bren-a"})";
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        bool accepted;
    };
    // Four arrays inside the document's own object make five levels, one more than the accepted
    // case with three arrays.
    const std::string deep_ignored = R"(,"x":[[[[1]]]])";
    const Case cases[] = {
        {"valid", frame(R"({"player_id":5,"items":)" + ok_items + "}"), true},
        {"6 bytes", {240, 'Q', 'V', 'C', '1', '{'}, false},
        {"7 bytes examined", frame("{}"), false},
        {"8192 bytes", frame_of_size(8192), true},
        {"8193 bytes", frame_of_size(8193), false},
        {"wrong id",
         [] {
             auto f = frame(R"({"player_id":5,"items":{}})");
             f[0] = 241;
             return f;
         }(),
         false},
        {"wrong magic",
         [] {
             // Changes only the last magic byte, so a comparison that stopped after QVC would let
             // this frame through.
             auto f = frame(R"({"player_id":5,"items":{}})");
             f[4] = '2';
             return f;
         }(),
         false},
        {"four deep", frame(R"({"player_id":5,"items":{},"x":[[[1]]]})"), true},
        {"five deep", frame(R"({"player_id":5,"items":{})" + deep_ignored + "}"), false},
        {"brackets in strings", frame(R"({"player_id":5,"items":{},"x":"[[[[[\"]]]"})"), true},
        {"stray closer", frame(R"(]{"player_id":5,"items":{}})"), false},
        {"trailing text", frame(R"({"player_id":5,"items":{}} x)"), false},
        {"comment", frame(R"({"player_id":5,/*c*/"items":{}})"), false},
        {"id 5.0", frame(R"({"player_id":5.0,"items":{}})"), false},
        {"id -1", frame(R"({"player_id":-1,"items":{}})"), false},
        {"id 128", frame(R"({"player_id":128,"items":{}})"), false},
        {"id 127", frame(R"({"player_id":127,"items":{}})"), true},
        {"id a string", frame(R"({"player_id":"5","items":{}})"), false},
        {"no items", frame(R"({"player_id":5})"), false},
        {"items an array", frame(R"({"player_id":5,"items":[]})"), false},
        {"64 items", frame(R"({"player_id":5,"items":)" + items_of(64) + "}"), true},
        {"65 items", frame(R"({"player_id":5,"items":)" + items_of(65) + "}"), false},
        {"33-byte slot",
         frame(R"({"player_id":5,"items":{")" + std::string(33, 'k') + R"(":"a"}})"), false},
        {"32-byte slot",
         frame(R"({"player_id":5,"items":{")" + std::string(32, 'k') + R"(":"a"}})"), true},
        {"empty slot", frame(R"({"player_id":5,"items":{"":"a"}})"), false},
        {"empty item", frame(R"({"player_id":5,"items":{"a":"b","tombstone":""}})"), false},
        {"81-char item",
         frame(R"({"player_id":5,"items":{"a":")" + std::string(81, 'b') + R"("}})"), false},
        {"80-char item",
         frame(R"({"player_id":5,"items":{"a":")" + std::string(80, 'b') + R"("}})"), true},
        {"upper case", frame(R"({"player_id":5,"items":{"a":"b","c":"Bren"}})"), false},
        {"space", frame(R"({"player_id":5,"items":{"a":"b r"}})"), false},
        {"underscore", frame(R"({"player_id":5,"items":{"a":"b_r"}})"), false},
        {"number item", frame(R"({"player_id":5,"items":{"a":5}})"), false},
        {"invalid UTF-8", frame("{\"player_id\":5,\"items\":{\"\xff\":\"a\"}}"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CosmeticAppearances appearances;
        // Players 1, 5 and 127 are the ids that the accepted cases use, so such a case overwrites
        // a stored player instead of adding a fourth.
        appearances.ingest(frame(R"({"player_id":1,"items":{"tombstone":"old"}})"));
        appearances.ingest(frame(R"({"player_id":5,"items":{"tombstone":"old"}})"));
        appearances.ingest(frame(R"({"player_id":127,"items":{"tombstone":"old"}})"));
        appearances.ingest(c.bytes);
        // No accepted case names the tombstone slot, so accepting one removes that player's "old".
        // A rejected frame must leave the three values alone, even where a good entry comes before
        // the bad one, as in the "empty item" case.
        const bool kept_old = appearances.item(1, "tombstone") == "old" &&
                              appearances.item(5, "tombstone") == "old" &&
                              appearances.item(127, "tombstone") == "old";
        EXPECT_EQ(kept_old, !c.accepted);
        // Holds for both outcomes: an accepted frame replaces a player, and a rejected one, such
        // as id 128, must not create one.
        EXPECT_EQ(appearances.player_count(), 3U);
    }
}

TEST(CosmeticAppearances, AValidFrameReplacesThePlayersAppearanceInItsDisplaySlots) {
    CosmeticAppearances appearances;
    appearances.ingest(
        frame(R"({"player_id":9,"items":{"tombstone":"stone-1","profile_badge":"b"}})"));
    EXPECT_EQ(appearances.item(9, "profile_badge"), "b");
    // The item is sent for slot weapon:8:view but is stored under weapon:61:view, so a lookup by
    // the sent slot finds nothing.
    appearances.ingest(frame(R"({"player_id":9,"items":{"weapon:8:view":"community-bren-v2"}})"));
    EXPECT_EQ(appearances.item(9, "tombstone"), std::nullopt) << "slots not named are gone";
    EXPECT_EQ(appearances.item(9, "weapon:8:view"), std::nullopt);
    EXPECT_EQ(appearances.item(9, "weapon:61:view"), "community-bren-v2");

    // Both entries end in weapon:61:world, one by mapping and one by its own name. The mapped one
    // comes first in the text and still loses.
    appearances.ingest(frame(
        R"({"player_id":9,"items":{"weapon:8:world":"community-bren-v2","weapon:61:world":"other"}})"));
    EXPECT_EQ(appearances.item(9, "weapon:61:world"), "other") << "the direct entry wins";
    EXPECT_EQ(appearances.item(9, "weapon:8:world"), std::nullopt);

    // An empty items object is a valid appearance: the player stays known with no slots, unlike
    // after forget, which gives a null pointer.
    appearances.ingest(frame(R"({"player_id":9,"items":{}})"));
    ASSERT_NE(appearances.appearance(9), nullptr);
    EXPECT_TRUE(appearances.appearance(9)->empty());
    appearances.forget(9);
    EXPECT_EQ(appearances.appearance(9), nullptr);
}

TEST(CosmeticAppearances, OnlyTheOneItemShowsInAnotherToolsSlot) {
    EXPECT_EQ(cosmetic_display_slot("community-bren-v2", "weapon:8:view"), "weapon:61:view");
    EXPECT_EQ(cosmetic_display_slot("community-bren-v2", "weapon:8:world"), "weapon:61:world");
    // The item and the slot must both match: the same item in weapon:6 stays put, and so does
    // another item in weapon:8.
    EXPECT_EQ(cosmetic_display_slot("community-bren-v2", "weapon:6:view"), "weapon:6:view");
    EXPECT_EQ(cosmetic_display_slot("bren", "weapon:8:view"), "weapon:8:view");
}

}  // namespace
}  // namespace quarrion::network
