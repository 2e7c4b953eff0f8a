#pragma once
// The world renderer's quality settings, copied as a whole by
// WorldRenderer::set_quality_profile. The defaults are the renderer's own
// values before any profile is set.
#include <cstdint>
#include <string_view>

#include "settings/client_settings.h"

namespace quarrion::render {

struct QualityProfile {
    bool enhanced_lighting = true;  // false: the retail look (retail fog colour, sea plane)
    bool shadows = false;
    std::uint16_t shadow_map_size = 0;  // texels a side
    std::uint8_t shadow_filter_taps = 1;
    float shadow_filter_radius = 0.0f;
    std::uint8_t max_point_lights = 0;  // at most 8 are uploaded
    bool particle_shading = false;
    float emissive_strength = 0.0f;  // the shading factor; used when above 0
    // Share of the full particle and debris effect work the effect quality
    // asks for. The world renderer does not read it.
    float effect_scale = 1.0f;
};

// The profile of a shader tier (a value outside the tiers gives the
// compatibility one) with the effect scale of the effect quality.
QualityProfile profile_for(settings::ShaderQuality shader_quality,
                           settings::QualityLevel effect_quality);

// The upper-case name the settings screen shows for a shader tier: "RETAIL"
// for compatibility, "LOW" ... "ULTRA", and "MEDIUM" for anything else.
std::string_view quality_profile_name(settings::ShaderQuality shader_quality);

}  // namespace quarrion::render
