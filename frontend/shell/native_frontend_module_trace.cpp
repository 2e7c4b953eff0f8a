// The navigation and status trace, logged every tick under "nav" and "ui".
#include "core/diagnostic.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::trace_frontend_state() {
    const FrontendScreen screen = navigation.active().value_or(FrontendScreen::MainMenu);
    if (traced_screen != screen) {
        traced_screen = screen;
        core::diagnostic("nav", layout_screen_name(screen));
    }
    if (status_message != traced_status) {
        traced_status = status_message;
        if (!traced_status.empty()) core::diagnostic("ui", traced_status);
    }
}

}  // namespace quarrion::frontend
