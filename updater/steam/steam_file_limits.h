#pragma once
#include <cstddef>

// Limits of the Steam-file readers, kept together. Both bound the recursion of
// a parser fed an untrusted file.
namespace quarrion::updater::steam_file_limits {

// Nested brace blocks a text VDF document may hold; the next level is refused.
inline constexpr std::size_t text_vdf_max_depth = 64;

// Maps a binary VDF document may nest; a list one level deeper is refused.
inline constexpr std::size_t binary_vdf_max_depth = 32;

}  // namespace quarrion::updater::steam_file_limits
