#include "world/session/tutorial_world_bootstrap.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"
#include "world/lighting/emissive_set.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

using namespace std::chrono_literals;

// Islands of hills, coloured by height, so that chunks differ and their edges
// and corners carry faces; open sea between them.
std::shared_ptr<VxlMap> hills_map() {
    auto map = std::make_shared<VxlMap>();
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            if (x % 64 >= 20 || y % 48 >= 18) continue;
            map->set_voxel(x, y, 238, {40, 60, 90, 255});
            const std::uint32_t height = 2 + (x * 7 + y * 13) % 9;
            for (std::uint32_t z = 238 - height; z < 238; ++z)
                map->set_voxel(x, y, z,
                               {static_cast<std::uint8_t>(60 + 10 * (238 - z)), 120, 40, 255});
        }
    }
    return map;
}

// Polls the main-thread way until the predicate holds or 60 s pass.
bool wait_for(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

bool same_mesh(const ChunkMesh& a, const ChunkMesh& b) {
    return a.key == b.key && a.indices == b.indices && a.vertices.size() == b.vertices.size() &&
           (a.vertices.empty() || std::memcmp(a.vertices.data(), b.vertices.data(),
                                              a.vertices.size() * sizeof(ChunkVertex)) == 0);
}

TEST(TutorialWorldBootstrap, WorkerCountLeavesTwoHardwareThreads) {
    struct Case {
        std::uint32_t requested, hardware, expected;
    };
    for (const Case& c :
         std::vector<Case>{{0, 8, 6}, {0, 2, 1}, {0, 0, 1}, {0, 64, 16}, {5, 64, 5}, {40, 4, 16}}) {
        EXPECT_EQ(bootstrap_worker_count(c.requested, c.hardware), c.expected)
            << c.requested << " of " << c.hardware;
    }
}

TEST(TutorialWorldBootstrap, ProgressFractionByPhase) {
    EXPECT_EQ(bootstrap_progress_fraction(bootstrap_phase::meshing, 512, 1024), 0.625);
    EXPECT_EQ(bootstrap_progress_fraction(bootstrap_phase::meshing, 0, 0), 0.25);
    EXPECT_EQ(bootstrap_progress_fraction(bootstrap_phase::loading, 0, 0), 0.125);
    EXPECT_EQ(bootstrap_progress_fraction(bootstrap_phase::ready, 3, 1024), 1.0);
    EXPECT_EQ(bootstrap_progress_fraction(bootstrap_phase::failed, 3, 1024), 0.0);
    EXPECT_EQ(bootstrap_progress_fraction(bootstrap_phase::idle, 0, 0), 0.0);
}

// A map saved to a file is loaded, meshed on three threads and taken in small
// batches: each chunk once, each mesh equal to one thread's mesher run.
TEST(TutorialWorldBootstrap, MeshesEveryChunkOnceLikeOneThread) {
    testing::TempDir dir;
    const auto source = hills_map();
    std::string error;
    const auto path = dir / "rolling_hills.vxl";
    ASSERT_TRUE(source->save_file(path, error)) << error;

    TutorialWorldBootstrap bootstrap(path, 3);
    bootstrap.start();
    bootstrap.start();
    std::vector<ChunkMesh> meshes;
    ASSERT_TRUE(wait_for([&] {
        for (ChunkMesh& mesh : bootstrap.take_ready_meshes(16))
            meshes.push_back(std::move(mesh));
        return bootstrap.progress().phase == bootstrap_phase::ready && meshes.size() >= 1024;
    }));
    EXPECT_TRUE(bootstrap.take_ready_meshes(16).empty());
    const BootstrapProgress progress = bootstrap.progress();
    EXPECT_EQ(progress.meshed_chunks, 1024u);
    EXPECT_EQ(progress.total_chunks, 1024u);
    EXPECT_EQ(progress.fraction, 1.0);

    const auto map = bootstrap.map();
    ASSERT_NE(map, nullptr);
    ChunkMesherConfig config;
    config.emissive_palette = emissive_palette_for("rolling_hills");
    const ChunkMesher mesher(config);
    std::vector<int> seen(1024, 0);
    for (const ChunkMesh& mesh : meshes) {
        ASSERT_LT(mesh.key.x + 32 * mesh.key.y, 1024u);
        ++seen[mesh.key.x + 32 * mesh.key.y];
        EXPECT_TRUE(same_mesh(mesh, mesher.mesh(*map, mesh.key)))
            << mesh.key.x << ", " << mesh.key.y;
    }
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 1024);

    std::optional<BootstrapDerivedWorld> derived = bootstrap.take_derived_world();
    ASSERT_TRUE(derived.has_value());
    EXPECT_EQ(derived->map_revision, map->revision());
    EXPECT_EQ(derived->minimap_rgba.size(), 512u * 512u * 4u);
    EXPECT_EQ(derived->skylight.horizon_at(45, 0), 239);  // open sea
    EXPECT_LT(derived->skylight.horizon_at(0, 0), 238);
    EXPECT_FALSE(bootstrap.take_derived_world().has_value());
}

// Nobody takes: the workers stop at 64 meshes; a cancel then ends them all.
TEST(TutorialWorldBootstrap, UntakenMeshesStopAtSixtyFourAndCancelEndsThreads) {
    auto bootstrap = std::make_unique<TutorialWorldBootstrap>(hills_map(), "", 4);
    bootstrap->start();
    ASSERT_TRUE(wait_for([&] {
        const BootstrapProgress p = bootstrap->progress();
        return p.meshed_chunks >= 64 && bootstrap->map() != nullptr;
    }));
    // No event says that a worker is waiting; give them time to run past.
    std::this_thread::sleep_for(100ms);
    BootstrapProgress progress = bootstrap->progress();
    EXPECT_EQ(progress.meshed_chunks, 64u);
    EXPECT_EQ(progress.phase, bootstrap_phase::meshing);
    bootstrap->cancel();
    EXPECT_EQ(bootstrap->progress().phase, bootstrap_phase::meshing);
    bootstrap.reset();  // joins the loader, which joins every worker
}

TEST(TutorialWorldBootstrap, MissingFileFailsWithTheLoadersError) {
    testing::TempDir dir;
    const auto path = dir / "absent.vxl";
    TutorialWorldBootstrap bootstrap(path, 2);
    bootstrap.start();
    ASSERT_TRUE(wait_for([&] { return bootstrap.progress().phase == bootstrap_phase::failed; }));
    const BootstrapProgress progress = bootstrap.progress();
    EXPECT_EQ(progress.error, "unable to open VXL file: " + path.string());
    EXPECT_EQ(progress.fraction, 0.0);
    EXPECT_EQ(bootstrap.map(), nullptr);
    EXPECT_TRUE(bootstrap.take_ready_meshes(64).empty());
}

// A worker thread that cannot be started fails the bootstrap instead of
// ending the program; the threads that did start are joined.
TEST(TutorialWorldBootstrap, WorkerStartFailureFailsTheBootstrap) {
    TutorialWorldBootstrap bootstrap(hills_map(), "", 4);
    auto started = std::make_shared<int>(0);
    bootstrap.thread_starter = [started](std::function<void()> job) {
        if (++*started == 3)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        return std::thread(std::move(job));
    };
    bootstrap.start();
    ASSERT_TRUE(wait_for([&] { return bootstrap.progress().phase == bootstrap_phase::failed; }));
    const std::string prefix = "world bootstrap could not start its worker threads: ";
    const std::string error = bootstrap.progress().error;
    EXPECT_EQ(error.substr(0, prefix.size()), prefix);
    EXPECT_GT(error.size(), prefix.size());
}

// Pinned to two CPUs, the bootstrap meshes on the one worker those leave,
// beside the derived world's builder, however many CPUs the machine has.
TEST(TutorialWorldBootstrap, APinnedProcessMeshesOnTheCpusItMayUse) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(::sched_getaffinity(0, sizeof allowed, &allowed), 0);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &pinned);
            ++kept;
        }
    auto started = std::make_shared<std::atomic<int>>(0);
    TutorialWorldBootstrap bootstrap(hills_map(), "", 0);
    bootstrap.thread_starter = [started](std::function<void()> job) {
        ++*started;
        return std::thread(std::move(job));
    };
    // Started from a thread that may run on those two only, as a process
    // pinned to them is.
    std::thread([&] {
        ASSERT_EQ(::pthread_setaffinity_np(::pthread_self(), sizeof pinned, &pinned), 0);
        bootstrap.start();
    }).join();
    std::size_t meshes = 0;
    ASSERT_TRUE(wait_for([&] {
        meshes += bootstrap.take_ready_meshes(64).size();
        return bootstrap.progress().phase == bootstrap_phase::ready && meshes >= 1024;
    })) << bootstrap.progress().error;
    EXPECT_EQ(started->load(), 2) << "one meshing worker and the derived world's builder";
}

}  // namespace
}  // namespace quarrion::world
