#pragma once
// The static point lights of a map: light blocks, entity lights and the glow
// of fire and goo patches. The chunk mesher, the emissive volume build and the
// model lighting sample it; the re-meshing step asks which chunks a light
// reaches.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// Red, green and blue light, each nominally 0..1.
using LightRgb = std::array<float, 3>;

// One light at one voxel cell; its centre is the cell's centre.
struct StaticLight {
    std::uint32_t x = 0;  // 0..511
    std::uint32_t y = 0;  // 0..511
    std::uint32_t z = 0;  // 0..239, 0 the top of the map
    VxlColor color;       // the fourth byte is kept but never read
    float radius = 0.0f;  // reach in voxels, above zero

    friend bool operator==(const StaticLight&, const StaticLight&) = default;
};

// The single most influential light at a point; the other fields mean nothing
// while `found` is false.
struct StrongestStaticLight {
    float red = 0.0f;  // colour / 255
    float green = 0.0f;
    float blue = 0.0f;
    float weight = 0.0f;  // 1 - d^2 / r^2, 0..1
    std::array<float, 3> center{};
    bool found = false;
};

// One chunk column of the chunk grid, as the re-meshing step counts them.
struct StaticLightChunk {
    std::int32_t x = 0;
    std::int32_t y = 0;

    friend bool operator==(const StaticLightChunk&, const StaticLightChunk&) = default;
};

// At most 2,048 lights, one per cell, in insertion order (a light's index is
// its place in the list). A 64 x 64 grid of buckets, one per 8 x 8 columns,
// keeps each query to the lights near the point. No lock: the owner changes
// and reads it on one thread; a background reader needs it left unchanged.
class StaticLightField {
public:
    static constexpr std::size_t max_lights = 2048;
    static constexpr std::uint32_t grid_side = 64;      // buckets per axis
    static constexpr std::uint32_t bucket_columns = 8;  // map columns per bucket edge

    // Inserts a light, or replaces colour and radius of the light at the same
    // cell in place. Refused while 2,048 lights are held (updates included),
    // for a radius that is not a finite number above zero and for a cell
    // outside the map, so every held light has a cell inside the map.
    bool add(StaticLight light);
    // Removes the light at the cell, keeping the order of the others.
    bool remove_at(std::uint32_t x, std::uint32_t y, std::uint32_t z);
    // No lights, no bucket lists, radius 0.
    void clear();
    // Refiles every light and recomputes max_radius; add and remove_at call it.
    void rebuild_buckets();

    // Summed light at a point in voxel units, each channel clamped to 0..1;
    // zero for a point that is not finite.
    LightRgb sample(float x, float y, float z) const;
    // The light of greatest weight at the point; among equal weights the one
    // added last. `found` false for a point that is not finite.
    StrongestStaticLight strongest(float x, float y, float z) const;
    bool has_light_at(std::uint32_t x, std::uint32_t y, std::uint32_t z) const;
    // The chunk columns a light can reach (one more on each side), rows outer;
    // empty for chunk size 0 or a radius that is not a finite number above
    // zero. The radius counts at most 512. Uses nothing of this field's state.
    std::vector<StaticLightChunk> affected_chunks(const StaticLight& light,
                                                  std::uint32_t chunk_size) const;

    const std::vector<StaticLight>& lights() const { return lights_; }
    // Empty, or grid_side * grid_side lists of ascending light indexes.
    const std::vector<std::vector<std::uint16_t>>& buckets() const { return buckets_; }
    float max_radius() const { return max_radius_; }

private:
    struct Window {
        std::uint32_t first_column = 0, last_column = 0, first_row = 0, last_row = 0;
    };
    Window window(float x, float y) const;
    // Calls visit(index, light, d^2, r^2) for each light of the point's window
    // that reaches it, in window order; none for an empty field or a point
    // that is not finite.
    template <typename Visit>
    void for_each_reaching(float x, float y, float z, Visit&& visit) const;

    std::vector<StaticLight> lights_;
    std::vector<std::vector<std::uint16_t>> buckets_;
    float max_radius_ = 0.0f;
};

}  // namespace quarrion::world
