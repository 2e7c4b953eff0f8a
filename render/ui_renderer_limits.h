#pragma once
#include <cstddef>
#include <cstdint>

#include "render/gpu/gpu_types.h"

namespace quarrion::render::ui_renderer_limits {
// View numbers: the world renderer's views lie between the clear and the UI.
inline constexpr gpu::ViewId clear_view = 0;
inline constexpr gpu::ViewId viewmodel_view = 6;
inline constexpr gpu::ViewId preview_view = 24;
inline constexpr gpu::ViewId window_layer_view = 25;
inline constexpr gpu::ViewId classic_view = 26;
inline constexpr gpu::ViewId window_overlay_view = 27;

inline constexpr std::uint32_t max_view_side = 65'535;  // view rectangles are 16-bit
inline constexpr std::uint32_t max_texture_side = 65'535;
inline constexpr std::size_t max_texture_rows = 0xFFFFFFFF;  // every index but 0xFFFFFFFF
inline constexpr std::size_t max_markup_vertices = 1'000'000;
inline constexpr std::size_t max_markup_indices = 3'000'000;
inline constexpr std::size_t max_preview_vertices = 1'000'000;
inline constexpr std::size_t max_preview_indices = 3'000'000;
inline constexpr std::uint16_t preview_width = 640;
inline constexpr std::uint16_t preview_height = 320;
}  // namespace quarrion::render::ui_renderer_limits
