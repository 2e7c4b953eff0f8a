/*
 * Maps between a fixed design-pixel canvas and a window: outwards through a letterboxed viewport,
 * and back by inverting that viewport. viewport() is the shared step, computed afresh by
 * to_canvas() and transition_width(), so no result goes stale when the window is resized. Unusable
 * input gives an empty optional, zero or a fallback width instead of an error.
 */
#include "ui/design_canvas.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarrion::ui {

bool DesignCanvas::is_valid() const {
    if (width_ <= 0 || height_ <= 0 || subpixels_ <= 0) return false;
    // Dividing the maximum avoids the overflow a product could cause: with 10 subpixels, sides up
    // to 214748364 design pixels pass.
    const std::int32_t limit = std::numeric_limits<std::int32_t>::max() / subpixels_;
    return limit >= std::max(width_, height_);
}

std::int32_t DesignCanvas::width() const {
    return is_valid() ? width_ * subpixels_ : 0;
}

std::int32_t DesignCanvas::height() const {
    return is_valid() ? height_ * subpixels_ : 0;
}

std::optional<CanvasViewport> DesignCanvas::viewport(PixelExtent window) const {
    if (!is_valid() || window.width <= 0 || window.height <= 0) return std::nullopt;
    const double dw = window.width;
    const double dh = window.height;
    // The smaller ratio lets both sides fit. An 800 x 600 canvas in a 2000 x 1200 window gets
    // min(2.5, 2) = 2, so it covers 1600 x 1200 with x = 200.
    const double scale = std::min(dw / width_, dh / height_);
    CanvasViewport v;
    v.x = static_cast<std::int32_t>(std::trunc((dw - width_ * scale) / 2.0));
    v.y = static_cast<std::int32_t>(std::trunc((dh - height_ * scale) / 2.0));
    v.width = static_cast<std::int32_t>(std::trunc(width_ * scale));
    v.height = static_cast<std::int32_t>(std::trunc(height_ * scale));
    v.scale = scale;
    return v;
}

std::optional<Point> DesignCanvas::to_canvas(PixelExtent window, double px, double py) const {
    if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
    const auto v = viewport(window);
    if (!v) return std::nullopt;
    const double cx = (px - v->x) / v->scale;
    const double cy = (py - v->y) / v->scale;
    // Checked in design pixels before the casts, so the subpixel products stay within the 32-bit
    // range is_valid() guarantees.
    if (cx < 0.0 || cy < 0.0 || cx >= width_ || cy >= height_) return std::nullopt;
    return Point{static_cast<std::int32_t>(std::floor(cx * subpixels_)),
                 static_cast<std::int32_t>(std::floor(cy * subpixels_))};
}

std::optional<Point> DesignCanvas::to_canvas(PixelExtent window, Point position) const {
    return to_canvas(window, static_cast<double>(position.x), static_cast<double>(position.y));
}

std::optional<CanvasTextRasterization> resolve_canvas_text_rasterization(
    double size, const CanvasViewport& viewport, std::uint32_t max_pixel_size) {
    const double k = viewport.scale;
    if (!std::isfinite(size) || size <= 0.0 || !std::isfinite(k) || k <= 0.0 || max_pixel_size == 0)
        return std::nullopt;
    // Size 16 gives 24 at scale 1.5, with a draw_scale of 16 / 24, but stays 16 at scale 0.5.
    const double target = std::floor((k > 1.0 ? size * k : size) + 0.5);
    // Clamped while still a double, since casting an oversized value would be undefined; the floor
    // of 1 keeps the divisor below from being zero.
    const double pixel = std::min(std::max(1.0, target), static_cast<double>(max_pixel_size));
    const auto pixel_size = static_cast<std::uint32_t>(pixel);
    return CanvasTextRasterization{pixel_size, size / pixel_size};
}

double transition_width(const DesignCanvas& canvas, PixelExtent window) {
    const auto v = canvas.viewport(window);
    if (!v || !(v->scale > 0.0)) return 800.0;
    // The bars count too: the 2000-pixel window at scale 2 is 1000 design pixels wide, not 800.
    return window.width / v->scale;
}

}  // namespace quarrion::ui
