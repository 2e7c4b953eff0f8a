/*
 * Moves a player's body through the voxel map and between other players' boxes, and keeps the
 * crouch and parachute rules around that move. step_player settles water and footing, turns input
 * into velocity, moves in substeps, then derives footing, landing events and fall damage from
 * where the body ended. A body is a box around its position, z grows downwards, and the distance
 * down to the feet depends on the crouched and in_water flags. advance_parachute_rules decides
 * whether the canopy opens, step_player reads that flag, and settle_parachute_after_move needs the
 * airborne flag step_player leaves behind.
 */
#include "world/motion/player_movement.h"

#include <algorithm>
#include <cmath>

#include "world/finite_checks.h"
#include "world/motion/player_movement_tuning.h"
#include "world/map/vxl_map.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::world {
namespace {

namespace tuning = player_movement_tuning;
namespace limits = vxl_map_limits;

// Indexed by jetpack kind, with row 0 for no jetpack. step_player reads columns 3, 4, 5, 7 and 8
// by number, so the order of the columns must not change.
constexpr std::array<JetpackProperties, 5> jetpack_properties = {{
    // delay, capacity, ignition cost, climb accel, top climb, hover damping,
    // restart cooldown, horizontal boost, hover descent
    {0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0.25, 100, 10, 44.0, 8.0, 0.0, 2.0, 0.0, 0.0},
    {0.25, 100, 10, 44.0, 8.0, 0.0, 2.0, 6.0, 0.0},
    {0.25, 100, 10, 40.0, 7.0, 0.0, 0.5, 0.0, 0.0},
    {0.1, 100, 0, 0.0, 4.0, 6.0, 0.1, 0.0, 4.0},
}};

// Whether rows z0..z1 (inclusive, any integers) of column (cx, cy) block a
// player: off the map sideways and below the bottom is solid, above the top is
// open, and the bottom row counts as the row above it (the sea a player wades
// in is open wherever that row is).
bool column_blocks(const VxlMap* map, std::int64_t cx, std::int64_t cy, std::int64_t z0,
                   std::int64_t z1) {
    // The side test comes before the null map test, so the edges of the world hold even without a
    // map.
    if (cx < 0 || cy < 0 || cx >= limits::width || cy >= limits::length) return true;
    if (z1 > static_cast<std::int64_t>(limits::bottom_z)) return true;
    if (z1 < 0) return false;
    z0 = std::max<std::int64_t>(z0, 0);
    if (map == nullptr) return false;
    // The bottom row is replaced by the one above it, and z0 is pulled along so that the range
    // never turns empty.
    if (z1 == static_cast<std::int64_t>(limits::bottom_z)) {
        z1 = limits::bottom_z - 1;
        z0 = std::min(z0, z1);
    }
    const std::array<std::uint64_t, 4> column =
        map->solid_column(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
    // The column is a bit set of 64 rows per word. Rows 60 to 66 test bits 60 to 63 of word 0 and
    // then bits 0 to 2 of word 1.
    for (std::int64_t word = z0 >> 6; word <= (z1 >> 6); ++word) {
        const std::int64_t lo = std::max<std::int64_t>(z0, word * 64) - word * 64;
        const std::int64_t hi = std::min<std::int64_t>(z1, word * 64 + 63) - word * 64;
        const std::uint64_t width_bits = static_cast<std::uint64_t>(hi - lo + 1);
        // A shift by 64 is undefined in C++, so a full word gets its mask directly. In that case
        // lo is 0 and no shift is needed.
        const std::uint64_t mask = width_bits >= 64 ? ~0ull : (((1ull << width_bits) - 1) << lo);
        if (column[static_cast<std::size_t>(word)] & mask) return true;
    }
    return false;
}

// The first and last cell an open interval (lo, hi) overlaps. Far-off values
// are held at a range that is off the map either way, so the casts stay defined.
constexpr double cell_range = 1e9;
std::int64_t first_cell(double lo) {
    return static_cast<std::int64_t>(std::floor(std::clamp(lo, -cell_range, cell_range)));
}
std::int64_t last_cell(double hi) {
    // The upper end is open: 5.45 gives cell 5, but exactly 5.0 gives cell 4. That is why feet
    // standing at 5.0 do not collide with row 5, which carries them.
    return static_cast<std::int64_t>(std::ceil(std::clamp(hi, -cell_range, cell_range))) - 1;
}

struct BodyBox {
    double x0, x1, y0, y1, z0, z1;
};

// `offset` is the distance from the position down to the feet, as given by player_contact_offset.
// Passing the wrong stance here moves the bottom of the box, not its top.
BodyBox body_box(double x, double y, double z, double offset) {
    return {x - tuning::half_width, x + tuning::half_width,     y - tuning::half_width,
            y + tuning::half_width, z - tuning::head_clearance, z + offset};
}

bool box_hits_map(const VxlMap* map, const BodyBox& b) {
    // The row range is the same for every column, so it is found once and each column is tested in
    // a single call.
    const std::int64_t z0 = first_cell(b.z0);
    const std::int64_t z1 = last_cell(b.z1);
    for (std::int64_t cy = first_cell(b.y0); cy <= last_cell(b.y1); ++cy)
        for (std::int64_t cx = first_cell(b.x0); cx <= last_cell(b.x1); ++cx)
            if (column_blocks(map, cx, cy, z0, z1)) return true;
    return false;
}

bool boxes_overlap(const BodyBox& a, const BodyBox& b) {
    // Strict on every side, so bodies that only touch do not overlap, and a player can stand
    // exactly on another's top.
    return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1 && a.z0 < b.z1 && b.z0 < a.z1;
}

BodyBox other_body_box(const PlayerCollisionBody& body) {
    // The reported position is near the head, so the box is built downwards from its top by the
    // body's height.
    const double top = body.position.z - tuning::head_clearance;
    return {body.position.x - tuning::half_width,
            body.position.x + tuning::half_width,
            body.position.y - tuning::half_width,
            body.position.y + tuning::half_width,
            top,
            top + body.height};
}

// The bodies near enough to matter for one step, gathered once so the
// substeps do not scan the whole list. Fixed storage: no allocation per step.
struct NearBodies {
    // Only the first `count` entries hold boxes; the rest are left unset and must not be read.
    std::array<BodyBox, 128> boxes;
    std::size_t count = 0;

    bool hit_new(const BodyBox& from, const BodyBox& to) const {
        // A body that the start box already overlaps is ignored. Otherwise two players caught
        // inside each other would block every move and could never walk apart.
        for (std::size_t i = 0; i < count; ++i)
            if (boxes_overlap(to, boxes[i]) && !boxes_overlap(from, boxes[i])) return true;
        return false;
    }

    // The highest top among the bodies the move runs into, if any.
    bool first_top(const BodyBox& from, const BodyBox& to, double& top) const {
        bool found = false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!boxes_overlap(to, boxes[i]) || boxes_overlap(from, boxes[i])) continue;
            // z grows downwards, so the smallest z0 is the highest top: of 20.0 and 19.4 the
            // answer is 19.4. `top` is left untouched when nothing is hit.
            top = found ? std::min(top, boxes[i].z0) : boxes[i].z0;
            found = true;
        }
        return found;
    }
};

void gather_bodies(NearBodies& near, std::span<const PlayerCollisionBody> bodies,
                   const Vec3& position, double reach) {
    near.count = 0;
    for (const PlayerCollisionBody& body : bodies) {
        if (near.count == near.boxes.size()) break;
        // A body with a non-finite position or without a positive height is left out, so the
        // overlap tests see only real boxes.
        if (!all_finite(body.position) || !std::isfinite(body.height) || body.height <= 0.0)
            continue;
        // The vertical reach is larger by a standing body, because two positions can lie that much
        // further apart while the boxes still meet.
        if (std::fabs(body.position.x - position.x) > reach ||
            std::fabs(body.position.y - position.y) > reach ||
            std::fabs(body.position.z - position.z) > reach + tuning::standing_body_height)
            continue;
        near.boxes[near.count++] = other_body_box(body);
    }
}

bool wading_at(double z) {
    // True once the feet of a standing player would be deeper than the wading depth below the
    // water surface. The standing offset is used whatever the current stance, so crouching does
    // not change the answer.
    return z > tuning::water_surface_z + tuning::wading_depth - tuning::standing_offset;
}

double offset_of(const PlayerMovementState& s) {
    return player_contact_offset(s.crouched != 0, s.in_water != 0);
}

// Wading players stand; legs that would reach below the sea floor lift the body.
void settle_wading(PlayerMovementState& s) {
    // The flag is worked out afresh from the height on each call, and offset_of depends on it, so
    // this must run before anything that needs the feet.
    s.in_water = wading_at(s.position.z) ? 1 : 0;
    if (!s.in_water) return;
    s.crouched = 0;
    const double lowest = static_cast<double>(limits::depth) - tuning::standing_offset;
    if (s.position.z > lowest) s.position.z = lowest;
}

// A body that starts inside terrain (a server position rounded into a block,
// a block placed on a player) would be blocked on every axis: lift it onto the
// top of what holds it, up to a step and a half, when that frees it.
void unstick(const VxlMap* map, PlayerMovementState& s) {
    const double offset = offset_of(s);
    if (!box_hits_map(map, body_box(s.position.x, s.position.y, s.position.z, offset))) return;
    const double feet = s.position.z + offset;
    // The first lift takes the feet to the next whole row above, and later ones add a full row.
    // Feet at 10.3 try 0.3 and 1.3; feet at exactly 10.0 try only 1.0, since the small epsilon
    // makes the floor 9. If neither frees the body it stays where it is.
    for (double lift = feet - std::floor(feet - 1e-9); lift <= 1.5 + 1e-9; lift += 1.0) {
        const double z = s.position.z - lift;
        if (!box_hits_map(map, body_box(s.position.x, s.position.y, z, offset))) {
            s.position.z = z;
            return;
        }
    }
}

// Height of the open space under the feet, up to the search depth.
double room_below(const VxlMap* map, const PlayerMovementState& s) {
    const double feet = s.position.z + offset_of(s);
    const std::int64_t start = first_cell(feet);
    const std::int64_t x0 = first_cell(s.position.x - tuning::half_width);
    const std::int64_t x1 = last_cell(s.position.x + tuning::half_width);
    const std::int64_t y0 = first_cell(s.position.y - tuning::half_width);
    const std::int64_t y1 = last_cell(s.position.y + tuning::half_width);
    // Rows are searched downwards from the one that holds the feet, over every column under the
    // body. Feet at 10.3 with the first blocked row at 12 have 1.7 of room.
    for (std::uint32_t k = 0; k < tuning::parachute_search_depth; ++k) {
        const std::int64_t row = start + k;
        for (std::int64_t cy = y0; cy <= y1; ++cy)
            for (std::int64_t cx = x0; cx <= x1; ++cx)
                if (column_blocks(map, cx, cy, row, row))
                    return std::max(0.0, static_cast<double>(row) - feet);
    }
    return static_cast<double>(tuning::parachute_search_depth);
}

std::int32_t landing_damage(double speed, double rate, double scale) {
    if (!std::isfinite(speed) || speed <= tuning::safe_landing_speed) return 0;
    if (!std::isfinite(scale) || scale <= 0.0) return 0;
    // Rounded down, so a small excess may cost nothing. A speed 3.5 above the safe one at rate 4
    // and scale 0.5 gives 7.
    const double damage = std::floor((speed - tuning::safe_landing_speed) * rate * scale);
    return static_cast<std::int32_t>(std::min<double>(damage, tuning::max_fall_damage));
}

double approach(double value, double target, double rate, double t) {
    // Closes a share of the gap instead of adding a fixed amount: from 0 towards 6 with rate * t =
    // 0.25 gives 1.5. The cap at 1 stops a long step from overshooting the target.
    return value + (target - value) * std::min(1.0, rate * t);
}

// One axis move of the body with a one-cell step-up for walking players.
struct Mover {
    PlayerMovementState& s;
    const VxlMap* map;
    // Held by reference, as is the state, so both must outlive the mover.
    const NearBodies& near;
    double offset;
    // Set again before each substep, since the vertical speed it depends on can change during the
    // move.
    bool can_step;

    bool blocked(double x, double y, double z) const {
        // The start box is needed as well as the target, because only bodies newly run into count
        // as obstacles.
        const BodyBox from = body_box(s.position.x, s.position.y, s.position.z, offset);
        const BodyBox to = body_box(x, y, z, offset);
        return box_hits_map(map, to) || near.hit_new(from, to);
    }

    // Returns false when the axis is blocked (its velocity is then zeroed).
    bool horizontal(double dx, double dy) {
        const double nx = s.position.x + dx;
        const double ny = s.position.y + dy;
        if (!blocked(nx, ny, s.position.z)) {
            s.position.x = nx;
            s.position.y = ny;
            return true;
        }
        if (can_step) {
            const double feet = s.position.z + offset;
            // The epsilon makes feet at exactly 10.0 rise a whole row to 9, while feet at 9.5 rise
            // only half a row to the same height.
            const double raised_feet = std::floor(feet - 1e-9);
            const double rise = feet - raised_feet;
            const double z = raised_feet - offset;
            // Two tests are needed: the body must fit when raised on the spot, which catches a low
            // ceiling, and then at the raised target. The step is taken as one move, and the
            // vertical speed is not touched.
            if (rise > 0.0 && rise <= tuning::step_height + 1e-9 &&
                !blocked(s.position.x, s.position.y, z) && !blocked(nx, ny, z)) {
                s.position = {nx, ny, z};
                return true;
            }
        }
        return false;
    }
};

}  // namespace

MovementClassConfig movement_config_for_class(std::uint8_t class_id, double scale,
                                              bool class_abilities) {
    // An unknown class falls back to row 0 instead of reading past the table.
    const tuning::ClassMovementRow& row =
        tuning::class_rows[class_id < tuning::class_rows.size() ? class_id : 0];
    // The scale applies to walking, sprinting and crouching only; the sneak speed and the jump
    // boost are taken from the row as they are.
    const double s = std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
    MovementClassConfig config;
    config.walk_speed = row.walk * s;
    config.sprint_speed = row.sprint * s;
    config.crouch_speed = row.crouch * s;
    config.class_jump_boost = class_abilities ? row.jump_boost : 0.0;
    config.sneak_speed = row.sneak;
    config.fall_damage_scale = row.fall_damage_scale;
    config.jetpack_air_control = tuning::default_jetpack_air_control;
    config.parachute_air_control = tuning::default_parachute_air_control;
    // Fills in the fuel rates and the idle rule. It must follow the two air control defaults,
    // which a profile overwrites only when its refill_bit_2 is set.
    apply_flight_profile(config, FlightProfile{});
    // The default profile leaves the class's own air control in place.
    return config;
}

void apply_flight_profile(MovementClassConfig& config, const FlightProfile& profile) {
    // The place in the array is the jetpack kind, so kind 2 burns resource_rates_1[1], which is 17
    // by default. Non-finite values from a profile become 0.
    config.burn_rates = {
        finite_or_zero(profile.lead_value), finite_or_zero(profile.resource_rates_1[0]),
        finite_or_zero(profile.resource_rates_1[1]), finite_or_zero(profile.resource_rates_1[2]),
        finite_or_zero(profile.middle_value_1)};
    config.refuel_rates = {
        finite_or_zero(profile.middle_value_2), finite_or_zero(profile.resource_rates_2[0]),
        finite_or_zero(profile.resource_rates_2[1]), finite_or_zero(profile.resource_rates_2[2]),
        finite_or_zero(profile.tail_value)};
    config.refuel_after_idle = profile.refill_bit_0 ? 1 : 0;
    config.idle_time_required = std::max(0.0, finite_or_zero(profile.refill_amount));
    // With the bit clear the config keeps the air control it had, including one set by an earlier
    // profile.
    if (profile.refill_bit_2) {
        config.jetpack_air_control = finite_or_zero(profile.mover_tuning[0]);
        config.parachute_air_control = finite_or_zero(profile.mover_tuning[1]);
    }
}

const std::array<JetpackProperties, 5>& retail_jetpack_properties() {
    return jetpack_properties;
}

double player_contact_offset(bool crouched, bool in_water) {
    // Water overrides crouching, in line with settle_wading, which makes wading players stand.
    return crouched && !in_water ? tuning::crouched_offset : tuning::standing_offset;
}

double player_body_height(bool crouched, bool low) {
    return crouched && !low ? tuning::crouched_body_height : tuning::standing_body_height;
}

bool clip_at(const VxlMap* map, double x, double y, double z) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return true;
    // Must precede the truncation: -0.5 would truncate to 0 and pass as the first column.
    if (x < 0.0 || y < 0.0) return true;
    const double tx = std::trunc(x);
    const double ty = std::trunc(y);
    const double tz = std::trunc(z);
    if (tx >= limits::width || ty >= limits::length) return true;
    if (tz > limits::bottom_z) return true;
    if (tz < 0.0) return false;
    if (map == nullptr) return false;
    // The bottom row is read as the row above it, the same rule column_blocks follows.
    const auto cz = static_cast<std::uint32_t>(tz == limits::bottom_z ? limits::bottom_z - 1 : tz);
    return map->solid(static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), cz);
}

bool grounded(const VxlMap* map, const PlayerMovementState& state) {
    const double feet = state.position.z + offset_of(state);
    if (!std::isfinite(feet) || !std::isfinite(state.position.x) ||
        !std::isfinite(state.position.y))
        return false;
    if (feet >= limits::depth) return true;
    // Looks a little below the feet, so tiny gaps left by rounding still count as standing.
    const double d = std::floor(feet + tuning::grounded_probe);
    // Checks the four corners of the body's base. One solid corner is enough, so a player can
    // stand on an edge with most of the body over the drop.
    for (const double dy : {-tuning::half_width, tuning::half_width}) {
        for (const double dx : {-tuning::half_width, tuning::half_width}) {
            const double cx = std::floor(state.position.x + dx);
            const double cy = std::floor(state.position.y + dy);
            // A corner beyond the side of the map counts as ground, at any height.
            if (cx < 0.0 || cy < 0.0 || cx >= limits::width || cy >= limits::length) return true;
            if (d < 0.0 || d >= limits::depth || map == nullptr) continue;
            if (map->solid(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy),
                           static_cast<std::uint32_t>(d)))
                return true;
        }
    }
    return false;
}

MovementStepResult step_player(PlayerMovementState& state, const PlayerInputState& input,
                               const VxlMap* map, double dt, const MovementClassConfig& config,
                               std::span<const PlayerCollisionBody> bodies, double factor,
                               const PlayerMovementBounds* bounds) {
    MovementStepResult result;
    if (!std::isfinite(dt) || dt <= 0.0 || !all_finite(state.position)) return result;
    // Written so that a NaN factor fails the comparison and falls back to 1. From here on t, not
    // dt, is the length of the step.
    const double f = factor > 0.0 && factor <= tuning::max_factor ? factor : 1.0;
    const double t = dt * f;
    PlayerMovementState& s = state;
    if (!all_finite(s.velocity)) s.velocity = {};
    if (!std::isfinite(s.speed_multiplier) || s.speed_multiplier <= 0.0) s.speed_multiplier = 1.0;
    if (!std::isfinite(s.landing_recovery) || s.landing_recovery < 0.0) s.landing_recovery = 0.0;
    if (!std::isfinite(s.fall_distance)) s.fall_distance = 0.0;

    // Order matters: wading may change the stance and the height, unstick needs the resulting
    // feet, and the ground test needs the freed position.
    settle_wading(s);
    unstick(map, s);
    // Taken now because the flag is rewritten at the end, where landing and leaving the ground are
    // told apart by the old value.
    const bool was_airborne = s.airborne != 0;
    // A rising body is never on the ground. Without this a player who has just jumped, with the
    // feet still near the floor, could jump again.
    bool on_ground = grounded(map, s) && s.velocity.z >= 0.0;
    // An unknown kind becomes 0, which both keeps the table index valid and switches thrust off.
    const std::uint8_t kind = s.jetpack_kind <= 4 ? s.jetpack_kind : 0;
    const JetpackProperties& jet = jetpack_properties[kind];
    const bool thrust = kind != 0 && s.jetpack_thrust != 0;
    const bool hovering = thrust && kind == 4;
    // An open parachute brakes at once: remote players carry only the open
    // byte, and their dead reckoning must fall like the server's players.
    const bool canopy = s.parachute_open != 0;

    // Steering: the look direction's horizontal part, with right = forward
    // turned a quarter towards +y (z grows downwards).
    double fx = 0.0, fy = 0.0;
    if (all_finite(s.orientation)) {
        const double len = std::hypot(s.orientation.x, s.orientation.y);
        // Looking straight up or down leaves no horizontal direction. Forward then stays zero, and
        // the movement keys do not steer.
        if (len > 1e-9) {
            fx = s.orientation.x / len;
            fy = s.orientation.y / len;
        }
    }
    const double along = (input.forward ? 1.0 : 0.0) - (input.backward ? 1.0 : 0.0);
    const double across = (input.right ? 1.0 : 0.0) - (input.left ? 1.0 : 0.0);
    double wx = fx * along - fy * across;
    double wy = fy * along + fx * across;
    const double wish_len = std::hypot(wx, wy);
    // Only diagonals are cut back. Facing +x with forward and right held gives (1, 1), which
    // becomes about (0.71, 0.71), so diagonal walking is no faster.
    if (wish_len > 1.0) {
        wx /= wish_len;
        wy /= wish_len;
    }
    // Crouching wins over sneaking, and sneaking over sprinting. Sprinting also needs forward
    // without backward; sideways keys may be held with it.
    double speed = config.walk_speed;
    if (s.crouched)
        speed = config.crouch_speed;
    else if (input.sneak)
        speed = config.sneak_speed;
    else if (input.sprint && input.forward && !input.backward)
        speed = config.sprint_speed;
    if (s.in_water) speed *= tuning::water_speed_factor;
    if (s.pickup_burden) speed *= tuning::burdened_speed_factor;
    // The multiplier can only slow a player; values above 1 have no effect.
    speed *= std::min(1.0, s.speed_multiplier);
    if (!std::isfinite(speed) || speed < 0.0) speed = 0.0;

    double control = 0.0;
    if (canopy)
        control = config.parachute_air_control;
    else if (thrust)
        control = config.jetpack_air_control;
    // Ground and water steer at the full rate. In the air a control of 0.1 adds a tenth of the
    // ground rate to the base air rate, and an open canopy's control takes precedence over the
    // jetpack's.
    const double rate = on_ground || s.in_water
                            ? tuning::ground_acceleration
                            : tuning::air_acceleration + tuning::ground_acceleration * control;
    s.velocity.x = approach(s.velocity.x, wx * speed, rate, t);
    s.velocity.y = approach(s.velocity.y, wy * speed, rate, t);

    // Take-off.
    if (input.jump && on_ground && !hovering) {
        double v =
            s.in_water ? tuning::water_jump_speed : tuning::jump_speed + config.class_jump_boost;
        if (s.pickup_burden) v *= tuning::burdened_jump_factor;
        // Replaces the vertical speed; negative is up.
        s.velocity.z = -v;
        result.events[movement_event::jumped] = 1;
        // Lets gravity act in this very step and stops the ground clamp below from applying.
        on_ground = false;
    }

    // Vertical forces.
    if (hovering) {
        double target = 0.0;
        if (input.jump)
            target = -jet[4];
        else if (input.crouch)
            target = jet[8];
        s.velocity.z = approach(s.velocity.z, target, jet[5], t);
    } else {
        if (!on_ground) s.velocity.z += tuning::gravity * t;
        if (thrust) {
            // Thrust works against the gravity just added, and the climb is then held to the
            // kind's top speed: kind 1 never rises faster than 8 while thrusting.
            s.velocity.z -= jet[3] * t;
            s.velocity.z = std::max(s.velocity.z, -jet[4]);
            // Only kind 2 has a boost above zero in the table. It pushes along the look direction
            // whatever keys are held.
            if (s.jetpack_thrust_secondary && jet[7] > 0.0) {
                s.velocity.x += fx * jet[7] * t;
                s.velocity.y += fy * jet[7] * t;
            }
        }
        // Brakes a fall that is too fast but never below the canopy's own fall speed, so it cannot
        // turn a fall into a climb.
        if (canopy && s.velocity.z > tuning::parachute_fall_speed)
            s.velocity.z =
                std::max(tuning::parachute_fall_speed, s.velocity.z - tuning::parachute_brake * t);
        // The cap at 1 means that drag can at most stop the body, not reverse it.
        if (s.in_water) s.velocity.z -= s.velocity.z * std::min(1.0, tuning::water_drag * t);
    }
    s.velocity.x = std::clamp(s.velocity.x, -tuning::terminal_speed, tuning::terminal_speed);
    s.velocity.y = std::clamp(s.velocity.y, -tuning::terminal_speed, tuning::terminal_speed);
    s.velocity.z = std::clamp(s.velocity.z, -tuning::terminal_speed, tuning::terminal_speed);
    // A standing body has no downward speed, so the vertical part of the move is skipped for it
    // below.
    if (on_ground && s.velocity.z > 0.0) s.velocity.z = 0.0;

    // Move, in substeps short enough that no axis skips a cell.
    const double travel =
        std::max({std::fabs(s.velocity.x), std::fabs(s.velocity.y), std::fabs(s.velocity.z)}) * t;
    // The fastest axis sets the count, so each axis moves at most max_substep_travel per substep
    // unless the substep cap is reached.
    const int substeps = static_cast<int>(std::clamp(std::ceil(travel / tuning::max_substep_travel),
                                                     1.0, double{tuning::max_substeps}));
    const double h = t / substeps;
    NearBodies near;
    // Gathered once around the starting point, so the reach must cover the whole travel plus the
    // size of the bodies.
    gather_bodies(near, bodies, s.position, travel + 2.0);
    // Fixed for the whole move: the stance and water flags change only before and after the loop.
    const double offset = offset_of(s);
    Mover mover{s, map, near, offset, false};
    double landing_speed = 0.0;
    bool supported = false;
    for (int i = 0; i < substeps; ++i) {
        // Stepping up is for players who began on footing. The speed test excludes a jump, which
        // starts with was_airborne still false.
        mover.can_step = (on_ground || !was_airborne) && s.velocity.z >= 0.0 && !hovering;
        // The axes move one at a time, so a wall met at an angle stops one axis and the player
        // slides along it on the other.
        if (s.velocity.x != 0.0 && !mover.horizontal(s.velocity.x * h, 0.0)) s.velocity.x = 0.0;
        if (s.velocity.y != 0.0 && !mover.horizontal(0.0, s.velocity.y * h)) s.velocity.y = 0.0;
        const double dz = s.velocity.z * h;
        if (dz == 0.0) continue;
        const double nz = s.position.z + dz;
        if (!mover.blocked(s.position.x, s.position.y, nz)) {
            s.position.z = nz;
            // Counts only downward movement that really happened, summed over steps until a climb
            // or a landing clears it.
            if (dz > 0.0) s.fall_distance += dz;
            continue;
        }
        if (dz > 0.0) {
            // Feet onto the top of the cell or the body below.
            double feet = std::floor(nz + offset);
            double body_top = 0.0;
            const BodyBox from = body_box(s.position.x, s.position.y, s.position.z, offset);
            const BodyBox to = body_box(s.position.x, s.position.y, nz, offset);
            // The body's top is used only when terrain does not block; terrain takes precedence.
            if (!box_hits_map(map, to) && near.first_top(from, to, body_top)) feet = body_top;
            const double snapped = feet - offset;
            // Moves only downwards and only into free space, so snapping never lifts the player or
            // pushes them into something.
            if (snapped > s.position.z && !mover.blocked(s.position.x, s.position.y, snapped)) {
                s.fall_distance += snapped - s.position.z;
                s.position.z = snapped;
            }
            // Must be read before the speed is zeroed below, since the fall damage depends on it.
            landing_speed = std::max(landing_speed, s.velocity.z);
            supported = true;
        } else {
            // The head stops at the underside of the cell above. A head that would reach 9.7 is in
            // row 9, whose underside is at 10, so the position becomes 10 plus the head clearance.
            const double head = std::ceil(nz - tuning::head_clearance) + tuning::head_clearance;
            if (head < s.position.z && !mover.blocked(s.position.x, s.position.y, head))
                s.position.z = head;
        }
        s.velocity.z = 0.0;
    }
    // Climbing restarts the count, so a fall is measured from its highest point and not from the
    // take-off.
    if (s.velocity.z < 0.0) s.fall_distance = 0.0;

    if (bounds != nullptr) {
        const Vec3 before = s.position;
        // A true result does not mean the body was moved, hence the comparison per axis: only the
        // speed into a boundary is removed, and the others carry on along it.
        if (constrain_player_to_bounds(s, *bounds)) {
            if (s.position.x != before.x) s.velocity.x = 0.0;
            if (s.position.y != before.y) s.velocity.y = 0.0;
            if (s.position.z != before.z) s.velocity.z = 0.0;
        }
    }

    // Footing, landings and water after the move.
    settle_wading(s);
    // grounded() knows only the map. `supported` adds the contact made in this move, including one
    // with the top of another player.
    const bool footing = grounded(map, s) || (supported && s.velocity.z >= 0.0);
    if (footing && s.velocity.z >= 0.0) {
        if (was_airborne) {
            result.events[movement_event::landed] = 1;
            if (s.fall_distance >= tuning::impact_fall_distance)
                result.events[movement_event::impact] = 1;
            // Landing in water does no damage, and neither does footing reached without a downward
            // collision.
            if (!s.in_water && landing_speed > 0.0) {
                result.fall_damage = landing_damage(landing_speed, tuning::damage_per_speed,
                                                    config.fall_damage_scale);
                if (result.fall_damage > 0) {
                    s.landing_recovery = tuning::landing_recovery_s;
                    s.speed_multiplier = tuning::landing_slowdown;
                }
            }
        }
        s.airborne = 0;
        s.fall_distance = 0.0;
        if (s.velocity.z > 0.0) s.velocity.z = 0.0;
    } else {
        // A jump has already reported itself, so only walking off an edge or losing the ground
        // raises this event.
        if (!was_airborne && !result.events[movement_event::jumped])
            result.events[movement_event::left_ground] = 1;
        s.airborne = 1;
    }

    if (s.landing_recovery > 0.0) {
        // Runs in the landing step too, so a fresh recovery has already lost t when the step ends.
        // The multiplier climbs evenly back to 1: with half the time left it is midway between
        // landing_slowdown and 1.
        s.landing_recovery = std::max(0.0, s.landing_recovery - t);
        s.speed_multiplier = 1.0 - (1.0 - tuning::landing_slowdown) *
                                       (s.landing_recovery / tuning::landing_recovery_s);
    } else {
        s.speed_multiplier = 1.0;
    }
    return result;
}

void apply_crouch_request(PlayerMovementState& state, bool crouch, const VxlMap* map,
                          std::span<const PlayerCollisionBody> bodies, bool hover_crouch) {
    if (!all_finite(state.position)) return;
    const bool in_water = wading_at(state.position.z);
    if (crouch && !in_water) {
        // Leaving when already crouched matters, because a repeated request would otherwise lower
        // the head again. hover_crouch refuses the stance, as step_player reads the crouch key as
        // descent while hovering.
        if (hover_crouch || state.crouched) return;
        // On footing the head comes down; in the air the feet pull up.
        if (!state.airborne) state.position.z += tuning::crouch_drop;
        state.crouched = 1;
        return;
    }
    // A stand-up request, or wading, which nobody does crouched.
    if (!state.crouched) return;
    NearBodies near;
    gather_bodies(near, bodies, state.position, 3.0);
    // Uses the crouched box as the start, so a neighbour already overlapping it does not stop the
    // player from standing up.
    const BodyBox now =
        body_box(state.position.x, state.position.y, state.position.z, tuning::crouched_offset);
    auto fits = [&](double z) {
        const BodyBox to = body_box(state.position.x, state.position.y, z, tuning::standing_offset);
        return !box_hits_map(map, to) && !near.hit_new(now, to);
    };
    // Airborne players first try to let the legs down; on footing the head rises.
    const double lowered = state.position.z;
    const double raised = state.position.z - tuning::crouch_drop;
    // An airborne player is tried at the same position first and raised only if that fails. When
    // neither fits the player stays crouched, and a later request tries again.
    if (state.airborne && fits(lowered)) {
        state.crouched = 0;
    } else if (fits(raised)) {
        state.position.z = raised;
        state.crouched = 0;
    }
}

void advance_parachute_rules(PlayerMovementState& state, bool toggle, bool allowed, bool crouch,
                             const VxlMap* map, double /*dt: the rules count steps*/) {
    // Losing the permission or the equipment closes the canopy at once. parachute_used is left
    // alone, so getting them back in mid-air does not grant a second opening.
    if (!allowed || !state.parachute_equipped) {
        state.parachute_open = 0;
        state.parachute_deployed = 0;
        state.parachute_ticks = 0;
        return;
    }
    // Closing is final for this fall: parachute_used stays set until settle_parachute_after_move
    // sees the player land or enter water.
    if (state.parachute_open) {
        if (toggle || crouch) {
            state.parachute_open = 0;
            state.parachute_deployed = 0;
            state.parachute_ticks = 0;
        }
        return;
    }
    if (!toggle || !state.airborne || state.in_water || state.parachute_used) return;
    // Opens only while falling. The negated comparison also turns away a NaN speed.
    if (!all_finite(state.position) || !(state.velocity.z > 0.0)) return;
    // Last because it is the costly test, scanning the columns under the body row by row.
    if (room_below(map, state) < tuning::parachute_min_height) return;
    state.parachute_open = 1;
    state.parachute_used = 1;
    state.parachute_deployed = 0;
    state.parachute_ticks = 0;
}

void settle_parachute_after_move(PlayerMovementState& state) {
    // Landing or water ends the flight and is the only place here where parachute_used is cleared,
    // which allows the next jump to open it again. Call it after step_player, or it will judge by
    // the old airborne flag.
    if (!state.airborne || state.in_water) {
        state.parachute_open = 0;
        state.parachute_deployed = 0;
        state.parachute_used = 0;
        state.parachute_ticks = 0;
        return;
    }
    if (!state.parachute_open) return;
    // Stops at the largest value instead of wrapping to 0, which would make a deployed canopy
    // count as undeployed.
    if (state.parachute_ticks < UINT32_MAX) ++state.parachute_ticks;
    state.parachute_deployed = state.parachute_ticks >= tuning::parachute_deploy_ticks ? 1 : 0;
}

std::int32_t parachute_landing_damage(double vertical_speed, bool parachute_open, double dt,
                                      double factor, const MovementClassConfig& config, double z) {
    if (!std::isfinite(vertical_speed) || !std::isfinite(z) || wading_at(z)) return 0;
    const double f = factor > 0.0 && factor <= tuning::max_factor ? factor : 1.0;
    const double t = std::isfinite(dt) && dt > 0.0 ? dt * f : 0.0;
    // Adds the gravity of one step to the given speed and holds it to the same limit as the move.
    // An invalid dt adds nothing and the speed is used as it is.
    const double speed = std::min(vertical_speed + tuning::gravity * t, tuning::terminal_speed);
    // An open canopy halves the hurt of a landing it could not slow in time.
    const double rate = parachute_open ? tuning::damage_per_speed * 0.5 : tuning::damage_per_speed;
    return landing_damage(speed, rate, config.fall_damage_scale);
}

bool constrain_player_to_bounds(PlayerMovementState& state, const PlayerMovementBounds& bounds) {
    if (!all_finite(state.position) || !all_finite(bounds.minimum) || !all_finite(bounds.maximum))
        return false;
    // std::clamp is undefined when the lower end exceeds the upper, so inverted bounds are refused
    // and the state stays as it was.
    if (bounds.minimum.x > bounds.maximum.x || bounds.minimum.y > bounds.maximum.y ||
        bounds.minimum.z > bounds.maximum.z)
        return false;
    state.position.x = std::clamp(state.position.x, bounds.minimum.x, bounds.maximum.x);
    state.position.y = std::clamp(state.position.y, bounds.minimum.y, bounds.maximum.y);
    state.position.z = std::clamp(state.position.z, bounds.minimum.z, bounds.maximum.z);
    // Says that the bounds were usable, not that the position changed.
    return true;
}

}  // namespace quarrion::world
