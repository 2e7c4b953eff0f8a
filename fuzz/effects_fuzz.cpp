// Feeds particle spawns, terrain impacts, falling components, muzzle flashes
// and remote hitscan shots, all taken from the input bytes (floats included,
// so NaN and infinities arrive as they could from a packet), into a particle
// system and a terrain effect simulation over a small built-in map, ticking
// and drawing both between the commands. The bounds must hold throughout:
// 4,096 particles, 40 effects, 16 lights, batches inside the instances.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "world/effects/particle_effects.h"
#include "world/effects/particle_system.h"
#include "world/effects/replicated_shot.h"
#include "world/effects/terrain_effects.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion::world;

// Reads the input as a row of up to 64 commands, each a selector byte followed by its arguments,
// and runs them against one particle pool and one effect simulation. Bytes hands out the values,
// the helpers ending in _from build events out of them, and check_bounds runs after each command
// and once more after a closing tick and draw. The map and the pool live on between inputs, so the
// pool is reset at the start, while the simulation is made anew.
void check(bool condition) {
    if (!condition) std::abort();
}

// Values from the front of the input; zeros once it runs out.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> data) : data_(data) {}

    bool empty() const { return offset_ >= data_.size(); }

    // Copies what is left into a zeroed value: with 2 bytes left, a float gets those two and zeros
    // for the rest. T must be trivially copyable, since its bytes are overwritten directly.
    template <typename T>
    T take() {
        T value{};
        // The offset moves on by the full size of T and may pass the end, so it is clamped before
        // the subtraction, which would otherwise wrap. With 10 bytes and offset 8, a float copies
        // 2 and leaves the offset at 12; the next take copies 0.
        const std::size_t n = std::min(sizeof(T), data_.size() - std::min(offset_, data_.size()));
        if (n) std::memcpy(&value, data_.data() + offset_, n);
        offset_ += sizeof(T);
        return value;
    }

    // Braces evaluate left to right, so the three components come from the input in a fixed order;
    // function arguments would not promise that.
    std::array<float, 3> vec3() { return {take<float>(), take<float>(), take<float>()}; }

private:
    std::span<const std::uint8_t> data_;
    std::size_t offset_ = 0;
};

// A floor at z 60 over a 64 x 64 patch with a few pillars, built once.
const VxlMap& small_map() {
    static const std::unique_ptr<VxlMap> map = [] {
        auto m = std::make_unique<VxlMap>();
        for (std::uint32_t x = 0; x < 64; ++x)
            for (std::uint32_t y = 0; y < 64; ++y) {
                m->set_voxel(x, y, 60, {100, 120, 80, 255});
                // Gives 16 pillars, at 0, 16, 32 and 48 on both axes, filling z 40 to 59 so that
                // they meet the floor at 60.
                if (x % 16 == 0 && y % 16 == 0)
                    for (std::uint32_t z = 40; z < 60; ++z)
                        m->set_voxel(x, y, z, {90, 90, 90, 255});
            }
        return m;
    }();
    return *map;
}

ParticleSpawn spawn_from(Bytes& in) {
    ParticleSpawn s;
    s.position = in.vec3();
    s.velocity = in.vec3();
    for (auto& c : s.color)
        c = in.take<std::uint8_t>();
    s.spread = in.take<float>();
    s.size_start = in.take<float>();
    s.size_end = in.take<float>();
    s.alpha_start = in.take<float>();
    s.alpha_end = in.take<float>();
    s.rotation = in.take<float>();
    s.spin = in.take<float>();
    s.lifetime = in.take<float>();
    s.gravity = in.take<float>();
    s.drag = in.take<float>();
    // These bytes go in unreduced, so zero columns or rows and out-of-range atlas or blend numbers
    // reach the particle system too.
    for (std::uint8_t* field :
         {&s.atlas, &s.blend, &s.layer, &s.columns, &s.rows, &s.start_frame, &s.frames_per_second,
          &s.animate_forward, &s.loop, &s.collide, &s.trail})
        *field = in.take<std::uint8_t>();
    return s;
}

TerrainImpactEvent impact_from(Bytes& in) {
    TerrainImpactEvent e;
    e.kind = in.take<std::uint8_t>();
    // Full 32-bit coordinates, so most cells lie far outside the map.
    e.cell = {in.take<std::uint32_t>(), in.take<std::uint32_t>(), in.take<std::uint32_t>()};
    e.color = {in.take<std::uint8_t>(), in.take<std::uint8_t>(), in.take<std::uint8_t>(),
               in.take<std::uint8_t>()};
    e.face_normal = {in.take<std::int32_t>(), in.take<std::int32_t>(), in.take<std::int32_t>()};
    e.destroyed = in.take<std::uint8_t>() & 1;
    e.radius = in.take<float>();
    e.tool = in.take<std::uint8_t>();
    e.position = in.vec3();
    e.has_position = in.take<std::uint8_t>() & 1;
    return e;
}

TerrainImpactSoundPolicy policy_from(Bytes& in) {
    // The remainder keeps the cast within 0 to 2; a byte of 7 gives 1.
    return static_cast<TerrainImpactSoundPolicy>(in.take<std::uint8_t>() % 3);
}

void check_bounds(const ParticleSystem& particles, const TerrainEffectSimulation& effects) {
    check(particles.live_count <= ParticleSystem::capacity);
    check(particles.instances().size() <= ParticleSystem::capacity);
    // An empty batch counts as a failure. The sum is widened to size_t before adding, so that
    // narrow fields cannot wrap round and pass: first 10 with count 5 needs at least 15 instances.
    for (const ParticleBatch& b : particles.batches())
        check(b.count > 0 && std::size_t{b.first} + b.count <= particles.instances().size());
    check(effects.effects().size() <= TerrainEffectSimulation::max_effects);
    check(effects.instances().size() <= TerrainEffectSimulation::max_effects);
    check(effects.flashes().size() <= TerrainEffectSimulation::max_flashes);
    check(effects.lights().size() <= TerrainEffectSimulation::max_flashes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const VxlMap& map = small_map();
    static const std::unique_ptr<ParticleSystem> particles = std::make_unique<ParticleSystem>();
    // Without this reset, particles and the scale set by command 7 would carry over from the
    // previous input, and a failure could not be repeated from its own bytes alone.
    particles->clear();
    particles->set_quality_scale(1.0f);
    particles->gravity_scale = 1.0f;
    TerrainEffectSimulation effects;
    // The simulation gets a plain pointer; the pool is static and so outlives this local object.
    effects.set_particle_sink(particles.get());

    Bytes in({data, size});
    // The cap bounds the time spent on long inputs. A command whose selector is the last byte
    // still runs, with zeros for its arguments.
    for (int command = 0; command < 64 && !in.empty(); ++command) {
        switch (in.take<std::uint8_t>() % 10) {
            case 0:
                particles->emit(spawn_from(in));
                break;
            case 1: {
                const ParticleSpawn s = spawn_from(in);
                // Up to twice the pool: a larger burst only overwrites its own
                // particles once more.
                const std::uint32_t count =
                    in.take<std::uint16_t>() % (2 * ParticleSystem::capacity + 1);
                particles->emit_burst(s, count, in.take<std::uint32_t>());
                break;
            }
            case 2: {
                const TerrainImpactEvent e = impact_from(in);
                // The event is read in its own statement because two reads within one call would
                // have no fixed order, and the same bytes could then mean different things between
                // compilers.
                effects.spawn_impact(e, policy_from(in));
                break;
            }
            case 3: {
                // A box of voxels anywhere in the map, up to 4 x 4 x 4: nothing
                // in a body's path depends on its size, and the time to mesh
                // it grows with its volume.
                const auto x0 = in.take<std::uint16_t>() % 512u;
                const auto y0 = in.take<std::uint16_t>() % 512u;
                const auto z0 = in.take<std::uint8_t>() % 239u;
                // Adding 1 keeps each side between 1 and 4, so the box is never empty.
                const std::uint32_t sx = in.take<std::uint8_t>() % 4u + 1;
                const std::uint32_t sy = in.take<std::uint8_t>() % 4u + 1;
                const std::uint32_t sz = in.take<std::uint8_t>() % 4u + 1;
                std::vector<FallingVoxel> voxels;
                voxels.reserve(std::size_t{sx} * sy * sz);
                // Clips the box at the upper limits: x0 510 with sx 4 gives only 510 and 511. The
                // start is already below each limit, so at least one voxel remains.
                for (std::uint32_t x = x0; x < std::min(x0 + sx, 512u); ++x)
                    for (std::uint32_t y = y0; y < std::min(y0 + sy, 512u); ++y)
                        for (std::uint32_t z = z0; z < std::min(z0 + sz, 239u); ++z)
                            voxels.push_back({x, y, z, 1, 2, 3, 0});
                effects.spawn_falling(std::move(voxels));
                break;
            }
            case 4: {
                const auto position = in.vec3();
                effects.spawn_weapon_flash(position, in.take<std::uint8_t>());
                break;
            }
            case 5: {
                const auto origin = in.vec3();
                const auto direction = in.vec3();
                const auto tool = in.take<std::uint8_t>();
                const auto seed = in.take<std::uint8_t>();
                const bool scoped = in.take<std::uint8_t>() & 1;
                std::optional<double> spread;
                // The low bit of a flag byte decides whether eight more bytes are read as the
                // spread, so shots both with and without one are tried.
                if (in.take<std::uint8_t>() & 1) spread = in.take<double>();
                const auto pellets =
                    replicated_hitscan_pellets(map, origin, direction, tool, seed, scoped, spread);
                // Takes the very arguments used for the pellets, so the two counts can be
                // compared: a pellet may miss, but it must not yield more than one impact.
                const auto impacts =
                    replicated_hitscan_impacts(map, origin, direction, tool, seed, scoped, spread);
                check(impacts.size() <= pellets.size());
                for (const TerrainImpactEvent& e : impacts)
                    effects.spawn_impact(e, TerrainImpactSoundPolicy::queue);
                break;
            }
            case 6: {
                // Any double can arrive here, negative, huge or NaN, and both ticks must cope with
                // the same value.
                const double dt = in.take<double>();
                particles->tick(dt, map);
                effects.tick(dt, map);
                effects.take_sound_events();
                break;
            }
            case 7:
                particles->set_quality_scale(in.take<float>());
                break;
            case 8: {
                const auto camera = in.vec3();
                // Read before the call, since the call itself takes another value from the input.
                const float distance = in.take<float>();
                particles->build_draw_list(camera, distance, in.take<double>());
                break;
            }
            case 9: {
                // One event, position and seed serve all five emitters below; the position is
                // separate from the one inside the event, so the two can disagree.
                const TerrainImpactEvent e = impact_from(in);
                const auto position = in.vec3();
                const auto seed = in.take<std::uint32_t>();
                emit_explosion(*particles, e);
                emit_block_sucker_debris(*particles, e, position, seed);
                // The low bit of the seed doubles as the flag, so odd and even seeds take
                // different settings.
                emit_smoke_ring(*particles, position, seed & 1, seed, in.take<float>(), &map);
                emit_weapon_muzzle(*particles, position, in.vec3(), seed);
                emit_projectile_trail(*particles, position, in.vec3(), seed);
                break;
            }
        }
        check_bounds(*particles, effects);
    }
    // Ends with one ordinary frame, so that state left by the last commands is ticked and drawn
    // even if the input never asked for it. The camera stands over the middle of the patch, 30
    // units from the floor in z.
    particles->tick(1.0 / 60.0, map);
    effects.tick(1.0 / 60.0, map);
    particles->build_draw_list({32.0f, 32.0f, 30.0f}, 100.0f, 0.5);
    check_bounds(*particles, effects);
    return 0;
}
