// UI renderer cost per frame: 2,000 sprites from 20 textures, 300 frames.
// The first run uses the recording device, so the time is the renderer's CPU
// side (checks, queue, vertex generation, submission and the device's frame
// bookkeeping) without any rasteriser. With DISPLAY set, a second run draws
// the same frames through OpenGL and reports the whole frame, rasteriser
// included, against the 8 ms budget, with where the processor time went: the
// main thread (renderer, device and driver) and the driver's other threads
// (the software rasteriser), an empty frame (clear and present), and an
// unchanged frame, which the device keeps on screen.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/best_of.h"
#include "platform/sdl_window_module.h"
#include "render/gpu/device.h"
#include "render/ui_renderer.h"

namespace {

using namespace quarrion;
using Clock = std::chrono::steady_clock;

constexpr int sprites_per_frame = 2000;
constexpr int texture_count = 20;
constexpr int frames = 300;
constexpr double frame_budget_ms = 8.0;

struct Figures {
    double mean_ms = 0;
    double p95_ms = 0;
    std::size_t draws_per_frame = 0;
    std::size_t draw_calls = 0;  // what the backend issued for them
    double main_cpu_ms = 0;      // per frame, the calling thread
    double all_cpu_ms = 0;       // per frame, every thread of the process
};

// Frames of `sprites` sprites; `moving` moves them every frame, otherwise
// every frame is the same.
bool run(render::UiRenderer& renderer, Figures& out, int sprites = sprites_per_frame,
         bool moving = true) {
    std::vector<render::UiTexture> textures;
    for (int t = 0; t < texture_count; ++t) {
        std::vector<std::uint8_t> px(32 * 32 * 4, static_cast<std::uint8_t>(40 + t * 10));
        const auto info =
            renderer.create_texture_rgba8(px, {32, 32}, render::TextureFilter::linear);
        if (!info) return false;
        textures.push_back(info->texture);
    }
    std::vector<double> times;
    times.reserve(frames);
    const double main_start = bench::cpu_ms(RUSAGE_THREAD);
    const double all_start = bench::cpu_ms(RUSAGE_SELF);
    for (int f = 0; f < frames; ++f) {
        const auto start = Clock::now();
        if (!renderer.begin_frame()) return false;
        for (int i = 0; i < sprites; ++i) {
            render::UiSprite s;
            s.texture = textures[static_cast<std::size_t>(i % texture_count)];
            s.destination = {static_cast<float>((i * 37 + (moving ? f : 0)) % 760),
                             static_cast<float>((i * 53) % 560), 24, 24};
            s.classic = (i % 3) == 0;
            s.rotation = static_cast<float>(i % 7) * 5.0F;
            s.color = {255, 255, 255, 200};
            if (!renderer.draw(s)) return false;
        }
        if (!renderer.end_frame()) return false;
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    out.main_cpu_ms = (bench::cpu_ms(RUSAGE_THREAD) - main_start) / frames;
    out.all_cpu_ms = (bench::cpu_ms(RUSAGE_SELF) - all_start) / frames;
    out.draw_calls = renderer.device()->frame_stats().last_draw_calls;
    double sum = 0;
    for (double t : times)
        sum += t;
    out.mean_ms = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    out.p95_ms = times[times.size() * 95 / 100];
    if (const gpu::Frame* frame = renderer.device()->last_recorded_frame())
        out.draws_per_frame = frame->draws.size();
    else
        out.draws_per_frame = renderer.device()->frame_stats().last_draws;
    for (const render::UiTexture texture : textures)
        renderer.release_texture(texture);
    return true;
}

render::UiRendererConfig base_config(const std::filesystem::path& root) {
    render::UiRendererConfig config;
    config.asset_root = root;
    config.shader_root = QUARRION_BENCH_SHADER_ROOT;
    config.drawable_extent = {1280, 720};
    config.vsync = false;
    return config;
}

}  // namespace

int main() {
    const std::filesystem::path root = std::filesystem::temp_directory_path();
    {
        render::UiRenderer renderer;
        render::UiRendererConfig config = base_config(root);
        int token = 0;
        config.native_window = &token;
        config.record_only = true;
        Figures figures;
        if (!renderer.initialize(config) || !run(renderer, figures)) {
            std::fprintf(stderr, "ui_renderer_bench: %s\n",
                         std::string(renderer.last_error()).c_str());
            return 1;
        }
        std::printf(
            "ui_renderer_bench: renderer CPU side (recording device): %.3f ms mean, %.3f ms "
            "p95 per frame, %zu draw calls per frame (%d sprites, %d textures, %d frames)\n",
            figures.mean_ms, figures.p95_ms, figures.draws_per_frame, sprites_per_frame,
            texture_count, frames);
    }
    if (std::getenv("DISPLAY") == nullptr) {
        std::printf("ui_renderer_bench: DISPLAY not set; OpenGL run skipped\n");
        return 0;
    }
    platform::SdlWindowConfig wc;
    wc.title = "ui_renderer_bench";
    wc.width = 1280;
    wc.height = 800;
    wc.minimum_width = 1;
    wc.minimum_height = 1;
    wc.max_events_per_tick = 64;
    wc.opengl = true;
    platform::SdlWindowModule window(wc);
    if (!window.start()) {
        std::fprintf(stderr, "ui_renderer_bench: %s\n", std::string(window.last_error()).c_str());
        return 1;
    }
    Figures figures, empty, unchanged;
    std::uint64_t reused = 0;
    {
        render::UiRenderer renderer;
        render::UiRendererConfig config = base_config(root);
        config.native_window = window.native_handle().platform_window;
        config.platform_window = window.native_handle().platform_window;
        config.drawable_extent = {window.drawable_extent().width, window.drawable_extent().height};
        // The empty frames are drawn every time: kept on screen they would
        // cost nothing.
        const auto empty_frames = [&] {
            renderer.device()->set_frame_reuse(false);
            const bool ran = run(renderer, empty, 0);
            renderer.device()->set_frame_reuse(true);
            return ran;
        };
        if (!renderer.initialize(config) || !run(renderer, figures) || !empty_frames() ||
            !run(renderer, unchanged, sprites_per_frame, false)) {
            std::fprintf(stderr, "ui_renderer_bench: %s\n",
                         std::string(renderer.last_error()).c_str());
            return 1;
        }
        reused = renderer.device()->frame_stats().reused;
    }
    window.stop();
    std::printf(
        "ui_renderer_bench: whole frame through OpenGL (software rasteriser included): "
        "%.3f ms mean, %.3f ms p95 per frame (budget %.0f ms, ratio %.2f), %zu draws in %zu "
        "draw calls per frame\n",
        figures.mean_ms, figures.p95_ms, frame_budget_ms, figures.mean_ms / frame_budget_ms,
        figures.draws_per_frame, figures.draw_calls);
    std::printf(
        "ui_renderer_bench: processor time per frame: %.3f ms on the main thread (renderer, "
        "device, driver), %.3f ms on the driver's other threads (rasteriser); an empty frame "
        "(clear and present) %.3f ms, %.3f ms of processor time\n",
        figures.main_cpu_ms, std::max(0.0, figures.all_cpu_ms - figures.main_cpu_ms), empty.mean_ms,
        empty.all_cpu_ms);
    std::printf(
        "ui_renderer_bench: unchanged frame of the same sprites: %.3f ms mean, %.3f ms of "
        "processor time; %llu frames kept on screen without drawing\n",
        unchanged.mean_ms, unchanged.all_cpu_ms, static_cast<unsigned long long>(reused));
    return 0;
}
