#include "core/diagnostic.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace quarrion::core {
namespace {

// The one process-wide lock of the log: it covers the write and the flush so
// that lines from different threads never interleave.
std::mutex diagnostic_mutex;

// "2026-01-02T03:04:05.678Z ", or empty when the clock cannot be read as a
// calendar time.
std::string time_prefix() {
    const std::int64_t since_epoch_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count();
    const std::time_t seconds = static_cast<std::time_t>(since_epoch_ns / 1'000'000'000);
    std::tm utc{};
    if (gmtime_r(&seconds, &utc) == nullptr) return {};
    char time_text[32];
    if (std::strftime(time_text, sizeof time_text, "%Y-%m-%dT%H:%M:%S", &utc) == 0) return {};
    const int milliseconds = static_cast<int>((since_epoch_ns / 1'000'000) % 1000);
    char prefix[48];
    const int written = std::snprintf(prefix, sizeof prefix, "%s.%03dZ ", time_text, milliseconds);
    return written > 0 ? std::string(prefix, static_cast<std::size_t>(written)) : std::string();
}

// Each line of the text (split at "\r\n", "\n" or "\r") after the prefix
// and the head, then one write under the lock.
void write_lines(std::string_view head, std::string_view text) {
    const std::string prefix = time_prefix();
    if (prefix.empty()) return;
    std::string out;
    out.reserve(prefix.size() + head.size() + text.size() + 1);
    for (;;) {
        const std::size_t end = text.find_first_of("\r\n");
        out += prefix;
        out += head;
        out += text.substr(0, end);
        out += '\n';
        if (end == std::string_view::npos) break;
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
        if (text.empty()) break;
    }
    const std::lock_guard<std::mutex> lock(diagnostic_mutex);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void diagnostic(std::string_view category, std::string_view message) {
    std::string head;
    head.reserve(category.size() + 3);
    head += '[';
    head += category;
    head += "] ";
    write_lines(head, message);
}

void diagnostic_line(std::string_view text) {
    write_lines({}, text);
}

}  // namespace quarrion::core
