#pragma once
// A server entity as the world session keeps it, from the CreateEntity packet
// or a WorldUpdate entity row (the two carry the same fields).
#include "world/gameplay/local_entity.h"

namespace quarrion::network {
struct CreateEntityPacket;
struct WorldEntityRow;
}  // namespace quarrion::network

namespace quarrion::frontend {

// Position, velocity and facing as doubles, the fuse, the state byte, team
// and owner; colour channels rounded and clamped to 0-255, coloured when any
// is non-zero; both timers -1.
world::LocalEntity live_server_entity(const network::CreateEntityPacket& packet);
world::LocalEntity live_server_entity(const network::WorldEntityRow& row);

}  // namespace quarrion::frontend
