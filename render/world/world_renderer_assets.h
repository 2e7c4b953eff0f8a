#pragma once
// The textures the world renderer loads at initialize, by file name inside the
// texture tier's "png/<tier>/" folder, in the order it loads them. Fixture
// trees, tests and benchmarks write exactly these.
#include <array>
#include <string_view>

namespace quarrion::render {

inline constexpr std::array<std::string_view, 15> world_renderer_png_files = {
    "Tumbling_cube_anim.png",
    "Tumbling_Glowcube_anim_8x8.png",
    "SmokeTrail_anim_8x8.png",
    "PickUp_Twinkle_anim_4x4.png",
    "SnowkeTrail_anim_8x8.png",
    "tumbling_cube_lut.png",
    "particle_lut.png",
    "laser_sight_beam_small.png",
    "laser_sight_beam_blue.png",
    "laser_sight_beam_green.png",
    "laser_spot.png",
    "laser_spot_blue.png",
    "laser_spot_green.png",
    "alpha_block.png",
    "alpha_block_solid.png"};

}  // namespace quarrion::render
