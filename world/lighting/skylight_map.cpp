/*
 * Condenses the map's surface heights into one byte per column, stored row by row. A full rebuild
 * fills the table, and later edits recompute a rectangle through the same per-column function, so
 * both routes give the same bytes. The dirty flag stays set until the owner calls mark_uploaded.
 */
#include "world/lighting/skylight_map.h"

#include <algorithm>

#include "world/map/vxl_map.h"

namespace quarrion::world {

SkylightMap::SkylightMap() : horizons_(std::size_t{side} * side, 0) {}

std::uint8_t SkylightMap::compute_column(const VxlMap& map, std::uint32_t x,
                                         std::uint32_t y) const {
    const std::uint16_t surface = map.surface_z(x, y);
    // The minimum is taken in 32 bits before narrowing, so a surface z of 256 becomes 239 instead
    // of wrapping to 0.
    return static_cast<std::uint8_t>(std::min<std::uint32_t>(surface, vxl_map_limits::bottom_z));
}

void SkylightMap::rebuild(const VxlMap& map) {
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x)
            horizons_[std::size_t{y} * side + x] = compute_column(map, x, y);
    dirty_ = true;
}

void SkylightMap::refresh_region(const VxlMap& map, std::uint32_t x0, std::uint32_t y0,
                                 std::uint32_t x1, std::uint32_t y1) {
    // A rectangle wholly off the map still recomputes the edge: corners 600 and 700 both clamp to
    // 511.
    const std::uint32_t xa = std::min(std::min(x0, x1), side - 1);
    const std::uint32_t xb = std::min(std::max(x0, x1), side - 1);
    const std::uint32_t ya = std::min(std::min(y0, y1), side - 1);
    const std::uint32_t yb = std::min(std::max(y0, y1), side - 1);
    for (std::uint32_t y = ya; y <= yb; ++y) {
        for (std::uint32_t x = xa; x <= xb; ++x) {
            std::uint8_t& byte = horizons_[std::size_t{y} * side + x];
            const std::uint8_t now = compute_column(map, x, y);
            if (byte == now) continue;
            byte = now;
            dirty_ = true;
        }
    }
}

std::uint8_t SkylightMap::horizon_at(std::uint32_t x, std::uint32_t y) const {
    if (x >= side || y >= side) return 0;
    return horizons_[std::size_t{y} * side + x];
}

}  // namespace quarrion::world
