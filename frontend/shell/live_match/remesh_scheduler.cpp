#include "frontend/shell/live_match/remesh_scheduler.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quarrion::frontend {

namespace lim = live_match_limits;

namespace {

std::size_t chunk_index(world::ChunkKey key) {
    return std::size_t{key.y} * lim::chunks_per_side + key.x;
}

bool inside_map(world::ChunkKey key) {
    return key.x < lim::chunks_per_side && key.y < lim::chunks_per_side;
}

}  // namespace

RemeshScheduler::RemeshScheduler(std::function<Clock::time_point()> clock)
    : clock_(std::move(clock)) {}

RemeshSchedulerView RemeshScheduler::view() const {
    return {queue_, queued_, vertices_, chunk_cost_ns_, vertex_cost_ns_, scratch_};
}

void RemeshScheduler::queue(std::span<const world::ChunkKey> keys) {
    for (const world::ChunkKey key : keys) {
        if (!inside_map(key)) continue;
        bool& queued = queued_[chunk_index(key)];
        if (queued) {
            // Edited again while it waits: it moves to the back, among the
            // newest edits, which the re-mesher takes first.
            if (!queue_.empty() && queue_.back() == key) continue;
            if (const auto it = std::find(queue_.begin(), queue_.end(), key); it != queue_.end())
                queue_.erase(it);
        }
        queued = true;
        queue_.push_back(key);
    }
}

void RemeshScheduler::queue_all() {
    std::vector<world::ChunkKey> keys;
    keys.reserve(remesh_chunk_count);
    for (std::uint32_t y = 0; y < lim::chunks_per_side; ++y)
        for (std::uint32_t x = 0; x < lim::chunks_per_side; ++x)
            keys.push_back({x, y});
    queue(keys);
}

void RemeshScheduler::clear(bool forget_sizes) {
    queue_.clear();
    queued_ = {};
    if (forget_sizes) vertices_ = {};
}

void RemeshScheduler::remember(const world::ChunkMesh& mesh) {
    if (!inside_map(mesh.key)) return;
    vertices_[chunk_index(mesh.key)] = static_cast<std::uint32_t>(mesh.vertices.size());
}

// The time the chunk will take to mesh and upload: from its last vertex count
// at the learned rate, or the cost of any chunk before the first timed one and
// for a chunk never meshed.
std::int64_t RemeshScheduler::predicted_ns(world::ChunkKey key) const {
    const std::optional<std::uint32_t> vertices = vertices_[chunk_index(key)];
    if (!vertices || vertex_cost_ns_ <= 0.0) return chunk_cost_ns_;
    return static_cast<std::int64_t>(vertex_cost_ns_ *
                                     static_cast<double>(*vertices + lim::remesh_base_vertices));
}

// A dearer chunk than the estimate raises it at once; a cheaper one lowers it
// by an eighth of the difference.
void RemeshScheduler::learn(std::int64_t elapsed_ns, std::size_t vertices) {
    if (elapsed_ns > chunk_cost_ns_)
        chunk_cost_ns_ = elapsed_ns;
    else
        chunk_cost_ns_ -= (chunk_cost_ns_ - elapsed_ns) >> 3;
    const double vertex_ns =
        static_cast<double>(elapsed_ns) / static_cast<double>(vertices + lim::remesh_base_vertices);
    if (vertex_ns > vertex_cost_ns_)
        vertex_cost_ns_ = vertex_ns;
    else
        vertex_cost_ns_ -= (vertex_cost_ns_ - vertex_ns) / 8.0;
}

RemeshScheduler::Slice RemeshScheduler::run(std::uint64_t max_chunks,
                                            std::optional<Clock::time_point> deadline,
                                            std::int64_t budget_ns, MeshChunk mesh_chunk) {
    // Without a deadline the first chunk is always done, so the cost
    // estimates keep learning; after it, a chunk starts only when it would
    // end inside the slice even at twice its predicted cost, as a chunk slowed
    // by the rest of the machine does.
    const Clock::time_point slice_end =
        deadline ? *deadline : clock_() + std::chrono::nanoseconds(budget_ns);
    Slice slice;
    while (slice.done < max_chunks && !queue_.empty()) {
        const world::ChunkKey key = queue_.back();
        if ((deadline || slice.done > 0) &&
            clock_() + std::chrono::nanoseconds(lim::remesh_slice_margin * predicted_ns(key)) >
                slice_end) {
            // A slice with time left that fits not even its first chunk may
            // hold a cost one chunk slowed by the rest of the machine left,
            // which only a chunk meshed would lower: it falls an eighth, so
            // that idle time meshes again before long, and a chunk that does
            // cost that much raises it again at once.
            if (slice.done == 0 && clock_() < slice_end) {
                chunk_cost_ns_ -= chunk_cost_ns_ >> 3;
                vertex_cost_ns_ -= vertex_cost_ns_ / 8.0;
            }
            break;
        }
        const Clock::time_point before = clock_();
        if (!mesh_chunk(key, scratch_)) {
            slice.failed = true;
            return slice;
        }
        queue_.pop_back();
        queued_[chunk_index(key)] = false;
        learn(std::chrono::duration_cast<std::chrono::nanoseconds>(clock_() - before).count(),
              scratch_.vertices.size());
        remember(scratch_);
        // A chunk far larger than the map's usual ones hands its storage back,
        // so that the scratch stays the size of an ordinary chunk.
        if (scratch_.vertices.capacity() * sizeof(world::ChunkVertex) +
                scratch_.indices.capacity() * sizeof(std::uint32_t) >
            lim::remesh_scratch_kept_bytes) {
            std::vector<world::ChunkVertex>().swap(scratch_.vertices);
            std::vector<std::uint32_t>().swap(scratch_.indices);
        }
        ++slice.done;
        if (clock_() >= slice_end) break;
    }
    return slice;
}

}  // namespace quarrion::frontend
