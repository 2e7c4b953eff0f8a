#pragma once
// The minimap overview: a 512 x 512 RGBA top-down image of the map, each pixel
// the colour of its column's top voxel, alpha 255. Row-major with rows of y:
// pixel (x, y) starts at byte (y * 512 + x) * 4.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quarrion::world {

class VxlMap;

inline constexpr std::uint32_t minimap_side = 512;
inline constexpr std::size_t minimap_bytes = std::size_t{minimap_side} * minimap_side * 4;

// A new image of the whole map.
std::vector<std::uint8_t> build_minimap_overview_rgba(const VxlMap& map);
// Repaints the inclusive rectangle x0..x1, y0..y1 (x1 and y1 clamped to 511).
// False, writing nothing, for a span that is not exactly one image, for x0 or
// y0 off the map and for corners out of order.
bool refresh_minimap_overview_rgba(const VxlMap& map, std::span<std::uint8_t> rgba,
                                   std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                   std::uint32_t y1);

// Brings an image that showed `map` when its changed tiles were last taken
// up to date: repaints the tiles that changed since (taking them), or the
// whole image when every tile did. The same bytes as a new image. False,
// writing nothing, for a span that is not exactly one image.
bool refresh_changed_minimap_overview_rgba(VxlMap& map, std::span<std::uint8_t> rgba);

}  // namespace quarrion::world
