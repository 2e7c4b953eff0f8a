#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "network/protocol168/packet_ids.h"

namespace quarrion::network {

// A server datagram: the prefix '0', '1' or '2' and one LZF stream holding
// exactly one packet of at most 1 MiB. Returns the packet, or nothing with a
// sentence in `error`; on success `error` is emptied.
std::optional<std::vector<std::uint8_t>> decode_protocol168_server_datagram(
    std::span<const std::uint8_t> datagram, std::string& error);

// A client datagram: '0' and the packet XOR the key (repeating from its first
// byte); the packet unchanged after the '0' when the key is empty.
std::vector<std::uint8_t> encode_protocol168_client_datagram(std::span<const std::uint8_t> packet,
                                                             std::span<const std::uint8_t> key);

// ClockSync(0) and ClientData(4) go unsequenced; everything else reliable.
constexpr bool protocol168_client_packet_unsequenced(std::uint8_t id) {
    return id == protocol168_packet_id::clock_sync || id == protocol168_packet_id::client_data;
}

}  // namespace quarrion::network
