// The client world's life in the frontend: the tutorial map's load behind the
// loading screen, the enter step that builds the world session, the teardown
// before any new world, and the keys that reach the world.
#include <cmath>
#include <exception>
#include <system_error>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/world/world_room_impl.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/protocol168/packets/roster.h"
#include "render/world/world_renderer.h"
#include "settings/retail_key_names.h"
#include "world/gameplay/class_catalog.h"
#include "world/lighting/emissive_set.h"
#include "world/lighting/map_catalog.h"
#include "world/lighting/map_spawn.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_lessons.h"
#include "world/session/tutorial_world_bootstrap.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view tutorial_map_title = "Training";
constexpr std::string_view tutorial_mode_key = "TUTORIAL_MODE_TITLE";
// Joined first to the asset root and then to its parent folder when the configured training map is
// no regular file.
constexpr std::string_view tutorial_map_file = "maps/Training.vxl";
constexpr std::string_view maps_closing_message =
    "Previous maps are still closing. Go back and try again shortly.";
constexpr std::string_view load_failed = "LOAD_FAILED";
constexpr std::string_view player_state_missing = "PLAYER_STATE_MISSING";
constexpr std::string_view local_create_player_missing =
    "server map completed without the local CreatePlayer";
// Bounds the mesh uploads of one pump so that a large map does not stall a tick. A map of 100
// chunks needs at least five pumps, four of 24 and one of 4.
constexpr std::uint64_t chunk_uploads_per_tick = 24;
// Set before the skydome is tried, so this colour stays in force when the skydome fails to load.
constexpr std::array<std::uint8_t, 3> tutorial_fog{111, 215, 223};
// The sea-floor blue that stands in for an empty ground colour table.
constexpr world::VxlColor default_ground_color{18, 67, 94, 255};
// The offline start position unless the configuration names a map, a column or an exact position;
// a live match overwrites it from the roster entry.
constexpr world::Vec3 tutorial_spawn{140.5, 76.5, 230.75};
// Used when a map is requested by name without a column of its own. Both numbers are rounded to
// whole columns before the ground search.
constexpr std::pair<double, double> default_spawn_column{237.0, 256.0};
constexpr double tutorial_help_delay = 0.35;

// Uses the overload that reports through an error code, so a missing or unreadable path gives
// false where the other overload would throw.
bool regular_file(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

render::RetailTerrainLighting tutorial_lighting() {
    render::RetailTerrainLighting lighting;
    lighting.light0_color = {1.0f, 1.0f, 1.0f};
    lighting.light0_direction = {0.0f, 0.707f, -0.707f};
    lighting.light1_color = {0.25f, 0.25f, 0.25f};
    lighting.light1_direction = {0.0f, 0.707f, 0.707f};
    lighting.ambient_color = {0.2f, 0.22f, 0.25f};
    lighting.ambient_w = 0.203125f;
    return lighting;
}

// Offline counterpart of the flight values that a live match takes from its initial info.
world::FlightProfile tutorial_flight_profile() {
    world::FlightProfile profile;
    profile.lead_value = 0.0;
    profile.resource_rates_1 = {30.0, 9.0, 7.5};
    profile.middle_value_1 = 0.0;
    profile.middle_value_2 = 0.0;
    profile.resource_rates_2 = {20.0, 20.0, 20.0};
    profile.tail_value = 100.0;
    profile.refill_bit_0 = true;
    profile.refill_amount = 1.0;
    profile.refill_bit_1 = true;
    profile.mover_tuning = {0.25f, 0.15625f};
    profile.refill_bit_2 = true;
    return profile;
}

assets::PreloadSnapshot map_snapshot(assets::PreloadBatchState state, double progress) {
    assets::PreloadSnapshot snapshot;
    snapshot.state = state;
    snapshot.progress = progress;
    return snapshot;
}

// The value is cast to a different enum for each table, so it has meaning only beside its own
// table: 6 is sprint for prefab placement but sneak for movement. Renumbering one of those enums
// means changing the matching table here.
struct KeyPair {
    settings::ControlAction action;
    std::uint8_t value;
};

using settings::ControlAction;

// Cast to UgcPrefabControlInput. The search stops at the first match, so when two actions share a
// key the earlier row takes it.
constexpr KeyPair ugc_movement_bindings[] = {
    {ControlAction::forward, 0},       {ControlAction::backward, 1},
    {ControlAction::left, 2},          {ControlAction::right, 3},
    {ControlAction::jump, 4},          {ControlAction::crouch, 5},
    {ControlAction::sprint, 6},        {ControlAction::palette_left, 7},
    {ControlAction::palette_right, 8}, {ControlAction::palette_up, 9},
    {ControlAction::palette_down, 10},
};

// Cast to FlyCameraKey. Unlike the prefab table, every matching row is applied, so one key may
// drive two directions.
constexpr KeyPair fly_bindings[] = {
    {ControlAction::forward, 0}, {ControlAction::backward, 1}, {ControlAction::left, 2},
    {ControlAction::right, 3},   {ControlAction::jump, 4},     {ControlAction::crouch, 5},
};

// Cast to TutorialAction and compared with the exact bound key, not through the looser match that
// the other tables use.
constexpr KeyPair movement_bindings[] = {
    {ControlAction::forward, 0}, {ControlAction::backward, 1}, {ControlAction::left, 2},
    {ControlAction::right, 3},   {ControlAction::jump, 4},     {ControlAction::crouch, 5},
    {ControlAction::sneak, 6},   {ControlAction::sprint, 7},   {ControlAction::hover, 8},
};

struct PaletteStep {
    ControlAction action;
    int dx;
    int dy;
};

// Rows count downwards in the palette, so up is a step of -1 in y and down a step of +1.
constexpr PaletteStep palette_steps[] = {
    {ControlAction::palette_left, -1, 0},
    {ControlAction::palette_right, 1, 0},
    {ControlAction::palette_up, 0, -1},
    {ControlAction::palette_down, 0, 1},
};

}  // namespace

// Picks the map in rising order of priority: the configured training map, the retail fallbacks if
// that is no file, then a map requested by name if it exists. The returned path may still name no
// file when none of them is found. As a side effect it sets map_name, which the skydome, ambience
// and emissive lookups use later.
fs::path WorldRoomImpl::tutorial_map_path() {
    fs::path path = resolved_training_map(shell.config);
    if (!regular_file(path)) {
        const fs::path candidates[] = {
            shell.config.retail_asset_root / tutorial_map_file,
            shell.config.retail_asset_root.parent_path() / tutorial_map_file};
        // The first existing candidate wins, so the asset root goes before its parent folder.
        for (const fs::path& candidate : candidates) {
            if (!regular_file(candidate)) continue;
            path = candidate;
            break;
        }
    }
    // A request that cannot be found is only logged, and the map chosen above stays in use.
    if (shell.config.tutorial_map_name) {
        const fs::path requested =
            shell.config.retail_asset_root / "maps" / (*shell.config.tutorial_map_name + ".vxl");
        if (regular_file(requested))
            path = requested;
        else
            core::diagnostic("world", "requested tutorial map not found: " + requested.string());
    }
    // Taken from the path finally chosen, so a fallback also gets its right name:
    // maps/Training.vxl gives Training.
    map_name = path.stem().string();
    return path;
}

// Prepares the renderer and the loading screen, then hands a new bootstrap to the room;
// pump_tutorial_loading carries the load on from there. The teardown must come before the skydome
// and skin are chosen, because it puts both back to their defaults.
void WorldRoomImpl::begin_tutorial() {
    const fs::path path = tutorial_map_path();
    teardown_tutorial(false, false);

    if (shell.world_renderer.is_initialized()) {
        if (shell.config.tutorial_skydome) {
            skydome_name = *shell.config.tutorial_skydome;
        } else {
            // The confidence is required by the call but not used here; whatever skydome is
            // resolved gets tried.
            world::SkydomeConfidence confidence{};
            skydome_name =
                world::resolve_map_skydome(shell.config.retail_asset_root, map_name, confidence);
        }
        shell.world_renderer.set_retail_lighting(tutorial_lighting());
        shell.world_renderer.set_fog_color(tutorial_fog);
        // On success the fog takes the colour of the new atmosphere, which can only be read after
        // the skydome has been set.
        if (shell.world_renderer.set_skydome(skydome_name))
            shell.world_renderer.set_fog_color(shell.world_renderer.atmosphere().fog_color);
        else
            core::diagnostic("world", "tutorial skydome failed: " +
                                          std::string(shell.world_renderer.last_error()));
    }

    // Must follow the teardown, which sets the skin to default, and precede the loading screen
    // calls that are given the skin.
    shell.ui_skin = supported_ui_skin("classic");
    shell.live_room->begin_loading_screen(std::string(tutorial_map_title),
                                          std::string(tutorial_mode_key), false, shell.ui_skin);
    shell.live_room->show_loading_initial_info(std::string(tutorial_map_title),
                                               std::string(tutorial_mode_key), false, shell.ui_skin,
                                               false, false);
    shell.live_room->show_receiving_map();
    // The screen is up before the steps that can fail, so their messages reach a player who is
    // already looking at the loading screen.
    shell.navigation.push(FrontendScreen::GameLoading);

    retire_world_bootstrap();
    // The cleanup place is reserved before the bootstrap is built and travels with it into
    // adoption. With no place free, no load starts and the player is asked to try again.
    core::DeferredCleanupQueue::Reservation reservation = shell.bootstrap_cleanup.try_reserve();
    if (!reservation) {
        shell.live_room->fail_match_entry(std::string(maps_closing_message));
        return;
    }

    // Building the bootstrap may throw. The handler retires whatever was adopted by then and turns
    // the exception into a message on the loading screen.
    try {
        auto bootstrap = std::make_unique<world::TutorialWorldBootstrap>(path, 0);
        bootstrap->base_color = default_ground_color;
        // A shader quality in the configuration wins over the player's saved setting, and only the
        // compatibility quality selects the legacy lighting.
        const settings::ShaderQuality quality =
            shell.config.shader_quality.value_or(shell.applied_settings.graphics.shader_quality);
        bootstrap->legacy_lighting = quality == settings::ShaderQuality::compatibility;
        adopt_world_bootstrap(std::move(bootstrap), std::move(reservation));
    } catch (const std::exception& error) {
        retire_world_bootstrap();
        shell.live_room->fail_match_entry(std::string("Could not prepare the map: ") +
                                          error.what());
    }
}

// Runs one step of the load: reports a failure, uploads a batch of meshes, moves the progress bar
// and, once the bootstrap is ready and its chunks are uploaded, passes the results to the shell
// and offers START. It does nothing without a bootstrap.
void WorldRoomImpl::pump_tutorial_loading() {
    // A live match's map is built by the same bootstrap and taken by the live
    // room's own pump: taking its meshes here too would, on a machine whose
    // meshing is slower than the ticks, take all of them and finish the map
    // as the tutorial's, which leaves the live match on its loading screen.
    if (!world_bootstrap || shell.live_room->live_match_running()) return;
    // One snapshot serves the whole step, so the phase, fraction and chunk total used below belong
    // to the same moment.
    const world::BootstrapProgress progress = world_bootstrap->progress();
    if (progress.phase == world::bootstrap_phase::failed) {
        // The loading screen says the map failed; the log keeps why.
        shell.live_room->fail_match_loading(std::string(load_failed));
        core::diagnostic("world", "the tutorial map could not be loaded: " + progress.error);
        retire_world_bootstrap();
        return;
    }

    if (shell.world_renderer.is_initialized()) {
        for (const world::ChunkMesh& mesh :
             world_bootstrap->take_ready_meshes(chunk_uploads_per_tick))
            if (shell.world_renderer.upload_chunk(mesh)) ++uploaded_chunk_count;
    }
    expected_chunk_count = progress.total_chunks;
    // The bar shows the smaller of the build's fraction and an upload share that starts at a
    // quarter. With 48 of 96 chunks uploaded the cap is 0.25 + 0.75 * 0.5 = 0.625, so a build at
    // 0.9 shows 0.625 while one at 0.4 shows 0.4.
    double shown = progress.fraction;
    if (expected_chunk_count != 0)
        shown = std::min(shown, 0.25 + 0.75 * static_cast<double>(uploaded_chunk_count) /
                                           static_cast<double>(expected_chunk_count));
    // A total of zero means the count is not known yet, so it is treated as still uploading and
    // not as finished.
    const bool uploading = expected_chunk_count == 0 || uploaded_chunk_count < expected_chunk_count;
    if (shell.live_room->has_connection())
        shell.live_room->show_world_build_progress(shown);
    else
        shell.live_room->show_map_progress(shown);

    if (progress.phase != world::bootstrap_phase::ready || uploading) return;

    // The map and the derived data are taken out before the bootstrap is retired; the shared
    // handle keeps the map alive past that point.
    std::shared_ptr<world::VxlMap> loaded = world_bootstrap->map();
    std::optional<world::BootstrapDerivedWorld> derived = world_bootstrap->take_derived_world();
    retire_world_bootstrap();
    if (!loaded || !derived) {
        shell.live_room->fail_match_loading(std::string(load_failed));
        return;
    }

    shell.skylight = std::move(derived->skylight);
    shell.emissive = std::move(derived->emissive);
    // The image is stored with the revision of the map it was drawn from. It needs the map by
    // reference, so this comes before the handle is moved into the shell.
    adopt_minimap_image(std::move(derived->minimap_rgba), derived->map_revision, *loaded);

    // These calls read the skylight and emissive data from the shell, so they follow the two moves
    // above. The skylight is marked as uploaded only when a renderer has really received it.
    if (shell.world_renderer.is_initialized()) {
        shell.world_renderer.set_emissive_cast_gain(
            world::emissive_palette_for(map_name).cast_gain);
        shell.world_renderer.set_emissive_volume(shell.emissive.cells(), 128, 128, 60);
        shell.world_renderer.set_skylight_horizon(shell.skylight.horizons(), 512);
        shell.world_renderer.set_retail_sea_color(
            render::retail_sea_color_for(*loaded, default_ground_color));
        shell.skylight.mark_uploaded();
    }
    load_tool_meshes();
    // A failed preload is only logged. The name is worked out from the same map and skydome as
    // when the ambience is played on entry.
    if (shell.audio_ready && shell.audio &&
        !shell.audio->preload_named_ambience(world::default_map_ambient(map_name, skydome_name)))
        core::diagnostic("audio", shell.audio->last_error());
    // Handed over last, since a map in the shell is what lets start_tutorial_pressed go past its
    // first check.
    shell.map = std::move(loaded);
    finish_tutorial_map_loading();
}

void WorldRoomImpl::finish_tutorial_map_loading() {
    // Nothing is re-meshed behind the tutorial's load, so the map is ready at
    // once and the loading screen offers START.
    shell.live_room->show_map_ready(map_snapshot(assets::PreloadBatchState::Complete, 1.0));
}

// Returns true when the choice has been taken over by a menu or by an automatic submission, and
// the caller must then not enter the world yet. Returns false when there is nothing to choose: no
// live match, no local player id, the first player already sent, or another screen than the
// loading screen in front.
bool WorldRoomImpl::choose_live_team_and_class() {
    const std::optional<std::uint8_t> local = shell.live_room->local_player_id();
    if (!shell.live_room->live_match_running() || !local ||
        shell.live_room->initial_player_sent() ||
        shell.navigation.active() != FrontendScreen::GameLoading)
        return false;
    shell.live_room->send_client_in_menu(true);
    // The stored team counts only once it has been chosen; until then the optional stays empty.
    const OverlaysRoom::SelectionFlowFlags& flow = shell.overlays_room->selection_flow_state();
    const std::optional<std::uint8_t> team =
        flow.join_team_chosen ? std::optional<std::uint8_t>(flow.join_team) : std::nullopt;
    // An empty optional equals neither id, so an unchosen team is handled like a non-playing one.
    // When this is true the team surely holds a value, which the dereferences further down rely
    // on.
    const bool playing_team = team == first_team_id || team == second_team_id;
    // With header_flag_1 set, the music waits until a playing team is known; without it, the music
    // starts in either case.
    if (!shell.live_match.live_initial_info.header_flag_1 || playing_team)
        shell.cue_room->start_secondary_selection_music();
    shell.overlays_room->clear_class_selection_entry_flags();
    if (!playing_team) {
        shell.overlays_room->configure_change_team_menu(true);
        shell.navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Forward);
        return true;
    }
    shell.overlays_room->begin_joining_selection();
    // The map editor's world starts on its loadout in place of the class cards.
    if (shell.live_match.ugc_role != 0 && shell.loadout_room->configure_ugc_loadout(*team, false)) {
        shell.overlays_room->show_ugc_loadout_in_place();
        shell.navigation.replace(FrontendScreen::ClassSelection, NavigationDirection::Forward);
        return true;
    }
    const std::vector<std::uint8_t> classes = shell.overlays_room->available_team_classes(*team);
    // The class cards need an unlocked team, a real choice and a list that is not empty, because
    // its first entry becomes the preselected class.
    if (!shell.overlays_room->team_class_locked(*team) &&
        shell.overlays_room->class_selection_has_choices(*team) && !classes.empty()) {
        shell.overlays_room->configure_class_selection(classes, *team, classes.front(),
                                                       shell.overlays_room->class_selection_rules(),
                                                       false, false);
        shell.navigation.replace(FrontendScreen::ClassSelection, NavigationDirection::Forward);
        return true;
    }
    // With nothing to pick, the automatic class is submitted without a screen. The result is still
    // true, as entry then waits for the server's answer.
    shell.overlays_room->submit_loadout_selection(
        world::automatic_class_selection(shell.overlays_room->automatic_team_class(*team),
                                         shell.overlays_room->class_selection_rules()),
        *team);
    return true;
}

// Enters the loaded map, either from START or through enter_if_pending. The session is first
// filled with offline values, which a live match replaces from the local roster entry, then the
// old world is exchanged for the new one and the HUD, sound and screens follow.
void WorldRoomImpl::start_tutorial_pressed() {
    const PerformanceScope scope("enter_world", 2000);
    // Cleared before the early returns, so one pending request leads to a single attempt.
    pending_enter = false;
    if (!shell.map) return;
    {
        const PerformanceScope confirm("enter_confirm", 1000);
        if (shell.audio_ready && shell.audio) {
            shell.audio->stop_menu_music();
            shell.audio->play_menu_confirm();
        }
    }
    // A live match asks for the team and class first; the world is entered
    // when the server's CreatePlayer for the local player answers.
    if (shell.live_room->live_match_running() && shell.live_room->view().awaiting_spawn) return;
    if (choose_live_team_and_class()) return;

    const bool live = shell.live_room->live_match_running();
    LiveMatchState& match = shell.live_match;
    world::TutorialSessionConfig session;
    session.block_wallet_multiplier = 1.0;
    session.look_sensitivity = shell.applied_settings.controls.mouse_sensitivity;
    session.invert_look = shell.applied_settings.main.invert_mouse;
    session.tick_step = 1.0 / 60.0;
    session.movement_factor = live ? match.state_info.gravity : 1.0;
    session.network_authoritative = false;
    session.spawn_position = tutorial_spawn;
    session.spawn_look_direction = {-1.0, 0.0, 0.0};
    session.spawn_velocity = {};
    session.initial_crouched = 0;
    session.initial_in_water = 0;
    session.class_id = 1;
    session.movement_speed_scale = 1.0;
    session.movement_flag = live ? match.live_initial_info.rules_flag_3 : true;
    session.initial_tool.reset();
    session.flight_profile = live ? match.live_initial_info.flight : tutorial_flight_profile();

    // The ordinary tutorial skips the ground search and keeps its fixed spawn. Columns are rounded
    // to the nearest whole number, halves away from zero, so 236.5 becomes 237. If no ground is
    // found the fixed spawn stays.
    if (!live && (shell.config.tutorial_map_name || shell.config.tutorial_spawn_column)) {
        const auto column = shell.config.tutorial_spawn_column.value_or(default_spawn_column);
        const world::MapSpawn spawn = world::resolve_map_spawn(
            *shell.map, static_cast<std::uint32_t>(std::lround(column.first)),
            static_cast<std::uint32_t>(std::lround(column.second)));
        if (spawn.found)
            session.spawn_position = spawn.position;
        else
            core::diagnostic("world", "no standable ground near the requested column");
    }
    // An exact position wins over the column search, and must be settled before the look direction
    // is worked out from it.
    if (const auto& fixed = shell.config.tutorial_spawn_position)
        session.spawn_position = {fixed->x, fixed->y, fixed->z};
    // Turns the target into a unit vector: an offset of (3, 0, 4) has length 5 and gives (0.6, 0,
    // 0.8). A target practically at the spawn is ignored, which avoids dividing by zero and keeps
    // the default direction.
    if (const auto& target = shell.config.tutorial_look_at) {
        const world::Vec3 d{target->x - session.spawn_position.x,
                            target->y - session.spawn_position.y,
                            target->z - session.spawn_position.z};
        const double distance = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (distance > 0.000001)
            session.spawn_look_direction = {d.x / distance, d.y / distance, d.z / distance};
    }

    // The live column: the local player's roster entry, which the packet pump
    // has checked, decides where and as what the player enters.
    const std::optional<std::uint8_t> local =
        live ? shell.live_room->local_player_id() : std::nullopt;
    // Stays null offline; the later steps test it to tell a roster spawn from a tutorial start.
    const network::RemotePlayerReplica* entry = nullptr;
    if (local) {
        entry = match.roster.player(*local);
        // Gives up before the current world is touched, so a missing entry leaves no half-built
        // session behind.
        if (!entry) {
            shell.live_room->fail_match_loading(std::string(player_state_missing));
            core::diagnostic("world", local_create_player_missing);
            return;
        }
        session.block_wallet_multiplier = match.live_initial_info.rules_scale;
        session.network_authoritative = true;
        session.spawn_position = entry->position;
        session.spawn_look_direction = entry->orientation;
        session.spawn_velocity = entry->velocity;
        // Only bit 0x20 is tested: flags of 0x21 give 1 and flags of 0x10 give 0.
        session.initial_crouched = (entry->movement_flags & 0x20) != 0 ? 1 : 0;
        // The comparison is strict, so a player at exactly 237.0 starts out of the water.
        session.initial_in_water = entry->position.z > 237.0 ? 1 : 0;
        session.class_id = entry->class_id;
        session.tool_ids = entry->loadout;
        session.prefab_names = entry->prefabs;
        session.ugc_items = entry->items;
        session.movement_speed_scale =
            network::protocol168_movement_scale(match.live_initial_info, session.class_id);
        // Reads the class and tools copied just above. A class missing from the catalogue leaves
        // the initial tool unset.
        if (const world::ClassDefinition* definition =
                world::find_class_definition(session.class_id))
            session.initial_tool = world::preferred_spawn_tool(*definition, session.tool_ids);
    }

    {
        const PerformanceScope enter("enter_session", 1000);
        // The renderer drops its light source pointer while the old world still exists. The old
        // world is then destroyed before the new one is built, so the two never overlap.
        shell.world_renderer.set_model_light_sources(nullptr);
        shell.world = nullptr;
        // The live match's readers keep the map handle; the tutorial's world
        // owns its map alone.
        shell.world = std::make_unique<world::TutorialWorldSession>(
            live ? shell.map : std::move(shell.map), std::move(session));
    }
    // The server's fuel and movement state are applied only with a loop count of zero or more, as
    // both calls need the loop they belong to.
    if (entry && entry->applied_loop_count >= 0) {
        shell.world->apply_server_jetpack_fuel(entry->jetpack_fuel, entry->applied_loop_count);
        shell.world->apply_server_movement_state(entry->action_flags, entry->state_flags,
                                                 entry->pickup, entry->applied_loop_count);
    }
    // After this the tutorial's map is reachable only through its world, and a second START finds
    // no map and returns early.
    if (!live) shell.map.reset();
    {
        const PerformanceScope minimap("enter_minimap", 1000);
        if (!shell.presentation_room->sync_minimap_texture()) drop_minimap_image();
    }
    shell.input_room->refresh_pause_menu();
    {
        const PerformanceScope tools("enter_tools", 1000);
        load_tool_meshes();
    }
    if (!live)
        if (RoomResult arms = load_tutorial_class_arms(shell.world->debug_class_id());
            !arms.error.empty())
            core::diagnostic("world", "tutorial arm model failed: " + arms.error);
    {
        const PerformanceScope clear("enter_viewmodel_clear", 1000);
        shell.world_renderer.clear_view_model();
    }
    shell.hud_room->reset();

    if (entry) {
        // The live driver's side of the spawn: the join's request is answered
        // and the client's tool memory starts afresh.
        shell.live_room->mark_initial_player_answered();
        match.world_map_waiting = false;
        match.pending_tool_change.reset();
        match.last_sent_tool.reset();
        // A player who enters dead keeps the death camera.
        if (!entry->dead) shell.presentation_room->end_death_camera_life();
        // A player whose first spawn is on the spectator team watches from
        // the start, as one who turns spectator later does.
        if (entry->team == spectator_team_id && match.live_initial_info.header_flag_9)
            shell.presentation_room->end_local_death(entry->team, entry->dead);
        {
            const PerformanceScope scope("enter_arms", 1000);
            RoomResult arms = load_tutorial_class_arms(entry->class_id);
            if (!arms.error.empty()) core::diagnostic("world", arms.error);
        }
        if (shell.audio_ready && shell.audio) {
            const PerformanceScope sounds("enter_audio", 1000);
            shell.audio->stop_menu_music();
            if (!shell.audio->play_named_ambience(
                    world::default_map_ambient(map_name, skydome_name), 1.0f, 0.0f))
                core::diagnostic("audio", shell.audio->last_error());
        }
    } else if (!live) {
        const auto keys = world::TutorialLessons::message_keys(world::TutorialLessonStage{0});
        shell.overlays_room->show_retail_help(keys, tutorial_help_delay);
        if (shell.audio_ready && shell.audio) {
            if (!shell.audio->play_tutorial_music() ||
                !shell.audio->play_named_ambience(
                    world::default_map_ambient(map_name, skydome_name), 1.0f, 0.0f))
                core::diagnostic("audio", shell.audio->last_error());
        }
    }
    const PerformanceScope navigate("enter_navigation", 1000);
    // Only the screens that lead into a match are replaced by the HUD; if something else is in
    // front, it stays there.
    const std::optional<FrontendScreen> active = shell.navigation.active();
    if (active == FrontendScreen::GameLoading || active == FrontendScreen::ChangeTeam ||
        active == FrontendScreen::ClassSelection)
        shell.navigation.replace(FrontendScreen::GameHud, NavigationDirection::Forward);
}

// Ends the match before its world: first the pending entry and connection request, then the match
// and its records, then the look and editor state, and the world last. The two keep flags matter
// only to end_live_match.
void WorldRoomImpl::teardown_tutorial(bool keep_steam_tunnel, bool keep_connection) {
    pending_enter = false;
    shell.live_room->drop_connect_request();
    shell.live_room->end_live_match(keep_steam_tunnel, keep_connection);
    // The match's records go with its world, even when the connection stays
    // for the next map.
    shell.live_room->forget_match_records();
    shell.ui_skin = "default";
    skydome_name = "Classic_B.txt";
    shell.editor_room->forget_edited_world();
    teardown_world();
}

// Offers a key to its possible users in order of priority: map, prefab carving, prefab placement,
// death camera, movement, palette. A return means the key is consumed. Keys are ignored while
// there is no world.
void WorldRoomImpl::route_tutorial_key(std::uint32_t key, bool pressed) {
    if (!shell.world) return;
    const settings::ControlsSettings& controls = shell.applied_settings.controls;
    const auto matches = [&](ControlAction action) {
        return settings::retail_key_matches(controls, action, key);
    };

    // Press and release are both passed on, so the map follows the held key. There is no return,
    // so the same key can still serve another action.
    if (matches(ControlAction::show_map)) shell.hud_room->show_full_map(pressed);

    if (shell.editor_room->ugc_prefab_selected() && matches(ControlAction::carve_prefab)) {
        shell.editor_room->set_ugc_prefab_input(world::UgcPrefabControlInput::carve, pressed);
        return;
    }

    // During placement only the listed keys and the cancel key are taken; others go on to the
    // handlers below.
    if (shell.editor_room->ugc_prefab_control_active()) {
        for (const KeyPair& pair : ugc_movement_bindings) {
            if (!matches(pair.action)) continue;
            shell.editor_room->set_ugc_prefab_input(
                static_cast<world::UgcPrefabControlInput>(pair.value), pressed);
            return;
        }
        // The release is consumed too, although only the press cancels, so that it does not reach
        // the movement keys.
        if (matches(ControlAction::cancel_prefab_placement)) {
            if (pressed) {
                shell.editor_room->cancel_ugc_prefab_placement();
            }
            return;
        }
    }

    // While the death camera runs it swallows the remaining keys, whether or not they steer it, so
    // they cannot move the player.
    if (shell.presentation_room->death_camera_active()) {
        for (const KeyPair& pair : fly_bindings)
            if (matches(pair.action))
                shell.presentation_room->set_death_camera_fly_key(
                    static_cast<FlyCameraKey>(pair.value), pressed);
        return;
    }

    // Movement compares the binding's exact key: right shift does not hold a
    // sprint bound to left shift.
    for (const KeyPair& pair : movement_bindings) {
        const settings::InputBinding binding = controls.binding(pair.action);
        if (binding.kind == settings::InputBindingKind::keyboard && binding.code == key)
            shell.world->set_action_held(static_cast<world::TutorialAction>(pair.value), pressed);
    }

    // Movement needs releases to let go of an action, but the palette moves one step per press, so
    // releases end here.
    if (!pressed) return;
    for (const PaletteStep& step : palette_steps) {
        if (!matches(step.action)) continue;
        shell.editor_room->move_block_palette_selection(step.dx, step.dy);
        return;
    }
}

// Only records the wish to enter. The entry itself happens in enter_if_pending, which should run
// once the map is in: without a map the attempt clears the flag and enters nothing.
void WorldRoomImpl::enter_when_map_loaded() {
    pending_enter = true;
}

void WorldRoomImpl::enter_if_pending() {
    if (pending_enter && !shell.world) start_tutorial_pressed();
}

// A second call replaces the delay still running.
void WorldRoomImpl::schedule_tutorial_end(double delay_s) {
    tutorial_end_pending = true;
    tutorial_end_timer = delay_s;
}

// Counts the delay down by the given period and reports true once. A delay of 0.5 with periods of
// 0.2 leaves 0.3, then 0.1, then falls below zero, so the third call is true and later ones are
// false until the end is scheduled again.
bool WorldRoomImpl::tutorial_end_due(double period) {
    if (!tutorial_end_pending) return false;
    tutorial_end_timer -= period;
    if (tutorial_end_timer <= 0.0) {
        tutorial_end_pending = false;
        return true;
    }
    return false;
}

// Keeps the highest count seen and reports only a rise. Counts of 2, 2 and 5 give true, false and
// true, so a jump of three targets is reported once.
bool WorldRoomImpl::note_destroyed_targets(std::uint32_t destroyed) {
    if (destroyed <= destroyed_targets_shown) return false;
    destroyed_targets_shown = destroyed;
    return true;
}

}  // namespace quarrion::frontend
