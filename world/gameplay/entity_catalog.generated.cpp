// Generated table: the 40 rows of the entity catalogue, kind order.
// Made by scripts/world_catalogs/generate.sh: edit the row lists there.
// The row at index i has kind i.
//
// Fixed by the game's data: the names, the turret's three parts with their z
// offsets (-0.18, -1.02, -0.66), one zero-offset part of scale 1 for single-model
// kinds, and the turret's, bomb's and diamond's sounds. Values chosen for play
// and kept consistent with the weapon catalogue (deployable blast radii match the
// placing tool's row): every model file and part name, part height, radius,
// health, timer, blast, trip, ammunition, amount and light value, the gravity
// flags and the remaining sound names.
#include <array>
#include <span>

#include "world/gameplay/entity_catalog.h"

namespace quarrion::world {
namespace {

// Each row's `parts` member is a span onto one of these arrays, so they need static storage and
// must be declared before entity_rows. The values run file, part name, x, y and z offset, scale,
// height: the flag sits exactly at its entity's position, keeps its model scale and stands 2 cells
// above its pivot.
constexpr EntityModelPart parts_0[] = {{"flag.kv6", "flag", 0.0f, 0.0f, 0.0f, 1.0f, 2.0f}};
constexpr EntityModelPart parts_1[] = {{"base.kv6", "base", 0.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
constexpr EntityModelPart parts_2[] = {{"helicopter.kv6", "body", 0.0f, 0.0f, 0.0f, 1.0f, 3.0f}};
constexpr EntityModelPart parts_3[] = {{"ammo_crate.kv6", "crate", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_4[] = {{"health_crate.kv6", "crate", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_5[] = {{"block_crate.kv6", "crate", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_6[] = {
    {"jetpack_crate.kv6", "crate", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_7[] = {{"mg_tripod.kv6", "tripod", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
// The order of these three parts is a rule, not a matter of taste: entity_presentation_transform
// aims the turret by part index. Index 0 stays still, index 1 turns with the yaw, and index 2
// turns with the yaw and tips with the pitch. Since z points downwards, the negative offsets raise
// the pivots; the launcher's, at -0.66, lies below the stand's, at -1.02.
constexpr EntityModelPart parts_8[] = {
    {"Turret_base.kv6", "base", 0.0f, 0.0f, -0.18f, 1.0f, 0.4f},
    {"Turret_stand.kv6", "stand", 0.0f, 0.0f, -1.02f, 1.0f, 0.9f},
    {"Turret_launcher.kv6", "launcher", 0.0f, 0.0f, -0.66f, 1.0f, 0.6f}};
constexpr EntityModelPart parts_9[] = {{"landmine.kv6", "mine", 0.0f, 0.0f, 0.0f, 1.0f, 0.2f}};
constexpr EntityModelPart parts_10[] = {{"dynamite.kv6", "stick", 0.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
constexpr EntityModelPart parts_11[] = {{"grave.kv6", "grave", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_12[] = {
    {"ClassicCorpse.kv6", "corpse", 0.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
constexpr EntityModelPart parts_13[] = {{"flare_block.kv6", "block", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_14[] = {{"bomb.kv6", "bomb", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_15[] = {{"diamond.kv6", "diamond", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_16[] = {{"intel.kv6", "intel", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_17[] = {{"airstrike.kv6", "bomb", 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}};
constexpr EntityModelPart parts_18[] = {
    {"ammo_drop_point.kv6", "marker", 0.0f, 0.0f, 0.0f, 1.0f, 0.2f}};
constexpr EntityModelPart parts_19[] = {
    {"health_drop_point.kv6", "marker", 0.0f, 0.0f, 0.0f, 1.0f, 0.2f}};
constexpr EntityModelPart parts_20[] = {
    {"block_drop_point.kv6", "marker", 0.0f, 0.0f, 0.0f, 1.0f, 0.2f}};
constexpr EntityModelPart parts_21[] = {{"rocket.kv6", "rocket", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
constexpr EntityModelPart parts_22[] = {{"rocket2.kv6", "rocket", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
constexpr EntityModelPart parts_23[] = {{"drill.kv6", "drill", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
constexpr EntityModelPart parts_24[] = {{"snowball.kv6", "snowball", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
constexpr EntityModelPart parts_25[] = {
    {"capture_point.kv6", "point", 0.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
constexpr EntityModelPart parts_26[] = {{"tank.kv6", "hull", 0.0f, 0.0f, 0.0f, 1.0f, 2.0f}};
constexpr EntityModelPart parts_27[] = {{"molotov.kv6", "bottle", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
// The number in an array's name is the kind that uses it. There is no parts_28 or parts_29 because
// rows 28 and 29 carry no model of their own, so the numbering jumps from 27 to 30.
constexpr EntityModelPart parts_30[] = {{"medpack.kv6", "medpack", 0.0f, 0.0f, 0.0f, 1.0f, 0.4f}};
constexpr EntityModelPart parts_31[] = {{"block_goo.kv6", "goo", 0.0f, 0.0f, 0.0f, 1.0f, 0.5f}};
constexpr EntityModelPart parts_32[] = {
    {"chemical_bomb.kv6", "bomb", 0.0f, 0.0f, 0.0f, 1.0f, 0.4f}};
constexpr EntityModelPart parts_33[] = {
    {"gl_grenade.kv6", "grenade", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
constexpr EntityModelPart parts_34[] = {
    {"sticky_grenade.kv6", "grenade", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
// The contents equal parts_34, but the array is separate so that each kind owns its parts.
// entity_presentation_transform finds a part by its address, not by its contents, so a part must
// come from the definition it is used with.
constexpr EntityModelPart parts_35[] = {
    {"sticky_grenade.kv6", "grenade", 0.0f, 0.0f, 0.0f, 1.0f, 0.3f}};
constexpr EntityModelPart parts_36[] = {
    {"radar_station.kv6", "radar", 0.0f, 0.0f, 0.0f, 1.0f, 1.5f}};
constexpr EntityModelPart parts_37[] = {
    {"projectile_mine.kv6", "mine", 0.0f, 0.0f, 0.0f, 1.0f, 0.2f}};
constexpr EntityModelPart parts_38[] = {{"c4.kv6", "charge", 0.0f, 0.0f, 0.0f, 1.0f, 0.2f}};
constexpr EntityModelPart parts_39[] = {
    {"riot_shield.kv6", "shield", 0.0f, 0.0f, 0.0f, 1.0f, 1.8f}};

// Each row is a lambda called on the spot, so the whole table is built at compile time. A row
// starts from a default EntityDefinition and sets only what differs: a number left out stays 0, a
// sound stays empty and model_scale stays 1. Position is the lookup key, so inserting, removing or
// swapping rows makes find_entity_definition return the wrong kind. A missing row would still
// compile and leave a default row of kind 0 at the end.
constexpr std::array<EntityDefinition, entity_catalog_size> entity_rows = {
    [] {
        EntityDefinition d;
        d.kind = 0;
        d.name = "FLAG";
        d.category = EntityCategory::carried_objective;
        d.parts = parts_0;
        d.team_color = 1;
        d.touch_radius = 1.5f;
        // The flag is set row by row and does not follow from the category: this carried objective
        // settles with the terrain, while the base in the next row does not.
        d.terrain_gravity = true;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 1;
        d.name = "BASE";
        d.category = EntityCategory::base;
        d.parts = parts_1;
        d.team_color = 1;
        d.touch_radius = 3.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 2;
        d.name = "HELICOPTER";
        // This category and the spawn menu are separate data. spawnable_entities reads only
        // spawn_menu and does not look at the category, so both must be kept in step when a kind
        // becomes spawnable.
        d.category = EntityCategory::not_spawnable;
        d.parts = parts_2;
        d.health = 500.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 3;
        d.name = "AMMO_CRATE";
        d.category = EntityCategory::crate;
        d.parts = parts_3;
        d.touch_radius = 1.5f;
        d.respawn_delay = 30.0f;
        // The four crate rows share touch radius, respawn delay, gravity and removal sound, and
        // differ in model and amount: 1 here, then 100, 50 and 100. The amounts are therefore not
        // comparable from one crate to the next.
        d.amount = 1;
        d.terrain_gravity = true;
        d.removal_sound = "crate_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 4;
        d.name = "HEALTH_CRATE";
        d.category = EntityCategory::crate;
        d.parts = parts_4;
        d.touch_radius = 1.5f;
        d.respawn_delay = 30.0f;
        d.amount = 100;
        d.terrain_gravity = true;
        d.removal_sound = "crate_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 5;
        d.name = "BLOCK_CRATE";
        d.category = EntityCategory::crate;
        d.parts = parts_5;
        d.touch_radius = 1.5f;
        d.respawn_delay = 30.0f;
        d.amount = 50;
        d.terrain_gravity = true;
        d.removal_sound = "crate_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 6;
        d.name = "JETPACK_CRATE";
        d.category = EntityCategory::crate;
        d.parts = parts_6;
        d.touch_radius = 1.5f;
        d.respawn_delay = 30.0f;
        d.amount = 100;
        d.terrain_gravity = true;
        d.removal_sound = "crate_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 7;
        d.name = "MACHINE_GUN";
        // Being a deployable is not enough to appear in the sandbox menu: spawn_menu lists the
        // other six deployables but not kind 7, and entity_placed_by_tool has no case that returns
        // it.
        d.category = EntityCategory::deployable;
        d.parts = parts_7;
        d.health = 100.0f;
        d.ammunition = 60;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 8;
        d.name = "ROCKET_TURRET";
        d.category = EntityCategory::deployable;
        d.parts = parts_8;
        d.team_color = 1;
        d.health = 100.0f;
        d.blast_radius = 4.0f;
        d.blast_damage = 80.0f;
        d.blast_block_damage = 3.0f;
        d.terrain_blast_radius = 2;
        // Taken as the range and layers of within_trip_volume, these two values describe an
        // upright cylinder: up to 20 cells away horizontally and up to 10 cells above or below the
        // turret. A point 20 cells east and 10 up is still inside, although its straight distance
        // is about 22.4.
        d.trip_range = 20.0f;
        d.trip_layers = 10.0f;
        // This is the catalogue's figure. The number shown above a turret comes from the entity's
        // own ammunition, which entity_world_label reads instead of this row.
        d.ammunition = 4;
        d.terrain_gravity = true;
        d.place_sound = "turret_place";
        d.removal_sound = "turret_explode";
        d.removal_sound_water = "turret_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 9;
        d.name = "LANDMINE";
        d.category = EntityCategory::deployable;
        d.parts = parts_9;
        d.team_color = 1;
        d.health = 20.0f;
        // Only this row and PROJECTILE_MINE set an arming time; for the other kinds it stays 0.
        d.arming_time = 1.0f;
        d.blast_radius = 3.0f;
        d.blast_damage = 100.0f;
        d.blast_block_damage = 2.0f;
        d.terrain_blast_radius = 2;
        // The trip range is half the blast radius of 3, so whatever sets the mine off is well
        // inside its blast.
        d.trip_range = 1.5f;
        d.trip_layers = 1.0f;
        d.place_sound = "landmine_place";
        d.removal_sound = "landmine_explode";
        d.removal_sound_water = "landmine_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 10;
        d.name = "DYNAMITE";
        d.category = EntityCategory::deployable;
        d.parts = parts_10;
        // With a starting fuse of 5, timed_explosive_presentation counts 5, 4, 3, 2, 1, because it
        // rounds the remaining time up. That countdown is tied to this kind by number; other rows
        // with a fuse do not get it.
        d.fuse = 5.0f;
        d.blast_radius = 4.0f;
        d.blast_damage = 100.0f;
        d.blast_block_damage = 5.0f;
        d.terrain_blast_radius = 3;
        d.place_sound = "dynamite_place";
        d.removal_sound = "dynamite_explode";
        d.removal_sound_water = "dynamite_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 11;
        d.name = "GRAVE";
        d.category = EntityCategory::static_effect;
        d.parts = parts_11;
        // A lifetime of 30 bounds how long a grave stays. Leaving the field out would mean the
        // opposite of a short life, because 0 stands for no time limit.
        d.lifetime = 30.0f;
        d.terrain_gravity = true;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 12;
        d.name = "CORPSE";
        d.category = EntityCategory::not_spawnable;
        d.parts = parts_12;
        d.team_color = 1;
        d.lifetime = 10.0f;
        d.terrain_gravity = true;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 13;
        d.name = "FLARE_BLOCK";
        d.category = EntityCategory::static_effect;
        d.parts = parts_13;
        d.lifetime = 60.0f;
        // A light radius is set in three rows: 8 here, 4 for the diamond and 5 for BLOCKFIRE.
        d.light_radius = 8.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 14;
        d.name = "BOMB_PICKUP";
        d.category = EntityCategory::carried_objective;
        d.parts = parts_14;
        d.touch_radius = 1.5f;
        // The fuse and blast belong to the same row as the touch radius, so this kind is both
        // something to pick up and something that can explode. Its countdown label does not read
        // this field: entity_world_label shows the entity's `value`.
        d.fuse = 30.0f;
        d.blast_radius = 8.0f;
        d.blast_damage = 150.0f;
        d.blast_block_damage = 10.0f;
        d.terrain_blast_radius = 6;
        d.terrain_gravity = true;
        // The removal sound is that of a pickup, unlike the other rows with a blast and a removal
        // sound, where it is that of the blast or break. Code that plays it on removal cannot
        // assume an explosion.
        d.removal_sound = "bomb_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 15;
        d.name = "DIAMOND_PICKUP";
        d.category = EntityCategory::carried_objective;
        d.parts = parts_15;
        d.touch_radius = 1.5f;
        d.light_radius = 4.0f;
        d.terrain_gravity = true;
        d.place_sound = "diamond_appear";
        d.removal_sound = "diamond_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 16;
        d.name = "INTEL_PICKUP";
        d.category = EntityCategory::carried_objective;
        d.parts = parts_16;
        d.team_color = 1;
        d.touch_radius = 1.5f;
        d.terrain_gravity = true;
        d.removal_sound = "intel_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 17;
        d.name = "AIRSTRIKE";
        d.category = EntityCategory::projectile;
        d.parts = parts_17;
        // No lifetime is set, so unlike the rockets this projectile has no time limit from the
        // catalogue and lasts until something removes it.
        d.blast_radius = 6.0f;
        d.blast_damage = 120.0f;
        d.blast_block_damage = 8.0f;
        d.terrain_blast_radius = 4;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 18;
        d.name = "AMMO_DROP_POINT";
        d.category = EntityCategory::marker;
        d.parts = parts_18;
        // The three drop points carry the same delay of 30 as the crates they are named after. The
        // value is written in both sets of rows, so a change to one does not reach the other.
        d.respawn_delay = 30.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 19;
        d.name = "HEALTH_DROP_POINT";
        d.category = EntityCategory::marker;
        d.parts = parts_19;
        d.respawn_delay = 30.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 20;
        d.name = "BLOCK_CRATE_DROP_POINT";
        d.category = EntityCategory::marker;
        d.parts = parts_20;
        d.respawn_delay = 30.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 21;
        d.name = "ROCKET";
        d.category = EntityCategory::projectile;
        d.parts = parts_21;
        d.lifetime = 10.0f;
        d.blast_radius = 4.0f;
        d.blast_damage = 100.0f;
        d.blast_block_damage = 5.0f;
        d.terrain_blast_radius = 3;
        d.removal_sound = "rocket_explode";
        d.removal_sound_water = "rocket_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 22;
        d.name = "ROCKET2";
        d.category = EntityCategory::projectile;
        d.parts = parts_22;
        d.lifetime = 10.0f;
        d.blast_radius = 4.0f;
        d.blast_damage = 90.0f;
        d.blast_block_damage = 5.0f;
        d.terrain_blast_radius = 3;
        // The trip volume is what mainly sets this row apart from ROCKET: within_trip_volume
        // rejects a range of 0, so ROCKET's unset range never trips, while 2 cells across and 2
        // layers up or down can. The damage is also lower, 90 against 100.
        d.trip_range = 2.0f;
        d.trip_layers = 2.0f;
        d.removal_sound = "rocket_explode";
        d.removal_sound_water = "rocket_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 23;
        d.name = "DRILL";
        d.category = EntityCategory::projectile;
        d.parts = parts_23;
        d.lifetime = 10.0f;
        d.blast_radius = 2.0f;
        d.blast_damage = 60.0f;
        d.blast_block_damage = 3.0f;
        d.terrain_blast_radius = 1;
        d.removal_sound = "drill_explode";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 24;
        d.name = "SNOWBALL";
        d.category = EntityCategory::projectile;
        d.parts = parts_24;
        // No blast field is set, so radius, damage and terrain radius are all 0 and the row
        // describes a projectile without an explosion.
        d.lifetime = 5.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 25;
        d.name = "CAPTURE_POINT";
        d.category = EntityCategory::base;
        d.parts = parts_25;
        d.team_color = 1;
        // Wider than the 3 cells of BASE, with which it shares a category; code that needs to tell
        // the two apart has to compare the kind.
        d.touch_radius = 4.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 26;
        d.name = "TANK";
        d.category = EntityCategory::not_spawnable;
        d.parts = parts_26;
        d.health = 1000.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 27;
        d.name = "MOLOTOV";
        d.category = EntityCategory::projectile;
        d.parts = parts_27;
        d.lifetime = 10.0f;
        // Only the radius and the damage are set. Block damage and terrain blast radius stay 0, so
        // by its row this blast hurts without breaking terrain.
        d.blast_radius = 3.0f;
        d.blast_damage = 30.0f;
        d.removal_sound = "molotov_break";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 28;
        d.name = "BLOCKFIRE";
        // `parts` is left empty on purpose of the data model: an entity may have no model at all.
        // Code that draws or measures parts must accept an empty span and must not read the first
        // element unchecked.
        d.category = EntityCategory::static_effect;
        d.lifetime = 8.0f;
        d.light_radius = 5.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 29;
        d.name = "UGC_ENTITY";
        // One kind stands for every map-editor marker, so no single model fits this row. The parts
        // depend on the entity's variant and come from ugc_entity_model_parts, while `parts` here
        // stays empty.
        d.category = EntityCategory::marker;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 30;
        d.name = "MEDPACK";
        d.category = EntityCategory::deployable;
        d.parts = parts_30;
        d.team_color = 1;
        d.touch_radius = 1.5f;
        d.lifetime = 60.0f;
        // Half of what the health crate's row gives. Unlike the crate, the medpack has no respawn
        // delay and is limited to a lifetime of 60.
        d.amount = 50;
        d.terrain_gravity = true;
        d.place_sound = "medpack_place";
        d.removal_sound = "medpack_pickup";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 31;
        d.name = "BLOCK_GOO";
        d.category = EntityCategory::static_effect;
        d.parts = parts_31;
        d.lifetime = 15.0f;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 32;
        d.name = "CHEMICAL_BOMB";
        d.category = EntityCategory::projectile;
        d.parts = parts_32;
        d.lifetime = 10.0f;
        d.blast_radius = 4.0f;
        d.blast_damage = 20.0f;
        d.blast_block_damage = 4.0f;
        d.terrain_blast_radius = 3;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 33;
        d.name = "GL_GRENADE";
        d.category = EntityCategory::projectile;
        d.parts = parts_33;
        d.fuse = 2.5f;
        d.blast_radius = 3.0f;
        d.blast_damage = 90.0f;
        d.blast_block_damage = 4.0f;
        d.terrain_blast_radius = 2;
        d.removal_sound = "grenade_explode";
        d.removal_sound_water = "grenade_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 34;
        d.name = "STICKY_GRENADE";
        d.category = EntityCategory::projectile;
        d.parts = parts_34;
        // Fuse and blast are repeated unchanged in row 35, the attached form of this grenade. Edit
        // both rows together, or the grenade will change its strength when it sticks.
        d.fuse = 3.0f;
        d.blast_radius = 3.5f;
        d.blast_damage = 100.0f;
        d.blast_block_damage = 4.0f;
        d.terrain_blast_radius = 2;
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 35;
        d.name = "ATTACHED_STICKY_GRENADE";
        // The category changes from projectile to static_effect once the grenade is attached. The
        // explosion sounds are set on this row and not on row 34.
        d.category = EntityCategory::static_effect;
        d.parts = parts_35;
        d.fuse = 3.0f;
        d.blast_radius = 3.5f;
        d.blast_damage = 100.0f;
        d.blast_block_damage = 4.0f;
        d.terrain_blast_radius = 2;
        d.removal_sound = "grenade_explode";
        d.removal_sound_water = "grenade_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 36;
        d.name = "RADAR_STATION";
        d.category = EntityCategory::deployable;
        d.parts = parts_36;
        d.team_color = 1;
        d.health = 100.0f;
        // The only deployable besides the medpack with a time limit; it can also go earlier, since
        // the row gives it 100 health.
        d.lifetime = 120.0f;
        d.terrain_gravity = true;
        d.place_sound = "radar_place";
        d.removal_sound = "radar_destroyed";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 37;
        d.name = "PROJECTILE_MINE";
        // Blast radius, trip volume and arming time equal the landmine's, but damage is 90 instead
        // of 100 and no health is set. The category is projectile, so a search for deployables
        // does not find this mine.
        d.category = EntityCategory::projectile;
        d.parts = parts_37;
        d.arming_time = 1.0f;
        d.blast_radius = 3.0f;
        d.blast_damage = 90.0f;
        d.blast_block_damage = 2.0f;
        d.terrain_blast_radius = 2;
        d.trip_range = 1.5f;
        d.trip_layers = 1.0f;
        d.removal_sound = "landmine_explode";
        d.removal_sound_water = "landmine_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 38;
        d.name = "C4";
        d.category = EntityCategory::deployable;
        d.parts = parts_38;
        d.team_color = 1;
        d.health = 30.0f;
        // The row has a blast but neither a fuse nor a trip range, so nothing in the catalogue
        // itself sets the charge off by time or by approach.
        d.blast_radius = 4.0f;
        d.blast_damage = 120.0f;
        d.blast_block_damage = 6.0f;
        d.terrain_blast_radius = 3;
        d.place_sound = "c4_place";
        d.removal_sound = "c4_explode";
        d.removal_sound_water = "c4_explode_water";
        return d;
    }(),
    [] {
        EntityDefinition d;
        d.kind = 39;
        d.name = "RIOT_SHIELD";
        d.category = EntityCategory::not_spawnable;
        d.parts = parts_39;
        d.health = 200.0f;
        return d;
    }(),
};

// The sandbox spawn menu: crates, deployables, objectives, then effects.
constexpr std::array<std::uint8_t, 17> spawn_menu = {3,  4, 5, 6,  8,  9,  10, 30, 36,
                                                     38, 0, 1, 14, 15, 16, 25, 13};

}  // namespace

// The span points at constants that live as long as the program, so callers may keep it. Indexing
// it by kind works because row i has kind i.
std::span<const EntityDefinition> entity_catalog() {
    return entity_rows;
}

// The kind doubles as the index, so the lookup takes constant time and the bound check is all that
// guards it: 39 gives RIOT_SHIELD, while 40 to 255 give null, which callers must test for. The
// pointer refers to the static table; it stays valid and must not be freed.
const EntityDefinition* find_entity_definition(std::uint8_t kind) {
    return kind < entity_rows.size() ? &entity_rows[kind] : nullptr;
}

// Each call builds a new vector, but the pointers in it lead to the same static rows, so they
// outlive the vector and can be compared with those from find_entity_definition. None is null.
std::vector<const EntityDefinition*> spawnable_entities() {
    std::vector<const EntityDefinition*> entries;
    entries.reserve(spawn_menu.size());
    // The index is not checked here, so every number in spawn_menu must be below 40. The first
    // entry, 3, yields AMMO_CRATE, and the last, 13, yields FLARE_BLOCK.
    for (std::uint8_t kind : spawn_menu)
        entries.push_back(&entity_rows[kind]);
    return entries;
}

// Reads the catalogue flag alone, so the answer is the same for every entity of a kind: true for
// ROCKET_TURRET, false for LANDMINE.
bool uses_entity_terrain_gravity(const EntityDefinition& definition) {
    return definition.terrain_gravity;
}

}  // namespace quarrion::world
