#pragma once
// The map editor's room in a live editor session: the prefab placement (the
// candidate following the aim or the keys that steer it, its model and
// ghost), the block palette and custom colour, the markers of the editor's
// items, mode changes and the block limit; the HUD layers of the editor (the
// screenshot view that takes the map's preview, the status tab, the settings
// hint and layer); the save to the editor server with its deadline and the
// map's preview (chosen, sent, mirrored into the project, shown on the
// loading screen); and the results screen's screenshot.
//
// The room's state is its own: the shell's routing, the other rooms and the
// HUD's drawing change it through the named functions below and read it
// through view(). What it says of a save, a preview or a screenshot goes on
// the status line the HUD and the pause menu draw.
//
// It runs on the frontend thread. The one other thread it starts is the
// screenshot write: a taken capture is encoded and written as a PNG on a
// std::async task, which save_pending_screenshot() collects once it is done.
//
// It is made with the services it uses (EditorServices): the screens' stack,
// the frontend's clock (the save answer's deadline), the configuration (the
// settings file's folder, the asset root), the texts and the key names in
// force, the UI renderer (captures and the preview textures) and the
// sprites, the window's extent, the model reduction in force, the client
// world and the match state, the shared status line, the notice under a
// screen, and the rooms it calls:
// - hud: show_banner;
// - input: play_menu_sound, cancel_pointer_capture;
// - world: its minimap picture, append_chat_layer;
// - overlays: its pause menu and results camera;
// - live: its connection and match loading, live_match_running,
//   local_player_id, play_live_one_shot;
// - presentation: its first-person models' staleness;
// - hosting: its local host (whether this client's editor server runs);
// - projects: ugc_maps_root, ugc_project_stem, ugc_settings_panel_open,
//   ingame_settings_model, set_aside_ugc_settings, restore_ugc_settings.
//   The projects room calls this one and is made after it, so the room is
//   handed the projects room's slot, read only when it calls.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shell/shell_types.h"
#include "frontend/ugc/ugc_objectives.h"
#include "network/protocol168/packets/initial_info.h"
#include "render/ui_types.h"
#include "ui/draw_list.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/map/voxel_types.h"
#include "world/models/kv6_model.h"
#include "world/motion/prefab_placement.h"
#include "world/motion/ugc_prefab_control.h"

namespace quarrion::platform {
struct WindowExtent;
}  // namespace quarrion::platform

namespace quarrion::render {
class UiRenderer;
}  // namespace quarrion::render

namespace quarrion::world {
class TutorialWorldSession;
}  // namespace quarrion::world

namespace quarrion::frontend {

enum class FrontendScreen : std::uint32_t;
class FrontendNavigationModel;
class FrontendText;
class HostingRoom;
class HudRoom;
class InputRoom;
class LiveMatchRoom;
class OverlaysRoom;
class PresentationRoom;
class ProjectsRoom;
class SpriteTextureCache;
class WorldRoom;
struct ControlKeyNames;
struct LiveMatchState;
struct NativeFrontendConfig;

// What the room uses of the frontend, valid while the room is.
struct EditorServices {
    FrontendNavigationModel& navigation;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    const NativeFrontendConfig& config;
    const FrontendText& text;
    // The names of the keys bound in force, for the layers' hints.
    std::function<ControlKeyNames()> key_names;
    render::UiRenderer& ui_renderer;
    SpriteTextureCache& sprites;
    const platform::WindowExtent& window_extent;
    const std::uint8_t& model_reduction_factor;  // of the prefab models loaded
    // The client world (none between matches) and the match state.
    const std::unique_ptr<world::TutorialWorldSession>& client_world;
    LiveMatchState& live_match;
    // Says `text` under `screen` until the player leaves it.
    std::function<void(FrontendScreen screen, std::string text)> show_screen_notice;
    HudRoom& hud;
    InputRoom& input;
    WorldRoom& world;
    OverlaysRoom& overlays;
    LiveMatchRoom& live;
    PresentationRoom& presentation;
    HostingRoom& hosting;
    const std::unique_ptr<ProjectsRoom>& projects;
};

// The map editor's tools: where the selected prefab would go.
struct EditorPrefabCandidate {
    bool valid = false;
    bool placeable = false;
    std::uint32_t block_cost = 0;
    world::Vec3 position;               // the ghost's centre cell
    world::PrefabPlacementCell anchor;  // each coordinate cut to 16 bits
    std::uint8_t yaw = 0;
    std::uint8_t pitch = 0;
    std::uint8_t roll = 0;
};

// The selected prefab's model, meshed for the preview and placed by its
// pivot.
struct EditorPrefabModel {
    std::string name;
    world::PrefabPlacementCell size;
    world::Kv6Model model;
};

// What the map editor's layers draw from and the other rooms and the tests
// read: the room's state, read-only, valid while the room is.
struct EditorRoomView {
    // The steered placement, where the selected prefab would go and its
    // model (none before it is loaded).
    const world::UgcPrefabControl& prefab_control;
    const EditorPrefabCandidate& prefab_candidate;
    const std::optional<EditorPrefabModel>& prefab_model;
    // The block palette's selection and the custom colour (0xRRGGBB).
    std::uint8_t palette_index;
    bool palette_selected;
    bool palette_touched;
    std::uint32_t block_color_value;
    bool custom_block_color;
    // The host's chosen preview waiting for its commit (encoded, as taken
    // and its side), the screenshot view's capture step (0 idle, 1 armed, 2
    // requested) and the edited map's preview as last sent or received.
    const std::vector<std::byte>& pending_preview_png;
    const std::vector<std::uint8_t>& pending_preview_rgba;
    std::uint32_t pending_preview_extent;
    std::uint8_t preview_capture_state;
    const std::vector<std::uint8_t>& map_preview_png;
    // The save waiting for the editor server, its origin, and the origin the
    // shown save error retries.
    bool save_pending;
    UgcSaveOrigin save_origin;
    const std::optional<std::uint8_t>& failed_save_origin;
    // The results screen's screenshot: a capture waited for, and the write
    // running on a task (not valid without one).
    bool screenshot_requested;
    const std::future<RetailScreenshotWrite>& screenshot_write;
};

class EditorRoom {
public:
    EditorRoom(const EditorRoom&) = delete;
    EditorRoom& operator=(const EditorRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (editor_room_impl.h, which only its sources include).
    static std::unique_ptr<EditorRoom> make(EditorServices services);
    virtual ~EditorRoom() = default;

    virtual EditorRoomView view() const = 0;

    // The map editor's prefab and palette tools and the map preview's
    // texture.
    virtual const world::WeaponDefinition* selected_tool_definition() const = 0;
    virtual bool ugc_prefab_selected() const = 0;
    // Loads the selected prefab's model when it changed; false without one.
    virtual bool ensure_prefab_model() = 0;
    virtual void evaluate_prefab_candidate() = 0;
    virtual void update_prefab_candidate() = 0;
    // What the held prefab costs where its ghost stands: its preview image,
    // and its blocks and placeability once its model is loaded (ready).
    struct PrefabCost {
        std::string preview_asset;
        std::uint32_t blocks = 0;
        bool placeable = false;
        bool ready = false;
    };
    virtual PrefabCost held_prefab_cost() const = 0;
    // Which of the four 90-degree quarters the view faces, 0 to 3.
    static std::int32_t prefab_view_quarter(double view_x, double view_y);
    // The aim button with the editor's prefab selected: the held keys steer
    // the placement from the candidate on.
    virtual void activate_ugc_prefab_control() = 0;
    virtual bool ugc_prefab_control_active() const = 0;
    // The wheel while the steered placement runs: positive zooms in.
    virtual void zoom_ugc_prefab_control(double wheel) = 0;
    // One world step of the steered placement with the prefab selected (a
    // carve request sends the erase); without it the control lets go.
    virtual void step_ugc_prefab_control(double period, const world::Vec3& view_direction) = 0;
    // The held keys steering the placement, a cancel that ends it, the keys
    // let go (the overlay took them) and the control reset with its world.
    virtual void set_ugc_prefab_input(world::UgcPrefabControlInput input, bool pressed) = 0;
    virtual void cancel_ugc_prefab_placement() = 0;
    virtual void release_ugc_prefab_inputs() = 0;
    virtual void reset_ugc_prefab_control() = 0;
    // No prefab is held: no candidate, and the steered placement lets go.
    virtual void drop_prefab_candidate() = 0;
    virtual void send_ugc_prefab_erase() = 0;
    // Whether the server lets the palette move in a live match: the sixth
    // header flag of its InitialInfo.
    static bool live_palette_permitted(const network::Protocol168InitialInfo& info);
    virtual void move_block_palette_selection(int dx, int dy) = 0;
    virtual void sync_ugc_preview_texture() = 0;

    // The markers of the editor's items, its mode changes, its block limit
    // and its host.
    // The marker id of an item at a cell; none outside items 0..18 and the
    // cells x, y 0..511, z 0..255.
    static std::optional<std::uint64_t> ugc_marker_id(std::uint8_t item, std::int16_t x,
                                                      std::int16_t y, std::int16_t z);
    virtual void sync_ugc_item_presentations() = 0;
    virtual void apply_ugc_mode_change(std::uint8_t mode) = 0;
    virtual bool ugc_space_to_add_blocks() const = 0;
    // Whether this client may save the edited map and change its settings.
    virtual bool is_ugc_host() const = 0;

    // The map editor's layers of the HUD screen and what they show of the
    // edited map.
    virtual ui::DrawList ugc_screenshot_hud_draw_list() = 0;
    virtual bool ugc_screenshot_view_open() const = 0;
    virtual void close_ugc_screenshot_hud() = 0;
    virtual ui::DrawList ugc_status_tab_draw_list(ui::PixelExtent window) = 0;
    // The in-editor settings hint and layer.
    virtual ui::DrawList ugc_game_settings_layers(ui::PixelExtent window) = 0;
    virtual void append_ugc_game_settings_hint(ui::DrawList& list) = 0;
    // The current mode's objectives as the editor server counts them.
    virtual std::vector<UgcLoadoutObjective> ugc_loadout_objectives() const = 0;
    // The screenshot view that takes the preview, opened from the panel.
    virtual void capture_ugc_overhead_preview() = 0;
    virtual void ugc_screenshot_mouse_press(bool left) = 0;
    virtual void consume_ugc_preview_capture() = 0;

    // The map editor's save.
    // True when a save is (now) pending on the editor server.
    virtual bool request_ugc_save(UgcSaveOrigin origin) = 0;
    // The pause menu's save: true when it is pending; otherwise its origin
    // is kept for the retry the shown save error offers.
    virtual bool request_retryable_ugc_save(std::uint8_t origin) = 0;
    virtual std::optional<std::uint8_t> ugc_save_origin_to_retry() const = 0;
    virtual bool upload_ugc_preview(std::span<const std::uint8_t> png) = 0;
    virtual void finish_ugc_save(bool saved) = 0;
    // The server's answer to a pending save; true when it was the menu's and
    // goes no further.
    virtual bool take_ugc_save_answer(std::string_view key) = 0;
    // A pending save gives up after its deadline or with its match.
    virtual void pump_ugc_save_deadline() = 0;
    // The host's chosen preview: encoded once, sent and mirrored into the
    // session's project on commit, dropped on discard.
    virtual void set_pending_ugc_preview(std::vector<std::uint8_t> rgba, std::uint32_t extent) = 0;
    virtual void commit_pending_ugc_preview() = 0;
    virtual void discard_pending_ugc_preview() = 0;
    // The map's preview as the server knows it (a save need not send one),
    // forgotten with the match.
    virtual void take_server_ugc_map_preview(const std::vector<std::uint8_t>& png) = 0;
    virtual void forget_ugc_map_preview() = 0;
    // The world goes: the custom block colour, the edited map's preview and
    // a save waiting for its answer belong to it.
    virtual void forget_edited_world() = 0;
    // The loading screen's picture of the session's own project, found by
    // its stem while this client's editor server runs.
    virtual void apply_ugc_loader_preview() = 0;

    // The results screen's screenshot: asked for on its key, written once the
    // renderer hands out the capture (encoded on a task: a full window's PNG
    // takes longer than a frame).
    virtual void request_retail_screenshot() = 0;
    virtual void save_pending_screenshot() = 0;
    // Starts the write of a taken capture; the last write must be done.
    virtual void start_retail_screenshot_write(render::BackbufferCapture capture) = 0;

protected:
    EditorRoom() = default;
};

}  // namespace quarrion::frontend
