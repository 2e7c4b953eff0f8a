#pragma once
// The datagrams between a hosting client and the public relay: a 36-byte
// header ("ZHQR", version 1, type, allocation id, sequence, peer id, payload
// length; numbers big-endian), the payload and an HMAC-SHA256 tag over both
// with the allocation's 32-byte host key.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quarrion::platform {

enum class RelayDatagramType : std::uint8_t {
    open = 1,       // host to relay: announces the allocation
    ack = 2,        // relay to host: acknowledges open and keepalive
    to_peer = 3,    // host to relay: the local server's datagram for a peer
    from_peer = 4,  // relay to host: a peer's datagram for the local server
    keepalive = 5,  // host to relay
    close = 6,      // host to relay: the host leaves
};

inline constexpr std::size_t relay_header_bytes = 36;
inline constexpr std::size_t relay_tag_bytes = 32;
inline constexpr std::size_t relay_payload_max_bytes = 32'768;
inline constexpr std::size_t relay_datagram_max_bytes =
    relay_header_bytes + relay_payload_max_bytes + relay_tag_bytes;

using RelayAllocationId = std::array<std::uint8_t, 16>;
using RelayHostKey = std::array<std::uint8_t, 32>;

// A canonical UUID (dashes at 8, 13, 18 and 23, hex digits of either case).
std::optional<RelayAllocationId> parse_relay_allocation_id(std::string_view text);
// Exactly 43 characters of URL-safe base64 without padding, giving 32 bytes.
// The caller wipes the key when done with it.
bool decode_relay_host_key(std::string_view text, RelayHostKey& key);

struct RelayDatagram {
    RelayDatagramType type = RelayDatagramType::open;
    std::uint64_t sequence = 0;
    std::uint32_t peer_id = 0;
    std::span<const std::uint8_t> payload;  // into the decoded bytes
};

// The datagram of 68 + payload bytes into `out` (resized). The payload is at
// most 32768 bytes.
void encode_relay_datagram(const RelayDatagram& datagram, const RelayAllocationId& allocation,
                           const RelayHostKey& key, std::vector<std::uint8_t>& out);

// The datagram when its length, magic, version, allocation id, payload
// length, tag (checked in constant time) and type all hold; nothing
// otherwise.
std::optional<RelayDatagram> decode_relay_datagram(std::span<const std::uint8_t> bytes,
                                                   const RelayAllocationId& allocation,
                                                   const RelayHostKey& key);

// Initialises the crypto library once per process; false when it cannot.
bool initialize_relay_crypto();

}  // namespace quarrion::platform
