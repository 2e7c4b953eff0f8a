#pragma once
#include <cstdint>

#include "frontend/screens/identity/identity_menu_model.h"
#include "platform/window_port.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {

struct IdentityPresentationContext {
    platform::WindowExtent extent;
    std::uint16_t background_opacity = 1000;  // per mille
};

// Stateless: the shared background, a panel and the two labelled choices.
class IdentityPresentation {
public:
    // Throws std::invalid_argument "identity presentation context is invalid"
    // for an empty extent or an opacity above 1000.
    static ui::DrawList build(const IdentityMenuModel& model,
                              const IdentityPresentationContext& context);
};

}  // namespace quarrion::frontend
