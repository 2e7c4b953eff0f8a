/*
 * Checks PlayerInventory, which joins a tool list, a toolbar of slots, ammunition, a block wallet
 * and the runtime that turns input into weapon actions. Spawning fills these parts, selecting a
 * tool points the runtime at it, and ticking with the trigger set produces actions that the caller
 * must take. Selections carry an origin, because locks stop the player but not the game or server.
 * The last test drives the toolbar, a RetailInventory, by itself.
 */
#include "world/gameplay/player_inventory.h"

#include <gtest/gtest.h>

#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {
namespace player_inventory_test {

constexpr double tick = 1.0 / 60.0;

std::vector<WeaponAction> run(PlayerInventory& inventory, double seconds) {
    std::vector<WeaponAction> all;
    // The small margin keeps rounding in the summed time from adding an extra tick at the end.
    for (double t = 0.0; t < seconds - 1e-9; t += tick) {
        inventory.tick(tick);
        // Actions are drained after each tick and collected in order, so the runtime is left with
        // none pending when this returns.
        for (const WeaponAction& a : inventory.runtime().take_actions())
            all.push_back(a);
    }
    return all;
}

TEST(PlayerInventory, SpawnSelectFireAndReload) {
    PlayerInventory inventory(99);
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::every_tool));
    EXPECT_EQ(inventory.tools().size(), 65u);
    EXPECT_EQ(inventory.class_id(), 0);
    EXPECT_TRUE(inventory.selected_tool().has_value());

    EXPECT_TRUE(inventory.select_tool(17, InventorySelectionOrigin::player));
    EXPECT_EQ(inventory.selected_tool(), 17);
    EXPECT_EQ(inventory.runtime().selected(), find_weapon_definition(17));
    // The return value reports a change, so choosing the tool already held gives false without
    // being an error.
    EXPECT_FALSE(inventory.select_tool(17, InventorySelectionOrigin::player));  // no change
    ASSERT_NE(inventory.ammo(17), nullptr);
    EXPECT_EQ(inventory.ammo(17)->clip, 6);
    EXPECT_EQ(inventory.ammo(17)->reserve, 30);
    EXPECT_EQ(inventory.ammo(2), nullptr);  // the spade has no ammunition

    // Six shots empty the clip; the seventh press starts the reload.
    WeaponRuntime& runtime = inventory.runtime();
    for (int shot = 0; shot < 6; ++shot) {
        runtime.set_primary(true);
        // The trigger stays down for half a second yet yields one action, so this weapon needs a
        // new press for each shot.
        const auto actions = run(inventory, 0.5);
        runtime.set_primary(false);
        // One tick with the trigger up lets the runtime see the release; without it the next press
        // would look like the same one.
        inventory.tick(tick);
        ASSERT_EQ(actions.size(), 1u) << shot;
        EXPECT_EQ(actions[0].kind, WeaponActionKind::shot);
    }
    EXPECT_EQ(inventory.ammo(17)->clip, 0);
    EXPECT_EQ(runtime.request_reload(), reload_result::started);
    EXPECT_EQ(runtime.request_reload(), reload_result::already_reloading);
    EXPECT_EQ(inventory.ammo(17)->reloading, 1);
    // The reload fits within 0.7 seconds. Its start was requested before the run, but its action
    // is collected here together with the end.
    const auto actions = run(inventory, 0.7);
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions[0].kind, WeaponActionKind::reload_start);
    EXPECT_EQ(actions[1].kind, WeaponActionKind::reload_end);
    EXPECT_EQ(inventory.ammo(17)->clip, 6);
    // Six rounds moved from the reserve into the empty clip, so 30 becomes 24.
    EXPECT_EQ(inventory.ammo(17)->reserve, 24);
    // With the clip full again a reload is refused, although the reserve still holds rounds.
    EXPECT_EQ(runtime.request_reload(), reload_result::nothing_to_reload);

    inventory.restock_ammunition();
    EXPECT_EQ(inventory.ammo(17)->reserve, 30);
}

TEST(PlayerInventory, MovedInventoryKeepsItsAmmunitionLink) {
    PlayerInventory first(3);
    ASSERT_TRUE(first.spawn_as(0, PlayerLoadoutScope::every_tool));
    ASSERT_TRUE(first.select_tool(17, InventorySelectionOrigin::game));
    // The runtime works on ammunition owned by the inventory. After the move it must use the new
    // object's counts; a link left on the old one would not bring this clip from 6 to 5.
    PlayerInventory moved(std::move(first));
    moved.runtime().set_primary(true);
    moved.tick(tick);
    EXPECT_EQ(moved.runtime().take_actions().size(), 1u);
    EXPECT_EQ(moved.ammo(17)->clip, 5);
}

TEST(PlayerInventory, UnknownClassChangesNothing) {
    PlayerInventory inventory(1);
    ASSERT_TRUE(inventory.spawn_as(12, PlayerLoadoutScope::class_default));
    // A copy, so that it still holds the old list if a failed spawn were to change the inventory.
    const auto tools =
        std::vector<std::uint8_t>(inventory.tools().begin(), inventory.tools().end());
    // Class 18 is one past the last class and 200 is far outside. Both ways of spawning must check
    // the class before touching the current tools.
    EXPECT_FALSE(inventory.spawn_as(18, PlayerLoadoutScope::every_tool));
    EXPECT_FALSE(inventory.spawn_with_selection(200, tools, {}, {}));
    EXPECT_EQ(inventory.class_id(), 12);
    EXPECT_EQ(std::vector<std::uint8_t>(inventory.tools().begin(), inventory.tools().end()), tools);
}

TEST(PlayerInventory, LoadoutScopes) {
    PlayerInventory inventory(1);
    const ClassDefinition& soldier = *find_class_definition(0);
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::class_default));
    std::vector<std::uint8_t> expected;
    // The catalogue stores items as 16-bit numbers while the inventory lists 8-bit tool ids, hence
    // the narrowing.
    for (std::uint16_t tool : default_class_items(soldier, false, true))
        expected.push_back(static_cast<std::uint8_t>(tool));
    EXPECT_EQ(std::vector<std::uint8_t>(inventory.tools().begin(), inventory.tools().end()),
              expected);
    // The preferred tool is held first.
    EXPECT_EQ(inventory.selected_tool(), preferred_spawn_tool(soldier, expected));
    // The jetpack is part of the loadout but has no toolbar slot.
    for (const InventorySlot& slot : inventory.toolbar().slots())
        EXPECT_LE(slot.tool_id, 64);
    // Spawning again replaces the earlier loadout, so the size is that of the test list alone and
    // not a sum.
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::class_test));
    EXPECT_EQ(inventory.tools().size(), soldier.test_tools.size());
}

TEST(PlayerInventory, TheConstructToolCarriesThePrefabsOfItsLoadout) {
    PlayerInventory inventory(1);
    const std::vector<std::uint8_t> tools = {41, 42, 43};
    const std::vector<std::string> prefabs = {"tower", "wall"};
    ASSERT_TRUE(inventory.spawn_with_selection(13, tools, prefabs, {}));
    EXPECT_EQ(std::vector<std::uint8_t>(inventory.tools().begin(), inventory.tools().end()), tools)
        << "no second prefab tool beside the construct tool";
    const auto slots = inventory.toolbar().slots();
    // Tool 42 takes one slot per prefab: 41, 42 with "tower", 42 with "wall", and 43.
    ASSERT_EQ(slots.size(), 4u);
    // Read from the slot because its value is not under test; the comparisons then cover the other
    // fields exactly.
    const std::uint8_t toolbar = slots[1].toolbar;
    // The second field tells what the third one indexes: here 1, for an entry in the prefab list.
    EXPECT_EQ(slots[1], (InventorySlot{42, 1, 0, 1, 1, toolbar}));
    EXPECT_EQ(slots[2], (InventorySlot{42, 1, 1, 1, 1, toolbar}));
    // Two slots hold tool 42; selecting by tool id takes the first, so "tower" is held. Selecting
    // by slot number is the way to reach "wall" directly.
    ASSERT_TRUE(inventory.select_tool(42, InventorySelectionOrigin::game));
    ASSERT_NE(inventory.selected_prefab(), nullptr);
    EXPECT_EQ(*inventory.selected_prefab(), "tower");
    ASSERT_TRUE(inventory.select_slot(2, InventorySelectionOrigin::player));
    EXPECT_EQ(*inventory.selected_prefab(), "wall");

    // Without prefabs the construct tool is one plain slot.
    ASSERT_TRUE(inventory.spawn_with_selection(13, tools, {}, {}));
    ASSERT_EQ(inventory.toolbar().slots().size(), 3u);
    // With no prefab the second field is 0 and the tool keeps a single slot.
    EXPECT_EQ(inventory.toolbar().slots()[1], (InventorySlot{42, 0, 0, 1, 1, toolbar}));
}

TEST(PlayerInventory, SelectionWithPrefabsAndItems) {
    PlayerInventory inventory(1);
    const std::vector<std::uint8_t> tools = {41, 43, 5};
    // The "flareblock" entry becomes tool 22 instead of a prefab. The empty name and the second
    // "tower" are dropped, which leaves two prefabs.
    const std::vector<std::string> prefabs = {"flareblock", "tower", "", "tower", "wall"};
    // Item 40 is outside the known range and gets no slot; 4 and 1 keep their order.
    const std::vector<std::uint8_t> items = {4, 1, 40};
    ASSERT_TRUE(inventory.spawn_with_selection(13, tools, prefabs, items));
    // Tools 22 and 23 are appended after the chosen ones. Tool 23 carries the prefabs here because
    // the construct tool 42 is not in the list.
    EXPECT_EQ(std::vector<std::uint8_t>(inventory.tools().begin(), inventory.tools().end()),
              (std::vector<std::uint8_t>{41, 43, 5, 22, 23}));
    EXPECT_EQ(std::vector<std::string>(inventory.prefabs().begin(), inventory.prefabs().end()),
              (std::vector<std::string>{"tower", "wall"}));
    // Slots: one per map-editor item, paintbrush, block, flare block, one per prefab.
    const auto slots = inventory.toolbar().slots();
    ASSERT_EQ(slots.size(), 7u);
    // The second field is 2 for a map-editor item, and the third then holds the item id itself,
    // not a position in the list.
    EXPECT_EQ(slots[0], (InventorySlot{41, 2, 4, 1, 1, slots[0].toolbar}));
    EXPECT_EQ(slots[1].index, 1);
    EXPECT_EQ(slots[5], (InventorySlot{23, 1, 0, 1, 1, slots[5].toolbar}));
    EXPECT_EQ(slots[6].index, 1);

    ASSERT_TRUE(inventory.select_slot(6, InventorySelectionOrigin::player));
    ASSERT_NE(inventory.selected_prefab(), nullptr);
    EXPECT_EQ(*inventory.selected_prefab(), "wall");
    // A prefab slot has no item, so there is no variant to cycle. The item slot below likewise
    // gives a null prefab.
    EXPECT_FALSE(inventory.selected_ugc_item());
    EXPECT_FALSE(inventory.cycle_selected_ugc_item_variant());

    ASSERT_TRUE(inventory.select_slot(0, InventorySelectionOrigin::player));
    EXPECT_EQ(inventory.selected_ugc_item(), 4);
    EXPECT_EQ(inventory.selected_prefab(), nullptr);
    // Item 4 steps to 5, the next size for the same team, and the selected slot itself is changed.
    EXPECT_TRUE(inventory.cycle_selected_ugc_item_variant());
    EXPECT_EQ(inventory.selected_ugc_item(), 5);
    // A sized marker's placement carries the variant flag; a drop point's does not.
    inventory.runtime().set_primary(true);
    inventory.tick(tick);
    auto placed = inventory.runtime().take_actions();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].kind, WeaponActionKind::ugc_place);
    EXPECT_EQ(placed[0].flag, 1);
    inventory.runtime().set_primary(false);
    inventory.tick(tick);
    ASSERT_TRUE(inventory.select_slot(1, InventorySelectionOrigin::player));
    EXPECT_FALSE(inventory.cycle_selected_ugc_item_variant());  // a drop point has one size
    // Half a second passes with the trigger up. The run also drains pending actions, so the next
    // take holds just the new placement.
    run(inventory, 0.5);
    inventory.runtime().set_primary(true);
    inventory.tick(tick);
    placed = inventory.runtime().take_actions();
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].flag, 0);
}

TEST(PlayerInventory, BlockWallet) {
    PlayerInventory inventory(1);
    // Set before spawning, because the wallet is filled at spawn.
    inventory.set_block_wallet_multiplier(0.5);
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::class_default));
    EXPECT_EQ(inventory.blocks(), 100);
    EXPECT_EQ(inventory.block_capacity(), 500);
    // A price above the balance is refused whole; nothing is taken from the 100 blocks.
    EXPECT_FALSE(inventory.spend_blocks(101));
    EXPECT_EQ(inventory.blocks(), 100);
    EXPECT_TRUE(inventory.spend_blocks(100));
    EXPECT_EQ(inventory.blocks(), 0);
    // Spending nothing succeeds even with an empty wallet.
    EXPECT_TRUE(inventory.spend_blocks(0));
    inventory.add_blocks(60000);
    EXPECT_EQ(inventory.blocks(), 500);  // capped
    inventory.spend_blocks(10);
    // Restocking fills up to the capacity of 500, not to the 100 blocks given at spawn.
    inventory.restock_blocks();
    EXPECT_EQ(inventory.blocks(), 500);
    // Zero, negative and NaN multipliers give the same usable wallet rather than an empty or
    // broken one.
    for (double bad : {0.0, -2.0, std::nan("")}) {
        inventory.set_block_wallet_multiplier(bad);
        ASSERT_TRUE(inventory.spawn_as(12, PlayerLoadoutScope::class_default));
        EXPECT_EQ(inventory.blocks(), 2000) << bad;
        EXPECT_EQ(inventory.block_capacity(), 3000) << bad;
    }
}

TEST(PlayerInventory, AmmoCrateRefillsReservesOrStock) {
    PlayerInventory inventory(1);
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::every_tool));
    ASSERT_TRUE(inventory.select_tool(11, InventorySelectionOrigin::game));
    inventory.runtime().set_primary(true);
    inventory.tick(tick);
    // Letting go of the trigger throws the grenade, and the short run gives the throw time to
    // leave the clip at 2.
    inventory.runtime().set_primary(false);
    run(inventory, 0.1);
    EXPECT_EQ(inventory.ammo(11)->clip, 2);
    ASSERT_TRUE(inventory.select_tool(17, InventorySelectionOrigin::game));
    inventory.runtime().set_primary(true);
    inventory.tick(tick);
    // One shot from the clip and no reload, so the crate has a partly used firearm to leave alone.
    EXPECT_EQ(inventory.ammo(17)->clip, 5);
    inventory.restock_from_ammo_crate();
    EXPECT_EQ(inventory.ammo(11)->clip, 3);  // stock held in the clip comes back
    EXPECT_EQ(inventory.ammo(17)->clip, 5);  // a firearm's clip stays, its reserve fills
    EXPECT_EQ(inventory.ammo(17)->reserve, 30);
}

TEST(PlayerInventory, CookedGrenadeLocksThePlayersSwitch) {
    PlayerInventory inventory(1);
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::every_tool));
    ASSERT_TRUE(inventory.select_tool(11, InventorySelectionOrigin::game));
    // The trigger stays down for the rest of the block, so the grenade is still cooking in each
    // attempt. Direct choice and cycling by the player are refused, while the server's switch goes
    // through.
    inventory.runtime().set_primary(true);
    inventory.tick(tick);
    EXPECT_FALSE(inventory.select_tool(17, InventorySelectionOrigin::player));
    EXPECT_FALSE(inventory.select_tool(17, InventorySelectionOrigin::player_cycle));
    EXPECT_FALSE(inventory.cycle(1));
    EXPECT_TRUE(inventory.select_tool(17, InventorySelectionOrigin::server));
    EXPECT_EQ(inventory.selected_tool(), 17);

    // The toolbar's own lock follows the same split between player and game. An unknown tool fails
    // even for the game.
    inventory.toolbar().set_locked(true);
    EXPECT_FALSE(inventory.select_tool(2, InventorySelectionOrigin::player));
    EXPECT_TRUE(inventory.select_tool(2, InventorySelectionOrigin::game));
    EXPECT_FALSE(inventory.select_tool(200, InventorySelectionOrigin::game));
}

TEST(PlayerInventory, CarriedPickup) {
    PlayerInventory inventory(1);
    ASSERT_TRUE(inventory.spawn_as(0, PlayerLoadoutScope::class_default));
    // Remembered because dropping the pickup must return to this tool.
    const auto held = inventory.selected_tool();
    EXPECT_TRUE(inventory.set_carried_pickup(16, true));
    // Entity kind 16 maps to tool 30, which gets a slot at the end of the toolbar for as long as
    // it is carried.
    EXPECT_EQ(inventory.carried_tool(), 30);
    EXPECT_EQ(inventory.selected_tool(), 30);
    EXPECT_EQ(inventory.toolbar().slots().back().tool_id, 30);
    EXPECT_TRUE(inventory.set_carried_pickup(255, true));  // dropped: back to the spawn tool
    EXPECT_FALSE(inventory.carried_tool());
    EXPECT_EQ(inventory.selected_tool(), held);
    // False because the held tool did not change, though the pickup was accepted. The two calls
    // above did change it and gave true.
    EXPECT_FALSE(inventory.set_carried_pickup(14, false));  // carried, not selected
    EXPECT_EQ(inventory.carried_tool(), 25);
    EXPECT_EQ(inventory.selected_tool(), held);
}

TEST(RetailInventory, SelectCycleAndEvents) {
    RetailInventory toolbar;
    std::vector<InventorySlot> slots = {{5}, {2}, {17}};
    slots[1].available = 0;
    // No slot is chosen at first, so cycling forward from "none" must land on slot 0.
    toolbar.set_slots(slots, std::nullopt);
    EXPECT_FALSE(toolbar.selected_tool_id());
    EXPECT_FALSE(toolbar.select_slot(1, InventorySelectionOrigin::game, true));  // unavailable
    EXPECT_FALSE(toolbar.select_slot(3, InventorySelectionOrigin::game, true));
    EXPECT_TRUE(toolbar.cycle(1, true));
    EXPECT_EQ(toolbar.selected_index(), 0u);
    EXPECT_TRUE(toolbar.cycle(1, false));
    EXPECT_EQ(toolbar.selected_index(), 2u);  // skips the unavailable slot
    EXPECT_TRUE(toolbar.cycle(1, false));
    EXPECT_EQ(toolbar.selected_index(), 0u);  // wraps
    EXPECT_TRUE(toolbar.cycle(-1, false));
    EXPECT_EQ(toolbar.selected_tool_id(), 17);
    EXPECT_FALSE(toolbar.cycle(0, false));
    // Four selections have happened since the slots were set, but one event is kept, the latest:
    // from slot 0 to slot 2. Taking it clears it.
    const auto event = toolbar.take_selection_event();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->previous, 0u);
    EXPECT_EQ(event->current, 2u);
    EXPECT_EQ(event->tool_id, 17);
    EXPECT_FALSE(toolbar.take_selection_event());
    EXPECT_GT(toolbar.pullout_remaining(), 0.0);
    EXPECT_TRUE(toolbar.toolbar_visible());
    // Ten seconds outlast both the pull-out delay and the time the toolbar stays on screen.
    toolbar.tick(10.0);
    EXPECT_EQ(toolbar.pullout_remaining(), 0.0);
    EXPECT_FALSE(toolbar.toolbar_visible());
    toolbar.set_locked(true);
    EXPECT_FALSE(toolbar.select_slot(0, InventorySelectionOrigin::player, true));
    EXPECT_TRUE(toolbar.select_slot(0, InventorySelectionOrigin::server, true));
}

}  // namespace player_inventory_test
}  // namespace
}  // namespace quarrion::world
