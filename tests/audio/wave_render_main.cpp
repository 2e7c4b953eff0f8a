// Plays one tone through the audio module and exits; the test that starts this
// program chooses OpenAL's backend and configuration through its environment
// (the library reads them once per process). Usage:
//   quarrion_audio_wave_render <asset root> tone <master volume>
//   quarrion_audio_wave_render <asset root> side
//   quarrion_audio_wave_render <asset root> pool
// Prints "voices <n>" for the pool mode and "error <text>" when start fails.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "audio/openal_frontend_audio.h"

using quarrion::audio::OpenAlFrontendAudio;
using quarrion::audio::OpenAlFrontendAudioConfig;

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    OpenAlFrontendAudioConfig config;
    config.asset_root = argv[1];
    const std::string mode = argv[2];
    OpenAlFrontendAudio audio(config);
    if (!audio.start()) {
        std::printf("error %.*s\n", static_cast<int>(audio.last_error().size()),
                    audio.last_error().data());
        return 0;
    }
    if (mode == "pool") {
        for (int i = 0; i < 70; ++i)
            audio.play_menu_confirm();
        std::printf("voices %zu\n", audio.active_one_shot_voices());
        return 0;
    }
    if (mode == "tone") {
        if (argc < 4 || !audio.set_master_volume(std::stof(argv[3]))) return 3;
        audio.play_head_relative_one_shot(9, 1.0f);
    } else if (mode == "side") {
        audio.set_listener_pose({0.0f, 0.0f, 0.0f}, {-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f});
        audio.play_one_shot(9, {0.0f, -5.0f, 0.0f}, 1.0f);
    } else {
        return 2;
    }
    if (audio.active_one_shot_voices() != 1) return 4;
    // The wave backend mixes in real time: wait for the one-second tone to end.
    quarrion::core::TickContext tick;
    tick.period = 16'666'667;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (audio.active_one_shot_voices() != 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
        (void)audio.tick(tick);
    }
    audio.stop();
    return 0;
}
