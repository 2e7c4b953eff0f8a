// Generated table: the 18 rows of the class catalogue, class id order.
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

// In these names the digit after "row" is the selection row and the number after the underscore
// the class id: row1_0 is the second row of class 0, row0_10 the first row of class 10. The arrays
// stand at namespace scope because the catalogue only views them; an array local to a row's lambda
// would be gone once the lambda returned, and class_rows could not be constexpr.
constexpr std::uint16_t row0_0[] = {6, 7, 9, 60};
// The order inside a row carries meaning, since default_class_items takes only the first entry of
// each non-empty row. Class 0 gets 6, 17, 11 and 15 that way, and 7, 9, 60 and 66 remain
// alternatives.
constexpr std::uint16_t row1_0[] = {17};
constexpr std::uint16_t row2_0[] = {11};
constexpr std::uint16_t row3_0[] = {15, 66};
// Carried tools follow the row defaults when the caller asks for them, so class 0 then has 6, 17,
// 11, 15, 2, 5 in that order.
constexpr std::uint16_t carried_0[] = {2, 5};
// A test list repeats the class's row entries and then its carried tools, but leaves out 66 to 69,
// which stand only in fourth rows. Repeats are dropped when the items are gathered, so for class 0
// the test flag adds just 7, 9 and 60 to the row defaults and carried tools.
constexpr std::uint16_t test_0[] = {6, 7, 9, 60, 17, 11, 15, 2, 5};
// preferred_spawn_tool walks this list, not the loadout, so the order here decides. A loadout of
// 17, 60, 9 gives 9, because 9 stands before 60 here and 17 is not listed at all.
constexpr std::uint16_t preferred_0[] = {6, 7, 9, 60};
// A prefab name may stand in the lists of several classes, as "bunker" does, so a name alone does
// not identify a class.
constexpr std::string_view prefabs_0[] = {"bunker", "watchtower", "barricade", "stairs"};
constexpr std::uint16_t row0_1[] = {18, 19, 10};
constexpr std::uint16_t row1_1[] = {17, 36};
constexpr std::uint16_t row2_1[] = {20};
// With 67 as its only entry, this row makes 67 a default item of class 1. In class 0 the entry 15
// stands ahead of 66, so 66 is not a default there.
constexpr std::uint16_t row3_1[] = {67};
constexpr std::uint16_t carried_1[] = {1, 5};
constexpr std::uint16_t test_1[] = {18, 19, 10, 17, 36, 20, 1, 5};
constexpr std::uint16_t preferred_1[] = {18, 19, 10};
constexpr std::string_view prefabs_1[] = {"ladder", "ramp", "lookout"};
constexpr std::uint16_t row0_2[] = {12, 13};
constexpr std::uint16_t row1_2[] = {17};
// Not in numeric order: 21 is the default because it comes first. Sorting the row would silently
// make 11 the default instead.
constexpr std::uint16_t row2_2[] = {21, 11};
constexpr std::uint16_t row3_2[] = {66};
constexpr std::uint16_t carried_2[] = {2, 5};
constexpr std::uint16_t test_2[] = {12, 13, 17, 21, 11, 2, 5};
constexpr std::uint16_t preferred_2[] = {12, 13};
constexpr std::string_view prefabs_2[] = {"bunker", "wall"};
// The first entry, 14, is both this row's default and the first choice in preferred_3. Reordering
// one list without the other would let the default item and the preferred tool drift apart.
constexpr std::uint16_t row0_3[] = {14, 63, 8};
constexpr std::uint16_t row1_3[] = {9, 37};
constexpr std::uint16_t row2_3[] = {21, 59};
constexpr std::uint16_t carried_3[] = {3, 5};
constexpr std::uint16_t test_3[] = {14, 63, 8, 9, 37, 21, 59, 3, 5};
constexpr std::uint16_t preferred_3[] = {14, 63, 8};
constexpr std::string_view prefabs_3[] = {"tunnel", "bunker", "wall", "bridge"};
// Class 4 has this single tool in its row, test and preferred lists and no carried list, so
// default_class_items returns just 24 whatever its two flags are.
constexpr std::uint16_t row0_4[] = {24};
constexpr std::uint16_t test_4[] = {24};
constexpr std::uint16_t preferred_4[] = {24};
constexpr std::uint16_t row0_5[] = {6};
// Of the class's alternatives only 38 is not a default: the rows give 6, 37 and 31, the carried
// list 4 and 5, and the test flag then adds 38.
constexpr std::uint16_t row1_5[] = {37, 38};
constexpr std::uint16_t row2_5[] = {31};
constexpr std::uint16_t carried_5[] = {4, 5};
constexpr std::uint16_t test_5[] = {6, 37, 38, 31, 4, 5};
constexpr std::uint16_t preferred_5[] = {6};
// Classes 6 to 9 hold equal lists in separate arrays, so a change meant for all four has to reach
// each set. Every row has one entry, which leaves no alternatives: rows plus carried tools already
// give 35, 36, 33, 34, 5, and the test flag adds nothing.
constexpr std::uint16_t row0_6[] = {35};
constexpr std::uint16_t row1_6[] = {36};
constexpr std::uint16_t row2_6[] = {33};
constexpr std::uint16_t carried_6[] = {34, 5};
constexpr std::uint16_t test_6[] = {35, 36, 33, 34, 5};
constexpr std::uint16_t preferred_6[] = {35};
constexpr std::uint16_t row0_7[] = {35};
constexpr std::uint16_t row1_7[] = {36};
constexpr std::uint16_t row2_7[] = {33};
constexpr std::uint16_t carried_7[] = {34, 5};
constexpr std::uint16_t test_7[] = {35, 36, 33, 34, 5};
constexpr std::uint16_t preferred_7[] = {35};
constexpr std::uint16_t row0_8[] = {35};
constexpr std::uint16_t row1_8[] = {36};
constexpr std::uint16_t row2_8[] = {33};
constexpr std::uint16_t carried_8[] = {34, 5};
constexpr std::uint16_t test_8[] = {35, 36, 33, 34, 5};
constexpr std::uint16_t preferred_8[] = {35};
constexpr std::uint16_t row0_9[] = {35};
constexpr std::uint16_t row1_9[] = {36};
constexpr std::uint16_t row2_9[] = {33};
constexpr std::uint16_t carried_9[] = {34, 5};
constexpr std::uint16_t test_9[] = {35, 36, 33, 34, 5};
constexpr std::uint16_t preferred_9[] = {35};
// Classes 10 and 11 again have equal lists in separate arrays. They have two rows instead of
// three, and their carried list lacks the 5 that classes 6 to 9 have.
constexpr std::uint16_t row0_10[] = {40};
constexpr std::uint16_t row1_10[] = {36};
constexpr std::uint16_t carried_10[] = {34};
constexpr std::uint16_t test_10[] = {40, 36, 34};
// The preferred tool comes from the second row, not the first. A loadout of 40, 36, 34 therefore
// gives 36; only without 36 does the choice fall back to the loadout's first usable entry, here
// 40.
constexpr std::uint16_t preferred_10[] = {36};
constexpr std::uint16_t row0_11[] = {40};
constexpr std::uint16_t row1_11[] = {36};
constexpr std::uint16_t carried_11[] = {34};
constexpr std::uint16_t test_11[] = {40, 36, 34};
constexpr std::uint16_t preferred_11[] = {36};
constexpr std::uint16_t row0_12[] = {58, 29, 16};
constexpr std::uint16_t row1_12[] = {17, 52};
constexpr std::uint16_t row2_12[] = {56};
constexpr std::uint16_t row3_12[] = {68};
constexpr std::uint16_t carried_12[] = {2, 5};
constexpr std::uint16_t test_12[] = {58, 29, 16, 17, 52, 56, 2, 5};
// The first row's third entry, 16, is missing here. For a loadout of 17, 16, 56 no preference
// matches, and the fallback returns 17 simply because it comes first; 16 is chosen only if the
// loadout puts it in front.
constexpr std::uint16_t preferred_12[] = {58, 29};
constexpr std::string_view prefabs_12[] = {"bunker", "wall", "bridge", "tower"};
constexpr std::uint16_t row0_13[] = {41, 42};
constexpr std::uint16_t row1_13[] = {43};
constexpr std::uint16_t row2_13[] = {45, 47, 48};
constexpr std::uint16_t row3_13[] = {69};
constexpr std::uint16_t carried_13[] = {5};
// default_class_items does not read the placed items. These three ids reach its result only
// through test_13, which repeats them, so an id added here has to be added there as well to show
// up with the test flag.
constexpr std::uint16_t placed_13[] = {25, 26, 30};
constexpr std::uint16_t test_13[] = {41, 42, 43, 45, 47, 48, 5, 25, 26, 30};
// Only 41 is preferred although 42 shares its row. A loadout of 43, 42 thus gives 43 through the
// fallback, by loadout order.
constexpr std::uint16_t preferred_13[] = {41};
constexpr std::string_view prefabs_13[] = {"bunker", "wall", "bridge", "tower", "stairs"};
// Classes 14 and 15 have the same lists as class 4, each in arrays of its own, so the three must
// be changed together to stay alike.
constexpr std::uint16_t row0_14[] = {24};
constexpr std::uint16_t test_14[] = {24};
constexpr std::uint16_t preferred_14[] = {24};
constexpr std::uint16_t row0_15[] = {24};
constexpr std::uint16_t test_15[] = {24};
constexpr std::uint16_t preferred_15[] = {24};
// The higher number comes first here too, which makes 62 the default and the first preference, and
// 55 the alternative in both lists.
constexpr std::uint16_t row0_16[] = {62, 55};
constexpr std::uint16_t row1_16[] = {53};
constexpr std::uint16_t row2_16[] = {57, 54, 64};
constexpr std::uint16_t row3_16[] = {67};
constexpr std::uint16_t carried_16[] = {50, 5};
constexpr std::uint16_t test_16[] = {62, 55, 53, 57, 54, 64, 50, 5};
constexpr std::uint16_t preferred_16[] = {62, 55};
constexpr std::string_view prefabs_16[] = {"bunker", "barricade", "ramp"};
constexpr std::uint16_t row0_17[] = {61, 60};
constexpr std::uint16_t row1_17[] = {17};
constexpr std::uint16_t row2_17[] = {51};
constexpr std::uint16_t row3_17[] = {66};
constexpr std::uint16_t carried_17[] = {49, 5};
// The test list is not a superset of the rows. Class 17 gets 61, 17, 51 and 66 from its rows, then
// 49 and 5 as carried tools, and the test flag adds only 60; the 66 is there although this list
// lacks it.
constexpr std::uint16_t test_17[] = {61, 60, 17, 51, 49, 5};
constexpr std::uint16_t preferred_17[] = {61, 60};
constexpr std::string_view prefabs_17[] = {"bunker", "wall", "stairs"};

// Position is identity: find_class_definition indexes this array with the class id and does not
// compare the id field, so a row out of place would be returned for the wrong class. One row too
// many fails to compile, but one too few leaves a blank definition at the end that lookup still
// returns as valid. Each lambda is called on the spot, at compile time, so that fields can be set
// by name and those left out keep their defaults.
constexpr std::array<ClassDefinition, class_catalog_size> class_rows = {
    [] {
        ClassDefinition d;
        d.id = 0;
        d.name = "SOLDIER";
        d.display_name = "Soldier";
        // Each array converts to a view of its own length, which lets rows of different sizes
        // share one member. The four positions are the selection rows from first to last.
        d.rows = {row0_0, row1_0, row2_0, row3_0};
        d.carried_tools = carried_0;
        d.test_tools = test_0;
        d.preferred_tools = preferred_0;
        d.prefabs = prefabs_0;
        // The team 1 path comes first and the team 2 path second, here and in the portraits.
        // Swapping them would compile and show the wrong team's picture.
        d.card_icons = {"png/ui/in_game_menus/select_class/soldier_icon_team1.png",
                        "png/ui/in_game_menus/select_class/soldier_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/soldier_character_team1.png",
                       "png/ui/in_game_menus/select_class/soldier_character_team2.png"};
        // No row starts with more blocks than its capacity. Keep that order when changing either
        // number; nothing in the table checks it.
        d.starting_blocks = 200;
        d.block_capacity = 1000;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/soldier_upper.kv6";
        d.arm_model_lower = "kv6/arms/soldier_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 1;
        d.name = "SCOUT";
        d.display_name = "Scout";
        d.rows = {row0_1, row1_1, row2_1, row3_1};
        d.carried_tools = carried_1;
        d.test_tools = test_1;
        d.preferred_tools = preferred_1;
        d.prefabs = prefabs_1;
        d.card_icons = {"png/ui/in_game_menus/select_class/scout_icon_team1.png",
                        "png/ui/in_game_menus/select_class/scout_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/scout_character_team1.png",
                       "png/ui/in_game_menus/select_class/scout_character_team2.png"};
        d.starting_blocks = 150;
        d.block_capacity = 800;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/scout_upper.kv6";
        d.arm_model_lower = "kv6/arms/scout_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 2;
        d.name = "ROCKETEER";
        d.display_name = "Rocketeer";
        d.rows = {row0_2, row1_2, row2_2, row3_2};
        d.carried_tools = carried_2;
        d.test_tools = test_2;
        d.preferred_tools = preferred_2;
        d.prefabs = prefabs_2;
        d.card_icons = {"png/ui/in_game_menus/select_class/rocketeer_icon_team1.png",
                        "png/ui/in_game_menus/select_class/rocketeer_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/rocketeer_character_team1.png",
                       "png/ui/in_game_menus/select_class/rocketeer_character_team2.png"};
        d.starting_blocks = 200;
        d.block_capacity = 800;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/rocketeer_upper.kv6";
        d.arm_model_lower = "kv6/arms/rocketeer_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 3;
        d.name = "MINER";
        d.display_name = "Miner";
        // The empty braces keep the fourth place filled with an empty row. default_class_items
        // tests for that before calling front(), which must not be called on an empty view.
        d.rows = {row0_3, row1_3, row2_3, {}};
        d.carried_tools = carried_3;
        d.test_tools = test_3;
        d.preferred_tools = preferred_3;
        d.prefabs = prefabs_3;
        d.card_icons = {"png/ui/in_game_menus/select_class/miner_icon_team1.png",
                        "png/ui/in_game_menus/select_class/miner_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/miner_character_team1.png",
                       "png/ui/in_game_menus/select_class/miner_character_team2.png"};
        d.starting_blocks = 400;
        d.block_capacity = 2000;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/miner_upper.kv6";
        d.arm_model_lower = "kv6/arms/miner_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 4;
        d.name = "ZOMBIE";
        d.display_name = "Zombie";
        // Only the first row has an entry. The carried tools and prefabs are not assigned below
        // and keep their default values, as they do in the rows of classes 14 and 15.
        d.rows = {row0_4, {}, {}, {}};
        d.test_tools = test_4;
        d.preferred_tools = preferred_4;
        d.card_icons = {"png/ui/in_game_menus/select_class/zombie_icon_team1.png",
                        "png/ui/in_game_menus/select_class/zombie_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/zombie_character_team1.png",
                       "png/ui/in_game_menus/select_class/zombie_character_team2.png"};
        // Both numbers are zero for classes 4, 10, 11, 14 and 15, which are also the classes
        // without tool 5 in a carried list. The two facts sit in separate places, so a change to
        // one calls for a look at the other.
        d.starting_blocks = 0;
        d.block_capacity = 0;
        // The three zombie rows share their tool and arm models but not this factor: 0.75 here,
        // 1.25 for class 14 and 1.0 for class 15.
        d.health_damage_multiplier = 0.75;
        d.arm_model_upper = "kv6/arms/zombie_upper.kv6";
        d.arm_model_lower = "kv6/arms/zombie_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 5;
        d.name = "CLASSIC_SOLDIER";
        d.display_name = "Classic Soldier";
        d.rows = {row0_5, row1_5, row2_5, {}};
        d.carried_tools = carried_5;
        d.test_tools = test_5;
        d.preferred_tools = preferred_5;
        d.card_icons = {"png/ui/in_game_menus/select_class/classic_soldier_icon_team1.png",
                        "png/ui/in_game_menus/select_class/classic_soldier_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/classic_soldier_character_team1.png",
                       "png/ui/in_game_menus/select_class/classic_soldier_character_team2.png"};
        // The smallest pair in the table apart from the zero ones.
        d.starting_blocks = 25;
        d.block_capacity = 100;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/classic_soldier_upper.kv6";
        d.arm_model_lower = "kv6/arms/classic_soldier_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 6;
        d.name = "GANGSTER_1";
        d.display_name = "Gangster 1";
        d.rows = {row0_6, row1_6, row2_6, {}};
        d.carried_tools = carried_6;
        d.test_tools = test_6;
        d.preferred_tools = preferred_6;
        d.card_icons = {"png/ui/in_game_menus/select_class/gangster_1_icon_team1.png",
                        "png/ui/in_game_menus/select_class/gangster_1_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/gangster_1_character_team1.png",
                       "png/ui/in_game_menus/select_class/gangster_1_character_team2.png"};
        d.starting_blocks = 50;
        d.block_capacity = 200;
        d.health_damage_multiplier = 1.0;
        // Classes 6 to 11 name the same two arm models, unlike the icons and portraits, which have
        // a path for each class. Replacing a gangster arm model therefore changes all six.
        d.arm_model_upper = "kv6/arms/gangster_upper.kv6";
        d.arm_model_lower = "kv6/arms/gangster_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 7;
        d.name = "GANGSTER_2";
        d.display_name = "Gangster 2";
        d.rows = {row0_7, row1_7, row2_7, {}};
        d.carried_tools = carried_7;
        d.test_tools = test_7;
        d.preferred_tools = preferred_7;
        d.card_icons = {"png/ui/in_game_menus/select_class/gangster_2_icon_team1.png",
                        "png/ui/in_game_menus/select_class/gangster_2_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/gangster_2_character_team1.png",
                       "png/ui/in_game_menus/select_class/gangster_2_character_team2.png"};
        d.starting_blocks = 50;
        d.block_capacity = 200;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/gangster_upper.kv6";
        d.arm_model_lower = "kv6/arms/gangster_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 8;
        d.name = "GANGSTER_3";
        d.display_name = "Gangster 3";
        d.rows = {row0_8, row1_8, row2_8, {}};
        d.carried_tools = carried_8;
        d.test_tools = test_8;
        d.preferred_tools = preferred_8;
        d.card_icons = {"png/ui/in_game_menus/select_class/gangster_3_icon_team1.png",
                        "png/ui/in_game_menus/select_class/gangster_3_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/gangster_3_character_team1.png",
                       "png/ui/in_game_menus/select_class/gangster_3_character_team2.png"};
        d.starting_blocks = 50;
        d.block_capacity = 200;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/gangster_upper.kv6";
        d.arm_model_lower = "kv6/arms/gangster_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 9;
        d.name = "GANGSTER_4";
        d.display_name = "Gangster 4";
        d.rows = {row0_9, row1_9, row2_9, {}};
        d.carried_tools = carried_9;
        d.test_tools = test_9;
        d.preferred_tools = preferred_9;
        d.card_icons = {"png/ui/in_game_menus/select_class/gangster_4_icon_team1.png",
                        "png/ui/in_game_menus/select_class/gangster_4_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/gangster_4_character_team1.png",
                       "png/ui/in_game_menus/select_class/gangster_4_character_team2.png"};
        d.starting_blocks = 50;
        d.block_capacity = 200;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/gangster_upper.kv6";
        d.arm_model_lower = "kv6/arms/gangster_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 10;
        d.name = "GANGSTER_VIP_1";
        d.display_name = "Gangster VIP 1";
        // Two empty rows end this list, so the row defaults are just 40 and 36, and 34 follows
        // when carried tools are asked for.
        d.rows = {row0_10, row1_10, {}, {}};
        d.carried_tools = carried_10;
        d.test_tools = test_10;
        d.preferred_tools = preferred_10;
        d.card_icons = {"png/ui/in_game_menus/select_class/gangster_vip_1_icon_team1.png",
                        "png/ui/in_game_menus/select_class/gangster_vip_1_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/gangster_vip_1_character_team1.png",
                       "png/ui/in_game_menus/select_class/gangster_vip_1_character_team2.png"};
        d.starting_blocks = 0;
        d.block_capacity = 0;
        // This factor and the one of class 11 are 0.8, while classes 6 to 9 keep 1.0.
        d.health_damage_multiplier = 0.8;
        d.arm_model_upper = "kv6/arms/gangster_upper.kv6";
        d.arm_model_lower = "kv6/arms/gangster_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 11;
        d.name = "GANGSTER_VIP_2";
        d.display_name = "Gangster VIP 2";
        d.rows = {row0_11, row1_11, {}, {}};
        d.carried_tools = carried_11;
        d.test_tools = test_11;
        d.preferred_tools = preferred_11;
        d.card_icons = {"png/ui/in_game_menus/select_class/gangster_vip_2_icon_team1.png",
                        "png/ui/in_game_menus/select_class/gangster_vip_2_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/gangster_vip_2_character_team1.png",
                       "png/ui/in_game_menus/select_class/gangster_vip_2_character_team2.png"};
        d.starting_blocks = 0;
        d.block_capacity = 0;
        d.health_damage_multiplier = 0.8;
        d.arm_model_upper = "kv6/arms/gangster_upper.kv6";
        d.arm_model_lower = "kv6/arms/gangster_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 12;
        d.name = "ENGINEER";
        d.display_name = "Engineer";
        d.rows = {row0_12, row1_12, row2_12, row3_12};
        d.carried_tools = carried_12;
        d.test_tools = test_12;
        d.preferred_tools = preferred_12;
        d.prefabs = prefabs_12;
        d.card_icons = {"png/ui/in_game_menus/select_class/engineer_icon_team1.png",
                        "png/ui/in_game_menus/select_class/engineer_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/engineer_character_team1.png",
                       "png/ui/in_game_menus/select_class/engineer_character_team2.png"};
        d.starting_blocks = 2000;
        d.block_capacity = 3000;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/engineer_upper.kv6";
        d.arm_model_lower = "kv6/arms/engineer_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 13;
        d.name = "UGCBUILDER";
        d.display_name = "UGC Builder";
        d.rows = {row0_13, row1_13, row2_13, row3_13};
        d.carried_tools = carried_13;
        // The only row that sets placed items; in the others the member keeps its default.
        d.placed_items = placed_13;
        d.test_tools = test_13;
        d.preferred_tools = preferred_13;
        d.prefabs = prefabs_13;
        d.card_icons = {"png/ui/in_game_menus/select_class/ugcbuilder_icon_team1.png",
                        "png/ui/in_game_menus/select_class/ugcbuilder_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/ugcbuilder_character_team1.png",
                       "png/ui/in_game_menus/select_class/ugcbuilder_character_team2.png"};
        // The largest pair in the table, ahead of the Engineer's 2000 and 3000.
        d.starting_blocks = 5000;
        d.block_capacity = 10000;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/ugcbuilder_upper.kv6";
        d.arm_model_lower = "kv6/arms/ugcbuilder_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        // The zombie ids are not contiguous: 4, 14 and 15, with other classes between. That is why
        // is_zombie_class compares against each id rather than testing a range.
        d.id = 14;
        d.name = "FAST_ZOMBIE";
        d.display_name = "Fast Zombie";
        d.rows = {row0_14, {}, {}, {}};
        d.test_tools = test_14;
        d.preferred_tools = preferred_14;
        d.card_icons = {"png/ui/in_game_menus/select_class/fast_zombie_icon_team1.png",
                        "png/ui/in_game_menus/select_class/fast_zombie_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/fast_zombie_character_team1.png",
                       "png/ui/in_game_menus/select_class/fast_zombie_character_team2.png"};
        d.starting_blocks = 0;
        d.block_capacity = 0;
        d.health_damage_multiplier = 1.25;
        // The arm models are those of class 4, so all three zombie classes change when these files
        // do.
        d.arm_model_upper = "kv6/arms/zombie_upper.kv6";
        d.arm_model_lower = "kv6/arms/zombie_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 15;
        d.name = "JUMP_ZOMBIE";
        d.display_name = "Jump Zombie";
        d.rows = {row0_15, {}, {}, {}};
        d.test_tools = test_15;
        d.preferred_tools = preferred_15;
        d.card_icons = {"png/ui/in_game_menus/select_class/jump_zombie_icon_team1.png",
                        "png/ui/in_game_menus/select_class/jump_zombie_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/jump_zombie_character_team1.png",
                       "png/ui/in_game_menus/select_class/jump_zombie_character_team2.png"};
        d.starting_blocks = 0;
        d.block_capacity = 0;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/zombie_upper.kv6";
        d.arm_model_lower = "kv6/arms/zombie_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 16;
        d.name = "SPECIALIST";
        d.display_name = "Specialist";
        d.rows = {row0_16, row1_16, row2_16, row3_16};
        d.carried_tools = carried_16;
        d.test_tools = test_16;
        d.preferred_tools = preferred_16;
        d.prefabs = prefabs_16;
        d.card_icons = {"png/ui/in_game_menus/select_class/specialist_icon_team1.png",
                        "png/ui/in_game_menus/select_class/specialist_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/specialist_character_team1.png",
                       "png/ui/in_game_menus/select_class/specialist_character_team2.png"};
        // The same 200 and 800 as classes 2 and 17, written out in each row rather than shared.
        d.starting_blocks = 200;
        d.block_capacity = 800;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/specialist_upper.kv6";
        d.arm_model_lower = "kv6/arms/specialist_lower.kv6";
        return d;
    }(),
    [] {
        ClassDefinition d;
        d.id = 17;
        d.name = "MEDIC";
        d.display_name = "Medic";
        d.rows = {row0_17, row1_17, row2_17, row3_17};
        d.carried_tools = carried_17;
        d.test_tools = test_17;
        d.preferred_tools = preferred_17;
        d.prefabs = prefabs_17;
        d.card_icons = {"png/ui/in_game_menus/select_class/medic_icon_team1.png",
                        "png/ui/in_game_menus/select_class/medic_icon_team2.png"};
        d.portraits = {"png/ui/in_game_menus/select_class/medic_character_team1.png",
                       "png/ui/in_game_menus/select_class/medic_character_team2.png"};
        d.starting_blocks = 200;
        d.block_capacity = 800;
        d.health_damage_multiplier = 1.0;
        d.arm_model_upper = "kv6/arms/medic_upper.kv6";
        d.arm_model_lower = "kv6/arms/medic_lower.kv6";
        return d;
    }(),
};

// Indexed by class id like class_rows, so both must keep the same order. Each key is "CLASS_"
// followed by the name field of the row at that index; index 13, for instance, pairs UGCBUILDER
// with CLASS_UGCBUILDER. A missing entry would compile and leave an empty key at the end.
constexpr std::array<std::string_view, class_catalog_size> class_name_keys = {
    "CLASS_SOLDIER",     "CLASS_SCOUT",          "CLASS_ROCKETEER",
    "CLASS_MINER",       "CLASS_ZOMBIE",         "CLASS_CLASSIC_SOLDIER",
    "CLASS_GANGSTER_1",  "CLASS_GANGSTER_2",     "CLASS_GANGSTER_3",
    "CLASS_GANGSTER_4",  "CLASS_GANGSTER_VIP_1", "CLASS_GANGSTER_VIP_2",
    "CLASS_ENGINEER",    "CLASS_UGCBUILDER",     "CLASS_FAST_ZOMBIE",
    "CLASS_JUMP_ZOMBIE", "CLASS_SPECIALIST",     "CLASS_MEDIC"};

// Each entry is the name key at the same index with "_DESCRIPTION" added. The two tables are
// written out separately, so a renamed or inserted class has to be changed in both.
constexpr std::array<std::string_view, class_catalog_size> class_description_keys = {
    "CLASS_SOLDIER_DESCRIPTION",        "CLASS_SCOUT_DESCRIPTION",
    "CLASS_ROCKETEER_DESCRIPTION",      "CLASS_MINER_DESCRIPTION",
    "CLASS_ZOMBIE_DESCRIPTION",         "CLASS_CLASSIC_SOLDIER_DESCRIPTION",
    "CLASS_GANGSTER_1_DESCRIPTION",     "CLASS_GANGSTER_2_DESCRIPTION",
    "CLASS_GANGSTER_3_DESCRIPTION",     "CLASS_GANGSTER_4_DESCRIPTION",
    "CLASS_GANGSTER_VIP_1_DESCRIPTION", "CLASS_GANGSTER_VIP_2_DESCRIPTION",
    "CLASS_ENGINEER_DESCRIPTION",       "CLASS_UGCBUILDER_DESCRIPTION",
    "CLASS_FAST_ZOMBIE_DESCRIPTION",    "CLASS_JUMP_ZOMBIE_DESCRIPTION",
    "CLASS_SPECIALIST_DESCRIPTION",     "CLASS_MEDIC_DESCRIPTION"};

}  // namespace

// The span covers constant data that lives as long as the program, so pointers taken from it, such
// as those of find_class_definition, stay valid and need no owner.
std::span<const ClassDefinition> class_catalog() {
    return class_rows;
}

// The id is unsigned, so a single upper bound is enough: 17 gives CLASS_MEDIC, while 18 and above
// give an empty view instead of reading past the table.
std::string_view class_name_key(std::uint8_t class_id) {
    return class_id < class_name_keys.size() ? class_name_keys[class_id] : std::string_view{};
}

// Checked against the size of its own table: 4 gives CLASS_ZOMBIE_DESCRIPTION, and an id past the
// end an empty view, which a caller can test with empty().
std::string_view class_description_key(std::uint8_t class_id) {
    return class_id < class_description_keys.size() ? class_description_keys[class_id]
                                                    : std::string_view{};
}

}  // namespace quarrion::world
