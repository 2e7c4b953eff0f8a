#pragma once
// Pure rules of entities: which tool places which entity, placement limits,
// touch and trip volumes, turret aim, where entity models and labels are drawn,
// carried entities and the map editor's markers.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/local_entity.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

class Kv6Model;

// The map editor's items: 0 health, 1 ammo, 2 block drop points, 3 bomb spawn,
// 4-6 green spawn, 7-9 blue spawn, 10-12 green base, 13-15 blue base, 16-18
// neutral base (small, medium, large each).
namespace ugc_item {
inline constexpr std::uint8_t health_drop = 0;
inline constexpr std::uint8_t ammo_drop = 1;
inline constexpr std::uint8_t block_drop = 2;
inline constexpr std::uint8_t bomb_spawn = 3;
inline constexpr std::uint8_t last = 18;
}  // namespace ugc_item

struct DeployablePlacement {
    float max_distance = 0.0f;
    float min_distance = 0.0f;
    float spacing = 0.0f;
    bool any_face = false;  // false: only on top of a block
};

std::optional<DeployablePlacement> deployable_placement(std::uint8_t tool);
std::uint8_t entity_placed_by_tool(std::uint8_t tool);
std::uint8_t tool_carrying_entity(std::uint8_t kind);
std::uint8_t entity_face_from_normal(std::int32_t nx, std::int32_t ny, std::int32_t nz);

bool within_touch_radius(const LocalEntity& entity, Vec3 point, double radius);
bool within_trip_volume(const LocalEntity& entity, Vec3 point, double range, double layers);

struct TurretAimStep {
    double yaw = 0.0;  // 0..360
    double pitch = 0.0;
    bool on_target = false;
};
TurretAimStep step_turret_aim(double yaw, double pitch, double target_yaw, double target_pitch,
                              double rate, double dt, double tolerance);

// Where a model part is drawn: the entity's position plus the part's offset
// turned so that the model's up points out of the face the entity sits on,
// raised by the presentation lift.
Vec3 entity_presentation_position(const LocalEntity& entity, const EntityModelPart& part);
// Row-vector model-to-world transform of one part: scale (model scale x part
// scale), the face turn, the turret's aim for its upper parts, then the
// translation to the part position lowered by `adjustment` cells along z.
std::array<float, 16> entity_presentation_transform(const LocalEntity& entity,
                                                    const EntityDefinition& definition,
                                                    const EntityModelPart& part, double adjustment);
void advance_entity_presentation(LocalEntity& entity, double dt);

// The canopy a dropping supply crate hangs from while it brakes: drawn with
// the crate's own transform, as a part at the crate's pivot.
inline constexpr EntityModelPart crate_parachute_part{"kv6/Crate_Parachute.kv6", "parachute"};

// The vertical offset that puts a floor-placed entity (face 4) on the ground:
// `floors` holds each part's lowest mesh point (largest z, model units); NaN
// floors are ignored; 0 when no part contributes or the entity is not on a floor.
double entity_rig_vertical_contact_adjustment(const LocalEntity& entity,
                                              const EntityDefinition& definition,
                                              std::span<const EntityModelPart> parts,
                                              std::span<const double> floors);

struct TimedExplosivePresentation {
    bool present = false;
    std::uint8_t seconds = 0;
    Vec3 position;
    std::string_view sound;
};
TimedExplosivePresentation timed_explosive_presentation(const LocalEntity& entity);

struct EntityWorldLabel {
    std::uint32_t value = 0;  // 0..99999
    Vec3 position;
    std::uint8_t style = 0;  // 1 turret style
};
std::optional<EntityWorldLabel> entity_world_label(const LocalEntity& entity,
                                                   Vec3 presentation_position,
                                                   std::optional<std::uint8_t> local_team,
                                                   std::optional<Vec3> local_position);

// An entity carried by a player, kept relative to the carrier.
struct EntityAttachment {
    std::uint8_t player = 0;
    double distance = 0.0;
    double height = 0.0;
    double yaw_offset = 0.0;  // degrees
};
EntityAttachment attach_entity_to_player(std::uint8_t player, Vec3 entity, Vec3 anchor,
                                         double anchor_yaw);
Vec3 attached_entity_position(const EntityAttachment& attachment, Vec3 carrier, double yaw_degrees);

// Paints the team material of an entity model (its team-coloured voxels, see
// Kv6Voxel::default_color) with a team's colour; red, green and blue are
// taken, each voxel's shade byte stays. Nothing for a kind the entity
// catalogue does not know. The caller decides when a team colour applies.
void apply_entity_team_material(Kv6Model& model, std::uint8_t kind, VxlColor color);

std::span<const EntityModelPart> ugc_entity_model_parts(std::uint8_t variant);
std::uint8_t ugc_entity_team(std::uint8_t variant);
std::string_view ugc_tool_icon_asset(std::uint8_t item);
// The next size of a spawn or base marker (small, medium, large, small); the
// drop points and the bomb spawn have one size and keep their id.
std::uint8_t next_ugc_item_variant(std::uint8_t item);

}  // namespace quarrion::world
