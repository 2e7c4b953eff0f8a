/*
 * Exercises the particle pool from emission to drawing. Spawns go into a fixed set of slots, ticks
 * move, age, animate and collide the living ones, and build_draw_list turns them into sorted
 * instances grouped in batches. Many tests read a particle by its slot number, which works because
 * a fresh system fills its slots from 0 upwards. Velocities are scaled by 32, so a velocity of 1
 * covers 32 units in a second.
 */
#include "world/effects/particle_system.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

// Gives a spawn with constant size and full opacity, so a test sees only the changes it asks for.
// The default lifetime of 10 seconds outlasts the few short ticks most tests make.
ParticleSpawn still(std::array<float, 3> position, float lifetime = 10.0f) {
    ParticleSpawn s;
    s.position = position;
    s.size_start = 1.0f;
    s.size_end = 1.0f;
    s.alpha_start = 1.0f;
    s.alpha_end = 1.0f;
    s.lifetime = lifetime;
    return s;
}

// Returns pointers into the pool rather than copies, so that a test can check which slot a
// particle occupies. They are valid only as long as the system exists, and a later emission may
// reuse the slot.
std::vector<const Particle*> living_particles(const ParticleSystem& system) {
    std::vector<const Particle*> out;
    for (const Particle& p : system.particles())
        if (p.alive) out.push_back(&p);
    return out;
}

TEST(ParticleSystem, QualityScaleChoosesTheSlotsInUse) {
    auto system = std::make_unique<ParticleSystem>();
    struct Case {
        float scale;
        std::uint64_t slots;
    };
    // The scale is a share of 4096 slots: 0.1 gives 409.6, which becomes 410. Out of range values
    // are clamped, and at least one slot always remains, so an emission has somewhere to go.
    const Case cases[] = {{0.0f, 1},    {-3.0f, 1},   {0.1f, 410},
                          {0.5f, 2048}, {1.0f, 4096}, {7.0f, 4096}};
    for (const Case& c : cases) {
        system->set_quality_scale(c.scale);
        EXPECT_EQ(system->active_slots(), c.slots) << c.scale;
    }
    // A NaN keeps the scale, so the pool is never indexed past its end.
    system->set_quality_scale(0.5f);
    system->set_quality_scale(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(system->active_slots(), 2048u);
    EXPECT_EQ(system->quality_scale(), 0.5f);

    // Dropping slots kills the particles in them.
    system->set_quality_scale(1.0f);
    ParticleSpawn s = still({1.0f, 1.0f, 1.0f});
    system->emit_burst(s, 3000, 1);
    EXPECT_EQ(system->live_count, 3000u);
    system->set_quality_scale(0.5f);
    // Of the 3000 particles the 952 in slots 2048 and up die. The counter must drop with them,
    // which is why both it and the actual living particles are checked.
    EXPECT_EQ(system->live_count, 2048u);
    EXPECT_EQ(living_particles(*system).size(), 2048u);

    // With scale 0 every emission lands in slot 0.
    system->clear();
    system->set_quality_scale(0.0f);
    // Each emission replaces the one before it. The counter must not grow when a living particle
    // is overwritten, and the last one, with x 4, is what remains.
    for (int i = 0; i < 5; ++i) {
        s.position = {float(i), 0.0f, 0.0f};
        system->emit(s);
    }
    EXPECT_EQ(system->live_count, 1u);
    ASSERT_EQ(living_particles(*system).size(), 1u);
    EXPECT_EQ(living_particles(*system)[0], &system->particles()[0]);
    EXPECT_EQ(system->particles()[0].position[0], 4.0f);
}

TEST(ParticleSystem, NonFiniteSpawnsAndParticlesLeaveNoTrace) {
    auto system = std::make_unique<ParticleSystem>();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each spawn has one fault, so a check missing for a single field shows up. The last is finite
    // but has no lifetime, and is refused as well.
    std::vector<ParticleSpawn> bad(5, still({10.0f, 10.0f, 10.0f}));
    bad[0].position[0] = nan;
    bad[1].position[2] = inf;
    bad[2].velocity[1] = nan;
    bad[3].lifetime = inf;
    bad[4].lifetime = 0.0f;
    for (const ParticleSpawn& s : bad) {
        // Both ways of emitting are tried, as each must refuse the spawn.
        system->emit(s);
        system->emit_burst(s, 4, 9);
    }
    EXPECT_EQ(system->live_count, 0u);

    // A particle whose position runs off to infinity dies instead of being
    // tested against a cell, colliding or not.
    const VxlMap map;
    ParticleSpawn runaway = still({10.0f, 10.0f, 10.0f});
    // This is a finite velocity and passes the check at emission, but times 32 it exceeds the
    // largest float, about 3.4e38, so the first tick makes the position infinite.
    runaway.velocity = {3e38f, 0.0f, 0.0f};
    runaway.collide = 1;
    system->emit(runaway);
    runaway.gravity = nan;
    runaway.velocity = {};
    system->emit(runaway);
    // Finite but far beyond the map: no collision test, no conversion.
    ParticleSpawn far = still({1e30f, 1e30f, 1e30f});
    far.collide = 1;
    system->emit(far);
    system->tick(0.05, map);
    system->tick(0.05, map);
    ASSERT_EQ(system->live_count, 1u);
    EXPECT_EQ(living_particles(*system)[0]->position[0], 1e30f);
}

TEST(ParticleSystem, TickClampsItsStep) {
    auto a = std::make_unique<ParticleSystem>();
    auto b = std::make_unique<ParticleSystem>();
    ParticleSpawn s = still({5.0f, 5.0f, 5.0f});
    s.velocity = {0.1f, 0.0f, 0.0f};
    s.spin = 10.0f;
    s.trail = 1;
    a->emit(s);
    b->emit(s);
    // The step is capped at 0.1 seconds, so 0.5 and 0.1 must give identical particles. Both move
    // by 0.1 * 32 * 0.1 = 0.32, to x 5.32.
    a->tick_unbounded(0.5);
    b->tick_unbounded(0.1);
    EXPECT_EQ(a->particles()[0].position, b->particles()[0].position);
    EXPECT_EQ(a->particles()[0].age, b->particles()[0].age);
    EXPECT_FLOAT_EQ(a->particles()[0].position[0], 5.0f + 0.1f * 32.0f * 0.1f);

    // A negative step moves and ages nothing but still records the previous
    // state and makes the trail puff.
    a->tick_unbounded(-1.0);
    const Particle& p = a->particles()[0];
    EXPECT_EQ(p.age, b->particles()[0].age);
    EXPECT_EQ(p.previous_position, p.position);
    EXPECT_EQ(a->live_count, 3u);  // the particle and one puff per tick
}

TEST(ParticleSystem, CollidingParticlesBounceOffCells) {
    VxlMap map;
    ASSERT_TRUE(map.set_voxel(10, 10, 20, {1, 2, 3, 4}));
    ASSERT_TRUE(map.set_voxel(12, 10, 19, {1, 2, 3, 4}));
    struct Case {
        const char* name;
        std::array<float, 3> position;
        std::array<float, 3> velocity;
        bool blocked;
        std::array<float, 3> after;  // velocity after the tick
    };
    // dt 1/32: the candidate is position + velocity.
    const Case cases[] = {
        {"from above", {10.5f, 10.5f, 19.5f}, {0.2f, 0.2f, 1.0f}, true, {0.1f, 0.1f, -0.5f}},
        {"sideways", {11.5f, 10.5f, 19.5f}, {1.0f, 0.0f, 0.0f}, true, {-0.5f, 0.0f, 0.0f}},
        {"sideways in y", {12.5f, 9.5f, 19.5f}, {0.2f, 1.0f, 0.0f}, true, {0.1f, -0.5f, 0.0f}},
        {"below the bottom row",
         {100.5f, 100.5f, 239.5f},
         {0.0f, 0.0f, 1.0f},
         true,
         {0.0f, 0.0f, -0.5f}},
        {"negative coordinate",
         {0.5f, 0.5f, 239.5f},
         {-1.0f, 0.0f, 1.0f},
         false,
         {-1.0f, 0.0f, 1.0f}},
        {"beyond x 511", {511.5f, 0.5f, 239.5f}, {1.0f, 0.0f, 1.0f}, false, {1.0f, 0.0f, 1.0f}},
        {"air", {30.5f, 30.5f, 30.5f}, {1.0f, 0.0f, 0.0f}, false, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        auto system = std::make_unique<ParticleSystem>();
        ParticleSpawn s = still(c.position);
        s.velocity = c.velocity;
        s.spin = 100.0f;
        s.collide = 1;
        system->emit(s);
        system->tick(1.0 / 32.0, map);
        const Particle& p = system->particles()[0];
        for (int i = 0; i < 3; ++i) {
            EXPECT_FLOAT_EQ(p.velocity[i], c.after[i]) << c.name << " axis " << i;
            // A blocked particle stays where it was before the tick and does not enter the cell or
            // move up to its face.
            EXPECT_FLOAT_EQ(p.position[i],
                            c.blocked ? c.position[i] : c.position[i] + c.velocity[i])
                << c.name << " axis " << i;
        }
        // A hit also slows the spin to 0.7 of its value.
        EXPECT_FLOAT_EQ(p.spin, c.blocked ? 70.0f : 100.0f) << c.name;
    }
}

TEST(ParticleSystem, AnimationStepsOneFramePerTick) {
    struct Case {
        std::uint8_t forward;
        std::uint8_t loop;
        std::uint8_t start;  // start_frame byte
        std::vector<float> frames;
    };
    // 8 x 8 frames, one step per tick at 60 frames per second and dt 1/60.
    const Case cases[] = {
        {1, 1, 62, {62.0f, 0.0f, 1.0f}},    // wraps from 62 to 0
        {1, 0, 62, {62.0f, 63.0f, 63.0f}},  // stops at the last frame
        {0, 1, 3, {1.0f, 63.0f, 62.0f}},    // backward wraps from 1 to 63
        {0, 0, 3, {1.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        auto system = std::make_unique<ParticleSystem>();
        ParticleSpawn s = still({1.0f, 1.0f, 1.0f});
        s.columns = 8;
        s.rows = 8;
        s.start_frame = c.start;
        s.frames_per_second = 60;
        s.animate_forward = c.forward;
        s.loop = c.loop;
        system->emit(s);
        EXPECT_EQ(system->particles()[0].frame, float(c.start - 1));
        std::vector<float> frames;
        for (std::size_t i = 0; i < c.frames.size(); ++i) {
            // The extra microsecond makes sure that rounding cannot leave the elapsed time just
            // short of a frame. Even over 200 ticks it adds up to 0.0002 seconds, far less than
            // one frame.
            system->tick_unbounded(1.0 / 60.0 + 1e-6);
            frames.push_back(system->particles()[0].frame);
        }
        EXPECT_EQ(frames, c.frames) << int(c.forward) << int(c.loop);
    }
    // A full looping forward run visits 0..62 and never 63.
    auto system = std::make_unique<ParticleSystem>();
    ParticleSpawn s = still({1.0f, 1.0f, 1.0f}, 100.0f);
    s.columns = 8;
    s.rows = 8;
    s.start_frame = 1;
    s.frames_per_second = 60;
    s.loop = 1;
    system->emit(s);
    float highest = 0.0f;
    // 200 ticks cover the cycle of 63 frames three times, and the lifetime of 100 seconds keeps
    // the particle alive throughout.
    for (int i = 0; i < 200; ++i) {
        system->tick_unbounded(1.0 / 60.0 + 1e-6);
        highest = std::max(highest, system->particles()[0].frame);
    }
    EXPECT_EQ(highest, 62.0f);
}

TEST(ParticleSystem, DrawListSortsGroupsAndCulls) {
    auto system = std::make_unique<ParticleSystem>();
    const auto add = [&](float x, std::uint8_t blend, std::uint8_t layer, std::uint8_t atlas) {
        ParticleSpawn s = still({x, 0.0f, 0.0f});
        s.color = {255, 128, 0, 127};
        s.blend = blend;
        s.layer = layer;
        s.atlas = atlas;
        system->emit(s);
    };
    add(1.0f, 0, 0, 0);  // near
    add(5.0f, 0, 0, 0);  // far: drawn first in its bucket
    add(2.0f, 1, 0, 3);  // additive: slot order
    add(6.0f, 1, 0, 3);
    add(3.0f, 2, 2, 5);   // premultiplied
    add(4.0f, 0, 3, 0);   // layer 3: never drawn
    add(10.5f, 0, 1, 0);  // beyond 10 units
    system->build_draw_list({0.0f, 0.0f, 0.0f}, 10.0f, 1.0);
    // Each batch lists atlas, blend, layer, first instance and instance count. The ranges follow
    // one another without gaps: 0 to 1, 2 to 3, then 4.
    const std::vector<ParticleBatch> expected = {{0, 0, 0, 0, 2}, {3, 1, 0, 2, 2}, {5, 2, 2, 4, 1}};
    const auto batches = system->batches();
    EXPECT_EQ(std::vector<ParticleBatch>(batches.begin(), batches.end()), expected);
    const auto instances = system->instances();
    ASSERT_EQ(instances.size(), 5u);
    // Ordinary blending depends on order, so the particle at 5 comes before the one at 1. Additive
    // blending does not, so 2 stays ahead of 6 although it is nearer.
    EXPECT_EQ(instances[0].x, 5.0f);
    EXPECT_EQ(instances[1].x, 1.0f);
    EXPECT_EQ(instances[2].x, 2.0f);
    EXPECT_EQ(instances[3].x, 6.0f);
    const float alpha = 127.0f / 255.0f;
    EXPECT_FLOAT_EQ(instances[4].alpha, alpha);
    EXPECT_FLOAT_EQ(instances[4].red, alpha);  // premultiplied
    EXPECT_FLOAT_EQ(instances[0].red, 1.0f);
    EXPECT_EQ(instances[0].columns, 1.0f);

    // No limit without a positive distance.
    system->build_draw_list({0.0f, 0.0f, 0.0f}, 0.0f, 1.0);
    // The particle at 10.5 now joins the other five; the one in layer 3 is still left out.
    EXPECT_EQ(system->instances().size(), 6u);
}

TEST(ParticleSystem, DrawListInterpolatesBetweenTicks) {
    auto system = std::make_unique<ParticleSystem>();
    ParticleSpawn s = still({0.0f, 0.0f, 0.0f}, 1.0f);
    s.velocity = {1.0f, 0.0f, 0.0f};  // 32 units per second
    s.size_start = 1.0f;
    s.size_end = 0.0f;
    s.spin = 180.0f;
    s.rotation = 0.0f;
    system->emit(s);
    system->tick_unbounded(0.1);  // 0 -> 3.2
    system->tick_unbounded(0.1);  // 3.2 -> 6.4
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double interpolation;
        float x;
        float age;
    };
    // The draw state lies between the last two ticks: 0.25 gives x 3.2 + 0.25 * 3.2 = 4.0 and age
    // 0.1 + 0.25 * 0.1 = 0.125. Values above 1 are held at 1, and NaN is treated as 1, so the
    // newest state is drawn.
    const Case cases[] = {{0.25, 4.0f, 0.125f},
                          {0.0, 3.2f, 0.1f},
                          {1.0, 6.4f, 0.2f},
                          {7.0, 6.4f, 0.2f},
                          {nan, 6.4f, 0.2f}};
    for (const Case& c : cases) {
        system->build_draw_list({0.0f, 0.0f, 0.0f}, 0.0f, c.interpolation);
        ASSERT_EQ(system->instances().size(), 1u);
        const ParticleInstance& i = system->instances()[0];
        EXPECT_NEAR(i.x, c.x, 1e-5f) << c.interpolation;
        EXPECT_NEAR(i.normalised_age, c.age, 1e-6f) << c.interpolation;
        EXPECT_NEAR(i.size, 1.0f - c.age, 1e-6f) << c.interpolation;
        // Spin is in degrees per second and the instance holds radians: at age 0.125 the particle
        // has turned 22.5 degrees, about 0.393.
        EXPECT_NEAR(i.rotation, 180.0f * c.age * 0.017453292f, 1e-6f) << c.interpolation;
    }
}

TEST(ParticleSystem, TrailsLeaveOnePuffPerTick) {
    auto system = std::make_unique<ParticleSystem>();
    ParticleSpawn s = still({20.0f, 30.0f, 40.0f});
    s.color = {255, 51, 0, 255};
    s.velocity = {0.5f, 0.0f, 0.0f};
    s.trail = 1;
    system->emit(s);
    s.trail = 2;  // any other value: none
    system->emit(s);
    system->tick_unbounded(1.0 / 60.0);
    ASSERT_EQ(system->live_count, 3u);
    // The two emitted particles hold slots 0 and 1, so the single puff lands in slot 2.
    const Particle& puff = system->particles()[2];
    // The puff stays where its particle was before the tick, while the particle itself has moved
    // on by 0.5 * 32 / 60, about 0.27.
    EXPECT_EQ(puff.position, (std::array<float, 3>{20.0f, 30.0f, 40.0f}));
    EXPECT_EQ(puff.velocity, (std::array<float, 3>{}));
    EXPECT_FLOAT_EQ(puff.color[1], 51.0f / 255.0f);
    EXPECT_EQ(puff.lifetime, 1.0f);
    EXPECT_EQ(puff.atlas, 2);
    EXPECT_EQ(puff.layer, 2);
    EXPECT_GE(puff.size_start, 0.3f);
    // The small excess over 0.9 leaves room for float rounding at the upper end of the random
    // range.
    EXPECT_LE(puff.size_start, 0.9001f);
    EXPECT_FLOAT_EQ(puff.size_end, 2.0f * puff.size_start);
    EXPECT_EQ(puff.age, 0.0f);  // not advanced in the tick that made it
    EXPECT_EQ(system->particles()[0].trail_count, 1u);
}

}  // namespace
}  // namespace quarrion::world
