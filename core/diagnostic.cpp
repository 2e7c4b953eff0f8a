#include "core/diagnostic.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <mutex>

namespace quarrion::core {
namespace {

// The one process-wide lock of the log: it covers the write and the flush so
// that lines from different threads never interleave.
std::mutex diagnostic_mutex;

int printable_length(std::string_view text) {
    constexpr std::size_t max_length = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(text.size() < max_length ? text.size() : max_length);
}

}  // namespace

void diagnostic(std::string_view category, std::string_view message) {
    const std::int64_t since_epoch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
    const std::time_t seconds = static_cast<std::time_t>(since_epoch_ns / 1'000'000'000);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) return;
    char time_text[32];
    if (std::strftime(time_text, sizeof time_text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) return;
    const int milliseconds = static_cast<int>((since_epoch_ns / 1'000'000) % 1000);

    const std::lock_guard<std::mutex> lock(diagnostic_mutex);
    std::fprintf(stderr, "%s.%03dZ [%.*s] %.*s\n", time_text, milliseconds,
                 printable_length(category), category.data(), printable_length(message),
                 message.data());
    std::fflush(stderr);
}

}  // namespace quarrion::core
