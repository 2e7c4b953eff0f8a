#pragma once
// Particle recipes: each turns one game event into particles with fixed
// counts, colours, sizes, lifetimes, atlases and animation rates. Stateless;
// equal arguments give equal particles. Main thread, like the particle system.
#include <array>
#include <cstdint>
#include <span>

#include "world/effects/terrain_impact_event.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

class Kv6Model;
class ParticleSystem;
class VxlMap;

// A preset of emit_lut_smoke.
struct LutSmokeParameters {
    float size_min = 0.0f;
    float size_max = 0.0f;
    float rise_min = 0.0f;
    float rise_max = 0.0f;
    float lifetime = 0.0f;   // seconds
    std::uint8_t drift = 0;  // nonzero: drifts towards -x and -y as well
};

inline constexpr LutSmokeParameters projectile_fire_smoke{3.0f, 5.0f, 0.0f, 0.1f, 2.0f, 0};
inline constexpr LutSmokeParameters character_fire_smoke{2.0f, 5.0f, 0.0f, 0.1f, 1.0f, 0};
inline constexpr LutSmokeParameters block_fire_smoke{4.0f, 8.0f, 0.0f, 0.1f, 3.0f, 1};
inline constexpr LutSmokeParameters bomb_fuse_smoke{0.5f, 1.0f, 0.05f, 0.05f, 1.0f, 0};

// The three-step mix of the ring recipes.
constexpr std::uint32_t ring_mix_u32(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x9C2D0D6Fu;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

// A body-local point turned about x, then y, then z by the angles in degrees:
// the orientation convention of the terrain effects' bodies.
std::array<float, 3> rotate_body_point(std::array<float, 3> point,
                                       std::array<float, 3> rotation_degrees);

void emit_block_break(ParticleSystem& system, const TerrainImpactEvent& event);
void emit_player_blood(ParticleSystem& system, std::array<float, 3> position, std::uint32_t seed);
void emit_entity_hit(ParticleSystem& system, std::array<float, 3> position, std::uint32_t seed);
void emit_crate_pickup(ParticleSystem& system, std::array<float, 3> position, std::uint32_t seed);
void emit_diamond_pickup(ParticleSystem& system, std::array<float, 3> position, std::uint32_t seed);
void emit_block_placement(ParticleSystem& system, PrefabPlacementCell cell, VxlColor color,
                          std::uint32_t seed);
void emit_prefab_placement(ParticleSystem& system, std::span<const PrefabPlacementVoxel> voxels,
                           std::uint32_t seed);
void emit_jetpack_death_thruster(ParticleSystem& system, std::array<float, 3> position,
                                 std::array<float, 3> velocity, std::uint32_t seed);
void emit_jetpack_flight_exhaust(ParticleSystem& system, std::array<float, 3> position,
                                 std::array<float, 3> velocity, std::uint32_t seed);
void emit_explosion(ParticleSystem& system, const TerrainImpactEvent& event);
void emit_corpse_explosion(ParticleSystem& system, const TerrainImpactEvent& event);
// A null model, or one without voxels, scatters generic debris instead.
void emit_grave_explosion(ParticleSystem& system, const TerrainImpactEvent& event,
                          const Kv6Model* model);
void emit_sticky_model_explosion(ParticleSystem& system, const Kv6Model& model,
                                 const std::array<float, 16>& transform, std::uint32_t seed);
void emit_weapon_muzzle(ParticleSystem& system, std::array<float, 3> muzzle,
                        std::array<float, 3> aim, std::uint32_t seed);
void emit_falling_blocks_breakup(ParticleSystem& system, std::span<const FallingVoxel> voxels,
                                 std::array<float, 3> position, std::array<float, 3> pivot,
                                 std::array<float, 3> rotation_degrees,
                                 std::array<float, 3> velocity, std::uint32_t seed);
void emit_projectile_trail(ParticleSystem& system, std::array<float, 3> position,
                           std::array<float, 3> velocity, std::uint32_t seed);
void emit_block_cannon_trail(ParticleSystem& system, std::array<float, 3> position,
                             std::array<float, 3> velocity, std::uint32_t seed);
void emit_block_sucker_debris(ParticleSystem& system, const TerrainImpactEvent& event,
                              std::array<float, 3> target, std::uint32_t seed);
void emit_lut_smoke(ParticleSystem& system, std::array<float, 3> position,
                    const LutSmokeParameters& parameters, std::uint32_t seed);
void emit_snowke_ring(ParticleSystem& system, std::array<float, 3> position, VxlColor color,
                      std::uint32_t seed, float radius);
// Non-snowy puffs take the colour of the map cell under them when a map is
// given; a null map keeps them white.
void emit_smoke_ring(ParticleSystem& system, std::array<float, 3> position, bool snowy,
                     std::uint32_t seed, float radius, const VxlMap* map);

}  // namespace quarrion::world
