/*
 * Silences the running loops and clears the cue records at two depths. The teardown hands each
 * audio record to its own stop function, while the connection reset clears chosen fields and
 * leaves the character, weapon and tool records alone. The sound port may be absent: direct calls
 * to it are then skipped, but the records are still reset.
 */
#include "frontend/sound/cue_direction.h"

namespace quarrion::frontend {

void stop_world_audio_loops(CueDirectionRecords& records, SoundAccess sound) {
    records.local_character.reset_for_teardown();
    records.match_result_audio_played = false;
    if (SoundPort* port = sound.live()) port->stop_named_loops();
    records.server_sounds.reset();
    records.environment = {};

    // Goes through each slot, occupied or not, so teardown does not depend on a roster still being
    // there.
    for (std::uint8_t id = 0; id < remote_player_slots; ++id) {
        stop_remote_fire_loop(records.remote_characters, sound, id);
        stop_remote_jetpack_flight(records.remote_characters, sound, id);
    }
    stop_tool_loops(records.tool_loops, sound);
    stop_local_weapon_audio(records.local_weapon, sound.live());
    stop_local_jetpack_loops(records.local_jetpack, sound);
    stop_equipment_loops(records.equipment, sound);
    stop_status_effects(records.status_effects, sound);
    stop_world_entity_audio(records.world_entities, sound);
    stop_projectile_audio(records.projectiles, sound);
    stop_entity_event_loops(records.entity_events, sound);
}

void reset_match_connection_audio(CueDirectionRecords& records, SoundAccess sound) {
    ServerSounds& server = records.server_sounds;
    server.server_ambients.clear();
    server.server_ambience_active = false;
    server.server_sound_variant = 0;
    server.pending_melee_hints.clear();
    records.environment.enclosure = 0.0f;
    stop_entity_event_loops(records.entity_events, sound);
    if (SoundPort* port = sound.live()) {
        port->stop_named_loops();
        port->stop_ambience();
    }
    records.projectiles.timed_explosive_seconds.clear();
}

}  // namespace quarrion::frontend
