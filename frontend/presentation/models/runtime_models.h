#pragma once
// Run-time KV6 models of the presentation and the world-model slots they are
// kept in: the loader that reduces every model by the model detail factor,
// the one mesher setting they share, and the slot bookkeeping of transient
// objects (projectiles, falling chunks, entity parts) and of effect models
// loaded by asset name.
#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/presentation/models/world_model_slots.h"
#include "world/map/voxel_types.h"
#include "world/models/kv6_model.h"

namespace quarrion::settings {
enum class QualityLevel : std::uint8_t;
}

namespace quarrion::frontend {

// 3 for low, 2 for medium, 1 (full detail) for high model quality.
std::uint32_t model_detail_factor(settings::QualityLevel model_quality);

// The file under the asset root for a catalogue name such as "kv6/rocket.kv6";
// none for an absolute name or one that climbs out of the root.
std::optional<std::filesystem::path> asset_model_path(const std::filesystem::path& asset_root,
                                                      std::string_view relative_name);

// Loads the KV6 file and reduces it by the detail factor; none, with the
// reason in `error` (may be null), on failure.
std::optional<world::Kv6Model> load_runtime_model(const std::filesystem::path& path,
                                                  std::uint32_t detail_factor, std::string* error);

// Every run-time model is meshed with the default mesher settings.
world::ChunkMesh runtime_model_mesh(const world::Kv6Model& model,
                                    std::array<float, 3> tint = {1.0f, 1.0f, 1.0f});

// The ids of the objects present this tick, sorted, in storage kept from
// tick to tick so that asking which slots to give back allocates nothing.
class PresentIds {
public:
    template <class Range, class IdOf>
    void take(const Range& objects, IdOf id_of) {
        ids.clear();
        for (const auto& object : objects)
            ids.push_back(id_of(object));
        std::sort(ids.begin(), ids.end());
    }
    bool contains(std::uint64_t id) const { return std::binary_search(ids.begin(), ids.end(), id); }

private:
    std::vector<std::uint64_t> ids;
};

// Slots of one range held by transient objects: each object takes the lowest
// free slot and gives it back when it is gone.
template <class Id>
class TransientSlotMap {
public:
    explicit TransientSlotMap(world_model_slots::SlotRange range) : range_(range) {}

    std::optional<std::uint32_t> slot_of(const Id& id) const {
        const auto it = slots_.find(id);
        if (it == slots_.end()) return std::nullopt;
        return it->second;
    }
    // The lowest slot of the range that no object holds; none when full.
    std::optional<std::uint32_t> lowest_free() const {
        std::vector<bool> taken(range_.count(), false);
        for (const auto& [id, slot] : slots_)
            if (range_.contains(slot)) taken[slot - range_.first] = true;
        for (std::uint32_t i = 0; i < range_.count(); ++i)
            if (!taken[i]) return range_.first + i;
        return std::nullopt;
    }
    void assign(const Id& id, std::uint32_t slot) { slots_[id] = slot; }
    void forget(const Id& id) { slots_.erase(id); }
    void clear() { slots_.clear(); }
    const std::map<Id, std::uint32_t>& entries() const { return slots_; }

private:
    world_model_slots::SlotRange range_;
    std::map<Id, std::uint32_t> slots_;
};

// Effect models by asset name in slots 1920..1983, allocated upward and never
// freed one by one; a failed load is remembered and never retried.
class EffectModelSlots {
public:
    // The name's slot; on first use `load(slot)` loads, meshes and uploads the
    // model into the next free slot and says whether it succeeded. Before the
    // renderer is up (`renderer_ready` false) nothing is loaded and the empty
    // result is remembered all the same.
    template <class Load>
    std::optional<std::uint32_t> slot(const std::string& name, bool renderer_ready, Load&& load) {
        if (const auto it = slots_.find(name); it != slots_.end()) return it->second;
        std::optional<std::uint32_t> result;
        if (renderer_ready && next_free_ <= world_model_slots::effect_models.last &&
            load(next_free_))
            result = next_free_++;
        slots_.emplace(name, result);
        return result;
    }
    std::optional<std::uint32_t> find(const std::string& name) const {
        const auto it = slots_.find(name);
        return it == slots_.end() ? std::nullopt : it->second;
    }
    void clear() {
        slots_.clear();
        next_free_ = world_model_slots::effect_models.first;
    }
    std::uint32_t next_free() const { return next_free_; }

private:
    std::map<std::string, std::optional<std::uint32_t>> slots_;
    std::uint32_t next_free_ = world_model_slots::effect_models.first;
};

}  // namespace quarrion::frontend
