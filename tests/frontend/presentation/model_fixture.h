#pragma once
// Small generated KV6 models for the presentation tests.
#include <cstdint>

#include "world/models/kv6_model.h"

namespace quarrion::testing {

// A solid n x n x n cube of one colour with every face marked visible.
inline world::Kv6Model cube_model(std::uint16_t n, world::VxlColor color = {180, 90, 40, 255}) {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = n;
    model.pivot = {n / 2.0f, n / 2.0f, n / 2.0f};
    for (std::uint16_t x = 0; x < n; ++x)
        for (std::uint16_t y = 0; y < n; ++y)
            for (std::uint16_t z = 0; z < n; ++z)
                model.voxels.push_back({x, y, z, color.r, color.g, color.b, color.a, 0x3F, 0});
    return model;
}

}  // namespace quarrion::testing
