// The inventory pump and the prefab block counts on a started frontend, and
// a signed-in player's crate and equipment on the native screen against the
// stand-in inventory service.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "frontend/input/scancodes.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/frontend/shell/signed_in_inventory.h"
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
    // Until set, a render ends at once with nothing to show.
    std::atomic<bool> scripted{false};
    // The renders started from now on throw something other than an exception.
    std::atomic<bool> throws_other{false};
    std::string broken_id;  // the cosmetic whose model cannot be decoded

    // Stand-ins whose preview builder is this script's.
    std::shared_ptr<const FrontendStandIns> stand_ins() {
        auto made = std::make_shared<FrontendStandIns>();
        made->inventory_preview_builder = [this](const InventoryCosmetic& item, const fs::path&,
                                                 bool, double, double) {
            if (!scripted) return std::vector<std::uint8_t>{};
            renders.back()->released.wait();
            if (throws_other) throw 42;
            if (item.id == broken_id)
                throw std::runtime_error("Preview model could not be decoded.");
            return std::vector<std::uint8_t>(std::size_t{540} * 264 * 4, 0x80);
        };
        return made;
    }
    // Called before each tick that may start a render.
    void arm() { renders.push_back(std::make_unique<Render>()); }
    void release_last() { renders.back()->release.set_value(); }
};

// The settings folder and configuration of an inventory run: a base made
// before its driver and removed after the frontend has stopped.
struct InventorySettings {
    SettingsRun run;
};

// A driver over the shared tree with a settings folder of its own, started
// on the design preview's collection shown on the profile's inventory tab.
struct InventoryRun : InventorySettings, FrontendDriver {
    InventoryRun() : FrontendDriver(Unopened{}) {}
    Impl& start() {
        open(run.config);
        EXPECT_TRUE(FrontendDriver::start());
        Impl& impl = shell();
        const auto cosmetic = [](const char* id, const char* kind, bool owned, bool listed) {
            InventoryCosmetic made;
            made.id = id;
            made.kind = kind;
            made.owned = owned;
            made.enabled = listed;
            return made;
        };
        // Shown as the design preview's collection, which asks the service
        // for nothing.
        InventoryData collection;
        collection.cosmetics = {cosmetic("a", "weapon_model", true, true),
                                cosmetic("badge", "profile_badge", true, true),
                                cosmetic("broken", "weapon_model", true, true),
                                cosmetic("hidden", "weapon_model", true, false),
                                cosmetic("b", "character_skin", false, true)};
        impl.inventory_room->show_design_preview(std::move(collection));
        impl.scores_room->select_profile_tab(PlayerProfileTab::inventory);
        return impl;
    }
};

// The profile opened from the main menu and its fifth tab clicked.
bool open_profile_inventory(FrontendDriver& app) {
    if (!app.click_main_menu(MainMenuAction::player_profile) || !app.settle() ||
        app.screen() != FrontendScreen::PlayerProfile)
        return false;
    const ui::DrawRect strip = player_profile_classic_layout().tabs;
    return app.click_design(
        {strip.x + strip.width * 4 / 5, strip.y, strip.width / 5, strip.height});
}

// A program folder of the test's own, whose inventory document the test may
// change while a frontend runs on it.
struct OwnProgram {
    fs::path document() const { return program.root().parent_path() / "client/ui/inventory.rml"; }
    // The document without the status line the document screen writes to.
    std::string incomplete_document() const {
        std::string text = testing::read_file(document());
        const std::string status = "<div id=\"status\"></div>";
        EXPECT_NE(text.find(status), std::string::npos);
        if (text.find(status) != std::string::npos) text.erase(text.find(status), status.size());
        return text;
    }
    void write_document(const std::string& text) const {
        program.dir.write("assets/client/ui/inventory.rml", text);
    }

    const FixtureProgram program;
};

TEST(NativeFrontendInventory, LoadsOnceAnIdentityIsKnownUnlessTheFixtureFillsIt) {
    InventoryRun inventory;
    // A newcomer: no account is stored.
    inventory.run.config.identity_state_path = inventory.run.own / "identity.json";
    Impl& impl = inventory.start();
    impl.scores_room->select_profile_tab(PlayerProfileTab::player_stats);  // no previews
    // The design preview's collection is shown: its REFRESH sends nothing.
    ASSERT_TRUE(impl.inventory_room->view().design_preview);
    impl.inventory_room->dispatch_inventory_action(InventoryAction::refresh);
    ASSERT_TRUE(inventory.tick());
    EXPECT_FALSE(impl.inventory_room->view().load_pending);
    EXPECT_FALSE(impl.inventory_room->view().session);

    // An identity applied replaces it with the service's collection. Nobody
    // is signed in: the load fails at once and is tried again.
    impl.inventory_room->load_inventory_for_new_account();
    EXPECT_FALSE(impl.inventory_room->view().design_preview);
    ASSERT_TRUE(inventory.tick());
    EXPECT_TRUE(impl.inventory_room->view().load_pending);
    EXPECT_FALSE(impl.inventory_room->view().menu.busy);
    EXPECT_EQ(impl.inventory_room->view().menu.error, "Sign in to use your persistent collection.");
}

// The equipment comes from the stand-in service's collection: loaded once
// signed in, then loaded again by REFRESH after the service's equipment
// changed.
TEST(NativeFrontendInventory, AChangedEquipmentDropsTheModelsAndPreloadsTheEquipped) {
    // From the built-in catalogue: a listed weapon model with two slots, a
    // cosmetic the catalogue does not list and a character skin.
    std::optional<InventoryCosmetic> weapon;
    std::optional<InventoryCosmetic> unlisted;
    std::optional<InventoryCosmetic> skin;
    for (const InventoryCosmetic& c : builtins()) {
        if (!weapon && c.enabled && c.kind == "weapon_model" && c.slots.size() >= 2) weapon = c;
        if (!unlisted && !c.enabled && !c.slots.empty()) unlisted = c;
        if (!skin && c.enabled && c.kind == "character_skin" && !c.slots.empty()) skin = c;
    }
    ASSERT_TRUE(weapon && unlisted && skin);
    SignedInInventory service;
    // [slot, id] pairs, as the service keeps them.
    const auto equipped = [](std::initializer_list<std::pair<std::string, std::string>> pairs) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& [slot, id] : pairs)
            list.push_back(nlohmann::json::array({slot, id}));
        return list;
    };
    service.stub.state["owned"] = nlohmann::json::array({weapon->id, unlisted->id});
    service.stub.state["equipped"] = equipped({{weapon->slots[0], weapon->id}});
    service.stub.save();
    SignedInApp signed_in(service);
    ASSERT_TRUE(signed_in.start());
    FrontendDriver& app = signed_in.app;
    const InventoryRoom& room = *app.impl().inventory_room;

    EXPECT_EQ(room.view().models_revision, 1U);
    ASSERT_TRUE(app.tick());
    EXPECT_EQ(room.view().models_revision, 1U) << "an unchanged list drops nothing";
    ASSERT_TRUE(app.tick_until([&] { return !room.view().preload_task.valid(); }));

    // The same cosmetic again in another slot, an unlisted one and one not
    // owned.
    service.stub.state["equipped"] = equipped({{weapon->slots[0], weapon->id},
                                               {weapon->slots[1], weapon->id},
                                               {unlisted->slots[0], unlisted->id},
                                               {skin->slots[0], skin->id}});
    service.stub.save();
    ASSERT_TRUE(open_profile_inventory(app));
    ASSERT_TRUE(app.click_text("REFRESH"));
    ASSERT_TRUE(app.tick_until([&] { return room.view().models_revision != 1U; }));
    EXPECT_EQ(room.view().models_revision, 2U);
    ASSERT_EQ(equipped_owned_cosmetics(room.view().menu).size(), 1U) << "the weapon, once";
    EXPECT_EQ(equipped_owned_cosmetics(room.view().menu)[0].id, weapon->id);
    EXPECT_TRUE(room.view().preload.empty()) << "handed to the preload task";
    ASSERT_TRUE(room.view().preload_task.valid());
    ASSERT_TRUE(app.tick_until([&] { return !room.view().preload_task.valid(); }))
        << "taken once finished";
}

TEST(NativeFrontendInventory, PreviewsRenderInTheBackgroundAndOnlyTheCurrentOneIsShown) {
    // Owned, in catalogue order: a weapon and a weapon whose preview model
    // cannot be decoded.
    const InventoryCosmetic* weapon = nullptr;
    const InventoryCosmetic* broken = nullptr;
    for (const InventoryCosmetic& c : builtins()) {
        if (!c.enabled || c.kind != "weapon_model") continue;
        if (!weapon)
            weapon = find_inventory_cosmetic(c.id);
        else if (!broken)
            broken = find_inventory_cosmetic(c.id);
    }
    ASSERT_TRUE(weapon && broken);
    SignedInInventory service;
    service.stub.state["owned"] = nlohmann::json::array({weapon->id, broken->id});
    service.stub.save();
    ScriptedPreviews previews;
    previews.broken_id = broken->id;
    const testing::TempDir own;
    NativeFrontendConfig config = SignedInApp::config(service, own, {});
    config.stand_ins = previews.stand_ins();
    FrontendDriver app(std::move(config));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(load_signed_in_collection(app));
    const Impl& impl = app.impl();
    const InventoryRoom& room = *impl.inventory_room;
    const InventoryMenuModel& menu = room.view().menu;
    const std::string texture = texture_key(inventory_preview_asset, render::TextureFilter::linear);

    // The owned ones only, the weapon selected; the renders on the way there
    // end at once with nothing to show.
    ASSERT_TRUE(open_profile_inventory(app));
    ASSERT_TRUE(app.click_text("ALL"));
    ASSERT_TRUE(menu.owned_only);
    const auto select = [&](const InventoryCosmetic& item) {
        for (int step = 0; step < 8 && menu.selected_item() && menu.selected_item()->id != item.id;
             ++step)
            if (!app.press_key(scancode::down)) return false;
        return menu.selected_item() && menu.selected_item()->id == item.id;
    };
    ASSERT_TRUE(select(*weapon));
    ASSERT_TRUE(app.tick_until([&] { return !room.view().preview_task.valid(); }));
    ASSERT_EQ(room.view().preview_key, weapon->id + ":0.650000:1.000000:0");
    ASSERT_FALSE(impl.sprites.contains(texture));

    // RIGHT turns the model: its render starts in the background.
    previews.scripted = true;
    previews.arm();
    ASSERT_TRUE(app.click_text("RIGHT"));
    ASSERT_TRUE(app.tick());
    EXPECT_EQ(room.view().preview_key, weapon->id + ":1.050000:1.000000:0");
    ASSERT_TRUE(room.view().preview_task.valid());

    // A new rotation while the first render runs: it is dropped on arrival
    // and the new one starts on that tick.
    ASSERT_TRUE(app.click_text("RIGHT"));
    ASSERT_TRUE(app.tick());
    EXPECT_EQ(room.view().preview_key, weapon->id + ":1.050000:1.000000:0")
        << "one render at a time";
    previews.release_last();
    room.view().preview_task.wait();
    previews.arm();
    ASSERT_TRUE(app.tick());
    EXPECT_FALSE(impl.sprites.contains(texture)) << "the old render is discarded";
    EXPECT_EQ(room.view().preview_key, weapon->id + ":1.450000:1.000000:0");
    previews.release_last();
    room.view().preview_task.wait();
    ASSERT_TRUE(app.tick());
    EXPECT_TRUE(impl.sprites.contains(texture));
    EXPECT_TRUE(menu.preview_ready);

    // Nothing selected has no preview: the player owns no character. The
    // weapons alone keep the weapon selected and its preview.
    previews.scripted = false;
    ASSERT_TRUE(app.click_text("ALL TYPES"));
    EXPECT_EQ(room.view().preview_key, weapon->id + ":1.450000:1.000000:0");
    ASSERT_TRUE(app.click_text("WEAPONS"));
    ASSERT_EQ(menu.selected_item(), nullptr);
    ASSERT_TRUE(app.tick());
    EXPECT_EQ(room.view().preview_key, "");
    EXPECT_FALSE(room.view().preview_task.valid());
    EXPECT_FALSE(menu.preview_ready);
    // Round the kinds back to all of them: the weapon again, its render
    // ending at once.
    for (const std::string_view kind : {"CHARACTERS", "DEATH MODELS", "WORLD OBJECTS"})
        ASSERT_TRUE(app.click_text(kind)) << kind;
    ASSERT_TRUE(app.tick_until([&] {
        return !room.view().preview_task.valid() &&
               room.view().preview_key == weapon->id + ":1.450000:1.000000:0";
    }));

    // A failed render shows its reason, also when it threw something else:
    // the second weapon, then zoomed in.
    previews.scripted = true;
    for (const bool other : {false, true}) {
        previews.throws_other = other;
        previews.arm();
        ASSERT_TRUE(other ? app.click_text("ZOOM") : select(*broken));
        ASSERT_TRUE(app.tick());
        EXPECT_EQ(room.view().preview_key,
                  broken->id + (other ? ":1.450000:1.250000:0" : ":1.450000:1.000000:0"));
        previews.release_last();
        room.view().preview_task.wait();
        ASSERT_TRUE(app.tick());
        EXPECT_EQ(menu.error, other ? "a background task failed with an unknown exception"
                                    : "Preview model could not be decoded.");
        EXPECT_FALSE(menu.preview_ready);
        EXPECT_TRUE(app.words().find(menu.error) != std::string::npos) << app.words();
    }
}

// The catalogue lists no badge today; one listed would show its own picture
// and start no render.
TEST(NativeFrontendInventory, ABadgeHasNoPreview) {
    InventoryRun inventory;
    ScriptedPreviews previews;
    previews.scripted = true;
    inventory.run.config.stand_ins = previews.stand_ins();
    Impl& impl = inventory.start();
    // The first item's preview shown, then the badge after it.
    previews.arm();
    ASSERT_TRUE(inventory.tick());
    previews.release_last();
    impl.inventory_room->view().preview_task.wait();
    ASSERT_TRUE(inventory.tick());
    ASSERT_TRUE(impl.inventory_room->view().menu.preview_ready);
    // Down selects the badge.
    ASSERT_TRUE(impl.inventory_room->handle_inventory_input(
        {ui::InputEventKind::Down, ui::InputPhase::Press}));
    ASSERT_EQ(impl.inventory_room->view().menu.selection, 1U);
    ASSERT_TRUE(inventory.tick());
    EXPECT_EQ(impl.inventory_room->view().preview_key, "");
    EXPECT_FALSE(impl.inventory_room->view().preview_task.valid());
    EXPECT_FALSE(impl.inventory_room->view().menu.preview_ready);
}

// On the profile's inventory tab the native screen takes the keys and the
// wheel: up and down move the selection, left and right go round the four
// tabs, confirm presses the action button.
TEST(NativeFrontendInventory, KeysAndTheWheelDriveTheNativeScreen) {
    const SignedInInventory service;
    SignedInApp signed_in(service);
    ASSERT_TRUE(signed_in.start());
    FrontendDriver& app = signed_in.app;
    ASSERT_TRUE(open_profile_inventory(app));
    const Impl& impl = app.impl();
    const InventoryMenuModel& menu = impl.inventory_room->view().menu;
    ASSERT_EQ(impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);
    ASSERT_FALSE(impl.inventory_room->markup_inventory_active());
    const float centre_x = 400.0F;
    const float centre_y = 300.0F;

    ASSERT_EQ(menu.selection, 0u);
    ASSERT_TRUE(app.press_key(scancode::down));
    EXPECT_EQ(menu.selection, 1u);
    ASSERT_TRUE(app.wheel_at_design_point(centre_x, centre_y, 1.0F));
    EXPECT_EQ(menu.selection, 0u) << "a notch up";
    ASSERT_TRUE(app.wheel_at_design_point(centre_x, centre_y, -1.0F));
    ASSERT_TRUE(app.press_key(scancode::up));
    EXPECT_EQ(menu.selection, 0u);

    // Down to the second page of the collection.
    for (std::size_t row = 0; row < inventory_rows_per_page + 2; ++row)
        ASSERT_TRUE(app.press_key(scancode::down));
    ASSERT_EQ(menu.selection, inventory_rows_per_page + 2);
    ASSERT_EQ(menu.page, 1u);
    std::vector<InventoryTab> tabs;
    for (const std::uint32_t key :
         {scancode::left, scancode::left, scancode::right, scancode::right, scancode::right}) {
        ASSERT_TRUE(app.press_key(key));
        tabs.push_back(menu.tab);
        EXPECT_EQ(menu.selection, 0u);
        EXPECT_EQ(menu.page, 0u);
    }
    EXPECT_EQ(tabs, (std::vector<InventoryTab>{InventoryTab::skin_packs, InventoryTab::history,
                                               InventoryTab::skin_packs, InventoryTab::collection,
                                               InventoryTab::crates}));

    // Confirm on the skin packs' tab opens the creator pages in the browser.
    ASSERT_TRUE(app.press_key(scancode::right));
    ASSERT_TRUE(app.press_key(scancode::right));
    ASSERT_EQ(menu.tab, InventoryTab::skin_packs);
    app.port.opened_urls.clear();
    ASSERT_TRUE(app.press_key(scancode::return_key));
    ASSERT_EQ(app.port.opened_urls.size(), 1u);
    EXPECT_EQ(app.port.opened_urls[0], web_page_address("/creators/skin-packs"));
    EXPECT_TRUE(app.port.opened_urls[0].starts_with("https://"));
    app.port.accept_urls = false;
    ASSERT_TRUE(app.press_key(scancode::return_key));
    EXPECT_EQ(menu.error, "The creator page could not be opened.");
    EXPECT_TRUE(app.words().find("The creator page could not be opened.") != std::string::npos)
        << app.words();

    // Another profile tab keeps its own scrolling.
    ASSERT_TRUE(app.press_key(scancode::right));
    ASSERT_EQ(menu.tab, InventoryTab::collection);
    const ui::DrawRect strip = player_profile_classic_layout().tabs;
    ASSERT_TRUE(app.click_design({strip.x, strip.y, strip.width / 5, strip.height}));
    ASSERT_EQ(impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::player_stats);
    ASSERT_TRUE(app.press_key(scancode::down));
    ASSERT_TRUE(app.wheel_at_design_point(centre_x, centre_y, -1.0F));
    EXPECT_EQ(menu.selection, 0u);
}

// The equipped weapon's icon is drawn by the icon cache from the fixture
// tree's verified model and reaches the sprites through the cosmetic lookup.
TEST(NativeFrontendInventory, AnEquippedWeaponGetsItsIconOnceTheCacheDrewIt) {
    const InventoryCosmetic* weapon = nullptr;
    for (const InventoryCosmetic& c : builtins())
        if (c.enabled && c.kind == "weapon_model" && c.scripted_skin.empty() &&
            c.character_parts.empty())
            weapon = find_inventory_cosmetic(c.id);
    ASSERT_NE(weapon, nullptr);
    const std::string slot = weapon->slots.front();
    const auto tool = static_cast<std::uint8_t>(std::stoi(slot.substr(7)));

    // The player's own skins shown, as the settings start, and hidden by the
    // settings file.
    for (const bool shown : {true, false}) {
        SCOPED_TRACE(shown ? "skins shown" : "skins hidden");
        SignedInInventory service;
        service.stub.state["owned"] = nlohmann::json::array({weapon->id});
        service.stub.state["equipped"] =
            nlohmann::json::array({nlohmann::json::array({slot, weapon->id})});
        service.stub.save();
        SignedInApp signed_in(service, shown ? "" : "[main]\nshow_skins = false\n");
        ASSERT_TRUE(signed_in.start());
        FrontendDriver& app = signed_in.app;
        const Impl& impl = app.impl();
        ASSERT_EQ(impl.applied_settings.main.show_skins, shown);
        InventoryRoom& room = *app.frontend->implementation().inventory_room;
        if (!shown) {
            EXPECT_EQ(room.cosmetic_weapon_icon(tool, "png/rifle.png", true), "png/rifle.png");
            EXPECT_EQ(room.cosmetic_class_icon(3, true, false, "png/class.png"), "png/class.png");
            EXPECT_FALSE(impl.presentation_room->local_cosmetic(slot));
            continue;
        }
        EXPECT_EQ(room.cosmetic_weapon_icon(tool, "png/rifle.png", true), "png/rifle.png");
        ASSERT_TRUE(room.view().icons);
        ASSERT_TRUE(room.view().icons->wait_for_results(1, std::chrono::seconds(30)));
        ASSERT_TRUE(app.tick());
        const std::string key = room.cosmetic_weapon_icon(tool, "png/rifle.png", true);
        EXPECT_TRUE(key.starts_with("runtime/cosmetic/" + weapon->id + "/")) << key;
        const std::optional<render::UiTextureInfo> texture =
            app.sprite_texture(key, render::TextureFilter::linear);
        ASSERT_TRUE(texture);
        EXPECT_EQ(texture->extent.width, 256u);
        ASSERT_TRUE(impl.presentation_room->local_cosmetic(slot));
        EXPECT_EQ(impl.presentation_room->local_cosmetic(slot)->id, weapon->id);
    }
}

// The profile's inventory tab shows the document screen from the program
// folder; a document that cannot serve gives way to the native screen for
// the rest of the run, its refusal on the status line.
TEST(NativeFrontendInventory, DocumentScreenServesTheTabUntilItFailsOnce) {
    std::size_t with_document = 0;
    {
        const OwnProgram own;
        FrontendDriver app(own.program.config());
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(open_profile_inventory(app));
        ASSERT_TRUE(app.tick());
        const Impl& impl = app.impl();
        ASSERT_NE(impl.inventory_room->view().document, nullptr)
            << impl.inventory_room->view().menu.error;
        EXPECT_TRUE(impl.inventory_room->markup_inventory_active());
        with_document = impl.build_screen_draw_list_base(FrontendScreen::PlayerProfile, {800, 600})
                            .commands()
                            .size();

        // Back from the document leaves the profile with the back sound.
        ASSERT_TRUE(app.press_key(scancode::escape));
        ASSERT_TRUE(app.tick());
        EXPECT_NE(app.screen(), FrontendScreen::PlayerProfile);
    }

    // A view over a document without its status line fails.
    // The player is signed in, so no refused load takes the status line.
    const SignedInInventory service;
    const OwnProgram own;
    const std::string complete = testing::read_file(own.document());
    own.write_document(own.incomplete_document());
    FrontendDriver app(service.config(own.program.config()));
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(load_signed_in_collection(app));
    ASSERT_TRUE(open_profile_inventory(app));
    ASSERT_TRUE(app.tick());
    const Impl& impl = app.impl();
    EXPECT_EQ(impl.inventory_room->view().document, nullptr);
    EXPECT_TRUE(impl.inventory_room->view().document_failed);
    EXPECT_EQ(impl.inventory_room->view().menu.error, "Inventory layout is incomplete.");
    EXPECT_FALSE(impl.inventory_room->markup_inventory_active());
    EXPECT_GT(impl.build_screen_draw_list_base(FrontendScreen::PlayerProfile, {800, 600})
                  .commands()
                  .size(),
              with_document)
        << "the native screen draws";
    own.write_document(complete);
    ASSERT_TRUE(app.tick());
    EXPECT_EQ(impl.inventory_room->view().document, nullptr) << "no second view in the run";
}

// A client started on a stored session at the stand-in inventory service,
// driven as a player drives it: the profile's inventory tab, on the native
// screen that a run falls back to when its program folder holds no
// inventory document, opens the crate the service holds and equips what it
// awarded.
TEST(NativeFrontendInventory, ASignedInPlayerOpensACrateAndEquipsItsAwardOnTheNativeScreen) {
    const SignedInInventory service;
    SettingsRun run;
    run.config = service.config(run.config);
    Impl& impl = run.start();
    std::uint64_t ticks = 0;
    const TickFunction tick = [&] { return run.frontend->tick(presenting_tick(++ticks)) == 0; };
    const auto finish_request = [&] { return SignedInInventory::finish_request(impl, tick); };
    ASSERT_TRUE(SignedInInventory::sign_in_and_load(impl, tick))
        << impl.inventory_room->view().menu.error;
    EXPECT_EQ(impl.config.player_name, "Ann");
    ASSERT_TRUE(settle_screens(impl, tick));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::MainMenu);

    // The profile from the main menu, then its fifth tab.
    const auto click_canvas = [&](ui::DrawRect rect) {
        const std::optional<WindowPoint> at = window_centre(impl, rect);
        return at && click_window(run.port, tick, *at);
    };
    for (const MainMenuControl& control : impl.menu_room->view().main_menu.controls()) {
        if (control.action == MainMenuAction::player_profile) {
            ASSERT_TRUE(click_canvas({control.bounds.x / 8.0, control.bounds.y / 8.0,
                                      control.bounds.width / 8.0, control.bounds.height / 8.0}));
        }
    }
    ASSERT_TRUE(settle_screens(impl, tick));
    ASSERT_EQ(impl.navigation.active(), FrontendScreen::PlayerProfile);
    const ui::DrawRect strip = player_profile_classic_layout().tabs;
    ASSERT_TRUE(
        click_canvas({strip.x + strip.width * 4 / 5, strip.y, strip.width / 5, strip.height}));
    ASSERT_EQ(impl.scores_room->view().profile.selected_tab(), PlayerProfileTab::inventory);
    ASSERT_TRUE(tick());
    EXPECT_TRUE(impl.inventory_room->view().document_failed) << "no document in the program folder";
    EXPECT_FALSE(impl.inventory_room->markup_inventory_active());

    // The crate: its tab, then Return on the selected crate.
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "SUPPLY CRATES"));
    ASSERT_EQ(impl.inventory_room->view().menu.tab, InventoryTab::crates);
    ASSERT_TRUE(drawn_text(impl, "OPEN FREE"));
    run.port.queued = {event_of(WindowEventType::key_down)};
    run.port.queued[0].scancode = scancode::return_key;
    ASSERT_TRUE(tick());
    run.port.queued = {event_of(WindowEventType::key_up)};
    run.port.queued[0].scancode = scancode::return_key;
    ASSERT_TRUE(tick());
    run.port.queued.clear();
    ASSERT_TRUE(finish_request());
    ASSERT_EQ(service.stub.requests("POST", "/api/crates/crate-1/open").size(), 1U);
    const nlohmann::json served = service.stub.load();
    ASSERT_EQ(served["history"].size(), 1U);
    ASSERT_EQ(served["keys"].size(), 1U) << "one opening, one key";
    const std::string awarded = served["history"][0]["item"]["id"];
    const std::string name = served["history"][0]["item"]["name"];
    ASSERT_TRUE(impl.inventory_room->view().menu.reveal) << impl.inventory_room->view().menu.error;
    EXPECT_TRUE(drawn_text(impl, "SUPPLY CRATE OPENED"));
    EXPECT_TRUE(drawn_text(impl, literal_text(name)));
    EXPECT_TRUE(drawn_text(impl, "Receipt verified. Your item is already saved."));
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "CONTINUE"));
    EXPECT_FALSE(impl.inventory_room->view().menu.reveal);

    // The award: the collection's owned items, its row, EQUIP.
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "COLLECTION"));
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "ALL"));
    ASSERT_TRUE(impl.inventory_room->view().menu.owned_only);
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, literal_text(name)));
    const InventoryCosmetic* item = impl.inventory_room->view().menu.selected_item();
    ASSERT_TRUE(item && item->id == awarded);
    ASSERT_FALSE(item->slots.empty());
    const std::string slot = item->slots.front();
    ASSERT_TRUE(click_drawn_text(run.port, impl, tick, "EQUIP"));
    ASSERT_TRUE(finish_request());
    const std::vector<nlohmann::json> puts =
        service.stub.requests("PUT", "/api/inventory/equipped/");
    ASSERT_EQ(puts.size(), 1U);
    EXPECT_EQ(nlohmann::json::parse(puts[0]["body"].get<std::string>())["cosmetic_id"], awarded);
    // The service keeps it under its own slot name (one cosmetic's slots are
    // sent as another weapon's).
    const nlohmann::json equipped = service.stub.load()["equipped"];
    EXPECT_TRUE(std::any_of(equipped.begin(), equipped.end(), [&](const nlohmann::json& entry) {
        return entry[1] == awarded;
    })) << equipped;
    ASSERT_NE(impl.inventory_room->view().menu.equipped_item(slot), nullptr)
        << impl.inventory_room->view().menu.error;
    EXPECT_EQ(impl.inventory_room->view().menu.equipped_item(slot)->id, awarded);
    EXPECT_TRUE(drawn_text(impl, literal_text("EQUIPPED"))) << "its row";
    EXPECT_TRUE(drawn_text(impl, "UNEQUIP"));
}

// Whatever leaves the document screen's frame fails it as a document that
// cannot serve does: the text on the status line, the view gone and the
// native screen for the rest of the run. Here the hero preview's task ends
// in an exception, which the frame takes up with its result.
TEST(NativeFrontendInventory, AnExceptionOutOfTheFrameGivesTheTabToTheNativeScreen) {
    const struct {
        std::exception_ptr thrown;
        std::string_view error;
    } cases[] = {
        {std::make_exception_ptr(std::runtime_error("The preview mesh has no voxels.")),
         "Inventory layout failed: The preview mesh has no voxels."},
        {std::make_exception_ptr(42), "Inventory layout failed: an error of an unknown kind."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        InventoryRun inventory;
        Impl& impl = inventory.start();
        ASSERT_TRUE(inventory.settle());
        ASSERT_TRUE(impl.navigation.push_instant(FrontendScreen::PlayerProfile));
        ASSERT_TRUE(inventory.tick());
        ASSERT_NE(impl.inventory_room->view().document, nullptr)
            << impl.inventory_room->view().menu.error;
        const std::size_t with_document =
            impl.build_screen_draw_list_base(FrontendScreen::PlayerProfile, {800, 600})
                .commands()
                .size();

        std::promise<std::optional<world::ChunkMesh>> failed;
        failed.set_exception(c.thrown);
        impl.inventory_room->view().document->state().hero_job = failed.get_future();
        ASSERT_TRUE(inventory.tick());
        EXPECT_EQ(impl.inventory_room->view().document, nullptr);
        EXPECT_TRUE(impl.inventory_room->view().document_failed);
        EXPECT_EQ(impl.inventory_room->view().menu.error, c.error);
        EXPECT_FALSE(impl.inventory_room->markup_inventory_active());
        EXPECT_GT(impl.build_screen_draw_list_base(FrontendScreen::PlayerProfile, {800, 600})
                      .commands()
                      .size(),
                  with_document)
            << "the native screen draws";
        ASSERT_TRUE(inventory.tick());
        EXPECT_EQ(impl.inventory_room->view().document, nullptr) << "no second view in the run";
    }
}

TEST(NativeFrontendInventory, PrefabBlockCountsAreReadOncePerPrefabName) {
    const OwnProgram own;
    world::Kv6Model model;
    model.size_x = model.size_y = 1;
    model.size_z = 3;
    for (std::uint16_t z = 0; z < 3; ++z) {
        world::Kv6Voxel voxel;
        voxel.z = z;
        model.voxels.push_back(voxel);
    }
    own.program.dir.write("assets/original/kv6/prefab_tower.kv6", model.save());
    const fs::path prefab = own.program.root() / "kv6/prefab_tower.kv6";
    FrontendDriver app(own.program.config());
    ASSERT_TRUE(app.start());
    const InventoryRoom& room = *app.impl().inventory_room;
    EXPECT_EQ(room.prefab_block_count("tower"), 3U);
    EXPECT_EQ(room.prefab_block_count("../kv6/prefab_tower"), std::nullopt);
    EXPECT_EQ(room.prefab_block_count("no_such_prefab"), std::nullopt);
    fs::remove(prefab);
    EXPECT_EQ(room.prefab_block_count("tower"), 3U) << "answered from the memo";
    EXPECT_EQ(app.impl().prefab_block_counts.size(), 2U);
}

}  // namespace
}  // namespace quarrion::frontend
