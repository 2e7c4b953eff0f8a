#pragma once
// The player's collection: the inventory on the profile screen's inventory
// tab (the native screen and the document-based one), its session with the
// identity service, the item previews, the equipped cosmetics the match
// draws and the skin variant choices, and the cosmetic icon cache.
//
// Runs on the frontend thread. Three kinds of work run elsewhere: the
// inventory session's requests, one at a time on a thread of its own
// (InventorySession; pump_inventory hands its outcome to the menu); the
// cosmetic preload (cosmetic_preload_task, std::async), which reads the
// equipped cosmetics' models so that the verified-asset cache has them before
// a match; and the item preview (inventory_preview_task, std::async), which
// renders the selected item with the preview builder the room was made with.
//
// The room's state is its own: the other rooms and the screens' drawing
// change it through the named functions below and read it through view().
//
// Services (InventoryServices, handed in at its making with the preview
// builder): the configuration (the retail assets, the start-up screen), the
// navigation, the window (the creator pages), the UI renderer, the sprites,
// the canvas and the frame's extent, the settings in force (skins shown),
// the match state (the others' cosmetics), the boot preload's flag, the
// start-up screen's flag it shares with the shell, the prefab block counts
// and the module's last error (a failed draw, which the program reads).
// Other rooms: the scores room for the profile screen it sits on
// (profile_tab, select_profile_tab, open_player_profile,
// load_parity_profile_fixture, update_profile_control_states), the identity
// room (service), the input room (play_menu_sound) and the live match room
// (local_player_id).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frontend/inventory/cosmetic_icons.h"
#include "frontend/inventory/inventory_data.h"
#include "frontend/inventory/inventory_session.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/screens/inventory/inventory_menu.h"
#include "frontend/screens/inventory/inventory_preview.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/inventory/inventory_preview_builder.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "render/ui_types.h"
#include "settings/client_settings.h"
#include "ui/design_canvas.h"
#include "ui/draw_list.h"
#include "ui/input_event.h"
#include "world/models/skin_variant.h"

namespace quarrion::frontend {

class IdentityRoom;
class InputRoom;
class LiveMatchRoom;
struct LiveMatchState;
struct NativeFrontendConfig;
class PrefabBlockCounts;
class ScoresRoom;
class SpriteTextureCache;

// What the inventory room uses of the frontend, by reference; each outlives
// the room.
struct InventoryServices {
    const NativeFrontendConfig& config;
    FrontendNavigationModel& navigation;
    platform::WindowPort& window;
    render::UiRenderer& ui_renderer;
    SpriteTextureCache& sprites;
    const ui::DesignCanvas& canvas;
    const ui::PixelExtent& frame_extent;
    const settings::ClientSettings& applied;
    const LiveMatchState& live_match;
    const bool& boot_preload_active;
    bool& fixture_screen_opened;
    PrefabBlockCounts& prefab_block_counts;
    std::string& last_error;
    IdentityRoom& identity;
    InputRoom& input;
    LiveMatchRoom& live;
    // The scores room's slot: that room names this one and is made after
    // it, before any call.
    const std::unique_ptr<ScoresRoom>& scores;
};

// A finished item preview: its pixels, RGBA8 540 x 264, or why it failed.
struct InventoryPreviewOutcome {
    std::string key;
    std::vector<std::uint8_t> pixels;  // empty on failure
    std::string error;
};

// What the inventory screens draw from and the other rooms read: the room's
// state, read-only, valid while the room is.
struct InventoryRoomView {
    const InventoryMenuModel& menu;
    // The document-based screen while it serves the tab (a component of its
    // own, driven through its functions); null otherwise.
    InventoryView* document;
    bool document_failed;             // the native screen serves for the rest of the run
    const InventorySession* session;  // made for the first request
    bool load_pending;                // an identity was applied: load the inventory
    bool design_preview;              // the design preview's collection is shown
    // The key of the preview last started, and its render.
    const std::string& preview_key;
    const std::future<InventoryPreviewOutcome>& preview_task;
    // The equipped cosmetics waiting for the preload, and its task.
    const std::vector<InventoryCosmetic>& preload;
    const std::future<void>& preload_task;
    // The equipped cosmetics' revision: every change drops the models built
    // for the previous one.
    std::uint64_t models_revision;
    const world::SkinVariantPreferences* skin_variants;  // after the settings' load
    const CosmeticIconCache* icons;                      // made for the first icon
};

class InventoryRoom {
public:
    InventoryRoom(const InventoryRoom&) = delete;
    InventoryRoom& operator=(const InventoryRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (inventory_room_impl.h, which only its sources include).
    static std::unique_ptr<InventoryRoom> make(InventoryServices services,
                                               InventoryPreviewBuilder preview_builder);
    virtual ~InventoryRoom() = default;

    virtual InventoryRoomView view() const = 0;

    // The collection and its session.
    virtual void pump_inventory() = 0;
    // Performs an inventory screen's action: the creator pages in the
    // browser, everything else through the inventory session.
    virtual void dispatch_inventory_action(InventoryAction action) = 0;
    // Forgets the signed-in player's collection: the running request is
    // cancelled, the screen empties and no load waits.
    virtual void forget_inventory() = 0;
    // A new account's collection replaces the previous one, the fixture's
    // too, and the cosmetic models built for it go.
    virtual void load_inventory_for_new_account() = 0;
    // The start-up screens "inventory" (the collection from the identity
    // service) and "inventory_preview" (the design preview's collection):
    // the player profile's inventory tab over the main menu.
    virtual void open_inventory_fixture_screen() = 0;
    // The design preview's collection in place of the service's: a running
    // request is dropped with its session, no load waits, and the screen's
    // actions send nothing until a new account's collection replaces it.
    virtual void show_design_preview(InventoryData data) = 0;
    virtual std::optional<std::uint64_t> prefab_block_count(std::string_view name) const = 0;

    // The cosmetic preload and the item previews.
    using InventoryPreviewOutcome = frontend::InventoryPreviewOutcome;
    using InventoryPreviewBuilder = frontend::InventoryPreviewBuilder;
    virtual void take_cosmetic_preload() = 0;
    virtual void start_cosmetic_preload() = 0;
    // Applies a finished preview; false while one still renders.
    virtual bool take_inventory_preview(const std::string& key) = 0;
    virtual void start_inventory_preview(const InventoryCosmetic& item, const std::string& key) = 0;
    virtual void upload_inventory_preview(const std::vector<std::uint8_t>& pixels) = 0;

    // The native inventory screen on the profile's inventory tab: its keys
    // and wheel (false for input it leaves to the profile screen) and clicks.
    virtual bool handle_inventory_input(ui::InputEvent event) = 0;
    virtual bool inventory_wheel(std::int32_t steps) = 0;
    virtual void handle_inventory_click(ui::Point point) = 0;
    virtual bool inventory_revealing() const = 0;  // a crate opening is shown
    virtual bool inventory_received() const = 0;   // a collection has been applied at least once

    // The document-based inventory screen: made on the profile's inventory
    // tab unless one failed earlier in the run, prepared before the UI frame,
    // drawn inside it and fed the tab's input while it serves.
    virtual bool markup_inventory_active() const = 0;
    virtual bool has_inventory_view() const = 0;
    virtual void prepare_inventory_view() = 0;
    virtual bool draw_inventory_view() = 0;
    virtual void consume_inventory_view() = 0;
    virtual void fail_inventory_view(std::string message) = 0;
    virtual bool inventory_view_input(ui::InputEvent event) = 0;
    virtual bool inventory_view_pointer(std::optional<ui::Point> pixels,
                                        std::optional<bool> pressed) = 0;
    virtual bool inventory_view_wheel(std::int32_t steps) = 0;
    virtual void cancel_inventory_view_pointer() = 0;
    // Gives the screen's textures back; stop() does so while the renderer
    // runs.
    virtual void drop_inventory_view() = 0;

    // What players show: the local player from the collection, others from
    // the match's announcements, as the skin settings allow.
    virtual CosmeticSources cosmetic_sources() const = 0;
    virtual const InventoryCosmetic* equipped_cosmetic(std::uint8_t player,
                                                       const std::string& slot) const = 0;
    // The collection's item equipped in the slot, whatever the skin settings.
    virtual const InventoryCosmetic* equipped_collection_item(std::string_view slot) const = 0;
    virtual void drop_cosmetic_models() = 0;
    // The skin variant choices in the file given, read at the settings' load;
    // a refused file gives why.
    virtual std::optional<std::string> load_skin_variant_preferences(
        const std::filesystem::path& file) = 0;
    virtual std::uint64_t skin_variant_revision() const = 0;  // after the load
    // The choice for a skin; the default without the choices.
    virtual world::SkinVariantSelection skin_variant_selection(
        const std::string& skin_id) const = 0;
    virtual void drop_skin_variant_preferences() = 0;

    // Texture keys of the local player's equipped weapon and class
    // cosmetics, drawn by the icon cache; the fallback until they exist.
    virtual std::string cosmetic_weapon_icon(std::uint8_t weapon, std::string_view fallback,
                                             bool blue_team) = 0;
    // cosmetic_weapon_icon written into out, reusing the storage out holds.
    virtual void assign_cosmetic_weapon_icon(std::string& out, std::uint8_t weapon,
                                             std::string_view fallback, bool blue_team) = 0;
    virtual std::string cosmetic_class_icon(std::uint8_t class_id, bool blue_team,
                                            bool whole_figure, std::string_view fallback) = 0;
    virtual CosmeticIconCache& cosmetic_icon_cache() = 0;
    // An icon's texture, once the cache exists.
    virtual std::optional<render::UiTextureInfo> cosmetic_icon_texture(
        std::string_view key) const = 0;
    // Gives the icons' textures back and drops the cache.
    virtual void release_cosmetic_icons() = 0;

protected:
    InventoryRoom() = default;
};

}  // namespace quarrion::frontend
