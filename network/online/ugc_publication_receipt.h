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
// feed, into a sibling "<receipt>.<random 32-bit decimal>.tmp" that must not
// exist yet, renamed over the receipt; it refuses a receipt that is a link.
#include <cstddef>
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

}  // namespace quarrion::network::ugc_publication_receipt
