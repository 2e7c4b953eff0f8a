#pragma once
// The publication receipt "<stem>.ugc.publication.json" that the workshop
// publisher leaves beside a published map project and the project scan reads
// back to tell a published project from one changed since. One format, one
// header for its writer and its reader.
//
// {
//   "files": [ { "filename": "Custommap_3.ugc", "modified_ticks": "-47...",
//                "sha256": "<64 lower-case hex digits>", "size": 123 }, ... ],
//   "url": "<the published item's address>",
//   "version": 1
// }
//
// Files come in the order sidecar, map data, text file, preview (when there is
// one); the reader takes them in any order. "modified_ticks" is the signed
// decimal tick count of the file system clock's last-write time. The writer
// renders with two-space indentation and sorted keys, without a final line
// feed, into a sibling "<receipt>.<random 32-bit decimal>.tmp" that it
// creates exclusively and syncs, renamed over the receipt; it refuses a
// receipt that is a link.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::network::ugc_publication_receipt {

// Appended to the sidecar's file name ("Custommap_3.ugc").
inline constexpr std::string_view file_suffix = ".publication.json";

inline constexpr std::string_view key_version = "version";
inline constexpr std::string_view key_url = "url";
inline constexpr std::string_view key_files = "files";
inline constexpr std::string_view key_filename = "filename";
inline constexpr std::string_view key_size = "size";
inline constexpr std::string_view key_modified_ticks = "modified_ticks";
inline constexpr std::string_view key_sha256 = "sha256";

inline constexpr int version = 1;

// Sidecar, map data and text file, plus the preview when the project has one.
inline constexpr std::size_t min_files = 3;
inline constexpr std::size_t max_files = 4;

// The reader ignores a larger receipt.
inline constexpr std::size_t max_bytes = 16'384;

// "modified_ticks" counts nanoseconds of the file system clock, whose epoch
// is 2174-01-01 00:00:00 UTC: present-day values are negative.
inline constexpr std::int64_t file_clock_epoch_unix_ns = 6'437'664'000'000'000'000;

inline std::string modified_ticks_text(std::filesystem::file_time_type time) {
    return std::to_string(
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count());
}

// The same count for a time as POSIX reports it; nothing when it falls
// outside the clock's 64 bits.
inline std::optional<std::string> modified_ticks_text(std::int64_t unix_seconds,
                                                      std::int64_t nanoseconds) {
    std::int64_t ticks = 0;
    if (__builtin_mul_overflow(unix_seconds, std::int64_t{1'000'000'000}, &ticks) ||
        __builtin_add_overflow(ticks, nanoseconds, &ticks) ||
        __builtin_sub_overflow(ticks, file_clock_epoch_unix_ns, &ticks))
        return std::nullopt;
    return std::to_string(ticks);
}

}  // namespace quarrion::network::ugc_publication_receipt
