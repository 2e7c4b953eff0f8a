#pragma once
// The entity catalogue: 40 constant rows, kinds 0..39, compiled into the
// program (entity_catalog.generated.cpp). Lookups are pure and safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quarrion::world {

enum class EntityCategory : std::uint8_t {
    crate = 0,
    carried_objective = 1,
    deployable = 2,
    static_effect = 3,
    marker = 4,  // marker or drop point
    base = 5,    // base or capture point
    projectile = 6,
    not_spawnable = 7,
};

namespace entity_kind {
inline constexpr std::uint8_t flag = 0;
inline constexpr std::uint8_t base = 1;
inline constexpr std::uint8_t ammo_crate = 3;
inline constexpr std::uint8_t health_crate = 4;
inline constexpr std::uint8_t block_crate = 5;
inline constexpr std::uint8_t jetpack_crate = 6;
inline constexpr std::uint8_t machine_gun = 7;
inline constexpr std::uint8_t rocket_turret = 8;
inline constexpr std::uint8_t landmine = 9;
inline constexpr std::uint8_t dynamite = 10;
inline constexpr std::uint8_t grave = 11;
inline constexpr std::uint8_t flare_block = 13;
inline constexpr std::uint8_t bomb_pickup = 14;
inline constexpr std::uint8_t diamond_pickup = 15;
inline constexpr std::uint8_t intel_pickup = 16;
inline constexpr std::uint8_t capture_point = 25;
inline constexpr std::uint8_t ugc_entity = 29;
inline constexpr std::uint8_t medpack = 30;
inline constexpr std::uint8_t attached_sticky_grenade = 35;
inline constexpr std::uint8_t radar_station = 36;
inline constexpr std::uint8_t projectile_mine = 37;
inline constexpr std::uint8_t c4 = 38;
}  // namespace entity_kind

inline constexpr std::size_t entity_catalog_size = 40;

// One model of an entity. `file` is a KV6 file name in the asset root's "kv6"
// folder; offsets are world axes in cells (z downwards) from the entity's
// position to the part's pivot.
struct EntityModelPart {
    std::string_view file;
    std::string_view name;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
    float offset_z = 0.0f;
    float scale = 1.0f;
    float height = 0.0f;  // cells the part stands above its pivot
};

struct EntityDefinition {
    std::uint8_t kind = 0;
    std::string_view name;  // upper-case catalogue name
    EntityCategory category = EntityCategory::not_spawnable;
    std::span<const EntityModelPart> parts;
    float model_scale = 1.0f;
    std::uint8_t team_color = 0;  // 1: the team material takes the team colour
    float touch_radius = 0.0f;
    float health = 0.0f;
    float fuse = 0.0f;
    float arming_time = 0.0f;
    float lifetime = 0.0f;  // 0: lives until removed
    float respawn_delay = 0.0f;
    float blast_radius = 0.0f;
    float blast_damage = 0.0f;
    float blast_block_damage = 0.0f;
    std::uint8_t terrain_blast_radius = 0;
    float trip_range = 0.0f;
    float trip_layers = 0.0f;
    std::uint16_t ammunition = 0;
    std::uint16_t amount = 0;
    float light_radius = 0.0f;
    bool terrain_gravity = false;  // settles under the terrain physics
    std::string_view place_sound;
    std::string_view removal_sound;
    std::string_view removal_sound_water;
};

std::span<const EntityDefinition> entity_catalog();
const EntityDefinition* find_entity_definition(std::uint8_t kind);

// The kinds that may be spawned from the sandbox menu, in menu order.
std::vector<const EntityDefinition*> spawnable_entities();

bool uses_entity_terrain_gravity(const EntityDefinition& definition);

}  // namespace quarrion::world
