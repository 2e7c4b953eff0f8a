#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

// Fixed limits and constants of the text rasterizer. The tunable limits (text
// length, glyph count, bitmap size, cache budget) are per rasterizer, in
// TextRasterizerConfig.
namespace quarrion::text::text_limits {

// A font file is read whole into memory once; larger files are refused.
inline constexpr std::uint64_t max_font_file_bytes = 64ull * 1024 * 1024;

// The coverage memo is emptied, not trimmed, when it reaches this many texts.
inline constexpr std::size_t max_coverage_memo_texts = 1024;

// Radius of the outside border of stroked text, in 26.6 units (2.1875 px).
inline constexpr long outside_stroke_radius_26_6 = 140;

// A text longer than this is not shaped whole for measuring its pieces;
// they are rasterised one by one instead.
inline constexpr std::size_t max_measured_text_bytes = 64 * 1024;

// FreeType load flags: HarfBuzz advances and rendering use the autohinter;
// the outline ink box is measured unhinted.
inline constexpr std::int32_t render_load_flags = 32;   // FT_LOAD_FORCE_AUTOHINT
inline constexpr std::int32_t measure_load_flags = 10;  // FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP

// First line of every cache key text; changes whenever the pixels a key
// stands for could change.
inline constexpr std::string_view cache_key_version = "quarrion-text-v3-retail-ftgl";
inline constexpr std::string_view render_word_normal = "normal";
inline constexpr std::string_view render_word_outside_stroke = "ftgl-outside-stroke-140";

// The retail HUD font's ink width is truncated rather than rounded, which the
// retail layout depends on.
inline constexpr std::string_view truncated_ink_width_font_name = "Harrow.ttf";

// 64-bit FNV-1a, used for font fingerprints and key hashes.
inline constexpr std::uint64_t fnv1a_offset_basis = 14695981039346656037ull;
inline constexpr std::uint64_t fnv1a_prime = 1099511628211ull;

}  // namespace quarrion::text::text_limits
