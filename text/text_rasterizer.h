#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_case.h"

namespace quarrion::text {

// Shared by every text operation: initialisation, cache keys and rasters.
enum class TextErrorCode : std::uint8_t {
    none = 0,
    not_ready = 1,              // moved from, or initialisation failed
    invalid_configuration = 2,  // a limit, the asset root or the font path is unusable
    multiline_text = 3,         // the normalised text holds a line feed or carriage return
    invalid_utf8 = 4,
    limit_exceeded = 5,   // a configured limit or a 32-bit range would be exceeded
    font_failure = 6,     // the font file, the face, a glyph load, or a missing glyph
    shaping_failure = 7,  // no shaping buffer
    render_failure = 8,   // a glyph render failed or gave an unsupported pixel mode
};

// Set wholly by the creator; checked once, at construction.
struct TextRasterizerConfig {
    std::filesystem::path asset_root;  // must be an existing directory
    std::filesystem::path font_asset;  // relative to asset_root or absolute; must lie inside it
    std::uint32_t default_pixel_height = 16;  // also the face size set at load
    std::uint64_t max_utf8_bytes = 4096;      // measured before normalisation
    std::uint64_t max_glyphs = 2048;
    std::uint32_t max_pixel_height = 256;
    std::uint32_t max_bitmap_dimension = 4096;
    std::uint64_t max_bitmap_bytes = 16ull * 1024 * 1024;
    std::uint64_t max_cache_entries = 256;  // 0 turns the cache off
    std::uint64_t max_cache_bytes = 32ull * 1024 * 1024;
    // Measured and rendered glyphs kept across requests, entries and pixels;
    // 0 renders every glyph afresh and keeps no glyph lookup or advance of
    // the shaping either.
    std::uint64_t max_glyph_cache_bytes = 1024 * 1024;
    bool missing_glyphs_as_notdef = true;  // false: a character the font lacks fails the request
};

struct TextRasterRequest {
    std::string text;  // UTF-8, one line
    TextCase text_case = TextCase::preserve;
    std::optional<std::uint32_t> pixel_height;  // empty: the configured default
    bool outside_stroke = false;  // draw each glyph's outside border (radius 140/64 px)
};

// Pixel positions: columns grow right, rows grow down; the pen origin sits on
// the baseline at the start of the line.
struct RasterizedTextMetrics {
    std::int32_t advance_width = 0;  // pen advance of the whole line, rounded up
    std::int32_t ink_left = 0;       // left edge of the unhinted outline ink box
    std::int32_t ink_width = 0;      // width of that box, 0 without ink
    std::int32_t ascender = 0;       // face ascender at this size, rounded up
    std::int32_t descender = 0;      // face descender, positive below the baseline
    std::int32_t line_height = 0;    // face line height at this size, rounded up
    std::int32_t bitmap_left = 0;    // bitmap's left column relative to the pen origin
    std::int32_t bitmap_top = 0;     // bitmap's top row relative to the baseline
    std::int32_t bitmap_width = 0;
    std::int32_t bitmap_height = 0;
    std::int32_t origin_x = 0;    // pen origin's column inside the bitmap (0 when empty)
    std::int32_t baseline_y = 0;  // baseline's row inside the bitmap (0 when empty)
    std::uint64_t glyph_count = 0;
    double font_height = 0.0;  // the face's bounding-box height at this size, in pixels
};

// White RGBA8, not premultiplied: touched pixels have red, green and blue 255
// and the coverage as alpha; untouched pixels are all 0. The renderer tints.
struct RasterizedTextBitmap {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;  // width * 4, no row padding
    std::vector<std::uint8_t> pixels;
};

// Immutable once made; shared between the cache and every result returning it,
// so it may be read from any thread.
struct RasterizedText {
    std::string text;  // the normalised text that was shaped
    std::uint32_t pixel_height = 0;
    RasterizedTextMetrics metrics;
    RasterizedTextBitmap bitmap;
};

struct TextRasterResult {
    std::shared_ptr<const RasterizedText> raster;  // null on failure
    std::string cache_key;                         // empty when no key could be built
    std::uint64_t cache_key_hash = 0;              // 0 when no key could be built
    TextErrorCode error = TextErrorCode::none;
    std::string error_message;  // one sentence; empty on success
    bool cache_hit = false;
};

struct TextCacheKeyValue {
    std::string text;        // nine line-feed separated parts naming everything that changes pixels
    std::uint64_t hash = 0;  // 64-bit FNV-1a of text
};

struct TextCacheKey {
    std::optional<TextCacheKeyValue> value;  // present when the request is valid
    TextErrorCode error = TextErrorCode::none;
    std::string error_message;
};

struct TextCacheStats {
    std::uint64_t hits = 0;
    std::uint64_t misses = 0;
    std::uint64_t evictions = 0;
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

// Single-line UTF-8 text to RGBA bitmaps with one font, behind a cache bounded
// by entries and bytes. The font file is read once into memory at
// construction; a bad font or a bad request never throws, it gives a
// TextErrorCode with a sentence.
//
// Threads: construction, moves and destruction must not overlap other use.
// After that every member may be called from any thread: each rasterizer
// serialises its face, cache and memo behind one mutex of its own, so requests
// to one rasterizer run one at a time while different rasterizers work in
// parallel. The accessors read only what is fixed at construction.
class TextRasterizer {
public:
    explicit TextRasterizer(TextRasterizerConfig config);
    ~TextRasterizer();
    TextRasterizer(TextRasterizer&& other) noexcept;
    TextRasterizer& operator=(TextRasterizer&& other) noexcept;
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    bool ready() const;
    TextErrorCode initialization_error_code() const;
    std::string_view initialization_error() const;
    // The font's path relative to the asset root, generic form ("fonts/a.ttf").
    std::string_view font_asset_id() const;
    // 64-bit FNV-1a of the font file's bytes.
    std::uint64_t font_fingerprint() const;
    // The longest text a request may hold, in bytes (0 once moved from).
    std::uint64_t max_utf8_bytes() const;

    TextRasterResult rasterize(const TextRasterRequest& request);
    // Validates the request and names it; takes no lock.
    TextCacheKey cache_key(const TextRasterRequest& request) const;
    // Whether the font has a glyph for every drawn code point of the text after
    // the case transform; answers are memoised per normalised text.
    bool supports_text(std::string_view text, TextCase text_case) const;
    TextCacheStats cache_stats() const;
    // Drops the cache's rasters, the kept glyphs and the coverage memo; keeps
    // the counters. Rasters held by callers stay valid.
    void clear_cache();

private:
    struct Impl;  // FreeType and HarfBuzz handles, font bytes, cache; text_rasterizer_impl.h
    friend class TextPieceMeasure;
    friend TextRasterizer* select_text_font(std::span<TextRasterizer* const> fonts,
                                            std::string_view text, TextCase text_case);
    std::unique_ptr<Impl> impl;
};

// The first ready rasterizer in `fonts` that covers the text (nulls, failed
// rasterizers and repeated pointers skipped); else the first ready one even
// though it lacks glyphs; null when none is ready. Locks one rasterizer at a
// time.
TextRasterizer* select_text_font(std::span<TextRasterizer* const> fonts, std::string_view text,
                                 TextCase text_case);

}  // namespace quarrion::text
