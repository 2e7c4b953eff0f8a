/*
 * Packs and unpacks the authenticated datagrams exchanged with the relay, and parses the
 * allocation id and host key that both directions need. Encoding lays header and payload in one
 * buffer and appends a tag over both; decoding checks shape, identity and tag before it fills a
 * result. The only state kept is the outcome of the library's initialisation, which has to succeed
 * before the cryptographic calls are used.
 */
#include "platform/hosting/relay_datagram.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace quarrion::platform {

namespace {

constexpr std::uint8_t magic[4] = {'Z', 'H', 'Q', 'R'};
constexpr std::uint8_t relay_version = 1;
constexpr std::size_t host_key_text_bytes = 43;
constexpr std::size_t allocation_text_bytes = 36;

// The library takes bare pointers, so a size that differed here would let it run past the tag or
// the key.
static_assert(crypto_auth_hmacsha256_BYTES == relay_tag_bytes);
static_assert(crypto_auth_hmacsha256_KEYBYTES == std::tuple_size_v<RelayHostKey>);

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Most significant byte first: 0x0102 in 2 bytes is shifted by 8, then by 0, giving 01 02.
void put_be(std::uint8_t* out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * (bytes - 1 - i)));
}

std::uint64_t get_be(const std::uint8_t* in, std::size_t bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

}  // namespace

std::optional<RelayAllocationId> parse_relay_allocation_id(std::string_view text) {
    if (text.size() != allocation_text_bytes) return std::nullopt;
    RelayAllocationId id{};
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash_place) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int value = hex_value(text[i]);
        if (value < 0) return std::nullopt;
        // The first digit of a pair fills the high half: "a5" gives 0xa0, then 0xa5. The 36
        // characters less 4 dashes are 32 digits, exactly 16 bytes.
        id[nibble / 2] =
            static_cast<std::uint8_t>(id[nibble / 2] | (value << (nibble % 2 ? 0 : 4)));
        ++nibble;
    }
    return id;
}

bool decode_relay_host_key(std::string_view text, RelayHostKey& key) {
    if (text.size() != host_key_text_bytes) return false;
    std::size_t length = 0;
    const char* end = nullptr;
    const bool decoded =
        sodium_base642bin(key.data(), key.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_URLSAFE_NO_PADDING) == 0;
    // Given an end pointer, the decoder stops at a foreign character without failing, so the
    // length and the stopping place are checked too.
    if (decoded && length == key.size() && end == text.data() + text.size()) return true;
    sodium_memzero(key.data(), key.size());
    return false;
}

void encode_relay_datagram(const RelayDatagram& datagram, const RelayAllocationId& allocation,
                           const RelayHostKey& key, std::vector<std::uint8_t>& out) {
    // A longer payload is cut to the limit, which also keeps the length within its 2-byte field.
    // The payload must not view `out`, as the resize may move that buffer.
    const std::size_t n = std::min(datagram.payload.size(), relay_payload_max_bytes);
    out.resize(relay_header_bytes + n + relay_tag_bytes);
    std::uint8_t* bytes = out.data();
    std::memcpy(bytes, magic, sizeof magic);
    bytes[4] = relay_version;
    bytes[5] = static_cast<std::uint8_t>(datagram.type);
    std::memcpy(bytes + 6, allocation.data(), allocation.size());
    put_be(bytes + 22, datagram.sequence, 8);
    put_be(bytes + 30, datagram.peer_id, 4);
    put_be(bytes + 34, n, 2);
    if (n != 0) std::memcpy(bytes + relay_header_bytes, datagram.payload.data(), n);
    crypto_auth_hmacsha256(bytes + relay_header_bytes + n, bytes, relay_header_bytes + n,
                           key.data());
}

std::optional<RelayDatagram> decode_relay_datagram(std::span<const std::uint8_t> bytes,
                                                   const RelayAllocationId& allocation,
                                                   const RelayHostKey& key) {
    if (bytes.size() < relay_header_bytes + relay_tag_bytes ||
        bytes.size() > relay_datagram_max_bytes)
        return std::nullopt;
    const std::uint8_t* in = bytes.data();
    if (std::memcmp(in, magic, sizeof magic) != 0 || in[4] != relay_version) return std::nullopt;
    if (std::memcmp(in + 6, allocation.data(), allocation.size()) != 0) return std::nullopt;
    const auto n = static_cast<std::size_t>(get_be(in + 34, 2));
    // The stated length must account for every byte: with n = 100 the datagram is 168 bytes and
    // its tag starts at 136. This keeps the tag check and the payload view below within bounds.
    if (bytes.size() != relay_header_bytes + n + relay_tag_bytes) return std::nullopt;
    if (crypto_auth_hmacsha256_verify(in + relay_header_bytes + n, in, relay_header_bytes + n,
                                      key.data()) != 0)
        return std::nullopt;
    if (in[5] < 1 || in[5] > 6) return std::nullopt;
    RelayDatagram datagram;
    datagram.type = static_cast<RelayDatagramType>(in[5]);
    datagram.sequence = get_be(in + 22, 8);
    datagram.peer_id = static_cast<std::uint32_t>(get_be(in + 30, 4));
    // The payload is not copied, so the result is valid only as long as the caller's buffer is
    // unchanged.
    datagram.payload = bytes.subspan(relay_header_bytes, n);
    return datagram;
}

bool initialize_relay_crypto() {
    // sodium_init gives 1 when already initialised, hence the >= 0. The static keeps the first
    // outcome, so a failure is not retried.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace quarrion::platform
