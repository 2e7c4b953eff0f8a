/*
 * Encodes and decodes four short control packets, each an id byte followed by one or two bytes and
 * no sequence number. The decoder picks the case by id, demands the exact length and checks the
 * value where it has a limit. Encoders mostly write what they are given, so a record can yield
 * bytes that the decoder refuses.
 */
#include "network/protocol168/packets/ugc.h"

#include <cstring>

#include "network/protocol168/packet_ids.h"

namespace quarrion::network {

namespace packet_id = protocol168_packet_id;

namespace {

// Lets each refusal return a result with no packet and only the reason.
UgcControlDecodeResult refuse_ugc_control(const char* text) {
    return {std::nullopt, text};
}

}  // namespace

std::vector<std::uint8_t> encode_packet(const SetUgcEditModePacket& packet) {
    return {packet_id::set_ugc_edit_mode, packet.mode};
}

std::vector<std::uint8_t> encode_packet(const RequestUgcEntitiesPacket& packet) {
    std::uint8_t flag = 0;
    std::memcpy(&flag, &packet.flag, 1);  // as held, even a non-canonical bool byte
    return {packet_id::request_ugc_entities, packet.mode, flag};
}

// Writes the command unchecked, while decoding accepts only 0 to 4.
std::vector<std::uint8_t> encode_packet(const UgcMessagePacket& packet) {
    return {packet_id::ugc_message, packet.command};
}

std::vector<std::uint8_t> encode_packet(const UgcMapLoadingFromHostPacket& packet) {
    // An empty vector means there is nothing to send, so callers have to test for it; 100 still
    // passes and 101 does not.
    if (packet.percent > 100) return {};
    return {packet_id::ugc_map_loading_from_host, packet.percent};
}

UgcControlDecodeResult decode_ugc_control_packet(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return refuse_ugc_control("empty UGC control packet");
    switch (bytes[0]) {
        case packet_id::set_ugc_edit_mode:
            // Only the length is checked; every mode byte from 0 to 255 is accepted.
            if (bytes.size() != 2)
                return refuse_ugc_control("SetUGCEditMode(12) must contain exactly one mode byte");
            return {SetUgcEditModePacket{bytes[1]}, {}};
        case packet_id::request_ugc_entities:
            // The length test must come first: `||` stops there, so bytes[2] is not read from a
            // shorter packet. The cases below rely on the same order.
            if (bytes.size() != 3 || bytes[2] > 1)
                return refuse_ugc_control("ReqestUGCEntities(99) has a noncanonical UGC flag");
            return {RequestUgcEntitiesPacket{bytes[1], bytes[2] == 1}, {}};
        case packet_id::ugc_message:
            // A wrong length gets this text as well as a command above 4.
            if (bytes.size() != 2 || bytes[1] > 4)
                return refuse_ugc_control("UGCMessage(100) has an unknown lifecycle command");
            return {UgcMessagePacket{bytes[1]}, {}};
        case packet_id::ugc_map_loading_from_host:
            if (bytes.size() != 2 || bytes[1] > 100)
                return refuse_ugc_control("UGCMapLoadingFromHost(101) percent exceeds 100");
            return {UgcMapLoadingFromHostPacket{bytes[1]}, {}};
        default:
            return refuse_ugc_control("packet is not a UGC control packet");
    }
}

}  // namespace quarrion::network
