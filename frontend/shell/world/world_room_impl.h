#pragma once
// The world room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through world_room.h, whose notes tell what each function does.
#include <array>
#include <optional>

#include "frontend/shell/world/world_room.h"

namespace quarrion::frontend {

class GameHudModel;

class WorldRoomImpl final : public WorldRoom {
public:
    explicit WorldRoomImpl(WorldServices services);
    WorldRoomImpl(const WorldRoomImpl&) = delete;
    WorldRoomImpl& operator=(const WorldRoomImpl&) = delete;
    ~WorldRoomImpl() override;

    WorldRoomView view() const override;
    bool has_world_session() const override;
    bool load_grave_effect_model() override;
    void teardown_world() override;
    void teardown_tutorial(bool keep_steam_tunnel, bool keep_connection) override;
    std::filesystem::path tutorial_map_path() override;
    void begin_tutorial() override;
    void pump_tutorial_loading() override;
    bool has_world_bootstrap() const override;
    void adopt_world_bootstrap(std::unique_ptr<world::TutorialWorldBootstrap> bootstrap,
                               core::DeferredCleanupQueue::Reservation reservation) override;
    void retire_world_bootstrap() override;
    world::BootstrapProgress world_bootstrap_progress() const override;
    std::vector<world::ChunkMesh> take_bootstrap_meshes(std::size_t max) override;
    std::optional<world::BootstrapDerivedWorld> take_bootstrap_derived_world() override;
    std::shared_ptr<world::VxlMap> bootstrap_map() const override;
    void set_map_name(std::string name) override;
    void start_tutorial_pressed() override;
    void enter_when_map_loaded() override;
    void enter_if_pending() override;
    bool choose_live_team_and_class() override;
    void route_tutorial_key(std::uint32_t key, bool pressed) override;
    void load_tool_meshes() override;
    RoomResult load_tutorial_class_arms(std::uint8_t class_id) override;
    std::optional<std::uint32_t> ensure_accessory_slot(const std::string& key,
                                                       std::string_view model_name,
                                                       std::uint64_t attachment_code,
                                                       world::VxlColor color) override;
    ui::DrawList tutorial_world_draw_list() override;
    void append_chat_layer(ui::DrawList& list, ui::PixelExtent extent, double scale) override;
    const std::vector<std::uint8_t>& minimap_image() const override;
    bool minimap_image_current(std::uint64_t revision) const override;
    bool minimap_image_changed() const override;
    void refresh_minimap_image(world::VxlMap& map) override;
    void adopt_minimap_image(std::vector<std::uint8_t> rgba, std::uint64_t revision,
                             world::VxlMap& map) override;
    const std::vector<std::uint8_t>& ensure_whole_minimap_image() override;
    void note_minimap_uploaded(std::uint64_t revision) override;
    void drop_minimap_image() override;
    void schedule_tutorial_end(double delay_s) override;
    bool tutorial_end_due(double period) override;
    bool note_destroyed_targets(std::uint32_t destroyed) override;

private:
    // The tutorial's map is in: the loading screen offers START.
    void finish_tutorial_map_loading();
    // The local player's character colour: its team's in a live match.
    world::VxlColor local_arm_color() const;
    void append_vote_layer(ui::DrawList& list, ui::PixelExtent extent, double scale);
    // Says in the log the kill feed's newest row as it comes and the team
    // head counts as they change, as the HUD draws them.
    void trace_hud(const GameHudModel& hud, bool participates);

    WorldServices services_;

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
    // The scoreboard's rows as last said in the log; empty while it is shut.
    std::string traced_scoreboard;
    // The HUD as last said in the log: the kill feed's newest row (its time
    // left as last drawn grows only for a new row) and the head counts.
    std::string traced_killer;
    std::string traced_victim;
    double traced_kill_remaining = 0.0;
    std::optional<std::array<std::int32_t, 2>> traced_head_counts;

    // --- The tutorial's end.
    bool tutorial_end_pending = false;
    double tutorial_end_timer = 0.0;  // seconds
    std::uint32_t destroyed_targets_shown = 0;
};

}  // namespace quarrion::frontend
