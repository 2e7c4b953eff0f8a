// Feeds bytes as a player's first datagram to the stand-in server's hello
// reader: a read ticket is at most 2,048 bytes and lies inside the datagram.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "apps/stand_in_server/hello.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto ticket = quarrion::stand_in::read_hello(std::span(data, size));
    if (!ticket) return 0;
    if (size < 6 || data[0] != '0' || data[1] != 105) std::abort();
    // '0', 105 and the four bytes of the length come first.
    if (ticket->size() > 2048 || ticket->size() + 6 > size) std::abort();
    if (!std::equal(ticket->begin(), ticket->end(), data + 6)) std::abort();
    return 0;
}
