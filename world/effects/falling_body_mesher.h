#pragma once
// The mesh of a falling body, and the worker thread that builds the large
// ones off the frame.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "world/map/voxel_types.h"

namespace quarrion::world {

// The faces of the voxels that no other voxel of the body covers, a unit cube
// each at (cell - pivot) with the voxel's red, green and blue, voxels in list
// order; a face at the map's edge counts as shown. Empty once `cancelled` is
// set (looked at every few thousand voxels).
ChunkMesh falling_body_mesh(std::span<const FallingVoxel> voxels, std::array<float, 3> pivot,
                            const std::atomic<bool>* cancelled = nullptr);

// Builds falling-body meshes on one worker thread, oldest first. Each body's
// voxels are handed over and its mesh comes back through take_ready; nothing
// else is shared. Owner thread only; the worker starts with the first body
// and lives until the destructor, which drops what is queued, cancels the body
// in progress and joins.
class FallingBodyMesher {
public:
    struct Ready {
        std::uint64_t id = 0;
        std::shared_ptr<const ChunkMesh> mesh;
    };

    FallingBodyMesher();
    ~FallingBodyMesher();
    FallingBodyMesher(const FallingBodyMesher&) = delete;
    FallingBodyMesher& operator=(const FallingBodyMesher&) = delete;

    // Queues the mesh of body `id`, its first `count` voxels; the worker frees
    // them all afterwards. False when no worker runs and none could be
    // started; the caller meshes the body itself then.
    bool submit(std::uint64_t id, std::vector<FallingVoxel> voxels, std::size_t count,
                std::array<float, 3> pivot);
    // The body's mesh will not come: dropped from the queue, or cancelled.
    void cancel(std::uint64_t id);
    void cancel_all();
    // The meshes finished since the last call, in the order they were queued.
    std::vector<Ready> take_ready();
    // Bodies queued or being meshed.
    std::size_t outstanding() const;

private:
    struct Shared;
    void run();

    std::unique_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace quarrion::world
