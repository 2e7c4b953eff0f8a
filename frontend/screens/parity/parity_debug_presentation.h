#pragma once
#include <cstdint>

#include "frontend/screens/parity/parity_debug_menu_model.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct ParityDebugPresentationContext {
    platform::WindowExtent extent;
    std::uint16_t background_opacity = 1000;  // per mille
};

// Stateless: the catalogue list, the selected row's details, the buttons and,
// while asked for, the outlines of the screen's hit areas.
class ParityDebugPresentation {
public:
    // Throws std::invalid_argument "invalid parity debug presentation
    // context" for an empty window or an opacity above 1000.
    static ui::DrawList build(const ParityDebugMenuModel& model,
                              const ParityDebugPresentationContext& context);
};

}  // namespace quarrion::frontend
