/*
 * Checks the binary VDF reader and writer against literal byte sequences. hex_bytes turns hex text
 * into bytes, parse_binary_vdf turns those into a tree of nodes, and serialize_binary_vdf has to
 * give the same bytes back, so nothing in a document may get lost in the tree. Refused input is
 * checked through the exact message, including the byte offset where there is one. The parser
 * writes its error string on failure and leaves it alone on success, which is why tests preset it
 * with a marker text.
 */
#include "updater/steam/binary_vdf.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/updater/steam/steam_file_fixtures.h"

namespace {

using quarrion::updater::BinaryVdfNode;
using quarrion::updater::parse_binary_vdf;
using quarrion::updater::serialize_binary_vdf;
using quarrion::updater::testing::hex_bytes;
using Bytes = std::vector<std::uint8_t>;

// n maps keyed "m" nested one inside another, inside the top-level list.
Bytes nested_maps(int n) {
    Bytes bytes;
    for (int i = 0; i < n; ++i)
        bytes.insert(bytes.end(), {0x00, 'm', 0x00});
    // One 0x08 closes each of the n maps and one more closes the top-level list: n = 2 gives six
    // opening bytes and three closing ones.
    bytes.insert(bytes.end(), static_cast<std::size_t>(n) + 1, 0x08);
    return bytes;
}

TEST(BinaryVdf, ReadsNodesOfEveryType) {
    const Bytes bytes = hex_bytes(
        "00 72 6F 6F 74 00"                 // map "root"
        "01 6E 61 6D 65 00 76 00"           // string name = v
        "02 6E 00 01 02 00 00"              // int32 n = 513
        "03 00 AA BB CC DD"                 // type 3, empty key
        "04 66 00 00 00 80 3F"              // float32 f
        "06 63 00 FF 00 00 FF"              // color c
        "07 75 00 01 02 03 04 05 06 07 08"  // uint64 u
        "0A 73 00 FF FF FF FF FF FF FF FF"  // int64 s
        "08"
        "01 00 00"  // string with empty key and value
        "08");
    std::string error = "untouched";
    const std::optional<std::vector<BinaryVdfNode>> nodes = parse_binary_vdf(bytes, error);
    ASSERT_TRUE(nodes.has_value()) << error;
    EXPECT_EQ(error, "untouched");
    // The 08 after the int64 closes root, so the string behind it is a second top-level node; the
    // last 08 closes the document.
    ASSERT_EQ(nodes->size(), 2u);
    const BinaryVdfNode& root = (*nodes)[0];
    EXPECT_EQ(root.type, 0);
    EXPECT_EQ(root.key, "root");
    ASSERT_EQ(root.children.size(), 7u);

    struct Expected {
        std::uint8_t type;
        std::string key;
        std::string string_value;
        Bytes raw_value;
    };
    // Fixed-size values keep their bytes in raw_value in file order and leave string_value empty;
    // for a string it is the other way round.
    const Expected expected[] = {
        {1, "name", "v", {}},
        {2, "n", "", {0x01, 0x02, 0x00, 0x00}},
        {3, "", "", {0xAA, 0xBB, 0xCC, 0xDD}},
        {4, "f", "", {0x00, 0x00, 0x80, 0x3F}},
        {6, "c", "", {0xFF, 0x00, 0x00, 0xFF}},
        {7, "u", "", {1, 2, 3, 4, 5, 6, 7, 8}},
        {10, "s", "", Bytes(8, 0xFF)},
    };
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const BinaryVdfNode& node = root.children[i];
        SCOPED_TRACE(expected[i].key);
        EXPECT_EQ(node.type, expected[i].type);
        EXPECT_EQ(node.key, expected[i].key);
        EXPECT_EQ(node.string_value, expected[i].string_value);
        EXPECT_EQ(node.raw_value, expected[i].raw_value);
        EXPECT_TRUE(node.children.empty());
    }
    // as_uint32 takes the lowest byte first: 01 02 00 00 is 1 + 2 * 256 = 513. The node type
    // counts as well as the size, so neither type 3 nor a string gives a number.
    EXPECT_EQ(root.children[1].as_uint32(), 513u);
    EXPECT_EQ(root.children[2].as_uint32(), std::nullopt);  // four bytes, but type 3
    EXPECT_EQ(root.children[0].as_uint32(), std::nullopt);
    EXPECT_EQ((*nodes)[1].type, 1);
    EXPECT_EQ((*nodes)[1].key, "");
    EXPECT_EQ(serialize_binary_vdf(*nodes), bytes);
}

TEST(BinaryVdf, RoundTripsByteForByte) {
    // The last document has the shape of a shortcuts file: the outer map holds entry "0", which
    // holds appid and an empty tags map. Its four closing 08 bytes end tags, the entry, shortcuts
    // and the document.
    const char* const documents[] = {
        "08",
        "00 61 00 08 08",
        "02 6E 00 01 02 00 00 08",
        // keys that differ only in letter case, and repeated keys, stay apart
        "01 4B 00 31 00 01 6B 00 32 00 01 6B 00 33 00 08",
        // bytes above 0x7F and control bytes are carried unchanged
        "01 C3 A4 01 00 FF 7F 0A 0D 00 08",
        ("00 73 68 6F 72 74 63 75 74 73 00 00 30 00 02 61 70 70 69 64 00 78 56 34 12 00 74 61 67 73"
         " 00 08 08 08 08"),
    };
    for (const char* hex : documents) {
        SCOPED_TRACE(hex);
        const Bytes bytes = hex_bytes(hex);
        std::string error;
        const auto nodes = parse_binary_vdf(bytes, error);
        ASSERT_TRUE(nodes.has_value()) << error;
        EXPECT_EQ(serialize_binary_vdf(*nodes), bytes);
    }
    // An empty list still gets its terminator, because the parser refuses zero bytes of input.
    EXPECT_EQ(serialize_binary_vdf({}), Bytes{0x08});
}

TEST(BinaryVdf, RefusesMalformedDocuments) {
    struct Case {
        Bytes bytes;
        std::string message;
    };
    // Offsets count from zero. An unsupported type is reported at the zero byte ending its key, so
    // 05 6B 00 gives byte 2, while an unterminated string is reported where it starts, so 01 6B 00
    // 76 gives byte 3.
    const Case cases[] = {
        {{}, "binary VDF ends without a terminator"},
        {hex_bytes("00 61 00 08"), "binary VDF ends without a terminator"},
        {hex_bytes("00 61 00"), "binary VDF ends without a terminator"},
        {hex_bytes("08 08"), "unexpected data after the binary VDF terminator"},
        {hex_bytes("08 00"), "unexpected data after the binary VDF terminator"},
        {hex_bytes("02 6E 00 01 02 03"), "binary VDF value 'n' is truncated"},
        {hex_bytes("07 6E 00 01 02 03 04 05 06 07"), "binary VDF value 'n' is truncated"},
        {hex_bytes("0A 00"), "binary VDF value '' is truncated"},
        {hex_bytes("05 6B 00"), "unsupported binary VDF type 5 at byte 2"},
        {hex_bytes("09 6B 65 79 00"), "unsupported binary VDF type 9 at byte 4"},
        {hex_bytes("0B 00"), "unsupported binary VDF type 11 at byte 1"},
        {hex_bytes("FF 00 08"), "unsupported binary VDF type 255 at byte 1"},
        {hex_bytes("00 61 00 01 62 00 63 00 05 64 00"), "unsupported binary VDF type 5 at byte 10"},
        {hex_bytes("01 6B"), "unterminated binary VDF string at byte 1"},
        {hex_bytes("01 6B 00 76"), "unterminated binary VDF string at byte 3"},
        {hex_bytes("01"), "unterminated binary VDF string at byte 1"},
        {hex_bytes("05 6B"), "unterminated binary VDF string at byte 1"},  // key before type
        {nested_maps(33), "binary VDF nests too deeply"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::string error = "stale";
        EXPECT_FALSE(parse_binary_vdf(c.bytes, error).has_value());
        EXPECT_EQ(error, c.message);
    }
}

// Together with the 33 maps refused above, this pins the limit at 32 maps inside one another, not
// counting the top-level list.
TEST(BinaryVdf, AcceptsThirtyTwoNestedMaps) {
    const Bytes bytes = nested_maps(32);
    std::string error;
    const auto nodes = parse_binary_vdf(bytes, error);
    ASSERT_TRUE(nodes.has_value()) << error;
    EXPECT_EQ(serialize_binary_vdf(*nodes), bytes);
}

TEST(BinaryVdf, FactoriesAndLookups) {
    BinaryVdfNode map = BinaryVdfNode::make_map("entry");
    map.children.push_back(BinaryVdfNode::make_int32("appid", 0x12345678u));
    map.children.push_back(BinaryVdfNode::make_string("Name", "first"));
    map.children.push_back(BinaryVdfNode::make_string("name", "second"));
    map.children.push_back(BinaryVdfNode::make_map("tags"));

    // child ignores letter case but compares whole keys, so "tag" does not find "tags". Of several
    // matches the first in list order wins, here "Name" before "name".
    EXPECT_EQ(map.child("APPID")->raw_value, (Bytes{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(map.child("APPID")->as_uint32(), 0x12345678u);
    EXPECT_EQ(map.child("NAME")->string_value, "first");
    EXPECT_EQ(map.child("tag"), nullptr);
    EXPECT_EQ(map.child("tags")->child("anything"), nullptr);
    const BinaryVdfNode& const_map = map;
    EXPECT_EQ(const_map.child("name"), &map.children[1]);
    // The pointer leads into map.children, so writing through it changes the map itself; adding
    // children later could leave such a pointer dangling.
    map.child("name")->string_value = "changed";
    EXPECT_EQ(map.children[1].string_value, "changed");

    EXPECT_EQ(serialize_binary_vdf({map}), hex_bytes("00 65 6E 74 72 79 00"
                                                     "02 61 70 70 69 64 00 78 56 34 12"
                                                     "01 4E 61 6D 65 00 63 68 61 6E 67 65 64 00"
                                                     "01 6E 61 6D 65 00 73 65 63 6F 6E 64 00"
                                                     "00 74 61 67 73 00 08"
                                                     "08 08"));

    // Type 2 alone is not enough: with three bytes left, as_uint32 gives no value.
    BinaryVdfNode wrong_size = BinaryVdfNode::make_int32("n", 1);
    wrong_size.raw_value.pop_back();
    EXPECT_EQ(wrong_size.as_uint32(), std::nullopt);
    EXPECT_EQ(BinaryVdfNode::make_int32("n", 0xFFFFFFFFu).as_uint32(), 0xFFFFFFFFu);
}

}  // namespace
