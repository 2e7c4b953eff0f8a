#pragma once
// The boot and match loading screens drawn from their snapshots, in design
// canvas units (the splash in window pixels).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "frontend/match/loading_screen.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

namespace loading_screen_assets {
inline constexpr std::string_view splash = "png/ui/ugc_splash.png";
inline constexpr std::string_view boot_title = "png/ui/title_and_copyright.png";
inline constexpr std::string_view boot_bullet = "png/ui/progress_bullet_large.png";
inline constexpr std::string_view boot_bullet_dark = "png/ui/progress_bullet_dark_large.png";
}  // namespace loading_screen_assets

struct LoadingPresentationContext {
    ui::PixelExtent extent;        // both at least 1
    std::uint16_t opacity = 1000;  // of the window-filling splash, per mille
    bool blink = false;            // glow phase of the START button
    std::function<std::string(std::string_view)> translate;
};

// Both builds throw std::invalid_argument ("invalid loading presentation
// context", "invalid boot loading snapshot", "invalid match loading
// snapshot") before drawing anything; the frontend catches it at the screen.
class BootLoadingPresentation {
public:
    ui::DrawList build(const BootLoadingSnapshot& snapshot,
                       const LoadingPresentationContext& context) const;
};

class MatchLoadingPresentation {
public:
    ui::DrawList build(const MatchLoadingSnapshot& snapshot,
                       const LoadingPresentationContext& context) const;
};

// The screen boundary of the frontend: a build that refuses its input draws
// nothing and logs one "[loading]" line instead of escaping the frame.
ui::DrawList build_boot_loading_screen(const BootLoadingSnapshot& snapshot,
                                       const LoadingPresentationContext& context);
ui::DrawList build_match_loading_screen(const MatchLoadingSnapshot& snapshot,
                                        const LoadingPresentationContext& context);

// The status line: empty when ready, a known status translated with the map
// name in its first "{0}" behind "LITERAL|", any other status unchanged.
std::string loading_status_text(const MatchLoadingSnapshot& snapshot,
                                const std::function<std::string(std::string_view)>& translate);

// The scores tab and the custom rules panel of the match loading screen.
void append_scores(ui::DrawList& list, const MatchLoadingSnapshot& snapshot);
void append_custom_rules(ui::DrawList& list, const MatchLoadingSnapshot& snapshot);

}  // namespace quarrion::frontend
