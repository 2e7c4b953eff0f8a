/*
 * Checks how a body of loose voxels becomes a mesh, first by a direct call and then through the
 * mesher, which takes bodies by id and hands the meshes back later. The expected sizes are face
 * counts, worked out from which neighbours hide each other. For the mesher the order of calls is
 * submit, perhaps cancel, wait until nothing is outstanding, then take_ready, which also empties
 * the ready list.
 */
#include "world/effects/falling_body_mesher.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quarrion::world {
namespace {

std::size_t faces_of(const ChunkMesh& mesh) {
    return mesh.vertices.size() / 4;
}

TEST(FallingBodyMesh, ShowsTheFacesNoOtherVoxelCovers) {
    struct Case {
        const char* name;
        std::vector<FallingVoxel> voxels;
        std::size_t faces;
    };
    // Two neighbours hide the two faces between them: 12 - 2 = 10. A repeated voxel does not hide
    // its twin, so both keep 6. At x 511 and 512 the inner voxel loses one face and the outer
    // keeps 6.
    const Case cases[] = {
        {"one voxel", {{5, 5, 5, 1, 2, 3, 0}}, 6},
        {"two side by side", {{5, 5, 5, 1, 2, 3, 0}, {6, 5, 5, 1, 2, 3, 0}}, 10},
        {"a repeated voxel meshes twice", {{5, 5, 5, 1, 2, 3, 0}, {5, 5, 5, 1, 2, 3, 0}}, 12},
        // The map's edge shows a face; a cell past it covers its neighbour
        // inside but is covered by nothing.
        {"across the edge", {{511, 0, 0, 1, 2, 3, 0}, {512, 0, 0, 1, 2, 3, 0}}, 5 + 6},
    };
    for (const Case& c : cases) {
        const ChunkMesh mesh = falling_body_mesh(c.voxels, {0.0f, 0.0f, 0.0f});
        EXPECT_EQ(faces_of(mesh), c.faces) << c.name;
        EXPECT_EQ(mesh.indices.size(), c.faces * 6) << c.name;
    }
    const std::vector<FallingVoxel> one = {{5, 5, 5, 1, 2, 3, 0}};
    // The second argument is subtracted from the positions: a voxel spanning 5 to 6 ends up
    // spanning 0 to 1.
    const ChunkMesh centred = falling_body_mesh(one, {5.0f, 5.0f, 5.0f});
    EXPECT_EQ(centred.bounds_min, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(centred.bounds_max, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    const std::atomic<bool> cancelled{true};
    EXPECT_TRUE(falling_body_mesh(one, {}, &cancelled).vertices.empty());
}

// Meshes come back in the order they were queued, each the mesh of its own
// body; a cancelled body's never comes.
TEST(FallingBodyMesher, HandsBackMeshesInOrderWithoutTheCancelled) {
    FallingBodyMesher mesher;
    // A straight row of n voxels shows 4n + 2 faces, so the mesh sizes below tell the bodies
    // apart: 6 for one voxel and 14 for three.
    const auto row = [](std::uint32_t length) {
        std::vector<FallingVoxel> voxels;
        for (std::uint32_t x = 0; x < length; ++x)
            voxels.push_back({x, 0, 0, 1, 2, 3, 0});
        return voxels;
    };
    ASSERT_TRUE(mesher.submit(1, row(1), 1, {}));
    ASSERT_TRUE(mesher.submit(2, row(2), 2, {}));
    ASSERT_TRUE(mesher.submit(3, row(5), 3, {}));  // meshes the first three
    mesher.cancel(2);
    std::vector<FallingBodyMesher::Ready> ready;
    // A cancelled body must be counted off as well, or this loop would not end. Once the count is
    // zero, a single take_ready has to deliver everything.
    while (mesher.outstanding() != 0)
        std::this_thread::yield();
    for (FallingBodyMesher::Ready& mesh : mesher.take_ready())
        ready.push_back(std::move(mesh));
    ASSERT_EQ(ready.size(), 2u);
    EXPECT_EQ(ready[0].id, 1u);
    EXPECT_EQ(faces_of(*ready[0].mesh), 6u);
    EXPECT_EQ(ready[1].id, 3u);
    EXPECT_EQ(faces_of(*ready[1].mesh), 14u);
    EXPECT_TRUE(mesher.take_ready().empty());

    ASSERT_TRUE(mesher.submit(4, row(4), 4, {}));
    mesher.cancel_all();
    while (mesher.outstanding() != 0)
        std::this_thread::yield();
    EXPECT_TRUE(mesher.take_ready().empty());
}

}  // namespace
}  // namespace quarrion::world
