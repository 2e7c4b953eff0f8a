// The inventory pump of every tick: the inventory session, the automatic
// load once an identity is known, the models dropped when the equipped
// cosmetics change, their background preload, and the background preview of
// the selected cosmetic uploaded as a UI texture; the inventory screens'
// actions; the native screen's keys and wheel; what players show and the
// icons of the local player's cosmetics. Also the prefab block counts of
// the class selection.
#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "core/diagnostic.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/match/live_match_state.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/shell/finished_task.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room_impl.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/ui_text/sprite_texture_cache.h"

namespace quarrion::frontend {

namespace {

constexpr std::string_view crate_preview_id = "supply-crate-preview";

// The text a preview is made for, written over `key` so that an unchanged
// selection asks nothing of the heap: empty when there is nothing to preview.
void write_preview_key(const InventoryCosmetic* item, const InventoryMenuModel& model,
                       std::string& key) {
    key.clear();
    // A badge has no preview. The empty key makes pump_inventory stop before it starts a render.
    if (!item || item->kind == "profile_badge") return;
    std::array<char, 512> buffer{};  // "%f" of the largest double is 316 bytes
    // Six decimals go into the key, so turns or zooms that differ by less than that share a key
    // and are not rendered again.
    const auto fixed = [&](double value) {
        const int written = std::snprintf(buffer.data(), buffer.size(), "%f", value);
        if (written > 0) key.append(buffer.data());
    };
    // An item "a" at yaw 0.5 and zoom 1 on the blue team gives "a:0.500000:1.000000:1". Whatever
    // changes the picture has to be part of this text, or the old preview would stay.
    key += item->id;
    key += ':';
    fixed(model.preview_yaw);
    key += ':';
    fixed(model.preview_zoom);
    key += model.blue_team ? ":1" : ":0";
}

// The crates tab previews one crate, whatever is selected.
const InventoryCosmetic& crate_preview() {
    // Made on the first call and kept for the rest of the run, so the reference and the pointer
    // pump_inventory takes from it stay valid.
    static const InventoryCosmetic crate = [] {
        InventoryCosmetic made;
        made.id = crate_preview_id;
        made.kind = "crate";
        return made;
    }();
    return crate;
}

}  // namespace

// The session is pumped first, so that a finished request's new equipment and selection are
// already seen by the steps below in the same tick.
void InventoryRoomImpl::pump_inventory() {
    if (inventory_session) inventory_session->pump(inventory_menu);
    if (cosmetic_icons) cosmetic_icons->pump(services_.ui_renderer);
    // A load waits while another request is busy, and does not run at all over the design
    // preview's collection.
    if (inventory_load_pending && !inventory_fixture && !inventory_menu.busy) {
        dispatch_inventory_action(InventoryAction::refresh);
        // While the load does not start, it is tried again next tick.
        if (inventory_menu.busy) inventory_load_pending = false;
    }
    // Whatever changed the equipment (a request, a sign-out, the design
    // preview), the models built from it go.
    if (inventory_menu.equipped_slots != cosmetic_equipment_seen) {
        cosmetic_equipment_seen = inventory_menu.equipped_slots;
        // Readers of view() compare this number to learn that the models they built are out of
        // date, so it has to grow with each change of equipment.
        ++cosmetic_models_revision;
        drop_cosmetic_models();
        // A list still waiting is replaced, since only the newest equipment matters. A preload
        // already running has its own list and finishes with it.
        cosmetic_preload = equipped_owned_cosmetics(inventory_menu);
    }
    // The finished task is taken before the next is started, because start_cosmetic_preload does
    // nothing while the future is still valid.
    take_cosmetic_preload();
    start_cosmetic_preload();

    // The document-based screen ends the tick here; the preview steps below serve the native
    // screen alone.
    if (inventory_view) {
        consume_inventory_view();
        return;
    }
    const InventoryCosmetic* item = inventory_menu.tab == InventoryTab::crates
                                        ? &crate_preview()
                                        : inventory_menu.selected_item();
    write_preview_key(item, inventory_menu, inventory_preview_wanted);
    const std::string& key = inventory_preview_wanted;
    // The texture still holds the previous selection's picture, so it counts as not ready from the
    // moment the wanted key differs.
    if (key != inventory_preview_key) inventory_menu.preview_ready = false;
    // One preview renders at a time. When the selection moves from A to B to C during A's render,
    // B is never started: the tick that takes A's outcome goes on with C.
    if (!take_inventory_preview(key)) return;
    // Tested after the outcome is taken, so a render that ends while another tab is open is still
    // collected, but no new one starts there.
    if (services_.scores->profile_tab() != PlayerProfileTab::inventory) return;
    if (key.empty()) {
        // Without this, selecting the same item again would match the old key and return below,
        // with preview_ready left false.
        inventory_preview_key.clear();
        return;
    }
    // The key stays after a failed render too, so a preview that cannot be made is not tried again
    // every tick.
    if (key == inventory_preview_key) return;
    // A key that is not empty was written from an item, so the pointer is not null here.
    start_inventory_preview(*item, key);
}

void InventoryRoomImpl::take_cosmetic_preload() {
    std::string failure;
    if (take_finished_task(cosmetic_preload_task, failure) && !failure.empty())
        core::diagnostic("ui", "cosmetic preload failed: " + failure);
}

void InventoryRoomImpl::start_cosmetic_preload() {
    // One preload at a time: assigning over a future from std::async that is still running would
    // block the frontend thread until it ended.
    if (cosmetic_preload_task.valid() || cosmetic_preload.empty()) return;
    // The exchange empties the waiting list, so it is preloaded once. The task owns that list and
    // a copy of the asset root and touches nothing of the room from its thread.
    cosmetic_preload_task =
        std::async(std::launch::async, [cosmetics = std::exchange(cosmetic_preload, {}),
                                        root = services_.config.retail_asset_root] {
            // Reading the models fills the verified-asset cache, so the match
            // later finds the files already verified; a cosmetic that fails is
            // left for the match to report.
            for (const InventoryCosmetic& cosmetic : cosmetics) {
                // The try stands inside the loop so that one cosmetic that fails does not keep the
                // others from being read.
                try {
                    inventory_verified_model(cosmetic, root);
                    inventory_character_parts(&cosmetic, root);
                } catch (const std::exception&) {
                }
            }
        });
}

// Returns true when the way is free for a new render: nothing was running, or the finished outcome
// has been taken, whether it was used or not.
bool InventoryRoomImpl::take_inventory_preview(const std::string& key) {
    if (!inventory_preview_task.valid()) return true;
    // A wait of zero seconds only asks for the state, so the frontend thread does not stall on a
    // slow render.
    if (inventory_preview_task.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return false;
    std::string failure;
    std::optional<InventoryPreviewOutcome> outcome =
        take_finished_task(inventory_preview_task, failure);
    // A task that gave no outcome is turned into a failed one under the key last started, so the
    // lines below treat both kinds of failure alike.
    if (!outcome) {
        if (failure.empty()) failure = "the inventory preview failed without a reason";
        outcome = InventoryPreviewOutcome{inventory_preview_key, {}, std::move(failure)};
    }
    // The outcome is dropped with its error, so a failure of an item the player has left does not
    // show up under the next one.
    if (outcome->key != key) return true;  // made for a selection no longer shown
    if (!outcome->error.empty()) inventory_menu.error = outcome->error;
    // On failure the pixels are empty and preview_ready stays false, as start_inventory_preview
    // left it.
    if (!outcome->pixels.empty()) upload_inventory_preview(outcome->pixels);
    return true;
}

void InventoryRoomImpl::start_inventory_preview(const InventoryCosmetic& item,
                                                const std::string& key) {
    // The caller has to have taken the previous task first, as pump_inventory does through
    // take_inventory_preview; replacing a running one would block here.
    inventory_preview_key = key;
    inventory_menu.preview_ready = false;
    // The item, key, team, turn and zoom are captured by value, because the menu can change or be
    // replaced while the render runs on the other thread.
    inventory_preview_task = std::async(
        std::launch::async,
        [builder = inventory_preview_builder, item, root = services_.config.retail_asset_root, key,
         blue_team = inventory_menu.blue_team, yaw = inventory_menu.preview_yaw,
         zoom = inventory_menu.preview_zoom]() -> InventoryPreviewOutcome {
            try {
                return {key, builder(item, root, blue_team, yaw, zoom), {}};
            } catch (const std::exception& e) {
                // The error travels with its key, so the taking side can tell whether it still
                // belongs to the selection shown.
                return {key, {}, e.what()};
            }
        });
}

void InventoryRoomImpl::upload_inventory_preview(const std::vector<std::uint8_t>& pixels) {
    const std::string key = texture_key(inventory_preview_asset, render::TextureFilter::linear);
    // All previews share one texture under one key. After the first upload its pixels are replaced
    // in place, so browsing the collection does not pile up textures.
    if (const std::optional<render::UiTextureInfo> texture = services_.sprites.find(key)) {
        inventory_menu.preview_ready =
            services_.ui_renderer.update_texture_rgba8(texture->texture, pixels);
        return;
    }
    const std::optional<render::UiTextureInfo> created = services_.ui_renderer.create_texture_rgba8(
        pixels, {inventory_preview_width, inventory_preview_height}, render::TextureFilter::linear);
    // Only a texture that was made is entered, so after a failure the next preview tries to create
    // it again.
    if (created) services_.sprites.insert(key, *created);
    inventory_menu.preview_ready = created.has_value();
}

void InventoryRoomImpl::dispatch_inventory_action(InventoryAction action) {
    if (action == InventoryAction::none) return;
    // Handled before the tests below, so the creator pages open without a sign-in and from the
    // design preview too.
    if (action == InventoryAction::open_creator_pages) {
        if (!services_.window.open_external_url(web_page_address("/creators/skin-packs")))
            inventory_menu.error = "The creator page could not be opened.";
        return;
    }
    if (inventory_fixture) return;  // the design preview's collection is not the service's
    // The refusal leaves the menu without a request, and pump_inventory then keeps its pending
    // load for a later tick.
    if (!services_.identity.service()) {
        inventory_menu.fail("Sign in to use your persistent collection.");
        return;
    }
    // The session is made for the first request and reused. It is bound to the identity service of
    // that moment, which is why forgetting the collection drops it.
    if (!inventory_session)
        inventory_session = std::make_unique<InventorySession>(services_.identity.service());
    // Only begins the request; its outcome reaches the menu through pump_inventory in a later
    // step.
    inventory_session->start(inventory_menu, action);
}

void InventoryRoomImpl::open_inventory_fixture_screen() {
    // "inventory" opens the signed-in player's own collection;
    // "inventory_preview" and "inventory/..." the design preview's, in one of
    // its looks.
    const std::optional<std::string>& name = services_.config.fixture_screen;
    const bool live = name == "inventory";
    // Until the boot preload is over and the main menu stands still, this returns without setting
    // the flag, so a later call can still open the screen. Once the flag is set, further calls do
    // nothing.
    if (services_.fixture_screen_opened ||
        (!live && name != "inventory_preview" && !(name && name->starts_with("inventory/"))) ||
        services_.boot_preload_active ||
        services_.navigation.active() != FrontendScreen::MainMenu ||
        services_.navigation.shell().transitioning())
        return;
    services_.fixture_screen_opened = true;
    if (live) {
        services_.scores->open_player_profile();
        services_.scores->select_profile_tab(PlayerProfileTab::inventory);
        dispatch_inventory_action(InventoryAction::refresh);
        return;
    }
    // The test above returned for a missing name, so it can be read directly from here on.
    show_design_preview(*name == "inventory/empty" ? InventoryData{} : inventory_preview_fixture());
    if (*name == "inventory/crates") inventory_menu.tab = InventoryTab::crates;
    if (*name == "inventory/packs") inventory_menu.tab = InventoryTab::skin_packs;
    if (*name == "inventory/stg44" || *name == "inventory/reveal") {
        constexpr std::string_view shown = "community-stg44-v2";
        inventory_menu.kind_filter = 1;  // weapon models
        // The filter has to let the item through, owned or not, since the selection below can only
        // point into the filtered list.
        inventory_menu.owned_only = false;
        const std::vector<std::size_t> items = inventory_menu.filtered_items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const InventoryCosmetic& item = inventory_menu.cosmetics[items[i]];
            if (item.id != shown) continue;
            // The selection counts places in the filtered list, not in cosmetics: if items holds
            // 4, 7 and 9 and the item is cosmetics[7], the selection is 1.
            inventory_menu.selection = i;
            // Integer division finds the page that holds the row; with 5 rows a page, row 12 would
            // be on page 2, counted from 0.
            inventory_menu.page = i / inventory_rows_per_page;
            if (*name == "inventory/reveal") {
                // The reveal is filled from the item itself, so a crate opening can be shown
                // without a request to the service.
                InventoryOpening reward;
                reward.crate_id = "preview-reward";
                reward.name = item.name;
                reward.rarity = item.rarity;
                reward.cosmetic_id = item.id;
                inventory_menu.reveal = reward;
            }
            break;
        }
    }
    // The preview asks no service for the profile either.
    services_.scores->load_parity_profile_fixture();
    services_.scores->update_profile_control_states(std::nullopt);
    services_.navigation.push(FrontendScreen::PlayerProfile);
    services_.scores->select_profile_tab(PlayerProfileTab::inventory);
}

void InventoryRoomImpl::show_design_preview(InventoryData data) {
    // The design preview replaces the service's collection: a load the
    // signed-in player's start began is dropped with its session.
    if (inventory_session) inventory_session->cancel();
    // The session goes as well as its request, so pump_inventory has nothing left that could write
    // the service's collection over this one.
    inventory_session.reset();
    inventory_load_pending = false;
    inventory_menu.complete(std::move(data));
    // From here dispatch_inventory_action sends no requests and pump_inventory starts no load,
    // until load_inventory_for_new_account clears the flag.
    inventory_fixture = true;
    // Set after complete(), so that these two values stand whatever it wrote to the menu.
    inventory_menu.loaded = false;
    inventory_menu.error = "DESIGN PREVIEW - fixture items cannot be opened or equipped.";
}

bool InventoryRoomImpl::handle_inventory_input(ui::InputEvent event) {
    if (services_.scores->profile_tab() != PlayerProfileTab::inventory || inventory_view)
        return false;
    // Releases are taken but do nothing, so a key acts once, on its press, and the profile screen
    // does not get the other half.
    if (event.phase == ui::InputPhase::Release) return true;
    switch (event.kind) {
        // The key goes through the same click as the pointer, so the button's meaning for the
        // current tab and item is decided in one place.
        case ui::InputEventKind::Activate:
            // The action button's place.
            dispatch_inventory_action(inventory_menu.click({625, 524}));
            return true;
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Down:
            inventory_menu.move_selection(event.kind == ui::InputEventKind::Up ? -1 : 1);
            return true;
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Right: {
            constexpr int tabs = 4;
            // Left adds 3 instead of taking 1 away, which keeps the sum from going negative: from
            // tab 0 it gives 3 % 4 = 3, and right from tab 3 gives 4 % 4 = 0. The count has to
            // match InventoryTab.
            const int step = event.kind == ui::InputEventKind::Left ? tabs - 1 : 1;
            inventory_menu.tab =
                static_cast<InventoryTab>((static_cast<int>(inventory_menu.tab) + step) % tabs);
            // Each tab has its own list, so a place kept from the previous one could lie past its
            // end.
            inventory_menu.selection = 0;
            inventory_menu.page = 0;
            return true;
        }
        default:
            return false;
    }
}

bool InventoryRoomImpl::inventory_wheel(std::int32_t steps) {
    if (services_.scores->profile_tab() != PlayerProfileTab::inventory || inventory_view)
        return false;
    // The sign is turned because positive wheel steps go up the list: 2 steps move the selection
    // by -2, as two presses of Up would.
    inventory_menu.move_selection(-steps);
    return true;
}

InventoryRoomView InventoryRoomImpl::view() const {
    // The values follow the field order of InventoryRoomView, so a field added there needs its
    // value at the same place here.
    return {inventory_menu,          inventory_view.get(),     inventory_view_failed,
            inventory_session.get(), inventory_load_pending,   inventory_fixture,
            inventory_preview_key,   inventory_preview_task,   cosmetic_preload,
            cosmetic_preload_task,   cosmetic_models_revision, skin_variant_preferences.get(),
            cosmetic_icons.get()};
}

CosmeticSources InventoryRoomImpl::cosmetic_sources() const {
    // Put together anew on each call, so a changed setting or local player counts at once. It
    // points into the menu and the match state instead of copying them.
    CosmeticSources sources;
    sources.collection = &inventory_menu;
    sources.announced = &services_.live_match.cosmetic_appearances;
    sources.local_player = services_.live.local_player_id();
    sources.show_skins = services_.applied.main.show_skins;
    sources.show_other_skins = services_.applied.main.show_other_skins;
    return sources;
}

const InventoryCosmetic* InventoryRoomImpl::equipped_cosmetic(std::uint8_t player,
                                                              const std::string& slot) const {
    // The namespace is spelled out because the bare name would find this method, which takes no
    // sources.
    return frontend::equipped_cosmetic(cosmetic_sources(), player, slot);
}

CosmeticIconCache& InventoryRoomImpl::cosmetic_icon_cache() {
    if (!cosmetic_icons)
        cosmetic_icons = std::make_unique<CosmeticIconCache>(services_.config.retail_asset_root);
    return *cosmetic_icons;
}

std::string InventoryRoomImpl::cosmetic_weapon_icon(std::uint8_t weapon, std::string_view fallback,
                                                    bool blue_team) {
    std::string icon;
    assign_cosmetic_weapon_icon(icon, weapon, fallback, blue_team);
    return icon;
}

void InventoryRoomImpl::assign_cosmetic_weapon_icon(std::string& out, std::uint8_t weapon,
                                                    std::string_view fallback, bool blue_team) {
    const std::optional<CosmeticIconRequest> request =
        weapon_icon_request(cosmetic_sources(), weapon, blue_team, skin_variant_preferences.get());
    // No request means that no cosmetic icon applies, and assign copies the fallback into the
    // storage out already has.
    if (!request)
        out.assign(fallback);
    else
        out = cosmetic_icon_cache().request(*request, fallback);
}

std::string InventoryRoomImpl::cosmetic_class_icon(std::uint8_t class_id, bool blue_team,
                                                   bool whole_figure, std::string_view fallback) {
    const std::optional<CosmeticIconRequest> request =
        class_icon_request(cosmetic_sources(), class_id, blue_team, whole_figure);
    if (!request) return std::string(fallback);
    return cosmetic_icon_cache().request(*request, fallback);
}

// The document-based screen's actions, navigation and sounds of the frame.
void InventoryRoomImpl::consume_inventory_view() {
    dispatch_inventory_action(inventory_view->take_action());
    // Target 0 goes back and 1 to 4 name the profile tabs, one above the enum's values: 3 selects
    // the tab with value 2. Other values do nothing.
    const std::int32_t target = inventory_view->take_navigation();
    if (target == 0) {
        // The sound plays only when there was a screen to go back from.
        if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
    } else if (target >= 1 && target <= 4) {
        services_.scores->select_profile_tab(static_cast<PlayerProfileTab>(target - 1));
    }
    const std::int32_t sound = inventory_view->take_sound();
    if (sound == 1) services_.input.play_menu_sound(2);
    if (sound == 2 || sound == 3) services_.input.play_menu_sound(menu_sound::confirm);
}

bool InventoryRoomImpl::markup_inventory_active() const {
    // True also means that inventory_view is not null; the draw and input functions below rely on
    // this and use the pointer without a test of their own.
    return !services_.boot_preload_active && inventory_view &&
           services_.navigation.active() == FrontendScreen::PlayerProfile &&
           services_.scores->profile_tab() == PlayerProfileTab::inventory;
}

void InventoryRoomImpl::fail_inventory_view(std::string message) {
    core::diagnostic("ui", "inventory document screen failed: " + message);
    inventory_menu.error = std::move(message);
    // With the view gone the native screen's input and previews take over, and the flag below
    // keeps prepare_inventory_view from making another.
    inventory_view.reset();
    inventory_view_failed = true;
}

void InventoryRoomImpl::prepare_inventory_view() {
    if (services_.boot_preload_active ||
        services_.navigation.active() != FrontendScreen::PlayerProfile ||
        services_.scores->profile_tab() != PlayerProfileTab::inventory) {
        // Forgotten when the tab is left, so the page is logged again on the next visit even if it
        // is the same.
        traced_inventory_page.clear();
        return;
    }
    if (!inventory_view && !inventory_view_failed)
        inventory_view = std::make_unique<InventoryView>(services_.ui_renderer,
                                                         services_.config.retail_asset_root,
                                                         skin_variant_preferences.get());
    if (!inventory_view) return;
    // The message is copied into a string before the call, since fail_inventory_view destroys the
    // view it came from.
    if (!inventory_view->ready()) return fail_inventory_view(std::string(inventory_view->error()));
    const std::optional<ui::CanvasViewport> viewport =
        services_.canvas.viewport(services_.frame_extent);
    const float scale = viewport ? static_cast<float>(viewport->scale) : 1.0F;
    // Whatever escapes the frame ends the document screen, not the client.
    try {
        inventory_view->prepare(inventory_menu, inventory_fixture, scale);
    } catch (const std::exception& e) {
        return fail_inventory_view(std::string("Inventory layout failed: ") + e.what());
    } catch (...) {
        return fail_inventory_view("Inventory layout failed: an error of an unknown kind.");
    }
    // Asked again because prepare() can also fail without throwing.
    if (!inventory_view->ready()) return fail_inventory_view(std::string(inventory_view->error()));
    // Said as the page changes, for a log read after a click that missed.
    if (std::string page = inventory_view->shown(); page != traced_inventory_page) {
        traced_inventory_page = std::move(page);
        core::diagnostic("inventory", traced_inventory_page);
    }
}

bool InventoryRoomImpl::draw_inventory_view() {
    // Nothing to draw counts as success; false is left for a draw that failed, with its reason in
    // last_error.
    if (!markup_inventory_active() || inventory_view->draw()) return true;
    services_.last_error =
        "inventory drawing failed: " + std::string(services_.ui_renderer.last_error());
    return false;
}

bool InventoryRoomImpl::inventory_view_input(ui::InputEvent event) {
    if (!markup_inventory_active()) return false;
    inventory_view->input(event);
    return true;
}

bool InventoryRoomImpl::inventory_view_pointer(std::optional<ui::Point> pixels,
                                               std::optional<bool> pressed) {
    if (!markup_inventory_active()) return false;
    // No position means the pointer is gone, so a held press is let go and the button state is
    // ignored.
    if (!pixels) {
        inventory_view->cancel_pointer_capture();
        return true;
    }
    // The move comes first, so that a press or release acts at the new position and not at the
    // last one.
    inventory_view->pointer_move(*pixels);
    if (pressed) inventory_view->pointer_button(*pressed);
    return true;
}

bool InventoryRoomImpl::inventory_view_wheel(std::int32_t steps) {
    if (!markup_inventory_active()) return false;
    inventory_view->wheel(steps);
    return true;
}

// The in-match presentation's model caches are built again from
// cosmetic_models_revision once they exist.
void InventoryRoomImpl::drop_cosmetic_models() {}

std::optional<std::uint64_t> InventoryRoomImpl::prefab_block_count(std::string_view name) const {
    const std::optional<std::size_t> count = services_.prefab_block_counts.count(name);
    if (!count) return std::nullopt;
    return static_cast<std::uint64_t>(*count);
}

void InventoryRoomImpl::forget_inventory() {
    inventory_load_pending = false;
    if (inventory_session) inventory_session->cancel();
    // Cancelled first, then dropped; the next request makes a session for the identity service in
    // force by then.
    inventory_session.reset();
    // The equipped slots empty with the rest, so the next pump_inventory sees any change from the
    // previous equipment and raises the models' revision.
    inventory_menu = InventoryMenuModel{};
}

void InventoryRoomImpl::load_inventory_for_new_account() {
    inventory_fixture = false;
    forget_inventory();
    // Has to follow forget_inventory, which clears this flag. The load itself starts in
    // pump_inventory.
    inventory_load_pending = true;
    drop_cosmetic_models();
}

bool InventoryRoomImpl::inventory_revealing() const {
    return inventory_menu.reveal.has_value();
}

bool InventoryRoomImpl::inventory_received() const {
    return inventory_menu.received;
}

void InventoryRoomImpl::handle_inventory_click(ui::Point point) {
    dispatch_inventory_action(inventory_menu.click(point));
}

const InventoryCosmetic* InventoryRoomImpl::equipped_collection_item(std::string_view slot) const {
    return inventory_menu.equipped_item(slot);
}

bool InventoryRoomImpl::has_inventory_view() const {
    return inventory_view != nullptr;
}

void InventoryRoomImpl::cancel_inventory_view_pointer() {
    if (inventory_view) inventory_view->cancel_pointer_capture();
}

void InventoryRoomImpl::drop_inventory_view() {
    // The failure flag is untouched, so prepare_inventory_view can make a new view when the tab is
    // next shown.
    inventory_view.reset();
}

std::optional<std::string> InventoryRoomImpl::load_skin_variant_preferences(
    const std::filesystem::path& file) {
    skin_variant_preferences = std::make_unique<world::SkinVariantPreferences>(file);
    // The object stays after a refused file, so the revision and the selections can still be asked
    // for.
    if (std::string error; !skin_variant_preferences->load(error)) return error;
    return std::nullopt;
}

std::uint64_t InventoryRoomImpl::skin_variant_revision() const {
    // Needs load_skin_variant_preferences to have run first; unlike skin_variant_selection, it has
    // no answer without the choices.
    return skin_variant_preferences->revision();
}

world::SkinVariantSelection InventoryRoomImpl::skin_variant_selection(
    const std::string& skin_id) const {
    return skin_variant_preferences ? skin_variant_preferences->selection(skin_id)
                                    : world::SkinVariantSelection{};
}

void InventoryRoomImpl::drop_skin_variant_preferences() {
    // Pointers to the choices given out earlier, through view() or to the document-based screen at
    // its making, are dead after this.
    skin_variant_preferences.reset();
}

std::optional<render::UiTextureInfo> InventoryRoomImpl::cosmetic_icon_texture(
    std::string_view key) const {
    // Looking up a texture does not make the cache; only cosmetic_icon_cache() does.
    if (!cosmetic_icons) return std::nullopt;
    return cosmetic_icons->texture(key);
}

void InventoryRoomImpl::release_cosmetic_icons() {
    // The textures belong to the renderer, so they are given back while it still runs and before
    // the cache that knows them goes.
    if (cosmetic_icons) cosmetic_icons->clear(services_.ui_renderer);
    cosmetic_icons.reset();  // a later start makes a new one
}

std::unique_ptr<InventoryRoom> InventoryRoom::make(InventoryServices services,
                                                   InventoryPreviewBuilder preview_builder) {
    return std::make_unique<InventoryRoomImpl>(std::move(services), std::move(preview_builder));
}

InventoryRoomImpl::InventoryRoomImpl(InventoryServices services,
                                     InventoryPreviewBuilder preview_builder)
    : services_(services), inventory_preview_builder(std::move(preview_builder)) {}
// A preload or preview still running is waited for here, because the last future of a std::async
// task blocks in its destructor.
InventoryRoomImpl::~InventoryRoomImpl() = default;

}  // namespace quarrion::frontend
