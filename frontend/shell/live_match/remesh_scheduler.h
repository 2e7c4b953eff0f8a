#pragma once
// The live map's re-meshing order and what it has learned of its cost: the
// chunks that wait (one entry per chunk, the newest edit at the back, which
// goes first), the vertex count of each chunk's last mesh, and what a chunk
// and a vertex cost, timed on the clock it was given. A slice meshes chunks
// through the caller's mesher within its deadline or budget and starts no
// chunk that would not end inside it. Frontend thread only.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <type_traits>

#include "frontend/match/live_match_limits.h"
#include "world/map/voxel_types.h"

namespace quarrion::frontend {

inline constexpr std::size_t remesh_chunk_count =
    std::size_t{live_match_limits::chunks_per_side} * live_match_limits::chunks_per_side;

// What the scheduler holds, for its readers: the queue (oldest first), which
// chunks are in it and the vertex count of each chunk's last mesh (index
// y * 32 + x), the learned costs and the mesh it writes over for every chunk.
struct RemeshSchedulerView {
    const std::deque<world::ChunkKey>& queue;
    const std::array<bool, remesh_chunk_count>& queued;
    const std::array<std::optional<std::uint32_t>, remesh_chunk_count>& vertices;
    std::int64_t chunk_cost_ns;
    double vertex_cost_ns;  // 0 until a chunk was timed
    const world::ChunkMesh& scratch;
};

class RemeshScheduler {
public:
    using Clock = std::chrono::steady_clock;
    // The caller's mesher for one slice, not owned and never copied into the
    // heap: it meshes the chunk into the mesh it is given and uploads it;
    // false stops the slice with the chunk still queued.
    class MeshChunk {
    public:
        template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, MeshChunk>)
            MeshChunk(F&& mesher)  // NOLINT(google-explicit-constructor): a callable's stand-in
            : mesher_(&mesher), call_([](void* m, world::ChunkKey key, world::ChunkMesh& mesh) {
                  return static_cast<bool>(
                      (*static_cast<std::remove_reference_t<F>*>(m))(key, mesh));
              }) {}
        bool operator()(world::ChunkKey key, world::ChunkMesh& mesh) const {
            return call_(mesher_, key, mesh);
        }

    private:
        void* mesher_;
        bool (*call_)(void*, world::ChunkKey, world::ChunkMesh&);
    };

    explicit RemeshScheduler(std::function<Clock::time_point()> clock);

    RemeshSchedulerView view() const;
    bool empty() const { return queue_.empty(); }
    std::size_t size() const { return queue_.size(); }

    // Chunks outside the map are left out; a chunk edited again while it
    // waits moves to the back.
    void queue(std::span<const world::ChunkKey> keys);
    // Every chunk of the map, rows outer.
    void queue_all();
    // Nothing waits; with `forget_sizes` no chunk's last vertex count is
    // known either (a new map). What a chunk costs stays learned.
    void clear(bool forget_sizes);
    // The vertex count of a chunk uploaded outside a slice.
    void remember(const world::ChunkMesh& mesh);

    struct Slice {
        std::uint64_t done = 0;
        bool failed = false;  // the mesher refused a chunk
    };
    // Meshes up to `max_chunks`, newest first, until the deadline or, without
    // one, for `budget_ns` from now, and then at least one chunk.
    Slice run(std::uint64_t max_chunks, std::optional<Clock::time_point> deadline,
              std::int64_t budget_ns, MeshChunk mesh_chunk);

private:
    std::int64_t predicted_ns(world::ChunkKey key) const;
    void learn(std::int64_t elapsed_ns, std::size_t vertices);

    std::function<Clock::time_point()> clock_;
    std::deque<world::ChunkKey> queue_;
    std::array<bool, remesh_chunk_count> queued_{};
    std::array<std::optional<std::uint32_t>, remesh_chunk_count> vertices_{};
    std::int64_t chunk_cost_ns_ = live_match_limits::remesh_initial_estimate_ns;
    double vertex_cost_ns_ = 0.0;
    // Written over for every chunk, so that re-meshing allocates nothing once
    // it has grown to the largest chunk.
    world::ChunkMesh scratch_;
};

}  // namespace quarrion::frontend
