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
// Services (LiveMatchServices): the match state (what the match's packets
// tell the other rooms), the client world, its map, renderer and effects,
// the shared line (a server packet's failure), navigation, sounds, texts,
// the match's skin, the configuration, settings, window and the two
// clean-up queues. What fails in a match is said on the loading screen's
// line while it loads, on the HUD's banner in the match, and in the log.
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

// The shell's services the room is handed, by name only.
namespace quarrion {
namespace audio {
class OpenAlFrontendAudio;
}
namespace platform {
class WindowPort;
}
namespace render {
class WorldRenderer;
}
namespace settings {
class SettingsSession;
}
namespace world {
class EmissiveVolume;
class ParticleSystem;
class SkylightMap;
class TerrainEffectSimulation;
class TutorialWorldSession;
class VxlMap;
}  // namespace world
}  // namespace quarrion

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

class BrowserRoom;
class CueRoom;
class EditorRoom;
class FrontendNavigationModel;
class HostingRoom;
class HudRoom;
class IdentityRoom;
class InputRoom;
struct LiveMatchState;
class LoadoutRoom;
class OverlaysRoom;
class PresentationRoom;
class ScoresRoom;
class SocialRoom;
class SteamRoom;
class WorldRoom;
struct NativeFrontendConfig;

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

// What the live match room is made with: the shell's services and models it
// uses and the other rooms it calls.
struct LiveMatchServices {
    FrontendNavigationModel& navigation;
    const std::function<std::chrono::steady_clock::time_point()>& clock;
    const NativeFrontendConfig& config;
    platform::WindowPort& window;
    const settings::SettingsSession& settings;
    std::function<std::string(std::string_view)> localized_text;
    // What the room says on whichever screen the player is on: a server
    // packet's failure among it (on the HUD's banner in a match).
    std::function<void(std::string)> say_on_active_screen;
    // The room that draws a screen (null for none), so that a failed way
    // in is said on the screen Back leads to.
    std::function<ScreenRoom*(std::optional<FrontendScreen>)> screen_owner;
    // The frontend's sounds (null without a device, or before it is ready).
    const std::unique_ptr<audio::OpenAlFrontendAudio>& audio;
    const bool& audio_ready;
    // The skin a match's screens are drawn in; an entry sets it.
    std::string& match_ui_skin;
    // The in-match models this room brings in and takes down: the match
    // state, the client world (none between matches), its map and effects.
    LiveMatchState& live_match;
    render::WorldRenderer& world_renderer;
    std::shared_ptr<world::VxlMap>& map;
    const std::unique_ptr<world::TutorialWorldSession>& client_world;
    world::TerrainEffectSimulation& terrain_effects;
    world::ParticleSystem& particles;
    world::SkylightMap& skylight;
    world::EmissiveVolume& emissive;
    // The workers that retire a connection and a world bootstrap.
    core::DeferredCleanupQueue& connection_cleanup;
    core::DeferredCleanupQueue& bootstrap_cleanup;
    HudRoom& hud;
    WorldRoom& world;
    CueRoom& cue;
    LoadoutRoom& loadout;
    InputRoom& input;
    OverlaysRoom& overlays;
    // The rooms made after this one: their slots, filled before any call.
    const std::unique_ptr<IdentityRoom>& identity;
    const std::unique_ptr<PresentationRoom>& presentation;
    const std::unique_ptr<HostingRoom>& hosting;
    const std::unique_ptr<EditorRoom>& editor;
    const std::unique_ptr<SteamRoom>& steam;
    const std::unique_ptr<SocialRoom>& social;
    const std::unique_ptr<ScoresRoom>& scores;
    const std::unique_ptr<BrowserRoom>& browser;
};

class LiveMatchRoom : public ScreenRoom {
public:
    LiveMatchRoom(const LiveMatchRoom&) = delete;
    LiveMatchRoom& operator=(const LiveMatchRoom&) = delete;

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
    // The room is made by the shell; its state and its private steps
    // are its own (live_match_room_impl.h, which only its sources include).
    static std::unique_ptr<LiveMatchRoom> make(LiveMatchServices services);
    virtual ~LiveMatchRoom() = default;

    virtual LiveMatchRoomView view() const = 0;

    // Entering a match: every way in ends in begin_match_loading.
    // A launch join waits in pending_connect_request until the main menu
    // takes input.
    virtual void queue_connect_request(ServerConnectRequest request) = 0;
    virtual void drop_connect_request() = 0;
    virtual void take_pending_connect_request() = 0;
    virtual void begin_match_loading(const ServerConnectRequest& request) = 0;
    // The entry's steps return their failure to the one that fails the
    // loading (or retries a map change's reconnect).
    virtual RoomResult begin_match_identity(const ServerConnectRequest& request,
                                            std::uint32_t timeout_ms, bool map_transition) = 0;
    virtual void pump_match_identity() = 0;
    virtual RoomResult start_match_transport(const ServerConnectRequest& request,
                                             std::uint32_t timeout_ms, std::string player_name) = 0;

    // The loading screen.
    virtual MatchLoadingSnapshot loading_snapshot() const = 0;
    virtual void tick_loading_screen(double seconds) = 0;
    // Once a tick, before the frame is drawn: while a loading screen is on
    // top, when its START began to glow and when its splash began to fade
    // over the map it shows, which the drawing reads.
    virtual void advance_loading_looks() = 0;
    virtual void begin_loading_screen(std::string map, std::string mode, bool classic,
                                      std::string skin) = 0;
    virtual void show_loading_initial_info(std::string map, std::string mode, bool classic,
                                           std::string skin, bool hide_scores,
                                           bool team_kills_score) = 0;
    virtual void show_loading_status(std::string text) = 0;
    virtual void show_receiving_map() = 0;
    virtual void show_map_progress(double fraction) = 0;
    virtual void show_world_build_progress(double fraction) = 0;
    // The map is synced and its pictures are in: the screen offers START.
    virtual void show_map_ready(assets::PreloadSnapshot preload) = 0;
    virtual void show_custom_game_rules(std::vector<std::pair<std::string, std::string>> rules) = 0;
    virtual void show_map_preview(std::string texture) = 0;
    // The player picked a tab: the tabs stop turning on their own.
    virtual void mark_loading_tab_chosen() = 0;
    virtual bool select_loading_tab(std::uint64_t index) = 0;
    virtual bool scroll_loading_scores(int rows) = 0;
    virtual bool scroll_loading_scores_to(double fraction) = 0;
    virtual void fail_match_loading(const std::string& text) = 0;
    // A way in that cannot go on: the loading screen fails with the
    // sentence, and the status line says it too.
    virtual void fail_match_entry(std::string text) = 0;
    // The loading screen gave up waiting: back to where the player came from
    // with "ERROR_TIMEOUT".
    virtual void leave_timed_out_loading() = 0;
    virtual void handle_loading_click(ui::Point point) = 0;

    // The connection.
    virtual bool has_connection() const = 0;
    // Queues a packet to the server; false without a connection or when the
    // send is refused.
    virtual bool send_to_server(std::span<const std::uint8_t> packet) = 0;
    virtual void pump_match_connection() = 0;
    virtual void take_match_live(network::Protocol168WorldBootstrap& bootstrap) = 0;
    virtual void present_handshake_progress(const network::LiveProtocol168Status& status) = 0;
    // The server's InitialInfo on the loading screen: map, mode, captions and
    // the lobby's rules.
    virtual void present_initial_info(const network::Protocol168InitialInfo& info) = 0;
    virtual void record_connection_failure(const network::LiveProtocol168Status& status) = 0;
    virtual void fail_match_connection(const network::LiveProtocol168Status& status) = 0;
    virtual void advance_connection_watchdog() = 0;
    virtual void retire_match_connection(bool keep_steam_tunnel) = 0;
    // The server password prompt.
    virtual bool type_server_password(std::string_view text) = 0;
    virtual bool erase_server_password_character() = 0;
    virtual bool submit_server_password(std::string password) = 0;
    // Enter on the prompt: what the player typed goes to the server.
    virtual bool submit_server_password() = 0;
    virtual void close_password_prompt() = 0;
    // The open prompt drawn over the loading screen.
    virtual void append_server_password_prompt(ui::DrawList& list) const = 0;
    // A map change inside the connection.
    virtual void begin_map_transition_reconnect(std::string message) = 0;
    virtual void schedule_map_transition_retry(std::string message) = 0;
    virtual void fail_map_transition_reconnect(std::string message,
                                               std::string_view failure_key) = 0;

    // The live world's loading.
    virtual RoomResult start_world_bootstrap(std::shared_ptr<world::VxlMap> live_map,
                                             const std::string& live_map_name) = 0;
    virtual bool effective_legacy_lighting() const = 0;
    virtual void pump_live_world_loading() = 0;
    virtual void queue_live_chunk_remeshes(std::span<const world::ChunkKey> keys) = 0;
    virtual void queue_all_live_chunks() = 0;
    // Re-meshes queued chunks, newest edits first, until the deadline (without
    // one, for the frame's re-mesh budget, and at least one chunk); returns
    // how many it meshed.
    virtual std::uint64_t pump_live_chunk_remeshes(
        std::uint64_t max_chunks,
        std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    // The presenting tick's re-meshing after its packets: a tick whose
    // packets already took the heavy share meshes only what fits before its
    // re-mesh end, or nothing, a few ticks at most in a row.
    virtual void pump_tick_remeshes(std::chrono::steady_clock::time_point tick_start) = 0;
    // The time left before the next tick re-meshes, once the map is loaded.
    virtual void pump_idle_remeshes(std::chrono::steady_clock::time_point deadline) = 0;
    // The re-meshing a frame may take: less while frames are drawn in between.
    virtual std::int64_t remesh_budget_ns() const = 0;
    virtual void complete_live_map_loading() = 0;
    virtual void pump_live_terrain_catchup(std::uint64_t max_packets) = 0;
    virtual bool advance_live_collapse() = 0;

    // The match state.
    // What friends see the match called, from the entry or the hosted launch.
    virtual void name_match_presence(std::string label) = 0;
    virtual bool live_match_running() const = 0;
    virtual std::optional<std::uint8_t> local_player_id() const = 0;
    // The match's records go with its world: the local player, the server's
    // InitialInfo and state and the roster.
    virtual void forget_match_records() = 0;
    // Ends the live match's records and, unless it is kept, its connection;
    // the world itself goes with teardown_world.
    virtual void end_live_match(bool keep_steam_tunnel, bool keep_connection) = 0;

    // The packet pump. Each handler returns what it could not take of its
    // packet; the router (and the terrain catch-up's replay) reports it.
    virtual void pump_live_match_packets() = 0;
    virtual void handle_live_packet(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_terrain_packet(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_runtime_packet(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_world_update(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_create_player(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_state_data(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_class_loadout(std::span<const std::uint8_t> packet) = 0;
    virtual RoomResult apply_live_force_team_join(std::span<const std::uint8_t> packet) = 0;

    // Combat: shots, thrown items, restocks, pickups, the block sucker, UGC
    // items, corpse explosions, prefab completion and terrain.
    virtual void remember_combat_tool(const network::RemotePlayerReplica& replica,
                                      std::uint8_t tool) = 0;
    virtual RoomResult apply_live_weapon_packet(std::span<const std::uint8_t> packet) = 0;
    virtual void apply_live_shoot_response(const network::ShootResponsePacket& response) = 0;
    virtual RoomResult apply_live_tool_action(std::span<const std::uint8_t> packet) = 0;
    virtual void apply_live_ugc_placement(const network::PlaceUgcPacket& place) = 0;
    virtual RoomResult apply_live_ugc_batch(const network::InitialUgcBatchPacket& batch) = 0;
    virtual void apply_live_pick_pickup(const network::PickPickupPacket& pickup) = 0;
    virtual RoomResult apply_live_explode_corpse(const network::ExplodeCorpsePacket& corpse) = 0;
    // The staged prefab into the map; with `effects` its puffs and sound.
    virtual RoomResult complete_live_prefab_packet(bool effects) = 0;
    virtual void apply_live_set_color(const network::SetColorPacket& set) = 0;
    virtual void present_live_terrain_impact(
        const world::TerrainImpactEvent& impact,
        const std::optional<network::DamagePacket>& damage) = 0;
    // A server prefab build or erasure; `present` shows its smoke and sound
    // (not for replayed packets).
    virtual network::TerrainReplicaResult apply_live_prefab_mutation(
        std::span<const std::uint8_t> packet, bool present) = 0;
    virtual RoomResult apply_live_skybox(std::span<const std::uint8_t> packet) = 0;

    // The match's look and sound.
    virtual ui::ColorRgba8 kill_feed_color(std::uint8_t player) const = 0;
    virtual ui::ColorRgba8 live_team_color(std::uint8_t team) const = 0;
    // A named one-shot when audio is on; listener-relative ones play at the origin.
    virtual bool play_live_one_shot(std::string_view name, world::Vec3 position, bool relative) = 0;
    // The end of a map: the overlays' boundary, the result audio, the
    // screenshot view from its start and text input off.
    virtual void end_map_overlays() = 0;
    virtual void apply_retail_state_lighting() = 0;
    virtual bool apply_live_map_environment(const std::string& name) = 0;
    virtual void apply_ground_color_table() = 0;

    // What the client sends.
    virtual void send_live_client_data() = 0;
    // The tick's drained weapon actions, in order, while the player is alive.
    virtual void send_live_weapon_actions(const std::vector<world::WeaponAction>& actions) = 0;
    // One weapon action on the wire; false when a refused send drops the
    // rest of the tick's actions.
    virtual bool send_live_weapon_action(const world::WeaponAction& action) = 0;
    virtual void pick_live_block_color() = 0;
    // The prefab build's fields and the colours its cells are expected in;
    // false without a placeable prefab.
    virtual bool fill_live_prefab_context(network::WeaponActionWireContext& context,
                                          std::vector<network::ColoredTerrainCell>& expected) = 0;
    virtual PlacementContext live_placement_context() const = 0;
    virtual bool send_initial_player(std::uint8_t team, std::uint8_t class_id) = 0;
    virtual void send_client_in_menu(bool in_menu) = 0;
    // Whether the clock sync is due after `period` seconds more.
    virtual bool clock_sync_due(double period) = 0;
    virtual void send_clock_sync(std::vector<std::uint8_t> packet) = 0;
    // Sends the armed claim once its sequence is due (from the state packet).
    virtual void send_room_admin_claim() = 0;

    // The spawn choice.
    // Sends the spawn request; once it is queued the request counts as
    // submitted and the client leaves the menu.
    virtual bool submit_initial_player(std::uint8_t team, std::uint8_t class_id) = 0;
    virtual bool initial_player_sent() const = 0;
    // The server answered the spawn request with the player.
    virtual void mark_initial_player_answered() = 0;
    // A spectator who picks a playing team joins it once a class is chosen.
    virtual std::optional<std::uint8_t> held_spectator_join() const = 0;
    virtual void hold_spectator_join(std::uint8_t team) = 0;
    virtual void forget_spectator_join() = 0;
    virtual void remember_submitted_selection(const world::ClassSelection& selection) = 0;
    // The join ticket renewed before a first spawn: the choice waiting for
    // it, the running fetch, the answer once it is in.
    virtual const std::optional<JoinTicketRefresh>& ticket_refresh() const = 0;
    virtual void wait_for_fresh_ticket(const world::ClassSelection& selection, std::uint8_t team,
                                       std::future<network::EmberlineTicketResult> ticket) = 0;
    virtual std::optional<JoinTicketRefresh> take_ready_ticket_refresh() = 0;
    virtual void drop_ticket_refresh() = 0;

    // The world's timers of the match.
    // Each carried entity, by id, with what carries it; those `keep` answers
    // false for are dropped.
    virtual void visit_entity_attachments(
        const std::function<bool(std::uint64_t, const ServerEntityAttachment&)>& keep) = 0;
    // The server changed the player an entity rides on: the world step
    // carries it from now on, or lets it go when the target names no player.
    virtual void note_carried_entity(std::uint64_t entity, int target) = 0;
    // A sticky charge the server took out of the world blows up a few ticks
    // later, unless the server stuck it to something in the meantime.
    virtual void queue_sticky_blast(world::LocalEntity charge) = 0;
    virtual void cancel_sticky_blast(std::uint64_t entity) = 0;
    // Counts every waiting blast down by one tick and takes those due, in
    // order.
    virtual std::vector<world::LocalEntity> take_due_entity_blasts() = 0;
    // A new world: no blasts wait and the clock sync counts afresh.
    virtual void reset_world_timers() = 0;

protected:
    LiveMatchRoom() = default;
};

}  // namespace quarrion::frontend
