// The frontend's cue direction, part four: the server's sound messages as the
// live packet pump hands them over (ambient paths, sounds, ambients and loop
// stops), the start of a pump that forgets the last one's melee hits, and
// the players' spawns, world updates and departures.
#include <string>
#include <variant>

#include "frontend/match/live_match_state.h"
#include "frontend/shell/cue/cue_room_impl.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/sound/remote_character_audio.h"

namespace quarrion::frontend {

// Turns decoded server sound messages and roster changes into calls on the sound port and changes
// to the records in `sound`. A pump starts by dropping the melee hints still pending; hints noted
// after that join the fresh list, so the clearing has to come before the pump's packets. Remote
// players keep their state in per-player slots: creation stops the old life's loops and begins a
// new record, updates refresh it, and departure stops the loops and empties it. Most steps hand
// the work to free functions, passing them the record they change.
void CueRoomImpl::begin_live_sound_pump() {
    sound.server_sounds.pending_melee_hints.clear();
}

void CueRoomImpl::note_melee_sound_hint(PendingMeleeSoundHint hint) {
    note_melee_hint(sound.server_sounds, hint);
}

// A packet that does not decode returns the decoder's error. One that decodes to some other kind
// matches no branch and returns the same empty result as a success, so the caller cannot tell the
// two apart.
RoomResult CueRoomImpl::apply_live_sound_packet(std::span<const std::uint8_t> packet) {
    const network::RuntimeDecodeResult decoded = network::decode_runtime_packet(packet);
    if (!decoded.packet) return {decoded.error};
    if (const auto* path = std::get_if<network::CreateAmbientSoundPacket>(&*decoded.packet)) {
        // Recorded before the port is asked to preload, so the definition is kept even when no
        // port is live or the preload fails.
        define_server_ambient(sound.server_sounds, *path);
        if (SoundPort* port = sound_access().live();
            port != nullptr && !port->preload_named_ambience_async(path->name))
            return {std::string(port->last_error())};
    } else if (const auto* play = std::get_if<network::PlaySoundPacket>(&*decoded.packet)) {
        return play_server_sound(*play);
    } else if (const auto* ambient =
                   std::get_if<network::PlayAmbientSoundPacket>(&*decoded.packet)) {
        return play_server_ambient(*ambient);
    } else if (const auto* stop = std::get_if<network::StopSoundPacket>(&*decoded.packet)) {
        // With no live port the stop is dropped and still counts as success.
        if (SoundPort* port = sound_access().live()) port->stop_named_loop(stop->loop_id);
    }
    return {};
}

// While the local player's id is not yet set, every player takes the remote path. The old loops
// are stopped before the new record begins.
void CueRoomImpl::present_live_player_created(const network::RemotePlayerReplica& player) {
    const LiveMatchView live = live_audio_view();
    if (live.players.local_player && *live.players.local_player == player.player_id) {
        begin_local_spawn_audio(player.class_id);
        return;
    }
    // A new life holds no tool of the last one.
    stop_remote_fire_loop(player.player_id);
    stop_remote_tool_loops(player.player_id, player.position);
    begin_remote_character_audio(player);
}

void CueRoomImpl::present_live_player_update(const network::RemotePlayerReplica& player) {
    const LiveMatchView live = live_audio_view();
    // The range check must stay ahead of the slot lookups below, which index by player id.
    if (player.player_id >= remote_player_slots ||
        (live.players.local_player && *live.players.local_player == player.player_id))
        return;
    // Must run before the observation, which works on this same slot's character.
    if (remote_character_needs_begin(sound.remote_characters, player))
        begin_remote_character_audio(player);
    const world::CharacterAudioEvents events = world::observe_remote_character_audio(
        sound.remote_characters.slots[player.player_id].character,
        remote_character_audio_snapshot(player));
    const audio::SoundPosition position = sound_position(player.position);
    present_remote_character_audio(player.player_id, events, position);

    // The tools in a living player's hand; the spray's fades run in the tick.
    constexpr std::uint8_t paint_brush = 43;
    // Tested as a single bit: flags of 0x06 count as spraying, 0x05 do not.
    constexpr std::uint8_t spraying_flag = 0x02;
    // Tool loops sit one place above the player id, unlike the character slots: player 4 uses
    // slots[4] but tool entry 5.
    const std::size_t slot = std::size_t{player.player_id} + 1;
    const bool alive = !player.dead;
    ToolLoopAudio& tools = sound.tool_loops;
    // Zero seconds, so this call adds no time to the fades.
    advance_paint_spray_audio(tools.paint_spray_audio[slot], alive && player.tool_id == paint_brush,
                              (player.action_flags & spraying_flag) != 0, position, false, 0.0);
    // Both ids share one loop state; the id itself is passed on, and a dead player passes none.
    const bool snowblower = player.tool_id == 29 || player.tool_id == 48;
    set_block_cannon_audio(tools.block_cannon_audio[slot],
                           alive && snowblower ? std::optional(player.tool_id) : std::nullopt,
                           position, false);
    // The block sucker's loop follows a living player who holds it, and goes
    // off otherwise; its stage comes from the server's block sucker packets.
    constexpr std::uint8_t block_sucker = 63;
    BlockSuckerAudioState& sucker = tools.block_sucker_audio[slot];
    // Hands the record's own phase back, so an update brings a new position but picks no new
    // stage: a living holder at phase 2 passes 2, a dead one 0.
    set_block_sucker_audio(sucker, alive && player.tool_id == block_sucker ? sucker.phase : 0,
                           position, false);
    follow_remote_fire_loop(sound.remote_characters, sound_access(), player,
                            static_cast<std::int32_t>(live.world_update));
}

void CueRoomImpl::present_live_player_left(std::uint8_t player) {
    if (player >= remote_player_slots) return;
    stop_remote_fire_loop(player);
    // The roster may no longer hold the player; the loops are then stopped at the default
    // position.
    const network::RemotePlayerReplica* replica = services_.live_match.roster.player(player);
    stop_remote_tool_loops(player, replica != nullptr ? replica->position : world::Vec3{});
    stop_remote_jetpack_flight(player);
    // Emptied last, after the stops above, so the next player given this id starts from a default
    // record.
    sound.remote_characters.slots[player] = {};
}

void CueRoomImpl::stop_remote_tool_loops(std::uint8_t player, world::Vec3 position) {
    // The qualifier is needed: the member of the same name would otherwise hide the free function.
    frontend::stop_remote_tool_loops(sound.tool_loops, sound_access(), player,
                                     sound_position(position));
}

void CueRoomImpl::present_local_health_feedback(std::uint8_t feedback) {
    note_health_feedback(sound.status_effects, feedback);
}

void CueRoomImpl::note_local_healing() {
    frontend::note_local_healing(sound.equipment);
}

void CueRoomImpl::note_ground_bomb_fuse(std::uint64_t entity, float fuse_seconds) {
    announce_ground_bomb_fuse(sound.world_entities, sound_access(), entity, fuse_seconds);
}

std::optional<std::uint8_t> CueRoomImpl::rocket_explosion_weapon(std::uint64_t entity) const {
    return frontend::rocket_explosion_weapon(sound.projectiles, entity);
}

void CueRoomImpl::set_remote_block_sucker_audio(const network::RemotePlayerReplica& player,
                                                std::uint8_t stage) {
    // A null state means there is no record for this player, and the stage is dropped.
    if (BlockSuckerAudioState* state = remote_block_sucker(sound.tool_loops, player.player_id))
        set_block_sucker_audio(*state, stage, sound_position(player.position), false);
}

void CueRoomImpl::play_remote_shot_sound(const network::RemotePlayerReplica& shooter,
                                         std::uint8_t tool, std::uint8_t sequence) {
    // Builds the cosmetic key from the tool number, so tool 7 gives "weapon:7:world". Without an
    // item under that key the skin is an empty view.
    const std::string slot = "weapon:" + std::to_string(tool) + ":world";
    const std::string_view skin =
        services_.live_match.cosmetic_appearances.item(shooter.player_id, slot)
            .value_or(std::string_view{});
    frontend::play_remote_shot(sound.remote_characters, sound_access(), shooter, tool, sequence,
                               skin, static_cast<std::int32_t>(live_audio_view().world_update));
}

}  // namespace quarrion::frontend
