// Feeds arbitrary bytes to the KV6 reader; whatever loads is meshed, reduced
// and written back, and the written bytes must load again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "world/map/chunk_mesher.h"
#include "world/models/kv6_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quarrion::world::Kv6Model;
    std::string error;
    const auto model = Kv6Model::load(std::span<const std::uint8_t>(data, size), &error);
    if (!model) {
        if (error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const auto mesh = model->mesh(quarrion::world::ChunkMesherConfig{}, {1.0f, 1.0f, 1.0f});
    (void)quarrion::world::view_model_muzzle_tip(mesh);
    (void)model->inverse_scaled(3).mesh(quarrion::world::ChunkMesherConfig{}, {0.5f, 2.0f, 1.0f});
    (void)model->articulated_classic_arms();
    const auto again = Kv6Model::load(model->save(), &error);
    if (!again || again->voxels != model->voxels) std::abort();
    return 0;
}
