/*
 * Gives burning and goo block entities a light that follows them, and records which map chunks
 * must be rebuilt when one changes. A pass over entities_ creates, moves or recolours lights in
 * static_lights_, using patch_lights_ to remember the cell where each entity's light was put. A
 * second pass takes away lights whose entity is gone. Changes end in dirty_chunks_ through
 * mark_dirty, column by column.
 */
#include <algorithm>
#include <cmath>

#include "world/effects/retail_effects.h"
#include "world/map/vxl_map_limits.h"
#include "world/session/tutorial_world_session.h"
#include "world/session/tutorial_world_session_impl.h"

namespace quarrion::world {

using namespace session_detail;

namespace {

constexpr std::uint32_t chunk_cells = 16;
constexpr std::uint32_t last_column = vxl_map_limits::width - 1;

// The negated test catches NaN as well as negative values, either of which would be undefined to
// cast to a byte. Example: 0.5 scales to 127.5 and rounds to 128, while 1.2 scales to 306 and is
// held at 255.
std::uint8_t colour_byte(float value) {
    const double scaled = std::round(255.0 * static_cast<double>(value));
    if (!(scaled >= 0.0)) return 0;
    return static_cast<std::uint8_t>(std::min(scaled, 255.0));
}

bool lit_patch(const LocalEntity& entity) {
    return (entity.kind == entity_block_fire || entity.kind == entity_block_goo) && entity.active &&
           !entity.removed && std::isfinite(entity.position.x) &&
           std::isfinite(entity.position.y) && std::isfinite(entity.position.z);
}

std::int32_t cell_of(double value, double top) {
    return static_cast<std::int32_t>(floor_clamped(value, top));
}

}  // namespace

// Example: column (31, 16) lies in chunk (1, 1), on its last x and first y, so chunks (2, 1), (1,
// 0) and (2, 0) are marked too. Columns on the map's edge have no neighbour on that side, and
// without the x != 0 test cx - 1 would wrap around.
void TutorialWorldSession::mark_dirty(std::uint32_t x, std::uint32_t y) {
    if (x > last_column || y > last_column) return;
    const std::uint32_t cx = x / chunk_cells;
    const std::uint32_t cy = y / chunk_cells;
    dirty_chunks_.mark_chunk({cx, cy});
    // Meshes read one cell beyond their chunk, and the corner occlusion of a
    // chunk's corner column reads the diagonal one too.
    std::optional<std::uint32_t> nx;
    std::optional<std::uint32_t> ny;
    if (x % chunk_cells == chunk_cells - 1 && x != last_column) nx = cx + 1;
    if (x % chunk_cells == 0 && x != 0) nx = cx - 1;
    if (y % chunk_cells == chunk_cells - 1 && y != last_column) ny = cy + 1;
    if (y % chunk_cells == 0 && y != 0) ny = cy - 1;
    if (nx) dirty_chunks_.mark_chunk({*nx, cy});
    if (ny) dirty_chunks_.mark_chunk({cx, *ny});
    if (nx && ny) dirty_chunks_.mark_chunk({*nx, *ny});
}

void TutorialWorldSession::mark_light_dirty(const StaticLight& light) {
    if (!std::isfinite(light.radius)) return;
    const std::int64_t reach =
        static_cast<std::int64_t>(std::ceil(std::min(light.radius, 512.0f))) + 1;
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
        for (std::int64_t dx = -reach; dx <= reach; ++dx) {
            const std::int64_t x = static_cast<std::int64_t>(light.x) + dx;
            const std::int64_t y = static_cast<std::int64_t>(light.y) + dy;
            if (x < 0 || y < 0 || x > last_column || y > last_column) continue;
            mark_dirty(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        }
    }
}

void TutorialWorldSession::refresh_patch_lights() {
    const double dt = config_.tick_step;
    auto light_at = [](std::int32_t x, std::int32_t y, std::int32_t z, VxlColor colour) {
        return StaticLight{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                           static_cast<std::uint32_t>(z), colour, patch_light_radius};
    };
    for (const LocalEntity& entity : entities_) {
        if (!lit_patch(entity)) continue;
        const std::int32_t x = cell_of(entity.position.x, 511.0);
        const std::int32_t y = cell_of(entity.position.y, 511.0);
        const std::int32_t z = cell_of(entity.position.z, 239.0);
        // A new record skips the countdown test and is lit in this same call. An existing one that
        // hasn't moved waits until its countdown runs out, so its fuse colour changes in steps.
        auto [found, created] = patch_lights_.try_emplace(entity.id, PatchLight{x, y, z, 0.0});
        PatchLight& patch = found->second;
        patch.countdown -= dt;
        if (!created) {
            const bool moved = patch.x != x || patch.y != y || patch.z != z;
            if (!moved && patch.countdown > 0.0) continue;
            if (moved) {
                // The old cell is known only from the record, so its light must go before the
                // record is overwritten below.
                static_lights_.remove_at(static_cast<std::uint32_t>(patch.x),
                                         static_cast<std::uint32_t>(patch.y),
                                         static_cast<std::uint32_t>(patch.z));
                mark_light_dirty(light_at(patch.x, patch.y, patch.z, {}));
            }
        }
        patch = PatchLight{x, y, z, patch_light_period};
        const std::array<float, 3> rgb = entity.kind == entity_block_fire
                                             ? block_fire_colour(entity.fuse)
                                             : block_goo_colour(entity.fuse);
        const StaticLight light =
            light_at(x, y, z, {colour_byte(rgb[0]), colour_byte(rgb[1]), colour_byte(rgb[2]), 255});
        if (static_lights_.add(light)) mark_light_dirty(light);
    }
    for (auto it = patch_lights_.begin(); it != patch_lights_.end();) {
        const std::uint64_t id = it->first;
        // Position isn't tested here, so a live patch whose position turns non-finite keeps its
        // last light.
        const bool alive = std::any_of(
            entities_.begin(), entities_.end(),
            [id](const LocalEntity& e) { return e.id == id && e.active && !e.removed; });
        if (alive) {
            ++it;
            continue;
        }
        const PatchLight& patch = it->second;
        if (static_lights_.remove_at(static_cast<std::uint32_t>(patch.x),
                                     static_cast<std::uint32_t>(patch.y),
                                     static_cast<std::uint32_t>(patch.z))) {
            // Negative columns are dropped before the unsigned cast; those past the far edge are
            // dropped by mark_dirty.
            for (std::int32_t dy = -4; dy <= 4; ++dy)
                for (std::int32_t dx = -4; dx <= 4; ++dx) {
                    const std::int32_t cx = patch.x + dx;
                    const std::int32_t cy = patch.y + dy;
                    if (cx >= 0 && cy >= 0)
                        mark_dirty(static_cast<std::uint32_t>(cx), static_cast<std::uint32_t>(cy));
                }
        }
        it = patch_lights_.erase(it);
    }
}

}  // namespace quarrion::world
