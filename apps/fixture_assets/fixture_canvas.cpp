#include "apps/fixture_assets/fixture_canvas.h"

#include <algorithm>
#include <cmath>

#include "render/gpu/image_decode.h"

namespace quarrion::fixture_assets {

namespace {

std::uint8_t channel_between(std::uint8_t a, std::uint8_t b, double t) {
    const double v = a + (static_cast<double>(b) - a) * std::clamp(t, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

double edge(std::array<double, 2> a, std::array<double, 2> b, double x, double y) {
    return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
}

}  // namespace

Rgba mix(Rgba a, Rgba b, double t) {
    return {channel_between(a.r, b.r, t), channel_between(a.g, b.g, t),
            channel_between(a.b, b.b, t), channel_between(a.a, b.a, t)};
}

Rgba shade(Rgba c, double factor) {
    const auto scaled = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v * factor, 0.0, 255.0)));
    };
    return {scaled(c.r), scaled(c.g), scaled(c.b), c.a};
}

Canvas::Canvas(std::uint32_t width, std::uint32_t height, Rgba fill)
    : width_(width), height_(height), pixels(std::size_t{width} * height * 4) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
        pixels[i + 3] = fill.a;
    }
}

Rgba Canvas::at(std::uint32_t x, std::uint32_t y) const {
    if (x >= width_ || y >= height_) return palette::clear;
    const std::uint8_t* p = &pixels[(std::size_t{y} * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

void Canvas::blend(int x, int y, Rgba c) {
    if (x < 0 || y < 0 || x >= static_cast<int>(width_) || y >= static_cast<int>(height_)) return;
    std::uint8_t* p = &pixels[(std::size_t(y) * width_ + std::size_t(x)) * 4];
    if (c.a == 255) {
        p[0] = c.r;
        p[1] = c.g;
        p[2] = c.b;
        p[3] = 255;
        return;
    }
    const double a = c.a / 255.0;
    const double below = p[3] / 255.0;
    const double out = a + below * (1.0 - a);
    if (out <= 0.0) return;
    const auto over = [&](std::uint8_t top, std::uint8_t under) {
        const double v = (top * a + under * below * (1.0 - a)) / out;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    p[0] = over(c.r, p[0]);
    p[1] = over(c.g, p[1]);
    p[2] = over(c.b, p[2]);
    p[3] = static_cast<std::uint8_t>(std::lround(out * 255.0));
}

void Canvas::fill_rect(int x, int y, int w, int h, Rgba c) {
    for (int row = std::max(y, 0); row < std::min(y + h, static_cast<int>(height_)); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, static_cast<int>(width_)); ++col)
            blend(col, row, c);
}

void Canvas::erase_rect(int x, int y, int w, int h) {
    for (int row = std::max(y, 0); row < std::min(y + h, static_cast<int>(height_)); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, static_cast<int>(width_)); ++col)
            std::fill_n(&pixels[(std::size_t(row) * width_ + std::size_t(col)) * 4], 4,
                        std::uint8_t{0});
}

void Canvas::frame_rect(int x, int y, int w, int h, int thickness, Rgba c) {
    const int t = std::min({thickness, w / 2, h / 2});
    if (t <= 0) return;
    fill_rect(x, y, w, t, c);
    fill_rect(x, y + h - t, w, t, c);
    fill_rect(x, y + t, t, h - 2 * t, c);
    fill_rect(x + w - t, y + t, t, h - 2 * t, c);
}

void Canvas::bevel(int x, int y, int w, int h, int thickness, Rgba light, Rgba dark) {
    const int t = std::min({thickness, w / 2, h / 2});
    if (t <= 0) return;
    fill_rect(x, y, w, t, light);
    fill_rect(x, y + h - t, w, t, dark);
}

void Canvas::fill_disc(double cx, double cy, double radius, Rgba c) {
    fill_ring(cx, cy, radius, -1.0, c);
}

void Canvas::fill_ring(double cx, double cy, double outer, double inner, Rgba c) {
    const int x0 = static_cast<int>(std::floor(cx - outer));
    const int x1 = static_cast<int>(std::ceil(cx + outer));
    const int y0 = static_cast<int>(std::floor(cy - outer));
    const int y1 = static_cast<int>(std::ceil(cy + outer));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
            // One pixel of soft edge on both sides of the ring.
            const double coverage =
                std::clamp(outer - d + 0.5, 0.0, 1.0) * std::clamp(d - inner + 0.5, 0.0, 1.0);
            if (coverage <= 0.0) continue;
            Rgba soft = c;
            soft.a = static_cast<std::uint8_t>(std::lround(c.a * coverage));
            blend(x, y, soft);
        }
    }
}

void Canvas::fill_triangle(std::array<double, 2> a, std::array<double, 2> b,
                           std::array<double, 2> c, Rgba colour) {
    const double area = edge(a, b, c[0], c[1]);
    if (area == 0.0) return;
    const int x0 = static_cast<int>(std::floor(std::min({a[0], b[0], c[0]})));
    const int x1 = static_cast<int>(std::ceil(std::max({a[0], b[0], c[0]})));
    const int y0 = static_cast<int>(std::floor(std::min({a[1], b[1], c[1]})));
    const int y1 = static_cast<int>(std::ceil(std::max({a[1], b[1], c[1]})));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double w0 = edge(b, c, px, py) / area;
            const double w1 = edge(c, a, px, py) / area;
            const double w2 = edge(a, b, px, py) / area;
            if (w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) blend(x, y, colour);
        }
    }
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2.0)));
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        fill_disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2.0, c);
    }
}

void Canvas::vertical_gradient(Rgba top, Rgba bottom) {
    for (std::uint32_t y = 0; y < height_; ++y) {
        const Rgba c = mix(top, bottom, height_ > 1 ? double(y) / (height_ - 1) : 0.0);
        for (std::uint32_t x = 0; x < width_; ++x) {
            std::uint8_t* p = &pixels[(std::size_t{y} * width_ + x) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    }
}

std::vector<std::uint8_t> Canvas::png() const {
    return gpu::encode_png_rgba8(pixels, width_, height_);
}

std::string tga_rgb(const Canvas& canvas) {
    std::string out(18, '\0');
    out[2] = 2;  // uncompressed true colour
    out[12] = static_cast<char>(canvas.width() & 0xFF);
    out[13] = static_cast<char>(canvas.width() >> 8);
    out[14] = static_cast<char>(canvas.height() & 0xFF);
    out[15] = static_cast<char>(canvas.height() >> 8);
    out[16] = 24;
    out[17] = 0x20;  // the first row stored is the top one
    out.reserve(out.size() + std::size_t{canvas.width()} * canvas.height() * 3);
    for (std::uint32_t y = 0; y < canvas.height(); ++y) {
        for (std::uint32_t x = 0; x < canvas.width(); ++x) {
            const Rgba c = canvas.at(x, y);
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
        }
    }
    return out;
}

}  // namespace quarrion::fixture_assets
