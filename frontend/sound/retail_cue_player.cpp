/*
 * Plays one variant of a cue's sound group at a varied pitch, and maps a melee tool to the name of
 * its impact sound.
 */
#include "frontend/sound/retail_cue_player.h"

#include <cmath>

#include "audio/sound_group.h"
#include "frontend/sound/sound_port.h"

namespace quarrion::frontend {

void RetailCuePlayer::play(SoundPort* port, const world::RetailCue& cue,
                           audio::SoundPosition position, bool relative, std::uint32_t seed,
                           float gain, bool priority) {
    if (port == nullptr) return;
    const std::vector<std::string> stems = audio::sound_group_stems(cue.name);
    if (stems.empty()) return;
    // Counted after the early returns, so a cue that cannot play does not shift the variation. The
    // multiplier below is odd, so consecutive serials give different products, and two cues with
    // the same seed and update still mix differently.
    ++serial;
    const std::uint32_t mixed = seed ^ world_update ^ (serial * 0x9E3779B1u);
    const float pitch = std::isfinite(cue.pitch_low) && std::isfinite(cue.pitch_high)
                            ? audio::retail_sound_pitch_ratio(cue.pitch_low, cue.pitch_high, mixed)
                            : 1.0f;
    // With three stems, a mixed value of 10 picks index 1.
    const std::string& variant = stems[static_cast<std::uint64_t>(mixed) % stems.size()];
    port->play_named_one_shot(variant, position, gain, relative, 0.0f, 0.15f, priority, pitch,
                              true);
}

// The names are spelled out because the ground and water forms do not pair regularly, as
// hitground_zombie and hitwater_zomb show.
std::string_view melee_hit_stem(std::uint8_t tool, bool water) {
    switch (tool) {
        case 0:
        case 44:
            return water ? "hitwater_pickaxe" : "hitground_pickaxe";
        case 1:
            return water ? "hitwater_knife" : "hitground_knife_damage";
        case 3:
        case 45:
            return water ? "hitwater_super" : "hitground_super";
        case 24:
            return water ? "hitwater_zomb" : "hitground_zombie";
        case 34:
            return water ? "hitwater_crowbar" : "hitground_crowbar_damage";
        case 49:
            return water ? "hitwater_riotstick" : "hitground_riotstick_damage";
        case 50:
            return water ? "hitwater_machete" : "hitground_machete_damage";
        case 52:
            return water ? "hitwater_riotshield" : "hitground_riotshield_damage";
        default:
            return water ? "hitwater" : "hitground";
    }
}

}  // namespace quarrion::frontend
