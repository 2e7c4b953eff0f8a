// Feeds arbitrary bytes to the map atmosphere's reduced retail mesh reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "world/lighting/skydome_files.h"

// A refused input ends the run at once. An accepted one must hold 1 to 64 meshes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto meshes = quarrion::world::parse_zhq_bytes(std::span(data, size));
    if (!meshes) return 0;
    if (meshes->empty() || meshes->size() > 64) std::abort();
    // One NaN or infinity in any vertex aborts, so code using an accepted mesh can rely on finite
    // numbers.
    for (const auto& mesh : *meshes)
        for (const auto& vertex : mesh.vertices)
            for (const float value : vertex)
                if (!std::isfinite(value)) std::abort();
    return 0;
}
