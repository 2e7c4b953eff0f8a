/*
 * Builds in-memory box models for the KV6 tests and writes them to disk. make_box fills a Kv6Model
 * voxel by voxel, and write_kv6 serialises a model through its own save(), so files made here also
 * exercise that writer.
 */
#pragma once
// Hand-made KV6 models for the model tests: solid boxes keep only their
// surface voxels, each with the visibility bits of its outer faces, as the
// format stores them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "world/models/kv6_model.h"

namespace quarrion::world::testing {

inline Kv6Model make_box(std::uint32_t sx, std::uint32_t sy, std::uint32_t sz, VxlColor color,
                         bool team_coloured_top = false) {
    Kv6Model model;
    model.size_x = sx;
    model.size_y = sy;
    model.size_z = sz;
    model.pivot = {sx * 0.5f, sy * 0.5f, sz * 0.5f};
    // Voxels come out with x outermost and z innermost, so each x-y column is stored together with
    // z ascending, the order the loader insists on.
    for (std::uint32_t x = 0; x < sx; ++x)
        for (std::uint32_t y = 0; y < sy; ++y)
            for (std::uint32_t z = 0; z < sz; ++z) {
                std::uint8_t vis = 0;
                if (x == 0) vis |= 1;
                if (x + 1 == sx) vis |= 2;
                if (y == 0) vis |= 4;
                if (y + 1 == sy) vis |= 8;
                if (z == 0) vis |= 16;
                if (z + 1 == sz) vis |= 32;
                if (!vis) continue;  // interior voxels are not stored
                Kv6Voxel v;
                v.x = static_cast<std::uint16_t>(x);
                v.y = static_cast<std::uint16_t>(y);
                v.z = static_cast<std::uint16_t>(z);
                const bool team = team_coloured_top && z == 0;
                v.r = team ? 0 : color.r;
                v.g = team ? 0 : color.g;
                v.b = team ? 0 : color.b;
                v.a = 128;
                // Pure black marks a team-coloured voxel, so a caller who passes {0, 0, 0} gets a
                // box made entirely of them, even without team_coloured_top.
                v.default_color = v.r == 0 && v.g == 0 && v.b == 0;
                v.visibility = vis;
                model.voxels.push_back(v);
            }
    return model;
}

inline std::filesystem::path write_kv6(const quarrion::testing::TempDir& dir,
                                       const std::filesystem::path& relative,
                                       const Kv6Model& model) {
    return dir.write(relative, model.save());
}

}  // namespace quarrion::world::testing
