#pragma once
// The sun, ambient and fog values with which the world renderer lights a map,
// and their derivation from the map's retail skydome. Pure functions over the
// files on disk: nothing is cached, any thread may call them.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::world {

struct MapAtmosphere {
    // Unit vector from the world toward the sun; a sun above the horizon has a
    // negative z (z grows downwards). The default is kept as written.
    std::array<float, 3> sun_direction{0.36f, 0.26f, -0.9f};
    std::array<float, 3> sun_color{1.0f, 1.0f, 1.0f};
    float sun_intensity = 0.62f;
    std::array<float, 3> sky_ambient{1.0f, 1.0f, 1.0f};
    std::array<float, 3> ground_ambient{1.0f, 1.0f, 1.0f};
    float ambient_level = 0.7f;
    std::array<std::uint8_t, 3> fog_color{111, 215, 223};
    std::array<std::uint8_t, 3> fog_horizon_color{111, 215, 223};
    std::array<std::uint8_t, 3> zenith_color{111, 215, 223};
    float fog_curve_scale = 1.0f;
    float fog_curve_shape = 1.7f;
    float light_tuning = 0.14f;
    // "default", the skydome's stem, or the stem, "+" and an authored label.
    std::string source = "default";
};

// Hand-tuned values for a known skydome; absent members keep the derived ones.
struct AuthoredAtmosphere {
    std::optional<float> sun_intensity;
    std::optional<float> fog_curve_scale;
    std::optional<float> light_tuning;
    std::optional<float> ambient_level;
    std::optional<float> fog_curve_shape;
    std::optional<std::array<float, 3>> sun_direction;
    std::string_view label;
};

// A decoded sky gradient: RGB in 0..1, row 0 at the top of the picture.
struct SkyGradient {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::array<float, 3>> pixels;  // width * height, row-major
};

// Never fails: any problem gives a default-constructed record.
MapAtmosphere resolve_map_atmosphere(const std::filesystem::path& root,
                                     std::string_view skydome_name);

// True with `out` holding the derived, clamped values and `error` cleared;
// false with `out` untouched and `error` holding one sentence.
bool derive_map_atmosphere(const std::filesystem::path& root, std::string_view skydome_name,
                           MapAtmosphere& out, std::string& error);

void clamp_atmosphere_for_play(MapAtmosphere& atmosphere);

// Exact, case-sensitive match of the definition name; null when unknown.
const AuthoredAtmosphere* authored_atmosphere_override(std::string_view skydome_name);

// Uncompressed 24- or 32-bit true-colour TGA, sides 1..8192; empty otherwise.
std::optional<SkyGradient> decode_sky_gradient_tga(std::span<const std::uint8_t> bytes);

// The place of a sky elevation (degrees) on the gradient, 0 the top row.
float v_for_elevation(float elevation_degrees);

}  // namespace quarrion::world
