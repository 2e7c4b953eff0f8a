/*
 * Builds box geometry for the placement previews. add_box does the work, appending the chosen
 * faces to a mesh and widening its bounds; add_cube and both preview builders go through it, so
 * boxes can be gathered in one mesh.
 */
#include "world/effects/cube_mesh.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace quarrion::world {

void add_box(ChunkMesh& mesh, std::array<float, 3> origin, std::array<float, 3> size,
             VxlColor color, const CubeFaces& faces) {
    for (std::size_t face = 0; face < 6; ++face) {
        if (!faces[face]) continue;
        // Taken before the face's corners are added, so the indices below point at this face even
        // when the mesh already holds others.
        const std::uint64_t n = mesh.vertices.size();
        for (const auto& corner : voxel_face::corners[face]) {
            ChunkVertex v;
            for (std::size_t axis = 0; axis < 3; ++axis) {
                v.position[axis] = static_cast<float>(corner[axis]) * size[axis] + origin[axis];
                mesh.bounds_min[axis] = std::min(mesh.bounds_min[axis], v.position[axis]);
                mesh.bounds_max[axis] = std::max(mesh.bounds_max[axis], v.position[axis]);
            }
            v.color0 = {color.r, color.g, color.b, 0};
            v.color1 = {static_cast<std::uint8_t>(face), 0, 0, 0};
            v.texcoord1 = 1.0f;
            mesh.vertices.push_back(v);
        }
        // Two triangles share the diagonal from corner 0 to corner 2.
        for (const std::uint64_t offset : {0, 1, 2, 0, 2, 3})
            mesh.indices.push_back(static_cast<std::uint32_t>(n + offset));
    }
}

void add_cube(ChunkMesh& mesh, std::array<float, 3> origin, float size, VxlColor color,
              const CubeFaces& faces) {
    add_box(mesh, origin, {size, size, size}, color, faces);
}

ChunkMesh placement_preview_cube(VxlColor color) {
    ChunkMesh mesh;
    add_cube(mesh, {0.0f, 0.0f, 0.0f}, 1.0f, color, all_cube_faces);
    return mesh;
}

// Draws the cube's twelve edges as thin boxes, four along each axis.
ChunkMesh placement_preview_wire_cube(VxlColor color) {
    constexpr float thickness = 0.04f;
    // Half the thickness, so each bar is centred on its edge; the length of 1.04 runs from -0.02
    // to 1.02 and fills the corners.
    constexpr float start = -0.02f;
    constexpr float length = 1.04f;
    ChunkMesh mesh;
    // Twelve bars of six faces, with 4 vertices and 6 indices per face, give 288 and 432.
    mesh.vertices.reserve(288);
    mesh.indices.reserve(432);
    for (const float a : {-0.02f, 0.98f})
        for (const float b : {-0.02f, 0.98f}) {
            add_box(mesh, {start, a, b}, {length, thickness, thickness}, color, all_cube_faces);
            add_box(mesh, {a, start, b}, {thickness, length, thickness}, color, all_cube_faces);
            add_box(mesh, {a, b, start}, {thickness, thickness, length}, color, all_cube_faces);
        }
    return mesh;
}

}  // namespace quarrion::world
