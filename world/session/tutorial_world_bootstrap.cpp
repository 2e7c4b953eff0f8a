/*
 * Prepares a map for play on background threads. start() launches a loader thread, which loads the
 * map or takes the given one, publishes it, starts one thread for the derived world and several
 * that mesh chunks, and joins them all. The threads and the owner meet in the shared State: its
 * mutex guards the phase and the results, while atomics hand out chunk numbers and carry the
 * cancel. Finished meshes pass through a bounded queue, and while it is full the meshing waits for
 * take_ready_meshes.
 */
#include "world/session/tutorial_world_bootstrap.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <utility>

#include "core/usable_cpus.h"
#include "world/lighting/emissive_set.h"
#include "world/lighting/minimap_overview.h"
#include "world/lighting/static_light_field.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/session/world_session_limits.h"

namespace quarrion::world {

// The jobs hold a shared_ptr to this, so it outlives the threads that use it. total_chunks is also
// read without the mutex: it is written before the meshing threads start and not changed
// afterwards.
struct TutorialWorldBootstrap::State {
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::uint8_t phase = bootstrap_phase::idle;
    std::string error;
    std::shared_ptr<VxlMap> map;
    std::optional<BootstrapDerivedWorld> derived;
    // Stays true after take_derived_world empties `derived`, so an early take does not keep
    // run_loader from reaching ready.
    bool derived_published = false;
    std::deque<ChunkMesh> ready_meshes;
    std::uint64_t meshed_chunks = 0;
    std::uint64_t total_chunks = 0;
    std::atomic<std::uint32_t> next_chunk{0};
    std::atomic<bool> cancelled{false};
    std::thread loader;
};

namespace {

using State = TutorialWorldBootstrap::State;

constexpr VxlColor default_base_color{18, 67, 94, 255};

struct LoaderJob {
    std::shared_ptr<State> state;
    std::shared_ptr<VxlMap> map;
    std::filesystem::path map_path;
    std::string map_name;
    std::uint32_t workers = 1;
    std::optional<VxlColor> base_color;
    bool legacy_lighting = false;
    TutorialWorldBootstrap::ThreadStarter start_thread;
};

// Phase and text change under one lock, so progress() does not report a failure without its error.
void record_failure(State& state, std::string error) {
    std::lock_guard lock(state.mutex);
    state.phase = bootstrap_phase::failed;
    state.error = std::move(error);
}

void mesh_chunks(const std::shared_ptr<State>& state,
                 const std::shared_ptr<const ChunkMesher>& mesher,
                 const std::shared_ptr<const VxlMap>& map) {
    const std::uint32_t n = mesher->chunks_per_axis();
    // Each chunk is meshed into one scratch whose lists keep the capacity of
    // the largest chunk so far, and queued as a copy of exactly its size: the
    // lists do not grow by doubling, copying every vertex again, chunk after
    // chunk.
    ChunkMesh scratch;
    for (;;) {
        // Each number goes to one worker, so no chunk is meshed twice. Numbers run along the first
        // key axis: with 32 chunks per axis, 70 becomes ChunkKey{6, 2}.
        const std::uint32_t i = state->next_chunk.fetch_add(1);
        if (i >= state->total_chunks || state->cancelled.load()) return;
        mesher->mesh_into(*map, ChunkKey{i % n, i / n}, scratch);
        ChunkMesh mesh = scratch;
        std::unique_lock lock(state->mutex);
        // The wait gives up the mutex, which lets take_ready_meshes make room. A waiting worker
        // holds one finished mesh outside the queue.
        state->wake.wait(lock, [&] {
            return state->ready_meshes.size() < world_session_limits::ready_meshes ||
                   state->cancelled.load();
        });
        if (state->cancelled.load()) return;
        state->ready_meshes.push_back(std::move(mesh));
        ++state->meshed_chunks;
    }
}

// Each part is a whole pass over the map; a cancel is seen between them, so
// a retired bootstrap does not finish the ones still to come.
void build_derived_world(const std::shared_ptr<State>& state,
                         const std::shared_ptr<const VxlMap>& map, const EmissivePalette& palette) {
    const auto cancelled = [&] { return state->cancelled.load(); };
    BootstrapDerivedWorld derived;
    if (cancelled()) return;
    derived.skylight.rebuild(*map);
    if (cancelled()) return;
    derived.minimap_rgba = build_minimap_overview_rgba(*map);
    if (cancelled()) return;
    derived.emissive.build(*map, palette, StaticLightField{});
    derived.map_revision = map->revision();
    if (cancelled()) return;
    std::lock_guard lock(state->mutex);
    state->derived = std::move(derived);
    state->derived_published = true;
}

void run_loader(LoaderJob job) {
    State& state = *job.state;
    if (!job.map) {
        VxlLoadResult loaded = VxlMap::load_file(job.map_path);
        if (state.cancelled.load()) return;
        if (!loaded.map) {
            record_failure(state, std::move(loaded.error));
            return;
        }
        job.map = std::make_shared<VxlMap>(std::move(*loaded.map));
    }
    if (state.cancelled.load()) return;

    ChunkMesherConfig config;
    config.chunk_size = 16;
    config.base_color = job.base_color.value_or(default_base_color);
    const EmissivePalette palette = emissive_palette_for(job.map_name);
    // Legacy lighting keeps the palette from the mesher only; the derived emissive volume is still
    // built with it.
    if (!job.legacy_lighting) config.emissive_palette = palette;
    auto mesher = std::make_shared<const ChunkMesher>(config);
    const std::uint64_t n = mesher->chunks_per_axis();
    {
        // Map, phase and total appear together, so a reader that sees meshing also finds the map.
        // This has to come before the threads start, since mesh_chunks leaves at once while
        // total_chunks is 0.
        std::lock_guard lock(state.mutex);
        state.map = job.map;
        state.phase = bootstrap_phase::meshing;
        state.total_chunks = n * n;
    }

    std::shared_ptr<const VxlMap> map = job.map;
    std::thread derived_thread;
    std::vector<std::thread> meshing;
    try {
        derived_thread = job.start_thread(
            [state = job.state, map, palette] { build_derived_world(state, map, palette); });
        for (std::uint32_t w = 0; w < job.workers; ++w)
            meshing.push_back(job.start_thread(
                [state = job.state, mesher, map] { mesh_chunks(state, mesher, map); }));
    } catch (const std::exception& error) {
        // The threads that did start stop at the cancel; the bootstrap fails.
        state.cancelled.store(true);
        // Workers waiting on a full queue must wake to see the cancel, or the joins below would
        // not return. The joins are needed because destroying a joinable std::thread ends the
        // program.
        state.wake.notify_all();
        for (std::thread& worker : meshing)
            worker.join();
        if (derived_thread.joinable()) derived_thread.join();
        record_failure(state, std::string("world bootstrap could not start its worker threads: ") +
                                  error.what());
        return;
    }
    for (std::thread& worker : meshing)
        worker.join();
    derived_thread.join();

    // Without a cancel every chunk has been queued by now, but meshes may still be waiting there,
    // so the owner goes on taking them after ready. A bootstrap cancelled before this point keeps
    // its meshing phase.
    std::lock_guard lock(state.mutex);
    if (!state.cancelled.load() && state.phase == bootstrap_phase::meshing &&
        state.derived_published)
        state.phase = bootstrap_phase::ready;
}

std::thread start_std_thread(std::function<void()> job) {
    return std::thread(std::move(job));
}

}  // namespace

std::uint32_t bootstrap_worker_count(std::uint32_t requested, std::uint32_t usable_cpus) {
    std::uint32_t workers = requested;
    // Raising the count to 3 first keeps the unsigned subtraction from wrapping. With 0 requested,
    // 8 CPUs give 6 workers, 2 give 1, and 32 give 30, which the limit cuts to 16.
    if (workers == 0) workers = std::max<std::uint32_t>(usable_cpus, 3) - 2;
    return std::min(workers, world_session_limits::bootstrap_workers);
}

double bootstrap_progress_fraction(std::uint8_t phase, std::uint64_t meshed_chunks,
                                   std::uint64_t total_chunks) {
    switch (phase) {
        case bootstrap_phase::loading:
            return 0.125;
        case bootstrap_phase::meshing:
            if (total_chunks == 0) return 0.25;
            // The count is of queued meshes, taken or not: 256 of 1024 give 0.25 + 0.75 * 0.25 =
            // 0.4375.
            return 0.25 +
                   0.75 * static_cast<double>(meshed_chunks) / static_cast<double>(total_chunks);
        case bootstrap_phase::ready:
            return 1.0;
        default:
            return 0.0;
    }
}

TutorialWorldBootstrap::TutorialWorldBootstrap(std::filesystem::path map_path,
                                               std::uint32_t worker_count)
    : thread_starter(start_std_thread),
      state_(std::make_shared<State>()),
      map_path_(std::move(map_path)),
      worker_count_(worker_count) {}

TutorialWorldBootstrap::TutorialWorldBootstrap(std::shared_ptr<VxlMap> map, std::string map_name,
                                               std::uint32_t worker_count)
    : thread_starter(start_std_thread),
      state_(std::make_shared<State>()),
      map_(std::move(map)),
      map_name_(std::move(map_name)),
      worker_count_(worker_count) {}

// Joining the loader is enough, because it joins the threads it started before it returns.
TutorialWorldBootstrap::~TutorialWorldBootstrap() {
    cancel();
    if (state_->loader.joinable()) state_->loader.join();
}

void TutorialWorldBootstrap::start() {
    {
        std::lock_guard lock(state_->mutex);
        // Checked and changed under one lock, so of two concurrent calls only one goes on. A
        // failed bootstrap cannot be started again either.
        if (state_->phase != bootstrap_phase::idle) return;
        state_->phase = bootstrap_phase::loading;
    }
    LoaderJob job;
    job.state = state_;
    job.map = map_;
    job.map_path = map_path_;
    // The name selects the emissive palette. For a path it is the file name without its extension:
    // maps/harbour.vxl gives harbour.
    job.map_name = map_name_.empty() ? map_path_.stem().string() : map_name_;
    job.workers = bootstrap_worker_count(worker_count_, core::usable_cpu_count());
    job.base_color = base_color;
    job.legacy_lighting = legacy_lighting;
    job.start_thread = thread_starter ? thread_starter : start_std_thread;
    try {
        // `mutable` lets the lambda move its job into run_loader. The loader itself is a plain
        // std::thread; thread_starter serves only the threads that the loader starts.
        std::thread loader([job = std::move(job)]() mutable { run_loader(std::move(job)); });
        std::lock_guard lock(state_->mutex);
        state_->loader = std::move(loader);
    } catch (const std::system_error& error) {
        record_failure(*state_, std::string("world bootstrap could not start its loader thread: ") +
                                    error.what());
    }
}

void TutorialWorldBootstrap::cancel() {
    state_->cancelled.exchange(true);
    {
        // Taking the lock orders the flag before a worker's next wait check.
        std::lock_guard lock(state_->mutex);
    }
    state_->wake.notify_all();
}

std::vector<ChunkMesh> TutorialWorldBootstrap::take_ready_meshes(std::size_t max) {
    std::vector<ChunkMesh> taken;
    {
        std::lock_guard lock(state_->mutex);
        const std::size_t count = std::min(max, state_->ready_meshes.size());
        taken.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            taken.push_back(std::move(state_->ready_meshes.front()));
            state_->ready_meshes.pop_front();
        }
    }
    // Notified after the lock is released, so a woken worker can take the mutex. All are woken, as
    // one call may free several places.
    if (!taken.empty()) state_->wake.notify_all();
    return taken;
}

std::shared_ptr<VxlMap> TutorialWorldBootstrap::map() const {
    std::lock_guard lock(state_->mutex);
    return state_->map;
}

std::optional<BootstrapDerivedWorld> TutorialWorldBootstrap::take_derived_world() {
    std::lock_guard lock(state_->mutex);
    // Leaves the slot empty, so the derived world is handed over once. An empty result can also
    // mean that it is not built yet.
    return std::exchange(state_->derived, std::nullopt);
}

BootstrapProgress TutorialWorldBootstrap::progress() const {
    BootstrapProgress progress;
    std::lock_guard lock(state_->mutex);
    progress.phase = state_->phase;
    progress.meshed_chunks = state_->meshed_chunks;
    progress.total_chunks = state_->total_chunks;
    progress.error = state_->error;
    progress.fraction =
        bootstrap_progress_fraction(progress.phase, progress.meshed_chunks, progress.total_chunks);
    return progress;
}

}  // namespace quarrion::world
