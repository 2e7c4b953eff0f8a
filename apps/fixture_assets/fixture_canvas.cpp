/*
 * Draws placeholder images on an in-memory RGBA canvas and encodes them as PNG or TGA bytes.
 * Pixels lie row by row from the top, four bytes each, with colour not premultiplied by alpha.
 * Discs, rings, triangles and lines end in blend, which clips and composites one pixel; rectangles
 * clip themselves first and call blend only for translucent colours. The encoders only read the
 * canvas, so drawing may go on after them.
 */
#include "apps/fixture_assets/fixture_canvas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <zlib.h>

namespace quarrion::fixture_assets {

namespace {

// A t outside 0..1 gives the nearer end colour. The difference is taken in double so it may be
// negative: 200 to 100 at 0.25 gives 175.
std::uint8_t channel_between(std::uint8_t a, std::uint8_t b, double t) {
    const double v = a + (static_cast<double>(b) - a) * std::clamp(t, 0.0, 1.0);
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
}

// Twice the signed area of the triangle a, b, (x, y): zero on the line through a and b, with
// opposite signs on its two sides.
double edge(std::array<double, 2> a, std::array<double, 2> b, double x, double y) {
    return (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
}

// --- PNG ----------------------------------------------------------------------
//
// Placeholder art is flat fills and frames, so each row is filtered by the
// pixel to its left or the row above, whichever leaves more zeros, and zlib
// packs the rows at its fastest level. zlib is not instrumented in the
// sanitised build, so the test programs that write the tree once a process
// do not pay for the compression.

// Every row behind its filter byte: 1 (the pixel to the left) or 2 (the row
// above), whichever leaves more zero bytes.
std::vector<std::uint8_t> filtered_rows(const std::vector<std::uint8_t>& pixels,
                                        std::uint32_t width, std::uint32_t height) {
    const std::size_t stride = std::size_t{width} * 4;
    std::vector<std::uint8_t> out;
    out.reserve((stride + 1) * height);
    std::vector<std::uint8_t> left(stride), above(stride);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = &pixels[y * stride];
        // The row above is indexed from its own start: a pointer stepped back
        // from this row by an unsigned offset would wrap.
        const std::uint8_t* previous = y > 0 ? &pixels[(y - 1) * stride] : nullptr;
        std::size_t left_zeros = 0, above_zeros = 0;
        for (std::size_t x = 0; x < stride; ++x) {
            // Differences wrap modulo 256, as PNG filters expect: 5 after 250 is stored as 11.
            // Stepping back four bytes compares the same channel, and the first pixel takes 0 as
            // its neighbour.
            left[x] = static_cast<std::uint8_t>(row[x] - (x >= 4 ? row[x - 4] : 0));
            above[x] = static_cast<std::uint8_t>(row[x] - (previous ? previous[x] : 0));
            left_zeros += left[x] == 0;
            above_zeros += above[x] == 0;
        }
        // A tie goes to the row above. In the first row that filter stores the bytes unchanged,
        // since the missing row counts as zeros.
        const bool by_left = left_zeros > above_zeros;
        out.push_back(by_left ? 1 : 2);
        const std::vector<std::uint8_t>& chosen = by_left ? left : above;
        out.insert(out.end(), chosen.begin(), chosen.end());
    }
    return out;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    // PNG integers are stored high byte first: 800 becomes 0, 0, 3, 32.
    for (const int shift : {24, 16, 8, 0})
        out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFFu));
}

void put_chunk(std::vector<std::uint8_t>& png, std::string_view type,
               const std::vector<std::uint8_t>& data) {
    put_u32(png, static_cast<std::uint32_t>(data.size()));
    // Taken after the length is written, because the CRC covers the type and the data but not the
    // length.
    const std::size_t start = png.size();
    png.insert(png.end(), type.begin(), type.end());
    png.insert(png.end(), data.begin(), data.end());
    put_u32(png, static_cast<std::uint32_t>(
                     ::crc32(0, png.data() + start, static_cast<uInt>(png.size() - start))));
}

}  // namespace

Rgba mix(Rgba a, Rgba b, double t) {
    return {channel_between(a.r, b.r, t), channel_between(a.g, b.g, t),
            channel_between(a.b, b.b, t), channel_between(a.a, b.a, t)};
}

// Alpha is kept. A factor above 1 brightens until a channel stops at 255, so 200 at 1.5 gives 255.
Rgba shade(Rgba c, double factor) {
    const auto scaled = [&](std::uint8_t v) {
        return static_cast<std::uint8_t>(std::lround(std::clamp(v * factor, 0.0, 255.0)));
    };
    return {scaled(c.r), scaled(c.g), scaled(c.b), c.a};
}

// The fill is stored as it is, not blended, so a translucent fill keeps its alpha. Widening width
// to size_t first keeps the byte count from being computed in 32 bits.
Canvas::Canvas(std::uint32_t width, std::uint32_t height, Rgba fill)
    : width_(width), height_(height), pixels(std::size_t{width} * height * 4) {
    for (std::size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = fill.r;
        pixels[i + 1] = fill.g;
        pixels[i + 2] = fill.b;
        pixels[i + 3] = fill.a;
    }
}

// Reading outside the canvas yields the clear colour instead of touching memory past the pixels.
Rgba Canvas::at(std::uint32_t x, std::uint32_t y) const {
    if (x >= width_ || y >= height_) return palette::clear;
    const std::uint8_t* p = &pixels[(std::size_t{y} * width_ + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

// Composites c over the stored pixel with straight alpha; positions off the canvas are ignored, so
// shapes may hang over the edges.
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
    // Both alphas are zero here; the division by out below would have no meaning, so the pixel
    // stays as it was.
    if (out <= 0.0) return;
    const auto over = [&](std::uint8_t top, std::uint8_t under) {
        // Each colour is weighted by its share of the resulting alpha. Over an empty pixel the top
        // colour survives unchanged; red 255 at alpha 128 over opaque black gives red 128.
        const double v = (top * a + under * below * (1.0 - a)) / out;
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    };
    p[0] = over(c.r, p[0]);
    p[1] = over(c.g, p[1]);
    p[2] = over(c.b, p[2]);
    p[3] = static_cast<std::uint8_t>(std::lround(out * 255.0));
}

void Canvas::fill_rect(int x, int y, int w, int h, Rgba c) {
    // Clipping comes first, so the loops below need no bounds checks: x = -3 with w = 10 fills
    // columns 0 to 6. Empty or negative sizes leave at the check that follows.
    const int left = std::max(x, 0);
    const int right = std::min(x + w, static_cast<int>(width_));
    const int top = std::max(y, 0);
    const int bottom = std::min(y + h, static_cast<int>(height_));
    if (left >= right || top >= bottom) return;
    const std::size_t span = std::size_t(right - left) * 4;
    const auto row_start = [&](int row) {
        return &pixels[(std::size_t(row) * width_ + std::size_t(left)) * 4];
    };
    if (c.a == 255) {
        // Opaque: the first row is written by doubling copies of its first
        // pixel, the others are copies of it (a pixel at a time is slow in
        // the sanitised build, which writes the tree once a test program).
        std::uint8_t* first = row_start(top);
        first[0] = c.r;
        first[1] = c.g;
        first[2] = c.b;
        first[3] = 255;
        // Source and target never overlap, as at most the bytes already done are copied. A span of
        // 20 bytes grows by 4, 8 and then 4.
        for (std::size_t done = 4; done < span; done *= 2)
            std::memcpy(first + done, first, std::min(done, span - done));
        for (int row = top + 1; row < bottom; ++row)
            std::memcpy(row_start(row), first, span);
        return;
    }
    // Translucent over flat placeholder art: a pixel equal to the one blended
    // before it blends to the same value.
    std::array<std::uint8_t, 4> under{};
    std::array<std::uint8_t, 4> blended{};
    // Until one pixel has been blended, the zeroed buffers are no result; without this flag a
    // transparent pixel would match them and stay unpainted.
    bool known = false;
    for (int row = top; row < bottom; ++row) {
        std::uint8_t* p = row_start(row);
        for (int col = left; col < right; ++col, p += 4) {
            if (known && std::memcmp(p, under.data(), 4) == 0) {
                std::memcpy(p, blended.data(), 4);
                continue;
            }
            // Saved before blend overwrites the pixel in place, since the next comparison needs
            // the old value.
            std::memcpy(under.data(), p, 4);
            blend(col, row, c);
            std::memcpy(blended.data(), p, 4);
            known = true;
        }
    }
}

// Writes transparent zeros directly, because blending a clear colour would leave the pixels as
// they are.
void Canvas::erase_rect(int x, int y, int w, int h) {
    for (int row = std::max(y, 0); row < std::min(y + h, static_cast<int>(height_)); ++row)
        for (int col = std::max(x, 0); col < std::min(x + w, static_cast<int>(width_)); ++col)
            std::fill_n(&pixels[(std::size_t(row) * width_ + std::size_t(col)) * 4], 4,
                        std::uint8_t{0});
}

void Canvas::frame_rect(int x, int y, int w, int h, int thickness, Rgba c) {
    // Half the shorter side is the limit, so opposite bars cannot overlap: a 10 by 6 frame of
    // thickness 4 uses 3 and is filled completely.
    const int t = std::min({thickness, w / 2, h / 2});
    if (t <= 0) return;
    fill_rect(x, y, w, t, c);
    fill_rect(x, y + h - t, w, t, c);
    // The side bars leave out the corners, which the top and bottom bars already cover; a
    // translucent colour would otherwise be blended there twice.
    fill_rect(x, y + t, t, h - 2 * t, c);
    fill_rect(x + w - t, y + t, t, h - 2 * t, c);
}

// Only the top and bottom edges are drawn, light above and dark below; the thickness limit keeps
// the two strips apart.
void Canvas::bevel(int x, int y, int w, int h, int thickness, Rgba light, Rgba dark) {
    const int t = std::min({thickness, w / 2, h / 2});
    if (t <= 0) return;
    fill_rect(x, y, w, t, light);
    fill_rect(x, y + h - t, w, t, dark);
}

void Canvas::fill_disc(double cx, double cy, double radius, Rgba c) {
    // An inner radius of -1 keeps the ring's inner factor at 1 for every distance, so no hole
    // appears. With 0, a pixel centred on the middle would get half coverage.
    fill_ring(cx, cy, radius, -1.0, c);
}

void Canvas::fill_ring(double cx, double cy, double outer, double inner, Rgba c) {
    // Pixels beyond this box have centres at least half a pixel outside the outer radius, where
    // coverage is already zero.
    const int x0 = static_cast<int>(std::floor(cx - outer));
    const int x1 = static_cast<int>(std::ceil(cx + outer));
    const int y0 = static_cast<int>(std::floor(cy - outer));
    const int y1 = static_cast<int>(std::ceil(cy + outer));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            // Distance is measured from the pixel's centre. With outer 5 and no hole, coverage is
            // full up to 4.5, half at 5 and zero from 5.5.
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
    // The signed area divides the three weights below, so inside points get non-negative weights
    // whichever way the corners wind. Corners on one line have no area and draw nothing.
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
            // Centres exactly on an edge count as inside, and the edges are hard, without partial
            // coverage.
            if (w0 >= 0.0 && w1 >= 0.0 && w2 >= 0.0) blend(x, y, colour);
        }
    }
}

void Canvas::line(double x0, double y0, double x1, double y1, double width, Rgba c) {
    const double length = std::hypot(x1 - x0, y1 - y0);
    // Discs sit at most half a pixel apart, so a length of 10 takes 20 steps. The minimum of 1
    // keeps a zero-length line from dividing by zero and still draws a dot.
    const int steps = std::max(1, static_cast<int>(std::ceil(length * 2.0)));
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        fill_disc(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2.0, c);
    }
}

// Overwrites every pixel, alpha included, so it belongs before any other drawing.
void Canvas::vertical_gradient(Rgba top, Rgba bottom) {
    for (std::uint32_t y = 0; y < height_; ++y) {
        // Dividing by height minus one makes the last row exactly bottom: three rows use 0, 0.5
        // and 1. A single row takes top.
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

// Returns an empty vector when the size is refused or zlib fails, so callers can test for
// emptiness.
std::vector<std::uint8_t> Canvas::png() const {
    if (width_ == 0 || height_ == 0 || width_ > INT_MAX / 4 || height_ > INT_MAX) return {};
    const std::vector<std::uint8_t> rows = filtered_rows(pixels, width_, height_);
    // The worst-case size goes in as the buffer's capacity; compress2 replaces it with the bytes
    // written, to which the stream is then cut.
    uLongf packed = ::compressBound(static_cast<uLong>(rows.size()));
    std::vector<std::uint8_t> stream(packed);
    if (::compress2(stream.data(), &packed, rows.data(), static_cast<uLong>(rows.size()),
                    Z_BEST_SPEED) != Z_OK)
        return {};
    stream.resize(packed);

    std::vector<std::uint8_t> header;
    put_u32(header, width_);
    put_u32(header, height_);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // The header chunk must come first and the empty IEND last; the image data stands between
    // them.
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", stream);
    put_chunk(png, "IEND", {});
    return png;
}

// Alpha is dropped, not blended in, so transparent pixels keep their stored colour. Header bytes
// left at zero mean no image id and no colour map.
std::string tga_rgb(const Canvas& canvas) {
    std::string out(18, '\0');
    out[2] = 2;  // uncompressed true colour
    // Sizes are stored low byte first, unlike in PNG: 800 becomes 32, 3.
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
            // Uncompressed TGA stores each pixel as blue, green, red.
            out.push_back(static_cast<char>(c.b));
            out.push_back(static_cast<char>(c.g));
            out.push_back(static_cast<char>(c.r));
        }
    }
    return out;
}

}  // namespace quarrion::fixture_assets
