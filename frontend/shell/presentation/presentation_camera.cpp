// The local player's death flow and the death camera's upkeep while it runs:
// the death cry, the fall of a jetpack wreck, the death camera's start and
// end, the local player's grave, where the killer is now and which player the
// chase camera follows.
#include <algorithm>
#include <memory>
#include <utility>

#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/sound/sound_position.h"
#include "frontend/sound/world_step_sounds.h"
#include "network/protocol168/packets/roster.h"
#include "world/gameplay/entity_rules.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t spectator_team = 0;
constexpr std::uint8_t first_jetpack_tool = 65;  // jetpack kinds 1..4 are tools 66..69

}  // namespace

// Finds where a player is seen, in rising order of preference: the roster's position, the render
// rig's motion, then a falling wreck. The wreck replaces only the position, so the orientation
// still comes from the rig or the roster. Its state is read without a null test because active()
// has just confirmed a wreck for this player and life.
DeathCameraTarget PresentationRoomImpl::presented_player_target(
    const network::RemotePlayerReplica& replica) const {
    DeathCameraTarget target{replica.player_id, replica.position, replica.orientation};
    if (const RemotePlayerRenderRig* rig = remote_rigs.rig(replica.player_id))
        target = {replica.player_id, rig->motion.sample().position,
                  rig->motion.sample().orientation};
    // A player dead in flight is where its wreck falls.
    if (replica.dead &&
        services_.live_match.jetpack_deaths.active(replica.player_id, replica.generation))
        target.position = services_.live_match.jetpack_deaths.state(replica.player_id)->position;
    return target;
}

// The result points at the live roster and its callback captures this room, so it is built anew
// for each search and should not outlive the call.
ChaseTargetSource PresentationRoomImpl::chase_target_source() const {
    ChaseTargetSource source;
    source.roster = &services_.live_match.roster;
    source.local_player = presented_local_player();
    source.pose = [this](const network::RemotePlayerReplica& replica) {
        return presented_player_target(replica);
    };
    return source;
}

// Empty when the killer or kill type is unknown, when players killed themselves, or when the
// killer is not in the roster. The camera then starts without a killer.
std::optional<DeathKillerInfo> PresentationRoomImpl::death_killer_info(
    std::optional<std::uint8_t> killer, std::optional<std::uint8_t> kill_type) const {
    if (!killer || !kill_type || *killer == presented_local_player()) return std::nullopt;
    const network::RemotePlayerReplica* replica = services_.live_match.roster.player(*killer);
    if (!replica) return std::nullopt;
    // An id beyond the table counts as no streak, and negative entries are raised to 0 before the
    // cast; -1 would otherwise turn into 4294967295.
    const std::uint32_t streak = *killer < services_.live_match.kill_streaks.size()
                                     ? static_cast<std::uint32_t>(std::max<std::int16_t>(
                                           services_.live_match.kill_streaks[*killer], 0))
                                     : 0;
    const DeathCameraTarget shown = presented_player_target(*replica);
    return DeathKillerInfo{*killer, shown.position, *kill_type, streak};
}

// Outside a live match the death view is allowed; inside one the server's header flag decides.
bool PresentationRoomImpl::death_view_allowed() const {
    return !services_.live.live_match_running() ||
           services_.live_match.live_initial_info.header_flag_7;
}

// Can run several times for one death, as reports arrive with more or less detail. The first call
// sets health, cry and crosshair, then either starts the camera or, for a jetpack death, leaves
// the start to finish_local_jetpack_death.
void PresentationRoomImpl::begin_local_death(std::optional<std::uint8_t> killer,
                                             std::optional<std::uint8_t> kill_type,
                                             bool never_respawn) {
    if (!services_.world) return;
    services_.cue.stop_local_weapon_sounds();
    // With the camera already running, a repeated report only adds to it: never_respawn can be
    // switched on but not off, and a report without a usable killer does not erase the known one.
    if (death_camera.active()) {
        if (never_respawn) death_camera.set_never_respawn(true);
        if (const std::optional<DeathKillerInfo> info = death_killer_info(killer, kill_type))
            death_camera.set_killer_info(info);
        return;
    }
    services_.world->set_server_health(0.0);
    const world::Vec3 position = services_.world->player().position;
    // The flag limits the cry to one per life. It is needed because calls made while a wreck is
    // falling get past the camera test above; end_local_death clears it on respawn.
    if (!death_cry_played) {
        services_.cue.play_class_voice(world::ClassVoice::Death, sound_position(position));
        death_cry_played = true;
    }
    services_.hud.hide_crosshair();

    if (const std::optional<std::uint8_t> local = presented_local_player()) {
        const network::RemotePlayerReplica* own = services_.live_match.roster.player(*local);
        // The generation tells one life from the next. Without a roster entry, 1 stands in for it.
        const std::uint32_t life = own ? own->generation : 1;
        std::optional<std::uint8_t> jetpack;
        if (own) jetpack = world::retail_jetpack_id(own->loadout, own->items);
        // Falls back to the world's own jetpack kind when the roster yields none. Kind 2 becomes
        // tool 67; kinds outside 1 to 4 count as no jetpack.
        if (!jetpack && services_.world->player().jetpack_kind >= 1 &&
            services_.world->player().jetpack_kind <= 4)
            jetpack = static_cast<std::uint8_t>(first_jetpack_tool +
                                                services_.world->player().jetpack_kind);
        // The packet pump may have started this life's wreck already.
        if (jetpack &&
            (services_.live_match.jetpack_deaths.begin(*local, life, *jetpack, position) ||
             services_.live_match.jetpack_deaths.active(*local, life))) {
            // A second report for the same life is merged, so a later one without killer or kill
            // type keeps what is known, and never_respawn stays set once given. A report for
            // another life replaces the record.
            if (pending_local_death && pending_local_death->sequence == life) {
                if (killer) pending_local_death->killer = killer;
                if (kill_type) pending_local_death->kill_type = kill_type;
                pending_local_death->never_respawn |= never_respawn;
            } else {
                pending_local_death = PendingLocalDeath{life, killer, kill_type, never_respawn};
            }
            // The camera must not start yet: it waits until the wreck's end supplies the final
            // position.
            return;
        }
    }
    // Terrain and view angles are handed over before begin_death, so the camera starts with the
    // current map and the direction the player was looking in.
    death_camera.set_terrain(services_.world->map().get());
    death_camera.set_view_angles(services_.world->yaw(), services_.world->pitch());
    death_camera.begin_death(position, death_killer_info(killer, kill_type), death_view_allowed(),
                             never_respawn);
}

// Second half of a jetpack death, which starts the camera at the wreck's last position. The
// snapshot must match both the local player and the pending life; a wreck of life 3 does nothing
// while life 4 is pending.
void PresentationRoomImpl::finish_local_jetpack_death(
    const std::optional<world::JetpackDeathState>& snapshot) {
    const std::optional<std::uint8_t> local = presented_local_player();
    if (!snapshot || !local || snapshot->player != *local || !pending_local_death ||
        snapshot->generation != pending_local_death->sequence)
        return;
    // Copied before the reset, because the killer and the respawn flag are still needed below. The
    // record is used up even if the camera turns out to be active already or the world is gone.
    const PendingLocalDeath pending = *pending_local_death;
    pending_local_death.reset();
    if (!services_.world || death_camera.active()) return;
    death_camera.set_terrain(services_.world->map().get());
    death_camera.set_view_angles(services_.world->yaw(), services_.world->pitch());
    death_camera.begin_death(snapshot->position,
                             death_killer_info(pending.killer, pending.kill_type),
                             death_view_allowed(), pending.never_respawn);
    services_.hud.hide_crosshair();
}

// Returns a copy of the falling wreck's state, and only while it belongs to the pending death. A
// state left from another life is not reported.
std::optional<world::JetpackDeathState> PresentationRoomImpl::local_jetpack_death_state() const {
    const std::optional<std::uint8_t> local = presented_local_player();
    if (!local || !pending_local_death) return std::nullopt;
    const world::JetpackDeathState* state = services_.live_match.jetpack_deaths.state(*local);
    if (!state || state->generation != pending_local_death->sequence) return std::nullopt;
    return *state;
}

void PresentationRoomImpl::end_local_death(std::uint8_t team, bool dead) {
    if (!services_.world) return;
    // Team 0 alone is not enough: the header flag must also allow spectators, or the player is
    // handled like any other.
    const bool spectator =
        team == spectator_team && services_.live_match.live_initial_info.header_flag_9;
    // A player reported dead goes through the normal death path. The killer is passed as unknown,
    // which cannot overwrite details from an earlier report.
    if (!spectator && dead) {
        begin_local_death(std::nullopt, std::nullopt, false);
        return;
    }
    // Clears what belonged to the old life, so the next death can cry again and a late wreck
    // snapshot finds nothing pending.
    death_cry_played = false;
    pending_local_death.reset();
    services_.world->set_server_health(100.0);
    services_.hud.clear_respawn();
    if (!spectator) {
        death_camera.end_life();
        return;
    }
    // Spectators go straight into the camera: held input is dropped first, then a player to follow
    // is searched for at once. The search may find nobody.
    services_.world->clear_input();
    death_camera.set_terrain(services_.world->map().get());
    death_camera.enter_spectator(services_.world->player().position,
                                 search_chase_target(chase_target_source()));
}

// When no other target is found the current one is kept, unlike in refresh_death_camera, where an
// empty search clears it.
void PresentationRoomImpl::cycle_death_camera_target(int direction) {
    if (!death_camera.can_cycle_targets()) return;
    const std::optional<DeathCameraTarget> next =
        cycle_chase_target(chase_target_source(), death_camera.spectating(),
                           death_camera.chase_player_id(), direction);
    if (next) death_camera.set_chase_target(next);
}

// Brings the grave, terrain, killer and followed player up to date, then ticks the camera. The
// tick comes last so that it works with this call's values.
void PresentationRoomImpl::refresh_death_camera(double period_seconds) {
    if (!death_camera.active() || !services_.world) return;
    const std::optional<std::uint8_t> local = presented_local_player();
    if (local) {
        for (const world::LocalEntity& entity : services_.world->entities()) {
            // The first active grave owned by the local player is taken. It is bound when the
            // camera has none yet and only updated afterwards.
            if (!entity.active || entity.removed || entity.kind != world::entity_kind::grave ||
                entity.owner != *local)
                continue;
            if (death_camera.grave_entity_id())
                death_camera.update_grave(entity.id, grave_camera_focus(entity));
            else
                death_camera.bind_grave(entity.id, grave_camera_focus(entity));
            break;
        }
    }
    // The camera gets a raw pointer, so it is renewed on each refresh in case the world's map was
    // replaced.
    death_camera.set_terrain(services_.world->map().get());

    const network::Protocol168Roster& roster = services_.live_match.roster;
    if (const std::optional<std::uint8_t> killer = death_camera.killer_player_id()) {
        const network::RemotePlayerReplica* replica = roster.player(*killer);
        // A killer who has left the roster gives an empty position, so the camera does not keep an
        // old one.
        death_camera.set_killer_position(
            replica ? std::optional(presented_player_target(*replica).position) : std::nullopt);
    }

    // A followed player stays followed while it lives and, once dead, until
    // the end of its death was shown (its wreck landed or its corpse burst).
    const std::optional<DeathCameraTarget>& followed = death_camera.followed_target();
    const network::RemotePlayerReplica* current =
        followed ? roster.player(followed->player) : nullptr;
    // An explosion mark counts only for the life it was made in: mark 3 does not end the view of a
    // player in life 4. A mark for the present life ends it, unless the player is alive with at
    // least 1 health. Ids beyond the table count as not shown.
    const auto still_shown = [&](const network::RemotePlayerReplica& replica) {
        if (replica.player_id >= services_.live_match.exploded_corpses.size()) return false;
        const ExplodedCorpse& mark = services_.live_match.exploded_corpses[replica.player_id];
        return !mark.set || mark.life_serial != replica.generation ||
               (!replica.dead && replica.health >= 1);
    };
    if (current && current->player_id != local && still_shown(*current)) {
        // Set again on each refresh, since the target holds a copy of position and orientation and
        // the camera would otherwise stay behind.
        death_camera.set_chase_target(presented_player_target(*current));
    } else if (!death_camera.spectating() || !death_camera.wants_chase_target()) {
        // Someone who is not spectating, or whose camera wants no target, gets no replacement; the
        // lost target is just dropped.
        if (followed) death_camera.set_chase_target(std::nullopt);
    } else {
        const std::optional<DeathCameraTarget> found = search_chase_target(chase_target_source());
        // An empty result is passed on only if someone was being followed, to clear that target.
        if (found || followed) death_camera.set_chase_target(found);
    }
    death_camera.tick(period_seconds);
}

bool PresentationRoomImpl::death_camera_active() const {
    return death_camera.active();
}

DeathCameraPose PresentationRoomImpl::death_camera_pose() const {
    return death_camera.pose();
}

void PresentationRoomImpl::turn_death_camera(double dx, double dy, double sensitivity) {
    death_camera.on_mouse_move(dx, dy, sensitivity);
}

// In the death view a press goes to the camera and the direction is ignored. In other modes it
// changes the followed player, and direction 0 does nothing.
void PresentationRoomImpl::press_death_camera(int direction) {
    if (death_camera.mode() == DeathCameraController::death_view)
        death_camera.on_mouse_press();
    else if (direction != 0)
        cycle_death_camera_target(direction);
}

void PresentationRoomImpl::set_death_camera_fly_key(FlyCameraKey key, bool pressed) {
    death_camera.set_fly_key(key, pressed);
}

void PresentationRoomImpl::bind_death_camera_grave(std::uint64_t entity_id, world::Vec3 position) {
    death_camera.bind_grave(entity_id, position);
}

// Ends only the camera's part of a life. The cry flag and a pending jetpack death stay as they
// are; end_local_death is what clears those.
void PresentationRoomImpl::end_death_camera_life() {
    death_camera.end_life();
}

// Swaps in a fresh controller, so terrain, angles, grave and target are all forgotten. The paths
// that start a death set terrain and angles again.
void PresentationRoomImpl::reset_death_camera() {
    death_camera = DeathCameraController();
}

std::unique_ptr<PresentationRoom> PresentationRoom::make(PresentationServices services) {
    return std::make_unique<PresentationRoomImpl>(std::move(services));
}

PresentationRoomImpl::PresentationRoomImpl(PresentationServices services)
    : services_(std::move(services)) {}
PresentationRoomImpl::~PresentationRoomImpl() = default;

}  // namespace quarrion::frontend
