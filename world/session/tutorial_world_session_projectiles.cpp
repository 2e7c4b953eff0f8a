#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr VxlColor chemical_colour{82, 210, 72, 255};
constexpr VxlColor fire_colour{238, 139, 55, 255};
constexpr VxlColor no_colour{0, 0, 0, 255};
constexpr std::uint8_t tool_grenade_launcher = 55;
constexpr std::uint8_t tool_chemical_bomb = 54;
constexpr std::uint8_t tool_molotov = 33;
constexpr std::string_view launcher_lifespan = "GRENADE_LAUNCHER_PROJECTILE_LIFESPAN";

std::uint8_t motion_kind_for(std::uint8_t tool) {
    switch (tool) {
        case 11:
        case 31:
        case 32:
            return 0;  // bouncing grenades
        case 14:
        case 47:
            return 4;  // drills
        case 57:
            return 2;  // sticky
        case 58:
            return 3;  // launched mine
        default:
            return 1;  // explodes on contact
    }
}

double gravity_for(std::uint8_t tool) {
    switch (tool) {
        case 12:
            return 0.05;
        case 13:
        case 46:
            return 0.025;
        case 14:
        case 47:
            return 1.5;
        case 29:
        case 48:
            return 0.5;
        default:
            return 1.0;
    }
}

bool is_snowball(std::uint8_t tool) {
    return tool == 29 || tool == 48;
}

// The tool whose blast a projectile entity the server destroyed plays; 0 none.
std::uint8_t blast_tool_of_entity(std::uint8_t kind) {
    switch (kind) {
        case 21:
            return 12;
        case 22:
            return 13;
        case 23:
            return 14;
        case 24:
            return 29;
        case 27:
            return 33;
        case 32:
            return 54;
        case 33:
            return 55;
        case 34:
        case 35:
            return 57;
        case 37:
            return 58;
        default:
            return 0;
    }
}

double launcher_fuse(const WeaponDefinition& definition) {
    if (const auto constant = find_retail_weapon_constant(definition, launcher_lifespan);
        constant && constant->has_value)
        return constant->value;
    for (const RetailWeaponConstant& constant : definition.constants)
        if (constant.has_value && constant.name.ends_with(launcher_lifespan)) return constant.value;
    return 3.0;
}

}  // namespace

std::uint8_t session_detail::blast_cell_radius_of(const WeaponDefinition* definition) {
    if (!definition) return 3;
    const double rounded = std::round(definition->blast_radius);
    if (!(definition->blast_radius > 0.0) || !(rounded >= 1.0)) return 1;
    return static_cast<std::uint8_t>(std::min(rounded, 8.0));
}

TutorialProjectile TutorialWorldSession::launched_projectile(const WeaponDefinition& definition,
                                                             double value) {
    TutorialProjectile projectile;
    projectile.id = next_projectile_id_++;
    projectile.tool_id = definition.id;
    projectile.age = -config_.tick_step;
    projectile.motion_kind = motion_kind_for(definition.id);
    projectile.gravity_multiplier = gravity_for(definition.id);
    projectile.block_damage = definition.block_damage;
    projectile.blast_cell_radius = blast_cell_radius_of(&definition);
    if (definition.category == weapon_category::grenade)
        projectile.fuse = std::max(value, 0.05);
    else if (definition.id == tool_grenade_launcher)
        projectile.fuse = launcher_fuse(definition);
    else if (projectile.motion_kind == 2)
        projectile.fuse = 10.0;
    else
        projectile.fuse = definition.fuse > 0.0 ? definition.fuse : 10.0;
    return projectile;
}

void TutorialWorldSession::explode_projectile(const TutorialProjectile& projectile,
                                              std::optional<VoxelCell> cell) {
    const VoxelCell centre = cell.value_or(VoxelCell{floor_clamped(projectile.position.x, 511.0),
                                                     floor_clamped(projectile.position.y, 511.0),
                                                     floor_clamped(projectile.position.z, 238.0)});
    TerrainImpactEvent event;
    event.cell = centre;
    event.face_normal = {0, 0, -1};
    event.tool = projectile.presented_tool ? projectile.presented_tool : projectile.tool_id;
    event.position = {static_cast<float>(projectile.position.x),
                      static_cast<float>(projectile.position.y),
                      static_cast<float>(projectile.position.z)};
    event.velocity = {static_cast<float>(projectile.velocity.x),
                      static_cast<float>(projectile.velocity.y),
                      static_cast<float>(projectile.velocity.z)};
    event.has_position = true;
    auto colour_at = [this](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        return map_ ? map_->color(x, y, z) : std::nullopt;
    };

    if (is_snowball(projectile.tool_id)) {
        event.kind = terrain_impact_kind::snow;
        event.tool = projectile.tool_id;
        event.color = colour_at(centre.x, centre.y, centre.z).value_or(build_color_);
        event.destroyed = false;
        event.radius = 1.0f;
        terrain_impacts_.push_back(event);
        return;
    }

    const std::uint8_t tool = projectile.tool_id;
    event.kind = tool == tool_chemical_bomb ? terrain_impact_kind::chemical_explosion
                 : tool == tool_molotov     ? terrain_impact_kind::fire_explosion
                                            : terrain_impact_kind::explosion;
    event.radius = static_cast<float>(projectile.blast_cell_radius);
    if (config_.network_authoritative) {
        if (tool == tool_chemical_bomb)
            event.color = chemical_colour;
        else if (tool == tool_molotov)
            event.color = fire_colour;
        else
            event.color =
                colour_at(centre.x, centre.y, std::min(centre.z + 1, 239u)).value_or(no_colour);
        event.destroyed = false;
        terrain_impacts_.push_back(event);
        return;
    }

    event.color = tool == tool_chemical_bomb ? chemical_colour : fire_colour;
    const std::int32_t r = projectile.blast_cell_radius;
    const double reach = (r + 0.5) * (r + 0.5);
    std::vector<VoxelCell> destroyed;
    for (std::int32_t dx = -r; dx <= r; ++dx)
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dz = -r; dz <= r; ++dz) {
                if (dx * dx + dy * dy + dz * dz >= reach) continue;
                const std::int64_t x = static_cast<std::int64_t>(centre.x) + dx;
                const std::int64_t y = static_cast<std::int64_t>(centre.y) + dy;
                const std::int64_t z = static_cast<std::int64_t>(centre.z) + dz;
                if (x < 0 || y < 0 || z < 0 || x > 511 || y > 511 || z > 238) continue;
                const VoxelCell c{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(z)};
                const std::optional<VxlColor> colour = colour_at(c.x, c.y, c.z);
                if (!colour) continue;
                if (tool != tool_chemical_bomb && tool != tool_molotov) event.color = *colour;
                if (damage_voxel(c.x, c.y, c.z, projectile.block_damage, false))
                    destroyed.push_back(c);
            }
    collapse_from(destroyed);
    event.destroyed = !destroyed.empty();
    terrain_impacts_.push_back(event);
}

void TutorialWorldSession::present_projectile_blast(const LocalEntity& entity,
                                                    std::optional<std::uint8_t> presented_tool) {
    const std::uint8_t tool = blast_tool_of_entity(entity.kind);
    if (tool == 0) return;
    const WeaponDefinition* definition = find_weapon_definition(tool);
    TutorialProjectile projectile;
    projectile.id = next_projectile_id_++;
    projectile.tool_id = tool;
    projectile.position = entity.position;
    projectile.velocity = entity.velocity;
    projectile.gravity_multiplier = 1.0;
    projectile.motion_kind = 1;
    projectile.block_damage = definition ? definition->block_damage : 0.0;
    projectile.blast_cell_radius = blast_cell_radius_of(definition);
    projectile.presented_tool = presented_tool.value_or(0);
    explode_projectile(projectile, std::nullopt);
}

}  // namespace quarrion::world
