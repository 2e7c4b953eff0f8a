#pragma once
// How the presentation divides the world renderer's world-model mesh slots
// (below 2240) and the view-model slots (0..63). Ranges are inclusive. A slot
// keeps its mesh until its owner uploads another or an empty one; a transient
// object takes the lowest free slot of its range and is not drawn while the
// range is full.
#include <cstdint>

namespace quarrion::frontend::world_model_slots {

struct SlotRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
    constexpr std::uint32_t count() const { return last - first + 1; }
    constexpr bool contains(std::uint32_t slot) const { return slot >= first && slot <= last; }
};

inline constexpr SlotRange deployable_previews{12, 15};  // the deployable's parts, at most four
inline constexpr std::uint32_t third_person_parachute = 16;
inline constexpr std::uint32_t first_person_parachute = 17;
inline constexpr SlotRange block_previews{20, 23};
inline constexpr std::uint32_t block_ghost = 20;             // cube in the block colour
inline constexpr std::uint32_t refused_block_ghost = 21;     // the same cube in red
inline constexpr std::uint32_t prefab_preview = 22;          // or the marker's first part
inline constexpr std::uint32_t refused_prefab_preview = 23;  // or the marker's second part
inline constexpr SlotRange terrain_effects{24, 63};          // falling terrain chunks
inline constexpr SlotRange local_projectiles{64, 95};
// Player p owns the twelve slots first + 12 p + k.
inline constexpr SlotRange remote_player_rigs{96, 1631};
inline constexpr std::uint32_t rig_slots_per_player = 12;
inline constexpr std::uint32_t rig_player_count = 128;
inline constexpr SlotRange entity_parts{1664, 1919};
inline constexpr SlotRange effect_models{1920, 1983};  // by asset name, never freed one by one
inline constexpr SlotRange character_accessories{1984, 2239};  // spawn flashes and accessories
inline constexpr std::uint32_t world_model_slot_count = 2240;

constexpr std::uint32_t rig_slot(std::uint8_t player, std::uint32_t part) {
    return remote_player_rigs.first + rig_slots_per_player * player + part;
}

static_assert(rig_slot(127, 11) == remote_player_rigs.last);
static_assert(character_accessories.last + 1 == world_model_slot_count);

}  // namespace quarrion::frontend::world_model_slots

namespace quarrion::frontend::view_model_slots {

inline constexpr std::uint32_t count = 64;
// The local muzzle flash's own slot; the weapon's parts, sight, pin and arms
// use the slots below it.
inline constexpr std::uint32_t muzzle_flash = 63;
inline constexpr std::uint32_t last_model_slot = 62;

}  // namespace quarrion::frontend::view_model_slots
