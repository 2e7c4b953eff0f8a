// Feeds bytes to the relay datagram reader under a fixed allocation and key,
// and as the text forms of an allocation id and a host key; the payload of a
// datagram the writer made from the bytes reads back as written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "platform/hosting/relay_datagram.h"

namespace {

using namespace quarrion::platform;

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = initialize_relay_crypto();
    check(ready);
    RelayAllocationId allocation{};
    RelayHostKey key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    allocation[0] = 0x5a;
    const std::span<const std::uint8_t> bytes(data, size);
    if (const auto read = decode_relay_datagram(bytes, allocation, key)) {
        check(size == relay_header_bytes + read->payload.size() + relay_tag_bytes);
        check(read->payload.size() <= relay_payload_max_bytes);
        check(read->payload.empty() ||
              (read->payload.data() >= data &&
               read->payload.data() + read->payload.size() <= data + size));
    }

    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto id = parse_relay_allocation_id(text)) check(size == 36);
    RelayHostKey decoded{};
    if (decode_relay_host_key(text, decoded)) check(size == 43);

    // What the writer makes is what the reader takes, for any payload that
    // fits, under every type.
    const std::size_t payload = std::min(size, relay_payload_max_bytes);
    RelayDatagram datagram;
    datagram.type = static_cast<RelayDatagramType>(1 + (size % 6));
    datagram.sequence = size * 2654435761u;
    datagram.peer_id = static_cast<std::uint32_t>(size);
    datagram.payload = bytes.first(payload);
    std::vector<std::uint8_t> written;
    encode_relay_datagram(datagram, allocation, key, written);
    const auto again = decode_relay_datagram(written, allocation, key);
    check(again && again->type == datagram.type && again->sequence == datagram.sequence &&
          again->peer_id == datagram.peer_id &&
          std::ranges::equal(again->payload, datagram.payload));
    if (!written.empty()) {
        written[written.size() / 2] ^= 0x01;
        check(!decode_relay_datagram(written, allocation, key));
    }
    return 0;
}
