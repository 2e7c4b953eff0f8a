/*
 * Forwards uniform sets to the device unless the handle's cached floats are bytewise equal to the
 * new ones. A handle takes a cache entry at its first cacheable set; once all 48 are taken,
 * further handles go straight to the device.
 */
#include "render/world/uniform_writer.h"

#include <cstring>

#include "render/gpu/device.h"

namespace quarrion::render {

UniformWriter::UniformWriter(gpu::Device& device, bool enabled) : device(device), enabled(enabled) {
    // 255 marks a handle without an entry; real slots stop at 47, so the two cannot clash.
    entry_of.fill(255);
}

void UniformWriter::set(gpu::UniformHandle handle, const float* data, std::uint16_t elements,
                        std::uint16_t floats_per_element) {
    const std::size_t count = std::size_t{elements} * floats_per_element;
    if (!gpu::is_valid(handle)) return;
    if (!enabled || handle.idx >= max_handles || count > max_floats) {
        device.set_uniform(handle, data, elements);
        ++sets;
        return;
    }
    std::uint8_t& slot = entry_of[handle.idx];
    if (slot != 255) {
        Entry& entry = entries[slot];
        if (entry.count == count &&
            std::memcmp(entry.floats.data(), data, count * sizeof(float)) == 0)
            return;
    } else if (used == max_entries) {
        device.set_uniform(handle, data, elements);
        ++sets;
        return;
    } else {
        slot = static_cast<std::uint8_t>(used++);
    }
    Entry& entry = entries[slot];
    entry.count = count;
    std::memcpy(entry.floats.data(), data, count * sizeof(float));
    device.set_uniform(handle, data, elements);
    ++sets;
}

}  // namespace quarrion::render
