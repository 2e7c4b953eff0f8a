/*
 * Checks the simulation of falling bodies, debris, lights and sounds that terrain changes set off.
 * Spawn calls add effects and queue sounds, tick moves and ends them and fills the lists of
 * instances and lights, and take_sound_events empties the queue, so many tests drain it before
 * counting. With a particle sink most debris becomes particles; without one it becomes effects,
 * which share one limit of 40 with the bodies. Large bodies get their mesh from a worker thread
 * some ticks after they start to fall.
 */
#include "world/effects/terrain_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/world/models/kv6_fixtures.h"
#include "world/effects/effect_random.h"
#include "world/effects/falling_body_mesher.h"
#include "world/effects/particle_system.h"
#include "world/effects/terrain_effects_limits.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr double tick = 1.0 / 60.0;

// Leaves the position unset, so effects come from the middle of the cell, (100.5, 120.5, 50.5),
// which the sound test relies on.
TerrainImpactEvent impact(std::uint8_t kind, bool destroyed = false) {
    TerrainImpactEvent e;
    e.kind = kind;
    e.cell = {100, 120, 50};
    e.color = {90, 80, 70, 255};
    e.destroyed = destroyed;
    return e;
}

std::vector<FallingVoxel> one_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    return {{x, y, z, 200, 100, 50, 0}};
}

TEST(TerrainEffects, ParticleStrideGrowsWithTheBody) {
    // The stride is 5 plus one for each full 800 voxels: 799 gives 5, 800 gives 6, 80000 gives 5 +
    // 100 = 105.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {0, 5}, {799, 5}, {800, 6}, {8000, 15}, {80000, 105}};
    for (const auto& [count, stride] : cases)
        EXPECT_EQ(falling_blocks_particle_mod(count), stride);
}

TEST(TerrainEffects, FallStepLandsAndReversesOneAxis) {
    VxlMap map;
    ASSERT_TRUE(map.set_voxel(10, 10, 20, {1, 1, 1, 1}));
    ASSERT_TRUE(map.set_voxel(11, 10, 19, {1, 1, 1, 1}));
    ASSERT_TRUE(map.set_voxel(12, 11, 19, {1, 1, 1, 1}));
    ASSERT_TRUE(map.set_voxel(30, 30, 238, {1, 1, 1, 1}));
    struct Case {
        const char* name;
        std::array<float, 3> position;
        std::array<float, 3> velocity;  // moved by velocity x 32 x dt, dt = 1/32
        bool landed;
        std::array<float, 3> after;
    };
    // In the first row the body would move to (10.7, 10.7, 20.5), inside the solid cell (10, 10,
    // 20), by crossing into it along z. So z is the axis that turns round. Below the map a body
    // lands even outside the columns, while above the bottom it falls past them.
    const Case cases[] = {
        {"down into a cell", {10.5f, 10.5f, 19.5f}, {0.2f, 0.2f, 1.0f}, true, {0.1f, 0.1f, -0.5f}},
        {"sideways in x", {10.5f, 10.5f, 19.5f}, {1.0f, 0.0f, 0.0f}, true, {-0.5f, 0.0f, 0.0f}},
        {"sideways in y", {12.5f, 10.5f, 19.5f}, {0.2f, 1.0f, 0.0f}, true, {0.1f, -0.5f, 0.0f}},
        {"the bottom row tests as 238",
         {30.5f, 30.5f, 238.5f},
         {0.0f, 0.0f, 1.0f},
         true,
         {0.0f, 0.0f, -0.5f}},
        {"below the map outside any cell",
         {-5.5f, 700.0f, 239.5f},
         {0.0f, 0.0f, 1.0f},
         true,
         {0.0f, 0.0f, -0.5f}},
        {"above the map", {10.5f, 10.5f, -3.5f}, {0.0f, 0.0f, 1.0f}, false, {0.0f, 0.0f, 1.0f}},
        {"off the map columns",
         {-5.5f, 10.5f, 19.5f},
         {0.0f, 0.0f, 1.0f},
         false,
         {0.0f, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        std::array<float, 3> position = c.position;
        std::array<float, 3> velocity = c.velocity;
        // Position and velocity are changed in place. On a landing the position stays where it
        // was, the whole velocity is halved and the blocked axis also changes sign. Gravity is 0
        // here so that a free step leaves the velocity as it was.
        EXPECT_EQ(retail_falling_blocks_step(map, position, velocity, 1.0f / 32.0f, 0.0f), c.landed)
            << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(velocity[i], c.after[i]) << c.name;
            EXPECT_FLOAT_EQ(position[i], c.landed ? c.position[i] : c.position[i] + c.velocity[i])
                << c.name;
        }
    }
}

TEST(TerrainEffects, SingleVoxelBodyFallsLandsAndBreaksUp) {
    VxlMap map;
    ASSERT_TRUE(map.set_voxel(20, 20, 40, {1, 1, 1, 1}));
    auto particles = std::make_unique<ParticleSystem>();
    TerrainEffectSimulation sim;
    sim.set_particle_sink(particles.get());
    sim.spawn_falling({});
    EXPECT_TRUE(sim.effects().empty());
    sim.spawn_falling(one_voxel(20, 20, 30));
    ASSERT_EQ(sim.effects().size(), 1u);
    // A reference into the simulation's own list, good only until the list changes. That is why
    // the mesh pointer is copied out before the ticks begin.
    const auto& body = sim.effects()[0];
    EXPECT_EQ(body.pivot, (std::array<float, 3>{20.0f, 20.0f, 30.0f}));
    // Six faces of four vertices. The bounds run from 0 to 1 because the mesh is built relative to
    // the pivot.
    EXPECT_EQ(body.mesh->vertices.size(), 24u);
    EXPECT_EQ(body.mesh->bounds_min, (std::array<float, 3>{0.0f, 0.0f, 0.0f}));
    EXPECT_EQ(body.mesh->bounds_max, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    auto sounds = sim.take_sound_events();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].kind, TerrainSoundKind::block_split);
    // The variant is a hash of the cell and not a random draw, so the same cell gives the same one
    // of three sounds.
    EXPECT_EQ(sounds[0].variant, mix_u32(20u ^ (20u << 10) ^ (30u << 20)) % 3);
    EXPECT_EQ(sounds[0].gain, 0.75f);
    EXPECT_EQ(sounds[0].voxel_count, 1);
    EXPECT_TRUE(sim.take_sound_events().empty());

    // It falls onto the cell at z 40 and turns into particles and a sound.
    const auto mesh = body.mesh;
    int ticks = 0;
    // Ten seconds of ticks at most, so a body that never lands fails the test and does not hang
    // it.
    while (!sim.effects().empty() && ticks < 600) {
        sim.tick(tick, map);
        // On the tick the body lands there may be no instance left to look at.
        if (!sim.instances().empty()) {
            EXPECT_EQ(sim.instances()[0].mesh, mesh);  // shared, not copied
        }
        ++ticks;
    }
    ASSERT_LT(ticks, 600);
    sounds = sim.take_sound_events();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].kind, TerrainSoundKind::block_impact);
    EXPECT_GE(sounds[0].position[2], 38.0f);
    // The only voxel is number 0, which any stride picks, and it gives a burst of five.
    EXPECT_EQ(particles->live_count, 5u);
}

TEST(TerrainEffects, BodiesWithoutASinkLeaveChips) {
    VxlMap map;
    TerrainEffectSimulation sim;
    // Twelve voxels in a row: stride 5, three chips. The body falls below
    // the bottom row.
    std::vector<FallingVoxel> row;
    for (std::uint32_t x = 0; x < 12; ++x)
        row.push_back({100 + x, 100, 237, 1, 2, 3, 0});
    sim.spawn_falling(row);
    // Only the outer faces of the row are meshed.
    EXPECT_EQ(sim.effects()[0].mesh->vertices.size(), (12u * 4 + 2) * 4);
    // Landing swaps the body for its chips, so the first effect changes kind and the loop ends.
    for (int i = 0; i < 600 && sim.effects()[0].kind == TerrainEffectSimulation::falling_body; ++i)
        sim.tick(tick, map);
    ASSERT_EQ(sim.effects().size(), 3u);
    for (const auto& chip : sim.effects()) {
        EXPECT_EQ(chip.kind, TerrainEffectSimulation::debris_chip);
        EXPECT_EQ(chip.lifetime, 0.75f);
        EXPECT_EQ(chip.mesh->vertices.size(), 24u);
    }
    // One second, longer than the chips' 0.75 s.
    for (int i = 0; i < 60; ++i)
        sim.tick(tick, map);
    EXPECT_TRUE(sim.effects().empty());
    EXPECT_TRUE(sim.instances().empty());
}

TEST(TerrainEffects, BodyFallingForAMinuteEndsAsLanded) {
    VxlMap map;
    TerrainEffectSimulation sim;
    sim.falling_gravity = 0.0f;  // hangs above the map
    sim.spawn_falling(one_voxel(5, 5, 5));
    // Takes the split sound away, so that the one sound found at the end must be the impact.
    sim.take_sound_events();
    for (int i = 0; i < 60 * 60 + 10; ++i)
        sim.tick(0.1, map);
    const auto sounds = sim.take_sound_events();
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].kind, TerrainSoundKind::block_impact);
}

TEST(TerrainEffects, TheLimitEvictsChipsBeforeBodies) {
    VxlMap map;
    TerrainEffectSimulation sim;
    sim.spawn_impact(impact(terrain_impact_kind::melee), TerrainImpactSoundPolicy::none);
    const std::uint64_t chip = sim.effects()[0].id;  // four pieces, ids 1..4
    EXPECT_EQ(chip, 1u);
    for (std::uint32_t i = 0; i < 36; ++i)
        sim.spawn_falling(one_voxel(i, 0, 5));
    // Four pieces and 36 bodies fill the limit exactly, so the next spawn has to push something
    // out.
    ASSERT_EQ(sim.effects().size(), 40u);
    const std::uint64_t first_body = sim.effects()[4].id;
    sim.spawn_falling(one_voxel(40, 0, 5));
    ASSERT_EQ(sim.effects().size(), 40u);
    EXPECT_EQ(sim.effects()[0].id, 2u);  // the first piece went
    // Pieces 2, 3 and 4 make room for three of these. The fourth finds no chips left and costs the
    // oldest body.
    for (int i = 0; i < 4; ++i)
        sim.spawn_falling(one_voxel(50 + i, 0, 5));
    EXPECT_EQ(sim.effects()[0].id, first_body + 1);  // then the oldest body
    for (const auto& e : sim.effects())
        EXPECT_EQ(e.kind, TerrainEffectSimulation::falling_body);

    // clear keeps counting ids.
    const std::uint64_t last = sim.effects().back().id;
    sim.clear();
    EXPECT_TRUE(sim.effects().empty());
    sim.spawn_falling(one_voxel(1, 1, 1));
    EXPECT_EQ(sim.effects()[0].id, last + 1);
}

TEST(TerrainEffects, MuzzleFlashesLightAFewTicks) {
    VxlMap map;
    TerrainEffectSimulation sim;
    sim.spawn_weapon_flash({std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f}, 9);
    EXPECT_TRUE(sim.flashes().empty());
    sim.spawn_weapon_flash({1.0f, 2.0f, 3.0f}, 9);  // 0.065 s
    ASSERT_EQ(sim.flashes().size(), 1u);
    EXPECT_EQ(sim.flashes()[0].base_radius, 3.8f);
    std::vector<bool> lit;
    // After three ticks 0.05 s have passed and the flash still shines. The fourth makes 0.0667 s,
    // past its 0.065, and puts it out.
    for (int i = 0; i < 5; ++i) {
        sim.tick(tick, map);
        lit.push_back(!sim.lights().empty());
    }
    EXPECT_EQ(lit, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_TRUE(sim.flashes().empty());

    // Flashes have their own limit of 16, and the seventeenth removes the oldest, the one at x =
    // 0.
    for (int i = 0; i < 17; ++i)
        sim.spawn_weapon_flash({float(i), 0.0f, 0.0f}, 12);
    ASSERT_EQ(sim.flashes().size(), 16u);
    EXPECT_EQ(sim.flashes()[0].position[0], 1.0f);
    EXPECT_EQ(sim.flashes()[0].duration, 0.08f);

    EXPECT_TRUE(muzzle_light_enabled(false, 12));
    EXPECT_FALSE(muzzle_light_enabled(true, 12));
}

TEST(TerrainEffects, ImpactSoundsFollowThePolicy) {
    struct Case {
        std::uint8_t kind;
        bool destroyed;
        TerrainImpactSoundPolicy policy;
        std::vector<TerrainSoundKind> sounds;
    };
    using P = TerrainImpactSoundPolicy;
    using S = TerrainSoundKind;
    namespace k = terrain_impact_kind;
    // A destroyed block adds a second sound to a bullet but not to a melee hit. secondary_only
    // keeps just that second sound, and none drops both. The block_break kind is silent here even
    // when the block is destroyed.
    const Case cases[] = {
        {k::bullet, true, P::queue, {S::bullet_impact, S::block_break}},
        {k::bullet, true, P::secondary_only, {S::block_break}},
        {k::bullet, true, P::none, {}},
        {k::bullet, false, P::queue, {S::bullet_impact}},
        {k::melee, true, P::queue, {S::melee_hit}},
        {k::grave_explosion, false, P::queue, {S::explosion}},
        {k::fire_explosion, false, P::queue, {S::fire_explosion}},
        {k::corpse_explosion, false, P::queue, {S::corpse_explosion}},
        {k::block_break, true, P::queue, {}},
        {11, true, P::queue, {}},  // unknown kinds are ignored
    };
    for (const Case& c : cases) {
        auto particles = std::make_unique<ParticleSystem>();
        TerrainEffectSimulation sim;
        sim.set_particle_sink(particles.get());
        sim.spawn_impact(impact(c.kind, c.destroyed), c.policy);
        std::vector<S> kinds;
        for (const TerrainSoundEvent& e : sim.take_sound_events()) {
            kinds.push_back(e.kind);
            EXPECT_EQ(e.position, (std::array<float, 3>{100.5f, 120.5f, 50.5f}));
        }
        EXPECT_EQ(kinds, c.sounds) << int(c.kind);
    }
}

TEST(TerrainEffects, ExplosionLightsScaleWithTheClampedRadius) {
    struct Case {
        float radius;
        float base_radius;
        float base_intensity;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A radius of 0.5 is raised to the smallest allowed and 20 is cut to the largest. Infinity
    // counts as bad input like NaN, so it gives the smallest light and not the largest.
    const Case cases[] = {{0.5f, 7.4f, 4.28f},
                          {20.0f, 24.2f, 7.64f},
                          {nan, 7.4f, 4.28f},
                          {std::numeric_limits<float>::infinity(), 7.4f, 4.28f}};
    for (const Case& c : cases) {
        TerrainEffectSimulation sim;
        TerrainImpactEvent e = impact(terrain_impact_kind::explosion);
        e.radius = c.radius;
        sim.spawn_impact(e, TerrainImpactSoundPolicy::none);
        // One explosion makes four lights. The first is the largest of the two checked; it starts
        // at 0.15 of its full radius, 1.11 for 7.4.
        ASSERT_EQ(sim.flashes().size(), 4u) << c.radius;
        EXPECT_FLOAT_EQ(sim.flashes()[0].base_radius, c.base_radius) << c.radius;
        EXPECT_FLOAT_EQ(sim.flashes()[0].base_intensity, c.base_intensity) << c.radius;
        EXPECT_FLOAT_EQ(sim.flashes()[0].radius, 0.15f * c.base_radius) << c.radius;
        EXPECT_FLOAT_EQ(sim.flashes()[1].base_radius, 0.43f * c.base_radius) << c.radius;
        EXPECT_EQ(sim.flashes()[1].duration, 0.325f);
    }

    // Over 15 lights, an explosion leaves the newest 16.
    TerrainEffectSimulation sim;
    // 15 and the explosion's four make 19, so the three oldest go and the one at x = 3 comes
    // first.
    for (int i = 0; i < 15; ++i)
        sim.spawn_weapon_flash({float(i), 0.0f, 0.0f}, 12);
    sim.spawn_impact(impact(terrain_impact_kind::explosion), TerrainImpactSoundPolicy::none);
    ASSERT_EQ(sim.flashes().size(), 16u);
    EXPECT_EQ(sim.flashes()[0].position[0], 3.0f);
}

TEST(TerrainEffects, ImpactsWithAndWithoutParticles) {
    struct Case {
        std::uint8_t kind;
        bool sink;
        std::size_t effects;
        std::size_t particles;
    };
    namespace k = terrain_impact_kind;
    // Each row counts what one impact leaves in the effect list and in the particle system. Some
    // kinds, such as snow, show nothing without a sink, and the corpse explosion without one ends
    // at the limit of 40.
    const Case cases[] = {
        {k::chemical_explosion, true, 8, 18},   // blobs only; sparks and chunks
        {k::chemical_explosion, false, 22, 0},  // 10 pieces, 4 cores, 8 blobs
        {k::fire_explosion, true, 5, 18},
        {k::corpse_explosion, false, 40, 0},
        {k::grave_explosion, false, 28, 0},
        {k::grave_explosion, true, 0, 28},  // no grave model: generic debris
        {k::snow, false, 0, 0},
        {k::snow, true, 0, 6},
        {k::bullet, false, 4, 0},
        {k::bullet, true, 0, 4},
        {k::tinted_block_break, false, 0, 0},
        {k::tinted_block_break, true, 0, 4},
        {k::block_break, true, 0, 0},  // only when destroyed
    };
    for (const Case& c : cases) {
        auto particles = std::make_unique<ParticleSystem>();
        TerrainEffectSimulation sim;
        if (c.sink) sim.set_particle_sink(particles.get());
        sim.spawn_impact(impact(c.kind), TerrainImpactSoundPolicy::queue);
        EXPECT_EQ(sim.effects().size(), c.effects) << int(c.kind) << c.sink;
        EXPECT_EQ(particles->live_count, c.particles) << int(c.kind) << c.sink;
        if (c.kind == k::tinted_block_break && c.sink) {
            // This channel is full although the event's colour has 80 there, so the particles do
            // not simply take the block's colour.
            EXPECT_EQ(particles->particles()[0].color[1], 1.0f);
            EXPECT_TRUE(sim.take_sound_events().empty());
        }
    }

    // A chemical explosion without a sink over 20 bodies keeps the bodies
    // and the newest debris.
    TerrainEffectSimulation sim;
    // 20 bodies and 22 new effects are two over the limit. Two of the ten debris pieces go,
    // although the bodies are older, so bodies fill places 0 to 19 and debris starts at 20.
    for (std::uint32_t i = 0; i < 20; ++i)
        sim.spawn_falling(one_voxel(i, 0, 5));
    sim.spawn_impact(impact(k::chemical_explosion), TerrainImpactSoundPolicy::none);
    ASSERT_EQ(sim.effects().size(), 40u);
    EXPECT_EQ(sim.effects()[19].kind, TerrainEffectSimulation::falling_body);
    EXPECT_EQ(sim.effects()[20].kind, TerrainEffectSimulation::impact_debris);
    EXPECT_EQ(sim.effects().back().kind, TerrainEffectSimulation::chemical_blob);

    // A grave model scatters its voxels.
    auto particles = std::make_unique<ParticleSystem>();
    TerrainEffectSimulation graves;
    graves.set_particle_sink(particles.get());
    // 2 x 2 x 3 voxels give 12 particles, in place of the 28 of generic debris.
    graves.set_grave_model(testing::make_box(2, 2, 3, {5, 5, 5, 255}));
    graves.spawn_impact(impact(k::grave_explosion), TerrainImpactSoundPolicy::none);
    EXPECT_EQ(particles->live_count, 12u);
}

TEST(TerrainEffects, ImpactsAtNonFinitePointsAreIgnored) {
    auto particles = std::make_unique<ParticleSystem>();
    TerrainEffectSimulation sim;
    sim.set_particle_sink(particles.get());
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        TerrainImpactEvent e = impact(terrain_impact_kind::explosion);
        // Without this flag the cell would be used and the bad point never read. One bad
        // coordinate is enough to drop the light, the sound and the particles.
        e.has_position = true;
        e.position = {1.0f, bad, 1.0f};
        sim.spawn_impact(e, TerrainImpactSoundPolicy::queue);
    }
    EXPECT_TRUE(sim.flashes().empty());
    EXPECT_TRUE(sim.take_sound_events().empty());
    EXPECT_EQ(particles->live_count, 0u);
}

TEST(TerrainEffects, FallingSoundGroups) {
    struct Case {
        TerrainSoundKind kind;
        std::size_t count;
        bool water;
        std::string_view group;
    };
    using S = TerrainSoundKind;
    // Rows sit on both sides of each limit: small up to 14, medium from 15 to 79, large from 80.
    // Water changes the name of an impact but not of a split, and other kinds have no group.
    const Case cases[] = {
        {S::block_split, 14, false, "des_split_small_001-003"},
        {S::block_split, 15, true, "des_split_med_001-003"},
        {S::block_impact, 79, false, "des_imp_med_001-004"},
        {S::block_impact, 80, false, "des_imp_large_001-004"},
        {S::block_impact, 3, true, "des_imp_small_water_001-004"},
        {S::explosion, 80, false, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(falling_sound_group(c.kind, c.count, c.water), c.group);
}

TEST(TerrainEffects, RandomAxisIsAUnitVector) {
    std::uint32_t state = 12345;
    for (int i = 0; i < 100; ++i) {
        // The state is passed by reference and must move on with each call, or the same axis would
        // come out again.
        const std::uint32_t before = state;
        const auto axis = retail_random_unit_axis(state);
        EXPECT_NE(state, before);
        EXPECT_NEAR(std::hypot(axis[0], axis[1], axis[2]), 1.0f, 1e-3f);
    }
}

// A box of voxels from (x0, y0, z0), in x, then y, then z order.
std::vector<FallingVoxel> box(std::uint32_t x0, std::uint32_t y0, std::uint32_t z0,
                              std::uint32_t sx, std::uint32_t sy, std::uint32_t sz) {
    std::vector<FallingVoxel> voxels;
    // Widening the first factor makes the whole product std::size_t, so a big box cannot overflow
    // 32 bits.
    voxels.reserve(std::size_t{sx} * sy * sz);
    // z is the outer loop, so cutting the list short keeps whole lower layers. The first colour
    // byte is x cut to eight bits, 300 becoming 44, so neighbours along x differ in colour.
    for (std::uint32_t z = z0; z < z0 + sz; ++z)
        for (std::uint32_t y = y0; y < y0 + sy; ++y)
            for (std::uint32_t x = x0; x < x0 + sx; ++x)
                voxels.push_back({x, y, z, static_cast<std::uint8_t>(x), 50, 60, 0});
    return voxels;
}

bool same_mesh(const ChunkMesh& a, const ChunkMesh& b) {
    // The sizes are compared first, so memcmp never reads past the shorter list. It compares
    // bytes, which is stricter than comparing values: 0.0 and -0.0 would differ.
    return a.vertices.size() == b.vertices.size() && a.indices == b.indices &&
           a.bounds_min == b.bounds_min && a.bounds_max == b.bounds_max &&
           std::memcmp(a.vertices.data(), b.vertices.data(),
                       a.vertices.size() * sizeof(ChunkVertex)) == 0;
}

// Ticks a hovering simulation until no body waits for its mesh.
void tick_until_meshed(TerrainEffectSimulation& sim, const VxlMap& map) {
    // Ticks of zero length let finished meshes be picked up while the bodies stay where they are.
    // The yield gives the worker a chance to run.
    while (sim.meshes_pending() != 0) {
        sim.tick(0.0, map);
        std::this_thread::yield();
    }
}

// A large body falls from its first tick and is drawn from the tick its mesh
// comes from the worker: the mesh the owner's thread would have built.
TEST(TerrainEffects, ALargeBodysMeshIsBuiltOffTheFrame) {
    VxlMap map;
    TerrainEffectSimulation sim;
    sim.falling_gravity = 0.0f;
    std::vector<FallingVoxel> voxels = box(100, 100, 20, 20, 20, 11);
    // 20 x 20 x 11 = 4400 voxels. Were the limit raised above that, the mesh would be built at
    // once and the rest would test the wrong path.
    ASSERT_GT(voxels.size(), terrain_effects_limits::immediate_mesh_voxels);
    const std::vector<FallingVoxel> copy = voxels;
    sim.spawn_falling(std::move(voxels));
    ASSERT_EQ(sim.effects().size(), 1u);
    // The body is already in the list with its voxels, and a null mesh marks the wait. Code that
    // reads effects must expect that.
    EXPECT_EQ(sim.effects()[0].mesh, nullptr);
    EXPECT_EQ(sim.effects()[0].voxels, copy);
    EXPECT_EQ(sim.meshes_pending(), 1u);
    ASSERT_EQ(sim.take_sound_events().size(), 1u);  // the split sounds at once
    sim.tick(0.0, map);
    tick_until_meshed(sim, map);
    ASSERT_EQ(sim.instances().size(), 1u);
    ASSERT_NE(sim.effects()[0].mesh, nullptr);
    EXPECT_EQ(sim.instances()[0].mesh, sim.effects()[0].mesh);
    // The worker must give the same bytes as a direct call with the same voxels and pivot.
    EXPECT_TRUE(same_mesh(*sim.effects()[0].mesh, falling_body_mesh(copy, sim.effects()[0].pivot)));
    // Only the box's outside is meshed: 2 x (20 x 20 + 2 x 20 x 11) faces.
    EXPECT_EQ(sim.effects()[0].mesh->vertices.size(), 2u * (400 + 440) * 4);
}

// A body past the bound keeps its first voxels; the rest breaks up where it
// stood at once, into particles or, without a sink, chips.
TEST(TerrainEffects, AComponentPastTheBoundKeepsItsFirstVoxels) {
    const std::size_t bound = terrain_effects_limits::max_body_voxels;
    // The bound is filled exactly by the layer at z 0, in rows of 512. The 2,048 voxels at z 1
    // come last in the list and are therefore the ones cut off.
    std::vector<FallingVoxel> voxels = box(0, 0, 0, 512, bound / 512, 1);
    const std::vector<FallingVoxel> rest = box(0, 0, 1, 512, 4, 1);
    voxels.insert(voxels.end(), rest.begin(), rest.end());
    for (const bool sink : {true, false}) {
        auto particles = std::make_unique<ParticleSystem>();
        TerrainEffectSimulation sim;
        if (sink) sim.set_particle_sink(particles.get());
        sim.spawn_falling(voxels);
        ASSERT_FALSE(sim.effects().empty()) << sink;
        const TerrainEffectSimulation::ActiveEffect& body = sim.effects().back();
        EXPECT_EQ(body.kind, TerrainEffectSimulation::falling_body);
        ASSERT_EQ(body.voxels.size(), bound) << sink;
        EXPECT_EQ(body.voxels.back(), voxels[bound - 1]);
        // The pivot is the middle of the kept voxels only: 511 / 2 and 255 / 2, with z 0 showing
        // that the layer above had no part in it.
        EXPECT_EQ(body.pivot, (std::array<float, 3>{255.5f, 127.5f, 0.0f}));
        const auto sounds = sim.take_sound_events();
        ASSERT_EQ(sounds.size(), 1u);
        // The count stops at the largest 16-bit number and does not wrap round.
        EXPECT_EQ(sounds[0].voxel_count, 65535);
        // The stride comes from the 2,048 voxels cut off and not from the whole body: 5 + 2048 /
        // 800 = 7. That picks 293 voxels, which makes 1,465 particles.
        if (sink) {
            // 2,048 voxels, every seventh, a burst of five each.
            EXPECT_EQ(particles->live_count, 5u * ((2048 + 6) / 7));
            EXPECT_EQ(sim.effects().size(), 1u);
        } else {
            // The chips are added before the body, so the body takes the last place and pushes out
            // one chip.
            ASSERT_EQ(sim.effects().size(), 40u);  // 39 of the 40 chips, then the body
            const auto& chip = sim.effects().front();
            EXPECT_EQ(chip.kind, TerrainEffectSimulation::debris_chip);
            EXPECT_FLOAT_EQ(chip.position[2], 1.5f);  // at the cell it stood in
        }
    }
}

// A body that leaves before its mesh came never gets one: cleared, evicted
// by the limit, or landed.
TEST(TerrainEffects, ABodyGoneBeforeItsMeshNeverShows) {
    VxlMap map;
    TerrainEffectSimulation sim;
    sim.falling_gravity = 0.0f;
    sim.spawn_falling(box(100, 100, 20, 20, 20, 11));
    // Clearing must also forget the mesh still being built, so nothing is pending straight away.
    sim.clear();
    EXPECT_EQ(sim.meshes_pending(), 0u);
    sim.spawn_falling(box(100, 100, 20, 20, 20, 11));
    const std::uint64_t evicted = sim.effects()[0].id;
    // 40 small bodies fill the limit and push out the large one, which is the oldest. Small bodies
    // are meshed at once and leave nothing pending.
    for (std::uint32_t i = 0; i < 40; ++i)
        sim.spawn_falling(one_voxel(i, 0, 5));
    ASSERT_EQ(sim.effects().size(), 40u);
    EXPECT_NE(sim.effects()[0].id, evicted);
    EXPECT_EQ(sim.meshes_pending(), 0u);
    // Gives a late mesh from the worker some ticks to arrive, and it must then be dropped.
    for (int i = 0; i < 3; ++i)
        sim.tick(tick, map);
    for (const TerrainEffectInstance& instance : sim.instances())
        EXPECT_NE(instance.id, evicted);

    // A large body whose pivot cell is solid lands on its first tick.
    VxlMap ground;
    // The box spans 100 to 119 in x and y and 20 to 30 in z, so its pivot is (109.5, 109.5, 25),
    // inside this cell.
    ground.set_voxel(109, 109, 25, {1, 1, 1, 1});
    auto particles = std::make_unique<ParticleSystem>();
    TerrainEffectSimulation landing;
    landing.set_particle_sink(particles.get());
    landing.spawn_falling(box(100, 100, 20, 20, 20, 11));
    // Removes the split sound, so that the one counted below is the landing.
    landing.take_sound_events();
    landing.tick(tick, ground);
    // Breaking up needs only the voxels, so a body can land before it has a mesh.
    EXPECT_TRUE(landing.effects().empty());
    EXPECT_EQ(landing.take_sound_events().size(), 1u);
    EXPECT_EQ(landing.meshes_pending(), 0u);
    EXPECT_TRUE(landing.instances().empty());
}

}  // namespace
}  // namespace quarrion::world
