/*
 * Draws a mesh into an RGBA image on the CPU. Each vertex is turned while the projected extents
 * are gathered, the points are then scaled and centred in the image, the triangles are filled
 * through a depth buffer, and an outline is painted around the covered pixels. Alpha carries the
 * coverage to the outline step: it is 0 in the cleared image and 255 wherever a triangle was
 * drawn. The overload taking a model colours and meshes it, then hands over to the one taking a
 * mesh.
 */
#include "world/models/cosmetic_preview.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/map/chunk_mesher.h"

namespace quarrion::world {

namespace {

constexpr std::uint32_t max_edge = 1024;
constexpr double min_zoom = 0.6;
constexpr double max_zoom = 1.5;
constexpr double max_outline = 6.0;

// x and y hold turned model units after the first loop and pixels after the fit; depth stays in
// model units, as it is only compared with other depths.
struct Projected {
    double x = 0.0, y = 0.0, depth = 0.0;
};

double finite_or(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

std::uint8_t shaded(std::uint8_t channel, float shade) {
    const float v = static_cast<float>(channel) * shade;
    // The negated comparison also catches NaN, which must not reach the integer conversion. A
    // channel of 200 at shade 1.5 gives 300 and is stored as 255.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

}  // namespace

std::vector<std::uint8_t> cosmetic_preview(const ChunkMesh& mesh, double yaw, double zoom,
                                           const CosmeticPreviewStyle& style) {
    const std::uint32_t width = style.width, height = style.height;
    if (width < 1 || width > max_edge || height < 1 || height > max_edge) return {};
    std::vector<std::uint8_t> image(std::size_t{width} * height * 4, 0);
    if (mesh.vertices.empty()) return image;

    yaw = finite_or(yaw, 0.0);
    const double tilt = finite_or(style.tilt, 0.0);
    // The finite check has to come first, because std::clamp would let NaN through into every
    // coordinate.
    zoom = std::clamp(finite_or(zoom, 1.0), min_zoom, max_zoom);
    const double cy = std::cos(yaw), sy = std::sin(yaw), ct = std::cos(tilt), st = std::sin(tilt);

    std::vector<Projected> points(mesh.vertices.size());
    double lo_x = std::numeric_limits<double>::max(), lo_y = lo_x;
    double hi_x = std::numeric_limits<double>::lowest(), hi_y = hi_x;
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& p = mesh.vertices[i].position;
        const double x = p[0] * cy - p[1] * sy;
        const double depth0 = p[0] * sy + p[1] * cy;
        const double y = p[2] * ct - depth0 * st;
        const double depth = p[2] * st + depth0 * ct;
        points[i] = {x, y, depth};
        lo_x = std::min(lo_x, x);
        hi_x = std::max(hi_x, x);
        lo_y = std::min(lo_y, y);
        hi_y = std::max(hi_y, y);
    }
    const double margin = std::max(0.0, finite_or(style.margin, 0.0));
    // A fit width that is zero, negative, NaN or not below the image width fails this test, and
    // the whole width is used. A narrower one limits only the scale; the mesh is still centred in
    // the full image.
    const double fit_width = style.fit_width > 0.0 && style.fit_width < width
                                 ? style.fit_width
                                 : static_cast<double>(width);
    // With the default style the room is 516 by 240 pixels, so a mesh spanning 10 by 12 units gets
    // min(51.6, 20) = 20 pixels a unit at zoom 1. Room and extents both have a floor, which keeps
    // the scale positive for a large margin and avoids a division by zero for a flat mesh.
    const double room_x = std::max(1.0, fit_width - 2.0 * margin);
    const double room_y = std::max(1.0, height - 2.0 * margin);
    const double extent_x = std::max(hi_x - lo_x, 1e-9), extent_y = std::max(hi_y - lo_y, 1e-9);
    const double scale = std::min(room_x / extent_x, room_y / extent_y) * zoom;
    const double mid_x = (lo_x + hi_x) * 0.5, mid_y = (lo_y + hi_y) * 0.5;
    for (Projected& p : points) {
        p.x = (p.x - mid_x) * scale + width * 0.5;
        p.y = (p.y - mid_y) * scale + height * 0.5;
    }

    std::vector<double> depth(std::size_t{width} * height, std::numeric_limits<double>::max());
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const std::uint32_t ia = mesh.indices[t], ib = mesh.indices[t + 1],
                            ic = mesh.indices[t + 2];
        if (ia >= points.size() || ib >= points.size() || ic >= points.size()) continue;
        const Projected a = points[ia], b = points[ib], c = points[ic];
        // Twice the signed area. The sign depends on the winding, and dividing the edge values by
        // it makes the weights positive inside either way, so triangles facing away are drawn too
        // and left to the depth test.
        const double area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::fabs(area) < 1e-12) continue;
        const ChunkVertex& source = mesh.vertices[ia];
        const float shade = source.texcoord0[0] > 0.0f ? source.texcoord0[0] : 1.0f;
        const std::array<std::uint8_t, 4> color = {shaded(source.color0[0], shade),
                                                   shaded(source.color0[1], shade),
                                                   shaded(source.color0[2], shade), 255};
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(static_cast<int>(width) - 1,
                                static_cast<int>(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(static_cast<int>(height) - 1,
                                static_cast<int>(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                const double qx = px + 0.5, qy = py + 0.5;
                double w0 = ((b.x - qx) * (c.y - qy) - (b.y - qy) * (c.x - qx)) / area;
                double w1 = ((c.x - qx) * (a.y - qy) - (c.y - qy) * (a.x - qx)) / area;
                double w2 = 1.0 - w0 - w1;
                // Zero weights count as inside, so a pixel centre lying on an edge shared by two
                // triangles is accepted by both rather than lost between them.
                if (w0 < 0.0 || w1 < 0.0 || w2 < 0.0) continue;
                const double d = w0 * a.depth + w1 * b.depth + w2 * c.depth;
                const std::size_t at =
                    static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px);
                if (d >= depth[at]) continue;
                depth[at] = d;
                std::copy(color.begin(), color.end(),
                          image.begin() + static_cast<std::ptrdiff_t>(at * 4));
            }
    }

    const int radius =
        static_cast<int>(std::lround(std::clamp(finite_or(style.outline, 0.0), 0.0, max_outline)));
    if (radius > 0) {
        // Coverage is copied before painting because outline pixels are opaque too: testing the
        // image itself would let the outline grow from its own pixels.
        std::vector<std::uint8_t> filled(std::size_t{width} * height);
        for (std::size_t i = 0; i < filled.size(); ++i)
            filled[i] = image[i * 4 + 3] != 0;
        for (int py = 0; py < static_cast<int>(height); ++py)
            for (int px = 0; px < static_cast<int>(width); ++px) {
                const std::size_t at =
                    static_cast<std::size_t>(py) * width + static_cast<std::size_t>(px);
                if (filled[at]) continue;
                bool near = false;
                for (int dy = -radius; dy <= radius && !near; ++dy)
                    for (int dx = -radius; dx <= radius && !near; ++dx) {
                        // Keeps the search to a disc: at radius 2 the offset (1, 1) counts with 2
                        // <= 4, while (2, 1) gives 5 and is left out.
                        if (dx * dx + dy * dy > radius * radius) continue;
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= static_cast<int>(width) ||
                            ny >= static_cast<int>(height))
                            continue;
                        near = filled[static_cast<std::size_t>(ny) * width +
                                      static_cast<std::size_t>(nx)] != 0;
                    }
                if (near)
                    std::copy(cosmetic_preview_colors::outline.begin(),
                              cosmetic_preview_colors::outline.end(),
                              image.begin() + static_cast<std::ptrdiff_t>(at * 4));
            }
    }
    return image;
}

std::vector<std::uint8_t> cosmetic_preview(Kv6Model model,
                                           std::optional<std::array<std::uint8_t, 3>> palette,
                                           bool blue_team, double yaw, double zoom) {
    // The palette skips the team-coloured voxels and the team colour goes only to them, so neither
    // tints the other. The model is a by-value copy, so the caller's own keeps its colours.
    if (palette) model.apply_cosmetic_palette(*palette);
    model.apply_default_color(blue_team ? cosmetic_preview_colors::blue_team
                                        : cosmetic_preview_colors::green_team);
    const ChunkMesh mesh = model.mesh(ChunkMesherConfig{}, {1.0f, 1.0f, 1.0f});
    return cosmetic_preview(mesh, yaw, zoom, CosmeticPreviewStyle{});
}

}  // namespace quarrion::world
