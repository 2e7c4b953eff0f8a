/*
 * Both overloads hand their argument to one template, so a server entity gets the same record
 * whether it came from a CreateEntity packet or a WorldUpdate row.
 */
#include "frontend/match/live_entities.h"

#include <algorithm>
#include <cmath>

#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/world_update.h"

namespace quarrion::frontend {

namespace {

std::uint8_t channel(float value) {
    // lround has no defined result for NaN or infinity, so those give 0; a finite 254.5 rounds to
    // 255, and -3 is raised to 0.
    if (!std::isfinite(value)) return 0;
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

template <typename Row>
world::LocalEntity entity_from(const Row& row) {
    world::LocalEntity entity;
    entity.id = row.entity_id;
    entity.kind = row.kind;
    entity.team = row.team;
    entity.owner = row.owner_id;
    entity.position = {row.position[0], row.position[1], row.position[2]};
    entity.velocity = {row.velocity[0], row.velocity[1], row.velocity[2]};
    entity.target_yaw = row.yaw;
    entity.aim_yaw = row.yaw;
    entity.color_r = channel(row.color[0]);
    entity.color_g = channel(row.color[1]);
    entity.color_b = channel(row.color[2]);
    // Tested after rounding, so a colour of 0.4 in each channel becomes 0, 0, 0 and counts as no
    // colour.
    entity.has_color = entity.color_r != 0 || entity.color_g != 0 || entity.color_b != 0;
    entity.value = row.extra_value;
    entity.face = row.face;
    entity.fuse = row.timer;
    entity.server_fuse = row.timer > 0.0f;
    entity.state = row.extra_byte;
    entity.state_timer = -1.0;
    entity.state_timer_2 = -1.0;
    return entity;
}

}  // namespace

world::LocalEntity live_server_entity(const network::CreateEntityPacket& packet) {
    return entity_from(packet);
}

world::LocalEntity live_server_entity(const network::WorldEntityRow& row) {
    return entity_from(row);
}

}  // namespace quarrion::frontend
