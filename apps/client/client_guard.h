#pragma once
#include <cstdio>
#include <exception>

namespace quarrion::client {

// Runs body and returns its exit status. An exception that escapes it (an
// exhausted heap, say) becomes one line on standard error and status 1
// rather than an abort. The report allocates nothing, so it still works when
// the heap is what failed.
template <typename Body>
int run_guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::exception& error) {
        std::fputs("QuarrionClient: client run failed: ", stderr);
        std::fputs(error.what(), stderr);
        std::fputc('\n', stderr);
    } catch (...) {
        std::fputs("QuarrionClient: client run failed with an unknown exception\n", stderr);
    }
    std::fflush(stderr);
    return 1;
}

}  // namespace quarrion::client
