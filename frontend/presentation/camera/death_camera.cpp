/*
 * Drives the camera from the local player's death until the life ends, and picks whom it may
 * follow. begin_death or enter_spectator sets the mode, tick advances the glide, the easing and
 * the timers, input turns or switches the view, and pose computes the eye from that state without
 * changing it. The caller pushes in graves, killers and followed players; the search functions at
 * the end only read the roster. end_life drops the map pointer, so the terrain has to be set again
 * for the wall test to work in a later death.
 */
#include "frontend/presentation/camera/death_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "network/protocol168/packets/roster.h"
#include "render/world/world_camera_basis.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/local_entity.h"
#include "world/map/voxel_ray.h"

namespace quarrion::frontend {
namespace {

constexpr double chase_distance = 5.0;
// One cell more than chase_pull_in_below. A cell whose centre is 5.866 away is entered at most
// 5.866 + 0.866 = 6.732 along the ray, so the trace still finds it.
constexpr double chase_trace_reach = 6.8660254;
constexpr double half_cell_diagonal = 0.8660254037844386;  // sqrt(3) / 2
constexpr double chase_pull_in_below = chase_distance + half_cell_diagonal;
constexpr double chase_wall_gap = 0.5;
constexpr double map_side = 512.0;
constexpr double chase_floor = 238.0;
constexpr double fly_floor = 240.0;
// Short of 90, so a clamped view never points straight up or down, where yaw loses its meaning.
constexpr double max_pitch = 89.9;
constexpr double glide_stop_short = 5.0;  // cells before the killer
constexpr double glide_beyond = 7.0;      // a killer nearer than this is only looked at
constexpr double glide_after = 0.25;      // seconds
constexpr double chase_after = 1.5;
constexpr double auto_chase_after = 5.0;
constexpr double drag_to_chase = 100.0;
constexpr double fly_speed = 30.0;  // cells per second while a key is held
constexpr double fly_side_share = 0.7;
constexpr double chase_eye_lift = 0.5;  // added to y of a followed eye

double to_degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

// Brings an angle into [-180, 180). fmod keeps the sign of its input, hence the correction: -190
// gives -10, then 350, and the result is 170.
double wrap(double angle) {
    double a = std::fmod(angle + 180.0, 360.0);
    if (a < 0.0) a += 360.0;
    return a - 180.0;
}

double clamp_pitch(double pitch) {
    return std::clamp(pitch, -max_pitch, max_pitch);
}

// The ease factor of a step of dt seconds, in 60 Hz frames.
double frames(double dt) {
    return std::max(60.0 * dt, 0.0);
}

world::Vec3 lifted(world::Vec3 v) {
    v.y += chase_eye_lift;
    return v;
}

// Undoes lifted. pose lifts the fly position, so an eye that becomes a fly position is lowered
// first to avoid a jump of half a cell.
world::Vec3 lowered(world::Vec3 v) {
    v.y -= chase_eye_lift;
    return v;
}

// `a` is the share of the distance that remains: 1 stays at `from`, 0 lands on `goal`. Callers
// raise a per-frame factor to the frame count, so for a fixed goal two short steps end where one
// long step does.
world::Vec3 eased(world::Vec3 goal, world::Vec3 from, double a) {
    return {goal.x + (from.x - goal.x) * a, goal.y + (from.y - goal.y) * a,
            goal.z + (from.z - goal.z) * a};
}

// The fraction of `offset` that keeps focus + offset inside [low, high].
double keep_inside(double focus, double offset, double low, double high, double scale) {
    const double reached = focus + offset * scale;
    // An offset of 0 cannot leave the box; a focus outside it stays there.
    if (offset == 0.0 || (reached >= low && reached <= high)) return scale;
    const double boundary = reached < low ? low : high;
    // With focus 2, offset -5 and low 0 the eye would reach -3; the scale becomes (0 - 2) / -5 =
    // 0.4 and the eye stops at 0.
    return std::max((boundary - focus) / offset, 0.0);
}

}  // namespace

world::Vec3 chase_camera_eye(const world::VxlMap* map, world::Vec3 focus, double yaw,
                             double pitch) {
    const auto basis = render::world_camera_basis(yaw, pitch);
    const std::array<double, 3> back{-basis.forward[0], -basis.forward[1], -basis.forward[2]};
    double distance = chase_distance;
    if (map) {
        const auto hit = world::trace_first_solid(
            *map,
            {static_cast<float>(focus.x), static_cast<float>(focus.y), static_cast<float>(focus.z)},
            {static_cast<float>(back[0]), static_cast<float>(back[1]), static_cast<float>(back[2])},
            static_cast<float>(chase_trace_reach));
        if (hit) {
            const double cx = hit->cell[0] + 0.5 - focus.x, cy = hit->cell[1] + 0.5 - focus.y,
                         cz = hit->cell[2] + 0.5 - focus.z;
            // Measures to the centre of the hit cell, not to its face. A centre 4 cells away puts
            // the eye at 4 - 0.866 - 0.5 = 2.634 cells; one only 1 cell away would give a negative
            // distance, which is held at 0, so the eye sits on the focus.
            const double d = std::sqrt(cx * cx + cy * cy + cz * cz);
            if (d < chase_pull_in_below)
                distance = std::max(d - half_cell_diagonal - chase_wall_gap, 0.0);
        }
    }
    const world::Vec3 offset{back[0] * distance, back[1] * distance, back[2] * distance};
    // One scale shared by the three axes keeps the eye on the line behind the focus; clamping each
    // coordinate alone would bend it. For a focus inside the box each axis can only shrink the
    // scale, so the axes already handled stay satisfied.
    double s = 1.0;
    s = keep_inside(focus.x, offset.x, 0.0, map_side, s);
    s = keep_inside(focus.y, offset.y, 0.0, map_side, s);
    s = keep_inside(focus.z, offset.z, 0.0, chase_floor, s);
    return {focus.x + s * offset.x, focus.y + s * offset.y, focus.z + s * offset.z};
}

world::Vec3 grave_camera_focus(const world::LocalEntity& grave) {
    const world::EntityDefinition* definition =
        world::find_entity_definition(world::entity_kind::grave);
    // Without a model to measure, the grave's own position is the focus.
    if (!definition || definition->parts.empty()) return grave.position;
    const world::EntityModelPart& part = definition->parts.front();
    const bool settled = grave.face == 4 && definition->terrain_gravity && grave.resting;
    // A settled grave is measured from its whole cell: z 60.8 gives base 60, where any other grave
    // gives 60.3. z points down, so the lift and the model height are subtracted to reach the top.
    const double base = settled ? std::floor(grave.position.z) : grave.position.z - 0.5;
    return {grave.position.x - 0.5, grave.position.y - 0.5,
            base - grave.presentation_lift -
                static_cast<double>(part.height) * definition->model_scale * part.scale};
}

bool deathcam_valid_kill_type(std::uint8_t kill_type) {
    return kill_type <= 6 || (kill_type >= 21 && kill_type <= 24);
}

void DeathCameraController::set_view_angles(double yaw, double pitch) {
    // A value that is not finite would survive each later easing step, so the pair is dropped as a
    // whole.
    if (!std::isfinite(yaw) || !std::isfinite(pitch)) return;
    yaw_ = wrap(yaw);
    pitch_ = clamp_pitch(pitch);
}

// Clears what an earlier life left in the timers, target and grave, but keeps yaw and pitch, so
// the view starts from the last angles given. Set the terrain first, since the first eye of the
// death view is computed in this call.
void DeathCameraController::begin_death(world::Vec3 position, std::optional<DeathKillerInfo> killer,
                                        bool show_death_view, bool never_respawn) {
    body_position_ = grave_position_ = position;
    grave_bound_ = false;
    chase_target_.reset();
    killer_ = killer;
    killer_position_known_ = killer.has_value();
    time_ = 0.0;
    chase_available_ = false;
    drag_ = 0.0;
    show_death_view_ = show_death_view;
    // A player who will respawn cannot cycle through targets.
    cycling_locked_ = !never_respawn;
    spectating_ = false;
    release_fly_keys();
    fly_speed_ = 0.0;
    if (show_death_view)
        activate_death_controller();
    else
        mode_ = chase_body;
}

// The death view needs a killer with a streak of at least 2 and a fitting kill type; other deaths
// go straight to the body chase. body_position_ must already be set, because the direction to the
// killer is measured from it.
void DeathCameraController::activate_death_controller() {
    if (!killer_ || killer_->kill_streak <= 1 || !deathcam_valid_kill_type(killer_->kill_type)) {
        mode_ = chase_body;
        return;
    }
    look_from_ = body_position_;
    death_view_eye_ = chase_camera_eye(terrain_, own_body_focus(), yaw_, pitch_);
    death_view_eye_is_chase_ = true;
    tracking_point_ = look_from_;
    mode_ = death_view;
    tracking_ = false;
    set_killer_view(killer_->position, true);
}

// Sets the angles that tick turns towards, seen from look_from_. With `move` it also decides
// whether the camera glides and where the glide ends.
void DeathCameraController::set_killer_view(world::Vec3 position, bool move) {
    const double dx = position.x - look_from_.x, dy = position.y - look_from_.y,
                 dz = position.z - look_from_.z;
    const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
    // A killer at the viewpoint has no direction; the earlier targets stay and the divisions by l
    // are avoided.
    if (!std::isfinite(l) || l <= 1e-9) return;
    // Both components are negated: a killer towards -x gives yaw 0 and one towards -y gives 90.
    // Larger z is lower, so a killer below gives a positive pitch.
    target_yaw_ = to_degrees(std::atan2(-dy / l, -dx / l));
    const double sine = dz / l;
    target_pitch_ = sine < -1.0  ? -max_pitch
                    : sine > 1.0 ? max_pitch
                                 : clamp_pitch(to_degrees(std::asin(sine)));
    if (!move) return;
    tracking_ = l > glide_beyond;
    if (tracking_) {
        // A killer 20 cells away gives k = 15 / 20 = 0.75, which ends the glide 5 cells short of
        // it.
        const double k = (l - glide_stop_short) / l;
        tracking_point_ = {look_from_.x + k * dx, look_from_.y + k * dy, look_from_.z + k * dz};
    } else {
        tracking_point_ = look_from_;
    }
}

void DeathCameraController::set_killer_info(std::optional<DeathKillerInfo> killer) {
    if (!killer || spectating_) return;
    const bool had_killer = killer_.has_value();
    killer_ = killer;
    killer_position_known_ = true;
    // Killer details that come after the death can still open the death view, but only in the
    // first 1.5 seconds and while the own body is shown. A killer known earlier does not reopen a
    // view that has been left or refused.
    if (!had_killer && show_death_view_ && mode_ == chase_body && time_ < chase_after)
        activate_death_controller();
}

void DeathCameraController::set_never_respawn(bool never_respawn) {
    // A spectator keeps the cycling that enter_spectator unlocked.
    if (!spectating_) cycling_locked_ = !never_respawn;
}

void DeathCameraController::set_killer_position(std::optional<world::Vec3> position) {
    // Losing the position keeps the last one stored but stops tick from aiming at it again.
    killer_position_known_ = position.has_value();
    if (position && killer_) killer_->position = *position;
}

void DeathCameraController::enter_spectator(world::Vec3 position,
                                            std::optional<DeathCameraTarget> target) {
    // Fly target and fly position start equal, so the first fly step has no leftover distance to
    // cross.
    body_position_ = grave_position_ = fly_target_ = fly_position_ = position;
    grave_bound_ = false;
    killer_.reset();
    killer_position_known_ = false;
    time_ = chase_after;
    chase_available_ = true;
    drag_ = 0.0;
    show_death_view_ = false;
    cycling_locked_ = false;
    spectating_ = true;
    // Until a fly key is pressed, wants_chase_target keeps reporting true, even in fly mode.
    manual_fly_ = false;
    fly_speed_ = 0.0;
    release_fly_keys();
    chase_target_ = target;
    mode_ = target ? chase_target : fly;
}

void DeathCameraController::end_life() {
    mode_ = inactive;
    grave_bound_ = false;
    chase_target_.reset();
    killer_.reset();
    killer_position_known_ = false;
    time_ = 0.0;
    chase_available_ = false;
    drag_ = 0.0;
    spectating_ = false;
    release_fly_keys();
    fly_speed_ = 0.0;
    manual_fly_ = false;
    terrain_ = nullptr;
}

void DeathCameraController::bind_grave(std::uint64_t id, world::Vec3 position) {
    grave_bound_ = true;
    grave_id_ = id;
    grave_position_ = position;
}

void DeathCameraController::update_grave(std::uint64_t id, world::Vec3 position) {
    // Updates for a grave other than the bound one are ignored.
    if (grave_bound_ && grave_id_ == id) grave_position_ = position;
}

// The effect depends on the mode: the death view only stores the target for later, the body and
// fly views switch to it at once, and a follow view moves on to it or falls back when there is
// none.
void DeathCameraController::set_chase_target(std::optional<DeathCameraTarget> target) {
    switch (mode_) {
        case inactive:
            return;
        case death_view:
            chase_target_ = target;
            return;
        case chase_body:
        case fly:
            chase_target_ = target;
            if (target) {
                mode_ = chase_target;
                release_fly_keys();
                manual_fly_ = false;
            }
            return;
        case chase_target: {
            // Taken before the target is replaced, because chase_eye_now reads it; a spectator who
            // loses the target flies on from the place last shown.
            const world::Vec3 eye = chase_eye_now();
            chase_target_ = target;
            if (target) {
                release_fly_keys();
                manual_fly_ = false;
            } else if (spectating_) {
                fly_target_ = fly_position_ = lowered(eye);
                mode_ = fly;
            } else {
                mode_ = chase_body;
            }
            return;
        }
        default:
            return;
    }
}

void DeathCameraController::request_chase() {
    // The death view cannot be skipped until tick has made the chase available, after 1.5 seconds.
    if (mode_ == death_view && chase_available_) switch_to_chase();
}

void DeathCameraController::switch_to_chase() {
    chase_or_own_body();
}

void DeathCameraController::chase_or_own_body() {
    // Picks up a target stored during the death view, if there is one.
    mode_ = chase_target_ ? chase_target : chase_body;
}

void DeathCameraController::release_fly_keys() {
    fly_keys_.fill(false);
}

void DeathCameraController::on_mouse_move(double dx, double dy, double sensitivity) {
    if (!active() || !std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(sensitivity))
        return;
    if (mode_ == death_view) {
        if (!chase_available_) return;
        // A signed sum, not a distance: dx 60 with dy -50 adds 110 and passes the limit of 100,
        // while the opposite movement takes it off again.
        drag_ += dx - dy;
        if (drag_ > drag_to_chase) switch_to_chase();
        return;
    }
    yaw_ = wrap(yaw_ + dx * sensitivity);
    pitch_ = clamp_pitch(pitch_ + dy * sensitivity);
}

void DeathCameraController::set_fly_key(FlyCameraKey key, bool pressed) {
    // A spectator's key press takes over from following; the camera leaves the player from the eye
    // currently shown and starts at zero speed.
    if (pressed && active() && spectating_) {
        manual_fly_ = true;
        if (mode_ == chase_target) {
            const world::Vec3 eye = pose().eye;
            chase_target_.reset();
            fly_speed_ = 0.0;
            mode_ = fly;
            fly_target_ = fly_position_ = lowered(eye);
        }
    }
    // Recorded in every mode, so a release is not missed when the mode changed while the key was
    // down.
    fly_keys_[static_cast<std::size_t>(key)] = pressed;
}

void DeathCameraController::tick(double dt) {
    if (!active() || !std::isfinite(dt) || !(dt > 0.0)) return;
    if (mode_ == fly) {
        fly_step(dt);
        return;
    }
    // The chase views need only the clock here, as pose computes their eye on demand.
    if (mode_ != death_view) {
        time_ += dt;
        return;
    }
    const double k = frames(dt);
    // The glide asks for a streak above 2, one more than the death view itself, so a killer with
    // exactly 2 kills is turned towards but not approached.
    if (time_ > glide_after && killer_ && killer_->kill_streak > 2 && tracking_) {
        // Each 60 Hz frame leaves 95% of the way: a step of 1/30 second has k = 2 and leaves
        // 0.9025.
        look_from_ = eased(tracking_point_, look_from_, std::pow(0.95, k));
        death_view_eye_ = look_from_;
        death_view_eye_is_chase_ = false;
        // Aims again from the moved viewpoint; false keeps the end point of the glide where it was
        // first set.
        if (killer_position_known_) set_killer_view(killer_->position, false);
    } else {
        death_view_eye_ = chase_camera_eye(terrain_, own_body_focus(), yaw_, pitch_);
        death_view_eye_is_chase_ = true;
    }
    const double g = 1.0 - std::pow(0.9, k);
    pitch_ = clamp_pitch(wrap(pitch_ + wrap(target_pitch_ - pitch_) * g));
    // Wrapping the difference makes the turn take the short way: from 170 to -170 it is -340,
    // wrapped to 20, so one frame turns by 2 degrees.
    yaw_ = wrap(yaw_ + wrap(target_yaw_ - yaw_) * g);
    time_ += dt;
    if (time_ > chase_after) chase_available_ = true;
    if (time_ > auto_chase_after) switch_to_chase();
}

// Smooths twice: the speed eases towards 30 or 0, and the position eases towards the target that
// the keys move. When the last key is released the target stops and the position coasts up to it.
void DeathCameraController::fly_step(double dt) {
    const double k = frames(dt);
    const bool any_key = std::find(fly_keys_.begin(), fly_keys_.end(), true) != fly_keys_.end();
    const double wanted = any_key ? fly_speed : 0.0;
    // From rest, one frame with a key held gives 30 - 30 * 0.9 = 3 cells per second.
    fly_speed_ = wanted + (fly_speed_ - wanted) * std::pow(0.9, k);
    const double s = fly_speed_ * dt;
    const auto basis = render::world_camera_basis(yaw_, pitch_);
    const auto move = [&](const std::array<double, 3>& axis, double amount) {
        fly_target_.x += axis[0] * amount;
        fly_target_.y += axis[1] * amount;
        fly_target_.z += axis[2] * amount;
    };
    const auto held = [&](FlyCameraKey key) { return fly_keys_[static_cast<std::size_t>(key)]; };
    if (held(FlyCameraKey::forward)) move(basis.forward, s);
    if (held(FlyCameraKey::backward)) move(basis.forward, -s);
    if (held(FlyCameraKey::left)) move(basis.right, -fly_side_share * s);
    if (held(FlyCameraKey::right)) move(basis.right, fly_side_share * s);
    // Up and down move along the map's z whatever the view direction; up is towards smaller z.
    if (held(FlyCameraKey::up)) fly_target_.z -= fly_side_share * s;
    if (held(FlyCameraKey::down)) fly_target_.z += fly_side_share * s;
    // Limiting the target rather than the position lets the camera slow down at the border instead
    // of stopping hard.
    fly_target_.x = std::clamp(fly_target_.x, 0.0, map_side);
    fly_target_.y = std::clamp(fly_target_.y, 0.0, map_side);
    fly_target_.z = std::clamp(fly_target_.z, 0.0, fly_floor);
    fly_position_ = eased(fly_target_, fly_position_, std::pow(0.9, k));
}

world::Vec3 DeathCameraController::chase_eye_now() const {
    if (chase_target_)
        return lifted(chase_camera_eye(terrain_, chase_target_->position, yaw_, pitch_));
    return chase_camera_eye(terrain_, own_body_focus(), yaw_, pitch_);
}

DeathCameraPose DeathCameraController::pose() const {
    DeathCameraPose out{body_position_, yaw_, pitch_};
    switch (mode_) {
        case death_view:
            // A glide eye starts from the body's position and is lifted like a followed eye; an
            // eye from chase_camera_eye around the own body is used as it is.
            out.eye = death_view_eye_is_chase_ ? death_view_eye_ : lifted(death_view_eye_);
            break;
        case chase_body:
            out.eye = chase_camera_eye(terrain_, own_body_focus(), yaw_, pitch_);
            break;
        case chase_target:
            out.eye = chase_eye_now();
            break;
        case fly:
            out.eye = lifted(fly_position_);
            break;
        default:
            break;
    }
    return out;
}

bool DeathCameraController::chase_available() const {
    if (!active()) return false;
    // Only the death view makes the player wait.
    return mode_ == death_view ? chase_available_ : true;
}

std::optional<std::uint8_t> DeathCameraController::chase_player_id() const {
    if (!chase_target_) return std::nullopt;
    return chase_target_->player;
}

std::optional<std::uint8_t> DeathCameraController::killer_player_id() const {
    if (!killer_) return std::nullopt;
    return killer_->player;
}

std::optional<std::uint64_t> DeathCameraController::grave_entity_id() const {
    if (!grave_bound_) return std::nullopt;
    return grave_id_;
}

}  // namespace quarrion::frontend

namespace quarrion::frontend {
namespace {

bool living_other(const network::RemotePlayerReplica& replica,
                  std::optional<std::uint8_t> local_player) {
    // Both the dead flag and the health must agree that the player lives; with no local id nobody
    // is left out.
    return !replica.dead && replica.health > 0 &&
           !(local_player && *local_player == replica.player_id);
}

DeathCameraTarget target_of(const ChaseTargetSource& source,
                            const network::RemotePlayerReplica& replica) {
    if (source.pose) return source.pose(replica);
    return {replica.player_id, replica.position, replica.orientation};
}

// Reads the roster unchecked, so callers return first when it is null.
std::optional<std::uint8_t> local_team(const ChaseTargetSource& source) {
    if (!source.local_player) return std::nullopt;
    const network::RemotePlayerReplica* local = source.roster->player(*source.local_player);
    if (!local) return std::nullopt;
    return local->team;
}

}  // namespace

std::optional<DeathCameraTarget> search_chase_target(const ChaseTargetSource& source) {
    if (!source.roster) return std::nullopt;
    const std::optional<std::uint8_t> team = local_team(source);
    const bool team_pass = team && (*team == 2 || *team == 3);
    // Pass 0 takes only the local player's team, pass 1 everyone. Without a playing team pass 0 is
    // skipped, which also keeps an empty `team` from being read.
    for (int pass = team_pass ? 0 : 1; pass < 2; ++pass)
        for (std::uint32_t id = 0; id < 128; ++id) {
            const network::RemotePlayerReplica* replica =
                source.roster->player(static_cast<std::uint8_t>(id));
            if (!replica || !living_other(*replica, source.local_player)) continue;
            if (pass == 0 && replica->team != *team) continue;
            return target_of(source, *replica);
        }
    return std::nullopt;
}

std::optional<DeathCameraTarget> cycle_chase_target(const ChaseTargetSource& source,
                                                    bool spectating,
                                                    std::optional<std::uint8_t> current,
                                                    int direction) {
    if (!source.roster) return std::nullopt;
    const std::optional<std::uint8_t> team = local_team(source);
    // Outside spectating only the own team may be followed, so an unknown team leaves nobody, and
    // `*team` below is valid.
    if (!spectating && !team) return std::nullopt;
    std::vector<const network::RemotePlayerReplica*> candidates;
    for (std::uint32_t id = 0; id < 128; ++id) {
        const network::RemotePlayerReplica* replica =
            source.roster->player(static_cast<std::uint8_t>(id));
        if (!replica || !living_other(*replica, source.local_player)) continue;
        if (!spectating && replica->team != *team) continue;
        candidates.push_back(replica);
    }
    if (candidates.empty()) return std::nullopt;
    const auto n = static_cast<long>(candidates.size());
    for (long j = 0; j < n; ++j)
        if (current && candidates[j]->player_id == *current) {
            // The second modulo keeps the index in range going backwards: with 3 candidates, -1
            // from index 0 gives (-1 + 3) % 3 = 2, the last one. A single candidate yields itself.
            const long next = ((j + direction) % n + n) % n;
            return target_of(source, *candidates[next]);
        }
    // No current target, or one that is no longer a candidate, starts again at the lowest id.
    return target_of(source, *candidates.front());
}

}  // namespace quarrion::frontend
