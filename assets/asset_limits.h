#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Limits and tunables of the retail-asset code, kept together.
namespace quarrion::assets::asset_limits {

// The largest manifest either program accepts.
inline constexpr std::uint64_t max_manifest_entries = 100'000;

// Every file read for hashing or copying goes through a buffer of this size.
inline constexpr std::size_t read_buffer_bytes = 1'048'576;

// Full verification hashes files on up to this many threads. Results are
// still reported in manifest order, exactly as a single pass would.
inline constexpr unsigned max_verify_threads = 4;
// Below this many entries per thread, a quick verification stays on the
// calling thread: starting threads would cost more than the checks.
inline constexpr std::size_t quick_entries_per_thread = 2'048;

// A bottles folder is listed for at most this many entries.
inline constexpr std::size_t max_bottle_entries = 64;

// The container folder of the Whisky application under ~/Library/Containers,
// named after its macOS bundle identifier.
inline constexpr std::string_view whisky_container_name = "com.isaacmarovitz.Whisky";

}  // namespace quarrion::assets::asset_limits
