#pragma once
// The fixture's one palette and a small RGBA canvas to draw placeholder art
// on: flat fills, frames, discs, triangles and lines, then encoded as PNG or
// TGA. Coordinates are pixels, (0, 0) the top left; shapes are clipped to the
// canvas.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace quarrion::fixture_assets {

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 255;
};

// A muted palette of slate, sand and earth tones: every placeholder draws
// from it, so the screens read as one set.
namespace palette {
inline constexpr Rgba ink{24, 27, 32};
inline constexpr Rgba slate{48, 54, 62};
inline constexpr Rgba slate_light{70, 78, 88};
inline constexpr Rgba steel{112, 121, 130};
inline constexpr Rgba bone{226, 219, 201};
inline constexpr Rgba sand{198, 186, 158};
inline constexpr Rgba sand_light{224, 214, 188};
inline constexpr Rgba sand_dark{150, 139, 114};
inline constexpr Rgba ochre{196, 160, 86};
inline constexpr Rgba moss{104, 134, 86};
inline constexpr Rgba brick{164, 88, 72};
inline constexpr Rgba sky{112, 146, 176};
inline constexpr Rgba earth{112, 92, 68};
inline constexpr Rgba clear{0, 0, 0, 0};
inline constexpr Rgba white{255, 255, 255};
}  // namespace palette

// `t` of the way from a to b, per channel, alpha included.
Rgba mix(Rgba a, Rgba b, double t);
// The colour scaled by `factor` (alpha kept), each channel clamped to 255.
Rgba shade(Rgba c, double factor);

class Canvas {
public:
    Canvas(std::uint32_t width, std::uint32_t height, Rgba fill = palette::clear);

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& rgba() const { return pixels; }
    Rgba at(std::uint32_t x, std::uint32_t y) const;

    // Blends `c` over the pixel by its alpha.
    void blend(int x, int y, Rgba c);
    void fill_rect(int x, int y, int w, int h, Rgba c);
    // Makes the rectangle fully transparent.
    void erase_rect(int x, int y, int w, int h);
    // A frame `thickness` pixels wide inside the rectangle.
    void frame_rect(int x, int y, int w, int h, int thickness, Rgba c);
    // Top rows lit and bottom rows shaded: the bevel of a raised face.
    void bevel(int x, int y, int w, int h, int thickness, Rgba light, Rgba dark);
    void fill_disc(double cx, double cy, double radius, Rgba c);
    void fill_ring(double cx, double cy, double outer, double inner, Rgba c);
    void fill_triangle(std::array<double, 2> a, std::array<double, 2> b, std::array<double, 2> c,
                       Rgba colour);
    void line(double x0, double y0, double x1, double y1, double width, Rgba c);
    // A vertical gradient over the whole canvas, top colour to bottom colour.
    void vertical_gradient(Rgba top, Rgba bottom);

    // Empty on an encoder failure.
    std::vector<std::uint8_t> png() const;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    std::vector<std::uint8_t> pixels;
};

// An uncompressed 24-bit TGA of the canvas (alpha dropped), rows stored top
// first.
std::string tga_rgb(const Canvas& canvas);

}  // namespace quarrion::fixture_assets
