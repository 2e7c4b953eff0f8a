/*
 * Finds groups of voxels left unsupported by a removal and takes them out of the map. A quick
 * search on the calling thread comes first; when it gives no result, a worker searches a snapshot,
 * so the worker does not touch the live map. The owner then calls advance until it returns true,
 * or finish once, and collects the components and changed columns. The shared mutex guards what
 * passes between the two threads.
 */
#include "world/map/background_collapse.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include "world/map/collapse_limits.h"
#include "world/map/vxl_map.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::world {

namespace {
using Clock = std::chrono::steady_clock;
}  // namespace

// One long search. The owner fills it before the worker sees it and only sets
// `cancelled` afterwards; the worker writes `groups` and `done` under the
// shared mutex and lets go of the snapshot before it says done, so a done job
// no longer reads it.
struct BackgroundCollapse::Job {
    std::shared_ptr<const SolidMaskSnapshot> snapshot;
    std::vector<VoxelCell> removed;
    std::uint64_t limit = 0;
    // Atomic because the owner sets it while the worker's search may be reading it without the
    // mutex.
    std::atomic<bool> cancelled{false};
    bool done = false;
    std::optional<CollapseGroups> groups;
};

struct BackgroundCollapse::Shared {
    std::mutex mutex;
    std::condition_variable wake;
    // One slot is enough: begin settles the earlier search before it starts another, so a job
    // overwritten here is no longer wanted.
    std::shared_ptr<Job> queued;                  // the next job for the worker
    std::shared_ptr<SolidMaskSnapshot> prepared;  // storage the worker made
    CollapseGroups discarded;                     // cells taken out, for the worker to free
    bool stopping = false;
};

BackgroundCollapse::BackgroundCollapse(VxlMap& map)
    : map_(map), shared_(std::make_unique<Shared>()) {}

BackgroundCollapse::~BackgroundCollapse() {
    {
        const std::lock_guard lock(shared_->mutex);
        // Set under the mutex so the worker cannot miss it between testing its condition and going
        // to sleep. The join must follow, as the thread uses this object.
        shared_->stopping = true;
        shared_->queued.reset();
        if (job_) job_->cancelled.store(true, std::memory_order_relaxed);
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool BackgroundCollapse::begin(std::span<const VoxelCell> removed, std::uint64_t limit) {
    // Takes out the rest of the earlier groups first, so the new search sees the map without them.
    if (pending_) finish();
    if (removed.empty()) return true;
    std::optional<CollapseGroups> quick = find_unsupported_components(
        map_, removed, limit, collapse_limits::quick_visits, quick_search_);
    pending_ = true;
    if (quick) {
        groups_ = std::move(*quick);
        found_ = true;
        std::size_t cells = 0;
        for (const std::vector<VoxelCell>& group : groups_)
            cells += group.size();
        // Too many cells for one call: the groups stay pending, and advance takes them out in
        // slices.
        if (cells > collapse_limits::quick_take_out_cells) return false;
        take_out(Clock::time_point::max());
        return true;
    }
    start_job(removed, limit);
    // True when no thread could be started, because start_job has then already finished the work.
    return !pending_;
}

void BackgroundCollapse::prepare() {
    // Starting early lets the worker reserve snapshot storage before the first long search needs
    // it.
    start_worker();
}

std::size_t BackgroundCollapse::memory_bytes() const {
    // Four 64-bit words per column: 512 x 512 columns at 32 bytes come to 8 MiB.
    return worker_started() ? vxl_map_limits::column_count * sizeof(std::array<std::uint64_t, 4>)
                            : 0;
}

bool BackgroundCollapse::start_worker() {
    if (worker_.joinable()) return true;
    try {
        worker_ = std::thread([this] { run_worker(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void BackgroundCollapse::start_job(std::span<const VoxelCell> removed, std::uint64_t limit) {
    // The snapshot of the last job is reused once that job no longer reads
    // it; a job given up while its search still runs keeps its own. The
    // first is the storage the worker made, when it is there.
    bool reuse = snapshot_ != nullptr;
    {
        const std::lock_guard lock(shared_->mutex);
        if (reuse && job_) reuse = job_->done;
        if (!reuse && shared_->prepared) {
            snapshot_ = std::move(shared_->prepared);
            reuse = true;
        }
    }
    if (!reuse) snapshot_ = std::make_shared<SolidMaskSnapshot>();
    snapshot_->copy_from(map_);
    auto job = std::make_shared<Job>();
    job->snapshot = snapshot_;
    job->removed.assign(removed.begin(), removed.end());
    job->limit = limit;
    // Set before the worker is started, because finish reads job_ when no thread can be had.
    job_ = job;
    found_ = false;
    if (!start_worker()) {
        finish();  // no thread: the search runs here, as it used to
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queued = std::move(job);
    }
    shared_->wake.notify_one();
}

void BackgroundCollapse::run_worker() {
    auto storage = std::make_shared<SolidMaskSnapshot>();
    // Reserved before the lock is taken, so the owner is not held up by the allocation.
    storage->reserve();
    std::unique_lock lock(shared_->mutex);
    shared_->prepared = std::move(storage);
    for (;;) {
        shared_->wake.wait(lock, [&] {
            return shared_->stopping || shared_->queued || !shared_->discarded.empty();
        });
        if (shared_->stopping) return;
        if (!shared_->discarded.empty()) {
            CollapseGroups discarded = std::exchange(shared_->discarded, {});
            lock.unlock();
            // The cells are freed with the mutex released, so the owner can go on queueing
            // meanwhile.
            discarded = {};
            lock.lock();
            continue;
        }
        const std::shared_ptr<Job> job = std::move(shared_->queued);
        // A reference of its own lets the search read the snapshot unlocked. Both references must
        // be gone before done is set, since the owner then overwrites the storage.
        std::shared_ptr<const SolidMaskSnapshot> snapshot = job->snapshot;
        lock.unlock();
        std::optional<CollapseGroups> groups =
            find_unsupported_components(*snapshot, job->removed, job->limit, job->cancelled);
        snapshot.reset();
        lock.lock();
        job->snapshot.reset();
        job->groups = std::move(groups);
        job->done = true;
    }
}

bool BackgroundCollapse::take_found() {
    if (found_) return true;
    const std::lock_guard lock(shared_->mutex);
    if (!job_ || !job_->done) return false;
    // A search that ended without a result leaves groups_ empty, and take_out then just closes the
    // request.
    if (job_->groups) groups_ = std::move(*job_->groups);
    found_ = true;
    return true;
}

bool BackgroundCollapse::advance(Clock::time_point deadline) {
    if (!pending_) return true;
    if (!take_found()) return false;
    take_out(deadline);
    return !pending_;
}

void BackgroundCollapse::finish() {
    if (!pending_) return;
    if (!take_found()) {
        // The worker has not finished: search the same copy here, and let the
        // worker's search go.
        job_->cancelled.store(true, std::memory_order_relaxed);
        // A separate flag, since the job's own was just set and would stop this search too. It
        // reads snapshot_ rather than the job's pointer, which the worker may reset at the same
        // time.
        const std::atomic<bool> never{false};
        std::optional<CollapseGroups> groups =
            find_unsupported_components(*snapshot_, job_->removed, job_->limit, never);
        groups_ = groups ? std::move(*groups) : CollapseGroups{};
        found_ = true;
    }
    take_out(Clock::time_point::max());
}

// Can stop between slices and resume: the group index, cell index and partly filled taking_ keep
// the place across calls.
void BackgroundCollapse::take_out(Clock::time_point deadline) {
    constexpr std::size_t slice = collapse_limits::cells_per_clock_check;
    bool first = true;
    while (group_index_ < groups_.size()) {
        const std::vector<VoxelCell>& group = groups_[group_index_];
        if (cell_index_ == 0) taking_.reserve(group.size());
        while (cell_index_ < group.size()) {
            // The first slice ignores the deadline, so each call makes progress even when its time
            // has already passed.
            if (!first && Clock::now() >= deadline) return;
            first = false;
            const std::size_t count = std::min(slice, group.size() - cell_index_);
            const std::span<const VoxelCell> cells = std::span(group).subspan(cell_index_, count);
            take_out_cells(map_, cells, taking_);
            mark_columns(cells);
            cell_index_ += count;
        }
        // A group is handed over only once all its cells are out, so take_components does not
        // return part of one.
        taken_.push_back(std::exchange(taking_, {}));
        cell_index_ = 0;
        ++group_index_;
    }
    // The cells found may run to millions, whose memory the worker frees.
    if (worker_.joinable()) {
        {
            const std::lock_guard lock(shared_->mutex);
            for (std::vector<VoxelCell>& group : groups_)
                shared_->discarded.push_back(std::move(group));
        }
        shared_->wake.notify_one();
    }
    // Without a worker, the cells are freed here instead.
    groups_.clear();
    group_index_ = 0;
    pending_ = false;
}

std::vector<std::vector<FallingVoxel>> BackgroundCollapse::take_components() {
    return std::exchange(taken_, {});
}

void BackgroundCollapse::mark_columns(std::span<const VoxelCell> cells) {
    if (column_marks_.empty()) column_marks_.resize(vxl_map_limits::column_count / 64);
    for (const VoxelCell& c : cells) {
        // One bit per column keeps the list free of duplicates: x = 70, y = 1 is column 582, bit 6
        // of word 9.
        const std::uint32_t column = c.y * vxl_map_limits::width + c.x;
        std::uint64_t& word = column_marks_[column / 64];
        const std::uint64_t bit = std::uint64_t{1} << (column % 64);
        if (word & bit) continue;
        word |= bit;
        changed_columns_.push_back(column);
    }
}

std::vector<std::uint32_t> BackgroundCollapse::take_changed_columns() {
    for (const std::uint32_t column : changed_columns_)
        column_marks_[column / 64] = 0;
    return std::exchange(changed_columns_, {});
}

}  // namespace quarrion::world
