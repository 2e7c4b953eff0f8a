#pragma once
// Axis-aligned cubes appended to a mesh, for the terrain effects' bodies,
// chips, debris and blobs, and the two block placement preview meshes.
#include <array>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// Which of the six faces (voxel_face order) to emit.
using CubeFaces = std::array<bool, 6>;
inline constexpr CubeFaces all_cube_faces = {true, true, true, true, true, true};

// A box from origin to origin + size on each axis, its faces in voxel_face
// order, four vertices and six indices per face. The vertices carry the
// colour's red, green and blue (never its shade byte), the face number and a
// texcoord1 of 1.
void add_box(ChunkMesh& mesh, std::array<float, 3> origin, std::array<float, 3> size,
             VxlColor color, const CubeFaces& faces);
void add_cube(ChunkMesh& mesh, std::array<float, 3> origin, float size, VxlColor color,
              const CubeFaces& faces);

// The unit cube of the placement preview: 24 vertices, bounds (0, 0, 0)-(1, 1, 1).
ChunkMesh placement_preview_cube(VxlColor color);
// Its wire frame: twelve bars 0.04 thick along the edges, bounds -0.02..1.02.
ChunkMesh placement_preview_wire_cube(VxlColor color);

}  // namespace quarrion::world
