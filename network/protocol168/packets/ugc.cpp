#include "network/protocol168/packets/ugc.h"

#include <cstring>

namespace quarrion::network {

namespace {

UgcControlDecodeResult refuse_ugc_control(const char* text) {
    return {std::nullopt, text};
}

}  // namespace

std::vector<std::uint8_t> encode_packet(const SetUgcEditModePacket& packet) {
    return {12, packet.mode};
}

std::vector<std::uint8_t> encode_packet(const RequestUgcEntitiesPacket& packet) {
    std::uint8_t flag = 0;
    std::memcpy(&flag, &packet.flag, 1);  // as held, even a non-canonical bool byte
    return {99, packet.mode, flag};
}

std::vector<std::uint8_t> encode_packet(const UgcMessagePacket& packet) {
    return {100, packet.command};
}

std::vector<std::uint8_t> encode_packet(const UgcMapLoadingFromHostPacket& packet) {
    if (packet.percent > 100) return {};
    return {101, packet.percent};
}

UgcControlDecodeResult decode_ugc_control_packet(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return refuse_ugc_control("empty UGC control packet");
    switch (bytes[0]) {
        case 12:
            if (bytes.size() != 2)
                return refuse_ugc_control("SetUGCEditMode(12) must contain exactly one mode byte");
            return {SetUgcEditModePacket{bytes[1]}, {}};
        case 99:
            if (bytes.size() != 3 || bytes[2] > 1)
                return refuse_ugc_control("ReqestUGCEntities(99) has a noncanonical UGC flag");
            return {RequestUgcEntitiesPacket{bytes[1], bytes[2] == 1}, {}};
        case 100:
            if (bytes.size() != 2 || bytes[1] > 4)
                return refuse_ugc_control("UGCMessage(100) has an unknown lifecycle command");
            return {UgcMessagePacket{bytes[1]}, {}};
        case 101:
            if (bytes.size() != 2 || bytes[1] > 100)
                return refuse_ugc_control("UGCMapLoadingFromHost(101) percent exceeds 100");
            return {UgcMapLoadingFromHostPacket{bytes[1]}, {}};
        default:
            return refuse_ugc_control("packet is not a UGC control packet");
    }
}

}  // namespace quarrion::network
