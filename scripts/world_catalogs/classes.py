classes = [
 # id, NAME, Display, rows, carried, placed, preferred, prefabs, blocks, capacity, multiplier
 (0,"SOLDIER","Soldier",[[6,7,9,60],[17],[11],[15,66]],[2,5],[],[6,7,9,60],["bunker","watchtower","barricade","stairs"],200,1000,1.0),
 (1,"SCOUT","Scout",[[18,19,10],[17,36],[20],[67]],[1,5],[],[18,19,10],["ladder","ramp","lookout"],150,800,1.0),
 (2,"ROCKETEER","Rocketeer",[[12,13],[17],[21,11],[66]],[2,5],[],[12,13],["bunker","wall"],200,800,1.0),
 (3,"MINER","Miner",[[14,63,8],[9,37],[21,59],[]],[3,5],[],[14,63,8],["tunnel","bunker","wall","bridge"],400,2000,1.0),
 (4,"ZOMBIE","Zombie",[[24],[],[],[]],[],[],[24],[],0,0,0.75),
 (5,"CLASSIC_SOLDIER","Classic Soldier",[[6],[37,38],[31],[]],[4,5],[],[6],[],25,100,1.0),
 (6,"GANGSTER_1","Gangster 1",[[35],[36],[33],[]],[34,5],[],[35],[],50,200,1.0),
 (7,"GANGSTER_2","Gangster 2",[[35],[36],[33],[]],[34,5],[],[35],[],50,200,1.0),
 (8,"GANGSTER_3","Gangster 3",[[35],[36],[33],[]],[34,5],[],[35],[],50,200,1.0),
 (9,"GANGSTER_4","Gangster 4",[[35],[36],[33],[]],[34,5],[],[35],[],50,200,1.0),
 (10,"GANGSTER_VIP_1","Gangster VIP 1",[[40],[36],[],[]],[34],[],[36],[],0,0,0.8),
 (11,"GANGSTER_VIP_2","Gangster VIP 2",[[40],[36],[],[]],[34],[],[36],[],0,0,0.8),
 (12,"ENGINEER","Engineer",[[58,29,16],[17,52],[56],[68]],[2,5],[],[58,29],["bunker","wall","bridge","tower"],2000,3000,1.0),
 (13,"UGCBUILDER","UGC Builder",[[41,42],[43],[45,47,48],[69]],[5],[25,26,30],[41],["bunker","wall","bridge","tower","stairs"],5000,10000,1.0),
 (14,"FAST_ZOMBIE","Fast Zombie",[[24],[],[],[]],[],[],[24],[],0,0,1.25),
 (15,"JUMP_ZOMBIE","Jump Zombie",[[24],[],[],[]],[],[],[24],[],0,0,1.0),
 (16,"SPECIALIST","Specialist",[[62,55],[53],[57,54,64],[67]],[50,5],[],[62,55],["bunker","barricade","ramp"],200,800,1.0),
 (17,"MEDIC","Medic",[[61,60],[17],[51],[66]],[49,5],[],[61,60],["bunker","wall","stairs"],200,800,1.0),
]
assert len(classes) == 18
lines = []
rows_out = []
for (i, name, disp, rows, carried, placed, pref, prefabs, blocks, cap, mult) in classes:
    low = name.lower()
    def arr(n, vals):
        if not vals: return None
        lines.append("constexpr std::uint16_t %s_%d[] = {%s};" % (n, i, ", ".join(map(str, vals))))
        return "%s_%d" % (n, i)
    r = [arr("row%d" % k, rows[k]) for k in range(4)]
    c = arr("carried", carried); p = arr("placed", placed)
    test = []
    for v in [x for row in rows for x in row] + carried + placed:
        if v <= 64 and v not in test: test.append(v)
    t = arr("test", test); pr = arr("preferred", pref)
    pf = None
    if prefabs:
        lines.append("constexpr std::string_view prefabs_%d[] = {%s};" % (i, ", ".join('"%s"' % x for x in prefabs)))
        pf = "prefabs_%d" % i
    f = [("id", str(i)), ("name", '"%s"' % name), ("display_name", '"%s"' % disp),
         ("rows", "{%s}" % ", ".join(x if x else "{}" for x in r))]
    if c: f.append(("carried_tools", c))
    if p: f.append(("placed_items", p))
    if t: f.append(("test_tools", t))
    if pr: f.append(("preferred_tools", pr))
    if pf: f.append(("prefabs", pf))
    base = "png/ui/in_game_menus/select_class/" + low
    f.append(("card_icons", '{"%s_icon_team1.png", "%s_icon_team2.png"}' % (base, base)))
    f.append(("portraits", '{"%s_character_team1.png", "%s_character_team2.png"}' % (base, base)))
    f += [("starting_blocks", str(blocks)), ("block_capacity", str(cap)), ("health_damage_multiplier", repr(float(mult)))]
    arms = "zombie" if i in (4, 14, 15) else ("gangster" if 6 <= i <= 11 else low)
    f += [("arm_model_upper", '"kv6/arms/%s_upper.kv6"' % arms), ("arm_model_lower", '"kv6/arms/%s_lower.kv6"' % arms)]
    rows_out.append("    [] {\n         ClassDefinition d;\n%s\n         return d;\n     }()," % "\n".join("         d.%s = %s;" % kv for kv in f))
print("""// Generated table: the 18 rows of the class catalogue, class id order.
// Made by scripts/world_catalogs/generate.sh: edit the row lists there.
// The row at index i has id i.
//
// The display names and the block numbers of Soldier (200 / 1000), Engineer
// (2000 / 3000) and Classic Soldier (25 / 100) are fixed by the game's menus.
// Values chosen for play balance and kept consistent with the weapon catalogue:
//   - every selection row, carried tool, placed item and preferred tool list
//     (the test tools are every catalogue tool a class can carry);
//   - the class's own prefab names and every other block number;
//   - the health damage multipliers and the first-person arm model paths.
// Icons follow "png/ui/in_game_menus/select_class/<lower-case name>_icon_teamN.png"
// and portraits "..._character_teamN.png".
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "world/gameplay/class_catalog.h"

namespace quarrion::world {
namespace {
""")
print("\n".join(lines))
print("""
constexpr std::array<ClassDefinition, class_catalog_size> class_rows = {""")
print("\n".join(rows_out))
print("""};

constexpr std::array<std::string_view, class_catalog_size> class_name_keys = {
""" + ",\n".join('    "CLASS_%s"' % c[1] for c in classes) + """};

constexpr std::array<std::string_view, class_catalog_size> class_description_keys = {
""" + ",\n".join('    "CLASS_%s_DESCRIPTION"' % c[1] for c in classes) + """};

}  // namespace

std::span<const ClassDefinition> class_catalog() { return class_rows; }

std::string_view class_name_key(std::uint8_t class_id) {
    return class_id < class_name_keys.size() ? class_name_keys[class_id] : std::string_view{};
}

std::string_view class_description_key(std::uint8_t class_id) {
    return class_id < class_description_keys.size() ? class_description_keys[class_id] : std::string_view{};
}

}  // namespace quarrion::world""")
