/*
 * Turns the voxels of a falling body into a mesh of their exposed faces, either directly or on a
 * worker thread. The mesh function enters the body's cells in a hash table, marks each voxel's
 * open faces against it, then emits the cubes. On the worker path submit fills a queue, run takes
 * one body at a time and meshes it with the mutex released, and take_ready collects the results.
 * One mutex guards the shared lists, while an atomic flag lets a cancel reach the mesh being
 * built.
 */
#include "world/effects/falling_body_mesher.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

#include "world/effects/cube_mesh.h"
#include "world/effects/terrain_effects_limits.h"
#include "world/map/map_bounds.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::world {

namespace {

namespace map_limits = vxl_map_limits;

// Numbers the map cells row by row, so distinct cells inside the map get distinct keys. Callers
// test inside_map first, since a coordinate past an edge would alias another cell.
std::uint32_t body_cell_key(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return (z * map_limits::length + y) * map_limits::width + x;
}

// The map cells of a body, in one open-addressing table whose slot is the top
// bits of a Fibonacci hash of the cell key. Only cells inside the map go in:
// the exposure test asks only about cells inside it.
class BodyCells {
public:
    // The table gets at least twice as many slots as voxels, so an empty slot remains to end each
    // probe. For 100 voxels bits_ grows from 4 to 8, giving 256 slots.
    explicit BodyCells(std::size_t count) {
        while ((std::size_t{1} << bits_) < count * 2)
            ++bits_;
        keys_.assign(std::size_t{1} << bits_, empty);
    }

    // Linear probing stops at an empty slot or at the key itself, so a repeated cell takes no
    // second slot.
    void insert(std::uint32_t key) {
        std::size_t i = start(key);
        while (keys_[i] != empty && keys_[i] != key)
            i = (i + 1) & (keys_.size() - 1);
        keys_[i] = key;
    }

    bool contains(std::uint32_t key) const {
        for (std::size_t i = start(key); keys_[i] != empty; i = (i + 1) & (keys_.size() - 1))
            if (keys_[i] == key) return true;
        return false;
    }

private:
    static constexpr std::uint32_t empty = 0xFFFFFFFFu;
    std::size_t start(std::uint32_t key) const {
        // bits_ starts at 4 and only grows, which keeps the shift below 64.
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bits_));
    }

    std::vector<std::uint32_t> keys_;
    int bits_ = 4;
};

bool cancelled_now(const std::atomic<bool>* cancelled, std::size_t i) {
    // Index 0 passes the modulo test too, so a flag set before the loop stops it at once.
    return cancelled && i % terrain_effects_limits::mesh_cancel_check_voxels == 0 &&
           cancelled->load(std::memory_order_relaxed);
}

}  // namespace

ChunkMesh falling_body_mesh(std::span<const FallingVoxel> voxels, std::array<float, 3> pivot,
                            const std::atomic<bool>* cancelled) {
    ChunkMesh mesh;
    BodyCells cells(voxels.size());
    for (const FallingVoxel& v : voxels)
        if (inside_map(v.x, v.y, v.z)) cells.insert(body_cell_key(v.x, v.y, v.z));

    // The faces each voxel shows (one bit a face), counted first so that the
    // mesh is allocated once.
    std::vector<std::uint8_t> shown(voxels.size());
    std::size_t face_count = 0;
    for (std::size_t i = 0; i < voxels.size(); ++i) {
        if (cancelled_now(cancelled, i)) return {};
        const FallingVoxel& v = voxels[i];
        for (std::size_t face = 0; face < 6; ++face) {
            const auto& n = voxel_face::normals[face];
            // Signed 64-bit sums let a neighbour of cell 0 become -1, which inside_map rejects
            // before the cast to unsigned.
            const std::int64_t x = std::int64_t{v.x} + n[0];
            const std::int64_t y = std::int64_t{v.y} + n[1];
            const std::int64_t z = std::int64_t{v.z} + n[2];
            const bool open = !inside_map(x, y, z) ||
                              !cells.contains(body_cell_key(static_cast<std::uint32_t>(x),
                                                            static_cast<std::uint32_t>(y),
                                                            static_cast<std::uint32_t>(z)));
            if (!open) continue;
            shown[i] |= static_cast<std::uint8_t>(1u << face);
            ++face_count;
        }
    }
    // Two touching voxels hide one face each, leaving 10 faces: 40 vertices and 60 indices.
    mesh.vertices.reserve(face_count * 4);
    mesh.indices.reserve(face_count * 6);
    for (std::size_t i = 0; i < voxels.size(); ++i) {
        if (cancelled_now(cancelled, i)) return {};
        if (shown[i] == 0) continue;
        const FallingVoxel& v = voxels[i];
        CubeFaces faces{};
        for (std::size_t face = 0; face < 6; ++face)
            faces[face] = (shown[i] >> face) & 1u;
        add_cube(mesh,
                 {static_cast<float>(v.x) - pivot[0], static_cast<float>(v.y) - pivot[1],
                  static_cast<float>(v.z) - pivot[2]},
                 1.0f, {v.r, v.g, v.b, 0}, faces);
    }
    return mesh;
}

struct FallingBodyMesher::Shared {
    struct Body {
        std::uint64_t id = 0;
        std::vector<FallingVoxel> voxels;
        std::size_t count = 0;  // the body's voxels, the first of `voxels`
        std::array<float, 3> pivot{};
    };

    // Guards the two lists, meshing and stopping. The worker reads cancel_meshing without it while
    // it builds a mesh, hence the atomic.
    mutable std::mutex mutex;
    std::condition_variable wake;
    std::deque<Body> queue;
    std::vector<Ready> ready;
    // Submitted ids must be non-zero, or cancel_all and outstanding would take the worker for
    // idle.
    std::uint64_t meshing = 0;  // id of the body in progress, 0 for none
    std::atomic<bool> cancel_meshing{false};
    bool stopping = false;
};

FallingBodyMesher::FallingBodyMesher() : shared_(std::make_unique<Shared>()) {}

FallingBodyMesher::~FallingBodyMesher() {
    {
        // Setting stopping under the mutex keeps the worker from missing the wake between its test
        // and its wait.
        const std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->queue.clear();
        shared_->cancel_meshing.store(true, std::memory_order_relaxed);
    }
    shared_->wake.notify_all();
    if (worker_.joinable()) worker_.join();
}

bool FallingBodyMesher::submit(std::uint64_t id, std::vector<FallingVoxel> voxels,
                               std::size_t count, std::array<float, 3> pivot) {
    if (!worker_.joinable()) {
        try {
            worker_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
    }
    // run takes the first count voxels as a span, which requires count to be within the vector.
    count = std::min(count, voxels.size());
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->queue.push_back({id, std::move(voxels), count, pivot});
    }
    shared_->wake.notify_one();
    return true;
}

// A body can be queued, in progress or ready. All three are handled under one lock, so it cannot
// slip from one stage to the next unseen.
void FallingBodyMesher::cancel(std::uint64_t id) {
    const std::lock_guard lock(shared_->mutex);
    std::erase_if(shared_->queue, [id](const Shared::Body& body) { return body.id == id; });
    std::erase_if(shared_->ready, [id](const Ready& ready) { return ready.id == id; });
    if (shared_->meshing == id) shared_->cancel_meshing.store(true, std::memory_order_relaxed);
}

void FallingBodyMesher::cancel_all() {
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.clear();
    shared_->ready.clear();
    if (shared_->meshing != 0) shared_->cancel_meshing.store(true, std::memory_order_relaxed);
}

std::vector<FallingBodyMesher::Ready> FallingBodyMesher::take_ready() {
    const std::lock_guard lock(shared_->mutex);
    return std::exchange(shared_->ready, {});
}

std::size_t FallingBodyMesher::outstanding() const {
    const std::lock_guard lock(shared_->mutex);
    // Finished meshes still waiting in ready are not counted.
    return shared_->queue.size() + (shared_->meshing != 0 ? 1 : 0);
}

void FallingBodyMesher::run() {
    std::unique_lock lock(shared_->mutex);
    for (;;) {
        shared_->wake.wait(lock, [&] { return shared_->stopping || !shared_->queue.empty(); });
        if (shared_->stopping) return;
        Shared::Body body = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        shared_->meshing = body.id;
        // Cleared under the same lock that publishes the id, so a cancel meant for an earlier body
        // is gone and one for this body cannot be overwritten.
        shared_->cancel_meshing.store(false, std::memory_order_relaxed);
        lock.unlock();
        auto mesh = std::make_shared<ChunkMesh>(falling_body_mesh(
            std::span(body.voxels).first(body.count), body.pivot, &shared_->cancel_meshing));
        body.voxels = {};
        lock.lock();
        // Tested again under the lock, because a cancel may arrive after the mesher's last check.
        // This also keeps the empty mesh of a cancelled build out of ready.
        if (!shared_->cancel_meshing.load(std::memory_order_relaxed))
            shared_->ready.push_back({body.id, std::move(mesh)});
        shared_->meshing = 0;
    }
}

}  // namespace quarrion::world
