// Feeds arbitrary bytes to the renderer's strict retail mesh reader: every
// refusal names its defect, and what it accepts keeps the format's limits.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "render/world/zhq_meshes.h"
#include "world/lighting/skydome_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    const auto meshes =
        quarrion::render::read_zhq_mesh_bytes(std::span(data, size), "fuzz.zhq", error);
    if (!meshes) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (meshes->empty() || meshes->size() > 64) std::abort();
    for (const auto& mesh : *meshes) {
        if (mesh.name.empty() || mesh.name.size() > 127 || mesh.vertices.empty()) std::abort();
        if (!quarrion::world::is_safe_skydome_file_name(mesh.texture_name, ".tga", 127))
            std::abort();
        for (const auto& vertex : mesh.vertices)
            for (const float value : vertex)
                if (!std::isfinite(value)) std::abort();
    }
    return 0;
}
