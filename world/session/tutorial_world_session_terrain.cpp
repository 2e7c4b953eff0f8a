#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "world/effects/mersenne_twister.h"
#include "world/map/voxel_collapse.h"
#include "world/map/voxel_ray.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"
#include "world/session/world_session_limits.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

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
constexpr std::uint32_t deepest_editable_z = 238;
constexpr std::int32_t light_relight_reach = 6;

bool same_rgb(VxlColor a, VxlColor b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

bool in_target_box(std::size_t target, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    const auto& c = target_centers[target];
    auto within = [](std::int64_t v, std::int32_t centre) {
        return v >= centre - target_half_size && v <= centre + target_half_size;
    };
    return within(x, c[0]) && within(y, c[1]) && within(z, c[2]);
}

}  // namespace

std::array<double, 27> melee_damage_pattern(std::uint8_t seed, double base, double spread) {
    const std::array<std::uint32_t, 1> key{seed};
    Mt19937Reference generator(key);
    std::array<double, 27> damage{};
    for (double& cell : damage) {
        const double u = generator.next_res53();
        cell = std::ceil((u * spread + base) * 4.0) / 4.0;
    }
    return damage;
}

Vec3 TutorialWorldSession::aim_direction() const {
    const Vec3& look = player_.orientation;
    const double length = std::sqrt(look.x * look.x + look.y * look.y + look.z * look.z);
    if (!(length >= 1e-9)) return {-1.0, 0.0, 0.0};
    return {look.x / length, look.y / length, look.z / length};
}

std::optional<VoxelRayHit> TutorialWorldSession::aim_ray(double reach) const {
    if (!map_) return std::nullopt;
    return raycast_voxels(*map_, player_.position, aim_direction(), reach);
}

void TutorialWorldSession::mark_dirty_around(std::uint32_t x, std::uint32_t y, std::int32_t reach) {
    for (std::int32_t dy = -reach; dy <= reach; ++dy)
        for (std::int32_t dx = -reach; dx <= reach; ++dx) {
            const std::int64_t cx = static_cast<std::int64_t>(x) + dx;
            const std::int64_t cy = static_cast<std::int64_t>(y) + dy;
            if (cx >= 0 && cy >= 0)
                mark_dirty(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
        }
}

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

bool TutorialWorldSession::damage_voxel(std::uint32_t x, std::uint32_t y, std::uint32_t z,
                                        double amount, bool collapse) {
    if (!map_ || z > deepest_editable_z || x > 511 || y > 511) return false;
    const std::optional<VxlColor> colour = map_->color(x, y, z);
    if (colour && same_rgb(*colour, target_red)) {
        for (std::size_t target = 0; target < target_centers.size(); ++target) {
            if (target_destroyed_[target] || !in_target_box(target, x, y, z)) continue;
            destroy_target(target);
            return true;
        }
    }
    const std::uint8_t result = map_->add_damage(x, y, z, static_cast<float>(amount));
    if (result == 0) return false;
    mark_dirty(x, y);
    if (result == 1) return false;
    if (static_lights_.remove_at(x, y, z)) mark_dirty_around(x, y, light_relight_reach);
    if (collapse) {
        const std::array<VoxelCell, 1> removed{VoxelCell{x, y, z}};
        collapse_from(removed);
    }
    return true;
}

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

bool TutorialWorldSession::place_block(bool flare) {
    // Flare blocks are placed by the sandbox's block line rules, which come
    // with the sandbox tools; the tutorial toolbar places plain blocks.
    if (flare || !map_) return false;
    const std::uint32_t available = weapon_sandbox_ ? inventory_.blocks() : blocks_remaining_;
    if (!unlimited_blocks && available < 1) return false;
    const std::optional<VoxelRayHit> hit = aim_ray(4.0);
    if (!hit) return false;
    const std::int64_t x = static_cast<std::int64_t>(hit->cell[0]) + hit->normal[0];
    const std::int64_t y = static_cast<std::int64_t>(hit->cell[1]) + hit->normal[1];
    const std::int64_t z = static_cast<std::int64_t>(hit->cell[2]) + hit->normal[2];
    if (x < 0 || y < 0 || z < 0 || x > 511 || y > 511 || z > 239) return false;
    const VoxelCell cell{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                         static_cast<std::uint32_t>(z)};
    if (map_->solid(cell.x, cell.y, cell.z) || block_overlaps_player(cell)) return false;
    if (!map_->set_voxel(cell.x, cell.y, cell.z, build_color_)) return false;
    seconds_since_primary_ = 0.0;
    if (const WeaponDefinition* block = find_weapon_definition(tool_id::block))
        tutorial_cooldown_ = block->use_interval;
    if (!unlimited_blocks) {
        if (weapon_sandbox_) {
            inventory_.spend_blocks(1);
            blocks_remaining_ = inventory_.blocks();
        } else {
            --blocks_remaining_;
        }
    }
    attack_events_.block_placed = true;
    mark_dirty(cell.x, cell.y);
    return true;
}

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
        if (!map_ || !map_->solid(cell.x, cell.y, cell.z)) continue;
        const bool gone = damage_voxel(cell.x, cell.y, cell.z, damage[i], false);
        if (gone) destroyed.push_back(cell);
        if (cell == hit) event.destroyed = gone;
    }
    collapse_from(destroyed);
    terrain_impacts_.push_back(event);
}

}  // namespace quarrion::world
