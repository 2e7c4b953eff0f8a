// The client's packets of a live match: the state packet every tick with its
// input sequence and prediction sample, the weapon actions with the
// frontend's own placement checks, the spawn request, the in-menu flag and
// the hosting player's claim of its own local server's room.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "frontend/match/world_step_rules.h"
#include "frontend/presentation/view_model/placement_queries.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/connection/session.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/weapon_action_adapter.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/motion/prefab_placement.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace lim = live_match_limits;

// A packet that arrives while no match is active is dropped, not kept for later.
void LiveMatchRoomImpl::send_clock_sync(std::vector<std::uint8_t> packet) {
    if (!live_match_active || !connection) return;
    if (!connection->send(packet))
        report_match_failure("network", "failed to queue ClockSync", false);
}

// Sends one state packet per call and uses up one sequence number, even for a dead player or a
// spectator. The weapon actions and the tool change record refer back to these numbers.
void LiveMatchRoomImpl::send_live_client_data() {
    LiveMatchState& live = services_.live_match;
    if (!live_match_active || !connection || !services_.client_world || !local_player) return;
    // Goes before the sequence is advanced, so the hosting room judges the claim by the number
    // this packet is about to take.
    send_room_admin_claim();
    const network::RemotePlayerReplica* entry = live.roster.player(*local_player);
    const bool spectator =
        entry != nullptr && entry->team == 0 && live.live_initial_info.header_flag_9;
    // A spectator, a dead player or one watching the death camera still sends a packet, but only
    // with its sequence, id and view direction; tool and flags keep the packet's defaults and no
    // prediction is recorded.
    const bool reduced = spectator || !services_.client_world->alive() ||
                         services_.presentation->death_camera_active();

    network::ClientDataPacket packet;
    // The counter holds the next number to send. send_live_weapon_action subtracts one from it to
    // name the last packet sent.
    const std::int32_t sequence = live.client_data_sequence++;
    packet.loop_count = static_cast<std::uint32_t>(sequence);
    packet.player_id = *local_player;
    // The low four bits of the sequence plus 7: sequence 0 gives 7, 8 gives 15 and 9 wraps to 0.
    packet.loop_phase = static_cast<std::uint8_t>((sequence + 7) & 15);
    const world::Vec3 look = services_.client_world->player().orientation;
    packet.orientation = {static_cast<float>(look.x), static_cast<float>(look.y),
                          static_cast<float>(look.z)};
    if (!reduced) {
        // Stored under the same number the packet carries, so that sample and packet can be
        // matched.
        services_.client_world->record_network_prediction(sequence);
        const std::uint8_t tool = services_.client_world->selected_tool_id().value_or(0);
        // Only tools with a weapon definition are recorded. The roster entry's generation is kept
        // with the tool, so the record stays tied to that entry.
        if (entry != nullptr && world::find_weapon_definition(tool))
            live.combat_tools[*local_player] = {entry->generation, tool, true};
        // Notes the first packet that carries a new tool. With tool 5 in packet 40 and tool 6 in
        // packet 41, the pending change is tool 6 at 41. The first packet of all counts as a
        // change too, as nothing was sent before it.
        if (!live.last_sent_tool || *live.last_sent_tool != tool) {
            live.pending_tool_change = PendingToolChange{tool, sequence};
            live.last_sent_tool = tool;
        }
        packet.tool = tool;
        packet.movement_flags = services_.client_world->movement_flags();
        packet.action_flags = services_.client_world->action_flags();
        packet.deployment_yaw = static_cast<float>(services_.client_world->weapon_deployment_yaw());
    }
    // The buffer is a member, so the packet sent every tick can reuse it.
    network::encode_packet(packet, client_data_bytes);
    if (!connection->send(client_data_bytes)) {
        const network::LiveProtocol168Status status = connection->status();
        // A failed send without an error text passes silently; the next tick sends a fresh state
        // anyway.
        if (!status.error.empty()) report_match_failure("network", status.error, false);
    }
}

// Relies on its caller, send_live_client_data, having checked the connection and local_player,
// which are used here without a test.
void LiveMatchRoomImpl::send_room_admin_claim() {
    if (!services_.hosting->take_due_room_admin_claim(services_.live_match.client_data_sequence))
        return;
    // The line carries a room secret: it goes to the server and nowhere else.
    network::ChatMessagePacket packet;
    packet.player_id = *local_player;
    packet.chat_type = 0;
    packet.text = services_.hosting->room_admin_command();
    // With no command there is nothing to send, and the claim is not marked as made.
    if (packet.text.empty()) return;
    const std::vector<std::uint8_t> bytes = network::encode_packet(packet);
    if (bytes.empty() || !connection->send(bytes)) {
        // The report names the step but never the text, which holds the secret.
        report_match_failure("network", "failed to queue the room admin claim", true);
        return;
    }
    // Marked only once the line is queued, so a failed send does not pass for a claim.
    services_.hosting->mark_host_claimed();
}

// Both values are checked against their limits before they reach the wire. Out of range values or
// a missing connection return false without a report; a failed send is reported as well.
bool LiveMatchRoomImpl::send_initial_player(std::uint8_t team, std::uint8_t class_id) {
    LiveMatchState& live = services_.live_match;
    if (!connection || team > lim::max_team || class_id > lim::max_class_id) return false;
    network::Protocol168SessionConfig session;
    // A name given for this match wins over the configured one.
    session.player_name =
        live.match_player_name.empty() ? services_.config.player_name : live.match_player_name;
    session.team = team;
    session.class_id = class_id;
    if (!connection->send(network::encode_protocol168_new_player_connection(session))) {
        report_match_failure("network", "failed to queue NewPlayerConnection(15)", true);
        return false;
    }
    // Set only after the request is queued; otherwise the client would wait for a spawn nobody was
    // asked for.
    awaiting_spawn = true;
    return true;
}

void LiveMatchRoomImpl::send_client_in_menu(bool in_menu) {
    if (!live_match_active || !connection) return;
    const std::uint8_t packet[] = {network::protocol168_packet_id::client_in_menu,
                                   static_cast<std::uint8_t>(in_menu ? 1 : 0)};
    if (!connection->send(packet))
        report_match_failure("network", "failed to queue ClientInMenu(110)", false);
}

namespace {

// Halves round away from zero: 2.5 becomes 3 and -2.5 becomes -3.
world::Vec3 rounded_cell(world::Vec3 position) {
    return {std::round(position.x), std::round(position.y), std::round(position.z)};
}

std::array<float, 3> floats(world::Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// The tool value and shot mode the server expects of a tool's action.
void fill_definition_fields(network::WeaponActionWireContext& context, std::uint8_t tool,
                            world::WeaponActionKind kind) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    // A tool without a weapon definition sends zeros in both fields.
    if (!definition) {
        context.definition_value = 0;
        context.shot_mode = 0;
        return;
    }
    // The override, when present, replaces the block damage. The fraction is cut and the result
    // held within 0 to 32767 so that it fits the 16-bit field: 37.9 gives 37, -4 gives 0, 50000
    // gives 32767, and an infinite or NaN value gives 0.
    const double value = definition->block_damage_override.value_or(definition->block_damage);
    context.definition_value = static_cast<std::int16_t>(
        std::clamp(std::isfinite(value) ? std::trunc(value) : 0.0, 0.0, 32'767.0));
    // Every kind but melee gets mode 2, block and deploy actions included.
    context.shot_mode = kind == world::WeaponActionKind::melee ? 0 : 2;
}

}  // namespace

// Gathers what the placement queries need at this moment. Without a world only the map is filled
// in and the rest keeps its defaults.
PlacementContext LiveMatchRoomImpl::live_placement_context() const {
    PlacementContext context;
    context.map = services_.map.get();
    if (!services_.client_world) return context;
    context.eye = services_.client_world->eye_position();
    context.direction = services_.client_world->player().orientation;
    context.live_match = live_match_active;
    context.blocks_remaining = services_.client_world->blocks_remaining();
    context.unlimited_blocks = services_.client_world->unlimited_blocks;
    context.occupied = occupied_by_players(services_.client_world->player().position, {});
    // The start of the line being drawn, which is why send_live_weapon_actions sets it before the
    // action itself is built.
    context.drag_start = services_.live_match.block_line_start;
    return context;
}

// Some kinds only change local state and end here; the others go on to send_live_weapon_action,
// one by one and in order.
void LiveMatchRoomImpl::send_live_weapon_actions(const std::vector<world::WeaponAction>& actions) {
    LiveMatchState& live = services_.live_match;
    using Kind = world::WeaponActionKind;
    for (const world::WeaponAction& action : actions) {
        // A new shot or swing must not inherit the hit confirmed for the one before.
        if (action.kind == Kind::shot || action.kind == Kind::melee) live.hit_confirmed = false;
        world::WeaponAction sent = action;
        if (action.kind == Kind::single_block || action.kind == Kind::block_line_start) {
            // A drag starts a block line where the press aims; a single block
            // is a line whose two ends are the aimed cell, sent at once.
            const world::BlockTarget target = services_.client_world && services_.map
                                                  ? current_block_target(live_placement_context())
                                                  : world::BlockTarget{};
            // Without an aimed cell the old start is dropped, so the block_line that follows is
            // refused instead of running from a stale cell.
            if (target.has_cell)
                live.block_line_start = WireCell{target.x, target.y, target.z};
            else
                live.block_line_start.reset();
            if (action.kind == Kind::block_line_start) continue;
            // The single block becomes a line from the cell just stored to the cell aimed at.
            sent.kind = Kind::block_line;
        }
        if (action.kind == Kind::prefab_rotate) {
            // Counts 0, 1, 2, 3 and back to 0. fill_live_prefab_context reads it for both the
            // ghost and the packet.
            live.prefab_quarter_turns =
                static_cast<std::uint8_t>((live.prefab_quarter_turns + 1) % 4);
            continue;
        }
        if (action.kind == Kind::pick_color) {
            pick_live_block_color();
            continue;
        }
        // Tested only here, so that the local changes above work without a connection too. Past
        // this point send_live_weapon_action uses the player, the world and the connection without
        // asking again.
        if (!live_match_active || !connection || !local_player || !services_.client_world ||
            action.kind == Kind::placement_rejected)
            continue;
        // False means that a packet could not be queued, so the remaining actions are dropped. A
        // refused placement returns true and lets the others go on.
        if (!send_live_weapon_action(sent)) return;
    }
}

// Takes the colour of the block looked at, within a reach of 10, as the building colour. The local
// change stays even when there is no connection to tell.
void LiveMatchRoomImpl::pick_live_block_color() {
    LiveMatchState& live = services_.live_match;
    if (!live_match_active || !services_.client_world) return;
    const std::optional<world::VxlColor> color =
        services_.client_world->looked_at_block_color(10.0);
    if (!color) return;
    // Packed with red highest: red 255, green 128 and blue 0 give 0xFF8000.
    const std::uint32_t packed =
        (std::uint32_t{color->r} << 16) | (std::uint32_t{color->g} << 8) | color->b;
    // Later actions take their colour from here, and the prefab colours are mixed with it.
    live.picked_block_color = packed;
    services_.client_world->set_block_color({color->r, color->g, color->b, 255});
    services_.presentation->reload_weapon_view_model();
    if (!connection || !local_player) return;
    if (!connection->send(network::encode_packet(network::SetColorPacket{*local_player, packed})))
        report_match_failure("network", "failed to queue SetColor(11)", true);
}

// Fills the shared fields, lets the switch check the placement and settle the position, then
// encodes and queues the packets. True means that the action is dealt with, even if refused; false
// means that queueing failed.
bool LiveMatchRoomImpl::send_live_weapon_action(const world::WeaponAction& action) {
    LiveMatchState& live = services_.live_match;
    using Kind = world::WeaponActionKind;
    const std::uint8_t player = *local_player;
    network::WeaponActionWireContext context;
    // The number of the last state packet sent: a counter of 41 gives 40. Before the first packet
    // the counter is 0, and the max keeps -1 from wrapping to a huge unsigned value.
    context.sequence = static_cast<std::uint32_t>(std::max(0, live.client_data_sequence - 1));
    context.server_loop = static_cast<std::uint32_t>(live.latest_world_update_stamp);
    context.player_id = player;
    world::Vec3 position = services_.client_world->player().position;
    const bool placed = action.kind == Kind::flare_block || action.kind == Kind::prefab_build ||
                        action.kind == Kind::ugc_place || action.kind == Kind::paint_block ||
                        action.kind == Kind::paint_blocks || action.kind == Kind::block_line;
    // Placing kinds start from the aimed spot and the others from the player's position; several
    // cases below replace it with an exact cell.
    if (placed) position = services_.client_world->placement_position(10.0);
    context.orientation = floats(services_.client_world->player().orientation);
    context.velocity = floats(services_.client_world->action_velocity(action));
    fill_definition_fields(context, action.tool, action.kind);
    context.yaw = static_cast<float>(services_.client_world->yaw());
    context.color = live.picked_block_color.value_or(lim::default_block_color);
    std::vector<network::ColoredTerrainCell> expected_colors;

    // A refused placement says why where the player looks, in the chat lane;
    // the log keeps it too.
    const auto refuse = [this](const char* why) {
        report_match_failure("world", why, false);
        services_.overlays.add_chat_line(why, {255, 100, 100, 255});
        services_.cue.play_build_error();
        // A refusal is not a send failure, so the caller carries on with its remaining actions.
        return true;
    };
    const PlacementContext placement = live_placement_context();
    switch (action.kind) {
        case Kind::deploy: {
            const std::optional<world::TutorialWorldSession::DeployableTarget> target =
                services_.client_world->deployable_target(action.tool);
            // The world decides whether the tool can stand here, and its answer supplies both the
            // cell and the face.
            if (!target) {
                return refuse("deployable placement is not valid here");
            }
            position = {static_cast<double>(target->x), static_cast<double>(target->y),
                        static_cast<double>(target->z)};
            context.face = target->face;
            break;
        }
        case Kind::flare_block: {
            const world::BlockTarget target =
                services_.map ? current_block_target(placement) : world::BlockTarget{};
            const world::BlockLineGhost ghost =
                target.has_cell ? current_flare_ghost(placement, target) : world::BlockLineGhost{};
            // A flare needs an aimed cell, a ghost with cells and, unless blocks are unlimited, at
            // least flare_block_cost of them. A refusal here gives only the error sound, with no
            // chat line.
            if (!target.has_cell || ghost.cells.empty() ||
                (!services_.client_world->unlimited_blocks &&
                 services_.client_world->blocks_remaining() < flare_block_cost)) {
                services_.cue.play_build_error();
                return true;
            }
            position = {static_cast<double>(target.x), static_cast<double>(target.y),
                        static_cast<double>(target.z)};
            const auto now = std::chrono::steady_clock::now();
            auto& flares = live.recent_flare_placements;
            // Entries older than 5 seconds go first, so that the capacity test below counts recent
            // flares only.
            std::erase_if(flares, [&](const RecentFlarePlacement& flare) {
                return now - flare.time > std::chrono::seconds(5);
            });
            // When the list is full the flare is still sent, just not remembered.
            if (flares.size() < lim::recent_flares_capacity)
                flares.push_back({WireCell{target.x, target.y, target.z}, now});
            break;
        }
        case Kind::block_line: {
            // No start is stored when the press hit no cell or when an earlier line has already
            // used it up.
            if (!live.block_line_start) {
                services_.cue.play_build_error();
                return true;
            }
            const world::BlockTarget target =
                services_.map ? current_block_target(placement) : world::BlockTarget{};
            const world::BlockLineGhost ghost =
                target.has_cell ? current_block_ghost(placement, target) : world::BlockLineGhost{};
            // The whole line must be covered: 12 cells with 10 blocks left is refused, not
            // shortened.
            const bool affordable =
                services_.client_world->unlimited_blocks ||
                ghost.cells.size() <= services_.client_world->blocks_remaining();
            if (!target.has_cell || !ghost.placeable || ghost.cells.empty() ||
                services_.client_world->blocks_remaining() == 0 || !affordable) {
                // A refused line is given up; the next one needs a new start.
                live.block_line_start.reset();
                services_.cue.play_build_error();
                return true;
            }
            // For a single block both ends are normally the same cell. The line travels as its two
            // ends, and the cell list holds just the last.
            context.line_start = *live.block_line_start;
            context.line_end = {target.x, target.y, target.z};
            context.cells = {context.line_end};
            // Cleared once copied, so that one start cannot serve two lines.
            live.block_line_start.reset();
            break;
        }
        case Kind::prefab_build:
            // Besides the context this fills expected_colors, which are handed to the terrain
            // replica after the packets are queued.
            if (!fill_live_prefab_context(context, expected_colors)) {
                return refuse("prefab placement is not valid here");
            }
            break;
        case Kind::ugc_place: {
            const std::optional<std::uint8_t> item = services_.client_world->selected_ugc_item();
            const std::optional<world::VoxelCell> cell =
                services_.client_world->placement_cell(10.0);
            if (!item || !cell) {
                return refuse("UGC Game Data placement is not valid here");
            }
            // Finds an item on the aimed cell or on one that shares a face with it: an offset of
            // (1, 0, 0) has a squared distance of 1 and matches, while (1, 1, 0) has 2 and does
            // not. Items of another mode are passed over unless their kind is 0.
            const auto near = [&](const LiveUgcItem& kept) {
                const double dx = kept.cell[0] - static_cast<double>(cell->x);
                const double dy = kept.cell[1] - static_cast<double>(cell->y);
                const double dz = kept.cell[2] - static_cast<double>(cell->z);
                return (kept.kind == live.ugc_mode || kept.kind == 0) &&
                       dx * dx + dy * dy + dz * dz <= 1.0;
            };
            const auto found = std::find_if(live.ugc_items.begin(), live.ugc_items.end(), near);
            // The secondary button on an item that comes in sizes steps the
            // size: of the selection where nothing stands, else of the item
            // there, which the server takes away and places again one size on.
            // The primary button always places or removes, so that a sized
            // item can be placed at all.
            if (action.flag != 0 && action.argument == 0) {
                if (found == live.ugc_items.end()) {
                    services_.client_world->cycle_selected_ugc_item_variant();
                    return true;
                }
                // The item's stored cell is used, not the aimed one, as the two may be one cell
                // apart.
                const network::Cell16 at = found->cell;
                const std::uint8_t next = world::next_ugc_item_variant(found->mode);
                // The removal is queued before the placement, both for the same cell and sequence.
                // If the removal cannot be queued, the new size is not sent either.
                for (const network::PlaceUgcPacket& packet :
                     {network::PlaceUgcPacket{context.sequence, at, found->mode, false},
                      network::PlaceUgcPacket{context.sequence, at, next, true}})
                    if (!connection->send(network::encode_packet(packet))) {
                        report_match_failure("network", "failed to queue UGC variant replacement",
                                             true);
                        return false;
                    }
                return true;
            }
            // An item already there turns the action into its removal, at the cell where the item
            // is kept and with its own mode.
            if (found != live.ugc_items.end()) {
                context.ugc_item = found->mode;
                context.ugc_add = false;
                position = {static_cast<double>(found->cell[0]),
                            static_cast<double>(found->cell[1]),
                            static_cast<double>(found->cell[2])};
            } else {
                // A new item also needs a marker cell within reach; an existing one can be removed
                // without it.
                if (!services_.client_world->ugc_marker_cell(10.0)) {
                    services_.cue.play_build_error();
                    return true;
                }
                context.ugc_item = *item;
                context.ugc_add = true;
                position = {static_cast<double>(cell->x), static_cast<double>(cell->y),
                            static_cast<double>(cell->z)};
            }
            break;
        }
        // Kinds without a case keep the position chosen before the switch: the aimed spot for
        // painting, the player's position for a shot or a swing.
        default:
            break;
    }
    const world::Vec3 cell = rounded_cell(position);
    context.position = floats(position);
    // Every other kind acts on one cell, so both ends and the cell list collapse to it. A block
    // line has set its own ends and must keep them.
    if (action.kind != Kind::block_line) {
        const network::Cell16 at = network::weapon_action_cell(floats(cell));
        context.line_start = at;
        context.line_end = at;
        context.cells = {at};
    }
    const network::EncodedWeaponAction encoded = network::encode_weapon_action(action, context);
    // An action that cannot be encoded is reported and skipped; it does not stop the ones after
    // it.
    if (!encoded.error.empty()) {
        report_match_failure("network", encoded.error, true);
        return true;
    }
    for (const std::vector<std::uint8_t>& packet : encoded.packets) {
        // Packets queued before the failing one are not taken back.
        if (!connection->send(packet)) {
            report_match_failure("network", "failed to queue a weapon action packet", true);
            return false;
        }
    }
    // Nothing was queued, so neither a muzzle nor any expected colours may be recorded below.
    if (encoded.packets.empty()) return true;
    // The launch position and velocity are kept, with a steady clock time in seconds, only after
    // the launch was queued.
    if (action.kind == Kind::launch)
        live.launcher_muzzles.remember(
            action.tool, services_.client_world->player().position,
            services_.client_world->action_velocity(action),
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    // Filed under the sequence the packets carried and this player, so that the build can be
    // recognised by both.
    if (!expected_colors.empty() && terrain_replica)
        terrain_replica->expect_owner_build_colors(context.sequence, player, expected_colors);
    return true;
}

// Loads the selected prefab's model, finds where its ghost stands, and works out the colour each
// new cell should get. All the checks that return false come before the first write to context or
// expected, so a refusal leaves both untouched.
bool LiveMatchRoomImpl::fill_live_prefab_context(
    network::WeaponActionWireContext& context, std::vector<network::ColoredTerrainCell>& expected) {
    LiveMatchState& live = services_.live_match;
    const std::string* name = services_.client_world->selected_prefab();
    if (!name || !services_.map || !services_.editor->ugc_space_to_add_blocks()) return false;
    const std::optional<std::filesystem::path> path =
        resolve_prefab_model(services_.config.retail_asset_root, *name);
    if (!path) return false;
    std::optional<world::Kv6Model> model = world::Kv6Model::load_file(*path);
    if (!model || model->voxels.empty()) return false;
    std::vector<world::PrefabPlacementCell> cells;
    cells.reserve(model->voxels.size());
    for (const world::Kv6Voxel& voxel : model->voxels)
        cells.push_back({voxel.x, voxel.y, voxel.z});
    world::PrefabGhostRequest request;
    request.position = services_.client_world->eye_position();
    request.view_direction = services_.client_world->player().orientation;
    request.crouched = services_.client_world->player().crouched;
    request.size = {static_cast<std::int32_t>(model->size_x),
                    static_cast<std::int32_t>(model->size_y),
                    static_cast<std::int32_t>(model->size_z)};
    // The same turn count goes into the context below; if the two differed, the ghost and the
    // build sent would not line up.
    request.yaw = live.prefab_quarter_turns;
    const world::PrefabGhostPosition ghost =
        world::prefab_ghost_position(*services_.map, cells, request);
    context.prefab = *name;
    context.yaw_turns = live.prefab_quarter_turns;
    // The limit is the largest signed 32-bit value.
    context.prefab_cell_count =
        static_cast<std::uint32_t>(std::min<std::size_t>(cells.size(), 2'147'483'647));
    context.consumes_blocks = true;
    context.position = {static_cast<float>(ghost.corner.x), static_cast<float>(ghost.corner.y),
                        static_cast<float>(ghost.corner.z)};
    const std::uint32_t color = context.color;
    for (const world::Kv6Voxel& voxel : model->voxels) {
        // Each voxel is turned first and then moved by the ghost's corner: a turned cell (2, 0, 1)
        // with the corner at (100, 200, 50) lands on (102, 200, 51).
        const world::PrefabPlacementCell turned =
            world::rotate_prefab_cell({voxel.x, voxel.y, voxel.z}, context.yaw_turns, 0, 0);
        const std::int32_t x = turned.x + ghost.corner.x;
        const std::int32_t y = turned.y + ghost.corner.y;
        const std::int32_t z = turned.z + ghost.corner.z;
        // Cells outside 0 to 511 across or 0 to 238 in z get no expected colour. The test must
        // come before the casts, where a negative value would turn into a huge index.
        if (x < 0 || x > 511 || y < 0 || y > 511 || z < 0 || z > 238) continue;
        const auto ux = static_cast<std::uint32_t>(x);
        const auto uy = static_cast<std::uint32_t>(y);
        const auto uz = static_cast<std::uint32_t>(z);
        // A cell that is already solid is left out too. If that holds for every cell, the list
        // stays empty and the build is still sent.
        if (services_.map->solid(ux, uy, uz)) continue;
        // Averages one channel of the voxel with the same channel of the block colour, rounding
        // down. For the colour 0x204060 and a voxel red of 200, the red is (200 + 32) / 2 = 116.
        // The mask drops the higher channels the shift leaves in place.
        const auto mean = [](std::uint8_t a, std::uint32_t b) {
            return static_cast<std::uint8_t>((a + (b & 0xFF)) / 2);
        };
        expected.push_back(
            {ux,
             uy,
             uz,
             {mean(voxel.r, color >> 16), mean(voxel.g, color >> 8), mean(voxel.b, color), 255}});
    }
    return true;
}

bool LiveMatchRoomImpl::has_connection() const {
    return connection != nullptr;
}

// The optional gate sees the packet first, and its refusal looks to the caller like a failed send.
// The methods above that call connection->send themselves do not pass through it.
bool LiveMatchRoomImpl::send_to_server(std::span<const std::uint8_t> packet) {
    if (services_.config.stand_ins && services_.config.stand_ins->server_send_gate &&
        !services_.config.stand_ins->server_send_gate(packet))
        return false;
    return connection != nullptr && connection->send(packet);
}

// The in-menu flag is cleared only after the spawn request is queued. The result speaks for the
// request alone: a failure to send the flag is reported but does not change it.
bool LiveMatchRoomImpl::submit_initial_player(std::uint8_t team, std::uint8_t class_id) {
    if (!send_initial_player(team, class_id)) return false;
    initial_player_submitted = true;
    send_client_in_menu(false);
    return true;
}

// The accumulator is a member, so its state carries over from one call to the next.
bool LiveMatchRoomImpl::clock_sync_due(double period) {
    return advance_clock_sync(clock_sync_accumulator, period);
}

std::unique_ptr<LiveMatchRoom> LiveMatchRoom::make(LiveMatchServices services) {
    return std::make_unique<LiveMatchRoomImpl>(std::move(services));
}

LiveMatchRoomImpl::LiveMatchRoomImpl(LiveMatchServices services) : services_(std::move(services)) {}
LiveMatchRoomImpl::~LiveMatchRoomImpl() = default;

}  // namespace quarrion::frontend
