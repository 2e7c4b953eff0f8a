// The packet pump's fighting, building and carrying packets: remote shots
// and their hits, thrown items, restocks and reloads, pickups, the block
// sucker, UGC item placement, corpse explosions, prefab completion and every
// packet that changes the terrain. Most packets that echo the local player
// are skipped: the world session predicted them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/game_hud.h"
#include "frontend/match/terrain_impact_descriptors.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "network/protocol168/packets/weapons.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "world/effects/particle_effects.h"
#include "world/effects/terrain_effects.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/motion/block_placement.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace lim = live_match_limits;

namespace packet_id = network::protocol168_packet_id;

namespace {

using world::vec3;

// Shifts a cell's integer corner by half a block on each axis, so cell (10, 20, 30) gives (10.5,
// 20.5, 30.5). Effects built from it sit in the middle of the block instead of on its corner.
std::array<float, 3> cell_centre(const world::VoxelCell& cell) {
    return {static_cast<float>(cell.x) + 0.5f, static_cast<float>(cell.y) + 0.5f,
            static_cast<float>(cell.z) + 0.5f};
}

// Leaves out the square root, so a caller has to compare the result with a squared limit: a reach
// of 2 units is tested as 4.0.
double squared_distance(world::Vec3 a, world::Vec3 b) {
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    const double dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

// Stores the tool together with the replica's generation, so the entry is tied to one holder of
// that player id. An id past the array or a tool without a weapon definition leaves the earlier
// entry as it was.
void LiveMatchRoomImpl::remember_combat_tool(const network::RemotePlayerReplica& replica,
                                             std::uint8_t tool) {
    if (replica.player_id >= services_.live_match.combat_tools.size() ||
        !world::find_weapon_definition(tool))
        return;
    services_.live_match.combat_tools[replica.player_id] = {replica.generation, tool, true};
}

// Decodes first and reads the id byte only once that has succeeded. An empty error in the result
// means success, and a weapon packet that decodes but matches no branch below is accepted without
// effect.
RoomResult LiveMatchRoomImpl::apply_live_weapon_packet(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    const network::WeaponDecodeResult decoded = network::decode_weapon_packet(packet);
    if (!decoded.packet) return {decoded.error};
    const std::uint8_t id = packet[0];
    if (id == packet_id::shoot_feedback) {
        const auto* shot = std::get_if<network::ShootFeedbackPacket>(&*decoded.packet);
        if (!shot) return {"ShootFeedback decoded to wrong variant"};
        // Runs before the local player is filtered out, so the local player's own shots update the
        // remembered tool too. Moving it below that check would leave the local entry stale.
        if (const network::RemotePlayerReplica* replica = live.roster.player(shot->player_id))
            remember_combat_tool(*replica, shot->tool);
        if (local_player == shot->player_id) return {};
        // The shot is noted by player id even when the roster has no entry for the shooter; only
        // the visible presentation below needs a replica.
        services_.presentation->note_remote_shot(shot->player_id, live.latest_world_update_stamp);
        if (const network::RemotePlayerReplica* replica = live.roster.player(shot->player_id))
            services_.presentation->present_remote_shot(*shot, *replica);
        return {};
    }
    if (id == packet_id::shoot_response) {
        const auto* response = std::get_if<network::ShootResponsePacket>(&*decoded.packet);
        if (!response) return {"ShootResponse decoded to wrong variant"};
        apply_live_shoot_response(*response);
        return {};
    }
    if (id == packet_id::use_oriented_item) {
        const auto* item = std::get_if<network::UseOrientedItemPacket>(&*decoded.packet);
        if (!item) return {"UseOrientedItem decoded to wrong variant"};
        // The client world has to accept the item before any sound plays. There is no check for
        // the local player here, so the packet is applied for whichever player it names.
        if (!services_.client_world || !services_.client_world->apply_server_oriented_item(
                                           item->player_id, item->tool, item->fuse,
                                           vec3(item->position), vec3(item->velocity))) {
            return {"UseOrientedItem referenced an unsupported projectile"};
        }
        if (services_.audio_ready && services_.audio) {
            const audio::SoundPosition at{item->position[0], item->position[1], item->position[2]};
            // Prefers the tool's own throwing cue and falls back to its shooting sound, so an item
            // without a throwing cue is still heard.
            if (services_.audio->has_weapon_cue(item->tool, world::WeaponCue::throwing))
                services_.audio->play_weapon_cue(item->tool, world::WeaponCue::throwing,
                                                 item->player_id, at, 0.5f, false,
                                                 audio::SpatialSoundProfile::remote);
            else
                services_.audio->play_weapon_shoot(item->tool, item->player_id, at, 0.5f, false,
                                                   audio::SpatialSoundProfile::remote, {});
        }
        return {};
    }
    if (id == packet_id::restock) {
        const auto* restock = std::get_if<network::RestockPacket>(&*decoded.packet);
        if (!restock) return {"Restock packet decoded to wrong variant"};
        if (!services_.client_world || local_player != restock->player_id) return {};
        // Kind 0 refills ammunition and jetpack fuel, 3 applies an ammo crate, 5 refills blocks
        // and 6 refills fuel alone. Kind 6 also writes 100 to the roster's fuel value. Other kinds
        // are ignored and are not an error.
        switch (restock->kind) {
            case 0:
                services_.client_world->restock_ammunition();
                services_.client_world->restock_jetpack_fuel();
                break;
            case 3:
                services_.client_world->restock_from_ammo_crate();
                break;
            case 5:
                services_.client_world->restock_blocks();
                break;
            case 6:
                services_.client_world->restock_jetpack_fuel();
                live.roster.update_jetpack_fuel(restock->player_id, 100.0f);
                break;
            default:
                break;
        }
        return {};
    }
    if (id == packet_id::weapon_reload) {
        const auto* reload = std::get_if<network::WeaponReloadPacket>(&*decoded.packet);
        if (!reload || local_player == reload->player_id) return {};
        const network::RemotePlayerReplica* replica = live.roster.player(reload->player_id);
        SoundPort* port = services_.cue.sound_access().live();
        if (!replica || !port) return {};
        const audio::SoundPosition at{static_cast<float>(replica->position.x),
                                      static_cast<float>(replica->position.y),
                                      static_cast<float>(replica->position.z)};
        // The low byte of the world stamp picks the sound variation, so it changes between updates
        // without a random source: stamp 0x1234 gives 0x34, which is 52.
        const auto variation = static_cast<std::uint8_t>(live.latest_world_update_stamp & 0xFF);
        const std::string slot = "weapon:" + std::to_string(reload->tool) + ":world";
        // A cosmetic item worn in the tool's slot, for example "weapon:5:world", gets the first
        // try. The stock reload sound below is reached only when there is no such item or its cue
        // did not play, so the two never sound together.
        if (const std::optional<std::string_view> cosmetic =
                live.cosmetic_appearances.item(reload->player_id, slot))
            if (port->play_cosmetic_cue(*cosmetic, reload->done ? "reload-done" : "reload",
                                        variation, at, 1.0f, false))
                return {};
        if (!services_.audio_ready || !services_.audio) return {};
        if (reload->done)
            services_.audio->play_weapon_reload_done(reload->tool, variation, at, 1.0f, false);
        else
            services_.audio->play_weapon_reload(reload->tool, variation, at, 1.0f, false);
    }
    return {};
}

// Blood is shown for any shooter, but the hit marker and its sound are for the local player alone.
// The hit_confirmed flag lets one response through and is not cleared here, so further hits stay
// silent until other code resets it.
void LiveMatchRoomImpl::apply_live_shoot_response(const network::ShootResponsePacket& response) {
    LiveMatchState& live = services_.live_match;
    if (response.blood) {
        // The multiplication wraps at 32 bits and spreads neighbouring ids far apart before the
        // stamp is mixed in. Player 1 at stamp 0 gets 0x9E3779B9; the same player and stamp always
        // give the same seed.
        const std::uint32_t seed = (std::uint32_t{response.player_id} * 0x9E3779B9U) ^
                                   static_cast<std::uint32_t>(live.latest_world_update_stamp);
        world::emit_player_blood(services_.particles, response.position, seed);
        // The cosmetic hit cue needs the shooter's current tool from the roster. Without a roster
        // entry the blood still appears and only this cue is skipped.
        if (const network::RemotePlayerReplica* shooter = live.roster.player(response.player_id)) {
            const std::string slot = "weapon:" + std::to_string(shooter->tool_id) + ":world";
            const std::optional<std::string_view> cosmetic =
                live.cosmetic_appearances.item(response.player_id, slot);
            if (SoundPort* port = services_.cue.sound_access().live(); cosmetic && port)
                port->play_cosmetic_cue(
                    *cosmetic, "melee-hit-player", 0,
                    {response.position[0], response.position[1], response.position[2]}, 1.0f,
                    false);
        }
    }
    if (response.hit == 0 || local_player != response.player_id || live.hit_confirmed) return;
    // The nearest other living player within 2 units of the hit decides
    // whether the hit was on a teammate.
    const world::Vec3 hit = vec3(response.position);
    const network::RemotePlayerReplica* nearest = nullptr;
    // This is the square of the 2-unit reach and shrinks as closer players turn up. A player 1.5
    // units away scores 2.25 and becomes the new limit; one at exactly 2 units still counts, and
    // on a tie the higher id wins.
    double best = 4.0;
    // The shooter is skipped because at close range they could be the player nearest to the hit
    // point, which would make the hit look friendly.
    for (std::uint8_t id = 0; id < 128; ++id) {
        const network::RemotePlayerReplica* player = live.roster.player(id);
        if (!player || player->dead || id == response.player_id) continue;
        const double distance = squared_distance(player->position, hit);
        if (distance <= best) {
            best = distance;
            nearest = player;
        }
    }
    const network::RemotePlayerReplica* local = live.roster.player(response.player_id);
    // Only team numbers from 2 up can be friendly. Two players on team 2 match, while two on team
    // 1 do not. With nobody in reach, or no local roster entry, the hit is treated as one on an
    // opponent.
    const bool friendly = nearest && local && local->team >= 2 && nearest->team == local->team;
    // Set before the friendly check, so a hit on a teammate also uses up the confirmation although
    // it shows no marker and plays no sound.
    live.hit_confirmed = true;
    if (friendly) return;
    services_.hud.tell_hit_confirmed();
    play_live_one_shot("you_hit", {}, true);
}

// Handles dropped pickups, the block sucker and UGC placement. Other tool actions that decode
// properly fall through to an empty, successful result.
RoomResult LiveMatchRoomImpl::apply_live_tool_action(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    const network::ToolActionDecodeResult decoded = network::decode_tool_action_packet(packet);
    if (!decoded.packet) return {decoded.error};
    if (const auto* drop = std::get_if<network::DropPickupPacket>(&*decoded.packet)) {
        if (services_.client_world && local_player == drop->player_id)
            services_.client_world->apply_server_pickup_burden(false);
        // 255 is the value stored for a player who has just dropped a pickup. The roster is
        // updated for every player, while the movement burden above concerns the local one only.
        live.roster.update_pickup(drop->player_id, 255);
        return {};
    }
    if (const auto* sucker = std::get_if<network::BlockSuckerPacket>(&*decoded.packet)) {
        if (local_player == sucker->player_id) return {};
        services_.presentation->note_remote_block_sucker(sucker->player_id, sucker->stage,
                                                         sucker->sequence, sucker->release);
        // The sound needs the player's replica, so for a player not in the roster only the stage
        // noted above is kept.
        if (const network::RemotePlayerReplica* replica = live.roster.player(sucker->player_id))
            services_.cue.set_remote_block_sucker_audio(*replica, sucker->stage);
        return {};
    }
    if (const auto* place = std::get_if<network::PlaceUgcPacket>(&*decoded.packet))
        apply_live_ugc_placement(*place);
    return {};
}

// An item is identified by cell, mode and kind, but the kind has to be derived: modes 0 to 2 give
// kind 0, mode 3 gives kind 4, and any higher mode takes the current ugc_mode. Note that the
// packet's item field is what the list stores as mode.
void LiveMatchRoomImpl::apply_live_ugc_placement(const network::PlaceUgcPacket& place) {
    LiveMatchState& live = services_.live_match;
    const std::uint8_t mode = place.item;
    const std::uint8_t kind = mode <= 2 ? 0 : mode == 3 ? 4 : live.ugc_mode;
    auto& items = live.ugc_items;
    const auto same_place = [&](const LiveUgcItem& item) {
        return item.cell == place.cell && item.mode == mode;
    };
    // Adding an item that is already there, or adding to a full list, changes nothing and reports
    // nothing. The presentations are rebuilt only when the list really changed.
    if (place.add) {
        const bool present = std::any_of(items.begin(), items.end(), [&](const LiveUgcItem& item) {
            return same_place(item) && item.kind == kind;
        });
        if (!present && items.size() < lim::ugc_items_capacity) {
            items.push_back({kind, place.cell, mode});
            services_.editor->sync_ugc_item_presentations();
        }
        return;
    }
    // Removal first looks for an item whose kind is the current ugc_mode or 0. The loop does not
    // stop at a match, so the last one wins, and as items are appended that is the newest.
    auto chosen = items.end();
    for (auto it = items.begin(); it != items.end(); ++it)
        if (same_place(*it) && (it->kind == live.ugc_mode || it->kind == 0)) chosen = it;
    // Second pass for when no preferred kind matched: the newest item with the same cell and mode
    // goes, whatever its kind.
    if (chosen == items.end())
        for (auto it = items.begin(); it != items.end(); ++it)
            if (same_place(*it)) chosen = it;
    if (chosen != items.end()) {
        items.erase(chosen);
        services_.editor->sync_ugc_item_presentations();
    }
}

// Merges a batch into the list without clearing it first. In each entry the packet's mode becomes
// the stored kind and its item becomes the stored mode, the reverse of what the names suggest.
RoomResult LiveMatchRoomImpl::apply_live_ugc_batch(const network::InitialUgcBatchPacket& batch) {
    auto& items = services_.live_match.ugc_items;
    RoomResult result;
    for (const network::InitialUgcItem& item : batch.items) {
        const LiveUgcItem entry{item.mode, item.position, item.item};
        const bool present = std::any_of(items.begin(), items.end(), [&](const LiveUgcItem& kept) {
            return kept.kind == entry.kind && kept.cell == entry.cell && kept.mode == entry.mode;
        });
        // Duplicates are passed over before the capacity test, so a batch that repeats known items
        // raises no error even when the list is full.
        if (present) continue;
        if (items.size() >= lim::ugc_items_capacity) {
            result.error = "InitialUGCBatch exceeded the retained item budget";
            break;
        }
        items.push_back(entry);
    }
    // Also runs after the budget error, because the entries added before the limit was reached
    // stay in the list and must be shown.
    services_.editor->sync_ugc_item_presentations();
    return result;
}

// Updates the roster for any player and the burden for the local one. Only pickups 14 and 15 have
// a sound, and a remote player's sound needs a replica to give it a position.
void LiveMatchRoomImpl::apply_live_pick_pickup(const network::PickPickupPacket& pickup) {
    LiveMatchState& live = services_.live_match;
    const bool local = local_player == pickup.player_id;
    if (services_.client_world && local)
        services_.client_world->apply_server_pickup_burden(pickup.burden);
    live.roster.update_pickup(pickup.player_id, pickup.pickup);
    const network::RemotePlayerReplica* replica = live.roster.player(pickup.player_id);
    if ((pickup.pickup != 14 && pickup.pickup != 15) || (!local && !replica)) return;
    const std::string_view cue = pickup.pickup == 14 ? "bomb_pickup" : "diamond_pickup";
    // The return above guarantees a replica whenever the player is not local, which is what lets
    // the next line read its position. The local player hears the cue relative to the listener, at
    // offset zero.
    const bool relative = local || !replica;
    play_live_one_shot(cue, relative ? world::Vec3{} : replica->position, relative);
}

RoomResult LiveMatchRoomImpl::apply_live_explode_corpse(
    const network::ExplodeCorpsePacket& corpse) {
    LiveMatchState& live = services_.live_match;
    const std::uint8_t id = corpse.player_id;
    // This check protects the per-player arrays indexed by id further down, so it has to stay
    // ahead of them.
    if (id >= 128) return {"ExplodeCorpse player id exceeds the retail roster"};
    // Ends the tracked jetpack death before the flag is looked at, so a packet that shows no
    // explosion still closes it. The returned state supplies the position and is handed to the
    // presentation at the end.
    const std::optional<world::JetpackDeathState> jetpack = live.jetpack_deaths.finish(id);
    const network::RemotePlayerReplica* replica = live.roster.player(id);
    // Only a player the roster already holds as dead is marked, along with the generation, so the
    // mark belongs to that holder of the id.
    if (replica && replica->dead) live.exploded_corpses[id] = {replica->generation, true};
    RoomResult result;
    if (corpse.flag) {
        // Sources are tried in order: the jetpack death just ended, the stored jetpack corpse
        // position, the roster position, then the last known one. The last lets a corpse explode
        // after its player has left the roster.
        std::optional<world::Vec3> position;
        if (jetpack)
            position = jetpack->position;
        else if (live.jetpack_corpse_positions[id].valid)
            position = live.jetpack_corpse_positions[id].position;
        else if (replica)
            position = replica->position;
        else if (live.last_known_positions[id].valid)
            position = live.last_known_positions[id].position;
        if (!position) {
            result.error = "ExplodeCorpse referenced an unknown player";
        } else {
            const std::array<float, 3> at{static_cast<float>(position->x),
                                          static_cast<float>(position->y),
                                          static_cast<float>(position->z)};
            world::VxlColor color{104, 94, 88, 255};
            if (replica) {
                const ui::ColorRgba8 team = live_team_color(replica->team);
                color = {team.r, team.g, team.b, 255};
            }
            if (const std::optional<world::TerrainImpactEvent> impact =
                    make_corpse_explosion_impact(corpse, at, color)) {
                // A jetpack death plays its own cue, the water version from z 238 up, so z 240
                // gives the water sound and z 100 the plain one. Both impacts are then spawned
                // silent, or their sounds would play on top of the cue.
                if (jetpack) {
                    const bool local = local_player == id;
                    play_live_one_shot(
                        position->z >= 238 ? "JP_death_explode_water" : "JP_death_explode",
                        local ? world::Vec3{} : *position, local);
                    services_.terrain_effects.spawn_impact(*impact,
                                                           world::TerrainImpactSoundPolicy::none);
                    services_.terrain_effects.spawn_impact(make_jetpack_death_airburst(at),
                                                           world::TerrainImpactSoundPolicy::none);
                } else {
                    services_.terrain_effects.spawn_impact(*impact,
                                                           world::TerrainImpactSoundPolicy::queue);
                }
            }
        }
    }
    // Reached even when no position was found, so the jetpack death view and the stored corpse
    // position are cleaned up despite the error.
    services_.presentation->finish_local_jetpack_death(jetpack);
    live.jetpack_corpse_positions[id].valid = false;
    return result;
}

// Turns the staged prefab into real terrain in one step. Every exit leaves the transaction empty,
// so a failed completion cannot leak voxels into the next prefab; completing an empty one counts
// as success.
RoomResult LiveMatchRoomImpl::complete_live_prefab_packet(bool effects) {
    LiveMatchState& live = services_.live_match;
    if (!terrain_replica) {
        live.live_prefab_transaction.clear();
        return {"prefab completion arrived before terrain replica"};
    }
    if (live.live_prefab_transaction.empty()) return {};
    const std::shared_ptr<world::VxlMap>& map =
        services_.client_world ? services_.client_world->map() : services_.map;
    if (!map) {
        live.live_prefab_transaction.clear();
        return {"prefab completion has no active map"};
    }
    // Copied because the transaction is cleared on the next statement, while the voxels are still
    // needed for the terrain and for the effects.
    const std::vector<world::PrefabPlacementVoxel> staged(
        live.live_prefab_transaction.voxels().begin(), live.live_prefab_transaction.voxels().end());
    live.live_prefab_transaction.clear();
    // The completed build fills only the cells still open: terrain built or
    // left there while the server staged it keeps its own colour.
    std::vector<network::ColoredTerrainCell> cells;
    cells.reserve(staged.size());
    for (const world::PrefabPlacementVoxel& voxel : staged) {
        const auto x = static_cast<std::uint32_t>(voxel.x);
        const auto y = static_cast<std::uint32_t>(voxel.y);
        const auto z = static_cast<std::uint32_t>(voxel.z);
        // With 10 voxels staged and 3 of their cells already solid, 7 cells are sent to the
        // replica.
        if (map->solid(x, y, z)) continue;
        cells.push_back({x, y, z, voxel.color});
    }
    const network::TerrainReplicaResult result = terrain_replica->apply_colored_cells(cells);
    if (!result.error.empty()) return {result.error};
    terrain_replica->take_dirty_chunks(dirty_chunks_taken);
    queue_live_chunk_remeshes(dirty_chunks_taken);
    // The chunks are already queued for remeshing by now, so leaving here skips only particles and
    // sound.
    if (!effects || !result.applied.changed) return {};
    // Puffs over the new cells and the build sound at the first of them.
    const std::uint32_t seed = static_cast<std::uint32_t>(staged.size() * 0x9E3779B9ULL) ^
                               static_cast<std::uint32_t>(live.latest_world_update_stamp);
    world::emit_prefab_placement(services_.particles, staged, seed);
    // The list cannot be empty here, since an empty transaction returned near the top.
    const world::PrefabPlacementVoxel& first = staged.front();
    play_live_one_shot(world::placement_sound_stem(world::PlacementFeedbackKind::prefab),
                       {first.x + 0.5, first.y + 0.5, first.z + 0.5}, false);
    return {};
}

// Applies the packet to the terrain first and derives everything else from the result: block costs
// and grants, falling pieces, pushes, impacts, sounds and remeshing. The packet must hold at least
// its id byte, and terrain_replica must exist for packets applied directly.
RoomResult LiveMatchRoomImpl::apply_live_terrain_packet(std::span<const std::uint8_t> packet) {
    LiveMatchState& live = services_.live_match;
    const std::uint8_t id = packet[0];
    if (id == packet_id::prefab_complete) return apply_live_runtime_packet(packet);
    // What the effects below need of the packet before it is applied (the
    // local SetColor took effect before the deferral).
    std::optional<network::DamagePacket> damage;
    std::optional<network::BlockBuildColoredPacket> colored;
    if (id == packet_id::block_build_colored || id == packet_id::damage) {
        const network::TerrainDecodeResult decoded = network::decode_terrain_packet(packet);
        if (decoded.packet) {
            if (const auto* hit = std::get_if<network::DamagePacket>(&*decoded.packet))
                damage = *hit;
            if (const auto* built = std::get_if<network::BlockBuildColoredPacket>(&*decoded.packet))
                colored = *built;
        }
    }
    const network::TerrainReplicaResult result =
        id == packet_id::build_prefab_action || id == packet_id::erase_prefab_action
            ? apply_live_prefab_mutation(packet, true)
            : terrain_replica->apply(packet);
    // A failed packet stops here, before blocks are spent or effects shown. One that was not
    // decoded but carries no error text returns as a success.
    if (!result.decoded || !result.error.empty()) return {result.error};
    if (services_.client_world && local_player) {
        if (const std::uint16_t cost =
                network::confirmed_owner_block_cost(packet, result, *local_player))
            services_.client_world->spend_server_confirmed_blocks(cost);
        // The local player is paid one block per destroyed cell, for the damage kinds that grant
        // blocks. The cap is applied in 64 bits before narrowing: 70,000 cells grant 65,535, where
        // a plain cast would wrap to 4,464.
        if (damage && damage->player_id == *local_player &&
            network::is_block_granting_damage(damage->damage_kind) &&
            result.applied.destroyed_count != 0)
            services_.client_world->grant_blocks(static_cast<std::uint16_t>(
                std::min<std::uint64_t>(result.applied.destroyed_count, 65'535)));
    }
    for (std::vector<world::FallingVoxel>& component : terrain_replica->take_falling_components())
        services_.terrain_effects.spawn_falling(std::move(component));
    if (services_.client_world && damage) {
        // The push acts on the local body whoever caused the damage, so it is held back before the
        // player has spawned and while the death camera runs.
        if (live.local_player_spawned && !services_.presentation->death_camera_active())
            services_.client_world->apply_blast_push(damage->damage_kind, vec3(damage->position));
        // Damage kinds 10 and 33 count as drill contact, and only when the packet really changed a
        // cell.
        if (!result.applied.changed_cells.empty() &&
            (damage->damage_kind == 10 || damage->damage_kind == 33))
            services_.client_world->apply_server_drill_contact(damage->entity_id, damage->player_id,
                                                               vec3(damage->position));
    }
    for (const world::TerrainImpactEvent& impact : terrain_replica->take_impact_events())
        present_live_terrain_impact(impact, damage);
    if (colored) {
        const network::RemotePlayerReplica* builder = live.roster.player(colored->player_id);
        // The packet does not say which tool built the block, so the builder's current tool is
        // taken from the roster; 29 and 48 have this sound.
        if (builder && (builder->tool_id == 29 || builder->tool_id == 48))
            play_live_one_shot(
                "snowcan_build",
                {colored->cell[0] + 0.5, colored->cell[1] + 0.5, colored->cell[2] + 0.5}, false);
    }
    if (id == packet_id::block_build && result.applied.placed_count != 0 &&
        !result.applied.changed_cells.empty()) {
        // Decoded a second time, as a tool action, because that form carries the block type. Only
        // type 1 gets the ring.
        const network::ToolActionDecodeResult build = network::decode_tool_action_packet(packet);
        const auto* block =
            build.packet ? std::get_if<network::BlockBuildPacket>(&*build.packet) : nullptr;
        if (block && block->block_type == 1) {
            const world::VoxelCell cell = result.applied.changed_cells.front();
            // Read after the packet was applied, so the map can already hold the new block's
            // colour. White stands in when there is no map or the cell has no colour.
            const std::optional<world::VxlColor> color =
                services_.map ? services_.map->color(cell.x, cell.y, cell.z) : std::nullopt;
            const std::uint32_t seed = (cell.x * 73'856'093U) ^ (cell.y * 19'349'663U) ^
                                       static_cast<std::uint32_t>(live.latest_world_update_stamp);
            world::emit_snowke_ring(services_.particles, cell_centre(cell),
                                    color.value_or(world::VxlColor{255, 255, 255, 255}), seed,
                                    1.0f);
        }
    }
    // Done last, once the packet has made its terrain changes, so that the rebuilt chunks include
    // them.
    terrain_replica->take_dirty_chunks(dirty_chunks_taken);
    queue_live_chunk_remeshes(dirty_chunks_taken);
    return {};
}

// Splits a colour packed as 0xRRGGBB and ignores its top byte: 0xFF8000 gives red 255, green 128
// and blue 0. The view model is reloaded after the world has the new colour. Other players'
// colours are ignored here.
void LiveMatchRoomImpl::apply_live_set_color(const network::SetColorPacket& set) {
    LiveMatchState& live = services_.live_match;
    if (local_player != set.player_id) return;
    live.picked_block_color = set.color & 0xFFFFFF;
    const std::uint8_t r = (set.color >> 16) & 0xFF;
    const std::uint8_t g = (set.color >> 8) & 0xFF;
    const std::uint8_t b = set.color & 0xFF;
    if (services_.client_world) services_.client_world->set_block_color({r, g, b, 255});
    services_.presentation->reload_weapon_view_model();
}

void LiveMatchRoomImpl::present_live_terrain_impact(
    const world::TerrainImpactEvent& impact, const std::optional<network::DamagePacket>& damage) {
    LiveMatchState& live = services_.live_match;
    const std::array<float, 3> centre = cell_centre(impact.cell);
    // For tool 63 the debris flies towards a point 0.8 units in front of the attacker: from x 10
    // with facing x 1, that is x 10.8. The local player's position comes from the client world,
    // others' from the roster, and without either the starting point stays the cell's centre.
    if (impact.tool == 63 && damage) {
        world::Vec3 from = vec3(centre);
        world::Vec3 facing;
        if (services_.client_world && local_player == damage->player_id) {
            from = services_.client_world->player().position;
            facing = services_.client_world->player().orientation;
        } else if (const network::RemotePlayerReplica* attacker =
                       live.roster.player(damage->player_id)) {
            from = attacker->position;
            facing = attacker->orientation;
        }
        const std::array<float, 3> pull{static_cast<float>(from.x + facing.x * 0.8),
                                        static_cast<float>(from.y + facing.y * 0.8),
                                        static_cast<float>(from.z + facing.z * 0.8)};
        world::emit_block_sucker_debris(services_.particles, impact, pull,
                                        (std::uint32_t{damage->player_id} << 16) | damage->seed);
        return;
    }
    // The cue room is given the place, tool and player of a melee hit, and the impact itself is
    // spawned without sound. Without a damage packet the player is given as 255.
    if (impact.kind == 1) {
        services_.cue.note_melee_sound_hint(
            {.tool = impact.tool,
             .position = {centre[0], centre[1], centre[2]},
             .player = damage ? damage->player_id : std::uint8_t{255}});
        services_.terrain_effects.spawn_impact(impact, world::TerrainImpactSoundPolicy::none);
        return;
    }
    if (impact.kind == 0 && damage) {
        // Asks whether this player's shot on this cell was already shown. If not, the full impact
        // is spawned with its sound. If it was, only a destroyed block adds something, limited to
        // the secondary sound, so the first contact is not heard twice.
        if (!services_.presentation->take_presented_hitscan_contact(
                damage->player_id, impact.cell, live.latest_world_update_stamp)) {
            services_.terrain_effects.spawn_impact(impact, world::TerrainImpactSoundPolicy::queue);
            return;
        }
        if (impact.destroyed)
            services_.terrain_effects.spawn_impact(impact,
                                                   world::TerrainImpactSoundPolicy::secondary_only);
        return;
    }
    // The remaining impacts get the full effect and sound, including kind 0 when there is no
    // damage packet to match against an earlier shot.
    services_.terrain_effects.spawn_impact(impact, world::TerrainImpactSoundPolicy::queue);
}

}  // namespace quarrion::frontend
