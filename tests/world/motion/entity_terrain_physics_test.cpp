/*
 * Steps entities over a small voxel map and checks how terrain gravity moves them. Each call to
 * step_entity_terrain_physics changes the entity in place and returns what happened in that step,
 * such as a landing, a bounce or a crate opening its parachute. The entity carries position,
 * velocity and resting state from one call to the next, so the tests loop until the event they
 * want. The z axis grows downwards, and an entity's position is its contact point, so resting on
 * row 100 means z is exactly 100.
 */
#include "world/motion/entity_terrain_physics.h"

#include <gtest/gtest.h>

#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/local_entity.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {
namespace entity_terrain_physics_test {

constexpr double tick = 1.0 / 60.0;
constexpr VxlColor stone{9, 9, 9, 255};

// A definition that settles under terrain gravity.
EntityDefinition gravity_definition() {
    EntityDefinition d;
    d.kind = 15;
    d.category = EntityCategory::carried_objective;
    d.terrain_gravity = true;
    return d;
}

// The floor is a single row thick, so clearing one voxel opens a hole right through it.
VxlMap floor_map() {
    VxlMap map;
    for (std::uint32_t x = 0; x < 40; ++x)
        for (std::uint32_t y = 0; y < 40; ++y)
            map.set_voxel(x, y, 100, stone);
    return map;
}

TEST(EntityTerrainPhysics, FallsLandsAndRests) {
    const VxlMap map = floor_map();
    const EntityDefinition def = gravity_definition();
    LocalEntity e;
    e.kind = 15;
    e.position = {10.5, 10.5, 99.0};
    EntityTerrainStep landing;
    int steps = 0;
    // The cap of 600 steps, ten seconds at this tick, ends the loop even if the entity never
    // lands.
    while (!landing.landed && steps < 600) {
        landing = step_entity_terrain_physics(e, def, map, tick);
        ++steps;
    }
    EXPECT_TRUE(landing.landed);
    EXPECT_FALSE(landing.bounced);
    EXPECT_GT(landing.landing_speed, 0.0);
    EXPECT_EQ(e.position.z, 100.0);  // on the top face of row 100
    EXPECT_TRUE(e.resting);
    EXPECT_EQ(e.velocity, Vec3{});
    // At rest nothing more happens.
    const EntityTerrainStep idle = step_entity_terrain_physics(e, def, map, tick);
    EXPECT_FALSE(idle.landed);
    EXPECT_EQ(e.position.z, 100.0);
}

TEST(EntityTerrainPhysics, FastContactsBounce) {
    const VxlMap map = floor_map();
    const EntityDefinition def = gravity_definition();
    LocalEntity e;
    // A fall of 40 cells builds up enough speed to bounce, unlike the one-cell fall in the test
    // before.
    e.position = {10.5, 10.5, 60.0};
    bool bounced = false;
    bool rested = false;
    for (int i = 0; i < 2000 && !rested; ++i) {
        const EntityTerrainStep s = step_entity_terrain_physics(e, def, map, tick);
        bounced = bounced || s.bounced;
        // A bounce may also be reported as a landing, so only a landing without a bounce counts as
        // coming to rest.
        rested = s.landed && !s.bounced;
        EXPECT_LE(e.position.z, 100.0);
    }
    EXPECT_TRUE(bounced);
    EXPECT_TRUE(rested);
    EXPECT_EQ(e.position.z, 100.0);
}

TEST(EntityTerrainPhysics, RemovedSupportDropsAnAnchoredEntity) {
    VxlMap map = floor_map();
    const EntityDefinition def = gravity_definition();
    // A second support five rows below the floor gives the entity a known place to land once the
    // floor voxel is gone.
    map.set_voxel(10, 10, 105, stone);
    LocalEntity e;
    e.position = {10.0, 10.0, 100.0};
    e.anchored = true;
    step_entity_terrain_physics(e, def, map, tick);
    EXPECT_EQ(e.position.z, 100.0);
    EXPECT_TRUE(e.anchored);
    map.clear_voxel(10, 10, 100);
    // With the support gone, the entity has to lose its anchor and fall from 100 to the voxel at
    // 105.
    for (int i = 0; i < 600; ++i)
        step_entity_terrain_physics(e, def, map, tick);
    EXPECT_FALSE(e.anchored);
    EXPECT_EQ(e.position.z, 105.0);
}

TEST(EntityTerrainPhysics, LeavesOthersAlone) {
    const VxlMap map = floor_map();
    EntityDefinition floating = gravity_definition();
    floating.terrain_gravity = false;
    LocalEntity e;
    e.position = {10.5, 10.5, 50.0};
    step_entity_terrain_physics(e, floating, map, tick);
    EXPECT_EQ(e.position.z, 50.0);
    const EntityDefinition def = gravity_definition();
    // Copied while e is still at z 50, so the inactive flag is the only thing that can hold it
    // there.
    LocalEntity inactive = e;
    inactive.active = false;
    step_entity_terrain_physics(inactive, def, map, tick);
    EXPECT_EQ(inactive.position.z, 50.0);
    step_entity_terrain_physics(e, def, map, 0.0);
    step_entity_terrain_physics(e, def, map, -1.0);
    EXPECT_EQ(e.position.z, 50.0);
}

TEST(EntityTerrainPhysics, CrateDropOpensItsParachuteNearTheGround) {
    const VxlMap map = floor_map();
    EntityDefinition def = gravity_definition();
    def.kind = 4;
    def.category = EntityCategory::crate;
    LocalEntity crate;
    crate.kind = 4;
    crate.position = {20.5, 20.5, 40.0};
    crate.crate_drop.falling = true;
    int dropped = 0;
    double speed_at_open = 0.0;
    EntityTerrainStep last;
    for (int i = 0; i < 3000 && !last.landed; ++i) {
        last = step_entity_terrain_physics(crate, def, map, tick);
        if (last.dropped) {
            ++dropped;
            speed_at_open = crate.velocity.z;
            // The opening must be reported on the step that brings the crate within 10 cells of
            // the ground, before it has fallen another whole cell.
            EXPECT_LT(100.0 - crate.position.z, 10.0);
            EXPECT_GE(100.0 - crate.position.z, 9.0);
        }
        if (crate.crate_drop.final_approach && !last.landed) {
            EXPECT_LT(100.0 - crate.position.z, 2.0);
        }
    }
    EXPECT_EQ(dropped, 1);
    EXPECT_TRUE(last.landed);
    EXPECT_EQ(crate.position.z, 100.0);
    // Landing slower than at the moment of opening shows that the parachute brakes the fall.
    EXPECT_LT(last.landing_speed, speed_at_open);
    EXPECT_FALSE(crate.crate_drop.falling);
    EXPECT_TRUE(crate.resting);
}

}  // namespace entity_terrain_physics_test
}  // namespace
}  // namespace quarrion::world
