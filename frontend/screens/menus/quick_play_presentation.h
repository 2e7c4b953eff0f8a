#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/quick_play_menu_model.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct QuickPlayPresentationContext {
    std::int32_t width = 0;  // window pixels
    std::int32_t height = 0;
    std::uint16_t background_opacity = 1000;  // per mille
};

namespace quick_play_assets {
// The 36 pictures, fonts and sounds the screen needs.
std::span<const MainMenuAsset> required();
}  // namespace quick_play_assets

// The playlist's letterbox picture.
std::string_view quick_play_mode_image_asset(const QuickPlayPlaylistDefinition& definition);

// Stateless: the same model always yields the same commands.
class QuickPlayPresentation {
public:
    // The background in window pixels under the layer. Throws
    // std::invalid_argument for an empty window or an opacity above 1000.
    static ui::DrawList build(const QuickPlayMenuModel& model,
                              const QuickPlayPresentationContext& context);
    // The screen itself, in canvas units.
    static ui::DrawList build_layer(const QuickPlayMenuModel& model);
};

}  // namespace quarrion::frontend
