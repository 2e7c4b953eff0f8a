/*
 * Turns menu and match states into requests on the sound port and hands failures back as text.
 * Every function takes a null port as no sound and then does nothing. Those that return a string
 * build it from the port's last error, so an empty one means no failure, not that something was
 * heard. The match start reuses the secondary music function, and the result audio is guarded by a
 * flag the caller keeps between calls.
 */
#include "frontend/sound/music_cues.h"

#include "frontend/match/match_overlays.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/sound/sound_port.h"
#include "network/protocol168/packets/roster.h"

namespace quarrion::frontend {

void play_class_selection_cue(SoundPort* port, std::optional<ClassSelectionAudioCue> cue) {
    if (!cue || port == nullptr) return;
    switch (*cue) {
        case ClassSelectionAudioCue::Scroll:
            port->play_menu_scroll();
            break;
        case ClassSelectionAudioCue::Confirm:
            port->play_menu_confirm();
            break;
        case ClassSelectionAudioCue::Back:
            port->play_menu_back();
            break;
    }
}

std::string start_secondary_selection_music(SoundPort* port) {
    if (port == nullptr || port->play_secondary_menu_music()) return {};
    return "secondary selection music could not start: " + std::string(port->last_error());
}

std::string play_match_start_jingle(SoundPort* port, bool classic) {
    if (port == nullptr) return {};
    std::string failure;
    const std::string_view jingle = classic ? "classic_mu_start_game" : "mu_start_game";
    if (!port->play_named_one_shot(jingle, {}, port->music_volume(), true, 0.0f, 0.15f, true, 1.0f,
                                   true))
        failure = "start jingle " + std::string(jingle) +
                  " could not play: " + std::string(port->last_error());
    if (classic) return failure;
    // The music is started even when the jingle failed. If both fail, the music's message replaces
    // the jingle's.
    std::string music = start_secondary_selection_music(port);
    return music.empty() ? failure : music;
}

std::string play_match_result_audio_if_ready(bool& played, SoundPort* port,
                                             const MatchResultAudioInput& input) {
    // None of these early returns touches `played`, so the caller can ask again until the player
    // is in the roster and the results are visible.
    if (played || port == nullptr || !input.local_player || input.roster == nullptr) return {};
    const network::RemotePlayerReplica* player = input.roster->player(*input.local_player);
    if (player == nullptr || input.results == nullptr || !input.results->visible) return {};
    std::string failure;
    port->stop_menu_music();
    if (!port->play_named_music("secondary_menu_bed_002", 2.0f))
        failure = "end-of-match stats music could not start: " + std::string(port->last_error());
    if (const auto sting = match_result_audio_stem(input.results->winner, player->team)) {
        if (!port->play_named_one_shot(*sting, {}, port->music_volume(), true, 0.0f, 0.15f, true,
                                       1.0f, true))
            failure = "result sting " + std::string(*sting) +
                      " could not play: " + std::string(port->last_error());
    }
    // Set even when a sound failed, so a missing bed or sting is reported once and not tried again
    // on the next call.
    played = true;
    return failure;
}

}  // namespace quarrion::frontend
