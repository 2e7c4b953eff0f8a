// The death camera's upkeep while it runs: the local player's grave, where
// the killer is now and which player the chase camera follows.
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/roster.h"
#include "world/gameplay/entity_rules.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

// A remote player's render rig, when there is one, supplies the pose from its sampled motion;
// without a rig the pose held in the replica is used.
DeathCameraTarget NativeFrontendModule::Impl::presented_player_target(
    const network::RemotePlayerReplica& replica) const {
    if (const RemotePlayerRenderRig* rig = remote_rigs.rig(replica.player_id))
        return {replica.player_id, rig->motion.sample().position, rig->motion.sample().orientation};
    return {replica.player_id, replica.position, replica.orientation};
}

void NativeFrontendModule::Impl::refresh_death_camera(double period_seconds) {
    // The session is dereferenced below for its entities and map, so an active camera without a
    // world does nothing, not even tick.
    if (!death_camera.active() || !world) return;
    const std::optional<std::uint8_t> local = presented_local_player();
    if (local) {
        for (const world::LocalEntity& entity : world->entities()) {
            if (!entity.active || entity.removed || entity.kind != world::entity_kind::grave ||
                entity.owner != *local)
                continue;
            // The first live grave of the local player is bound when the camera holds no grave id;
            // later passes refresh its focus through the update.
            if (death_camera.grave_entity_id())
                death_camera.update_grave(entity.id, grave_camera_focus(entity));
            else
                death_camera.bind_grave(entity.id, grave_camera_focus(entity));
            break;
        }
    }
    death_camera.set_terrain(world->map().get());

    const network::Protocol168Roster& roster = live_match.roster;
    if (const std::optional<std::uint8_t> killer = death_camera.killer_player_id()) {
        const network::RemotePlayerReplica* replica = roster.player(*killer);
        // A killer who is no longer in the roster gives an empty position.
        death_camera.set_killer_position(
            replica ? std::optional(presented_player_target(*replica).position) : std::nullopt);
    }

    const std::optional<DeathCameraTarget>& followed = death_camera.followed_target();
    const network::RemotePlayerReplica* current =
        followed ? roster.player(followed->player) : nullptr;
    // A followed player who still qualifies is kept without a new search. Health below 1
    // disqualifies even if the dead flag is unset. An empty local id compares unequal to every
    // player, so it excludes nobody.
    if (current && current->player_id != local && !current->dead && current->health >= 1) {
        death_camera.set_chase_target(presented_player_target(*current));
    } else if (!death_camera.spectating() || !death_camera.wants_chase_target()) {
        if (followed) death_camera.set_chase_target(std::nullopt);
    } else {
        ChaseTargetSource source;
        source.roster = &roster;
        source.local_player = local;
        source.pose = [this](const network::RemotePlayerReplica& replica) {
            return presented_player_target(replica);
        };
        const std::optional<DeathCameraTarget> found = search_chase_target(source);
        // An empty search result is passed on only to clear a target that was being followed.
        if (found || followed) death_camera.set_chase_target(found);
    }
    // The tick comes last, after this pass's grave, terrain, killer and chase target are set.
    death_camera.tick(period_seconds);
}

}  // namespace quarrion::frontend
