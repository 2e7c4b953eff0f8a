/*
 * Turns the files of a skydome into the light, sky and fog values of a map. derive_map_atmosphere
 * reads the definition, the mesh of its first layer and that mesh's gradient image, averages rows
 * of the image at chosen elevations, and then looks through the layers for a sun or moon.
 * resolve_map_atmosphere runs it, lays hand-written overrides from constant tables over the
 * result, and clamps again. A gradient is stored with its zenith in row 0, and the row lookups
 * depend on that.
 */
#include "world/lighting/map_atmosphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "core/asset_reads.h"
#include "world/angles.h"
#include "world/lighting/skydome_files.h"

namespace quarrion::world {
namespace {

using FloatRgb = std::array<float, 3>;

constexpr std::size_t max_definition_name_bytes = 64;
// The file header can claim sides up to 65535; this bounds the allocation made from it.
constexpr std::uint32_t max_gradient_side = 8192;

// Marks a table column that leaves the derived value as it is.
constexpr std::optional<float> none = std::nullopt;

// Authored overrides in table order; two names share the "ClassicB" record.
constexpr AuthoredAtmosphere authored_records[] = {
    {0.85f, 1.5f, 0.1f, 0.78f, none, std::nullopt, "Egypt"},
    {0.82f, 1.3f, 0.1f, 1.0f, none, std::nullopt, "Colosseum"},
    {0.46f, 1.9f, 0.28f, none, none, std::nullopt, "Alcatraz"},
    {0.44f, 1.7f, 0.06f, none, none, std::nullopt, "WW1"},
    {0.2f, 1.35f, 0.22f, none, 1.85f, std::nullopt, "Tokyo"},
    {0.22f, 1.25f, 0.2f, 0.48f, 1.9f, std::nullopt, "Chicago"},
    {0.3f, 1.25f, none, none, none, std::nullopt, "SecretBaseNight"},
    {none, 0.85f, 0.24f, none, none, std::nullopt, "SecretBase"},
    {0.26f, 1.5f, 0.16f, none, none, std::nullopt, "ArcticBase"},
    {none, 1.35f, 0.3f, none, none, std::nullopt, "Atlantis"},
    {0.24f, 2.2f, 0.26f, none, none, std::nullopt, "London"},
    {none, 1.3f, none, none, none, std::nullopt, "WW2Docklands"},
    {none, none, 0.1f, 0.95f, none, std::nullopt, "Classic"},
    {none, none, 0.12f, 0.74f, none, std::nullopt, "ClassicB"},
    {0.85f, 1.6f, 0.12f, none, none, std::nullopt, "Frontier"},
    {none, 1.8f, none, 0.9f, none, std::nullopt, "GreatWall"},
    {0.45f, 1.3f, none, 0.62f, none, std::array<float, 3>{-0.129f, -0.918f, -0.375f}, "Invasion"},
    {0.24f, 1.8f, 0.06f, none, none, std::nullopt, "BranCastle"},
    {0.7f, none, none, 0.6f, none, std::nullopt, "MayanJungle"},
    {0.95f, none, 0.22f, 0.2f, 1.7f, std::nullopt, "LunarBase"},
    {0.46f, 1.25f, none, 0.6f, none, std::nullopt, "WW2"},
};

// `record` is a plain index into authored_records, so inserting or moving a record there means
// renumbering the rows below.
struct AuthoredName {
    std::string_view skydome;
    std::size_t record;
};

constexpr AuthoredName authored_names[] = {
    {"Egypt.txt", 0},
    {"Colosseum.txt", 1},
    {"Alcatraz.txt", 2},
    {"WW1.txt", 3},
    {"Tokyo.txt", 4},
    {"Chicago.txt", 5},
    {"SecretBase_Night.txt", 6},
    {"SecretBase.txt", 7},
    {"ArcticBase.txt", 8},
    {"Atlantis.txt", 9},
    {"London.txt", 10},
    {"WW2_DockLands.txt", 11},
    {"Classic.txt", 12},
    {"Classic_B.txt", 13},
    {"User_Grassland.txt", 13},
    {"Frontier.txt", 14},
    {"GreatWall.txt", 15},
    {"Invasion.txt", 16},
    {"BranCastle.txt", 17},
    {"MayanJungle.txt", 18},
    {"LunarBase.txt", 19},
    {"WW2.txt", 20},
};

// (elevation in degrees, v), from the zenith down to the nadir.
constexpr std::pair<float, float> elevation_to_v[] = {
    {90.0f, 0.005f}, {75.0f, 0.065f}, {60.0f, 0.28f}, {45.0f, 0.442f}, {30.0f, 0.603f},
    {20.0f, 0.764f}, {10.0f, 0.857f}, {5.0f, 0.886f}, {0.0f, 0.891f},  {-90.0f, 0.996f},
};

// The weights are those of Rec. 709 and add up to 1, so a grey keeps its own value; chroma_of
// relies on that.
float luminance(const FloatRgb& c) {
    return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
}

FloatRgb times(const FloatRgb& a, const FloatRgb& b) {
    return {a[0] * b[0], a[1] * b[1], a[2] * b[2]};
}

// The mean colour of the row nearest to v, where 0 is the top row and 1 the last. With 256 rows, v
// = 0.891 gives 255 * 0.891 = 227.2, so row 227. The clamp keeps a v outside 0 to 1 on the image.
FloatRgb row_average(const SkyGradient& image, float v) {
    const long last = static_cast<long>(image.height) - 1;
    const long row = std::clamp(std::lround(static_cast<float>(last) * v), 0L, last);
    FloatRgb sum{};
    const std::size_t begin = static_cast<std::size_t>(row) * image.width;
    for (std::size_t i = 0; i < image.width; ++i)
        for (int c = 0; c < 3; ++c)
            sum[c] += image.pixels[begin + i][c];
    for (float& c : sum)
        c /= static_cast<float>(image.width);
    return sum;
}

// Finds where the sky ends above a dark band at the bottom: the lowest row at least a fifth as
// bright as the median row. An image of one row returns early because `last` would be 0 and is
// divided by below.
float lowest_sky_v(const SkyGradient& image) {
    if (image.height == 1) return 1.0f;
    const float last = static_cast<float>(image.height - 1);
    std::vector<float> lum(image.height);
    for (std::uint32_t i = 0; i < image.height; ++i)
        lum[i] = luminance(row_average(image, static_cast<float>(i) / last));
    std::vector<float> sorted = lum;
    const auto middle = sorted.begin() + image.height / 2;
    std::nth_element(sorted.begin(), middle, sorted.end());
    const float threshold = 0.2f * *middle;
    // Scans upwards from the bottom. In an all-black image the threshold is 0, no row is below it,
    // and the last row is taken.
    for (std::uint32_t i = image.height - 1; i >= 1; --i)
        if (!(lum[i] < threshold)) return static_cast<float>(i) / last;
    return 0.0f;
}

// Divides the brightness out of a colour, then moves it towards white by k. The result has
// luminance 1, so single channels may exceed 1: (0.2, 0.4, 0.8) has luminance 0.386, and with k =
// 0.88 its blue becomes 2.07 * 0.12 + 0.88 = 1.13.
FloatRgb chroma_of(const FloatRgb& colour, float k) {
    const float y = luminance(colour);
    // A nearly black colour has no usable hue, and dividing by its luminance would blow up.
    if (y < 1e-4f) return {1.0f, 1.0f, 1.0f};
    FloatRgb out{};
    for (int c = 0; c < 3; ++c)
        out[c] = colour[c] / y * (1.0f - k) + k;
    return out;
}

// Clamps before the cast, since converting a float outside the byte's range is undefined.
std::array<std::uint8_t, 3> to_bytes(const FloatRgb& colour) {
    std::array<std::uint8_t, 3> out{};
    for (int c = 0; c < 3; ++c)
        out[c] =
            static_cast<std::uint8_t>(std::clamp(std::round(255.0f * colour[c]), 0.0f, 255.0f));
    return out;
}

// Sun and moon billboards: one quad, placed like the renderer places layers.
struct SunCandidate {
    // Unit vector from the dome's origin towards the billboard, in map axes: z grows downwards, so
    // a high sun has a negative z.
    FloatRgb direction;
    FloatRgb colour;
};

// Gives the sun a layer stands for, or nothing when its first mesh is not a six-vertex quad, its
// texture name lacks "sun" and "moon", or it stands at most 5 degrees above the horizon.
std::optional<SunCandidate> sun_of_layer(const std::filesystem::path& dome_folder,
                                         const DomeDefinition& definition,
                                         const std::string& layer) {
    const std::string file = layer + ".zhq";
    if (!is_safe_skydome_file_name(file, ".zhq", skydome_limits::max_name_bytes))
        return std::nullopt;
    const auto meshes = parse_zhq(dome_folder / file);
    if (!meshes || meshes->empty() || (*meshes)[0].vertices.size() != 6) return std::nullopt;
    std::string texture = (*meshes)[0].texture_name;
    // Lowers ASCII letters only, independent of the locale, so that "Sun" matches too. The search
    // below takes the word anywhere in the name.
    for (char& c : texture)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (texture.find("sun") == std::string::npos && texture.find("moon") == std::string::npos)
        return std::nullopt;
    // The first three floats of a vertex are its position, the next three its colour. In a quad of
    // two triangles the two shared corners count twice, but they lie opposite each other, so for a
    // parallelogram the mean is still the centre.
    FloatRgb p{}, colour{};
    for (const auto& v : (*meshes)[0].vertices)
        for (int c = 0; c < 3; ++c) {
            p[c] += v[c];
            colour[c] += v[3 + c];
        }
    for (int c = 0; c < 3; ++c) {
        p[c] /= 6.0f;
        colour[c] /= 6.0f;
    }
    const float s = lookup_scale(definition.scale, layer);
    const FloatRgb r = lookup(definition.rotation, layer, {0, 0, 0});
    const FloatRgb t = lookup(definition.translation, layer, {0, 0, 0});
    const FloatRgb q{p[0] * s, p[1] * s, p[2] * s};
    const float rx = r[0] * radians_per_degree_f, ry = r[1] * radians_per_degree_f,
                rz = r[2] * radians_per_degree_f;
    // Rotates about z, then y, then x, after scaling and before translating; another order would
    // put the sun elsewhere than its drawn layer.
    const float x1 = q[0] * std::cos(rz) - q[1] * std::sin(rz);
    const float y1 = q[0] * std::sin(rz) + q[1] * std::cos(rz);
    const float x2 = q[2] * std::sin(ry) + x1 * std::cos(ry);
    const float z2 = q[2] * std::cos(ry) - x1 * std::sin(ry);
    const float y3 = y1 * std::cos(rx) - z2 * std::sin(rx);
    const float z3 = y1 * std::sin(rx) + z2 * std::cos(rx);
    const FloatRgb w{x2 + t[0], y3 + t[1], z3 + t[2]};
    const float len = std::sqrt(w[0] * w[0] + w[1] * w[1] + w[2] * w[2]);
    // A centre at the origin has no direction. Written as a negated comparison so that a NaN
    // length is refused as well.
    if (!(len >= 0.001f)) return std::nullopt;
    const float d = -w[1] / len;
    if (d > 1.0f) return std::nullopt;
    // The `>>` closes the template argument and then compares: the elevation must exceed 5
    // degrees. A centre 1 up and 10 away stands at 5.7 degrees and passes; 0.5 up gives 2.9 and
    // fails. When rounding takes d below -1 the sun is straight overhead, and asin is skipped
    // because it would return NaN.
    if (d >= -1.0f && !(std::asin(-d) * 180.0f / std::numbers::pi_v < float >> 5.0f))
        return std::nullopt;
    // The mesh has y up, so y and z swap places and the height changes sign.
    return SunCandidate{{w[0] / len, w[2] / len, -w[1] / len}, chroma_of(colour, 0.68f)};
}

bool report_failure(std::string& error, std::string text) {
    error = std::move(text);
    return false;
}

}  // namespace

// Interpolates linearly between table rows: 50 degrees lies between 60 (0.28) and 45 (0.442),
// giving 0.28 + 10 / 15 * 0.162 = 0.388. NaN gets the middle of the image.
float v_for_elevation(float e) {
    if (std::isnan(e)) return 0.5f;
    if (e >= 90.0f) return 0.005f;
    if (e <= -90.0f) return 0.996f;
    for (std::size_t i = 0; i + 1 < std::size(elevation_to_v); ++i) {
        const auto [e_hi, v_hi] = elevation_to_v[i];
        const auto [e_lo, v_lo] = elevation_to_v[i + 1];
        if (e <= e_hi && e >= e_lo) return v_hi + (e_hi - e) / (e_hi - e_lo) * (v_lo - v_hi);
    }
    return 0.5f;
}

// Reads uncompressed true-colour TGA of 24 or 32 bits and refuses anything else. Alpha is dropped.
std::optional<SkyGradient> decode_sky_gradient_tga(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 18 || bytes[2] != 2) return std::nullopt;
    const std::uint32_t bits = bytes[16];
    if (bits != 24 && bits != 32) return std::nullopt;
    const std::uint32_t width = bytes[12] | std::uint32_t{bytes[13]} << 8;
    const std::uint32_t height = bytes[14] | std::uint32_t{bytes[15]} << 8;
    if (width == 0 || height == 0 || width > max_gradient_side || height > max_gradient_side)
        return std::nullopt;
    const std::size_t pixel_bytes = bits / 8;
    // An identification field, whose length is byte 0, sits between the 18-byte header and the
    // pixels.
    const std::size_t begin = 18 + std::size_t{bytes[0]};
    // Must precede the loop, which reads without further checks. Extra bytes at the end are
    // accepted.
    if (bytes.size() < begin + pixel_bytes * width * height) return std::nullopt;
    const bool top_down = (bytes[17] & 0x20) != 0;
    SkyGradient image{width, height, std::vector<FloatRgb>(std::size_t{width} * height)};
    for (std::uint32_t file_row = 0; file_row < height; ++file_row) {
        // Files without the top-down bit store the bottom row first and are flipped, so that row 0
        // is the zenith either way.
        const std::uint32_t row = top_down ? file_row : height - 1 - file_row;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint8_t* p =
                bytes.data() + begin + (std::size_t{file_row} * width + x) * pixel_bytes;
            // TGA stores blue, green, red.
            image.pixels[std::size_t{row} * width + x] = {p[2] / 255.0f, p[1] / 255.0f,
                                                          p[0] / 255.0f};
        }
    }
    return image;
}

// The match is exact, with case and extension. The pointer leads into a constant table and stays
// valid; null means no override.
const AuthoredAtmosphere* authored_atmosphere_override(std::string_view skydome_name) {
    for (const AuthoredName& row : authored_names)
        if (row.skydome == skydome_name) return &authored_records[row.record];
    return nullptr;
}

// Runs on the derived values and again after the overrides.
void clamp_atmosphere_for_play(MapAtmosphere& a) {
    a.ambient_level = std::clamp(a.ambient_level, 0.17f, 1.2f);
    a.sun_intensity = std::clamp(a.sun_intensity, 0.0f, 1.2f);
    a.fog_curve_shape = std::clamp(a.fog_curve_shape, 1.0f, 3.0f);
    a.light_tuning = std::clamp(a.light_tuning, 0.0f, 0.6f);
    a.fog_curve_scale = std::clamp(a.fog_curve_scale, 0.2f, 3.0f);
    auto& d = a.sun_direction;
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (len > 1e-4f) {
        for (float& c : d)
            c /= len;
    } else {
        // Also reached when the length is NaN. The negative z places this sun high in the sky.
        d = {0.36f, 0.26f, -0.9f};
    }
}

// On failure returns false with a reason in `error` and leaves `out` untouched; on success clears
// `error`. The definition, first mesh and gradient are required, a sun layer is not.
bool derive_map_atmosphere(const std::filesystem::path& root, std::string_view name,
                           MapAtmosphere& out, std::string& error) {
    if (name.empty() || !is_safe_skydome_file_name(name, ".txt", max_definition_name_bytes))
        return report_failure(error, "invalid skydome definition name");
    // The check above guarantees the ".txt" ending cut off here: "Egypt.txt" is read from
    // mesh/Egypt/Egypt.txt.
    const std::string stem(name.substr(0, name.size() - 4));
    const std::filesystem::path dome_folder = root / "mesh" / stem;
    const auto definition = parse_dome_definition(dome_folder / std::string(name));
    if (!definition) return report_failure(error, "unreadable skydome definition: " + stem);

    const std::string sphere_file = definition->render_list.front() + ".zhq";
    std::optional<std::vector<ZhqMesh>> sphere;
    if (is_safe_skydome_file_name(sphere_file, ".zhq", skydome_limits::max_name_bytes))
        sphere = parse_zhq(dome_folder / sphere_file);
    if (!sphere || sphere->empty())
        return report_failure(error, "unreadable skysphere mesh for " + stem);
    const ZhqMesh& mesh = sphere->front();

    std::optional<SkyGradient> image;
    if (is_safe_skydome_file_name(mesh.texture_name, ".tga", skydome_limits::max_name_bytes)) {
        const auto file = resolve_case_insensitive(root / "tga", mesh.texture_name);
        // read_file is not reached for a missing texture, so the miss is recorded here.
        if (file.empty())
            core::record_asset_read(root / "tga" / mesh.texture_name, false);
        else if (const auto bytes = read_file(file))
            image = decode_sky_gradient_tga(*bytes);
    }
    if (!image) return report_failure(error, "unreadable sky gradient for " + stem);

    // The mesh's mean vertex colour tints every colour taken from the image; without vertices it
    // stays white.
    FloatRgb tint{1.0f, 1.0f, 1.0f};
    if (!mesh.vertices.empty()) {
        FloatRgb sum{};
        for (const auto& v : mesh.vertices)
            for (int c = 0; c < 3; ++c)
                sum[c] += v[3 + c];
        for (int c = 0; c < 3; ++c)
            tint[c] = std::clamp(sum[c] / static_cast<float>(mesh.vertices.size()), 0.0f, 1.0f);
    }

    MapAtmosphere a;
    a.source = stem;
    FloatRgb sum{};
    float total = 0.0f;
    for (int e = 0; e <= 90; ++e) {
        const float radians = static_cast<float>(e) * std::numbers::pi_v<float> / 180.0f;
        // Sine for the light's angle onto level ground, cosine for the shrinking ring of sky at
        // that height. The weight peaks at 45 degrees with 0.5 and is 0.17 at 10; the ends, at or
        // below zero, are skipped.
        const float w = std::sin(radians) * std::cos(radians);
        if (w <= 0.0f) continue;
        const FloatRgb row = row_average(*image, v_for_elevation(static_cast<float>(e)));
        for (int c = 0; c < 3; ++c)
            sum[c] += w * row[c];
        total += w;
    }
    FloatRgb sky{0.5f, 0.5f, 0.5f};
    if (total > 0.0f)
        for (int c = 0; c < 3; ++c)
            sky[c] = sum[c] / total;
    sky = times(sky, tint);
    // The smaller v is the higher row: normally the one 2 degrees up, v = 0.889, but if the image
    // turns dark below 0.7, the row at 0.7, so that fog does not take the ground's colour.
    const FloatRgb horizon =
        times(row_average(*image, std::min(lowest_sky_v(*image), v_for_elevation(2.0f))), tint);
    const FloatRgb zenith = times(row_average(*image, v_for_elevation(88.0f)), tint);
    const FloatRgb nadir = times(row_average(*image, v_for_elevation(-45.0f)), tint);
    FloatRgb ground{};
    // Pulls the colour 40% towards its own grey and darkens it to three quarters.
    for (int c = 0; c < 3; ++c)
        ground[c] = 0.75f * (0.6f * nadir[c] + 0.4f * luminance(nadir));

    a.sky_ambient = chroma_of(sky, 0.88f);
    float l = luminance(sky);
    // Ground brightness relative to the sky, within limits: a sky of 0.5 over a ground of 0.1
    // gives 0.2, raised to 0.45. As chroma_of returns luminance 1, this ratio becomes the
    // luminance of ground_ambient.
    const float ratio = std::clamp(luminance(ground) / std::max(1e-4f, l), 0.45f, 0.85f);
    const FloatRgb ground_chroma = chroma_of(ground, 0.88f);
    for (int c = 0; c < 3; ++c)
        a.ground_ambient[c] = ratio * ground_chroma[c];
    a.fog_horizon_color = to_bytes(horizon);
    a.zenith_color = to_bytes(zenith);
    a.fog_color = a.fog_horizon_color;

    // The two outer branches hold the end values of the curves in the last one, so nothing jumps
    // at 0 or 1. Clamping l here also matters for the square root in the sun's intensity.
    if (l < 0.0f) {
        l = 0.0f;
        a.ambient_level = 0.26f;
        a.light_tuning = 0.08f;
        a.fog_curve_shape = 2.857143f;
    } else if (l > 1.0f) {
        l = 1.0f;
        a.ambient_level = 1.0f;
        a.light_tuning = 0.24f;
        a.fog_curve_shape = 1.0f;
    } else {
        // For l = 0.25: ambient 0.26 + 0.74 * 0.423 = 0.57, tuning 0.12, and fog shape 1 / 0.616 =
        // 1.62.
        a.ambient_level = 0.26f + 0.74f * std::pow(l, 0.62f);
        a.light_tuning = 0.08f + 0.16f * l;
        const float p = std::pow(l, 0.35f);
        // 2.857143 is 1 / 0.35, the cap for skies darker than about l = 0.05.
        a.fog_curve_shape = (l >= 0.001f && p > 0.35f) ? 1.0f / p : 2.857143f;
    }
    a.fog_curve_scale = 1.0f;

    // Stays when no layer qualifies as a sun.
    a.sun_intensity = 0.34f;
    // The first qualifying layer in render order wins. With l = 0.25 its intensity is 0.3 + 0.45 *
    // 0.5 = 0.525.
    for (const std::string& layer : definition->render_list) {
        if (const auto sun = sun_of_layer(dome_folder, *definition, layer)) {
            a.sun_direction = sun->direction;
            a.sun_color = sun->colour;
            a.sun_intensity = 0.3f + 0.45f * std::sqrt(l);
            break;
        }
    }
    clamp_atmosphere_for_play(a);
    out = std::move(a);
    error.clear();
    return true;
}

// When deriving fails, returns a default MapAtmosphere without overrides and drops the error text.
MapAtmosphere resolve_map_atmosphere(const std::filesystem::path& root,
                                     std::string_view skydome_name) {
    MapAtmosphere result;
    std::string error;
    if (!derive_map_atmosphere(root, skydome_name, result, error)) return result;
    if (const AuthoredAtmosphere* authored = authored_atmosphere_override(skydome_name)) {
        const auto apply = [](float& field, const std::optional<float>& value) {
            if (value) field = *value;
        };
        apply(result.sun_intensity, authored->sun_intensity);
        apply(result.fog_curve_scale, authored->fog_curve_scale);
        apply(result.light_tuning, authored->light_tuning);
        apply(result.ambient_level, authored->ambient_level);
        apply(result.fog_curve_shape, authored->fog_curve_shape);
        if (authored->sun_direction) {
            const auto& d = *authored->sun_direction;
            const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            // A direction of almost no length is ignored and the derived one kept.
            if (len > 1e-6f) result.sun_direction = {d[0] / len, d[1] / len, d[2] / len};
        }
        // Records that an override was applied, as in "SecretBase_Night+SecretBaseNight".
        result.source += "+";
        result.source += authored->label;
    }
    // The overrides were written after the first clamp, so the limits are applied once more.
    clamp_atmosphere_for_play(result);
    return result;
}

}  // namespace quarrion::world
