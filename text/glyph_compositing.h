#pragma once
#include <cstdint>

#include "text/text_rasterizer.h"

namespace quarrion::text {

enum class GlyphPixelMode : std::uint8_t { mono, grey };

// One rendered glyph bitmap as FreeType hands it over, without FreeType types.
struct GlyphBitmapView {
    const std::uint8_t* buffer = nullptr;
    std::int32_t width = 0;  // pixels per row
    std::int32_t rows = 0;
    std::int32_t pitch = 0;  // bytes per row; negative for a bottom-up buffer
    GlyphPixelMode mode = GlyphPixelMode::grey;
    std::uint16_t grey_levels = 256;  // grey mode only; other than 256 is rescaled to 0..255
};

// Writes the glyph's coverage into `into` with its top-left pixel at
// (column, row). Touched pixels become white with alpha = max(old, coverage),
// so overlapping glyphs keep the strongest coverage instead of adding up.
// Pixels that would fall outside `into` are dropped.
void composite_glyph(const GlyphBitmapView& glyph, std::int64_t column, std::int64_t row,
                     RasterizedTextBitmap& into);

}  // namespace quarrion::text
