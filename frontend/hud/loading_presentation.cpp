/*
 * Turns a preload snapshot into the draw list of the boot loading screen. The snapshot function
 * first reduces the raw progress to a clamped value and a count of lit bullets. The builder then
 * works from that count and the window size, so both must agree on boot_progress_steps. Nothing is
 * kept between calls.
 */
#include "frontend/hud/loading_presentation.h"

#include <algorithm>
#include <cmath>

#include "frontend/screens/main_menu_presentation.h"

namespace quarrion::frontend {

namespace {

// The bullet row, canvas units.
constexpr double bullet_left = 130.0;
constexpr double bullet_top = 540.0;
constexpr double bullet_pitch = 15.0;
constexpr double bullet_side = 13.0;

}  // namespace

BootLoadingSnapshot boot_loading_snapshot(const assets::PreloadSnapshot& snapshot) {
    BootLoadingSnapshot boot;
    double progress = snapshot.progress;
    // A NaN would pass through std::min, and casting it to an integer is undefined, so it becomes
    // 0 here.
    if (!std::isfinite(progress) || progress < 0.0) progress = 0.0;
    boot.progress = std::min(progress, 1.0);
    // Half progress lights 18 of 36 bullets; 0.99 gives 35.64 and so 35, which leaves the last one
    // dark until progress reaches 1.
    boot.filled_steps = std::min<std::uint32_t>(
        static_cast<std::uint32_t>(std::floor(boot.progress * boot_progress_steps)),
        boot_progress_steps);
    boot.state = snapshot.state;
    return boot;
}

ui::DrawList BootLoadingPresentation::build(const BootLoadingSnapshot& snapshot,
                                            const LoadingPresentationContext& context) {
    ui::DrawList list;
    list.reserve(2 + boot_progress_steps);
    if (context.extent.width == 0 || context.extent.height == 0) return list;
    list.push(cover_background_sprite(loading_screen_assets::splash, context.extent,
                                      std::min<std::uint16_t>(context.background_opacity, 1000)));
    ui::SpriteDrawCommand title;
    title.asset = std::string(loading_screen_assets::boot_title);
    title.rect = {200, 420, 400, 100};
    list.push(title);
    for (std::uint32_t i = 0; i < boot_progress_steps; ++i) {
        ui::SpriteDrawCommand bullet;
        bullet.asset =
            std::string(i < snapshot.filled_steps ? loading_screen_assets::boot_bullet
                                                  : loading_screen_assets::boot_bullet_dark);
        // A 13 unit bullet on a 15 unit pitch leaves a gap of 2; the last one spans 655 to 668.
        bullet.rect = {bullet_left + bullet_pitch * i, bullet_top, bullet_side, bullet_side};
        list.push(bullet);
    }
    return list;
}

}  // namespace quarrion::frontend
