#pragma once
#include <cstdint>

// The progress window's 8 by 8 text cells: printable ASCII drawn as 5 by 7
// dots inside each cell. Read-only table; no state.
namespace quarrion::installer::bitmap_font {

inline constexpr int cell_size = 8;
inline constexpr int glyph_width = 5;
inline constexpr int glyph_height = 7;

// Whether the dot at (column, row) of the character's glyph is set; false for
// characters outside printable ASCII and for positions outside the glyph.
bool dot(unsigned char character, int column, int row);

}  // namespace quarrion::installer::bitmap_font
