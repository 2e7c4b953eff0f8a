#pragma once
// The client world's life in the frontend, one world at a time (tutorial or
// live): the map's load behind the loading screen (the world bootstrap and
// its clean-up reservation), the enter step that builds the session, the
// team and class choice before a live world is entered, the teardown before
// any new world, the keys that reach the world, the loading of the
// tutorial's tool and arm meshes (the presentation keeps them), the HUD
// screen's 2D layer above the world view, the minimap's overview image and
// the tutorial's end.
//
// The room's state is its own: the other rooms, the shell's routing and the
// tests change it through the named functions below and read it through
// view() and the accessors beside it.
//
// Threads: the frontend thread runs every function. The world bootstrap it
// starts runs its own loader, meshing and derived-world threads; the
// frontend thread polls its progress and takes its meshes and derived world.
// A retired bootstrap is destroyed (its threads joined) on the worker of
// `shell.bootstrap_cleanup`.
//
// Services: shell.world, shell.map, shell.live_match,
// shell.navigation, shell.world_renderer, shell.audio, shell.config,
// shell.applied_settings, shell.model_reduction_factor,
// shell.bootstrap_cleanup, shell.skylight, shell.emissive,
// shell.terrain_effects, shell.particles, shell.minimap_texture_key,
// shell.ui_skin, shell.text, shell.window_extent, shell.localized_text and
// shell.status_message.
//
// Other rooms:
// - hud_room: reset, show_full_map, clear_minimap and the view the
//   tutorial's HUD draws;
// - presentation room: the death camera (death_camera_active,
//   set_death_camera_fly_key, end_death_camera_life, reset_death_camera,
//   end_local_death), acquire_accessory_slot, local_cosmetic,
//   remote_team_color, the tool and arm meshes (tool_meshes_loaded,
//   keep_tool_mesh, keep_pistol_view_meshes, class_arm_cache,
//   keep_class_arms, remember_class_arm_failure), sync_minimap_texture,
//   release_minimap_texture, clear_presentation;
// - cue room: start_secondary_selection_music, stop_world_audio_loops;
// - editor room: move_block_palette_selection, ugc_game_settings_layers,
//   ugc_prefab_selected, ugc_screenshot_hud_draw_list,
//   ugc_status_tab_draw_list, update_prefab_candidate;
// - input room: refresh_pause_menu;
// - live match room: end_live_match, live_match_running, local_player_id,
//   send_client_in_menu;
// - loadout room: configure_ugc_loadout;
// - overlays room: append_player_name_labels, append_world_labels_before_hud,
//   automatic_team_class, available_team_classes,
//   class_selection_has_choices, class_selection_rules, show_retail_help,
//   step_kick_vote_menu, submit_loadout_selection, team_class_locked,
//   team_roster_state;
// - the key names (settings_key_names.h): control_key_names.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/room_result.h"
#include "frontend/shell/shell_types.h"
#include "ui/draw_list.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
struct BootstrapDerivedWorld;
struct BootstrapProgress;
class TutorialWorldBootstrap;
}  // namespace quarrion::world

namespace quarrion::frontend {

// What the room shows its readers beside its accessors: the map the world
// shows and its load, the tutorial's end and the minimap image's revision.
// Valid while the room is.
struct WorldRoomView {
    // The name of the map the world shows and the skydome it is drawn under.
    const std::string& map_name;
    const std::string& skydome_name;
    // The map's chunks uploaded so far and the chunks its bootstrap meshes.
    std::uint64_t uploaded_chunk_count;
    std::uint64_t expected_chunk_count;
    // A spawn came while the map still loaded: its end enters the world.
    bool pending_enter;
    // The final lesson reached, the end counting down, and the targets the
    // HUD has shown destroyed.
    bool tutorial_end_pending;
    std::uint32_t destroyed_targets_shown;
    // The map revision the minimap image was last uploaded at.
    std::uint64_t minimap_revision;
};

class WorldRoom {
public:
    explicit WorldRoom(NativeFrontendModule::Impl& shell);
    WorldRoom(const WorldRoom&) = delete;
    WorldRoom& operator=(const WorldRoom&) = delete;
    ~WorldRoom();

    WorldRoomView view() const;

    // --- The world session and its teardown.
    bool has_world_session() const;
    bool load_grave_effect_model();
    // Empties everything of the current world (session, bootstrap, map,
    // effects, meshes and slots) but keeps the connection and match records.
    void teardown_world();
    void teardown_tutorial(bool keep_steam_tunnel, bool keep_connection);

    // --- The map's load: the tutorial's, and the bootstrap a live match
    // starts and pumps through these functions.
    std::filesystem::path tutorial_map_path();
    void begin_tutorial();
    void pump_tutorial_loading();
    bool has_world_bootstrap() const;
    // Takes the bootstrap and its clean-up reservation and starts it.
    void adopt_world_bootstrap(std::unique_ptr<world::TutorialWorldBootstrap> bootstrap,
                               core::DeferredCleanupQueue::Reservation reservation);
    // Cancels the running bootstrap and has the clean-up queue destroy it.
    void retire_world_bootstrap();
    // The running bootstrap's progress, its finished meshes (at most `max`),
    // its derived world (once) and its map; only while one runs.
    world::BootstrapProgress world_bootstrap_progress() const;
    std::vector<world::ChunkMesh> take_bootstrap_meshes(std::size_t max);
    std::optional<world::BootstrapDerivedWorld> take_bootstrap_derived_world();
    std::shared_ptr<world::VxlMap> bootstrap_map() const;
    // The name of the map the world shows (its ambience and emissive palette).
    void set_map_name(std::string name);

    // --- Entering the world.
    void start_tutorial_pressed();
    // A spawn that comes while the map still loads waits for it: the
    // loading's completion enters the world.
    void enter_when_map_loaded();
    void enter_if_pending();
    // The live match's team and class choice before its world is entered;
    // true when it took the enter step over.
    bool choose_live_team_and_class();
    void route_tutorial_key(std::uint32_t key, bool pressed);

    // --- The tutorial's tool and arm meshes.
    void load_tool_meshes();
    // The class's first-person arms in the local player's colour; a failure
    // comes back for the caller to report.
    RoomResult load_tutorial_class_arms(std::uint8_t class_id);
    // The world-model slot holding a character accessory's mesh in the
    // colour, uploading it within the pass's budget; none when it cannot be
    // drawn this pass.
    std::optional<std::uint32_t> ensure_accessory_slot(const std::string& key,
                                                       std::string_view model_name,
                                                       std::uint64_t attachment_code,
                                                       world::VxlColor color);

    // --- The HUD screen's 2D layer above the world view.
    ui::DrawList tutorial_world_draw_list();
    void append_chat_layer(ui::DrawList& list, ui::PixelExtent extent, double scale);

    // --- The minimap's overview image, which the presentation uploads.
    const std::vector<std::uint8_t>& minimap_image() const;
    // Whether the image is there and of the map's revision.
    bool minimap_image_current(std::uint64_t revision) const;
    bool minimap_image_changed() const;
    // Brings the image up to the map: tile by tile for the same map, made
    // anew for any other.
    void refresh_minimap_image(world::VxlMap& map);
    // The image the map's loader built beside its meshes, of the map at
    // `revision`; when the map is still there, its later edits are brought in
    // tile by tile.
    void adopt_minimap_image(std::vector<std::uint8_t> rgba, std::uint64_t revision,
                             world::VxlMap& map);
    // The whole image, built from the session's map when it is not.
    const std::vector<std::uint8_t>& ensure_whole_minimap_image();
    // The image of the revision is resident.
    void note_minimap_uploaded(std::uint64_t revision);
    // A failed upload: the image is rebuilt whole and uploaded again next
    // time.
    void drop_minimap_image();

    // --- The tutorial's end.
    // The final lesson's stage: the tutorial ends after the delay.
    void schedule_tutorial_end(double delay_s);
    // Counts the scheduled end down by the period; true once when it is due.
    bool tutorial_end_due(double period);
    // True when more targets are destroyed than the HUD has shown; the count
    // is remembered.
    bool note_destroyed_targets(std::uint32_t destroyed);

private:
    // The tutorial's map is in: the loading screen offers START.
    void finish_tutorial_map_loading();
    // The local player's character colour: its team's in a live match.
    world::VxlColor local_arm_color() const;
    void append_vote_layer(ui::DrawList& list, ui::PixelExtent extent, double scale);

    // The frontend's services, and the other rooms through their functions.
    NativeFrontendModule::Impl& shell;

    // --- The map's load.
    std::unique_ptr<world::TutorialWorldBootstrap> world_bootstrap;
    core::DeferredCleanupQueue::Reservation bootstrap_reservation;
    std::string map_name = "Training";
    std::string skydome_name = "Classic_B.txt";
    std::uint64_t uploaded_chunk_count = 0;
    std::uint64_t expected_chunk_count = 0;

    // --- The world's entry.
    bool pending_enter = false;

    // --- The minimap.
    std::vector<std::uint8_t> minimap_rgba;  // the derived world's overview
    std::uint64_t minimap_revision = ~std::uint64_t{0};
    bool minimap_changed = false;
    // The map whose changed tiles sync_minimap_texture last took into the
    // image; 0 when the image came from anywhere else.
    std::uint64_t minimap_map_identity = 0;
    std::uint64_t minimap_generation = 0;
    std::string minimap_image_name = "runtime/minimap";

    // --- The HUD screen's layers, kept so that a frame drawn in the shape of
    // the one before writes into the storage it left.
    ui::DrawList hud_layer;
    ui::DrawList chat_layer;

    // --- The tutorial's end.
    bool tutorial_end_pending = false;
    double tutorial_end_timer = 0.0;  // seconds
    std::uint32_t destroyed_targets_shown = 0;
};

}  // namespace quarrion::frontend
