#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrion::settings {

// The shader tier the renderer compiles for.
enum class ShaderQuality : std::int8_t {
    compatibility = -1,
    low = 0,
    medium = 1,
    high = 2,
    ultra = 3,
};

// The tier for its exact lower-case name ("compatibility", "low", "medium",
// "high", "ultra"); nothing for anything else, other letter case included.
std::optional<ShaderQuality> parse_shader_quality(std::string_view name);

// The tier's lower-case name, as parse_shader_quality reads it; empty for a
// value outside -1 to 3.
std::string_view shader_quality_name(ShaderQuality quality);

}  // namespace quarrion::settings
