#pragma once
#include <cstdint>
#include <memory>

#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::world::session_test {

inline constexpr VxlColor stone{120, 120, 120, 255};

// The height of the floor the session tests stand on.
inline constexpr std::uint32_t floor_z = 200;

// A stone floor at floor_z over the columns [x0, x1) x [y0, y1).
inline std::shared_ptr<VxlMap> floor_map(std::uint32_t x0, std::uint32_t x1, std::uint32_t y0,
                                         std::uint32_t y1, std::uint32_t floor_z) {
    auto map = std::make_shared<VxlMap>();
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x)
            map->set_voxel(x, y, floor_z, stone);
    return map;
}

// Where a player stands on a floor at floor_z.
inline double standing_z(std::uint32_t floor_z) {
    return floor_z - 2.25;
}

inline TutorialSessionConfig tutorial_config(Vec3 spawn) {
    TutorialSessionConfig config;
    config.spawn_position = spawn;
    config.spawn_look_direction = {-1.0, 0.0, 0.0};
    return config;
}

}  // namespace quarrion::world::session_test
