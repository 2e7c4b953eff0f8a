// Feeds bytes as the online service's answer on a join ticket (the first two
// bytes give the HTTP status) to the stand-in server's reader: a verified
// answer names a player and keeps its items within the appearance frame's
// limits; any other answer says why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "apps/stand_in_server/join_tickets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::int64_t status = 100 + (data[0] | (data[1] << 8)) % 500;
    const std::string_view body(reinterpret_cast<const char*>(data + 2), size - 2);
    const quarrion::stand_in::TicketAnswer answer =
        quarrion::stand_in::read_ticket_answer(status, body);
    if (answer.verified == answer.name.empty()) std::abort();
    if (answer.verified != answer.error.empty()) std::abort();
    if (answer.verified && (status < 200 || status > 299)) std::abort();
    if (answer.items.size() > 64) std::abort();
    std::set<std::string_view> slots;
    for (const auto& [slot, item] : answer.items) {
        if (slot.empty() || slot.size() > 32 || item.empty() || item.size() > 80) std::abort();
        if (!slots.insert(slot).second) std::abort();
    }
    return 0;
}
