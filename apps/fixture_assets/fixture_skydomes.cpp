// The fixture's skydomes: for each sky the client asks for, a definition text
// naming one layer, the layer's mesh container (a dome around the eye) and
// its sky picture: a gradient from the ground through a ring of distant hills
// to the zenith, laid out by elevation the way the game's sky pictures are,
// so the map atmosphere derived from it (fog, ambient, zenith) is sensible.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <string_view>
#include <vector>

#include "apps/fixture_assets/fixture_canvas.h"
#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "world/lighting/map_catalog.h"

namespace quarrion::fixture_assets {

namespace {

struct SkyLook {
    Rgba zenith;
    Rgba horizon;
    Rgba hills;
    Rgba ground;
    bool stars = false;
};

constexpr SkyLook day_sky{{86, 128, 176}, {204, 214, 218}, {108, 126, 100}, {92, 100, 74}};
constexpr SkyLook night_sky{{12, 16, 34}, {46, 54, 82}, {26, 32, 40}, {22, 24, 26}, true};

// The skies of the newcomer's paths: the default sky of the menus and of a
// match that names none, the tutorial map's own sky, and the one the loopback
// test server sends; the tutorial's official fallback joins them below.
constexpr std::string_view default_sky = "User_Grassland";
constexpr std::string_view training_map_stem = "Training";
constexpr std::string_view test_server_sky = "Night Sky";

// (elevation in degrees, v) of the game's sky pictures, zenith to nadir.
constexpr std::array<std::pair<double, double>, 10> elevation_rows = {{
    {90.0, 0.005},
    {75.0, 0.065},
    {60.0, 0.28},
    {45.0, 0.442},
    {30.0, 0.603},
    {20.0, 0.764},
    {10.0, 0.857},
    {5.0, 0.886},
    {0.0, 0.891},
    {-90.0, 0.996},
}};

double v_of_elevation(double elevation) {
    for (std::size_t i = 1; i < elevation_rows.size(); ++i) {
        const auto [e0, v0] = elevation_rows[i - 1];
        const auto [e1, v1] = elevation_rows[i];
        if (elevation >= e1) return v0 + (e0 - elevation) / (e0 - e1) * (v1 - v0);
    }
    return elevation_rows.back().second;
}

double elevation_of_v(double v) {
    if (v <= elevation_rows.front().second) return 90.0;
    for (std::size_t i = 1; i < elevation_rows.size(); ++i) {
        const auto [e0, v0] = elevation_rows[i - 1];
        const auto [e1, v1] = elevation_rows[i];
        if (v <= v1) return e0 + (v - v0) / (v1 - v0) * (e1 - e0);
    }
    return -90.0;
}

// The hills' height in degrees around the horizon; u runs once around.
double hill_height(double u) {
    const double a = 2.0 * std::numbers::pi * u;
    return 2.6 + 1.6 * std::sin(3.0 * a) + 0.9 * std::sin(7.0 * a + 1.3) +
           0.45 * std::sin(17.0 * a + 0.4);
}

Canvas sky_picture(const SkyLook& look) {
    // Around the horizon a texel spans 360 / width degrees across and about
    // a third of a degree up: a starry sky needs square texels for round stars.
    const std::uint32_t width = look.stars ? 1024 : 256;
    constexpr std::uint32_t height = 256;
    Canvas canvas(width, height);
    for (std::uint32_t y = 0; y < height; ++y) {
        const double elevation = elevation_of_v((y + 0.5) / height);
        for (std::uint32_t x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width;
            Rgba c;
            if (elevation < 0.0) {
                c = mix(look.hills, look.ground, std::min(1.0, -elevation / 30.0));
            } else if (elevation < hill_height(u)) {
                // Nearer ridges are darker: shade by how far below the ridge.
                c = mix(look.hills, look.horizon, 0.25 * elevation / std::max(hill_height(u), 1.0));
            } else {
                c = mix(look.horizon, look.zenith, std::pow(std::min(elevation, 90.0) / 90.0, 0.6));
            }
            canvas.blend(static_cast<int>(x), static_cast<int>(y), c);
        }
    }
    if (look.stars) {
        // A fixed scatter of stars above the haze.
        std::uint32_t seed = 0x9E3779B9u;
        for (int i = 0; i < 640; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t x = (seed >> 8) % width;
            seed = seed * 1664525u + 1013904223u;
            const std::uint32_t y = (seed >> 8) % height;
            if (elevation_of_v((y + 0.5) / height) < 12.0) continue;
            canvas.blend(static_cast<int>(x), static_cast<int>(y), {236, 236, 222});
        }
    }
    return canvas;
}

void put_word(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>(value >> (8 * i)));
}

void put_name(std::string& out, std::string_view text) {
    put_word(out, static_cast<std::uint32_t>(text.size()));
    out.append(text);
}

// A dome of rings from below the horizon to the zenith, as one triangle list
// of the retail mesh container: nine floats a vertex (position, colour with
// alpha, texture coordinate), y up.
std::string dome_container(std::string_view texture) {
    constexpr int segments = 32;
    constexpr std::array<double, 11> rings = {-40.0, -10.0, -2.0, 0.0,  3.0, 8.0,
                                              15.0,  30.0,  50.0, 70.0, 90.0};
    constexpr double radius = 500.0;
    const auto vertex = [&](int segment, double elevation) {
        const double u = static_cast<double>(segment) / segments;
        const double azimuth = 2.0 * std::numbers::pi * u;
        const double e = elevation * std::numbers::pi / 180.0;
        return std::array<float, 9>{static_cast<float>(radius * std::cos(e) * std::cos(azimuth)),
                                    static_cast<float>(radius * std::sin(e)),
                                    static_cast<float>(radius * std::cos(e) * std::sin(azimuth)),
                                    1.0F,
                                    1.0F,
                                    1.0F,
                                    1.0F,
                                    static_cast<float>(u),
                                    static_cast<float>(v_of_elevation(elevation))};
    };
    std::vector<std::array<float, 9>> vertices;
    for (std::size_t r = 0; r + 1 < rings.size(); ++r) {
        for (int s = 0; s < segments; ++s) {
            const auto a = vertex(s, rings[r]), b = vertex(s + 1, rings[r]);
            const auto c = vertex(s, rings[r + 1]), d = vertex(s + 1, rings[r + 1]);
            for (const auto& v : {a, b, d, a, d, c})
                vertices.push_back(v);
        }
    }
    std::string out;
    put_word(out, 0);
    put_word(out, 1);
    put_name(out, "sky");
    put_word(out, static_cast<std::uint32_t>(vertices.size()));
    for (const auto& v : vertices)
        out.append(reinterpret_cast<const char*>(v.data()), sizeof(v));
    put_name(out, texture);
    return out;
}

struct SkyFile {
    std::string path;
    std::string bytes;
};

std::vector<SkyFile> sky_files(std::string_view stem, const SkyLook& look) {
    const std::string name(stem);
    const std::string layer = name + "_sky";
    const std::string texture = layer + ".tga";
    const std::string folder = "mesh/" + name + "/";
    return {{folder + name + ".txt", "{\"render_list\": [\"" + layer + "\"]}\n"},
            {folder + layer + ".zhq", dome_container(texture)},
            {"tga/" + texture, tga_rgb(sky_picture(look))}};
}

std::vector<SkyFile> build_skies() {
    std::vector<std::pair<std::string, const SkyLook*>> skies = {
        {std::string(default_sky), &day_sky},
        {std::string(training_map_stem), &day_sky},
        {std::string(test_server_sky), &night_sky}};
    if (const auto training = world::find_official_map_environment(training_map_stem)) {
        const std::string_view definition = training->skydome;
        skies.emplace_back(std::string(definition.substr(0, definition.rfind('.'))), &day_sky);
    }
    std::vector<SkyFile> files;
    for (const auto& [stem, look] : skies) {
        const std::string definition = "mesh/" + stem + "/" + stem + ".txt";
        const bool seen = std::any_of(files.begin(), files.end(),
                                      [&](const SkyFile& file) { return file.path == definition; });
        if (seen) continue;
        for (SkyFile& file : sky_files(stem, *look))
            files.push_back(std::move(file));
    }
    return files;
}

}  // namespace

bool write_skydomes(TreeWriter& tree) {
    // Built once a process, as the other generated assets are.
    static const std::vector<SkyFile> files = build_skies();
    for (const SkyFile& file : files)
        if (!tree.add(file.path, file.bytes)) return false;
    return true;
}

}  // namespace quarrion::fixture_assets
