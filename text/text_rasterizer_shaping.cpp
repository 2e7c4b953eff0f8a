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

// Turns a line of text into a white RGBA raster in two passes over the shaped glyphs. The face is
// first set to the requested height, because shaping and the glyph cache both work at that height;
// then a full glyph cache is emptied, before any pointer into it is taken. HarfBuzz shapes through
// a font whose callbacks answer from the kept lookups and ask the parent font on a miss. The first
// pass fetches glyphs, moves the pen and grows the bounding box; once the size passes the limits,
// the second pass composites into the zeroed bitmap. Face, slot, stroker and shaping buffer are
// shared between these steps.
struct GlyphDeleter {
    void operator()(FT_Glyph glyph) const { FT_Done_Glyph(glyph); }
};
using OwnedGlyph = std::unique_ptr<FT_GlyphRec, GlyphDeleter>;

// One glyph rendered for placement. `bitmap` points into the face's slot or
// into `owned`, so it is valid until the next load on the face or until
// `owned` is released.
struct RenderedGlyph {
    // Stays empty for a plain glyph, whose bitmap belongs to the slot; holds the stroked copy
    // otherwise.
    OwnedGlyph owned;
    const FT_Bitmap* bitmap = nullptr;
    std::int64_t left = 0;
    // Counted upwards from the baseline, as FreeType does, so callers negate it to get a row.
    std::int64_t top = 0;
};

// Loads the glyph with the autohinter and renders it anti-aliased, either
// plain or as its outside border stroked at the fixed radius. Both passes
// call this with the same arguments, so the replay equals the measurement.
// The stroker is made on first need and kept in `stroker` for the next
// glyphs, so that its outline buffers are not allocated again for each one.
FT_Error render_glyph(FT_Library library, FT_Stroker& stroker, FT_Face face, FT_UInt glyph_id,
                      bool outside_stroke, RenderedGlyph& out) {
    // This load overwrites the face's slot, so measurements taken from an earlier load must have
    // been copied out before the call.
    if (const FT_Error e = FT_Load_Glyph(face, glyph_id, text_limits::render_load_flags); e != 0)
        return e;
    FT_GlyphSlot slot = face->glyph;
    // The plain path renders inside the slot and allocates no glyph object, so the result lasts
    // until the slot is next loaded.
    if (!outside_stroke) {
        if (const FT_Error e = FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL); e != 0) return e;
        out.bitmap = &slot->bitmap;
        out.left = slot->bitmap_left;
        out.top = slot->bitmap_top;
        return 0;
    }
    // The stroker works on a standalone glyph, so the outline is copied out of the slot first.
    FT_Glyph raw = nullptr;
    if (const FT_Error e = FT_Get_Glyph(slot, &raw); e != 0) return e;
    out.owned.reset(raw);
    // On failure the pointer goes back to null, so that the next stroked glyph tries to make one
    // again instead of using a half-made handle.
    if (stroker == nullptr) {
        if (const FT_Error e = FT_Stroker_New(library, &stroker); e != 0) {
            stroker = nullptr;
            return e;
        }
    }
    // Setting the parameters also rewinds the stroker, which clears the path left by the previous
    // glyph; that is why this runs for each glyph although the radius is constant.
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
    // The cast below is valid for a bitmap glyph alone, since other formats do not have the
    // bitmap, left and top fields.
    if (glyph->format != FT_GLYPH_FORMAT_BITMAP) return FT_Err_Invalid_Glyph_Format;
    const auto* bitmap_glyph = reinterpret_cast<const FT_BitmapGlyphRec*>(glyph);
    out.bitmap = &bitmap_glyph->bitmap;
    out.left = bitmap_glyph->left;
    out.top = bitmap_glyph->top;
    return 0;
}

// What the first pass leaves for the second: where one glyph's bitmap goes and where its pixels
// come from.
struct GlyphRecord {
    std::uint32_t glyph_id = 0;
    std::int64_t x = 0;  // bitmap's left column relative to the pen origin
    std::int64_t y = 0;  // bitmap's top row relative to the baseline
    // The kept glyph whose bitmap the second pass draws; null for a glyph the
    // cache had no room for, which the second pass renders again.
    const CachedGlyph* kept = nullptr;
};

// Packs the glyph id into bits 0 to 31, the stroke flag into bit 32 and the height above them.
// Glyph 5, stroked, at height 16 gives 33 * 2^32 + 5; unstroked it gives 32 * 2^32 + 5, so the two
// variants are kept side by side.
std::uint64_t glyph_key(FT_UInt glyph_id, std::uint32_t pixel_height, bool outside_stroke) {
    return (std::uint64_t{pixel_height} << 33) | (std::uint64_t{outside_stroke} << 32) | glyph_id;
}

// An empty result is not an error yet: the glyph is still measured and placed, and the second pass
// turns it into a render failure.
std::optional<GlyphPixelMode> supported_mode(const FT_Bitmap& bitmap) {
    if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) return GlyphPixelMode::mono;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) return GlyphPixelMode::grey;
    return std::nullopt;
}

// Borrows the bitmap's buffer without copying, so the view is usable only as long as the bitmap
// is. The pitch keeps its sign, which in FreeType tells whether rows run down or up.
GlyphBitmapView view_of(const FT_Bitmap& bitmap, GlyphPixelMode mode) {
    GlyphBitmapView view;
    view.buffer = bitmap.buffer;
    // FreeType's sizes are unsigned and the view's are signed, so a value too large is clamped
    // instead of turning negative.
    view.width = static_cast<std::int32_t>(std::min<unsigned>(bitmap.width, INT32_MAX));
    view.rows = static_cast<std::int32_t>(std::min<unsigned>(bitmap.rows, INT32_MAX));
    view.pitch = bitmap.pitch;
    view.mode = mode;
    // FreeType sets num_grays for grey bitmaps only; a mono pixel is on or off, hence two levels.
    view.grey_levels = mode == GlyphPixelMode::grey ? bitmap.num_grays : 2;
    return view;
}

// The parent's answer for one code point, kept in `table`.
template <typename Ask>
bool kept_glyph(std::array<ShapingLookups::Nominal, 1024>& table, hb_codepoint_t unicode,
                hb_codepoint_t* glyph, Ask ask) {
    // The low ten bits pick the slot, so U+0041 and U+0441 share slot 65 and the later one
    // replaces the earlier. Comparing the full code point is what stops one from getting the
    // other's glyph. The initial 0xFFFFFFFF is no Unicode code point, so an unused slot counts as
    // a miss.
    ShapingLookups::Nominal& slot = table[unicode & 1023];
    if (slot.code_point != unicode) {
        hb_codepoint_t found = 0;
        const bool has = ask(unicode, found);
        // A missing glyph is stored too, so that a character the font lacks does not go back to
        // the parent each time it appears.
        slot = {unicode, has ? found : ShapingLookups::no_glyph};
    }
    // The caller's output is left untouched when there is no glyph.
    if (slot.glyph == ShapingLookups::no_glyph) return false;
    *glyph = slot.glyph;
    return true;
}

// HarfBuzz calls this for a single code point; `data` is the ShapingLookups given to
// hb_font_set_funcs.
hb_bool_t kept_nominal_glyph(hb_font_t*, void* data, hb_codepoint_t unicode, hb_codepoint_t* glyph,
                             void*) {
    auto& lookups = *static_cast<ShapingLookups*>(data);
    return kept_glyph(lookups.nominal, unicode, glyph, [&](hb_codepoint_t u, hb_codepoint_t& g) {
        return hb_font_get_nominal_glyph(lookups.parent, u, &g) != 0;
    });
}

// As the parent answers a run: up to the first code point without a glyph.
unsigned int kept_nominal_glyphs(hb_font_t*, void* data, unsigned int count,
                                 const hb_codepoint_t* first_unicode, unsigned int unicode_stride,
                                 hb_codepoint_t* first_glyph, unsigned int glyph_stride, void*) {
    auto& lookups = *static_cast<ShapingLookups*>(data);
    // Asks the parent for a run of one, so both strides are unused and may be 0. It goes through
    // the parent's run function, not its single one, to match the table the answer is kept in.
    const auto ask = [&](hb_codepoint_t u, hb_codepoint_t& g) {
        return hb_font_get_nominal_glyphs(lookups.parent, 1, &u, 0, &g, 0) == 1;
    };
    for (unsigned int done = 0; done < count; ++done) {
        // The return value is how many glyphs were written: if the second of three code points is
        // missing, it is 1.
        if (!kept_glyph(lookups.nominal_run, *first_unicode, first_glyph, ask)) return done;
        // Strides are in bytes, because HarfBuzz passes fields inside larger records, so the
        // pointers must be moved as char pointers and not by element.
        first_unicode = reinterpret_cast<const hb_codepoint_t*>(
            reinterpret_cast<const char*>(first_unicode) + unicode_stride);
        first_glyph =
            reinterpret_cast<hb_codepoint_t*>(reinterpret_cast<char*>(first_glyph) + glyph_stride);
    }
    return count;
}

// Counts entries over all pixel heights together, not per height.
constexpr std::size_t max_kept_advances = 16384;

void kept_h_advances(hb_font_t*, void* data, unsigned int count, const hb_codepoint_t* first_glyph,
                     unsigned int glyph_stride, hb_position_t* first_advance,
                     unsigned int advance_stride, void*) {
    auto& lookups = *static_cast<ShapingLookups*>(data);
    // Read afresh on each call through the pointer, so a change of face size takes effect without
    // touching the lookups.
    const std::uint32_t height = *lookups.pixel_height;
    for (unsigned int i = 0; i < count; ++i) {
        const hb_codepoint_t glyph = *first_glyph;
        // With the height unknown an advance could not be filed under a right key, so the parent
        // is asked and nothing is kept.
        if (height == 0) {
            *first_advance = hb_font_get_glyph_h_advance(lookups.parent, glyph);
        } else {
            // Height in the upper 32 bits, glyph in the lower: glyph 5 at height 16 is 16 * 2^32 +
            // 5. Advances of several heights stay side by side, so returning to an earlier height
            // needs no new lookups.
            const std::uint64_t key = (std::uint64_t{height} << 32) | glyph;
            const auto found = lookups.advances.find(key);
            if (found != lookups.advances.end()) {
                *first_advance = found->second;
            } else {
                *first_advance = hb_font_get_glyph_h_advance(lookups.parent, glyph);
                // Emptied before the insert, so the map stays within the bound. The advance has
                // already been written to the output and is not lost by this.
                if (lookups.advances.size() >= max_kept_advances) lookups.advances.clear();
                lookups.advances.emplace(key, *first_advance);
            }
        }
        first_glyph = reinterpret_cast<const hb_codepoint_t*>(
            reinterpret_cast<const char*>(first_glyph) + glyph_stride);
        first_advance = reinterpret_cast<hb_position_t*>(reinterpret_cast<char*>(first_advance) +
                                                         advance_stride);
    }
}

}  // namespace

// Needs `lookups.parent` set beforehand. The font stores the address of `lookups` and does not own
// it, so the object must stay in place for as long as the font is used.
hb_font_t* make_shaping_font(ShapingLookups& lookups) {
    hb_font_funcs_t* funcs = hb_font_funcs_create();
    hb_font_funcs_set_nominal_glyph_func(funcs, kept_nominal_glyph, nullptr, nullptr);
    hb_font_funcs_set_nominal_glyphs_func(funcs, kept_nominal_glyphs, nullptr, nullptr);
    hb_font_funcs_set_glyph_h_advances_func(funcs, kept_h_advances, nullptr, nullptr);
    hb_font_funcs_make_immutable(funcs);
    hb_font_t* font = hb_font_create_sub_font(lookups.parent);
    // HarfBuzz signals a failed creation with its shared empty font, not with null; it is turned
    // into null here, before any callbacks are set on it.
    if (font == hb_font_get_empty()) {
        hb_font_funcs_destroy(funcs);
        return nullptr;
    }
    hb_font_set_funcs(font, funcs, &lookups, nullptr);
    hb_font_funcs_destroy(funcs);  // the font holds its own reference
    follow_parent(font, lookups.parent);
    return font;
}

// A sub-font takes scale and ppem when it is made and does not track later changes, so this has to
// run after each change of the parent. kept_h_advances passes on the parent's numbers unscaled,
// which is right only while both scales agree.
void follow_parent(hb_font_t* shaping_font, hb_font_t* parent) {
    int x_scale = 0, y_scale = 0;
    hb_font_get_scale(parent, &x_scale, &y_scale);
    hb_font_set_scale(shaping_font, x_scale, y_scale);
    unsigned int x_ppem = 0, y_ppem = 0;
    hb_font_get_ppem(parent, &x_ppem, &y_ppem);
    hb_font_set_ppem(shaping_font, x_ppem, y_ppem);
    hb_font_set_ptem(shaping_font, hb_font_get_ptem(parent));
}

std::string TextRasterizer::Impl::use_pixel_height(std::uint32_t pixel_height) {
    if (face_pixel_height == pixel_height) return {};
    // Cleared before FreeType is called, so a failed set leaves the height unknown and the next
    // request sets it again, even if it asks for the former height.
    face_pixel_height = 0;
    if (const FT_Error e = FT_Set_Pixel_Sizes(face, 0, pixel_height); e != 0)
        return ft_error("FT_Set_Pixel_Sizes", e);
    // The order matters: HarfBuzz's font first rereads the size from the face, then the shaping
    // font copies from it. Swapped, the shaping font would keep the previous height's scale.
    hb_ft_font_changed(hb_font);
    if (shaping_font != hb_font) follow_parent(shaping_font, hb_font);
    // Recorded last, when the face and both fonts agree on the height.
    face_pixel_height = pixel_height;
    return {};
}

GlyphFailure TextRasterizer::Impl::shape(std::string_view text, std::optional<hb_script_t> script) {
    if (shaping_buffer == nullptr) shaping_buffer = hb_buffer_create();
    if (shaping_buffer == nullptr || !hb_buffer_allocation_successful(shaping_buffer)) {
        // A failed creation hands back HarfBuzz's inert buffer, which no reset
        // revives; dropping it lets the next request try a fresh one.
        if (shaping_buffer != nullptr) hb_buffer_destroy(shaping_buffer);
        shaping_buffer = nullptr;
        return {TextErrorCode::shaping_failure, "HarfBuzz could not allocate a shaping buffer"};
    }
    // HarfBuzz takes lengths as int, so a longer text would be cut or turned negative by the cast
    // below.
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        return {TextErrorCode::limit_exceeded, "text exceeds the longest line that can be shaped"};
    hb_buffer_t* buffer = shaping_buffer;
    // The reset also drops the script, direction, language and cluster level of the previous text,
    // which is why the cluster level is set again on each call.
    hb_buffer_reset(buffer);
    hb_buffer_set_cluster_level(buffer, HB_BUFFER_CLUSTER_LEVEL_MONOTONE_CHARACTERS);
    const int length = static_cast<int>(text.size());
    hb_buffer_add_utf8(buffer, text.data(), length, 0, length);
    if (!hb_buffer_allocation_successful(buffer))
        return {TextErrorCode::shaping_failure, "HarfBuzz could not allocate a shaping buffer"};
    if (script) {
        // What hb_buffer_guess_segment_properties gives a text whose first
        // code point of a real script is of this one.
        hb_direction_t direction = hb_script_get_horizontal_direction(*script);
        // Some scripts, such as Runic, have no fixed horizontal direction and HarfBuzz reports it
        // as invalid; left to right is used for them.
        if (direction == HB_DIRECTION_INVALID) direction = HB_DIRECTION_LTR;
        hb_buffer_set_script(buffer, *script);
        hb_buffer_set_direction(buffer, direction);
        hb_buffer_set_language(buffer, hb_language_get_default());
    }
    // Fills in only the properties still unset, so it keeps those set from `script` above and
    // guesses them all when no script was given.
    hb_buffer_guess_segment_properties(buffer);
    // The value 0 switches kerning and the standard and contextual ligatures off over the whole
    // text. Other features stay on, so the glyph count can still differ from the number of code
    // points.
    const hb_feature_t features[] = {
        {HB_TAG('k', 'e', 'r', 'n'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('l', 'i', 'g', 'a'), 0, 0, HB_FEATURE_GLOBAL_END},
        {HB_TAG('c', 'l', 'i', 'g'), 0, 0, HB_FEATURE_GLOBAL_END},
    };
    // Replaces the code points in the buffer with glyph ids and positions, which the caller then
    // reads from shaping_buffer.
    hb_shape(shaping_font, buffer, features, 3);
    return {};
}

// Has to run before the first glyph() call of a request, since clearing would leave the `kept`
// pointers in the records dangling.
void TextRasterizer::Impl::renew_full_glyph_cache() {
    if (!glyph_cache_full) return;
    glyphs.clear();
    glyph_bytes = 0;
    glyph_cache_full = false;
}

const CachedGlyph* TextRasterizer::Impl::glyph(FT_UInt glyph_id, std::uint32_t pixel_height,
                                               bool outside_stroke, bool render,
                                               CachedGlyph& scratch, GlyphFailure& failure) {
    const std::uint64_t key = glyph_key(glyph_id, pixel_height, outside_stroke);
    const auto found = glyphs.find(key);
    // An entry that was only measured satisfies a caller that does not render; otherwise it is
    // upgraded below. A rendered entry always returns here, so one that a record points to is not
    // overwritten later.
    if (found != glyphs.end() && (found->second.rendered || !render)) return &found->second;

    // Measured first, then rendered: the order, and so the first failure, of
    // a rasterisation without the cache.
    CachedGlyph fresh;
    if (found != glyphs.end()) {
        fresh.ink_bearing = found->second.ink_bearing;
        fresh.ink_width = found->second.ink_width;
    } else {
        if (const FT_Error e = FT_Load_Glyph(face, glyph_id, text_limits::measure_load_flags);
            e != 0) {
            failure = {TextErrorCode::font_failure, ft_error("FT_Load_Glyph", e)};
            return nullptr;
        }
        // Copied now because render_glyph loads into the same slot. These values come from the
        // unstroked outline, so a stroked glyph reports the same ink as a plain one.
        fresh.ink_bearing = face->glyph->metrics.horiBearingX;
        fresh.ink_width = face->glyph->metrics.width;
    }
    // False means the cache is turned off, which also saves copying the pixels.
    const bool room = config.max_glyph_cache_bytes != 0;
    if (render) {
        RenderedGlyph rendered;
        if (const FT_Error e =
                render_glyph(library, stroker, face, glyph_id, outside_stroke, rendered);
            e != 0) {
            failure = {TextErrorCode::render_failure, ft_error("glyph bitmap render", e)};
            return nullptr;
        }
        fresh.rendered = true;
        fresh.left = rendered.left;
        fresh.top = rendered.top;
        fresh.width = rendered.bitmap->width;
        fresh.rows = rendered.bitmap->rows;
        if (const auto mode = supported_mode(*rendered.bitmap)) {
            fresh.supported = true;
            fresh.view = view_of(*rendered.bitmap, *mode);
            // The row size is the absolute pitch, so padding is copied along: a pitch of 12 over
            // 10 rows takes 120 bytes.
            const std::size_t size = static_cast<std::size_t>(std::abs(fresh.view.pitch)) *
                                     static_cast<std::size_t>(fresh.view.rows);
            // No pixels are kept for a bitmap without a buffer, so the view
            // must not let the compositor read any.
            if (fresh.view.buffer == nullptr) fresh.view.rows = 0;
            if (room && fresh.view.buffer != nullptr && size != 0)
                fresh.pixels.assign(fresh.view.buffer, fresh.view.buffer + size);
            // The borrowed memory belongs to the slot or to `rendered`, which goes away at the end
            // of this block, so the pointer must not be kept.
            fresh.view.buffer = nullptr;
        }
    }
    const std::size_t cost = sizeof(CachedGlyph) + fresh.pixels.size();
    // When a measured entry is upgraded, its old cost is taken off before the new one is added:
    // with 1000 bytes in use, an entry growing from 100 to 220 is checked as 1120.
    const std::size_t replaced =
        found != glyphs.end() ? sizeof(CachedGlyph) + found->second.pixels.size() : 0;
    // Without room the glyph goes to the caller's scratch, and that address is how the caller can
    // tell it was not kept. The flag is raised only if the cache is on; a smaller glyph later in
    // the same request may still fit and be kept.
    if (!room || glyph_bytes - replaced + cost > config.max_glyph_cache_bytes) {
        glyph_cache_full = room;
        scratch = std::move(fresh);
        scratch.pixels.clear();
        return &scratch;
    }
    glyph_bytes = glyph_bytes - replaced + cost;
    // References to unordered_map elements survive a rehash, so this insert does not disturb the
    // pointers already held by earlier records.
    CachedGlyph& kept = glyphs[key];
    kept = std::move(fresh);
    return &kept;
}

TextRasterResult TextRasterizer::Impl::rasterize_uncached(const std::string& text,
                                                          std::uint32_t pixel_height,
                                                          bool outside_stroke,
                                                          const TextCacheKeyValue& key) {
    if (std::string error = use_pixel_height(pixel_height); !error.empty())
        return failure(TextErrorCode::font_failure, std::move(error), key);
    renew_full_glyph_cache();
    if (GlyphFailure shaped = shape(text, std::nullopt); shaped.code != TextErrorCode::none)
        return failure(shaped.code, std::move(shaped.message), key);
    hb_buffer_t* buffer = shaping_buffer;

    unsigned int glyph_count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &glyph_count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    // No glyphs at all is valid and goes on to an empty bitmap that still carries the face
    // metrics.
    if (glyph_count != 0 &&
        (infos == nullptr || positions == nullptr || glyph_count > config.max_glyphs))
        return failure(TextErrorCode::limit_exceeded,
                       "shaped glyph count exceeds configured limits", key);
    // After shaping, `codepoint` holds a glyph id and no longer a character; id 0 is the font's
    // missing-glyph shape.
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
    std::int64_t pen_x = 0;
    std::int64_t pen_y = 0;
    bool has_ink = false;
    std::int64_t ink_min = 0;
    std::int64_t ink_max = 0;
    bool has_box = false;
    std::int64_t box_left = 0, box_top = 0, box_right = 0, box_bottom = 0;
    // Reused by each glyph that could not be kept, so its values must be read before the next
    // glyph() call.
    CachedGlyph scratch;
    for (unsigned int i = 0; i < glyph_count; ++i) {
        const FT_UInt glyph_id = infos[i].codepoint;
        const hb_glyph_position_t& position = positions[i];
        GlyphFailure glyph_failure;
        const CachedGlyph* g =
            glyph(glyph_id, pixel_height, outside_stroke, true, scratch, glyph_failure);
        if (g == nullptr) return failure(glyph_failure.code, std::move(glyph_failure.message), key);
        // The offset shifts this glyph alone; the pen moves by the advances at the end of the
        // loop.
        const std::int64_t x = pen_x + position.x_offset;
        // The ink extent stays in 26.6 units until the end, so rounding does not add up over the
        // line. A space has no ink and changes only the pen.
        if (g->ink_width > 0) {
            const std::int64_t ink_from = x + g->ink_bearing;
            const std::int64_t ink_to = ink_from + g->ink_width;
            ink_min = has_ink ? std::min(ink_min, ink_from) : ink_from;
            ink_max = has_ink ? std::max(ink_max, ink_to) : ink_to;
            has_ink = true;
        }
        // Bitmaps sit on whole pixels, so the fraction is dropped downwards, also below zero: 100
        // gives column 1 and -10 gives column -1.
        const std::int64_t origin_x = floor_div_64(x);
        const std::int64_t origin_y = floor_div_64(pen_y + position.y_offset);

        GlyphRecord record;
        record.glyph_id = glyph_id;
        record.x = origin_x + g->left;
        // HarfBuzz and FreeType count upwards while rows count downwards, hence both signs: an
        // origin 2 above the baseline with a top of 12 starts at row -14.
        record.y = -origin_y - g->top;
        record.kept = g == &scratch ? nullptr : g;
        records.push_back(record);
        // This box covers the rendered bitmaps, stroke included, unlike the ink extent above. Its
        // right and bottom edges are exclusive: column -1 with width 9 ends at 8.
        if (g->width != 0 && g->rows != 0) {
            const std::int64_t right = record.x + g->width;
            const std::int64_t bottom = record.y + g->rows;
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
    // A line of spaces has no box, so width and height stay 0 and the result is a success without
    // pixels.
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
    // Zeroed because compositing touches only pixels under a glyph. It comes after the limit
    // checks, so an oversized request fails before this allocation.
    bitmap.pixels.assign(static_cast<std::size_t>(width * height * 4), 0);

    // Rounds up to whole pixels: 640 gives 10 and 641 gives 11.
    const std::int64_t advance_width = (std::abs(pen_x) + 63) / 64;
    const std::int64_t ink_left = has_ink ? floor_div_64(ink_min) : 0;
    const std::int64_t ink_span = has_ink ? ink_max - ink_min : 0;
    // A span of 608, or 9.5 pixels, gives 10 when rounded and 9 when truncated. The left edge is
    // rounded down separately, so left plus width need not be the exact right edge.
    const std::int64_t ink_width = truncate_ink_width ? ink_span / 64 : (ink_span + 32) / 64;
    const FT_Size_Metrics& size = face->size->metrics;
    const std::int64_t ascender = ceil_div_64(size.ascender);
    // FreeType's descender is normally negative: -200 floors to -4 and is stored as 4. The range
    // check below stops one short of the lowest 32-bit value, whose negation would not fit.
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
        // A bitmap starting at column -2 has the pen origin in its column 2; one starting at 3
        // gives -3, an origin to the left of the bitmap.
        m.origin_x = -m.bitmap_left;
        m.baseline_y = -m.bitmap_top;
    }
    m.bitmap_width = bitmap.width;
    m.bitmap_height = bitmap.height;
    m.glyph_count = glyph_count;
    // The bounding box is in font units, so it is scaled by ppem over units per em: 16 / 2048 *
    // 2560 is 20 pixels. A font without scalable outlines falls back to its line height, converted
    // from 26.6.
    if (FT_IS_SCALABLE(face) && face->units_per_EM != 0) {
        m.font_height = static_cast<double>(size.y_ppem) / face->units_per_EM *
                        static_cast<double>(face->bbox.yMax - face->bbox.yMin);
    } else {
        m.font_height = static_cast<double>(size.height) / 64.0;
    }

    // Second pass: composite each glyph straight into the output, rendering
    // again those the cache had no room for.
    for (const GlyphRecord& record : records) {
        if (const CachedGlyph* kept = record.kept) {
            // Checked here and not while measuring, so an exceeded limit is reported ahead of an
            // unsupported pixel mode.
            if (!kept->supported)
                return failure(TextErrorCode::render_failure,
                               "FreeType produced an unsupported glyph pixel mode", key);
            // A copy, so the buffer pointer is set for this draw alone and the kept view stays
            // without one.
            GlyphBitmapView view = kept->view;
            if (view.width > 0 && view.rows > 0 && view.pitch != 0) {
                view.buffer = kept->pixels.data();
                composite_glyph(view, record.x - box_left, record.y - box_top, bitmap);
            }
            continue;
        }
        // The position is taken from the record, which already includes the bitmap's left and top,
        // so only the pixels of this second rendering are used.
        RenderedGlyph rendered;
        if (const FT_Error e =
                render_glyph(library, stroker, face, record.glyph_id, outside_stroke, rendered);
            e != 0)
            return failure(TextErrorCode::render_failure, ft_error("glyph bitmap replay", e), key);
        const auto mode = supported_mode(*rendered.bitmap);
        if (!mode)
            return failure(TextErrorCode::render_failure,
                           "FreeType produced an unsupported glyph pixel mode", key);
        // Subtracting the box corner moves the glyph into bitmap coordinates: with box_left at -2,
        // a glyph at column 7 lands in column 9.
        composite_glyph(view_of(*rendered.bitmap, *mode), record.x - box_left, record.y - box_top,
                        bitmap);
    }

    TextRasterResult result;
    // From here the raster is shared as const, so all writes to its bitmap and metrics must come
    // before this line.
    result.raster = std::move(raster);
    result.cache_key = key.text;
    result.cache_key_hash = key.hash;
    return result;
}

}  // namespace quarrion::text
