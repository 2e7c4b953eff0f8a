/*
 * Runs the particle recipes of the game's effects, each on a fresh particle system, and inspects
 * the particles they leave there. The tests check how many particles an effect makes, where they
 * start, what colour, size and lifetime they get, and that equal inputs give equal particles.
 * Values that depend on the seed are checked as ranges or through quantities that do not vary,
 * such as a speed.
 */
#include "world/effects/particle_effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "tests/world/models/kv6_fixtures.h"
#include "world/effects/particle_system.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// Copies the living particles in slot order, so index 0 of the result is the first particle
// emitted into a fresh system.
std::vector<Particle> alive(const ParticleSystem& system) {
    std::vector<Particle> out;
    for (const Particle& p : system.particles())
        if (p.alive) out.push_back(p);
    return out;
}

// Compares in order and without a tolerance, because a repeated effect must give the very same
// numbers, not merely close ones.
bool same(const std::vector<Particle>& a, const std::vector<Particle>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].position != b[i].position || a[i].velocity != b[i].velocity ||
            a[i].color != b[i].color || a[i].seed != b[i].seed || a[i].frame != b[i].frame ||
            a[i].lifetime != b[i].lifetime || a[i].size_start != b[i].size_start)
            return false;
    return true;
}

// Builds an event that names only a cell. Tests that need an exact position or a face normal set
// these themselves, and the red value of 90 comes back as 90 / 255 in the block break test.
TerrainImpactEvent impact(std::uint8_t kind, VoxelCell cell, std::uint8_t tool = 0) {
    TerrainImpactEvent e;
    e.kind = kind;
    e.cell = cell;
    e.color = {90, 80, 70, 255};
    e.tool = tool;
    return e;
}

TEST(ParticleEffects, EveryRecipeMakesItsCountAndRepeatsForEqualInputs) {
    const Kv6Model model = testing::make_box(3, 2, 2, {10, 20, 30, 255});  // 12 voxels
    // The last four elements hold the translation (5, 6, 7), so the matrix moves the model without
    // turning or scaling it.
    const std::array<float, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
    const std::vector<FallingVoxel> body(12, FallingVoxel{5, 6, 7, 1, 2, 3, 0});
    VxlMap map;
    const std::array<float, 3> p = {100.0f, 120.0f, 60.0f};
    const std::array<float, 3> v = {3.0f, -2.0f, 1.0f};
    struct Case {
        const char* name;
        std::function<void(ParticleSystem&)> emit;
        std::size_t count;
    };
    // Some counts depend on the input and change with the fixtures above: the grave makes one
    // particle for each of the model's 12 voxels, while the breakup makes 15 for a body of 12 and
    // none for an empty one. The smoke ring drops from 8 to 6 in its snowy form.
    const Case cases[] = {
        {"blood", [&](ParticleSystem& s) { emit_player_blood(s, p, 7); }, 5},
        {"entity hit", [&](ParticleSystem& s) { emit_entity_hit(s, p, 7); }, 5},
        {"crate", [&](ParticleSystem& s) { emit_crate_pickup(s, p, 7); }, 25},
        {"diamond", [&](ParticleSystem& s) { emit_diamond_pickup(s, p, 7); }, 50},
        {"placement",
         [&](ParticleSystem& s) {
             emit_block_placement(s, {1, 2, 3}, {}, 7);
         },
         4},
        {"thruster", [&](ParticleSystem& s) { emit_jetpack_death_thruster(s, p, v, 7); }, 5},
        {"exhaust", [&](ParticleSystem& s) { emit_jetpack_flight_exhaust(s, p, v, 7); }, 2},
        {"corpse",
         [&](ParticleSystem& s) {
             emit_corpse_explosion(s, impact(3, {4, 5, 6}));
         },
         40},
        {"grave model",
         [&](ParticleSystem& s) {
             emit_grave_explosion(s, impact(4, {4, 5, 6}), &model);
         },
         12},
        {"sticky", [&](ParticleSystem& s) { emit_sticky_model_explosion(s, model, identity, 7); },
         3},
        {"muzzle", [&](ParticleSystem& s) { emit_weapon_muzzle(s, p, v, 7); }, 4},
        {"breakup",
         [&](ParticleSystem& s) { emit_falling_blocks_breakup(s, body, p, {}, {}, v, 7); }, 15},
        {"projectile trail", [&](ParticleSystem& s) { emit_projectile_trail(s, p, v, 7); }, 1},
        {"cannon trail", [&](ParticleSystem& s) { emit_block_cannon_trail(s, p, v, 7); }, 1},
        {"sucker",
         [&](ParticleSystem& s) {
             emit_block_sucker_debris(s, impact(0, {4, 5, 6}), p, 7);
         },
         8},
        {"lut smoke", [&](ParticleSystem& s) { emit_lut_smoke(s, p, bomb_fuse_smoke, 7); }, 1},
        {"snowke ring", [&](ParticleSystem& s) { emit_snowke_ring(s, p, {}, 7, 2.0f); }, 6},
        {"smoke ring", [&](ParticleSystem& s) { emit_smoke_ring(s, p, false, 7, 2.0f, &map); }, 8},
        {"snowy ring", [&](ParticleSystem& s) { emit_smoke_ring(s, p, true, 7, 2.0f, &map); }, 6},
        {"empty breakup",
         [&](ParticleSystem& s) { emit_falling_blocks_breakup(s, {}, p, {}, {}, v, 7); }, 0},
    };
    for (const Case& c : cases) {
        // Two separate systems start from the same state, so a difference between them can come
        // only from the recipe itself.
        auto a = std::make_unique<ParticleSystem>();
        auto b = std::make_unique<ParticleSystem>();
        c.emit(*a);
        c.emit(*b);
        EXPECT_EQ(a->live_count, c.count) << c.name;
        // Only the first system's count is compared with the table; the second is covered here, as
        // lists of different length are not the same.
        EXPECT_TRUE(same(alive(*a), alive(*b))) << c.name;
    }
}

TEST(ParticleEffects, BlockBreakStartsHalfAVoxelOutsideTheFace) {
    auto system = std::make_unique<ParticleSystem>();
    TerrainImpactEvent e = impact(9, {10, 20, 30});
    // The normal points towards lower z. The cell's centre is at 30.5 and the particles start 0.6
    // along the normal, at 29.9, which is 0.1 outside the face at z 30. Starting inside the cell
    // would put colliding particles in a block if it were still solid.
    e.face_normal = {0, 0, -1};
    emit_block_break(*system, e);
    const auto particles = alive(*system);
    ASSERT_EQ(particles.size(), 4u);
    for (const Particle& p : particles) {
        EXPECT_FLOAT_EQ(p.position[0], 10.5f);
        EXPECT_FLOAT_EQ(p.position[1], 20.5f);
        EXPECT_FLOAT_EQ(p.position[2], 29.9f);
        EXPECT_EQ(p.collide, 1);
        EXPECT_EQ(p.lifetime, 2.0f);
        EXPECT_FLOAT_EQ(p.color[0], 90.0f / 255.0f);
        const float speed = std::hypot(p.velocity[0], p.velocity[1], p.velocity[2]);
        EXPECT_NEAR(speed, 0.25f, 1e-4f);  // the spread's unit direction
    }
}

TEST(ParticleEffects, ExplosionCountsFollowTheTool) {
    struct Case {
        std::uint8_t tool;
        std::size_t sparks;
        std::size_t chunks;
        float chunk_size;
        float chunk_life;
    };
    // The columns vary independently, so one cannot be derived from another: tools 200 and 55
    // share chunk size and lifetime but differ in sparks, while 11 and 59 halve the chunk size and
    // keep the longer lifetime.
    const Case cases[] = {{25, 12, 15, 1.0f, 2.0f},
                          {200, 8, 10, 1.0f, 1.0f},
                          {11, 8, 10, 0.5f, 2.0f},
                          {59, 8, 10, 0.5f, 2.0f},
                          {55, 4, 10, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        auto system = std::make_unique<ParticleSystem>();
        TerrainImpactEvent e = impact(2, {50, 60, 70}, c.tool);
        // With this flag set, the particles start at the exact position, here x 50.2, and not at a
        // point worked out from cell 50.
        e.has_position = true;
        e.position = {50.2f, 60.7f, 70.1f};
        emit_explosion(*system, e);
        std::size_t sparks = 0, chunks = 0;
        for (const Particle& p : alive(*system)) {
            EXPECT_EQ(p.position, e.position);
            // The atlas number is what tells the two sorts apart: sparks use atlas 1, and anything
            // else counts as a chunk.
            if (p.atlas == 1) {
                ++sparks;
                EXPECT_EQ(p.trail, 1);
                EXPECT_EQ(p.layer, 1);
            } else {
                ++chunks;
                EXPECT_EQ(p.size_start, c.chunk_size) << int(c.tool);
                EXPECT_EQ(p.lifetime, c.chunk_life) << int(c.tool);
            }
        }
        EXPECT_EQ(sparks, c.sparks) << int(c.tool);
        EXPECT_EQ(chunks, c.chunks) << int(c.tool);
    }
}

TEST(ParticleEffects, PrefabPlacementSamplesAtMostTwentyFourVoxels) {
    struct Case {
        std::size_t voxels;
        std::set<float> xs;  // particle x = voxel index + 0.5
    };
    std::set<float> hundred;
    // The samples are spread evenly and include both ends, using integer division: j = 0 gives
    // voxel 0, j = 1 gives 99 / 23 = 4, and j = 23 gives 99. The step is at least 4, so the 24
    // values are distinct.
    for (int j = 0; j < 24; ++j)
        hundred.insert(static_cast<float>(j * 99 / 23) + 0.5f);
    // With fewer than 24 voxels each is taken once and none twice; one voxel must not lead to a
    // division by zero, nor an empty list to a read.
    const Case cases[] = {{100, hundred}, {2, {0.5f, 1.5f}}, {1, {0.5f}}, {0, {}}};
    for (const Case& c : cases) {
        std::vector<PrefabPlacementVoxel> voxels;
        for (std::size_t i = 0; i < c.voxels; ++i)
            voxels.push_back({static_cast<std::int32_t>(i), 3, 4, {200, 100, 0, 9}});
        auto system = std::make_unique<ParticleSystem>();
        emit_prefab_placement(*system, voxels, 77);
        std::set<float> xs;
        for (const Particle& p : alive(*system)) {
            xs.insert(p.position[0]);
            // Colours are averaged with 176, so a red of 200 becomes 376 >> 1 = 188.
            EXPECT_FLOAT_EQ(p.color[0], ((200 + 176) >> 1) / 255.0f);
            EXPECT_FLOAT_EQ(p.alpha_start, 0.5f * 180.0f / 255.0f);
        }
        // Each sampled voxel makes 4 particles, which caps the effect at 24 * 4 = 96 however large
        // the prefab is.
        EXPECT_EQ(system->live_count, c.xs.size() * 4) << c.voxels;
        EXPECT_EQ(xs, c.xs) << c.voxels;
    }
}

TEST(ParticleEffects, GraveWithoutVoxelsScattersGenericDebris) {
    Kv6Model empty;
    // The pivot is set to show that it has no influence: a model without voxels must give exactly
    // the same debris as no model at all.
    empty.pivot = {3.0f, 3.0f, 3.0f};
    const TerrainImpactEvent e = impact(4, {30, 40, 50});
    auto a = std::make_unique<ParticleSystem>();
    auto b = std::make_unique<ParticleSystem>();
    emit_grave_explosion(*a, e, nullptr);
    emit_grave_explosion(*b, e, &empty);
    EXPECT_EQ(a->live_count, 28u);
    EXPECT_TRUE(same(alive(*a), alive(*b)));
    // Soil particles are recognised by their red value of 48 / 255. They make up 10 of the 28
    // particles; the exact comparison works because both sides come from the same division.
    std::size_t soil = 0;
    for (const Particle& p : alive(*a))
        soil += p.color[0] == 48.0f / 255.0f;
    EXPECT_EQ(soil, 10u);
}

TEST(ParticleEffects, MuzzleWithoutADirectionFiresAlongY) {
    auto system = std::make_unique<ParticleSystem>();
    emit_weapon_muzzle(*system, {10.0f, 10.0f, 10.0f}, {0.0f, 0.0f, 0.0f}, 3);
    const auto particles = alive(*system);
    ASSERT_EQ(particles.size(), 4u);
    // A zero direction has no length to divide by, so the effect falls back to +y and starts 0.32
    // along it. Without the fallback the positions would be NaN, and the system drops such
    // particles.
    for (const Particle& p : particles)
        EXPECT_EQ(p.position, (std::array<float, 3>{10.0f, 10.32f, 10.0f}));
}

TEST(ParticleEffects, SmokeRingTakesTheColourOfTheTerrainOnTheMap) {
    VxlMap map;
    // An 8 by 8 floor at z 5 surrounds the first two test positions, whose z of 5.5 lies inside
    // that layer.
    for (std::uint32_t x = 0; x < 8; ++x)
        for (std::uint32_t y = 0; y < 8; ++y)
            ASSERT_TRUE(map.set_voxel(x, y, 5, {40, 50, 60, 1}));
    struct Case {
        std::array<float, 3> position;
        const VxlMap* map;
        float red;
    };
    // The same position gives the floor's red of 40 with a map and white without one, so the
    // colour must come from the map.
    const Case cases[] = {{{4.0f, 4.0f, 5.5f}, &map, 40.0f / 255.0f},
                          {{4.0f, 4.0f, 5.5f}, nullptr, 1.0f},
                          {{-2.0f, 4.0f, 5.5f}, &map, 1.0f}};  // negative x: white
    for (const Case& c : cases) {
        auto system = std::make_unique<ParticleSystem>();
        emit_smoke_ring(*system, c.position, false, 5, 1.0f, c.map);
        ASSERT_EQ(system->live_count, 8u);
        for (const Particle& p : alive(*system))
            EXPECT_FLOAT_EQ(p.color[0], c.red);
    }
}

TEST(ParticleEffects, BlockFireSmokeDriftsTowardsNegativeXAndY) {
    // The drift and size depend on the seed, so many seeds are tried against the permitted ranges
    // instead of one against fixed values.
    for (std::uint32_t seed = 0; seed < 64; ++seed) {
        auto system = std::make_unique<ParticleSystem>();
        emit_lut_smoke(*system, {1.0f, 1.0f, 1.0f}, block_fire_smoke, seed);
        // The first particle emitted into a fresh system sits in slot 0.
        const Particle& p = system->particles()[0];
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_LE(p.velocity[axis], 0.0f);
            EXPECT_GE(p.velocity[axis], -0.1f);
        }
        EXPECT_GE(p.size_start, 0.4f);
        EXPECT_LE(p.size_start, 0.8f);
    }
    auto system = std::make_unique<ParticleSystem>();
    emit_lut_smoke(*system, {1.0f, 1.0f, 1.0f}, bomb_fuse_smoke, 1);
    const Particle& p = system->particles()[0];
    EXPECT_EQ(p.velocity[0], 0.0f);
    // Negative z is up, so this smoke rises straight, with no sideways drift.
    EXPECT_FLOAT_EQ(p.velocity[2], -0.05f);
    EXPECT_EQ(p.lifetime, 1.0f);
}

TEST(ParticleEffects, BreakupTurnsVoxelsWithTheBody) {
    const std::vector<FallingVoxel> body = {{11, 20, 30, 5, 6, 7, 0}};
    auto system = std::make_unique<ParticleSystem>();
    // The voxel's centre lies 1.5 along +x of the pivot; 90 degrees about z
    // turn it onto +y.
    emit_falling_blocks_breakup(*system, body, {100.0f, 100.0f, 100.0f}, {10.0f, 20.5f, 30.5f},
                                {0.0f, 0.0f, 90.0f}, {0.0f, 0.0f, 0.0f}, 1);
    const auto particles = alive(*system);
    ASSERT_EQ(particles.size(), 5u);
    // The voxel's centre is (11.5, 20.5, 30.5), which is (1.5, 0, 0) from the pivot. Turned, that
    // is (0, 1.5, 0), and added to the body's position it gives y 101.5; a turn the other way
    // would give 98.5. The tolerance allows for rounding in the sine and cosine.
    EXPECT_NEAR(particles[0].position[0], 100.0f, 1e-4f);
    EXPECT_NEAR(particles[0].position[1], 101.5f, 1e-4f);
    EXPECT_NEAR(particles[0].position[2], 100.0f, 1e-4f);
}

}  // namespace
}  // namespace quarrion::world
