/*
 * Paints a map from above into a caller's or a new RGBA image, one pixel per column. The full
 * build and the changed-tile update both go through the rectangle refresh, which asks for one
 * column's colour at a time; sharing that path is what keeps their bytes identical.
 */
#include "world/lighting/minimap_overview.h"

#include <algorithm>
#include <array>
#include <optional>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// A column without a surface, or whose surface voxel has no colour, shows as opaque black.
std::array<std::uint8_t, 4> column_pixel(const VxlMap& map, std::uint32_t x, std::uint32_t y) {
    const std::uint16_t s = map.surface_z(x, y);
    if (s >= vxl_map_limits::depth) return {0, 0, 0, 255};
    if (s == vxl_map_limits::bottom_z && map.has_ground_colors) {
        // The water level shows as one flat colour.
        const std::uint32_t packed = map.ground_colors[vxl_map_limits::bottom_z];
        // Red sits in bits 16 to 23: 0x336699 gives 51, 102, 153.
        return {static_cast<std::uint8_t>(packed >> 16), static_cast<std::uint8_t>(packed >> 8),
                static_cast<std::uint8_t>(packed), 255};
    }
    const std::optional<VxlColor> c = map.color(x, y, s);
    if (!c) return {0, 0, 0, 255};
    return {c->r, c->g, c->b, 255};
}

}  // namespace

std::vector<std::uint8_t> build_minimap_overview_rgba(const VxlMap& map) {
    std::vector<std::uint8_t> rgba(minimap_bytes, 0);
    refresh_minimap_overview_rgba(map, rgba, 0, 0, minimap_side - 1, minimap_side - 1);
    return rgba;
}

bool refresh_minimap_overview_rgba(const VxlMap& map, std::span<std::uint8_t> rgba,
                                   std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                   std::uint32_t y1) {
    if (rgba.size() != minimap_bytes) return false;
    if (x0 >= minimap_side || y0 >= minimap_side || x1 < x0 || y1 < y0) return false;
    // Clamped after the order check: x0 = 500 with x1 = 600 paints columns 500 to 511.
    x1 = std::min(x1, minimap_side - 1);
    y1 = std::min(y1, minimap_side - 1);
    for (std::uint32_t y = y0; y <= y1; ++y) {
        for (std::uint32_t x = x0; x <= x1; ++x) {
            const auto pixel = column_pixel(map, x, y);
            std::copy(pixel.begin(), pixel.end(),
                      rgba.begin() +
                          static_cast<std::ptrdiff_t>((std::size_t{y} * minimap_side + x) * 4));
        }
    }
    return true;
}

bool refresh_changed_minimap_overview_rgba(VxlMap& map, std::span<std::uint8_t> rgba) {
    // Must come before the tiles are taken. Taking them first would lose the changes when the span
    // is refused, and the next call would not repaint them.
    if (rgba.size() != minimap_bytes) return false;
    const VxlMap::ChangedTiles tiles = map.take_changed_tiles();
    if (tiles.all())
        return refresh_minimap_overview_rgba(map, rgba, 0, 0, minimap_side - 1, minimap_side - 1);
    constexpr std::uint32_t side = VxlMap::changed_tile_side;
    for (std::uint32_t i = 0; i < tiles.size(); ++i) {
        if (!tiles.test(i)) continue;
        // Tiles are numbered row by row: the remainder gives the tile column, the quotient the
        // tile row, and `side` turns both into map columns.
        const std::uint32_t x = (i % VxlMap::changed_tiles_per_axis) * side;
        const std::uint32_t y = (i / VxlMap::changed_tiles_per_axis) * side;
        (void)refresh_minimap_overview_rgba(map, rgba, x, y, x + side - 1, y + side - 1);
    }
    return true;
}

}  // namespace quarrion::world
