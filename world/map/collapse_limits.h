#pragma once
// How much of a collapse runs on the map owner's thread before the rest moves
// off the frame.
#include <cstddef>
#include <cstdint>

namespace quarrion::world::collapse_limits {

// Cells a collapse search may visit on the owner's thread; a longer search
// moves to the worker. The largest crater in solid ground settles in 2,405.
inline constexpr std::uint64_t quick_visits = 8'192;
// Cells taken out of the map between two looks at the clock.
inline constexpr std::size_t cells_per_clock_check = 256;

}  // namespace quarrion::world::collapse_limits
