#pragma once
#include <cstdint>
#include <optional>

#include "ui/draw_list.h"

namespace quarrion::ui {

// Where the canvas lands in a drawable: the pixel offset of its top-left
// corner, the covered pixel size and the uniform scale (pixels per design pixel).
struct CanvasViewport {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double scale = 0.0;
};

// The pixel size canvas text is rasterised at, and the design pixels one
// rasterised pixel covers.
struct CanvasTextRasterization {
    std::uint32_t pixel_size = 0;
    double draw_scale = 0.0;
};

// A fixed design canvas in design pixels, each split into subpixels so that
// menu models lay out on an integer grid. It is letterboxed into a window
// with a uniform scale and centred margins. The constructor stores its values
// unchanged; every operation checks validity itself.
class DesignCanvas {
public:
    DesignCanvas(std::int32_t width, std::int32_t height, std::int32_t subpixels_per_pixel)
        : width_(width), height_(height), subpixels_(subpixels_per_pixel) {}

    // All values positive and every subpixel coordinate fits 32 bits.
    bool is_valid() const;
    // In subpixels; 0 for an invalid canvas.
    std::int32_t width() const;
    std::int32_t height() const;
    std::int32_t subpixels_per_pixel() const { return subpixels_; }

    std::optional<CanvasViewport> viewport(PixelExtent window) const;

    // The canvas subpixel under a window position; nothing in the letterbox
    // bars, on the right and bottom edges, or for a non-finite position.
    std::optional<Point> to_canvas(PixelExtent window, double px, double py) const;
    std::optional<Point> to_canvas(PixelExtent window, Point position) const;

private:
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t subpixels_;
};

// The raster size of canvas text of size design pixels: never below its design
// size, at most max_pixel_size; nothing for unusable input.
std::optional<CanvasTextRasterization> resolve_canvas_text_rasterization(
    double size, const CanvasViewport& viewport, std::uint32_t max_pixel_size);

// The window's width in design pixels, for sliding whole screens; 800 when the
// canvas gives no viewport.
double transition_width(const DesignCanvas& canvas, PixelExtent window);

}  // namespace quarrion::ui
