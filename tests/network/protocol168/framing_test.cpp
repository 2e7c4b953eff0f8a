/*
 * Checks the outermost layer of the protocol, the step between a UDP payload and a packet. The
 * decoding tests feed datagrams made of a prefix byte and an LZF stream, and compare the unpacked
 * bytes or the error text, up to the one-mebibyte limit on output. The client direction is checked
 * separately: a packet is masked with a repeating key behind an unmasked prefix and is not
 * compressed, so the encoder and the decoder are not inverses of one another.
 */
#include "network/protocol168/framing.h"

#include <gtest/gtest.h>

#include "tests/network/protocol168/wire_fixtures.h"

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A control byte below 0x20 starts a literal run of that value plus one bytes. Otherwise its top
// three bits are L, its low five bits and the offset byte give the distance minus one, and L + 2
// bytes are copied. L = 7 takes an extra length byte before the offset.
TEST(Protocol168Framing, DecodesLzfVectors) {
    struct Case {
        const char* what;
        Bytes datagram;
        std::optional<Bytes> packet;
        std::string error;
    };
    const Case cases[] = {
        {"one literal", {'0', 0, 0x2A}, Bytes{0x2A}, ""},
        {"prefix 1", {'1', 0, 0x2A}, Bytes{0x2A}, ""},
        {"prefix 2", {'2', 0, 0x2A}, Bytes{0x2A}, ""},
        {"three literals", {'0', 2, 1, 2, 3}, Bytes{1, 2, 3}, ""},
        // Distance 1 after one byte repeats it L + 2 = 3 times.
        {"run of a byte", {'0', 0, 7, 0x20, 0x00}, Bytes{7, 7, 7, 7}, ""},
        // Distance 2 over "ab": L = 2, 4 bytes copied one by one.
        {"overlapping copy",
         {'0', 1, 'a', 'b', 0x40, 0x01},
         Bytes{'a', 'b', 'a', 'b', 'a', 'b'},
         ""},
        // Long reference: c = 0xE0 (L = 7), e = 3, so 7 + 3 + 2 = 12 bytes.
        {"long reference", {'0', 0, 9, 0xE0, 3, 0x00}, Bytes(13, 9), ""},
        {"one byte", {'0'}, std::nullopt, "Protocol 168 datagram is missing prefix/body"},
        {"empty", {}, std::nullopt, "Protocol 168 datagram is missing prefix/body"},
        {"prefix 3",
         {'3', 0, 1},
         std::nullopt,
         "Protocol 168 datagram has an unknown outer prefix"},
        {"short literal", {'0', 2, 1, 2}, std::nullopt, "truncated or oversized LZF literal"},
        {"reference first",
         {'0', 0x20, 0},
         std::nullopt,
         "invalid or oversized LZF back-reference"},
        {"distance too far",
         {'0', 0, 1, 0x20, 1},
         std::nullopt,
         "invalid or oversized LZF back-reference"},
        {"extended length missing",
         {'0', 0, 1, 0xE0},
         std::nullopt,
         "truncated LZF extended length"},
        {"offset missing", {'0', 0, 1, 0x20}, std::nullopt, "truncated LZF back-reference"},
        {"long offset missing", {'0', 0, 1, 0xE0, 4}, std::nullopt, "truncated LZF back-reference"},
    };
    for (const Case& c : cases) {
        // Accepted rows expect an empty error, so the decoder has to clear old text as well as set
        // new text.
        std::string error = "stale";
        const auto packet = decode_protocol168_server_datagram(c.datagram, error);
        EXPECT_EQ(packet, c.packet) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(Protocol168Framing, DecodesUpToOneMebibyte) {
    // One literal byte, then long references of 264 bytes each.
    const auto stream_of = [](std::size_t total) {
        Bytes datagram{'0', 0, 0x55};
        std::size_t produced = 1;
        while (produced < total) {
            // 264 is the longest copy, 7 + 255 + 2. For 1,048,576 bytes the loop writes 3971 full
            // copies after the literal and a last one of 231 bytes, with the extension byte 222.
            const std::size_t step = std::min<std::size_t>(264, total - produced);
            if (step >= 9) {
                datagram.insert(datagram.end(), {0xE0, static_cast<std::uint8_t>(step - 9), 0x00});
            } else if (step >= 3) {
                datagram.insert(datagram.end(), {static_cast<std::uint8_t>((step - 2) << 5), 0x00});
            } else {
                // One or two bytes are too few for a reference, whose shortest copy is 3, so they
                // go out as a literal run.
                datagram.insert(datagram.end(), {static_cast<std::uint8_t>(step - 1)});
                datagram.insert(datagram.end(), step, 0x55);
            }
            produced += step;
        }
        return datagram;
    };
    std::string error;
    const auto exact = decode_protocol168_server_datagram(stream_of(1'048'576), error);
    ASSERT_TRUE(exact) << error;
    EXPECT_EQ(exact->size(), 1'048'576u);
    Bytes over = stream_of(1'048'576);
    over.insert(over.end(), {0, 0x55});
    EXPECT_FALSE(decode_protocol168_server_datagram(over, error));
    EXPECT_EQ(error, "truncated or oversized LZF literal");
    // Room for one byte is left, so the 3-byte copy must be refused, not cut to fit.
    Bytes over_reference = stream_of(1'048'575);
    over_reference.insert(over_reference.end(), {0x20, 0x00});  // 3 more bytes
    EXPECT_FALSE(decode_protocol168_server_datagram(over_reference, error));
    EXPECT_EQ(error, "invalid or oversized LZF back-reference");
}

TEST(Protocol168Framing, DecodesTheTestServersLiteralStreams) {
    const Bytes packet(100, 0x11);
    std::string error;
    const auto decoded =
        decode_protocol168_server_datagram(testing::wire::server_datagram(packet), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, packet);
}

TEST(Protocol168Framing, MasksClientDatagrams) {
    struct Case {
        Bytes packet;
        Bytes key;
        Bytes datagram;
    };
    // Byte i of the packet is XORed with key byte i modulo the key length, so the fifth byte under
    // a two-byte key meets 0xFF again. An empty key changes nothing, and an empty packet still
    // gives the prefix.
    const Case cases[] = {
        {{105, 0, 0}, {}, {'0', 105, 0, 0}},
        {{4, 1, 2, 3, 4}, {0xFF, 0x0F}, {'0', 4 ^ 0xFF, 1 ^ 0x0F, 2 ^ 0xFF, 3 ^ 0x0F, 4 ^ 0xFF}},
        {{9, 9}, {1, 2, 3, 4}, {'0', 9 ^ 1, 9 ^ 2}},
        {{}, {1}, {'0'}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode_protocol168_client_datagram(c.packet, c.key), c.datagram);
}

TEST(Protocol168Framing, OnlyClockSyncAndClientDataAreUnsequenced) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int id = 0; id < 256; ++id)
        EXPECT_EQ(protocol168_client_packet_unsequenced(static_cast<std::uint8_t>(id)),
                  id == 0 || id == 4)
            << id;
}

}  // namespace
}  // namespace quarrion::network
