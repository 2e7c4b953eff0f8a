#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarrion::stand_in {

// The ticket of a player's first hello: '0', 105, the ticket's length (at
// most 2,048) and the ticket, then perhaps the capability marker "QVCF" and
// its version byte; none for anything else.
std::optional<std::vector<std::uint8_t>> read_hello(std::span<const std::uint8_t> datagram);

}  // namespace quarrion::stand_in
