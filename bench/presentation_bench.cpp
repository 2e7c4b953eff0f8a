// Figures of the in-match presentation's interpolation against the 8 ms frame
// budget, for a busy scene: 32 remote players of 12 parts, 256 entity parts,
// 64 projectiles, 96 tracers and an 8-part view model, every draw moving and
// turning between two ticks, plus 64 spot shadows and 16 lasers:
//   - the tick's roll (pairing and decomposing every draw);
//   - one intermediate frame's MotionInterpolation::sample beside a plain copy
//     of the same lists, the least any intermediate frame has to do.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "bench/best_of.h"
#include "frontend/presentation/camera/motion_interpolation.h"
#include "frontend/presentation/camera/presentation_matrix.h"

namespace {

using namespace quarrion;
using frontend::interpolation_key;
namespace tag = frontend::interpolation_tag;

constexpr double budget_ms = 8.0;
constexpr int runs = 50;

struct Scene {
    std::vector<render::ViewModelDraw> view;
    std::vector<render::WorldModelDraw> world;
    std::vector<render::LaserBeamDraw> lasers;
    std::vector<render::SpotShadowDraw> shadows;
    std::vector<render::ZoneVolumeDraw> zones;
};

frontend::Mat4 placed(float x, float y, float z, float yaw, float scale) {
    return frontend::mat_mul(
        frontend::mat_mul(frontend::mat_scale(scale), frontend::mat_rotate_z(yaw)),
        frontend::mat_translate(x, y, z));
}

// The scene depends on the tick alone. Two calls therefore give lists of equal length and order
// with the same slots and keys, and just the time-driven values differ: tick 600 gives t = 10,
// tick 601 about 10.017.
Scene scene_at(std::uint64_t tick) {
    Scene s;
    const float t = static_cast<float>(tick) / 60.0f;
    const auto add = [&](std::uint32_t slot, std::uint32_t key, float x, float y, float z,
                         float yaw) {
        render::WorldModelDraw d;
        d.slot = slot;
        d.key = key;
        d.transform = placed(x, y, z, yaw, 0.1f);
        s.world.push_back(d);
    };
    for (std::uint32_t p = 0; p < 32; ++p)
        for (std::uint32_t k = 0; k < 12; ++k)
            add(96 + 12 * p + k, interpolation_key(tag::player, p), 100.0f + p * 3 + t * 5,
                200.0f + k * 0.2f, 150.0f, 40.0f * t + k);
    for (std::uint32_t e = 0; e < 256; ++e)
        add(1664 + e, interpolation_key(tag::entity, e / 2), 50.0f + e + t, 80.0f, 160.0f,
            10.0f * t);
    for (std::uint32_t q = 0; q < 64; ++q)
        add(64 + (q % 32), interpolation_key(tag::local_projectile, q), 300.0f + q + t * 30, 300.0f,
            100.0f - t * 10, 90.0f * t);
    for (std::uint32_t r = 0; r < 96; ++r)
        add(1920 + (r % 4), interpolation_key(tag::tracer, r), 250.0f + r * 0.5f + t * 60, 260.0f,
            120.0f, 0.0f);
    for (std::uint32_t v = 0; v < 8; ++v) {
        render::ViewModelDraw d;
        d.slot = v;
        d.transform = placed(0.1f * v, -0.5f + 0.01f * t, 0.9f, 180.0f + t, 0.05f);
        s.view.push_back(d);
    }
    for (std::uint32_t i = 0; i < 64; ++i)
        s.shadows.push_back({100.0f + i + t, 200.0f, 150.0f, 1.0f, 0.8f});
    for (std::uint32_t i = 0; i < 16; ++i) {
        render::LaserBeamDraw l;
        l.visible = 1;
        l.origin = {100.0f + i, 100.0f, 100.0f};
        l.direction = {std::cos(t + i), std::sin(t + i), 0.0f};
        l.length = 50.0f;
        s.lasers.push_back(l);
    }
    return s;
}

}  // namespace

int main() {
    const Scene before = scene_at(600), after = scene_at(601);
    frontend::MotionInterpolation motion;
    // This untimed roll gives the first timed one a previous tick to pair with.
    motion.roll(600, before.view, before.world, before.lasers, before.shadows, before.zones);
    std::uint64_t tick = 601;
    const double roll_s = bench::best_of(runs, [&] {
        // Odd ticks take the later scene and even ones the earlier, so consecutive rolls differ by
        // one tick of movement: 600 before, 601 after, 602 before. The tick number itself keeps
        // rising.
        const Scene& s = tick % 2 ? after : before;
        motion.roll(tick++, s.view, s.world, s.lasers, s.shadows, s.zones);
    });
    // Makes the later scene the newest whatever the number of timed rolls. After fifty of them,
    // ticks 601 to 650, the last was the earlier scene, so sampling has real movement to work on.
    motion.roll(tick++, after.view, after.world, after.lasers, after.shadows, after.zones);
    double sink = 0.0;
    const double sample_s = bench::best_of(runs, [&] {
        motion.sample(0.5);
        // Reading one value of the last world draw gives the sampled lists a use; the list cannot
        // be empty, since the scene holds 800 world draws.
        sink += motion.world_models().back().transform[12];
    });
    // Declared outside the timed work so that assign reuses the vectors' storage after the first
    // run, leaving mainly the copying itself to measure.
    Scene copy;
    const double copy_s = bench::best_of(runs, [&] {
        copy.view.assign(after.view.begin(), after.view.end());
        copy.world.assign(after.world.begin(), after.world.end());
        copy.lasers.assign(after.lasers.begin(), after.lasers.end());
        copy.shadows.assign(after.shadows.begin(), after.shadows.end());
        copy.zones.assign(after.zones.begin(), after.zones.end());
        sink += copy.world.back().transform[12];
    });
    std::printf("presentation scene: %zu world draws, %zu view draws\n", after.world.size(),
                after.view.size());
    // Seconds times 1e5 over the budget in milliseconds is a percentage: 80 us is 8e-5 s, which
    // gives 8 / 8 = 1%.
    std::printf("tick roll (pairing and plan):   %8.1f us  (%.1f%% of %.0f ms)\n", roll_s * 1e6,
                roll_s * 1e5 / budget_ms, budget_ms);
    std::printf("intermediate frame sample:      %8.1f us  (%.1f%% of %.0f ms)\n", sample_s * 1e6,
                sample_s * 1e5 / budget_ms, budget_ms);
    std::printf("plain copy of the same lists:   %8.1f us\n", copy_s * 1e6);
    // The exit status depends on sink, so the values read in the timed work count towards an
    // observable result.
    return sink == 12345.0 ? 1 : 0;
}
