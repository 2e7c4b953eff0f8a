// Generated table: the 65 rows of the weapon and tool catalogue, tool id order.
// Made by scripts/world_catalogs/generate.sh: edit the row lists there.
// The row at index i has id i.
//
// Values that no other code or data fixes were chosen for play balance and are
// kept consistent with the class loadouts and the entity catalogue:
//   - ranges, spreads, bloom, recoil, clip and reserve sizes and reload times of
//     every firearm except the pistol (17), the minigun's and machine gun's use
//     intervals and the spade, super spade, zombie hand and machete damage;
//   - every tool class name, toolbar group, tracer and projectile model path;
//   - launcher speeds, grenade and deployable counts, fuses and blast radii
//     (deployable blasts match their entity rows);
//   - crosshair modes and every named constant except
//     MINIGUN_SHOOT_SOUND_LENGTH and MG_DEPLOYED_SHOOT_INTERVAL;
//   - the view-model scale overrides and the tint flags.
// Icons follow "png/ui/weapons/<lower-case name>.png"; NULL, FAKE_PISTOL,
// SHRAPNEL and ZOMBIE_PREFAB have none.
#include <array>
#include <span>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

// Each list from here to constants_64 holds the named constants of one tool, and the number in its
// name is the id of the row that takes it. Ids 16, 20, 21, 25, 26, 30, 39, 40, 51, 56 and 59 have
// no list, so the numbering skips them and their rows leave constants unset. A CROSSHAIR_MODE
// entry repeats the crosshair_mode of its row, here 3.0 against 3, so change both together. The
// arrays have static storage, so a row may refer to one for the whole run of the program.
constexpr RetailWeaponConstant constants_0[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                {"SPRINT_USE", 1.0, true}};
// SPRINT_USE stands in the lists of exactly those rows that set melee: 0 to 4, 24, 34, 44, 45, 49,
// 50 and 52. It is a switch stored as the number 1.0, since the value column holds plain numbers.
// A new melee row needs a list with this entry to behave like its neighbours.
constexpr RetailWeaponConstant constants_1[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_2[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_3[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_4[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                {"SPRINT_USE", 1.0, true}};
// A single entry is still declared as an array, so the row takes it in the same way as the longer
// lists.
constexpr RetailWeaponConstant constants_5[] = {{"CROSSHAIR_MODE", 3.0, true}};
// Mode 4 goes with the rows that have a reserve of ammunition, that is the firearms and launchers.
// The two sniper rows, 18 and 19, are the exceptions and use mode 2.
constexpr RetailWeaponConstant constants_6[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_7[] = {{"CROSSHAIR_MODE", 4.0, true}};
// The spin times are separate from the firing rate: the row has its own use_interval of 0.3, while
// these entries give 1.0 for spinning up and 1.5 for spinning down. The sound length of 0.1 is a
// third of that use_interval, so neither number can be derived from the other.
constexpr RetailWeaponConstant constants_8[] = {{"CROSSHAIR_MODE", 4.0, true},
                                                {"MINIGUN_SHOOT_SOUND_LENGTH", 0.1, true},
                                                {"MINIGUN_SPIN_UP_TIME", 1.0, true},
                                                {"MINIGUN_SPIN_DOWN_TIME", 1.5, true}};
constexpr RetailWeaponConstant constants_9[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_10[] = {{"CROSSHAIR_MODE", 4.0, true}};
// Mode 0 is shared by the six thrown items, ids 11, 31, 32, 33, 54 and 57. It is written out as an
// entry, so a lookup by name can tell mode 0 from a tool that has no mode entry.
constexpr RetailWeaponConstant constants_11[] = {{"CROSSHAIR_MODE", 0.0, true}};
constexpr RetailWeaponConstant constants_12[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_13[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_14[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_15[] = {{"CROSSHAIR_MODE", 4.0, true},
                                                 {"MG_DEPLOYED_SHOOT_INTERVAL", 0.1, true},
                                                 {"MG_UNDEPLOYED_ACCURACY", 0.08, true}};
constexpr RetailWeaponConstant constants_17[] = {{"CROSSHAIR_MODE", 4.0, true}};
// Mode 2 belongs to the two sniper rows alone, which also set has_sight_crosshair instead of
// dynamic_crosshair.
constexpr RetailWeaponConstant constants_18[] = {{"CROSSHAIR_MODE", 2.0, true}};
constexpr RetailWeaponConstant constants_19[] = {{"CROSSHAIR_MODE", 2.0, true}};
constexpr RetailWeaponConstant constants_22[] = {{"CROSSHAIR_MODE", 3.0, true}};
constexpr RetailWeaponConstant constants_23[] = {{"CROSSHAIR_MODE", 3.0, true}};
constexpr RetailWeaponConstant constants_24[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_27[] = {{"CROSSHAIR_MODE", 3.0, true}};
constexpr RetailWeaponConstant constants_28[] = {{"CROSSHAIR_MODE", 3.0, true}};
constexpr RetailWeaponConstant constants_29[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_31[] = {{"CROSSHAIR_MODE", 0.0, true}};
constexpr RetailWeaponConstant constants_32[] = {{"CROSSHAIR_MODE", 0.0, true}};
// THROW_CHARGE_TIME is given only to ids 33 and 54, the two rows of category 14. The thrown items
// of category 13 have no such entry, so code shared by both groups must cope with the name not
// being found.
constexpr RetailWeaponConstant constants_33[] = {{"CROSSHAIR_MODE", 0.0, true},
                                                 {"THROW_CHARGE_TIME", 1.0, true}};
constexpr RetailWeaponConstant constants_34[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_35[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_36[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_37[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_38[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_41[] = {{"CROSSHAIR_MODE", 3.0, true}};
constexpr RetailWeaponConstant constants_42[] = {{"CROSSHAIR_MODE", 3.0, true}};
// PAINT_RADIUS is found in this list only, so a reader of it has no other row to fall back on.
constexpr RetailWeaponConstant constants_43[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"PAINT_RADIUS", 1.0, true}};
// Lists 44 to 48 hold the same entries as lists 0, 3, 13, 14 and 29, whose tools the UGC rows
// follow. Each id keeps its own copy, so a change to a base tool does not reach its UGC
// counterpart until it is made here too.
constexpr RetailWeaponConstant constants_44[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_45[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_46[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_47[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_48[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_49[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_50[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_52[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"SPRINT_USE", 1.0, true}};
constexpr RetailWeaponConstant constants_53[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_54[] = {{"CROSSHAIR_MODE", 0.0, true},
                                                 {"THROW_CHARGE_TIME", 1.0, true}};
constexpr RetailWeaponConstant constants_55[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_57[] = {{"CROSSHAIR_MODE", 0.0, true}};
constexpr RetailWeaponConstant constants_58[] = {{"CROSSHAIR_MODE", 4.0, true}};
// BURST_SHOTS is a count kept as 3.0 because the value column is a floating number, so a user of
// it has to convert. The row's clip of 30 splits into ten full bursts of 3; a clip that is not a
// multiple of 3 would leave a short last burst. BURST_PAUSE, at 0.35, is nearly four times the
// row's use_interval of 0.09.
constexpr RetailWeaponConstant constants_60[] = {
    {"CROSSHAIR_MODE", 4.0, true}, {"BURST_SHOTS", 3.0, true}, {"BURST_PAUSE", 0.35, true}};
constexpr RetailWeaponConstant constants_61[] = {{"CROSSHAIR_MODE", 4.0, true}};
constexpr RetailWeaponConstant constants_62[] = {{"CROSSHAIR_MODE", 4.0, true}};
// The two times are separate entries that happen to be equal, and both also equal the row's
// use_interval of 0.5. Changing one of the three does not change the others.
constexpr RetailWeaponConstant constants_63[] = {{"CROSSHAIR_MODE", 3.0, true},
                                                 {"BLOCK_SUCKER_STAGE_TIME", 0.5, true},
                                                 {"BLOCK_SUCKER_SPIN_UP_TIME", 0.5, true}};
// The one list without a CROSSHAIR_MODE entry, matching row 64, which leaves crosshair_mode at its
// default. Constants must therefore be found by name: code that took the first entry as the mode
// would read 30.0 here.
constexpr RetailWeaponConstant constants_64[] = {{"DISGUISE_DURATION", 30.0, true}};

// Each element is a lambda that is called on the spot: it starts from a default WeaponDefinition,
// sets only the fields that matter for its tool and returns the result by value. Because the array
// is constexpr, all of this runs at compile time and nothing has to be initialised at start-up. It
// also means that a field left out of a row must have a default in WeaponDefinition, since a
// constexpr object cannot hold an uninitialised value. The position of a lambda in the list
// decides its index.
constexpr std::array<WeaponDefinition, weapon_catalog_size> weapon_rows = {
    [] {
        WeaponDefinition d;
        // The id is written by hand beside the position it must equal; the static_assert after the
        // table checks the size and not the ids. Inserting or removing a row in the middle would
        // shift every later row away from its id and from its entry in weapon_description_keys.
        d.id = 0;
        d.name = "PICKAXE";
        d.class_name = "PickaxeTool";
        // Category 1, toolbar 0, a range of 4.0 and melee = true always come together: the twelve
        // melee rows share all four and no other row has any of them.
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.6;
        // Block damage is per use, so it has to be judged with use_interval. Here 2.0 every 0.6
        // gives about 3.3 per unit of time, which the zombie hand and the crowbar share.
        d.block_damage = 2.0;
        d.hud_icon = "png/ui/weapons/pickaxe.png";
        // In each row that has an icon, the first two of the five image slots repeat hud_icon and
        // the last three stay empty. A renamed icon therefore needs three edits in its row.
        d.ui_images = {"png/ui/weapons/pickaxe.png", "png/ui/weapons/pickaxe.png", "", "", ""};
        // Cue sounds are found by position, so the empty strings are place holders and must not be
        // dropped. Counting from 0, the melee rows fill slot 3 with the swing, slot 4 with the hit
        // on the ground and slot 5 with the other hit sound. Removing one empty string would move
        // every later name into the wrong slot.
        d.cue_sounds = {"", "", "", "woosh", "hitground_pickaxe", "whack_pickaxe", "", "", "",
                        "", "", "", ""};
        // The row takes the list declared above for the same id. A wrong number here would still
        // compile, because the lists have the same element type, and would silently give the tool
        // another tool's constants.
        d.constants = constants_0;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 1;
        d.name = "KNIFE";
        d.class_name = "KnifeTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.4;
        // Half the pickaxe's damage but a shorter interval: 1.0 every 0.4 gives 2.5 per unit of
        // time against about 3.3 for the pickaxe.
        d.block_damage = 1.0;
        d.hud_icon = "png/ui/weapons/knife.png";
        d.ui_images = {"png/ui/weapons/knife.png", "png/ui/weapons/knife.png", "", "", ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground_knife_damage", "whack_knife", "", "", "",
                        "", "", "", ""};
        d.constants = constants_1;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 2;
        d.name = "SPADE";
        d.class_name = "SpadeTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.8;
        // The spade digs faster than the pickaxe although it swings more slowly: 5.0 every 0.8
        // gives 6.25 per unit of time against about 3.3.
        d.block_damage = 5.0;
        d.hud_icon = "png/ui/weapons/spade.png";
        d.ui_images = {"png/ui/weapons/spade.png", "png/ui/weapons/spade.png", "", "", ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground", "whack", "", "", "", "", "", "", ""};
        d.constants = constants_2;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 3;
        d.name = "SUPERSPADE";
        d.class_name = "SuperSpadeTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.8;
        // One and a half times the spade's 5.0 at the same interval of 0.8, so the rate rises from
        // 6.25 to about 9.4. The UGC version in row 45 repeats the value and has to be changed
        // with it if the two are to stay equal.
        d.block_damage = 7.5;
        d.hud_icon = "png/ui/weapons/superspade.png";
        d.ui_images = {"png/ui/weapons/superspade.png", "png/ui/weapons/superspade.png", "", "",
                       ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground_super", "whack", "", "", "",
                        "", "", "", ""};
        d.constants = constants_3;
        return d;
    }(),
    [] {
        // Range, interval, damage and cue sounds equal those of the spade in row 2. Only the id,
        // the names, the icon and the constants list differ, and nothing links the two rows, so a
        // balance change to one leaves the other as it was.
        WeaponDefinition d;
        d.id = 4;
        d.name = "CLASSIC_SPADE";
        d.class_name = "ClassicSpadeTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.8;
        d.block_damage = 5.0;
        d.hud_icon = "png/ui/weapons/classic_spade.png";
        d.ui_images = {"png/ui/weapons/classic_spade.png", "png/ui/weapons/classic_spade.png", "",
                       "", ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground", "whack", "", "", "", "", "", "", ""};
        d.constants = constants_4;
        return d;
    }(),
    [] {
        // Placing tools such as this one set no range, damage, ammunition or sounds, and those
        // fields keep the defaults of WeaponDefinition. The absence of uses_ammunition means that
        // any limit on the number of blocks is not expressed in this row.
        WeaponDefinition d;
        d.id = 5;
        d.name = "BLOCK";
        d.class_name = "BlockTool";
        d.category = 9;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/block.png";
        d.ui_images = {"png/ui/weapons/block.png", "png/ui/weapons/block.png", "", "", ""};
        d.constants = constants_5;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 6;
        d.name = "RIFLE";
        d.class_name = "RifleWeapon";
        d.category = 2;
        d.toolbar = 1;
        d.range = 600.0;
        // In every firearm row accuracy and hitscan_spread carry the same number. They are two
        // fields with no link between them, so both must be edited when the spread of a gun
        // changes.
        d.accuracy = 0.012;
        d.hitscan_spread = 0.012;
        // The zoomed value is a third of the normal 0.012, so zooming narrows the shot. Only rows
        // 6, 18, 19 and 60 set the zoomed fields; other guns leave both at their defaults.
        d.zoomed_accuracy = 0.004;
        d.zoomed_look_factor = 0.6;
        // Upward recoil is negative in each row that sets it, so a stronger kick is a smaller
        // number: -4.0 for the sniper against -0.2 for the minigun. A positive value would push
        // the other way.
        d.recoil_up = -1.5;
        d.recoil_side = 0.002;
        d.uses_ammunition = true;
        // The reserve is a count of rounds beyond the clip and is a whole multiple of the clip
        // size in each row that has one, here 50 against 10, or five full reloads. Keeping that
        // relation avoids a short last clip. Rows with a reserve also set shows_reserve and a
        // reload_time.
        d.clip_size = 10;
        d.reserve = 50;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.5;
        d.reload_time = 2.5;
        d.block_damage = 4.0;
        // The firearm rows set tracer and tracer_model as a pair. Projectile tools set neither and
        // name a projectile_model instead.
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/rifle.png";
        d.ui_images = {"png/ui/weapons/rifle.png", "png/ui/weapons/rifle.png", "", "", ""};
        d.shoot_sound = {"classic_semishoot", -0.8, 0.8};
        d.reload_sound = {"classic_semi_reload", 0.0, 0.0};
        // Slot 6 holds the sound for an empty weapon. Tools that can run out, from guns to placed
        // items, mostly name it here, while the thrown items leave it blank.
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_6;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 7;
        d.name = "SMG";
        d.class_name = "SmgWeapon";
        d.category = 3;
        d.toolbar = 1;
        d.range = 400.0;
        d.accuracy = 0.025;
        d.hitscan_spread = 0.025;
        // The spread moves between these two limits as bloom goes from bloom_min to bloom_max. The
        // fixed accuracy of 0.025 lies between them, so the first shot can be tighter than the
        // fixed value and sustained fire looser. has_bloom marks the row as using these fields,
        // and only rows 7, 60 and 61 set it.
        d.spread_min_bloom = 0.02;
        d.spread_max_bloom = 0.05;
        d.bloom_min = 0.0;
        d.bloom_max = 1.0;
        // Growth and decay have to be balanced against use_interval. If decay also runs while
        // firing, a shot adds 0.1 and the 0.1 until the next one takes away 0.06, so bloom gains
        // 0.04 a shot and reaches 1.0 after about 25 of the 30 rounds. A decay of 1.0 or more per
        // second would cancel the growth entirely.
        d.bloom_per_shot = 0.1;
        d.bloom_decay_per_second = 0.6;
        d.has_bloom = true;
        d.recoil_up = -0.4;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 30;
        d.reserve = 120;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.1;
        d.reload_time = 2.2;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/smg.png";
        d.ui_images = {"png/ui/weapons/smg.png", "png/ui/weapons/smg.png", "", "", ""};
        // No shoot_sound is set, as in the other rows of category 3: the firing noise comes from
        // the loop and tail named in cue slots 0 and 1. Blanking those slots would leave the gun
        // without any firing sound in its row.
        d.reload_sound = {"smgreload", 0.0, 0.0};
        d.cue_sounds = {
            "smg_fire_loop", "smg_fire_tail", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_7;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 8;
        d.name = "MINIGUN";
        d.class_name = "MinigunWeapon";
        d.category = 5;
        d.toolbar = 1;
        d.range = 400.0;
        d.accuracy = 0.03;
        d.hitscan_spread = 0.03;
        d.recoil_up = -0.2;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 100;
        d.reserve = 200;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        // This interval stands beside the spin times and the sound length in constants_8, and all
        // four are independent numbers. With a clip of 100 the reserve of 200 allows two full
        // reloads, the fewest of the bullet-firing guns together with row 61.
        d.use_interval = 0.3;
        d.reload_time = 4.0;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        // The flag and the scale belong together, since the flag tells a row with an override from
        // one that keeps the default. Only this row and row 61 set them, both to 0.9.
        d.has_view_model_scale = true;
        d.view_model_scale = 0.9;
        d.hud_icon = "png/ui/weapons/minigun.png";
        d.ui_images = {"png/ui/weapons/minigun.png", "png/ui/weapons/minigun.png", "", "", ""};
        // Both kinds of firing sound are present here: a single shot, and the loop and tail in cue
        // slots 0 and 1. Slot 2 is filled in this row only, with a further loop.
        d.shoot_sound = {"minigun_fire_single", 0.0, 0.0};
        d.reload_sound = {"minigunreload", 0.0, 0.0};
        d.cue_sounds = {"minigun_fire_loop",
                        "minigun_fire_tail",
                        "minigun_loop",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_8;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 9;
        d.name = "SHOTGUN";
        d.class_name = "ShotgunWeapon";
        d.category = 6;
        d.toolbar = 1;
        d.range = 150.0;
        // One use fires ten pellets and spends one round of the clip size of 6, if a round counts
        // as a shot, so a full clip is 60 pellets. Spread and damage must be judged with this
        // count: if block_damage applies to each pellet, its 1.0 can add up to 10 for a shot that
        // lands whole.
        d.pellets = 10;
        d.accuracy = 0.06;
        d.hitscan_spread = 0.06;
        d.recoil_up = -3.0;
        d.recoil_side = 0.002;
        d.uses_ammunition = true;
        d.clip_size = 6;
        d.reserve = 30;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 2.5;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/shotgun.png";
        d.ui_images = {"png/ui/weapons/shotgun.png", "png/ui/weapons/shotgun.png", "", "", ""};
        d.shoot_sound = {"shotgunshoot", -0.8, 0.8};
        d.reload_sound = {"shotgunreload", 0.0, 0.0};
        // A second sound for the end of the reload, used by rows whose reload has a separate
        // closing noise. It is set apart from reload_sound, so a row may have the first without
        // this one, as the rifle does.
        d.reload_done_sound = {"cock", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_9;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 10;
        d.name = "SHOTGUN2";
        d.class_name = "DoubleShotgunWeapon";
        d.category = 6;
        d.toolbar = 1;
        d.range = 150.0;
        d.pellets = 10;
        d.accuracy = 0.07;
        d.hitscan_spread = 0.07;
        d.recoil_up = -3.5;
        d.recoil_side = 0.002;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.reserve = 24;
        // The only row with a second clip size. The flag must be set for the size of 1 to have a
        // meaning, since the number alone cannot show whether a row has an alternative. The normal
        // clip of 2 is the smallest of the firearms, and the reserve of 24 refills it twelve
        // times.
        d.has_alternative_clip = true;
        d.alternative_clip_size = 1;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        // The interval of 0.3 is short because the clip holds only two rounds: both can be fired
        // quickly, and the reload_time of 2.0 then sets the real rate. The single shotgun works
        // the other way round, with 1.0 between shots and six rounds.
        d.use_interval = 0.3;
        d.reload_time = 2.0;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/shotgun2.png";
        d.ui_images = {"png/ui/weapons/shotgun2.png", "png/ui/weapons/shotgun2.png", "", "", ""};
        d.shoot_sound = {"shotgun_double_fire01", -0.8, 0.8};
        d.reload_sound = {"shotgunreload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_10;
        return d;
    }(),
    [] {
        // Thrown items count their stock in clip_size alone. They set no reserve, shows_reserve or
        // reload_time, so the 3 here is all the row provides. Each projectile row also sets
        // oriented_item and names a projectile_model.
        WeaponDefinition d;
        d.id = 11;
        d.name = "GRENADE";
        d.class_name = "GrenadeTool";
        d.category = 13;
        d.toolbar = 2;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 3;
        d.crosshair_mode = 0;
        d.use_interval = 0.5;
        d.blast_radius = 4.0;
        // The fuse is counted separately from the blast radius, and no projectile_speed is given
        // for thrown items. Rows without a fuse, such as the molotov, leave it at its default, so
        // a reader of this field must not expect every explosive to set it.
        d.fuse = 3.0;
        d.hud_icon = "png/ui/weapons/grenade.png";
        d.projectile_model = "kv6/grenade.kv6";
        d.ui_images = {"png/ui/weapons/grenade.png", "png/ui/weapons/grenade.png", "", "", ""};
        // Slots 7 and 8 belong to the throw: first the pin, then the release. They replace the
        // swing and hit slots of the melee tools, which stay blank here.
        d.cue_sounds = {"", "", "", "", "", "", "", "pin", "woosh", "", "", "", ""};
        d.constants = constants_11;
        return d;
    }(),
    [] {
        // Rows of category 15 are launchers: they combine the projectile fields of the thrown
        // items with the clip, reserve and reload of the guns. They set projectile_speed, which no
        // other category does, and leave range, accuracy and recoil at their defaults.
        WeaponDefinition d;
        d.id = 12;
        d.name = "RPG";
        d.class_name = "RocketLauncherWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.reserve = 4;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 3.0;
        d.blast_radius = 4.0;
        // The fastest projectile in the table. The others run from 50.0 for RPG2 down to 25.0 for
        // the mine launcher.
        d.projectile_speed = 60.0;
        d.hud_icon = "png/ui/weapons/rpg.png";
        d.projectile_model = "kv6/rocket.kv6";
        d.ui_images = {"png/ui/weapons/rpg.png", "png/ui/weapons/rpg.png", "", "", ""};
        d.shoot_sound = {"rocketshoot", -0.8, 0.8};
        d.reload_sound = {"rocketreload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        // Slot 10 carries a sound that lasts, for launchers usually that of the projectile in
        // flight. It is separate from shoot_sound, which covers the launch.
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "rocket_projectile", "", ""};
        d.constants = constants_12;
        return d;
    }(),
    [] {
        // Clip, reserve, interval, reload and blast radius equal those of the RPG in row 12. What
        // differs is the slower projectile, 50.0 against 60.0, its model and the sounds, and there
        // is no reload_done_sound.
        WeaponDefinition d;
        d.id = 13;
        d.name = "RPG2";
        d.class_name = "TripRocketLauncherWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.reserve = 4;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 3.0;
        d.blast_radius = 4.0;
        d.projectile_speed = 50.0;
        d.hud_icon = "png/ui/weapons/rpg2.png";
        d.projectile_model = "kv6/rocket2.kv6";
        d.ui_images = {"png/ui/weapons/rpg2.png", "png/ui/weapons/rpg2.png", "", "", ""};
        d.shoot_sound = {"rocket_trip_shoot", -0.8, 0.8};
        d.reload_sound = {"rocket_trip_reload", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "rocket_trip_projectile",
                        "", ""};
        d.constants = constants_13;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 14;
        d.name = "DRILLGUN";
        d.class_name = "DrillGunWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.reserve = 6;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 2.5;
        // Among the launchers only the two drill rows set block_damage as well as a blast radius.
        // The blast of 2.0 is the smallest in the table, so the two numbers have to be tuned as a
        // pair.
        d.block_damage = 3.0;
        d.blast_radius = 2.0;
        d.projectile_speed = 40.0;
        d.hud_icon = "png/ui/weapons/drillgun.png";
        d.projectile_model = "kv6/drill.kv6";
        d.ui_images = {"png/ui/weapons/drillgun.png", "png/ui/weapons/drillgun.png", "", "", ""};
        d.shoot_sound = {"drillshoot", -0.8, 0.8};
        d.reload_sound = {"drillreload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        // Slot 10 is the drill in flight and slot 12 a further sound for the drilling. The blanks
        // between them keep both in place, so the length of the list must not change.
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "drill_projectile",
                        "",
                        "drill_drilling_exp"};
        d.constants = constants_14;
        return d;
    }(),
    [] {
        // The only row of category 8. Its normal values describe one state of the gun, and
        // constants_15 holds the replacements for the other, so neither place gives the full
        // picture on its own.
        WeaponDefinition d;
        d.id = 15;
        d.name = "MG";
        d.class_name = "MachineGunWeapon";
        d.category = 8;
        d.toolbar = 1;
        d.range = 500.0;
        d.accuracy = 0.02;
        d.hitscan_spread = 0.02;
        d.recoil_up = -0.6;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 60;
        d.reserve = 240;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        // Read this with MG_DEPLOYED_SHOOT_INTERVAL: at 0.5 a clip of 60 takes 29.5 from first to
        // last shot, at the deployed 0.1 only 5.9.
        d.use_interval = 0.5;
        d.reload_time = 4.0;
        d.block_damage = 2.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/mg.png";
        d.ui_images = {"png/ui/weapons/mg.png", "png/ui/weapons/mg.png", "", "", ""};
        d.shoot_sound = {"semishoot", -0.8, 0.8};
        d.reload_sound = {"smgreload", 0.0, 0.0};
        // The loop and tail names are those of the SMG in row 7, and the reload sound is shared
        // with it too. Renaming one of these sounds means editing both rows, while shoot_sound is
        // set here and not there.
        d.cue_sounds = {
            "smg_fire_loop", "smg_fire_tail", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_15;
        return d;
    }(),
    [] {
        // A placed item rather than a weapon held in the hand, which is why it has a clip of 1 but
        // no reserve, reload or projectile fields. The blast radius belongs to what it places, so
        // the entity data has to carry the same 4.0.
        WeaponDefinition d;
        d.id = 16;
        d.name = "ROCKET_TURRET";
        d.class_name = "RocketTurretTool";
        d.category = 16;
        d.toolbar = 2;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.use_interval = 0.5;
        d.blast_radius = 4.0;
        // Only the two placed stations, here and in row 56, set this flag.
        d.tinted = true;
        d.hud_icon = "png/ui/weapons/rocket_turret.png";
        d.ui_images = {"png/ui/weapons/rocket_turret.png", "png/ui/weapons/rocket_turret.png", "",
                       "", ""};
        // Slots 9, 10 and 11 form a start, loop and stop sequence, and slot 12 is a single event,
        // here the lock-on. Row 63 uses the four slots in the same pattern, so their order matters
        // to both.
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "turret_aim_start",
                        "turret_aiming_lp",
                        "turret_aim_stop",
                        "turret_lockon"};
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 17;
        d.name = "PISTOL";
        d.class_name = "PistolWeapon";
        d.category = 2;
        d.toolbar = 1;
        d.range = 550.0;
        d.accuracy = 0.02;
        d.hitscan_spread = 0.02;
        d.recoil_up = -1.0;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 6;
        d.reserve = 30;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.4;
        // The shortest reload of all the rows that have one, and a value tied to other data rather
        // than chosen for balance. The clip of 6 and the reserve of 30 give five reloads.
        d.reload_time = 0.6;
        d.block_damage = 3.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/pistol.png";
        d.ui_images = {"png/ui/weapons/pistol.png", "png/ui/weapons/pistol.png", "", "", ""};
        d.shoot_sound = {"pistolshoot", -0.8, 0.8};
        d.reload_sound = {"pistolreload", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_17;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 18;
        d.name = "SNIPER";
        d.class_name = "SniperWeapon";
        d.category = 2;
        d.toolbar = 1;
        d.range = 800.0;
        d.accuracy = 0.05;
        // Without the scope the sniper is wide: 0.05 is more than four times the rifle's 0.012.
        // The scoped and zoomed values just below drop to 0.0, so the gun depends on its scope for
        // accuracy. The two fields are separate and must be kept equal by hand.
        d.hitscan_spread = 0.05;
        d.scoped_spread = 0.0;
        d.zoomed_accuracy = 0.0;
        // The lowest look factor in the table, against 0.3 for SNIPER2 and 0.6 for the two rifles.
        d.zoomed_look_factor = 0.25;
        d.recoil_up = -4.0;
        d.recoil_side = 0.0;
        d.uses_ammunition = true;
        d.clip_size = 5;
        d.reserve = 25;
        d.shows_reserve = true;
        // The sniper rows use a sight crosshair with its own kind number and leave
        // dynamic_crosshair unset, unlike the other firearms. The flag and the kind go together:
        // kind 1 is used here and kind 2 in row 19.
        d.has_sight_crosshair = true;
        d.sight_crosshair_kind = 1;
        d.crosshair_mode = 2;
        d.use_interval = 1.2;
        d.reload_time = 3.0;
        d.block_damage = 5.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/sniper.png";
        d.ui_images = {"png/ui/weapons/sniper.png", "png/ui/weapons/sniper.png", "", "", ""};
        d.shoot_sound = {"semishoot", -0.8, 0.8};
        d.reload_sound = {"semireload", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_18;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 19;
        d.name = "SNIPER2";
        d.class_name = "LightSniperWeapon";
        d.category = 2;
        d.toolbar = 1;
        d.range = 700.0;
        d.accuracy = 0.04;
        d.hitscan_spread = 0.04;
        // Unlike the sniper in row 18, a little spread of 0.002 remains when scoped, a twentieth
        // of the normal 0.04. In exchange the interval is 0.8 instead of 1.2, and the clip holds 8
        // rounds instead of 5.
        d.scoped_spread = 0.002;
        d.zoomed_accuracy = 0.002;
        d.zoomed_look_factor = 0.3;
        d.recoil_up = -2.5;
        d.recoil_side = 0.0;
        d.uses_ammunition = true;
        d.clip_size = 8;
        d.reserve = 32;
        d.shows_reserve = true;
        d.has_sight_crosshair = true;
        d.sight_crosshair_kind = 2;
        d.crosshair_mode = 2;
        d.use_interval = 0.8;
        d.reload_time = 2.5;
        d.block_damage = 3.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/sniper2.png";
        d.ui_images = {"png/ui/weapons/sniper2.png", "png/ui/weapons/sniper2.png", "", "", ""};
        d.shoot_sound = {"semi_weak_shoot", -0.8, 0.8};
        d.reload_sound = {"semi_weak_reload", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_19;
        return d;
    }(),
    [] {
        // Placed items like this one set oriented_item but not projectile, so they are turned to a
        // direction without being launched. No fuse is given, in contrast to the dynamite in the
        // next row.
        WeaponDefinition d;
        d.id = 20;
        d.name = "LANDMINE";
        d.class_name = "LandmineTool";
        d.category = 16;
        d.toolbar = 2;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.use_interval = 0.5;
        d.blast_radius = 3.0;
        d.hud_icon = "png/ui/weapons/landmine.png";
        d.ui_images = {"png/ui/weapons/landmine.png", "png/ui/weapons/landmine.png", "", "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 21;
        d.name = "DYNAMITE";
        d.class_name = "DynamiteTool";
        d.category = 16;
        d.toolbar = 2;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.use_interval = 0.5;
        d.blast_radius = 4.0;
        // The longest fuse in the table and the only one on a placed item; the thrown and launched
        // ones lie between 2.5 and 3.0.
        d.fuse = 5.0;
        d.hud_icon = "png/ui/weapons/dynamite.png";
        d.ui_images = {"png/ui/weapons/dynamite.png", "png/ui/weapons/dynamite.png", "", "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        return d;
    }(),
    [] {
        // Has the same toolbar, crosshair and interval as the block in row 5, but a category of
        // its own, 10. Code that picks out blocks by category 9 alone therefore does not include
        // it.
        WeaponDefinition d;
        d.id = 22;
        d.name = "FLAREBLOCK";
        d.class_name = "FlareBlockTool";
        d.category = 10;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/flareblock.png";
        d.ui_images = {"png/ui/weapons/flareblock.png", "png/ui/weapons/flareblock.png", "", "",
                       ""};
        d.constants = constants_22;
        return d;
    }(),
    [] {
        // Category 11 is shared with ZOMBIE_PREFAB in row 28, while UGC_PREFAB in row 42 has
        // category 12. A test for prefabs by category has to name both numbers.
        WeaponDefinition d;
        d.id = 23;
        d.name = "PREFAB";
        d.class_name = "PrefabTool";
        d.category = 11;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/prefab.png";
        d.ui_images = {"png/ui/weapons/prefab.png", "png/ui/weapons/prefab.png", "", "", ""};
        d.constants = constants_23;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 24;
        d.name = "ZOMBIEHAND";
        d.class_name = "ZombieHandTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.6;
        // Damage and interval equal the pickaxe's, and the hit sounds are its own. No link exists
        // between the rows, so the two can be tuned apart.
        d.block_damage = 2.0;
        d.hud_icon = "png/ui/weapons/zombiehand.png";
        d.ui_images = {"png/ui/weapons/zombiehand.png", "png/ui/weapons/zombiehand.png", "", "",
                       ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground_zombie", "zombiehand_hit", "", "", "",
                        "", "", "", ""};
        d.constants = constants_24;
        return d;
    }(),
    [] {
        // Carried objects, the rows of category 18, have no ammunition, damage or constants list.
        // Although this one is a bomb, its row holds no blast radius or fuse, so these cannot be
        // read from the catalogue for id 25.
        WeaponDefinition d;
        d.id = 25;
        d.name = "BOMB";
        d.class_name = "BombTool";
        d.category = 18;
        d.toolbar = 4;
        d.oriented_item = true;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/bomb.png";
        d.ui_images = {"png/ui/weapons/bomb.png", "png/ui/weapons/bomb.png", "", "", ""};
        // Only slot 8 is filled, the one the thrown items use for the release. Here it marks the
        // dropping of the object.
        d.cue_sounds = {"", "", "", "", "", "", "", "", "bomb_drop", "", "", "", ""};
        return d;
    }(),
    [] {
        WeaponDefinition d;
        // Apart from its id, names and icon, this row equals the INTEL row at id 30. It leaves all
        // cue sounds at their defaults.
        d.id = 26;
        d.name = "DIAMOND";
        d.class_name = "DiamondTool";
        d.category = 18;
        d.toolbar = 4;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/diamond.png";
        d.ui_images = {"png/ui/weapons/diamond.png", "png/ui/weapons/diamond.png", "", "", ""};
        return d;
    }(),
    [] {
        // Shares category 9 and the toolbar with BLOCK, but sets neither hud_icon nor ui_images. A
        // menu built from the catalogue has to handle the missing icon for this id.
        WeaponDefinition d;
        d.id = 27;
        d.name = "SHRAPNEL";
        d.class_name = "ShrapnelTool";
        d.category = 9;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.constants = constants_27;
        return d;
    }(),
    [] {
        // Matches PREFAB in row 23 in category, toolbar, crosshair and interval, but sets no icon
        // or images. Treat its image fields as possibly empty.
        WeaponDefinition d;
        d.id = 28;
        d.name = "ZOMBIE_PREFAB";
        d.class_name = "ZombiePrefabTool";
        d.category = 11;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.constants = constants_28;
        return d;
    }(),
    [] {
        // A launcher by its fields and its category of 15, but placed in toolbar 3 with the
        // building tools, as is its UGC version. Toolbar and category therefore cannot be derived
        // from each other.
        WeaponDefinition d;
        d.id = 29;
        d.name = "SNOWBLOWER";
        d.class_name = "SnowBlowerWeapon";
        d.category = 15;
        d.toolbar = 3;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 10;
        d.reserve = 40;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.3;
        d.reload_time = 2.0;
        // No blast radius or block damage is set for this projectile, unlike the rockets and the
        // drill, so those fields hold their defaults. Code shared by all launchers must accept
        // that.
        d.projectile_speed = 30.0;
        d.hud_icon = "png/ui/weapons/snowblower.png";
        d.projectile_model = "kv6/snowball.kv6";
        d.ui_images = {"png/ui/weapons/snowblower.png", "png/ui/weapons/snowblower.png", "", "",
                       ""};
        d.shoot_sound = {"snowcan_fire", -0.8, 0.8};
        d.reload_sound = {"snowcan_reload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "snowcan_eng_lp", "", ""};
        d.constants = constants_29;
        return d;
    }(),
    [] {
        // Carried object of category 18 in toolbar 4. With no constants list and no
        // crosshair_mode, the crosshair comes from the default of WeaponDefinition.
        WeaponDefinition d;
        d.id = 30;
        d.name = "INTEL";
        d.class_name = "IntelTool";
        d.category = 18;
        d.toolbar = 4;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/intel.png";
        d.ui_images = {"png/ui/weapons/intel.png", "png/ui/weapons/intel.png", "", "", ""};
        return d;
    }(),
    [] {
        // Blast radius, fuse, interval and cue sounds equal those of GRENADE in row 11. The clip
        // holds 2 instead of 3 and the model is its own.
        WeaponDefinition d;
        d.id = 31;
        d.name = "CLASSIC_GRENADE";
        d.class_name = "ClassicGrenadeTool";
        d.category = 13;
        d.toolbar = 2;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.crosshair_mode = 0;
        d.use_interval = 0.5;
        d.blast_radius = 4.0;
        d.fuse = 3.0;
        d.hud_icon = "png/ui/weapons/classic_grenade.png";
        d.projectile_model = "kv6/classic_grenade.kv6";
        d.ui_images = {"png/ui/weapons/classic_grenade.png", "png/ui/weapons/classic_grenade.png",
                       "", "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "", "pin", "woosh", "", "", "", ""};
        d.constants = constants_31;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 32;
        d.name = "ANTIPERSONNEL_GRENADE";
        d.class_name = "AntipersonnelGrenadeTool";
        d.category = 13;
        d.toolbar = 2;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.crosshair_mode = 0;
        d.use_interval = 0.5;
        // The largest blast radius in the table, joined to a fuse of 2.5, which is shorter than
        // the 3.0 of the other category 13 rows. The projectile model is the one GRENADE uses, so
        // replacing that file changes both.
        d.blast_radius = 5.0;
        d.fuse = 2.5;
        d.hud_icon = "png/ui/weapons/antipersonnel_grenade.png";
        d.projectile_model = "kv6/grenade.kv6";
        d.ui_images = {"png/ui/weapons/antipersonnel_grenade.png",
                       "png/ui/weapons/antipersonnel_grenade.png", "", "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "", "pin", "woosh", "", "", "", ""};
        d.constants = constants_32;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 33;
        d.name = "MOLOTOV";
        d.class_name = "MolotovTool";
        d.category = 14;
        d.toolbar = 2;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.crosshair_mode = 0;
        d.use_interval = 0.5;
        // A blast radius without a fuse: category 14 rows leave fuse at its default, so nothing in
        // the row delays the effect.
        d.blast_radius = 3.0;
        d.hud_icon = "png/ui/weapons/molotov.png";
        d.projectile_model = "kv6/molotov.kv6";
        d.ui_images = {"png/ui/weapons/molotov.png", "png/ui/weapons/molotov.png", "", "", ""};
        // Slot 8 is the throw, slot 10 the sound that lasts while a player burns and slot 11 its
        // end. The pin slot stays blank, unlike that of the grenades.
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "molotov_throw",
                        "",
                        "molotov_player_on_fire_lp",
                        "molotov_pl_on_fire_burnout",
                        ""};
        d.constants = constants_33;
        return d;
    }(),
    [] {
        // Interval and block damage equal the pickaxe's, giving the same rate of about 3.3. The
        // difference between the two lies in the names, icon and hit sounds.
        WeaponDefinition d;
        d.id = 34;
        d.name = "CROWBAR";
        d.class_name = "CrowbarTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.6;
        d.block_damage = 2.0;
        d.hud_icon = "png/ui/weapons/crowbar.png";
        d.ui_images = {"png/ui/weapons/crowbar.png", "png/ui/weapons/crowbar.png", "", "", ""};
        d.cue_sounds = {
            "", "", "", "woosh", "hitground_crowbar_damage", "whack_crowbar", "", "", "",
            "", "", "", ""};
        d.constants = constants_34;
        return d;
    }(),
    [] {
        // A larger clip in exchange for range and rate when set against the SMG: 50 rounds against
        // 30, a range of 350.0 against 400.0 and an interval of 0.12 against 0.1. It has no bloom
        // fields, so its spread stays at the fixed 0.03.
        WeaponDefinition d;
        d.id = 35;
        d.name = "TOMMYGUN";
        d.class_name = "TommyGunWeapon";
        d.category = 3;
        d.toolbar = 1;
        d.range = 350.0;
        d.accuracy = 0.03;
        d.hitscan_spread = 0.03;
        d.recoil_up = -0.5;
        d.recoil_side = 0.0015;
        d.uses_ammunition = true;
        d.clip_size = 50;
        d.reserve = 150;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.12;
        d.reload_time = 3.0;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/tommygun.png";
        d.ui_images = {"png/ui/weapons/tommygun.png", "png/ui/weapons/tommygun.png", "", "", ""};
        d.reload_sound = {"tommygun_reload", 0.0, 0.0};
        d.cue_sounds = {"tommygun_fire_loop",
                        "tommygun_fire_tail",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_35;
        return d;
    }(),
    [] {
        // Compared with the pistol in row 17, it fires a little faster, 0.35 against 0.4, but has
        // a shorter range, a wider spread and one round less. Its reload of 1.5 is longer, and it
        // adds a closing sound.
        WeaponDefinition d;
        d.id = 36;
        d.name = "SNUB_PISTOL";
        d.class_name = "SnubPistolWeapon";
        d.category = 2;
        d.toolbar = 1;
        d.range = 300.0;
        d.accuracy = 0.03;
        d.hitscan_spread = 0.03;
        d.recoil_up = -1.5;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 5;
        d.reserve = 25;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.35;
        d.reload_time = 1.5;
        d.block_damage = 2.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/snub_pistol.png";
        d.ui_images = {"png/ui/weapons/snub_pistol.png", "png/ui/weapons/snub_pistol.png", "", "",
                       ""};
        d.shoot_sound = {"snub_fire", -0.8, 0.8};
        d.reload_sound = {"snub_reload", 0.0, 0.0};
        d.reload_done_sound = {"snub_cock", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_36;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 37;
        d.name = "CLASSIC_SHOTGUN";
        d.class_name = "ClassicShotgunWeapon";
        d.category = 6;
        d.toolbar = 1;
        d.range = 150.0;
        // Eight pellets against ten in SHOTGUN, row 9, with the same spread, clip, reserve,
        // interval and reload. A full clip is thus 48 pellets instead of 60. The shot sound is the
        // other difference in how it plays.
        d.pellets = 8;
        d.accuracy = 0.06;
        d.hitscan_spread = 0.06;
        d.recoil_up = -3.0;
        d.recoil_side = 0.002;
        d.uses_ammunition = true;
        d.clip_size = 6;
        d.reserve = 30;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 2.5;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/classic_shotgun.png";
        d.ui_images = {"png/ui/weapons/classic_shotgun.png", "png/ui/weapons/classic_shotgun.png",
                       "", "", ""};
        d.shoot_sound = {"classic_shotgunshoot", -0.8, 0.8};
        d.reload_sound = {"shotgunreload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_37;
        return d;
    }(),
    [] {
        // Equal to SMG in row 7 in range, accuracy, recoil, clip, reserve and reload, but without
        // bloom and with an interval of 0.11. From first to last shot the clip of 30 takes 3.19
        // instead of 2.9.
        WeaponDefinition d;
        d.id = 38;
        d.name = "CLASSIC_SMG";
        d.class_name = "ClassicSmgWeapon";
        d.category = 3;
        d.toolbar = 1;
        d.range = 400.0;
        d.accuracy = 0.025;
        d.hitscan_spread = 0.025;
        d.recoil_up = -0.4;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 30;
        d.reserve = 120;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.11;
        d.reload_time = 2.2;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/classic_smg.png";
        d.ui_images = {"png/ui/weapons/classic_smg.png", "png/ui/weapons/classic_smg.png", "", "",
                       ""};
        d.reload_sound = {"smgreload", 0.0, 0.0};
        d.cue_sounds = {"classic_smg_fire_loop",
                        "classic_smg_fire_tail",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_38;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 39;
        d.name = "NULL";
        d.class_name = "NullTool";
        d.category = 0;
        d.toolbar = 4;
        // Zero here and in row 40 means there is no wait between uses, and no other row has it.
        // Code that turns the interval into a rate by dividing has to test for zero first.
        d.use_interval = 0.0;
        return d;
    }(),
    [] {
        // Has the same fields set as NULL in row 39: category 0, toolbar 4 and an interval of 0.
        // It sets no ammunition, range or icon, so despite its name it cannot stand in for the
        // PISTOL row. Both ids still have a description key.
        WeaponDefinition d;
        d.id = 40;
        d.name = "FAKE_PISTOL";
        d.class_name = "FakePistolTool";
        d.category = 0;
        d.toolbar = 4;
        d.use_interval = 0.0;
        return d;
    }(),
    [] {
        // The only row of category 19. It has a crosshair but no range, damage or ammunition, so
        // these are left at the defaults.
        WeaponDefinition d;
        d.id = 41;
        d.name = "UGC";
        d.class_name = "UgcTool";
        d.category = 19;
        d.toolbar = 4;
        d.crosshair_mode = 3;
        d.use_interval = 0.25;
        d.hud_icon = "png/ui/weapons/ugc.png";
        d.ui_images = {"png/ui/weapons/ugc.png", "png/ui/weapons/ugc.png", "", "", ""};
        d.constants = constants_41;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 42;
        d.name = "UGC_PREFAB";
        d.class_name = "UgcPrefabTool";
        // Category 12 separates this from the other prefabs, which use 11. Toolbar, crosshair and
        // interval are the same as theirs.
        d.category = 12;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/ugc_prefab.png";
        d.ui_images = {"png/ui/weapons/ugc_prefab.png", "png/ui/weapons/ugc_prefab.png", "", "",
                       ""};
        d.constants = constants_42;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 43;
        d.name = "PAINTBRUSH";
        d.class_name = "PaintbrushTool";
        d.category = 20;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        // A short interval gives a nearly continuous stroke, ten uses in the time of one 1.0 wait.
        // It matches the single cue sound, which sits in slot 10, the place of lasting sounds.
        d.use_interval = 0.1;
        d.hud_icon = "png/ui/weapons/paintbrush.png";
        d.ui_images = {"png/ui/weapons/paintbrush.png", "png/ui/weapons/paintbrush.png", "", "",
                       ""};
        d.cue_sounds = {"", "", "", "", "", "", "", "", "", "", "ugc_colour_spraying", "", ""};
        d.constants = constants_43;
        return d;
    }(),
    [] {
        // Repeats the range, interval, damage and cue sounds of PICKAXE in row 0 under its own id
        // and icon. The numbers are copied, not shared, so a change to row 0 has to be made here
        // as well.
        WeaponDefinition d;
        d.id = 44;
        d.name = "UGC_PICKAXE";
        d.class_name = "UgcPickaxeTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.6;
        d.block_damage = 2.0;
        d.hud_icon = "png/ui/weapons/ugc_pickaxe.png";
        d.ui_images = {"png/ui/weapons/ugc_pickaxe.png", "png/ui/weapons/ugc_pickaxe.png", "", "",
                       ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground_pickaxe", "whack_pickaxe", "", "", "",
                        "", "", "", ""};
        d.constants = constants_44;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 45;
        d.name = "UGC_SUPERSPADE";
        d.class_name = "UgcSuperSpadeTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.8;
        // Must be kept equal to the 7.5 of SUPERSPADE in row 3 by hand if both tools are to dig
        // alike. The interval of 0.8 and the cue sounds are repeated too.
        d.block_damage = 7.5;
        d.hud_icon = "png/ui/weapons/ugc_superspade.png";
        d.ui_images = {"png/ui/weapons/ugc_superspade.png", "png/ui/weapons/ugc_superspade.png", "",
                       "", ""};
        d.cue_sounds = {"", "", "", "woosh", "hitground_super", "whack", "", "", "",
                        "", "", "", ""};
        d.constants = constants_45;
        return d;
    }(),
    [] {
        // Follows RPG2 in row 13: the same clip, reserve, reload, blast radius, speed, model and
        // launch sounds. Only this copy is used for id 46, so rebalancing the trip rocket means
        // editing both rows.
        WeaponDefinition d;
        d.id = 46;
        d.name = "UGC_RPG2";
        d.class_name = "UgcTripRocketLauncherWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.reserve = 4;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 3.0;
        d.blast_radius = 4.0;
        d.projectile_speed = 50.0;
        d.hud_icon = "png/ui/weapons/ugc_rpg2.png";
        d.projectile_model = "kv6/rocket2.kv6";
        d.ui_images = {"png/ui/weapons/ugc_rpg2.png", "png/ui/weapons/ugc_rpg2.png", "", "", ""};
        d.shoot_sound = {"rocket_trip_shoot", -0.8, 0.8};
        d.reload_sound = {"rocket_trip_reload", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "", "", "", "", "rocket_trip_projectile", "", ""};
        d.constants = constants_46;
        return d;
    }(),
    [] {
        // Follows DRILLGUN in row 14 in its numbers, model and sounds. The icon, names and
        // constants list are its own.
        WeaponDefinition d;
        d.id = 47;
        d.name = "UGC_DRILLGUN";
        d.class_name = "UgcDrillGunWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.reserve = 6;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 2.5;
        d.block_damage = 3.0;
        d.blast_radius = 2.0;
        d.projectile_speed = 40.0;
        d.hud_icon = "png/ui/weapons/ugc_drillgun.png";
        d.projectile_model = "kv6/drill.kv6";
        d.ui_images = {"png/ui/weapons/ugc_drillgun.png", "png/ui/weapons/ugc_drillgun.png", "", "",
                       ""};
        d.shoot_sound = {"drillshoot", -0.8, 0.8};
        d.reload_sound = {"drillreload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "drill_projectile",
                        "",
                        "drill_drilling_exp"};
        d.constants = constants_47;
        return d;
    }(),
    [] {
        // Follows SNOWBLOWER in row 29 in its numbers, model and sounds, and like it sits in
        // toolbar 3 while having category 15.
        WeaponDefinition d;
        d.id = 48;
        d.name = "UGC_SNOWBLOWER";
        d.class_name = "UgcSnowBlowerWeapon";
        d.category = 15;
        d.toolbar = 3;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 10;
        d.reserve = 40;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.3;
        d.reload_time = 2.0;
        d.projectile_speed = 30.0;
        d.hud_icon = "png/ui/weapons/ugc_snowblower.png";
        d.projectile_model = "kv6/snowball.kv6";
        d.ui_images = {"png/ui/weapons/ugc_snowblower.png", "png/ui/weapons/ugc_snowblower.png", "",
                       "", ""};
        d.shoot_sound = {"snowcan_fire", -0.8, 0.8};
        d.reload_sound = {"snowcan_reload", 0.0, 0.0};
        d.reload_done_sound = {"cock", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "snowcan_eng_lp", "", ""};
        d.constants = constants_48;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 49;
        d.name = "RIOTSTICK";
        d.class_name = "RiotStickTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.7;
        // Weaker than the pickaxe in both respects: 1.5 every 0.7 gives about 2.1 per unit of time
        // against 3.3.
        d.block_damage = 1.5;
        d.hud_icon = "png/ui/weapons/riotstick.png";
        d.ui_images = {"png/ui/weapons/riotstick.png", "png/ui/weapons/riotstick.png", "", "", ""};
        // The swing sound in slot 3 is shared with the machete and the riot shield, while slots 4
        // and 5 are particular to each. The numbers at the end of the name are part of the string
        // and are written in full in all three rows.
        d.cue_sounds = {"",
                        "",
                        "",
                        "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001-010",
                        "hitground_riotstick_damage",
                        "whack_riotstick",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_49;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 50;
        d.name = "MACHETE";
        d.class_name = "MacheteTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        // With an interval of 0.5 this gives 4.0 per unit of time, more than the pickaxe's 3.3 for
        // the same damage per hit.
        d.block_damage = 2.0;
        d.hud_icon = "png/ui/weapons/machete.png";
        d.ui_images = {"png/ui/weapons/machete.png", "png/ui/weapons/machete.png", "", "", ""};
        d.cue_sounds = {"",
                        "",
                        "",
                        "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001-010",
                        "hitground_machete_damage",
                        "whack_machete",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_50;
        return d;
    }(),
    [] {
        // Uses the clip of 2 as its stock, like the other placed items of category 16. It sets
        // neither oriented_item nor a blast radius, and row 56 is the only other of the category
        // to do without both.
        WeaponDefinition d;
        d.id = 51;
        d.name = "MEDPACK";
        d.class_name = "MedPackTool";
        d.category = 16;
        d.toolbar = 2;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/medpack.png";
        d.ui_images = {"png/ui/weapons/medpack.png", "png/ui/weapons/medpack.png", "", "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 52;
        d.name = "RIOTSHIELD";
        d.class_name = "RiotShieldTool";
        d.category = 1;
        d.toolbar = 0;
        d.range = 4.0;
        d.melee = true;
        d.crosshair_mode = 3;
        // The slowest melee interval and, with a damage of 1.0, the lowest digging rate of the
        // group: 1.0 per unit of time.
        d.use_interval = 1.0;
        d.block_damage = 1.0;
        d.hud_icon = "png/ui/weapons/riotshield.png";
        d.ui_images = {"png/ui/weapons/riotshield.png", "png/ui/weapons/riotshield.png", "", "",
                       ""};
        d.cue_sounds = {"",
                        "",
                        "",
                        "Zhq_soundfx_PLAYER_shared_wpn_melee_swipe_001-010",
                        "hitground_riotshield_damage",
                        "whack_riotshield",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_52;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 53;
        d.name = "AUTOMATIC_PISTOL";
        d.class_name = "AutomaticPistolWeapon";
        // Grouped with the submachine guns in category 3 and not with the pistols in category 2,
        // so code that selects by category treats it as an automatic weapon.
        d.category = 3;
        d.toolbar = 1;
        d.range = 350.0;
        d.accuracy = 0.03;
        d.hitscan_spread = 0.03;
        d.recoil_up = -0.3;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 20;
        d.reserve = 100;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        // The shortest interval in the table apart from the zeros of rows 39 and 40. The clip of
        // 20 is gone 1.52 after the first shot, and the reload of 1.8 takes longer than that.
        d.use_interval = 0.08;
        d.reload_time = 1.8;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/automatic_pistol.png";
        d.ui_images = {"png/ui/weapons/automatic_pistol.png", "png/ui/weapons/automatic_pistol.png",
                       "", "", ""};
        d.reload_sound = {"Zhq_soundfx_PLAYER_marksman_wpn_AUTOPISTOL_reload_001", 0.0, 0.0};
        d.cue_sounds = {"Zhq_soundfx_PLAYER_marksman_wpn_AUTOPISTOL_fire_loop_001",
                        "Zhq_soundfx_PLAYER_marksman_wpn_AUTOPISTOL_fire_end_001-006",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_53;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 54;
        d.name = "CHEMICALBOMB";
        d.class_name = "ChemicalBombTool";
        d.category = 14;
        d.toolbar = 2;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.crosshair_mode = 0;
        d.use_interval = 0.5;
        d.blast_radius = 4.0;
        d.hud_icon = "png/ui/weapons/chemicalbomb.png";
        d.projectile_model = "kv6/chemical_bomb.kv6";
        d.ui_images = {"png/ui/weapons/chemicalbomb.png", "png/ui/weapons/chemicalbomb.png", "", "",
                       ""};
        // The only thrown item with a shoot_sound. The same name is also in cue slot 8, so a
        // rename needs both edits.
        d.shoot_sound = {"Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_throw_001-005", -0.1, 0.1};
        // The slots follow the molotov's pattern: 8 for the throw, 10 for the lasting effect and
        // 11 for its end. Code written for one category 14 row can therefore serve the other.
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_throw_001-005",
                        "",
                        "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_dissolve_loop_001",
                        "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_dissolve_end_001",
                        ""};
        d.constants = constants_54;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 55;
        d.name = "GRENADE_LAUNCHER_WEAPON";
        d.class_name = "GrenadeLauncherWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 4;
        d.reserve = 12;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.8;
        d.reload_time = 3.0;
        d.blast_radius = 3.0;
        // The only launcher with a fuse. Together with the speed it limits the reach: in straight
        // flight at a steady 35.0, the grenade would cover 87.5 in the 2.5 before the fuse ends.
        d.fuse = 2.5;
        d.projectile_speed = 35.0;
        d.hud_icon = "png/ui/weapons/grenade_launcher_weapon.png";
        d.projectile_model = "kv6/gl_grenade.kv6";
        d.ui_images = {"png/ui/weapons/grenade_launcher_weapon.png",
                       "png/ui/weapons/grenade_launcher_weapon.png", "", "", ""};
        d.shoot_sound = {"Zhq_soundfx_PLAYER_specalist_wpn_GRENADE_LAUNCHER_fire_001-006", -0.8,
                         0.8};
        // The only reload sound with numbers other than zero after its name. The remaining rows
        // use 0.0 twice.
        d.reload_sound = {"Zhq_soundfx_PLAYER_specalist_wpn_GRENADE_LAUNCHER_reload_001-006", -0.1,
                          0.1};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_55;
        return d;
    }(),
    [] {
        // A placed station with a stock of 1 and no blast radius. It sets no oriented_item, unlike
        // the rocket turret, but shares the tinted flag with it.
        WeaponDefinition d;
        d.id = 56;
        d.name = "RADAR_STATION";
        d.class_name = "RadarStationTool";
        d.category = 16;
        d.toolbar = 2;
        d.uses_ammunition = true;
        d.clip_size = 1;
        d.use_interval = 0.5;
        d.tinted = true;
        d.hud_icon = "png/ui/weapons/radar_station.png";
        d.ui_images = {"png/ui/weapons/radar_station.png", "png/ui/weapons/radar_station.png", "",
                       "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 57;
        d.name = "STICKY_GRENADE";
        d.class_name = "StickyGrenadeTool";
        d.category = 13;
        d.toolbar = 2;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 2;
        d.crosshair_mode = 0;
        d.use_interval = 0.5;
        // Between the 3.0 of the landmine and the 4.0 of the ordinary grenade, with the same fuse
        // of 3.0 as that grenade.
        d.blast_radius = 3.5;
        d.fuse = 3.0;
        d.hud_icon = "png/ui/weapons/sticky_grenade.png";
        d.projectile_model = "kv6/sticky_grenade.kv6";
        d.ui_images = {"png/ui/weapons/sticky_grenade.png", "png/ui/weapons/sticky_grenade.png", "",
                       "", ""};
        // Besides the pin and throw in slots 7 and 8, this row fills slot 10 with a countdown
        // sound. The other grenades leave that slot blank.
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_remove_pin_001-005",
                        "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_throw_001-005",
                        "",
                        "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_countdown_001",
                        "",
                        ""};
        d.constants = constants_57;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 58;
        d.name = "MINE_LAUNCHER";
        d.class_name = "MineLauncherWeapon";
        d.category = 15;
        d.toolbar = 1;
        d.projectile = true;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 3;
        d.reserve = 6;
        d.shows_reserve = true;
        d.crosshair_mode = 4;
        d.use_interval = 1.0;
        d.reload_time = 3.0;
        // Equal to the blast radius of LANDMINE in row 20, though the two are separate numbers. No
        // fuse is set for the launched mine.
        d.blast_radius = 3.0;
        // The slowest projectile in the table.
        d.projectile_speed = 25.0;
        d.hud_icon = "png/ui/weapons/mine_launcher.png";
        d.projectile_model = "kv6/projectile_mine.kv6";
        d.ui_images = {"png/ui/weapons/mine_launcher.png", "png/ui/weapons/mine_launcher.png", "",
                       "", ""};
        d.shoot_sound = {"Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_fire_001-005", 0.0, 0.0};
        d.reload_sound = {"Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_reload_001", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_58;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 59;
        d.name = "C4";
        d.class_name = "C4Tool";
        // The only row of category 17, apart from the placed items of category 16, and it has no
        // fuse. Code that handles placed explosives by category must name 17 as well, or id 59 is
        // left out.
        d.category = 17;
        d.toolbar = 2;
        d.oriented_item = true;
        d.uses_ammunition = true;
        d.clip_size = 3;
        d.use_interval = 0.5;
        d.blast_radius = 4.0;
        d.hud_icon = "png/ui/weapons/c4.png";
        d.ui_images = {"png/ui/weapons/c4.png", "png/ui/weapons/c4.png", "", "", ""};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 60;
        d.name = "ASSAULT_RIFLE";
        d.class_name = "AssaultRifleWeapon";
        d.category = 4;
        d.toolbar = 1;
        d.range = 550.0;
        d.accuracy = 0.015;
        d.hitscan_spread = 0.015;
        d.spread_min_bloom = 0.012;
        d.spread_max_bloom = 0.035;
        d.bloom_min = 0.0;
        d.bloom_max = 1.0;
        // Bloom grows faster here than on the SMG: if decay runs during fire, 0.15 a shot less
        // 0.045 over the 0.09 interval leaves 0.105, so about ten shots reach the limit of 1.0.
        // From there a decay of 0.5 per second needs 2 seconds to clear it.
        d.bloom_per_shot = 0.15;
        d.bloom_decay_per_second = 0.5;
        d.has_bloom = true;
        // Roughly half the normal 0.015, and below the least bloom spread of 0.012. This is the
        // only row that has both bloom and zoomed values, so whoever reads them must decide which
        // applies while zoomed.
        d.zoomed_accuracy = 0.008;
        d.zoomed_look_factor = 0.6;
        d.recoil_up = -0.5;
        d.recoil_side = 0.001;
        d.uses_ammunition = true;
        d.clip_size = 30;
        d.reserve = 120;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.09;
        d.reload_time = 2.5;
        d.block_damage = 2.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/assault_rifle.png";
        d.ui_images = {"png/ui/weapons/assault_rifle.png", "png/ui/weapons/assault_rifle.png", "",
                       "", ""};
        // Unlike the category 3 automatics, this gun fires in bursts and has a sound for the burst
        // rather than a loop and tail. Its cue slots 0 and 1 are blank for that reason.
        d.shoot_sound = {"Zhq_soundfx_PLAYER_commando_wpn_ASSAULT_RIFLE_burst_fire_001-005", 0.0,
                         0.0};
        d.reload_sound = {"Zhq_soundfx_PLAYER_commando_wpn_ASSAULT_RIFLE_reload_001", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_60;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 61;
        d.name = "LIGHT_MACHINE_GUN";
        d.class_name = "LightMachineGunWeapon";
        // Filed with the submachine guns in category 3, not with the machine gun in row 15, which
        // has category 8. It has no deployed state among its constants.
        d.category = 3;
        d.toolbar = 1;
        d.range = 500.0;
        d.accuracy = 0.03;
        d.hitscan_spread = 0.03;
        d.spread_min_bloom = 0.02;
        d.spread_max_bloom = 0.06;
        d.bloom_min = 0.0;
        d.bloom_max = 1.0;
        // Less bloom per shot than the other two bloom guns, but also the slowest decay. If decay
        // runs during fire, 0.08 less 0.04 leaves 0.04 a shot, so 1.0 is reached after about 25 of
        // the 100 rounds. Clearing it takes 2.5 seconds.
        d.bloom_per_shot = 0.08;
        d.bloom_decay_per_second = 0.4;
        d.has_bloom = true;
        d.recoil_up = -0.4;
        d.recoil_side = 0.0015;
        d.uses_ammunition = true;
        d.clip_size = 100;
        d.reserve = 200;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.1;
        d.reload_time = 4.5;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.has_view_model_scale = true;
        d.view_model_scale = 0.9;
        d.hud_icon = "png/ui/weapons/light_machine_gun.png";
        d.ui_images = {"png/ui/weapons/light_machine_gun.png",
                       "png/ui/weapons/light_machine_gun.png", "", "", ""};
        d.reload_sound = {"Zhq_soundfx_PLAYER_medic_wpn_LMG_reload_001", 0.0, 0.0};
        d.cue_sounds = {"Zhq_soundfx_PLAYER_medic_wpn_LMG_loop_fire_001-002",
                        "Zhq_soundfx_PLAYER_medic_wpn_LMG_loop_end_001-004",
                        "",
                        "",
                        "",
                        "",
                        "empty",
                        "",
                        "",
                        "",
                        "",
                        "",
                        ""};
        d.constants = constants_61;
        return d;
    }(),
    [] {
        WeaponDefinition d;
        d.id = 62;
        d.name = "AUTO_SHOTGUN";
        d.class_name = "AutoShotgunWeapon";
        d.category = 7;
        d.toolbar = 1;
        d.range = 150.0;
        // Fewer pellets than SHOTGUN but a much shorter interval: 8 every 0.3 is about 27 per unit
        // of time against 10. The clip of 8 makes 64 pellets in all, so the reload of 3.0 is the
        // main limit.
        d.pellets = 8;
        d.accuracy = 0.065;
        d.hitscan_spread = 0.065;
        d.recoil_up = -2.0;
        d.recoil_side = 0.002;
        d.uses_ammunition = true;
        d.clip_size = 8;
        d.reserve = 32;
        d.shows_reserve = true;
        d.dynamic_crosshair = true;
        d.crosshair_mode = 4;
        d.use_interval = 0.3;
        d.reload_time = 3.0;
        d.block_damage = 1.0;
        d.tracer = 1;
        d.tracer_model = "kv6/tracer.kv6";
        d.hud_icon = "png/ui/weapons/auto_shotgun.png";
        d.ui_images = {"png/ui/weapons/auto_shotgun.png", "png/ui/weapons/auto_shotgun.png", "", "",
                       ""};
        d.shoot_sound = {"Zhq_soundfx_PLAYER_specalist_wpn_AUTO_SHOTGUN_fire_001-005", 0.0, 0.0};
        d.reload_sound = {"Zhq_soundfx_PLAYER_specalist_wpn_AUTO_SHOTGUN_reload_001", 0.0, 0.0};
        d.cue_sounds = {"", "", "", "", "", "", "empty", "", "", "", "", "", ""};
        d.constants = constants_62;
        return d;
    }(),
    [] {
        // Sets no range, damage or ammunition. The only tuned numbers of this tool are
        // use_interval and the two times in constants_63, so look there for its pace.
        WeaponDefinition d;
        d.id = 63;
        d.name = "BLOCK_SUCKER";
        d.class_name = "BlockSuckerTool";
        d.category = 21;
        d.toolbar = 3;
        d.crosshair_mode = 3;
        d.use_interval = 0.5;
        d.hud_icon = "png/ui/weapons/block_sucker.png";
        d.ui_images = {"png/ui/weapons/block_sucker.png", "png/ui/weapons/block_sucker.png", "", "",
                       ""};
        // Slots 9 to 11 hold the start, loop and end sounds and slot 12 the event, as in the
        // rocket turret's row.
        d.cue_sounds = {"",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "",
                        "Zhq_soundfx_PLAYER_miner_wpn_block_sucker_start_001",
                        "Zhq_soundfx_PLAYER_miner_wpn_block_sucker_loop_001",
                        "Zhq_soundfx_PLAYER_miner_wpn_block_sucker_end_001",
                        "Zhq_soundfx_PLAYER_miner_wpn_block_sucker_block_aquired_001-006"};
        d.constants = constants_63;
        return d;
    }(),
    [] {
        // The last row, so 64 is the highest valid id. It sets no crosshair_mode and its list has
        // no such entry; how long the effect lasts is held in constants_64 and not in a field.
        WeaponDefinition d;
        d.id = 64;
        d.name = "DISGUISE";
        d.class_name = "DisguiseTool";
        d.category = 22;
        d.toolbar = 4;
        d.use_interval = 1.0;
        d.hud_icon = "png/ui/weapons/disguise.png";
        d.ui_images = {"png/ui/weapons/disguise.png", "png/ui/weapons/disguise.png", "", "", ""};
        d.constants = constants_64;
        return d;
    }(),
};

// Checks that the size constant from the header is still 65. The number of lambdas is covered only
// in part: too many fail to compile, but with too few the array would be filled up with default
// rows and this line would still pass. When a row is added, the header constant, this number and
// the key list below must change together.
static_assert(weapon_rows.size() == 65);

// Localisation keys of the tool descriptions, by tool id.
constexpr std::array<std::string_view, weapon_catalog_size> weapon_description_keys = {
    "PICKAXE_DESCRIPTION",
    "KNIFE_DESCRIPTION",
    "SPADE_DESCRIPTION",
    "SUPERSPADE_DESCRIPTION",
    "CLASSIC_SPADE_DESCRIPTION",
    "BLOCK_DESCRIPTION",
    "RIFLE_DESCRIPTION",
    "SMG_DESCRIPTION",
    "MINIGUN_DESCRIPTION",
    "SHOTGUN_DESCRIPTION",
    "SHOTGUN2_DESCRIPTION",
    "GRENADE_DESCRIPTION",
    "RPG_DESCRIPTION",
    "RPG2_DESCRIPTION",
    "DRILLGUN_DESCRIPTION",
    "MG_DESCRIPTION",
    "ROCKET_TURRET_DESCRIPTION",
    "PISTOL_DESCRIPTION",
    "SNIPER_DESCRIPTION",
    "SNIPER2_DESCRIPTION",
    "LANDMINE_DESCRIPTION",
    "DYNAMITE_DESCRIPTION",
    "FLAREBLOCK_DESCRIPTION",
    "PREFAB_DESCRIPTION",
    "ZOMBIEHAND_DESCRIPTION",
    "BOMB_DESCRIPTION",
    "DIAMOND_DESCRIPTION",
    "SHRAPNEL_DESCRIPTION",
    "ZOMBIE_PREFAB_DESCRIPTION",
    "SNOWBLOWER_DESCRIPTION",
    "INTEL_DESCRIPTION",
    "CLASSIC_GRENADE_DESCRIPTION",
    "ANTIPERSONNEL_GRENADE_DESCRIPTION",
    "MOLOTOV_DESCRIPTION",
    "CROWBAR_DESCRIPTION",
    "TOMMYGUN_DESCRIPTION",
    "SNUB_PISTOL_DESCRIPTION",
    "CLASSIC_SHOTGUN_DESCRIPTION",
    "CLASSIC_SMG_DESCRIPTION",
    "NULL_DESCRIPTION",
    "FAKE_PISTOL_DESCRIPTION",
    "UGC_DESCRIPTION",
    "UGC_PREFAB_DESCRIPTION",
    "PAINTBRUSH_DESCRIPTION",
    "UGC_PICKAXE_DESCRIPTION",
    "UGC_SUPERSPADE_DESCRIPTION",
    "UGC_RPG2_DESCRIPTION",
    "UGC_DRILLGUN_DESCRIPTION",
    "UGC_SNOWBLOWER_DESCRIPTION",
    "RIOTSTICK_DESCRIPTION",
    "MACHETE_DESCRIPTION",
    "MEDPACK_DESCRIPTION",
    "RIOTSHIELD_DESCRIPTION",
    "AUTOMATIC_PISTOL_DESCRIPTION",
    "CHEMICALBOMB_DESCRIPTION",
    "GRENADE_LAUNCHER_WEAPON_DESCRIPTION",
    "RADAR_STATION_DESCRIPTION",
    "STICKY_GRENADE_DESCRIPTION",
    "MINE_LAUNCHER_DESCRIPTION",
    "C4_DESCRIPTION",
    "ASSAULT_RIFLE_DESCRIPTION",
    "LIGHT_MACHINE_GUN_DESCRIPTION",
    "AUTO_SHOTGUN_DESCRIPTION",
    "BLOCK_SUCKER_DESCRIPTION",
    "DISGUISE_DESCRIPTION"};

}  // namespace

// Gives read access to the whole table, where the index equals the tool id. The span owns nothing
// and refers to a constant with static storage, so it can be kept for as long as the program runs.
// Indexing a span does not check the bounds, so a caller with an id from elsewhere must compare it
// with size() first.
std::span<const WeaponDefinition> weapon_catalog() {
    // The array converts to a span of constant elements with its size of 65, without copying a
    // row.
    return weapon_rows;
}

// Looks up the key of a tool's description and, unlike weapon_catalog(), accepts any id: 64 gives
// DISGUISE_DESCRIPTION, 65 and above give an empty view. The result is a key to be translated, not
// text for display. It refers to a string literal, so it stays valid. NULL and FAKE_PISTOL have
// keys too, so a non-empty result does not show that a tool can be used.
std::string_view tool_description_key(std::uint16_t tool) {
    // The comparison has to come before the subscript, which is not checked. As the id is
    // unsigned, one upper bound is enough: a -1 converted by the caller arrives as 65535 and also
    // ends in the empty view.
    return tool < weapon_description_keys.size() ? weapon_description_keys[tool]
                                                 : std::string_view{};
}

}  // namespace quarrion::world
