#pragma once
#include <cstdint>

#include "world/motion/player_movement.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::network {

struct RemotePlayerReplica;

// One server sample of a remote player's motion, built from its replica.
struct RemoteMotionSample {
    world::Vec3 position;
    world::Vec3 orientation;
    world::Vec3 velocity;
    std::uint8_t movement_flags = 0;
    bool action_flag_7 = false;
    std::uint8_t jetpack_kind = 0;  // 1-4 for jetpack ids 66-69
    bool action_flag_2 = false;
    bool has_tool_72 = false;
    bool state_flag_0 = false;
    bool spare_flag = false;
    bool dead = false;
    std::uint8_t class_id = 0;
    double movement_scale = 1.0;
};

// Dead reckoning of one remote player between WorldUpdate rows: a pushed
// sample replaces the last one at once and the movement rules carry it on.
// After a second without a sample it holds the last position. A plain value
// without heap storage; main thread only, like the roster that feeds it.
struct RemoteMotionInterpolator {
    RemoteMotionSample current;
    world::PlayerMovementState state;
    bool initialized = false;
    double seconds_since_sample = 0.0;

    void reset(RemoteMotionSample sample);
    // `interval` is the caller's estimate of the time since the last sample;
    // it is not used.
    void push(RemoteMotionSample sample, double interval);
    void tick(double dt, const world::VxlMap* map, double factor);
    const RemoteMotionSample& sample() const { return current; }
};

RemoteMotionSample remote_motion_sample(const RemotePlayerReplica& replica, double movement_scale);

}  // namespace quarrion::network
