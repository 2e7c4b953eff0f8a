/*
 * Keeps a fixed pool of particles and turns it into draw data. The emit calls check a spawn and
 * pass it to make_particle, which fills the slot handed out by claim_slot. tick_impl ages, moves,
 * bounces and animates the live slots, then emits the trail puffs it queued on the way.
 * build_draw_list sorts the live slots into buckets by blend, layer and atlas and writes them out
 * as instances and batches. The parts share cursor_, used_slots_, active_slots_ and live_count, so
 * code that changes a slot's alive flag must keep live_count in step.
 */
#include "world/effects/particle_system.h"

#include <algorithm>
#include <cmath>

#include "world/angles.h"
#include "world/effects/effect_random.h"
#include "world/finite_checks.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

constexpr float lcg_angle_step = 0.00019175345f;  // 2 pi / 32767

std::uint32_t slot_hash(std::uint64_t slot) {
    return static_cast<std::uint32_t>(slot) * golden_step;
}

// lroundf wrapped to 32 bits; the positions are finite here.
std::uint32_t rounded_bits(float value) {
    return static_cast<std::uint32_t>(std::lroundf(value));
}

// Keeps columns x rows above zero, because the frame choice takes a remainder by that product.
std::uint8_t at_least_one(std::uint8_t value) {
    return value == 0 ? 1 : value;
}

// From the previous to the current state; a factor of 1 is the current state
// exactly.
float lerp(float previous, float current, float e) {
    return e >= 1.0f ? current : previous + (current - previous) * e;
}

}  // namespace

// The reserves are upper bounds: one instance per slot, one batch per bucket and a capped puff
// queue. Clearing keeps the capacity, so these vectors do not reallocate later.
ParticleSystem::ParticleSystem() : pool_(capacity) {
    instances_.reserve(capacity);
    batches_.reserve(bucket_count);
    pending_puffs_.reserve(capacity);
}

// With 4 active slots the cursor runs 0, 1, 2, 3, 0. Replacing a live particle leaves live_count
// as it is; taking a dead slot raises it at once, so the caller must set alive or the count
// drifts.
std::uint64_t ParticleSystem::claim_slot() {
    const std::uint64_t slot = cursor_;
    cursor_ = (cursor_ + 1) % active_slots_;
    used_slots_ = std::max(used_slots_, slot + 1);
    if (!pool_[slot].alive) ++live_count;
    return slot;
}

// Expects a spawn already checked by emit or emit_burst. The velocity and start frame come
// separately because a burst varies them per particle.
void ParticleSystem::make_particle(const ParticleSpawn& s, const std::array<float, 3>& velocity,
                                   std::uint8_t start_frame) {
    const std::uint64_t slot = claim_slot();
    Particle& p = pool_[slot];
    const float alpha = s.color[3] / 255.0f;
    p.position = s.position;
    p.velocity = velocity;
    p.color = {s.color[0] / 255.0f, s.color[1] / 255.0f, s.color[2] / 255.0f};
    p.alpha_start = s.alpha_start * alpha;
    p.alpha_end = s.alpha_end * alpha;
    p.size_start = s.size_start;
    p.size_end = s.size_end;
    p.rotation = s.rotation;
    p.spin = s.spin;
    p.age = 0.0f;
    p.lifetime = s.lifetime;
    p.gravity = s.gravity;
    p.drag = s.drag;
    p.frame_timer = 0.0f;
    p.atlas = s.atlas;
    p.blend = s.blend;
    p.layer = s.layer;
    p.columns = at_least_one(s.columns);
    p.rows = at_least_one(s.rows);
    p.frames_per_second = s.frames_per_second;
    p.animate_forward = s.animate_forward;
    p.loop = s.loop;
    p.collide = s.collide;
    p.trail = s.trail;
    p.trail_count = 0;
    p.alive = 1;
    // The previous state starts equal to the current one, so a draw before the first tick does not
    // blend from the slot's former particle.
    p.previous_position = s.position;
    p.previous_rotation = s.rotation;
    p.previous_age = 0.0f;
    const auto [x, y, z] = s.position;
    // The slot goes into the seed as well as the position, so that particles spawned at one point
    // can still differ. queue_trail_puff draws on this seed.
    p.seed = mix_u32(rounded_bits(17.0f * x + 257.0f * y + 4099.0f * z) ^ slot_hash(slot));
    const std::uint32_t frames = std::uint32_t{p.columns} * p.rows;
    // Start frames count from 1: in an 8 x 8 grid 64 gives frame 63 and 65 wraps to frame 0. Zero
    // picks a frame from the slot and position instead.
    if (start_frame >= 1)
        p.frame = static_cast<float>((start_frame - 1u) % frames);
    else
        p.frame = static_cast<float>(
            mix_u32(slot_hash(slot) ^ rounded_bits(8.0f * x + 131.0f * y + 977.0f * z)) % frames);
}

void ParticleSystem::emit(const ParticleSpawn& spawn) {
    // The lifetime must be positive because build_draw_list divides by it, and the position must
    // be finite because make_particle rounds it to an integer.
    if (!all_finite(spawn.position) || !all_finite(spawn.velocity) ||
        !std::isfinite(spawn.lifetime) || spawn.lifetime <= 0.0f)
        return;
    make_particle(spawn, spawn.velocity, spawn.start_frame);
}

void ParticleSystem::emit_burst(const ParticleSpawn& spawn, std::uint32_t count,
                                std::uint32_t seed) {
    if (count == 0 || !all_finite(spawn.position) || !all_finite(spawn.velocity) ||
        !std::isfinite(spawn.lifetime) || spawn.lifetime <= 0.0f)
        return;
    // One generator serves the whole burst, so equal seeds repeat the same velocities in the same
    // order. The start frames are mixed from the index instead and use up no draws.
    Lcg random{seed};
    const std::uint32_t frames =
        std::uint32_t{at_least_one(spawn.columns)} * at_least_one(spawn.rows);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<float, 3> velocity = spawn.velocity;
        if (spawn.spread != 0.0f) {
            // An even height u and an even angle give directions spread evenly over a sphere. A
            // draw of 0 gives u = -1 and 16383 gives 0.
            float u = random.draw() / 16383.0f - 1.0f;
            const float angle = random.draw() * lcg_angle_step;
            float r = 1.0f - u * u > 0.0f ? std::sqrt(1.0f - u * u) : 0.0f;
            // A draw of 32767 gives u of about 1.00006, just past the pole, so it is pulled back
            // to straight along +z.
            if (u > 1.0f) {
                u = 1.0f;
                r = 0.0f;
            }
            velocity[0] += spawn.spread * r * std::cos(angle);
            velocity[1] += spawn.spread * r * std::sin(angle);
            velocity[2] += spawn.spread * u;
        }
        // The added 1 keeps a hashed choice off 0, which would make make_particle choose by slot:
        // 64 frames give 1 to 64.
        const std::uint8_t start_frame =
            spawn.start_frame != 0
                ? spawn.start_frame
                : static_cast<std::uint8_t>(mix_u32(seed ^ (i * golden_step)) % frames + 1u);
        make_particle(spawn, velocity, start_frame);
    }
}

void ParticleSystem::set_quality_scale(float scale) {
    if (std::isnan(scale)) return;
    scale = std::clamp(scale, 0.0f, 1.0f);
    quality_scale_ = scale;
    // At least one slot stays active, since claim_slot and the cursor wrap below take a remainder
    // by this number.
    active_slots_ = std::max<std::uint64_t>(1, std::lroundf(float(capacity) * scale));
    // Slots past the new limit would no longer be reused, so their particles end now. At scale 0.5
    // slots 2048 and up are emptied, and a cursor at 3000 wraps to 952.
    for (std::uint64_t slot = active_slots_; slot < used_slots_; ++slot) {
        if (!pool_[slot].alive) continue;
        pool_[slot].alive = 0;
        --live_count;
    }
    cursor_ %= active_slots_;
}

void ParticleSystem::tick(double dt, const VxlMap& map) {
    tick_impl(dt, &map);
}

void ParticleSystem::tick_unbounded(double dt) {
    tick_impl(dt, nullptr);
}

// Seeding from the particle's seed and its puff count gives each puff its own repeatable look. The
// puff starts where the particle stood before this tick's move, and its own trail flag stays 0, so
// puffs do not breed further puffs.
void ParticleSystem::queue_trail_puff(Particle& p) {
    Lcg random{mix_u32((p.trail_count * golden_step) ^ p.seed)};
    ++p.trail_count;
    const std::uint32_t v1 = random.draw();
    const std::uint32_t v2 = random.draw();
    const std::uint32_t v3 = random.draw();
    const std::uint32_t v4 = random.draw();
    const auto channel = [](float c) {
        return static_cast<std::uint8_t>(std::clamp(std::lroundf(255.0f * c), 0L, 255L));
    };
    ParticleSpawn puff;
    puff.position = p.previous_position;
    puff.color = {channel(p.color[0]), channel(p.color[1]), channel(p.color[2]), 255};
    const float k = 3.0f + v1 / 5458.1665f;
    puff.size_start = 0.1f * k;
    puff.size_end = 0.2f * k;
    puff.alpha_start = 1.0f;
    puff.alpha_end = 1.0f;
    puff.rotation = 160.0f + v2 / 3.8350067f;
    puff.lifetime = 1.0f;
    puff.atlas = 2;
    puff.blend = 0;
    puff.layer = 2;
    puff.columns = 8;
    puff.rows = 8;
    puff.start_frame = static_cast<std::uint8_t>((v3 & 63u) + 1u);
    puff.frames_per_second = 60;
    puff.animate_forward = v4 != 0 ? 1 : 0;
    // Queued rather than emitted, because emit could overwrite slots that tick_impl is still
    // walking over, even this particle's own.
    pending_puffs_.push_back(puff);
}

void ParticleSystem::tick_impl(double dt, const VxlMap* map) {
    // NaN is caught first because clamp would let it through. A long stall advances the effects by
    // 0.1 s at most.
    const float d = static_cast<float>(std::isnan(dt) ? 0.0 : std::clamp(dt, 0.0, 0.1));
    // Velocities are per 1/32 s and drag is per 1/60 s, so m and k count those steps: a dt of 1/32
    // s gives m = 1.
    const float m = 32.0f * d;
    const float k = 60.0f * d;
    pending_puffs_.clear();
    for (Particle& p : std::span(pool_).first(used_slots_)) {
        if (!p.alive) continue;
        p.previous_position = p.position;
        p.previous_rotation = p.rotation;
        p.previous_age = p.age;
        p.age += d;
        if (p.age >= p.lifetime) {
            p.alive = 0;
            --live_count;
            continue;
        }
        p.velocity[2] += p.gravity * d * gravity_scale;
        if (p.drag > 0.0f) {
            // The floor at zero lets strong drag stop a particle but not reverse it. At dt 0.1 k
            // is 6, so drag 0.05 keeps 0.7 of the speed and drag 0.2 keeps none.
            const float f = std::max(0.0f, 1.0f - p.drag * k);
            for (float& v : p.velocity)
                v *= f;
        }
        const std::array<float, 3> candidate = {p.position[0] + p.velocity[0] * m,
                                                p.position[1] + p.velocity[1] * m,
                                                p.position[2] + p.velocity[2] * m};
        // A position from a packet or a runaway velocity can turn non-finite;
        // such a particle cannot be placed or tested against a cell.
        if (!all_finite(candidate)) {
            p.alive = 0;
            --live_count;
            continue;
        }
        bool blocked = false;
        // The range tests must come before the casts, as converting a negative float to unsigned
        // is undefined. Outside the 512 x 512 area or above z = 0 particles fly freely; from z =
        // 240 down they are blocked without asking the map.
        if (p.collide && map && candidate[0] >= 0.0f && candidate[1] >= 0.0f &&
            candidate[2] >= 0.0f && candidate[0] < 512.0f && candidate[1] < 512.0f) {
            blocked =
                candidate[2] >= 240.0f || map->solid(static_cast<std::uint32_t>(candidate[0]),
                                                     static_cast<std::uint32_t>(candidate[1]),
                                                     static_cast<std::uint32_t>(candidate[2]));
        }
        if (blocked) {
            // Only the first axis that enters a new cell is reversed, z before x and y. Moving
            // from (10.5, 20.5, 63.9) to (11.1, 20.5, 64.2) crosses in x and z, but only z flips.
            // The particle keeps its old position for this tick.
            for (const int axis : {2, 0, 1}) {
                if (std::floor(p.position[axis]) != std::floor(candidate[axis])) {
                    p.velocity[axis] = -p.velocity[axis];
                    break;
                }
            }
            for (float& v : p.velocity)
                v *= 0.5f;
            p.spin *= 0.7f;
        } else {
            p.position = candidate;
        }
        p.rotation += p.spin * d;
        if (p.trail == 1 && pending_puffs_.size() < capacity) queue_trail_puff(p);
        if (p.frames_per_second != 0) {
            p.frame_timer += d;
            // A tick steps one frame at most and the timer restarts from zero. At 20 frames per
            // second and ticks of 0.03 s, the frame changes on every second tick.
            if (p.frame_timer >= 1.0f / p.frames_per_second) {
                const float n = static_cast<float>(std::uint32_t{p.columns} * p.rows);
                const float f = p.frame;
                // Without loop the animation holds its end frame: with 64 frames, 63 when playing
                // forward and 0 when playing backward.
                if (p.animate_forward)
                    p.frame = f + 2.0f < n ? f + 1.0f : (p.loop ? 0.0f : n - 1.0f);
                else
                    p.frame = f > 1.0f ? f - 1.0f : (p.loop ? n - 1.0f : 0.0f);
                p.frame_timer = 0.0f;
            }
        }
    }
    // The walk is over, so puffs may now claim any slot. They get their first tick on the next
    // call.
    for (const ParticleSpawn& puff : pending_puffs_)
        emit(puff);
}

// The used slots are walked before used_slots_ is reset, as it bounds the walk. Quality and
// gravity scale are kept.
void ParticleSystem::clear() {
    for (Particle& p : std::span(pool_).first(used_slots_))
        p.alive = 0;
    used_slots_ = 0;
    instances_.clear();
    batches_.clear();
    pending_puffs_.clear();
    cursor_ = 0;
    live_count = 0;
}

void ParticleSystem::build_draw_list(std::array<float, 3> camera, float max_distance,
                                     double interpolation) {
    instances_.clear();
    batches_.clear();
    const float e = std::isfinite(interpolation)
                        ? static_cast<float>(std::clamp(interpolation, 0.0, 1.0))
                        : 1.0f;
    const bool limited = max_distance > 0.0f;
    const float limit = max_distance * max_distance;
    for (auto& bucket : buckets_)
        bucket.clear();
    for (std::uint32_t slot = 0; slot < used_slots_; ++slot) {
        const Particle& p = pool_[slot];
        // Larger values would index past the 54 buckets.
        if (!p.alive || p.layer > 2 || p.blend > 2 || p.atlas > 5) continue;
        const float dx = p.position[0] - camera[0];
        const float dy = p.position[1] - camera[1];
        const float dz = p.position[2] - camera[2];
        const float d2 = dx * dx + dy * dy + dz * dz;
        if (limited && d2 > limit) continue;
        // Layers are stored in reverse, so layer 2 comes first within a blend mode. Blend 1, layer
        // 0, atlas 3 lands in bucket 18 + 12 + 3 = 33.
        const std::uint32_t bucket_layer = 2u - p.layer;
        buckets_[18u * p.blend + 6u * bucket_layer + p.atlas].push_back({d2, slot});
    }
    for (std::uint8_t blend = 0; blend < 3; ++blend)
        for (std::uint8_t bucket_layer = 0; bucket_layer < 3; ++bucket_layer)
            for (std::uint8_t atlas = 0; atlas < 6; ++atlas) {
                auto& bucket = buckets_[18u * blend + 6u * bucket_layer + atlas];
                if (bucket.empty()) continue;
                // Alpha and premultiplied blending need far particles before near ones. Additive
                // blending gives the same sum in any order, so it skips the sort.
                if (blend != 1)
                    std::sort(bucket.begin(), bucket.end(),
                              [](const auto& a, const auto& b) { return a.first > b.first; });
                const auto first = static_cast<std::uint32_t>(instances_.size());
                for (const auto& [d2, slot] : bucket) {
                    const Particle& p = pool_[slot];
                    const float age = lerp(p.previous_age, p.age, e);
                    const float t = std::clamp(age / p.lifetime, 0.0f, 1.0f);
                    float size = p.size_start + (p.size_end - p.size_start) * t;
                    // Written as a negated test so that NaN becomes zero as well as negative
                    // sizes.
                    if (!(size > 0.0f)) size = 0.0f;
                    const float alpha =
                        std::clamp(p.alpha_start + (p.alpha_end - p.alpha_start) * t, 0.0f, 1.0f);
                    // Blend 2 expects colour already multiplied by alpha: 0.8 at alpha 0.5 is
                    // stored as 0.4.
                    const float shade = blend == 2 ? alpha : 1.0f;
                    ParticleInstance& out = instances_.emplace_back();
                    out.x = lerp(p.previous_position[0], p.position[0], e);
                    out.y = lerp(p.previous_position[1], p.position[1], e);
                    out.z = lerp(p.previous_position[2], p.position[2], e);
                    out.size = size;
                    out.red = p.color[0] * shade;
                    out.green = p.color[1] * shade;
                    out.blue = p.color[2] * shade;
                    out.alpha = alpha;
                    out.rotation = lerp(p.previous_rotation, p.rotation, e) * radians_per_degree_f;
                    out.normalised_age = t;
                    out.frame = std::floor(p.frame);
                    out.columns = static_cast<float>(p.columns);
                }
                // The bucket's instances lie in one unbroken run from first, and the layer is
                // turned back to its original number.
                batches_.push_back({atlas, blend, static_cast<std::uint8_t>(2 - bucket_layer),
                                    first, static_cast<std::uint32_t>(bucket.size())});
            }
}

}  // namespace quarrion::world
