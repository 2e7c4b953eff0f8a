/*
 * Checks the vertices, indices and bounds that cube building appends to a chunk mesh, first for
 * chosen faces and then for the solid and wire placement previews. The first test keeps adding to
 * one mesh, so its later numbers depend on the earlier calls.
 */
#include "world/effects/cube_mesh.h"

#include <gtest/gtest.h>

#include <array>

namespace quarrion::world {
namespace {

TEST(CubeMesh, FacesFollowTheFaceTable) {
    ChunkMesh mesh;
    const ChunkMesh empty;
    // With no face chosen the bounds must stay as they are in a fresh mesh; growing them anyway
    // would make an empty mesh claim space.
    add_cube(mesh, {1.0f, 2.0f, 3.0f}, 2.0f, {10, 20, 30, 200}, CubeFaces{});
    EXPECT_TRUE(mesh.vertices.empty());
    EXPECT_EQ(mesh.bounds_min, empty.bounds_min);
    EXPECT_EQ(mesh.bounds_max, empty.bounds_max);

    // Only the top face: four corners of face 4, scaled and moved.
    CubeFaces top{};
    top[voxel_face::top] = true;
    add_cube(mesh, {1.0f, 2.0f, 3.0f}, 2.0f, {10, 20, 30, 200}, top);
    ASSERT_EQ(mesh.vertices.size(), 4u);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
    // Corner 2 of the top face is (1, 1, 0): scaled by 2 and moved by (1, 2, 3) it gives (3, 4,
    // 3). The top lies at the low z side because z grows downwards.
    EXPECT_EQ(mesh.vertices[2].position, (std::array<float, 3>{3.0f, 4.0f, 3.0f}));
    for (const ChunkVertex& v : mesh.vertices) {
        EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{10, 20, 30, 0}));  // no shade byte
        EXPECT_EQ(v.color1, (std::array<std::uint8_t, 4>{4, 0, 0, 0}));
        EXPECT_EQ(v.texcoord1, 1.0f);
    }
    // A second cube's indices continue after the first one's vertices.
    add_cube(mesh, {0.0f, 0.0f, 0.0f}, 1.0f, {}, all_cube_faces);
    // The 4 vertices and 6 indices of the single face are joined by 6 * 4 = 24 vertices and 6 * 6
    // = 36 indices.
    EXPECT_EQ(mesh.vertices.size(), 28u);
    EXPECT_EQ(mesh.indices.size(), 42u);
    EXPECT_EQ(mesh.indices[6], 4u);
    EXPECT_EQ(mesh.indices.back(), 27u);
}

TEST(CubeMesh, PlacementPreviews) {
    struct Case {
        ChunkMesh mesh;
        std::size_t vertices;
        float low;
        float high;
    };
    // The wire cube has 288 vertices, as many as 12 full cubes of 24, and reaches 0.02 past the
    // unit cell on both sides.
    const Case cases[] = {{placement_preview_cube({1, 2, 3, 4}), 24, 0.0f, 1.0f},
                          {placement_preview_wire_cube({1, 2, 3, 4}), 288, -0.02f, 1.02f}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.mesh.vertices.size(), c.vertices);
        EXPECT_EQ(c.mesh.indices.size(), c.vertices / 4 * 6);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(c.mesh.bounds_min[axis], c.low);
            EXPECT_FLOAT_EQ(c.mesh.bounds_max[axis], c.high);
        }
        for (const ChunkVertex& v : c.mesh.vertices)
            EXPECT_EQ(v.color0[3], 0);
    }
    const ChunkMesh wire = placement_preview_wire_cube({});
    for (const float coordinate : wire.vertices[0].position)
        EXPECT_FLOAT_EQ(coordinate, -0.02f);
    EXPECT_EQ(wire.vertices[0].color1[0], 0);
}

}  // namespace
}  // namespace quarrion::world
