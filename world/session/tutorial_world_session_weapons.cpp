#include <algorithm>
#include <cmath>

#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr double spade_reach = 4.0;
constexpr double tutorial_spade_damage = 5.0;

}  // namespace

void TutorialWorldSession::update_combat() {
    const double dt = config_.tick_step;
    // The sandbox's weapon runtime comes with its own update; until then the
    // sandbox only keeps its clocks.
    seconds_since_primary_ += dt;
    if (weapon_sandbox_) return;
    tutorial_toolbar_.tick(dt);
    tutorial_cooldown_ = std::max(tutorial_cooldown_ - dt, 0.0);
    if (pistol_reload_timer_ > 0.0) {
        pistol_reload_timer_ -= dt;
        if (pistol_reload_timer_ <= 0.0) {
            pistol_reload_timer_ = 0.0;
            const WeaponDefinition* pistol = find_weapon_definition(tool_id::pistol);
            const std::uint16_t clip_size = pistol ? pistol->clip_size : 0;
            const std::uint16_t n = static_cast<std::uint16_t>(
                std::min<int>(pistol_reserve_, std::max(0, clip_size - pistol_clip_)));
            pistol_clip_ = static_cast<std::uint16_t>(pistol_clip_ + n);
            pistol_reserve_ = static_cast<std::uint16_t>(pistol_reserve_ - n);
        }
    }
    const bool pressed = std::exchange(primary_pressed_combat_, false);
    const std::optional<std::uint8_t> tool = tutorial_toolbar_.selected_tool_id();
    if (!tool) return;
    const bool ready = tutorial_cooldown_ == 0.0;
    if (*tool == tool_id::block) {
        if (pressed && ready && blocks_remaining_ > 0) place_block(false);
    } else if (*tool == tool_id::pistol) {
        if (pressed && ready && pistol_reload_timer_ <= 0.0) {
            if (pistol_clip_ > 0)
                fire_pistol();
            else
                attack_events_.pistol_dry_fired = true;
        }
    } else if (*tool == tool_id::spade) {
        if ((pressed || primary_held_) && ready) swing_spade();
    }
}

void TutorialWorldSession::fire_pistol() {
    const WeaponDefinition* pistol = find_weapon_definition(tool_id::pistol);
    if (!pistol) return;
    --pistol_clip_;
    attack_events_.pistol_fired = true;
    tutorial_cooldown_ = pistol->use_interval;
    seconds_since_primary_ = 0.0;
    if (const std::optional<VoxelRayHit> hit = aim_ray(pistol->range)) {
        const VoxelCell cell{hit->cell[0], hit->cell[1], hit->cell[2]};
        const std::optional<VxlColor> colour = map_->color(cell.x, cell.y, cell.z);
        const bool destroyed =
            damage_voxel(cell.x, cell.y, cell.z, std::trunc(pistol->block_damage), true);
        if (colour) {
            TerrainImpactEvent event;
            event.kind = 0;
            event.cell = cell;
            event.color = *colour;
            event.face_normal = hit->normal;
            event.destroyed = destroyed;
            event.radius = 1.0f;
            event.tool = 0;
            terrain_impacts_.push_back(event);
        }
    }
    if (pistol_clip_ == 0 && pistol_reserve_ > 0) {
        attack_events_.pistol_reload_started = true;
        pistol_reload_timer_ = pistol->reload_time;
    }
}

void TutorialWorldSession::swing_spade() {
    seconds_since_primary_ = 0.0;
    attack_events_.spade_swung = true;
    if (const WeaponDefinition* spade = find_weapon_definition(tool_id::spade))
        tutorial_cooldown_ = spade->use_interval;
    const std::optional<VoxelRayHit> hit = aim_ray(spade_reach);
    if (!hit) return;
    const VoxelCell cell{hit->cell[0], hit->cell[1], hit->cell[2]};
    const std::optional<VxlColor> colour = map_->color(cell.x, cell.y, cell.z);
    if (!colour) return;
    TerrainImpactEvent event;
    event.kind = 1;
    event.cell = cell;
    event.color = *colour;
    event.face_normal = hit->normal;
    event.destroyed = damage_voxel(cell.x, cell.y, cell.z, tutorial_spade_damage, true);
    event.radius = 1.0f;
    event.tool = tool_id::spade;
    terrain_impacts_.push_back(event);
    attack_events_.spade_hit_terrain = true;
}

}  // namespace quarrion::world
