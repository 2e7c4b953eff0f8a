// Shaping and glyph rasterising of one normalised line, on a cache miss and
// with the rasterizer's mutex held.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include <hb-ft.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include "text/glyph_compositing.h"
#include "text/text_limits.h"
#include "text/text_rasterizer_impl.h"

namespace quarrion::text {
namespace {

std::int64_t floor_div_64(std::int64_t value) {
    return value >= 0 ? value / 64 : -((-value + 63) / 64);
}

std::int64_t ceil_div_64(std::int64_t value) {
    return -floor_div_64(-value);
}

bool fits_i32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

struct GlyphDeleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using OwnedGlyph = std::unique_ptr<FT_GlyphRec, GlyphDeleter>;

// One glyph rendered for placement. `bitmap` points into the face's slot or
// into `owned`, so it is valid until the next load on the face or until
// `owned` is released.
struct RenderedGlyph {
    OwnedGlyph owned;
    const FT_Bitmap* bitmap = nullptr;
    std::int64_t left = 0;
    std::int64_t top = 0;
};

// Loads the glyph with the autohinter and renders it anti-aliased, either
// plain or as its outside border stroked at the fixed radius. Both passes
// call this with the same arguments, so the replay equals the measurement.
// The stroker is made on first need and kept in `stroker` for the next
// glyphs, so that its outline buffers are not allocated again for each one.
FT_Error render_glyph(FT_Library library, FT_Stroker& stroker, FT_Face face, FT_UInt glyph_id,
                      bool outside_stroke, RenderedGlyph& out) {
    if (const FT_Error e = FT_Load_Glyph(face, glyph_id, text_limits::render_load_flags); e != 0)
        return e;
    FT_GlyphSlot slot = face->glyph;
    if (!outside_stroke) {
        if (const FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL); e != 0) return e;
        out.bitmap = &slot->bitmap;
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        return 0;
    }
    FT_Glyph raw = nullptr;
    if (const FT_Error e = FT_Get_Glyph(slot, &raw); e != 0) return e;
    out.owned.reset(raw);
    if (stroker == nullptr) {
        if (const FT_Error e = FT_Stroker_New(library, &stroker); e != 0) {
            stroker = nullptr;
            return e;
        }
    }
    FT_Stroker_Set(stroker, text_limits::outside_stroke_radius_26_6, FT_STROKER_LINECAP_ROUND,
                   FT_STROKER_LINEJOIN_ROUND, 0);
    // Both calls replace the glyph in place and destroy the one they consumed,
    // even when they fail, so ownership follows the pointer.
    FT_Glyph glyph = out.owned.release();
    FT_Error e = FT_Glyph_StrokeBorder(&glyph, stroker, /*inside=*/0, /*destroy=*/1);
    out.owned.reset(glyph);
    if (e != 0) return e;
    glyph = out.owned.release();
    e = FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, /*destroy=*/1);
    out.owned.reset(glyph);
    if (e != 0) return e;
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP) return FT_Err_Invalid_Glyph_Format;
    const auto* bitmap_glyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph);
    out.bitmap = &bitmap_glyph->bitmap;
    out.left = bitmap_glyph->left;
    out.top = bitmap_glyph->top;
    return 0;
}

struct GlyphRecord {
    std::uint32_t glyph_id = 0;
    std::int64_t x = 0;  // bitmap's left column relative to the pen origin
    std::int64_t y = 0;  // bitmap's top row relative to the baseline
    // The first pass's bitmap, when kept: `kept_view` describes it with a
    // null buffer, and its bytes start at `kept_offset` in kept_glyph_bytes
    // (which may move while the first pass appends to it).
    bool kept = false;
    std::size_t kept_offset = 0;
    GlyphBitmapView kept_view;
};

std::optional<GlyphPixelMode> supported_mode(const FT_Bitmap& bitmap) {
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return GlyphPixelMode::mono;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return GlyphPixelMode::grey;
    return std::nullopt;
}

GlyphBitmapView view_of(const FT_Bitmap& bitmap, GlyphPixelMode mode) {
    GlyphBitmapView view;
    view.buffer = bitmap.buffer;
    view.width = static_cast<std::int32_t>(std::min<unsigned>(bitmap.width, INT32_MAX));
    view.rows = static_cast<std::int32_t>(std::min<unsigned>(bitmap.rows, INT32_MAX));
    view.pitch = bitmap.pitch;
    view.mode = mode;
    view.grey_levels = mode == GlyphPixelMode::grey ? bitmap.num_grays : 2;
    return view;
}

}  // namespace

TextRasterResult TextRasterizer::Impl::rasterize_uncached(const std::string& text,
                                                          std::uint32_t pixel_height,
                                                          bool outside_stroke,
                                                          const TextCacheKeyValue& key) {
    if (face_pixel_height != pixel_height) {
        face_pixel_height = 0;
        if (const FT_Error e = FT_Set_Pixel_Sizes(face, 0, pixel_height); e != 0)
            return failure(TextErrorCode::font_failure, ft_error("FT_Set_Pixel_Sizes", e), key);
        hb_ft_font_changed(hb_font);
        face_pixel_height = pixel_height;
    }

    if (shaping_buffer == nullptr) shaping_buffer = hb_buffer_create();
    if (shaping_buffer == nullptr || !hb_buffer_allocation_successful(shaping_buffer)) {
        // A failed creation hands back HarfBuzz's inert buffer, which no reset
        // revives; dropping it lets the next request try a fresh one.
        if (shaping_buffer != nullptr) hb_buffer_destroy(shaping_buffer);
        shaping_buffer = nullptr;
        return failure(TextErrorCode::shaping_failure,
                       "HarfBuzz could not allocate a shaping buffer", key);
    }
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return failure(TextErrorCode::limit_exceeded,
                       "text exceeds the longest line that can be shaped", key);
    hb_buffer_t* buffer = shaping_buffer;
    hb_buffer_reset(buffer);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    const int length = static_cast<int>(text.size());
    hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
    if (!hb_buffer_allocation_successful(buffer))
        return failure(TextErrorCode::shaping_failure,
                       "HarfBuzz could not allocate a shaping buffer", key);
    hb_buffer_guess_segment_properties(buffer);
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, 0, HB_FEATURE_GLOBAL_END},
    };
    hb_shape(hb_font, buffer, features, 3);

    unsigned int glyph_count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyph_count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    if (glyph_count != 0 &&
        (infos == nullptr || positions == nullptr || glyph_count > config.max_glyphs))
        return failure(TextErrorCode::limit_exceeded,
                       "shaped glyph count exceeds configured limits", key);
    if (!config.missing_glyphs_as_notdef) {
        for (unsigned int i = 0; i < glyph_count; ++i)
            if (infos[i].codepoint == 0)
                return failure(TextErrorCode::font_failure,
                               "font shaping produced missing glyph zero", key);
    }

    // First pass: measure. Only the placement of each glyph is kept, so the
    // output can be sized and checked before any pixel is written.
    std::vector<GlyphRecord> records;
    records.reserve(glyph_count);
    kept_glyph_bytes.clear();
    std::int64_t pen_x = 0;
    std::int64_t pen_y = 0;
    bool has_ink = false;
    std::int64_t ink_min = 0;
    std::int64_t ink_max = 0;
    bool has_box = false;
    std::int64_t box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;
    for (unsigned int i = 0; i < glyph_count; ++i) {
        const FT_UInt glyph_id = infos[i].codepoint;
        const hb_glyph_position_t& position = positions[i];
        if (const FT_Error e = FT_Load_Glyph(face, glyph_id, text_limits::measure_load_flags);
            e != 0)
            return failure(TextErrorCode::font_failure, ft_error("FT_Load_Glyph", e), key);
        const std::int64_t x = pen_x + position.x_offset;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        if (metrics.width > 0) {
            const std::int64_t ink_from = x + metrics.horiBearingX;
            const std::int64_t ink_to = ink_from + metrics.width;
            ink_min = has_ink ? std::min(ink_min, ink_from) : ink_from;
            ink_max = has_ink ? std::max(ink_max, ink_to) : ink_to;
            has_ink = true;
        }
        const std::int64_t origin_x = floor_div_64(x);
        const std::int64_t origin_y = floor_div_64(pen_y + position.y_offset);

        RenderedGlyph rendered;
        if (const FT_Error e =
                render_glyph(library, stroker, face, glyph_id, outside_stroke, rendered);
            e != 0)
            return failure(TextErrorCode::render_failure, ft_error("glyph bitmap render", e), key);
        GlyphRecord record;
        record.glyph_id = glyph_id;
        record.x = origin_x + rendered.left;
        record.y = -origin_y - rendered.top;
        // Keep the bitmap for the second pass while the budget allows.
        if (const auto mode = supported_mode(*rendered.bitmap)) {
            const GlyphBitmapView view = view_of(*rendered.bitmap, *mode);
            const std::size_t size = static_cast<std::size_t>(std::abs(view.pitch)) *
                                     static_cast<std::size_t>(view.rows);
            if (view.buffer == nullptr || size == 0) {
                record.kept = true;  // nothing to draw
            } else if (kept_glyph_bytes.size() + size <= text_limits::glyph_replay_budget_bytes) {
                record.kept = true;
                record.kept_offset = kept_glyph_bytes.size();
                kept_glyph_bytes.insert(kept_glyph_bytes.end(), view.buffer, view.buffer + size);
            }
            record.kept_view = view;
            record.kept_view.buffer = nullptr;
            // No pixels were copied for a bitmap without a buffer, so the
            // replay must not read any from the kept bytes.
            if (view.buffer == nullptr) record.kept_view.rows = 0;
        }
        records.push_back(record);
        if (rendered.bitmap->width != 0 && rendered.bitmap->rows != 0) {
            const std::int64_t right = record.x + rendered.bitmap->width;
            const std::int64_t bottom = record.y + rendered.bitmap->rows;
            box_left = has_box ? std::min(box_left, record.x) : record.x;
            box_top = has_box ? std::min(box_top, record.y) : record.y;
            box_right = has_box ? std::max(box_right, right) : right;
            box_bottom = has_box ? std::max(box_bottom, bottom) : bottom;
            has_box = true;
        }
        pen_x += position.x_advance;
        pen_y += position.y_advance;
    }

    std::int64_t width = 0;
    std::int64_t height = 0;
    if (has_box) {
        width = box_right - box_left;
        height = box_bottom - box_top;
        // The width also bounds the stride (width * 4), a 32-bit field.
        constexpr std::int64_t max_width = std::numeric_limits<std::int32_t>::max() / 4;
        if (width < 0 || height < 0 || width > config.max_bitmap_dimension ||
            height > config.max_bitmap_dimension || width > max_width ||
            height > std::numeric_limits<std::int32_t>::max())
            return failure(TextErrorCode::limit_exceeded,
                           "rasterized ink bounds exceed configured dimensions", key);
        // width < 2^29 and height < 2^31, so the product fits 64 bits.
        if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u >
            config.max_bitmap_bytes)
            return failure(TextErrorCode::limit_exceeded,
                           "rasterized bitmap exceeds configured byte limit", key);
    }

    auto raster = std::make_shared<RasterizedText>();
    raster->text = text;
    raster->pixel_height = pixel_height;
    RasterizedTextBitmap& bitmap = raster->bitmap;
    bitmap.width = static_cast<std::int32_t>(width);
    bitmap.height = static_cast<std::int32_t>(height);
    bitmap.stride = bitmap.width * 4;
    bitmap.pixels.assign(static_cast<std::size_t>(width * height * 4), 0);

    const std::int64_t advance_width = (std::abs(pen_x) + 63) / 64;
    const std::int64_t ink_left = has_ink ? floor_div_64(ink_min) : 0;
    const std::int64_t ink_span = has_ink ? ink_max - ink_min : 0;
    const std::int64_t ink_width = truncate_ink_width ? ink_span / 64 : (ink_span + 32) / 64;
    const FT_Size_Metrics& size = face->size->metrics;
    const std::int64_t ascender = ceil_div_64(size.ascender);
    const std::int64_t descender_floor = floor_div_64(size.descender);
    const std::int64_t line_height = ceil_div_64(size.height);
    // Every metric is a signed 32-bit field; a value outside that range is a
    // failure rather than a wrapped number.
    if (!fits_i32(ink_left) || !fits_i32(advance_width) || !fits_i32(ascender) ||
        !fits_i32(line_height) || ink_width < 0 || !fits_i32(ink_width) ||
        descender_floor < -(std::int64_t{1} << 31) + 1 || !fits_i32(-descender_floor))
        return failure(TextErrorCode::limit_exceeded, "text metrics exceed supported integer range",
                       key);

    RasterizedTextMetrics& m = raster->metrics;
    m.advance_width = static_cast<std::int32_t>(advance_width);
    m.ink_left = static_cast<std::int32_t>(ink_left);
    m.ink_width = static_cast<std::int32_t>(ink_width);
    m.ascender = static_cast<std::int32_t>(ascender);
    m.descender = static_cast<std::int32_t>(-descender_floor);
    m.line_height = static_cast<std::int32_t>(line_height);
    if (has_box) {
        // Both lie within the 32-bit range: the box is at most
        // max_bitmap_dimension wide and one of its edges is near the origin.
        m.bitmap_left = static_cast<std::int32_t>(box_left);
        m.bitmap_top = static_cast<std::int32_t>(box_top);
        m.origin_x = -m.bitmap_left;
        m.baseline_y = -m.bitmap_top;
    }
    m.bitmap_width = bitmap.width;
    m.bitmap_height = bitmap.height;
    m.glyph_count = glyph_count;
    if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
        m.font_height = static_cast<double>(size.y_ppem) / face->units_per_EM *
                        static_cast<double>(face->bbox.yMax - face->bbox.yMin);
    } else {
        m.font_height = static_cast<double>(size.height) / 64.0;
    }

    // Second pass: composite each glyph straight into the output, rendering
    // again those whose first-pass bitmap was not kept.
    for (const GlyphRecord& record : records) {
        if (record.kept) {
            GlyphBitmapView view = record.kept_view;
            if (view.width > 0 && view.rows > 0 && view.pitch != 0) {
                view.buffer = kept_glyph_bytes.data() + record.kept_offset;
                composite_glyph(view, record.x - box_left, record.y - box_top, bitmap);
            }
            continue;
        }
        RenderedGlyph rendered;
        if (const FT_Error e =
                render_glyph(library, stroker, face, record.glyph_id, outside_stroke, rendered);
            e != 0)
            return failure(TextErrorCode::render_failure, ft_error("glyph bitmap replay", e), key);
        const auto mode = supported_mode(*rendered.bitmap);
        if (!mode)
            return failure(TextErrorCode::render_failure,
                           "FreeType produced an unsupported glyph pixel mode", key);
        composite_glyph(view_of(*rendered.bitmap, *mode), record.x - box_left, record.y - box_top,
                        bitmap);
    }

    TextRasterResult result;
    result.raster = std::move(raster);
    result.cache_key = key.text;
    result.cache_key_hash = key.hash;
    return result;
}

}  // namespace quarrion::text
