#include "bench/allocation_count.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <vector>

// The C library's own allocator under its internal names; the functions
// below are the program's malloc family, so every shared library's calls come
// here first.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);
}

namespace {

// Set on the one thread whose allocations count; the others never touch the
// counter, so a relaxed count is exact.
thread_local bool counted = false;
std::atomic<std::uint64_t> allocations{0};

// The call stacks of the counted thread's allocations while sampling is on,
// each kept once with its count, in storage that never allocates.
constexpr int site_depth = 14;
constexpr std::size_t site_slots = 1 << 14;
struct Site {
    void* frames[site_depth] = {};
    int depth = 0;
    std::uint64_t count = 0;
};
Site sites[site_slots];
bool sampling = false;
thread_local bool inside_sampler = false;

void sample_site() {
    inside_sampler = true;
    void* frames[site_depth + 2];
    const int depth = backtrace(frames, site_depth + 2);
    // The first two frames are this function and note().
    std::uint64_t hash = 1469598103934665603ull;
    for (int i = 2; i < depth; ++i)
        hash = (hash ^ reinterpret_cast<std::uintptr_t>(frames[i])) * 1099511628211ull;
    for (std::size_t probe = 0; probe < site_slots; ++probe) {
        Site& site = sites[(hash + probe) & (site_slots - 1)];
        if (site.count == 0) {
            site.depth = std::max(0, depth - 2);
            std::copy(frames + 2, frames + depth, site.frames);
        } else if (site.depth != depth - 2 ||
                   !std::equal(frames + 2, frames + depth, site.frames)) {
            continue;
        }
        ++site.count;
        break;
    }
    inside_sampler = false;
}

inline void note() {
    if (!counted) return;
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (sampling && !inside_sampler) sample_site();
}

}  // namespace

namespace quarrion::bench {

void count_allocations_of_this_thread() {
    counted = true;
}

std::uint64_t counted_allocations() {
    return allocations.load(std::memory_order_relaxed);
}

bool sample_allocation_sites(bool on) {
    static const bool wanted = std::getenv("QUARRION_ALLOCATION_SITES") != nullptr;
    if (!wanted) return false;
    if (on) {
        // The unwinder loads itself on its first use, allocating; that is
        // done here, outside the samples.
        inside_sampler = true;
        void* warm[2];
        (void)backtrace(warm, 2);
        inside_sampler = false;
    }
    sampling = on;
    return true;
}

void print_allocation_sites(std::FILE* out, std::size_t most) {
    inside_sampler = true;
    std::vector<const Site*> taken;
    for (const Site& site : sites)
        if (site.count != 0) taken.push_back(&site);
    std::sort(taken.begin(), taken.end(),
              [](const Site* a, const Site* b) { return a->count > b->count; });
    if (taken.size() > most) taken.resize(most);
    // Each frame as its object and the offset into it, for addr2line or nm.
    for (const Site* site : taken) {
        std::fprintf(out, "allocation site: %llu allocations\n",
                     static_cast<unsigned long long>(site->count));
        for (int i = 0; i < site->depth; ++i) {
            Dl_info info{};
            if (dladdr(site->frames[i], &info) != 0 && info.dli_fname)
                std::fprintf(out, "  %s+0x%llx\n", info.dli_fname,
                             static_cast<unsigned long long>(
                                 reinterpret_cast<std::uintptr_t>(site->frames[i]) -
                                 reinterpret_cast<std::uintptr_t>(info.dli_fbase) - 1));
            else
                std::fprintf(out, "  %p\n", site->frames[i]);
        }
    }
    inside_sampler = false;
}

}  // namespace quarrion::bench

extern "C" {

void* malloc(std::size_t size) {
    note();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size) {
    note();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size) {
    note();
    return __libc_realloc(pointer, size);
}

void free(void* pointer) {
    __libc_free(pointer);
}

void* memalign(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    note();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0) return EINVAL;
    note();
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer && size != 0) return ENOMEM;
    *out = pointer;
    return 0;
}
}
