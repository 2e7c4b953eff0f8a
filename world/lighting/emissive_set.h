#pragma once
// The built-in emissive palettes, the colour rule and the shaped emitters of
// the maps whose lamps, signs and windows are recognised by the voxels around
// them. Pure functions of their arguments and constant tables: any thread may
// call them while nobody edits the map.
#include <cstdint>
#include <optional>
#include <string_view>

#include "world/lighting/emissive_palette.h"

namespace quarrion::world {

class VxlMap;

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

// The length of the run of lamp-white cells through (x, y, z) along (dx, dy),
// counting up to six cells on each side: 1 + left + right.
std::uint32_t london_underground_strip(const VxlMap& map, std::uint32_t x, std::uint32_t y,
                                       std::uint32_t z, std::int32_t dx, std::int32_t dy);
// Whether the cell of colour `color` is a white London bus stop sign.
bool london_bus_stop_sign(const EmissivePalette& palette, const VxlMap& map, std::uint32_t x,
                          std::uint32_t y, std::uint32_t z, VxlColor color);

}  // namespace quarrion::world
