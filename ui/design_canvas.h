#pragma once
#include <cstdint>
#include <optional>

namespace quarrion::ui {

// A drawable size in pixels.
struct PixelExtent {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where the canvas lands in a drawable: the pixel offset of its top-left
// corner, the covered pixel size and the uniform scale (pixels per unit).
struct CanvasViewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 0.0;
};

// The fixed design canvas of the classic UI, letterboxed into the drawable
// with a uniform scale and centred margins.
class DesignCanvas {
public:
    DesignCanvas(std::int32_t width, std::int32_t height, std::int32_t subpixels_per_pixel)
        : width_(width), height_(height), subpixels_(subpixels_per_pixel) {}

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::int32_t subpixels_per_pixel() const { return subpixels_; }

    // Empty when a canvas value is not positive, a side exceeds 0x7FFFFFFF
    // divided by the subpixels per pixel, or the drawable has no area.
    std::optional<CanvasViewport> viewport(PixelExtent drawable) const;

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t subpixels_;
};

}  // namespace quarrion::ui
