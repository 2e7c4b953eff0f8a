// The frontend's cue direction, part four: the server's sound messages as the
// live packet pump hands them over (ambient paths, sounds, ambients and loop
// stops), the start of a pump that forgets the last one's melee hits, and
// the players' spawns, world updates and departures.
#include <variant>

#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/sound/sound_position.h"
#include "network/protocol168/roster.h"
#include "network/protocol168/runtime.h"
#include "world/sound/remote_character_audio.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::begin_live_sound_pump() {
    sound.server_sounds.pending_melee_hints.clear();
}

// A packet that does not decode is dropped with its error in status_message. Decoded kinds other
// than the four handled here are ignored without a message.
void NativeFrontendModule::Impl::apply_live_sound_packet(std::span<const std::uint8_t> packet) {
    const network::RuntimeDecodeResult decoded = network::decode_runtime_packet(packet);
    if (!decoded.packet) {
        status_message = decoded.error;
        return;
    }
    if (const auto* path = std::get_if<network::CreateAmbientSoundPacket>(&*decoded.packet)) {
        // The definition is stored whether or not a sound port is live. Only the preload needs the
        // port, and a preload that fails is reported while the definition stays.
        define_server_ambient(sound.server_sounds, *path);
        if (SoundPort* port = sound_access().live();
            port != nullptr && !port->preload_named_ambience_async(path->name))
            status_message = std::string(port->last_error());
    } else if (const auto* play = std::get_if<network::PlaySoundPacket>(&*decoded.packet)) {
        play_server_sound(*play);
    } else if (const auto* ambient =
                   std::get_if<network::PlayAmbientSoundPacket>(&*decoded.packet)) {
        play_server_ambient(*ambient);
    } else if (const auto* stop = std::get_if<network::StopSoundPacket>(&*decoded.packet)) {
        if (SoundPort* port = sound_access().live()) port->stop_named_loop(stop->loop_id);
    }
}

void NativeFrontendModule::Impl::present_live_player_created(
    const network::RemotePlayerReplica& player) {
    const LiveMatchView live = live_audio_view();
    // While the local player's id is unknown, the comparison fails and the player is treated as
    // remote.
    if (live.players.local_player && *live.players.local_player == player.player_id)
        begin_local_spawn_audio(player.class_id);
    else
        begin_remote_character_audio(player);
}

void NativeFrontendModule::Impl::present_live_player_update(
    const network::RemotePlayerReplica& player) {
    const LiveMatchView live = live_audio_view();
    // The id indexes the remote slots below, so one out of range must be turned away first. The
    // local player is skipped because its sounds do not come from these updates.
    if (player.player_id >= remote_player_slots ||
        (live.players.local_player && *live.players.local_player == player.player_id))
        return;
    // An update can reach a slot that has not been begun for this player. Beginning comes before
    // the observation, which works on the character state kept in that slot.
    if (remote_character_needs_begin(sound.remote_characters, player))
        begin_remote_character_audio(player);
    const world::CharacterAudioEvents events = world::observe_remote_character_audio(
        sound.remote_characters.slots[player.player_id].character,
        remote_character_audio_snapshot(player));
    const audio::SoundPosition position = sound_position(player.position);
    present_remote_character_audio(player.player_id, events, position);

    // The tools in a living player's hand; the spray's fades run in the tick.
    constexpr std::uint8_t paint_brush = 43;
    constexpr std::uint8_t spraying_flag = 0x02;
    // The tool loops are indexed one above the player id: player 0 uses entry 1 and player 5 entry
    // 6, so entry 0 is not touched for remote players. The arrays need one entry more than there
    // are remote slots.
    const std::size_t slot = std::size_t{player.player_id} + 1;
    const bool alive = !player.dead;
    ToolLoopAudio& tools = sound.tool_loops;
    advance_paint_spray_audio(tools.paint_spray_audio[slot], alive && player.tool_id == paint_brush,
                              (player.action_flags & spraying_flag) != 0, position, false, 0.0);
    // Both tool ids share one loop slot, and the id passed on tells them apart. A dead player, or
    // one holding another tool, passes no tool, so death ends the loop even if the tool id has not
    // changed.
    const bool snowblower = player.tool_id == 29 || player.tool_id == 48;
    set_block_cannon_audio(tools.block_cannon_audio[slot],
                           alive && snowblower ? std::optional(player.tool_id) : std::nullopt,
                           position, false);
}

// Ends the player's running loops with empty inputs: amount 0 for the block sucker and no tool for
// the block cannon. The tool loops use the id plus one, while the remote character slot uses the
// id itself.
void NativeFrontendModule::Impl::present_live_player_left(std::uint8_t player) {
    if (player >= remote_player_slots) return;
    stop_remote_fire_loop(player);
    const std::size_t slot = std::size_t{player} + 1;
    ToolLoopAudio& tools = sound.tool_loops;
    set_block_sucker_audio(tools.block_sucker_audio[slot], 0, {}, false);
    set_block_cannon_audio(tools.block_cannon_audio[slot], std::nullopt, {}, false);
    stop_remote_jetpack_flight(player);
    // Cleared after the loops are stopped, so the next player given this id is not compared with
    // the state of the one who left.
    sound.remote_characters.slots[player] = {};
}

}  // namespace quarrion::frontend
