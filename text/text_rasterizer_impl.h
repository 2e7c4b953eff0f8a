#pragma once
// Private to text/: the rasterizer's implementation object. Its members are
// defined by area: text_rasterizer.cpp (font loading, lifecycle, request
// path, cache, coverage) and text_rasterizer_shaping.cpp (shaping and glyph
// rasterising of one line).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_STROKER_H
#include <hb.h>

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "text/text_rasterizer.h"

namespace quarrion::text {

// "<operation> failed with FreeType error <n>".
std::string ft_error(std::string_view operation, int code);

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
    std::filesystem::path resolved_font_path;
    std::vector<std::uint8_t> font_bytes;  // the memory face reads these until FT_Done_Face
    std::string font_asset_id;
    std::uint64_t font_fingerprint = 0;
    bool truncate_ink_width = false;
    // The parts of every key text that never change: version, font and
    // fingerprint lines and the "pixel-height=" label. Set when ready.
    std::string key_prefix;
    TextErrorCode init_code = TextErrorCode::none;
    std::string init_message;

    // Guards everything below and every use of `face` and `hb_font` after
    // construction: a request sets the face's pixel size and uses its slot.
    mutable std::mutex mutex;
    hb_buffer_t* shaping_buffer = nullptr;  // reused, reset before every shaping
    FT_Stroker stroker = nullptr;           // reused by every stroked glyph, made on first need
    // The size the face is set to, 0 when unknown (after a failed set). A
    // request at the face's current size skips setting it again, which would
    // also throw away HarfBuzz's advance cache for no change.
    std::uint32_t face_pixel_height = 0;
    // First-pass glyph bitmaps kept for the second pass (see glyph_replay_budget_bytes).
    std::vector<std::uint8_t> kept_glyph_bytes;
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
    // Mutex held. `text` is normalised and `pixel_height` validated.
    TextRasterResult rasterize_uncached(const std::string& text, std::uint32_t pixel_height,
                                        bool outside_stroke, const TextCacheKeyValue& key);
    static TextRasterResult failure(TextErrorCode code, std::string message,
                                    const TextCacheKeyValue& key);
    // Mutex held. The memoised coverage answer for a normalised text.
    bool covers_locked(const std::string& normalized);
};

}  // namespace quarrion::text
