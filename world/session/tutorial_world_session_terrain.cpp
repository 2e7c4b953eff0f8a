/*
 * Turns aiming and tool use into changes of the voxel map, and reports them as events, dirty
 * columns and falling components. Aim rays find a cell; from there blocks, flares and deployables
 * are placed, or damage goes through damage_voxel, which ends in collapse_from or in the fall of a
 * whole coloured target. The cell coordinates are indices from 0 to 511 in x and y, and z grows
 * downward. Map edits come first and their bookkeeping after: block spending, relighting and the
 * search for unsupported voxels follow an edit that succeeded. Most entry points give up quietly
 * when there is no map or no hit.
 */
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "world/effects/mersenne_twister.h"
#include "world/map/voxel_collapse.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/motion/block_placement.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"
#include "world/session/world_session_limits.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

// Centres as x, y, z; the index is shared with target_destroyed_. The boxes around them overlap:
// target 0 spans x 34..44, y 57..67, z 216..226 and target 2 spans x 38..48, y 55..65, z 224..234,
// so a cell such as (40, 60, 225) lies in both.
constexpr std::array<std::array<std::int32_t, 3>, 5> target_centers{{
    {39, 62, 221},
    {39, 91, 221},
    {43, 60, 229},
    {43, 93, 229},
    {53, 78, 229},
}};
constexpr std::int32_t target_half_size = 5;
constexpr VxlColor target_red{228, 51, 52, 255};
constexpr VxlColor target_white{232, 233, 233, 255};
// Limit for damage, target clearing and flares. Ordinary block placement has its own limit of 239,
// so a block can be put one layer deeper than damage_voxel will touch.
constexpr std::uint32_t deepest_editable_z = 238;
constexpr std::int32_t light_relight_reach = 6;
constexpr std::uint32_t flare_block_cost = 10;

// Alpha is left out, so a voxel still matches a target colour when only its alpha differs.
bool same_rgb(VxlColor a, VxlColor b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool in_target_box(std::size_t target, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const auto& c = target_centers[target];
    // Both ends are inclusive, making the box 11 cells wide. The signed 64-bit parameter keeps the
    // unsigned coordinate from being compared with a converted negative bound.
    auto within = [](std::int64_t v, std::int32_t centre) {
        return v >= centre - target_half_size && v <= centre + target_half_size;
    };
    return within(x, c[0]) && within(y, c[1]) && within(z, c[2]);
}

}  // namespace

// The same seed, base and spread give the same 27 values, since the generator is built afresh from
// the seed and drawn from in a fixed order.
std::array<double, 27> melee_damage_pattern(std::uint8_t seed, double base, double spread) {
    const std::array<std::uint32_t, 1> key{seed};
    Mt19937Reference generator(key);
    std::array<double, 27> damage{};
    for (double& cell : damage) {
        const double u = generator.next_res53();
        // Rounds up to the next quarter: base 5, spread 5 and u = 0.31 give 6.55, then 26.2, then
        // 27, so 6.75. With spread 0 and base 7.5 every cell gets exactly 7.5.
        cell = std::ceil((u * spread + base) * 4.0) / 4.0;
    }
    return damage;
}

Vec3 TutorialWorldSession::aim_direction() const {
    const Vec3& look = player_.orientation;
    const double length = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
    // Written as a negated test so that a NaN length also takes the fallback, as a near-zero one
    // does; the division below would otherwise spread it into every ray.
    if (!(length >= 1e-9)) return {-1.0, 0.0, 0.0};
    return {look.x / length, look.y / length, look.z / length};
}

// A hit implies that map_ is set. Callers such as looked_at_block_color and fire_pistol depend on
// this when they dereference map_ without a test of their own.
std::optional<VoxelRayHit> TutorialWorldSession::aim_ray(double reach) const {
    if (!map_) return std::nullopt;
    return raycast_voxels(*map_, player_.position, aim_direction(), reach);
}

// Marks a square of columns, so a reach of 6 covers 13 by 13. The sums are signed 64-bit because x
// = 0 with dx = -6 must come out as -6 and be dropped, not wrap to a huge column.
void TutorialWorldSession::mark_dirty_around(std::uint32_t x, std::uint32_t y, std::int32_t reach) {
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
        for (std::int32_t dx = -reach; dx <= reach; ++dx) {
            const std::int64_t cx = static_cast<std::int64_t>(x) + dx;
            const std::int64_t cy = static_cast<std::int64_t>(y) + dy;
            if (cx >= 0 && cy >= 0)
                mark_dirty(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
        }
}

// Call this after the removed cells have left the map, because support is judged on the map as it
// stands. The size and the dirty columns are taken before the component is moved into the queue;
// afterwards it can no longer be relied on to hold its voxels.
void TutorialWorldSession::collapse_from(std::span<const VoxelCell> removed) {
    if (!map_ || removed.empty()) return;
    for (FallingComponent& component :
         collapse_unsupported_components(*map_, removed, world_session_limits::collapse_visits)) {
        attack_events_.voxels_set_falling += static_cast<std::uint32_t>(component.size());
        for (const FallingVoxel& voxel : component)
            mark_dirty(voxel.x, voxel.y);
        falling_components_.push_back(std::move(component));
    }
}

// Returns true only if the voxel is gone or a target came down; a voxel that was merely damaged
// gives false. With collapse set to false the caller takes over the duty of passing the removed
// cells to collapse_from, as apply_melee_terrain does.
bool TutorialWorldSession::damage_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                                        double amount, bool collapse) {
    if (!map_ || z > deepest_editable_z || x > 511 || y > 511) return false;
    const std::optional<VxlColor> colour = map_->color(x, y, z);
    // One hit on a red voxel of a standing target fells that whole target, whatever the amount,
    // and the voxel itself takes no ordinary damage. Where boxes overlap, the lowest index still
    // standing is chosen.
    if (colour && same_rgb(*colour, target_red)) {
        for (std::size_t target = 0; target < target_centers.size(); ++target) {
            if (target_destroyed_[target] || !in_target_box(target, x, y, z)) continue;
            destroy_target(target);
            return true;
        }
    }
    // Result 0 ends with no redraw, 1 redraws the column but counts as not destroyed, and higher
    // values go on to the removal steps.
    const std::uint8_t result = map_->add_damage(x, y, z, static_cast<float>(amount));
    if (result == 0) return false;
    mark_dirty(x, y);
    if (result == 1) return false;
    // A lost light changes the look of its surroundings as well, so the wider square is redrawn,
    // not just this column.
    if (static_lights_.remove_at(x, y, z)) mark_dirty_around(x, y, light_relight_reach);
    if (collapse) {
        const std::array<VoxelCell, 1> removed{VoxelCell{x, y, z}};
        collapse_from(removed);
    }
    return true;
}

// Clears only red and white voxels in the box and leaves other colours standing. The flag and the
// counter change even if nothing was cleared, and the counter rises on each call, so callers must
// skip targets already destroyed, as damage_voxel does.
void TutorialWorldSession::destroy_target(std::size_t target) {
    if (target >= target_centers.size()) return;
    const auto& c = target_centers[target];
    FallingComponent cleared;
    if (map_) {
        const auto low = [](std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
        const std::uint32_t x0 = low(c[0] - target_half_size),
                            x1 = std::min(c[0] + target_half_size, 511);
        const std::uint32_t y0 = low(c[1] - target_half_size),
                            y1 = std::min(c[1] + target_half_size, 511);
        const std::uint32_t z0 = low(c[2] - target_half_size);
        const std::uint32_t z1 =
            std::min<std::uint32_t>(c[2] + target_half_size, deepest_editable_z);
        for (std::uint32_t x = x0; x <= x1; ++x)
            for (std::uint32_t y = y0; y <= y1; ++y)
                for (std::uint32_t z = z0; z <= z1; ++z) {
                    // The colour has to be read before clear_voxel, because the falling copy
                    // carries it.
                    const std::optional<VxlColor> colour = map_->color(x, y, z);
                    if (!colour || !map_->solid(x, y, z) ||
                        !(same_rgb(*colour, target_red) || same_rgb(*colour, target_white)))
                        continue;
                    if (!map_->clear_voxel(x, y, z)) continue;
                    cleared.push_back(
                        FallingVoxel{x, y, z, colour->r, colour->g, colour->b, colour->a});
                    mark_dirty(x, y);
                }
    }
    target_destroyed_[target] = true;
    ++attack_events_.targets_destroyed;
    if (!cleared.empty()) {
        attack_events_.voxels_set_falling += static_cast<std::uint32_t>(cleared.size());
        falling_components_.push_back(std::move(cleared));
    }
}

// Steps from the struck cell across the struck face: a hit on (10, 20, 100) with normal (0, 0, -1)
// gives (10, 20, 99). Signed sums let a step off the map's low edge show up as -1 and be refused.
std::optional<VoxelCell> TutorialWorldSession::placement_cell(double reach) const {
    const std::optional<VoxelRayHit> hit = aim_ray(reach);
    if (!hit) return std::nullopt;
    const std::int64_t x = static_cast<std::int64_t>(hit->cell[0]) + hit->normal[0];
    const std::int64_t y = static_cast<std::int64_t>(hit->cell[1]) + hit->normal[1];
    const std::int64_t z = static_cast<std::int64_t>(hit->cell[2]) + hit->normal[2];
    if (x < 0 || y < 0 || z < 0 || x > 511 || y > 511 || z > 239) return std::nullopt;
    return VoxelCell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                     static_cast<std::uint32_t>(z)};
}

std::optional<VoxelCell> TutorialWorldSession::ugc_marker_cell(double reach) const {
    const std::optional<VoxelRayHit> hit = aim_ray(reach);
    // With z growing downward, normal (0, 0, -1) is the upper face, so a marker goes only on top
    // of a voxel.
    if (!hit || hit->normal != std::array<std::int32_t, 3>{0, 0, -1}) return std::nullopt;
    return placement_cell(reach);
}

std::optional<VxlColor> TutorialWorldSession::looked_at_block_color(double reach) const {
    const std::optional<VoxelRayHit> hit = aim_ray(reach);
    if (!hit) return std::nullopt;
    return map_->color(hit->cell[0], hit->cell[1], hit->cell[2]);
}

Vec3 TutorialWorldSession::placement_position(double reach) const {
    const std::optional<VoxelCell> cell = placement_cell(reach);
    if (!cell || cell->z >= 240) return player_.position;
    return {static_cast<double>(cell->x), static_cast<double>(cell->y),
            static_cast<double>(cell->z)};
}

// The player's box reaches 0.6 above the position and 2.25 below it, or 1.35 when crouched. The
// comparisons are strict, so touching is allowed: standing at z = 100 the box ends at 102.25 and
// blocks cell 102 but not 103, while crouching frees 102.
bool TutorialWorldSession::block_overlaps_player(const VoxelCell& cell) const {
    const Vec3& p = player_.position;
    const double bottom = player_.crouched ? 1.35 : 2.25;
    const std::array<double, 3> low{p.x - 0.45, p.y - 0.45, p.z - 0.6};
    const std::array<double, 3> high{p.x + 0.45, p.y + 0.45, p.z + bottom};
    const std::array<double, 3> c{static_cast<double>(cell.x), static_cast<double>(cell.y),
                                  static_cast<double>(cell.z)};
    for (std::size_t a = 0; a < 3; ++a)
        if (!(c[a] < high[a] && c[a] + 1.0 > low[a])) return false;
    return true;
}

// Needs map_ to be set, which place_block checks first. The block budget is counted in whole
// flares, so 25 available blocks allow 2.
std::optional<VoxelCell> TutorialWorldSession::flare_block_cell(std::uint32_t available) const {
    const Vec3 eye = player_.position;
    const BlockCellOccupied occupied = [eye](std::int32_t x, std::int32_t y, std::int32_t z) {
        return block_cell_overlaps_body(x, y, z, eye);
    };
    const BlockTarget target =
        resolve_block_target(*map_, eye, aim_direction(), 10.0, occupied, deepest_editable_z);
    if (!target.has_cell || target.x < 0 || target.y < 0 || target.z < 0) return std::nullopt;
    const std::array<VoxelCell, 1> line{VoxelCell{static_cast<std::uint32_t>(target.x),
                                                  static_cast<std::uint32_t>(target.y),
                                                  static_cast<std::uint32_t>(target.z)}};
    const BlockLineGhost ghost =
        evaluate_block_line_ghost(*map_, target, line, available / flare_block_cost,
                                  unlimited_blocks, true, occupied, deepest_editable_z);
    if (!ghost.placeable || ghost.cells.empty()) return std::nullopt;
    return line[0];
}

// Nothing is spent and no cooldown starts until set_voxel has succeeded, so a false return leaves
// the block count as it was.
bool TutorialWorldSession::place_block(bool flare) {
    if (!map_) return false;
    const std::uint32_t available = weapon_sandbox_ ? inventory_.blocks() : blocks_remaining_;
    const std::uint32_t cost = flare ? flare_block_cost : 1;
    if (!unlimited_blocks && available < cost) return false;
    std::optional<VoxelCell> target;
    if (flare) {
        target = flare_block_cell(available);
    } else if (const std::optional<VoxelRayHit> hit = aim_ray(4.0)) {
        const std::int64_t x = static_cast<std::int64_t>(hit->cell[0]) + hit->normal[0];
        const std::int64_t y = static_cast<std::int64_t>(hit->cell[1]) + hit->normal[1];
        const std::int64_t z = static_cast<std::int64_t>(hit->cell[2]) + hit->normal[2];
        if (x >= 0 && y >= 0 && z >= 0 && x <= 511 && y <= 511 && z <= 239)
            target = VoxelCell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                               static_cast<std::uint32_t>(z)};
    }
    if (!target) return false;
    const VoxelCell cell = *target;
    // Flare cells pass through these checks too, on top of the ones made in flare_block_cell.
    if (map_->solid(cell.x, cell.y, cell.z) || block_overlaps_player(cell)) return false;
    if (!map_->set_voxel(cell.x, cell.y, cell.z, build_color_)) return false;
    seconds_since_primary_ = 0.0;
    if (const WeaponDefinition* block = find_weapon_definition(tool_id::block))
        tutorial_cooldown_ = block->use_interval;
    if (!unlimited_blocks) {
        // In the sandbox the inventory owns the count and blocks_remaining_ only mirrors it;
        // otherwise blocks_remaining_ is the count itself, and the cost test above keeps the
        // subtraction from wrapping.
        if (weapon_sandbox_) {
            inventory_.spend_blocks(static_cast<std::uint16_t>(cost));
            blocks_remaining_ = inventory_.blocks();
        } else {
            blocks_remaining_ -= cost;
        }
    }
    attack_events_.block_placed = true;
    mark_dirty(cell.x, cell.y);
    if (flare) {
        const StaticLight light{cell.x, cell.y, cell.z, build_color_, 5.0f};
        if (static_lights_.add(light)) mark_dirty_around(cell.x, cell.y, light_relight_reach);
    }
    return true;
}

std::optional<TutorialWorldSession::DeployableTarget> TutorialWorldSession::deployable_target(
    std::uint8_t tool) const {
    const Vec3& p = player_.position;
    // The machine gun needs no ray: it goes to the rounded player column, and z = 100.4 gives
    // floor(103.4) = 103. The range test comes before the narrowing casts and, being negated,
    // rejects NaN too.
    if (tool == tool_id::machine_gun) {
        const double x = std::round(p.x), y = std::round(p.y), z = std::floor(p.z + 3.0);
        if (!(x >= 0.0 && x <= 511.0 && y >= 0.0 && y <= 511.0 && z >= 0.0 && z <= 239.0))
            return std::nullopt;
        return DeployableTarget{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y),
                                static_cast<std::uint16_t>(z), 4};
    }
    const std::optional<DeployablePlacement> rule = deployable_placement(tool);
    if (!rule) return std::nullopt;
    const std::optional<VoxelRayHit> hit = aim_ray(128.0);
    if (!hit) return std::nullopt;
    const std::uint8_t face =
        entity_face_from_normal(hit->normal[0], hit->normal[1], hit->normal[2]);
    if (face != 4 && !rule->any_face) return std::nullopt;
    const Vec3 corner{static_cast<double>(hit->cell[0]), static_cast<double>(hit->cell[1]),
                      static_cast<double>(hit->cell[2])};
    // Distances run to the low corner of the struck cell, not to the exact hit point, and the
    // spacing test uses the same corner. An active entity exactly at the spacing distance does not
    // block placement.
    const double distance = std::sqrt(squared_distance(p, corner));
    if (distance < rule->min_distance || distance > rule->max_distance) return std::nullopt;
    const double spacing = static_cast<double>(rule->spacing);
    for (const LocalEntity& entity : entities_)
        if (entity.active && std::sqrt(squared_distance(entity.position, corner)) < spacing)
            return std::nullopt;
    // This is the struck cell itself plus its face, unlike block placement, which takes the
    // neighbouring cell.
    return DeployableTarget{static_cast<std::uint16_t>(hit->cell[0]),
                            static_cast<std::uint16_t>(hit->cell[1]),
                            static_cast<std::uint16_t>(hit->cell[2]), face};
}

bool TutorialWorldSession::place_deployable(const WeaponAction& action) {
    const std::uint8_t kind = entity_placed_by_tool(action.tool);
    if (!find_entity_definition(kind)) return false;
    // A third charge is refused while two are in the list, and inactive ones count as well.
    if (kind == entity_kind::c4 &&
        std::count_if(entities_.begin(), entities_.end(),
                      [](const LocalEntity& e) { return e.kind == entity_kind::c4; }) >= 2)
        return false;
    const std::optional<DeployableTarget> target = deployable_target(action.tool);
    if (!target) return false;
    const std::uint64_t id = spawn_entity(
        kind, {double(target->x), double(target->y), double(target->z)}, 0, target->face);
    if (id == 0) return false;
    if (LocalEntity* entity = find_entity(id)) entity->anchored = true;
    // Counted here, and only on success, because process_weapon_action returns from this case
    // before it reaches advance_sequence.
    ++weapon_action_sequence_;
    seconds_since_primary_ = 0.0;
    return true;
}

// The event comes by value with cell, colour and normal filled in; this method sets its destroyed
// flag and queues it, even when nothing broke.
void TutorialWorldSession::apply_melee_terrain(const WeaponAction& action,
                                               const WeaponDefinition& definition,
                                               const VoxelCell& hit, TerrainImpactEvent event) {
    struct Offset {
        std::int32_t dx, dy, dz;
    };
    std::vector<Offset> cells;
    std::array<double, 27> cube_damage{};
    std::vector<double> damage;
    const auto cube = [&](double base, double spread) {
        cube_damage = melee_damage_pattern(action.seed, base, spread);
        std::size_t i = 0;
        // The loop order ties each random draw to one offset, with dz changing fastest; the struck
        // cell is number 13, from 9 + 3 + 1. Reordering the loops would change the damage pattern
        // for a given seed.
        for (std::int32_t dx = -1; dx <= 1; ++dx)
            for (std::int32_t dy = -1; dy <= 1; ++dy)
                for (std::int32_t dz = -1; dz <= 1; ++dz) {
                    cells.push_back({dx, dy, dz});
                    damage.push_back(cube_damage[i++]);
                }
    };
    switch (action.tool) {
        case tool_id::spade:
        case 4:
            cells = {{0, 0, -1}, {0, 0, 0}, {0, 0, 1}};
            damage = {5.0, 5.0, 5.0};
            break;
        case 3:
            cube(definition.block_damage, 5.0);
            break;
        case tool_id::zombie_hand:
            cube(definition.block_damage, 8.0);
            break;
        case 45:
            if (action.argument) {
                cube(7.5, 0.0);
                break;
            }
            cells = {{0, 0, 0}};
            damage = {definition.block_damage};
            break;
        case 50:
            cells = {{0, 0, 0}, {0, 0, 1}};
            damage = {2.0, 2.0};
            break;
        default:
            cells = {{0, 0, 0}};
            damage = {definition.block_damage};
            break;
    }
    std::vector<VoxelCell> destroyed;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const std::int64_t x = static_cast<std::int64_t>(hit.x) + cells[i].dx;
        const std::int64_t y = static_cast<std::int64_t>(hit.y) + cells[i].dy;
        const std::int64_t z = static_cast<std::int64_t>(hit.z) + cells[i].dz;
        if (x < 0 || y < 0 || z < 0 || x > 511 || y > 511 || z > deepest_editable_z) continue;
        const VoxelCell cell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                             static_cast<std::uint32_t>(z)};
        // Asked anew for each cell, since an earlier one may have felled a target and emptied this
        // cell already.
        if (!map_ || !map_->solid(cell.x, cell.y, cell.z)) continue;
        // Collapse is held back until the whole pattern has been applied, so that support is
        // judged once with all the gaps open.
        const bool gone = damage_voxel(cell.x, cell.y, cell.z, damage[i], false);
        if (gone) destroyed.push_back(cell);
        if (cell == hit) event.destroyed = gone;
    }
    collapse_from(destroyed);
    terrain_impacts_.push_back(event);
}

}  // namespace quarrion::world
