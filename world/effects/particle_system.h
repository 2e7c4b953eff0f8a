#pragma once
// The pooled particle system of the world effects: debris, blood, smoke,
// sparks, twinkles, trails and rings. A fixed pool of 4096 slots reused round
// robin, so emitting never allocates and the oldest slots are overwritten when
// effects pile up. Main thread only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quarrion::world {

class VxlMap;

// One particle to make. Map units, z downwards; velocities per 1/32 s.
struct ParticleSpawn {
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    std::array<std::uint8_t, 4> color{255, 255, 255, 255};  // red, green, blue, alpha
    float spread = 0.0f;  // emit_burst only: speed of the random direction added
    float size_start = 0.0f;
    float size_end = 0.0f;
    float alpha_start = 1.0f;  // both alphas are scaled by colour alpha / 255
    float alpha_end = 0.0f;
    float rotation = 0.0f;  // degrees
    float spin = 0.0f;      // degrees per second
    float lifetime = 0.0f;  // seconds; 0 or less makes nothing
    float gravity = 0.0f;   // added to the z velocity per second
    float drag = 0.0f;
    std::uint8_t atlas = 0;  // 0..5, the world renderer's particle atlases
    std::uint8_t blend = 0;  // 0 alpha, 1 additive, 2 premultiplied
    std::uint8_t layer = 0;  // 0..2
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
    std::uint8_t start_frame = 0;  // 0: hashed; k: frame (k - 1) mod frames
    std::uint8_t frames_per_second = 0;
    std::uint8_t animate_forward = 1;
    std::uint8_t loop = 0;
    std::uint8_t collide = 0;
    std::uint8_t trail = 0;  // 1: a smoke puff every tick
};

// One slot of the pool. The previous_ fields hold the state at the start of
// the last tick, for interpolating the draw list.
struct Particle {
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    std::array<float, 3> color{};  // red, green, blue in 0..1
    float alpha_start = 0.0f;
    float alpha_end = 0.0f;
    float size_start = 0.0f;
    float size_end = 0.0f;
    float rotation = 0.0f;
    float spin = 0.0f;
    float age = 0.0f;
    float lifetime = 0.0f;
    float gravity = 0.0f;
    float drag = 0.0f;
    float frame = 0.0f;  // a whole frame index
    float frame_timer = 0.0f;
    std::uint8_t atlas = 0;
    std::uint8_t blend = 0;
    std::uint8_t layer = 0;
    std::uint8_t columns = 1;
    std::uint8_t rows = 1;
    std::uint8_t frames_per_second = 0;
    std::uint8_t animate_forward = 0;
    std::uint8_t loop = 0;
    std::uint8_t collide = 0;
    std::uint8_t trail = 0;
    std::uint32_t seed = 0;
    std::uint32_t trail_count = 0;
    std::uint8_t alive = 0;
    std::array<float, 3> previous_position{};
    float previous_rotation = 0.0f;
    float previous_age = 0.0f;
};

// One drawn particle, uploaded as is as a 48-byte instance record.
struct ParticleInstance {
    float x = 0.0f, y = 0.0f, z = 0.0f, size = 0.0f;
    float red = 0.0f, green = 0.0f, blue = 0.0f, alpha = 0.0f;  // premultiplied in blend 2
    float rotation = 0.0f;                                      // radians
    float normalised_age = 0.0f;                                // 0..1
    float frame = 0.0f;                                         // a whole frame index
    float columns = 1.0f;                                       // of the atlas frame grid
};
static_assert(sizeof(ParticleInstance) == 48, "particle instances are 48-byte records");

// A run of instances drawn with one atlas, blend mode and layer.
struct ParticleBatch {
    std::uint8_t atlas = 0;
    std::uint8_t blend = 0;
    std::uint8_t layer = 0;
    std::uint32_t first = 0;
    std::uint32_t count = 0;

    friend bool operator==(const ParticleBatch&, const ParticleBatch&) = default;
};

class ParticleSystem {
public:
    static constexpr std::size_t capacity = 4096;
    static constexpr std::size_t bucket_count = 54;  // 3 blends x 3 layers x 6 atlases

    ParticleSystem();

    // The next slot, round robin over the active slots; the caller fills it and
    // a live particle there is replaced without notice.
    std::uint64_t claim_slot();
    // Spawns whose position, velocity or lifetime is not finite, or whose
    // lifetime is not positive, make nothing.
    void emit(const ParticleSpawn& spawn);
    void emit_burst(const ParticleSpawn& spawn, std::uint32_t count, std::uint32_t seed);
    // Uses round(4096 x scale) slots (at least one), scale clamped to 0..1;
    // a NaN keeps the current scale.
    void set_quality_scale(float scale);
    // Advance by dt seconds (clamped to 0..0.1), bouncing off the map's cells.
    void tick(double dt, const VxlMap& map);
    // The same without any map: no collision at all.
    void tick_unbounded(double dt);
    void clear();
    // Rebuild the instances and batches seen from the camera; max_distance 0
    // or less culls nothing; interpolation 0..1 between the last two ticks.
    void build_draw_list(std::array<float, 3> camera, float max_distance, double interpolation);

    std::span<const ParticleInstance> instances() const { return instances_; }
    std::span<const ParticleBatch> batches() const { return batches_; }
    std::span<const Particle> particles() const { return pool_; }
    float quality_scale() const { return quality_scale_; }
    std::uint64_t active_slots() const { return active_slots_; }

    std::uint64_t live_count = 0;  // the frontend mixes it into some recipe seeds
    float gravity_scale = 1.0f;    // set by the owner before ticking

private:
    void tick_impl(double dt, const VxlMap* map);
    void make_particle(const ParticleSpawn& spawn, const std::array<float, 3>& velocity,
                       std::uint8_t start_frame);
    void queue_trail_puff(Particle& particle);

    std::vector<Particle> pool_;
    std::uint64_t cursor_ = 0;
    // Slots claimed since the pool was last cleared: none after them is alive,
    // so the walks over the pool stop there.
    std::uint64_t used_slots_ = 0;
    float quality_scale_ = 1.0f;
    std::uint64_t active_slots_ = capacity;
    std::vector<ParticleInstance> instances_;
    std::vector<ParticleBatch> batches_;
    std::vector<ParticleSpawn> pending_puffs_;
    // (squared distance, slot) per draw state; they keep their capacity.
    std::array<std::vector<std::pair<float, std::uint32_t>>, bucket_count> buckets_;
};

}  // namespace quarrion::world
