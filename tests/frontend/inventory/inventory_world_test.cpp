// The inventory session against the stand-in online world: a new account's
// collection with its starter crates, a crate opened and its receipt
// verified, and the award equipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/inventory/inventory_session.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/secret_store.h"
#include "tests/support/scoped_env.h"
#include "tests/support/stand_in_world.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend {
namespace {
namespace inventory_world {

// Runs the action and whatever follows it to the end, as the frontend's
// ticks do.
void perform(InventorySession& session, InventoryMenuModel& model, InventoryAction action) {
    session.start(model, action);
    do {
        session.wait();
        session.pump(model);
    } while (session.running());
}

TEST(InventoryWorld, ANewAccountOpensAStarterCrateAndEquipsTheVerifiedAward) {
    testing::StandInWorld world;
    testing::TempDir state;
    // The collection's cache lives beside the test's state.
    const testing::ScopedEnv home("HOME", state.path().string());
    network::EmberlineIdentityConfig config = world.identity(state.path());
    config.secrets = std::make_shared<network::MemorySecretStore>();
    auto service = std::make_shared<network::EmberlineIdentityService>(config);
    ASSERT_TRUE(service->register_account("collector", "Ql9v-crates-passphrase").account);

    InventorySession session(service);
    InventoryMenuModel model;
    perform(session, model, InventoryAction::refresh);
    ASSERT_TRUE(model.loaded) << model.error;
    // The supply, weapon and welcome crates.
    ASSERT_EQ(model.crates.size(), 3u);
    EXPECT_EQ(model.crates.back().catalog_version, "characters-welcome-v5");

    model.tab = InventoryTab::crates;
    perform(session, model, InventoryAction::open_crate);
    ASSERT_TRUE(model.reveal) << model.error;
    EXPECT_TRUE(model.reveal->verified);
    EXPECT_EQ(model.crates.size(), 2u);
    const std::string awarded = model.reveal->cosmetic_id;
    ASSERT_NE(find_inventory_cosmetic(awarded), nullptr);
    model.reveal.reset();

    model.tab = InventoryTab::collection;
    const std::vector<std::size_t> rows = model.filtered_items();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (model.cosmetics[rows[i]].id == awarded) model.selection = i;
    ASSERT_NE(model.selected_item(), nullptr);
    ASSERT_EQ(model.selected_item()->id, awarded);
    ASSERT_TRUE(model.selected_item()->owned);
    perform(session, model, InventoryAction::equip);
    EXPECT_TRUE(model.error.empty()) << model.error;
    const std::string slot = model.selected_item()->slots.front();
    ASSERT_NE(model.equipped_item(slot), nullptr) << slot;
    EXPECT_EQ(model.equipped_item(slot)->id, awarded) << slot;
    // A new session sees what the service keeps.
    InventorySession again(service);
    InventoryMenuModel reloaded;
    perform(again, reloaded, InventoryAction::refresh);
    ASSERT_TRUE(reloaded.loaded) << reloaded.error;
    ASSERT_NE(reloaded.equipped_item(slot), nullptr);
    EXPECT_EQ(reloaded.equipped_item(slot)->id, awarded);
    EXPECT_EQ(reloaded.crates.size(), 2u);
}

}  // namespace inventory_world
}  // namespace
}  // namespace quarrion::frontend
