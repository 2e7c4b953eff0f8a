// Figures of the audio module on OpenAL Soft's null backend: the main thread's
// audio work per frame at the module's limits (128 one-shot voices, 24 weapon
// loops moved, 16 server loops re-mixed twice, two listener poses, the 13-ray
// enclosure estimate on a generated map and the tick) as a share of an 8 ms
// frame, the mixer thread's share of one core, and read_ogg of a 60 s stereo
// file beside stb_vorbis_decode_memory of the same bytes.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "audio/environment_estimate.h"
#include "audio/ogg_decode.h"
#include "audio/openal_frontend_audio.h"
#include "tests/audio/ogg_fixture.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A CPU-time clock advances while its thread or process runs, not while it sleeps, so the callers
// subtract two readings.
double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Hills with overhangs, so that some rays hit and some escape.
world::VxlMap generated_map() {
    world::VxlMap map;
    const world::VxlColor c{100, 120, 90, 0x7F};
    for (std::uint32_t x = 0; x < 512; x += 1) {
        for (std::uint32_t y = 0; y < 512; y += 1) {
            // The surface stays between 180 and 220, so the conversion to unsigned is in range and
            // the column loop below, which ends at 240, places at least four voxels.
            const auto top =
                static_cast<std::uint32_t>(200 + 20 * std::sin(x * 0.05) * std::cos(y * 0.04));
            for (std::uint32_t z = top; z < 240; z += 6)
                map.set_voxel(x, y, z, c);
            // Tiles of 16 by 16 columns along every fifth diagonal get a roof 12 above the
            // surface, as z grows downwards. The lowest z here is 168, so the unsigned subtraction
            // cannot wrap.
            if ((x / 16 + y / 16) % 5 == 0) map.set_voxel(x, y, top - 12, c);
        }
    }
    return map;
}

// Loads the module with voices, waits for the decodes, then runs the same frame twice over: back
// to back for the main thread's cost, and paced for the other threads' share.
void frame_work(const std::filesystem::path& root) {
    audio::OpenAlFrontendAudioConfig config;
    config.asset_root = root / "assets";
    audio::OpenAlFrontendAudio module(config);
    if (!module.start()) {
        // The length is passed along with the pointer, so printing does not depend on a
        // terminating zero.
        std::printf("start failed: %.*s\n", int(module.last_error().size()),
                    module.last_error().data());
        return;
    }
    module.set_listener({10.0f, 10.0f, 190.0f});
    for (int i = 0; i < 128; ++i)
        module.play_head_relative_one_shot(9, 0.1f);
    std::vector<std::uint32_t> loops;
    for (int i = 0; i < 24; ++i) {
        loops.push_back(module.start_named_voice_loop("hum", {float(i), 0, 190}, 0.2f, false,
                                                      audio::SpatialSoundProfile::local));
    }
    for (std::uint8_t s = 0; s < 16; ++s) {
        module.start_named_loop(s, "hum", false, {float(s), 2, 190}, 0.2f, false, 0.15f, 0);
    }
    core::TickContext tick;
    tick.period = 8'000'000;
    // Ticks until no named decode is pending, so decoding stays out of the measured frames. The
    // yield lets other threads run between polls.
    while (module.pending_named_decodes() != 0) {
        module.tick(tick);
        std::this_thread::yield();
    }
    // The same sixteen slots are started again, this time with no decode of hum pending.
    for (std::uint8_t s = 0; s < 16; ++s) {
        module.start_named_loop(s, "hum", false, {float(s), 2, 190}, 0.2f, false, 0.15f, 0);
    }
    // Built before any clock is read, since filling 262,144 columns is no part of a frame.
    const world::VxlMap map = generated_map();
    // Carried from frame to frame, because the smoothing takes the previous state as its input.
    audio::EnvironmentAudioState environment{1.0f, 0.0f, 0.0f};
    const auto one_frame = [&](int f) {
        // The eye moves 0.01 a frame, from x 10 to just under 30 over 2000 frames, so each
        // estimate starts from a new point.
        const audio::SoundPosition eye{10.0f + f * 0.01f, 10.0f, 190.0f};
        module.set_listener_pose(eye, {-1, 0, 0}, {0, 0, -1});
        for (std::size_t i = 0; i < loops.size(); ++i) {
            module.update_weapon_loop(loops[i], {float(i) + f * 0.01f, 1, 190}, 1.0f, 0.2f);
        }
        // Two passes over sixteen loops make 32 position updates and 32 mix changes a frame.
        for (int pass = 0; pass < 2; ++pass) {
            for (std::uint8_t s = 0; s < 16; ++s) {
                module.update_named_loop(s, {float(s), 2.0f + f * 0.01f, 190});
                module.set_named_loop_mix(s, 0.2f, false);
            }
        }
        module.set_listener_pose(eye, {-1, 0, 0}, {0, 0, -1});
        // The order matters: the fresh estimate is smoothed into the state, the state is applied,
        // and the tick comes last, after all of the frame's changes.
        environment = audio::smooth_environment_audio(environment,
                                                      audio::estimate_environment_audio(map, eye));
        module.apply_environment_audio(environment);
        module.tick(tick);
    };
    constexpr int frames = 2000;
    // The thread clock leaves out the time this thread waits, so a wall figure well above the CPU
    // figure points to waiting or a busy machine.
    const double cpu0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const auto start = Clock::now();
    for (int f = 0; f < frames; ++f)
        one_frame(f);
    const double per_frame = seconds_since(start) / frames;
    const double cpu_per_frame = (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0) / frames;
    // The share is taken from wall time: 100 us a frame prints as 1.25 % of 8 ms.
    std::printf("main-thread audio work per frame: %.1f us wall, %.1f us cpu = %.2f %% of 8 ms\n",
                per_frame * 1e6, cpu_per_frame * 1e6, per_frame / 0.008 * 100.0);
    // Printed after the unpaced frames, so the reader can see how many voices were still active
    // under that load.
    std::printf("voices active: %zu one-shot, %zu loops\n", module.active_one_shot_voices(),
                module.active_loop_voices());

    // Paced at 8 ms for two seconds: what the other threads (the mixer) use.
    const double process0 = cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double main0 = cpu_seconds(CLOCK_THREAD_CPUTIME_ID);
    const auto paced = Clock::now();
    for (int f = 0; seconds_since(paced) < 2.0; ++f) {
        const auto frame_start = Clock::now();
        one_frame(f);
        // The sleep is counted from the frame's start, so the work shortens it. A frame longer
        // than 8 ms delays the later ones, which are not hurried to catch up.
        std::this_thread::sleep_until(frame_start + std::chrono::milliseconds(8));
    }
    const double wall = seconds_since(paced);
    // The process's CPU time less this thread's leaves that of all other threads: 0.25 s less 0.15
    // s over 2 s of wall time is 5 % of a core.
    const double others = (cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - process0) -
                          (cpu_seconds(CLOCK_THREAD_CPUTIME_ID) - main0);
    std::printf("mixer and other threads: %.2f %% of one core\n", others / wall * 100.0);
    module.stop();
}

void decode(const std::filesystem::path& root) {
    const std::filesystem::path file = root / "long.ogg";
    testing::write_bytes(file, testing::encode_tone({2, 44100, 60.0, 440.0, 0.5}));
    std::ifstream in(file, std::ios::binary);
    // The empty braces are the end-of-stream iterator, so the vector takes the whole file.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    double ours = 1e30, reference = 1e30;
    for (int run = 0; run < 3; ++run) {
        // read_ogg gets the path and so reads the file within its time, while the reference
        // decodes bytes already in memory.
        auto start = Clock::now();
        audio::DecodedAudio audio;
        std::string error;
        if (!audio::read_ogg(file, audio, error))
            std::printf("read_ogg failed: %s\n", error.c_str());
        ours = std::min(ours, seconds_since(start));
        start = Clock::now();
        int channels = 0, rate = 0;
        short* out = nullptr;
        const int frames =
            stb_vorbis_decode_memory(bytes.data(), int(bytes.size()), &channels, &rate, &out);
        reference = std::min(reference, seconds_since(start));
        // stb_vorbis allocates the output with malloc and leaves it to the caller. It is freed
        // after the clock is read, and a null pointer after a failure is harmless.
        std::free(out);
        // The reference counts frames, one sample per channel, so the stereo sample count is
        // halved: 60 s at 44100 Hz is 2,646,000 frames.
        if (frames != int(audio.samples.size()) / 2) std::printf("frame counts differ\n");
    }
    // A ratio below 1 means read_ogg was the faster.
    std::printf(
        "60 s stereo (%zu bytes): read_ogg %.1f ms, stb_vorbis_decode_memory %.1f ms, "
        "ratio %.3f\n",
        bytes.size(), ours * 1e3, reference * 1e3, ours / reference);
}

}  // namespace

int main() {
    // Set before the module starts. The final 0 keeps a value already in the environment, so a run
    // can choose another backend.
    setenv("ALSOFT_DRIVERS", "null", 0);
    // The process id keeps runs at the same time in separate folders.
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("audio_engine_bench_" + std::to_string(getpid()));
    testing::write_builtin_sound_tree(root / "assets");
    testing::write_bytes(root / "assets/sounds/hum.ogg",
                         testing::encode_tone({1, 22050, 2.0, 100.0, 0.3}));
    // A minute long, against two seconds for hum, which frame_work plays only as loops.
    testing::write_bytes(root / "assets/sounds/pistolshoot.ogg",
                         testing::encode_tone({1, 22050, 60.0, 440.0, 0.3}));
    frame_work(root);
    decode(root);
    std::filesystem::remove_all(root);
    return 0;
}
