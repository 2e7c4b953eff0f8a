#pragma once
// Bounds of the falling bodies the terrain effects build from a server's
// collapse, and where their meshes are built.
#include <cstddef>

namespace quarrion::world::terrain_effects_limits {

// Voxels one falling body keeps, in its component's order; the rest of the
// component breaks up into debris where it stood. A 112 x 112 x 10 slab is
// one body; a body's mesh holds at most four faces a voxel.
inline constexpr std::size_t max_body_voxels = 131'072;
// Bodies up to this size are meshed at once on the owner's thread; larger
// ones on the mesh worker, and are drawn once their mesh is there.
inline constexpr std::size_t immediate_mesh_voxels = 4'096;
// Voxels the mesh worker meshes between two looks at its cancel flag.
inline constexpr std::size_t mesh_cancel_check_voxels = 4'096;

}  // namespace quarrion::world::terrain_effects_limits
