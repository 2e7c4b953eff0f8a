E = [
 # kind, NAME, cat, parts [(file,name,x,y,z,scale,height)], fields dict
 (0,"FLAG",1,[("flag.kv6","flag",0,0,0,1,2.0)],dict(team_color=1,touch_radius=1.5,gravity=1)),
 (1,"BASE",5,[("base.kv6","base",0,0,0,1,0.5)],dict(team_color=1,touch_radius=3.0)),
 (2,"HELICOPTER",7,[("helicopter.kv6","body",0,0,0,1,3.0)],dict(health=500)),
 (3,"AMMO_CRATE",0,[("ammo_crate.kv6","crate",0,0,0,1,1.0)],dict(touch_radius=1.5,respawn_delay=30,amount=1,gravity=1,removal="crate_pickup")),
 (4,"HEALTH_CRATE",0,[("health_crate.kv6","crate",0,0,0,1,1.0)],dict(touch_radius=1.5,respawn_delay=30,amount=100,gravity=1,removal="crate_pickup")),
 (5,"BLOCK_CRATE",0,[("block_crate.kv6","crate",0,0,0,1,1.0)],dict(touch_radius=1.5,respawn_delay=30,amount=50,gravity=1,removal="crate_pickup")),
 (6,"JETPACK_CRATE",0,[("jetpack_crate.kv6","crate",0,0,0,1,1.0)],dict(touch_radius=1.5,respawn_delay=30,amount=100,gravity=1,removal="crate_pickup")),
 (7,"MACHINE_GUN",2,[("mg_tripod.kv6","tripod",0,0,0,1,1.0)],dict(health=100,ammunition=60)),
 (8,"ROCKET_TURRET",2,[("Turret_base.kv6","base",0,0,-0.18,1,0.4),("Turret_stand.kv6","stand",0,0,-1.02,1,0.9),("Turret_launcher.kv6","launcher",0,0,-0.66,1,0.6)],dict(team_color=1,health=100,ammunition=4,blast_radius=4,blast_damage=80,blast_block_damage=3,terrain_blast_radius=2,trip_range=20,trip_layers=10,place="turret_place",removal="turret_explode",removal_water="turret_explode_water",gravity=1)),
 (9,"LANDMINE",2,[("landmine.kv6","mine",0,0,0,1,0.2)],dict(team_color=1,health=20,arming_time=1.0,blast_radius=3,blast_damage=100,blast_block_damage=2,terrain_blast_radius=2,trip_range=1.5,trip_layers=1,place="landmine_place",removal="landmine_explode",removal_water="landmine_explode_water")),
 (10,"DYNAMITE",2,[("dynamite.kv6","stick",0,0,0,1,0.5)],dict(fuse=5,blast_radius=4,blast_damage=100,blast_block_damage=5,terrain_blast_radius=3,place="dynamite_place",removal="dynamite_explode",removal_water="dynamite_explode_water")),
 (11,"GRAVE",3,[("grave.kv6","grave",0,0,0,1,1.0)],dict(lifetime=30,gravity=1)),
 (12,"CORPSE",7,[("ClassicCorpse.kv6","corpse",0,0,0,1,0.5)],dict(team_color=1,lifetime=10,gravity=1)),
 (13,"FLARE_BLOCK",3,[("flare_block.kv6","block",0,0,0,1,1.0)],dict(lifetime=60,light_radius=8)),
 (14,"BOMB_PICKUP",1,[("bomb.kv6","bomb",0,0,0,1,1.0)],dict(touch_radius=1.5,fuse=30,blast_radius=8,blast_damage=150,blast_block_damage=10,terrain_blast_radius=6,gravity=1,removal="bomb_pickup")),
 (15,"DIAMOND_PICKUP",1,[("diamond.kv6","diamond",0,0,0,1,1.0)],dict(touch_radius=1.5,gravity=1,place="diamond_appear",removal="diamond_pickup",light_radius=4)),
 (16,"INTEL_PICKUP",1,[("intel.kv6","intel",0,0,0,1,1.0)],dict(team_color=1,touch_radius=1.5,gravity=1,removal="intel_pickup")),
 (17,"AIRSTRIKE",6,[("airstrike.kv6","bomb",0,0,0,1,1.0)],dict(blast_radius=6,blast_damage=120,blast_block_damage=8,terrain_blast_radius=4)),
 (18,"AMMO_DROP_POINT",4,[("ammo_drop_point.kv6","marker",0,0,0,1,0.2)],dict(respawn_delay=30)),
 (19,"HEALTH_DROP_POINT",4,[("health_drop_point.kv6","marker",0,0,0,1,0.2)],dict(respawn_delay=30)),
 (20,"BLOCK_CRATE_DROP_POINT",4,[("block_drop_point.kv6","marker",0,0,0,1,0.2)],dict(respawn_delay=30)),
 (21,"ROCKET",6,[("rocket.kv6","rocket",0,0,0,1,0.3)],dict(lifetime=10,blast_radius=4,blast_damage=100,blast_block_damage=5,terrain_blast_radius=3,removal="rocket_explode",removal_water="rocket_explode_water")),
 (22,"ROCKET2",6,[("rocket2.kv6","rocket",0,0,0,1,0.3)],dict(lifetime=10,blast_radius=4,blast_damage=90,blast_block_damage=5,terrain_blast_radius=3,trip_range=2,trip_layers=2,removal="rocket_explode",removal_water="rocket_explode_water")),
 (23,"DRILL",6,[("drill.kv6","drill",0,0,0,1,0.3)],dict(lifetime=10,blast_radius=2,blast_damage=60,blast_block_damage=3,terrain_blast_radius=1,removal="drill_explode")),
 (24,"SNOWBALL",6,[("snowball.kv6","snowball",0,0,0,1,0.3)],dict(lifetime=5)),
 (25,"CAPTURE_POINT",5,[("capture_point.kv6","point",0,0,0,1,0.5)],dict(team_color=1,touch_radius=4.0)),
 (26,"TANK",7,[("tank.kv6","hull",0,0,0,1,2.0)],dict(health=1000)),
 (27,"MOLOTOV",6,[("molotov.kv6","bottle",0,0,0,1,0.3)],dict(lifetime=10,blast_radius=3,blast_damage=30,removal="molotov_break")),
 (28,"BLOCKFIRE",3,[],dict(lifetime=8,light_radius=5)),
 (29,"UGC_ENTITY",4,[],dict()),
 (30,"MEDPACK",2,[("medpack.kv6","medpack",0,0,0,1,0.4)],dict(team_color=1,touch_radius=1.5,amount=50,lifetime=60,gravity=1,place="medpack_place",removal="medpack_pickup")),
 (31,"BLOCK_GOO",3,[("block_goo.kv6","goo",0,0,0,1,0.5)],dict(lifetime=15)),
 (32,"CHEMICAL_BOMB",6,[("chemical_bomb.kv6","bomb",0,0,0,1,0.4)],dict(lifetime=10,blast_radius=4,blast_damage=20,blast_block_damage=4,terrain_blast_radius=3)),
 (33,"GL_GRENADE",6,[("gl_grenade.kv6","grenade",0,0,0,1,0.3)],dict(fuse=2.5,blast_radius=3,blast_damage=90,blast_block_damage=4,terrain_blast_radius=2,removal="grenade_explode",removal_water="grenade_explode_water")),
 (34,"STICKY_GRENADE",6,[("sticky_grenade.kv6","grenade",0,0,0,1,0.3)],dict(fuse=3,blast_radius=3.5,blast_damage=100,blast_block_damage=4,terrain_blast_radius=2)),
 (35,"ATTACHED_STICKY_GRENADE",3,[("sticky_grenade.kv6","grenade",0,0,0,1,0.3)],dict(fuse=3,blast_radius=3.5,blast_damage=100,blast_block_damage=4,terrain_blast_radius=2,removal="grenade_explode",removal_water="grenade_explode_water")),
 (36,"RADAR_STATION",2,[("radar_station.kv6","radar",0,0,0,1,1.5)],dict(team_color=1,health=100,lifetime=120,gravity=1,place="radar_place",removal="radar_destroyed")),
 (37,"PROJECTILE_MINE",6,[("projectile_mine.kv6","mine",0,0,0,1,0.2)],dict(arming_time=1.0,blast_radius=3,blast_damage=90,blast_block_damage=2,terrain_blast_radius=2,trip_range=1.5,trip_layers=1,removal="landmine_explode",removal_water="landmine_explode_water")),
 (38,"C4",2,[("c4.kv6","charge",0,0,0,1,0.2)],dict(team_color=1,health=30,blast_radius=4,blast_damage=120,blast_block_damage=6,terrain_blast_radius=3,place="c4_place",removal="c4_explode",removal_water="c4_explode_water")),
 (39,"RIOT_SHIELD",7,[("riot_shield.kv6","shield",0,0,0,1,1.8)],dict(health=200)),
]
assert len(E) == 40 and all(e[0] == i for i, e in enumerate(E))
cats = ["crate","carried_objective","deployable","static_effect","marker","base","projectile","not_spawnable"]
order = ["touch_radius","health","fuse","arming_time","lifetime","respawn_delay","blast_radius","blast_damage",
         "blast_block_damage","terrain_blast_radius","trip_range","trip_layers","ammunition","amount","light_radius","gravity"]
def fl(v): 
    s = repr(float(v)); return s + "f"
parts = []; rows = []
for (k, name, cat, ps, d) in E:
    f = [("kind", str(k)), ("name", '"%s"' % name), ("category", "EntityCategory::" + cats[cat])]
    if ps:
        parts.append("constexpr EntityModelPart parts_%d[] = {%s};" % (k, ", ".join(
            '{"%s", "%s", %s, %s, %s, %s, %s}' % (p[0], p[1], fl(p[2]), fl(p[3]), fl(p[4]), fl(p[5]), fl(p[6])) for p in ps)))
        f.append(("parts", "parts_%d" % k))
    if d.get("team_color"): f.append(("team_color", "1"))
    for key in order:
        if key in d:
            if key == "gravity": f.append(("terrain_gravity", "true"))
            elif key in ("terrain_blast_radius", "ammunition", "amount"): f.append((key, str(int(d[key]))))
            else: f.append((key, fl(d[key])))
    for a, b in (("place", "place_sound"), ("removal", "removal_sound"), ("removal_water", "removal_sound_water")):
        if a in d: f.append((b, '"%s"' % d[a]))
    rows.append("    [] {\n         EntityDefinition d;\n%s\n         return d;\n     }()," % "\n".join("         d.%s = %s;" % kv for kv in f))
print("""// Generated table: the 40 rows of the entity catalogue, kind order.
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
""")
print("\n".join(parts))
print("""
constexpr std::array<EntityDefinition, entity_catalog_size> entity_rows = {""")
print("\n".join(rows))
print("""};

// The sandbox spawn menu: crates, deployables, objectives, then effects.
constexpr std::array<std::uint8_t, 17> spawn_menu = {3, 4, 5, 6, 8, 9, 10, 30, 36, 38,
                                                     0, 1, 14, 15, 16, 25, 13};

}  // namespace

std::span<const EntityDefinition> entity_catalog() { return entity_rows; }

const EntityDefinition* find_entity_definition(std::uint8_t kind) {
    return kind < entity_rows.size() ? &entity_rows[kind] : nullptr;
}

std::vector<const EntityDefinition*> spawnable_entities() {
    std::vector<const EntityDefinition*> entries;
    entries.reserve(spawn_menu.size());
    for (std::uint8_t kind : spawn_menu) entries.push_back(&entity_rows[kind]);
    return entries;
}

bool uses_entity_terrain_gravity(const EntityDefinition& definition) {
    return definition.terrain_gravity;
}

}  // namespace quarrion::world""")
