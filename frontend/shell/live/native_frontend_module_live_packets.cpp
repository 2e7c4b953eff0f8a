// The live packet pump: each tick takes what the connection's network thread
// queued and applies it in arrival order to the roster, the world session,
// the terrain replica (deferred while the replica is not ready) and the HUD.
// The packets of the combat, world-event, sound, HUD and cosmetic handlers
// that have not arrived yet are dropped one by one, nothing else with them.
#include <algorithm>
#include <chrono>
#include <variant>

#include "core/diagnostic.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/create_player.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "network/protocol168/runtime.h"
#include "network/protocol168/state_info.h"
#include "network/protocol168/terrain_replica.h"
#include "network/protocol168/weapons.h"
#include "network/protocol168/world_update.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

namespace {

// Routes packets by their first byte: terrain goes to the replica or its catch-up queue, and the
// rest to handlers that decode first and then change the shared match state. Where a packet
// touches the roster and the world, the roster is updated first and the world follows for the
// local player only. A packet that cannot be decoded leaves a text in the status message and is
// dropped, while an overflowing catch-up queue ends the connection. World updates also settle the
// predictions and tool changes left by the sending side.
bool is_terrain_packet(std::uint8_t id) {
    switch (id) {
        case 7:
        case 11:
        case 29:
        case 30:
        case 31:
        case 32:
        case 33:
        case 37:
        case 38:
        case 40:
            return true;
        default:
            return false;
    }
}

world::Vec3 vec3(const std::array<float, 3>& v) {
    return {v[0], v[1], v[2]};
}

}  // namespace

void NativeFrontendModule::Impl::pump_live_match_packets() {
    LiveMatchState& live = live_match;
    if (!live.live_match_active || !connection) return;
    const PerformanceScope scope("network_packets", 2000);
    begin_live_sound_pump();
    if (live.ugc_role != 0 && world && live.local_player_spawned && !live.ugc_entities_requested) {
        // A failed send is tried again next tick.
        const std::uint8_t request[] = {99, live.ugc_mode, 1};
        const std::uint8_t message[] = {100, 4};
        // The flag needs both sends to succeed. If the first is queued and the second fails, both
        // go out again on the next tick.
        live.ugc_entities_requested = connection->send(request) && connection->send(message);
    }
    const network::LiveProtocol168Status status = connection->status();
    // With a world, the limit grows to the backlog counted here, so a burst above the minimum is
    // asked for in one tick. Without a world a fixed limit applies, however long the queue is.
    const std::size_t count =
        world ? std::max<std::size_t>(lim::min_packets_per_tick, status.inbound_queued)
              : lim::packets_before_session;
    std::vector<std::vector<std::uint8_t>> packets =
        connection->take_inbound(count, live.map_generation);
    for (const std::vector<std::uint8_t>& packet : packets) {
        // Stamped before the empty check, so an empty packet also counts as a sign of life from
        // the server.
        live.last_packet_tick = live.match_tick_count + 1;
        if (packet.empty()) continue;
        const PerformanceScope packet_scope("network_packet", 2000);
        handle_live_packet(packet);
        if (!connection) return;  // a refusal retired the connection
    }
}

// The packet must not be empty, because its id is read without a check; the pump skips empty ones.
// The span points into the pump's batch and is valid only during the call.
void NativeFrontendModule::Impl::handle_live_packet(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = live_match;
    const std::uint8_t id = packet[0];
    if (is_terrain_packet(id)) {
        // While catch-up is active, new terrain packets join the queue even if the replica exists.
        // Applying them directly would let them overtake older edits that are still waiting.
        if (live.terrain_replica && !live.terrain_catchup_active) {
            apply_live_terrain_packet(packet);
            return;
        }
        if (live.terrain_catchup_queue.size() >= lim::terrain_catchup_capacity) {
            // Playing on without this packet would leave the map unlike the
            // server's, so this world never goes live.
            status_message = msg::catchup_overflow;
            fail_match_loading(msg::catchup_failed_key);
            // The queue and its flag are cleared before the connection is retired. The pump then
            // finds no connection and leaves the rest of its batch unread.
            live.terrain_catchup_queue.clear();
            live.terrain_catchup_active = false;
            retire_match_connection(false);
            return;
        }
        // Copied, since the batch behind the span is gone when the tick ends.
        live.terrain_catchup_queue.emplace_back(packet.begin(), packet.end());
        return;
    }
    switch (id) {
        case 0:
        case 5:
        case 64:
            apply_live_runtime_packet(packet);
            return;
        case 2:
            apply_live_world_update(packet);
            return;
        case 28:
            apply_live_create_player(packet);
            return;
        case 22:
        case 23:
        case 24:
        case 25:
            apply_live_sound_packet(packet);
            return;
        case 45:
            apply_live_state_data(packet);
            return;
        case 13: {
            const network::WeaponDecodeResult decoded = network::decode_weapon_packet(packet);
            if (!decoded.packet) {
                status_message = decoded.error;
                return;
            }
            // The null test comes first because the roster call reads through the pointer. A false
            // result from the roster means nothing is passed on to the world.
            const auto* loadout = std::get_if<network::SetClassLoadoutPacket>(&*decoded.packet);
            if (loadout == nullptr ||
                !live.roster.update_loadout(loadout->player_id, loadout->class_id, loadout->tools,
                                            loadout->prefabs, loadout->ugc_tools)) {
                status_message = "SetClassLoadout referenced an unknown player";
                return;
            }
            // Other players' loadouts stop at the roster; only the local player's also replaces
            // the inventory. An unset local id compares unequal to every player id.
            if (world && live.local_player_id == loadout->player_id) {
                const world::ClassDefinition* definition =
                    world::find_class_definition(loadout->class_id);
                // A class the catalog does not know gives no preferred tool, and the server's
                // selection is still applied.
                const std::optional<std::uint8_t> preferred =
                    definition ? world::preferred_spawn_tool(*definition, loadout->tools)
                               : std::nullopt;
                if (!world->apply_server_selection(loadout->class_id, loadout->tools,
                                                   loadout->prefabs, loadout->ugc_tools, preferred))
                    status_message = "server loadout could not replace local inventory";
            }
            return;
        }
        case 115:
            if (packet.size() < 3) return;
            core::diagnostic("join", "ForceTeamJoin team=" + std::to_string(packet[1]));
            return;
        default:
            // Not handled yet: the combat, tool, world-event, sound, HUD and
            // cosmetic packets. Only this packet is dropped.
            return;
    }
}

// Needs a terrain replica, which the dispatcher checks before calling. The replica takes the edit
// first, then the chunks it marked are queued for new meshes and its impact events go to the melee
// hints. After an error neither list is taken.
void NativeFrontendModule::Impl::apply_live_terrain_packet(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = live_match;
    // PrefabComplete and the prefab actions wait for the prefab glue.
    if (packet[0] == 29 || packet[0] == 30 || packet[0] == 31) return;
    const network::TerrainReplicaResult result = live.terrain_replica->apply(packet);
    if (!result.decoded || !result.error.empty()) {
        status_message = result.error;
        return;
    }
    const std::vector<world::ChunkKey> dirty = live.terrain_replica->take_dirty_chunks();
    queue_live_chunk_remeshes(dirty);
    note_live_melee_hints(live.terrain_replica->take_impact_events());
}

// Handles three of the packet types the decoder can return: clock, health and departure. Any other
// decoded type falls through without effect.
void NativeFrontendModule::Impl::apply_live_runtime_packet(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = live_match;
    const network::RuntimeDecodeResult decoded = network::decode_runtime_packet(packet);
    if (!decoded.packet) {
        status_message = decoded.error;
        return;
    }
    if (const auto* clock = std::get_if<network::ClockSyncPacket>(&*decoded.packet)) {
        if (clock->server_loop > lim::clock_sync_max_server_loop) {
            status_message = "ClockSync returned an invalid server loop";
            return;
        }
        // The local clock is cut to a 10,000 ms cycle so it can be compared with the client time
        // echoed in the packet.
        const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count() %
                            10'000;
        std::int64_t round_trip = now_ms - clock->client_time;
        // A negative difference means the cycle wrapped in between: sent at 9950 and back at 30
        // gives -9920, corrected to 80 ms. A round trip of ten seconds or more would look shorter
        // than it was.
        if (round_trip < 0) round_trip += 10'000;
        // Half the round trip is added as travel time at 60 loops a second. With server loop 1200
        // and 80 ms, that is 1200 + 2.4, cut to 1202.
        const auto estimate = static_cast<std::int32_t>(
            clock->server_loop + static_cast<double>(round_trip) * 0.001 * 0.5 * 60.0);
        // Differences within the tolerance are ignored so that jitter does not move the loop. The
        // maximum keeps the estimate from running backwards, so in effect only a larger jump ahead
        // changes it.
        if (estimate - live.server_loop_estimate > lim::clock_sync_tolerance_loops ||
            live.server_loop_estimate - estimate > lim::clock_sync_tolerance_loops)
            live.server_loop_estimate = std::max(live.server_loop_estimate, estimate);
        return;
    }
    // The health value is applied to the local player. The roster needs a known id and the world a
    // spawned player, while the HUD is updated in either case.
    if (const auto* hp = std::get_if<network::SetHpPacket>(&*decoded.packet)) {
        if (live.local_player_id) live.roster.update_health(*live.local_player_id, hp->health);
        if (world && live.local_player_spawned) world->set_server_health(hp->health);
        hud.set_health(hp->health);
        return;
    }
    if (const auto* left = std::get_if<network::PlayerLeftPacket>(&*decoded.packet)) {
        live.roster.remove(left->player_id);
        present_live_player_left(left->player_id);
        // Clearing the slot keeps a later player with the same id from inheriting the old position
        // and tool. The bound is checked because the id comes from the packet.
        if (left->player_id < live.last_known_positions.size()) {
            live.last_known_positions[left->player_id] = {};
            live.combat_tools[left->player_id] = {};
        }
    }
}

void NativeFrontendModule::Impl::apply_live_world_update(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = live_match;
    const network::WorldWeaponRowsResult rows = network::decode_world_update_weapon_rows(packet);
    if (!rows.error.empty()) {
        status_message = rows.error;
        return;
    }
    // Both the weapon rows and the tail must decode before anything is applied, so an update with
    // a broken tail changes no player. The tail starts at the offset where the rows ended.
    const network::WorldUpdateTailResult tail =
        network::decode_world_update_tail(packet, rows.tail_offset);
    if (!tail.error.empty()) {
        status_message = tail.error;
        return;
    }
    const auto stamp = static_cast<std::int32_t>(rows.server_loop);
    // Updates may carry an older loop than one already seen; the maximum keeps the newest stamp.
    live.latest_world_update_stamp = std::max(live.latest_world_update_stamp, stamp);
    for (const network::WorldPlayerWeaponRow& row : rows.rows) {
        const bool local = live.local_player_id == row.player_id;
        // When the roster turns a row down, nothing else from it is used: no position, no tool and
        // no correction of the local player.
        if (!live.roster.update_world_state(row, stamp, local)) continue;
        if (row.player_id < live.last_known_positions.size())
            live.last_known_positions[row.player_id] = {vec3(row.position), true};
        const network::RemotePlayerReplica* replica = live.roster.player(row.player_id);
        if (replica && !local) present_live_player_update(*replica);
        // The tool is remembered only from a living player holding a known weapon, so the entry
        // still names the last weapon after death. The generation ties it to this occupant of the
        // slot.
        if (replica && row.health > 0 && row.player_id < live.combat_tools.size() &&
            world::find_weapon_definition(row.tool_id))
            live.combat_tools[row.player_id] = {replica->generation, row.tool_id, true};
        if (!local || !world) continue;
        // This is the client's own sequence number, as sent in its state packets. It tells the
        // world which recorded prediction the row answers.
        const std::int32_t sequence = row.applied_loop_count;
        world->note_authoritative_snapshot(sequence, vec3(row.position));
        world->apply_server_jetpack_fuel(row.jetpack_fuel, sequence);
        world->apply_server_movement_state(row.movement_flags, row.state_flags, row.pickup,
                                           sequence);
        world->reconcile_authoritative(sequence, vec3(row.position), vec3(row.velocity));
        // A row older than the last tool change still shows the previous tool. With a change sent
        // at sequence 120, a row for 118 is passed over here and the change stays pending; a row
        // for 120 or later decides the tool. Without this the selection would flick back.
        if (live.pending_tool_change && sequence < live.pending_tool_change->sequence) continue;
        // Tool id 255 leaves the current selection alone, yet still settles the pending change
        // below.
        if (row.tool_id != 255 && !world->apply_server_tool(row.tool_id))
            status_message = "owner WorldUpdate selected a tool outside the active loadout";
        live.pending_tool_change.reset();
    }
}

// Covers every player's creation, and for the local one both the first spawn, which builds the
// world, and a respawn into the existing one. The packet is decoded here for its id and position,
// while the roster parses it on its own and has the final say on whether it is accepted.
void NativeFrontendModule::Impl::apply_live_create_player(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = live_match;
    const network::CreatePlayerDecodeResult decoded = network::decode_create_player(packet);
    if (decoded.packet && decoded.packet->player_id < live.last_known_positions.size())
        live.last_known_positions[decoded.packet->player_id] = {vec3(decoded.packet->position),
                                                                true};
    std::string error;
    if (!live.roster.apply(packet, &error)) {
        status_message = error;
        return;
    }
    if (!decoded.packet) return;
    const std::uint8_t id = decoded.packet->player_id;
    const network::RemotePlayerReplica* replica = live.roster.player(id);
    // A new life starts with no known tool. The entry becomes valid again through a world update
    // or, for the local player, the next state packet.
    if (id < live.combat_tools.size())
        live.combat_tools[id] = {replica ? replica->generation : 0U, 0, false};
    if (replica) present_live_player_created(*replica);
    if (live.local_player_id != id || !replica) return;
    // The first spawn is recognised by the pending spawn request and the missing world. The world
    // is then built from the replica, so the respawn steps below are skipped.
    if (live.awaiting_spawn && !world) {
        live.awaiting_spawn = false;
        live.local_player_spawned = true;
        enter_live_world(*replica);
        return;
    }
    if (!world) return;
    live.local_player_spawned = true;
    // On a respawn the existing world takes the class and its movement scale, then the position,
    // and last the inventory.
    world->apply_server_class(replica->class_id, network::protocol168_movement_scale(
                                                     live.live_initial_info, replica->class_id));
    world->apply_authoritative_transform(replica->position, replica->orientation,
                                         replica->velocity);
    // Tool changes from the previous life no longer matter. Clearing both values lets the server's
    // tool through at once and makes the next full state packet announce the tool afresh.
    live.pending_tool_change.reset();
    live.last_sent_tool.reset();
    const world::ClassDefinition* definition = world::find_class_definition(replica->class_id);
    const std::optional<std::uint8_t> preferred =
        definition ? world::preferred_spawn_tool(*definition, replica->loadout) : std::nullopt;
    if (!world->apply_server_selection(replica->class_id, replica->loadout, replica->prefabs,
                                       replica->items, preferred))
        status_message = "CreatePlayer loadout could not replace local inventory";
}

void NativeFrontendModule::Impl::apply_live_state_data(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = live_match;
    std::string error;
    std::optional<network::Protocol168StateInfo> state =
        network::decode_protocol168_state_info(packet, error);
    if (!state) {
        status_message = error;
        return;
    }
    live.state_info = std::move(*state);
    // Once the map has ended it stays ended: a later state packet saying otherwise does not clear
    // the flag.
    if (!live.map_ended) live.map_ended = live.state_info.map_ended;
    // Fog and lighting are refreshed after the new state is stored, as the fog colour is read from
    // it.
    world_renderer.set_fog_color(live.state_info.fog_color);
    apply_retail_state_lighting();
}

}  // namespace quarrion::frontend
