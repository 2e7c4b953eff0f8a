#pragma once
// What the presentation's mesh keepers need of the frontend: run-time models
// by catalogue name (under the asset root, reduced by the model detail), the
// world renderer's world-model slots, and a taker of every failure sentence.
#include <cstdint>
#include <optional>
#include <string>

#include "world/map/voxel_types.h"
#include "world/models/kv6_model.h"

namespace quarrion::frontend {

class PresentationMeshServices {
public:
    virtual ~PresentationMeshServices() = default;
    // A KV6 model by catalogue name such as "kv6/rocket.kv6"; none with the
    // reason in `error` (may be null).
    virtual std::optional<world::Kv6Model> runtime_model(const std::string& name,
                                                         std::string* error) = 0;
    // Uploads into a world-model slot (an empty mesh clears it).
    virtual bool upload(std::uint32_t slot, const world::ChunkMesh& mesh) = 0;
    virtual std::string renderer_error() const = 0;
    // The sentence of a failure, or of art left out while the sync goes on;
    // a later one replaces it. The caller of the sync decides where it goes.
    virtual void report(std::string text) = 0;
};

}  // namespace quarrion::frontend
