/*
 * Decides whether a voxel glows and which surface and light colours it gets. The map name picks a
 * palette, whose swatches are tried first. When none fits, CityOfChicago and London go on to shape
 * rules that weigh depth, position and neighbouring cells. EmissiveMatcher turns the swatches into
 * bit tables and has to give the same answers as the free functions. Its range test lets a caller
 * dismiss a span of colours at one depth: it may say yes needlessly, but a no must be certain.
 */
#include "world/lighting/emissive_set.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>

#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

namespace limits = vxl_map_limits;
using Rgb = std::array<std::uint8_t, 3>;

constexpr EmissiveSwatch plain(Rgb color, std::uint8_t tolerance, std::uint8_t intensity) {
    return {color, tolerance, intensity, std::nullopt, std::nullopt};
}
constexpr EmissiveSwatch tinted(Rgb color, std::uint8_t tolerance, std::uint8_t intensity,
                                Rgb surface, Rgb light) {
    return {color, tolerance, intensity, surface, light};
}

// The order of rows matters, as the first swatch that fits wins. (249, 160, 19) fits several of
// the orange rows here and takes intensity 200 from (254, 164, 20), the earliest of them.
constexpr EmissiveSwatch tokyo_neon[] = {
    plain({247, 255, 223}, 4, 255), plain({246, 255, 218}, 4, 255), plain({247, 250, 235}, 4, 240),
    plain({80, 134, 235}, 4, 217),  plain({53, 109, 212}, 4, 179),  plain({88, 231, 103}, 4, 217),
    plain({133, 241, 144}, 4, 191), plain({119, 232, 130}, 4, 179), plain({232, 232, 216}, 6, 200),
    plain({208, 208, 200}, 6, 176), plain({218, 212, 16}, 5, 190),  plain({254, 164, 20}, 5, 200),
    plain({253, 163, 20}, 5, 200),  plain({250, 161, 19}, 5, 190),  plain({248, 159, 19}, 5, 190),
    plain({245, 158, 19}, 5, 180),  plain({238, 83, 5}, 5, 170),    plain({255, 255, 4}, 4, 205),
};
constexpr EmissiveSwatch spooky_mansion[] = {
    plain({250, 250, 200}, 5, 205),
    plain({255, 255, 82}, 4, 190),
};
// Pure white has to stay outside these swatches: a swatch match ends the search, and the street
// lamps of chicago_shapes would no longer be reached.
constexpr EmissiveSwatch city_of_chicago[] = {
    tinted({250, 255, 80}, 4, 255, {255, 220, 96}, {255, 184, 64}),
    tinted({255, 250, 80}, 4, 255, {255, 220, 96}, {255, 184, 64}),
    tinted({235, 231, 95}, 4, 235, {248, 210, 100}, {255, 177, 58}),
    tinted({216, 213, 119}, 4, 220, {240, 200, 112}, {248, 168, 54}),
    tinted({228, 51, 52}, 5, 235, {255, 72, 210}, {255, 35, 188}),
};
constexpr EmissiveSwatch atlantis[] = {
    plain({255, 204, 7}, 4, 210),  plain({255, 201, 7}, 4, 205), plain({255, 196, 7}, 4, 200),
    plain({225, 179, 7}, 5, 180),  plain({192, 147, 3}, 5, 160), plain({252, 200, 8}, 4, 215),
    plain({245, 136, 22}, 4, 195),
};
// Tolerance 0 asks for the exact colour. The three greys and reds that use it would otherwise also
// catch near neighbours of the same shade.
constexpr EmissiveSwatch london[] = {
    tinted({245, 136, 22}, 4, 220, {255, 216, 88}, {255, 173, 56}),
    tinted({98, 21, 24}, 0, 190, {255, 56, 48}, {255, 32, 24}),
    tinted({135, 138, 141}, 0, 180, {240, 200, 118}, {255, 187, 72}),
    tinted({132, 135, 138}, 0, 165, {216, 176, 104}, {255, 182, 66}),
};
constexpr EmissiveSwatch invasion[] = {
    plain({255, 255, 0}, 5, 190),
    plain({255, 200, 0}, 5, 200),
};

struct PaletteRow {
    std::string_view name;
    std::span<const EmissiveSwatch> swatches;
    float cast_gain;
};
constexpr PaletteRow palettes[] = {
    {"TokyoNeon", tokyo_neon, 2.2f},
    {"SpookyMansion", spooky_mansion, 2.2f},
    {"CityOfChicago", city_of_chicago, 3.4f},
    {"Atlantis", atlantis, 2.2f},
    {"London", london, 3.1f},
    {"Invasion", invasion, 2.2f},
};
constexpr float default_cast_gain = 2.2f;

// Shaped emitter appearances: intensity, surface colour, light colour.
struct Shape {
    std::uint8_t intensity;
    Rgb surface;
    Rgb light;
};
constexpr Shape street_lamp{250, {255, 248, 216}, {255, 207, 112}};
constexpr Shape high_lamp{255, {255, 245, 200}, {255, 199, 88}};
constexpr Shape lantern{255, {255, 254, 237}, {255, 232, 184}};
constexpr Shape post_lamp{250, {255, 244, 208}, {255, 192, 84}};
constexpr Shape roof_lamp{160, {246, 240, 212}, {255, 200, 106}};
constexpr Shape strip_light{165, {242, 248, 244}, {232, 242, 255}};
constexpr Shape white_sign{170, {248, 242, 228}, {255, 208, 144}};
constexpr Shape bus_stop_sign{225, {255, 248, 216}, {255, 202, 104}};
constexpr Shape bus_stop_panel{235, {255, 242, 192}, {255, 184, 64}};
constexpr Shape window{205, {255, 214, 114}, {255, 168, 54}};
constexpr Rgb red_sign_light{255, 32, 24};
constexpr std::uint8_t red_sign_intensity = 140;

constexpr Rgb white{255, 255, 255};
constexpr Rgb lamp_white{232, 254, 254};
constexpr Rgb sign_red{228, 51, 52};
constexpr Rgb lantern_orange{245, 136, 22};
constexpr Rgb panel_white{232, 233, 233};
constexpr Rgb window_amber{71, 48, 0};
constexpr std::array<Rgb, 4> sign_reds = {
    {{228, 51, 52}, {176, 35, 35}, {150, 28, 28}, {198, 43, 43}}};

VxlColor with_fourth(Rgb rgb, std::uint8_t fourth) {
    return {rgb[0], rgb[1], rgb[2], fourth};
}

EmissiveAppearance shaped(const Shape& s, std::uint8_t fourth) {
    return {s.intensity, with_fourth(s.surface, fourth), with_fourth(s.light, fourth)};
}

bool is(VxlColor c, Rgb rgb) {
    return c.r == rgb[0] && c.g == rgb[1] && c.b == rgb[2];
}
std::uint8_t max_of(VxlColor c) {
    return std::max({c.r, c.g, c.b});
}
std::uint8_t min_of(VxlColor c) {
    return std::min({c.r, c.g, c.b});
}

// The colour of a cell given in signed coordinates; absent off the map.
std::optional<VxlColor> cell(const VxlMap& map, std::int64_t x, std::int64_t y, std::int64_t z) {
    // Callers step to neighbours without checking the map edge. The test has to precede the casts,
    // since -1 would turn into a huge unsigned coordinate.
    if (x < 0 || y < 0 || z < 0 || x >= limits::width || y >= limits::length || z >= limits::depth)
        return std::nullopt;
    return map.color(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                     static_cast<std::uint32_t>(z));
}

bool cell_is(const VxlMap& map, std::int64_t x, std::int64_t y, std::int64_t z, Rgb rgb) {
    const std::optional<VxlColor> c = cell(map, x, y, z);
    return c && is(*c, rgb);
}

// An inclusive box of cells; only the part inside the map is visited.
struct CellBox {
    std::int64_t x0, x1, y0, y1, z0, z1;
};
CellBox around(std::uint32_t x, std::uint32_t y, std::int64_t reach, std::int64_t z0,
               std::int64_t z1) {
    // Signed copies let cx - reach go below zero before it is clamped. When z0 lies below the
    // bottom layer, z1 is clamped to less than z0, so the box is empty and the scans over it find
    // nothing.
    const std::int64_t cx = x, cy = y;
    return {std::max<std::int64_t>(cx - reach, 0),
            std::min<std::int64_t>(cx + reach, limits::width - 1),
            std::max<std::int64_t>(cy - reach, 0),
            std::min<std::int64_t>(cy + reach, limits::length - 1),
            std::max<std::int64_t>(z0, 0),
            std::min<std::int64_t>(z1, limits::bottom_z)};
}

// Whether at least `needed` cells of the box have the colour; stops once met.
bool at_least(const VxlMap& map, const CellBox& box, Rgb rgb, int needed) {
    // The centre cell counts too when it lies in the box and has the colour. At the map edge the
    // box shrinks but the needed count stays the same.
    int found = 0;
    for (std::int64_t z = box.z0; z <= box.z1; ++z)
        for (std::int64_t y = box.y0; y <= box.y1; ++y)
            for (std::int64_t x = box.x0; x <= box.x1; ++x)
                if (cell_is(map, x, y, z, rgb) && ++found >= needed) return true;
    return false;
}

// Whether some column of the box holds `run` consecutive cells (downwards over
// the box's z range) whose colour passes `accept`.
template <typename Accept>
bool some_column_has_run(const VxlMap& map, const CellBox& box, int run, Accept accept) {
    for (std::int64_t y = box.y0; y <= box.y1; ++y) {
        for (std::int64_t x = box.x0; x <= box.x1; ++x) {
            int count = 0;
            for (std::int64_t z = box.z0; z <= box.z1; ++z) {
                const std::optional<VxlColor> c = cell(map, x, y, z);
                // A cell without a colour breaks the run just as a rejected one does. The count
                // starts afresh for each column, so pieces of neighbouring columns never add up.
                count = c && accept(*c) ? count + 1 : 0;
                if (count >= run) return true;
            }
        }
    }
    return false;
}

// Fixed rectangles in map coordinates, edges included. They hold for the London map alone and have
// to follow it if its layout changes.
bool in_strip_zone(std::uint32_t x, std::uint32_t y) {
    return (x >= 189 && x <= 236 && y >= 326 && y <= 353) ||
           (x >= 299 && x <= 325 && y >= 247 && y <= 306) ||
           (x >= 343 && x <= 390 && y >= 326 && y <= 353);
}

bool in_sign_zone(std::uint32_t x, std::uint32_t y) {
    // Two squares of 5 by 5 columns, centred on (302, 319) and (235, 116).
    return (x >= 300 && x <= 304 && y >= 317 && y <= 321) ||
           (x >= 233 && x <= 237 && y >= 114 && y <= 118);
}

bool london_window(std::uint32_t x, std::uint32_t y, std::uint32_t z, VxlColor c) {
    const int hi = max_of(c), lo = min_of(c);
    // The sums are done in int, so a channel near 255 cannot wrap. (60, 62, 64) is just bluish
    // enough: blue leads red by 4 and green by 2.
    const bool bluish = c.b >= c.r + 3 && c.b >= c.g + 2;
    // Dark means near grey as well: (50, 45, 40) passes with a spread of 10, while (50, 45, 30)
    // fails with 20.
    const bool dark = hi <= 56 && hi - lo <= 12;
    const bool tinted = bluish || dark;
    const auto within = [](std::uint32_t v, std::uint32_t a, std::uint32_t b) {
        return v >= a && v <= b;
    };
    // The range test on x comes first, so x - 362 cannot wrap. It leaves the nine columns 362, 366
    // and so on up to 394. Layers 219 and 220 lie between the two rows of panes and do not glow.
    if (y == 299 && within(x, 362, 394) && (x - 362) % 4 == 0 &&
        (within(z, 215, 218) || within(z, 221, 224)) && hi <= 112 && tinted)
        return true;
    if ((x == 347 || x == 409) && (y == 296 || y == 299) &&
        (within(z, 204, 207) || within(z, 209, 212) || within(z, 215, 218) ||
         within(z, 220, 223)) &&
        hi <= 144 && tinted)
        return true;
    if (y == 303 && (within(x, 351, 356) || within(x, 400, 405)) &&
        (within(z, 204, 212) || within(z, 215, 223)) && hi <= 144 && tinted)
        return true;
    // This amber is neither bluish nor dark, its highest channel being 71, so these panes are
    // matched by exact colour instead.
    return y == 241 && within(x, 361, 397) && within(z, 217, 224) && is(c, window_amber);
}

std::optional<EmissiveAppearance> chicago_shapes(const VxlMap& map, std::uint32_t x,
                                                 std::uint32_t y, std::uint32_t z, VxlColor c) {
    // The cheap colour and depth tests come before a scan that can visit 9 x 9 x 18 = 1458 cells.
    if (!is(c, white) || z < 210) return std::nullopt;
    // White counts as a lamp when a post stands below it: eight unbroken dark, nearly grey cells
    // in one column, within 4 columns and 3 to 20 layers down. (66, 64, 62) passes as post, (70,
    // 70, 70) is too bright.
    const bool post = some_column_has_run(
        map, around(x, y, 4, std::int64_t{z} + 3, std::int64_t{z} + 20), 8,
        [](VxlColor v) { return max_of(v) <= 66 && max_of(v) - min_of(v) <= 4; });
    if (post) return shaped(street_lamp, c.a);
    return std::nullopt;
}

std::optional<EmissiveAppearance> london_shapes(const EmissivePalette& palette, const VxlMap& map,
                                                std::uint32_t x, std::uint32_t y, std::uint32_t z,
                                                VxlColor c) {
    // The depth bands in this block do not overlap, so at most one of its lamps can apply to a
    // cell. A cell that fails its band's test goes on to the rules below: at depth 220 without
    // orange two layers down it is no lantern, but inside a sign zone it becomes a white sign.
    if (is(c, lamp_white)) {
        if (z >= 140 && z <= 160) return shaped(high_lamp, c.a);
        if (z >= 218 && z <= 225 && cell_is(map, x, y, std::int64_t{z} + 2, lantern_orange))
            return shaped(lantern, c.a);
        // Needs ten lamp-white cells in the 9 by 9 square of its own layer, so a lone cell does
        // not pass, and a mid-grey post of five cells starting at least 5 layers down.
        if (z >= 190 && z <= 200 && at_least(map, around(x, y, 4, z, z), lamp_white, 10) &&
            some_column_has_run(
                map, around(x, y, 3, std::int64_t{z} + 5, std::int64_t{z} + 30), 5, [](VxlColor v) {
                    return max_of(v) <= 112 && min_of(v) >= 32 && max_of(v) - min_of(v) <= 8;
                }))
            return shaped(post_lamp, c.a);
        // The layers are fixed and not relative to z, so cells of one column get the same answer
        // whichever layer they are in. A solid 3 x 3 x 3 block supplies exactly the 27 cells
        // needed, and reach 2 covers it from any of its corners.
        if (z >= 226 && z <= 228 && at_least(map, around(x, y, 2, 226, 228), lamp_white, 27) &&
            some_column_has_run(map, around(x, y, 2, 229, 238), 5, [](VxlColor v) {
                return max_of(v) <= 66 && max_of(v) - min_of(v) <= 4;
            }))
            return shaped(roof_lamp, c.a);
        // A strip has to be exactly six cells long in one of the two directions; runs of five or
        // seven are refused.
        if (z >= 230 && z <= 233 && in_strip_zone(x, y) &&
            (london_underground_strip(map, x, y, z, 1, 0) == 6 ||
             london_underground_strip(map, x, y, z, 0, 1) == 6))
            return shaped(strip_light, c.a);
    }
    if (z >= 216 && z <= 224 && in_sign_zone(x, y)) {
        // A red sign keeps its own shade as the surface colour, while the four shades share one
        // light colour and intensity.
        for (const Rgb& red : sign_reds) {
            if (is(c, red))
                return EmissiveAppearance{red_sign_intensity, c, with_fourth(red_sign_light, c.a)};
        }
        if (is(c, lamp_white)) return shaped(white_sign, c.a);
    }
    if (london_bus_stop_sign(palette, map, x, y, z, c)) return shaped(bus_stop_sign, c.a);
    if (is(c, panel_white) && z >= 220 && z <= 221 &&
        at_least(map, around(x, y, 2, 220, 221), panel_white, 6)) {
        // A panel glows only near a bus stop sign: a sign cell within 14 columns in layers 216 to
        // 219. The box is clamped to the map, so the casts to unsigned below cannot wrap. The
        // costly sign test runs for white cells alone, and the first sign found ends the search.
        const CellBox signs = around(x, y, 14, 216, 219);
        for (std::int64_t sz = signs.z0; sz <= signs.z1; ++sz) {
            for (std::int64_t sy = signs.y0; sy <= signs.y1; ++sy) {
                for (std::int64_t sx = signs.x0; sx <= signs.x1; ++sx) {
                    const std::optional<VxlColor> s = cell(map, sx, sy, sz);
                    if (s && is(*s, white) &&
                        london_bus_stop_sign(palette, map, static_cast<std::uint32_t>(sx),
                                             static_cast<std::uint32_t>(sy),
                                             static_cast<std::uint32_t>(sz), *s))
                        return shaped(bus_stop_panel, c.a);
                }
            }
        }
    }
    if (london_window(x, y, z, c)) return shaped(window, c.a);
    return std::nullopt;
}

// Tests a box of colours given by its lowest and highest channels, not a list of colours. Black
// and white voxels together span every colour, so a hit does not prove that the colour occurs.
bool within(VxlColor low, VxlColor high, Rgb rgb) {
    return low.r <= rgb[0] && rgb[0] <= high.r && low.g <= rgb[1] && rgb[1] <= high.g &&
           low.b <= rgb[2] && rgb[2] <= high.b;
}

EmissiveAppearance swatch_appearance(const EmissiveSwatch& s) {
    const Rgb surface = s.surface_color.value_or(s.color);
    const Rgb light = s.light_color.value_or(surface);
    return {s.intensity, with_fourth(surface, 255), with_fourth(light, 255)};
}

}  // namespace

// Which shaped emitters a palette has: only two palettes have any.
enum class EmissiveShapes : std::uint8_t { none, city_of_chicago, london };

namespace {

// Goes by the palette's name, compared exactly and with case, and not by its swatches. A renamed
// palette loses its shapes even if its swatches are the same.
EmissiveShapes shapes_of(const EmissivePalette& palette) {
    if (palette.name == "CityOfChicago") return EmissiveShapes::city_of_chicago;
    if (palette.name == "London") return EmissiveShapes::london;
    return EmissiveShapes::none;
}

std::optional<EmissiveAppearance> shaped_appearance(EmissiveShapes shapes,
                                                    const EmissivePalette& palette,
                                                    const VxlMap& map, std::uint32_t x,
                                                    std::uint32_t y, std::uint32_t z,
                                                    VxlColor color) {
    switch (shapes) {
        case EmissiveShapes::city_of_chicago:
            return chicago_shapes(map, x, y, z, color);
        case EmissiveShapes::london:
            return london_shapes(palette, map, x, y, z, color);
        case EmissiveShapes::none:
            break;
    }
    return std::nullopt;
}

// A summary of chicago_shapes and london_shapes, kept beside them: every
// shaped emitter wants one of a few exact colours at its depths, except
// London's windows, which take dark or bluish colours at depths 204 to 224.
bool shapes_may_glow(EmissiveShapes shapes, VxlColor low, VxlColor high, std::uint32_t z) {
    // Has to be widened along with the shape rules: a depth or colour missing here makes may_glow
    // deny a voxel that appearance_at would light.
    switch (shapes) {
        case EmissiveShapes::city_of_chicago:
            return z >= 210 && within(low, high, white);
        case EmissiveShapes::london:
            // The depth span covers the windows, red signs, bus stop signs and their panels,
            // whatever their colours. The other shapes are lamp-white at depths from 140 to 233,
            // so for them the colour is tested without a depth.
            return (z >= 204 && z <= 224) || within(low, high, lamp_white);
        case EmissiveShapes::none:
            break;
    }
    return false;
}

}  // namespace

EmissivePalette emissive_palette_for(std::string_view map_name) {
    for (const PaletteRow& row : palettes) {
        // The swatches refer to constant tables that last as long as the program, so the palette
        // can be copied and kept.
        if (row.name == map_name) return {std::string(row.name), row.swatches, row.cast_gain};
    }
    return {std::string(map_name), {}, default_cast_gain};
}

bool palette_is_empty(const EmissivePalette& palette) {
    // For palettes from emissive_palette_for, empty also means that no shape can glow, because
    // both maps with shapes have swatches.
    return palette.swatches.empty();
}

std::uint8_t emissive_intensity(const EmissivePalette& palette, VxlColor color) {
    // Knows no position, so shaped emitters yield 0 here just like colours that do not glow.
    const std::optional<EmissiveAppearance> a = emissive_appearance(palette, color);
    return a ? a->intensity : 0;
}

std::optional<EmissiveAppearance> emissive_appearance(const EmissivePalette& palette,
                                                      VxlColor color) {
    const Rgb rgb = {color.r, color.g, color.b};
    // Stops at the first fit, which gives earlier rows priority. EmissiveMatcher::appearance has
    // to keep the same order.
    for (const EmissiveSwatch& s : palette.swatches) {
        bool match = true;
        for (std::size_t i = 0; i < 3 && match; ++i)
            match = std::abs(int{rgb[i]} - int{s.color[i]}) <= s.tolerance;
        if (match) return swatch_appearance(s);
    }
    return std::nullopt;
}

std::optional<EmissiveAppearance> emissive_appearance_at(const EmissivePalette& palette,
                                                         const VxlMap& map, std::uint32_t x,
                                                         std::uint32_t y, std::uint32_t z,
                                                         VxlColor color) {
    // Swatches win over shapes, and the neighbour scans are skipped when one fits.
    if (std::optional<EmissiveAppearance> a = emissive_appearance(palette, color)) return a;
    return shaped_appearance(shapes_of(palette), palette, map, x, y, z, color);
}

// Each swatch takes one bit of a 64-bit word, so a palette of more than 64 swatches is searched
// row by row instead.
EmissiveMatcher::EmissiveMatcher(const EmissivePalette& palette)
    : palette_(palette), shapes_(shapes_of(palette)), indexed_(palette.swatches.size() <= 64) {
    if (!indexed_) return;
    // Bit i of accepts_[channel][v] says that swatch i tolerates value v in that channel. The
    // swatch (247, 255, 223) with tolerance 4 sets its bit for red 243 to 251, green 251 to 255
    // and blue 219 to 227. The clamping keeps 255 + 4 from indexing past the table.
    for (std::size_t i = 0; i < palette_.swatches.size(); ++i) {
        const EmissiveSwatch& s = palette_.swatches[i];
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const int low = std::max(0, int{s.color[channel]} - int{s.tolerance});
            const int high = std::min(255, int{s.color[channel]} + int{s.tolerance});
            for (int v = low; v <= high; ++v)
                accepts_[channel][static_cast<std::size_t>(v)] |= std::uint64_t{1} << i;
        }
    }
}

std::optional<EmissiveAppearance> EmissiveMatcher::appearance(VxlColor color) const {
    if (!indexed_) return emissive_appearance(palette_, color);
    // A bit survives when its swatch accepts all three channels. The lowest one is the earliest
    // row, as in the linear search: (249, 160, 19) in TokyoNeon leaves bits 11 to 15, and row 11
    // is taken.
    const std::uint64_t all = accepts_[0][color.r] & accepts_[1][color.g] & accepts_[2][color.b];
    // Without this test countr_zero would return 64 for zero and index past the swatches.
    if (all == 0) return std::nullopt;
    return swatch_appearance(palette_.swatches[static_cast<std::size_t>(std::countr_zero(all))]);
}

std::optional<EmissiveAppearance> EmissiveMatcher::appearance_at(const VxlMap& map, std::uint32_t x,
                                                                 std::uint32_t y, std::uint32_t z,
                                                                 VxlColor color) const {
    // Has to keep the order of emissive_appearance_at, swatches before shapes, or the two would
    // disagree.
    if (std::optional<EmissiveAppearance> a = appearance(color)) return a;
    return shaped_appearance(shapes_, palette_, map, x, y, z, color);
}

bool EmissiveMatcher::may_glow(VxlColor low, VxlColor high, std::uint32_t z) const {
    if (indexed_) {
        // Gathers, per channel, the swatches that accept some value between low and high; a swatch
        // left in all three could match. Channels are judged apart, so in Atlantis the voxels
        // (255, 0, 7) and (0, 204, 0) together give a yes although neither glows. Each low has to
        // be no greater than its high, or that channel gathers nothing.
        std::array<std::uint64_t, 3> any{};
        const std::array<std::array<std::uint8_t, 2>, 3> ranges = {
            {{low.r, high.r}, {low.g, high.g}, {low.b, high.b}}};
        for (std::size_t channel = 0; channel < 3; ++channel)
            for (int v = ranges[channel][0]; v <= ranges[channel][1]; ++v)
                any[channel] |= accepts_[channel][static_cast<std::size_t>(v)];
        if ((any[0] & any[1] & any[2]) != 0) return true;
    } else {
        // The same question for unindexed palettes: two ranges overlap when each begins no later
        // than the other ends. In int, a reference of 3 with tolerance 5 can start at -2 without
        // wrapping.
        for (const EmissiveSwatch& s : palette_.swatches) {
            const Rgb lows = {low.r, low.g, low.b}, highs = {high.r, high.g, high.b};
            bool overlaps = true;
            for (std::size_t i = 0; i < 3 && overlaps; ++i)
                overlaps = int{highs[i]} >= int{s.color[i]} - int{s.tolerance} &&
                           int{lows[i]} <= int{s.color[i]} + int{s.tolerance};
            if (overlaps) return true;
        }
    }
    return shapes_may_glow(shapes_, low, high, z);
}

std::uint32_t london_underground_strip(const VxlMap& map, std::uint32_t x, std::uint32_t y,
                                       std::uint32_t z, std::int32_t dx, std::int32_t dy) {
    // The starting cell is counted without being looked at, so the caller has to know already that
    // it is lamp-white.
    std::uint32_t length = 1;
    for (const std::int64_t side : {-1, 1}) {
        // Six steps a side are enough for callers that ask for a length of six: a side that uses
        // them all already makes seven. Four cells on one side and one on the other give 1 + 4 + 1
        // = 6. The map edge ends a run like any other colour.
        for (std::int64_t k = 1; k <= 6; ++k) {
            if (!cell_is(map, std::int64_t{x} + k * side * dx, std::int64_t{y} + k * side * dy, z,
                         lamp_white))
                break;
            ++length;
        }
    }
    return length;
}

bool london_bus_stop_sign(const EmissivePalette& palette, const VxlMap& map, std::uint32_t x,
                          std::uint32_t y, std::uint32_t z, VxlColor color) {
    if (palette.name != "London" || !is(color, white) || z < 216 || z > 219) return false;
    // The layers are fixed, so the cells of a sign are judged over its full height: eight white
    // cells among the 5 x 5 x 4 around it, and at least one red cell in layer 215, just above.
    return at_least(map, around(x, y, 2, 216, 219), white, 8) &&
           at_least(map, around(x, y, 2, 215, 215), sign_red, 1);
}

}  // namespace quarrion::world
