#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "render/gpu/image_decode.h"
#include "render/ui_types.h"

namespace quarrion::render {

struct DecodedUiTexture {
    gpu::DecodedPixels pixels;  // RGBA8, rows top to bottom, no padding
    UiExtent extent;
    bool ok = false;
    std::string error;  // empty when ok
};

// Decodes an absolute PNG path; touches no renderer state, so the texture
// preloader's worker threads call it while the main thread draws.
DecodedUiTexture decode_png_rgba8(const std::filesystem::path& path);

// The whole file, when it holds 1 to 0xFFFFFFFF bytes and reads cleanly.
std::optional<std::vector<std::uint8_t>> read_binary(const std::filesystem::path& path);

// The path's extension with its dot, ASCII letters lowered: ".png" for
// "a/B.PNG", "" when it has none.
std::string lower_extension(const std::filesystem::path& path);

}  // namespace quarrion::render
