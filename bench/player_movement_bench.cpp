// Figures of the player movement step: 32 players walking, sprinting,
// jumping and crouching over generated hilly terrain with walls and pillars,
// for 10,000 ticks at 60 Hz, each stepped against a list of 127 other bodies.
// Prints the time per player tick (the aim is under 2 microseconds).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "world/motion/player_movement.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion::world;
using Clock = std::chrono::steady_clock;

constexpr int player_count = 32;
constexpr int body_count = 127;
constexpr int tick_count = 10'000;
constexpr double tick = 1.0 / 60.0;
constexpr std::uint32_t arena = 160;  // players roam a 160 x 160 cell square

// The state must start nonzero, because the shifts and XORs map zero to zero for good. The same
// seed gives the same sequence, so the order of draws in main fixes the whole scenario.
struct Xorshift {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // Dropping the low 8 bits leaves 24, and dividing by 2^24 gives a value from 0 up to
    // 16777215/16777216, so 1.0 is not reached.
    double unit() { return (next() >> 8) / 16777216.0; }
};

// Rolling hills from z 150 to 170, four cells of ground under the surface,
// walls of three cells and a pillar every 24 cells.
VxlMap generated_map() {
    VxlMap map;
    const VxlColor ground{90, 120, 60, 255};
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 512; ++x) {
            // The sine and cosine terms add at most 10 either way, which keeps h between 150 and
            // 170. Smaller z is higher up: the ground fills downwards from the surface with
            // growing z, and walls rise through surface - k.
            const double h = 160.0 + 6.0 * std::sin(x * 0.07) + 4.0 * std::cos(y * 0.05);
            const auto surface = static_cast<std::uint32_t>(h);
            for (std::uint32_t z = surface; z < surface + 4; ++z)
                map.set_voxel(x, y, z, ground);
            std::uint32_t raise = 0;
            // Walls stand where x is a multiple of 24 and open where y is a multiple of 6. Pillars
            // need x % 24 == 12, so the two cases cannot meet in one column.
            if (x % 24 == 0 && y % 6 != 0) raise = 3;  // walls with gaps
            if (x % 24 == 12 && y % 24 == 12) raise = 12;
            for (std::uint32_t k = 1; k <= raise; ++k)
                map.set_voxel(x, y, surface - k, ground);
        }
    }
    return map;
}

double feet_z(const VxlMap& map, double x, double y) {
    const auto cx = static_cast<std::uint32_t>(x);
    const auto cy = static_cast<std::uint32_t>(y);
    const std::uint16_t z = map.surface_z(cx, cy);
    return z == 0xFFFF ? 238.0 : static_cast<double>(z);
}

}  // namespace

int main() {
    const auto build_start = Clock::now();
    const VxlMap map = generated_map();
    const double build_s = std::chrono::duration<double>(Clock::now() - build_start).count();

    Xorshift rng{2463534242u};
    std::vector<PlayerMovementState> players(player_count);
    for (PlayerMovementState& p : players) {
        // Positions fall in [180, 340) on both axes, well inside the 512 x 512 columns that
        // generated_map fills.
        const double x = 180.0 + rng.unit() * arena;
        const double y = 180.0 + rng.unit() * arena;
        // Subtracting from z lifts the player above the ground, and the airborne flag matches that
        // start.
        p.position = {x, y, feet_z(map, x, y) - 3.0};
        p.orientation = {1.0, 0.0, 0.0};
        p.airborne = 1;
    }
    std::vector<PlayerCollisionBody> bodies(body_count);
    for (int i = 0; i < body_count; ++i) {
        const double x = 180.0 + rng.unit() * arena;
        const double y = 180.0 + rng.unit() * arena;
        bodies[i] = {{x, y, feet_z(map, x, y) - 2.25}, 2.7, static_cast<std::uint8_t>(i)};
    }
    std::vector<PlayerInputState> inputs(player_count);
    const MovementClassConfig config = movement_config_for_class(0, 1.0, true);

    std::uint64_t events = 0;
    const auto start = Clock::now();
    for (int t = 0; t < tick_count; ++t) {
        for (int i = 0; i < player_count; ++i) {
            PlayerMovementState& p = players[i];
            PlayerInputState& in = inputs[i];
            // Each player draws new input every 30 ticks, half a second apart, and adding i
            // staggers the draws: player 0 at ticks 0, 30 and 60, player 1 at 29 and 59. Between
            // draws the input is held.
            if ((t + i) % 30 == 0) {
                const std::uint32_t r = rng.next();
                // Each choice reads its own bits of r: forward is set in three of four draws,
                // backward, left, right and jump in one of four, sprint in half, crouch in one of
                // eight. Opposite directions can be set together.
                in.forward = (r & 3) != 0;
                in.backward = (r & 12) == 0;
                in.left = ((r >> 4) & 3) == 0;
                in.right = ((r >> 6) & 3) == 0;
                in.sprint = (r >> 8) & 1;
                in.jump = ((r >> 9) & 3) == 0;
                const double yaw = rng.unit() * 6.283185307179586;
                p.orientation = {std::cos(yaw), std::sin(yaw), 0.0};
                apply_crouch_request(p, ((r >> 11) & 7) == 0, &map, bodies, false);
            }
            const MovementStepResult r =
                step_player(p, in, &map, tick, config, bodies, 1.0, nullptr);
            // The sum is printed at the end, which gives the step results a visible use.
            events += r.events[0] + r.events[2];
        }
    }
    const double total_s = std::chrono::duration<double>(Clock::now() - start).count();
    // The divisor is 320,000 player ticks, so 0.32 s in total gives 1 us; the input draws and
    // crouch requests are inside the timed span too.
    const double per_tick_us = total_s * 1e6 / (double(player_count) * tick_count);

    std::printf("map generation: %.1f ms\n", build_s * 1e3);
    std::printf("player ticks: %d players x %d ticks against %d bodies\n", player_count, tick_count,
                body_count);
    std::printf("time per player tick: %.3f us (%.1f ms total, %llu jump and landing events)\n",
                per_tick_us, total_s * 1e3, static_cast<unsigned long long>(events));
    return 0;
}
