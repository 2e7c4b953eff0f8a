#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// The UGC (map editor) control packets 12, 99, 100 and 101.
namespace quarrion::network {

struct SetUgcEditModePacket {
    std::uint8_t mode = 0;
};

struct RequestUgcEntitiesPacket {
    std::uint8_t mode = 0;
    bool flag = false;
};

struct UgcMessagePacket {
    std::uint8_t command = 0;  // 0 to 4
};

struct UgcMapLoadingFromHostPacket {
    std::uint8_t percent = 0;  // 0 to 100
};

// Alternative order is part of the interface: callers test the index.
using UgcControlPacket = std::variant<SetUgcEditModePacket, RequestUgcEntitiesPacket,
                                      UgcMessagePacket, UgcMapLoadingFromHostPacket>;

struct UgcControlDecodeResult {
    std::optional<UgcControlPacket> packet;  // present on success
    std::string error;                       // empty on success
};

std::vector<std::uint8_t> encode_packet(const SetUgcEditModePacket& packet);
// The flag byte is written as held.
std::vector<std::uint8_t> encode_packet(const RequestUgcEntitiesPacket& packet);
std::vector<std::uint8_t> encode_packet(const UgcMessagePacket& packet);
// Empty for a percent above 100.
std::vector<std::uint8_t> encode_packet(const UgcMapLoadingFromHostPacket& packet);

UgcControlDecodeResult decode_ugc_control_packet(std::span<const std::uint8_t> bytes);

}  // namespace quarrion::network
