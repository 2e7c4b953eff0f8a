// Figures of the voxel map on a generated 512 x 512 map with terrain, slopes,
// overhanging slabs, towers and sea: VXL load beside zlib inflate of the same
// bytes, a full mesh of the 1,024 chunks (one thread and all threads), random
// voxel rays and the collapse of a 20,000-voxel structure.
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "bench/best_of.h"
#include "core/usable_cpus.h"
#include "tests/support/generated_map.h"
#include "world/map/chunk_mesher.h"
#include "world/map/voxel_collapse.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion::world;
using quarrion::bench::best_of;
using quarrion::bench::Clock;
using quarrion::bench::seconds_since;

}  // namespace

int main() {
    const std::vector<std::uint8_t> vxl = quarrion::testing::generated_map_vxl();
    // Goes in as the worst-case capacity; compress2 replaces it with the real length, which the
    // resize then applies.
    uLongf compressed_size = compressBound(static_cast<uLong>(vxl.size()));
    std::vector<std::uint8_t> compressed(compressed_size);
    compress2(compressed.data(), &compressed_size, vxl.data(), static_cast<uLong>(vxl.size()), 6);
    compressed.resize(compressed_size);

    // Allocated once, so the inflate figure that the map load is measured against contains no
    // allocation of its output.
    std::vector<std::uint8_t> inflated(vxl.size());
    const double inflate_s = best_of(5, [&] {
        // uncompress reads n as the capacity and overwrites it with the length produced, so it is
        // set anew in each run.
        uLongf n = static_cast<uLongf>(inflated.size());
        uncompress(inflated.data(), &n, compressed.data(), static_cast<uLong>(compressed.size()));
    });
    std::optional<VxlMap> map;
    // Only the map is kept from the load result, which is why the failure path loads again to get
    // the error text.
    const double load_s = best_of(5, [&] { map = VxlMap::load(vxl).map; });
    if (!map) {
        std::printf("generated map failed to load: %s\n", VxlMap::load(vxl).error.c_str());
        return 1;
    }
    std::printf(
        "map: %zu VXL bytes (%zu compressed), %llu solid voxels, %u occupied chunks, %.1f MiB in "
        "memory\n",
        vxl.size(), compressed.size(), static_cast<unsigned long long>(map->solid_voxels()),
        map->occupied_chunks(), static_cast<double>(map->memory_bytes()) / (1 << 20));
    std::printf("zlib inflate:           %8.2f ms\n", inflate_s * 1e3);
    std::printf("VxlMap::load:           %8.2f ms  (%.2fx inflate)\n", load_s * 1e3,
                load_s / inflate_s);
    const double save_s = best_of(3, [&] { (void)map->save(); });
    std::printf("VxlMap::save:           %8.2f ms\n", save_s * 1e3);

    const ChunkMesher mesher;
    const std::uint32_t n = mesher.chunks_per_axis();
    std::size_t quads = 0;
    const double mesh_one_s = best_of(3, [&] {
        quads = 0;
        // Chunk i sits at column i % n and row i / n; with 32 chunks per axis, i = 70 is chunk (6,
        // 2).
        for (std::uint32_t i = 0; i < n * n; ++i)
            quads += mesher.mesh(*map, {i % n, i / n}).vertices.size() / 4;
    });
    const unsigned threads = quarrion::core::usable_cpu_count();
    // Starting and joining the threads is part of the measured time. All of them share the one map
    // and mesher, so nothing may modify either meanwhile.
    const double mesh_all_s = best_of(3, [&] {
        // Declared inside the run so that each repetition starts again at chunk 0.
        std::atomic<std::uint32_t> next{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                // The atomic increment hands each index to exactly one thread, which balances
                // chunks of uneven cost. Every thread stops at its first index past the end, so 4
                // threads leave the counter at 1,028 for 1,024 chunks.
                for (std::uint32_t i = next++; i < n * n; i = next++)
                    (void)mesher.mesh(*map, {i % n, i / n});
            });
        }
        // The threads hold references to next and to the map, so they must finish before this
        // scope ends. Destroying a thread that is still joinable would also terminate the program.
        for (std::thread& t : pool)
            t.join();
    });
    std::printf("mesh 1,024 chunks:      %8.2f ms one thread (%zu quads), %.2f ms on %u threads\n",
                mesh_one_s * 1e3, quads, mesh_all_s * 1e3, threads);

    std::mt19937 rng(7);
    // Origins cover the whole map horizontally and the upper 200 levels. Directions come from a
    // cube and are not normalised here.
    std::uniform_real_distribution<float> pos(0.0f, 512.0f), depth(0.0f, 200.0f), dir(-1.0f, 1.0f);
    struct Ray {
        std::array<float, 3> origin, direction;
    };
    std::vector<Ray> rays(10'000);
    for (Ray& r : rays)
        r = {{pos(rng), pos(rng), depth(rng)}, {dir(rng), dir(rng), dir(rng)}};
    std::size_t hits = 0;
    const double rays_s = best_of(5, [&] {
        // Cleared per run so the printed count is for one pass of 10,000 rays; adding up the hits
        // also keeps the traces in use.
        hits = 0;
        for (const Ray& r : rays)
            hits += trace_first_solid(*map, r.origin, r.direction, 256.0f).has_value();
    });
    std::printf("10,000 rays (reach 256): %7.2f ms, %.3f us per ray, %zu hits\n", rays_s * 1e3,
                rays_s * 1e6 / static_cast<double>(rays.size()), hits);

    // A 50 x 40 x 10 block (20,000 voxels) held above the ground by one 2 x 2
    // pillar; a tunnel carved through the pillar drops the whole block.
    VxlMap world = *map;
    // z grows downwards, so the block's top row at 20 is high above the terrain. The block covers
    // x 200 to 249, y 200 to 239 and z 20 to 29, and px, py put the pillar under its middle.
    const std::uint32_t bx = 200, by = 200, top = 20;
    const std::uint32_t px = bx + 24, py = by + 19;
    // The smallest z is the highest of the four surfaces. This has to be read before the block is
    // placed, because afterwards surface_z would find the block itself.
    const std::uint32_t ground =
        std::min({world.surface_z(px, py), world.surface_z(px + 1, py), world.surface_z(px, py + 1),
                  world.surface_z(px + 1, py + 1)});
    for (std::uint32_t x = bx; x < bx + 50; ++x)
        for (std::uint32_t y = by; y < by + 40; ++y)
            for (std::uint32_t z = top; z < top + 10; ++z)
                world.set_voxel(x, y, z, {200, 200, 200, 1});
    std::vector<VoxelCell> tunnel;
    // The pillar runs from just under the block to one level below that surface, so it is anchored
    // in the ground, and stops at 238 at the latest.
    for (std::uint32_t z = top + 10; z <= ground + 1 && z < 239; ++z) {
        for (std::uint32_t dx = 0; dx < 2; ++dx) {
            for (std::uint32_t dy = 0; dy < 2; ++dy) {
                world.set_voxel(px + dx, py + dy, z, {120, 120, 120, 1});
                // Just one level of the pillar, z = 50, is recorded for carving: four cells.
                if (z == top + 30) tunnel.push_back({px + dx, py + dy, z});
            }
        }
    }
    // A supported collapse: the same carve with the pillar still standing
    // nearby costs a search down to the bottom row.
    VxlMap supported = world;
    // Cleared after the copy above was taken, so only world loses its pillar. The collapse is then
    // given the cells that were removed.
    for (const VoxelCell& c : tunnel)
        world.clear_voxel(c.x, c.y, c.z);
    const auto start = Clock::now();
    // Timed as a single call, because the cut pillar is there to be collapsed only once.
    const auto groups = collapse_unsupported_components(world, tunnel, 10'000'000);
    const double collapse_s = seconds_since(start);
    // With no terrain touching the block, expect 20,080: its 20,000 voxels and the 80 of the
    // pillar between z = 30 and 49.
    std::size_t fallen = 0;
    for (const auto& g : groups)
        fallen += g.size();
    std::printf("collapse after tunnel:  %8.2f ms, %zu groups, %zu voxels fell\n", collapse_s * 1e3,
                groups.size(), fallen);
    // The position is read before the voxel is cleared, since surface_z would give a deeper cell
    // afterwards. Column (300, 300) lies outside the block.
    std::vector<VoxelCell> dent = {{300, 300, supported.surface_z(300, 300)}};
    supported.clear_voxel(dent[0].x, dent[0].y, dent[0].z);
    const auto start2 = Clock::now();
    const auto none = collapse_unsupported_components(supported, dent, 10'000'000);
    std::printf("collapse, still held:   %8.3f ms, %zu groups\n", seconds_since(start2) * 1e3,
                none.size());
    return 0;
}
