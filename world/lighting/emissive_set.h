#pragma once
// The built-in emissive palettes, the colour rule and the shaped emitters of
// the maps whose lamps, signs and windows are recognised by the voxels around
// them. Pure functions of their arguments and constant tables: any thread may
// call them while nobody edits the map.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "world/lighting/emissive_palette.h"

namespace quarrion::world {

class VxlMap;
enum class EmissiveShapes : std::uint8_t;

// The palette named exactly `map_name` (case matters); otherwise one with that
// name, no swatches and gain 2.2.
EmissivePalette emissive_palette_for(std::string_view map_name);
bool palette_is_empty(const EmissivePalette& palette);

// The intensity of the first swatch the colour matches, 0 when none does.
std::uint8_t emissive_intensity(const EmissivePalette& palette, VxlColor color);
// The first matching swatch's appearance; only red, green and blue compare.
std::optional<EmissiveAppearance> emissive_appearance(const EmissivePalette& palette,
                                                      VxlColor color);
// The whole decision for the solid voxel at (x, y, z) of colour `color`:
// swatches first, then the shaped emitters of the London and CityOfChicago
// palettes. Neighbour scans stay inside the map and are bounded per voxel.
std::optional<EmissiveAppearance> emissive_appearance_at(const EmissivePalette& palette,
                                                         const VxlMap& map, std::uint32_t x,
                                                         std::uint32_t y, std::uint32_t z,
                                                         VxlColor color);

// The same decision as emissive_appearance_at, with the swatch test turned
// into three table lookups: for the loops that ask for every voxel of a map
// or a chunk. Holds a copy of the palette (its swatches must outlive it).
class EmissiveMatcher {
public:
    explicit EmissiveMatcher(const EmissivePalette& palette);

    bool empty() const { return palette_.swatches.empty(); }
    std::optional<EmissiveAppearance> appearance(VxlColor color) const;
    std::optional<EmissiveAppearance> appearance_at(const VxlMap& map, std::uint32_t x,
                                                    std::uint32_t y, std::uint32_t z,
                                                    VxlColor color) const;
    // False only when no voxel at depth z whose red, green and blue each lie
    // between `low` and `high` (inclusive) can glow, wherever it stands: lets
    // a whole-map loop skip the depths of implicit ground that cannot.
    bool may_glow(VxlColor low, VxlColor high, std::uint32_t z) const;

private:
    EmissivePalette palette_;
    EmissiveShapes shapes_;
    // Per channel and value, bit i set when swatch i accepts that value; used
    // while the palette has at most 64 swatches.
    std::array<std::array<std::uint64_t, 256>, 3> accepts_{};
    bool indexed_ = false;
};

// The length of the run of lamp-white cells through (x, y, z) along (dx, dy),
// counting up to six cells on each side: 1 + left + right.
std::uint32_t london_underground_strip(const VxlMap& map, std::uint32_t x, std::uint32_t y,
                                       std::uint32_t z, std::int32_t dx, std::int32_t dy);
// Whether the cell of colour `color` is a white London bus stop sign.
bool london_bus_stop_sign(const EmissivePalette& palette, const VxlMap& map, std::uint32_t x,
                          std::uint32_t y, std::uint32_t z, VxlColor color);

}  // namespace quarrion::world
