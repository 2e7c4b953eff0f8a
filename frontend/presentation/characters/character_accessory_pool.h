#pragma once
// The shared pool of world-model slots 1984..2239 for the spawn-flash copies
// of characters and held tools and for other character accessories. Each
// drawing pass starts with begin_pass(): the frame stamp rises and at most
// four meshes are uploaded in the pass. A slot used in this pass or the one
// before is never taken from its key. Main thread only.
#include <bitset>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/presentation/presentation_limits.h"

namespace quarrion::world {
struct ChunkMesh;
}

namespace quarrion::frontend {

class CharacterAccessoryPool {
public:
    struct Slot {
        std::uint32_t slot = 0;
        std::uint64_t last_used = 0;  // frame stamp
    };
    enum class Outcome : std::uint8_t {
        resident,       // the key's slot, refreshed
        uploaded,       // a new mesh went into a slot
        no_mesh,        // nothing to upload (no model or an empty mesh)
        over_budget,    // the pass's uploads are spent
        no_slot,        // every slot is in use by recent keys
        upload_failed,  // the renderer refused the mesh
    };
    struct Result {
        Outcome outcome = Outcome::no_mesh;
        std::optional<std::uint32_t> slot;
    };

    void begin_pass();
    void clear();

    // The slot of the key. On a miss within the pass's budget, `mesh()` gives
    // the mesh to upload (null or empty: none) and `upload(slot, mesh)` puts
    // it into the slot the pool chose.
    template <class MeshSource, class Upload>
    Result acquire(const std::string& key, MeshSource&& mesh, Upload&& upload) {
        if (const auto it = entries_.find(key); it != entries_.end()) {
            it->second.last_used = stamp_;
            return {Outcome::resident, it->second.slot};
        }
        if (uploads_ >= presentation_limits::accessory_uploads_per_pass)
            return {Outcome::over_budget, {}};
        const world::ChunkMesh* source = mesh();
        if (!source || mesh_is_empty(*source)) return {Outcome::no_mesh, {}};
        ++uploads_;
        const std::optional<std::uint32_t> slot = allocate();
        if (!slot) return {Outcome::no_slot, {}};
        if (!upload(*slot, *source)) return {Outcome::upload_failed, {}};
        entries_[key] = {*slot, stamp_};
        used_.set(*slot - world_model_slots::character_accessories.first);
        return {Outcome::uploaded, slot};
    }

    std::uint64_t stamp() const { return stamp_; }
    std::uint32_t uploads_this_pass() const { return uploads_; }
    std::size_t size() const { return entries_.size(); }
    bool holds(const std::string& key) const { return entries_.count(key) != 0; }

private:
    static bool mesh_is_empty(const world::ChunkMesh& mesh);
    // The lowest unused slot while the pool has room; otherwise the slot of
    // the stalest key not used in this pass or the one before, whose entry is
    // dropped.
    std::optional<std::uint32_t> allocate();

    std::map<std::string, Slot> entries_;
    std::bitset<world_model_slots::character_accessories.count()> used_;
    std::uint64_t stamp_ = 0;
    std::uint32_t uploads_ = 0;
};

}  // namespace quarrion::frontend
