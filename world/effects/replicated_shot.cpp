/*
 * Rebuilds the pellets of a hitscan shot from its seed and returns them as tracer data or as
 * terrain impact events. Both pellet functions run the same private trace, so equal arguments give
 * equal directions and hits in each. The bloom function stands apart: it keeps one record per
 * shooter and returns a spread that can be passed on as the spread argument. It advances that
 * record, so it has to be called once per shot and in shot order.
 */
#include "world/effects/replicated_shot.h"

#include <algorithm>
#include <cmath>

#include "world/effects/mersenne_twister.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"

namespace quarrion::world {
namespace {

using Vec3f = std::array<float, 3>;

// A non-finite or nearly zero vector falls back to +x, so the trace is never given a direction of
// NaN or of zero length.
Vec3f normalised_or_x(Vec3f v) {
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (!std::isfinite(length) || length <= 1e-6f) return {1.0f, 0.0f, 0.0f};
    return {v[0] / length, v[1] / length, v[2] / length};
}

struct TracedPellet {
    Vec3f direction{};
    std::optional<VoxelRayHit> hit;
};

// The pellets of one shot, drawn from the shot's seed exactly as the shooter's
// client draws them, each traced once.
std::vector<TracedPellet> trace_pellets(const VxlMap& map, Vec3f origin, Vec3f direction,
                                        std::uint8_t tool, std::uint8_t seed, bool scoped,
                                        std::optional<double> given_spread) {
    std::vector<TracedPellet> pellets;
    const WeaponDefinition* weapon = find_weapon_definition(tool);
    if (!weapon || weapon->melee || weapon->projectile || !(weapon->range > 0.0) ||
        weapon->pellets == 0)
        return pellets;
    const Vec3f aim = normalised_or_x(direction);
    double spread = 0.0;
    // A draw r in [0, 1) becomes r * first - second: unscoped that is -2 to 2, scoped -1 to 1,
    // each times the spread.
    double first = 4.0;
    double second = 2.0;
    // A scoped weapon with its own scoped spread takes this branch and ignores given_spread;
    // scoped weapons without one still honour it below.
    if (scoped && weapon->scoped_spread) {
        spread = std::max(0.0, *weapon->scoped_spread);
        first = 2.0;
        second = 1.0;
    } else {
        spread = weapon->hitscan_spread.value_or(weapon->accuracy);
        if (given_spread) spread = *given_spread;
        // Written as a negated test so that a NaN spread becomes 0 as well as a negative one.
        if (!(spread > 0.0)) spread = 0.0;
        if (scoped) {
            first = 2.0;
            second = 1.0;
        }
    }
    // Rounded to float and widened again; dropping the cast would change the low bits of the
    // offsets and thus the pellet directions.
    const double s = static_cast<float>(spread);
    const std::uint32_t key[1] = {seed};
    // One generator serves the whole shot with three draws per pellet in x, y, z order. Pellet 2
    // therefore uses draws 6 to 8, and an added, skipped or reordered draw would shift the pellets
    // after it.
    Mt19937Reference random(key);
    pellets.reserve(weapon->pellets);
    for (std::uint8_t i = 0; i < weapon->pellets; ++i) {
        Vec3f d = aim;
        for (float& component : d)
            component += static_cast<float>((random.next_res53() * first - second) * s);
        TracedPellet& pellet = pellets.emplace_back();
        pellet.direction = normalised_or_x(d);
        pellet.hit =
            trace_first_solid(map, origin, pellet.direction, static_cast<float>(weapon->range));
    }
    return pellets;
}

}  // namespace

double observe_hitscan_bloom(ObservedShotBloom& state, std::uint8_t tool, double now) {
    const WeaponDefinition* weapon = find_weapon_definition(tool);
    if (!weapon) return 0.0;
    // Returns before the record is touched, so a shot from a tool without bloom does not disturb
    // the bloom kept for another tool.
    if (!weapon->has_bloom) return weapon->hitscan_spread.value_or(weapon->accuracy);
    const double lo = weapon->bloom_min.value_or(1.0);
    const double hi = weapon->bloom_max ? std::max(*weapon->bloom_max, lo) : lo;
    double b = lo;
    // The stored bloom decays linearly with the time since the last shot, never below lo. A
    // changed tool starts at lo again, and a clock that steps back counts as no time passed.
    if (state.tool == tool && std::isfinite(state.bloom)) {
        b = state.bloom -
            std::max(0.0, now - state.time) * weapon->bloom_decay_per_second.value_or(0.0);
        b = std::max(b, lo);
    } else {
        state.tool = tool;
    }
    const double s_lo = weapon->spread_min_bloom.value_or(weapon->hitscan_spread.value_or(0.0));
    const double s_hi = weapon->spread_max_bloom.value_or(s_lo);
    double f = 0.0;
    // With bloom limits 1 and 3, a bloom of 2 gives f = 0.5, halfway between the two spreads.
    // Equal limits skip the division by zero and leave f at 0.
    if (hi > lo) f = std::min(1.0, std::max(0.0, (b - lo) / (hi - lo)));
    state.bloom = std::min(b + weapon->bloom_per_shot.value_or(0.0), hi);
    state.time = now;
    return s_lo + (s_hi - s_lo) * f;
}

std::vector<ReplicatedPellet> replicated_hitscan_pellets(const VxlMap& map, Vec3f origin,
                                                         Vec3f direction, std::uint8_t tool,
                                                         std::uint8_t seed, bool scoped,
                                                         std::optional<double> spread) {
    std::vector<ReplicatedPellet> out;
    for (const TracedPellet& p : trace_pellets(map, origin, direction, tool, seed, scoped, spread))
        out.push_back({p.direction, p.hit ? p.hit->point : Vec3f{}, p.hit.has_value()});
    return out;
}

std::vector<TerrainImpactEvent> replicated_hitscan_impacts(const VxlMap& map, Vec3f origin,
                                                           Vec3f direction, std::uint8_t tool,
                                                           std::uint8_t seed, bool scoped,
                                                           std::optional<double> spread) {
    std::vector<TerrainImpactEvent> out;
    std::vector<std::array<std::uint32_t, 3>> struck;
    for (const TracedPellet& p :
         trace_pellets(map, origin, direction, tool, seed, scoped, spread)) {
        if (!p.hit) continue;
        const auto cell = p.hit->cell;
        if (std::find(struck.begin(), struck.end(), cell) != struck.end()) continue;
        // Recorded before the colour is looked up, so a cell without a colour is not looked up
        // again for later pellets.
        struck.push_back(cell);
        const auto color = map.color(cell[0], cell[1], cell[2]);
        if (!color) continue;
        TerrainImpactEvent event;
        event.kind = terrain_impact_kind::bullet;
        event.cell = {cell[0], cell[1], cell[2]};
        event.color = *color;
        event.face_normal = p.hit->normal;
        event.destroyed = false;
        event.radius = 1.0f;
        event.tool = tool;
        event.position = p.hit->point;
        event.has_position = true;
        out.push_back(event);
    }
    return out;
}

}  // namespace quarrion::world
