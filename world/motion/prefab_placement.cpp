/*
 * Works out where a prefab goes in the voxel map, whether it fits, how its preview is drawn and
 * which voxels are written. The ghost position, the fit check, the preview matrix and the smoke
 * rings share one integer quarter-turn rotation, so changing it moves them all together. Writing
 * is a separate path: voxels are staged as absolute map cells, without rotation, and a commit puts
 * them into the map and empties the stage.
 */
#include "world/motion/prefab_placement.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

namespace limits = vxl_map_limits;

constexpr double ghost_min_reach = 4.0;
constexpr double ghost_max_reach = 24.0;
constexpr int ghost_max_lift = 64;

// Cell arithmetic wraps like the packets' 32-bit values instead of
// overflowing: hostile origins must not be undefined behaviour.
std::int32_t wrap(std::int64_t v) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}
std::int32_t neg(std::int32_t v) {
    return wrap(-std::int64_t{v});
}

PrefabPlacementCell add(PrefabPlacementCell a, PrefabPlacementCell b) {
    return {wrap(std::int64_t{a.x} + b.x), wrap(std::int64_t{a.y} + b.y),
            wrap(std::int64_t{a.z} + b.z)};
}

// Negative coordinates count as air. Large ones are capped before narrowing, since a bare cast
// would turn 2^32 into 0 and test a real cell.
bool solid_at(const VxlMap& map, std::int64_t x, std::int64_t y, std::int64_t z) {
    if (x < 0 || y < 0 || z < 0) return false;
    return map.solid(static_cast<std::uint32_t>(std::min<std::int64_t>(x, UINT32_MAX)),
                     static_cast<std::uint32_t>(std::min<std::int64_t>(y, UINT32_MAX)),
                     static_cast<std::uint32_t>(std::min<std::int64_t>(z, UINT32_MAX)));
}

// Rounds towards minus infinity where plain division rounds towards zero: -3 gives -2, not -1.
std::int64_t floor_div2(std::int64_t v) {
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

}  // namespace

// Turns about the origin in a fixed order: roll, then pitch, then yaw. Only the low two bits of an
// angle count, so 5 acts as 1. With roll 1 and yaw 1, (1, 2, 3) becomes (1, -3, 2) and then (3, 1,
// 2).
PrefabPlacementCell rotate_prefab_cell(PrefabPlacementCell c, std::uint8_t yaw, std::uint8_t pitch,
                                       std::uint8_t roll) {
    for (int i = 0; i < (roll & 3); ++i)
        c = {c.x, neg(c.z), c.y};
    for (int i = 0; i < (pitch & 3); ++i)
        c = {c.z, c.y, neg(c.x)};
    for (int i = 0; i < (yaw & 3); ++i)
        c = {neg(c.y), c.x, c.z};
    return c;
}

// The cache key does not hold the cells, so a new list has to drop the stored answer here.
void PrefabPlacementPreview::reset(std::vector<PrefabPlacementCell> cells) {
    cells_ = std::move(cells);
    cached_ = false;
}

// The returned reference points at the stored result, which a later evaluation can overwrite; copy
// it to keep it. An empty prefab comes out inside the map, with no free cells and no contact.
const PrefabPlacementEvaluation& PrefabPlacementPreview::evaluate(const VxlMap& map,
                                                                  PrefabPlacementCell anchor,
                                                                  std::uint8_t yaw,
                                                                  std::uint8_t pitch,
                                                                  std::uint8_t roll) {
    const std::array<std::uint8_t, 3> rotation{yaw, pitch, roll};
    if (cached_ && cached_map_ == map.identity() && cached_revision_ == map.revision() &&
        cached_anchor_ == anchor && cached_rotation_ == rotation)
        return result_;
    PrefabPlacementEvaluation r;
    r.inside_map = true;
    r.cell_count = static_cast<std::uint32_t>(std::min<std::size_t>(cells_.size(), UINT32_MAX));
    for (const PrefabPlacementCell& cell : cells_) {
        const PrefabPlacementCell turned = rotate_prefab_cell(cell, yaw, pitch, roll);
        // Summed in 64 bits rather than with add(), so an anchor near the 32-bit limit stays
        // outside the map instead of wrapping back into it.
        const std::int64_t x = std::int64_t{anchor.x} + turned.x;
        const std::int64_t y = std::int64_t{anchor.y} + turned.y;
        const std::int64_t z = std::int64_t{anchor.z} + turned.z;
        if (x < 0 || y < 0 || x >= limits::width || y >= limits::length || z < 1 ||
            z > limits::deepest_editable_z)
            r.inside_map = false;
        const bool solid = solid_at(map, x, y, z);
        if (!solid) ++r.free_cells;
        // A cell that is itself in solid ground counts as contact too. Once contact is found, the
        // neighbour lookups are skipped for the remaining cells.
        if (!r.touches_terrain)
            r.touches_terrain = solid || solid_at(map, x - 1, y, z) || solid_at(map, x + 1, y, z) ||
                                solid_at(map, x, y - 1, z) || solid_at(map, x, y + 1, z) ||
                                solid_at(map, x, y, z - 1) || solid_at(map, x, y, z + 1);
    }
    result_ = r;
    cached_ = true;
    cached_map_ = map.identity();
    cached_revision_ = map.revision();
    cached_anchor_ = anchor;
    cached_rotation_ = rotation;
    return result_;
}

PrefabGhostPosition prefab_ghost_position(const VxlMap& map,
                                          std::span<const PrefabPlacementCell> cells,
                                          const PrefabGhostRequest& request) {
    const std::uint8_t yaw = request.align_to_camera ? (request.camera_quarter & 3) : request.yaw;

    // Turned bounds of the cells (of the size box when no cells are given).
    PrefabPlacementCell mn{0, 0, 0}, mx{0, 0, 0};
    // The first turned cell replaces the zero start; otherwise the bounds of a prefab lying away
    // from the origin would stretch to include it.
    bool first = true;
    auto extend = [&](PrefabPlacementCell c) {
        c = rotate_prefab_cell(c, yaw, request.pitch, request.roll);
        if (first) {
            mn = mx = c;
            first = false;
            return;
        }
        mn = {std::min(mn.x, c.x), std::min(mn.y, c.y), std::min(mn.z, c.z)};
        mx = {std::max(mx.x, c.x), std::max(mx.y, c.y), std::max(mx.z, c.z)};
    };
    if (!cells.empty()) {
        for (const PrefabPlacementCell& c : cells)
            extend(c);
    } else {
        const PrefabPlacementCell far{std::max(request.size.x, 1) - 1,
                                      std::max(request.size.y, 1) - 1,
                                      std::max(request.size.z, 1) - 1};
        // Quarter turns map a box onto a box, so the eight corners are enough to find the turned
        // bounds.
        for (int corner = 0; corner < 8; ++corner)
            extend({corner & 1 ? far.x : 0, corner & 2 ? far.y : 0, corner & 4 ? far.z : 0});
    }

    // The aimed cell.
    Vec3 dir = request.view_direction;
    double len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    if (!std::isfinite(len) || len <= 1e-9) {
        dir = {1.0, 0.0, 0.0};
        len = 1.0;
    }
    dir = {dir.x / len, dir.y / len, dir.z / len};
    const double extent =
        std::max({static_cast<double>(mx.x) - mn.x, static_cast<double>(mx.y) - mn.y,
                  static_cast<double>(mx.z) - mn.z}) +
        1.0;
    // Larger prefabs are held further away: an extent of 5 cells gives a reach of 8, a single cell
    // gives 4, and from 21 cells on it stays at 24.
    const double reach = std::clamp(extent + 3.0, ghost_min_reach, ghost_max_reach);
    PrefabPlacementCell centre;
    const Vec3& eye = request.position;
    // The size limit also keeps the floored coordinates below within 32 bits; converting a double
    // beyond that range is undefined.
    const bool eye_ok = std::isfinite(eye.x) && std::isfinite(eye.y) && std::isfinite(eye.z) &&
                        std::fabs(eye.x) < 1e6 && std::fabs(eye.y) < 1e6 && std::fabs(eye.z) < 1e6;
    if (eye_ok) {
        const auto hit = trace_first_solid(
            map, {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)},
            {static_cast<float>(dir.x), static_cast<float>(dir.y), static_cast<float>(dir.z)},
            static_cast<float>(reach));
        if (hit) {
            centre = {static_cast<std::int32_t>(hit->cell[0]) + hit->normal[0],
                      static_cast<std::int32_t>(hit->cell[1]) + hit->normal[1],
                      static_cast<std::int32_t>(hit->cell[2]) + hit->normal[2]};
        } else {
            centre = {static_cast<std::int32_t>(std::floor(eye.x + dir.x * reach)),
                      static_cast<std::int32_t>(std::floor(eye.y + dir.y * reach)),
                      static_cast<std::int32_t>(std::floor(eye.z + dir.z * reach))};
        }
    }
    // Centres the footprint on the aimed cell and puts its deepest row there, as +z points down.
    // Flooring keeps the result the same when a turn mirrors the span: 0..3 and -3..0 both cover
    // centre-1 to centre+2, where truncation would shift the second by one.
    PrefabPlacementCell corner{wrap(centre.x - floor_div2(std::int64_t{mn.x} + mx.x)),
                               wrap(centre.y - floor_div2(std::int64_t{mn.y} + mx.y)),
                               wrap(std::int64_t{centre.z} - mx.z)};

    if (request.lift_out_of_terrain) {
        auto buried = [&]() {
            auto check = [&](PrefabPlacementCell c) {
                const PrefabPlacementCell p =
                    add(corner, rotate_prefab_cell(c, yaw, request.pitch, request.roll));
                return solid_at(map, p.x, p.y, p.z);
            };
            if (!cells.empty()) return std::any_of(cells.begin(), cells.end(), check);
            return false;
        };
        // Smaller z is higher. The lift ends after 64 cells even if the prefab is still buried,
        // and corner and centre move together so their offset holds. A ghost built from the size
        // box alone has no cells to test and is not lifted.
        for (int i = 0; i < ghost_max_lift && buried(); ++i) {
            corner.z = wrap(std::int64_t{corner.z} - 1);
            centre.z = wrap(std::int64_t{centre.z} - 1);
        }
    }
    return {corner, centre};
}

std::array<float, 16> prefab_preview_transform(std::array<float, 3> pivot, PrefabPlacementCell cell,
                                               std::uint8_t yaw, std::uint8_t pitch,
                                               std::uint8_t roll) {
    // Row r of the matrix is the turned unit vector of axis r.
    std::array<std::array<double, 3>, 3> rows{};
    for (int r = 0; r < 3; ++r) {
        const PrefabPlacementCell e{r == 0, r == 1, r == 2};
        const PrefabPlacementCell t = rotate_prefab_cell(e, yaw, pitch, roll);
        rows[r] = {double(t.x), double(t.y), double(t.z)};
    }
    // Cells turn about their centres: p -> R(p - pivot - h) + h + cell.
    const double h = 0.5;
    const double q[3] = {pivot[0] + h, pivot[1] + h, pivot[2] + h};
    // The half cell keeps a turned cube in its own cell. With pivot and cell at 0 and yaw 1, t
    // becomes (1, 0, 0), so x and y map to 1 - y and x, both still within 0..1.
    std::array<double, 3> t{cell.x + h, cell.y + h, cell.z + h};
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            t[c] -= q[r] * rows[r][c];
    std::array<float, 16> m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[r * 4 + c] = static_cast<float>(rows[r][c]);
    m[12] = static_cast<float>(t[0]);
    m[13] = static_cast<float>(t[1]);
    m[14] = static_cast<float>(t[2]);
    m[15] = 1.0f;
    return m;
}

// Multiplies the channels as fractions of 255, rounded to nearest: 255 leaves the other colour
// unchanged and 128 times 128 gives 64. Alpha comes from the packet alone.
VxlColor retail_prefab_blend(VxlColor packet, VxlColor voxel) {
    auto mul = [](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>((unsigned{a} * unsigned{b} + 127u) / 255u);
    };
    return {mul(packet.r, voxel.r), mul(packet.g, voxel.g), mul(packet.b, voxel.b), packet.a};
}

// All or nothing: a refused batch leaves the earlier ones staged. The subtraction cannot wrap,
// because this check keeps the stored count at or below max_voxels.
bool PrefabPlacementTransaction::stage(std::span<const PrefabPlacementVoxel> voxels) {
    if (voxels.size() > max_voxels - voxels_.size()) return false;
    voxels_.insert(voxels_.end(), voxels.begin(), voxels.end());
    return true;
}

// Voxels outside the editable range are skipped without failing the rest. The count covers only
// writes that set_voxel reports as done, and a second commit writes nothing until more is staged.
std::size_t PrefabPlacementTransaction::commit(VxlMap& map) {
    std::size_t changed = 0;
    for (const PrefabPlacementVoxel& v : voxels_) {
        if (v.x < 0 || v.y < 0 || v.z < 0 || v.x >= static_cast<std::int32_t>(limits::width) ||
            v.y >= static_cast<std::int32_t>(limits::length) ||
            v.z > static_cast<std::int32_t>(limits::deepest_editable_z))
            continue;
        if (map.set_voxel(static_cast<std::uint32_t>(v.x), static_cast<std::uint32_t>(v.y),
                          static_cast<std::uint32_t>(v.z), v.color))
            ++changed;
    }
    voxels_.clear();
    return changed;
}

std::vector<PrefabSmokeRing> prefab_smoke_rings(std::span<const PrefabModelVoxel> voxels,
                                                std::uint32_t x_size, PrefabPlacementCell origin,
                                                std::uint8_t yaw, std::uint8_t pitch,
                                                std::uint8_t roll) {
    // The cell centres are kept because the radius is measured from the row's mean, which is known
    // only after the whole row is read.
    struct Row {
        double sum_x = 0.0, sum_y = 0.0;
        std::size_t count = 0;
        std::vector<std::array<double, 2>> cells;
    };
    std::map<std::int32_t, Row, std::greater<>> rows;  // deepest row first
    for (const PrefabModelVoxel& v : voxels) {
        const PrefabPlacementCell c =
            add(origin, rotate_prefab_cell({v.x, v.y, v.z}, yaw, pitch, roll));
        Row& row = rows[c.z];
        row.sum_x += c.x + 0.5;
        row.sum_y += c.y + 0.5;
        ++row.count;
        row.cells.push_back({c.x + 0.5, c.y + 0.5});
    }
    std::vector<const std::pair<const std::int32_t, Row>*> ordered;
    for (const auto& entry : rows)
        ordered.push_back(&entry);
    std::vector<PrefabSmokeRing> rings;
    const std::size_t n = std::min(ordered.size(), max_prefab_smoke_rings);
    const double min_radius = std::max(0.5, 0.25 * static_cast<double>(x_size));
    // When there are more rows than rings, integer steps pick them: ten rows and four rings would
    // give indexes 0, 3, 6 and 9, so the highest row is kept too.
    for (std::size_t i = 0; i < n; ++i) {
        // Spread the chosen rows evenly over all rows, keeping the deepest.
        const std::size_t index = n == ordered.size() ? i : i * (ordered.size() - 1) / (n - 1);
        const auto& [z, row] = *ordered[index];
        const double cx = row.sum_x / static_cast<double>(row.count);
        const double cy = row.sum_y / static_cast<double>(row.count);
        double radius = 0.0;
        for (const auto& c : row.cells)
            radius = std::max(radius, std::hypot(c[0] - cx, c[1] - cy));
        // The added half cell carries the ring from the farthest cell's centre towards its edge. A
        // lone cell gives 0.5, which min_radius raises to 2 for an x_size of 8.
        rings.push_back({{cx, cy, z + 0.5}, std::max(min_radius, radius + 0.5), z});
    }
    return rings;
}

}  // namespace quarrion::world
