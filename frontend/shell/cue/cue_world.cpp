// The frontend's cue direction, part two: world entities, projectiles, entity
// events, status effects, server sounds and ambients, and the tool loops.
#include <chrono>

#include "frontend/match/live_match_state.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/shell/cue/cue_room_impl.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// The map goes in as a bare pointer that keeps nothing alive, so callers build a scene for one
// call and do not store it. A null world gives the default scene, which lets the passes run
// without a world.
EntityScene entity_scene(const world::TutorialWorldSession* world) {
    if (world == nullptr) return {};
    return {.present = true,
            .entities = world->entities(),
            .projectiles = world->projectiles(),
            .map = world->map().get()};
}

// The roster may be null: the drill and timed explosive passes hand in none, while the rocket pass
// hands in the live one. With no world even a given roster is left out.
ProjectileScene projectile_scene(const world::TutorialWorldSession* world,
                                 const network::Protocol168Roster* roster) {
    ProjectileScene scene;
    if (world == nullptr) return scene;
    scene.present = true;
    scene.entities = world->entities();
    scene.projectiles = world->projectiles();
    scene.roster = roster;
    return scene;
}

}  // namespace

// The world update is refreshed before each cue, so one played outside advance_world_audio, such
// as the build error, does not carry an older number.
void CueRoomImpl::play_retail_cue(const world::RetailCue& cue, audio::SoundPosition position,
                                  bool relative, std::uint32_t seed, float gain, bool priority) {
    sound.retail_cues.world_update = live_audio_view().world_update;
    sound.retail_cues.play(sound_access().live(), cue, position, relative, seed, gain, priority);
}

// Wraps a bare id in a packet so it takes the same path as a sound sent by the server, and reports
// a failure instead of returning it. Ids above 255 are refused first, since the cast would wrap
// them to another sound: 256 would become 0.
void CueRoomImpl::play_server_sound_id(std::uint16_t sound_id) {
    if (sound_id > 255) return;
    network::PlaySoundPacket message;
    message.sound_id = static_cast<std::uint8_t>(sound_id);
    message.value_a = 1.0f;
    report_sound_failure(play_server_sound(message).error);
}

// One step of the world's sounds. The update number is set first because several passes receive
// retail_cues by reference. The entity pass comes before the status effects, which read the ground
// bomb fuses from the same world entity state and so see them as that pass left them.
void CueRoomImpl::advance_world_audio(double period) {
    sound.retail_cues.world_update = live_audio_view().world_update;
    advance_drill_audio();
    advance_rocket_audio();
    advance_airstrike_audio();
    advance_turret_aim_audio(period);
    advance_jetpack_flight(period);
    advance_character_equipment_audio();
    advance_healing_audio(period);
    advance_world_entity_audio(period);
    advance_retail_status_effects(period);
    advance_timed_explosive_audio();
}

// The namespace qualifier is needed here and in the wrappers below: inside the class the bare name
// finds the member, which hides the free function of the same name.
void CueRoomImpl::advance_healing_audio(double period) {
    frontend::advance_healing_audio(sound.equipment, sound_access(), period);
}

void CueRoomImpl::advance_drill_audio() {
    frontend::advance_drill_audio(sound.projectiles, sound_access(),
                                  projectile_scene(services_.client_world.get(), nullptr));
}

// Unlike the other two projectile passes, this one also gets the live roster and the shared cue
// state. All three work on the same projectile state.
void CueRoomImpl::advance_rocket_audio() {
    frontend::advance_rocket_audio(
        sound.projectiles, sound_access(),
        projectile_scene(services_.client_world.get(), live_audio_view().roster),
        sound.retail_cues);
}

void CueRoomImpl::advance_timed_explosive_audio() {
    frontend::advance_timed_explosive_audio(
        sound.projectiles, sound_access(), projectile_scene(services_.client_world.get(), nullptr));
}

// Shares its world entity state with the turret and world entity passes, so a change to that
// state's layout or meaning touches all three.
void CueRoomImpl::advance_airstrike_audio() {
    frontend::advance_airstrike_audio(sound.world_entities, sound_access(),
                                      entity_scene(services_.client_world.get()),
                                      sound.retail_cues);
}

void CueRoomImpl::advance_turret_aim_audio(double period) {
    frontend::advance_turret_aim_audio(sound.world_entities, sound_access(),
                                       entity_scene(services_.client_world.get()), period);
}

void CueRoomImpl::advance_world_entity_audio(double period) {
    frontend::advance_world_entity_audio(sound.world_entities, sound_access(),
                                         entity_scene(services_.client_world.get()),
                                         sound.retail_cues, period);
}

// Records into the state the world entity passes work on, together with the scene as it stands at
// the time of the call.
void CueRoomImpl::note_entity_target(std::uint64_t entity, int player,
                                     std::optional<AttachmentAnchor> anchor) {
    frontend::note_entity_target(sound.world_entities, entity_scene(services_.client_world.get()),
                                 entity, player, anchor);
}

// Reads the clock from the state handed to the status effects pass; reading it does not advance
// it.
double CueRoomImpl::status_effects_clock() const {
    return sound.status_effects.status_clock;
}

// Gathers players, roster, particles, muzzle flash and world into one scene for the free function.
// Without a world the pass still runs, on a scene whose world fields keep their defaults.
void CueRoomImpl::advance_retail_status_effects(double period) {
    const LiveMatchView live = live_audio_view();
    StatusScene scene;
    scene.players = live.players;
    scene.roster = live.roster;
    scene.particles = &services_.particles;
    // The pass ages a copy of the first-person muzzle flash's timer, which
    // the presentation keeps back after it.
    float view_flash_remaining = services_.presentation->view_flash_remaining();
    bool view_flash_active = services_.presentation->view_flash_active();
    // The scene points at two locals, so it must not be kept beyond this function.
    scene.shots.local_flash_remaining = &view_flash_remaining;
    scene.shots.local_flash_active = &view_flash_active;
    if (services_.client_world) {
        scene.present = true;
        scene.local.position = services_.client_world->player().position;
        scene.local.forward = services_.client_world->player().orientation;
        scene.entities = services_.client_world->entities();
        // A pointer into the world entity sounds' own state, not a copy, so both passes work from
        // one set of fuses.
        scene.ground_bomb_fuses = &sound.world_entities.ground_bomb_fuses;
    }
    frontend::advance_retail_status_effects(sound.status_effects, sound_access(), scene, period);
    // Has to follow the pass: the aged values exist only in the locals until they are handed back,
    // and without this the flash's timer would not move on.
    services_.presentation->keep_aged_view_flash(view_flash_remaining, view_flash_active);
}

void CueRoomImpl::consume_entity_events(double period) {
    if (!services_.client_world) {
        // Still called with an empty scene and no events, so the pass gets its period even when
        // there is no world.
        frontend::consume_entity_events(sound.entity_events, sound_access(), {}, {}, period);
        return;
    }
    // Taken into a local vector that lives to the end of the function, so the events stay valid
    // throughout the pass.
    const std::vector<world::EntityEvent> events = services_.client_world->take_entity_events();
    const EntityEventScene scene{.present = true,
                                 .entities = services_.client_world->entities(),
                                 .eye = services_.client_world->eye_position(),
                                 .world_update = live_audio_view().world_update};
    // The test is for whether a health value came back, not for its size, so a health of zero
    // still reaches the HUD.
    if (const auto health = frontend::consume_entity_events(sound.entity_events, sound_access(),
                                                            scene, events, period))
        services_.hud.tell_health(*health);
}

// An empty result means no failure. The port's error text is copied into the result, so it does
// not depend on what the port reports later.
RoomResult CueRoomImpl::play_server_sound(const network::PlaySoundPacket& message) {
    const EquippedCosmeticLookup equipped = [](std::uint8_t, std::string_view) {
        return std::string{};  // the inventory is not loaded: nobody wears anything
    };
    const ServerSoundOutcome outcome = frontend::play_server_sound(
        sound.server_sounds, sound_access().live(), message, sound_clock(), equipped);
    if (outcome.failed) return {std::string(sound_port->last_error())};
    return {};
}

// The eye position is optional: an ambient can arrive before there is a world, and the free
// function is then told that no position is known.
RoomResult CueRoomImpl::play_server_ambient(const network::PlayAmbientSoundPacket& message) {
    std::optional<audio::SoundPosition> eye;
    if (services_.client_world) eye = sound_position(services_.client_world->eye_position());
    const ServerSoundOutcome outcome =
        frontend::play_server_ambient(sound.server_sounds, sound_access().live(), message, eye);
    if (outcome.failed) return {std::string(sound_port->last_error())};
    return {};
}

void CueRoomImpl::refresh_server_ambient_positions(audio::SoundPosition listener) {
    frontend::refresh_server_ambient_positions(sound.server_sounds, sound_access().live(),
                                               listener);
}

// Relative with a zero offset, so it sounds at the listener wherever the player stands.
void CueRoomImpl::play_build_error() {
    play_retail_cue(world::build_error_cue, {}, true, 0, 1.0f, false);
}

// Finds where the hit should be heard. The shield's own position is the starting value and stays
// in force when nobody carries it or the carrier cannot be found; a carried shield sounds at its
// carrier.
void CueRoomImpl::play_riot_shield_hit(const world::LocalEntity& shield, std::uint8_t kind) {
    world::Vec3 position = shield.position;
    const auto carried = sound.world_entities.entity_attachments.find(shield.id);
    if (carried != sound.world_entities.entity_attachments.end()) {
        const LiveMatchView live = live_audio_view();
        const std::uint8_t carrier = carried->second.player;
        // The local player's id is optional, so its presence is checked before the comparison.
        // With no id known, the carrier is looked up in the roster like anyone else.
        const bool local = live.players.local_player && *live.players.local_player == carrier;
        if (local && services_.client_world) {
            position = services_.client_world->player().position;
        } else if (live.roster != nullptr) {
            // For a remote carrier the presented rig's position is preferred, so the sound matches
            // what is drawn; the replica's position serves when there is no rig.
            if (const network::RemotePlayerReplica* player = live.roster->player(carrier)) {
                position =
                    services_.presentation->remote_rig_position(carrier).value_or(player->position);
            }
        }
    }
    // Kind 2 picks the melee set, and every other value falls to the bullet set.
    const world::RetailCue cue{kind == 2 ? "Zhq_soundfx_PLAYER_medic_wpn_SHIELD_melee_imp_001-005"
                                         : "Zhq_soundfx_PLAYER_medic_wpn_SHIELD_bullet_imp_001-007",
                               0.0f, 0.0f};
    // Mixing the shield's id with the update number varies the seed from one update to the next
    // and between shields: id 12 gives 9 at update 5 and 10 at update 6.
    play_retail_cue(cue, sound_position(position), false,
                    static_cast<std::uint32_t>(shield.id) ^ sound.retail_cues.world_update, 0.75f,
                    false);
}

// The caller chooses whose loop this is by the state it passes; the local player's step passes
// entry 0 with a relative position.
void CueRoomImpl::set_block_sucker_audio(BlockSuckerAudioState& state, std::uint8_t mode,
                                         audio::SoundPosition position, bool relative) {
    frontend::set_block_sucker_audio(state, sound_access(), mode, position, relative);
}

void CueRoomImpl::set_block_cannon_audio(BlockCannonAudioState& state,
                                         std::optional<std::uint8_t> tool,
                                         audio::SoundPosition position, bool relative) {
    frontend::set_block_cannon_audio(state, sound_access(), tool, position, relative);
}

void CueRoomImpl::advance_paint_spray_audio(PaintSprayAudioState& state, bool equipped,
                                            bool spraying, audio::SoundPosition position,
                                            bool relative, double seconds) {
    frontend::advance_paint_spray_audio(state, sound_access(), equipped, spraying, position,
                                        relative, seconds);
}

// The overload without tool or position ends the loop for this state instead of advancing it.
void CueRoomImpl::advance_paint_spray_audio(PaintSprayAudioState& state) {
    stop_paint_spray_audio(state, sound_access());
}

}  // namespace quarrion::frontend
