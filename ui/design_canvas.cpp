#include "ui/design_canvas.h"

#include <algorithm>
#include <cmath>

namespace quarrion::ui {

std::optional<CanvasViewport> DesignCanvas::viewport(PixelExtent drawable) const {
    if (width_ <= 0 || height_ <= 0 || subpixels_ <= 0) return std::nullopt;
    const std::int32_t limit = 0x7FFFFFFF / subpixels_;
    if (width_ > limit || height_ > limit) return std::nullopt;
    if (static_cast<std::int32_t>(drawable.width) <= 0 || drawable.height == 0) return std::nullopt;
    const double dw = static_cast<double>(drawable.width);
    const double dh = static_cast<double>(drawable.height);
    const double scale = std::min(dh / height_, dw / width_);
    CanvasViewport v;
    v.x = static_cast<std::int32_t>(std::trunc((dw - width_ * scale) / 2.0));
    v.y = static_cast<std::int32_t>(std::trunc((dh - height_ * scale) / 2.0));
    v.width = static_cast<std::int32_t>(std::trunc(width_ * scale));
    v.height = static_cast<std::int32_t>(std::trunc(height_ * scale));
    v.scale = scale;
    return v;
}

}  // namespace quarrion::ui
