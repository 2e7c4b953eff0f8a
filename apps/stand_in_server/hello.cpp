/*
 * Picks the ticket out of a client's first datagram in one forward pass of a Reader, where a
 * failed read ends in no ticket.
 */
#include "apps/stand_in_server/hello.h"

#include <cstring>

#include "network/protocol168/reader.h"

namespace quarrion::stand_in {

using network::protocol168::Reader;

std::optional<std::vector<std::uint8_t>> read_hello(std::span<const std::uint8_t> datagram) {
    if (datagram.size() < 6 || datagram[0] != '0' || datagram[1] != 105) return std::nullopt;
    Reader reader(datagram.subspan(1));
    const auto length = reader.u32();
    if (!length || *length > 2048) return std::nullopt;
    const auto ticket = reader.bytes(*length);
    if (!ticket) return std::nullopt;
    // Bytes after the ticket pass only when they are exactly five, four of marker and one of
    // version; the version's value is not looked at.
    if (!reader.at_end()) {
        const auto marker = reader.bytes(4);
        const auto version = reader.u8();
        if (!marker || !version || std::memcmp(marker->data(), "QVCF", 4) != 0 || !reader.at_end())
            return std::nullopt;
    }
    return std::vector<std::uint8_t>(ticket->begin(), ticket->end());
}

}  // namespace quarrion::stand_in
