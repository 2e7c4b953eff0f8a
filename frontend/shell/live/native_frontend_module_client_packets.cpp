// The client's packets of a live match: the state packet every tick with its
// input sequence and prediction sample, the spawn request and the in-menu
// flag.
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "network/protocol168/session.h"
#include "network/protocol168/weapons.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace lim = live_match_limits;

// Sends the client's side of a live match over the shared connection, and does nothing once that
// connection is gone. The state packet draws on the world session and the roster, and leaves
// behind a numbered prediction and a pending tool change that later world updates are checked
// against. A spawn request marks the match as awaiting its player, which lets the answering create
// packet build the world.
void NativeFrontendModule::Impl::send_clock_sync(std::vector<std::uint8_t> packet) {
    if (!live_match.live_match_active || !connection) return;
    if (!connection->send(packet)) status_message = "failed to queue ClockSync";
}

void NativeFrontendModule::Impl::send_live_client_data() {
    LiveMatchState& live = live_match;
    if (!live.live_match_active || !connection || !world || !live.local_player_id) return;
    const network::RemotePlayerReplica* entry = live.roster.player(*live.local_player_id);
    const bool spectator = entry != nullptr && entry->team == 0;
    // Spectators (team 0) and dead players still send sequence, id and orientation, but no tool,
    // flags or prediction. A player missing from the roster does not count as a spectator.
    const bool reduced = spectator || !world->alive();

    network::ClientDataPacket packet;
    const std::int32_t sequence = live.client_data_sequence++;
    packet.loop_count = static_cast<std::uint32_t>(sequence);
    packet.player_id = *live.local_player_id;
    // The phase is the sequence shifted by 7 and wrapped to 0..15: sequence 0 gives 7, sequence 9
    // gives 0.
    packet.loop_phase = static_cast<std::uint8_t>((sequence + 7) & 15);
    const world::Vec3 look = world->player().orientation;
    packet.orientation = {static_cast<float>(look.x), static_cast<float>(look.y),
                          static_cast<float>(look.z)};
    if (!reduced) {
        // Recorded under the number the packet carries, because the server's rows name the
        // sequence they applied and reconciliation looks back by it.
        world->record_network_prediction(sequence);
        const std::uint8_t tool = world->selected_tool_id().value_or(0);
        if (entry != nullptr && world::find_weapon_definition(tool))
            live.combat_tools[*live.local_player_id] = {entry->generation, tool, true};
        // The first tool after a spawn counts as a change too, since the last sent tool is then
        // empty.
        if (!live.last_sent_tool || *live.last_sent_tool != tool) {
            live.pending_tool_change = PendingToolChange{tool, sequence};
            live.last_sent_tool = tool;
        }
        packet.tool = tool;
        packet.movement_flags = world->movement_flags();
        packet.action_flags = world->action_flags();
        packet.deployment_yaw = static_cast<float>(world->weapon_deployment_yaw());
    }
    if (!connection->send(network::encode_packet(packet))) {
        const network::LiveProtocol168Status status = connection->status();
        if (!status.error.empty()) status_message = status.error;
    }
}

bool NativeFrontendModule::Impl::send_initial_player(std::uint8_t team, std::uint8_t class_id) {
    LiveMatchState& live = live_match;
    if (!connection || team > lim::max_team || class_id > lim::max_class_id) return false;
    network::Protocol168SessionConfig session;
    session.player_name =
        live.match_player_name.empty() ? config.player_name : live.match_player_name;
    session.team = team;
    session.class_id = class_id;
    if (!connection->send(network::encode_protocol168_new_player_connection(session))) {
        status_message = "failed to queue NewPlayerConnection(15)";
        return false;
    }
    // Set only once the request is queued, so a failed send leaves no spawn to wait for.
    live.awaiting_spawn = true;
    return true;
}

void NativeFrontendModule::Impl::send_client_in_menu(bool in_menu) {
    if (!live_match.live_match_active || !connection) return;
    const std::uint8_t packet[] = {110, static_cast<std::uint8_t>(in_menu ? 1 : 0)};
    if (!connection->send(packet)) status_message = "failed to queue ClientInMenu(110)";
}

}  // namespace quarrion::frontend
