/*
 * Computes the rules and the look of placed entities: which tool places which kind, touch and trip
 * tests, turret aiming, model transforms, labels, attachment to a player and the map editor's
 * markers. The functions keep no state; they work on the LocalEntity and catalogue rows passed in,
 * and advance_entity_presentation alone changes an entity, by updating its lift. That lift and the
 * face then feed entity_presentation_position, on which the full transform builds. World z points
 * downwards throughout, so raising something means subtracting from z.
 */
#include "world/gameplay/entity_rules.h"

#include <algorithm>
#include <cmath>

#include "world/angles.h"
#include "world/finite_checks.h"
#include "world/gameplay/gameplay_limits.h"
#include "world/models/kv6_model.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

// Turns a model vector so that the model's up (-z) points along the normal of
// the face the entity sits on (voxel_face numbering).
Vec3 face_turn(std::uint8_t face, Vec3 v) {
    // Up is (0, 0, -1), so pos_x turns it into (1, 0, 0) and neg_y into (0, -1, 0). The top face
    // needs no turn and shares the default with unknown face numbers.
    switch (face) {
        case voxel_face::neg_x:
            return {v.z, v.y, -v.x};
        case voxel_face::pos_x:
            return {-v.z, v.y, v.x};
        case voxel_face::neg_y:
            return {v.x, v.z, -v.y};
        case voxel_face::pos_y:
            return {v.x, -v.z, v.y};
        case voxel_face::bottom:
            // Two axes are negated, which is a half turn about x. Negating z alone would also
            // point up downwards but would mirror the model.
            return {v.x, -v.y, -v.z};
        default:
            return v;
    }
}

// Takes degrees. A turn of 90 carries +x to +y and leaves z alone.
Vec3 rotate_z(Vec3 v, double degrees) {
    const double r = degrees / degrees_per_radian;
    const double c = std::cos(r);
    const double s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// Takes degrees. A turn of 90 carries +y to +z, which is downwards in the world.
Vec3 rotate_x(Vec3 v, double degrees) {
    const double r = degrees / degrees_per_radian;
    const double c = std::cos(r);
    const double s = std::sin(r);
    return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
}

std::uint32_t label_number(double value) {
    // Infinity gives 0, not the cap of 99999, and NaN and negatives give 0 too. This check and the
    // cap below keep the conversion to an unsigned integer in range: 2.5 becomes 3 and 150000
    // becomes 99999.
    if (!std::isfinite(value) || value <= 0.0) return 0;
    return static_cast<std::uint32_t>(std::min(99999.0, std::round(value)));
}

// Every map-editor marker is a ground plate with a sign above it.
constexpr EntityModelPart health_drop_parts[] = {
    {"ugc_drop_point.kv6", "base", 0, 0, 0, 1, 0.2f},
    {"health_crate.kv6", "sign", 0, 0, -0.2f, 1, 1.0f}};
// The sign's offset of -0.2 equals the plate's height of 0.2, so it stands on top of the plate.
// The base markers below use 0.3 for both; change the two values together.
constexpr EntityModelPart ammo_drop_parts[] = {{"ugc_drop_point.kv6", "base", 0, 0, 0, 1, 0.2f},
                                               {"ammo_crate.kv6", "sign", 0, 0, -0.2f, 1, 1.0f}};
constexpr EntityModelPart block_drop_parts[] = {{"ugc_drop_point.kv6", "base", 0, 0, 0, 1, 0.2f},
                                                {"block_crate.kv6", "sign", 0, 0, -0.2f, 1, 1.0f}};
constexpr EntityModelPart bomb_spawn_parts[] = {{"ugc_drop_point.kv6", "base", 0, 0, 0, 1, 0.2f},
                                                {"bomb.kv6", "sign", 0, 0, -0.2f, 1, 1.0f}};
constexpr EntityModelPart spawn_small_parts[] = {{"ugc_spawn_small.kv6", "base", 0, 0, 0, 1, 0.2f},
                                                 {"ugc_flag.kv6", "flag", 0, 0, -0.2f, 1, 2.0f}};
constexpr EntityModelPart spawn_medium_parts[] = {
    {"ugc_spawn_medium.kv6", "base", 0, 0, 0, 1, 0.2f},
    {"ugc_flag.kv6", "flag", 0, 0, -0.2f, 1, 2.0f}};
constexpr EntityModelPart spawn_large_parts[] = {{"ugc_spawn_large.kv6", "base", 0, 0, 0, 1, 0.2f},
                                                 {"ugc_flag.kv6", "flag", 0, 0, -0.2f, 1, 2.0f}};
constexpr EntityModelPart base_small_parts[] = {{"ugc_base_small.kv6", "base", 0, 0, 0, 1, 0.3f},
                                                {"ugc_flag.kv6", "flag", 0, 0, -0.3f, 1, 2.0f}};
constexpr EntityModelPart base_medium_parts[] = {{"ugc_base_medium.kv6", "base", 0, 0, 0, 1, 0.3f},
                                                 {"ugc_flag.kv6", "flag", 0, 0, -0.3f, 1, 2.0f}};
constexpr EntityModelPart base_large_parts[] = {{"ugc_base_large.kv6", "base", 0, 0, 0, 1, 0.3f},
                                                {"ugc_flag.kv6", "flag", 0, 0, -0.3f, 1, 2.0f}};

// Indexed by marker variant, so the order is fixed: four drops, then groups of small, medium and
// large from index 4 on. ugc_entity_team and next_ugc_item_variant rely on the same grouping.
constexpr std::array<std::string_view, ugc_item::last + 1> ugc_icons = {
    "png/ui/ugc_tools/ugc_health_drop.png",      "png/ui/ugc_tools/ugc_ammo_drop.png",
    "png/ui/ugc_tools/ugc_block_drop.png",       "png/ui/ugc_tools/ugc_bomb_drop.png",
    "png/ui/ugc_tools/ugc_spawngreen_small.png", "png/ui/ugc_tools/ugc_spawngreen_med.png",
    "png/ui/ugc_tools/ugc_spawngreen_large.png", "png/ui/ugc_tools/ugc_spawnblue_small.png",
    "png/ui/ugc_tools/ugc_spawnblue_med.png",    "png/ui/ugc_tools/ugc_spawnblue_large.png",
    "png/ui/ugc_tools/ugc_basegreen_small.png",  "png/ui/ugc_tools/ugc_basegreen_med.png",
    "png/ui/ugc_tools/ugc_basegreen_large.png",  "png/ui/ugc_tools/ugc_baseblue_small.png",
    "png/ui/ugc_tools/ugc_baseblue_med.png",     "png/ui/ugc_tools/ugc_baseblue_large.png",
    "png/ui/ugc_tools/ugc_base_small.png",       "png/ui/ugc_tools/ugc_base_med.png",
    "png/ui/ugc_tools/ugc_base_large.png",
};

}  // namespace

// An empty result means the tool has no placement rule here. That includes the bomb, diamond and
// intel tools, although entity_placed_by_tool does give a kind for them.
std::optional<DeployablePlacement> deployable_placement(std::uint8_t tool) {
    switch (tool) {
        case tool_id::rocket_turret:
        case tool_id::radar_station:
            return DeployablePlacement{10.0f, 1.0f, 1.0f, false};
        case tool_id::landmine:
        case tool_id::medpack:
            return DeployablePlacement{5.0f, 0.0f, 1.0f, false};
        case tool_id::dynamite:
        case tool_id::c4:
            return DeployablePlacement{5.0f, 0.0f, 1.0f, true};
        default:
            return std::nullopt;
    }
}

std::uint8_t entity_placed_by_tool(std::uint8_t tool) {
    switch (tool) {
        case tool_id::rocket_turret:
            return entity_kind::rocket_turret;
        case tool_id::landmine:
            return entity_kind::landmine;
        case tool_id::dynamite:
            return entity_kind::dynamite;
        case tool_id::medpack:
            return entity_kind::medpack;
        case tool_id::radar_station:
            return entity_kind::radar_station;
        case tool_id::c4:
            return entity_kind::c4;
        case tool_id::bomb:
            return entity_kind::bomb_pickup;
        case tool_id::diamond:
            return entity_kind::diamond_pickup;
        case tool_id::intel:
            return entity_kind::intel_pickup;
        default:
            // 0 means that the tool places nothing, yet it is also the kind of FLAG. Test for 0
            // before looking the result up, or the flag's row comes back.
            return 0;
    }
}

// Reverses the last three cases of entity_placed_by_tool; the two switches must stay in step.
// Other kinds give 0.
std::uint8_t tool_carrying_entity(std::uint8_t kind) {
    switch (kind) {
        case entity_kind::bomb_pickup:
            return tool_id::bomb;
        case entity_kind::diamond_pickup:
            return tool_id::diamond;
        case entity_kind::intel_pickup:
            return tool_id::intel;
        default:
            return 0;
    }
}

// The first non-zero axis wins in the order x, y, z, so (1, 0, 1) gives 1. A zero normal falls
// through to 4, the same answer as (0, 0, -1).
std::uint8_t entity_face_from_normal(std::int32_t nx, std::int32_t ny, std::int32_t nz) {
    if (nx < 0) return 0;
    if (nx > 0) return 1;
    if (ny < 0) return 2;
    if (ny > 0) return 3;
    if (nz > 0) return 5;
    return 4;
}

bool within_touch_radius(const LocalEntity& entity, Vec3 point, double radius) {
    // Written as a negated comparison so that a NaN radius is refused along with zero and negative
    // ones.
    if (!entity.active || !(radius > 0.0)) return false;
    const double dx = point.x - entity.position.x;
    const double dy = point.y - entity.position.y;
    const double dz = point.z - entity.position.z;
    // Comparing squares avoids a root, and the edge counts as inside. With radius 1.5, an offset
    // of (1, 1, 0) gives 2 against 2.25 and touches; (1, 1, 1) gives 3 and does not.
    return dx * dx + dy * dy + dz * dz <= radius * radius;
}

// Tests an upright cylinder rather than a sphere. With range 1.5 and 1 layer, an offset of (1, 1,
// 1) is inside, since 1.41 is within the range and the height is judged separately.
bool within_trip_volume(const LocalEntity& entity, Vec3 point, double range, double layers) {
    if (!entity.active || !(range > 0.0)) return false;
    const double horizontal = std::hypot(point.x - entity.position.x, point.y - entity.position.y);
    return horizontal <= range && std::abs(point.z - entity.position.z) <= layers;
}

TurretAimStep step_turret_aim(double yaw, double pitch, double target_yaw, double target_pitch,
                              double rate, double dt, double tolerance) {
    // Wrapping the difference makes the turret take the short way: from 350 to 10 degrees it turns
    // 20 forwards, not 340 back. Pitch is not circular here and is subtracted plainly.
    const double yaw_difference = wrap_180(target_yaw - yaw);
    const double pitch_difference = target_pitch - pitch;
    // The largest turn in this step. A negative or non-finite rate or time gives 0, so the turret
    // holds still; clamping to this limit also prevents overshoot.
    const double limit = std::isfinite(rate) && std::isfinite(dt) ? std::max(0.0, rate * dt) : 0.0;
    TurretAimStep step;
    step.yaw = wrap_360(yaw + std::clamp(yaw_difference, -limit, limit));
    step.pitch = pitch + std::clamp(pitch_difference, -limit, limit);
    // Uses the differences from before the step, so a turret that reaches its target in this call
    // reports on_target in the next one at the earliest, unless it already was within tolerance.
    step.on_target =
        std::abs(yaw_difference) <= tolerance && std::abs(pitch_difference) <= tolerance;
    return step;
}

// The offset turns with the face, but the lift is taken off world z whatever the face. For an
// offset of (0, 0, -1.02) on a pos_x face, the part moves 1.02 along +x.
Vec3 entity_presentation_position(const LocalEntity& entity, const EntityModelPart& part) {
    const Vec3 offset = face_turn(entity.face, {part.offset_x, part.offset_y, part.offset_z});
    return {entity.position.x + offset.x, entity.position.y + offset.y,
            entity.position.z + offset.z - entity.presentation_lift};
}

std::array<float, 16> entity_presentation_transform(const LocalEntity& entity,
                                                    const EntityDefinition& definition,
                                                    const EntityModelPart& part,
                                                    double adjustment) {
    const double scale = static_cast<double>(definition.model_scale) * part.scale;
    // The part index decides the turret's aim: the base stays, the stand turns
    // with the yaw and the launcher also tips with the pitch.
    std::size_t index = 0;
    // The part is recognised by address, so it must be an element of definition.parts. A copy
    // would leave the index at 0, and a turret's launcher would then not follow the aim.
    for (std::size_t i = 0; i < definition.parts.size(); ++i)
        if (&definition.parts[i] == &part) index = i;
    const bool turret = definition.kind == entity_kind::rocket_turret;
    auto turn = [&](Vec3 v) {
        // Pitch comes first, while the launcher's tipping axis is still the model's x axis; yaw
        // then carries the tipped launcher round, and the face turn comes last. Another order
        // would tip it sideways at most yaws.
        if (turret && index >= 2) v = rotate_x(v, entity.aim_pitch);
        if (turret && index >= 1) v = rotate_z(v, entity.aim_yaw);
        return face_turn(entity.face, v);
    };
    // The images of the three scaled axes fill the first three groups of four values, and the
    // translation fills the last. Scale is thus already part of the axes.
    const Vec3 ax = turn({scale, 0.0, 0.0});
    const Vec3 ay = turn({0.0, scale, 0.0});
    const Vec3 az = turn({0.0, 0.0, scale});
    Vec3 t = entity_presentation_position(entity, part);
    // A positive adjustment raises the part. It matches the sign of
    // entity_rig_vertical_contact_adjustment.
    t.z -= adjustment;
    return {static_cast<float>(ax.x), static_cast<float>(ax.y), static_cast<float>(ax.z), 0.0f,
            static_cast<float>(ay.x), static_cast<float>(ay.y), static_cast<float>(ay.z), 0.0f,
            static_cast<float>(az.x), static_cast<float>(az.y), static_cast<float>(az.z), 0.0f,
            static_cast<float>(t.x),  static_cast<float>(t.y),  static_cast<float>(t.z),  1.0f};
}

// The lift grows only while intel lies at or below the given depth, and stops at its maximum. Any
// other kind or a higher position drops it to 0 at once. A bad time step counts as 0, so it pauses
// the rise.
void advance_entity_presentation(LocalEntity& entity, double dt) {
    if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
    if (entity.kind == entity_kind::intel_pickup &&
        entity.position.z >= gameplay_limits::intel_lift_depth) {
        entity.presentation_lift =
            std::min(gameplay_limits::intel_lift_max,
                     entity.presentation_lift + gameplay_limits::intel_lift_per_second * dt);
    } else {
        entity.presentation_lift = 0.0;
    }
}

double entity_rig_vertical_contact_adjustment(const LocalEntity& entity,
                                              const EntityDefinition& definition,
                                              std::span<const EntityModelPart> parts,
                                              std::span<const double> floors) {
    if (entity.face != voxel_face::top) return 0.0;
    std::optional<double> lowest;
    for (std::size_t i = 0; i < parts.size() && i < floors.size(); ++i) {
        if (!std::isfinite(floors[i])) continue;
        // The part's lowest point relative to the entity, in cells. Larger z is lower, so the
        // maximum over the parts finds the bottom of the whole rig; parts without a finite floor
        // are skipped.
        const double bottom =
            parts[i].offset_z + floors[i] * parts[i].scale * definition.model_scale;
        lowest = lowest ? std::max(*lowest, bottom) : bottom;
    }
    // The entity's position is the cell it stands in; the ground is that cell's
    // bottom, one cell further down.
    return lowest ? *lowest - 1.0 : 0.0;
}

TimedExplosivePresentation timed_explosive_presentation(const LocalEntity& entity) {
    if (!entity.active || entity.kind != entity_kind::dynamite || !std::isfinite(entity.fuse) ||
        entity.fuse <= 0.0)
        return {};
    TimedExplosivePresentation presentation;
    presentation.present = true;
    // Rounding up keeps the count at 1 until the fuse runs out: 4.2 shows 5 and 0.1 shows 1. The
    // clamp keeps long fuses within eight bits.
    presentation.seconds =
        static_cast<std::uint8_t>(std::clamp(std::ceil(entity.fuse), 1.0, 255.0));
    presentation.position = {entity.position.x + 0.5, entity.position.y + 0.5,
                             entity.position.z - 1.0};
    presentation.sound = "dynamite_tick";
    return presentation;
}

std::optional<EntityWorldLabel> entity_world_label(const LocalEntity& entity,
                                                   Vec3 presentation_position,
                                                   std::optional<std::uint8_t> local_team,
                                                   std::optional<Vec3> local_position) {
    // Checked once for all kinds, so the cases below can use the positions without testing them
    // again.
    if (!entity.active || !all_finite(entity.position) || !all_finite(presentation_position))
        return std::nullopt;
    const auto at = [&](double lift, std::uint32_t value, std::uint8_t style = 0) {
        return EntityWorldLabel{
            value,
            {presentation_position.x, presentation_position.y, presentation_position.z - lift},
            style};
    };
    switch (entity.kind) {
        case entity_kind::rocket_turret: {
            // A turret's label is for its own team only, and without a known local player there is
            // none. The range test is strict and uses the entity's position, not the lifted one
            // that the label is drawn at.
            if (!local_team || *local_team != entity.team || !local_position) return std::nullopt;
            const double dx = local_position->x - entity.position.x;
            const double dy = local_position->y - entity.position.y;
            const double dz = local_position->z - entity.position.z;
            if (!(dx * dx + dy * dy + dz * dz < gameplay_limits::turret_label_range_squared))
                return std::nullopt;
            return at(1.0, std::min<std::uint32_t>(entity.ammunition, 99999), 1);
        }
        case entity_kind::bomb_pickup:
            if (!(entity.value > 0.0)) return std::nullopt;
            return at(1.5, label_number(entity.value));
        case entity_kind::diamond_pickup:
            // Unlike its neighbours this case has no test, so a diamond is labelled even when its
            // value is 0 or NaN, and then shows 0.
            return at(1.3, label_number(entity.value));
        case entity_kind::intel_pickup:
            if (!(entity.value > 0.0)) return std::nullopt;
            return at(1.3, label_number(entity.value));
        case entity_kind::attached_sticky_grenade:
            // Here `flag` decides whether there is a label, and a value of 0 is still shown. The
            // negated comparison rejects NaN.
            if (entity.flag == 0 || !(entity.value >= 0.0)) return std::nullopt;
            return at(1.0, label_number(entity.value));
        case entity_kind::radar_station:
            if (!(entity.value > 0.0)) return std::nullopt;
            return at(1.0, label_number(entity.value));
        default:
            return std::nullopt;
    }
}

// Stores the entity in polar form relative to the anchor's yaw. With the anchor at (10, 10, 5),
// yaw 30 and the entity at (13, 10, 4), the distance is 3, the bearing 90, the offset 60 and the
// height -0.5.
EntityAttachment attach_entity_to_player(std::uint8_t player, Vec3 entity, Vec3 anchor,
                                         double anchor_yaw) {
    const double dx = entity.x - anchor.x;
    const double dy = entity.y - anchor.y;
    const double bearing = dx == 0.0 && dy == 0.0 ? 0.0 : std::atan2(dx, dy) * degrees_per_radian;
    return {player, std::hypot(dx, dy), entity.z - anchor.z + 0.5, bearing - anchor_yaw};
}

// Undoes attach_entity_to_player for a new yaw. In that example, a carrier at the same spot with
// yaw 120 gives bearing 180 and the position (10, 7, 4). Sine belongs to x and cosine to y because
// the bearing was taken with atan2(dx, dy), and the 0.5 cancels the one added there.
Vec3 attached_entity_position(const EntityAttachment& attachment, Vec3 carrier,
                              double yaw_degrees) {
    const double bearing = (attachment.yaw_offset + yaw_degrees) / degrees_per_radian;
    return {carrier.x + attachment.distance * std::sin(bearing),
            carrier.y + attachment.distance * std::cos(bearing),
            carrier.z + attachment.height - 0.5};
}

void apply_entity_team_material(Kv6Model& model, std::uint8_t kind, VxlColor color) {
    // The kind serves only as a check: one outside the catalogue leaves the model as it was. The
    // row's team_color is not consulted.
    if (find_entity_definition(kind) == nullptr) return;
    model.apply_default_color(color);
}

std::span<const EntityModelPart> ugc_entity_model_parts(std::uint8_t variant) {
    switch (variant) {
        case ugc_item::health_drop:
            return health_drop_parts;
        case ugc_item::ammo_drop:
            return ammo_drop_parts;
        case ugc_item::block_drop:
            return block_drop_parts;
        case ugc_item::bomb_spawn:
            return bomb_spawn_parts;
        default:
            break;
    }
    if (variant > ugc_item::last) return {};
    // From variant 4 on, sizes repeat in threes: 8 gives 1, a medium spawn, and 17 gives 1, a
    // medium base. Teams share the same parts, so only ugc_entity_team tells them apart.
    const int size = (variant - 4) % 3;
    if (variant <= 9)
        return size == 0   ? std::span<const EntityModelPart>(spawn_small_parts)
               : size == 1 ? std::span<const EntityModelPart>(spawn_medium_parts)
                           : std::span<const EntityModelPart>(spawn_large_parts);
    return size == 0   ? std::span<const EntityModelPart>(base_small_parts)
           : size == 1 ? std::span<const EntityModelPart>(base_medium_parts)
                       : std::span<const EntityModelPart>(base_large_parts);
}

// Follows the grouping of ugc_icons: the green variants give 3 and the blue ones 2. The drops and
// the last three bases belong to neither and give 0.
std::uint8_t ugc_entity_team(std::uint8_t variant) {
    if ((variant >= 4 && variant <= 6) || (variant >= 10 && variant <= 12)) return 3;
    if ((variant >= 7 && variant <= 9) || (variant >= 13 && variant <= 15)) return 2;
    return 0;
}

std::string_view ugc_tool_icon_asset(std::uint8_t item) {
    return item < ugc_icons.size() ? ugc_icons[item] : std::string_view{};
}

// Cycles through the sizes within one group of three. For 9, the group starts at 7 and the result
// wraps to 7; 5 gives 6. The integer division finds the group, and items outside the groups come
// back unchanged.
std::uint8_t next_ugc_item_variant(std::uint8_t item) {
    if (item < 4 || item > ugc_item::last) return item;
    const std::uint8_t first = static_cast<std::uint8_t>(4 + (item - 4) / 3 * 3);
    return static_cast<std::uint8_t>(first + (item - first + 1) % 3);
}

}  // namespace quarrion::world
