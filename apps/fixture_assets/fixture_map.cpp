// The generated training map: rolling country with hills at the edges, a
// valley with a pond, and the tutorial's course laid out where the tutorial
// looks for it (z grows downwards; the course runs towards smaller x):
//
//   x 150..128  the start plateau (the spawn stands at (140.5, 76.5) on its
//               ground at z 233) inside a walled lane;
//   x 127..126  a trench to jump, with a step out on its far side;
//   x 112..102  a bunker the lane runs into, with a tunnel two cells high to
//               crouch through;
//   x  99..96   steps down to the shooting range, crates for cover;
//   x  58..34   the five targets on posts, at the boxes the session checks
//               (red and white rings), an earth bank behind them;
//   (118.5, 51.5) a stone tower south of the lane, its top platform at the
//               height the climb lesson checks, reached by a ramp of steps
//               with two breaks to bridge with blocks and a plug of earth to
//               dig through with the spade.
//
// The map is written straight as VXL columns: the solid cells of a column as
// bits, colours for the cells that can show, the ground below them left
// implicit, as the format intends. That keeps building it cheap.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "world/map/vxl_map_limits.h"

namespace quarrion::fixture_assets {

namespace {

namespace lim = world::vxl_map_limits;

constexpr std::string_view training_map = "maps/Training.vxl";
constexpr int map_width = static_cast<int>(lim::width);
constexpr int map_length = static_cast<int>(lim::length);
constexpr int map_depth = static_cast<int>(lim::depth);
constexpr int bottom = map_depth - 1;

struct Color {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// The tutorial's fixed colours: a hit on the red counts.
constexpr Color target_red{228, 51, 52};
constexpr Color target_white{232, 233, 233};

constexpr Color grass{92, 130, 70};
constexpr Color dry_grass{136, 142, 84};
constexpr Color dirt{118, 88, 60};
constexpr Color path_dirt{146, 118, 84};
constexpr Color stone{128, 126, 120};
constexpr Color dark_stone{96, 94, 92};
constexpr Color sand{196, 184, 140};
constexpr Color concrete{150, 148, 140};
constexpr Color timber{122, 90, 58};
constexpr Color crate_side{156, 120, 72};
constexpr Color earth_plug{104, 76, 50};
constexpr Color flag_cloth{170, 74, 60};

// The session's five target centres (cells).
constexpr std::array<std::array<int, 3>, 5> target_centers = {
    {{39, 62, 221}, {39, 91, 221}, {43, 60, 229}, {43, 93, 229}, {53, 78, 229}}};

// The tower: its 10 x 10 footprint centred on (118.5, 51.5) and the top of
// its platform, where a standing player's eye is at 199.75.
constexpr int tower_x0 = 114, tower_x1 = 123, tower_y0 = 47, tower_y1 = 56;
constexpr int tower_top = 202;
constexpr int plateau_z = 233;
constexpr int range_z = 236;

// --- noise ----------------------------------------------------------------------

std::uint32_t hash2(int x, int y, std::uint32_t seed) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                      static_cast<std::uint32_t>(y) * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double lattice(int x, int y, std::uint32_t seed) {
    return (hash2(x, y, seed) & 0xFFFF) / 65535.0;
}

// Smooth value noise in 0..1.
double value_noise(double x, double y, std::uint32_t seed) {
    const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    const double fx = x - xi, fy = y - yi;
    const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const double a = lattice(xi, yi, seed), b = lattice(xi + 1, yi, seed);
    const double c = lattice(xi, yi + 1, seed), d = lattice(xi + 1, yi + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

double fbm(double x, double y) {
    return 0.55 * value_noise(x / 96.0, y / 96.0, 1) + 0.3 * value_noise(x / 40.0, y / 40.0, 2) +
           0.15 * value_noise(x / 16.0, y / 16.0, 3);
}

double smoothstep(double e0, double e1, double v) {
    const double t = std::clamp((v - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// --- terrain heights (cells above the bottom row) -----------------------------------

// The country away from the course: low hills, higher ground at the map's
// edges and a valley running north to south with a pond in its floor.
double natural_height(int x, int y) {
    double h = 4.0 + 14.0 * fbm(x, y);
    const int edge = std::min({x, y, map_width - 1 - x, map_length - 1 - y});
    h += 0.5 * std::max(0, 56 - edge);
    const double valley_x = 300.0 + 24.0 * std::sin(y / 70.0);
    const double d = std::abs(x - valley_x);
    if (d < 44.0) h -= (44.0 - d) * 0.3;
    return std::clamp(h, 0.0, 60.0);
}

// The course's own heights, and how much of them holds here (1 inside the
// course, falling to 0 over 18 cells outside).
double course_height(int x) {
    const int plateau = bottom - plateau_z;
    const int range = bottom - range_z;
    if (x >= 100) return plateau;
    if (x >= 96) return range + (x - 96);  // steps down
    if (x >= 34) return range;
    return range + std::min(22.0, (34 - x) * 1.6);  // the bank behind the targets
}

double course_weight(int x, int y) {
    const double dx = std::max({20.0 - x, 0.0, x - 152.0});
    const double dy = std::max({38.0 - y, 0.0, y - 112.0});
    return 1.0 - smoothstep(0.0, 18.0, std::hypot(dx, dy));
}

// --- the map being built ----------------------------------------------------------

class MapSketch {
public:
    MapSketch() : bits(static_cast<std::size_t>(map_width) * map_length), tops(bits.size()) {}

    void set_top(int x, int y, int z) {
        tops[index(x, y)] = static_cast<std::uint8_t>(z);
        fill(x, y, z, bottom);
    }
    int top(int x, int y) const { return tops[index(x, y)]; }

    bool solid(int x, int y, int z) const {
        if (x < 0 || y < 0 || x >= map_width || y >= map_length || z < 0) return true;
        if (z > bottom) return true;
        return (bits[index(x, y)][z >> 6] >> (z & 63)) & 1u;
    }

    void put(int x, int y, int z, Color c) {
        if (!inside(x, y, z)) return;
        bits[index(x, y)][z >> 6] |= std::uint64_t{1} << (z & 63);
        colours[key(x, y, z)] = c;
    }
    void box(int x0, int y0, int z0, int x1, int y1, int z1, Color c) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z)
                    put(x, y, z, c);
    }
    void clear(int x, int y, int z) {
        if (!inside(x, y, z) || z == bottom) return;
        bits[index(x, y)][z >> 6] &= ~(std::uint64_t{1} << (z & 63));
        colours.erase(key(x, y, z));
    }
    void clear_box(int x0, int y0, int z0, int x1, int y1, int z1) {
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y)
                for (int z = z0; z <= z1; ++z)
                    clear(x, y, z);
    }
    // A column of terrain lowered or raised to a new top, keeping the ground colours.
    void retop(int x, int y, int z) {
        clear_box(x, y, 0, x, y, z - 1);
        set_top(x, y, z);
    }

    Color color(int x, int y, int z) const {
        if (const auto found = colours.find(key(x, y, z)); found != colours.end())
            return found->second;
        return ground_color(x, y, z);
    }

    std::vector<std::uint8_t> vxl() const;

private:
    using Bits = std::array<std::uint64_t, 4>;

    static std::size_t index(int x, int y) { return std::size_t(y) * map_width + std::size_t(x); }
    static std::uint32_t key(int x, int y, int z) {
        return (static_cast<std::uint32_t>(y) * map_width + static_cast<std::uint32_t>(x)) * 256u +
               static_cast<std::uint32_t>(z);
    }
    static bool inside(int x, int y, int z) {
        return x >= 0 && y >= 0 && z >= 0 && x < map_width && y < map_length && z <= bottom;
    }
    void fill(int x, int y, int z0, int z1) {
        Bits& b = bits[index(x, y)];
        for (int z = z0; z <= z1; ++z)
            b[z >> 6] |= std::uint64_t{1} << (z & 63);
    }

    Color ground_color(int x, int y, int z) const;
    // The first cell from z down that is solid (or air); the bottom row is
    // always solid, and past it counts as air.
    int next_cell(int x, int y, int z, bool want_solid) const {
        const Bits& b = bits[index(x, y)];
        for (int word = z >> 6; word < 4; ++word) {
            std::uint64_t w = want_solid ? b[word] : ~b[word];
            if (word == z >> 6) w &= ~std::uint64_t{0} << (z & 63);
            if (w != 0) return std::min(word * 64 + std::countr_zero(w), map_depth);
        }
        return map_depth;
    }

    std::vector<Bits> bits;
    std::vector<std::uint8_t> tops;  // the terrain's top before structures
    std::unordered_map<std::uint32_t, Color> colours;
};

Color varied(Color c, int x, int y, int z, int spread) {
    const int v = static_cast<int>(hash2(x * 31 + z, y, 7) % (2 * spread + 1)) - spread;
    const auto channel = [&](std::uint8_t value) {
        return static_cast<std::uint8_t>(std::clamp(value + v, 0, 255));
    };
    return {channel(c.r), channel(c.g), channel(c.b)};
}

Color MapSketch::ground_color(int x, int y, int z) const {
    const int t = top(x, y);
    const int depth = z - t;
    if (t >= bottom - 1) return varied(sand, x, y, z, 6);  // the pond's floor and shore
    if (depth == 0) {
        // Rock where the ground falls away steeply, dry grass on the heights,
        // the course's path in the middle of its lane.
        int fall = 0;
        for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}})
            if (x + dx >= 0 && y + dy >= 0 && x + dx < map_width && y + dy < map_length)
                fall = std::max(fall, top(x + dx, y + dy) - t);
        if (fall >= 3) return varied(stone, x, y, z, 8);
        if (x >= 34 && x <= 150 && y >= 74 && y <= 79) return varied(path_dirt, x, y, z, 6);
        const double dryness = smoothstep(200.0, 190.0, t) + 0.5 * value_noise(x / 9.0, y / 9.0, 9);
        return varied(dryness > 0.75 ? dry_grass : grass, x, y, z, 8);
    }
    if (depth < 4) return varied(dirt, x, y, z, 8);
    return varied(depth < 10 ? stone : dark_stone, x, y, z, 6);
}

// Columns as VXL spans: every cell of a run that can show is coloured; the
// ground under the deepest cell a neighbour can see is left implicit.
std::vector<std::uint8_t> MapSketch::vxl() const {
    std::vector<std::uint8_t> out;
    out.reserve(std::size_t(map_width) * map_length * 24);
    const auto put_color = [&](Color c) {
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(255);
    };
    for (int y = 0; y < map_length; ++y) {
        for (int x = 0; x < map_width; ++x) {
            int z = 0;
            int air_start = 0;
            for (;;) {
                const int a = next_cell(x, y, z, true);
                const int b = next_cell(x, y, a, false) - 1;
                const bool last = b == bottom;
                int colour_end = b;
                if (last) {
                    colour_end = a;
                    for (int c = bottom; c > a; --c) {
                        if (!solid(x - 1, y, c) || !solid(x + 1, y, c) || !solid(x, y - 1, c) ||
                            !solid(x, y + 1, c)) {
                            colour_end = c;
                            break;
                        }
                    }
                }
                const int count = colour_end - a + 1;
                out.push_back(static_cast<std::uint8_t>(last ? 0 : 1 + count));
                out.push_back(static_cast<std::uint8_t>(a));
                out.push_back(static_cast<std::uint8_t>(colour_end));
                out.push_back(static_cast<std::uint8_t>(air_start));
                for (int c = a; c <= colour_end; ++c)
                    put_color(color(x, y, c));
                if (last) break;
                air_start = b + 1;
                z = b + 1;
            }
        }
    }
    return out;
}

// --- the course -------------------------------------------------------------------

void build_terrain(MapSketch& map) {
    for (int y = 0; y < map_length; ++y)
        for (int x = 0; x < map_width; ++x) {
            const double w = course_weight(x, y);
            double h = natural_height(x, y);
            if (w > 0.0) h = h + (course_height(x) - h) * w;
            map.set_top(x, y, bottom - static_cast<int>(std::lround(h)));
        }
}

// Stone walls three cells high along both sides of the lane, with a gate
// towards the tower.
void build_lane(MapSketch& map) {
    for (int x = 100; x <= 152; ++x)
        for (const int y : {65, 89}) {
            if (y == 65 && x >= 115 && x <= 121) continue;  // the gate
            const int t = map.top(x, y);
            map.box(x, y, t - 3, x, y, t - 1, varied(stone, x, y, 0, 10));
        }
    // The start's back wall.
    for (int y = 65; y <= 89; ++y)
        map.box(152, y, plateau_z - 3, 152, y, plateau_z - 1, varied(stone, 152, y, 0, 10));
}

// Two cells wide across the lane, two deep on the near side and one on the
// far side: a jump clears it, and a player who falls in walks out ahead,
// since a jump rises only a little over one cell and a walker climbs one.
void build_trench(MapSketch& map) {
    for (int y = 66; y <= 88; ++y) {
        map.retop(127, y, plateau_z + 2);
        map.retop(126, y, plateau_z + 1);
    }
}

// A concrete block over the lane with a tunnel two cells high: standing
// players do not fit, crouching ones do.
void build_bunker(MapSketch& map) {
    map.box(102, 66, plateau_z - 7, 112, 88, plateau_z - 1, concrete);
    map.box(101, 64, plateau_z - 8, 113, 90, plateau_z - 8, dark_stone);  // the roof's lip
    map.clear_box(102, 74, plateau_z - 2, 112, 79, plateau_z - 1);
    // Slits to look through.
    map.clear_box(112, 68, plateau_z - 5, 112, 71, plateau_z - 5);
    map.clear_box(112, 82, plateau_z - 5, 112, 85, plateau_z - 5);
}

// A wooden crate, two cells each way, standing on the ground.
void build_crate(MapSketch& map, int x, int y) {
    const int t = map.top(x, y);
    map.box(x, y, t - 2, x + 1, y + 1, t - 1, crate_side);
    map.box(x, y, t - 2, x + 1, y + 1, t - 2, timber);
}

void build_range(MapSketch& map) {
    for (const auto& [x, y] :
         {std::pair{86, 70}, {86, 83}, {72, 66}, {72, 87}, {66, 70}, {144, 69}, {134, 84}})
        build_crate(map, x, y);
    // A low firing line of sandbags.
    for (int y = 68; y <= 86; ++y)
        if (y < 75 || y > 78) map.put(92, y, range_z - 1, varied(sand, 92, y, 0, 8));
}

// A board in the plane x = centre facing the range: a red bullseye, a white
// ring and a red rim, on a post down to the ground. Boards stay within 2.5
// cells of their centre: the session's target boxes reach 5 cells, and a
// larger board would lie partly in a neighbour's box, where a hit counts for
// the neighbour.
void build_target(MapSketch& map, const std::array<int, 3>& centre) {
    const auto [cx, cy, cz] = centre;
    for (int y = cy - 2; y <= cy + 2; ++y)
        for (int z = cz - 2; z <= cz + 2; ++z) {
            const double r = std::hypot(y - cy, z - cz);
            if (r > 2.5) continue;
            map.put(cx, y, z, r < 0.5 || r > 1.5 ? target_red : target_white);
        }
    const int ground = map.top(cx, cy);
    map.box(cx - 1, cy, cz, cx - 1, cy, ground - 1, timber);
}

// The tower, its ramp of steps with two breaks and the earth plug, and a flag.
void build_tower(MapSketch& map) {
    map.box(tower_x0, tower_y0, tower_top, tower_x1, tower_y1, plateau_z - 1, stone);
    for (int x = tower_x0; x <= tower_x1; x += 3)
        map.box(x, tower_y0, tower_top, x, tower_y1, tower_top, dark_stone);  // courses
    // Battlements every other cell, with the ramp's landing kept open.
    for (int x = tower_x0; x <= tower_x1; ++x)
        for (int y = tower_y0; y <= tower_y1; ++y) {
            const bool edge = x == tower_x0 || x == tower_x1 || y == tower_y0 || y == tower_y1;
            const bool landing = y == tower_y0 && x <= tower_x0 + 3;
            if (edge && !landing && (x + y) % 2 == 0) map.put(x, y, tower_top - 1, dark_stone);
        }
    map.box(118, 51, tower_top - 9, 118, 51, tower_top - 1, timber);
    map.box(119, 51, tower_top - 9, 122, 51, tower_top - 7, flag_cloth);

    // The ramp: two cells wide around three sides, one cell up a step, from
    // the lane's side to the landing on the platform.
    struct Step {
        int x0, y0, x1, y1;
    };
    std::vector<Step> steps;
    for (int x = tower_x1 + 2; x >= tower_x0 - 2; --x)
        steps.push_back({x, tower_y1 + 1, x, tower_y1 + 2});
    for (int y = tower_y1; y >= tower_y0 - 2; --y)
        steps.push_back({tower_x0 - 2, y, tower_x0 - 1, y});
    for (int x = tower_x0; x <= tower_x0 + 3; ++x)
        steps.push_back({x, tower_y0 - 2, x, tower_y0 - 1});
    for (std::size_t k = 0; k < steps.size(); ++k) {
        const int top = std::max(tower_top, plateau_z - 1 - static_cast<int>(k));
        const bool broken = k == 9 || k == 10 || k == 19;  // bridged with blocks
        const Step& s = steps[k];
        const int surface = broken ? top + 4 : top;
        map.box(s.x0, s.y0, surface, s.x1, s.y1, plateau_z - 1, stone);
        if (k == 25) {
            // Earth over the ramp at head height: dig through with the spade.
            map.box(s.x0, s.y0, top - 3, s.x1, s.y1, top - 1, earth_plug);
        }
    }
}

std::vector<std::uint8_t> build_map() {
    MapSketch map;
    build_terrain(map);
    build_lane(map);
    build_trench(map);
    build_bunker(map);
    build_range(map);
    for (const auto& centre : target_centers)
        build_target(map, centre);
    build_tower(map);
    return map.vxl();
}

}  // namespace

// Built once a process: every tree a test program writes holds the same map.
const std::vector<std::uint8_t>& training_map_bytes() {
    static const std::vector<std::uint8_t> bytes = build_map();
    return bytes;
}

bool write_training_map(TreeWriter& tree) {
    return tree.add(training_map, training_map_bytes());
}

}  // namespace quarrion::fixture_assets
