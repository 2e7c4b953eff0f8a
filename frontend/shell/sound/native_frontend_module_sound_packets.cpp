// The frontend's cue direction, part four: the server's sound messages as the
// live packet pump hands them over (ambient paths, sounds, ambients and loop
// stops), and the melee hits of a pump that name a server impact sound's tool.
#include <variant>

#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/runtime.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::begin_live_sound_pump() {
    sound.server_sounds.pending_melee_hints.clear();
}

void NativeFrontendModule::Impl::note_live_melee_hints(
    std::span<const world::TerrainImpactEvent> impacts) {
    for (const world::TerrainImpactEvent& impact : impacts) {
        if (impact.kind != world::terrain_impact_kind::melee) continue;
        note_melee_hint(sound.server_sounds,
                        {.tool = impact.tool,
                         .position = {static_cast<float>(impact.cell.x) + 0.5f,
                                      static_cast<float>(impact.cell.y) + 0.5f,
                                      static_cast<float>(impact.cell.z) + 0.5f}});
    }
}

void NativeFrontendModule::Impl::apply_live_sound_packet(std::span<const std::uint8_t> packet) {
    const network::RuntimeDecodeResult decoded = network::decode_runtime_packet(packet);
    if (!decoded.packet) {
        status_message = decoded.error;
        return;
    }
    if (const auto* path = std::get_if<network::CreateAmbientSoundPacket>(&*decoded.packet)) {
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

}  // namespace quarrion::frontend
