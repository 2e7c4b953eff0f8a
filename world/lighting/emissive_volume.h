#pragma once
// A coarse light map of the whole map, 128 x 128 x 60 cells of 4 x 4 x 4
// voxels, holding the light that reaches each cell from glowing voxels and
// static lights. Built once per loaded map on the derived-world thread,
// uploaded as one 3D texture, and sampled for every model the renderer draws.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "world/lighting/emissive_palette.h"
#include "world/lighting/static_light_field.h"

namespace quarrion::world {

class VxlMap;

// The light a model receives: from static lights, then from the volume.
struct ModelLightSample {
    LightRgb static_rgb{};
    LightRgb emissive_rgb{};
};

// No lock: build changes only this volume and needs the map, palette and
// lights left unchanged while it runs; the samplers change nothing.
class EmissiveVolume {
public:
    static constexpr std::uint32_t width = 128;    // cells along x
    static constexpr std::uint32_t length = 128;   // cells along y
    static constexpr std::uint32_t depth = 60;     // cells along z
    static constexpr std::uint32_t cell_edge = 4;  // voxels per cell edge
    static constexpr std::size_t cell_count = std::size_t{width} * length * depth;

    EmissiveVolume();  // every cell byte 0, no sources

    void clear();
    // Recomputes every cell. An empty palette and no lights leave it all zero
    // (alpha included); after a build with sources every alpha byte is 255.
    // Lights outside the map are skipped.
    void build(const VxlMap& map, const EmissivePalette& palette, const StaticLightField& lights);

    // The nearest cell's light; zero for a point that is not finite.
    LightRgb sample(float x, float y, float z) const;
    // Trilinear light between cell centres, clamped to the edge cells; zero
    // without sources or cells, and for a point that is not finite.
    LightRgb sample_filtered(float x, float y, float z) const;

    // RGBA8 per cell, cell (cx, cy, cz) at ((cz * 128 + cy) * 128 + cx) * 4.
    std::span<const std::uint8_t> cells() const { return cells_; }
    // Cells that held at least one glowing voxel or light at the last build.
    std::size_t source_count() const { return source_count_; }

private:
    std::vector<std::uint8_t> cells_;
    std::size_t source_count_ = 0;
};

// Static light at the position when `lights` holds any, the volume's filtered
// light when it has sources; zeros for a position that is not finite. Either
// pointer may be null.
ModelLightSample sample_model_light(const StaticLightField* lights, const EmissiveVolume* volume,
                                    std::array<float, 3> position);
// static_rgb * static_gain + emissive_rgb * emissive_gain, not clamped; a gain
// that is negative or not finite counts as 0.
LightRgb model_light_rgb(const ModelLightSample& sample, float static_gain, float emissive_gain);

}  // namespace quarrion::world
