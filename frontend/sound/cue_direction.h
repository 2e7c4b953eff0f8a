#pragma once
// Every record of the frontend's cue direction in one place, and the part of
// the world teardown that belongs to them: every loop whose record goes away
// is stopped first, so that nothing sounds on in the menus or holds a loop
// slot of the audio module.
#include "audio/sound_types.h"
#include "frontend/sound/character_audio_rng.h"
#include "frontend/sound/entity_event_sounds.h"
#include "frontend/sound/jetpack_equipment_audio.h"
#include "frontend/sound/local_character_audio.h"
#include "frontend/sound/projectile_audio.h"
#include "frontend/sound/remote_character_sounds.h"
#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/server_sounds.h"
#include "frontend/sound/sound_port.h"
#include "frontend/sound/status_effects.h"
#include "frontend/sound/tool_loop_audio.h"
#include "frontend/sound/world_entity_audio.h"
#include "frontend/sound/world_step_sounds.h"

namespace quarrion::frontend {

struct CueDirectionRecords {
    CharacterAudioRng character_audio_rng;
    LocalCharacterAudio local_character;
    RemoteCharacterSounds remote_characters;
    LocalJetpackAudio local_jetpack;
    EquipmentAudio equipment;
    WorldEntityAudio world_entities;
    EntityEventSounds entity_events;
    ProjectileAudio projectiles;
    RetailCuePlayer retail_cues;
    ServerSounds server_sounds;
    ToolLoopAudio tool_loops;
    LocalWeaponAudio local_weapon;
    StatusEffects status_effects;
    bool match_result_audio_played = false;
    audio::EnvironmentAudioState environment;  // smoothed reverb, {1, 0, 0} in the open
};

// What the cue members read of a live match: whether one runs, the local
// player's id once the server named it, the roster and the latest world
// update. Outside a live match everything is empty.
struct LiveMatchView {
    RemotePlayersContext players;
    const network::Protocol168Roster* roster = nullptr;
    std::uint32_t world_update = 0;
};

// The world teardown: the local character's timers and voice memory, the
// server's sounds and ambients, the environment, and every loop of the
// records (remote fire, local fire and spin, tool, jetpack, equipment,
// status, entity, projectile and fuse loops) stopped and forgotten. The random state, the movement
// variant, the cue serial, the jetpack rule states, the entity attachments
// and the event rate limits stay.
void stop_world_audio_loops(CueDirectionRecords& records, SoundAccess sound);

// A new match connection: the last server's ambients, sound variant and
// melee hints, the environment's enclosure, the entity event loops, every
// server loop slot, the ambience bed and the dynamite seconds are forgotten.
void reset_match_connection_audio(CueDirectionRecords& records, SoundAccess sound);

}  // namespace quarrion::frontend
