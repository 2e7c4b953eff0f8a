#pragma once
// Menu and match states heard as music and interface sounds: the class
// selection's cue, the secondary selection music, and once per match session
// the end-of-match bed with the win or lose sting.
#include <cstdint>
#include <optional>
#include <string>

namespace quarrion::network {
class Protocol168Roster;
}

namespace quarrion::frontend {

class MatchResultsModel;
class SoundPort;
enum class ClassSelectionAudioCue : std::uint8_t;

// The taken cue of the class-selection menu, played when there is sound.
void play_class_selection_cue(SoundPort* port, std::optional<ClassSelectionAudioCue> cue);

// Each returns why a sound did not play (the last one that did not), or
// nothing when all of them played.

std::string start_secondary_selection_music(SoundPort* port);

// The jingle of a match's first team choice, at the music's volume; a classic
// match has its own, the other kinds go on into the secondary selection
// music.
std::string play_match_start_jingle(SoundPort* port, bool classic);

struct MatchResultAudioInput {
    std::optional<std::uint8_t> local_player;
    const network::Protocol168Roster* roster = nullptr;
    const MatchResultsModel* results = nullptr;
};

// Plays the end-of-match audio once `played` is clear and the results screen
// shows the local player's match, and sets `played`.
std::string play_match_result_audio_if_ready(bool& played, SoundPort* port,
                                             const MatchResultAudioInput& input);

}  // namespace quarrion::frontend
