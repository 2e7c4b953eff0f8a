/*
 * Checks the table of entity kinds, the list of kinds offered for spawning, the interface skin
 * lookup and the defaults of two lighting records. The entity tests first tie each kind number to
 * its table position, which the later tests rely on when they fetch entries by number. They then
 * check the model parts across the table and pin categories and sounds for selected kinds. The
 * skin and lighting tests stand alone and share no state with the entity tests.
 */
#include "world/gameplay/entity_catalog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "world/lighting/dynamic_light.h"
#include "world/lighting/emissive_palette.h"
#include "world/gameplay/ui_skin_catalog.h"

namespace quarrion::world {
namespace {

TEST(EntityCatalog, HasFortyKindsInOrder) {
    const std::string_view names[] = {"FLAG",
                                      "BASE",
                                      "HELICOPTER",
                                      "AMMO_CRATE",
                                      "HEALTH_CRATE",
                                      "BLOCK_CRATE",
                                      "JETPACK_CRATE",
                                      "MACHINE_GUN",
                                      "ROCKET_TURRET",
                                      "LANDMINE",
                                      "DYNAMITE",
                                      "GRAVE",
                                      "CORPSE",
                                      "FLARE_BLOCK",
                                      "BOMB_PICKUP",
                                      "DIAMOND_PICKUP",
                                      "INTEL_PICKUP",
                                      "AIRSTRIKE",
                                      "AMMO_DROP_POINT",
                                      "HEALTH_DROP_POINT",
                                      "BLOCK_CRATE_DROP_POINT",
                                      "ROCKET",
                                      "ROCKET2",
                                      "DRILL",
                                      "SNOWBALL",
                                      "CAPTURE_POINT",
                                      "TANK",
                                      "MOLOTOV",
                                      "BLOCKFIRE",
                                      "UGC_ENTITY",
                                      "MEDPACK",
                                      "BLOCK_GOO",
                                      "CHEMICAL_BOMB",
                                      "GL_GRENADE",
                                      "STICKY_GRENADE",
                                      "ATTACHED_STICKY_GRENADE",
                                      "RADAR_STATION",
                                      "PROJECTILE_MINE",
                                      "C4",
                                      "RIOT_SHIELD"};
    const auto catalog = entity_catalog();
    // A wrong count ends the test here, before the loop can index names beyond its 40 entries.
    ASSERT_EQ(catalog.size(), 40u);
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        EXPECT_EQ(catalog[i].kind, i);
        EXPECT_EQ(catalog[i].name, names[i]);
        // Comparing addresses proves that the lookup returns the table's own element, so kind
        // number and position must stay in step when an entry is added or moved.
        EXPECT_EQ(find_entity_definition(static_cast<std::uint8_t>(i)), &catalog[i]);
    }
    // 40 is the first number past the table and 255 the largest a byte can hold; both must give
    // null.
    for (int kind : {40, 41, 255})
        EXPECT_EQ(find_entity_definition(static_cast<std::uint8_t>(kind)), nullptr);
}

TEST(EntityCatalog, ModelPartsAreWellFormed) {
    for (const EntityDefinition& d : entity_catalog()) {
        // An entity without parts passes, since the loop body simply never runs for it.
        for (const EntityModelPart& part : d.parts) {
            EXPECT_TRUE(part.file.ends_with(".kv6")) << d.name;
            // A part names a bare file, so neither a folder separator nor a parent step may appear
            // in it.
            EXPECT_EQ(part.file.find('/'), std::string_view::npos) << part.file;
            EXPECT_EQ(part.file.find(".."), std::string_view::npos) << part.file;
            EXPECT_GT(part.scale, 0.0f);
            // Infinity and NaN are ruled out separately, because the scale check says nothing
            // about the offsets.
            EXPECT_TRUE(std::isfinite(part.offset_x) && std::isfinite(part.offset_y) &&
                        std::isfinite(part.offset_z));
        }
        // A model made of one part must be unscaled and have no x or z offset. The y offset is
        // left free, so a lone part may still be shifted along that axis.
        if (d.parts.size() == 1) {
            EXPECT_EQ(d.parts[0].offset_x, 0.0f) << d.name;
            EXPECT_EQ(d.parts[0].offset_z, 0.0f) << d.name;
            EXPECT_EQ(d.parts[0].scale, 1.0f) << d.name;
        }
    }
    const EntityDefinition& turret = *find_entity_definition(8);
    // The three indexed reads below need this size, so a mismatch has to end the test, not just
    // record a failure.
    ASSERT_EQ(turret.parts.size(), 3u);
    EXPECT_EQ(turret.parts[0].file, "Turret_base.kv6");
    // The float comparison allows a few units in the last place, so the offsets need not match the
    // literals bit for bit.
    EXPECT_FLOAT_EQ(turret.parts[0].offset_z, -0.18f);
    EXPECT_FLOAT_EQ(turret.parts[1].offset_z, -1.02f);
    EXPECT_FLOAT_EQ(turret.parts[2].offset_z, -0.66f);
}

TEST(EntityCatalog, CategoriesAndSounds) {
    struct Case {
        std::uint8_t kind;
        EntityCategory category;
        std::string_view place, removal, removal_water;
    };
    const Case cases[] = {
        {8, EntityCategory::deployable, "turret_place", "turret_explode", "turret_explode_water"},
        {14, EntityCategory::carried_objective, "", "bomb_pickup", ""},
        {15, EntityCategory::carried_objective, "diamond_appear", "diamond_pickup", ""},
        {21, EntityCategory::projectile, "", "rocket_explode", "rocket_explode_water"},
        {3, EntityCategory::crate, "", "crate_pickup", ""},
        {25, EntityCategory::base, "", "", ""},
        {2, EntityCategory::not_spawnable, "", "", ""},
    };
    for (const Case& c : cases) {
        // The reference is taken without a null check, so a kind added to the cases must be below
        // 40.
        const EntityDefinition& d = *find_entity_definition(c.kind);
        // The cast makes a failure print the kind as a number; a std::uint8_t would be streamed as
        // a character.
        EXPECT_EQ(d.category, c.category) << int(c.kind);
        EXPECT_EQ(d.place_sound, c.place) << int(c.kind);
        EXPECT_EQ(d.removal_sound, c.removal) << int(c.kind);
        EXPECT_EQ(d.removal_sound_water, c.removal_water) << int(c.kind);
    }
}

TEST(EntityCatalog, SpawnableEntitiesAreDistinctAndSpawnable) {
    const auto entries = spawnable_entities();
    // The call to front() further down is only valid on a non-empty list.
    ASSERT_FALSE(entries.empty());
    std::set<int> kinds;
    for (const EntityDefinition* d : entries) {
        // A null entry must end the test, because the next lines read through the pointer.
        ASSERT_NE(d, nullptr);
        // insert reports false in second when the kind is already in the set, so a repeated menu
        // entry fails here.
        EXPECT_TRUE(kinds.insert(d->kind).second);
        EXPECT_NE(d->category, EntityCategory::not_spawnable);
        // Projectiles have a category of their own, so excluding not_spawnable alone would still
        // let a rocket into the list.
        EXPECT_NE(d->category, EntityCategory::projectile);
    }
    EXPECT_EQ(entries.front()->kind, 3);  // the ammo crate opens the menu
    // The two calls cover both answers: the ammo crate, kind 3, uses terrain gravity and the
    // rocket, kind 21, does not.
    EXPECT_TRUE(uses_entity_terrain_gravity(*find_entity_definition(3)));
    EXPECT_FALSE(uses_entity_terrain_gravity(*find_entity_definition(21)));
}

TEST(UiSkinCatalog, ExactNamesOnly) {
    const auto skins = ui_skin_catalog();
    ASSERT_EQ(skins.size(), 2u);
    EXPECT_EQ(skins[0].name, "default");
    EXPECT_EQ(skins[1].name, "corvella");
    struct Case {
        std::string_view name;
        bool found;
        std::string_view folder;
    };
    // Matching is exact: a capital letter in "Corvella" or the trailing space in "default " is
    // enough to miss.
    const Case cases[] = {{"default", true, ""},   {"corvella", true, "skins/corvella/"},
                          {"Corvella", false, ""}, {"classic", false, ""},
                          {"", false, ""},         {"default ", false, ""}};
    for (const Case& c : cases) {
        const auto skin = find_ui_skin(c.name);
        // A mismatch stops the test at this name. Names expected to be missing pass here with an
        // empty optional, which is why the fields are read only under the check below.
        ASSERT_EQ(skin.has_value(), c.found) << c.name;
        if (skin) {
            EXPECT_EQ(skin->name, c.name);
            EXPECT_EQ(skin->folder, c.folder);
        }
    }
}

TEST(PresentationRecords, DefaultsAreEmpty) {
    // A const object declared without an initializer relies on its type to supply the starting
    // values, so these checks cover the record's own defaults.
    const DynamicLight light;
    EXPECT_EQ(light.radius, 0.0f);
    EXPECT_EQ(light.intensity, 0.0f);
    EXPECT_EQ(light.color, (std::array<float, 3>{}));
    const EmissivePalette palette;
    EXPECT_TRUE(palette.swatches.empty());
}

}  // namespace
}  // namespace quarrion::world
