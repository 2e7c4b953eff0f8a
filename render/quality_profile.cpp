/*
 * Turns the two quality settings into the renderer's profile, and gives the display name of a
 * shader quality. profile_for starts from the struct's defaults, lets the shader quality fill in
 * lighting and shadows, then sets the effect scale on its own.
 */
#include "render/quality_profile.h"

namespace quarrion::render {

QualityProfile profile_for(settings::ShaderQuality shader_quality,
                           settings::QualityLevel effect_quality) {
    using settings::ShaderQuality;
    QualityProfile profile;
    profile.enhanced_lighting = false;
    // Low changes single fields and so keeps the default of no shadows; medium and up replace the
    // whole profile.
    switch (shader_quality) {
        case ShaderQuality::low:
            profile.enhanced_lighting = true;
            profile.max_point_lights = 2;
            profile.emissive_strength = 1.0f;
            break;
        case ShaderQuality::medium:
            profile = {true, true, 1536, 9, 1.6f, 4, false, 1.4f};
            break;
        case ShaderQuality::high:
            profile = {true, true, 1536, 9, 2.0f, 8, true, 1.15f};
            break;
        case ShaderQuality::ultra:
            profile = {true, true, 2048, 9, 2.4f, 8, true, 1.3f};
            break;
        // Compatibility ends here, with enhanced lighting off and the other defaults kept.
        default:
            break;
    }
    // Must follow the first switch, whose whole-profile assignments would overwrite it.
    switch (effect_quality) {
        case settings::QualityLevel::low:
            profile.effect_scale = 0.1f;
            break;
        case settings::QualityLevel::medium:
            profile.effect_scale = 0.5f;
            break;
        default:
            profile.effect_scale = 1.0f;
            break;
    }
    return profile;
}

std::string_view quality_profile_name(settings::ShaderQuality shader_quality) {
    switch (shader_quality) {
        case settings::ShaderQuality::compatibility:
            return "RETAIL";
        case settings::ShaderQuality::low:
            return "LOW";
        case settings::ShaderQuality::high:
            return "HIGH";
        case settings::ShaderQuality::ultra:
            return "ULTRA";
        // Medium has no case of its own and gets its name here.
        default:
            return "MEDIUM";
    }
}

}  // namespace quarrion::render
