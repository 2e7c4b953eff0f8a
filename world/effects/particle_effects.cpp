/*
 * Turns game events such as impacts, pickups, placements, shots and jetpack flight into particle
 * recipes and hands them to a ParticleSystem. A recipe starts from common_spawn, often by way of
 * debris_spawn or puff_spawn, and the emitter then overrides single fields, so the overrides must
 * follow the helper call. Nothing is kept between calls: variation comes from a hash of the
 * event's cell or from the caller's seed, with constants mixed in to keep the draws of one effect
 * apart. Positions are in map cells, and negative z points up.
 */
#include "world/effects/particle_effects.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "world/angles.h"
#include "world/effects/effect_random.h"
#include "world/effects/particle_system.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"

namespace quarrion::world {
namespace {

constexpr float pi = 3.14159265358979f;

using Vec3f = std::array<float, 3>;

// A unit draw 0..1 of a hash.
float unit(std::uint32_t hash) {
    // Uses only the low 16 bits. Both ends are reachable: 0 gives 0.0 and 0xFFFF gives exactly
    // 1.0.
    return static_cast<float>(hash & 0xFFFFu) / 65535.0f;
}

// For x and y below 512 the shifts keep the three coordinates in separate bits, so different cells
// enter the mix as different numbers: cell (1, 2, 3) enters as 1 + 1024 + 786432 = 787457. The
// same cell gives the same seed every time.
std::uint32_t cell_hash(const TerrainImpactEvent& e) {
    return mix_u32(e.cell.x ^ (e.cell.y << 9) ^ (e.cell.z << 18));
}

Vec3f cell_centre(const TerrainImpactEvent& e) {
    return {static_cast<float>(e.cell.x) + 0.5f, static_cast<float>(e.cell.y) + 0.5f,
            static_cast<float>(e.cell.z) + 0.5f};
}

// Prefers the exact hit point and falls back to the middle of the cell when the event carries
// none.
Vec3f impact_centre(const TerrainImpactEvent& e) {
    return e.has_position ? e.position : cell_centre(e);
}

std::array<std::uint8_t, 4> rgba(VxlColor c) {
    return {c.r, c.g, c.b, c.a};
}

// The values every recipe starts from: still, white, rotated 180 degrees,
// 8 x 8 frames from a hashed start at 30 per second, forward, no loop, no
// collision, no trail.
ParticleSpawn common_spawn(Vec3f position) {
    ParticleSpawn s;
    s.position = position;
    s.velocity = {};
    s.rotation = 180.0f;
    s.columns = 8;
    s.rows = 8;
    s.start_frame = 0;
    s.frames_per_second = 30;
    s.animate_forward = 1;
    return s;
}

void set_look(ParticleSpawn& s, float size_start, float size_end, float alpha_start,
              float alpha_end, float lifetime) {
    s.size_start = size_start;
    s.size_end = size_end;
    s.alpha_start = alpha_start;
    s.alpha_end = alpha_end;
    s.lifetime = lifetime;
}

void set_draw(ParticleSpawn& s, std::uint8_t atlas, std::uint8_t blend, std::uint8_t layer) {
    s.atlas = atlas;
    s.blend = blend;
    s.layer = layer;
}

// Falling, bouncing, looping debris (blood, chips, model voxels).
ParticleSpawn debris_spawn(Vec3f position, std::array<std::uint8_t, 4> color, float spread,
                           float size, float alpha_end, float lifetime) {
    // Size runs down to 0 in each debris recipe, so pieces vanish by shrinking even where
    // alpha_end stays at 1. Velocity remains zero unless the caller sets it afterwards, leaving
    // spread to scatter the pieces.
    ParticleSpawn s = common_spawn(position);
    s.color = color;
    s.spread = spread;
    set_look(s, size, 0.0f, 1.0f, alpha_end, lifetime);
    s.gravity = 1.0f;
    s.loop = 1;
    s.collide = 1;
    return s;
}

// One pickup-twinkle burst rising from the position.
void emit_twinkle(ParticleSystem& system, Vec3f position, std::uint32_t seed, float rise,
                  float spread, float size, std::uint32_t count) {
    // A negative rise moves the burst up. The sheet here is 4 x 4 frames, so columns and rows must
    // replace the 8 x 8 that common_spawn sets.
    ParticleSpawn s = common_spawn(position);
    s.velocity = {0.0f, 0.0f, rise};
    s.spread = spread;
    set_look(s, size, 0.0f, 1.0f, 0.0f, 2.0f);
    s.rotation = 0.0f;
    s.spin = 180.0f;
    set_draw(s, 3, 1, 0);
    s.columns = 4;
    s.rows = 4;
    system.emit_burst(s, count, seed);
}

struct ExplosionTuning {
    std::uint32_t sparks = 8;
    std::uint32_t chunks = 10;
    float chunk_spread = 1.0f;
    float chunk_size = 1.0f;
    float chunk_lifetime = 1.0f;
};

// Chooses burst sizes and chunk look by the tool number of the impact. The braces follow the field
// order sparks, chunks, spread, size, lifetime, so {12, 15, 1.3f, 1.0f, 2.0f} means 12 sparks and
// 15 chunks. An unlisted tool gets the struct's defaults, 8 sparks and 10 chunks with every factor
// at 1.
ExplosionTuning explosion_tuning(std::uint8_t tool) {
    switch (tool) {
        case 11:
        case 31:
        case 32:
            return {8, 10, 1.3f, 0.5f, 2.0f};
        case 14:
        case 20:
        case 21:
        case 47:
        case 57:
        case 59:
            return {8, 10, 1.5f, 0.5f, 2.0f};
        case 25:
            return {12, 15, 1.3f, 1.0f, 2.0f};
        case 55:
            return {4, 10, 1.0f, 1.0f, 1.0f};
        default:
            return {};
    }
}

// A smoke puff with a fixed first frame.
ParticleSpawn puff_spawn(Vec3f position, std::uint8_t frames_per_second) {
    ParticleSpawn s = common_spawn(position);
    // A start frame of 1 replaces the 0 that asks for a hashed start, so all puffs begin on the
    // same image.
    s.start_frame = 1;
    s.frames_per_second = frames_per_second;
    return s;
}

}  // namespace

// Turns the point about the x axis, then y, then z. The order matters: (0, 1, 0) with (90, 90, 0)
// degrees goes to (0, 0, 1) and then to (1, 0, 0), while y before x would end at (0, 0, 1).
Vec3f rotate_body_point(Vec3f p, Vec3f rotation_degrees) {
    const float ax = rotation_degrees[0] * radians_per_degree_f;
    const float ay = rotation_degrees[1] * radians_per_degree_f;
    const float az = rotation_degrees[2] * radians_per_degree_f;
    float x = p[0], y = p[1], z = p[2];
    // t holds the new coordinate until the second one is computed, because both need the old pair.
    float t = std::cos(ax) * y - std::sin(ax) * z;
    z = std::sin(ax) * y + std::cos(ax) * z;
    y = t;
    t = std::cos(ay) * x + std::sin(ay) * z;
    z = std::cos(ay) * z - std::sin(ay) * x;
    x = t;
    t = std::cos(az) * x - std::sin(az) * y;
    y = std::sin(az) * x + std::cos(az) * y;
    x = t;
    return {x, y, z};
}

void emit_block_break(ParticleSystem& system, const TerrainImpactEvent& event) {
    const Vec3f centre = cell_centre(event);
    // An offset of 0.6 from the centre lands 0.1 outside the struck face, so the colliding debris
    // starts beyond the block's own cell. For cell x = 10 and normal +1 that is 11.1, with the
    // face at 11.
    const Vec3f position = {centre[0] + 0.6f * static_cast<float>(event.face_normal[0]),
                            centre[1] + 0.6f * static_cast<float>(event.face_normal[1]),
                            centre[2] + 0.6f * static_cast<float>(event.face_normal[2])};
    const ParticleSpawn s = debris_spawn(position, rgba(event.color), 0.25f, 0.3f, 0.0f, 2.0f);
    system.emit_burst(s, 4, cell_hash(event));
}

void emit_player_blood(ParticleSystem& system, Vec3f position, std::uint32_t seed) {
    system.emit_burst(debris_spawn(position, {127, 0, 0, 255}, 0.25f, 0.2f, 0.0f, 2.0f), 5, seed);
}

void emit_entity_hit(ParticleSystem& system, Vec3f position, std::uint32_t seed) {
    system.emit_burst(debris_spawn(position, {127, 127, 127, 255}, 0.25f, 0.2f, 0.0f, 2.0f), 5,
                      seed);
}

void emit_crate_pickup(ParticleSystem& system, Vec3f position, std::uint32_t seed) {
    emit_twinkle(system, position, seed, -0.05f, 0.05f, 0.4f, 25);
}

void emit_diamond_pickup(ParticleSystem& system, Vec3f position, std::uint32_t seed) {
    emit_twinkle(system, position, seed, -0.08f, 0.07f, 0.5f, 50);
}

void emit_block_placement(ParticleSystem& system, PrefabPlacementCell cell, VxlColor color,
                          std::uint32_t seed) {
    ParticleSpawn s =
        common_spawn({static_cast<float>(cell.x) + 0.5f, static_cast<float>(cell.y) + 0.5f,
                      static_cast<float>(cell.z) + 0.5f});
    s.velocity = {0.0f, 0.0f, -0.018f};
    // Averages each channel with 176, which pulls dark colours up and bright ones down: 0 becomes
    // 88 and 255 becomes 215. The sum is computed as int, so it cannot wrap at 255.
    const auto lighten = [](std::uint8_t c) { return static_cast<std::uint8_t>((c + 176) >> 1); };
    s.color = {lighten(color.r), lighten(color.g), lighten(color.b), 180};
    s.spread = 0.035f;
    set_look(s, 0.11f, 0.24f, 0.5f, 0.0f, 0.42f);
    set_draw(s, 4, 2, 0);
    system.emit_burst(s, 4, seed);
}

// Spends at most 24 bursts on a prefab, however large, spread evenly over the list so that the
// first and last voxels are both included.
void emit_prefab_placement(ParticleSystem& system, std::span<const PrefabPlacementVoxel> voxels,
                           std::uint32_t seed) {
    const auto place = [&](const PrefabPlacementVoxel& v, std::uint32_t burst_seed) {
        emit_block_placement(system, {v.x, v.y, v.z}, v.color, burst_seed);
    };
    if (voxels.empty()) return;
    // A single voxel must leave here, since bursts - 1 below would be 0 and the division
    // undefined.
    if (voxels.size() == 1) {
        place(voxels[0], seed);
        return;
    }
    const std::uint64_t count = voxels.size();
    const std::uint64_t bursts = std::min<std::uint64_t>(count, 24);
    for (std::uint64_t j = 0; j < bursts; ++j) {
        // With 100 voxels, j = 1 picks 99 / 23 = 4 and j = 23 picks 99. With 24 or fewer voxels
        // the index equals j, so each voxel gets one burst.
        const std::uint64_t index = j * (count - 1) / (bursts - 1);
        // j = 0 leaves the seed unchanged; later bursts differ by multiples of the golden step, so
        // that neighbouring blocks do not scatter alike.
        place(voxels[index], seed ^ (static_cast<std::uint32_t>(j) * golden_step));
    }
}

void emit_jetpack_death_thruster(ParticleSystem& system, Vec3f position, Vec3f velocity,
                                 std::uint32_t seed) {
    ParticleSpawn flame = common_spawn(position);
    // The flame drifts against the body's motion with a fixed downward push of 0.12 added. At a
    // velocity of (10, 0, 0) it leaves with (-0.15, 0, 0.12).
    flame.velocity = {-0.015f * velocity[0], -0.015f * velocity[1], 0.12f - 0.015f * velocity[2]};
    flame.color = {255, 185, 62, 255};
    flame.spread = 0.035f;
    set_look(flame, 0.14f, 0.04f, 1.0f, 0.0f, 0.24f);
    set_draw(flame, 1, 1, 0);
    system.emit_burst(flame, 3, seed);

    // The smoke outlives the flame, 0.75 against 0.24, and grows from 0.11 to 0.425 while the
    // flame shrinks. Its seed is altered so that the two bursts do not draw the same scatter.
    ParticleSpawn smoke = common_spawn(position);
    smoke.velocity = {-0.02f * velocity[0], -0.02f * velocity[1], 0.08f - 0.02f * velocity[2]};
    smoke.color = {155, 150, 140, 190};
    smoke.spread = 0.02f;
    set_look(smoke, 0.11f, 0.425f, 0.65f, 0.0f, 0.75f);
    set_draw(smoke, 2, 2, 0);
    smoke.frames_per_second = 28;
    system.emit_burst(smoke, 2, seed ^ 0xA17B53u);
}

void emit_jetpack_flight_exhaust(ParticleSystem& system, Vec3f position, Vec3f velocity,
                                 std::uint32_t seed) {
    ParticleSpawn s = puff_spawn(position, 30);
    // Unlike the death thruster, the exhaust keeps a sixtieth of the flyer's velocity in the same
    // direction, plus a small downward push. At a velocity of (6, 0, 0) that is (0.1, 0, 0.035).
    s.velocity = {velocity[0] / 60.0f, velocity[1] / 60.0f, velocity[2] / 60.0f + 0.035f};
    s.color = {190, 186, 178, 210};
    s.spread = 0.01f;
    set_look(s, 0.2f, 0.4f, 0.72f, 0.0f, 5.0f);
    s.rotation = 160.0f;
    s.spin = 180.0f;
    set_draw(s, 2, 2, 0);
    system.emit_burst(s, 2, seed);
}

// Emits two bursts from one centre: white trailing sparks, then chunks in the colour of the block.
// Everything is seeded from the cell, so the same event gives the same explosion.
void emit_explosion(ParticleSystem& system, const TerrainImpactEvent& event) {
    const ExplosionTuning tuning = explosion_tuning(event.tool);
    const Vec3f centre = impact_centre(event);
    const std::uint32_t base = cell_hash(event);

    // The offsets 19 and 89 give the bursts separate seeds, though both start from the same cell
    // hash.
    const std::uint32_t spark_seed = base + 19u;
    ParticleSpawn sparks = debris_spawn(centre, {255, 255, 255, 255}, 1.0f, 1.0f, 1.0f, 1.0f);
    set_draw(sparks, 1, 0, 1);
    // One bit of the hash sets the animation direction for the whole burst, not for single
    // particles.
    sparks.animate_forward = mix_u32(spark_seed) & 1u;
    sparks.trail = 1;
    system.emit_burst(sparks, tuning.sparks, spark_seed);

    const std::uint32_t chunk_seed = base + 89u;
    ParticleSpawn chunks = debris_spawn(centre, rgba(event.color), tuning.chunk_spread,
                                        tuning.chunk_size, 1.0f, tuning.chunk_lifetime);
    chunks.animate_forward = mix_u32(chunk_seed) & 1u;
    system.emit_burst(chunks, tuning.chunks, chunk_seed);
}

void emit_corpse_explosion(ParticleSystem& system, const TerrainImpactEvent& event) {
    const ParticleSpawn s =
        debris_spawn(impact_centre(event), {255, 0, 0, 255}, 0.9f, 0.5f, 1.0f, 2.0f);
    // The constant keeps this burst from repeating the scatter of another effect seeded from the
    // same cell.
    system.emit_burst(s, 40, cell_hash(event) ^ 0xD34D168u);
}

// With a usable model, each of its voxels becomes one piece of debris in its own colour, and the
// function ends there. Without one, or with an empty one, it throws dust in the event's colour and
// dark soil instead.
void emit_grave_explosion(ParticleSystem& system, const TerrainImpactEvent& event,
                          const Kv6Model* model) {
    const std::uint32_t base = cell_hash(event) ^ 0x6A7A3E16u;
    const Vec3f centre = impact_centre(event);
    if (model && !model->voxels.empty()) {
        std::uint32_t k = 0;
        for (const Kv6Voxel& v : model->voxels) {
            // Counting from 1 avoids mix_u32(0), which is 0 and would leave the first voxel with
            // the bare base seed.
            ++k;
            // One model voxel measures 0.1 of a map cell here, so a voxel 10 units from the pivot
            // appears 1 cell from the centre.
            const Vec3f position = {centre[0] + 0.1f * (v.x - model->pivot[0]),
                                    centre[1] + 0.1f * (v.y - model->pivot[1]),
                                    centre[2] + 0.1f * (v.z - model->pivot[2])};
            const ParticleSpawn s =
                debris_spawn(position, {v.r, v.g, v.b, v.a}, 1.0f, 0.3f, 0.0f, 2.0f);
            system.emit_burst(s, 1, base ^ mix_u32(k * golden_step));
        }
        return;
    }
    ParticleSpawn dust = debris_spawn(centre, rgba(event.color), 0.085f, 0.17f, 0.0f, 1.15f);
    dust.velocity = {0.0f, 0.0f, -0.055f};
    dust.spin = 360.0f;
    system.emit_burst(dust, 18, base + 17u);
    // Copied from the finished dust recipe, so soil shares its upward velocity and spin. A later
    // change to dust changes soil too unless the field is overridden below.
    ParticleSpawn soil = dust;
    soil.color = {48, 43, 40, 255};
    soil.spread = 0.105f;
    soil.size_start = 0.13f;
    soil.lifetime = 0.95f;
    system.emit_burst(soil, 10, base + 41u);
}

// Breaks a placed model into debris at the spot its transform gives. It takes every fifth voxel to
// limit the count: 12 voxels yield indices 0, 5 and 10, one particle each. An empty model emits
// nothing.
void emit_sticky_model_explosion(ParticleSystem& system, const Kv6Model& model,
                                 const std::array<float, 16>& m, std::uint32_t seed) {
    for (std::size_t i = 0; i < model.voxels.size(); i += 5) {
        const Kv6Voxel& v = model.voxels[i];
        // Truncation goes toward zero on both sides of the pivot, so -2.5 becomes -2 and 2.5
        // becomes 2.
        const float a = std::trunc(static_cast<float>(v.x) - model.pivot[0]);
        const float b = std::trunc(static_cast<float>(v.y) - model.pivot[1]);
        const float c = std::trunc(static_cast<float>(v.z) - model.pivot[2]);
        // The transform takes model points as (x, -z, y).
        const Vec3f local = {a, -c, b};
        Vec3f position{};
        // The matrix is read by columns: m[0..2], m[4..6] and m[8..10] are the axes and m[12..14]
        // the translation. Its fourth row is not read, so the transform has to be affine. The
        // final 0.5 shifts the point by half a cell on each map axis.
        for (int row = 0; row < 3; ++row)
            position[row] = m[row] * local[0] + m[4 + row] * local[1] + m[8 + row] * local[2] +
                            m[12 + row] + 0.5f;
        const ParticleSpawn s =
            debris_spawn(position, {v.r, v.g, v.b, v.a}, 1.0f, 0.3f, 0.0f, 2.0f);
        system.emit_burst(s, 1, seed ^ mix_u32(static_cast<std::uint32_t>(i) + 1u));
    }
}

void emit_weapon_muzzle(ParticleSystem& system, Vec3f muzzle, Vec3f aim, std::uint32_t seed) {
    // A near-zero aim cannot be normalised, so it is replaced by +y rather than divided by its
    // length. The aim need not be a unit vector.
    const float length = std::sqrt(aim[0] * aim[0] + aim[1] * aim[1] + aim[2] * aim[2]);
    const Vec3f n = length > 0.0001f ? Vec3f{aim[0] / length, aim[1] / length, aim[2] / length}
                                     : Vec3f{0.0f, 1.0f, 0.0f};
    const Vec3f position = {muzzle[0] + 0.32f * n[0], muzzle[1] + 0.32f * n[1],
                            muzzle[2] + 0.32f * n[2]};
    const Vec3f velocity = {0.018f * n[0], 0.018f * n[1], 0.018f * n[2]};

    // A rate of 0 and a single 1 x 1 frame make the flash a still image. It is gone after 0.075,
    // while the smoke puff lasts 0.28.
    ParticleSpawn flash = puff_spawn(position, 0);
    flash.velocity = velocity;
    flash.color = {255, 228, 150, 255};
    flash.spread = 0.012f;
    set_look(flash, 0.17f, 0.015f, 1.0f, 0.0f, 0.075f);
    set_draw(flash, 4, 1, 0);
    flash.columns = 1;
    flash.rows = 1;
    system.emit_burst(flash, 3, seed);

    ParticleSpawn smoke = puff_spawn(position, 30);
    smoke.velocity = velocity;
    smoke.color = {92, 88, 82, 255};
    set_look(smoke, 0.09f, 0.31f, 0.34f, 0.0f, 0.28f);
    set_draw(smoke, 2, 2, 0);
    // Emitted singly and without a seed; only the flash depends on the caller's seed.
    system.emit(smoke);
}

void emit_falling_blocks_breakup(ParticleSystem& system, std::span<const FallingVoxel> voxels,
                                 Vec3f position, Vec3f pivot, Vec3f rotation_degrees,
                                 Vec3f velocity, std::uint32_t seed) {
    if (voxels.empty()) return;
    // The floor of 1 matters, since a stride of 0 would never advance the loop. With a stride of
    // 4, 10 voxels give indices 0, 4 and 8, and so 15 particles.
    const std::size_t stride = std::max<std::size_t>(1, falling_blocks_particle_mod(voxels.size()));
    for (std::size_t i = 0; i < voxels.size(); i += stride) {
        const FallingVoxel& v = voxels[i];
        // Takes the voxel's centre relative to the pivot, matching the cubes that
        // falling_body_mesh places by their corner at cell - pivot. The rotation must come before
        // position is added, because it turns about the pivot.
        const Vec3f local = {static_cast<float>(v.x) + 0.5f - pivot[0],
                             static_cast<float>(v.y) + 0.5f - pivot[1],
                             static_cast<float>(v.z) + 0.5f - pivot[2]};
        const Vec3f turned = rotate_body_point(local, rotation_degrees);
        ParticleSpawn s = debris_spawn(
            {turned[0] + position[0], turned[1] + position[1], turned[2] + position[2]},
            {v.r, v.g, v.b, 255}, 0.125f, 0.5f, 0.0f, 2.0f);
        // The debris is sent against the body's velocity.
        s.velocity = {-velocity[0], -velocity[1], -velocity[2]};
        system.emit_burst(s, 5, mix_u32(seed ^ (static_cast<std::uint32_t>(i) * golden_step)));
    }
}

void emit_projectile_trail(ParticleSystem& system, Vec3f position, Vec3f velocity,
                           std::uint32_t seed) {
    const float length = std::sqrt(velocity[0] * velocity[0] + velocity[1] * velocity[1] +
                                   velocity[2] * velocity[2]);
    // A weight of 0 for a projectile at rest avoids the division and leaves the puff without
    // velocity.
    const float w = length <= 0.0001f ? 0.0f : 1.0f / length;
    ParticleSpawn s = puff_spawn(position, 60);
    // Each axis draws its own factor between 0.7 and 0.75, so the puff drifts backwards at about
    // 0.0045 with a slightly uneven direction, whatever the projectile's speed.
    for (std::uint32_t axis = 0; axis < 3; ++axis)
        s.velocity[axis] =
            -velocity[axis] * w * 0.00625f * (0.7f + 0.05f * unit(mix_u32(seed + axis + 1u)));
    // Gives a start size between 0.3 and 0.6, which doubles by the end. Alpha stays at 1, so the
    // puff does not fade.
    const float size = 0.3f + 0.3f * unit(mix_u32(seed ^ 0x51A0u));
    set_look(s, size, 2.0f * size, 1.0f, 1.0f, 2.5f);
    s.rotation = 160.0f + 40.0f * unit(mix_u32(seed));
    set_draw(s, 2, 0, 0);
    system.emit(s);
}

void emit_block_cannon_trail(ParticleSystem& system, Vec3f position, Vec3f velocity,
                             std::uint32_t seed) {
    ParticleSpawn s = puff_spawn(position, 60);
    // The puff follows the projectile, and its speed scales with the projectile's: a velocity of
    // 60 on an axis gives 0.7.
    s.velocity = {0.011666667f * velocity[0], 0.011666667f * velocity[1],
                  0.011666667f * velocity[2]};
    s.color = {215, 212, 208, 255};
    set_look(s, 0.2f, 0.5f, 0.62f, 0.0f, 0.5f);
    s.rotation = 160.0f + 40.0f * unit(mix_u32(seed));
    s.spin = 27.0f;
    set_draw(s, 5, 2, 0);
    system.emit(s);
}

void emit_block_sucker_debris(ParticleSystem& system, const TerrainImpactEvent& event, Vec3f target,
                              std::uint32_t seed) {
    const Vec3f centre = cell_centre(event);
    ParticleSpawn s = common_spawn(centre);
    // The velocity is an eighteenth of the way to the target, so debris from farther blocks moves
    // faster: a gap of 9 cells gives 0.5. Starting from common_spawn rather than debris_spawn
    // leaves collision off, so blocks in between do not stop it.
    s.velocity = {(target[0] - centre[0]) / 18.0f, (target[1] - centre[1]) / 18.0f,
                  (target[2] - centre[2]) / 18.0f};
    s.color = rgba(event.color);
    s.spread = 0.012f;
    set_look(s, 0.09f, 0.04f, 1.0f, 0.18f, 0.36f);
    s.spin = 660.0f;
    s.drag = 0.01f;
    s.loop = 1;
    system.emit_burst(s, 8, seed);
}

void emit_lut_smoke(ParticleSystem& system, Vec3f position, const LutSmokeParameters& p,
                    std::uint32_t seed) {
    // Draws a value between rise_min and rise_max and negates it, since up is negative z. Limits
    // of 0.02 and 0.06 with a draw of 0.5 give -0.04.
    const auto rise = [&](std::uint32_t hash) {
        return -(p.rise_min + (p.rise_max - p.rise_min) * unit(mix_u32(hash)));
    };
    ParticleSpawn s = puff_spawn(position, 30);
    const float size = 0.1f * (p.size_min + (p.size_max - p.size_min) * unit(mix_u32(seed)));
    s.velocity[2] = rise(seed ^ 0x5EEDu);
    // Drift reuses the rise range for x and y, so positive limits move the smoke toward negative x
    // and y. The separate constants make the three axes draw independently.
    if (p.drift) {
        s.velocity[0] = rise(seed ^ 0xA15u);
        s.velocity[1] = rise(seed ^ 0xB15u);
    }
    set_look(s, size, 2.0f * size, 1.0f, 0.0f, p.lifetime);
    s.rotation = 160.0f + 40.0f * unit(mix_u32(seed ^ 0xA11CEu));
    set_draw(s, 2, 0, 2);
    system.emit(s);
}

// Places six puffs 60 degrees apart around the middle of the cell that holds the position, at the
// height of the cell's lower face. For (10.7, 20.2, 30.9) and radius 1 the first puff sits at
// (10.5, 21.5, 31).
void emit_snowke_ring(ParticleSystem& system, Vec3f position, VxlColor color, std::uint32_t seed,
                      float radius) {
    for (std::uint32_t k = 0; k < 6; ++k) {
        const float theta = 2.0f * pi * static_cast<float>(k) / 6.0f;
        ParticleSpawn s = puff_spawn({std::floor(position[0]) + 0.5f + radius * std::sin(theta),
                                      std::floor(position[1]) + 0.5f + radius * std::cos(theta),
                                      std::floor(position[2]) + 1.0f},
                                     60);
        s.color = {color.r, color.g, color.b, 255};
        // The draw of 4 to 7 becomes a start size of 0.4 to 0.7, which doubles while alpha stays
        // at 1.
        const float size = 4.0f + 3.0f * unit(ring_mix_u32(seed ^ (k * golden_step)));
        set_look(s, 0.1f * size, 0.2f * size, 1.0f, 1.0f, 1.0f);
        set_draw(s, 5, 0, 0);
        system.emit(s);
    }
}

// Snowy ground hands over to the six-puff ring in white and ignores the map. Otherwise eight puffs
// stand 45 degrees apart around the exact position, each tinted by the map cell it starts in.
// Puffs stay white when map is null or their cell has no colour.
void emit_smoke_ring(ParticleSystem& system, Vec3f position, bool snowy, std::uint32_t seed,
                     float radius, const VxlMap* map) {
    if (snowy) {
        emit_snowke_ring(system, position, {255, 255, 255, 255}, seed, radius);
        return;
    }
    for (std::uint32_t k = 0; k < 8; ++k) {
        const float theta = 2.0f * pi * static_cast<float>(k) / 8.0f;
        ParticleSpawn s = puff_spawn({position[0] + radius * std::sin(theta),
                                      position[1] + radius * std::cos(theta), position[2]},
                                     60);
        s.color = {255, 255, 255, 255};
        const Vec3f cell = {std::floor(s.position[0]), std::floor(s.position[1]),
                            std::floor(s.position[2])};
        // Cells off the map have no colour; testing the range first keeps the
        // conversion defined for any position.
        if (map && cell[0] >= 0.0f && cell[1] >= 0.0f && cell[2] >= 0.0f && cell[0] < 512.0f &&
            cell[1] < 512.0f && cell[2] < 240.0f) {
            if (const auto c = map->color(static_cast<std::uint32_t>(cell[0]),
                                          static_cast<std::uint32_t>(cell[1]),
                                          static_cast<std::uint32_t>(cell[2])))
                s.color = {c->r, c->g, c->b, 255};
        }
        // The draw of 3 to 10 becomes a start size of 0.3 to 1.0. These puffs double as well, but
        // unlike the snowy ring they fade to nothing.
        const float size = 3.0f + 7.0f * unit(ring_mix_u32(seed ^ (k * golden_step)));
        set_look(s, 0.1f * size, 0.2f * size, 1.0f, 0.0f, 1.0f);
        set_draw(s, 2, 0, 2);
        system.emit(s);
    }
}

}  // namespace quarrion::world
