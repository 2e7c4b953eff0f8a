#pragma once
// Fonts for the text tests: copies of Debian's DejaVu Sans and WenQuanYi
// Micro Hei, placed in a temporary asset tree under the names a test needs.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"
#include "text/text_rasterizer.h"

namespace quarrion::text::testing {

inline const std::filesystem::path latin_font_source =
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline const std::filesystem::path cjk_font_source =
    "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

// Copies `source` to root/relative, creating folders; returns the copy's path.
inline std::filesystem::path install_font(const quarrion::testing::TempDir& root,
                                          const std::filesystem::path& relative,
                                          const std::filesystem::path& source = latin_font_source) {
    const std::filesystem::path target = root / relative;
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing);
    return target;
}

// The limits the frontend uses, over one font of the asset tree.
inline TextRasterizerConfig font_config(const std::filesystem::path& asset_root,
                                        const std::filesystem::path& font_asset,
                                        std::uint32_t default_pixel_height = 24) {
    TextRasterizerConfig config;
    config.asset_root = asset_root;
    config.font_asset = font_asset;
    config.default_pixel_height = default_pixel_height;
    config.max_utf8_bytes = 4096;
    config.max_glyphs = 2048;
    config.max_pixel_height = 256;
    config.max_bitmap_dimension = 4096;
    config.max_bitmap_bytes = 16ull * 1024 * 1024;
    config.max_cache_entries = 256;
    config.max_cache_bytes = 32ull * 1024 * 1024;
    config.missing_glyphs_as_notdef = true;
    return config;
}

// 64-bit FNV-1a, written out here so the tests do not trust the library's.
inline std::uint64_t reference_fnv1a(std::string_view bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const unsigned char c : bytes) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

inline TextRasterRequest request(std::string text, std::uint32_t pixel_height,
                                 bool outside_stroke = false,
                                 TextCase text_case = TextCase::preserve) {
    TextRasterRequest r;
    r.text = std::move(text);
    r.text_case = text_case;
    r.pixel_height = pixel_height;
    r.outside_stroke = outside_stroke;
    return r;
}

}  // namespace quarrion::text::testing
