#pragma once
// Small generated models, meshes and rosters for the presentation tests.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"
#include "world/map/voxel_types.h"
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

// A mesh of one triangle: not empty, so it is uploaded.
inline world::ChunkMesh triangle_mesh() {
    world::ChunkMesh mesh;
    mesh.vertices.resize(3);
    mesh.indices = {0, 1, 2};
    return mesh;
}

struct RosterPlayer {
    std::uint8_t id = 0;
    std::uint8_t team = 2;
    std::uint8_t class_id = 0;
    bool dead = false;
};

// A roster of players at (id, 100, 100) looking along +x.
inline network::Protocol168Roster roster_of(std::initializer_list<RosterPlayer> players) {
    network::Protocol168Roster roster;
    for (const RosterPlayer& p : players) {
        network::CreatePlayerPacket packet;
        packet.player_id = p.id;
        packet.class_id = p.class_id;
        packet.team = p.team;
        packet.dead = p.dead;
        packet.position = {static_cast<float>(p.id), 100, 100};
        packet.orientation = {1, 0, 0};
        packet.name = "player" + std::to_string(p.id);
        std::string error;
        EXPECT_TRUE(roster.apply(packet, &error)) << error;
    }
    return roster;
}

inline void expect_point_near(const std::array<float, 3>& got, const std::array<float, 3>& want,
                              float tolerance = 1e-5f) {
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

}  // namespace quarrion::testing
