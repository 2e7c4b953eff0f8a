#pragma once
// The live match room: a match on a game server, from the way in to its end.
// It owns the loading screens (the start-up one and a match's: their model,
// drawing and routes) and the server password prompt,
// the launch's pending join, the join ticket fetched for an entry, the
// protocol connection and its clean-up slot, the map transition's reconnect,
// the live world's loading and terrain (the bootstrap it starts, the terrain
// replica, the catch-up of the terrain packets that came before it, the
// packets held behind a collapse, the re-mesh scheduler), the packet pump
// that turns the server's packets into the shell's client world, match state
// and HUD model, what the client sends
// (client data, weapon actions, spawn requests, clock syncs, the room admin
// claim), the spawn choice's records (the spectator join held for a class,
// the spawn request waiting for its answer, the join ticket renewed before a
// late first spawn) and what friends see the match called.
//
// Thread: the frontend thread runs every function here. Off it run: the join
// ticket request (std::async, match_identity_task) and the renewal before a
// first spawn (std::async, JoinTicketRefresh::ticket), both asking only the
// identity service; the connection's network thread, which owns ENet and the
// handshake (every call on the connection is made from the frontend thread);
// the world bootstrap's worker, started here, owned by the world room; a
// retired connection is destroyed by the connection clean-up queue's worker.
//
// Services: shell.live_match (what the match's packets tell the other rooms),
// shell.world, shell.map,
// shell.status_message, shell.navigation, shell.audio, shell.world_renderer,
// shell.terrain_effects, shell.particles, shell.skylight, shell.emissive,
// shell.localized_text, shell.match_ui_skin, shell.config, shell.settings,
// shell.window, shell.connection_cleanup, shell.bootstrap_cleanup.
//
// Other rooms: hud_room (the server's health, kills, respawns, scores,
// objectives, clock and banners: its tell_ and show_ functions,
// reset_objectives, view), world_room (the world bootstrap it starts and retires:
// adopt_world_bootstrap, retire_world_bootstrap, world_bootstrap_progress,
// take_bootstrap_meshes, take_bootstrap_derived_world, bootstrap_map;
// teardown_tutorial, start_tutorial_pressed, enter_when_map_loaded,
// enter_if_pending, set_map_name),
// steam_room (begin_steam_transport, targets_running_steam_tunnel,
// client_tunnel_port, expect_tunnel_game_connection, publish_match_presence,
// stop_steam_client_tunnel), hosting_room (arm_room_admin_claim,
// take_due_room_admin_claim, room_admin_command, mark_host_claimed),
// identity_room (account_ready, has_online_session, service), social_room
// (custom_match_rules, show_match_presence), browser_room (the direct-connect menu's error, the
// joined servers), overlays_room (chat, votes, the kick vote, the kill feed,
// match results, the team screens, the help line, the selection flow),
// presentation_room (the remote rigs and shots, local deaths and the death
// camera, the view model), cue_room (the match's sounds), editor_room (the
// map editor's previews, items, block space and save answer), loadout_room
// (apply_ugc_objectives_report), input_room (refresh_pause_menu,
// set_text_input, play_menu_sound), scores_room (the loading screen's score
// thumb drag: begin_score_drag, score_drag_grip, end_score_drag).
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/preload_service.h"
#include "core/deferred_cleanup_queue.h"
#include "frontend/match/loading_screen.h"
#include "frontend/match/server_connect_request.h"
#include "frontend/match/server_password_prompt.h"
#include "frontend/shell/live_match/remesh_scheduler.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/room_result.h"
#include "frontend/shell/screen_room.h"
#include "frontend/shell/shell_types.h"
#include "network/online/emberline_identity_service.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/world_update.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "ui/draw_list.h"
#include "world/effects/terrain_impact_event.h"
#include "world/gameplay/class_selection.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/local_entity.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/map/voxel_types.h"
#include "world/motion/player_movement.h"

namespace quarrion::world {
class VxlMap;
}  // namespace quarrion::world

namespace quarrion::network {
class LiveProtocol168Connection;
struct LiveProtocol168Status;
struct Protocol168InitialInfo;
struct Protocol168WorldBootstrap;
struct ShootResponsePacket;
struct PlaceUgcPacket;
struct WeaponActionWireContext;
}  // namespace quarrion::network

namespace quarrion::frontend {

// An entity a player carries: the carrier and how it hangs on.
struct LiveServerEntityAttachment {
    std::uint8_t carrier = 0;
    world::EntityAttachment attachment;
};

// What the room shows its readers: the loading screen and the password
// prompt, the connection (null without one), the spawn choice's records and
// the world's timers.
struct LiveMatchRoomView {
    const MatchLoadingModel& match_loading;
    const ServerPasswordPromptModel& password_prompt;
    const network::LiveProtocol168Connection* connection;
    // A launch join waiting for the main menu.
    const std::optional<ServerConnectRequest>& pending_connect_request;
    bool initial_player_submitted;
    const std::optional<world::ClassSelection>& submitted_selection;
    // Blasts waiting for their tick, and the carried entities by id.
    const std::vector<PendingEntityBlast>& pending_entity_blasts;
    const std::map<std::uint64_t, LiveServerEntityAttachment>& server_entity_attachments;
    // The live terrain: the replica of the server's map (null before the map
    // is in), the terrain packets that came before it and how far their
    // replay is, the packets waiting behind a collapse, the re-mesher, and
    // the map loading's re-meshing behind the loading screen with the queue's
    // largest size in it.
    const network::Protocol168TerrainReplica* terrain_replica;
    const std::vector<std::vector<std::uint8_t>>& terrain_catchup_queue;
    std::size_t terrain_catchup_bytes;
    std::uint64_t terrain_catchup_read_index;
    bool terrain_catchup_active;
    const std::deque<std::vector<std::uint8_t>>& packets_behind_collapse;
    RemeshSchedulerView remesh;
    bool live_map_loading;
    std::uint64_t live_map_remesh_total;
    // A map change reconnects; the spawn request waits for the server's
    // answer; what friends see the match called.
    bool map_transition_pending;
    bool awaiting_spawn;
    const std::string& match_presence_label;
    // The loading screen's START glow blinking, and the map its splash last
    // faded over.
    bool loading_blink_active;
    const std::weak_ptr<world::VxlMap>& loading_fade_world;
};

class LiveMatchRoom final : public ScreenRoom {
public:
    explicit LiveMatchRoom(NativeFrontendModule::Impl& shell);
    LiveMatchRoom(const LiveMatchRoom&) = delete;
    LiveMatchRoom& operator=(const LiveMatchRoom&) = delete;
    ~LiveMatchRoom();

    // A join ticket older than its lifetime is renewed before the first
    // spawn request: the choice waits in JoinTicketRefresh while the fresh
    // ticket is fetched, then goes out with whichever name holds.
    struct JoinTicketRefresh {
        world::ClassSelection selection;
        std::uint8_t team = 0;
        std::uint64_t generation = 0;  // 0: abandoned with its match
        std::future<network::EmberlineTicketResult> ticket;
    };
    using ServerEntityAttachment = LiveServerEntityAttachment;

    LiveMatchRoomView view() const;

    // The start-up loading screen and a match's.
    std::span<const FrontendScreen> owned_screens() const override;
    ui::DrawList screen_draw_list(FrontendScreen screen, ui::PixelExtent extent) override;
    void screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) override;
    void screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                std::uint8_t clicks) override;
    void screen_wheel(FrontendScreen screen, ui::Point pixels, std::int32_t steps) override;
    bool screen_input(FrontendScreen screen, ui::InputEvent event) override;
    void screen_text(FrontendScreen screen, std::string_view text) override;

    // Entering a match: every way in ends in begin_match_loading.
    // A launch join waits in pending_connect_request until the main menu
    // takes input.
    void queue_connect_request(ServerConnectRequest request);
    void drop_connect_request();
    void take_pending_connect_request();
    void begin_match_loading(const ServerConnectRequest& request);
    // The entry's steps return their failure to the one that fails the
    // loading (or retries a map change's reconnect).
    RoomResult begin_match_identity(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                                    bool map_transition);
    void pump_match_identity();
    RoomResult start_match_transport(const ServerConnectRequest& request, std::uint32_t timeout_ms,
                                     std::string player_name);

    // The loading screen.
    MatchLoadingSnapshot loading_snapshot() const;
    void tick_loading_screen(double seconds);
    void begin_loading_screen(std::string map, std::string mode, bool classic, std::string skin);
    void show_loading_initial_info(std::string map, std::string mode, bool classic,
                                   std::string skin, bool hide_scores, bool team_kills_score);
    void show_loading_status(std::string text);
    void show_receiving_map();
    void show_map_progress(double fraction);
    void show_world_build_progress(double fraction);
    // The map is synced and its pictures are in: the screen offers START.
    void show_map_ready(assets::PreloadSnapshot preload);
    void show_custom_game_rules(std::vector<std::pair<std::string, std::string>> rules);
    void show_map_preview(std::string texture);
    // The player picked a tab: the tabs stop turning on their own.
    void mark_loading_tab_chosen();
    bool select_loading_tab(std::uint64_t index);
    bool scroll_loading_scores(int rows);
    bool scroll_loading_scores_to(double fraction);
    void fail_match_loading(const std::string& text);
    // A way in that cannot go on: the loading screen fails with the
    // sentence, and the status line says it too.
    void fail_match_entry(std::string text);
    // The loading screen gave up waiting: back to where the player came from
    // with "ERROR_TIMEOUT".
    void leave_timed_out_loading();
    void handle_loading_click(ui::Point point);

    // The connection.
    bool has_connection() const;
    // Queues a packet to the server; false without a connection or when the
    // send is refused.
    bool send_to_server(std::span<const std::uint8_t> packet);
    void pump_match_connection();
    void take_match_live(network::Protocol168WorldBootstrap& bootstrap);
    void present_handshake_progress(const network::LiveProtocol168Status& status);
    // The server's InitialInfo on the loading screen: map, mode, captions and
    // the lobby's rules.
    void present_initial_info(const network::Protocol168InitialInfo& info);
    void record_connection_failure(const network::LiveProtocol168Status& status);
    void fail_match_connection(const network::LiveProtocol168Status& status);
    void advance_connection_watchdog();
    void retire_match_connection(bool keep_steam_tunnel);
    // The server password prompt.
    bool type_server_password(std::string_view text);
    bool erase_server_password_character();
    bool submit_server_password(std::string password);
    // Enter on the prompt: what the player typed goes to the server.
    bool submit_server_password();
    void close_password_prompt();
    // The open prompt drawn over the loading screen.
    void append_server_password_prompt(ui::DrawList& list) const;
    // A map change inside the connection.
    void begin_map_transition_reconnect(std::string message);
    void schedule_map_transition_retry(std::string message);
    void fail_map_transition_reconnect(std::string message, std::string_view failure_key);

    // The live world's loading.
    RoomResult start_world_bootstrap(std::shared_ptr<world::VxlMap> live_map,
                                     const std::string& live_map_name);
    bool effective_legacy_lighting() const;
    void pump_live_world_loading();
    void queue_live_chunk_remeshes(std::span<const world::ChunkKey> keys);
    void queue_all_live_chunks();
    // Re-meshes queued chunks, newest edits first, until the deadline (without
    // one, for the frame's re-mesh budget, and at least one chunk); returns
    // how many it meshed.
    std::uint64_t pump_live_chunk_remeshes(
        std::uint64_t max_chunks, std::optional<std::chrono::steady_clock::time_point> deadline);
    // The presenting tick's re-meshing after its packets: a tick whose
    // packets already took the heavy share meshes only what fits before its
    // re-mesh end, or nothing, a few ticks at most in a row.
    void pump_tick_remeshes(std::chrono::steady_clock::time_point tick_start);
    // The time left before the next tick re-meshes, once the map is loaded.
    void pump_idle_remeshes(std::chrono::steady_clock::time_point deadline);
    // The re-meshing a frame may take: less while frames are drawn in between.
    std::int64_t remesh_budget_ns() const;
    void complete_live_map_loading();
    void pump_live_terrain_catchup(std::uint64_t max_packets);
    bool advance_live_collapse();

    // The match state.
    // What friends see the match called, from the entry or the hosted launch.
    void name_match_presence(std::string label);
    bool live_match_running() const;
    std::optional<std::uint8_t> local_player_id() const;
    // The match's records go with its world: the local player, the server's
    // InitialInfo and state and the roster.
    void forget_match_records();
    // Ends the live match's records and, unless it is kept, its connection;
    // the world itself goes with teardown_world.
    void end_live_match(bool keep_steam_tunnel, bool keep_connection);

    // The packet pump. Each handler returns what it could not take of its
    // packet; the router (and the terrain catch-up's replay) reports it.
    void pump_live_match_packets();
    void handle_live_packet(std::span<const std::uint8_t> packet);
    RoomResult apply_live_terrain_packet(std::span<const std::uint8_t> packet);
    RoomResult apply_live_runtime_packet(std::span<const std::uint8_t> packet);
    RoomResult apply_live_world_update(std::span<const std::uint8_t> packet);
    RoomResult apply_live_create_player(std::span<const std::uint8_t> packet);
    RoomResult apply_live_state_data(std::span<const std::uint8_t> packet);
    RoomResult apply_live_class_loadout(std::span<const std::uint8_t> packet);
    RoomResult apply_live_force_team_join(std::span<const std::uint8_t> packet);

    // Combat: shots, thrown items, restocks, pickups, the block sucker, UGC
    // items, corpse explosions, prefab completion and terrain.
    void remember_combat_tool(const network::RemotePlayerReplica& replica, std::uint8_t tool);
    RoomResult apply_live_weapon_packet(std::span<const std::uint8_t> packet);
    void apply_live_shoot_response(const network::ShootResponsePacket& response);
    RoomResult apply_live_tool_action(std::span<const std::uint8_t> packet);
    void apply_live_ugc_placement(const network::PlaceUgcPacket& place);
    RoomResult apply_live_ugc_batch(const network::InitialUgcBatchPacket& batch);
    void apply_live_pick_pickup(const network::PickPickupPacket& pickup);
    RoomResult apply_live_explode_corpse(const network::ExplodeCorpsePacket& corpse);
    // The staged prefab into the map; with `effects` its puffs and sound.
    RoomResult complete_live_prefab_packet(bool effects);
    void apply_live_set_color(const network::SetColorPacket& set);
    void present_live_terrain_impact(const world::TerrainImpactEvent& impact,
                                     const std::optional<network::DamagePacket>& damage);
    // A server prefab build or erasure; `present` shows its smoke and sound
    // (not for replayed packets).
    network::TerrainReplicaResult apply_live_prefab_mutation(std::span<const std::uint8_t> packet,
                                                             bool present);
    RoomResult apply_live_skybox(std::span<const std::uint8_t> packet);

    // The match's look and sound.
    ui::ColorRgba8 kill_feed_color(std::uint8_t player) const;
    ui::ColorRgba8 live_team_color(std::uint8_t team) const;
    // A named one-shot when audio is on; listener-relative ones play at the origin.
    bool play_live_one_shot(std::string_view name, world::Vec3 position, bool relative);
    // The end of a map: the overlays' boundary, the result audio, the
    // screenshot view from its start and text input off.
    void end_map_overlays();
    void apply_retail_state_lighting();
    bool apply_live_map_environment(const std::string& name);
    void apply_ground_color_table();

    // What the client sends.
    void send_live_client_data();
    // The tick's drained weapon actions, in order, while the player is alive.
    void send_live_weapon_actions(const std::vector<world::WeaponAction>& actions);
    // One weapon action on the wire; false when a refused send drops the
    // rest of the tick's actions.
    bool send_live_weapon_action(const world::WeaponAction& action);
    void pick_live_block_color();
    // The prefab build's fields and the colours its cells are expected in;
    // false without a placeable prefab.
    bool fill_live_prefab_context(network::WeaponActionWireContext& context,
                                  std::vector<network::ColoredTerrainCell>& expected);
    PlacementContext live_placement_context() const;
    bool send_initial_player(std::uint8_t team, std::uint8_t class_id);
    void send_client_in_menu(bool in_menu);
    // Whether the clock sync is due after `period` seconds more.
    bool clock_sync_due(double period);
    void send_clock_sync(std::vector<std::uint8_t> packet);
    // Sends the armed claim once its sequence is due (from the state packet).
    void send_room_admin_claim();

    // The spawn choice.
    // Sends the spawn request; once it is queued the request counts as
    // submitted and the client leaves the menu.
    bool submit_initial_player(std::uint8_t team, std::uint8_t class_id);
    bool initial_player_sent() const;
    // The server answered the spawn request with the player.
    void mark_initial_player_answered();
    // A spectator who picks a playing team joins it once a class is chosen.
    std::optional<std::uint8_t> held_spectator_join() const;
    void hold_spectator_join(std::uint8_t team);
    void forget_spectator_join();
    void remember_submitted_selection(const world::ClassSelection& selection);
    // The join ticket renewed before a first spawn: the choice waiting for
    // it, the running fetch, the answer once it is in.
    const std::optional<JoinTicketRefresh>& ticket_refresh() const;
    void wait_for_fresh_ticket(const world::ClassSelection& selection, std::uint8_t team,
                               std::future<network::EmberlineTicketResult> ticket);
    std::optional<JoinTicketRefresh> take_ready_ticket_refresh();
    void drop_ticket_refresh();

    // The world's timers of the match.
    // Each carried entity, by id, with what carries it; those `keep` answers
    // false for are dropped.
    void visit_entity_attachments(
        const std::function<bool(std::uint64_t, const ServerEntityAttachment&)>& keep);
    // The server changed the player an entity rides on: the world step
    // carries it from now on, or lets it go when the target names no player.
    void note_carried_entity(std::uint64_t entity, int target);
    // A sticky charge the server took out of the world blows up a few ticks
    // later, unless the server stuck it to something in the meantime.
    void queue_sticky_blast(world::LocalEntity charge);
    void cancel_sticky_blast(std::uint64_t entity);
    // Counts every waiting blast down by one tick and takes those due, in
    // order.
    std::vector<world::LocalEntity> take_due_entity_blasts();
    // A new world: no blasts wait and the clock sync counts afresh.
    void reset_world_timers();

private:
    // The packet's lane by its id; handle_live_packet reports what fails.
    RoomResult route_live_packet(std::span<const std::uint8_t> packet);

    // The frontend's services, and the other rooms through their functions.
    NativeFrontendModule::Impl& shell;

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
