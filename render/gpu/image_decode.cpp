#include "render/gpu/image_decode.h"

#include <climits>
#include <cstring>

// The decoder's inlined readers trip this false positive in optimised builds
// at their call sites, so it stays off for the whole file.
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#define STBI_ONLY_PNG
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb_image.h>
#include <stb_image_write.h>
#pragma GCC diagnostic pop

namespace quarrion::gpu {

DecodedImage decode_image_rgba8(std::span<const std::uint8_t> bytes) {
    DecodedImage out;
    if (bytes.empty() || bytes.size() > INT_MAX) {
        out.error = "image data is empty or too large";
        return out;
    }
    int w = 0, h = 0, channels = 0;
    stbi_uc* pixels =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        out.error = reason != nullptr ? reason : "unknown image format";
        return out;
    }
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.rgba.assign(pixels, pixels + std::size_t{out.width} * out.height * 4);
    stbi_image_free(pixels);
    out.ok = true;
    return out;
}

std::vector<std::uint8_t> encode_png_rgba8(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height) {
    std::vector<std::uint8_t> out;
    if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX ||
        rgba.size() != std::size_t{width} * height * 4)
        return out;
    auto sink = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<std::uint8_t>*>(context);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), begin, begin + size);
    };
    if (stbi_write_png_to_func(sink, &out, static_cast<int>(width), static_cast<int>(height), 4,
                               rgba.data(), static_cast<int>(width * 4)) == 0)
        out.clear();
    return out;
}

}  // namespace quarrion::gpu
