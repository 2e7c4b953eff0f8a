#include "text/glyph_compositing.h"

#include <algorithm>
#include <cstdlib>

namespace quarrion::text {

void composite_glyph(const GlyphBitmapView& glyph, std::int64_t column, std::int64_t row,
                     RasterizedTextBitmap& into) {
    if (glyph.buffer == nullptr || glyph.width <= 0 || glyph.rows <= 0) return;
    const std::int64_t abs_pitch = std::llabs(static_cast<std::int64_t>(glyph.pitch));
    // The visible part of the glyph, clipped to the target once.
    const std::int64_t first_row = std::max<std::int64_t>(0, -row);
    const std::int64_t last_row = std::min<std::int64_t>(glyph.rows, into.height - row);
    const std::int64_t first_col = std::max<std::int64_t>(0, -column);
    const std::int64_t last_col = std::min<std::int64_t>(glyph.width, into.width - column);
    if (first_row >= last_row || first_col >= last_col) return;
    const bool rescale =
        glyph.mode == GlyphPixelMode::grey && glyph.grey_levels > 1 && glyph.grey_levels != 256;
    const std::uint32_t top_level = rescale ? glyph.grey_levels - 1u : 255u;
    const auto blend = [](std::uint8_t* pixel, std::uint32_t coverage) {
        pixel[0] = 255;
        pixel[1] = 255;
        pixel[2] = 255;
        pixel[3] = std::max(pixel[3], static_cast<std::uint8_t>(coverage));
    };
    for (std::int64_t r = first_row; r < last_row; ++r) {
        const std::int64_t source_row = glyph.pitch >= 0 ? r : glyph.rows - 1 - r;
        const std::uint8_t* source = glyph.buffer + abs_pitch * source_row;
        std::uint8_t* target =
            into.pixels.data() + (row + r) * static_cast<std::int64_t>(into.stride) + column * 4;
        if (glyph.mode == GlyphPixelMode::mono) {
            for (std::int64_t c = first_col; c < last_col; ++c)
                if ((source[c / 8] & (0x80u >> (c % 8))) != 0) blend(target + c * 4, 255);
        } else if (!rescale) {
            for (std::int64_t c = first_col; c < last_col; ++c)
                if (source[c] != 0) blend(target + c * 4, source[c]);
        } else {
            for (std::int64_t c = first_col; c < last_col; ++c) {
                if (source[c] == 0) continue;
                blend(target + c * 4, std::min(source[c] * 255u / top_level, 255u));
            }
        }
    }
}

}  // namespace quarrion::text
