#pragma once
// The frontend's implementation object: the index of the frontend. It holds
// the services every screen uses and one object per room; each room owns the
// state of one family of screens and the functions that change it. Its
// interface (`<room>_room.h`) is what the others call; its state is in its
// private header beside its sources, in its folder below this one:
//
//   identity_room      sign-in, the account, hosted results upload (identity/)
//   browser_room       join screens, server browser, favourites, quick play (browser/)
//   create_match_room  the create-match pages (create_match/)
//   hud_room           the in-match HUD's model, told by the other rooms (hud_room/)
//   social_room        friends, the social lobby and its join (social/)
//   scores_room        the leaderboard and the player profile (scores/)
//   inventory_room     the collection, crates, cosmetic previews and icons (inventory/)
//   projects_room      user-made maps: the menu, publishing, the editor lobby (projects/)
//   editor_room        the map editor's tools, saves and pictures (editor/)
//   loadout_room       class loadouts and the map editor's loadout (loadout/)
//   hosting_room       matches hosted on this computer (hosting/)
//   steam_room         the Steam runtime, its tunnels, joins and Workshop maps (steam/)
//   world_room         entering, loading and leaving a client world; the tutorial (world/)
//   live_room          the live match: connection, packets, terrain, combat (live_match/)
//   presentation_room  the in-match view: cameras, models, shots, view model (presentation/)
//   overlays_room      the HUD's menus and overlays: chat, votes, results, selection (overlays/)
//   cue_room           the cue direction's records and the sound port (cue/)
//   settings_room      the settings screen, its previews and commits (settings/)
//   input_room         window events, keys, pointer and the menu actions (input/)
//   debug_lab_room     the gameplay debug lab, a developer screen (debug_lab/)
//   menu_room          the main menu and the parity browser (menu/)
//
// A room reaches the services and the other rooms through what it is made
// with: the narrow services its header names (a `...Services` struct), or
// else `shell`; another room only through its functions. Everything here
// runs on the frontend's thread; a room that starts a task or a worker says
// so in its header. The per-tick order is one function, `tick`
// (native_frontend_module_tick.cpp).
//
// Declaration order is construction order, and its reverse the destruction
// order: the text services and textures before the UI renderer that owns the
// device, the world renderer after it (destroyed first), the clean-up queues
// before the rooms whose objects they retire.
// The headers of the services and models below, and no more: a source
// includes what else it uses, and a room's own types come with the room's
// header, which only the sources that use the room include. A change to any
// header named here compiles again every source of the shell.
#include <array>
#include <chrono>
#include <cstdint>
#include <experimental/propagate_const>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/layout/ui_layout_editor.h"
#include "frontend/layout/ui_layout_store.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/live_match_state.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/screens/menus/main_menu_model.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/intermediate_frames.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_texture_preloader.h"
#include "frontend/shell/shell_types.h"
#include "frontend/ui_text/frontend_text.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "render/world/world_renderer.h"
#include "settings/client_settings.h"
#include "settings/settings_session.h"
#include "ui/design_canvas.h"
#include "ui/draw_list.h"
#include "world/effects/particle_system.h"
#include "world/effects/terrain_effects.h"
#include "world/lighting/emissive_volume.h"
#include "world/lighting/skylight_map.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::text {
class TextRasterizer;
}  // namespace quarrion::text

namespace quarrion::world {
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

class BrowserRoom;
class CreateMatchRoom;
class CueRoom;
class DebugLabRoom;
class EditorRoom;
class HostingRoom;
class HudRoom;
class IdentityRoom;
class InputRoom;
class InventoryRoom;
class LiveMatchRoom;
class LoadoutRoom;
class MenuRoom;
class OverlaysRoom;
class PresentationRoom;
class ProjectsRoom;
class ScoresRoom;
class ScreenRoom;
class SettingsRoom;
class SocialRoom;
class SteamRoom;
class WorldRoom;

// A room the implementation owns. Through a const implementation (a test's
// read-only door, a const member) the room is const too, so only the room's
// readers can be called there.
template <class Room>
using OwnedRoom = std::experimental::propagate_const<std::unique_ptr<Room>>;

struct NativeFrontendModule::Impl {
    Impl(platform::WindowPort& window, NativeFrontendConfig config);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    // native_frontend_module_start.cpp / _stop.cpp
    bool start();
    bool start_steps();
    bool start_launch_joins();
    bool fail_start(std::string message, bool stop_first);
    void stop();

    // native_frontend_module_tick.cpp: the tick calls each room's step in
    // the frontend's order.
    std::int32_t tick(const core::TickContext& context);
    void hot_reload();
    // Keeps a file's read outcome in `failure`: a new failure is said on
    // the screen the player is on, a file that reads again takes back what
    // it said.
    void note_file_read(bool read, std::string_view error, std::string& failure);
    void tick_audio(const core::TickContext& context);
    // The ticks' worth a screen's slide eases this tick: the time since the
    // last tick in tick periods, at least one and at most six.
    double slide_steps();
    void pump_identity_gate();
    // The start-up screen the configuration names, once the main menu has
    // settled.
    void open_start_fixture_screen();
    // Tears the match down once the player has navigated away from every
    // screen that keeps it.
    void end_left_match();
    void idle(std::chrono::steady_clock::time_point deadline);

    // native_frontend_module_frame.cpp
    bool render_frame();
    bool prepare_command(const ui::DrawCommand& command);
    bool draw_command(const ui::DrawCommand& command);
    // The list the frame draws now. The frame hands in the layout editor,
    // which observes the active screen's list before it decorates it; a
    // reader hands in none, so the editor keeps what the frame drew.
    ui::DrawList build_active_draw_list(ui::PixelExtent extent,
                                        UiLayoutEditor* observer = nullptr) const;
    // The preload's snapshot as the boot screen shows it: the textures count
    // for 80 %, the warm-up of the kept lists for the rest.
    assets::PreloadSnapshot boot_progress() const;
    double transition_design_width(ui::PixelExtent extent) const;

    // native_frontend_module_screens.cpp
    ui::DrawList build_screen_draw_list_base(FrontendScreen screen, ui::PixelExtent extent) const;
    ui::DrawList build_screen_draw_list(FrontendScreen screen, ui::PixelExtent extent,
                                        UiLayoutEditor* observer = nullptr) const;
    // Why a click on a screen without a status line of its own did not do
    // what its control says (or where it went instead), drawn under the
    // screen until the player leaves it.
    void show_screen_notice(FrontendScreen screen, std::string text);
    void append_screen_notice(FrontendScreen screen, ui::DrawList& list) const;
    // What an action the player took says once it is done or refused, on
    // the screen the player is on now: by the room that owns it on its own
    // line, else on the HUD's banner in a match and on the shell's notice
    // line under any other screen; logged under "ui" as the sentence alone.
    void say_on_active_screen(std::string text);

    // native_frontend_module_preload.cpp
    std::vector<TexturePreloadRequest> frontend_texture_manifest(platform::WindowExtent extent);
    bool pump_frontend_preload();

    // native_frontend_module_trace.cpp
    void trace_frontend_state();

    // native_frontend_module.cpp: the text and texture services.
    std::string localized_text(std::string_view key) const;
    void release_text_textures();
    render::TextureQualityTier texture_quality_tier() const;
    // The frontend's clock: every time-out and input guard reads it; tests
    // set their own.
    std::chrono::steady_clock::time_point now() const { return frontend_clock(); }

    // The menu sounds' numbers.
    static constexpr std::uint8_t confirm_sound = menu_sound::confirm;
    static constexpr std::uint8_t back_sound = menu_sound::back;
    static constexpr std::uint8_t scroll_sound = menu_sound::scroll;

    // The window and the configuration.
    platform::WindowPort& window;
    NativeFrontendConfig config;

    // Navigation and the shell's own screens.
    FrontendNavigationModel navigation{shell_limits::navigation_depth};
    bool fixture_screen_opened = false;

    // Localisation, settings, layout and the canvas.
    NativeTexturePreloader texture_preloader;
    LocalizationCatalog localization;
    UiLayoutStore layout_store;
    UiLayoutEditor layout_editor{layout_store};
    std::uint64_t catalogue_generation_seen = 0;
    std::chrono::steady_clock::time_point next_catalogue_check{};
    settings::SettingsSession settings{settings::retail_default_settings()};
    settings::ClientSettings applied_settings = settings::retail_default_settings();
    std::uint8_t model_reduction_factor = 1;
    ui::DesignCanvas canvas{800, 600, 8};

    // Rendering, text, audio and the frontend's caches.
    render::UiRenderer ui_renderer;
    std::array<std::unique_ptr<text::TextRasterizer>, font_slot_count> fonts;
    std::unique_ptr<audio::OpenAlFrontendAudio> audio;
    SpriteTextureCache sprites{ui_renderer, config.retail_asset_root};
    std::string minimap_texture_key = "runtime/minimap/0";
    std::string match_ui_skin = "default";
    std::string ui_skin = "default";
    std::uint64_t frame_counter = 0;
    FrameRateCap frame_rate_cap;   // which ticks draw under the max frame rate setting
    ui::PixelExtent frame_extent;  // the renderer's pixel size, read by the text services
    FrontendText text;
    std::vector<ui::DrawList> screen_draw_lists;
    std::vector<std::string> preload_paths;  // the manifest's paths in request order
    std::uint64_t preload_cursor = 0;
    platform::WindowExtent window_extent;
    PrefabBlockCounts prefab_block_counts{[this](std::string_view name) {
        return resolve_prefab_model(config.retail_asset_root, name);
    }};

    // Results and messages, the frontend's clock and the module's flags.
    std::optional<MainMenuAction> last_action;
    std::string last_error;
    std::string status_message;
    std::function<std::chrono::steady_clock::time_point()> frontend_clock{
        &std::chrono::steady_clock::now};
    bool started = false;
    bool audio_ready = false;
    bool quit_requested = false;
    bool window_minimized = false;
    bool window_focused = true;
    bool boot_preload_active = true;
    std::uint64_t boot_preload_frames = shell_limits::boot_preload_min_frames;
    FrontendTickRecord tick_record;
    std::chrono::steady_clock::time_point last_slide_tick{};
    std::optional<FrontendScreen> traced_screen;
    std::string traced_status;
    // The notice a click left on a screen without a status line of its own.
    struct ScreenNotice {
        FrontendScreen screen = FrontendScreen::MainMenu;
        std::string text;
    };
    ScreenNotice screen_notice;
    // What the text catalogue's and the layout file's last read could not
    // use, empty once the file reads again. A failure is said once, not at
    // every look at the file, and the main menu keeps saying what stands
    // (start_notice), since the sign-in the run starts on goes at once for a
    // stored account, and its notice with it.
    std::string catalogue_failure;
    std::string layout_failure;
    // What the main menu says of them: the catalogue's failure, else the
    // layout's.
    const std::string& start_notice() const {
        return catalogue_failure.empty() ? layout_failure : catalogue_failure;
    }
    // The screen the last presented frame drew and how far it had slid
    // sideways, in design pixels; the pointer hits that picture.
    std::optional<FrontendScreen> drawn_screen;
    double drawn_slide = 0.0;

    // The clean-up queues: each retires the objects of the room named, on a
    // worker, and outlives them.
    core::DeferredCleanupQueue local_host_cleanup{shell_limits::cleanup_queue_capacity};  // hosting
    core::DeferredCleanupQueue connection_cleanup{shell_limits::cleanup_queue_capacity};  // live
    core::DeferredCleanupQueue bootstrap_cleanup{shell_limits::cleanup_queue_capacity};   // world

    // The models every in-match room reads: the match state and the client
    // world with its map and effects. The live room and the world room bring
    // them in and take them down. The HUD's model is the HUD room's.
    LiveMatchState live_match;
    render::WorldRenderer world_renderer;
    std::shared_ptr<world::VxlMap> map;
    // Const through a const implementation, as the rooms are.
    std::experimental::propagate_const<std::unique_ptr<world::TutorialWorldSession>> world;
    world::TerrainEffectSimulation terrain_effects;
    world::ParticleSystem particles;
    world::SkylightMap skylight;
    world::EmissiveVolume emissive;

    // The rooms, made by the constructor; they go before every service, and
    // a room handed others at its making goes before them.
    OwnedRoom<HudRoom> hud_room;
    OwnedRoom<CreateMatchRoom> create_match_room;
    OwnedRoom<WorldRoom> world_room;
    OwnedRoom<CueRoom> cue_room;
    OwnedRoom<LoadoutRoom> loadout_room;
    OwnedRoom<InputRoom> input_room;
    OwnedRoom<OverlaysRoom> overlays_room;
    OwnedRoom<LiveMatchRoom> live_room;
    OwnedRoom<IdentityRoom> identity_room;
    OwnedRoom<PresentationRoom> presentation_room;
    OwnedRoom<InventoryRoom> inventory_room;
    OwnedRoom<HostingRoom> hosting_room;
    OwnedRoom<EditorRoom> editor_room;
    OwnedRoom<ProjectsRoom> projects_room;
    OwnedRoom<SteamRoom> steam_room;
    OwnedRoom<SocialRoom> social_room;
    OwnedRoom<ScoresRoom> scores_room;
    OwnedRoom<BrowserRoom> browser_room;
    OwnedRoom<SettingsRoom> settings_room;
    OwnedRoom<DebugLabRoom> debug_lab_room;
    OwnedRoom<MenuRoom> menu_room;
    // The room that draws and routes each screen, by its identifier less
    // one; every screen has one.
    std::array<ScreenRoom*, frontend_screen_count> screen_owners{};
    // The rooms that own screens, each once.
    std::vector<ScreenRoom*> screen_rooms;
    // The room of a screen: to draw it (drawing changes nothing), and to
    // route the screen's input on the shell's own paths.
    const ScreenRoom* screen_owner(std::optional<FrontendScreen> screen) const;
    ScreenRoom* screen_owner(std::optional<FrontendScreen> screen);
};

}  // namespace quarrion::frontend
