// The frontend's cue direction, part one: the sound port over the audio
// module, the listener and the environment, the local and remote characters,
// jetpacks and equipment, the music cues, and the world teardown's loops.
// Every member forwards to its concern in frontend/sound/ with what it reads
// of the frontend.
#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/match/live_match_state.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/shell/cue/cue_room_impl.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/sound/listener_audio.h"
#include "frontend/sound/music_cues.h"
#include "frontend/sound/openal_sound_port.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"
#include "world/effects/particle_system.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Gathers what the jetpack and equipment sounds need to know about the players. With no world the
// local part keeps its defaults, while the remote players and the roster are still filled in. The
// scene borrows pointers to the player, the roster and the particles, so it is built for one call
// and not kept.
WearerScene wearer_scene(const world::TutorialWorldSession* world, const LiveMatchView& live,
                         world::ParticleSystem& particles) {
    WearerScene scene;
    scene.players = live.players;
    scene.roster = live.roster;
    scene.particles = &particles;
    if (world != nullptr) {
        scene.local.player = &world->player();
        scene.local.alive = world->alive();
        scene.local.class_id = world->debug_class_id();
        scene.local.selected_tool = world->selected_tool_id();
    }
    return scene;
}

}  // namespace

// The port goes out as a bare pointer that create_sound_port and release_sound_port invalidate, so
// take a new view after either of them.
CueRoomView CueRoomImpl::view() const {
    return {sound, sound_port.get(), sound_off};
}

// With no match running the default view comes back: live_match is not set and the roster is not
// filled in. Callers must test for that before they follow the roster.
LiveMatchView CueRoomImpl::live_audio_view() const {
    LiveMatchView view;
    if (!services_.live->live_match_running()) return view;
    view.players.live_match = true;
    view.players.local_player = services_.live->local_player_id();
    view.roster = &services_.live_match.roster;
    view.world_update = static_cast<std::uint32_t>(services_.live_match.latest_world_update_stamp);
    return view;
}

// Pairs the port with whether it may be used: audio must be ready and a port must exist. The port
// is passed along even while audio is not ready, so code that wants to play something asks live()
// and treats null as silence.
SoundAccess CueRoomImpl::sound_access() {
    return {sound_port.get(), services_.audio_ready && sound_port != nullptr};
}

void CueRoomImpl::create_sound_port() {
    sound_port.reset();
    // A new audio module: nothing has turned its sound off yet.
    sound_off.clear();
    if (services_.config.stand_ins && services_.config.stand_ins->sound_port)
        sound_port = services_.config.stand_ins->sound_port();
    else if (services_.audio)
        sound_port = std::make_unique<OpenAlSoundPort>(*services_.audio);
}

// From here on sound_access reports no usable sound, even if audio_ready is still set, because it
// also checks the port.
void CueRoomImpl::release_sound_port() {
    sound_port.reset();
}

// The music starters return their failure as text, and an empty text means there is nothing to
// report, so their results can be passed in unchecked.
void CueRoomImpl::report_sound_failure(std::string failure) {
    if (!failure.empty()) services_.say_on_active_screen(std::move(failure));
}

// Call this only while the audio module exists, since it is dereferenced without a check. The
// error text is copied into sound_off, which view() hands out and create_sound_port clears.
void CueRoomImpl::report_audio_failure() {
    sound_off = std::string(services_.audio->last_error());
    // One line says that sound is off and why. The main menu says it for as
    // long as the run lasts, as it says what the start could not read; in a
    // match the HUD's banner says it when it happens.
    core::diagnostic("audio", "sound is off: " + sound_off);
    if (services_.client_world || services_.navigation.active() == FrontendScreen::GameHud)
        services_.hud.show_banner(sound_off, false, failure_notice_seconds);
}

// Returns the place the listener was put at, or nothing when there is no usable port or no world,
// in which case neither the pose nor the ambient sounds are touched.
std::optional<audio::SoundPosition> CueRoomImpl::update_listener_audio() {
    SoundPort* port = sound_access().live();
    if (port == nullptr || !services_.client_world) return std::nullopt;
    // While the death camera runs, the player hears from the camera's eye and direction instead of
    // the character's.
    const ListenerPose pose =
        services_.presentation->death_camera_active()
            ? listener_pose(services_.presentation->death_camera_pose().eye,
                            services_.presentation->death_camera_pose().yaw,
                            services_.presentation->death_camera_pose().pitch)
            : listener_pose(services_.client_world->eye_position(), services_.client_world->yaw(),
                            services_.client_world->pitch());
    // The listener moves first, then the server's ambient sounds are refreshed against that same
    // position, so both agree within one update.
    set_listener_pose(port, pose);
    refresh_server_ambient_positions(pose.position);
    return pose.position;
}

// Only a missing world or map stops this. A null port is still passed on, along with the
// environment's state.
void CueRoomImpl::update_environment_audio(audio::SoundPosition listener) {
    if (!services_.client_world || !services_.client_world->map()) return;
    frontend::update_environment_audio(sound.environment, sound_access().live(),
                                       *services_.client_world->map(), listener);
}

// The voice is that of the local player's current class, read from the world, so this does not
// suit remote characters.
void CueRoomImpl::play_class_voice(world::ClassVoice voice, audio::SoundPosition position) {
    if (!services_.client_world) return;
    frontend::play_class_voice(sound_access().live(), sound.character_audio_rng,
                               sound.local_character, services_.client_world->debug_class_id(),
                               voice, position);
}

// Needs neither a port nor a world: the class comes from the caller, and only the generator and
// the local character's state are passed on.
void CueRoomImpl::begin_local_spawn_audio(std::uint8_t class_id) {
    frontend::begin_local_spawn_audio(sound.character_audio_rng, sound.local_character, class_id);
}

// The caller owns last_variant, one per character. Without a usable port it keeps its value and no
// random number is drawn here.
void CueRoomImpl::play_movement_sound_for(std::uint8_t class_id, world::MovementSound movement,
                                          audio::SoundPosition position,
                                          std::uint32_t& last_variant) {
    if (SoundPort* port = sound_access().live())
        frontend::play_movement_sound_for(*port, sound.character_audio_rng, class_id, movement,
                                          position, last_variant);
}

void CueRoomImpl::advance_footsteps(double seconds, audio::SoundPosition position) {
    SoundPort* port = sound_access().live();
    if (port == nullptr || !services_.client_world) return;
    // The movement events are taken only past the check above, so with no usable port this
    // function leaves them in the world.
    const LocalCharacterStep step{
        .class_id = services_.client_world->debug_class_id(),
        .footsteps = services_.client_world->footstep_input(),
        .movement = services_.client_world->take_movement_events(),
        .live_match = live_audio_view().players.live_match,
    };
    frontend::advance_footsteps(*port, sound.character_audio_rng, sound.local_character, step,
                                seconds, position);
}

std::string_view CueRoomImpl::local_weapon_sound_cosmetic(std::uint8_t tool) const {
    return frontend::local_weapon_sound_cosmetic(services_.inventory->cosmetic_sources(), tool);
}

void CueRoomImpl::begin_remote_character_audio(const network::RemotePlayerReplica& player) {
    frontend::begin_remote_character_audio(sound.remote_characters, sound.character_audio_rng,
                                           sound_access(), live_audio_view().players, player);
}

void CueRoomImpl::present_remote_character_audio(std::uint8_t player,
                                                 const world::CharacterAudioEvents& events,
                                                 audio::SoundPosition position) {
    frontend::present_remote_character_audio(sound.remote_characters, sound.character_audio_rng,
                                             sound_access(), player, events, position);
}

void CueRoomImpl::announce_remote_character_death(const network::RemotePlayerReplica& player) {
    frontend::announce_remote_character_death(sound.remote_characters, sound.character_audio_rng,
                                              sound_access(), live_audio_view().players, player);
}

void CueRoomImpl::stop_remote_jetpack_flight(std::uint8_t player) {
    frontend::stop_remote_jetpack_flight(sound.remote_characters, sound_access(), player);
}

void CueRoomImpl::stop_remote_fire_loop(std::uint8_t player) {
    frontend::stop_remote_fire_loop(sound.remote_characters, sound_access(), player);
}

// Runs one sound step for every remote player on the roster: begin the character if needed, tick
// it, then present what the tick produced. Nothing advances without a live match, a world, a
// roster and a usable port.
void CueRoomImpl::tick_remote_character_sounds(double period) {
    const LiveMatchView live = live_audio_view();
    if (!live.players.live_match || !services_.client_world || live.roster == nullptr ||
        sound_access().live() == nullptr)
        return;
    // The counter is eight bits wide, so remote_player_slots must stay at 255 or below, or the
    // loop would never end.
    for (std::uint8_t id = 0; id < remote_player_slots; ++id) {
        const network::RemotePlayerReplica* player = live.roster->player(id);
        // Empty slots and the local player are skipped. Until the local player's id is known, no
        // slot is skipped as local.
        if (player == nullptr || (live.players.local_player && *live.players.local_player == id))
            continue;
        // This must come before the tick, which works on the slot's character state.
        if (remote_character_needs_begin(sound.remote_characters, *player))
            begin_remote_character_audio(*player);
        // One number is drawn per ticked player from the generator the other character sounds
        // share, so moving or skipping this draw changes the later ones too.
        const std::uint32_t roll = sound.character_audio_rng.draw();
        const world::CharacterAudioEvents events = world::tick_remote_character_audio(
            sound.remote_characters.slots[id].character, period, roll);
        present_remote_character_audio(id, events, sound_position(player->position));
    }
}

// There is no early return here: without a world or a port the step still runs, with an empty
// local part or unusable access.
void CueRoomImpl::advance_jetpack_flight(double seconds) {
    const WearerScene scene =
        wearer_scene(services_.client_world.get(), live_audio_view(), services_.particles);
    frontend::advance_jetpack_flight(sound.local_jetpack, sound.local_character,
                                     sound.remote_characters, sound.character_audio_rng,
                                     sound_access(), scene, seconds);
}

void CueRoomImpl::advance_character_equipment_audio() {
    const WearerScene scene =
        wearer_scene(services_.client_world.get(), live_audio_view(), services_.particles);
    frontend::advance_character_equipment_audio(sound.equipment, sound_access(), scene);
}

// The cue is taken from the overlays even when there is no usable port to play it.
void CueRoomImpl::consume_class_selection_audio() {
    play_class_selection_cue(sound_access().live(), services_.overlays->take_class_selection_cue());
}

void CueRoomImpl::start_secondary_selection_music() {
    report_sound_failure(frontend::start_secondary_selection_music(sound_access().live()));
}

// Plays the match's opening jingle once per visit to the team choice, until the player has entered
// the world. For example, the first ChangeTeam call plays it and the next calls return early;
// GameHud then sets match_world_entered, so a later ChangeTeam stays silent.
void CueRoomImpl::advance_selection_music() {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    if (!services_.live->live_match_running()) {
        // Leaving the match clears both flags, so the next match gets its jingle again.
        match_world_entered = false;
        selection_music_played = false;
    } else if (active == FrontendScreen::GameHud) {
        match_world_entered = true;
        selection_music_played = false;
    } else if (active == FrontendScreen::ChangeTeam) {
        if (selection_music_played) return;
        // Set before the jingle is tried, so a failed start is reported once and not on every call
        // while the screen stays open.
        selection_music_played = true;
        // Only the match's first team choice; a later one is a menu of the
        // match, not its start.
        if (match_world_entered) return;
        // With no active request the match counts as not classic.
        const bool classic =
            services_.live_match.active_request && services_.live_match.active_request->classic;
        report_sound_failure(play_match_start_jingle(sound_access().live(), classic));
    } else {
        // Any other screen rearms the jingle: going from ChangeTeam to such a screen and back,
        // before the HUD was ever active, plays it again.
        selection_music_played = false;
    }
}

// Safe to call repeatedly as far as this room goes: the played flag lives in the sound state and
// goes along each time. Outside a live match the local player and roster passed are the default
// view's.
void CueRoomImpl::play_match_result_audio_if_ready() {
    const LiveMatchView live = live_audio_view();
    report_sound_failure(frontend::play_match_result_audio_if_ready(
        sound.match_result_audio_played, sound_access().live(),
        {.local_player = live.players.local_player,
         .roster = live.roster,
         .results = &services_.overlays->match_results_model()}));
}

// The whole access is passed, not just the live port, so the port can be reached even while audio
// is not ready.
void CueRoomImpl::stop_world_audio_loops() {
    frontend::stop_world_audio_loops(sound, sound_access());
}

void CueRoomImpl::reset_match_connection_audio() {
    frontend::reset_match_connection_audio(sound, sound_access());
}

std::unique_ptr<CueRoom> CueRoom::make(CueServices services, SoundClock sound_clock) {
    return std::make_unique<CueRoomImpl>(std::move(services), std::move(sound_clock));
}

CueRoomImpl::CueRoomImpl(CueServices services, SoundClock sound_clock)
    : services_(std::move(services)) {
    // An empty clock leaves the member as it was initialised. The parameter hides the member of
    // the same name, so the qualifier is needed for the assignment to reach it.
    if (sound_clock) this->sound_clock = std::move(sound_clock);
}
CueRoomImpl::~CueRoomImpl() = default;

}  // namespace quarrion::frontend
