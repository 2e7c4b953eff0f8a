#pragma once
// The live match room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through live_match_room.h, whose notes tell what each function does.
#include "frontend/match/live_match_state.h"
#include "frontend/shell/live_match/live_match_room.h"

namespace quarrion::frontend {

class LiveMatchRoomImpl final : public LiveMatchRoom {
public:
    explicit LiveMatchRoomImpl(LiveMatchServices services);
    LiveMatchRoomImpl(const LiveMatchRoomImpl&) = delete;
    LiveMatchRoomImpl& operator=(const LiveMatchRoomImpl&) = delete;
    ~LiveMatchRoomImpl() override;

    LiveMatchRoomView view() const override;
    // The start-up loading screen and a match's.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) const override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;
    bool screen_key_down_late(FrontendScreen screen, const platform::WindowEvent& event) override;
    void queue_connect_request(ServerConnectRequest request) override;
    void drop_connect_request() override;
    void take_pending_connect_request() override;
    void begin_match_loading(const ServerConnectRequest& request) override;
    RoomResult begin_match_identity(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                                    bool map_transition) override;
    void pump_match_identity() override;
    RoomResult start_match_transport(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                                     std::string player_name) override;
    MatchLoadingSnapshot loading_snapshot() const override;
    void tick_loading_screen(double seconds) override;
    void advance_loading_looks() override;
    void begin_loading_screen(std::string map, std::string mode, bool classic,
                              std::string skin) override;
    void show_loading_initial_info(std::string map, std::string mode, bool classic,
                                   std::string skin, bool hide_scores,
                                   bool team_kills_score) override;
    void show_loading_status(std::string text) override;
    void show_receiving_map() override;
    void show_map_progress(double fraction) override;
    void show_world_build_progress(double fraction) override;
    void show_map_ready(assets::PreloadSnapshot preload) override;
    void show_custom_game_rules(std::vector<std::pair<std::string, std::string>> rules) override;
    void show_map_preview(std::string texture) override;
    void mark_loading_tab_chosen() override;
    bool select_loading_tab(std::uint64_t index) override;
    bool scroll_loading_scores(int rows) override;
    bool scroll_loading_scores_to(double fraction) override;
    void fail_match_loading(const std::string& text) override;
    void fail_match_entry(std::string text) override;
    void leave_timed_out_loading() override;
    void handle_loading_click(ui::Point point) override;
    bool has_connection() const override;
    bool send_to_server(std::span<const std::uint8_t> packet) override;
    void pump_match_connection() override;
    void take_match_live(network::Protocol168WorldBootstrap& bootstrap) override;
    void present_handshake_progress(const network::LiveProtocol168Status& status) override;
    void present_initial_info(const network::Protocol168InitialInfo& info) override;
    void record_connection_failure(const network::LiveProtocol168Status& status) override;
    void fail_match_connection(const network::LiveProtocol168Status& status) override;
    void advance_connection_watchdog() override;
    void retire_match_connection(bool keep_steam_tunnel) override;
    bool type_server_password(std::string_view text) override;
    bool erase_server_password_character() override;
    bool submit_server_password(std::string password) override;
    bool submit_server_password() override;
    void close_password_prompt() override;
    void append_server_password_prompt(ui::DrawList& list) const override;
    void begin_map_transition_reconnect(std::string message) override;
    void schedule_map_transition_retry(std::string message) override;
    void fail_map_transition_reconnect(std::string message, std::string_view failure_key) override;
    RoomResult start_world_bootstrap(std::shared_ptr<world::VxlMap> live_map,
                                     const std::string& live_map_name) override;
    bool effective_legacy_lighting() const override;
    void pump_live_world_loading() override;
    void queue_live_chunk_remeshes(std::span<const world::ChunkKey> keys) override;
    void queue_all_live_chunks() override;
    std::uint64_t pump_live_chunk_remeshes(
        std::uint64_t max_chunks,
        std::optional<std::chrono::steady_clock::time_point> deadline) override;
    void pump_tick_remeshes(std::chrono::steady_clock::time_point tick_start) override;
    void pump_idle_remeshes(std::chrono::steady_clock::time_point deadline) override;
    std::int64_t remesh_budget_ns() const override;
    void complete_live_map_loading() override;
    void pump_live_terrain_catchup(std::uint64_t max_packets) override;
    bool advance_live_collapse() override;
    void name_match_presence(std::string label) override;
    bool live_match_running() const override;
    std::optional<std::uint8_t> local_player_id() const override;
    void forget_match_records() override;
    void end_live_match(bool keep_steam_tunnel, bool keep_connection) override;
    void pump_live_match_packets() override;
    void handle_live_packet(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_terrain_packet(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_runtime_packet(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_world_update(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_create_player(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_state_data(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_class_loadout(std::span<const std::uint8_t> packet) override;
    RoomResult apply_live_force_team_join(std::span<const std::uint8_t> packet) override;
    void remember_combat_tool(const network::RemotePlayerReplica& replica,
                              std::uint8_t tool) override;
    RoomResult apply_live_weapon_packet(std::span<const std::uint8_t> packet) override;
    void apply_live_shoot_response(const network::ShootResponsePacket& response) override;
    RoomResult apply_live_tool_action(std::span<const std::uint8_t> packet) override;
    void apply_live_ugc_placement(const network::PlaceUgcPacket& place) override;
    RoomResult apply_live_ugc_batch(const network::InitialUgcBatchPacket& batch) override;
    void apply_live_pick_pickup(const network::PickPickupPacket& pickup) override;
    RoomResult apply_live_explode_corpse(const network::ExplodeCorpsePacket& corpse) override;
    RoomResult complete_live_prefab_packet(bool effects) override;
    void apply_live_set_color(const network::SetColorPacket& set) override;
    void present_live_terrain_impact(const world::TerrainImpactEvent& impact,
                                     const std::optional<network::DamagePacket>& damage) override;
    network::TerrainReplicaResult apply_live_prefab_mutation(std::span<const std::uint8_t> packet,
                                                             bool present) override;
    RoomResult apply_live_skybox(std::span<const std::uint8_t> packet) override;
    ui::ColorRgba8 kill_feed_color(std::uint8_t player) const override;
    ui::ColorRgba8 live_team_color(std::uint8_t team) const override;
    bool play_live_one_shot(std::string_view name, world::Vec3 position, bool relative) override;
    void end_map_overlays() override;
    void apply_retail_state_lighting() override;
    bool apply_live_map_environment(const std::string& name) override;
    void apply_ground_color_table() override;
    void send_live_client_data() override;
    void send_live_weapon_actions(const std::vector<world::WeaponAction>& actions) override;
    bool send_live_weapon_action(const world::WeaponAction& action) override;
    void pick_live_block_color() override;
    bool fill_live_prefab_context(network::WeaponActionWireContext& context,
                                  std::vector<network::ColoredTerrainCell>& expected) override;
    PlacementContext live_placement_context() const override;
    bool send_initial_player(std::uint8_t team, std::uint8_t class_id) override;
    void send_client_in_menu(bool in_menu) override;
    bool clock_sync_due(double period) override;
    void send_clock_sync(std::vector<std::uint8_t> packet) override;
    void send_room_admin_claim() override;
    bool submit_initial_player(std::uint8_t team, std::uint8_t class_id) override;
    bool initial_player_sent() const override;
    void mark_initial_player_answered() override;
    std::optional<std::uint8_t> held_spectator_join() const override;
    void hold_spectator_join(std::uint8_t team) override;
    void forget_spectator_join() override;
    void remember_submitted_selection(const world::ClassSelection& selection) override;
    const std::optional<JoinTicketRefresh>& ticket_refresh() const override;
    void wait_for_fresh_ticket(const world::ClassSelection& selection, std::uint8_t team,
                               std::future<network::EmberlineTicketResult> ticket) override;
    std::optional<JoinTicketRefresh> take_ready_ticket_refresh() override;
    void drop_ticket_refresh() override;
    void visit_entity_attachments(
        const std::function<bool(std::uint64_t, const ServerEntityAttachment&)>& keep) override;
    void note_carried_entity(std::uint64_t entity, int target) override;
    void queue_sticky_blast(world::LocalEntity charge) override;
    void cancel_sticky_blast(std::uint64_t entity) override;
    std::vector<world::LocalEntity> take_due_entity_blasts() override;
    void reset_world_timers() override;

private:
    // The packet's lane by its id; handle_live_packet reports what fails.
    RoomResult route_live_packet(std::span<const std::uint8_t> packet);
    // A failure of the match's own work, kept in the log under its area and,
    // when the player meets it in the match (a shot, a block or a choice that
    // did not go out), said on the HUD's banner. The same text again within
    // the banner's time is said once.
    void report_match_failure(std::string_view area, std::string text, bool on_banner);

    // The frontend's services, and the other rooms through their functions.
    LiveMatchServices services_;

    // The last failure reported and when, so that one that repeats every
    // tick is said once.
    std::string reported_failure;
    std::chrono::steady_clock::time_point reported_failure_at{};

    // The handshake is done and the map is in, and the player the server
    // named the local one.
    bool live_match_active = false;
    std::optional<std::uint8_t> local_player;

    // The loading screen and the launch's join. The START glow blinks from
    // the moment the match is ready; the splash fades out over a second once
    // a loaded map is held.
    MatchLoadingModel match_loading;
    bool loading_blink_active = false;
    std::chrono::steady_clock::time_point loading_blink_start{};
    std::weak_ptr<world::VxlMap> loading_fade_world;
    std::chrono::steady_clock::time_point loading_fade_start{};
    std::optional<ServerConnectRequest> pending_connect_request;
    // The connection, its clean-up slot and the password prompt.
    std::unique_ptr<network::LiveProtocol168Connection> connection;
    // The packets taken this tick and the client data's bytes, kept from
    // tick to tick for their storage.
    std::vector<std::vector<std::uint8_t>> taken_packets;
    std::vector<std::uint8_t> client_data_bytes;
    network::WorldWeaponRowsResult world_rows;
    core::DeferredCleanupQueue::Reservation connection_reservation;
    ServerPasswordPromptModel password_prompt;

    // The match's join ticket: the running request and its generation, the
    // one waiting behind it, and the generation whose answer counts.
    // A join ticket request: the entry it is for and how to start it.
    struct MatchIdentityRequest {
        ServerConnectRequest request;
        std::uint32_t timeout_ms = 0;
        bool map_transition = false;
    };
    struct MatchIdentityOutcome {
        std::uint64_t generation = 0;
        MatchIdentityRequest asked;
        network::EmberlineTicketResult ticket;
    };
    std::optional<MatchIdentityRequest> pending_match_identity;
    std::future<MatchIdentityOutcome> match_identity_task;
    std::optional<MatchIdentityRequest> queued_match_identity;
    std::uint64_t match_identity_generation = 0;
    std::uint64_t current_match_identity_generation = 0;

    // The spawn choice's records.
    std::optional<std::uint8_t> pending_spectator_join;
    bool initial_player_submitted = false;
    std::optional<world::ClassSelection> submitted_selection;
    std::optional<JoinTicketRefresh> join_ticket_refresh;
    std::uint64_t next_join_ticket_generation = 1;

    // The world's timers: blasts waiting for their tick, the clock sync's
    // count, and the entities a player carries, by entity id.
    std::vector<PendingEntityBlast> pending_entity_blasts;
    double clock_sync_accumulator = 0.0;  // seconds
    std::map<std::uint64_t, ServerEntityAttachment> server_entity_attachments;

    // The live terrain: the replica of the server's map, the terrain packets
    // taken before it with their bytes and the replay's read index, the
    // packets taken after a Damage whose collapse is still pending (handled,
    // in order, once it is out of the map), and the chunks last taken from
    // the replica, their storage kept.
    std::unique_ptr<network::Protocol168TerrainReplica> terrain_replica;
    std::vector<std::vector<std::uint8_t>> terrain_catchup_queue;
    std::size_t terrain_catchup_bytes = 0;
    std::uint64_t terrain_catchup_read_index = 0;
    bool terrain_catchup_active = false;
    std::deque<std::vector<std::uint8_t>> packets_behind_collapse;
    std::vector<world::ChunkKey> dirty_chunks_taken;
    // The re-mesher on the steady clock, the ticks in a row that left their
    // re-meshing to the next one, the map loading's re-meshing and its queue's
    // largest size, and the lighting the live meshes were built with.
    RemeshScheduler remesh{&std::chrono::steady_clock::now};
    std::uint32_t remesh_deferred_ticks = 0;
    bool live_map_loading = false;
    std::uint64_t live_map_remesh_total = 0;
    std::optional<bool> live_mesh_legacy_lighting;

    // A map change's reconnect is under way, the spawn request waits for the
    // server's answer, and what friends see the match called.
    bool map_transition_pending = false;
    bool awaiting_spawn = false;
    std::string match_presence_label;
};

}  // namespace quarrion::frontend
