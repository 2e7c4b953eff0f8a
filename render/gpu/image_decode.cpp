#include "render/gpu/image_decode.h"

#include <climits>
#include <cstring>
#include <string>

// The decoder's inlined readers trip this false positive in optimised builds
// at their call sites, so it stays off for the whole file, and only for it:
// the pop at the end restores it for the next file of a unity batch.
#pragma GCC diagnostic push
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

DecodedPixels::DecodedPixels(std::uint8_t* data, std::size_t size) : bytes(data), count(size) {}

void DecodedPixels::Free::operator()(std::uint8_t* data) const {
    stbi_image_free(data);
}

DecodedImage decode_image_rgba8(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
    DecodedImage out;
    if (bytes.empty() || bytes.size() > INT_MAX) {
        out.error = "image data is empty or too large";
        return out;
    }
    const int length = static_cast<int>(bytes.size());
    int w = 0, h = 0, channels = 0;
    if (stbi_info_from_memory(bytes.data(), length, &w, &h, &channels) == 0) {
        const char* reason = stbi_failure_reason();
        out.error = reason != nullptr ? reason : "unknown image format";
        return out;
    }
    const auto refuse_size = [&] {
        out.too_large = true;
        out.error = "image is " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels, more than " + std::to_string(max_side) + " on a side";
    };
    if (w < 1 || h < 1) {
        out.error = "image has no pixels";
        return out;
    }
    if (static_cast<std::uint32_t>(w) > max_side || static_cast<std::uint32_t>(h) > max_side) {
        refuse_size();
        return out;
    }
    stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &w, &h, &channels, 4);
    if (pixels == nullptr) {
        const char* reason = stbi_failure_reason();
        out.error = reason != nullptr ? reason : "unknown image format";
        return out;
    }
    // The decoder reads the same header again; hold it to what was checked.
    if (w < 1 || h < 1 || static_cast<std::uint32_t>(w) > max_side ||
        static_cast<std::uint32_t>(h) > max_side) {
        stbi_image_free(pixels);
        refuse_size();
        return out;
    }
    out.width = static_cast<std::uint32_t>(w);
    out.height = static_cast<std::uint32_t>(h);
    out.rgba = DecodedPixels(pixels, std::size_t{out.width} * out.height * 4);
    out.ok = true;
    return out;
}

std::vector<std::uint8_t> encode_png_rgba8(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                           std::uint32_t height) {
    struct Sink {
        std::vector<std::uint8_t> bytes;
        bool failed = false;
    } sink;
    if (width == 0 || height == 0 || width > INT_MAX / 4 || height > INT_MAX ||
        rgba.size() != std::size_t{width} * height * 4)
        return {};
    // The writer is C: an exception must not cross it, so a vector that
    // cannot grow marks the sink failed and later calls are ignored.
    auto append = [](void* context, void* data, int size) {
        auto* sink = static_cast<Sink*>(context);
        if (sink == nullptr || data == nullptr || size < 1 || sink->failed) return;
        const auto* begin = static_cast<const std::uint8_t*>(data);
        try {
            sink->bytes.insert(sink->bytes.end(), begin, begin + size);
        } catch (...) {
            sink->failed = true;
        }
    };
    if (stbi_write_png_to_func(append, &sink, static_cast<int>(width), static_cast<int>(height), 4,
                               rgba.data(), static_cast<int>(width * 4)) == 0 ||
        sink.failed)
        return {};
    return std::move(sink.bytes);
}

}  // namespace quarrion::gpu

#undef STBI_ONLY_PNG
#undef STBI_ONLY_TGA
#undef STBI_NO_STDIO
#undef STB_IMAGE_STATIC
#undef STB_IMAGE_IMPLEMENTATION
#undef STB_IMAGE_WRITE_STATIC
#undef STB_IMAGE_WRITE_IMPLEMENTATION
#undef STBI_WRITE_NO_STDIO
#pragma GCC diagnostic pop
