#pragma once
// A point light handed to the world renderer (muzzle flashes, explosions,
// flares). Made by the effects and weapon presentation code each tick.
#include <array>

namespace quarrion::world {

struct DynamicLight {
    std::array<float, 3> position{};  // map units, z downwards
    std::array<float, 3> color{};     // red, green, blue, nominally 0..1
    float radius = 0.0f;              // map units
    float intensity = 0.0f;
};

}  // namespace quarrion::world
