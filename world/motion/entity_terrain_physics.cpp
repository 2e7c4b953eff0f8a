/*
 * Moves one entity through the voxel map for one tick and reports landings and bounces. An entity
 * that already rests on solid ground leaves early, a falling crate runs its own parachute branch,
 * and everything else gets gravity, a speed cap and a move in short substeps, one axis after
 * another. z grows downwards, so a positive vertical speed is a fall. Landing puts the position on
 * a whole row, and the support test at the next call relies on that exact value.
 */
#include "world/motion/entity_terrain_physics.h"

#include <algorithm>
#include <cmath>

#include "world/effects/retail_effects.h"
#include "world/finite_checks.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/local_entity.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

namespace limits = vxl_map_limits;

// Solid for an entity: the map's cells, and everything below the bottom row.
bool blocks(const VxlMap& map, double x, double y, double z) {
    // Tested before the sides, so the floor under the map holds in every column. Beside and above
    // the map is open here; the step handles the side edges itself.
    if (z >= limits::depth) return true;
    if (z < 0.0 || x < 0.0 || y < 0.0 || x >= limits::width || y >= limits::length) return false;
    return map.solid(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                     static_cast<std::uint32_t>(z));
}

// The top of the first solid cell at or below z in the entity's column.
double ground_below(const VxlMap& map, double x, double y, double z) {
    // Starts at row 0 for an entity still above the map. A column with nothing solid gives the map
    // depth, which blocks() treats as floor.
    for (double row = std::max(0.0, std::floor(z)); row < limits::depth; row += 1.0)
        if (blocks(map, x, y, row)) return row;
    return limits::depth;
}

bool is_crate(std::uint8_t kind) {
    // A range test: every kind numbered between these two counts as a crate.
    return kind >= entity_kind::ammo_crate && kind <= entity_kind::jetpack_crate;
}

}  // namespace

EntityTerrainStep step_entity_terrain_physics(LocalEntity& e, const EntityDefinition& definition,
                                              const VxlMap& map, double dt) {
    EntityTerrainStep step;
    if (!uses_entity_terrain_gravity(definition) || !e.active || e.removed) return step;
    if (!std::isfinite(dt) || dt <= 0.0 || !all_finite(e.position)) return step;
    if (!all_finite(e.velocity)) e.velocity = {};
    // The upper end is the largest double below the map size, because the size itself would
    // already name a column off the map.
    e.position.x = std::clamp(e.position.x, 0.0, std::nextafter(double(limits::width), 0.0));
    e.position.y = std::clamp(e.position.y, 0.0, std::nextafter(double(limits::length), 0.0));

    // Exact equality is intended: a landing stores a whole row number, so an entity at 20.0 over
    // solid row 20 is supported and one at 19.9 is not.
    const bool supported = blocks(map, e.position.x, e.position.y, std::floor(e.position.z)) &&
                           e.position.z == std::floor(e.position.z);
    // Any velocity given to a resting entity fails this test and wakes it, and so does the removal
    // of the cell beneath it.
    if ((e.anchored || e.resting) && supported && e.velocity == Vec3{}) {
        e.resting = true;
        return step;
    }
    if (!supported) e.anchored = false;
    e.resting = false;

    // A crate on its way down from the sky: the parachute drill runs in steps
    // of 1/60 s, as many as the tick holds (at least one).
    if (is_crate(e.kind) && e.crate_drop.falling) {
        // Found once for the tick, since the column is fixed while the crate drops.
        const double ground = ground_below(map, e.position.x, e.position.y, e.position.z);
        // A tick of 0.05 s gives 3 steps; a very short tick still gives 1.
        const long steps =
            std::clamp(std::lround(dt * 60.0), 1L, long{entity_terrain_tuning::max_substeps});
        double speed = std::max(0.0, e.velocity.z);
        for (long i = 0; i < steps; ++i) {
            const CrateDropStep drop = step_crate_drop(e.position.z, speed, ground, e.crate_drop);
            if (drop.braking_started) step.dropped = 1;
            if (drop.landed) {
                e.velocity = {};
                e.crate_drop = {};
                e.resting = true;
                step.landed = true;
                step.landing_speed = drop.landing_speed;
                return step;
            }
        }
        // Only the vertical speed carries over, so a dropping crate has no sideways drift.
        e.velocity = {0.0, 0.0, speed};
        return step;
    }

    e.velocity.z += entity_terrain_tuning::gravity * dt;
    const double speed = std::sqrt(e.velocity.x * e.velocity.x + e.velocity.y * e.velocity.y +
                                   e.velocity.z * e.velocity.z);
    if (speed > entity_terrain_tuning::max_speed) {
        // One factor for all three axes keeps the direction of flight.
        const double k = entity_terrain_tuning::max_speed / speed;
        e.velocity = {e.velocity.x * k, e.velocity.y * k, e.velocity.z * k};
    }
    const double travel =
        std::max({std::fabs(e.velocity.x), std::fabs(e.velocity.y), std::fabs(e.velocity.z)}) * dt;
    // A travel of 1.0 cells needs ceil(1.0 / 0.45) = 3 substeps. Each then covers less than half a
    // cell, so no cell is skipped unless the substep cap is reached.
    const int substeps =
        static_cast<int>(std::clamp(std::ceil(travel / entity_terrain_tuning::max_substep_travel),
                                    1.0, double{entity_terrain_tuning::max_substeps}));
    const double h = dt / substeps;
    for (int i = 0; i < substeps; ++i) {
        // The body is the point just above its position (inside its own cell).
        const double body_z = e.position.z - 1e-6;
        const double nx = e.position.x + e.velocity.x * h;
        // A blocked axis keeps its position and turns its speed round at 0.3 of its size, so 10
        // becomes -3.
        if (nx < 0.0 || nx >= limits::width || blocks(map, nx, e.position.y, body_z)) {
            e.velocity.x = -e.velocity.x * entity_terrain_tuning::wall_keep;
            step.bounced = step.bounced || e.velocity.x != 0.0;
        } else {
            e.position.x = nx;
        }
        const double ny = e.position.y + e.velocity.y * h;
        if (ny < 0.0 || ny >= limits::length || blocks(map, e.position.x, ny, body_z)) {
            e.velocity.y = -e.velocity.y * entity_terrain_tuning::wall_keep;
            step.bounced = step.bounced || e.velocity.y != 0.0;
        } else {
            e.position.y = ny;
        }
        const double nz = e.position.z + e.velocity.z * h;
        if (e.velocity.z > 0.0) {
            const double cell = std::floor(nz);
            // Only entering a new row can be a landing. An entity at z = 20 has its body in row
            // 19, so moving to 20.01 tests row 20.
            if (cell > std::floor(body_z) && blocks(map, e.position.x, e.position.y, cell)) {
                // Contact with the top face of that cell.
                const double contact = e.velocity.z;
                e.position.z = cell;
                step.landing_speed = std::max(step.landing_speed, contact);
                step.landed = true;
                // A contact at 20 leaves at 7 upwards with 0.6 of the sideways speed; one at
                // exactly 10 or slower comes to rest.
                if (contact > entity_terrain_tuning::bounce_speed) {
                    e.velocity = {e.velocity.x * entity_terrain_tuning::bounce_friction,
                                  e.velocity.y * entity_terrain_tuning::bounce_friction,
                                  -contact * entity_terrain_tuning::bounce_keep};
                    step.bounced = true;
                } else {
                    e.velocity = {};
                    e.resting = true;
                    break;
                }
                // Skips the position write at the end of the loop, which would push the entity
                // into the cell it has just landed on.
                continue;
            }
        } else if (e.velocity.z < 0.0 && blocks(map, e.position.x, e.position.y, nz - 1e-6)) {
            e.velocity.z = 0.0;
            continue;
        }
        // Bounds the climb of an entity thrown upwards to one map depth above the top.
        e.position.z = std::max(nz, -static_cast<double>(limits::depth));
    }
    return step;
}

}  // namespace quarrion::world
