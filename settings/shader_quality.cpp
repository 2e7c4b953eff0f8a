/*
 * One table pairs the tiers with their lower-case names and both conversions search it, so a name
 * written from a tier reads back as that same tier.
 */
#include "settings/shader_quality.h"

namespace quarrion::settings {
namespace {

struct ShaderQualityName {
    std::string_view name;
    ShaderQuality quality;
};

// The names are string literals, so a returned view stays valid for the whole run.
constexpr ShaderQualityName shader_quality_names[] = {
    {"compatibility", ShaderQuality::compatibility},
    {"low", ShaderQuality::low},
    {"medium", ShaderQuality::medium},
    {"high", ShaderQuality::high},
    {"ultra", ShaderQuality::ultra},
};

}  // namespace

std::optional<ShaderQuality> parse_shader_quality(std::string_view name) {
    for (const ShaderQualityName& entry : shader_quality_names)
        if (entry.name == name) return entry.quality;
    return std::nullopt;
}

std::string_view shader_quality_name(ShaderQuality quality) {
    for (const ShaderQualityName& entry : shader_quality_names)
        if (entry.quality == quality) return entry.name;
    return {};
}

}  // namespace quarrion::settings
