#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "assets/preload_service.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

// The images the boot loading screen draws itself; the start-up preload
// never requests them.
namespace loading_screen_assets {
inline constexpr std::string_view splash = "png/ui/ugc_splash.png";
inline constexpr std::string_view boot_title = "png/ui/title_and_copyright.png";
inline constexpr std::string_view boot_bullet = "png/ui/progress_bullet_large.png";
inline constexpr std::string_view boot_bullet_dark = "png/ui/progress_bullet_dark_large.png";
}  // namespace loading_screen_assets

inline constexpr std::uint32_t boot_progress_steps = 36;

struct BootLoadingSnapshot {
    double progress = 0.0;           // 0 to 1
    std::uint32_t filled_steps = 0;  // of boot_progress_steps
    assets::PreloadBatchState state = assets::PreloadBatchState::Idle;
};

// The progress clamped to 0..1 (0 when not finite or negative), the filled
// steps rounded down, the state copied.
BootLoadingSnapshot boot_loading_snapshot(const assets::PreloadSnapshot& snapshot);

struct LoadingPresentationContext {
    platform::WindowExtent extent;
    std::uint16_t background_opacity = 1000;                // per mille
    std::function<std::string(std::string_view)> localize;  // may be empty
};

class BootLoadingPresentation {
public:
    // The splash covering the window, the title and a row of progress
    // bullets, the filled ones first.
    static ui::DrawList build(const BootLoadingSnapshot& snapshot,
                              const LoadingPresentationContext& context);
};

}  // namespace quarrion::frontend
