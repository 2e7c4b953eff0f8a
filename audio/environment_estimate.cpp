/*
 * Estimates reverb settings from rays cast into the voxel map and eases the current settings
 * towards them. The ceiling rays are tried first, and too few hits there return open space before
 * a wall ray is cast. Otherwise the count of near walls sets gain and enclosure, and their mean
 * distance sets the decay time.
 */
#include "audio/environment_estimate.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "world/map/voxel_ray.h"

namespace quarrion::audio {

namespace {

constexpr float ray_range = 512.0f;
constexpr float wall_range = 40.0f;

// The direction is scaled to unit length, so it must not be zero.
std::optional<float> probe(const world::VxlMap& map, SoundPosition listener,
                           std::array<float, 3> d) {
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    const std::array<float, 3> n = {d[0] / length, d[1] / length, d[2] / length};
    const std::optional<world::VoxelRayHit> hit =
        world::trace_first_solid(map, {listener.x, listener.y, listener.z}, n, ray_range);
    if (!hit) return std::nullopt;
    // Measured to the cell's corner, not its centre.
    const float dx = static_cast<float>(hit->cell[0]) - listener.x;
    const float dy = static_cast<float>(hit->cell[1]) - listener.y;
    const float dz = static_cast<float>(hit->cell[2]) - listener.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

}  // namespace

EnvironmentAudioState estimate_environment_audio(const world::VxlMap& map, SoundPosition listener) {
    const EnvironmentAudioState open{1.0f, 0.0f, 0.0f};
    int ceiling = 0;
    for (const auto& d : retail_reverb_ceiling_directions) {
        if (probe(map, listener, d)) ++ceiling;
    }
    if (ceiling <= 3) return open;
    int walls = 0;
    float sum = 0.0f;
    for (const auto& d : retail_reverb_wall_directions) {
        const std::optional<float> distance = probe(map, listener, d);
        if (distance && std::isfinite(*distance) && *distance < wall_range) {
            ++walls;
            sum += *distance;
        }
    }
    if (walls <= 5) return open;
    const float mean = sum / static_cast<float>(walls);
    const auto extra = static_cast<float>(walls - 5);
    // With 6 near walls at a mean of 10 cells this gives decay 1.0, gain about 0.033 and enclosure
    // about 0.33; 8 walls give 0.1 and 1. The decay stops growing at a mean of 22.
    return {std::min(0.1f * mean, 2.2f), extra * 0.1f / 3.0f, extra / 3.0f};
}

EnvironmentAudioState smooth_environment_audio(EnvironmentAudioState current,
                                               EnvironmentAudioState target) {
    // The gap shrinks by 3 percent a call: from 1 towards 2 the first step gives 1.03.
    const auto mix = [](float old_value, float goal) { return 0.97f * old_value + 0.03f * goal; };
    return {mix(current.decay_seconds, target.decay_seconds),
            mix(current.reverb_gain, target.reverb_gain), mix(current.enclosure, target.enclosure)};
}

}  // namespace quarrion::audio
