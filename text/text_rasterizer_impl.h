#pragma once
// Private to text/: the rasterizer's implementation object. Its members are
// defined by area: text_rasterizer.cpp (font loading, lifecycle, request
// path, cache, coverage) and text_rasterizer_shaping.cpp (shaping and glyph
// rasterising of one line).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include <hb.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/glyph_compositing.h"
#include "text/text_rasterizer.h"

namespace quarrion::text {

// "<operation> failed with FreeType error <n>".
std::string ft_error(std::string_view operation, int code);

// 26.6 arithmetic of the measurements.
inline std::int64_t floor_div_64(std::int64_t value) {
    return value >= 0 ? value / 64 : -((-value + 63) / 64);
}
inline std::int64_t ceil_div_64(std::int64_t value) {
    return -floor_div_64(-value);
}
inline bool fits_i32(std::int64_t value) {
    return value >= std::numeric_limits<std::int32_t>::min() &&
           value <= std::numeric_limits<std::int32_t>::max();
}

// One glyph of a face at one pixel height and render mode, measured and
// perhaps rendered, kept across requests: loading a glyph with the
// autohinter is the slow part of every text, and a text's glyphs come back
// in the next. FreeType gives the same outline and bitmap for the same
// glyph, size and flags every time, so a kept glyph draws the same pixels as
// a fresh one.
struct CachedGlyph {
    FT_Pos ink_bearing = 0;  // unhinted outline's left edge from the origin, 26.6
    FT_Pos ink_width = 0;    // its width, 26.6; 0 without ink
    bool rendered = false;   // the fields below are set
    std::int64_t left = 0;   // bitmap's left column relative to the origin
    std::int64_t top = 0;    // bitmap's top row above the baseline
    std::uint32_t width = 0;
    std::uint32_t rows = 0;
    bool supported = false;  // a pixel mode the compositor takes
    GlyphBitmapView view;    // with a null buffer: the pixels are `pixels`
    std::vector<std::uint8_t> pixels;
};

// What the shaping font keeps of HarfBuzz's FreeType font, which asks the
// face's charmap for every code point of every text and FreeType for every
// advance at each new pixel height. Both answers depend only on the face and
// the height, so kept ones are the same answers.
struct ShapingLookups {
    hb_font_t* parent = nullptr;                  // HarfBuzz's font over the face
    const std::uint32_t* pixel_height = nullptr;  // the face's current height, 0 when unknown
    // Code point to glyph, direct-mapped by the code point's low bits, as
    // HarfBuzz's font answers one code point and a run of them (which may
    // differ for a symbol font); a code point it has no glyph for is kept
    // with no_glyph.
    struct Nominal {
        std::uint32_t code_point = 0xFFFFFFFFu;
        std::uint32_t glyph = 0;
    };
    static constexpr std::uint32_t no_glyph = 0xFFFFFFFFu;
    std::array<Nominal, 1024> nominal{};
    std::array<Nominal, 1024> nominal_run{};
    // Horizontal advances by pixel height and glyph, emptied when full.
    std::unordered_map<std::uint64_t, std::int32_t> advances;
};

// A font in front of `lookups.parent` that keeps its nominal glyphs and
// advances in `lookups` and takes everything else from it; null when
// HarfBuzz cannot make one. Its scale and ppem must follow the parent's.
hb_font_t* make_shaping_font(ShapingLookups& lookups);
void follow_parent(hb_font_t* shaping_font, hb_font_t* parent);

// A FreeType or HarfBuzz failure of one step of a request.
struct GlyphFailure {
    TextErrorCode code = TextErrorCode::none;
    std::string message;
};

struct TextRasterizer::Impl {
    // A validated request: its key, the normalised text and the height to use.
    // The miss path draws `normalized` directly, so nothing in the key text
    // (a font id holding a line feed, say) can change what gets drawn.
    struct PreparedRequest {
        TextCacheKey key;
        std::string normalized;
        std::uint32_t pixel_height = 0;
    };

    struct CacheEntry {
        std::shared_ptr<const RasterizedText> raster;
        std::uint64_t cost = 0;  // pixel bytes + normalised text + key text
        std::list<std::string>::iterator lru;
    };

    explicit Impl(TextRasterizerConfig config_in) : config(std::move(config_in)) {}
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // Fixed at construction; read without the lock.
    TextRasterizerConfig config;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    hb_font_t* hb_font = nullptr;
    // What shaping uses: a font in front of hb_font that keeps its lookups
    // (see ShapingLookups), or hb_font itself while the glyph cache is off.
    hb_font_t* shaping_font = nullptr;
    ShapingLookups lookups;
    std::filesystem::path resolved_font_path;
    // The memory face reads these until FT_Done_Face; every rasterizer of the
    // same unchanged file shares one copy.
    std::shared_ptr<const std::vector<std::uint8_t>> font_bytes;
    std::string font_asset_id;
    std::uint64_t font_fingerprint = 0;
    bool truncate_ink_width = false;
    // The parts of every key text that never change: version, font and
    // fingerprint lines and the "pixel-height=" label. Set when ready.
    std::string key_prefix;
    TextErrorCode init_code = TextErrorCode::none;
    std::string init_message;

    // Guards everything below and every use of `face`, `hb_font`,
    // `shaping_font` and `lookups` after construction: a request sets the
    // face's pixel size and uses its slot, and shaping fills the lookups.
    mutable std::mutex mutex;
    hb_buffer_t* shaping_buffer = nullptr;  // reused, reset before every shaping
    FT_Stroker stroker = nullptr;           // reused by every stroked glyph, made on first need
    // The size the face is set to, 0 when unknown (after a failed set). A
    // request at the face's current size skips setting it again, which would
    // also throw away HarfBuzz's advance cache for no change.
    std::uint32_t face_pixel_height = 0;
    // Kept glyphs by glyph_key, at most config.max_glyph_cache_bytes of them
    // (pixels and entries). A glyph that does not fit is used once without
    // being kept, and the next request starts an empty cache; entries are
    // never dropped while a request runs, so pointers to them hold until it
    // ends.
    std::unordered_map<std::uint64_t, CachedGlyph> glyphs;
    std::size_t glyph_bytes = 0;
    bool glyph_cache_full = false;
    std::list<std::string> recency;  // key texts, most recently used first
    std::unordered_map<std::string, CacheEntry> cache;
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t evictions = 0;
    std::uint64_t bytes = 0;
    std::unordered_map<std::string, bool> coverage_memo;

    void initialize();
    void fail_initialization(TextErrorCode code, std::string message);
    bool ready() const;

    PreparedRequest prepare(const TextRasterRequest& request) const;
    TextRasterResult rasterize(const TextRasterRequest& request);
    // Mutex held. Sets the face to the height unless it is already; an empty
    // string, else FreeType's failure.
    std::string use_pixel_height(std::uint32_t pixel_height);
    // Mutex held, the face at its height. Shapes `text` into shaping_buffer
    // with the properties HarfBuzz guesses from it, or with those of
    // `script` when given (the direction and language HarfBuzz would guess
    // for a text of that script). TextErrorCode::none on success.
    GlyphFailure shape(std::string_view text, std::optional<hb_script_t> script);
    // Mutex held, the face at pixel_height. The glyph measured, and rendered
    // when `render`: the kept one, or `scratch` filled without its pixels
    // when the cache has no room (a caller then renders it again to draw
    // it); null with `failure` set when FreeType fails.
    const CachedGlyph* glyph(FT_UInt glyph_id, std::uint32_t pixel_height, bool outside_stroke,
                             bool render, CachedGlyph& scratch, GlyphFailure& failure);
    // Mutex held: empties the glyph cache when a request found it full.
    void renew_full_glyph_cache();
    // Mutex held. `text` is normalised and `pixel_height` validated.
    TextRasterResult rasterize_uncached(const std::string& text, std::uint32_t pixel_height,
                                        bool outside_stroke, const TextCacheKeyValue& key);
    static TextRasterResult failure(TextErrorCode code, std::string message,
                                    const TextCacheKeyValue& key);
    // Mutex held. The memoised coverage answer for a normalised text.
    bool covers_locked(const std::string& normalized);
};

}  // namespace quarrion::text
