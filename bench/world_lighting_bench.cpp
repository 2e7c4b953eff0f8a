// Figures of the map lighting on the generated 512 x 512 map: the emissive
// volume build (neon colours on 2 % of the surface voxels and 2,048 static
// lights) beside a copy of 4 bytes per solid voxel; the light field's index
// rebuild and 1,000,000 samples beside a copy of the index bytes; the skylight
// rebuild and the minimap build beside copies of their 256 KiB and 1 MiB; and
// a full mesh of the 1,024 chunks with 2,048 static lights and without.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench/best_of.h"
#include "tests/support/generated_map.h"
#include "world/lighting/emissive_set.h"
#include "world/lighting/emissive_volume.h"
#include "world/lighting/minimap_overview.h"
#include "world/lighting/skylight_map.h"
#include "world/lighting/static_light_field.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion::world;
using quarrion::bench::best_of;

// Keeps a copy from being optimised away.
volatile std::uint8_t sink = 0;

// The yardstick for the figures below: the best time of a plain memcpy of the given size. Filling
// both vectors beforehand keeps allocation and first-touch page faults out of the timing.
double copy_seconds(std::size_t bytes, int runs) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes);
    return best_of(runs, [&] {
        std::memcpy(to.data(), from.data(), bytes);
        // Reads one copied byte into a volatile, which makes the result of the copy observable.
        // bytes must be above 0 for the index to be valid.
        sink = to[bytes / 2];
    });
}

}  // namespace

int main() {
    std::optional<VxlMap> loaded = VxlMap::load(quarrion::testing::generated_map_vxl()).map;
    if (!loaded) {
        std::printf("generated map failed to load\n");
        return 1;
    }
    VxlMap& map = *loaded;
    // One generator with a fixed seed feeds the colours, lights and sample points in turn. Adding
    // or removing a draw changes everything generated after it, and so the figures.
    std::mt19937 rng(11);

    // Neon colours of the TokyoNeon palette on 2 % of the surface voxels.
    const EmissivePalette neon = emissive_palette_for("TokyoNeon");
    std::size_t glowing = 0;
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            // Keeps one column in 50, about 5,200 of the 262,144.
            if (rng() % 50 != 0) continue;
            const std::uint16_t z = map.surface_z(x, y);
            if (z >= 240) continue;
            const EmissiveSwatch& s = neon.swatches[rng() % neon.swatches.size()];
            map.recolor_voxel(x, y, z, {s.color[0], s.color[1], s.color[2], 0x7F});
            ++glowing;
        }
    }
    StaticLightField lights;
    // Loops on the number of lights held, not on attempts, so columns rejected below are simply
    // drawn again until the field is full.
    while (lights.lights().size() < StaticLightField::max_lights) {
        const std::uint32_t x = rng() % 512, y = rng() % 512;
        const std::uint16_t z = map.surface_z(x, y);
        // The light goes one cell above the surface, at z - 1, since z grows downwards. With z at
        // 0 the unsigned subtraction would wrap.
        if (z == 0 || z >= 240) continue;
        lights.add({x,
                    y,
                    z - 1u,
                    {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()), 200, 0},
                    static_cast<float>(3 + rng() % 3)});
    }
    std::printf("map: %llu solid voxels, %zu neon surface voxels, %zu static lights\n",
                static_cast<unsigned long long>(map.solid_voxels()), glowing,
                lights.lights().size());

    EmissiveVolume volume;
    // Must follow the recolouring and the placing of lights, since both are inputs to the build.
    const double volume_s = best_of(3, [&] { volume.build(map, neon, lights); });
    const double volume_copy_s = copy_seconds(static_cast<std::size_t>(map.solid_voxels()) * 4, 3);
    std::printf(
        "emissive volume build:  %9.2f ms, %zu sources (copy of 4 B per solid voxel %.2f ms, "
        "%.1fx, aim 10x)\n",
        volume_s * 1e3, volume.source_count(), volume_copy_s * 1e3, volume_s / volume_copy_s);

    // Short enough that it gets 20 runs where the longer builds get 3 to 5.
    const double rebuild_s = best_of(20, [&] { lights.rebuild_buckets(); });
    // Two bytes per light, so 4,096 bytes for 2,048 lights.
    const double index_copy_s = copy_seconds(lights.lights().size() * sizeof(std::uint16_t), 20);
    std::vector<std::array<float, 3>> points(1'000'000);
    // The points are made before the clock starts, so the timing covers lookups only. Each lies in
    // the middle of a column at its surface height, capped at 239: a surface at 245 is sampled at
    // 239.
    for (auto& p : points) {
        const std::uint32_t x = rng() % 512, y = rng() % 512;
        p = {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
             static_cast<float>(std::min<std::uint16_t>(map.surface_z(x, y), 239))};
    }
    float lit = 0.0f;
    const double samples_s = best_of(3, [&] {
        // Reset in every run so that the printed sum belongs to one pass. Printing it also keeps
        // the lookups from being dropped as unused.
        lit = 0.0f;
        for (const auto& p : points)
            lit += lights.sample(p[0], p[1], p[2])[0];
    });
    std::printf(
        "light index rebuild:    %9.3f ms at 2,048 lights (copy of the index bytes %.4f ms)\n",
        rebuild_s * 1e3, index_copy_s * 1e3);
    // The same product serves for both numbers: over a million samples, 0.05 s is 50 ms in total
    // and 50 ns each.
    std::printf("1,000,000 light samples:%9.2f ms, %.1f ns each (sum %.0f)\n", samples_s * 1e3,
                samples_s * 1e3, lit);

    SkylightMap sky;
    const double sky_s = best_of(5, [&] { sky.rebuild(map); });
    // One byte for each of the 512 x 512 columns; the minimap's copy below uses four.
    const double sky_copy_s = copy_seconds(256 * 1024, 5);
    std::vector<std::uint8_t> minimap;
    const double minimap_s = best_of(5, [&] { minimap = build_minimap_overview_rgba(map); });
    const double minimap_copy_s = copy_seconds(1024 * 1024, 5);
    std::printf("skylight rebuild:       %9.2f ms (copy of 256 KiB %.3f ms)\n", sky_s * 1e3,
                sky_copy_s * 1e3);
    std::printf("minimap build:          %9.2f ms (copy of 1 MiB %.3f ms)\n", minimap_s * 1e3,
                minimap_copy_s * 1e3);

    // Meshes every chunk in row order on one thread and returns the best of three passes. The quad
    // count comes back through the reference, at four vertices a quad.
    const auto mesh_all = [&](const ChunkMesher& mesher, std::size_t& quads) {
        const std::uint32_t n = mesher.chunks_per_axis();
        return best_of(3, [&] {
            quads = 0;
            for (std::uint32_t i = 0; i < n * n; ++i)
                quads += mesher.mesh(map, {i % n, i / n}).vertices.size() / 4;
        });
    };
    ChunkMesherConfig plain;
    plain.emissive_palette = neon;
    // Copied from the plain configuration so that the static lights are the only difference
    // between the two timings. It holds a pointer to lights, which must outlive the mesher.
    ChunkMesherConfig with_lights = plain;
    with_lights.static_lights = &lights;
    std::size_t plain_quads = 0, lit_quads = 0;
    const double plain_s = mesh_all(ChunkMesher(plain), plain_quads);
    const double lit_s = mesh_all(ChunkMesher(with_lights), lit_quads);
    std::printf(
        "mesh 1,024 chunks:      %9.2f ms without lights, %.2f ms with 2,048 (%.2fx), %zu "
        "quads\n",
        plain_s * 1e3, lit_s * 1e3, lit_s / plain_s, lit_quads);
    // Here the exit status is a check: adding lights must leave the number of quads unchanged, or
    // the two mesh times would not cover the same geometry.
    return plain_quads == lit_quads ? 0 : 1;
}
