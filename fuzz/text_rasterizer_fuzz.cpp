// Feeds arbitrary bytes to a text rasterizer over a copy of Debian's DejaVu
// Sans: the first byte picks the case, the stroke and the pixel height, the
// rest is the text. Every request must end in a raster or an error value, and
// every raster must keep the white straight-alpha pixel rule.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "text/text_normalization.h"
#include "text/text_rasterizer.h"

namespace {

namespace fs = std::filesystem;
using namespace quarrion::text;

struct Fixture {
    fs::path root;
    std::unique_ptr<TextRasterizer> rasterizer;
};

Fixture make_fixture() {
    Fixture fixture;
    std::string pattern = (fs::temp_directory_path() / "quarrion-text-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) abort();
    fixture.root = pattern;
    std::error_code ec;
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", fixture.root / "ui.ttf", ec);
    if (ec) abort();
    TextRasterizerConfig config;
    config.asset_root = fixture.root;
    config.font_asset = "ui.ttf";
    config.default_pixel_height = 16;
    // Room for the replay budget to run out on large glyphs, and for the
    // glyph limit to refuse a text the byte limit lets through; the time of a
    // request grows with its glyphs.
    config.max_utf8_bytes = 160;
    config.max_glyphs = 64;
    config.max_pixel_height = 64;
    config.max_bitmap_dimension = 2048;
    config.max_bitmap_bytes = 2 * 1024 * 1024;
    config.max_cache_entries = 32;
    config.max_cache_bytes = 1024 * 1024;
    fixture.rasterizer = std::make_unique<TextRasterizer>(config);
    if (!fixture.rasterizer->ready()) abort();
    // The font bytes are in memory now; the rasterizer never reads the file again.
    fs::remove_all(fixture.root, ec);
    return fixture;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture fixture = make_fixture();  // the font is read once per process
    if (size == 0) return 0;
    const std::uint8_t control = data[0];
    TextRasterRequest request;
    request.text.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    request.text_case = static_cast<TextCase>(control % 3);
    request.outside_stroke = (control & 0x04) != 0;
    if ((control & 0x08) != 0) request.pixel_height = (control >> 4) * 5;  // 0..75

    const NormalizedText normalized = normalize_utf8(request.text, request.text_case);
    const TextRasterResult result = fixture.rasterizer->rasterize(request);
    if (result.raster) {
        if (result.error != TextErrorCode::none || !normalized.error.empty()) abort();
        if (result.raster->text != normalized.text) abort();
        const RasterizedTextBitmap& b = result.raster->bitmap;
        if (b.stride != b.width * 4 || b.pixels.size() != static_cast<std::size_t>(b.stride) *
                                                              static_cast<std::size_t>(b.height))
            abort();
        // A pixel at a time as one word (red in its low byte): white with
        // some alpha, or all zero.
        const std::uint8_t* pixel = b.pixels.data();
        for (std::size_t i = 0; i < b.pixels.size(); i += 4) {
            std::uint32_t rgba = 0;
            std::memcpy(&rgba, pixel + i, 4);
            if (rgba != 0 && (rgba <= 0x00FFFFFFu || (rgba & 0x00FFFFFFu) != 0x00FFFFFFu)) abort();
        }
    } else if (result.error == TextErrorCode::none || result.error_message.empty()) {
        abort();
    }
    fixture.rasterizer->supports_text(request.text, request.text_case);
    return 0;
}
