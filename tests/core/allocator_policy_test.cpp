#include "core/allocator_policy.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

namespace quarrion::core {
namespace {

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Allocates the blocks a map load does (a few large ones), writes a byte in
// every page and frees them all; returns the page faults that cost.
long faults_of_one_load(std::size_t page) {
    const long before = minor_faults();
    std::vector<std::unique_ptr<volatile char[]>> blocks;
    for (const std::size_t size : {8u << 20, 8u << 20, 2u << 20, 5u << 20}) {
        blocks.emplace_back(new volatile char[size]);
        for (std::size_t at = 0; at < size; at += page)
            blocks.back()[at] = 1;
    }
    blocks.clear();
    return minor_faults() - before;
}

TEST(AllocatorPolicy, RefusesWhatTheAllocatorCannotHold) {
    EXPECT_FALSE(keep_freed_memory(std::size_t{INT_MAX} + 1));
}

TEST(AllocatorPolicy, ASecondLoadReusesThePagesOfTheFirst) {
    if (!keep_freed_memory(std::size_t{64} << 20))
        GTEST_SKIP() << "this allocator takes no such settings";
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const long first = faults_of_one_load(page);
    const long second = faults_of_one_load(page);
    // 23 MiB of fresh pages the first time, next to none the second.
    EXPECT_GT(first, 1000);
    EXPECT_LT(second, first / 10);
}

long resident_pages() {
    long size = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> size >> resident;
    return resident;
}

// Memory a worker thread's arena kept after its blocks went free leaves the
// process; what stays free at the main heap's top is up to the caller.
TEST(AllocatorPolicy, FreedPagesOfEveryArenaGoBack) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    constexpr std::size_t blocks = 8192;
    constexpr std::size_t block = 4096;  // 32 MiB below the mapping threshold
    // The last block stays: the free space below it cannot leave by itself.
    std::unique_ptr<volatile char[]> last;
    std::thread([&] {
        std::vector<std::unique_ptr<volatile char[]>> held;
        for (std::size_t i = 0; i < blocks; ++i) {
            held.emplace_back(new volatile char[block]);
            for (std::size_t at = 0; at < block; at += page)
                held.back()[at] = 1;
        }
        last = std::move(held.back());
    }).join();
    const long before = resident_pages();
    if (!return_freed_memory(0)) GTEST_SKIP() << "this allocator gave nothing back";
    const long released = before - resident_pages();
    EXPECT_GT(static_cast<std::size_t>(released) * page, blocks * block / 2);
}

// The arenas the allocator reports, one <heap> element each.
std::size_t arena_count() {
    char* text = nullptr;
    std::size_t size = 0;
    FILE* out = open_memstream(&text, &size);
    if (!out) return 0;
    malloc_info(0, out);
    std::fclose(out);
    std::size_t count = 0;
    for (std::string_view rest(text, size); rest.find("<heap nr=") != std::string_view::npos;
         ++count)
        rest.remove_prefix(rest.find("<heap nr=") + 1);
    std::free(text);
    return count;
}

// Threads that allocate at once share the arenas there are rather than each
// opening its own, however many of them run.
TEST(AllocatorPolicy, ThreadsShareTheArenasAllowed) {
    EXPECT_FALSE(share_allocator_arenas(0));
    constexpr std::size_t allowed = 2;
    const std::size_t before = arena_count();
    if (!share_allocator_arenas(allowed)) GTEST_SKIP() << "this allocator takes no such setting";
    constexpr int threads = 12;
    std::atomic<int> holding{0};
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i)
        workers.emplace_back([&] {
            // Each holds a block until every one holds one: no thread could
            // have reused another's arena after it went free.
            std::unique_ptr<volatile char[]> block(new volatile char[64 * 1024]);
            block[0] = 1;
            holding.fetch_add(1);
            while (holding.load() < threads)
                std::this_thread::yield();
        });
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_LE(arena_count(), std::max(before, allowed));
}

}  // namespace
}  // namespace quarrion::core
