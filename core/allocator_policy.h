#pragma once
#include <cstddef>

namespace quarrion::core {

// Asks the C library's allocator to keep freed memory for reuse instead of
// handing it back to the kernel at once: blocks up to `bytes` come from its
// heap, and up to `bytes` of free space stays at the heap's top. A map load
// then reuses the pages of the last one rather than faulting in fresh ones,
// which costs far more than the work itself on some virtual machines. Call it
// once, before the program allocates much. False where the allocator has no
// such settings (or a sanitiser's allocator stands in for it).
bool keep_freed_memory(std::size_t bytes);

// Lets the process's threads share at most `arenas` allocator arenas, the
// main thread's included. Each arena keeps the free space at its top, which
// only a later free in that arena hands back, and one arena per worker that
// ever ran is tens of megabytes kept after a map's load. Call it once, before
// the workers start. False where the allocator has no such setting.
bool share_allocator_arenas(std::size_t arenas);

// Hands the free pages inside the allocator's heaps back to the kernel, those
// of every thread's arena included, but keeps up to `keep` bytes free at the
// top of the main heap for the next large allocations. For a quiet moment
// after a burst of work whose memory went free, such as a map's load. True
// when the allocator gave memory back.
bool return_freed_memory(std::size_t keep);

}  // namespace quarrion::core
