#include "core/usable_cpus.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace quarrion::core {

std::uint32_t usable_cpu_count() {
    // A set large enough for any machine this runs on, grown when the system
    // says it is too small.
    for (int cpus = 1024; cpus <= 1 << 16; cpus *= 2) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (set == nullptr) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const bool read = ::sched_getaffinity(0, size, set) == 0;
        const int count = read ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (read) return static_cast<std::uint32_t>(std::max(count, 1));
        if (errno != EINVAL) break;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quarrion::core
