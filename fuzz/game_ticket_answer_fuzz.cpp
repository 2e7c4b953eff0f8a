// Feeds bytes as the service's answer on a game-ticket request (the first
// two bytes give the HTTP status) to the client's reader: it gives a join
// code of 15 printable bytes that starts with '~', or an error and a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "fuzz/service_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quarrion::network;
    const std::optional<HttpResult> framed = quarrion::fuzzing::service_answer(data, size);
    if (!framed) return 0;
    const HttpResult& result = *framed;
    const EmberlineTicketResult ticket = read_game_ticket_answer(result);
    if (ticket.join_code.empty()) {
        if (ticket.error.empty() || ticket.message.empty()) std::abort();
        return 0;
    }
    if (!result.ok() || !ticket.error.empty() || ticket.join_code.size() != 15 ||
        ticket.join_code.front() != '~')
        std::abort();
    for (const char c : ticket.join_code)
        if (c < 0x21 || c > 0x7E) std::abort();
    return 0;
}
