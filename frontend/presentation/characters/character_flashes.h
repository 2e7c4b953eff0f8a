#pragma once
// Spawn-protection flash copies of a remote character's body and held tool,
// kept in the shared accessory slot pool. A set is handed out only once every
// part has a slot; parts are uploaded four a pass, so a new nine-part body
// set completes on the third pass. Main thread only.
#include <array>
#include <cstdint>
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::network {
struct RemotePlayerReplica;
}

namespace quarrion::frontend {

class CharacterAccessoryPool;
class RemotePlayerRigs;
class RemotePlayerRigServices;
struct RemotePlayerRenderRig;

// Standing torso, crouched torso, head, left leg, right leg, crouched left
// and right leg, then the two arm slots (the extra part in both, the upper
// and lower arm, or 0 for neither).
using CharacterFlashSlots = std::array<std::uint32_t, 9>;

std::optional<CharacterFlashSlots> character_flash_slots(
    CharacterAccessoryPool& pool, RemotePlayerRigs& rigs,
    const network::RemotePlayerReplica& replica, const RemotePlayerRenderRig& rig,
    RemotePlayerRigServices& services);

// The flash copies of the first min(count, 3) third-person parts of a tool;
// unused entries are 0; none as soon as a part has no slot.
std::optional<std::array<std::uint32_t, 3>> character_flash_tool_slots(
    CharacterAccessoryPool& pool, RemotePlayerRigs& rigs, std::uint8_t tool, std::uint64_t count,
    world::VxlColor color, RemotePlayerRigServices& services);

}  // namespace quarrion::frontend
