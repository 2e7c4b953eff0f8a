// Feeds arbitrary bytes to the sky gradient TGA decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "world/lighting/map_atmosphere.h"

// Decodes the input as an image and aborts when an accepted one breaks its size or channel bounds;
// a refused input ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = quarrion::world::decode_sky_gradient_tga(std::span(data, size));
    if (!image) return 0;
    if (image->width == 0 || image->height == 0 || image->width > 8192 || image->height > 8192 ||
        image->pixels.size() != std::size_t{image->width} * image->height)
        std::abort();
    // The range test is negated because NaN fails both comparisons and so aborts too.
    for (const auto& p : image->pixels)
        for (const float c : p)
            if (!(c >= 0.0f && c <= 1.0f)) std::abort();
    return 0;
}
