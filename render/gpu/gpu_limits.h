/*
 * Compile-time capacities for the device layer's resources and per-frame storage, with no state of
 * their own.
 */
#pragma once
#include <cstddef>
#include <cstdint>

namespace quarrion::gpu::gpu_limits {
inline constexpr std::size_t max_views = 32;
// Handles carry a 16-bit idx with 0xFFFF meaning invalid, so no handle count here can exceed
// 65,535.
inline constexpr std::size_t max_shaders = 512;
inline constexpr std::size_t max_programs = 512;
inline constexpr std::size_t max_vertex_buffers = 4096;
inline constexpr std::size_t max_index_buffers = 4096;
inline constexpr std::size_t max_textures = 4096;
inline constexpr std::size_t max_frame_buffers = 128;
inline constexpr std::size_t max_uniforms = 512;
inline constexpr std::size_t max_texture_stages = 8;
// One more than a 16-bit counter can hold.
inline constexpr std::size_t max_draws_per_frame = 65'536;
// Shared per frame by every user of the device, as the renderers assume.
inline constexpr std::uint32_t transient_vertex_bytes = 6 * 1024 * 1024;
// Room for 1,048,576 16-bit indices, or 524,288 when they are 32-bit.
inline constexpr std::uint32_t transient_index_bytes = 2 * 1024 * 1024;
inline constexpr std::uint16_t max_uniform_elements = 256;
}  // namespace quarrion::gpu::gpu_limits
