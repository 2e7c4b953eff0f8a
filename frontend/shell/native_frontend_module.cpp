/*
 * Builds the frontend's rooms, wires them to one another and to the state they share, and forwards
 * the module's lifecycle calls to that assembly. The constructor makes the rooms in dependency
 * order: a room that already exists is passed by dereferencing its pointer, one made later is
 * passed as a slot that fills afterwards. It then records which room owns which screen and sets up
 * the identity, Steam and social services, which need the rooms in place. Outside the constructor,
 * calls such as start, tick and idle go straight to the implementation, while intermediate frames
 * go to the presentation room.
 */
#include "frontend/shell/native_frontend_module.h"

#include <initializer_list>
#include <utility>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/debug_lab/debug_lab_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/menu/menu_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/emberline_social_client.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

// Members are initialised in the order the class declares them, not the order written here, so
// config has to be declared ahead of localization and layout_store, which read paths out of it.
// The text member is given only addresses, among them that of the localization it looks words up
// in. The parameter c is moved from at once; the body below must read the member config.
NativeFrontendModule::Impl::Impl(platform::WindowPort& w, NativeFrontendConfig c)
    : window(w),
      config(std::move(c)),
      localization(config.localization_dir),
      layout_store(config.ui_layout_file),
      text(FrontendTextInputs{{},
                              &localization,
                              &canvas,
                              &ui_renderer,
                              &sprites,
                              &last_error,
                              &frame_counter,
                              &frame_extent}) {
    // The configured clock has to be in place before the first room is made, because
    // frontend_clock goes into the services of many rooms below. With no clock configured, the
    // member keeps the value it was declared with.
    if (config.clock) frontend_clock = config.clock;
    // What a room says under a screen until the player leaves it; the shell
    // draws it.
    const auto show_notice = [this](FrontendScreen screen, std::string notice) {
        // The lambda captures this and resolves the call when a room uses it, so the rooms that
        // receive it must not call it after this object is gone. The same holds for the other
        // lambdas here that capture this.
        show_screen_notice(screen, std::move(notice));
    };
    // What a room says on whichever screen the player is on.
    const auto say_on_active = [this](std::string text) { say_on_active_screen(std::move(text)); };
    // The key names of the bindings in force, read when asked.
    const auto key_names = [this] {
        // Both arguments are read on each call, so controls changed by a later settings commit
        // show up in the next answer. Storing the result here instead would fix the names as they
        // stood before any settings were applied.
        return control_key_names(localization, applied_settings.controls);
    };
    // A room is made after the rooms its services name; of two rooms that
    // call each other, the one made first holds the other's slot instead (the
    // inventory and the social room of the scores room's, the editor of the
    // projects room's, the projects room of the social room's).
    hud_room = HudRoom::make();
    // Takes slots for the social, hosting, input, projects and Steam rooms, since those five are
    // made further down. Dereferencing one of them here would go through an empty pointer. When a
    // room is added or moved, check each service list: the starred form is right only for rooms
    // made above it.
    create_match_room = CreateMatchRoom::make(CreateMatchServices{
        navigation, config,
        [this] {
            // Both conditions matter: the flag guards against playing before the audio is ready,
            // and the pointer test against there being no audio object at all. Without audio the
            // confirm is silent and the menu goes on.
            if (audio_ready && audio) audio->play_menu_confirm();
        },
        frontend_clock, get_underlying(social_room), get_underlying(hosting_room),
        get_underlying(input_room), get_underlying(projects_room), get_underlying(steam_room)});
    // Made second because the cue room, the loadout room and others below want the world room or
    // the HUD room early. Of the rooms it uses, only the HUD room exists yet, so the remaining
    // ones arrive as slots. The world session is a slot too, since sessions come and go while this
    // room stays.
    world_room = WorldRoom::make(WorldServices{navigation,
                                               config,
                                               applied_settings,
                                               model_reduction_factor,
                                               text,
                                               key_names,
                                               audio,
                                               audio_ready,
                                               window_extent,
                                               bootstrap_cleanup,
                                               world_renderer,
                                               map,
                                               get_underlying(world),
                                               terrain_effects,
                                               particles,
                                               skylight,
                                               emissive,
                                               minimap_texture_key,
                                               ui_skin,
                                               live_match,
                                               *hud_room,
                                               get_underlying(cue_room),
                                               get_underlying(loadout_room),
                                               get_underlying(input_room),
                                               get_underlying(overlays_room),
                                               get_underlying(live_room),
                                               get_underlying(presentation_room),
                                               get_underlying(editor_room),
                                               get_underlying(debug_lab_room)});
    // Needs the HUD room made, and must itself be made before the loadout, overlays, live,
    // presentation and Steam rooms, which dereference it. The sound clock is a separate argument
    // from frontend_clock, so the two can be set apart.
    cue_room = CueRoom::make(
        CueServices{audio, audio_ready, config, get_underlying(world), live_match, particles,
                    terrain_effects, applied_settings, navigation, say_on_active, tick_record,
                    *hud_room, get_underlying(live_room), get_underlying(presentation_room),
                    get_underlying(inventory_room), get_underlying(overlays_room)},
        config.sound_clock);
    // Dereferences the HUD and cue rooms, so it cannot move above either of them. The input,
    // overlays, live and editor rooms call back and forth with it through slots, which are empty
    // until their own make calls below have run.
    loadout_room = LoadoutRoom::make(LoadoutServices{
        live_match, navigation, config, show_notice, fixture_screen_opened, boot_preload_active,
        *hud_room, *cue_room, get_underlying(input_room), get_underlying(overlays_room),
        get_underlying(live_room), get_underlying(editor_room)});
    // The two lambdas put off work that cannot be done yet: the design width depends on the frame
    // extent at the moment of asking, and the screen owner table is filled only near the end of
    // this constructor. A lookup made here and stored would find no owners. screen_rooms is
    // likewise handed over before it is filled.
    input_room = InputRoom::make(
        InputServices{window,
                      window_focused,
                      window_minimized,
                      canvas,
                      frame_counter,
                      drawn_screen,
                      drawn_slide,
                      [this] { return transition_design_width(frame_extent); },
                      navigation,
                      [this](std::optional<FrontendScreen> screen) { return screen_owner(screen); },
                      screen_rooms,
                      settings,
                      layout_editor,
                      text,
                      audio,
                      audio_ready,
                      boot_preload_active,
                      show_notice,
                      last_action,
                      quit_requested,
                      get_underlying(world),
                      live_match,
                      *hud_room,
                      *world_room,
                      *loadout_room,
                      get_underlying(overlays_room),
                      get_underlying(live_room),
                      get_underlying(presentation_room),
                      get_underlying(inventory_room),
                      get_underlying(editor_room),
                      get_underlying(projects_room),
                      get_underlying(steam_room)});
    // Depends on five finished rooms: HUD, world, cue, loadout and input. The live and
    // presentation rooms dereference this one in turn, so it has to stay between the input room
    // and the live room.
    overlays_room = OverlaysRoom::make(OverlaysServices{navigation,
                                                        frontend_clock,
                                                        window,
                                                        text,
                                                        localization,
                                                        fonts,
                                                        key_names,
                                                        audio,
                                                        audio_ready,
                                                        last_error,
                                                        show_notice,
                                                        window_extent,
                                                        prefab_block_counts,
                                                        minimap_texture_key,
                                                        live_match,
                                                        get_underlying(world),
                                                        config.player_name,
                                                        *hud_room,
                                                        *world_room,
                                                        *cue_room,
                                                        *loadout_room,
                                                        *input_room,
                                                        get_underlying(live_room),
                                                        get_underlying(identity_room),
                                                        get_underlying(presentation_room),
                                                        get_underlying(inventory_room),
                                                        get_underlying(editor_room)});
    // Joins the match state to the rooms that show it, and takes the six rooms it dereferences
    // from above. The seven or more rooms it reaches by slot, such as identity, hosting and
    // scores, are made later; nothing in its construction may call through those slots. Localized
    // text is passed as a function, so the words come from the language in force when asked.
    live_room = LiveMatchRoom::make(LiveMatchServices{
        navigation,
        frontend_clock,
        config,
        window,
        settings,
        [this](std::string_view key) { return localized_text(key); },
        say_on_active,
        [this](std::optional<FrontendScreen> screen) { return screen_owner(screen); },
        audio,
        audio_ready,
        match_ui_skin,
        live_match,
        world_renderer,
        map,
        get_underlying(world),
        terrain_effects,
        particles,
        skylight,
        emissive,
        connection_cleanup,
        bootstrap_cleanup,
        *hud_room,
        *world_room,
        *cue_room,
        *loadout_room,
        *input_room,
        *overlays_room,
        get_underlying(identity_room),
        get_underlying(presentation_room),
        get_underlying(hosting_room),
        get_underlying(editor_room),
        get_underlying(steam_room),
        get_underlying(social_room),
        get_underlying(scores_room),
        get_underlying(browser_room)});
    identity_room = IdentityRoom::make(
        IdentityServices{config, navigation, frontend_clock, *input_room,
                         get_underlying(inventory_room), get_underlying(scores_room),
                         get_underlying(social_room), get_underlying(steam_room)},
        IdentityPlaces{config.identity_state_path, config.ca_file, config.executable_dir},
        config.stand_ins ? config.stand_ins->identity_service : nullptr);
    // The presentation room draws the UI list of a frame command by command.
    const auto draw_one = [this](const ui::DrawCommand& command) { return draw_command(command); };
    // Dereferences the live and overlays rooms, so it follows both. The editor and inventory rooms
    // come later and are passed as slots. intermediate_frame_period and present_intermediate go to
    // this room directly, without passing through the implementation's tick.
    presentation_room =
        PresentationRoom::make(PresentationServices{get_underlying(world),
                                                    map,
                                                    live_match,
                                                    world_renderer,
                                                    ui_renderer,
                                                    sprites,
                                                    particles,
                                                    terrain_effects,
                                                    skylight,
                                                    emissive,
                                                    audio,
                                                    audio_ready,
                                                    applied_settings,
                                                    config,
                                                    navigation,
                                                    tick_record,
                                                    window,
                                                    window_extent,
                                                    window_minimized,
                                                    frame_extent,
                                                    minimap_texture_key,
                                                    text,
                                                    localization,
                                                    draw_one,
                                                    last_error,
                                                    *cue_room,
                                                    *hud_room,
                                                    *live_room,
                                                    *overlays_room,
                                                    *world_room,
                                                    get_underlying(editor_room),
                                                    get_underlying(inventory_room)});
    inventory_room = InventoryRoom::make(
        InventoryServices{config, navigation, window, ui_renderer, sprites, canvas, frame_extent,
                          applied_settings, live_match, boot_preload_active, fixture_screen_opened,
                          prefab_block_counts, last_error, *identity_room, *input_room, *live_room,
                          get_underlying(scores_room)},
        config.stand_ins && config.stand_ins->inventory_preview_builder
            ? config.stand_ins->inventory_preview_builder
            : InventoryPreviewBuilder(build_inventory_preview));
    hosting_room = HostingRoom::make(
        HostingServices{config, navigation, say_on_active, match_ui_skin, live_match,
                        local_host_cleanup, *create_match_room, *identity_room, *live_room,
                        *world_room, get_underlying(projects_room), get_underlying(steam_room),
                        get_underlying(social_room)},
        config.stand_ins ? config.stand_ins->relay_lobbies : RelayLobbyService{});
    // The editor and projects rooms need each other, and this one is made first: it holds a slot
    // for the projects room, which then receives the finished editor room. Swapping the two calls
    // means swapping which side holds the slot as well.
    editor_room = EditorRoom::make(EditorServices{navigation,
                                                  frontend_clock,
                                                  config,
                                                  text,
                                                  key_names,
                                                  ui_renderer,
                                                  sprites,
                                                  window_extent,
                                                  model_reduction_factor,
                                                  get_underlying(world),
                                                  live_match,
                                                  show_notice,
                                                  *hud_room,
                                                  *input_room,
                                                  *world_room,
                                                  *overlays_room,
                                                  *live_room,
                                                  *presentation_room,
                                                  *hosting_room,
                                                  get_underlying(projects_room)});
    projects_room = ProjectsRoom::make(
        ProjectsServices{navigation, frontend_clock, config, localization, window, sprites,
                         ui_renderer, world_renderer, live_match, show_notice, *editor_room,
                         *input_room, *live_room, *identity_room, *hosting_room,
                         get_underlying(social_room)},
        config.stand_ins ? config.stand_ins->ugc_publisher : nullptr,
        config.stand_ins ? config.stand_ins->ugc_social_lobby_source : nullptr,
        config.stand_ins ? config.stand_ins->ugc_social_queue : nullptr);
    // The second place is a folder below the retail assets: with the default root
    // "assets/original" it becomes "assets/original/ugc/maps". By this point the eight rooms it
    // uses are finished, so no room slot is needed.
    steam_room = SteamRoom::make(
        SteamServices{navigation, frontend_clock, say_on_active, get_underlying(world), *live_room,
                      *hosting_room, *create_match_room, *identity_room, *input_room, *cue_room,
                      *editor_room, *projects_room},
        SteamPlaces{config.executable_dir, config.retail_asset_root / "ugc" / "maps"});
    // The identity service is asked for through a function because it is created only after this
    // room is made; a pointer taken here would be read too early. The lambda refers to the
    // identity room object itself, so that object must stay in place while the social room can
    // call it.
    social_room = SocialRoom::make(
        SocialServices{
            navigation, frontend_clock, config, live_match, say_on_active, *create_match_room,
            *hosting_room, [&identity = *identity_room] { return identity.service(); }, *input_room,
            *live_room, *projects_room, get_underlying(scores_room), *steam_room, *world_room},
        config.stand_ins ? config.stand_ins->social_transport : nullptr);
    scores_room = ScoresRoom::make(
        ScoresServices{config, navigation, window, text, frontend_clock, last_error, *input_room,
                       *identity_room, *inventory_room, *social_room},
        config.stand_ins && config.stand_ins->leaderboard_fetcher
            ? config.stand_ins->leaderboard_fetcher
            : ScoresRoom::LeaderboardFetcher(ScoresRoom::fetch_leaderboard_page),
        config.stand_ins && config.stand_ins->profile_score_request
            ? config.stand_ins->profile_score_request
            : ScoresRoom::ProfileScoreRequest(ScoresRoom::run_profile_query));
    // The last place is the folder holding the settings file. A path such as "data/settings.toml"
    // gives "data", while the bare default "settings.toml" gives an empty path, which as a
    // relative path means the current folder.
    browser_room = BrowserRoom::make(
        BrowserServices{navigation, window, text, frontend_clock, live_match, *input_room,
                        *live_room, *steam_room, *social_room},
        BrowserPlaces{config.server_list_url, config.ca_file, config.lan_discovery_ports,
                      config.lan_discovery_broadcast, config.settings_file.parent_path()},
        config.stand_ins && config.stand_ins->browser_refresh
            ? config.stand_ins->browser_refresh
            : BrowserRefreshStarter(BrowserRoom::start_browser_refresh_thread));
    // Made after the browser, presentation, inventory and loadout rooms, which it dereferences. It
    // receives both the settings and applied_settings; other rooms read applied_settings, while
    // texture_quality_tier below reads the committed ones.
    settings_room = SettingsRoom::make(
        SettingsServices{config, window, navigation, settings, applied_settings, localization,
                         catalogue_generation_seen, text, ui_renderer, audio, audio_ready,
                         get_underlying(world), tick_record, show_notice, *hud_room,
                         *inventory_room, *loadout_room, *browser_room, *presentation_room},
        settings::TomlSettingsStore(this->config.settings_file));
    debug_lab_room =
        DebugLabRoom::make(DebugLabServices{navigation, *input_room, boot_preload_active});
    menu_room = MenuRoom::make(MenuServices{navigation, config, *input_room, *browser_room,
                                            *settings_room, *projects_room});
    // Plain pointers to the rooms that own screens; ownership stays with the room members.
    // Replacing a room after this point would leave a stale pointer here and in the owner table. A
    // new room with screens must be added to this list, or its screens will have no owner.
    screen_rooms = {browser_room.get(),      scores_room.get(),    settings_room.get(),
                    social_room.get(),       debug_lab_room.get(), projects_room.get(),
                    create_match_room.get(), identity_room.get(),  overlays_room.get(),
                    live_room.get(),         menu_room.get()};
    // Screens are numbered from 1 and slots from 0, so the screen with value 1 goes to slot 0 and
    // the one with value 5 to slot 4. The at call throws for a value outside the table. If two
    // rooms claim one screen, the later in the list wins without notice.
    for (ScreenRoom* room : screen_rooms)
        for (const FrontendScreen screen : room->owned_screens())
            screen_owners.at(static_cast<std::size_t>(screen) - 1) = room;
    // These calls wait until the rooms exist, since the work they start may reach other rooms
    // through slots that were empty earlier. Keep the identity service ahead of the social client,
    // which obtains that service through the function given to the social room.
    identity_room->create_identity_service();
    identity_room->create_steam_client();
    social_room->initialize_social_client();
    scores_room->set_score_account_id(config.player_id);
    // Terrain effects keep the address of the particles member, so both have to live in this
    // object and the particles must not be replaced by a separate instance while effects are
    // produced.
    terrain_effects.set_particle_sink(&particles);
}

// stop() ran in the module's destructor; what is left goes in reverse order.
NativeFrontendModule::Impl::~Impl() = default;

// Finds the room that owns a screen, treating no screen as the main menu. The result can be null,
// so callers have to test it.
const ScreenRoom* NativeFrontendModule::Impl::screen_owner(
    std::optional<FrontendScreen> screen) const {
    // A value of 0 would wrap to the largest size_t here, which the bounds test on the next line
    // turns into null rather than a read outside the table.
    const auto index = static_cast<std::size_t>(screen.value_or(FrontendScreen::MainMenu)) - 1;
    return index < screen_owners.size() ? screen_owners[index] : nullptr;
}

// std::as_const selects the const overload; without it this function would call itself without
// end. Casting the const away is allowed because the rooms are held as non-const objects in the
// first place.
ScreenRoom* NativeFrontendModule::Impl::screen_owner(std::optional<FrontendScreen> screen) {
    // The same room as the drawing reaches, to change.
    return const_cast<ScreenRoom*>(std::as_const(*this).screen_owner(screen));
}

std::string NativeFrontendModule::Impl::localized_text(std::string_view key) const {
    return text.localized(key);
}

void NativeFrontendModule::Impl::release_text_textures() {
    text.release_text_textures();
}

// Maps the committed quality to the renderer's tier. Anything other than low or high, including a
// level added later, falls to medium, so a new level needs its own case here.
render::TextureQualityTier NativeFrontendModule::Impl::texture_quality_tier() const {
    switch (settings.committed().graphics.texture_quality) {
        case settings::QualityLevel::low:
            return render::TextureQualityTier::low;
        case settings::QualityLevel::high:
            return render::TextureQualityTier::high;
        default:
            return render::TextureQualityTier::medium;
    }
}

NativeFrontendModule::NativeFrontendModule(platform::WindowPort& window,
                                           NativeFrontendConfig config)
    : impl(std::make_unique<Impl>(window, std::move(config))) {}

// Stops the frontend while its rooms are still whole, before the unique_ptr destroys them. Since
// the application may already have stopped it, and a module may be destroyed without being
// started, Impl::stop has to tolerate both.
NativeFrontendModule::~NativeFrontendModule() {
    stop();
}

std::string_view NativeFrontendModule::name() const {
    return "native-frontend";
}

bool NativeFrontendModule::start() {
    return impl->start();
}

std::int32_t NativeFrontendModule::tick(const core::TickContext& context) {
    return impl->tick(context);
}

void NativeFrontendModule::stop() {
    if (impl) impl->stop();
}

// Before a successful start this answers 0 without asking the presentation room, so the caller
// gets a defined period whatever state the module is in.
std::int64_t NativeFrontendModule::intermediate_frame_period() const {
    if (!impl || !impl->started) return 0;
    return impl->presentation_room->intermediate_frame_period();
}

std::int32_t NativeFrontendModule::present_intermediate(double factor) {
    return impl ? impl->presentation_room->present_intermediate(factor) : 0;
}

void NativeFrontendModule::idle(std::chrono::steady_clock::time_point deadline) {
    if (impl) impl->idle(deadline);
}

bool NativeFrontendModule::is_started() const {
    return impl && impl->started;
}

// Reads the same member that the overlays, presentation, inventory and scores rooms are given for
// their errors. Ask again after a later call rather than keeping the view, since the text behind
// it can change.
std::string_view NativeFrontendModule::last_error() const {
    return impl->last_error;
}

std::optional<MainMenuAction> NativeFrontendModule::last_action() const {
    return impl->last_action;
}

// Refers to the member the rooms were given, not to a copy, so it shows the configuration as it
// now stands and must not be used after the module is destroyed.
const NativeFrontendConfig& NativeFrontendModule::config() const {
    return impl->config;
}

}  // namespace quarrion::frontend
