// Measuring pieces of a text from one shaping of the whole text.

#include "text/text_piece_measure.h"

#include <hb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "text/text_limits.h"
#include "text/text_normalization.h"
#include "text/text_rasterizer_impl.h"

namespace quarrion::text {

struct TextPieceMeasure::State {
    struct Glyph {
        std::uint32_t cluster = 0;  // normalised byte offset of its character
        std::uint32_t id = 0;
        hb_position_t x_advance = 0;
        hb_position_t x_offset = 0;
        FT_Pos ink_bearing = 0;
        FT_Pos ink_width = 0;
        bool unsafe_to_break = false;
    };
    // The whole text shaped with one script at the current height. Not
    // usable when it is not left to right or FreeType failed on a glyph:
    // its pieces are then left to rasterize.
    struct Shaping {
        hb_script_t script = HB_SCRIPT_INVALID;
        bool usable = false;
        std::vector<Glyph> glyphs;
    };

    TextRasterizer* rasterizer = nullptr;
    TextCase text_case = TextCase::preserve;
    bool outside_stroke = false;
    bool usable = false;  // normalised, short enough and without line breaks
    std::string normalized;
    std::vector<std::uint32_t> offsets;  // per input byte, see normalize_utf8
    // Per normalised offset of a code point: where the first code point at
    // or after it of a script of its own (not common, inherited or unknown)
    // starts, or the text's size; and, at those offsets, the script.
    std::vector<std::uint32_t> next_scripted;
    std::vector<hb_script_t> scripts;

    std::uint32_t pixel_height = 0;  // of the shapings
    double font_height = 0.0;        // the face's bounding box at that height, pixels
    std::vector<Shaping> shapings;

    // The last piece's first pass, which the next piece from the same first
    // glyph continues: a wrap measures a line word by word.
    struct Pass {
        bool valid = false;
        std::uint32_t pixel_height = 0;
        hb_script_t script = HB_SCRIPT_INVALID;
        std::ptrdiff_t first = 0;
        std::ptrdiff_t last = 0;
        std::int64_t pen_x = 0;
        bool has_ink = false;
        std::int64_t ink_min = 0;
        std::int64_t ink_max = 0;
    };
    Pass pass;

    const Shaping& shaping(std::uint32_t height, hb_script_t script);
};

namespace {

// Room the measurement leaves for a rendered bitmap beyond the unhinted ink
// before it calls a piece surely inside the bitmap limits: hinting moves
// edges by about a pixel and the outside stroke adds 2.2 on each side.
std::int64_t bitmap_margin(std::uint32_t pixel_height) {
    return std::int64_t{pixel_height} + 8;
}

bool has_script_of_its_own(hb_script_t script) {
    return script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
           script != HB_SCRIPT_UNKNOWN;
}

}  // namespace

const TextPieceMeasure::State::Shaping& TextPieceMeasure::State::shaping(std::uint32_t height,
                                                                         hb_script_t script) {
    if (height != pixel_height) {
        shapings.clear();
        pass.valid = false;
        pixel_height = height;
    }
    for (const Shaping& s : shapings)
        if (s.script == script) return s;
    Shaping& made = shapings.emplace_back();
    made.script = script;

    TextRasterizer::Impl& impl = *rasterizer->impl;
    const std::lock_guard lock(impl.mutex);
    if (!impl.use_pixel_height(height).empty()) return made;
    impl.renew_full_glyph_cache();
    if (impl.shape(normalized, script).code != TextErrorCode::none) return made;
    hb_buffer_t* buffer = impl.shaping_buffer;
    if (hb_buffer_get_direction(buffer) != HB_DIRECTION_LTR) return made;
    unsigned int count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* positions = hb_buffer_get_glyph_positions(buffer, nullptr);
    if (count != 0 && (infos == nullptr || positions == nullptr)) return made;

    // Rasterize refuses a height whose face metrics leave 32 bits; leave
    // such heights to it.
    const FT_Face face = impl.face;
    const FT_Size_Metrics& size = face->size->metrics;
    if (!fits_i32(ceil_div_64(size.ascender)) || !fits_i32(ceil_div_64(size.height)) ||
        floor_div_64(size.descender) < -(std::int64_t{1} << 31) + 1 || !FT_IS_SCALABLE(face) ||
        face->units_per_EM == 0)
        return made;
    font_height = static_cast<double>(size.y_ppem) / face->units_per_EM *
                  static_cast<double>(face->bbox.yMax - face->bbox.yMin);

    std::vector<Glyph> glyphs(count);
    CachedGlyph scratch;
    // A text repeats few glyphs many times: the last ink seen per low byte of
    // the glyph id saves asking the rasterizer's cache for each.
    struct Seen {
        std::uint32_t id = 0xFFFFFFFFu;
        FT_Pos ink_bearing = 0;
        FT_Pos ink_width = 0;
    };
    std::array<Seen, 256> seen{};
    for (unsigned int i = 0; i < count; ++i) {
        Glyph& g = glyphs[i];
        g.cluster = infos[i].cluster;
        g.id = infos[i].codepoint;
        g.x_advance = positions[i].x_advance;
        g.x_offset = positions[i].x_offset;
        g.unsafe_to_break =
            (hb_glyph_info_get_glyph_flags(&infos[i]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        Seen& last = seen[g.id & 0xFF];
        if (last.id != g.id) {
            GlyphFailure failure;
            const CachedGlyph* measured =
                impl.glyph(g.id, height, outside_stroke, false, scratch, failure);
            if (measured == nullptr) return made;
            last = {g.id, measured->ink_bearing, measured->ink_width};
        }
        g.ink_bearing = last.ink_bearing;
        g.ink_width = last.ink_width;
    }
    made.glyphs = std::move(glyphs);
    made.usable = true;
    return made;
}

TextPieceMeasure::TextPieceMeasure(TextRasterizer& rasterizer, std::string text, TextCase text_case,
                                   bool outside_stroke)
    : state(std::make_unique<State>()) {
    State& s = *state;
    s.rasterizer = &rasterizer;
    s.text_case = text_case;
    s.outside_stroke = outside_stroke;
    if (!rasterizer.ready() || text.size() > text_limits::max_measured_text_bytes) return;
    // Fonts with bitmaps of their own may draw those instead of the outline
    // the measurement reads.
    if (FT_HAS_FIXED_SIZES(rasterizer.impl->face)) return;
    NormalizedText normalized = normalize_utf8(text, text_case, s.offsets);
    if (!normalized.error.empty() || normalized.text.find_first_of("\n\r") != std::string::npos)
        return;
    s.normalized = std::move(normalized.text);
    const std::size_t size = s.normalized.size();
    s.next_scripted.assign(size + 1, static_cast<std::uint32_t>(size));
    s.scripts.assign(size + 1, HB_SCRIPT_INVALID);
    std::vector<std::uint32_t> starts;
    for (std::size_t at = 0; at < size;) {
        const std::size_t start = at;
        const std::uint32_t code_point = next_code_point(s.normalized, at);
        starts.push_back(static_cast<std::uint32_t>(start));
        s.scripts[start] = hb_unicode_script(hb_unicode_funcs_get_default(), code_point);
    }
    std::uint32_t next = static_cast<std::uint32_t>(size);
    for (auto it = starts.rbegin(); it != starts.rend(); ++it) {
        if (has_script_of_its_own(s.scripts[*it])) next = *it;
        s.next_scripted[*it] = next;
    }
    s.usable = true;
}

TextPieceMeasure::~TextPieceMeasure() = default;

std::optional<TextPieceMetrics> TextPieceMeasure::measure(std::size_t begin, std::size_t end,
                                                          std::uint32_t pixel_height) {
    State& s = *state;
    if (!s.usable || begin > end || end >= s.offsets.size() || s.rasterizer->impl == nullptr)
        return std::nullopt;
    const TextRasterizerConfig& config = s.rasterizer->impl->config;
    // In the order rasterize checks a request.
    if (end - begin > config.max_utf8_bytes || pixel_height == 0 ||
        pixel_height > config.max_pixel_height)
        return TextPieceMetrics{TextErrorCode::limit_exceeded, 0, true};
    const std::uint32_t from = s.offsets[begin];
    const std::uint32_t to = s.offsets[end];
    if (from == no_offset || to == no_offset) return std::nullopt;
    if (from == to) return TextPieceMetrics{};

    // The script HarfBuzz would guess for the piece alone.
    const std::uint32_t scripted = s.next_scripted[from];
    const hb_script_t script = scripted < to ? s.scripts[scripted] : HB_SCRIPT_INVALID;
    const State::Shaping& shaping = s.shaping(pixel_height, script);
    if (!shaping.usable) return std::nullopt;
    const std::vector<State::Glyph>& glyphs = shaping.glyphs;

    // Left to right, clusters never decrease along the glyphs. Each cut must
    // fall where a cluster starts, and HarfBuzz must call it safe.
    const auto first_at = [&](std::uint32_t offset) {
        return std::lower_bound(
                   glyphs.begin(), glyphs.end(), offset,
                   [](const State::Glyph& g, std::uint32_t o) { return g.cluster < o; }) -
               glyphs.begin();
    };
    const auto safe_cut = [&](std::ptrdiff_t at, std::uint32_t offset) {
        if (offset == 0 || offset == s.normalized.size()) return true;
        if (at == static_cast<std::ptrdiff_t>(glyphs.size()) || glyphs[at].cluster != offset)
            return false;
        for (auto i = static_cast<std::size_t>(at);
             i < glyphs.size() && glyphs[i].cluster == offset; ++i)
            if (glyphs[i].unsafe_to_break) return false;
        return true;
    };
    const std::ptrdiff_t first = first_at(from);
    const std::ptrdiff_t last = first_at(to);
    if (!safe_cut(first, from) || !safe_cut(last, to)) return std::nullopt;
    if (static_cast<std::uint64_t>(last - first) > config.max_glyphs)
        return TextPieceMetrics{TextErrorCode::limit_exceeded, 0, true};

    // The first pass of a rasterisation, without the bitmaps; from where the
    // last piece's stopped when this one extends it.
    State::Pass& p = s.pass;
    if (!p.valid || p.pixel_height != pixel_height || p.script != script || p.first != first ||
        p.last > last)
        p = {true, pixel_height, script, first, first, 0, false, 0, 0};
    for (; p.last < last; ++p.last) {
        const State::Glyph& g = glyphs[static_cast<std::size_t>(p.last)];
        if (g.id == 0 && !config.missing_glyphs_as_notdef) {
            p.valid = false;
            return TextPieceMetrics{TextErrorCode::font_failure, 0, true};
        }
        const std::int64_t x = p.pen_x + g.x_offset;
        if (g.ink_width > 0) {
            const std::int64_t ink_from = x + g.ink_bearing;
            const std::int64_t ink_to = ink_from + g.ink_width;
            p.ink_min = p.has_ink ? std::min(p.ink_min, ink_from) : ink_from;
            p.ink_max = p.has_ink ? std::max(p.ink_max, ink_to) : ink_to;
            p.has_ink = true;
        }
        p.pen_x += g.x_advance;
    }
    const std::int64_t pen_x = p.pen_x;
    const bool has_ink = p.has_ink;
    const std::int64_t ink_min = p.ink_min;
    const std::int64_t ink_max = p.ink_max;
    const std::int64_t advance_width = (std::abs(pen_x) + 63) / 64;
    const std::int64_t ink_left = has_ink ? floor_div_64(ink_min) : 0;
    const std::int64_t ink_span = has_ink ? ink_max - ink_min : 0;
    const std::int64_t ink_width =
        s.rasterizer->impl->truncate_ink_width ? ink_span / 64 : (ink_span + 32) / 64;
    if (!fits_i32(ink_left) || !fits_i32(advance_width) || ink_width < 0 || !fits_i32(ink_width))
        return std::nullopt;

    const std::int64_t margin = bitmap_margin(pixel_height);
    const std::int64_t width = (has_ink ? ink_span / 64 + 2 : 0) + 2 * margin;
    const std::int64_t height = static_cast<std::int64_t>(s.font_height) + 2 + 2 * margin;
    const bool within =
        width <= config.max_bitmap_dimension && height <= config.max_bitmap_dimension &&
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4u <=
            config.max_bitmap_bytes;
    return TextPieceMetrics{TextErrorCode::none, static_cast<std::int32_t>(ink_width), within};
}

}  // namespace quarrion::text
