// Stand-ins for the map editor's layers of the HUD screen: the screenshot
// view, the status tab and the in-editor settings draw nothing until the
// editor's screens exist.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

ui::DrawList NativeFrontendModule::Impl::ugc_screenshot_hud_draw_list() {
    return {};
}

ui::DrawList NativeFrontendModule::Impl::ugc_status_tab_draw_list(ui::PixelExtent) {
    return {};
}

ui::DrawList NativeFrontendModule::Impl::ugc_game_settings_layers(ui::PixelExtent) {
    return {};
}

}  // namespace quarrion::frontend
