#include "frontend/sound/cue_direction.h"

namespace quarrion::frontend {

void stop_world_audio_loops(CueDirectionRecords& records, SoundAccess sound) {
    records.local_character.reset_for_teardown();
    records.match_result_audio_played = false;
    if (SoundPort* port = sound.live()) port->stop_named_loops();
    records.server_sounds.reset();
    records.environment = {};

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

}  // namespace quarrion::frontend
