// The user-made maps menu: its input and where each entry leads.
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

ui::DrawList NativeFrontendModule::Impl::ugc_select_draw_list(ui::PixelExtent extent) {
    return UgcSelectPresentation::build(ugc_select_menu, {extent.width, extent.height, 1000});
}

// Entries that lead onward play sound 0 and back plays sound 1. The editor browser and publish
// screens are opened by their own methods, while back pops the menu here.
void NativeFrontendModule::Impl::open_ugc_route(const UgcSelectActivation& activation) {
    switch (activation.action) {
        case UgcSelectAction::subscribe:
            play_menu_sound(0);
            // The page opens outside the client; the screen says where it went.
            if (activation.url && window.open_external_url(*activation.url)) {
                // The menu stays open underneath, as the browser is a separate window and nothing
                // else in the client changes.
                show_screen_notice(FrontendScreen::UgcSelect,
                                   "The Workshop page opened in your web browser.");
                return;
            }
            // Reached both when the entry carries no address and when the desktop refuses to open
            // it. The notice adds the address in brackets only in the second case, so the player
            // can still see where the page is.
            last_error = "the Workshop page could not be opened by the desktop";
            show_screen_notice(FrontendScreen::UgcSelect,
                               "The desktop could not open the Workshop page" +
                                   (activation.url ? " (" + *activation.url + ")." : "."));
            return;
        case UgcSelectAction::map_editor:
            play_menu_sound(0);
            open_ugc_editor_browser();
            return;
        case UgcSelectAction::publish_map:
            play_menu_sound(0);
            open_ugc_publish_screen();
            return;
        case UgcSelectAction::back:
            play_menu_sound(1);
            navigation.pop();
            return;
    }
}

}  // namespace quarrion::frontend
