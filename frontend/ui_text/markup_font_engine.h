#pragma once
// The markup layer's fonts over the text rasterizer: one rasterizer a face,
// each face loaded from a font file below the asset root under a family
// name, one of them the fallback for families no face carries. Main thread
// only (the rasterizers themselves may be shared more widely).
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/markup/markup_interfaces.h"

namespace quarrion::text {
class TextRasterizer;
}

namespace quarrion::frontend {

class MarkupFontEngine final : public ui::FontEngine {
public:
    MarkupFontEngine();
    ~MarkupFontEngine() override;
    MarkupFontEngine(const MarkupFontEngine&) = delete;
    MarkupFontEngine& operator=(const MarkupFontEngine&) = delete;

    // Loads `font_asset` (relative, inside `asset_root`) as a face of the
    // family. Weight 0 means automatic (400). A face that does not load is
    // left out and `error` says why.
    bool load_face(const std::filesystem::path& asset_root, std::string_view font_asset,
                   std::string family, ui::FontStyle style, int weight, bool fallback,
                   std::string& error);
    // A face is loaded: text can be laid out.
    bool ready() const { return !faces.empty(); }
    std::size_t face_count() const { return faces.size(); }

    ui::FontFaceHandle find_face(std::string_view family, ui::FontStyle style, int weight) override;
    ui::FontMetrics metrics(ui::FontFaceHandle face, float size_px) override;
    float measure(ui::FontFaceHandle face, float size_px, std::string_view text) override;
    ui::TextTexture rasterise(ui::FontFaceHandle face, float size_px, std::string_view text,
                              ui::RenderInterface& render) override;

private:
    struct Face {
        std::string family;
        ui::FontStyle style = ui::FontStyle::normal;
        int weight = 400;
        std::unique_ptr<text::TextRasterizer> rasterizer;
    };
    text::TextRasterizer* face_rasterizer(ui::FontFaceHandle face) const;

    std::vector<Face> faces;
    std::size_t fallback_face = 0;  // 1-based; 0: none
    std::map<std::pair<ui::FontFaceHandle, std::uint32_t>, ui::FontMetrics> metric_cache;
};

}  // namespace quarrion::frontend
