#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "world/map/voxel_collapse.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;

// The collapse of one map, kept off the frame. A search that settles within
// collapse_limits::quick_visits cells runs at once; when its groups hold at
// most collapse_limits::quick_take_out_cells cells it takes them out of the
// map there and then, as collapse_unsupported_components does, and larger
// groups wait for advance(). A longer search moves to a worker thread that
// searches a copy of the map's solid cells, and advance() then takes the
// groups it found out of the map a slice at a time. Either way
// the map sees the edits of the synchronous collapse in the same order, as
// long as its owner makes no other edit while a collapse is pending.
//
// The map's owner thread only. prepare() or the first long search starts the
// worker, which lives until the destructor; that cancels the search (it looks
// every few thousand cells) and joins. The owner never waits for the worker: advance()
// polls it, and finish() searches the copy itself.
class BackgroundCollapse {
public:
    explicit BackgroundCollapse(VxlMap& map);
    ~BackgroundCollapse();
    BackgroundCollapse(const BackgroundCollapse&) = delete;
    BackgroundCollapse& operator=(const BackgroundCollapse&) = delete;

    // Starts the worker now, which first makes the storage of a map's copy,
    // so that the first long search does not fault in 8 MiB on the frame.
    // Without it the first long search starts the worker.
    void prepare();

    // Starts the collapse that the removed cells, now air, may set off, with
    // the search limit of collapse_unsupported_components. A collapse still
    // pending is finished first. True when this one is done already.
    bool begin(std::span<const VoxelCell> removed, std::uint64_t limit);
    bool pending() const { return pending_; }
    // Whether the map holds some of the pending collapse's take-out but not
    // all of it: the groups are half gone from the map and none falls yet,
    // until advance() returns true.
    bool taking_out() const { return pending_ && (group_index_ != 0 || cell_index_ != 0); }
    // Once the worker's groups are there, takes their cells out of the map
    // until the deadline passes (a few hundred cells at least). True once
    // nothing is pending.
    bool advance(std::chrono::steady_clock::time_point deadline);
    // Completes the pending collapse here and now.
    void finish();
    // The groups taken out of the map since the last call, whole, in the order
    // they were found, each voxel with the colour it had.
    std::vector<std::vector<FallingVoxel>> take_components();
    // The columns (y * 512 + x) that cells were taken out of since the last
    // call, each once, in the order they were first met: marked slice by
    // slice, so that a caller never walks millions of voxels in one frame.
    std::vector<std::uint32_t> take_changed_columns();

    // Whether the worker thread runs.
    bool worker_started() const { return worker_.joinable(); }
    // The bytes it keeps: the worker's copy of a whole map's masks, which it
    // makes as it starts.
    std::size_t memory_bytes() const;

private:
    struct Job;
    struct Shared;

    bool start_worker();
    void start_job(std::span<const VoxelCell> removed, std::uint64_t limit);
    bool take_found();  // the worker's groups, when they are there
    void take_out(std::chrono::steady_clock::time_point deadline);
    void mark_columns(std::span<const VoxelCell> cells);
    void run_worker();

    VxlMap& map_;
    std::unique_ptr<Shared> shared_;
    std::shared_ptr<Job> job_;  // the long search pending or last started
    std::shared_ptr<SolidMaskSnapshot> snapshot_;
    bool pending_ = false;
    bool found_ = false;
    CollapseSearchStorage quick_search_;  // the storage of the searches begin runs
    CollapseGroups groups_;               // found, being taken out
    std::size_t group_index_ = 0;
    std::size_t cell_index_ = 0;
    std::vector<FallingVoxel> taking_;
    std::vector<std::vector<FallingVoxel>> taken_;
    std::vector<std::uint64_t> column_marks_;  // a bit a column of changed_columns_
    std::vector<std::uint32_t> changed_columns_;
    std::thread worker_;
};

}  // namespace quarrion::world
