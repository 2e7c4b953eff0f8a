#pragma once
// Sets vec4 and vec4-array uniforms for the draws of one world frame, skipping
// a set when the uniform already holds the same floats in this frame. Device
// uniforms keep their value until set again, so a skipped set still reaches
// every later draw. Lives for one submit; nothing carries to the next frame.
#include <array>
#include <cstdint>

#include "render/gpu/gpu_types.h"

namespace quarrion::gpu {
class Device;
}

namespace quarrion::render {

class UniformWriter {
public:
    static constexpr std::size_t max_entries = 48;
    static constexpr std::size_t max_floats = 32;
    static constexpr std::size_t max_handles = 512;

    UniformWriter(gpu::Device& device, bool enabled);

    void set(gpu::UniformHandle handle, const float* data, std::uint16_t elements,
             std::uint16_t floats_per_element = 4);
    void set(gpu::UniformHandle handle, const std::array<float, 4>& value) {
        set(handle, value.data(), 1);
    }
    // Sets that reached the device.
    std::uint32_t device_sets() const { return sets; }

private:
    struct Entry {
        std::array<float, max_floats> floats{};
        std::uint64_t count = 0;
    };
    gpu::Device& device;
    bool enabled;
    std::uint32_t used = 0;
    std::uint32_t sets = 0;
    std::array<Entry, max_entries> entries{};
    std::array<std::uint8_t, max_handles> entry_of{};  // 255: none
};

}  // namespace quarrion::render
