/*
 * Pins the weapon catalog's rows to known figures and checks rules that hold across the table.
 * Some tests walk the whole catalog for structural rules such as row order, asset paths and pitch
 * ranges, while others look up chosen ids in small case tables. Many of those lookups are
 * dereferenced without a null check, so they rely on ids 0 to 64 all having a row, which the first
 * test establishes. The tests share no changing state and can run in any order. The last few cover
 * functions that derive behaviour from a row or a tool id, such as zoom, colour path and sprint
 * use.
 */
#include "world/gameplay/weapon_catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace quarrion::world {
namespace {

// A relative asset path: no leading slash, no backslash, no "..", no empty
// component, the expected folder and extension.
bool well_formed_asset(std::string_view path, std::string_view folder, std::string_view extension) {
    // The empty check has to come first, because front() on an empty string_view is undefined.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos)
        return false;
    // The search for ".." matches anywhere, so a name such as "a..b.png" is refused as well as a
    // parent folder. An empty component shows up as "//".
    if (path.find("..") != std::string_view::npos || path.find("//") != std::string_view::npos)
        return false;
    // Callers pass the folder with its trailing slash; without it "kv6" would also accept a path
    // starting with "kv6_old/".
    return path.starts_with(folder) && path.ends_with(extension);
}

// A row's position is its id, so inserting or reordering rows breaks this test even if each row is
// still correct.
TEST(WeaponCatalog, HasSixtyFiveRowsIndexedById) {
    const auto catalog = weapon_catalog();
    // The size is asserted, not just expected, so the loop below doesn't go on to report row after
    // row for a table of the wrong length.
    ASSERT_EQ(catalog.size(), 65u);
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        EXPECT_EQ(catalog[i].id, i);
        // Addresses are compared, not contents: the lookup must return the row inside the table
        // that weapon_catalog() exposes, so returning a copy would fail.
        EXPECT_EQ(find_weapon_definition(static_cast<std::uint8_t>(i)), &catalog[i]);
        EXPECT_FALSE(catalog[i].name.empty()) << i;
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate name is caught.
        EXPECT_TRUE(names.insert(catalog[i].name).second) << catalog[i].name;
        // This treats disguise as the highest category value. A category numbered above it needs
        // this bound raised.
        EXPECT_LE(catalog[i].category, weapon_category::disguise) << i;
    }
}

TEST(WeaponCatalog, LookupsPastTheEndFindNothing) {
    // 65 is the first id after the last row and 255 the largest that fits in a uint8_t, so both
    // ends of the unused range are tried.
    for (int id : {65, 66, 69, 100, 255}) {
        EXPECT_EQ(find_weapon_definition(static_cast<std::uint8_t>(id)), nullptr) << id;
        EXPECT_TRUE(tool_name_key(static_cast<std::uint16_t>(id)).empty()) << id;
        EXPECT_TRUE(tool_description_key(static_cast<std::uint16_t>(id)).empty()) << id;
    }
    // The key functions take wider ids than a uint8_t can hold, and 1000 must also give an empty
    // key.
    EXPECT_TRUE(tool_name_key(1000).empty());
}

// Id 39 is a real row whose name is the text "NULL". It has category none, but looking it up still
// returns a row and not a null pointer.
TEST(WeaponCatalog, NamesAndCategoriesOfNamedTools) {
    struct Case {
        std::uint8_t id;
        std::string_view name;
        std::uint8_t category;
    };
    const Case cases[] = {
        {0, "PICKAXE", weapon_category::melee},
        {5, "BLOCK", weapon_category::block},
        {8, "MINIGUN", weapon_category::minigun},
        {11, "GRENADE", weapon_category::grenade},
        {12, "RPG", weapon_category::launcher},
        {15, "MG", weapon_category::machine_gun},
        {16, "ROCKET_TURRET", weapon_category::deployable},
        {17, "PISTOL", weapon_category::semi_automatic},
        {22, "FLAREBLOCK", weapon_category::flare_block},
        {27, "SHRAPNEL", weapon_category::block},
        {30, "INTEL", weapon_category::carried_objective},
        {33, "MOLOTOV", weapon_category::thrown},
        {39, "NULL", weapon_category::none},
        {40, "FAKE_PISTOL", weapon_category::none},
        {42, "UGC_PREFAB", weapon_category::ugc_prefab},
        {43, "PAINTBRUSH", weapon_category::paintbrush},
        {59, "C4", weapon_category::c4},
        {62, "AUTO_SHOTGUN", weapon_category::automatic_shotgun},
        {63, "BLOCK_SUCKER", weapon_category::block_sucker},
        {64, "DISGUISE", weapon_category::disguise},
    };
    for (const Case& c : cases) {
        const WeaponDefinition* d = find_weapon_definition(c.id);
        // Stops the test before the dereferences below if a row is missing.
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, c.name) << int(c.id);
        EXPECT_EQ(d->category, c.category) << int(c.id);
        EXPECT_EQ(tool_name_key(c.id), c.name);
    }
}

// A case can leave out either figure with -1. For example {3, -1, 7.5} checks only block damage,
// and {5, 0.5, -1} only the use interval.
TEST(WeaponCatalog, StatedTimingsAndDamage) {
    struct Case {
        std::uint8_t id;
        double use_interval;
        double block_damage;  // negative: not checked
    };
    const Case cases[] = {
        {0, 0.6, -1},  {2, 0.8, 5.0},  {3, -1, 7.5},  {5, 0.5, -1},  {8, 0.3, -1},
        {15, 0.5, -1}, {17, 0.4, 3.0}, {24, -1, 2.0}, {50, -1, 2.0},
    };
    for (const Case& c : cases) {
        const WeaponDefinition& d = *find_weapon_definition(c.id);
        if (c.use_interval >= 0) {
            EXPECT_DOUBLE_EQ(d.use_interval, c.use_interval) << int(c.id);
        }
        if (c.block_damage >= 0) {
            EXPECT_DOUBLE_EQ(d.block_damage, c.block_damage) << int(c.id);
        }
    }
    const WeaponDefinition& pistol = *find_weapon_definition(17);
    EXPECT_DOUBLE_EQ(pistol.range, 550.0);
    EXPECT_EQ(pistol.clip_size, 6);
    EXPECT_EQ(pistol.reserve, 30);
    EXPECT_DOUBLE_EQ(pistol.reload_time, 0.6);
    EXPECT_TRUE(pistol.uses_ammunition);
    EXPECT_EQ(find_weapon_definition(9)->pellets, 10);
}

TEST(WeaponCatalog, OrientedItemsAreExactlyTheLaunchedAndPlacedOnes) {
    const std::set<int> oriented = {11, 12, 13, 14, 16, 20, 21, 25, 29, 31,
                                    32, 33, 46, 47, 48, 54, 55, 57, 58, 59};
    // Comparing the flag with set membership tests both directions: the 20 listed ids must have it
    // set and the other 45 rows must have it clear. A new oriented item therefore has to be added
    // to the set too.
    for (const WeaponDefinition& d : weapon_catalog())
        EXPECT_EQ(d.oriented_item, oriented.count(d.id) == 1) << int(d.id);
}

// An empty icon, image or projectile model is allowed here and skipped; only paths that are
// present must be well formed.
TEST(WeaponCatalog, EveryAssetPathIsWellFormed) {
    for (const WeaponDefinition& d : weapon_catalog()) {
        if (!d.hud_icon.empty()) {
            EXPECT_TRUE(well_formed_asset(d.hud_icon, "png/ui/weapons/", ".png")) << d.hud_icon;
            // The icon path must follow from the row's name in lower case, so PICKAXE needs
            // "png/ui/weapons/pickaxe.png". Renaming a row that has an icon means renaming the
            // icon as well.
            EXPECT_EQ(
                d.hud_icon, "png/ui/weapons/" + [&] {
                    std::string lower(d.name);
                    for (char& c : lower)
                        c = static_cast<char>(std::tolower(c));
                    return lower;
                }() + ".png");
        }
        for (std::string_view image : d.ui_images)
            if (!image.empty()) {
                EXPECT_TRUE(well_formed_asset(image, "png/", ".png")) << image;
            }
        if (!d.projectile_model.empty()) {
            EXPECT_TRUE(well_formed_asset(d.projectile_model, "kv6/", ".kv6"))
                << d.projectile_model;
        }
        // well_formed_asset refuses an empty path, so a nonzero tracer also makes the model
        // mandatory.
        if (d.tracer != 0) {
            EXPECT_TRUE(well_formed_asset(d.tracer_model, "kv6/", ".kv6"));
        }
        if (d.projectile) {
            EXPECT_FALSE(d.projectile_model.empty()) << int(d.id);
        }
    }
    const WeaponDefinition& pickaxe = *find_weapon_definition(0);
    EXPECT_EQ(pickaxe.ui_images[0], "png/ui/weapons/pickaxe.png");
    EXPECT_EQ(pickaxe.ui_images[1], "png/ui/weapons/pickaxe.png");
    EXPECT_TRUE(pickaxe.ui_images[2].empty() && pickaxe.ui_images[3].empty() &&
                pickaxe.ui_images[4].empty());
    EXPECT_EQ(find_weapon_definition(11)->hud_icon, "png/ui/weapons/grenade.png");
}

TEST(WeaponCatalog, NamedConstantsAreFoundByExactName) {
    // Looks constants up within one row, by exact spelling. The result has two layers: the
    // optional says whether the name was found, and the entry inside it has its own has_value
    // flag.
    const WeaponDefinition& minigun = *find_weapon_definition(8);
    const auto length = find_retail_weapon_constant(minigun, "MINIGUN_SHOOT_SOUND_LENGTH");
    ASSERT_TRUE(length.has_value());
    EXPECT_TRUE(length->has_value);
    EXPECT_DOUBLE_EQ(length->value, 0.1);
    // A different letter case or a mere prefix of the name must not match.
    EXPECT_FALSE(find_retail_weapon_constant(minigun, "minigun_shoot_sound_length"));
    EXPECT_FALSE(find_retail_weapon_constant(minigun, "MINIGUN_SHOOT_SOUND"));
    const auto deployed =
        find_retail_weapon_constant(*find_weapon_definition(15), "MG_DEPLOYED_SHOOT_INTERVAL");
    ASSERT_TRUE(deployed.has_value());
    EXPECT_DOUBLE_EQ(deployed->value, 0.1);
    // The name exists on row 15 but is asked of row 17, so the search must not reach into other
    // rows.
    EXPECT_FALSE(
        find_retail_weapon_constant(*find_weapon_definition(17), "MG_DEPLOYED_SHOOT_INTERVAL"));
    // The crosshair mode field and its constant agree on every row.
    for (const WeaponDefinition& d : weapon_catalog()) {
        const auto constant = find_retail_weapon_constant(d, "CROSSHAIR_MODE");
        // Asserting that both are present or both absent is what makes dereferencing
        // crosshair_mode below valid.
        ASSERT_EQ(constant.has_value(), d.crosshair_mode.has_value()) << int(d.id);
        if (constant) {
            EXPECT_EQ(constant->value, *d.crosshair_mode);
        }
    }
}

TEST(WeaponCatalog, SoundGroupsAndPitchRanges) {
    const std::set<int> shoot_08 = {6,  9,  10, 12, 13, 14, 15, 17, 18,
                                    19, 29, 36, 37, 46, 47, 48, 55};
    for (const WeaponDefinition& d : weapon_catalog()) {
        // Shoot pitch is symmetric around zero: listed rows span -0.8 to 0.8, row 54 spans -0.1 to
        // 0.1, and the rest have no variation.
        const float shoot = shoot_08.count(d.id) ? 0.8f : d.id == 54 ? 0.1f : 0.0f;
        EXPECT_FLOAT_EQ(d.shoot_sound.pitch_low, -shoot) << int(d.id);
        EXPECT_FLOAT_EQ(d.shoot_sound.pitch_high, shoot) << int(d.id);
        const float reload = d.id == 55 ? 0.1f : 0.0f;
        EXPECT_FLOAT_EQ(d.reload_sound.pitch_high, reload) << int(d.id);
        EXPECT_FLOAT_EQ(d.reload_done_sound.pitch_high, 0.0f) << int(d.id);
    }
    struct Case {
        std::uint8_t id;
        std::string_view shoot, reload, done;
        world::WeaponCue cue;
        std::string_view group;
    };
    const Case cases[] = {
        {0, "", "", "", world::WeaponCue::hit_player, "whack_pickaxe"},
        {8, "minigun_fire_single", "minigunreload", "", world::WeaponCue::spin_loop,
         "minigun_loop"},
        {9, "shotgunshoot", "shotgunreload", "cock", world::WeaponCue::dry_fire, "empty"},
        {16, "", "", "", world::WeaponCue::loop_event, "turret_lockon"},
        {36, "snub_fire", "snub_reload", "snub_cock", world::WeaponCue::dry_fire, "empty"},
        {5, "", "", "", world::WeaponCue::dry_fire, ""},
        {63, "", "", "", world::WeaponCue::loop_start,
         "Zhq_soundfx_PLAYER_miner_wpn_block_sucker_start_001"},
    };
    for (const Case& c : cases) {
        const WeaponDefinition& d = *find_weapon_definition(c.id);
        EXPECT_EQ(d.shoot_sound.name, c.shoot) << int(c.id);
        EXPECT_EQ(d.reload_sound.name, c.reload) << int(c.id);
        EXPECT_EQ(d.reload_done_sound.name, c.done) << int(c.id);
        // The cue enum's numeric value is the index into cue_sounds, so reordering the enum
        // without the table would make rows report the wrong group.
        EXPECT_EQ(d.cue_sounds[static_cast<std::size_t>(c.cue)], c.group) << int(c.id);
    }
}

// The flag matters only for some tools: 30 gives 3 either way, while 17 gives 2 with it and 0
// without. Id 200 has no catalog row but still gets 2, so the function must accept ids past the
// table.
TEST(WeaponCatalog, ToolColorPath) {
    struct Case {
        std::uint8_t tool;
        bool flag;
        std::uint8_t path;
    };
    const Case cases[] = {
        {5, false, 1},  {22, true, 1},  {23, false, 1}, {27, false, 1},
        {28, false, 1}, {43, false, 1}, {64, true, 1},  {30, false, 3},
        {30, true, 3},  {17, true, 2},  {17, false, 0}, {200, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(retail_tool_color_path(c.tool, c.flag), c.path) << int(c.tool) << c.flag;
}

TEST(WeaponCatalog, SecondaryBehaviourAndZoom) {
    struct Case {
        std::uint8_t tool;
        std::uint8_t behaviour;
        double zoomed_target;
    };
    const Case cases[] = {
        {18, 2, 1.0},  // scoped rifle
        {17, 1, 0.5},  // pistol sights
        {5, 3, 0.0},   // block line
        {59, 4, 0.0},  // detonation
        {43, 5, 0.0},  // paint several
        {2, 0, 0.0},   // melee
    };
    for (const Case& c : cases) {
        EXPECT_EQ(weapon_secondary_behavior(*find_weapon_definition(c.tool)), c.behaviour)
            << int(c.tool);
        EXPECT_DOUBLE_EQ(zoom_target_multiplier(c.tool, true), c.zoomed_target) << int(c.tool);
        // With zoom off the target is 0 for every tool in the table, including those that can
        // zoom.
        EXPECT_DOUBLE_EQ(zoom_target_multiplier(c.tool, false), 0.0);
    }
    EXPECT_DOUBLE_EQ(zoom_target_multiplier(200, true), 0.0);
    // The level moves towards the target without passing it.
    double level = 0.0;
    // One step of 0.05 s must move the level off 0 without reaching 0.5. The hundred steps after
    // it add up to 5 s, long enough to arrive and stay there.
    level = advance_zoom_level(level, 0.5, 17, 0.05);
    EXPECT_GT(level, 0.0);
    EXPECT_LT(level, 0.5);
    for (int i = 0; i < 100; ++i)
        level = advance_zoom_level(level, 0.5, 17, 0.05);
    EXPECT_DOUBLE_EQ(level, 0.5);
    // A 10 s step would carry far past the target, so the level has to be held at 0 and not go
    // negative.
    EXPECT_DOUBLE_EQ(advance_zoom_level(0.5, 0.0, 17, 10.0), 0.0);
    // A NaN step leaves the level as it was; otherwise the NaN would spread into every later
    // level.
    EXPECT_DOUBLE_EQ(advance_zoom_level(0.3, 0.5, 17, std::nan("")), 0.3);
}

// The second argument lifts the sprint restriction: the pistol is refused without it and allowed
// with it, while the melee tool needs no such permission.
TEST(WeaponCatalog, SprintUse) {
    EXPECT_TRUE(can_use_while_sprinting(*find_weapon_definition(2), false));
    EXPECT_FALSE(can_use_while_sprinting(*find_weapon_definition(17), false));
    EXPECT_TRUE(can_use_while_sprinting(*find_weapon_definition(17), true));
}

}  // namespace
}  // namespace quarrion::world
