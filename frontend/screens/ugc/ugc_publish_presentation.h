#pragma once
// Draws the publish screen from its model: the map list or the details page,
// the chosen map's modes, the primary button and the dialog over them.
#include <cstdint>
#include <string>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class UgcPublishMenuModel;

struct UgcPublishPresentationContext {
    std::int32_t width = 0;  // window pixels
    std::int32_t height = 0;
    std::uint16_t opacity = 1000;  // of the background, per mille
    // The sprite name of the selected map's preview once the frontend has
    // made it a texture; empty shows "MAP_PREVIEW_UNAVAILABLE".
    std::string preview_texture;
};

class UgcPublishPresentation {
public:
    // In design-canvas units.
    static ui::DrawList build_layer(const UgcPublishMenuModel& model,
                                    const UgcPublishPresentationContext& context = {});
    // The window-covering background, then the layer. Throws
    // std::invalid_argument for an empty window or an opacity above 1000.
    static ui::DrawList build(const UgcPublishMenuModel& model,
                              const UgcPublishPresentationContext& context);
};

}  // namespace quarrion::frontend
