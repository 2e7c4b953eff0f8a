#pragma once
#include <array>
#include <cstdint>

#include "world/lighting/emissive_palette.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

class StaticLightField;
class VxlMap;

struct ChunkMesherConfig {
    std::uint32_t chunk_size = 16;  // columns per chunk edge; 0 counts as 16
    // Colour of the top faces of the bottom row (the sea floor of the map).
    VxlColor base_color{18, 67, 94, 255};
    // Glowing voxels, by swatch and by the shaped emitters of its map; empty:
    // nothing glows.
    EmissivePalette emissive_palette;
    // The session's static lights, sampled at every visible face; a light's
    // own cell glows in its colour. May be null (models always leave it so);
    // the field must not change while a mesh is made.
    const StaticLightField* static_lights = nullptr;
    // Compatibility shading: face and occlusion shades are baked into color0.
    bool legacy_lighting = false;
    // Face shades by face number (-x, +x, -y, +y, top, bottom), then the
    // occlusion shades for 0, 1, 2 and 3 solid cells around a corner.
    std::array<float, 10> shading{0.85f, 0.85f, 0.75f, 0.75f, 1.0f, 0.6f, 1.0f, 0.8f, 0.65f, 0.5f};
};

// Meshes terrain chunks: one quad per solid face whose neighbour is air. Faces
// toward the outside of the map in x and y and the underside of the bottom row
// are never drawn. Stateless after construction, so mesh() may run on several
// threads at once over one map that nobody edits meanwhile.
class ChunkMesher {
public:
    explicit ChunkMesher(ChunkMesherConfig config = {});

    std::uint32_t chunks_per_axis() const { return chunks_per_axis_; }
    std::uint32_t chunk_size() const { return chunk_size_; }
    const ChunkMesherConfig& config() const { return config_; }

    // The mesh of one chunk column (all depths); empty for a key off the grid.
    ChunkMesh mesh(const VxlMap& map, ChunkKey key) const;
    // The same mesh written over `out`, whose lists keep their capacity: a
    // caller that meshes chunk after chunk into one ChunkMesh stops allocating
    // once its lists have grown to the largest chunk.
    void mesh_into(const VxlMap& map, ChunkKey key, ChunkMesh& out) const;

private:
    ChunkMesherConfig config_;
    std::uint32_t chunk_size_ = 16;
    std::uint32_t chunks_per_axis_ = 32;
};

}  // namespace quarrion::world
