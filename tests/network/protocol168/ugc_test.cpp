/*
 * Checks the four UGC control packets against exact bytes. One table drives
 * decode_ugc_control_packet, where a row either gives an error text or names the variant
 * alternative and the one byte to expect from it. A second test covers the encoders, which do not
 * apply all the decoder's limits.
 */
#include "network/protocol168/packets/ugc.h"

#include <gtest/gtest.h>

#include <string_view>

namespace quarrion::network {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(UgcControlPackets, DecodeExactBytes) {
    struct Case {
        Bytes bytes;
        const char* error;
        std::size_t index;
        std::uint8_t value;
    };
    // Ranges seen here: command 0 to 4 for packet 100, percent 0 to 100 for 101, and a flag of
    // exactly 0 or 1 for 99. A wrong length shares the range message, so 101, 1, 1 reports the
    // percent even though 1 is in range.
    const Case cases[] = {
        {{}, "empty UGC control packet", 0, 0},
        {{13, 0}, "packet is not a UGC control packet", 0, 0},
        {{12}, "SetUGCEditMode(12) must contain exactly one mode byte", 0, 0},
        {{12, 7}, "", 0, 7},
        {{12, 7, 0}, "SetUGCEditMode(12) must contain exactly one mode byte", 0, 0},
        {{99, 5, 1}, "", 1, 5},
        {{99, 5, 0}, "", 1, 5},
        {{99, 5, 2}, "ReqestUGCEntities(99) has a noncanonical UGC flag", 0, 0},
        {{99, 5}, "ReqestUGCEntities(99) has a noncanonical UGC flag", 0, 0},
        {{100, 4}, "", 2, 4},
        {{100, 0}, "", 2, 0},
        {{100, 5}, "UGCMessage(100) has an unknown lifecycle command", 0, 0},
        {{100}, "UGCMessage(100) has an unknown lifecycle command", 0, 0},
        {{101, 100}, "", 3, 100},
        {{101, 101}, "UGCMapLoadingFromHost(101) percent exceeds 100", 0, 0},
        {{101, 1, 1}, "UGCMapLoadingFromHost(101) percent exceeds 100", 0, 0},
    };
    for (const Case& c : cases) {
        const auto result = decode_ugc_control_packet(c.bytes);
        EXPECT_EQ(result.error, c.error);
        // An empty error text marks a row that must decode; index and value mean nothing in the
        // others.
        ASSERT_EQ(result.packet.has_value(), std::string_view(c.error).empty());
        if (!result.packet) continue;
        EXPECT_EQ(result.packet->index(), c.index);
        const std::uint8_t value = std::visit(
            [](const auto& p) -> std::uint8_t {
                using T = std::decay_t<decltype(p)>;
                // Each record type needs its own branch, as nothing after the chain returns a
                // value.
                if constexpr (std::is_same_v<T, SetUgcEditModePacket>) return p.mode;
                if constexpr (std::is_same_v<T, RequestUgcEntitiesPacket>) return p.mode;
                if constexpr (std::is_same_v<T, UgcMessagePacket>) return p.command;
                if constexpr (std::is_same_v<T, UgcMapLoadingFromHostPacket>) return p.percent;
            },
            *result.packet);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_TRUE(
        std::get<RequestUgcEntitiesPacket>(*decode_ugc_control_packet(Bytes{99, 5, 1}).packet)
            .flag);
}

TEST(UgcControlPackets, Encoders) {
    EXPECT_EQ(encode_packet(SetUgcEditModePacket{3}), (Bytes{12, 3}));
    EXPECT_EQ(encode_packet(RequestUgcEntitiesPacket{2, true}), (Bytes{99, 2, 1}));
    EXPECT_EQ(encode_packet(UgcMessagePacket{9}), (Bytes{100, 9}));  // not checked
    EXPECT_EQ(encode_packet(UgcMapLoadingFromHostPacket{100}), (Bytes{101, 100}));
    // Unlike the command above, a percent over 100 is refused, and the encoder reports it with an
    // empty buffer.
    EXPECT_TRUE(encode_packet(UgcMapLoadingFromHostPacket{101}).empty());
}

}  // namespace
}  // namespace quarrion::network
