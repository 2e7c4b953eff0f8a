#pragma once
// Small value types shared by the map, the meshers, the rays and the collapse.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarrion::world {

// Red, green, blue and a shade byte, in that order (the order of a packed
// 0xAARRGGBB colour read from most to least significant byte is a, r, g, b).
struct VxlColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    friend bool operator==(const VxlColor&, const VxlColor&) = default;
};
static_assert(sizeof(VxlColor) == 4);

// Three doubles in cell units; z grows downwards (z 0 is the top of the map).
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;

    friend bool operator==(const Vec3&, const Vec3&) = default;
};

// A position as the wire carries it (three floats) in cell units.
constexpr Vec3 vec3(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

// One map cell.
struct VoxelCell {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;

    friend bool operator==(const VoxelCell&, const VoxelCell&) = default;
};

// One 16 x 16 column chunk on the 32 x 32 chunk grid: chunk (x, y) covers map
// columns 16x..16x+15 and 16y..16y+15. Meshes of models and effects carry (0, 0).
struct ChunkKey {
    std::uint32_t x = 0;
    std::uint32_t y = 0;

    friend bool operator==(const ChunkKey&, const ChunkKey&) = default;
};

// Hash for unordered containers of chunk keys (remesh queues, light buckets).
struct ChunkKeyHash {
    std::size_t operator()(ChunkKey key) const noexcept {
        return (static_cast<std::size_t>(key.y) << 32) ^ key.x;
    }
};

// One voxel of a falling component, already taken out of the map. Cells are
// unsigned like VoxelCell; every value lies in 0..511 (x, y) and 0..238 (z), so
// callers that prefer signed arithmetic may convert without loss.
struct FallingVoxel {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;  // the stored shade byte; effects do not read it

    friend bool operator==(const FallingVoxel&, const FallingVoxel&) = default;
};

// One cell of a prefab, relative to its anchor; also used for sizes and anchors.
struct PrefabPlacementCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;

    friend bool operator==(const PrefabPlacementCell&, const PrefabPlacementCell&) = default;
};

// One voxel that a prefab placement writes: the cell, then red, green, blue and
// one further byte (a VxlColor has exactly that layout).
struct PrefabPlacementVoxel {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    VxlColor color;

    friend bool operator==(const PrefabPlacementVoxel&, const PrefabPlacementVoxel&) = default;
};

// Face numbers used by every mesher of the world code (terrain chunks, models,
// effects) and by entity placement: the faces come in opposite pairs, so a face
// and its opposite differ by one (face / 2 is the axis), not by three.
//   0 -x, 1 +x, 2 -y, 3 +y, 4 -z (top, z grows downwards), 5 +z (bottom).
namespace voxel_face {
inline constexpr std::uint8_t neg_x = 0;
inline constexpr std::uint8_t pos_x = 1;
inline constexpr std::uint8_t neg_y = 2;
inline constexpr std::uint8_t pos_y = 3;
inline constexpr std::uint8_t top = 4;
inline constexpr std::uint8_t bottom = 5;
inline constexpr std::array<std::array<std::int32_t, 3>, 6> normals = {
    {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
// The four corners of each face of the unit cube, in the winding every world
// mesher emits them.
inline constexpr std::array<std::array<std::array<std::int32_t, 3>, 4>, 6> corners = {{
    {{{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {{{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}}},
    {{{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
    {{{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}},
    {{{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {{{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}}},
}};
}  // namespace voxel_face

// One mesh vertex, bound as is by the world renderer (44 bytes).
//   position   map cell units (terrain: absolute map coordinates)
//   color0     red, green, blue of the face, then the voxel's shade byte
//   color1     face number 0..5, ambient-occlusion code 0..3 (number of solid
//              cells around the corner, 3 when both sides are solid), lighting
//              code 0..3 (0 plain, 1 legacy lighting baked into color0,
//              2 emissive: a glowing voxel or a static light's own cell),
//              emissive intensity 0..255 (0 unless emissive)
//   color2     emissive faces: the light colour red, green, blue, then the
//              intensity (255 for a light's cell). Other terrain faces: the
//              static light reaching the face centre, red, green, blue as
//              round(255 * light), then 0; all zero without static lights
//   texcoord0  face shade, occlusion shade, their product, 0
//   texcoord1  occlusion shade in 0..1
// Effect and preview meshes leave everything but position, color0, the face
// byte and texcoord1 (1.0) at zero.
struct ChunkVertex {
    std::array<float, 3> position{};
    std::array<std::uint8_t, 4> color0{};
    std::array<std::uint8_t, 4> color1{};
    std::array<std::uint8_t, 4> color2{};
    std::array<float, 4> texcoord0{};
    float texcoord1 = 0.0f;
};
static_assert(sizeof(ChunkVertex) == 44, "the world vertex layout is 44 bytes");

// A terrain chunk's or a model's mesh. An empty mesh has inverted bounds
// (+FLT_MAX minimum, -FLT_MAX maximum); the bounds are valid only with vertices.
struct ChunkMesh {
    ChunkKey key;
    std::vector<ChunkVertex> vertices;
    std::vector<std::uint32_t> indices;  // three per triangle
    std::array<float, 3> bounds_min{std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::max(),
                                    std::numeric_limits<float>::max()};
    std::array<float, 3> bounds_max{std::numeric_limits<float>::lowest(),
                                    std::numeric_limits<float>::lowest(),
                                    std::numeric_limits<float>::lowest()};
};

}  // namespace quarrion::world
