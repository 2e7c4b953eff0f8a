#pragma once
// The world renderer's quality settings, copied as a whole by
// WorldRenderer::set_quality_profile. The defaults are the renderer's own
// values before any profile is set.
#include <cstdint>

namespace quarrion::render {

struct QualityProfile {
    bool enhanced_lighting = true;  // false: the retail look (retail fog colour, sea plane)
    bool shadows = false;
    std::uint16_t shadow_map_size = 0;  // texels a side
    std::uint8_t shadow_filter_taps = 1;
    float shadow_filter_radius = 0.0f;
    std::uint8_t max_point_lights = 0;  // at most 8 are uploaded
    bool particle_shading = false;
    float emissive_strength = 0.0f;
};

}  // namespace quarrion::render
