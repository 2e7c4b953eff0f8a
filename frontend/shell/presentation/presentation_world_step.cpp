// The match world step: once a tick while a world is on screen, the session
// is stepped and what it produced (server entity blasts, client packets,
// bounces, falling terrain, impacts, trails, stage changes, weapon actions)
// becomes effects, sounds, HUD messages and mesh uploads, in a fixed order.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/openal_frontend_audio.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/hud/retail_template.h"
#include "frontend/localization/localization_catalog.h"
#include "frontend/match/world_step_rules.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/shell/settings/settings_key_names.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/sound/sound_position.h"
#include "frontend/sound/world_entity_audio.h"
#include "frontend/ui_text/frontend_text.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "platform/window_port.h"
#include "world/effects/particle_effects.h"
#include "world/effects/particle_system.h"
#include "world/effects/retail_effects.h"
#include "world/effects/terrain_effects.h"
#include "world/map/vxl_map.h"
#include "world/models/retail_presentation.h"
#include "world/models/weapon_view_model.h"
#include "world/session/tutorial_lessons.h"
#include "world/session/tutorial_world_session.h"
#include "world/sound/retail_cue.h"

namespace quarrion::frontend {

namespace {

// Compared with the stage number the session hands out. Outside a live match, entering this stage
// starts the end of the tutorial.
constexpr std::uint8_t tutorial_final_stage = 6;
constexpr std::uint16_t tutorial_end_sound = 27;
constexpr double tutorial_end_delay_s = 10.0;
// The banner counts down from this total: with 2 targets destroyed it says 3 left.
constexpr std::int32_t tutorial_target_count = 5;
constexpr double target_message_seconds = 4.0;
// Very short on purpose: the banner is shown anew on each step while a deployment progress is
// reported, so it goes away almost at once when the progress ends.
constexpr double machine_gun_message_seconds = 1.0 / 30.0;
constexpr double help_delay_s = 0.35;

// Decides by tool id alone which projectiles leave a trail. Server entities do not pass through
// here; the step picks theirs by entity kind.
bool has_projectile_trail(std::uint8_t tool) {
    return tool == 12 || tool == 13 || tool == 46;
}

}  // namespace

// Builds a movement state for a remote player from the roster, or gives nothing when the roster
// does not hold the player. Only position and orientation are filled in; the other fields keep
// their defaults, so callers must not read more from it.
std::optional<world::PlayerMovementState> PresentationRoomImpl::remote_carrier_state(
    std::uint8_t player) const {
    const network::RemotePlayerReplica* replica = services_.live_match.roster.player(player);
    if (!replica) return std::nullopt;
    world::PlayerMovementState state;
    const RemotePlayerRenderRig* rig = remote_rigs.rig(player);
    // The sampled rig position is preferred over the replica's own, the same choice
    // apply_live_collision_bodies makes, so attached entities and collision bodies agree on where
    // a player stands. A player without a rig yet falls back to the replica.
    state.position = rig ? rig->motion.sample().position : replica->position;
    state.orientation = replica->orientation;
    return state;
}

// Gives the session the other players' bodies to collide with. Outside a live match, or before the
// local player id is known, it does nothing.
void PresentationRoomImpl::apply_live_collision_bodies() {
    const std::optional<std::uint8_t> local = services_.live.local_player_id();
    if (!services_.live.live_match_running() || !local) return;
    // The list is a member, so its storage outlives the call and can be reused on the next tick.
    std::vector<world::PlayerCollisionBody>& bodies = collision_bodies;
    network::protocol168_collision_bodies(services_.live_match.roster, *local,
                                          services_.live_match.live_initial_info.header_flag_3,
                                          bodies);
    // Bodies come from the roster first; those whose player has a render rig are then moved to the
    // rig's sampled position. The rest keep the roster's.
    for (world::PlayerCollisionBody& body : bodies)
        if (const RemotePlayerRenderRig* rig = remote_rigs.rig(body.player_id))
            body.position = rig->motion.sample().position;
    services_.world->set_player_collision_bodies(bodies);
}

// Finds where something attached to a player belongs: the local player is read from the session,
// anyone else from remote_carrier_state. The yaw is in degrees, as attached_entity_position is
// given it.
std::optional<AttachmentAnchor> PresentationRoomImpl::attachment_anchor(std::uint8_t player) const {
    const std::optional<std::uint8_t> local = services_.live.local_player_id();
    std::optional<world::PlayerMovementState> carrier;
    if (services_.world && local && player == *local)
        carrier = services_.world->player();
    else
        carrier = remote_carrier_state(player);
    if (!carrier) return std::nullopt;
    return AttachmentAnchor{carrier->position, world::retail_yaw_degrees(carrier->orientation)};
}

// Moves each attached server entity to its carrier's place. The visitor's answer tells the live
// room whether the entity still exists in the session.
void PresentationRoomImpl::carry_server_entities() {
    // The visitor holds nothing but the room, so that it fits inside the
    // std::function and the step asks nothing of the heap.
    services_.live.visit_entity_attachments(
        [this](std::uint64_t id, const LiveMatchRoom::ServerEntityAttachment& carried) {
            world::TutorialWorldSession& session = *services_.world;
            const std::span<const world::LocalEntity> entities = session.entities();
            // The attachments are kept by the live room and the entities by the session, so an
            // attachment can outlast its entity; the id is looked up before anything is moved.
            const bool exists =
                std::any_of(entities.begin(), entities.end(),
                            [id](const world::LocalEntity& e) { return e.id == id; });
            if (!exists) return false;
            // A carrier the roster does not hold keeps its entity where it is.
            if (const std::optional<AttachmentAnchor> carrier = attachment_anchor(carried.carrier))
                session.carry_server_entity(
                    id, world::attached_entity_position(carried.attachment, carrier->position,
                                                        carrier->yaw));
            // Also reached when the carrier was not found: the entity itself exists, so the
            // attachment is not reported as gone.
            return true;
        });
}

// Both early results cut the step short, and whatever stands below them does not run that time.
// The present flag affects only the minimap upload; all else runs whether or not a frame is shown.
WorldStepResult PresentationRoomImpl::step_match_world(double period, bool present) {
    world::TutorialWorldSession& session = *services_.world;
    const bool live = services_.live.live_match_running();
    // A negative period counts as zero here, so the animation clock cannot run backwards. A period
    // of 0.016 s adds 16 ms to it.
    const double step = std::max(period, 0.0);

    // Must come before the tick, so that the session moves the local player against this tick's
    // bodies and not the last one's.
    apply_live_collision_bodies();
    services_.editor->step_ugc_prefab_control(period, session.player().orientation);

    session.tick();
    services_.window.note_simulated_step(step);
    animation_clock_ms += step * 1000.0;

    // Follows the tick because the local player may just have moved; done earlier, an entity they
    // carry would trail one tick behind.
    carry_server_entities();

    // A blast is shown on the tick its countdown reaches zero.
    for (const world::LocalEntity& entity : services_.live.take_due_entity_blasts())
        session.present_server_entity_blast(entity);

    services_.live.send_live_client_data();

    // The live test comes first, so the period reaches clock_sync_due only during a live match.
    if (live && services_.live.clock_sync_due(period)) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        network::ClockSyncPacket packet;
        // The time sent is the millisecond count within a ten-second window, 0 to 9999: a clock at
        // 123456 ms sends 3456. It therefore wraps and always fits the 32-bit field.
        packet.client_time = static_cast<std::int32_t>(now.count() % 10'000);
        services_.live.send_clock_sync(network::encode_packet(packet));
    }

    if (session.alive()) {
        if (session.machine_gun_deployment_progress())
            services_.hud.show_background_banner(
                services_.text.localized(session.machine_gun_deployed() ? "WITHDRAWING_MACHINEGUN"
                                                                        : "DEPLOYING_MACHINEGUN"),
                machine_gun_message_seconds);
    }

    services_.live.advance_connection_watchdog();
    services_.cue.advance_world_audio(period);
    // The spawn blinks and the block-fire flicker run on the clock the status
    // effects just advanced.
    status_effect_clock = services_.cue.status_effects_clock();

    for (const world::ProjectileBounceEvent& bounce : session.take_projectile_bounces())
        if (projectile_bounce_audible(bounce))
            services_.cue.play_retail_cue(
                world::grenade_bounce_cue, sound_position(bounce.position), false,
                static_cast<std::uint32_t>(bounce.projectile_id), 1.0f, false);

    for (world::FallingComponent& component : session.take_falling_components())
        services_.terrain_effects.spawn_falling(std::move(component));

    // present_impact_sound runs first and says whether it dealt with the sound. If it did, the
    // effect is spawned without one, so the impact is not heard twice; otherwise the terrain
    // effects queue their own.
    for (const world::TerrainImpactEvent& impact : session.take_terrain_impacts())
        services_.terrain_effects.spawn_impact(impact,
                                               services_.cue.present_impact_sound(impact)
                                                   ? world::TerrainImpactSoundPolicy::none
                                                   : world::TerrainImpactSoundPolicy::queue);

    // Brought up to date before the weapon actions further down, which are not sent or shown while
    // this camera is active.
    refresh_death_camera(period);
    {
        const PerformanceScope effects_scope("effects", 1000);
        advance_tracers(period);
        services_.terrain_effects.tick(step, *session.map());

        for (const world::TutorialProjectile& projectile : session.projectiles()) {
            if (!has_projectile_trail(projectile.tool_id) || projectile.stuck) continue;
            // Mixing the live particle count with the id varies the seed between projectiles and
            // over time: a count of 10 and id 3 give 9.
            const auto seed =
                static_cast<std::uint32_t>(services_.particles.live_count ^ projectile.id);
            world::emit_projectile_trail(services_.particles, floats_of(projectile.position),
                                         floats_of(projectile.velocity), seed);
        }
        for (const world::LocalEntity& entity : session.entities()) {
            // The constant changes only the upper 16 bits, which keeps an entity's seed apart from
            // that of a projectile with the same id at the same particle count.
            const auto seed = static_cast<std::uint32_t>(services_.particles.live_count ^
                                                         entity.id ^ 0xA5A50000u);
            if (entity.kind == 24)
                world::emit_block_cannon_trail(services_.particles, floats_of(entity.position),
                                               floats_of(entity.velocity), seed);
            else if (entity.kind == 21 || entity.kind == 22)
                world::emit_projectile_trail(services_.particles, floats_of(entity.position),
                                             floats_of(entity.velocity), seed);
        }

        // Ticked after the trails are emitted, so new particles already advance in this step.
        services_.particles.tick(step, *session.map());
    }

    if (services_.world_renderer.is_initialized()) {
        const PerformanceScope meshes_scope("world_meshes", 2000);
        // A failed sync ends the step before entity events, stage changes and weapon actions are
        // handled.
        if (!sync_world_step_meshes()) return WorldStepResult::mesh_sync_failed;
    }

    services_.cue.consume_entity_events(period);

    // Help is shown for an entered stage in live matches too; only the ending below is limited to
    // the tutorial.
    if (const auto [stage, entered] = session.take_entered_stage(); entered) {
        const auto lesson = static_cast<world::TutorialLessonStage>(stage);
        services_.overlays.show_retail_help(world::TutorialLessons::message_keys(lesson),
                                            help_delay_s);
        if (!live && stage == tutorial_final_stage) {
            services_.cue.play_server_sound_id(tutorial_end_sound);
            services_.world_room.schedule_tutorial_end(tutorial_end_delay_s);
        }
    }

    if (!live) {
        const std::uint32_t destroyed = session.targets_destroyed();
        if (services_.world_room.note_destroyed_targets(destroyed)) {
            // The count is made signed before the subtraction, so 7 destroyed gives -2, which is
            // raised to 0; unsigned arithmetic would wrap to a huge number.
            const std::int32_t left =
                std::max(tutorial_target_count - static_cast<std::int32_t>(destroyed), 0);
            const std::string arguments[] = {std::to_string(left)};
            // A catalogue without the key falls back to the tutorial's own
            // English template, which has the count's place.
            services_.hud.show_banner(
                format_retail_template(
                    retail_help_string("TUTORIAL_DESTROY_TARGET",
                                       retail_string_lookup(services_.localization)),
                    arguments),
                true, target_message_seconds);
        }
        // Asked on every step outside a live match. Once due, sounds are stopped before the main
        // menu replaces the screen stack, and the caller learns that the match world is over.
        if (services_.world_room.tutorial_end_due(period)) {
            services_.cue.stop_all_sounds();
            services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
            return WorldStepResult::tutorial_finished;
        }
    }

    // Taken even when the player is dead, so that actions from that time are not left to be sent
    // after a respawn. The sound step below still receives them.
    const world::TutorialAttackEvents attacks = session.take_attack_events();
    std::vector<world::WeaponAction> actions = session.take_weapon_actions();
    if (session.alive() && !death_camera.active()) {
        services_.live.send_live_weapon_actions(actions);
        note_scripted_weapon_actions(actions);
        present_local_hitscan_shots(actions);
        for (const world::WeaponAction& action : actions) {
            if (action.kind != world::WeaponActionKind::shot) continue;
            const std::optional<world::RetailViewMuzzleFlash> flash =
                world::retail_view_muzzle_flash(action.tool);
            if (!flash) continue;
            ++muzzle_flash_counter;
            // Each shot overwrites the previous flash, so the last one of the step is kept. The
            // multiplication binds before the xor, and the counter changes the roll even when two
            // shots share a seed.
            last_muzzle_flash = {
                action.tool,
                world::muzzle_flash_roll_degrees(muzzle_flash_counter * 0x9E3779B1u ^ action.seed),
                flash->spread, true};
        }
    }

    if (services_.audio_ready && services_.audio)
        services_.cue.advance_world_step_sounds(attacks, actions);
    else
        services_.terrain_effects.drop_sound_events();  // nothing may queue up while silent

    services_.live.queue_live_chunk_remeshes(session.take_dirty_chunks());
    services_.editor->sync_ugc_preview_texture();
    {
        const PerformanceScope minimap_scope("minimap", 1000);
        // A failed upload has the image rebuilt whole and uploaded again next time.
        if (present && !sync_minimap_texture()) services_.world_room.drop_minimap_image();
    }

    services_.overlays.tick_hud_overlays(period);
    services_.overlays.play_hud_sounds();
    return WorldStepResult::proceed;
}

}  // namespace quarrion::frontend
