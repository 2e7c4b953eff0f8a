/*
 * Exercises the path a map takes from the network to a usable VXL: inflating the zlib stream,
 * walking span columns, and turning records into a map, either as a full snapshot or laid over a
 * local base. It also covers finding that base on disk by name and its CRC-32. The map cases start
 * from one generated VXL and change copies of it by a byte or so, so each refusal has a single
 * cause. Refusals are matched by exact error text, so rewording a message in the implementation
 * breaks these tests.
 */
#include "network/protocol168/connection/map_transfer.h"

#include <gtest/gtest.h>

#include "tests/network/protocol168/wire_fixtures.h"
#include "tests/support/temp_dir.h"
#include "world/map/vxl_map.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;
namespace wire = testing::wire;

// Generated on first use and shared by the tests through a const reference; take a copy before
// altering it.
const Bytes& base_vxl() {
    static const Bytes vxl = wire::generated_vxl();
    return vxl;
}

// Walks one column from offset 0. In a span's 4-byte header, byte 0 is the span's length in 4-byte
// words, with 0 marking the last span, and bytes 1 and 2 are the first and last coloured z. The
// last span's length comes from its colours: in "two spans" the first takes 2 * 4 = 8 bytes, the
// last 4 + 2 * 4 = 12, so the end is 20.
TEST(Protocol168MapTransfer, ColumnEnds) {
    struct Case {
        const char* what;
        Bytes bytes;
        // Offset just past the column, or nullopt when the bytes run out first.
        std::optional<std::size_t> end;
        // Largest z byte in the headers read, the fourth byte included: 30 in "two spans". It is
        // expected on refusals too, so "cut colours" still reports 11.
        std::uint8_t deepest;
    };
    const Case cases[] = {
        {"one colour", {0, 10, 10, 0, 1, 2, 3, 4}, 8, 10},
        {"no colours", {0, 10, 9, 0}, 4, 10},
        {"two spans", {2, 5, 5, 0, 1, 1, 1, 1, 0, 20, 21, 30, 1, 1, 1, 1, 2, 2, 2, 2}, 20, 30},
        {"cut colours", {0, 10, 11, 0, 1, 2, 3, 4}, std::nullopt, 11},
        {"cut header", {0, 10}, std::nullopt, 0},
        // N = 1 takes its 4 header bytes and leaves no room for the next header.
        {"no next header", {1, 3, 3, 0}, std::nullopt, 3},
    };
    for (const Case& c : cases) {
        std::uint8_t deepest = 0;
        EXPECT_EQ(vxl_column_end(c.bytes, 0, deepest), c.end) << c.what;
        EXPECT_EQ(deepest, c.deepest) << c.what;
    }
}

// A whole map is 512 * 512 = 262,144 columns that use up the input exactly, so one byte more or
// less is refused.
TEST(Protocol168MapTransfer, SplitsWholeVxlOnly) {
    const auto columns = split_full_vxl(base_vxl());
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->columns.size(), 262'144u);
    EXPECT_EQ(columns->deepest_span_byte, 239);
    // The base's first column takes 8 bytes, so the second starts at offset 8.
    EXPECT_EQ(columns->columns[1].start, 8u);
    Bytes trailing = base_vxl();
    trailing.push_back(0);
    EXPECT_FALSE(split_full_vxl(trailing));
    Bytes cut = base_vxl();
    cut.pop_back();
    EXPECT_FALSE(split_full_vxl(cut));
    EXPECT_FALSE(split_full_vxl(Bytes{}));
}

TEST(Protocol168MapTransfer, Inflates) {
    std::string error;
    const Bytes plain{1, 2, 3, 4, 5, 6, 7, 8};
    const auto inflated = inflate_map(wire::zlib_compress(plain), error);
    ASSERT_TRUE(inflated) << error;
    EXPECT_EQ(*inflated, plain);
    struct Case {
        Bytes bytes;
        const char* error;
    };
    Bytes trailing = wire::zlib_compress(plain);
    trailing.push_back(0);
    Bytes cut = wire::zlib_compress(plain);
    // A zlib stream ends in a 4-byte checksum, so this cut loses none of the compressed data and
    // must still be refused.
    cut.pop_back();
    const Case cases[] = {
        {{}, "empty zlib MapSync stream"},
        {trailing, "malformed or trailing zlib MapSync stream"},
        {cut, "malformed or trailing zlib MapSync stream"},
        {{1, 2, 3, 4}, "malformed or trailing zlib MapSync stream"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(inflate_map(c.bytes, error));
        EXPECT_EQ(error, c.error);
    }
}

// The limit is on the inflated size and is inclusive: 64 * 1024 * 1024 = 67,108,864 bytes pass and
// one more fails.
TEST(Protocol168MapTransfer, InflateStopsAt64MiB) {
    std::string error;
    const Bytes exact(67'108'864, 0);
    const auto inflated = inflate_map(wire::zlib_compress(exact), error);
    ASSERT_TRUE(inflated) << error;
    EXPECT_EQ(inflated->size(), exact.size());
    EXPECT_FALSE(inflate_map(wire::zlib_compress(Bytes(67'108'865, 0)), error));
    EXPECT_EQ(error, "inflated MapSync exceeds 64 MiB");
}

TEST(Protocol168MapTransfer, RebuildsAFullSnapshot) {
    std::string error;
    const Bytes records = wire::full_records(base_vxl());
    const auto vxl = rebuild_full_map_vxl(records, error);
    ASSERT_TRUE(vxl) << error;
    EXPECT_EQ(*vxl, base_vxl());
    const auto map = decode_full_map_records(records, error);
    ASSERT_TRUE(map) << error;
    EXPECT_TRUE(map->solid(0, 0, 239));
    EXPECT_TRUE(map->solid(100, 100, 239));
    // The in-place rebuild gives the same bytes inside the records' buffer.
    Bytes in_place = records;
    ASSERT_TRUE(rebuild_full_map_vxl_in_place(in_place, error)) << error;
    EXPECT_EQ(in_place, base_vxl());
    // The decoder may consume a buffer it is given by move, so it gets a copy; the two maps are
    // then compared by their saved bytes.
    Bytes moved = records;
    const auto from_buffer = decode_full_map_records(std::move(moved), error);
    ASSERT_TRUE(from_buffer) << error;
    EXPECT_EQ(from_buffer->save(), map->save());
}

TEST(Protocol168MapTransfer, FullSnapshotRefusals) {
    const Bytes good = wire::full_records(base_vxl());
    Bytes first_wrong = good;
    first_wrong[0] = 1;  // the first record says (1, 0)
    Bytes trailing = good;
    trailing.push_back(0);
    // Eight coordinate bytes come before a record's spans, so this leaves half of a 4-byte span
    // header.
    Bytes cut_header(good.begin(), good.begin() + 8 + 2);
    // Here the span header is whole, but only 2 of its colour's 4 bytes follow.
    Bytes cut_span(good.begin(), good.begin() + 8 + 6);
    struct Case {
        const Bytes* bytes;
        const char* error;
    };
    const Case cases[] = {
        {&first_wrong, "MapSync is not a complete ordered 512x512 snapshot"},
        {&trailing, "MapSync full snapshot has trailing records"},
        {&cut_header, "truncated MapSync VXL span header"},
        {&cut_span, "invalid MapSync VXL span length"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(decode_full_map_records(*c.bytes, error));
        EXPECT_EQ(error, c.error);
        Bytes copy = *c.bytes;
        // Decoding from a moved buffer must refuse with the same text as decoding from a const
        // one.
        EXPECT_FALSE(decode_full_map_records(std::move(copy), error));
        EXPECT_EQ(error, c.error);
    }
    std::string error;
    EXPECT_FALSE(decode_full_map_records(Bytes{}, error));
    EXPECT_EQ(error, "MapSync is not a complete ordered 512x512 snapshot");
}

// A record replaces its whole column, and for a repeated coordinate the last record wins: (5, 6)
// ends with its surface at 120, so z 100 is open again.
TEST(Protocol168MapTransfer, OverlaysRecordsOnTheBase) {
    std::string error;
    const Bytes records = wire::cat({wire::column_record(5, 6, 100, 0x112233),
                                     wire::column_record(7, 0, 50, 0x445566),
                                     wire::column_record(5, 6, 120, 0x778899)});
    const auto map = protocol168_apply_map_records(base_vxl(), records, error);
    ASSERT_TRUE(map) << error;
    EXPECT_FALSE(map->solid(5, 6, 100));  // replaced again by the later record
    ASSERT_TRUE(map->color(5, 6, 120));
    EXPECT_EQ(map->color(5, 6, 120)->r, 0x77);
    EXPECT_TRUE(map->solid(7, 0, 50));
    EXPECT_FALSE(map->solid(7, 0, 40));
    EXPECT_TRUE(map->solid(8, 0, 201));  // the base's own column
    // An empty record list is valid and needs only a good base.
    const auto untouched = protocol168_apply_map_records(base_vxl(), {}, error);
    ASSERT_TRUE(untouched) << error;
}

// Coordinates run from 0 to 511, so 512 is the first value refused on either axis. Three bytes are
// too few for a coordinate pair and get that same message, while a record with whole coordinates
// but a short column is reported as truncated.
TEST(Protocol168MapTransfer, OverlayRefusals) {
    Bytes cut_record = wire::column_record(1, 1, 100, 0);
    cut_record.pop_back();
    struct Case {
        Bytes base;
        Bytes records;
        const char* error;
    };
    const Case cases[] = {
        {Bytes{1, 2, 3}, {}, "local map base is not a 512x512 VXL"},
        {base_vxl(), wire::column_record(512, 0, 100, 0),
         "MapSync column record has an invalid coordinate"},
        {base_vxl(), wire::column_record(0, 512, 100, 0),
         "MapSync column record has an invalid coordinate"},
        {base_vxl(), Bytes{0, 0, 0}, "MapSync column record has an invalid coordinate"},
        {base_vxl(), cut_record, "truncated MapSync column record"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(protocol168_apply_map_records(c.base, c.records, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(Protocol168MapTransfer, LocalStockMapNames) {
    testing::TempDir dir;
    dir.write("Harbor.vxl", base_vxl());
    dir.write("harbor.VXL", base_vxl());
    dir.write("Shallow.vxl", [] {
        Bytes vxl = wire::generated_vxl();
        // Lowering both colour bounds together keeps the span at one colour, so the file still
        // splits cleanly and is refused for its depth alone.
        vxl[1] = vxl[2] = 238;  // the only 239 column now stops at 238
        return vxl;
    }());
    // This header claims colours from z 1 to 2, which need 8 more bytes than the file has.
    dir.write("Broken.vxl", Bytes{0, 1, 2, 3});
    dir.write("Empty.vxl", Bytes{});
    struct Case {
        std::string name;
        bool found;
    };
    const Case cases[] = {
        {"Harbor.vxl", true},  {"Harbor", true},
        {"harbor.VXL", false},  // upper-case suffix is part of the stem, and '.' is refused
        {".vxl", false},       {"Har bor", false},
        {"../Harbor", false},  {std::string(65, 'a'), false},
        {"", false},           {"Shallow", false},
        {"Broken", false},     {"Empty", false},
        {"Missing", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read_local_stock_map(dir.path(), c.name).has_value(), c.found) << c.name;
    // With no directory given, even a name found above yields nothing.
    EXPECT_FALSE(read_local_stock_map({}, "Harbor"));
}

TEST(Protocol168MapTransfer, Crc32) {
    const std::string check = "123456789";
    const Bytes bytes(check.begin(), check.end());
    // The standard CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(protocol168_map_crc32(bytes), 0xCBF43926u);
    EXPECT_EQ(protocol168_map_crc32({}), 0u);
    EXPECT_EQ(protocol168_map_crc32(base_vxl()), wire::crc32_of(base_vxl()));
}

}  // namespace
}  // namespace quarrion::network
