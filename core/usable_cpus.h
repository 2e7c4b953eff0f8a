#pragma once
#include <cstdint>

namespace quarrion::core {

// The CPUs the calling thread may run on (its affinity, which a pinned or
// confined process narrows), at least 1: what a worker pool is sized by.
std::uint32_t usable_cpu_count();

}  // namespace quarrion::core
