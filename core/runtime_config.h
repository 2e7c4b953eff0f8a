#pragma once
#include <cstdint>
#include <optional>

#include "core/runtime_limits.h"

namespace quarrion::core {

// How the application loop runs: built by the command line, adjusted by the
// entry point, given to Application.
struct RuntimeConfig {
    std::int64_t period = runtime_limits::default_period_ns;  // nanoseconds per tick
    std::optional<std::uint64_t> tick_limit = runtime_limits::default_tick_limit;  // absent: none
    bool paced = false;
};

}  // namespace quarrion::core
