/*
 * Simulates thrown and launched projectiles on a fixed tick and turns their impacts into terrain
 * damage and queued impact events. A weapon action enters through spawn_projectile, which takes
 * its speed from projectile_speed and its other state from launched_projectile, then joins
 * projectiles_. update_projectiles ages, moves and ray-tests that list, ending a projectile
 * through explode_projectile or by silent removal. Detonating entities reuse explode_projectile
 * with a temporary projectile that does not enter the list. With config_.network_authoritative
 * set, impacts are still presented, but voxels and player health are left alone here.
 */
#include <algorithm>
#include <cmath>
#include <string_view>
#include <vector>

#include "world/gameplay/entity_catalog.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/motion/retail_blast.h"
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
// Tried as a full constant name first and then as a name ending, see launcher_fuse.
constexpr std::string_view launcher_lifespan = "GRENADE_LAUNCHER_PROJECTILE_LIFESPAN";
constexpr VxlColor drilled_out{150, 150, 150, 255};
// Added to velocity.z as a positive number because z grows downward: 0 is the top of the map and
// 240 lies below it.
constexpr double gravity = 30.0;
constexpr double speed_limit = 511.98999;
// Scales the whole velocity after a bounce, not just the reflected axis: 10 units per second leave
// at 3.6.
constexpr double bounce_keep = 0.36;
constexpr double drill_damage = 5.0;
constexpr std::int32_t drill_reach = 3;
// Inclusive limit on squared distance: offset (2,2,2) gives 12 and is bitten, (3,2,0) gives 13 and
// is not.
constexpr std::int32_t drill_reach_squared = 12;

// The result picks the branch update_projectiles takes on a voxel hit, so a new number here needs
// a matching case there.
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

// Factor on the gravity constant: tool 12 falls at 30 * 0.05 = 1.5 per second squared, tool 14 at
// 45.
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

// These tools take the early exit in explode_projectile, which reports an impact without damaging
// terrain.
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

// Looks for the exact constant first, then for the first constant with a value whose name merely
// ends the same way, so a prefixed name still counts. Without either the fuse is 3 seconds.
double launcher_fuse(const WeaponDefinition& definition) {
    if (const auto constant = find_retail_weapon_constant(definition, launcher_lifespan);
        constant && constant->has_value)
        return constant->value;
    for (const RetailWeaponConstant& constant : definition.constants)
        if (constant.has_value && constant.name.ends_with(launcher_lifespan)) return constant.value;
    return 3.0;
}

// A constant that exists but carries no value counts as missing and yields the fallback.
double constant_or(const WeaponDefinition& definition, std::string_view name, double fallback) {
    const auto constant = find_retail_weapon_constant(definition, name);
    return constant && constant->has_value ? constant->value : fallback;
}

Vec3 scaled(const Vec3& v, double k) {
    return {v.x * k, v.y * k, v.z * k};
}

double length_of(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

}  // namespace

// The meaning of action.value depends on the category: a speed for launchers, the fuse time left
// for grenades, a 0 to 1 charge for thrown tools.
double projectile_speed(const WeaponDefinition& definition, const WeaponAction& action) {
    const double value = action.value;
    switch (definition.category) {
        case weapon_category::launcher:
            return std::max(value, 1.0);
        case weapon_category::grenade: {
            // Tool 31 has one fixed speed, so the time it was held does not matter.
            if (definition.id == 31)
                return constant_or(definition, "CLASSIC_GRENADE_THROW_SPEED", 35.0);
            // The floor of 0.001 keeps the division below away from zero.
            const double fuse = std::max(definition.fuse_override.value_or(definition.fuse), 0.001);
            // Fraction of the fuse already used up. With a fuse of 4 and 1 second left f is 0.75,
            // and the fallback speeds give 25 + 0.75 * 50 = 62.5.
            const double f = std::clamp((fuse - value) / fuse, 0.0, 1.0);
            const bool antipersonnel = definition.id == 32;
            const double low = constant_or(
                definition,
                antipersonnel ? "ANTIPERSONNEL_GRENADE_THROW_MIN_SPEED" : "GRENADE_THROW_MIN_SPEED",
                25.0);
            const double high = constant_or(
                definition,
                antipersonnel ? "ANTIPERSONNEL_GRENADE_THROW_SPEED" : "GRENADE_THROW_SPEED", 50.0);
            return low + f * high;
        }
        case weapon_category::thrown: {
            std::string_view low_name, high_name;
            double low = 25.0, high = 50.0;
            if (definition.id == tool_molotov) {
                low_name = "MOLOTOV_THROW_MIN_SPEED", high_name = "MOLOTOV_THROW_SPEED";
                low = 35.0, high = 40.0;
            } else if (definition.id == tool_chemical_bomb) {
                low_name = "A1664", high_name = "A1663";
            } else if (definition.id == 57) {
                low_name = "A1683", high_name = "A1682";
            }
            // Tools without named constants keep the fallback pair 25 and 50.
            if (!low_name.empty()) {
                low = constant_or(definition, low_name, low);
                high = constant_or(definition, high_name, high);
            }
            // The charge is clamped first, so out-of-range input cannot push the speed outside low
            // to low + high. A molotov at charge 0.5 with fallback speeds gets 35 + 20 = 55.
            return low + std::clamp(value, 0.0, 1.0) * high;
        }
        default:
            if (definition.id == 31)
                return constant_or(definition, "CLASSIC_GRENADE_THROW_SPEED", 35.0);
            return 35.0;
    }
}

std::uint8_t session_detail::blast_cell_radius_of(const WeaponDefinition* definition) {
    // An unknown weapon still needs a visible blast, so it gets radius 3.
    if (!definition) return 3;
    const double rounded = std::round(definition->blast_radius);
    // The negated comparisons also catch NaN, which would otherwise reach the integer cast. A
    // radius of 0.4 rounds to 0 and ends up as 1.
    if (!(definition->blast_radius > 0.0) || !(rounded >= 1.0)) return 1;
    // Capping at 8 keeps the cast in range and bounds the cubic loop in explode_projectile: 2.5
    // becomes 3, 20 becomes 8.
    return static_cast<std::uint8_t>(std::min(rounded, 8.0));
}

// Fills in what depends on the weapon alone. Position, velocity and owner stay at their defaults,
// so the caller must set what it needs before adding the result to projectiles_.
TutorialProjectile TutorialWorldSession::launched_projectile(const WeaponDefinition& definition,
                                                             double value) {
    TutorialProjectile projectile;
    projectile.id = next_projectile_id_++;
    projectile.tool_id = definition.id;
    // update_projectiles adds a tick before anything else, so the first update sees age 0.
    projectile.age = -config_.tick_step;
    projectile.motion_kind = motion_kind_for(definition.id);
    projectile.gravity_multiplier = gravity_for(definition.id);
    projectile.block_damage = definition.block_damage;
    projectile.blast_cell_radius = blast_cell_radius_of(&definition);
    // For grenades value is the time left after cooking. The floor of 0.05 keeps an overcooked one
    // alive briefly instead of starting with a spent fuse.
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

// Queues exactly one impact event on each path, as its last step; detonate_entity depends on that
// to find the event again. A given cell is the voxel that was hit, otherwise the centre comes from
// the projectile's position.
void TutorialWorldSession::explode_projectile(const TutorialProjectile& projectile,
                                              std::optional<VoxelCell> cell) {
    const VoxelCell centre = cell.value_or(VoxelCell{floor_clamped(projectile.position.x, 511.0),
                                                     floor_clamped(projectile.position.y, 511.0),
                                                     floor_clamped(projectile.position.z, 238.0)});
    TerrainImpactEvent event;
    event.cell = centre;
    event.face_normal = {0, 0, -1};
    // A nonzero presented_tool changes the tool reported to listeners, while tool_id still decides
    // the kind of blast.
    event.tool = projectile.presented_tool ? projectile.presented_tool : projectile.tool_id;
    event.position = {static_cast<float>(projectile.position.x),
                      static_cast<float>(projectile.position.y),
                      static_cast<float>(projectile.position.z)};
    event.velocity = {static_cast<float>(projectile.velocity.x),
                      static_cast<float>(projectile.velocity.y),
                      static_cast<float>(projectile.velocity.z)};
    event.has_position = true;
    // Without a map each lookup is empty, so the blast finds no cells to damage but the event is
    // still queued.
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
    // The server owns the terrain in this mode, so the event is queued with destroyed false and no
    // voxel is touched.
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
    // Cells strictly within r + 0.5 of the centre by whole squared steps:
    // radius 1 is the centre and its six face neighbours.
    const std::int32_t r = projectile.blast_cell_radius;
    // For whole numbers, r * (r + 1) stands in for (r + 0.5) squared. With r = 2 the limit is 6:
    // offset (2,1,0) at 5 is inside, (2,1,1) at 6 is not. With r = 0 not even the centre passes.
    const std::int32_t reach = r * (r + 1);
    std::vector<VoxelCell> destroyed;
    for (std::int32_t dx = -r; dx <= r; ++dx)
        for (std::int32_t dy = -r; dy <= r; ++dy)
            for (std::int32_t dz = -r; dz <= r; ++dz) {
                if (dx * dx + dy * dy + dz * dz >= reach) continue;
                // Signed 64-bit sums let a cell near the edge go negative and be rejected instead
                // of wrapping around.
                const std::int64_t x = static_cast<std::int64_t>(centre.x) + dx;
                const std::int64_t y = static_cast<std::int64_t>(centre.y) + dy;
                const std::int64_t z = static_cast<std::int64_t>(centre.z) + dz;
                // Layer 239 is left out, so blasts cannot open the bottom of the map.
                if (x < 0 || y < 0 || z < 0 || x > 511 || y > 511 || z > 238) continue;
                const VoxelCell c{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                  static_cast<std::uint32_t>(z)};
                const std::optional<VxlColor> colour = colour_at(c.x, c.y, c.z);
                if (!colour) continue;
                // Set before the damage call, so the event ends up with the colour of the last
                // solid cell visited, destroyed or not. Chemical and fire blasts keep their fixed
                // colour.
                if (tool != tool_chemical_bomb && tool != tool_molotov) event.color = *colour;
                if (damage_voxel(c.x, c.y, c.z, projectile.block_damage, false))
                    destroyed.push_back(c);
            }
    // Runs once after the loop, so the collapse starts from the full set of destroyed cells and
    // cannot change cells the loop has yet to read.
    collapse_from(destroyed);
    event.destroyed = !destroyed.empty();
    terrain_impacts_.push_back(event);
}

// Builds a throwaway projectile from the entity so that its end looks like that of a local one.
// Kinds without a blast tool return before an id is used up.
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
    // Zero means no override, so explode_projectile falls back to tool_id.
    projectile.presented_tool = presented_tool.value_or(0);
    explode_projectile(projectile, std::nullopt);
}

void TutorialWorldSession::spawn_projectile(const WeaponAction& action,
                                            const WeaponDefinition& definition) {
    const double speed = projectile_speed(definition, action);
    TutorialProjectile projectile = launched_projectile(definition, action.value);
    // Motion kind, gravity and damage were already derived from definition.id; this changes just
    // the tool id carried along.
    projectile.tool_id = action.tool;
    const Vec3 d = aim_direction();
    projectile.position = projectile.launch_position = player_.position;
    // The thrower's own velocity is added, so a throw made while running forward travels faster
    // than one made standing.
    projectile.velocity = {speed * d.x + player_.velocity.x, speed * d.y + player_.velocity.y,
                           speed * d.z + player_.velocity.z};
    projectiles_.push_back(projectile);
}

// Order within a tick: timers, stuck check, gravity and speed cap, ray test, hit response, fuse,
// bounds, then the move. The index advances only when the current projectile stays, because
// erasing shifts the next one into the same slot.
void TutorialWorldSession::update_projectiles() {
    const double dt = config_.tick_step;
    for (std::size_t i = 0; i < projectiles_.size();) {
        TutorialProjectile& p = projectiles_[i];
        p.age += dt;
        p.fuse -= dt;
        p.bite_timer = std::max(p.bite_timer - dt, 0.0);
        auto remove = [&](bool blast, std::optional<VoxelCell> cell) {
            // Copied before the erase because p refers into the vector and is no longer valid
            // afterwards. Callers must leave the iteration without touching p again.
            const TutorialProjectile gone = projectiles_[i];
            projectiles_.erase(projectiles_.begin() + static_cast<std::ptrdiff_t>(i));
            if (blast) explode_projectile(gone, cell);
        };
        // A stuck projectile just waits for its fuse: no gravity, no ray test and no bounds check.
        if (p.stuck) {
            if (p.fuse <= 0.0)
                remove(true, std::nullopt);
            else
                ++i;
            continue;
        }
        p.velocity.z += gravity * p.gravity_multiplier * dt;
        const double speed = length_of(p.velocity);
        // Scaling the whole vector caps the speed without turning the flight path.
        if (speed > speed_limit) p.velocity = scaled(p.velocity, speed_limit / speed);
        if (p.motion_kind == 4) p.spin += 10.0;
        const Vec3 step = scaled(p.velocity, dt);
        const double travel = length_of(step);
        std::optional<VoxelRayHit> hit;
        // The ray direction is step divided by travel, so a projectile that is practically still
        // skips the test rather than dividing by about zero.
        if (travel > 1e-9 && map_)
            hit = raycast_voxels(*map_, p.position, scaled(step, 1.0 / travel), travel);
        bool advance = true;
        if (hit) {
            const VoxelCell cell{hit->cell[0], hit->cell[1], hit->cell[2]};
            switch (p.motion_kind) {
                case 0: {
                    // Recorded before the reflection, so listeners get the impact strength as the
                    // largest axis speed: (3, -8, 2) reports 8.
                    projectile_bounces_.push_back(
                        {p.id, p.tool_id, p.position,
                         std::max({std::abs(p.velocity.x), std::abs(p.velocity.y),
                                   std::abs(p.velocity.z)})});
                    if (hit->normal[0] != 0) p.velocity.x = -p.velocity.x;
                    if (hit->normal[1] != 0) p.velocity.y = -p.velocity.y;
                    if (hit->normal[2] != 0) p.velocity.z = -p.velocity.z;
                    p.velocity = scaled(p.velocity, bounce_keep);
                    // The projectile stays where the tick began, moved 0.01 away from the face so
                    // that the next ray does not start against it.
                    p.position = {p.position.x + 0.01 * hit->normal[0],
                                  p.position.y + 0.01 * hit->normal[1],
                                  p.position.z + 0.01 * hit->normal[2]};
                    advance = false;
                    break;
                }
                case 2:
                    p.stuck = 1;
                    p.velocity = {};
                    // Sticking replaces whatever was left of the flight fuse with a fresh 5
                    // seconds.
                    p.fuse = 5.0;
                    advance = false;
                    break;
                case 3:
                    // Removed without a blast. Here and below, continue goes on with the outer
                    // loop, since p is already erased.
                    remove(false, std::nullopt);
                    continue;
                case 4:
                    // The drill passes through the voxel without biting, and the fuse and bounds
                    // checks are skipped for this tick.
                    if (config_.network_authoritative) {
                        p.position = {p.position.x + step.x, p.position.y + step.y,
                                      p.position.z + step.z};
                        ++i;
                        continue;
                    }
                    // advance stays true, so after biting the drill still moves its full step into
                    // the terrain.
                    drill_bite(p, cell);
                    break;
                default:
                    // The hit voxel becomes the blast centre, because p.position is still the
                    // point before this step.
                    remove(true, cell);
                    continue;
            }
        }
        if (p.fuse <= 0.0) {
            remove(true, std::nullopt);
            continue;
        }
        // There is no upper check on z: a projectile thrown above the map, at negative z, stays
        // alive and can fall back in.
        if (p.position.x < 0.0 || p.position.x >= 512.0 || p.position.y < 0.0 ||
            p.position.y >= 512.0 || p.position.z >= 240.0) {
            remove(false, std::nullopt);
            continue;
        }
        if (advance)
            p.position = {p.position.x + step.x, p.position.y + step.y, p.position.z + step.z};
        ++i;
    }
}

// Damages a ball of cells around the hit voxel. It reads map_ without a check, so it may be called
// only with a map present; update_projectiles meets this because a hit needs one.
void TutorialWorldSession::drill_bite(TutorialProjectile& projectile, const VoxelCell& hit) {
    std::vector<VoxelCell> destroyed;
    for (std::int32_t dx = -drill_reach; dx <= drill_reach; ++dx)
        for (std::int32_t dy = -drill_reach; dy <= drill_reach; ++dy)
            for (std::int32_t dz = -drill_reach; dz <= drill_reach; ++dz) {
                if (dx * dx + dy * dy + dz * dz > drill_reach_squared) continue;
                const std::int64_t x = static_cast<std::int64_t>(hit.x) + dx;
                const std::int64_t y = static_cast<std::int64_t>(hit.y) + dy;
                const std::int64_t z = static_cast<std::int64_t>(hit.z) + dz;
                if (x < 0 || y < 0 || z < 0 || x > 511 || y > 511 || z > 238) continue;
                const auto cx = static_cast<std::uint32_t>(x), cy = static_cast<std::uint32_t>(y),
                           cz = static_cast<std::uint32_t>(z);
                if (!map_->color(cx, cy, cz)) continue;
                if (damage_voxel(cx, cy, cz, drill_damage, false))
                    destroyed.push_back({cx, cy, cz});
            }
    // When no cell gives way there is no collapse, no event and no change to the timer.
    if (destroyed.empty()) return;
    projectile.bite_timer = 0.5;
    collapse_from(destroyed);
    TerrainImpactEvent event;
    event.kind = terrain_impact_kind::drill;
    event.cell = hit;
    // Read after the damage and collapse, so a hit cell that is gone yields the grey fallback.
    event.color = map_->color(hit.x, hit.y, hit.z).value_or(drilled_out);
    event.face_normal = {0, 0, -1};
    event.destroyed = true;
    event.radius = 1.5f;
    event.tool = projectile.tool_id;
    terrain_impacts_.push_back(event);
}

// Marks the entity as removed but does not erase it, so the caller's reference and the entity list
// stay valid.
void TutorialWorldSession::detonate_entity(LocalEntity& entity,
                                           const EntityDefinition& definition) {
    entity.detonation_requested = false;
    entity.removed = true;
    TutorialProjectile projectile;
    // Tool 12 is neither snowball, chemical bomb nor molotov, so this selects the plain explosion
    // path.
    projectile.tool_id = 12;
    projectile.position = entity.position;
    projectile.gravity_multiplier = 1.0;
    projectile.motion_kind = 1;
    projectile.block_damage = definition.blast_block_damage;
    projectile.blast_cell_radius = definition.terrain_blast_radius;
    explode_projectile(projectile, std::nullopt);
    // The event just queued by explode_projectile is the last one, and it is rewritten here into a
    // grave explosion in the grave's own colour.
    if (entity.kind == entity_kind::grave && !terrain_impacts_.empty()) {
        TerrainImpactEvent& event = terrain_impacts_.back();
        event.kind = terrain_impact_kind::grave_explosion;
        event.tool = 0;
        event.color = entity.has_color
                          ? VxlColor{entity.color_r, entity.color_g, entity.color_b, 255}
                          : grave_colour;
    }
    if (!config_.network_authoritative && definition.blast_damage > 0.0f &&
        definition.blast_radius > 0.0f) {
        // Distance is measured from a point half the contact offset below player_.position, which
        // shifts with crouching and swimming.
        const Vec3 centre{player_.position.x, player_.position.y,
                          player_.position.z + 0.5 * player_contact_offset(player_.crouched != 0,
                                                                           player_.in_water != 0)};
        const double f = blast_falloff(std::sqrt(squared_distance(centre, entity.position)),
                                       definition.blast_radius);
        if (f > 0.0) apply_damage(f * definition.blast_damage, 0);
    }
    // Sent in both modes with the blast radius; the last field is 1 when the entity lies at z 238
    // or deeper.
    entity_events_.push_back({3, entity.id, entity.kind, entity.position,
                              static_cast<double>(definition.blast_radius),
                              static_cast<std::uint8_t>(entity.position.z >= 238.0)});
}

}  // namespace quarrion::world
