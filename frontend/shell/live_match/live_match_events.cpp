// The packet pump's runtime packets: the clock, health and departures, the
// server's entities, the minimap, server sounds and music, the kill feed,
// chat, votes and messages, scores and team rules, the end of a map and the
// map editor's state. Each handler works on one decoded packet; a refusal
// sets the status text and drops only that packet.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <concepts>
#include <variant>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_hud_rules.h"
#include "frontend/match/live_entities.h"
#include "frontend/match/live_match_rules.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room_impl.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/runtime.h"
#include "network/protocol168/packets/state_info.h"
#include "world/effects/particle_effects.h"
#include "world/effects/retail_effects.h"
#include "world/models/retail_presentation.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace msg = live_match_messages;
namespace lim = live_match_limits;

namespace {

using world::vec3;

// The server sends team colours as three bytes with no alpha, so full opacity is filled in here.
ui::ColorRgba8 opaque_team_color(const std::array<std::uint8_t, 3>& rgb) {
    return {rgb[0], rgb[1], rgb[2], 255};
}

// Marks the local player in the kill feed. It is also the killer colour tell_kill gets when no
// separate killer is named.
constexpr ui::ColorRgba8 kill_feed_white{255, 255, 255, 255};

// These name the first index into state_info.team_flags; the second index is the team's slot, 0
// for team 2 and 1 for team 3. They are std::size_t because they serve as array indices and not as
// bit masks.
constexpr std::size_t team_lock_flag = team_rule_flag::team_lock;
constexpr std::size_t score_lock_flag = team_rule_flag::score_lock;
constexpr std::size_t infinite_blocks_flag = team_rule_flag::infinite_blocks;
constexpr std::size_t map_visibility_flag = team_rule_flag::map_visibility;
constexpr std::size_t class_lock_flag = team_rule_flag::class_lock;

// Index of team 2 or 3 in the state's team pairs; none for other codes.
std::optional<std::size_t> team_pair_index(std::uint8_t team) {
    // The slot order is shared by team_colors, team_scores and the inner level of team_flags, so
    // changing it here alone would swap the two teams' colours, scores and locks. Callers must
    // handle the empty result, which is what team 0 and team 1 give.
    if (team == 2) return 0;
    if (team == 3) return 1;
    return std::nullopt;
}

}  // namespace

// The local player is tested first, so that name is white whatever the roster holds. Another id
// takes its team's colour, and an id absent from the roster is treated as team 0, which
// live_team_color turns into the teamless colour.
ui::ColorRgba8 LiveMatchRoomImpl::kill_feed_color(std::uint8_t player) const {
    const LiveMatchState& live = services_.live_match;
    if (local_player == player) return kill_feed_white;
    const network::RemotePlayerReplica* replica = live.roster.player(player);
    return live_team_color(replica ? replica->team : 0);
}

// During a live match the colours come from the server's state, so they follow whatever the server
// chose for teams 2 and 3. Outside one there is no such state to read, and fixed colours stand in.
// Codes other than 2 and 3 get the teamless colour in both cases.
ui::ColorRgba8 LiveMatchRoomImpl::live_team_color(std::uint8_t team) const {
    const LiveMatchState& live = services_.live_match;
    if (!live_match_active) {
        if (team == 3) return {92, 174, 74, 255};
        if (team == 2) return {44, 117, 179, 255};
        return teamless_player_color;
    }
    if (const std::optional<std::size_t> index = team_pair_index(team))
        return opaque_team_color(live.state_info.team_colors[*index]);
    return teamless_player_color;
}

// Plays a named sound once through the live sound port and returns false when there is no port, so
// callers may ignore the result when a missing sound does not matter. With `relative` set,
// `position` is not used: a default SoundPosition is passed in its place, which is why the callers
// for the local player's own sounds hand in {}.
bool LiveMatchRoomImpl::play_live_one_shot(std::string_view name, world::Vec3 position,
                                           bool relative) {
    SoundPort* port = services_.cue.sound_access().live();
    if (port == nullptr) return false;
    const audio::SoundPosition at{static_cast<float>(position.x), static_cast<float>(position.y),
                                  static_cast<float>(position.z)};
    return port->play_named_one_shot(name, relative ? audio::SoundPosition{} : at, 1.0f, relative,
                                     0.0f, 0.15f, false, 1.0f, true);
}

// Runs when the server ends the map. It works out the winner from the scores, closes the overlays
// with that result, rewinds the screenshot view to its start and turns text input off, so that a
// chat line open at that moment does not go on taking keys.
void LiveMatchRoomImpl::end_map_overlays() {
    LiveMatchState& live = services_.live_match;
    // The winner is computed before the overlays are closed, because the roster state it is judged
    // from belongs to the overlays room and the closing call needs the result.
    const int winner = match_result_winner_from_scores(services_.overlays.team_roster_state(false));
    services_.overlays.close_overlays_at_map_end(winner);
    // The GameStats and ShowGameStats handlers make this call as well, so the result audio does
    // not depend on the map's end being the last of the three to arrive.
    services_.cue.play_match_result_audio_if_ready();
    live.screenshot_view_index = 0;
    live.screenshot_view_time = 0.0;
    services_.input.set_text_input(false);
}

// The runtime records this visitor leaves alone: the sound and sky records
// arrive by their own lanes of the router, and an edit mode is the client's
// own choice that a server's copy does not change.
template <typename Packet>
concept IgnoredRuntimeRecord = std::same_as<Packet, network::CreateAmbientSoundPacket> ||
    std::same_as<Packet, network::PlaySoundPacket> ||
    std::same_as<Packet, network::PlayAmbientSoundPacket> ||
    std::same_as<Packet, network::StopSoundPacket> ||
    std::same_as<Packet, network::SkyboxDataPacket> ||
    std::same_as<Packet, network::SetUgcEditModePacket>;

// One overload per runtime record and no fallback: a new record that is
// neither handled here nor listed above does not compile. A record the match
// cannot take leaves its sentence in `failure`.
namespace {

// A visitor built for one packet and dropped after it, so nothing may be kept in its fields
// between packets; lasting state goes into `live` or the rooms. An overload reports a refusal by
// filling `failure` and returning early, and an empty `failure` counts as success.
struct LiveRuntimeHandler {
    LiveMatchServices& services;
    LiveMatchRoom& room;
    // Must stay below `services`: members are initialised in order of declaration, and this
    // reference is taken from that one. The handler is also built by position from services and
    // room, so those two must stay first and in that order.
    LiveMatchState& live = services.live_match;
    // What the record could not do, for the router to report.
    RoomResult failure{};

    // Leaves `failure` empty, so a record on the ignored list is reported as handled and not as an
    // error.
    template <IgnoredRuntimeRecord Packet>
    void operator()(const Packet&) {}

    // Estimates the server's current loop from its reply to a clock request. Half the round trip
    // is taken as the reply's travel time and turned into loops at 60 a second. For example, an
    // echo of 9950 read at 50 gives -9900, wrapped to 100 ms; half of that is 50 ms or 3 loops, so
    // a server loop of 6000 becomes 6003.
    void operator()(const network::ClockSyncPacket& clock) {
        if (clock.server_loop < 0 || clock.server_loop > lim::clock_sync_max_server_loop) {
            failure.error = "ClockSync returned an invalid server loop";
            return;
        }
        // The client sent its time modulo 10000; any other echo is not ours.
        if (clock.client_time < 0 || clock.client_time >= 10'000) {
            failure.error = "ClockSync returned an invalid client time";
            return;
        }
        // The same modulo as the echoed time, so the two can be subtracted. The steady clock is
        // used because a change of the system's wall time would otherwise look like network delay.
        const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count() %
                            10'000;
        std::int64_t round_trip = now_ms - clock.client_time;
        // A negative difference means the counter passed 10000 while the packet was under way, so
        // one full turn is added. A round trip of ten seconds or more cannot be told from its
        // remainder.
        if (round_trip < 0) round_trip += 10'000;
        const auto estimate = static_cast<std::int32_t>(
            clock.server_loop + static_cast<double>(round_trip) * 0.001 * 0.5 * 60.0);
        // Widened to 64 bits before subtracting, so that two distant 32-bit loop numbers cannot
        // overflow.
        const std::int64_t difference = std::int64_t{estimate} - live.server_loop_estimate;
        // Small differences are taken as network jitter and leave the estimate alone. Past the
        // tolerance the larger value wins, so this handler can move the estimate forward but not
        // back.
        if (difference > lim::clock_sync_tolerance_loops ||
            -difference > lim::clock_sync_tolerance_loops)
            live.server_loop_estimate = std::max(live.server_loop_estimate, estimate);
    }

    // Applies the server's health to the local player. The previous value is read from the HUD,
    // and the sounds and feedback depend on comparing it with the new one, so tell_health has to
    // stay the last step; moved up, each packet would look like no change.
    void operator()(const network::SetHpPacket& hp) {
        const std::int32_t old_health = services.hud.view().health;
        const bool dropped = hp.health < old_health;
        if (dropped) {
            // Only damage kind 1 turns the damage indicator. Its angle is taken from the offset
            // between the source and the player on the x and y axes together with the direction
            // the player faces, so a client world must exist to supply both.
            if (services.client_world && hp.damage_kind == 1) {
                const world::Vec3 from = services.client_world->player().position;
                const world::Vec3 facing = services.client_world->player().orientation;
                services.hud.tell_damage_from(damage_indicator_angle_degrees(
                    hp.source[0] - from.x, hp.source[1] - from.y, facing.x, facing.y));
            }
            if (hp.damage_kind == 1 || hp.damage_kind == 3 || hp.damage_kind == 4)
                room.play_live_one_shot("hitplayer", {}, true);
        }
        // Healing counts for a player who had health left. The closing sound marks the step that
        // reaches full health: 80 to 100 plays it, while 100 to 100 and 80 to 90 do not.
        if (hp.damage_kind == 2 && old_health > 0) {
            services.cue.note_local_healing();
            if (old_health != 100 && hp.health >= 100)
                room.play_live_one_shot("Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_end_001",
                                        {}, true);
        }
        const std::uint8_t feedback = world::set_hp_feedback(hp.damage_kind, old_health, hp.health);
        services.cue.present_local_health_feedback(feedback);
        if (room.local_player_id()) live.roster.update_health(*room.local_player_id(), hp.health);
        if (services.client_world && live.local_player_spawned) {
            // Read before the new health is written, so the test below sees whether this packet is
            // the one that killed the player. Read afterwards, it would already reflect the zero.
            const bool was_alive = services.client_world->alive();
            services.client_world->set_server_health(hp.health);
            // This packet names no killer or kind of kill, hence the empty values; KillAction
            // makes the same call with both filled in.
            if (hp.health == 0 && was_alive)
                services.presentation->begin_local_death(std::nullopt, std::nullopt, false);
        }
        services.hud.tell_health(hp.health);
    }

    // Clears what is kept under the player's id, so that a later player given the same id does not
    // inherit scores, streaks, tools or positions. The last known position matters most:
    // KillAction falls back on it when the victim is not in the roster.
    void operator()(const network::PlayerLeftPacket& left) {
        const std::uint8_t id = left.player_id;
        live.cosmetic_appearances.forget(id);
        // The id is a full byte, but the per-player slots are used only below 128, so a larger id
        // skips them and is still removed from the roster.
        if (id < 128) {
            live.kill_streaks[id] = 0;
            services.cue.present_live_player_left(id);
            live.last_known_positions[id] = {};
            live.combat_tools[id] = {};
            live.jetpack_corpse_positions[id] = {};
            live.player_scores[id] = 0;
            live.player_score_known[id] = false;
        }
        // The roster entry goes first, because the sync that follows brings the presented players
        // into line with the roster.
        live.roster.remove(id);
        if (services.client_world) services.presentation->sync_roster_players();
    }

    // Entities.
    void operator()(const network::ChangeEntityPacket& change) {
        if (!services.client_world) return;
        if (change.action > 7) {
            failure.error = "ChangeEntity carried an unsupported action";
            return;
        }
        world::ServerEntityMutation mutation;
        mutation.entity_id = change.entity_id;
        mutation.kind = change.action;
        switch (change.action) {
            case 0:
                mutation.integer = change.state;
                break;
            case 1:
                mutation.vector = vec3(change.position);
                break;
            case 2:
                mutation.vector = vec3(change.velocity);
                break;
            case 3:
                mutation.integer = change.player;
                break;
            case 4:
                mutation.vector = vec3(change.forward);
                break;
            case 5:
                mutation.integer = change.target;
                break;
            case 6:
                mutation.value = change.fuse;
                break;
            // This can only be action 7, since larger values were refused above.
            default:
                mutation.value = change.ammo;
                break;
        }
        if (!services.client_world->apply_server_entity_update(mutation)) {
            failure.error = "ChangeEntity referenced an unknown or invalid entity";
            return;
        }
        // Runs after the world has accepted the change, so the sound and carrying records do not
        // point at an entity it refused. A target from 0 to 127 is looked up as a player to get an
        // attachment anchor; any other value is passed on with no anchor.
        if (change.action == 5) {
            std::optional<AttachmentAnchor> anchor;
            if (change.target >= 0 && change.target <= 127)
                anchor = services.presentation->attachment_anchor(
                    static_cast<std::uint8_t>(change.target));
            services.cue.note_entity_target(change.entity_id, change.target, anchor);
            room.note_carried_entity(change.entity_id, change.target);
        }
    }

    // Kinds 8 and 9 each carry one of two visibility values, and the empty argument stands for the
    // half this packet does not carry. Other kinds are accepted without effect, provided the id
    // fits.
    void operator()(const network::ChangePlayerPacket& change) {
        bool applied = true;
        // The packet's id is wider than the roster's, so it is checked before the cast; 256 would
        // otherwise wrap to 0 and change another player.
        if (change.player_id > 255) {
            applied = false;
        } else if (change.kind == 8) {
            applied =
                live.roster.update_mode_visibility(static_cast<std::uint8_t>(change.player_id),
                                                   change.mode_visibility_first, std::nullopt);
        } else if (change.kind == 9) {
            applied =
                live.roster.update_mode_visibility(static_cast<std::uint8_t>(change.player_id),
                                                   std::nullopt, change.mode_visibility_second);
        }
        if (!applied) failure.error = "ChangePlayer referenced a player absent from the roster";
    }

    void operator()(const network::HitEntityPacket& hit) {
        if (!services.client_world) return;
        const auto entities = services.client_world->entities();
        // Entities marked as removed can still be in the list, and a hit on one of them counts as
        // unknown.
        const auto it = std::find_if(entities.begin(), entities.end(), [&](const auto& e) {
            return e.id == hit.entity_id && !e.removed;
        });
        if (it == entities.end()) {
            failure.error = "HitEntity referenced an unknown entity";
            return;
        }
        // The entity's id is mixed with the latest world update stamp to seed the particles, so
        // hits on one entity under different stamps get different seeds.
        world::emit_entity_hit(
            services.particles, hit.position,
            hit.entity_id ^ static_cast<std::uint32_t>(live.latest_world_update_stamp));
        if (it->kind == 39) services.cue.play_riot_shield_hit(*it, hit.hit_kind);
    }

    // Builds the entity from the packet, lets the world accept or refuse it, and then runs the
    // steps that belong to certain kinds. Those below the refusal check depend on the entity being
    // in the world.
    void operator()(const network::CreateEntityPacket& create) {
        if (!services.client_world) return;
        // Kind 29 is not put into the world. Its id is remembered so that the matching
        // DestroyEntity can be recognised and dropped. The set has a cap, so a server cannot make
        // it grow without end.
        if (create.kind == 29) {
            if (live.ignored_entities.size() < lim::ignored_entities_capacity)
                live.ignored_entities.insert(create.entity_id);
            return;
        }
        world::LocalEntity entity = live_server_entity(create);
        // This comes before the entity is handed to the world, which takes it as it stands at that
        // point. An unset local id compares unequal to every owner, so nothing counts as the local
        // player's own until the id is known.
        if (room.local_player_id() == create.owner_id)
            live.launcher_muzzles.consume(entity, steady_seconds());
        if (create.kind == 14) services.cue.note_ground_bomb_fuse(create.entity_id, create.timer);
        if (!services.client_world->apply_server_entity(entity)) {
            failure.error = "CreateEntity rejected invalid type, face, or entity budget";
            return;
        }
        const bool own = room.local_player_id() == create.owner_id;
        // Ties the death camera to the local player's own grave, and only while that camera is
        // running; graves of other players do not move it.
        if (create.kind == 11 && own && services.presentation->death_camera_active())
            services.presentation->bind_death_camera_grave(create.entity_id, entity.position);
        if (create.kind == 13 && own) {
            // Rounds down to the block cell, so 12.7 gives 12 and -0.5 gives -1. A plain cast
            // would cut towards zero and put -0.5 in cell 0, where it would miss the remembered
            // placement.
            const WireCell cell{static_cast<std::int16_t>(std::floor(create.position[0])),
                                static_cast<std::int16_t>(std::floor(create.position[1])),
                                static_cast<std::int16_t>(std::floor(create.position[2]))};
            auto& flares = live.recent_flare_placements;
            const auto match = std::find_if(flares.begin(), flares.end(),
                                            [&](const auto& flare) { return flare.cell == cell; });
            // The ten blocks are charged when the server's flare matches a placement remembered by
            // the client. The placement is erased first, so a second flare in the same cell needs
            // its own record to be charged again.
            if (match != flares.end()) {
                flares.erase(match);
                services.client_world->spend_server_confirmed_blocks(10);
            }
        }
        // A new entity of kind 35 cancels the sticky blast under the same id, which the
        // destruction of a kind 34 entity may have queued.
        if (create.kind == 35) room.cancel_sticky_blast(create.entity_id);
    }

    // Removes an entity after playing what its end calls for: pickup particles, an explosion with
    // the right weapon, or a delayed sticky blast. An unknown id is no error here, since the
    // entity is gone either way.
    void operator()(const network::DestroyEntityPacket& destroy) {
        if (!services.client_world) return;
        // An id set aside by CreateEntity has no entity in the world. Erasing it also frees its
        // place under the cap.
        if (live.ignored_entities.erase(destroy.entity_id) != 0) return;
        const auto entities = services.client_world->entities();
        const auto it = std::find_if(entities.begin(), entities.end(),
                                     [&](const auto& e) { return e.id == destroy.entity_id; });
        if (it == entities.end()) return;
        // Copied, because the calls below take the entity out of the world while its kind, owner
        // and position are still needed.
        const world::LocalEntity entity = *it;
        const std::uint32_t id = destroy.entity_id;
        const std::array<float, 3> at{static_cast<float>(entity.position.x),
                                      static_cast<float>(entity.position.y),
                                      static_cast<float>(entity.position.z)};
        // The crate and diamond effects mix the id with different constants, so the same id does
        // not give both the same seed.
        if (entity.kind >= 3 && entity.kind <= 6)
            world::emit_crate_pickup(services.particles, at, id ^ 0xC8A7E168U);
        else if (entity.kind == 15)
            world::emit_diamond_pickup(services.particles, at, id ^ 0xD1A30D15U);
        // Stays empty for kinds other than 21 and 22. Kind 22 starts as tool 13; kind 21 starts as
        // 12 if its owner holds tool 12 now, and otherwise as 20, also when the owner has left the
        // roster.
        std::optional<std::uint8_t> tool;
        if (entity.kind == 22) {
            tool = 13;
        } else if (entity.kind == 21) {
            const network::RemotePlayerReplica* owner = live.roster.player(entity.owner);
            tool = owner && owner->tool_id == 12 ? std::uint8_t{12} : std::uint8_t{20};
        }
        // The owner may have changed tools while the rocket flew, so a weapon recorded for this
        // rocket replaces the guess made from the tool in hand.
        if (entity.kind == 21 || entity.kind == 22)
            if (const std::optional<std::uint8_t> flown = services.cue.rocket_explosion_weapon(id))
                tool = flown;
        // The entity is moved out of the world and handed to the room, which keeps it for the
        // blast. The return holds even if nothing could be taken, so the ordinary destruction
        // below is skipped for this kind.
        if (entity.kind == 34) {
            if (std::optional<world::LocalEntity> taken =
                    services.client_world->take_server_entity(id))
                room.queue_sticky_blast(std::move(*taken));
            return;
        }
        services.client_world->destroy_server_entity(id, tool);
    }

    // Turns the local player's view to a point of interest. It needs a living local player in the
    // roster, and team 0 is left out when header_flag_9 is set.
    void operator()(const network::PoiFocusPacket& focus) {
        if (!room.local_player_id() || !services.client_world) return;
        const network::RemotePlayerReplica* local = live.roster.player(*room.local_player_id());
        if (!local || local->dead) return;
        if (local->team == 0 && live.live_initial_info.header_flag_9) return;
        live.poi_focus_point = vec3(focus.target);
        live.poi_focus_active = true;
        // Keys held when the focus begins would otherwise keep acting on the player.
        services.client_world->clear_input();
    }

    // Minimap.
    void operator()(const network::MinimapBillboardPacket& billboard) {
        auto& billboards = live.minimap_billboards;
        // The cap stops new ids only. A billboard already on the map can still be updated when the
        // map is full.
        if (!billboards.contains(billboard.billboard_id) &&
            billboards.size() >= lim::minimap_billboards_capacity)
            return;
        billboards[billboard.billboard_id] = billboard;
    }
    void operator()(const network::MinimapBillboardClearPacket& clear) {
        live.minimap_billboards.erase(clear.billboard_id);
    }
    // Zones carry no id, so the two corners together identify one. A clear has to repeat both
    // corners exactly to find its zone.
    static std::array<std::int16_t, 6> zone_key(const network::Corner16& min,
                                                const network::Corner16& max) {
        return {min[0], min[1], min[2], max[0], max[1], max[2]};
    }
    void operator()(const network::MinimapZonePacket& zone) {
        const auto key = zone_key(zone.minimum, zone.maximum);
        if (!live.minimap_zones.contains(key) &&
            live.minimap_zones.size() >= lim::minimap_zones_capacity)
            return;
        // An existing zone keeps its animation and has only its data replaced, so a repeated
        // packet does not restart the pop-in.
        const auto [it, added] = live.minimap_zones.try_emplace(key);
        it->second.zone = zone;
        // A zone sent again while it pops out pops back in from where it is.
        if (!added && it->second.animation.state == ObjectiveZoneAnimation::disappearing)
            it->second.animation.state = ObjectiveZoneAnimation::appearing;
    }
    void operator()(const network::MinimapZoneClearPacket& clear) {
        const auto it = live.minimap_zones.find(zone_key(clear.minimum, clear.maximum));
        // The zone is not erased here but set to disappear, so that its closing animation can run.
        // One that is already gone is left alone, or it would play that animation again.
        if (it != live.minimap_zones.end() &&
            it->second.animation.state != ObjectiveZoneAnimation::gone)
            it->second.animation.state = ObjectiveZoneAnimation::disappearing;
    }
    void operator()(const network::LockToZonePacket& lock) {
        if (!services.client_world) return;
        world::PlayerMovementBounds bounds;
        bounds.minimum = {static_cast<double>(lock.minimum[0]),
                          static_cast<double>(lock.minimum[1]),
                          static_cast<double>(lock.minimum[2])};
        bounds.maximum = {static_cast<double>(lock.maximum[0]),
                          static_cast<double>(lock.maximum[1]),
                          static_cast<double>(lock.maximum[2])};
        // Equal corners are allowed and pin that axis to a single value. A minimum above its
        // maximum is refused, because no position could satisfy it.
        if (bounds.minimum.x > bounds.maximum.x || bounds.minimum.y > bounds.maximum.y ||
            bounds.minimum.z > bounds.maximum.z) {
            failure.error = "LockToZone contained invalid movement bounds";
            return;
        }
        services.client_world->set_server_movement_bounds(bounds);
    }

    // Music; the sound messages go to the sound direction before this.
    void operator()(const network::PlayMusicPacket& music) {
        // Set before the early return, so the match knows the server controls music even when
        // there is no sound port or the menu track is still playing. That track is left running
        // and is not replaced by the server's choice.
        live.server_music_seen = true;
        SoundPort* port = services.cue.sound_access().live();
        if (port == nullptr ||
            (services.audio && services.audio->is_playing_named_music("secondary_menu_bed_001")))
            return;
        if (!port->play_named_music(music.name, music.value))
            failure.error = std::string(port->last_error());
    }
    void operator()(const network::StopMusicPacket&) {
        live.server_music_seen = true;
        SoundPort* port = services.cue.sound_access().live();
        // The same exception as for PlayMusic: a stop from the server does not silence the menu
        // track.
        if (port == nullptr ||
            (services.audio && services.audio->is_playing_named_music("secondary_menu_bed_001")))
            return;
        port->stop_menu_music();
    }

    // Kill feed and deaths.
    void operator()(const network::KillActionPacket& kill) {
        if (room.local_player_id())
            live.roster.apply_kill_relationships(
                kill.killer_id, kill.victim_id, *room.local_player_id(), kill.first_relationship,
                kill.second_relationship, kill.kill_kind == 8 || kill.kill_kind == 9);
        const network::RemotePlayerReplica* victim = live.roster.player(kill.victim_id);
        std::optional<world::Vec3> position;
        // A victim missing from the roster can still have a last known position. That is enough to
        // record where the corpse lies, but the steps after that need the replica and are skipped.
        // With neither source the packet is refused.
        if (victim)
            position = victim->position;
        else if (kill.victim_id < 128 && live.last_known_positions[kill.victim_id].valid)
            position = live.last_known_positions[kill.victim_id].position;
        if (!position) {
            failure.error = "KillAction referenced a player absent from the roster";
            return;
        }
        if (kill.victim_id < 128) live.jetpack_corpse_positions[kill.victim_id] = {*position, true};
        if (!victim) return;
        services.cue.announce_remote_character_death(*victim);
        // A player who dies with a jetpack on falls as a wreck; the local
        // player's own death flow finds the wreck begun and waits for it.
        if (const std::optional<std::uint8_t> jetpack =
                world::retail_jetpack_id(victim->loadout, victim->items);
            jetpack &&
            live.jetpack_deaths.begin(kill.victim_id, victim->generation, *jetpack, *position)) {
            // Reached when begin() reports that a wreck has started, so a refused start makes no
            // sound. The local player's own fall is played relative to the listener, and others at
            // the place of death.
            if (SoundPort* port = services.cue.sound_access().live()) {
                const bool local = room.local_player_id() == kill.victim_id;
                port->play_named_one_shot(
                    "JP_death_fly", local ? audio::SoundPosition{} : sound_position(*position),
                    1.0f, local, 0.0f, 0.15f, false, 1.0f, true);
            }
        }
        services.cue.stop_remote_fire_loop(kill.victim_id);
        services.cue.stop_remote_tool_loops(kill.victim_id, victim->position);
        live.roster.update_health(kill.victim_id, 0);

        const network::RemotePlayerReplica* killer = live.roster.player(kill.killer_id);
        std::optional<std::string> killer_name;
        ui::ColorRgba8 killer_color = kill_feed_white;
        std::optional<std::uint8_t> last_tool;
        // A player who killed himself gets no killer name, so the feed shows the victim alone.
        if (killer && kill.killer_id != kill.victim_id) {
            killer_name = killer->name;
            killer_color = room.kill_feed_color(kill.killer_id);
        }
        if (killer && kill.killer_id < 128) {
            const CombatTool& tool = live.combat_tools[kill.killer_id];
            // The remembered tool counts only if it was used in the killer's present life. A tool
            // from before the last respawn would put the wrong icon in the feed.
            if (tool.valid && tool.life_serial == killer->generation) last_tool = tool.tool;
        }
        services.hud.tell_kill(killer_name, killer_color,
                               kill_icon_asset(kill.kill_kind, killer, last_tool),
                               kill.kill_kind == 26 ? 256.0 : 330.0, victim->name,
                               room.kill_feed_color(kill.victim_id));
        services.overlays.announce_kill_action(kill, *victim, killer);
        // SetHp may already have begun this death without a killer; this call supplies the killer
        // and the kind. A respawn time of 255 is passed on as a separate flag.
        if (room.local_player_id() == kill.victim_id && live.local_player_spawned) {
            services.presentation->begin_local_death(kill.killer_id, kill.kill_kind,
                                                     kill.respawn_time == 255);
            services.hud.tell_respawn_time(kill.respawn_time);
            services.overlays.show_death_class_change_hint(kill.respawn_time);
        }
    }

    // Chat, votes and messages.
    void operator()(const network::GenericVoteMessagePacket& vote) {
        services.overlays.apply_vote_message(vote);
    }
    void operator()(const network::ChatMessagePacket& message) {
        // The lane decides where the text goes: chat in one of two fixed colours, the banner, or a
        // player's own line. A player's line is dropped if the sender is not in the roster, since
        // its name, team and role come from there.
        switch (chat_message_lane(message.chat_type, message.player_id)) {
            case 0:
                services.overlays.add_chat_line(message.text, {255, 100, 100, 255});
                break;
            case 1:
                services.hud.show_banner(message.text, false, 4.0);
                break;
            case 2:
                services.overlays.add_chat_line(message.text, {150, 150, 255, 255});
                break;
            case 3:
                if (const network::RemotePlayerReplica* player =
                        live.roster.player(message.player_id)) {
                    // A team line is in its team's colour, the local player's
                    // own too, whose name is white on every other line.
                    const bool team = message.chat_type == 1;
                    services.overlays.add_chat_player_message(
                        player->name,
                        team ? room.live_team_color(player->team)
                             : room.kill_feed_color(message.player_id),
                        message.text, team, player->role_code);
                }
                break;
            default:
                break;
        }
    }
    void operator()(const network::LocalisedMessagePacket& message) {
        // The editor sees the key first. If it takes the message as the answer to a save, nothing
        // is shown in chat or on the banner.
        if (services.editor->take_ugc_save_answer(message.key)) return;
        services.overlays.notify_kick_vote_message(message.key);
        const std::string text =
            format_runtime_message(services.localized_text(message.key), message.parameters,
                                   message.first_flag, services.localized_text);
        if (message.message_type == 3) {
            services.hud.show_banner(text, message.override_flag, 4.0);
            return;
        }
        const network::RemotePlayerReplica* local =
            room.local_player_id() ? live.roster.player(*room.local_player_id()) : nullptr;
        // Without a local roster entry the team counts as 0, which gives the teamless colour.
        const ui::ColorRgba8 team_color = room.live_team_color(local ? local->team : 0);
        services.overlays.add_chat_line(
            text, localised_message_lane_color(message.message_type, team_color));
    }
    void operator()(const network::HelpMessagePacket& help) {
        services.overlays.show_retail_help(help.texts, help.display_time);
    }

    // Scores, results and team rules.
    void operator()(const network::SetScorePacket& score) {
        // Scope 1 is a player's score, and any other scope is handled below as a team's. Targets
        // of 128 and above have no slot and are dropped.
        if (score.scope == 1) {
            if (score.target >= 128) return;
            const bool known = live.player_score_known[score.target];
            const std::int32_t old = live.player_scores[score.target];
            live.player_scores[score.target] = score.score;
            live.player_score_known[score.target] = true;
            if (room.local_player_id() == score.target) {
                services.hud.show_player_score(score.score, true);
                // The first score received is a starting point and not an award. If 500 arrives
                // first, it is only shown; when 650 follows, an award of 150 is announced.
                if (known) {
                    // Subtracted in 64 bits, as the difference of two 32-bit scores may not fit in
                    // 32. The clamp brings it back into range before the cast.
                    const std::int64_t award = std::int64_t{score.score} - old;
                    services.hud.tell_score_award(
                        static_cast<std::int32_t>(
                            std::clamp<std::int64_t>(award, INT32_MIN, INT32_MAX)),
                        score.award_kind);
                }
            }
            return;
        }
        if (const std::optional<std::size_t> index = team_pair_index(score.target)) {
            // While a team's score is locked, the packet changes neither the stored score nor what
            // the overlays observe.
            if (live.state_info.team_flags[score_lock_flag][*index]) return;
            live.team_scores[*index] = score.score;
        }
        services.overlays.observe_team_score(score.target, score.score);
    }
    void operator()(const network::GameStatsPacket& stats) {
        services.overlays.apply_game_stats(stats, live.roster);
        services.cue.play_match_result_audio_if_ready();
    }
    void operator()(const network::RankUpsPacket& ranks) {
        services.overlays.apply_rank_ups(ranks);
    }
    void operator()(const network::ShowTextMessagePacket& text) {
        services.overlays.apply_results_text(text);
    }
    void operator()(const network::ShowGameStatsPacket&) {
        services.overlays.show_match_results();
        // The screenshot view starts again from its first position each time the results are
        // shown, as it does in end_map_overlays.
        live.screenshot_view_index = 0;
        live.screenshot_view_time = 0.0;
        services.cue.play_match_result_audio_if_ready();
    }
    void operator()(const network::MapEndedPacket&) {
        live.state_info.map_ended = true;
        live.map_ended = true;
        // A scoreboard forced by the server must not outlast the map, so the flag is dropped
        // before the overlays are closed.
        live.forced_scoreboard = false;
        room.end_map_overlays();
    }
    void operator()(const network::ForceShowScoresPacket& scores) {
        live.forced_scoreboard = scores.show;
        // Movement keys held as the forced scoreboard opens are released. Hiding it leaves the
        // input as it is.
        if (scores.show && services.client_world) services.client_world->clear_input();
    }
    void operator()(const network::TeamProgressPacket& progress) {
        GameHudTeamProgressUpdate update;
        switch (progress.team) {
            case 1:
                update.team = hud_layout::Team::neutral;
                break;
            case 2:
                update.team = hud_layout::Team::blue;
                break;
            case 3:
                update.team = hud_layout::Team::green;
                break;
            default:
                // Other team codes are ignored without an error.
                return;
        }
        update.visible = progress.display_flag_0;
        update.burst = progress.display_flag_1;
        update.track_change = progress.display_flag_2;
        update.percent = progress.percentage_form;
        // The HUD gets a value and its maximum in both forms: 40 percent becomes 40 of 100, while
        // a count such as 3 of 5 is passed as 3 and 5.
        if (progress.percentage_form) {
            update.value = progress.percentage;
            update.max_value = 100.0;
        } else {
            update.value = progress.numerator;
            update.max_value = progress.denominator;
        }
        update.icon = team_progress_icon_from_wire(progress.icon);
        services.hud.tell_team_progress(update);
    }
    void operator()(const network::TerritoryBaseStatePacket& base) {
        const auto mapped = [](std::uint8_t code) -> std::optional<hud_layout::Team> {
            switch (code) {
                case 0:
                    return hud_layout::Team::white;
                case 1:
                    return hud_layout::Team::neutral;
                case 2:
                    return hud_layout::Team::blue;
                case 3:
                    return hud_layout::Team::green;
                default:
                    return std::nullopt;
            }
        };
        const std::optional<hud_layout::Team> owner = mapped(base.first_team);
        const std::optional<hud_layout::Team> capturer = mapped(base.second_team);
        // Both codes must be known. Code 0, white, is a valid answer and differs from an unknown
        // code, which drops the whole update.
        if (!owner || !capturer) return;
        services.hud.tell_territory_base(
            {base.base_id, base.state, *owner, *capturer, base.progress});
    }
    void operator()(const network::DisplayCountdownPacket& countdown) {
        const auto& fields = live.live_initial_info;
        services.hud.show_match_clock(countdown.clock, true,
                                      fields.mode_key == 10 ? hud_layout::TimerPlacement::top_right
                                                            : hud_layout::TimerPlacement::centre,
                                      fields.header_flag_10);
    }
    void operator()(const network::LockTeamPacket& lock) {
        // Team 0 stands for the spectators, who have no slot in the team pairs and so keep their
        // lock in a field of their own.
        if (const std::optional<std::size_t> index = team_pair_index(lock.team))
            live.state_info.team_flags[team_lock_flag][*index] = lock.locked;
        else if (lock.team == 0)
            live.spectators_locked = lock.locked;
        // Comes after the flags are written, so that the refreshed menu reflects the new lock.
        services.input.refresh_pause_menu();
    }
    void operator()(const network::TeamLockClassPacket& lock) {
        live.state_info.team_flags[class_lock_flag][lock.team == 2 ? 0 : 1] = lock.enabled;
        services.input.refresh_pause_menu();
    }
    void operator()(const network::TeamLockScorePacket& lock) {
        live.state_info.team_flags[score_lock_flag][lock.team == 2 ? 0 : 1] = lock.enabled;
    }
    void operator()(const network::TeamInfiniteBlocksPacket& lock) {
        live.state_info.team_flags[infinite_blocks_flag][lock.team == 2 ? 0 : 1] = lock.enabled;
    }
    void operator()(const network::TeamMapVisibilityPacket& visibility) {
        live.state_info.team_flags[map_visibility_flag][visibility.team == 2 ? 0 : 1] =
            visibility.enabled;
    }

    // Map state and the map editor.
    void operator()(const network::FogColorPacket& fog) {
        // Stored as well as shown, because apply_live_map_environment reads the fog from the state
        // and would otherwise bring back the old colour with the next skybox.
        live.state_info.fog_color = fog.color;
        services.world_renderer.set_fog_color(fog.color);
    }
    void operator()(const network::SetGroundColorsPacket& colors) {
        // The order matters: apply_ground_color_table reads the table from `live`, and the chunks
        // are queued last so that they are queued with the new colours already on the map.
        live.ground_color_table = colors.entries;
        room.apply_ground_color_table();
        room.queue_all_live_chunks();
    }
    void operator()(const network::UgcObjectivesPacket& objectives) {
        // Taken before the new objectives overwrite it, so the loadout room can compare the old
        // mode with the new one. It is empty for the first report.
        const std::optional<std::uint8_t> previous =
            live.ugc_objectives ? std::optional<std::uint8_t>(live.ugc_objectives->ugc_mode)
                                : std::nullopt;
        live.ugc_objectives = objectives;
        services.loadout.apply_ugc_objectives_report(previous);
    }
    void operator()(const network::UgcMapInfoPacket& info) {
        live.ugc_map_info = info.image;
        // The map's preview as the server knows it: a save need not send one.
        services.editor->take_server_ugc_map_preview(info.image);
    }
    void operator()(const network::UgcMessagePacket& message) {
        if (message.command == 0) live.ugc_entities_requested = false;
    }
    void operator()(const network::UgcMapLoadingFromHostPacket& loading) {
        // Progress is shown only while the loading screen is up; a late packet does not disturb
        // the screen that followed it. The percentage becomes a fraction, so 45 is passed as 0.45.
        if (services.navigation.active() == FrontendScreen::GameLoading)
            room.show_map_progress(loading.percent / 100.0);
    }

    // The combat area's runtime packets.
    void operator()(const network::ExplodeCorpsePacket& corpse) {
        // The room's result replaces `failure` whole, so its error text reaches the router
        // unchanged.
        failure = room.apply_live_explode_corpse(corpse);
    }
    void operator()(const network::PickPickupPacket& pickup) {
        room.apply_live_pick_pickup(pickup);
    }
    void operator()(const network::InitialUgcBatchPacket& batch) {
        failure = room.apply_live_ugc_batch(batch);
    }
    void operator()(const network::PrefabCompletePacket&) {
        failure = room.complete_live_prefab_packet(true);
    }

    // Seconds on the steady clock, which does not jump when the system time is set. The starting
    // point is arbitrary, so only the difference between two readings has a meaning.
    static double steady_seconds() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

// Decodes one packet and sends it to the overload for its type. A packet that does not decode
// returns the decoder's error and changes nothing in the match.
RoomResult LiveMatchRoomImpl::apply_live_runtime_packet(std::span<const std::uint8_t> packet) {
    const network::RuntimeDecodeResult decoded = network::decode_runtime_packet(packet);
    if (!decoded.packet) return {decoded.error};
    LiveRuntimeHandler handler{services_, *this};
    // The handler is passed as a named object and not as a temporary, because its `failure` is
    // read after the visit.
    std::visit(handler, *decoded.packet);
    return std::move(handler.failure);
}

// Handles the skybox record, which the runtime visitor ignores. Lighting and fog are applied
// before the skydome is tried, so they take effect even when this returns an error. An empty name
// also ends in the error, since no skydome can be set from it.
RoomResult LiveMatchRoomImpl::apply_live_skybox(std::span<const std::uint8_t> packet) {
    std::string error;
    const std::optional<std::string> name = network::decode_protocol168_skybox_info(packet, error);
    if (!name) return {std::move(error)};
    if (!apply_live_map_environment(*name))
        return {"live map environment update failed: " +
                std::string(services_.world_renderer.last_error())};
    // Recorded only after the renderer has accepted the skydome, so the stored name is that of the
    // last one that was set.
    services_.live_match.environment_name = *name;
    return {};
}

}  // namespace quarrion::frontend
