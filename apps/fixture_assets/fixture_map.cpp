// The generated training map.
#include <cstdint>
#include <string_view>
#include <vector>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "world/map/vxl_map.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::fixture_assets {

namespace {

constexpr std::string_view training_map = "maps/Training.vxl";

// A grass floor four cells deep over the bottom row (z grows downwards), in
// 32-cell tiles, with a raised block in the middle. Built once a process:
// every tree a test program writes holds the same map, and building it is
// most of the cost of a tree.
const std::vector<std::uint8_t>& training_map_bytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        world::VxlMap map;
        const std::uint32_t ground = world::vxl_map_limits::depth - 4;
        for (std::uint32_t y = 0; y < world::vxl_map_limits::length; ++y) {
            for (std::uint32_t x = 0; x < world::vxl_map_limits::width; ++x) {
                const bool tile = ((x / 32) + (y / 32)) % 2 == 0;
                map.set_voxel(
                    x, y, ground,
                    tile ? world::VxlColor{70, 130, 60, 255} : world::VxlColor{60, 115, 50, 255});
                for (std::uint32_t z = ground + 1; z < world::vxl_map_limits::depth; ++z)
                    map.set_voxel(x, y, z, world::VxlColor{110, 80, 50, 255});
            }
        }
        for (std::uint32_t y = 240; y < 272; ++y)
            for (std::uint32_t x = 240; x < 272; ++x)
                for (std::uint32_t z = ground - 8; z < ground; ++z)
                    map.set_voxel(x, y, z, world::VxlColor{150, 150, 160, 255});
        return map.save();
    }();
    return bytes;
}

}  // namespace

bool write_training_map(TreeWriter& tree) {
    return tree.add(training_map, training_map_bytes());
}

}  // namespace quarrion::fixture_assets
