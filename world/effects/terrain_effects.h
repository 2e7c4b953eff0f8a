#pragma once
// What the terrain does when it is hit or breaks apart: falling bodies of
// voxels, debris chips, impact debris, burning and chemical blobs, and short
// point lights of muzzle flashes and explosions. Each tick hands out draw
// instances, dynamic lights and terrain sound events. Main thread only; the
// meshes of large falling bodies are built on a worker of their own.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "world/effects/terrain_impact_event.h"
#include "world/lighting/dynamic_light.h"
#include "world/map/voxel_types.h"
#include "world/models/kv6_model.h"

namespace quarrion::world {

class FallingBodyMesher;
class ParticleSystem;
class VxlMap;

// One drawn effect. An effect's mesh never changes after it is spawned and is
// shared with the simulation, so a consumer may upload it once per id.
struct TerrainEffectInstance {
    std::uint64_t id = 0;
    std::uint8_t kind = 0;
    std::shared_ptr<const ChunkMesh> mesh;  // body-local
    std::array<float, 3> position{};
    std::array<float, 3> rotation{};  // degrees about x, then y, then z
};

class TerrainEffectSimulation {
public:
    TerrainEffectSimulation();
    ~TerrainEffectSimulation();
    TerrainEffectSimulation(TerrainEffectSimulation&&) noexcept;
    TerrainEffectSimulation& operator=(TerrainEffectSimulation&&) noexcept;

    static constexpr std::size_t max_effects = 40;
    static constexpr std::size_t max_flashes = 16;

    // Effect kinds.
    static constexpr std::uint8_t falling_body = 0;
    static constexpr std::uint8_t debris_chip = 1;
    static constexpr std::uint8_t impact_debris = 2;
    static constexpr std::uint8_t explosion_core = 3;
    static constexpr std::uint8_t fire_blob = 4;
    static constexpr std::uint8_t chemical_blob = 5;

    struct ActiveEffect {
        std::uint64_t id = 0;
        std::uint8_t kind = 0;
        std::shared_ptr<const ChunkMesh> mesh;  // body-local; null while a body's is built
        std::array<float, 3> position{};        // of the body's pivot
        std::array<float, 3> rotation{};        // degrees
        std::vector<FallingVoxel> voxels;       // falling bodies only
        std::array<float, 3> pivot{};           // map point the body's mesh is built around
        std::array<float, 3> velocity{};        // falling bodies per 1/32 s, the others per 1/60 s
        std::array<float, 3> spin{};
        float age = 0.0f;       // seconds
        float lifetime = 0.0f;  // seconds; infinite for falling bodies
    };

    // A point light with its envelope; the first eight values are the light
    // handed to the renderer.
    struct FlashLight {
        std::array<float, 3> position{};
        std::array<float, 3> color{};
        float radius = 0.0f;
        float intensity = 0.0f;
        std::array<float, 3> start_color{};
        std::array<float, 3> end_color{};
        std::array<float, 3> velocity{};  // map units per second
        float base_radius = 0.0f;
        float base_intensity = 0.0f;
        float age = 0.0f;
        float duration = 0.0f;
    };

    // Not owned; null switches impacts and landings to debris cubes.
    void set_particle_sink(ParticleSystem* sink) { particle_sink = sink; }
    void set_grave_model(Kv6Model model) { grave_model = std::move(model); }
    // A muzzle light, for tools that cast one; a non-finite position adds nothing.
    void spawn_weapon_flash(std::array<float, 3> position, std::uint8_t tool);
    // One falling component; an empty list does nothing. The body keeps the
    // first terrain_effects_limits::max_body_voxels voxels and the rest
    // breaks up where it stood. A large body's mesh is built on the mesh
    // worker: the body falls from the start and is drawn (has an instance)
    // from the tick its mesh is there.
    void spawn_falling(std::vector<FallingVoxel> voxels);
    // An impact whose centre is not finite, or of an unknown kind, is ignored;
    // a non-finite radius counts as 1.
    void spawn_impact(const TerrainImpactEvent& event, TerrainImpactSoundPolicy policy);
    void tick(double dt, const VxlMap& map);
    // Empties effects, instances, lights and sounds; ids keep counting.
    void clear();

    std::span<const TerrainEffectInstance> instances() const { return instances_; }
    std::span<const DynamicLight> lights() const { return lights_; }
    std::span<const ActiveEffect> effects() const { return effects_; }
    std::span<const FlashLight> flashes() const { return flashes_; }
    std::vector<TerrainSoundEvent> take_sound_events();
    // The same into `out`, trading storage with the simulation's list so
    // that, once both have grown, taking allocates nothing.
    void take_sound_events(std::vector<TerrainSoundEvent>& out);
    // Forgets the sounds waiting to be taken, keeping their storage.
    void drop_sound_events() { sound_events_.clear(); }

    float falling_gravity = 1.0f;  // set by the owner before ticking

    // Bodies whose mesh is still being built.
    std::size_t meshes_pending() const;

private:
    void enforce_limit();
    void make_debris(std::span<const FallingVoxel> voxels, const ActiveEffect& body);
    void forget_mesh(const ActiveEffect& effect);  // a body leaves before its mesh came
    void attach_ready_meshes();
    void trim_flashes();  // the oldest go beyond 16
    void add_cube_effect(std::uint8_t kind, float edge, VxlColor color,
                         std::array<float, 3> position, std::array<float, 3> velocity,
                         std::array<float, 3> spin, float lifetime);

    std::vector<ActiveEffect> effects_;
    std::vector<TerrainEffectInstance> instances_;
    std::vector<FlashLight> flashes_;
    std::vector<DynamicLight> lights_;
    std::vector<TerrainSoundEvent> sound_events_;
    std::uint64_t next_id_ = 1;
    ParticleSystem* particle_sink = nullptr;
    std::optional<Kv6Model> grave_model;
    std::unique_ptr<FallingBodyMesher> mesher_;  // started by the first large body
};

// One fall step of a body against the map; true when it landed (then the old
// position is kept, one velocity axis reversed and all three halved).
bool retail_falling_blocks_step(const VxlMap& map, std::array<float, 3>& position,
                                std::array<float, 3>& velocity, float dt, float gravity);
// A random unit axis from two lcg draws; the state keeps the second.
std::array<float, 3> retail_random_unit_axis(std::uint32_t& state);
// The sound group of a falling body's split or landing; empty for other kinds.
std::string_view falling_sound_group(TerrainSoundKind kind, std::size_t voxel_count, bool water);
bool weapon_flash_casts_light(std::uint8_t tool);
bool muzzle_light_enabled(bool suppressed, std::uint8_t tool);

}  // namespace quarrion::world
