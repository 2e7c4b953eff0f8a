#pragma once
// The emissive palette of a map: voxel colours that glow, as swatches with a
// tolerance. The palette catalogue, the colour rule and the shaped emitters are
// in world/lighting/emissive_set.h.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// A colour matches a swatch when red, green and blue each differ from the
// reference by at most the tolerance.
struct EmissiveSwatch {
    std::array<std::uint8_t, 3> color{};  // reference red, green, blue
    std::uint8_t tolerance = 0;           // largest allowed difference per channel
    std::uint8_t intensity = 0;           // glow strength
    std::optional<std::array<std::uint8_t, 3>> surface_color;  // absent: the reference colour
    std::optional<std::array<std::uint8_t, 3>> light_color;    // absent: the surface colour
};

struct EmissivePalette {
    std::string name;                          // the map's name, also for a map without a palette
    std::span<const EmissiveSwatch> swatches;  // constant tables; empty for most maps
    float cast_gain = 2.2f;  // strength of the renderer's emissive light for this map
};

// How a glowing voxel looks and what it casts. Swatch matches carry fourth
// bytes of 255, shaped emitters the voxel's own; no reader uses them.
struct EmissiveAppearance {
    std::uint8_t intensity = 0;
    VxlColor surface_color;
    VxlColor light_color;

    friend bool operator==(const EmissiveAppearance&, const EmissiveAppearance&) = default;
};

}  // namespace quarrion::world
