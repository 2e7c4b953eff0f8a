#pragma once
// The light that a session's static lights and the map's emissive volume give
// a model, as the world renderer samples it during a submission. The sources
// stay their owners'; either may be null.
#include <array>

#include "render/world/world_renderer.h"
#include "world/lighting/emissive_volume.h"

namespace quarrion::frontend {

class SessionModelLight final : public render::ModelLightSampler {
public:
    const world::StaticLightField* lights = nullptr;
    const world::EmissiveVolume* volume = nullptr;

    std::array<float, 3> model_light(std::array<float, 3> position, float static_gain,
                                     float emissive_gain) const override {
        const world::ModelLightSample sample = world::sample_model_light(lights, volume, position);
        return world::model_light_rgb(sample, static_gain, emissive_gain);
    }
};

}  // namespace quarrion::frontend
