/*
 * Checks which cosmetic a player is shown with and what an icon request for it contains. The local
 * player's items come from the collection and everyone else's from announced appearances, and the
 * display settings can hide either. The helpers build both sources: a collection model with
 * equipped slots, and an encoded announcement that is ingested like a received one. Items are
 * taken from the built-in catalogue by kind and slot, so most tests do not depend on particular
 * ids.
 */
#include "frontend/presentation/characters/cosmetic_lookups.h"

#include <gtest/gtest.h>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/screens/inventory/inventory_menu.h"
#include "network/cosmetic_appearances.h"
#include "tests/support/temp_dir.h"
#include "world/models/skin_variant.h"

namespace quarrion::frontend {
namespace {

// The first catalogue cosmetic of a kind whose first slot ends so (enabled
// unless `any`: the catalogue's hats are all legacy ones).
const InventoryCosmetic& catalogue_item(std::string_view kind, std::string_view slot_end,
                                        bool any = false) {
    for (const InventoryCosmetic& c : builtins())
        if ((c.enabled || any) && c.kind == kind && !c.slots.empty() &&
            c.slots.front().ends_with(slot_end))
            return *find_inventory_cosmetic(c.id);
    // Throwing ends the test with a clear message, as there is no item that a reference could be
    // returned to.
    throw std::runtime_error("the catalogue lacks a " + std::string(kind));
}

// The collection with the cosmetics owned and equipped in the given slots.
InventoryMenuModel collection_wearing(
    const std::vector<std::pair<std::string, const InventoryCosmetic*>>& worn) {
    InventoryMenuModel model;
    for (const auto& [slot, cosmetic] : worn) {
        // A copy is changed, so the catalogue entry keeps its own flags. Setting enabled lets the
        // legacy hats, which the catalogue disables, be worn in these tests.
        InventoryCosmetic owned = *cosmetic;
        owned.owned = owned.equipped = owned.enabled = true;
        model.cosmetics.push_back(owned);
        // The model needs both entries: the cosmetic itself, and the slot that names it by id.
        model.equipped_slots.emplace_back(slot, cosmetic->id);
    }
    return model;
}

// The items are passed as a finished JSON object and inserted without quotes. The text follows a
// five-byte prefix in the frame.
void announce(network::CosmeticAppearances& appearances, int player, const std::string& items) {
    const std::string json =
        R"({"player_id": )" + std::to_string(player) + R"(, "items": )" + items + "}";
    std::vector<std::uint8_t> frame{240, 'Q', 'V', 'C', '1'};
    frame.insert(frame.end(), json.begin(), json.end());
    appearances.ingest(frame);
}

TEST(CosmeticSlotKeys, AreBuiltOnceForEveryId) {
    EXPECT_EQ(cosmetic_slot_key(CosmeticSlotKey::WeaponWorld, 255), "weapon:255:world");
    EXPECT_EQ(cosmetic_slot_key(CosmeticSlotKey::ClassBody, 0), "class:0:body");
    EXPECT_EQ(cosmetic_slot_key(CosmeticSlotKey::ClassHat, 12), "class:12:hat");
    // The addresses are compared, not the texts: a repeated call must return the same stored
    // string instead of building a new one.
    EXPECT_EQ(&cosmetic_slot_key(CosmeticSlotKey::WeaponWorld, 255),
              &cosmetic_slot_key(CosmeticSlotKey::WeaponWorld, 255));
}

TEST(CosmeticLookups, TheSettingsDecideWhoIsDressed) {
    const InventoryCosmetic& skin = catalogue_item("character_skin", ":body");
    const std::string slot = skin.slots.front();
    const InventoryMenuModel collection = collection_wearing({{slot, &skin}});
    network::CosmeticAppearances announced;
    announce(announced, 3, R"({")" + slot + R"(": ")" + skin.id + R"("})");

    struct Case {
        bool show_skins, show_other_skins;
        // Empty outside a match, when no player number counts as the local one.
        std::optional<std::uint8_t> local;
        bool local_dressed, other_dressed;
    };
    // Turning off show_skins undresses everyone, even with show_other_skins on. Turning off only
    // show_other_skins leaves the local player dressed.
    const Case cases[] = {
        {true, true, 1, true, true},
        {true, false, 1, true, false},
        {false, true, 1, false, false},
        // Outside a match player 1 is looked up like any other: nothing was
        // announced for it.
        {true, true, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        // Player 1 is found only in the collection and player 3 only in the announcement, so each
        // result shows which source was asked.
        CosmeticSources sources{&collection, &announced, c.local, c.show_skins, c.show_other_skins};
        EXPECT_EQ(equipped_cosmetic(sources, 1, slot) != nullptr, c.local_dressed)
            << c.show_skins << c.show_other_skins << c.local.has_value();
        EXPECT_EQ(equipped_cosmetic(sources, 3, slot) != nullptr, c.other_dressed)
            << c.show_skins << c.show_other_skins << c.local.has_value();
    }
}

TEST(CosmeticLookups, AnAnnouncedCosmeticMustFitItsSlotAndBeEnabled) {
    const InventoryCosmetic& skin = catalogue_item("character_skin", ":body");
    const InventoryCosmetic* legacy = find_inventory_cosmetic("field-character-v1");
    ASSERT_NE(legacy, nullptr);
    // The legacy item must really be disabled, or its refusal below would prove nothing.
    ASSERT_FALSE(legacy->enabled);
    network::CosmeticAppearances announced;
    // One announcement holds four entries: a skin under a class it does not list, a disabled item
    // in its own slot, a model announced under another weapon's slot, and an unknown id.
    announce(announced, 3,
             R"({"class:200:body": ")" + skin.id + R"(", ")" + legacy->slots.front() + R"(": ")" +
                 legacy->id + R"(", "weapon:8:world": "community-bren-v2",)" +
                 R"( "weapon:8:view": "no-such-cosmetic"})");
    // No collection is needed, since the local player is 1 and the lookups ask for player 3.
    const CosmeticSources sources{nullptr, &announced, 1, true, true};
    EXPECT_FALSE(equipped_cosmetic(sources, 3, "class:200:body")) << "not the skin's slot";
    EXPECT_FALSE(equipped_cosmetic(sources, 3, legacy->slots.front())) << "disabled";
    EXPECT_FALSE(equipped_cosmetic(sources, 3, "weapon:8:view")) << "unknown";
    // The item was announced for weapon 8 but is found under weapon 61. The slot it was announced
    // in stays empty, as the check on weapon 8 below shows.
    const InventoryCosmetic* bren = equipped_cosmetic(sources, 3, "weapon:61:world");
    ASSERT_NE(bren, nullptr) << "shown in the slot its model belongs to";
    EXPECT_EQ(bren->id, "community-bren-v2");
    EXPECT_FALSE(equipped_cosmetic(sources, 3, "weapon:8:world"));
    // Asked about weapon 9, the same cosmetic keeps the slot it was given, so the move does not
    // apply to every weapon.
    EXPECT_EQ(network::cosmetic_display_slot("community-bren-v2", "weapon:9:world"),
              "weapon:9:world");
}

TEST(CosmeticIconRequests, NameTheEquippedCosmeticAndItsFraming) {
    const InventoryCosmetic& weapon = catalogue_item("weapon_model", "");
    const std::string world_slot =
        *std::find_if(weapon.slots.begin(), weapon.slots.end(),
                      [](const std::string& s) { return s.ends_with(":world"); });
    // The prefix "weapon:" is 7 characters long and stoi stops at the next colon, so
    // "weapon:61:world" gives 61. The hat's class is read below in the same way, after the 6
    // characters of "class:".
    const auto tool = static_cast<std::uint8_t>(std::stoi(world_slot.substr(7)));
    const InventoryCosmetic& hat = catalogue_item("hat", ":hat", true);
    const InventoryCosmetic& skin = catalogue_item("character_skin", ":body");
    const std::uint8_t hat_class =
        static_cast<std::uint8_t>(std::stoi(hat.slots.front().substr(6)));

    testing::TempDir folder;
    // Stores a chosen finish for this weapon, which the icon request must carry as its variant
    // selection.
    folder.write("skins.json", std::string(R"({"version": 1, "skins": {")" + weapon.id +
                                           R"(": {"finish": "gold"}}})"));
    world::SkinVariantPreferences preferences(folder / "skins.json");
    std::string error;
    ASSERT_TRUE(preferences.load(error)) << error;

    // A weapon equipped only for others to see still has its icon.
    InventoryMenuModel collection = collection_wearing({{world_slot, &weapon}});
    // No local player is set: icons are taken from the collection even outside a match.
    CosmeticSources sources{&collection, nullptr, std::nullopt, true, true};
    const std::optional<CosmeticIconRequest> icon =
        weapon_icon_request(sources, tool, false, &preferences);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->cosmetic.id, weapon.id);
    EXPECT_EQ(icon->view, 0);
    EXPECT_FALSE(icon->blue_team);
    EXPECT_EQ(icon->variant_selection, (world::SkinVariantSelection{{"finish", "gold"}}));
    // The next tool id has nothing equipped, so there is no request at all rather than an empty
    // one.
    EXPECT_FALSE(weapon_icon_request(sources, static_cast<std::uint8_t>(tool + 1), true, nullptr));

    // A hat alone is the icon's cosmetic; with a skin it sits on the skin.
    collection = collection_wearing({{"class:" + std::to_string(hat_class) + ":hat", &hat}});
    std::optional<CosmeticIconRequest> head = class_icon_request(sources, hat_class, true, false);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->cosmetic.id, hat.id);
    // The hat is already the main cosmetic here, and naming it again as the extra hat would show
    // it twice.
    EXPECT_FALSE(head->hat);
    EXPECT_EQ(head->view, 1);
    EXPECT_EQ(head->class_id, hat_class);
    collection = collection_wearing({{"class:" + std::to_string(hat_class) + ":hat", &hat},
                                     {"class:" + std::to_string(hat_class) + ":body", &skin}});
    const std::optional<CosmeticIconRequest> figure =
        class_icon_request(sources, hat_class, true, true);
    ASSERT_TRUE(figure);
    // With both equipped, the skin becomes the main cosmetic and the hat moves to the extra field.
    // The last argument is now true, and the view changes from 1 to 2.
    EXPECT_EQ(figure->cosmetic.id, skin.id);
    ASSERT_TRUE(figure->hat);
    EXPECT_EQ(figure->hat->id, hat.id);
    EXPECT_EQ(figure->view, 2);

    // The items stay equipped, but with skins hidden neither kind of icon may be requested.
    sources.show_skins = false;
    EXPECT_FALSE(class_icon_request(sources, hat_class, true, true));
    EXPECT_FALSE(weapon_icon_request(sources, tool, true, nullptr));
}

}  // namespace
}  // namespace quarrion::frontend
