// Window events as the shell keeps them: the close request and the window's
// state flags. Key,
// text and pointer routing to the screens arrive with the input routing.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::route_window_event(const platform::WindowEvent& event) {
    switch (event.type) {
        case platform::WindowEventType::close_requested:
            // A replayed close arrives only through the events; the run ends
            // at the end of this tick, without a frame.
            quit_requested = true;
            break;
        case platform::WindowEventType::minimized:
            window_minimized = true;
            break;
        case platform::WindowEventType::restored:
        case platform::WindowEventType::maximized:
            window_minimized = false;
            break;
        case platform::WindowEventType::focus_gained:
            window_focused = true;
            break;
        case platform::WindowEventType::focus_lost:
            window_focused = false;
            break;
        default:
            break;
    }
}

}  // namespace quarrion::frontend
