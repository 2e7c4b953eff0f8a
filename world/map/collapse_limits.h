#pragma once
// How much of a collapse runs on the map owner's thread before the rest moves
// off the frame.
#include <cstddef>
#include <cstdint>

namespace quarrion::world::collapse_limits {

// Cells a collapse search may visit on the owner's thread; a longer search
// moves to the worker. The largest crater in solid ground settles in 2,405.
inline constexpr std::uint64_t quick_visits = 8'192;
// Cells a search found at once may take out of the map in the call that
// found them; more wait for the next advance(), so that a large group's search
// and its take-out land in different frames. A crater's groups stay within it.
inline constexpr std::size_t quick_take_out_cells = 1'024;
// Cells taken out of the map between two looks at the clock.
inline constexpr std::size_t cells_per_clock_check = 256;

}  // namespace quarrion::world::collapse_limits
