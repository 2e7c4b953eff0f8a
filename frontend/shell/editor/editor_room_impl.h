#pragma once
// The editor room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through editor_room.h, whose notes tell what each function does.
#include "frontend/shell/editor/editor_room.h"

namespace quarrion::frontend {

class EditorRoomImpl final : public EditorRoom {
public:
    explicit EditorRoomImpl(EditorServices services);
    EditorRoomImpl(const EditorRoomImpl&) = delete;
    EditorRoomImpl& operator=(const EditorRoomImpl&) = delete;
    ~EditorRoomImpl() override;

    EditorRoomView view() const override;
    const world::WeaponDefinition* selected_tool_definition() const override;
    bool ugc_prefab_selected() const override;
    bool ensure_prefab_model() override;
    void evaluate_prefab_candidate() override;
    void update_prefab_candidate() override;
    PrefabCost held_prefab_cost() const override;
    void activate_ugc_prefab_control() override;
    bool ugc_prefab_control_active() const override;
    void zoom_ugc_prefab_control(double wheel) override;
    void step_ugc_prefab_control(double period, const world::Vec3& view_direction) override;
    void set_ugc_prefab_input(world::UgcPrefabControlInput input, bool pressed) override;
    void cancel_ugc_prefab_placement() override;
    void release_ugc_prefab_inputs() override;
    void reset_ugc_prefab_control() override;
    void drop_prefab_candidate() override;
    void send_ugc_prefab_erase() override;
    void move_block_palette_selection(int dx, int dy) override;
    void sync_ugc_preview_texture() override;
    void sync_ugc_item_presentations() override;
    void apply_ugc_mode_change(std::uint8_t mode) override;
    bool ugc_space_to_add_blocks() const override;
    bool is_ugc_host() const override;
    ui::DrawList ugc_screenshot_hud_draw_list() override;
    bool ugc_screenshot_view_open() const override;
    void close_ugc_screenshot_hud() override;
    ui::DrawList ugc_status_tab_draw_list(ui::PixelExtent window) override;
    ui::DrawList ugc_game_settings_layers(ui::PixelExtent window) override;
    void append_ugc_game_settings_hint(ui::DrawList& list) override;
    std::vector<UgcLoadoutObjective> ugc_loadout_objectives() const override;
    void capture_ugc_overhead_preview() override;
    void ugc_screenshot_mouse_press(bool left) override;
    void consume_ugc_preview_capture() override;
    bool request_ugc_save(UgcSaveOrigin origin) override;
    bool request_retryable_ugc_save(std::uint8_t origin) override;
    std::optional<std::uint8_t> ugc_save_origin_to_retry() const override;
    bool upload_ugc_preview(std::span<const std::uint8_t> png) override;
    void finish_ugc_save(bool saved) override;
    bool take_ugc_save_answer(std::string_view key) override;
    void pump_ugc_save_deadline() override;
    void set_pending_ugc_preview(std::vector<std::uint8_t> rgba, std::uint32_t extent) override;
    void commit_pending_ugc_preview() override;
    void discard_pending_ugc_preview() override;
    void take_server_ugc_map_preview(const std::vector<std::uint8_t>& png) override;
    void forget_ugc_map_preview() override;
    void forget_edited_world() override;
    void apply_ugc_loader_preview() override;
    void request_retail_screenshot() override;
    void save_pending_screenshot() override;
    void start_retail_screenshot_write(render::BackbufferCapture capture) override;

private:
    // Says on the HUD, and logs, what the editor could not do in the match.
    void say_in_match(std::string text);

    EditorServices services_;

    // The map editor's tools: the steered placement, where the selected
    // prefab would go, its model, the block palette's selection and the map
    // preview waiting for its texture.
    using PrefabCandidate = EditorPrefabCandidate;
    using LoadedPrefabModel = EditorPrefabModel;
    world::UgcPrefabControl ugc_prefab_control;
    PrefabCandidate prefab_candidate;
    std::uint8_t prefab_yaw_offset = 0;
    std::optional<LoadedPrefabModel> prefab_model;
    std::string prefab_model_failed;  // the selected prefab whose model could not be read
    world::PrefabPlacementPreview prefab_preview;
    std::uint8_t palette_index = 0;
    bool palette_selected = false;
    bool palette_touched = false;
    std::uint32_t block_color_value = 0;  // 0xRRGGBB, as SetColor sends it
    bool custom_block_color = false;
    std::vector<std::byte> pending_ugc_preview_png;
    std::vector<std::uint8_t> pending_ugc_preview_rgba;
    std::uint32_t pending_ugc_preview_extent = 0;
    bool ugc_preview_texture_dirty = false;
    std::optional<render::UiTextureInfo> ugc_preview_texture;
    // The screenshot view (whether it is open and its capture step: 0 idle,
    // 1 armed, 2 requested), the save waiting for the editor server and the
    // edited map's preview as last sent or received.
    bool ugc_screenshot_hud_open = false;
    std::uint8_t ugc_preview_capture_state = 0;
    bool ugc_save_pending = false;
    std::chrono::steady_clock::time_point ugc_save_deadline{};
    UgcSaveOrigin ugc_save_origin = UgcSaveOrigin::hotkey;
    std::vector<std::uint8_t> ugc_map_preview_png;
    bool ugc_loader_preview_shown = false;
    // The origin of the UGC save the shown save error retries.
    std::optional<std::uint8_t> failed_ugc_save_origin;
    // The results screen's screenshot: a capture waited for, its number and
    // the write running on a task.
    bool retail_screenshot_requested = false;
    std::uint32_t retail_screenshot_number = 0;
    std::future<RetailScreenshotWrite> retail_screenshot_write;
};

}  // namespace quarrion::frontend
