// The inventory pump and the prefab block counts on a started frontend.
#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "world/models/kv6_model.h"

namespace quarrion::frontend {
namespace {

using namespace shell_fixture;

using Impl = NativeFrontendModule::Impl;

// A preview builder whose renders end when the test releases them.
struct ScriptedPreviews {
    struct Render {
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
    };
    std::vector<std::unique_ptr<Render>> renders;

    Impl::InventoryPreviewBuilder builder(bool throws_other = false) {
        return [this, throws_other](const InventoryCosmetic& item, const fs::path&, bool, double,
                                    double) {
            renders.back()->released.wait();
            if (throws_other) throw 42;
            if (item.id == "broken")
                throw std::runtime_error("Preview model could not be decoded.");
            return std::vector<std::uint8_t>(std::size_t{540} * 264 * 4, 0x80);
        };
    }
    // Called before each tick that may start a render.
    void arm() { renders.push_back(std::make_unique<Render>()); }
    void release_last() { renders.back()->release.set_value(); }
};

struct InventoryRun {
    Impl& start() {
        Impl& impl = run.start();
        const auto cosmetic = [](const char* id, const char* kind, bool owned, bool listed) {
            InventoryCosmetic made;
            made.id = id;
            made.kind = kind;
            made.owned = owned;
            made.enabled = listed;
            return made;
        };
        impl.inventory_menu.cosmetics = {cosmetic("a", "weapon_model", true, true),
                                         cosmetic("badge", "profile_badge", true, true),
                                         cosmetic("broken", "weapon_model", true, true),
                                         cosmetic("hidden", "weapon_model", true, false),
                                         cosmetic("b", "character_skin", false, true)};
        impl.profile_menu.select_tab(PlayerProfileTab::inventory);
        return impl;
    }
    void tick() { ASSERT_EQ(run.frontend->tick(presenting_tick(++ticks)), 0); }

    SettingsRun run;
    std::uint64_t ticks = 0;
};

TEST(NativeFrontendInventory, LoadsOnceAnIdentityIsKnownUnlessTheFixtureFillsIt) {
    InventoryRun inventory;
    // A newcomer: no account is stored.
    inventory.run.config.identity_state_path = inventory.run.own / "identity.json";
    Impl& impl = inventory.start();
    impl.profile_menu.select_tab(PlayerProfileTab::player_stats);  // no previews
    impl.inventory_load_pending = true;
    impl.inventory_fixture = true;
    inventory.tick();
    EXPECT_TRUE(impl.inventory_load_pending);
    EXPECT_FALSE(impl.inventory_session);

    // Nobody is signed in: the load fails at once and is tried again.
    impl.inventory_fixture = false;
    inventory.tick();
    EXPECT_TRUE(impl.inventory_load_pending);
    EXPECT_FALSE(impl.inventory_menu.busy);
    EXPECT_EQ(impl.inventory_menu.error, "Sign in to use your persistent collection.");
}

TEST(NativeFrontendInventory, AChangedEquipmentDropsTheModelsAndPreloadsTheEquipped) {
    InventoryRun inventory;
    Impl& impl = inventory.start();
    impl.profile_menu.select_tab(PlayerProfileTab::player_stats);
    impl.inventory_menu.equipped_slots = {{"weapon:rifle:view", "a"}};
    inventory.tick();

    EXPECT_EQ(impl.cosmetic_models_revision, 1U);
    inventory.tick();
    EXPECT_EQ(impl.cosmetic_models_revision, 1U) << "an unchanged list drops nothing";

    // The same cosmetic again in another slot, a hidden one and one not owned.
    impl.inventory_menu.equipped_slots = {{"weapon:rifle:view", "a"},
                                          {"weapon:smg:view", "a"},
                                          {"weapon:shotgun:view", "hidden"},
                                          {"character:body", "b"}};
    if (impl.cosmetic_preload_task.valid()) impl.cosmetic_preload_task.wait();
    inventory.tick();
    EXPECT_EQ(impl.cosmetic_models_revision, 2U);
    ASSERT_EQ(equipped_owned_cosmetics(impl.inventory_menu).size(), 1U) << "a, once";
    EXPECT_EQ(equipped_owned_cosmetics(impl.inventory_menu)[0].id, "a");
    EXPECT_TRUE(impl.cosmetic_preload.empty()) << "handed to the preload task";
    ASSERT_TRUE(impl.cosmetic_preload_task.valid());
    impl.cosmetic_preload_task.wait();
    inventory.tick();
    EXPECT_FALSE(impl.cosmetic_preload_task.valid()) << "taken once finished";
}

TEST(NativeFrontendInventory, PreviewsRenderInTheBackgroundAndOnlyTheCurrentOneIsShown) {
    InventoryRun inventory;
    Impl& impl = inventory.start();
    ScriptedPreviews previews;
    impl.inventory_preview_builder = previews.builder();
    const std::string texture = texture_key(inventory_preview_asset, render::TextureFilter::linear);

    impl.inventory_menu.selection = 0;
    impl.inventory_menu.preview_yaw = 0.4;
    previews.arm();
    inventory.tick();
    EXPECT_EQ(impl.inventory_preview_key, "a:0.400000:1.000000:0");
    ASSERT_TRUE(impl.inventory_preview_task.valid());

    // A new rotation while the first render runs: it is dropped on arrival
    // and the new one starts on that tick.
    impl.inventory_menu.preview_yaw = 0.8;
    inventory.tick();
    EXPECT_EQ(impl.inventory_preview_key, "a:0.400000:1.000000:0") << "one render at a time";
    previews.release_last();
    impl.inventory_preview_task.wait();
    previews.arm();
    inventory.tick();
    EXPECT_FALSE(impl.sprites.contains(texture)) << "the old render is discarded";
    EXPECT_EQ(impl.inventory_preview_key, "a:0.800000:1.000000:0");
    previews.release_last();
    impl.inventory_preview_task.wait();
    inventory.tick();
    EXPECT_TRUE(impl.sprites.contains(texture));
    EXPECT_TRUE(impl.inventory_menu.preview_ready);

    // A badge has no preview.
    impl.inventory_menu.selection = 1;
    inventory.tick();
    EXPECT_EQ(impl.inventory_preview_key, "");
    EXPECT_FALSE(impl.inventory_preview_task.valid());
    EXPECT_FALSE(impl.inventory_menu.preview_ready);

    // A failed render shows its reason, also when it threw something else.
    for (const bool other : {false, true}) {
        impl.inventory_preview_builder = previews.builder(other);
        impl.inventory_menu.selection = 2;
        impl.inventory_menu.preview_zoom = other ? 2.0 : 1.5;
        previews.arm();
        inventory.tick();
        previews.release_last();
        impl.inventory_preview_task.wait();
        inventory.tick();
        EXPECT_EQ(impl.inventory_menu.error,
                  other ? "a background task failed with an unknown exception"
                        : "Preview model could not be decoded.");
        EXPECT_FALSE(impl.inventory_menu.preview_ready);
    }
}

TEST(NativeFrontendInventory, PrefabBlockCountsAreReadOncePerPrefabName) {
    InventoryRun inventory;
    Impl& impl = inventory.start();
    world::Kv6Model model;
    model.size_x = model.size_y = 1;
    model.size_z = 3;
    for (std::uint16_t z = 0; z < 3; ++z) {
        world::Kv6Voxel voxel;
        voxel.z = z;
        model.voxels.push_back(voxel);
    }
    inventory.run.own.write("assets/kv6/prefab_tower.kv6", model.save());
    impl.config.retail_asset_root = inventory.run.own / "assets";
    EXPECT_EQ(impl.prefab_block_count("tower"), 3U);
    EXPECT_EQ(impl.prefab_block_count("../kv6/prefab_tower"), std::nullopt);
    EXPECT_EQ(impl.prefab_block_count("wall"), std::nullopt);
    fs::remove(inventory.run.own / "assets/kv6/prefab_tower.kv6");
    EXPECT_EQ(impl.prefab_block_count("tower"), 3U) << "answered from the memo";
    EXPECT_EQ(impl.prefab_block_counts.size(), 2U);
}

}  // namespace
}  // namespace quarrion::frontend
