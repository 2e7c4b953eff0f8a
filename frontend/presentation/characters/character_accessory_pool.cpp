/*
 * Slot bookkeeping behind acquire(): entries_ maps keys to slots and used_ marks the taken ones,
 * so both must change together. The stamp that begin_pass() raises decides which entries are old
 * enough to give up their slot.
 */
#include "frontend/presentation/characters/character_accessory_pool.h"

#include "world/map/voxel_types.h"

namespace quarrion::frontend {

void CharacterAccessoryPool::begin_pass() {
    ++stamp_;
    uploads_ = 0;
}

void CharacterAccessoryPool::clear() {
    entries_.clear();
    used_.reset();
    uploads_ = 0;
}

bool CharacterAccessoryPool::mesh_is_empty(const world::ChunkMesh& mesh) {
    return mesh.indices.empty();
}

// An evicted entry is gone before the new mesh is uploaded, so a failed upload leaves the slot
// free.
std::optional<std::uint32_t> CharacterAccessoryPool::allocate() {
    constexpr auto range = world_model_slots::character_accessories;
    if (entries_.size() < range.count()) {
        for (std::uint32_t i = 0; i < range.count(); ++i)
            if (!used_.test(i)) return range.first + i;
    }
    auto stalest = entries_.end();
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        // An entry last used in pass 9 can be evicted from pass 11 on. Adding to last_used avoids
        // the unsigned wrap that stamp_ - 1 would have at 0.
        if (!(it->second.last_used + 1 < stamp_)) continue;
        if (stalest == entries_.end() || it->second.last_used < stalest->second.last_used)
            stalest = it;
    }
    if (stalest == entries_.end()) return std::nullopt;
    const std::uint32_t slot = stalest->second.slot;
    entries_.erase(stalest);
    used_.reset(slot - range.first);
    return slot;
}

}  // namespace quarrion::frontend
