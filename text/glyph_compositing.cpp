#include "text/glyph_compositing.h"

#include <algorithm>
#include <cstdlib>

namespace quarrion::text {

namespace {

// A touched pixel turns white and keeps the stronger coverage.
void touch(std::uint8_t* pixel, std::uint8_t coverage) {
    pixel[0] = 255;
    pixel[1] = 255;
    pixel[2] = 255;
    if (pixel[3] < coverage) pixel[3] = coverage;
}

// One row of 256-level coverage into its pixels, as touch does each. Nearly
// every glyph of every text passes through here, so both rows are walked by
// pointer and nothing is called per pixel (the sanitised build would not
// inline it).
void blend_row(const std::uint8_t* coverage, const std::uint8_t* end, std::uint8_t* pixel) {
    for (; coverage != end; ++coverage, pixel += 4) {
        const std::uint8_t value = *coverage;
        if (value == 0) continue;
        pixel[0] = 255;
        pixel[1] = 255;
        pixel[2] = 255;
        if (pixel[3] < value) pixel[3] = value;
    }
}

}  // namespace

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
    for (std::int64_t r = first_row; r < last_row; ++r) {
        const std::int64_t source_row = glyph.pitch >= 0 ? r : glyph.rows - 1 - r;
        const std::uint8_t* source = glyph.buffer + abs_pitch * source_row;
        std::uint8_t* target =
            into.pixels.data() + (row + r) * static_cast<std::int64_t>(into.stride) + column * 4;
        if (glyph.mode == GlyphPixelMode::mono) {
            for (std::int64_t c = first_col; c < last_col; ++c)
                if ((source[c / 8] & (0x80u >> (c % 8))) != 0) touch(target + c * 4, 255);
        } else if (!rescale) {
            blend_row(source + first_col, source + last_col, target + first_col * 4);
        } else {
            for (std::int64_t c = first_col; c < last_col; ++c)
                if (source[c] != 0)
                    touch(target + c * 4,
                          static_cast<std::uint8_t>(std::min(source[c] * 255u / top_level, 255u)));
        }
    }
}

}  // namespace quarrion::text
