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
// the bootstrap clean-up queue.
//
// Services (WorldServices): the navigation, the config and the applied
// settings, the models' reduction, the texts, the key names bound in force,
// the audio, the window extent, the bootstrap clean-up queue, the world
// renderer, the map, the client world with its effects and light, the
// minimap's texture key, the UI skin and the live match; and the log
// (core::diagnostic) for what the world runs on without.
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
// - debug lab room: set_grave_model;
// - overlays room: append_player_name_labels, append_world_labels_before_hud,
//   automatic_team_class, available_team_classes,
//   class_selection_has_choices, class_selection_rules, show_retail_help,
//   step_kick_vote_menu, submit_loadout_selection, team_class_locked,
//   team_roster_state;
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/deferred_cleanup_queue.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/shell/room_result.h"
#include "frontend/shell/shell_types.h"
#include "ui/draw_list.h"
#include "world/map/voxel_types.h"

namespace quarrion::audio {
class OpenAlFrontendAudio;
}  // namespace quarrion::audio

namespace quarrion::platform {
struct WindowExtent;
}  // namespace quarrion::platform

namespace quarrion::render {
class WorldRenderer;
}  // namespace quarrion::render

namespace quarrion::settings {
struct ClientSettings;
}  // namespace quarrion::settings

namespace quarrion::world {
struct BootstrapDerivedWorld;
struct BootstrapProgress;
class EmissiveVolume;
class ParticleSystem;
class SkylightMap;
class TerrainEffectSimulation;
class TutorialWorldBootstrap;
class TutorialWorldSession;
class VxlMap;
}  // namespace quarrion::world

namespace quarrion::frontend {

class CueRoom;
class DebugLabRoom;
class EditorRoom;
class FrontendNavigationModel;
class FrontendText;
class HudRoom;
class InputRoom;
class LiveMatchRoom;
class LoadoutRoom;
class OverlaysRoom;
class PresentationRoom;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is. Every room
// but the HUD's is made after this one and comes as its slot, filled before
// any call.
struct WorldServices {
    FrontendNavigationModel& navigation;
    const NativeFrontendConfig& config;
    const settings::ClientSettings& applied_settings;
    const std::uint8_t& model_reduction_factor;  // of the models loaded
    FrontendText& text;  // the texts in the active language and their measures
    // The names of the keys bound in force, for the HUD's hints.
    std::function<ControlKeyNames()> key_names;
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;
    const platform::WindowExtent& window_extent;
    // Where a retired bootstrap is destroyed, off the frontend thread.
    core::DeferredCleanupQueue& bootstrap_cleanup;
    render::WorldRenderer& world_renderer;
    // The map while it loads and the client world the room makes of it,
    // with the effects and the light it brings.
    std::shared_ptr<world::VxlMap>& map;
    std::unique_ptr<world::TutorialWorldSession>& client_world;
    world::TerrainEffectSimulation& terrain_effects;
    world::ParticleSystem& particles;
    world::SkylightMap& skylight;
    world::EmissiveVolume& emissive;
    // The texture the minimap image is uploaded as, and the skin the
    // loading screen and the HUD draw with; the room sets both.
    std::string& minimap_texture_key;
    std::string& ui_skin;
    LiveMatchState& live_match;
    HudRoom& hud;
    const std::unique_ptr<CueRoom>& cue;
    const std::unique_ptr<LoadoutRoom>& loadout;
    const std::unique_ptr<InputRoom>& input;
    const std::unique_ptr<OverlaysRoom>& overlays;
    const std::unique_ptr<LiveMatchRoom>& live;
    const std::unique_ptr<PresentationRoom>& presentation;
    const std::unique_ptr<EditorRoom>& editor;
    const std::unique_ptr<DebugLabRoom>& debug_lab;
};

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
    WorldRoom(const WorldRoom&) = delete;
    WorldRoom& operator=(const WorldRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (world_room_impl.h, which only its sources include).
    static std::unique_ptr<WorldRoom> make(WorldServices services);
    virtual ~WorldRoom() = default;

    virtual WorldRoomView view() const = 0;

    // --- The world session and its teardown.
    virtual bool has_world_session() const = 0;
    virtual bool load_grave_effect_model() = 0;
    // Empties everything of the current world (session, bootstrap, map,
    // effects, meshes and slots) but keeps the connection and match records.
    virtual void teardown_world() = 0;
    virtual void teardown_tutorial(bool keep_steam_tunnel, bool keep_connection) = 0;

    // --- The map's load: the tutorial's, and the bootstrap a live match
    // starts and pumps through these functions.
    virtual std::filesystem::path tutorial_map_path() = 0;
    virtual void begin_tutorial() = 0;
    virtual void pump_tutorial_loading() = 0;
    virtual bool has_world_bootstrap() const = 0;
    // Takes the bootstrap and its clean-up reservation and starts it.
    virtual void adopt_world_bootstrap(std::unique_ptr<world::TutorialWorldBootstrap> bootstrap,
                                       core::DeferredCleanupQueue::Reservation reservation) = 0;
    // Cancels the running bootstrap and has the clean-up queue destroy it.
    virtual void retire_world_bootstrap() = 0;
    // The running bootstrap's progress, its finished meshes (at most `max`),
    // its derived world (once) and its map; only while one runs.
    virtual world::BootstrapProgress world_bootstrap_progress() const = 0;
    virtual std::vector<world::ChunkMesh> take_bootstrap_meshes(std::size_t max) = 0;
    virtual std::optional<world::BootstrapDerivedWorld> take_bootstrap_derived_world() = 0;
    virtual std::shared_ptr<world::VxlMap> bootstrap_map() const = 0;
    // The name of the map the world shows (its ambience and emissive palette).
    virtual void set_map_name(std::string name) = 0;

    // --- Entering the world.
    virtual void start_tutorial_pressed() = 0;
    // A spawn that comes while the map still loads waits for it: the
    // loading's completion enters the world.
    virtual void enter_when_map_loaded() = 0;
    virtual void enter_if_pending() = 0;
    // The live match's team and class choice before its world is entered;
    // true when it took the enter step over.
    virtual bool choose_live_team_and_class() = 0;
    virtual void route_tutorial_key(std::uint32_t key, bool pressed) = 0;

    // --- The tutorial's tool and arm meshes.
    virtual void load_tool_meshes() = 0;
    // The class's first-person arms in the local player's colour; a failure
    // comes back for the caller to report.
    virtual RoomResult load_tutorial_class_arms(std::uint8_t class_id) = 0;
    // The world-model slot holding a character accessory's mesh in the
    // colour, uploading it within the pass's budget; none when it cannot be
    // drawn this pass.
    virtual std::optional<std::uint32_t> ensure_accessory_slot(const std::string& key,
                                                               std::string_view model_name,
                                                               std::uint64_t attachment_code,
                                                               world::VxlColor color) = 0;

    // --- The HUD screen's 2D layer above the world view.
    virtual ui::DrawList tutorial_world_draw_list() = 0;
    virtual void append_chat_layer(ui::DrawList& list, ui::PixelExtent extent, double scale) = 0;

    // --- The minimap's overview image, which the presentation uploads.
    virtual const std::vector<std::uint8_t>& minimap_image() const = 0;
    // Whether the image is there and of the map's revision.
    virtual bool minimap_image_current(std::uint64_t revision) const = 0;
    virtual bool minimap_image_changed() const = 0;
    // Brings the image up to the map: tile by tile for the same map, made
    // anew for any other.
    virtual void refresh_minimap_image(world::VxlMap& map) = 0;
    // The image the map's loader built beside its meshes, of the map at
    // `revision`; when the map is still there, its later edits are brought in
    // tile by tile.
    virtual void adopt_minimap_image(std::vector<std::uint8_t> rgba, std::uint64_t revision,
                                     world::VxlMap& map) = 0;
    // The whole image, built from the session's map when it is not.
    virtual const std::vector<std::uint8_t>& ensure_whole_minimap_image() = 0;
    // The image of the revision is resident.
    virtual void note_minimap_uploaded(std::uint64_t revision) = 0;
    // A failed upload: the image is rebuilt whole and uploaded again next
    // time.
    virtual void drop_minimap_image() = 0;

    // --- The tutorial's end.
    // The final lesson's stage: the tutorial ends after the delay.
    virtual void schedule_tutorial_end(double delay_s) = 0;
    // Counts the scheduled end down by the period; true once when it is due.
    virtual bool tutorial_end_due(double period) = 0;
    // True when more targets are destroyed than the HUD has shown; the count
    // is remembered.
    virtual bool note_destroyed_targets(std::uint32_t destroyed) = 0;

protected:
    WorldRoom() = default;
};

}  // namespace quarrion::frontend
