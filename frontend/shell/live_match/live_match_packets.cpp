// The live packet pump: each tick takes what the connection's network thread
// queued and routes it in arrival order by its id: cosmetic frames, terrain
// packets (deferred while the replica is not ready), the player and session
// packets here, the combat and world-event handlers in their own files.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "core/diagnostic.h"
#include "frontend/match/live_entities.h"
#include "frontend/screens/match_menus/team_state.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/state_info.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/packets/world_update.h"
#include "network/protocol168/replicas/remote_motion_interpolator.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

namespace packet_id = network::protocol168_packet_id;

namespace {

using world::vec3;

}  // namespace

// Runs once per tick in a fixed order: the UGC request, the pending collapse, packets held behind
// an earlier collapse, then newly received ones. That order keeps packets in arrival order, so a
// later stage is reached only when the earlier ones have nothing left waiting. Handling any packet
// can drop the connection, which is why it is tested again after each one.
void LiveMatchRoomImpl::pump_live_match_packets() {
    LiveMatchState& live = services_.live_match;
    if (!live_match_active || !connection) return;
    const PerformanceScope scope("network_packets", 2000);
    services_.cue.begin_live_sound_pump();
    if (live.ugc_role != 0 && services_.client_world && live.local_player_spawned &&
        !live.ugc_entities_requested) {
        // A failed send is tried again next tick.
        const std::uint8_t request[] = {packet_id::request_ugc_entities, live.ugc_mode, 1};
        const std::uint8_t message[] = {packet_id::ugc_message, 4};
        // The second send is tried only if the first succeeded, and the flag is set only when both
        // did. If the message fails after the request went out, the next tick sends both again.
        live.ugc_entities_requested = connection->send(request) && connection->send(message);
    }
    const network::LiveProtocol168Status status = connection->status();
    // A Damage whose collapse is still pending holds every packet after it,
    // so the map and the session see the server's changes in their order.
    // Replayed packets wait in the catch-up instead.
    const auto collapse_holds = [&] {
        // Asked afresh at each use, because handling a single packet can start a collapse. With no
        // terrain replica nothing is held.
        return !terrain_catchup_active && terrain_replica && terrain_replica->collapse_pending();
    };
    // While the collapse is unfinished no packet is handled this tick. The packet tick still moves
    // forward if the network thread has something queued, so a wait behind a collapse does not
    // look like silence from the server.
    if (!terrain_catchup_active && !advance_live_collapse()) {
        if (status.inbound_queued != 0) live.last_packet_tick = live.match_tick_count + 1;
        return;
    }
    while (!packets_behind_collapse.empty() && !collapse_holds()) {
        // Moved out and popped before it is handled, so the span the handler gets stays valid
        // whatever happens to the queue. If this packet starts another collapse the loop stops,
        // and the remaining packets keep their places at the front.
        const std::vector<std::uint8_t> packet = std::move(packets_behind_collapse.front());
        packets_behind_collapse.pop_front();
        const PerformanceScope packet_scope("network_packet", 2000);
        handle_live_packet(packet);
        if (!connection) return;
    }
    // A held packet may have started a new collapse. Taking fresh packets now would let them
    // overtake those still waiting.
    if (collapse_holds()) return;
    // With a world, the count is the larger of the floor and the queue length seen at the start of
    // the tick, so a backlog is taken whole instead of growing. Before there is a world, a fixed
    // limit applies.
    const std::size_t count =
        services_.client_world
            ? std::max<std::size_t>(lim::min_packets_per_tick, status.inbound_queued)
            : lim::packets_before_session;
    // The room's list lends its storage to this tick's packets and gets it
    // back however the loop ends.
    struct Kept {
        // Must stay declared before the packets member: members initialise in declaration order,
        // and packets is moved out of home.
        std::vector<std::vector<std::uint8_t>>& home;
        std::vector<std::vector<std::uint8_t>> packets = std::move(home);
        ~Kept() { home = std::move(packets); }
    } kept{taken_packets};
    std::vector<std::vector<std::uint8_t>>& packets = kept.packets;
    connection->take_inbound(count, live.map_generation, packets);
    for (std::size_t i = 0; i < packets.size(); ++i) {
        live.last_packet_tick = live.match_tick_count + 1;
        // The router reads the first byte without checking the size, so an empty packet must not
        // reach it. It still counts as having heard from the server.
        if (packets[i].empty()) continue;
        const PerformanceScope packet_scope("network_packet", 2000);
        handle_live_packet(packets[i]);
        if (!connection) return;  // a refusal retired the connection
        if (collapse_holds()) {
            // The rest of the batch has already left the connection, so it is parked here. If five
            // were taken and the one at index 2 starts a collapse, indexes 3 and 4 are parked and
            // handled first once it finishes. The held queue is empty whenever this loop runs, so
            // appending keeps arrival order.
            for (std::size_t k = i + 1; k < packets.size(); ++k)
                if (!packets[k].empty()) packets_behind_collapse.push_back(std::move(packets[k]));
            return;
        }
    }
}

// A lane the router does not name is an error, not a packet dropped.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
RoomResult LiveMatchRoomImpl::route_live_packet(std::span<const std::uint8_t> packet) {
    // Expects a non-empty packet. An empty error in the result means the packet was handled or
    // deliberately ignored; any text is shown to the player by the caller.
    LiveMatchState& live = services_.live_match;
    const std::uint8_t id = packet[0];
    if (id == network::CosmeticAppearances::frame_id) {
        live.cosmetic_appearances.ingest(packet);
        return {};
    }
    if (id == packet_id::set_color) {
        // The local player's colour takes effect before any deferral.
        const network::TerrainDecodeResult decoded = network::decode_terrain_packet(packet);
        // There is no return here: the colour packet goes on to its lane like any other. One that
        // does not decode is passed over at this point without an error.
        if (decoded.packet)
            if (const auto* set = std::get_if<network::SetColorPacket>(&*decoded.packet))
                apply_live_set_color(*set);
    }
    // Every id has its lane in the protocol's table; one it does not have is
    // not the protocol's, and is dropped.
    const std::optional<network::PacketLane> lane = network::protocol168_lane(id);
    if (!lane) return {};
    if (*lane == network::PacketLane::terrain) {
        // Terrain goes straight to the replica only when one exists and no catch-up is running.
        // During a catch-up even a packet that could be applied has to join the queue, or it would
        // overtake older changes.
        if (terrain_replica && !terrain_catchup_active) return apply_live_terrain_packet(packet);
        // Whoever emptied the queue, it holds no bytes now.
        if (terrain_catchup_queue.empty()) terrain_catchup_bytes = 0;
        // The queue is bounded by packet count and by total bytes. Subtracting from the limit
        // instead of adding to the total avoids overflow, and holds because the total never passes
        // the limit. With a limit of 1000 and 900 used, a packet of 100 bytes fits and one of 101
        // is refused.
        if (terrain_catchup_queue.size() >= lim::terrain_catchup_capacity ||
            lim::terrain_catchup_max_bytes - terrain_catchup_bytes < packet.size()) {
            // Playing on without this packet would leave the map unlike the
            // server's, so this world never goes live.
            fail_match_loading(msg::catchup_failed_key);
            terrain_catchup_queue.clear();
            terrain_catchup_bytes = 0;
            terrain_catchup_active = false;
            // After this the pump finds no connection and stops, leaving the rest of its batch
            // unhandled.
            retire_match_connection(false);
            return {msg::catchup_overflow};
        }
        // The bytes are copied because the span points into storage the pump reuses on later
        // ticks.
        terrain_catchup_queue.emplace_back(packet.begin(), packet.end());
        terrain_catchup_bytes += packet.size();
        return {};
    }
    // Keep this switch free of a default label: one would silence the -Wswitch error that catches
    // an unrouted lane.
    switch (*lane) {
        case network::PacketLane::terrain:
            return {};  // taken above
        case network::PacketLane::runtime:
            return apply_live_runtime_packet(packet);
        case network::PacketLane::world_update:
            return apply_live_world_update(packet);
        case network::PacketLane::create_player:
            return apply_live_create_player(packet);
        case network::PacketLane::state_data:
            return apply_live_state_data(packet);
        case network::PacketLane::skybox:
            return apply_live_skybox(packet);
        case network::PacketLane::weapon:
            return apply_live_weapon_packet(packet);
        case network::PacketLane::tool_action:
            return apply_live_tool_action(packet);
        case network::PacketLane::class_loadout:
            return apply_live_class_loadout(packet);
        case network::PacketLane::sound:
            return services_.cue.apply_live_sound_packet(packet);
        case network::PacketLane::force_team_join:
            return apply_live_force_team_join(packet);
        case network::PacketLane::handshake:  // the session took these before the match
        case network::PacketLane::client:     // the client's own; a server's copy means nothing
            return {};
    }
    return {};
}
#pragma GCC diagnostic pop

// The one place a server packet's failure is reported: said where the
// player is (the HUD's banner in a match) and logged.
void LiveMatchRoomImpl::handle_live_packet(std::span<const std::uint8_t> packet) {
    // The error ends here. The pump is not told of it and goes on with the next packet as long as
    // the connection survives.
    RoomResult result = route_live_packet(packet);
    if (!result.error.empty()) services_.say_on_active_screen(std::move(result.error));
}

// The roster is updated first, whoever the player is, since the model refresh further down works
// from it. The inventory is replaced only for the local player, and only once there is a world.
RoomResult LiveMatchRoomImpl::apply_live_class_loadout(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    const network::WeaponDecodeResult decoded = network::decode_weapon_packet(packet);
    if (!decoded.packet) return {decoded.error};
    const auto* loadout = std::get_if<network::SetClassLoadoutPacket>(&*decoded.packet);
    if (loadout == nullptr ||
        !live.roster.update_loadout(loadout->player_id, loadout->class_id, loadout->tools,
                                    loadout->prefabs, loadout->ugc_tools))
        return {"SetClassLoadout referenced an unknown player"};
    if (!services_.client_world) return {};
    RoomResult result;
    if (local_player == loadout->player_id) {
        const world::ClassDefinition* definition = world::find_class_definition(loadout->class_id);
        // Stays empty when the class is not in the catalog; the selection is then applied without
        // a preferred tool.
        const std::optional<std::uint8_t> preferred =
            definition ? world::preferred_spawn_tool(*definition, loadout->tools) : std::nullopt;
        if (!services_.client_world->apply_server_selection(
                loadout->class_id, loadout->tools, loadout->prefabs, loadout->ugc_tools, preferred))
            result.error = "server loadout could not replace local inventory";
    }
    // Runs even if the inventory replacement failed, so the models still follow the roster. If
    // both fail, this later message replaces the earlier one.
    if (const std::string failed = services_.presentation->sync_roster_players(); !failed.empty())
        result.error = "live loadout model refresh failed: " + failed;
    return result;
}

RoomResult LiveMatchRoomImpl::apply_live_force_team_join(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    // A packet under three bytes is ignored without an error. Only the team in the second byte is
    // used.
    if (packet.size() < 3) return {};
    // A team the match does not have would leave the player on a team screen
    // with no team to take.
    const std::uint8_t team = packet[1];
    if (team != spectator_team_id && team != first_team_id && team != second_team_id)
        return {"ForceTeamJoin named team " + std::to_string(team) +
                ", which the match does not have"};
    // Recorded even when the team screen cannot be opened below, and set before the pause menu is
    // refreshed.
    live.forced_team = team;
    core::diagnostic(
        "join", "ForceTeamJoin team=" + std::to_string(packet[1]) +
                    " team1_classes=" + std::to_string(live.state_info.team_class_ids[0].size()) +
                    " team2_classes=" + std::to_string(live.state_info.team_class_ids[1].size()));
    services_.input.refresh_pause_menu();
    // The team screen is pushed only over the HUD, so a player who is in another menu or still
    // loading is not interrupted. The menu is configured before it is pushed.
    if (services_.client_world && services_.navigation.active() == FrontendScreen::GameHud) {
        send_client_in_menu(true);
        services_.overlays.configure_change_team_menu(false);
        services_.navigation.push(FrontendScreen::ChangeTeam);
    }
    return {};
}

RoomResult LiveMatchRoomImpl::apply_live_world_update(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    // Rows and tail are both decoded before anything is applied, so a packet with a malformed tail
    // changes no player. The row storage is a member reused from one update to the next.
    network::decode_world_update_weapon_rows(packet, world_rows);
    const network::WorldWeaponRowsResult& rows = world_rows;
    if (!rows.error.empty()) return {rows.error};
    const network::WorldUpdateTailResult tail =
        network::decode_world_update_tail(packet, rows.tail_offset);
    if (!tail.error.empty()) return {tail.error};
    RoomResult result;
    const auto stamp = static_cast<std::int32_t>(rows.server_loop);
    // Kept as a maximum so an older update cannot move it backwards. The rows below are still
    // applied with this packet's own stamp.
    live.latest_world_update_stamp = std::max(live.latest_world_update_stamp, stamp);
    for (const network::WorldPlayerWeaponRow& row : rows.rows) {
        const bool local = local_player == row.player_id;
        const network::RemotePlayerReplica* before = live.roster.player(row.player_id);
        // Read before the roster update, which can overwrite the flags behind this pointer.
        // Afterwards the pointer serves only to tell whether the player was known.
        const bool was_disguised = before && (before->state_flags & 2) != 0;
        // A row the roster refuses is skipped whole, including the local reconciliation below.
        if (!live.roster.update_world_state(row, stamp, local)) continue;
        const network::RemotePlayerReplica* replica = live.roster.player(row.player_id);
        if (row.player_id < 128) {
            live.last_known_positions[row.player_id] = {vec3(row.position), true};
            // A dead player's row moves the corpse only while a jetpack death is active for the
            // replica's present generation, so the id alone is not enough.
            if (replica && row.health <= 0 &&
                live.jetpack_deaths.active(row.player_id, replica->generation)) {
                live.jetpack_deaths.update_authority(row.player_id, replica->generation,
                                                     vec3(row.position));
                live.jetpack_corpse_positions[row.player_id] = {vec3(row.position), true};
            }
        }
        // Rows of dead players are left out, so they cannot replace the tool recorded while the
        // player was alive.
        if (replica && row.health > 0) remember_combat_tool(*replica, row.tool_id);
        const bool disguised = (row.state_flags & 2) != 0;
        // Plays on a change only, and not for a player first seen in this row. Flags going from 0
        // to 2 play the on sound, 2 to 3 plays nothing, and 3 to 1 plays the off sound.
        if (before && disguised != was_disguised)
            play_live_one_shot(disguised ? "Zhq_soundfx_PLAYER_engineer_item_DISGUISE_on_001"
                                         : "Zhq_soundfx_PLAYER_engineer_item_DISGUISE_off_001",
                               local ? world::Vec3{} : vec3(row.position), local);
        if (!local && replica) {
            // The next row retries a rig that failed or found no build budget.
            services_.presentation->sync_remote_player_rig(*replica);
            services_.presentation->follow_remote_player(*replica, row, stamp);
            services_.cue.present_live_player_update(*replica);
        }
        if (!local || !services_.client_world) continue;
        // This count, not the packet's stamp, keys the local player's corrections: fuel, movement
        // state and position are all applied against the same sequence.
        const std::int32_t sequence = row.applied_loop_count;
        services_.client_world->note_authoritative_snapshot(sequence, vec3(row.position));
        services_.client_world->apply_server_jetpack_fuel(row.jetpack_fuel, sequence);
        services_.client_world->apply_server_movement_state(row.movement_flags, row.state_flags,
                                                            row.pickup, sequence);
        services_.client_world->reconcile_authoritative(sequence, vec3(row.position),
                                                        vec3(row.velocity));
        // A row older than the player's own tool change still carries the previous tool and would
        // switch it back. With a change pending at sequence 500, a row at 498 leaves the tool
        // alone, while one at 500 applies the server's choice and clears the wait.
        if (live.pending_tool_change && sequence < live.pending_tool_change->sequence) continue;
        // Tool 255 leaves the current tool as it is. The pending change is cleared below even
        // then, and also when the world refuses the tool.
        if (row.tool_id != 255 && !services_.client_world->apply_server_tool(row.tool_id))
            result.error = "owner WorldUpdate selected a tool outside the active loadout";
        live.pending_tool_change.reset();
    }
    if (!services_.client_world) return result;
    // Entity rows go in before turret rows, which refer to entities by id.
    for (const network::WorldEntityRow& row : tail.entities)
        services_.client_world->apply_server_entity_snapshot(live_server_entity(row), stamp);
    for (const network::WorldTurretRow& row : tail.turrets)
        services_.client_world->apply_server_turret_aim(row.entity_id, row.yaw, row.pitch, stamp);
    return result;
}

// Serves three cases: a remote player, the local player's first spawn, which enters the world, and
// a local respawn in a world that already exists. The roster is updated in all three before
// anything reads the replica.
RoomResult LiveMatchRoomImpl::apply_live_create_player(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    network::CreatePlayerDecodeResult decoded;
    {
        const PerformanceScope scope("create_player_decode", lim::create_player_step_budget_us);
        decoded = network::decode_create_player(packet);
        if (decoded.packet && decoded.packet->player_id < live.last_known_positions.size())
            live.last_known_positions[decoded.packet->player_id] = {vec3(decoded.packet->position),
                                                                    true};
    }
    {
        const PerformanceScope scope("create_player_roster", lim::create_player_step_budget_us);
        std::string error;
        // The roster parses the packet itself and can refuse it. The position noted above stays
        // recorded in that case.
        if (!live.roster.apply(packet, &error)) return {std::move(error)};
    }
    if (!decoded.packet) return {};
    const std::uint8_t id = decoded.packet->player_id;
    const network::RemotePlayerReplica* replica = live.roster.player(id);
    // A new life starts with no remembered tool, stamped with the replica's current generation.
    if (id < live.combat_tools.size())
        live.combat_tools[id] = {replica ? replica->generation : 0U, 0, false};
    const bool local = local_player == id;
    if (!local) {
        const PerformanceScope scope("create_player_audio", lim::create_player_step_budget_us);
        if (replica) services_.cue.present_live_player_created(*replica);
    } else {
        live.poi_focus_active = false;
    }
    // The first spawn starts world entry and returns, because the steps below need a world.
    // Clearing the waiting flag keeps a second CreatePlayer from starting the entry again while
    // the map loads.
    if (local && replica && awaiting_spawn && !services_.client_world) {
        awaiting_spawn = false;
        live.local_player_spawned = true;
        // A spawn that comes while the map still loads waits for it: the
        // loading's completion enters the world.
        if (services_.map)
            services_.world.start_tutorial_pressed();
        else
            services_.world.enter_when_map_loaded();
        if (!replica->dead) services_.cue.begin_local_spawn_audio(replica->class_id);
        return {};
    }
    if (!services_.client_world) return {};
    RoomResult result;
    if (const std::string failed = services_.presentation->sync_roster_players(); !failed.empty())
        result.error = "live CreatePlayer model failed: " + failed;
    if (!local || !replica) return result;
    live.local_player_spawned = true;
    // From here on the local player respawns in the running world: class and movement scale first,
    // then the transform, with the inventory last.
    services_.client_world->apply_server_class(
        replica->class_id,
        network::protocol168_movement_scale(live.live_initial_info, replica->class_id));
    services_.client_world->apply_authoritative_transform(replica->position, replica->orientation,
                                                          replica->velocity);
    if (!replica->dead) services_.cue.begin_local_spawn_audio(replica->class_id);
    // Tool state from the previous life is dropped. A leftover pending change would make later
    // world updates skip the server's tool until its sequence was reached.
    live.pending_tool_change.reset();
    live.last_sent_tool.reset();
    services_.presentation->end_local_death(replica->team, replica->dead);
    const world::ClassDefinition* definition = world::find_class_definition(replica->class_id);
    const std::optional<std::uint8_t> preferred =
        definition ? world::preferred_spawn_tool(*definition, replica->loadout) : std::nullopt;
    if (!services_.client_world->apply_server_selection(
            replica->class_id, replica->loadout, replica->prefabs, replica->items, preferred))
        result.error = "CreatePlayer loadout could not replace local inventory";
    return result;
}

RoomResult LiveMatchRoomImpl::apply_live_state_data(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    std::string error;
    std::optional<network::Protocol168StateInfo> state =
        network::decode_protocol168_state_info(packet, error);
    // A packet that does not decode leaves the previous state info in place.
    if (!state) return {std::move(error)};
    for (const std::string& note : state->notes)
        core::diagnostic("network", note);
    live.state_info = std::move(*state);
    // A view needs both a point and a rotation, so the shorter list decides: three points and two
    // rotations give two views.
    const std::size_t views = std::min(live.state_info.screenshot_points.size(),
                                       live.state_info.screenshot_rotations.size());
    // Handled apart because the remainder below would divide by zero.
    if (views == 0) {
        live.screenshot_view_index = 0;
        live.screenshot_view_time = 0.0;
    } else {
        // Keeps the current view when it still exists and wraps it otherwise: index 4 with three
        // views becomes 1.
        live.screenshot_view_index %= views;
    }
    // Once set, the flag is not cleared by a later packet that lacks it. The overlays, in
    // contrast, are ended for each packet that carries it.
    if (!live.map_ended) live.map_ended = live.state_info.map_ended;
    if (live.state_info.map_ended) end_map_overlays();
    // A named environment takes precedence: the server's fog colour is used only when no name is
    // set.
    if (live.environment_name.empty())
        services_.world_renderer.set_fog_color(live.state_info.fog_color);
    apply_retail_state_lighting();
    services_.input.refresh_pause_menu();
    if (services_.client_world) services_.presentation->sync_roster_players();
    return {};
}

}  // namespace quarrion::frontend
