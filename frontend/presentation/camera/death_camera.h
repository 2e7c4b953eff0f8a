#pragma once
// The local player's death and spectator camera: the death view shows the
// body from behind and turns towards the killer (gliding towards a killer far
// away), the chase camera orbits the body, the grave or a followed player, and
// a spectator can fly freely. Cells with z downwards, angles in degrees, yaw
// and pitch as render::world_camera_basis. Main thread only.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
struct LocalEntity;
}  // namespace quarrion::world

namespace quarrion::frontend {

struct DeathKillerInfo {
    std::uint8_t player = 0;
    world::Vec3 position;
    std::uint8_t kill_type = 0;
    std::uint32_t kill_streak = 0;  // the killer's kills since it last died
};

struct DeathCameraTarget {
    std::uint8_t player = 0;
    world::Vec3 position;
    world::Vec3 facing;  // kept, not used by the camera
};

enum class FlyCameraKey : std::uint8_t { forward, backward, left, right, up, down };

// The eye of the chase camera 5 cells behind the focus, pulled in before the
// first solid cell behind it and kept inside the map box (no ray test without
// a map).
world::Vec3 chase_camera_eye(const world::VxlMap* map, world::Vec3 focus, double yaw, double pitch);
// The point the chase camera looks at on a grave: the top of its model.
world::Vec3 grave_camera_focus(const world::LocalEntity& grave);
// Kill types that show the death view: 0..6 and 21..24.
bool deathcam_valid_kill_type(std::uint8_t kill_type);

struct DeathCameraPose {
    world::Vec3 eye;
    double yaw = 0.0;
    double pitch = 0.0;
};

class DeathCameraController {
public:
    enum Mode : std::uint8_t {
        inactive = 0,
        death_view = 1,
        chase_body = 2,
        chase_target = 3,
        fly = 4,
    };

    void set_terrain(const world::VxlMap* map) { terrain_ = map; }
    void set_view_angles(double yaw, double pitch);
    void begin_death(world::Vec3 position, std::optional<DeathKillerInfo> killer,
                     bool show_death_view, bool never_respawn);
    void activate_death_controller();
    void set_killer_view(world::Vec3 position, bool move);
    void set_killer_info(std::optional<DeathKillerInfo> killer);
    void set_never_respawn(bool never_respawn);
    void set_killer_position(std::optional<world::Vec3> position);
    void enter_spectator(world::Vec3 position, std::optional<DeathCameraTarget> target);
    void end_life();
    void bind_grave(std::uint64_t id, world::Vec3 position);
    void update_grave(std::uint64_t id, world::Vec3 position);
    void set_chase_target(std::optional<DeathCameraTarget> target);
    void request_chase();
    void on_mouse_press() { request_chase(); }
    void switch_to_chase();
    void on_mouse_move(double dx, double dy, double sensitivity);
    void set_fly_key(FlyCameraKey key, bool pressed);
    void tick(double dt);

    DeathCameraPose pose() const;
    bool active() const { return mode_ != inactive; }
    std::uint8_t mode() const { return mode_; }
    bool chase_available() const;
    bool can_cycle_targets() const { return mode_ > death_view && !cycling_locked_; }
    bool spectating() const { return active() && spectating_; }
    bool wants_chase_target() const { return active() && (mode_ != fly || !manual_fly_); }
    std::optional<std::uint8_t> chase_player_id() const;
    std::optional<std::uint8_t> killer_player_id() const;
    std::optional<std::uint64_t> grave_entity_id() const;
    world::Vec3 own_body_focus() const { return grave_bound_ ? grave_position_ : body_position_; }
    const std::optional<DeathCameraTarget>& followed_target() const { return chase_target_; }
    double time() const { return time_; }

private:
    void chase_or_own_body();
    void release_fly_keys();
    world::Vec3 chase_eye_now() const;
    void fly_step(double dt);

    std::uint8_t mode_ = inactive;
    world::Vec3 body_position_;
    world::Vec3 grave_position_;
    std::uint64_t grave_id_ = 0;
    bool grave_bound_ = false;
    std::optional<DeathCameraTarget> chase_target_;
    std::optional<DeathKillerInfo> killer_;
    bool killer_position_known_ = false;
    world::Vec3 look_from_;
    world::Vec3 death_view_eye_;
    bool death_view_eye_is_chase_ = true;
    world::Vec3 tracking_point_;
    bool tracking_ = false;
    double target_yaw_ = 0.0;
    double target_pitch_ = 0.0;
    double time_ = 0.0;
    bool chase_available_ = false;
    double yaw_ = 0.0;
    double pitch_ = 0.0;
    double drag_ = 0.0;
    bool show_death_view_ = false;
    bool cycling_locked_ = false;
    bool spectating_ = false;
    world::Vec3 fly_target_;
    world::Vec3 fly_position_;
    bool manual_fly_ = false;
    double fly_speed_ = 0.0;
    std::array<bool, 6> fly_keys_{};
    const world::VxlMap* terrain_ = nullptr;
};

}  // namespace quarrion::frontend

namespace quarrion::network {
class Protocol168Roster;
struct RemotePlayerReplica;
}  // namespace quarrion::network

namespace quarrion::frontend {

struct ChaseTargetSource {
    const network::Protocol168Roster* roster = nullptr;
    std::optional<std::uint8_t> local_player;
    // Where a followed player is shown (its rig's motion sample when it has
    // one); empty: the roster's position and facing.
    std::function<DeathCameraTarget(const network::RemotePlayerReplica&)> pose;
};

// The first living player other than the local one, first among the local
// player's playing team (2 or 3), then among everyone.
std::optional<DeathCameraTarget> search_chase_target(const ChaseTargetSource& source);
// The next (direction +1) or previous (-1) candidate after the current
// target, or the first candidate; candidates are living players other than
// the local one, and on its team unless spectating.
std::optional<DeathCameraTarget> cycle_chase_target(const ChaseTargetSource& source,
                                                    bool spectating,
                                                    std::optional<std::uint8_t> current,
                                                    int direction);

}  // namespace quarrion::frontend
