#pragma once
#include <cstddef>

// Bounds of the localisation files, which are hand-edited: they cap what a
// broken or hostile file can make the client hold.
namespace quarrion::frontend::localization_limits {
inline constexpr std::size_t max_file_bytes = 8 * 1024 * 1024;
inline constexpr std::size_t max_languages = 64;
inline constexpr std::size_t max_strings = 16'384;
inline constexpr std::size_t max_key_bytes = 256;
inline constexpr std::size_t max_text_bytes = 8'192;
inline constexpr std::size_t max_native_name_bytes = 96;
inline constexpr std::size_t max_font_asset_bytes = 256;
inline constexpr std::size_t max_code_bytes = 32;
}  // namespace quarrion::frontend::localization_limits
