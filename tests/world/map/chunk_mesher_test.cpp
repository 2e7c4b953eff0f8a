/*
 * Meshes small hand-built maps and checks which quads ChunkMesher emits and what their vertices
 * carry. Tests set voxels, mesh the chunk that holds them (key = cell / 16 by default) and read
 * the result back through vertex fields: color1 holds the face, the occlusion code, the lighting
 * mode and the glow strength, in that order. Depth grows downward, so z 99 lies above z 100. The
 * later tests compare whole meshes byte for byte: across threads, between reused and fresh output,
 * and against cell_by_cell_mesh, a slow reference built from single map queries. Emission order
 * therefore counts as much as content.
 */
#include "world/map/chunk_mesher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "tests/support/generated_map.h"
#include "tests/world/map/vxl_fixtures.h"
#include "world/lighting/emissive_set.h"
#include "world/lighting/static_light_field.h"
#include "world/map/voxel_collapse.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// Four different channel values, so a swapped channel shows up, and an alpha other than 0 or 255,
// so the tests can tell that it was carried through.
constexpr VxlColor red{200, 10, 20, 99};

// Tallies quads by face. A quad is four consecutive vertices sharing one face code in color1[0],
// so looking at the first of each four is enough. The code is used directly as an index and has to
// lie in 0 to 5.
std::array<int, 6> face_counts(const ChunkMesh& mesh) {
    std::array<int, 6> counts{};
    for (std::size_t i = 0; i < mesh.vertices.size(); i += 4)
        ++counts[mesh.vertices[i].color1[0]];
    return counts;
}

// Checks the structure that holds for a mesh whatever its content. The ASSERT macros return from
// this helper only, so a failure here is recorded while the calling test carries on.
void expect_well_formed(const ChunkMesh& mesh) {
    ASSERT_EQ(mesh.indices.size() % 6, 0u);
    // Four vertices and six indices (two triangles) per quad: a lone voxel has 24 / 4 * 6 = 36
    // indices.
    ASSERT_EQ(mesh.vertices.size() / 4 * 6, mesh.indices.size());
    for (std::uint32_t i : mesh.indices)
        ASSERT_LT(i, mesh.vertices.size());
    for (const ChunkVertex& v : mesh.vertices) {
        ASSERT_LE(v.color1[0], 5);
        ASSERT_LE(v.color1[1], 3);
        ASSERT_LE(v.color1[2], 3);
        ASSERT_GE(v.texcoord1, 0.0f);
        ASSERT_LE(v.texcoord1, 1.0f);
        // This shows only that the bounds enclose the vertices, not that they are tight;
        // LoneVoxelGeometry compares exact bounds.
        for (std::size_t a = 0; a < 3; ++a) {
            ASSERT_GE(v.position[a], mesh.bounds_min[a]);
            ASSERT_LE(v.position[a], mesh.bounds_max[a]);
        }
    }
}

TEST(ChunkMesher, ConfigDefaultsAndGrid) {
    const ChunkMesherConfig config;
    EXPECT_EQ(config.chunk_size, 16u);
    EXPECT_EQ(config.base_color, (VxlColor{18, 67, 94, 255}));
    EXPECT_TRUE(config.emissive_palette.swatches.empty());
    EXPECT_EQ(config.static_lights, nullptr);
    EXPECT_FALSE(config.legacy_lighting);
    // The first six factors are indexed by face, in the order -x, +x, -y, +y, top, bottom. The
    // last four are indexed by 6 + occlusion code, so an open corner (code 0) reads 1.0 and a
    // fully enclosed one (code 3) reads 0.5.
    const std::array<float, 10> shading{0.85f, 0.85f, 0.75f, 0.75f, 1.0f,
                                        0.6f,  1.0f,  0.8f,  0.65f, 0.5f};
    EXPECT_EQ(config.shading, shading);

    struct Case {
        std::uint32_t size;
        std::uint32_t per_axis;
    };
    // The 512-cell axis is divided rounding up, so a partial chunk still counts: 512 / 100 = 5.12
    // gives 6. A size of 0 gives the same grid as 16, and a size beyond the map still leaves one
    // chunk.
    const Case cases[] = {{16, 32}, {0, 32}, {32, 16}, {100, 6}, {512, 1}, {4096, 1}};
    for (const Case& c : cases) {
        ChunkMesherConfig sized;
        sized.chunk_size = c.size;
        EXPECT_EQ(ChunkMesher(sized).chunks_per_axis(), c.per_axis) << c.size;
    }
}

TEST(ChunkMesher, EmptyMeshHasInvertedBounds) {
    const ChunkMesh empty;
    // The largest finite float as minimum and its negative as maximum: the first vertex folded in
    // with min and max replaces both, and a mesh left like this has no extent.
    EXPECT_EQ(empty.bounds_min[0], 3.4028235e38f);
    EXPECT_EQ(empty.bounds_max[2], -3.4028235e38f);
    VxlMap map;
    map.set_voxel(0, 0, 0, red);
    const ChunkMesher mesher;
    // Chunk 32 would begin at column 32 * 16 = 512, one past the last. The result is an empty mesh
    // that still reports the requested key, even though the map itself holds a voxel.
    const ChunkMesh off_grid = mesher.mesh(map, {32, 0});
    EXPECT_TRUE(off_grid.vertices.empty());
    EXPECT_EQ(off_grid.key, (ChunkKey{32, 0}));
    const ChunkMesh air = mesher.mesh(map, {5, 5});
    EXPECT_TRUE(air.vertices.empty());
    EXPECT_EQ(air.bounds_min[1], 3.4028235e38f);
}

TEST(ChunkMesher, CullsFacesAgainstSolidNeighbours) {
    struct Case {
        const char* name;
        std::vector<VoxelCell> cells;
        ChunkKey key;
        std::array<int, 6> faces;  // -x, +x, -y, +y, top, bottom
    };
    // A shared side removes one face from each of the two voxels: the pair along x has 12 - 2 = 10
    // faces. Cells beyond the map's sides count as solid, as do those below the bottom row, while
    // the space above the top row is open. In the last case only the voxel at x = 15 belongs to
    // the meshed chunk, so x = 16 hides a face without adding its own.
    const Case cases[] = {
        {"lone voxel", {{20, 20, 100}}, {1, 1}, {1, 1, 1, 1, 1, 1}},
        {"pair along x", {{20, 20, 100}, {21, 20, 100}}, {1, 1}, {1, 1, 2, 2, 2, 2}},
        {"stack along z", {{20, 20, 100}, {20, 20, 101}}, {1, 1}, {2, 2, 2, 2, 1, 1}},
        {"map corner hides outer sides", {{0, 0, 100}}, {0, 0}, {0, 1, 0, 1, 1, 1}},
        {"bottom row has no underside", {{20, 20, 239}}, {1, 1}, {1, 1, 1, 1, 1, 0}},
        {"top row shows its top", {{20, 20, 0}}, {1, 1}, {1, 1, 1, 1, 1, 1}},
        // The neighbour in the next chunk still hides the shared face.
        {"across a chunk border", {{15, 20, 100}, {16, 20, 100}}, {0, 1}, {1, 0, 1, 1, 1, 1}},
    };
    const ChunkMesher mesher;
    for (const Case& c : cases) {
        VxlMap map;
        for (const VoxelCell& v : c.cells)
            map.set_voxel(v.x, v.y, v.z, red);
        const ChunkMesh mesh = mesher.mesh(map, c.key);
        EXPECT_EQ(mesh.key, c.key) << c.name;
        EXPECT_EQ(face_counts(mesh), c.faces) << c.name;
        expect_well_formed(mesh);
    }
}

TEST(ChunkMesher, LoneVoxelGeometry) {
    VxlMap map;
    map.set_voxel(20, 21, 100, red);
    const ChunkMesh mesh = ChunkMesher().mesh(map, {1, 1});
    ASSERT_EQ(mesh.vertices.size(), 24u);
    EXPECT_EQ(mesh.indices.size(), 36u);
    EXPECT_EQ(mesh.bounds_min, (std::array<float, 3>{20, 21, 100}));
    EXPECT_EQ(mesh.bounds_max, (std::array<float, 3>{21, 22, 101}));
    for (const ChunkVertex& v : mesh.vertices) {
        EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{200, 10, 20, 99}));
        EXPECT_EQ(v.color1[1], 0);  // nothing around: no occlusion
        EXPECT_EQ(v.texcoord1, 1.0f);
        // Each face's corners lie on the face's plane.
        const std::uint8_t f = v.color1[0];
        const std::size_t axis = f / 2;
        // Even faces lie on the low side of their axis and odd ones on the high side. With z
        // growing downward, top (4) is therefore the plane z = 100 and bottom (5) is z = 101.
        const float plane = (f % 2 == 0 ? 0.0f : 1.0f) + (axis == 0 ? 20 : axis == 1 ? 21 : 100);
        EXPECT_EQ(v.position[axis], plane) << int{f};
        EXPECT_FLOAT_EQ(v.texcoord0[0], ChunkMesherConfig{}.shading[f]);
    }
}

TEST(ChunkMesher, CornerOcclusionCodes) {
    // A top face with solid cells diagonally above one side: the corners that
    // touch them get codes 1 or 2; both sides solid gives 3.
    VxlMap map;
    // The voxel whose top face is examined. The two below sit one row higher, so their own top
    // faces lie at z = 99 and drop out of the filter on z = 100.
    map.set_voxel(20, 20, 100, red);
    map.set_voxel(19, 20, 99, red);  // above, -x side
    map.set_voxel(20, 19, 99, red);  // above, -y side
    const ChunkMesh mesh = ChunkMesher().mesh(map, {1, 1});
    std::vector<std::array<float, 3>> seen;
    for (const ChunkVertex& v : mesh.vertices) {
        if (v.color1[0] != voxel_face::top || v.position[2] != 100.0f) continue;
        if (v.position[0] != 20.0f && v.position[0] != 21.0f) continue;
        int expected = 0;
        const bool at_x0 = v.position[0] == 20.0f;
        const bool at_y0 = v.position[1] == 20.0f;
        // At (20, 20) both side cells are solid, which gives 3 although the diagonal cell (19, 19,
        // 99) is air. (21, 20) and (20, 21) touch one solid cell each and get 1; (21, 21) touches
        // none and gets 0.
        if (at_x0 && at_y0)
            expected = 3;
        else if (at_x0 || at_y0)
            expected = 1;
        if (v.position[1] != 20.0f && v.position[1] != 21.0f) continue;
        EXPECT_EQ(v.color1[1], expected) << v.position[0] << ',' << v.position[1];
        EXPECT_FLOAT_EQ(v.texcoord1, ChunkMesherConfig{}.shading[6 + expected]);
        seen.push_back(v.position);
    }
    // One vertex per corner; without this count the loop would also pass if the filters matched
    // nothing.
    EXPECT_EQ(seen.size(), 4u);
}

TEST(ChunkMesher, BaseColourAndLighting) {
    VxlMap map;
    // On the bottom row the top face takes base_color, while the four sides keep the voxel's own
    // colour.
    map.set_voxel(20, 20, 239, red);
    ChunkMesherConfig config;
    config.base_color = {1, 2, 3, 4};
    const ChunkMesh sea = ChunkMesher(config).mesh(map, {1, 1});
    for (const ChunkVertex& v : sea.vertices) {
        const auto expected = v.color1[0] == voxel_face::top
                                  ? std::array<std::uint8_t, 4>{1, 2, 3, 4}
                                  : std::array<std::uint8_t, 4>{200, 10, 20, 99};
        EXPECT_EQ(v.color0, expected) << int{v.color1[0]};
        EXPECT_EQ(v.color1[2], 0);
    }

    VxlMap lone;
    lone.set_voxel(20, 20, 100, red);
    // Legacy lighting multiplies the face shade into color0 itself and marks the vertex with mode
    // 1. The product is truncated and alpha is left unshaded: red 200 on a -x face becomes 200 *
    // 0.85 = 170, and on the bottom face 200 * 0.6 = 120. With no neighbours, occlusion
    // contributes a factor of 1.
    config.legacy_lighting = true;
    const ChunkMesh legacy = ChunkMesher(config).mesh(lone, {1, 1});
    for (const ChunkVertex& v : legacy.vertices) {
        EXPECT_EQ(v.color1[2], 1);
        const float shade = config.shading[v.color1[0]];
        EXPECT_EQ(v.color0[0], static_cast<std::uint8_t>(200 * shade)) << int{v.color1[0]};
        EXPECT_EQ(v.color0[3], 99);
    }
}

TEST(ChunkMesher, EmissiveSwatchesGlow) {
    static constexpr EmissiveSwatch swatches[] = {
        {{200, 10, 20}, 4, 180, std::array<std::uint8_t, 3>{255, 200, 100}, std::nullopt}};
    VxlMap map;
    // The channels differ from the swatch by 3, 2 and 4. The tolerance of 4 thus applies to each
    // channel separately and includes its limit; the summed difference of 9 would be too large.
    map.set_voxel(20, 20, 100, VxlColor{203, 8, 24, 7});   // within the tolerance
    map.set_voxel(22, 20, 100, VxlColor{205, 10, 20, 7});  // red differs by 5
    ChunkMesherConfig config;
    config.emissive_palette.name = "test";
    config.emissive_palette.swatches = swatches;
    const ChunkMesh mesh = ChunkMesher(config).mesh(map, {1, 1});
    int glowing = 0;
    for (const ChunkVertex& v : mesh.vertices) {
        // The first voxel spans x 20 to 21 and the second 22 to 23, so x alone tells whose vertex
        // this is. The empty column between them leaves all six faces of both exposed.
        if (v.position[0] <= 21.0f) {
            EXPECT_EQ(v.color1[2], 2);
            EXPECT_EQ(v.color1[3], 180);
            // The glow replaces the voxel's red, green and blue but keeps its alpha of 7. The
            // strength of 180 travels separately, in color1[3] and in the alpha of color2.
            EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{255, 200, 100, 7}));
            EXPECT_EQ(v.color2, (std::array<std::uint8_t, 4>{255, 200, 100, 180}));
            ++glowing;
        } else {
            EXPECT_EQ(v.color1[2], 0);
            EXPECT_EQ(v.color2, (std::array<std::uint8_t, 4>{}));
        }
    }
    EXPECT_EQ(glowing, 24);
}

TEST(ChunkMesher, ShapedEmittersGlowThroughThePalette) {
    VxlMap map;
    map.set_voxel(40, 40, 150, VxlColor{232, 254, 254, 5});  // a London high lamp
    map.set_voxel(44, 40, 150, VxlColor{232, 254, 254, 5});
    ChunkMesherConfig config;
    config.emissive_palette = emissive_palette_for("London");
    ChunkMesh mesh = ChunkMesher(config).mesh(map, {2, 2});
    ASSERT_EQ(mesh.vertices.size(), 2u * 6 * 4);
    for (const ChunkVertex& v : mesh.vertices) {
        // Here the surface colour in color0 and the emitted colour in color2 differ, whereas the
        // swatch test above sees one colour in both.
        EXPECT_EQ(v.color1[2], 2);
        EXPECT_EQ(v.color1[3], 255);
        EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{255, 245, 200, 5}));
        EXPECT_EQ(v.color2, (std::array<std::uint8_t, 4>{255, 199, 88, 255}));
    }
    // The lookup is case sensitive: with the lower-case name the same voxels get no glow.
    config.emissive_palette = emissive_palette_for("london");
    mesh = ChunkMesher(config).mesh(map, {2, 2});
    for (const ChunkVertex& v : mesh.vertices)
        EXPECT_EQ(v.color1[2], 0);
}

TEST(ChunkMesher, StaticLightsReachFacesWithinTheirRadius) {
    VxlMap map;
    for (std::uint32_t y = 32; y < 48; ++y)
        for (std::uint32_t x = 32; x < 48; ++x)
            map.set_voxel(x, y, 100, VxlColor{60, 60, 60, 1});
    map.set_voxel(40, 40, 99, VxlColor{90, 80, 70, 1});  // the light block itself
    StaticLightField lights;
    ASSERT_TRUE(lights.add({40, 40, 99, {255, 128, 0, 0}, 5.0f}));
    ChunkMesherConfig config;
    config.static_lights = &lights;
    const ChunkMesh mesh = ChunkMesher(config).mesh(map, {2, 2});
    expect_well_formed(mesh);
    int lit = 0, dark = 0, own = 0;
    // Walks quad by quad, because the light is sampled once per face: the four vertices of a quad
    // are all expected to carry the light found at the face's centre.
    for (std::size_t i = 0; i < mesh.vertices.size(); i += 4) {
        const std::uint8_t f = mesh.vertices[i].color1[0];
        const auto& n = voxel_face::normals[f];
        std::array<float, 3> centre{};
        for (std::size_t a = 0; a < 3; ++a) {
            float low = mesh.vertices[i].position[a];
            for (std::size_t k = 1; k < 4; ++k)
                low = std::min(low, mesh.vertices[i + k].position[a]);
            // Recovers the voxel from its quad. The lowest corner equals the cell's coordinate,
            // except along a positive normal, where the face lies one further on. For the top of
            // floor cell (42, 40, 100) the lows are 42, 40 and 100, giving the centre (42.5, 40.5,
            // 100).
            const float cell = low - (n[a] > 0 ? 1.0f : 0.0f);
            centre[a] = cell + 0.5f + 0.5f * static_cast<float>(n[a]);
        }
        for (std::size_t k = 0; k < 4; ++k) {
            const ChunkVertex& v = mesh.vertices[i + k];
            // Faces of the light block have centres at z 99 or 99.5, those of the floor at z 100
            // or more. The block glows in the light's colour at full strength but keeps its own
            // colour in color0.
            if (centre[2] < 100.0f) {  // a face of the light block
                EXPECT_EQ(v.color1[2], 2);
                EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{90, 80, 70, 1}));
                EXPECT_EQ(v.color2, (std::array<std::uint8_t, 4>{255, 128, 0, 255}));
                own += k == 0;
                continue;
            }
            const LightRgb l = lights.sample(centre[0], centre[1], centre[2]);
            const float dx = centre[0] - 40.5f, dy = centre[1] - 40.5f, dz = centre[2] - 99.5f;
            // Measured from the centre of the light block, with the radius itself excluded. That
            // floor top at (42.5, 40.5, 100) has 4 + 0 + 0.25 = 4.25 < 25 and is lit. Distance
            // alone decides: undersides of the floor are expected to be lit too, with dz = 1.5.
            const bool reached = dx * dx + dy * dy + dz * dz < 25.0f;
            EXPECT_EQ(v.color1[2], 0);
            EXPECT_EQ(v.color1[3], 0);
            EXPECT_EQ(v.color2, (std::array<std::uint8_t, 4>{
                                    static_cast<std::uint8_t>(std::lround(l[0] * 255.0f)),
                                    static_cast<std::uint8_t>(std::lround(l[1] * 255.0f)),
                                    static_cast<std::uint8_t>(std::lround(l[2] * 255.0f)), 0}));
            EXPECT_EQ(v.color2[0] > 0, reached) << centre[0] << " " << centre[1];
            if (k == 0) ++(reached ? lit : dark);
        }
    }
    // The two lower bounds that follow make sure both outcomes of the distance test really
    // occurred, so the comparison in the loop cannot pass on one kind of face alone.
    EXPECT_EQ(own, 5);  // the block's bottom face lies on the floor
    EXPECT_GT(lit, 40);
    EXPECT_GT(dark, 100);
}

TEST(ChunkMesher, LoadedGroundAndAHoleInIt) {
    const VxlColor grass{40, 160, 60, 127};
    VxlLoadResult loaded = VxlMap::load(testing::flat_map(100, grass));
    ASSERT_TRUE(loaded.map) << loaded.error;
    VxlMap& map = *loaded.map;
    const ChunkMesher mesher;
    // Flat ground: one top face per column, nothing else.
    EXPECT_EQ(face_counts(mesher.mesh(map, {3, 3})), (std::array<int, 6>{0, 0, 0, 0, 256, 0}));
    // A one-cell hole shows four walls and a floor of implicit ground.
    ASSERT_TRUE(map.clear_voxel(50, 50, 100));
    const ChunkMesh mesh = mesher.mesh(map, {3, 3});
    // The top count stays at 16 * 16 = 256 because the hole's floor at z = 101 replaces the top
    // face that was removed. Each wall belongs to one of the four neighbouring columns.
    EXPECT_EQ(face_counts(mesh), (std::array<int, 6>{1, 1, 1, 1, 256, 0}));
    for (const ChunkVertex& v : mesh.vertices) {
        if (v.color1[0] == voxel_face::top && v.position[2] == 101.0f) {
            // The cell under the hole was not given the grass colour, so it shows the colour the
            // map reports for implicit ground.
            EXPECT_EQ(v.color0, (std::array<std::uint8_t, 4>{0x67, 0x40, 0x28, 0xFF}));
            EXPECT_EQ(v.color1[1], 3);  // every corner of the hole's floor is walled in
        }
    }
    expect_well_formed(mesh);
}

TEST(ChunkMesher, ConcurrentMeshingMatchesSerial) {
    VxlMap map;
    for (std::uint32_t x = 0; x < 64; ++x)
        for (std::uint32_t y = 0; y < 64; ++y)
            for (std::uint32_t z = 200 + (x * 7 + y * 3) % 30; z < 240; ++z)
                map.set_voxel(
                    x, y, z,
                    VxlColor{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 9, 1});
    const ChunkMesher mesher;
    std::vector<ChunkMesh> serial;
    for (std::uint32_t i = 0; i < 16; ++i)
        serial.push_back(mesher.mesh(map, {i % 4, i / 4}));
    // Sized before the threads start, so each thread appends to a vector of its own and the outer
    // vector does not move. The map and the mesher are shared without a lock, which relies on
    // meshing only reading them.
    std::vector<std::vector<ChunkMesh>> parallel(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::uint32_t i = 0; i < 16; ++i)
                parallel[t].push_back(mesher.mesh(map, {i % 4, i / 4}));
        });
    }
    // The results may be read only after every thread has been joined.
    for (std::thread& t : threads)
        t.join();
    for (const auto& meshes : parallel) {
        for (std::size_t i = 0; i < 16; ++i) {
            ASSERT_EQ(meshes[i].vertices.size(), serial[i].vertices.size());
            EXPECT_EQ(meshes[i].indices, serial[i].indices);
            // Compares the bytes, so floats must agree to the last bit and vertices must come in
            // the same order.
            EXPECT_EQ(0, std::memcmp(meshes[i].vertices.data(), serial[i].vertices.data(),
                                     serial[i].vertices.size() * sizeof(ChunkVertex)));
        }
    }
    for (const ChunkMesh& m : serial)
        expect_well_formed(m);
}

TEST(ChunkMesher, MeshingIntoOneMeshAgainAndAgainGivesFreshMeshes) {
    VxlMap map;
    for (std::uint32_t x = 0; x < 40; ++x)
        for (std::uint32_t y = 0; y < 20; ++y)
            for (std::uint32_t z = 220 + (x * 5 + y * 3) % 17; z < 240; ++z)
                map.set_voxel(x, y, z, VxlColor{static_cast<std::uint8_t>(x * 6), 40, 9, 1});
    const ChunkMesher mesher;
    // A full chunk, a smaller one, air, a key off the grid, then the full one.
    const ChunkKey keys[] = {{0, 0}, {2, 1}, {5, 5}, {32, 0}, {0, 0}};
    ChunkMesh reused;
    for (const ChunkKey key : keys) {
        // Whatever the previous key left behind has to go: vertices, indices, bounds and key.
        // Going from a full chunk to a smaller one and then to empty ones would expose leftovers,
        // and the last key checks that the mesh fills up again properly.
        mesher.mesh_into(map, key, reused);
        const ChunkMesh fresh = mesher.mesh(map, key);
        EXPECT_EQ(reused.key, key);
        EXPECT_EQ(reused.indices, fresh.indices) << key.x << ',' << key.y;
        ASSERT_EQ(reused.vertices.size(), fresh.vertices.size()) << key.x << ',' << key.y;
        // An empty vector may return a null data(), which memcmp must not be given even for a
        // length of 0.
        if (!fresh.vertices.empty()) {
            EXPECT_EQ(0, std::memcmp(reused.vertices.data(), fresh.vertices.data(),
                                     fresh.vertices.size() * sizeof(ChunkVertex)));
        }
        EXPECT_EQ(reused.bounds_min, fresh.bounds_min) << key.x << ',' << key.y;
        EXPECT_EQ(reused.bounds_max, fresh.bounds_max) << key.x << ',' << key.y;
    }
}

// A chunk meshed cell by cell, asking the map about every neighbour: the
// plain statement of what a mesh holds without palette or static lights,
// which the mesher's column masks must reproduce vertex for vertex.
ChunkMesh cell_by_cell_mesh(const VxlMap& map, ChunkKey key, const ChunkMesherConfig& config) {
    namespace lim = vxl_map_limits;
    // Signed coordinates let callers step to -1 without wrapping round. The side test comes first,
    // so a cell beyond the map's edge is solid even above the top row; only then is open sky above
    // and solid ground below decided. The casts are reached only by coordinates inside the map.
    const auto solid = [&](std::int64_t x, std::int64_t y, std::int64_t z) {
        if (x < 0 || y < 0 || x >= lim::width || y >= lim::length) return true;
        if (z < 0) return false;
        if (z >= lim::depth) return true;
        return map.solid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                         static_cast<std::uint32_t>(z));
    };
    ChunkMesh out;
    out.key = key;
    out.bounds_min.fill(std::numeric_limits<float>::max());
    out.bounds_max.fill(std::numeric_limits<float>::lowest());
    // Used as it stands, so the config needs a chunk size above 0, and the key must lie on the
    // grid because map.solid is asked about these columns directly.
    const std::uint32_t size = config.chunk_size;
    // The nesting of rows, columns, depth and then faces fixes the order of the vertices, which
    // must match the mesher's because the meshes are compared position by position.
    for (std::uint32_t y = key.y * size; y < (key.y + 1) * size; ++y)
        for (std::uint32_t x = key.x * size; x < (key.x + 1) * size; ++x)
            for (std::uint32_t z = 0; z < lim::depth; ++z) {
                if (!map.solid(x, y, z)) continue;
                for (std::uint8_t f = 0; f < 6; ++f) {
                    const auto& n = voxel_face::normals[f];
                    const std::array<std::int64_t, 3> out_cell{
                        std::int64_t{x} + n[0], std::int64_t{y} + n[1], std::int64_t{z} + n[2]};
                    if (solid(out_cell[0], out_cell[1], out_cell[2])) continue;
                    if (f == voxel_face::bottom && z == lim::bottom_z) continue;
                    std::uint32_t packed = map.packed_color(x, y, z);
                    if (f == voxel_face::top && z == lim::bottom_z) {
                        const VxlColor b = config.base_color;
                        // The same layout as packed_color, alpha in the top byte and then red,
                        // green and blue: {1, 2, 3, 255} becomes 0xFF010203.
                        packed = (std::uint32_t{b.a} << 24) | (std::uint32_t{b.r} << 16) |
                                 (std::uint32_t{b.g} << 8) | b.b;
                    }
                    // The two axes lying in the face. For top, f / 2 = 2 is the z axis, so u = 0
                    // (x) and v = 1 (y).
                    const std::size_t u = (f / 2 + 1) % 3;
                    const std::size_t v = (f / 2 + 2) % 3;
                    std::array<std::uint8_t, 4> codes{};
                    // The three cells tested for a corner all lie in the layer in front of the
                    // face: one step along u, one along v, and both steps together for the
                    // diagonal.
                    for (std::size_t k = 0; k < 4; ++k) {
                        const auto& corner = voxel_face::corners[f][k];
                        std::array<std::int64_t, 3> a = out_cell;
                        std::array<std::int64_t, 3> b = out_cell;
                        a[u] += corner[u] == 0 ? -1 : 1;
                        b[v] += corner[v] == 0 ? -1 : 1;
                        std::array<std::int64_t, 3> d = a;
                        d[v] = b[v];
                        const bool sa = solid(a[0], a[1], a[2]);
                        const bool sb = solid(b[0], b[1], b[2]);
                        const bool sd = solid(d[0], d[1], d[2]);
                        // Two solid sides give 3 whatever the diagonal holds. Otherwise the solid
                        // cells are counted, so one side plus the diagonal gives 2 and a diagonal
                        // alone gives 1.
                        codes[k] = static_cast<std::uint8_t>(sa && sb ? 3 : sa + sb + sd);
                    }
                    // Taken before the quad's vertices are appended, so that base + 0 to base + 3
                    // address them.
                    const auto base = static_cast<std::uint32_t>(out.vertices.size());
                    const float shade = config.shading[f];
                    for (std::size_t k = 0; k < 4; ++k) {
                        const auto& corner = voxel_face::corners[f][k];
                        const float ao = std::clamp(config.shading[6 + codes[k]], 0.0f, 1.0f);
                        ChunkVertex vertex;
                        vertex.position = {static_cast<float>(x + corner[0]),
                                           static_cast<float>(y + corner[1]),
                                           static_cast<float>(z + corner[2])};
                        for (std::size_t c = 0; c < 3; ++c) {
                            // Shifts of 16, 8 and 0 pick out red, green and blue in turn.
                            const auto channel = static_cast<std::uint8_t>(packed >> (16 - 8 * c));
                            // Shade and occlusion are multiplied with each other first. Another
                            // grouping can round differently, and truncation may turn that into a
                            // byte of difference. Channel 90 on a -x face with code 1 gives 90 *
                            // (0.85 * 0.8) = 61.2, stored as 61.
                            vertex.color0[c] =
                                config.legacy_lighting
                                    ? static_cast<std::uint8_t>(std::clamp(
                                          static_cast<float>(channel) * (shade * ao), 0.0f, 255.0f))
                                    : channel;
                        }
                        vertex.color0[3] = static_cast<std::uint8_t>(packed >> 24);
                        vertex.color1 = {f, codes[k],
                                         static_cast<std::uint8_t>(config.legacy_lighting ? 1 : 0),
                                         0};
                        vertex.texcoord0 = {shade, ao, shade * ao, 0.0f};
                        vertex.texcoord1 = ao;
                        for (std::size_t i = 0; i < 3; ++i) {
                            out.bounds_min[i] = std::min(out.bounds_min[i], vertex.position[i]);
                            out.bounds_max[i] = std::max(out.bounds_max[i], vertex.position[i]);
                        }
                        out.vertices.push_back(vertex);
                    }
                    // Chooses the diagonal that splits the quad: corners 0 and 2 by default, 1 and
                    // 3 when the first pair is more occluded. Codes 3, 1, 0, 1 give 3 > 2 and
                    // flip; a tie keeps the default. Both index lists go round the corners in the
                    // same direction, so the facing is unchanged.
                    const bool flip = codes[0] + codes[2] > codes[1] + codes[3];
                    const std::array<std::uint32_t, 6> quad =
                        flip ? std::array<std::uint32_t, 6>{1, 2, 3, 1, 3, 0}
                             : std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3};
                    for (const std::uint32_t i : quad)
                        out.indices.push_back(base + i);
                }
            }
    return out;
}

// Sizes are compared first because the loop indexes both meshes by the same i. The first differing
// vertex ends the helper, and its face is taken from the expected mesh.
void expect_same_mesh(const ChunkMesh& got, const ChunkMesh& want) {
    ASSERT_EQ(got.vertices.size(), want.vertices.size());
    for (std::size_t i = 0; i < got.vertices.size(); ++i)
        ASSERT_EQ(std::memcmp(&got.vertices[i], &want.vertices[i], sizeof(ChunkVertex)), 0)
            << "vertex " << i << " of face " << int{want.vertices[i].color1[0]};
    ASSERT_EQ(got.indices, want.indices);
    EXPECT_EQ(got.bounds_min, want.bounds_min);
    EXPECT_EQ(got.bounds_max, want.bounds_max);
}

// Edits at chunk borders, at the map's edge, its top and bottom rows, and a
// collapse, re-meshed into one reused mesh as the live match does: every
// touched chunk and its neighbours equal the cell-by-cell mesh.
TEST(ChunkMesher, ReMeshedChunksAfterEditsMatchTheCellByCellMesh) {
    auto loaded = VxlMap::load(quarrion::testing::generated_map_vxl());
    ASSERT_TRUE(loaded.map);
    VxlMap& map = *loaded.map;
    const VxlColor built{90, 140, 30, 255};
    struct Cell {
        std::uint32_t x, y, z;
    };
    std::vector<Cell> touched;
    // Records each cell so that the chunks around it are re-meshed later. The assertion leaves
    // only the lambda, not the test.
    const auto build = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        ASSERT_TRUE(map.set_voxel(x, y, z, built));
        touched.push_back({x, y, z});
    };
    // The result is ignored because the shaft may run through cells that are already air; such a
    // cell is still recorded, which merely adds chunks to compare.
    const auto dig = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        (void)map.clear_voxel(x, y, z);
        touched.push_back({x, y, z});
    };
    for (std::uint32_t z = 20; z < 30; ++z) {
        build(15, 40, z);  // both sides of an x border
        build(16, 40, z);
        // These two columns touch only diagonally, in chunks (2, 2) and (3, 3), so corner
        // occlusion has to look across both borders at once.
        build(47, 47, z);  // a corner of four chunks
        build(48, 48, z);
    }
    build(200, 200, 0);  // the top row
    build(0, 100, 50);   // the map's edge
    build(511, 511, 60);
    for (std::uint32_t z = 200; z <= vxl_map_limits::deepest_editable_z; ++z)
        dig(31, 32, z);  // a shaft down to the bottom row at a border
    dig(300, 300, map.surface_z(300, 300));
    // A hanging pillar with an arm over the next chunk falls when the block
    // under it goes.
    for (std::uint32_t z = 5; z <= 16; ++z) {
        // The pillar's cells must start as air; building over existing ground would tie the pillar
        // to the terrain and it might not fall.
        ASSERT_FALSE(map.solid(79, 80, z));
        build(79, 80, z);
    }
    // Column 79 is the last of chunk 4 and 80 the first of chunk 5, so the collapse changes chunks
    // on both sides of a border.
    for (const std::uint32_t x : {80u, 81u}) {
        ASSERT_FALSE(map.solid(x, 80, 5));
        build(x, 80, 5);
    }
    dig(79, 80, 16);
    const VoxelCell removed{79, 80, 16};
    // The call takes the fallen voxels out of the map and returns them. They are added to the
    // touched cells because the chunks they leave need re-meshing as well.
    const auto fallen = collapse_unsupported_components(map, {&removed, 1}, 1'000'000);
    ASSERT_FALSE(fallen.empty());
    for (const auto& group : fallen)
        for (const FallingVoxel& voxel : group)
            touched.push_back({voxel.x, voxel.y, voxel.z});

    // Takes the 3 by 3 chunks around each touched cell, since an edit at a border changes the
    // faces and occlusion of the chunk next door. Each key is kept once, in the order first met.
    std::vector<ChunkKey> keys;
    for (const Cell& c : touched)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // Signed, so that chunk 0 with dx = -1 gives -1 and is skipped instead of wrapping
                // to a huge key. The upper limit of 32 is 512 / 16.
                const std::int64_t kx = std::int64_t{c.x} / 16 + dx;
                const std::int64_t ky = std::int64_t{c.y} / 16 + dy;
                if (kx < 0 || ky < 0 || kx >= 32 || ky >= 32) continue;
                const ChunkKey key{static_cast<std::uint32_t>(kx), static_cast<std::uint32_t>(ky)};
                if (std::find(keys.begin(), keys.end(), key) == keys.end()) keys.push_back(key);
            }
    for (const bool legacy : {false, true}) {
        ChunkMesherConfig config;
        config.legacy_lighting = legacy;
        // An unusual base colour makes the bottom row's top faces, which the shaft uncovers, easy
        // to tell from map colours.
        config.base_color = {1, 2, 3, 255};
        const ChunkMesher mesher(config);
        // Kept across all keys of one lighting mode, so each comparison also covers what the
        // previous chunk left in the mesh.
        ChunkMesh reused;
        for (const ChunkKey key : keys) {
            // Failures inside expect_same_mesh point at the helper's own lines; the trace adds
            // which chunk and lighting mode were being compared.
            SCOPED_TRACE(::testing::Message()
                         << "chunk " << key.x << "," << key.y << (legacy ? " legacy" : ""));
            mesher.mesh_into(map, key, reused);
            expect_same_mesh(reused, cell_by_cell_mesh(map, key, config));
        }
    }
}

}  // namespace
}  // namespace quarrion::world
