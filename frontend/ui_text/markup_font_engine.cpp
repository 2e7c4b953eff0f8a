/*
 * Finds, measures and draws text for the markup layer by sending each request to the rasterizer of
 * one loaded face. load_face() has to succeed first; until then find_face() returns 0, and the
 * other calls answer that handle with empty results. A handle is a position in the face list plus
 * one, and faces are only ever appended, so handles and the metrics cached under them stay valid
 * for the engine's life. Metrics, measuring and drawing round the size through the same helper, so
 * layout and pixels agree on the height.
 */
#include "frontend/ui_text/markup_font_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "text/text_rasterizer.h"
#include "ui/markup/markup_limits.h"

namespace quarrion::frontend {

namespace {

constexpr int automatic_weight = 400;

std::uint32_t pixel_height(float size_px) {
    const float clamped = std::clamp(size_px, 1.0F, ui::markup_limits::max_font_px);
    return static_cast<std::uint32_t>(std::lround(clamped));
}

}  // namespace

// Defined here because the header only forward-declares TextRasterizer, and destroying the
// unique_ptr in a Face needs the complete type.
MarkupFontEngine::MarkupFontEngine() = default;
MarkupFontEngine::~MarkupFontEngine() = default;

bool MarkupFontEngine::load_face(const std::filesystem::path& asset_root,
                                 std::string_view font_asset, std::string family,
                                 ui::FontStyle style, int weight, bool fallback,
                                 std::string& error) {
    text::TextRasterizerConfig config;
    config.asset_root = asset_root;
    config.font_asset = std::string(font_asset);
    config.max_pixel_height = static_cast<std::uint32_t>(ui::markup_limits::max_font_px);
    config.max_cache_entries = 1024;
    auto rasterizer = std::make_unique<text::TextRasterizer>(config);
    // The face is appended only after its rasterizer is ready, so a failed load leaves the list,
    // the handles and the fallback as they were.
    if (!rasterizer->ready()) {
        error = "font " + std::string(font_asset) + " for " + family + ": " +
                std::string(rasterizer->initialization_error());
        return false;
    }
    faces.push_back(
        {std::move(family), style, weight > 0 ? weight : automatic_weight, std::move(rasterizer)});
    // The size after the append is the new face's handle. The first face loaded becomes the
    // fallback even when not asked to, and a later face flagged as fallback replaces it.
    if (fallback || fallback_face == 0) fallback_face = faces.size();
    return true;
}

ui::FontFaceHandle MarkupFontEngine::find_face(std::string_view family, ui::FontStyle style,
                                               int weight) {
    // Of the family's faces, the one of the style closest in weight.
    std::size_t best = 0;
    int best_score = 0;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& face = faces[i];
        if (face.family != family) continue;
        // A wrong style costs 10,000, more than ordinary weights can differ by, so style decides
        // first. Asked for normal 700, a normal 400 face scores 300 and beats an italic 700 face
        // at 10,000. On equal scores the face loaded earlier stays.
        const int score = (face.style == style ? 0 : 10'000) + std::abs(face.weight - weight);
        if (best == 0 || score < best_score) {
            best = i + 1;
            best_score = score;
        }
    }
    return best != 0 ? best : fallback_face;
}

// Turns the 1-based handle back into an index; 0 and handles past the end give null, which each
// caller checks. The engine keeps ownership.
text::TextRasterizer* MarkupFontEngine::face_rasterizer(ui::FontFaceHandle face) const {
    if (face == 0 || face > faces.size()) return nullptr;
    return faces[face - 1].rasterizer.get();
}

ui::FontMetrics MarkupFontEngine::metrics(ui::FontFaceHandle face, float size_px) {
    text::TextRasterizer* rasterizer = face_rasterizer(face);
    const std::uint32_t px = pixel_height(size_px);
    if (rasterizer == nullptr) return {};
    // The key uses the rounded height, so 15.8 and 16.2 share one entry.
    const auto key = std::make_pair(face, px);
    if (const auto it = metric_cache.find(key); it != metric_cache.end()) return it->second;
    text::TextRasterRequest request;
    request.text = "Hg";
    request.pixel_height = px;
    const text::TextRasterResult result = rasterizer->rasterize(request);
    // Estimates for when the sample text gives no raster: 20 px yields 16 up, 4 down and a line of
    // 24. They are cached like measured values.
    ui::FontMetrics out{static_cast<float>(px) * 0.8F, static_cast<float>(px) * 0.2F,
                        static_cast<float>(px) * 1.2F};
    if (result.raster) {
        const text::RasterizedTextMetrics& m = result.raster->metrics;
        // The line is never shorter than ascender plus descender: 15 and 4 with a reported height
        // of 18 give 19.
        out = {static_cast<float>(m.ascender), static_cast<float>(m.descender),
               static_cast<float>(std::max(m.line_height, m.ascender + m.descender))};
    }
    metric_cache.emplace(key, out);
    return out;
}

float MarkupFontEngine::measure(ui::FontFaceHandle face, float size_px, std::string_view text) {
    text::TextRasterizer* rasterizer = face_rasterizer(face);
    if (rasterizer == nullptr || text.empty()) return 0;
    text::TextRasterRequest request;
    request.text = std::string(text);
    request.pixel_height = pixel_height(size_px);
    const text::TextRasterResult result = rasterizer->rasterize(request);
    return result.raster ? static_cast<float>(result.raster->metrics.advance_width) : 0.0F;
}

ui::TextTexture MarkupFontEngine::rasterise(ui::FontFaceHandle face, float size_px,
                                            std::string_view text, ui::RenderInterface& render) {
    text::TextRasterizer* rasterizer = face_rasterizer(face);
    if (rasterizer == nullptr || text.empty()) return {};
    text::TextRasterRequest request;
    request.text = std::string(text);
    request.pixel_height = pixel_height(size_px);
    const text::TextRasterResult result = rasterizer->rasterize(request);
    if (!result.raster) return {};
    const text::RasterizedTextMetrics& m = result.raster->metrics;
    const text::RasterizedTextBitmap& bitmap = result.raster->bitmap;
    if (bitmap.width <= 0 || bitmap.height <= 0) return {};
    // The layer puts the texture's left column at the pen origin: ink left
    // of the origin is cut off, and the texture spans at least the advance.
    const int width = std::max(bitmap.width - m.origin_x, m.advance_width);
    if (width <= 0) return {};
    const int height = bitmap.height;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = std::max(0, m.origin_x); x < bitmap.width; ++x) {
            // Only the alpha byte of each four-byte source pixel is used. Source rows are stepped
            // by the bitmap's stride, while the output rows are packed without padding.
            const std::uint8_t alpha =
                bitmap.pixels[static_cast<std::size_t>(y) * bitmap.stride + x * 4 + 3];
            const int column = x - m.origin_x;
            if (column >= width) break;
            std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * width + column) * 4];
            // White glyphs, premultiplied.
            out[0] = out[1] = out[2] = out[3] = alpha;
        }
    }
    const ui::TextureHandle texture = render.generate_texture(pixels, {width, height});
    if (texture == 0) return {};
    return {texture, {width, height}, static_cast<float>(m.baseline_y)};
}

}  // namespace quarrion::frontend
