#pragma once
#include <cstddef>
#include <cstdint>

// Bounds of the markup document layer. Documents and sheets are files a
// player can edit, so every size the parsers accept is bounded here.
namespace quarrion::ui::markup_limits {

inline constexpr std::size_t max_file_bytes = 1024 * 1024;  // a document, a sheet, a fragment
inline constexpr std::size_t max_depth = 64;                // element levels, `rml` is level 1
inline constexpr std::size_t max_elements = 20'000;         // elements of one document
inline constexpr std::size_t max_sheets = 16;               // linked and inline sheets a document

// Candidate rules plus compound selector tests one cascade over a document
// may take (a descendant selector tests each of its parts once on each
// ancestor). A document whose sheets need more is refused, as a sheet that
// does not parse is: thousands of elements against tens of thousands of
// rules would otherwise hold the frame for a minute.
inline constexpr std::uint64_t max_cascade_work = 8'000'000;

// Numbers a sheet may write, in any unit, and the largest font size in
// pixels (a rasteriser is never asked for larger glyphs).
inline constexpr float max_style_number = 1'000'000.0F;
inline constexpr float max_font_px = 512.0F;

// Word widths kept between layouts; the cache starts over when it is full.
inline constexpr std::size_t max_measured_words = 65'536;

// Density-independent pixels one wheel step scrolls.
inline constexpr float wheel_step_dp = 40.0F;

}  // namespace quarrion::ui::markup_limits
