#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "world/lighting/emissive_volume.h"
#include "world/lighting/skylight_map.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

// What a map needs besides its meshes: the skylight horizons, the emissive
// light volume and the minimap image, with the map revision they were made of.
struct BootstrapDerivedWorld {
    SkylightMap skylight;
    EmissiveVolume emissive;
    std::vector<std::uint8_t> minimap_rgba;  // 512 x 512 RGBA
    std::uint64_t map_revision = 0;
};

namespace bootstrap_phase {
inline constexpr std::uint8_t idle = 0;
inline constexpr std::uint8_t loading = 1;
inline constexpr std::uint8_t meshing = 2;
inline constexpr std::uint8_t ready = 3;
inline constexpr std::uint8_t failed = 4;
}  // namespace bootstrap_phase

struct BootstrapProgress {
    std::uint8_t phase = bootstrap_phase::idle;
    double fraction = 0.0;  // 0..1
    std::uint64_t meshed_chunks = 0;
    std::uint64_t total_chunks = 0;
    std::string error;  // phase 4 only
};

// Meshing threads for a request: the request itself, or with 0 the CPUs the
// process may run on minus two (a count below 3 counts as 3); at most 16.
std::uint32_t bootstrap_worker_count(std::uint32_t requested, std::uint32_t usable_cpus);

// progress().fraction for a phase and a chunk count: 0.125 loading, 0.25 to 1
// while meshing, 1 ready, 0 idle or failed.
double bootstrap_progress_fraction(std::uint8_t phase, std::uint64_t meshed_chunks,
                                   std::uint64_t total_chunks);

// Loads (or takes) a map and meshes all of its chunks off the main thread,
// with the derived world built beside them. The main thread polls progress(),
// takes finished meshes in batches and the derived world once; it never
// blocks on the workers, which stop at 64 untaken meshes. The destructor
// cancels and joins every thread it started, so it blocks: destroy a running
// bootstrap away from the main thread.
class TutorialWorldBootstrap {
public:
    struct State;
    // Starts one thread running the job; throws std::system_error when the
    // thread cannot be started, as std::thread does.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    TutorialWorldBootstrap(std::filesystem::path map_path, std::uint32_t worker_count);
    TutorialWorldBootstrap(std::shared_ptr<VxlMap> map, std::string map_name,
                           std::uint32_t worker_count);
    ~TutorialWorldBootstrap();
    TutorialWorldBootstrap(const TutorialWorldBootstrap&) = delete;
    TutorialWorldBootstrap& operator=(const TutorialWorldBootstrap&) = delete;

    void start();   // a second call does nothing
    void cancel();  // returns at once; workers stop after their current chunk

    std::vector<ChunkMesh> take_ready_meshes(std::size_t max);
    std::shared_ptr<VxlMap> map() const;  // empty until meshing starts
    std::optional<BootstrapDerivedWorld> take_derived_world();
    BootstrapProgress progress() const;

    // Set before start(). The mesher's base colour; unset: the sea floor blue.
    std::optional<VxlColor> base_color;
    // Compatibility shading in force: the meshes use no emissive palette.
    bool legacy_lighting = false;
    // How the loader starts its meshing and derived-world threads; hosts and
    // tests may replace it before start().
    ThreadStarter thread_starter;

private:
    std::shared_ptr<State> state_;
    std::filesystem::path map_path_;
    std::shared_ptr<VxlMap> map_;
    std::string map_name_;
    std::uint32_t worker_count_ = 0;
};

}  // namespace quarrion::world
