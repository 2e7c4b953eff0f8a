#pragma once
// Shared by the world session's sources only: constants and small rules that
// more than one concern of the session uses.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "world/angles.h"
#include "world/finite_checks.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/voxel_types.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::world::session_detail {

inline constexpr std::uint32_t inventory_seed = 795710404;
inline constexpr std::int32_t no_sequence = std::numeric_limits<std::int32_t>::min();
inline constexpr double pitch_limit = 89.9;
inline constexpr std::uint8_t entity_block_fire = 28;
inline constexpr std::uint8_t entity_block_goo = 31;
// The debris colour of an exploding grave that carries no colour of its own.
inline constexpr VxlColor grave_colour{104, 94, 88, 255};
inline constexpr float patch_light_radius = 3.0f;
inline constexpr double patch_light_period = 0.25;
inline constexpr std::uint8_t jetpack_tool_first = 66;
inline constexpr std::uint8_t jetpack_tool_last = 69;
inline constexpr std::uint8_t parachute_tool = 72;
inline constexpr std::uint8_t class_item_limit = 255;

// Model parts of an entity kind; a map-editor marker has its variant's.
inline std::size_t model_part_count(const EntityDefinition& definition, std::uint8_t variant) {
    return definition.kind == entity_kind::ugc_entity ? ugc_entity_model_parts(variant).size()
                                                      : definition.parts.size();
}

inline double squared_distance(const Vec3& a, const Vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

inline std::uint32_t floor_clamped(double value, double top) {
    return static_cast<std::uint32_t>(std::clamp(std::floor(value), 0.0, top));
}

// A blast's cell radius from a tool's blast radius: rounded, 1..8; 3 without
// a definition.
std::uint8_t blast_cell_radius_of(const WeaponDefinition* definition);

inline std::uint8_t tool_id_of(TutorialTool tool) {
    switch (tool) {
        case TutorialTool::block:
            return tool_id::block;
        case TutorialTool::spade:
            return tool_id::spade;
        case TutorialTool::pistol:
            return tool_id::pistol;
    }
    return tool_id::pistol;
}

inline std::optional<TutorialTool> tutorial_tool_of(std::uint8_t id) {
    if (id == tool_id::block) return TutorialTool::block;
    if (id == tool_id::spade) return TutorialTool::spade;
    if (id == tool_id::pistol) return TutorialTool::pistol;
    return std::nullopt;
}

inline double clamp_pitch(double pitch) {
    return pitch < -pitch_limit ? -pitch_limit : (pitch > pitch_limit ? pitch_limit : pitch);
}

// Yaw and pitch in degrees of a look direction (x and y point away from the
// yaw's zero, z downwards).
inline double yaw_of(const Vec3& d) {
    return std::atan2(-d.y, -d.x) * degrees_per_radian;
}
inline double pitch_of(const Vec3& d) {
    return std::atan2(d.z, std::hypot(d.x, d.y)) * degrees_per_radian;
}

// A look component as the client state packet carries it: clamped to the
// largest value of its fixed-point field, else rounded to 1/8192 with halves
// away from zero.
inline double quantise_look_component(double value) {
    constexpr double limit = 1.9998779296875;
    if (value > limit) return limit;
    if (value < -limit) return -limit;
    return std::round(value * 8192.0) / 8192.0;
}

}  // namespace quarrion::world::session_detail
