/*
 * Simulates terrain effects: falling bodies, debris cubes, blobs, short-lived lights and the
 * sounds that go with them. The spawn methods append to effects_, flashes_ and sound_events_; tick
 * then ages and moves the first two and rebuilds the lists lights_ and instances_ from them.
 * Sounds wait until take_sound_events or clear empties the queue. When particle_sink is set,
 * bursts are emitted into it, otherwise small cubes stand in for them. Meshes of large bodies come
 * from a FallingBodyMesher and are matched to their body by id in a later tick.
 */
#include "world/effects/terrain_effects.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "world/effects/cube_mesh.h"
#include "world/effects/effect_random.h"
#include "world/effects/falling_body_mesher.h"
#include "world/effects/particle_effects.h"
#include "world/effects/particle_system.h"
#include "world/effects/terrain_effects_limits.h"
#include "world/finite_checks.h"
#include "world/map/vxl_map.h"
#include "world/models/weapon_view_model.h"

namespace quarrion::world {
namespace {

using Vec3f = std::array<float, 3>;
using Effect = TerrainEffectSimulation::ActiveEffect;
using Flash = TerrainEffectSimulation::FlashLight;

std::uint16_t capped_count(std::size_t count) {
    // Saturates where a plain cast would wrap: 70000 voxels give 65535, not 4464.
    return static_cast<std::uint16_t>(std::min<std::size_t>(count, 65535));
}

// A unit draw -1..1 of a hash index.
float signed_unit(std::uint32_t i) {
    return static_cast<float>(mix_u32(i) & 0xFFFFu) / 32767.5f - 1.0f;
}

std::uint32_t cell_bits(const VoxelCell& c) {
    // For cells within 512 x 512 columns the three fields do not overlap, so different cells give
    // different bits.
    return c.x ^ (c.y << 9) ^ (c.z << 18);
}

// The light of the flash at its age: a quick swell to full radius with a
// boost during the first 11 % of its life, then a quadratic fade while its
// colour moves from start to end.
void evaluate_envelope(Flash& f) {
    // The lower bound on the duration avoids a division by zero.
    const float g = f.age / std::max(0.001f, f.duration);
    float t, o, l, h;
    if (g < 0.0f) {
        t = 0.0f, o = 1.0f, l = 1.65f, h = 0.18f;
    } else if (g > 1.0f) {
        t = 1.0f, o = 0.0f, l = 1.0f, h = 1.0f;
    } else {
        const float u = g / 0.11f;
        t = (g - 0.11f) / 0.89f;
        // At g = 0.055, u is 0.5: the radius is 0.59 and the intensity 1.325 of the base. At g =
        // 0.555, t is 0.5: the radius is full and the intensity a quarter.
        if (u <= 1.0f) {
            l = 1.0f + 0.65f * (1.0f - u);
            h = 0.18f + 0.82f * u;
            if (t < 0.0f) {
                o = 1.0f;
                t = 0.0f;
            } else {
                o = 1.0f - t;
            }
        } else {
            l = h = 1.0f;
            o = 1.0f - t;
            if (t > 1.0f) {
                o = 0.0f;
                t = 1.0f;
            }
        }
    }
    for (int i = 0; i < 3; ++i)
        f.color[i] = f.start_color[i] + (f.end_color[i] - f.start_color[i]) * t;
    // Computed from the base values and not from the last result, so the light at a given age does
    // not depend on the number of ticks before it.
    f.radius = f.base_radius * h;
    f.intensity = f.base_intensity * o * o * l;
}

DynamicLight light_of(const Flash& f) {
    return {f.position, f.color, f.radius, f.intensity};
}

TerrainSoundKind impact_sound_kind(std::uint8_t kind) {
    namespace k = terrain_impact_kind;
    switch (kind) {
        case k::bullet:
            return TerrainSoundKind::bullet_impact;
        case k::melee:
            return TerrainSoundKind::melee_hit;
        case k::corpse_explosion:
            return TerrainSoundKind::corpse_explosion;
        case k::fire_explosion:
            return TerrainSoundKind::fire_explosion;
        case k::drill:
            return TerrainSoundKind::drill;
        case k::snow:
            return TerrainSoundKind::snow;
        default:
            return TerrainSoundKind::explosion;  // explosion, grave, chemical
    }
}

bool explosive(std::uint8_t kind) {
    // Corpse and grave explosions are left out on purpose of this test: they give no light, and
    // without a particle sink they take the plain debris branch.
    return kind == terrain_impact_kind::explosion || kind == terrain_impact_kind::fire_explosion ||
           kind == terrain_impact_kind::chemical_explosion;
}

}  // namespace

std::size_t falling_blocks_particle_mod(std::size_t voxel_count) {
    // The division grows slowly and is truncated: 1 voxel gives 5, 1000 give 6 and 8000 give 15.
    // Large bodies thus shed proportionally fewer chips.
    return static_cast<std::size_t>(static_cast<double>(voxel_count) / 8000.0 * 10.0 + 5.0);
}

// Moves one step and then looks at the cell it arrived in. On a hit the move is undone, one
// velocity component is reversed, the whole velocity is halved and the result is true. Only the
// cell of the position itself is tested, not the extent of the body or the cells passed on the
// way.
bool retail_falling_blocks_step(const VxlMap& map, Vec3f& position, Vec3f& velocity, float dt,
                                float gravity) {
    const Vec3f old = position;
    velocity[2] += gravity * dt;
    for (int i = 0; i < 3; ++i)
        position[i] += velocity[i] * (32.0f * dt);
    const Vec3f c = {std::floor(position[0]), std::floor(position[1]), std::floor(position[2])};
    // Above the top of the map there is nothing to hit, and the negative z must not reach the
    // unsigned cast below.
    if (c[2] < 0.0f) return false;
    bool landed = c[2] >= 240.0f;
    // Outside the map sideways a body keeps falling and lands only at z = 240. The range is tested
    // before the casts to unsigned.
    if (!landed && c[0] >= 0.0f && c[0] <= 511.0f && c[1] >= 0.0f && c[1] <= 511.0f) {
        const auto z = static_cast<std::uint32_t>(c[2]);
        landed = map.solid(static_cast<std::uint32_t>(c[0]), static_cast<std::uint32_t>(c[1]),
                           z == 239 ? 238 : z);
    }
    if (!landed) return false;
    // Only the first axis whose cell changed is reversed, z before x and y, so a body that crosses
    // into a new layer and a new column in one step bounces vertically.
    for (const int axis : {2, 0, 1}) {
        if (std::floor(old[axis]) != c[axis]) {
            velocity[axis] = -velocity[axis];
            break;
        }
    }
    position = old;
    for (float& v : velocity)
        v *= 0.5f;
    return true;
}

Vec3f retail_random_unit_axis(std::uint32_t& state) {
    // Two draws in a fixed order, first the cosine of the polar angle, then the azimuth; a draw of
    // 16383 gives c = 0, an axis in the xy plane. The advanced state goes back to the caller,
    // which can go on with the same sequence.
    Lcg random{state};
    const double c = random.draw() / 16383.0 - 1.0;
    const double theta = random.draw() * 0.00019175345369149;
    state = random.state;
    // Rounding or the top of the draw range can put c slightly beyond 1; the test then gives 0
    // where the square root would be NaN.
    const double s = 1.0 - c * c > 0.0 ? std::sqrt(1.0 - c * c) : 0.0;
    return {static_cast<float>(s * std::cos(theta)), static_cast<float>(s * std::sin(theta)),
            static_cast<float>(c)};
}

std::string_view falling_sound_group(TerrainSoundKind kind, std::size_t count, bool water) {
    // Fewer than 15 voxels are small, 15 to 79 medium, 80 and more large. Water matters only for
    // impacts, and sound kinds other than split and impact get an empty name.
    const int size = count >= 80 ? 2 : count >= 15 ? 1 : 0;
    if (kind == TerrainSoundKind::block_split) {
        static constexpr std::string_view split[] = {
            "des_split_small_001-003", "des_split_med_001-003", "des_split_large_001-003"};
        return split[size];
    }
    if (kind == TerrainSoundKind::block_impact) {
        static constexpr std::string_view dry[] = {"des_imp_small_001-004", "des_imp_med_001-004",
                                                   "des_imp_large_001-004"};
        static constexpr std::string_view wet[] = {"des_imp_small_water_001-004",
                                                   "des_imp_med_water_001-004",
                                                   "des_imp_large_water_001-004"};
        return water ? wet[size] : dry[size];
    }
    return {};
}

bool weapon_flash_casts_light(std::uint8_t tool) {
    return retail_view_muzzle_flash(tool).has_value() ||
           retail_third_person_muzzle_attachment(tool).has_value() || tool == 12 || tool == 13 ||
           tool == 46 || tool == 55;
}

bool muzzle_light_enabled(bool suppressed, std::uint8_t tool) {
    return !suppressed && weapon_flash_casts_light(tool);
}

void TerrainEffectSimulation::trim_flashes() {
    // New flashes are appended, so the front holds the oldest; three over the limit drops the
    // first three.
    if (flashes_.size() > max_flashes)
        flashes_.erase(flashes_.begin(), flashes_.begin() + static_cast<std::ptrdiff_t>(
                                                                flashes_.size() - max_flashes));
}

void TerrainEffectSimulation::spawn_weapon_flash(Vec3f position, std::uint8_t tool) {
    if (!weapon_flash_casts_light(tool) || !all_finite(position)) return;
    Flash f;
    f.position = position;
    f.end_color = {1.0f, 0.42f, 0.12f};
    f.start_color = {1.0f, 0.8f, 0.5f};
    f.duration = 0.065f;
    // The colours and the duration set above hold for the tools that do not override them here.
    switch (tool) {
        case 12:
        case 13:
        case 46:
        case 55:
            f.base_radius = 4.2f;
            f.base_intensity = 1.3f;
            f.start_color = {1.0f, 0.76f, 0.32f};
            f.duration = 0.08f;
            break;
        case 9:
        case 10:
        case 37:
        case 62:
            f.base_radius = 3.8f;
            f.base_intensity = 1.1f;
            break;
        default:
            f.base_radius = 3.2f;
            f.base_intensity = 0.9f;
            break;
    }
    // Starting values only: tick recomputes all three before it adds the flash to lights_.
    f.color = {1.0f, 1.0f, 1.0f};
    f.radius = f.base_radius;
    f.intensity = f.base_intensity;
    flashes_.push_back(f);
    trim_flashes();
}

// Defaulted here, where FallingBodyMesher is a complete type, as a std::unique_ptr needs in order
// to destroy what it holds.
TerrainEffectSimulation::TerrainEffectSimulation() = default;
TerrainEffectSimulation::~TerrainEffectSimulation() = default;
TerrainEffectSimulation::TerrainEffectSimulation(TerrainEffectSimulation&&) noexcept = default;
TerrainEffectSimulation& TerrainEffectSimulation::operator=(TerrainEffectSimulation&&) noexcept =
    default;

// Turns a detached component into one falling body. Voxels beyond the body limit break up at once,
// and the kept ones get a pivot, a spin axis, a split sound and a mesh, built here for a small
// body and by the mesher for a large one. An empty list does nothing.
void TerrainEffectSimulation::spawn_falling(std::vector<FallingVoxel> voxels) {
    if (voxels.empty()) return;
    const std::size_t kept = std::min(voxels.size(), terrain_effects_limits::max_body_voxels);
    // This view points into voxels, so it may be used only until that vector is handed over below.
    const std::span<const FallingVoxel> body_voxels = std::span(voxels).first(kept);
    if (kept < voxels.size()) {
        // The rest breaks up at once where it stood: unturned, at rest, with
        // its own cells as positions.
        const std::span<const FallingVoxel> rest = std::span(voxels).subspan(kept);
        Effect still;
        const FallingVoxel& v = rest.front();
        const std::uint32_t seed = mix_u32(v.x ^ (v.y << 10) ^ (v.z << 20));
        if (particle_sink)
            emit_falling_blocks_breakup(*particle_sink, rest, still.position, still.pivot,
                                        still.rotation, still.velocity, seed);
        else
            make_debris(rest, still);
    }
    // The bounds take the low corners of the voxels, so cells 10 to 12 give a pivot of 11 and not
    // the 11.5 of their outer faces. The mesh, the position and the later breakup use this same
    // pivot.
    Vec3f low = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::max()};
    Vec3f high = {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                  std::numeric_limits<float>::lowest()};
    for (const FallingVoxel& v : body_voxels) {
        const Vec3f p = {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
        for (int i = 0; i < 3; ++i) {
            low[i] = std::min(low[i], p[i]);
            high[i] = std::max(high[i], p[i]);
        }
    }
    Vec3f pivot{};
    for (int i = 0; i < 3; ++i)
        pivot[i] = low[i] + (high[i] - low[i]) * 0.5f;

    const FallingVoxel& first = voxels.front();
    // Seeded by the first voxel alone, so the same component gets the same spin axis and sound
    // variant each time.
    const std::uint32_t seed = mix_u32(first.x ^ (first.y << 10) ^ (first.z << 20));
    std::uint32_t spin_state = seed;
    const Vec3f spin = retail_random_unit_axis(spin_state);
    sound_events_.push_back({TerrainSoundKind::block_split, pivot, 0.75f,
                             static_cast<std::uint8_t>(seed % 3), 0, capped_count(kept)});

    Effect body;
    body.id = next_id_++;
    body.kind = falling_body;
    if (kept > terrain_effects_limits::immediate_mesh_voxels) {
        // The worker meshes the body and frees the whole component, which
        // may hold millions of voxels, off the frame; the body keeps a copy.
        body.voxels.assign(body_voxels.begin(), body_voxels.end());
        // Created with the first large body; the other methods therefore check mesher_ for null.
        if (!mesher_) mesher_ = std::make_unique<FallingBodyMesher>();
        // If the mesher refuses the job, the mesh is built here from the body's own copy, since
        // voxels has already been given up.
        if (!mesher_->submit(body.id, std::move(voxels), kept, pivot))
            body.mesh = std::make_shared<ChunkMesh>(falling_body_mesh(body.voxels, pivot));
    } else {
        body.mesh = std::make_shared<ChunkMesh>(falling_body_mesh(body_voxels, pivot));
        // Cuts off the part that has already broken up, so that it is not counted or scattered
        // again on landing.
        voxels.resize(kept);
        body.voxels = std::move(voxels);
    }
    body.position = pivot;
    body.pivot = pivot;
    body.spin = spin;
    // Never expires by age; a falling body leaves when it lands, after 60 s in tick, or when the
    // limit evicts it.
    body.lifetime = std::numeric_limits<float>::infinity();
    effects_.push_back(std::move(body));
    enforce_limit();
}

std::size_t TerrainEffectSimulation::meshes_pending() const {
    // Counts the bodies still without a mesh; they already fall and can land but are not drawn.
    return static_cast<std::size_t>(
        std::count_if(effects_.begin(), effects_.end(),
                      [](const Effect& e) { return e.kind == falling_body && !e.mesh; }));
}

void TerrainEffectSimulation::forget_mesh(const Effect& effect) {
    // Has to run before a body is dropped, so that the mesher does not go on with a mesh that has
    // no owner. Effects that have their mesh need nothing.
    if (mesher_ && effect.kind == falling_body && !effect.mesh) mesher_->cancel(effect.id);
}

void TerrainEffectSimulation::attach_ready_meshes() {
    if (!mesher_) return;
    for (FallingBodyMesher::Ready& ready : mesher_->take_ready()) {
        // A body may have landed or been evicted in the meantime; its id is then not found and the
        // mesh is discarded.
        const auto body = std::find_if(effects_.begin(), effects_.end(),
                                       [&](const Effect& e) { return e.id == ready.id; });
        if (body != effects_.end() && !body->mesh) body->mesh = std::move(ready.mesh);
    }
}

void TerrainEffectSimulation::enforce_limit() {
    while (effects_.size() > max_effects) {
        // The oldest cube or blob goes first, and a falling body only when nothing else is left.
        auto victim = std::find_if(effects_.begin(), effects_.end(),
                                   [](const Effect& e) { return e.kind != falling_body; });
        if (victim == effects_.end()) victim = effects_.begin();
        forget_mesh(*victim);
        effects_.erase(victim);
    }
}

void TerrainEffectSimulation::add_cube_effect(std::uint8_t kind, float edge, VxlColor color,
                                              Vec3f position, Vec3f velocity, Vec3f spin,
                                              float lifetime) {
    auto mesh = std::make_shared<ChunkMesh>();
    // Centred on the origin, so the cube turns about its own middle. The effect limit is not
    // enforced here; callers cap their count or call enforce_limit afterwards.
    add_cube(*mesh, {-edge / 2.0f, -edge / 2.0f, -edge / 2.0f}, edge, color, all_cube_faces);
    Effect e;
    e.id = next_id_++;
    e.kind = kind;
    e.mesh = std::move(mesh);
    e.position = position;
    e.velocity = velocity;
    e.spin = spin;
    e.lifetime = lifetime;
    effects_.push_back(std::move(e));
}

// Scatters one chip for every stride voxels, spread over the whole list. For 1000 voxels the
// stride is 6, which gives 167 chips, fewer when effects_ has less room left. The voxels are
// turned about the pivot as the body was, so chips appear where the body was last shown.
void TerrainEffectSimulation::make_debris(std::span<const FallingVoxel> voxels,
                                          const Effect& body) {
    if (voxels.empty() || effects_.size() >= max_effects) return;
    const std::size_t n = voxels.size();
    const std::size_t stride = std::max<std::size_t>(1, falling_blocks_particle_mod(n));
    const std::size_t chips = std::min(std::max<std::size_t>(1, (n + stride - 1) / stride),
                                       max_effects - effects_.size());
    for (std::size_t k = 0; k < chips; ++k) {
        const FallingVoxel& v = voxels[std::min(k * stride, n - 1)];
        // Mixes the chip's index with its voxel, so that the chips of one body differ while the
        // same breakup repeats exactly.
        const std::uint32_t h =
            mix_u32(static_cast<std::uint32_t>(k) ^ v.x ^ (v.y << 9) ^ (v.z << 18));
        float r[6];
        for (std::uint32_t i = 0; i < 6; ++i)
            r[i] = static_cast<float>(mix_u32(h + i) & 0xFFFFu) / 32767.5f - 1.0f;
        const Vec3f local = {static_cast<float>(v.x) + 0.5f - body.pivot[0],
                             static_cast<float>(v.y) + 0.5f - body.pivot[1],
                             static_cast<float>(v.z) + 0.5f - body.pivot[2]};
        const Vec3f turned = rotate_body_point(local, body.rotation);
        // Chips keep 45 % of the horizontal motion but none of the vertical. Their z speed is
        // always negative, from -0.11 to -0.20, which throws them upwards.
        add_cube_effect(
            debris_chip, 0.35f, {v.r, v.g, v.b, 0},
            {turned[0] + body.position[0], turned[1] + body.position[1],
             turned[2] + body.position[2]},
            {0.45f * body.velocity[0] + 0.075f * r[0], 0.45f * body.velocity[1] + 0.075f * r[1],
             -0.11f - 0.09f * std::fabs(r[2])},
            {6.0f * r[3], 6.0f * r[4], 6.0f * r[5]}, 0.75f);
    }
}

void TerrainEffectSimulation::spawn_impact(const TerrainImpactEvent& event_in,
                                           TerrainImpactSoundPolicy policy) {
    namespace k = terrain_impact_kind;
    // Relies on tinted_block_break being the highest kind; a new kind above it would be dropped
    // here.
    if (event_in.kind > k::tinted_block_break) return;
    if (event_in.has_position && !all_finite(event_in.position)) return;
    TerrainImpactEvent event = event_in;
    // A bad radius is repaired in the copy, whereas a bad position above rejects the whole event.
    if (!std::isfinite(event.radius)) event.radius = 1.0f;

    // Block breaks are particles only, with no sound, light or cubes. A plain break needs the
    // destroyed flag; a tinted one is shown regardless and has its colour replaced.
    if (event.kind == k::block_break || event.kind == k::tinted_block_break) {
        if (!particle_sink) return;
        if (event.kind == k::tinted_block_break) {
            event.color = {20, 255, 50, 255};
            emit_block_break(*particle_sink, event);
        } else if (event.destroyed) {
            emit_block_break(*particle_sink, event);
        }
        return;
    }

    const VoxelCell& cell = event.cell;
    const std::uint32_t bits = cell_bits(cell);
    // Taken from the cell alone, so repeated impacts on one cell pick the same sound variant and
    // scatter in the same way.
    const std::uint32_t hash = mix_u32(bits);
    const Vec3f centre = event.has_position ? event.position
                                            : Vec3f{static_cast<float>(cell.x) + 0.5f,
                                                    static_cast<float>(cell.y) + 0.5f,
                                                    static_cast<float>(cell.z) + 0.5f};
    // Limits the sizes of lights and cubes only; the particle functions that take the event still
    // see its unclamped radius.
    const float radius = std::clamp(event.radius, 1.0f, 8.0f);

    // 1. Sounds.
    if (policy == TerrainImpactSoundPolicy::queue)
        sound_events_.push_back({impact_sound_kind(event.kind), centre, 1.0f,
                                 static_cast<std::uint8_t>(hash & 0xFFu), event.tool, 0});
    // A block destroyed by a bullet adds a break sound to the hit. Under a policy that is neither
    // queue nor none, this is the only sound queued.
    if (policy != TerrainImpactSoundPolicy::none && event.kind == k::bullet && event.destroyed)
        sound_events_.push_back(
            {TerrainSoundKind::block_break, centre, 1.0f,
             static_cast<std::uint8_t>(mix_u32(cell.x ^ (cell.y << 11) ^ (cell.z << 21)) & 3u), 0,
             0});

    // 2. Particles.
    if (particle_sink) {
        switch (event.kind) {
            case k::corpse_explosion:
                emit_corpse_explosion(*particle_sink, event);
                break;
            case k::grave_explosion:
                emit_grave_explosion(*particle_sink, event, grave_model ? &*grave_model : nullptr);
                break;
            case k::snow:
                emit_snowke_ring(*particle_sink, centre, event.color, hash, 1.0f);
                break;
            case k::explosion:
            case k::fire_explosion:
            case k::chemical_explosion:
                emit_explosion(*particle_sink, event);
                break;
            default:
                emit_block_break(*particle_sink, event);
                break;
        }
    }

    // 3. Explosion lights.
    if (explosive(event.kind)) {
        // Light radius and intensity grow linearly with the blast: a radius of 3 gives a = 12.2
        // and b = 5.24.
        const float a = 2.4f * radius + 5.0f;
        const float b = 0.48f * radius + 3.8f;
        Flash f;
        f.position = centre;
        f.base_radius = a;
        if (event.kind == k::explosion) {
            f.base_intensity = b;
            f.start_color = {1.0f, 0.92f, 0.72f};
            f.end_color = {1.0f, 0.22f, 0.025f};
            f.duration = 0.65f;
        } else if (event.kind == k::fire_explosion) {
            f.base_intensity = b;
            f.start_color = {1.0f, 0.88f, 0.52f};
            f.end_color = {1.0f, 0.12f, 0.01f};
            f.duration = 1.35f;
        } else {
            f.base_intensity = 0.72f * b;
            f.start_color = {0.78f, 1.0f, 0.5f};
            f.end_color = {0.1f, 0.82f, 0.16f};
            f.duration = 1.1f;
        }
        f.color = {1.0f, 1.0f, 1.0f};
        f.radius = 0.15f * a;
        f.intensity = f.base_intensity;
        flashes_.push_back(f);
        if (event.kind == k::explosion) {
            const std::uint32_t h0 = mix_u32(bits ^ (std::uint32_t{event.tool} << 24));
            // Three smaller lights fly off the main one and last half as long. As copies they
            // inherit its position and colours. Their z velocity runs from -6.5 to 1.5 units per
            // second, so they mostly rise.
            for (std::uint32_t spark = 1; spark <= 3; ++spark) {
                const std::uint32_t h = mix_u32(h0 ^ (spark * golden_step));
                Flash s = f;
                s.velocity = {8.0f * signed_unit(h), 8.0f * signed_unit(h + 1),
                              4.0f * signed_unit(h + 2) - 2.5f};
                s.base_radius = 0.43f * a;
                s.base_intensity = 0.38f * b;
                s.radius = 0.18f * 0.43f * a;
                s.intensity = 0.38f * b;
                s.duration = 0.325f;
                flashes_.push_back(s);
            }
        }
        trim_flashes();
    }

    // 4. Debris cubes in place of particles.
    const Vec3f normal = {static_cast<float>(event.face_normal[0]),
                          static_cast<float>(event.face_normal[1]),
                          static_cast<float>(event.face_normal[2])};
    // Each piece uses the offsets h to h + 2 for its position, h + 3 to h + 5 for its velocity and
    // h + 6 to h + 8 for its spin, so that no two of these share a draw.
    const auto piece_position = [&](std::uint32_t h) {
        return Vec3f{centre[0] + 0.12f * signed_unit(h), centre[1] + 0.12f * signed_unit(h + 1),
                     centre[2] + 0.12f * signed_unit(h + 2)};
    };
    const auto piece_spin = [&](std::uint32_t h) {
        return Vec3f{4.0f + 2.0f * signed_unit(h + 6), 4.0f + 2.0f * signed_unit(h + 7),
                     4.0f + 2.0f * signed_unit(h + 8)};
    };
    if (!particle_sink && explosive(event.kind)) {
        const float speed = 0.07f + 0.018f * radius;
        for (std::uint32_t piece = 0; piece < 10; ++piece) {
            const std::uint32_t h = mix_u32(bits ^ (piece * golden_step));
            VxlColor color = event.color;
            // The sums stay within a byte for pieces 0 to 9: at most 92 here and 125 for fire. In
            // a fire explosion pieces 0, 3, 6 and 9 keep the event's own colour.
            if (event.kind == k::chemical_explosion)
                color = {static_cast<std::uint8_t>(65 + 3 * piece), 210, 72, 255};
            else if (event.kind == k::fire_explosion && piece % 3 != 0)
                color = {238, static_cast<std::uint8_t>(80 + 5 * piece), 24, 255};
            // The velocity is random, pushed slightly along the struck face's normal, with a
            // constant -0.12 in z that lifts the pieces before gravity takes over.
            add_cube_effect(impact_debris, 0.2f, color, piece_position(h),
                            {speed * signed_unit(h + 3) + 0.03f * normal[0],
                             speed * signed_unit(h + 4) + 0.03f * normal[1],
                             speed * signed_unit(h + 5) + 0.03f * normal[2] - 0.12f},
                            piece_spin(h), 1.0f);
        }
        for (std::uint32_t core = 0; core < 4; ++core) {
            // A different base constant keeps the cores from repeating the hashes of the debris
            // pieces.
            const std::uint32_t h = mix_u32(bits ^ (0xBE1E08BBu + core * golden_step));
            const VxlColor color = event.kind == k::chemical_explosion
                                       ? VxlColor{120, 255, 82, 255}
                                       : VxlColor{255, 216, 92, 255};
            add_cube_effect(explosion_core, 0.34f + 0.03f * radius, color, centre,
                            {0.12f * signed_unit(h), 0.12f * signed_unit(h + 1),
                             0.12f * signed_unit(h + 2) - 0.06f},
                            {7.0f, 5.0f, 9.0f}, 0.32f);
        }
    } else if (!particle_sink) {
        // Snow leaves no cubes; bullet, melee and drill impacts get four.
        const std::uint32_t pieces = event.kind == k::corpse_explosion  ? 40
                                     : event.kind == k::grave_explosion ? 28
                                     : event.kind == k::snow            ? 0
                                                                        : 4;
        for (std::uint32_t piece = 0; piece < pieces; ++piece) {
            const std::uint32_t h = mix_u32(bits ^ (piece * golden_step));
            add_cube_effect(impact_debris, 0.125f, event.color, piece_position(h),
                            {0.025f * signed_unit(h + 3) + 0.04f * normal[0],
                             0.025f * signed_unit(h + 4) + 0.04f * normal[1],
                             0.025f * signed_unit(h + 5) + 0.04f * normal[2]},
                            piece_spin(h), event.destroyed ? 0.8f : 0.45f);
        }
    }

    // 5. Burning and chemical blobs, with or without particles.
    if (event.kind == k::fire_explosion || event.kind == k::chemical_explosion) {
        const bool fire = event.kind == k::fire_explosion;
        const std::uint32_t blobs = fire ? 5 : 8;
        for (std::uint32_t blob = 0; blob < blobs; ++blob) {
            const std::uint32_t h = mix_u32(bits ^ (0x0C2F58F7u + blob * golden_step));
            const VxlColor color =
                fire ? VxlColor{255, static_cast<std::uint8_t>(72 + 20 * blob), 12, 255}
                     : VxlColor{72, 196, 80, 255};
            // Blobs start up to 0.8 to each side and 0.15 above the centre and drift slowly
            // upwards; tick exempts them from gravity, so they keep rising until they expire.
            add_cube_effect(fire ? fire_blob : chemical_blob, fire ? 0.28f : 0.38f, color,
                            {centre[0] + 0.8f * signed_unit(h),
                             centre[1] + 0.8f * signed_unit(h + 1), centre[2] - 0.15f},
                            {0.012f * signed_unit(h + 2), 0.012f * signed_unit(h + 3),
                             -0.018f - 0.015f * std::fabs(signed_unit(h + 4))},
                            {1.0f, 1.5f, 2.0f}, fire ? 4.0f : 2.0f);
        }
    }

    // 6.
    enforce_limit();
}

// Advances everything by one frame: lights first, then finished meshes, motion, landings and
// finally the draw list. Landings come before the list is built, so a landed body is already gone
// from it and, without a particle sink, its chips appear in the same frame.
void TerrainEffectSimulation::tick(double dt, const VxlMap& map) {
    // The NaN test is needed because clamp would pass NaN through. The cap of 0.1 s keeps a long
    // stall from throwing effects far in one step.
    const float d = static_cast<float>(std::isnan(dt) ? 0.0 : std::clamp(dt, 0.0, 0.1));
    // Velocities and spins of the cubes are per 1/60 s, hence this factor: at d = 0.1 it is 6, and
    // a speed of 0.07 moves a cube by 0.42.
    const float d60 = 60.0f * d;

    lights_.clear();
    for (Flash& f : flashes_) {
        for (int i = 0; i < 3; ++i)
            f.position[i] += f.velocity[i] * d;
        f.age += d;
        evaluate_envelope(f);
        if (f.age < f.duration && f.intensity > 0.005f) lights_.push_back(light_of(f));
    }
    std::erase_if(flashes_, [](const Flash& f) { return f.age >= f.duration; });

    // Done before the draw list is built, so a mesh that has just arrived is drawn in this frame.
    attach_ready_meshes();
    std::vector<std::size_t> landed;
    for (std::size_t i = 0; i < effects_.size(); ++i) {
        Effect& e = effects_[i];
        e.age += d;
        if (e.kind == falling_body) {
            // The age limit removes a body that never meets solid ground; it breaks up as if it
            // had landed. Indices are collected here and the erasing left for later, so the loop
            // does not shift the elements it walks over.
            if (retail_falling_blocks_step(map, e.position, e.velocity, d, falling_gravity) ||
                e.age > 60.0f) {
                landed.push_back(i);
            } else {
                for (int axis = 0; axis < 3; ++axis)
                    e.rotation[axis] += e.spin[axis] * 50.0f * d;
            }
            continue;
        }
        if (e.kind != fire_blob && e.kind != chemical_blob) e.velocity[2] += d;
        e.rotation[1] += e.spin[1] * d60;
        e.rotation[2] += e.spin[2] * d60;
        for (int axis = 0; axis < 3; ++axis)
            e.position[axis] += e.velocity[axis] * d60;
        e.rotation[0] += e.spin[0] * d60;
    }

    // Goes from the highest index down, so that erasing leaves the remaining indices valid: with 2
    // and 5 landed, erasing 2 first would move the other body to 4. Chips from make_debris are
    // appended at the end and shift nothing.
    for (auto it = landed.rbegin(); it != landed.rend(); ++it) {
        // Moved out before the erase, because its voxels and motion are still needed for the sound
        // and the breakup.
        Effect body = std::move(effects_[*it]);
        effects_.erase(effects_.begin() + static_cast<std::ptrdiff_t>(*it));
        forget_mesh(body);
        const auto id_bits = static_cast<std::uint32_t>(body.id);
        sound_events_.push_back({TerrainSoundKind::block_impact, body.position, 0.75f,
                                 static_cast<std::uint8_t>(mix_u32(id_bits) & 3u), 0,
                                 capped_count(body.voxels.size())});
        if (particle_sink)
            emit_falling_blocks_breakup(*particle_sink, body.voxels, body.position, body.pivot,
                                        body.rotation, body.velocity, id_bits);
        else
            make_debris(body.voxels, body);
    }

    enforce_limit();

    instances_.clear();
    instances_.reserve(effects_.size());
    for (const Effect& e : effects_)
        if (e.lifetime > e.age && e.mesh)
            instances_.push_back({e.id, e.kind, e.mesh, e.position, e.rotation});

    std::erase_if(effects_,
                  [](const Effect& e) { return e.kind != falling_body && e.age >= e.lifetime; });
}

void TerrainEffectSimulation::clear() {
    // next_id_ is not reset, so a mesh finished for a body from before the clear cannot match a
    // later one.
    if (mesher_) mesher_->cancel_all();
    effects_.clear();
    instances_.clear();
    flashes_.clear();
    lights_.clear();
    sound_events_.clear();
}

std::vector<TerrainSoundEvent> TerrainEffectSimulation::take_sound_events() {
    std::vector<TerrainSoundEvent> out;
    // The swap hands over the whole queue and leaves it empty, so each event is delivered once.
    out.swap(sound_events_);
    return out;
}

void TerrainEffectSimulation::take_sound_events(std::vector<TerrainSoundEvent>& out) {
    // The caller's emptied vector becomes the new queue, so passing the same one each frame reuses
    // both buffers. Whatever it held before is lost.
    out.clear();
    out.swap(sound_events_);
}

}  // namespace quarrion::world
