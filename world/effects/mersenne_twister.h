#pragma once
#include <array>
#include <cstdint>
#include <span>

namespace quarrion::world {

// The 32-bit Mersenne Twister MT19937 with its reference seeding by array
// (init_by_array) and the reference 53-bit real (genrand_res53). The retail
// damage patterns and the replayed hitscan pellets depend on exactly this
// sequence; std::mt19937 seeds differently. A plain value on the stack
// (2.5 KiB), one per pattern or shot.
class Mt19937Reference {
public:
    explicit Mt19937Reference(std::span<const std::uint32_t> key);

    std::uint32_t next_u32();
    // A uniform double in [0, 1) from two consecutive outputs.
    double next_res53();

private:
    void init_genrand(std::uint32_t seed);
    void twist();

    std::array<std::uint32_t, 624> state{};
    std::uint32_t index = 625;
};

}  // namespace quarrion::world
