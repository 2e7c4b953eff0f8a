/*
 * Drives the inventory screen's model without a window, by setting its public fields and clicking
 * at fixed points. A click changes the tab, row, page, slot or zoom in the model itself, and
 * returns an action other than none when the caller has something to do, such as fetching or
 * equipping. Answers come back through complete or fail, which decide what happens to the rows and
 * the selection. The draw lists from build are then searched for exact texts and images, and the
 * crate odds are checked on plain data.
 */
#include "frontend/screens/inventory/inventory_menu.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "frontend/inventory/inventory_catalog.h"

namespace quarrion::frontend {
namespace {

// By default the item is one nobody owns, in the weapons-v5 pool. Its two slots, view and world,
// let the equip test switch between them.
InventoryCosmetic cosmetic(std::string id, std::string rarity, bool owned = false,
                           std::vector<std::string> pools = {"weapons-v5"}) {
    InventoryCosmetic c;
    // The assignment runs from right to left: the name takes over the argument and the id is
    // copied from the name, so both are equal.
    c.id = c.name = std::move(id);
    c.kind = "weapon_model";
    c.rarity = std::move(rarity);
    c.owned = owned;
    c.crate_pools = std::move(pools);
    c.slots = {"weapon:6:view", "weapon:6:world"};
    return c;
}

// The pointers lead into the list, so it has to outlive the result.
std::vector<const ui::TextDrawCommand*> texts(const ui::DrawList& list) {
    std::vector<const ui::TextDrawCommand*> found;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) found.push_back(text);
    return found;
}

bool has_text(const ui::DrawList& list, std::string_view wanted) {
    const auto all = texts(list);
    return std::any_of(all.begin(), all.end(), [&](const auto* t) { return t->text == wanted; });
}

TEST(InventoryMenu, TabsRowsAndPagesFollowTheClickAreas) {
    InventoryMenuModel model;
    // The points lie on both sides of a boundary: 229 still belongs to the first tab and 230 to
    // the next, while 739 is the last column of the strip and 740 is outside it.
    const struct {
        int x;
        std::optional<InventoryTab> tab;
    } tabs[] = {{229, InventoryTab::collection},
                {230, InventoryTab::crates},
                {739, InventoryTab::skin_packs},
                {740, std::nullopt}};
    for (const auto& t : tabs) {
        // Starting from a tab that none of these points selects makes a click that hits nothing
        // visible: the tab stays on history.
        model.tab = InventoryTab::history;
        EXPECT_EQ(model.click({t.x, 190}), InventoryAction::none);
        EXPECT_EQ(model.tab, t.tab.value_or(InventoryTab::history)) << t.x;
    }

    model.tab = InventoryTab::crates;
    // Seven crates are one more than a page of six, so the first NEXT moves to row 6 within the
    // loaded list. The second finds no more rows and, as a next cursor is set, asks the caller for
    // another page.
    for (int i = 0; i < 7; ++i)
        model.crates.push_back({"c" + std::to_string(i), "1", "", "supply-v5"});
    model.crates_next_cursor = "more";
    EXPECT_EQ(model.click({100, 281}), InventoryAction::none);  // the gap under row 0
    EXPECT_EQ(model.selection, 0u);
    model.selection = 3;
    EXPECT_EQ(model.click({100, 437}), InventoryAction::none);  // below the rows
    EXPECT_EQ(model.selection, 3u);
    EXPECT_EQ(model.click({330, 450}), InventoryAction::none);  // NEXT within the page list
    EXPECT_EQ(model.selection, 6u);
    EXPECT_EQ(model.page, 1u);
    EXPECT_EQ(model.click({330, 450}), InventoryAction::next_crate_page);
    model.page = 0;
    EXPECT_EQ(model.click({65, 450}), InventoryAction::none);  // PREV, one cursor
    EXPECT_EQ(model.selection, 0u);
    // With a second cursor there is an earlier service page to return to, so the same click now
    // becomes a request.
    model.crate_page_cursors.push_back("more");
    EXPECT_EQ(model.click({65, 450}), InventoryAction::previous_crate_page);

    model.busy = true;
    EXPECT_EQ(model.click({250, 510}), InventoryAction::none);  // REFRESH
    // Busy holds back the refresh above but not the link to the creator pages.
    model.tab = InventoryTab::skin_packs;
    EXPECT_EQ(model.click({600, 520}), InventoryAction::open_creator_pages);
    model.busy = false;
    model.reveal = InventoryOpening{};
    EXPECT_EQ(model.click({250, 510}), InventoryAction::none);
    EXPECT_EQ(model.click({300, 190}), InventoryAction::none);
    EXPECT_EQ(model.tab, InventoryTab::skin_packs) << "the overlay covers the tabs";
    // On this tab the point would open the creator pages, but under the overlay it only closes the
    // overlay. The refresh below then works again.
    EXPECT_EQ(model.click({600, 520}), InventoryAction::none);
    EXPECT_FALSE(model.reveal);
    EXPECT_EQ(model.click({250, 510}), InventoryAction::refresh);
}

TEST(InventoryMenu, EquipAndUnequipNeedALoadedOwnedItem) {
    InventoryMenuModel model;
    model.cosmetics = {cosmetic("a", "rare", true), cosmetic("b", "rare", false)};
    const ui::Point action{600, 520};
    EXPECT_EQ(model.click(action), InventoryAction::none) << "not loaded";
    model.loaded = model.feature_equip = true;
    EXPECT_EQ(model.click(action), InventoryAction::equip);
    // Slots map to the id of the item in them. Only the view slot is filled, so the button offers
    // unequip there and still equip for the world slot.
    model.equipped_slots = {{"weapon:6:view", "a"}};
    EXPECT_EQ(model.click(action), InventoryAction::unequip);
    EXPECT_EQ(model.click({500, 430}), InventoryAction::none);  // the appearance
    EXPECT_EQ(model.selected_slot, 1u);
    EXPECT_EQ(model.click(action), InventoryAction::equip) << "the world model is not equipped";
    model.selection = 1;
    EXPECT_EQ(model.click(action), InventoryAction::none) << "not owned";
    // Each click moves to the next zoom step, in this order.
    const double zooms[] = {1.25, 0.8, 1.05};
    for (const double zoom : zooms) {
        model.click({640, 400});
        EXPECT_DOUBLE_EQ(model.preview_zoom, zoom);
    }
}

// The selection follows the crate's id, not its position: "b" moves from row 1 to row 3 and stays
// selected. When the new data no longer holds it, the selection falls back to row 0.
TEST(InventoryMenu, CompleteKeepsTheSelectedRowWhereItMoved) {
    InventoryMenuModel model;
    model.tab = InventoryTab::crates;
    model.crates = {{"a", "1", "", ""}, {"b", "1", "", ""}, {"c", "1", "", ""}};
    model.selection = 1;
    model.busy = true;
    model.error = "old";
    InventoryData moved;
    moved.crates = {{"c", "1", "", ""}, {"a", "1", "", ""}, {"x", "1", "", ""}, {"b", "1", "", ""}};
    model.complete(moved);
    EXPECT_EQ(model.selection, 3u);
    EXPECT_TRUE(model.received && model.loaded && !model.busy && model.error.empty());
    InventoryData gone;
    gone.crates = {{"c", "1", "", ""}};
    model.complete(gone);
    EXPECT_EQ(model.selection, 0u);
    // A failure keeps the old rows on the screen but takes back loaded, so they can be seen while
    // equipping, which needs loaded, is off.
    model.fail("broken");
    EXPECT_FALSE(model.loaded);
    EXPECT_TRUE(model.received);
    EXPECT_EQ(model.crates.size(), 1u);
}

TEST(InventoryMenu, OddsFollowTheFloorOfThePityCounters) {
    InventoryData data;
    for (const char* rarity : {"common", "uncommon", "rare", "epic", "legendary"})
        data.cosmetics.push_back(cosmetic(std::string("x-") + rarity, rarity));
    data.cosmetics.push_back(cosmetic("y", "Rare"));  // counted by no bucket
    using Odds = std::array<double, 5>;
    EXPECT_EQ(inventory_effective_odds(data, "weapons-v5"), (Odds{0.55, 0.27, 0.12, 0.05, 0.01}));
    // The pool "weapons-v5" reads the counters of the family "weapons". A first counter of 9 makes
    // the next opening at least rare, so common and uncommon fall to 0 and the rest are scaled up:
    // 0.12 + 0.05 + 0.01 = 0.18, which gives rare 12/18.
    data.pity_by_family["weapons"] = {9, 0, 0};
    const Odds floor = inventory_effective_odds(data, "weapons-v5");
    EXPECT_DOUBLE_EQ(floor[0], 0);
    EXPECT_DOUBLE_EQ(floor[1], 0);
    // Scaling can leave a difference in the last bits, which EXPECT_DOUBLE_EQ allows for.
    EXPECT_DOUBLE_EQ(floor[2], 12.0 / 18);
    EXPECT_DOUBLE_EQ(floor[3], 5.0 / 18);
    EXPECT_DOUBLE_EQ(floor[4], 1.0 / 18);
    EXPECT_EQ(inventory_effective_odds(data, "").at(0), 0.55) << "the account's own counters";
    for (InventoryCosmetic& c : data.cosmetics)
        c.owned = true;
    // With everything owned there is nothing left to win, and each share is zero.
    EXPECT_EQ(inventory_effective_odds(data, "weapons-v5"), (Odds{}));
}

TEST(InventoryMenu, BuildDrawsServiceTextsAsLiteralsAndTheBadgeAsAnImage) {
    InventoryMenuModel model;
    InventoryCosmetic badge = cosmetic("badge", "epic", true);
    badge.kind = "profile_badge";
    badge.asset = "client/cosmetics/badges/field-badge.png";
    badge.slots = {"profile_badge"};
    badge.name = "Bad \xff name";
    model.cosmetics = {badge};
    // The badge is both equipped and the selected row, which is why its image is counted twice
    // below.
    model.equipped_slots = {{"profile_badge", "badge"}};
    model.error = "first line\nsecond line";
    // The build has to finish with zero points left to the next level.
    model.xp_to_next = "0";
    const ui::DrawList list = model.build();
    std::size_t badge_images = 0;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command))
            badge_images += sprite->asset == badge.asset;
    EXPECT_EQ(badge_images, 2u) << "in the header and as the detail's picture";
    EXPECT_FALSE(has_text(list, "Preparing voxel preview...")) << "a badge waits for nothing";
    for (const auto* text : texts(list)) {
        EXPECT_EQ(text->text.find('\n'), std::string::npos) << text->text;
        EXPECT_EQ(text->text.find('\xff'), std::string::npos) << "bad UTF-8 is cut";
    }
    EXPECT_TRUE(has_text(list, "LITERAL|first line second line"));

    // While the overlay shows, the list and the detail are not drawn.
    model.reveal = InventoryOpening{"c1", "Old \x01 name", "legendary", "", "", "", true, "x"};
    const ui::DrawList revealed = model.build();
    EXPECT_TRUE(has_text(revealed, "Receipt verified. Your item is already saved."));
    EXPECT_FALSE(has_text(revealed, "PREV"));
    EXPECT_TRUE(has_text(revealed, "BACK"));
}

TEST(InventoryMenu, CrateDetailShowsOddsAndGuarantees) {
    InventoryMenuModel model;
    model.tab = InventoryTab::crates;
    model.cosmetics = {cosmetic("a", "rare", true), cosmetic("b", "common", true)};
    model.crates = {{"c1", "4", "", "weapons-v5"}};
    // 12 is already past the 9 that guarantees a rare item, yet the countdown below stops at 1 and
    // does not go lower. The two zero counters show their full 40 and 100 openings.
    model.pity_by_family["weapons"] = {12, 0, 0};
    const ui::DrawList complete = model.build();
    EXPECT_TRUE(has_text(complete, "COLLECTION COMPLETE"));
    EXPECT_TRUE(has_text(complete, "LITERAL|Common 0.0%  /  Uncommon 0.0%"));
    EXPECT_TRUE(has_text(complete, "LITERAL|Rare+ 1  /  Epic+ 40  /  Legendary 100"));
    // One unowned item in the pool is enough to turn the button from complete back to open.
    model.cosmetics[1].owned = false;
    EXPECT_TRUE(has_text(model.build(), "OPEN FREE"));
}

TEST(InventoryMenu, PreviewFixtureShowsEightOpeningsAndThreeCrates) {
    const InventoryData fixture = inventory_preview_fixture();
    EXPECT_EQ(fixture.cosmetics.size(), builtins().size());
    EXPECT_EQ(fixture.history.size(), 8u);
    // The ids count from 0, so the last of the eight openings ends in 7.
    EXPECT_EQ(fixture.history[7].crate_id, "preview-history-7");
    EXPECT_EQ(fixture.crates.size(), 3u);
    EXPECT_EQ(fixture.equipped_slots.size(), 1u);
    EXPECT_EQ(fixture.level, "12");
}

}  // namespace
}  // namespace quarrion::frontend
