#pragma once
// The emissive palette of a map: voxel colours that glow. Only the records live
// here so far; the chunk mesher reads the swatches, and the palette catalogue and
// its shaped emitters sit beside it in the effects code.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "world/map/voxel_types.h"

namespace quarrion::world {

struct EmissiveSwatch {
    std::array<std::uint8_t, 3> color{};  // reference red, green, blue
    std::uint8_t tolerance = 0;           // largest allowed difference per channel
    std::uint8_t intensity = 0;           // glow strength
    std::optional<std::array<std::uint8_t, 3>> surface_color;  // absent: the reference colour
    std::optional<std::array<std::uint8_t, 3>> light_color;    // absent: the surface colour
};

struct EmissivePalette {
    std::string name;
    std::span<const EmissiveSwatch> swatches;  // constant tables; empty for most maps
    float cast_gain = 2.2f;
};

struct EmissiveAppearance {
    std::uint8_t intensity = 0;
    VxlColor surface_color;
    VxlColor light_color;
};

}  // namespace quarrion::world
