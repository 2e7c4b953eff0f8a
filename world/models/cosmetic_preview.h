#pragma once
// Software previews of cosmetic models for the inventory and shop screens: a
// small rasteriser into RGBA8 bytes, independent of the graphics device so the
// previews can be made on worker threads.
//
// Projection: orthographic. The mesh turns by `yaw` about its vertical axis
// (z, growing downwards, maps to image rows), is seen along +y (the nearest
// faces have the smallest y after the turn), then tilts by `tilt` about the
// image's horizontal axis. Each triangle is filled flat with its vertex colour
// times its face shade (texcoord0[0], 1 when zero), depth-tested per pixel
// centre; then every empty pixel within the outline width (Euclidean, rounded
// to whole pixels) of a filled one is painted the outline colour.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "world/models/kv6_model.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

struct CosmeticPreviewStyle {
    std::uint32_t width = 540;
    std::uint32_t height = 264;
    double margin = 12.0;    // pixels kept free on each side
    double fit_width = 0.0;  // width used for fitting; 0 or >= width: the whole width
    double tilt = 0.0;       // radians, after the yaw
    double outline = 2.0;    // pixels, limited to 0..6
};

namespace cosmetic_preview_colors {
inline constexpr std::array<std::uint8_t, 4> outline{16, 16, 20, 255};
inline constexpr VxlColor blue_team{72, 111, 181, 255};
inline constexpr VxlColor green_team{79, 132, 61, 255};
}  // namespace cosmetic_preview_colors

// Rows top to bottom, 4 bytes a pixel; empty when width or height is outside
// 1..1024; fully transparent for a mesh without vertices. `zoom` is limited to
// 0.6..1.5 and scales the fitted size about the image centre.
std::vector<std::uint8_t> cosmetic_preview(const ChunkMesh& mesh, double yaw, double zoom,
                                           const CosmeticPreviewStyle& style);

// The palette (when given), then the blue or green team colour on the
// team-coloured voxels; meshed with default settings and rendered with the
// default style (540 x 264).
std::vector<std::uint8_t> cosmetic_preview(Kv6Model model,
                                           std::optional<std::array<std::uint8_t, 3>> palette,
                                           bool blue_team, double yaw, double zoom);

}  // namespace quarrion::world
