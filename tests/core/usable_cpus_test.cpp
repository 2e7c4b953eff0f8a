#include "core/usable_cpus.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <thread>
#include <vector>

namespace quarrion::core {
namespace {

// The CPUs this thread may run on, in order.
std::vector<int> allowed_cpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
    return cpus;
}

// A thread pinned to fewer CPUs counts only those, whatever the machine has.
TEST(UsableCpus, CountsTheCpusTheThreadMayRunOn) {
    const std::vector<int> cpus = allowed_cpus();
    ASSERT_FALSE(cpus.empty());
    EXPECT_EQ(usable_cpu_count(), cpus.size());
    for (const std::size_t pinned : {std::size_t{1}, std::size_t{2}}) {
        if (pinned > cpus.size()) continue;
        std::uint32_t counted = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (std::size_t i = 0; i < pinned; ++i)
                CPU_SET(cpus[i], &set);
            ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof set, &set), 0);
            counted = usable_cpu_count();
        }).join();
        EXPECT_EQ(counted, pinned);
    }
}

}  // namespace
}  // namespace quarrion::core
