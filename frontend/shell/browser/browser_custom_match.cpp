// The custom-match screen on the running client. No lobby search stands
// behind it: a refresh ends at once with nothing found, back leaves the
// screen, and a join or create has nothing to open.
#include "frontend/screens/join/custom_match_presentation.h"
#include "frontend/shell/browser/browser_room_impl.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/shell_types.h"

namespace quarrion::frontend {

void BrowserRoomImpl::consume_custom_match_intent(std::optional<CustomMatchIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case CustomMatchIntentKind::refresh:
            custom_match_menu.complete_refresh({}, false);
            return;
        case CustomMatchIntentKind::back:
            if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
            return;
        default:
            return;
    }
}

ui::DrawList BrowserRoomImpl::custom_match_draw_list(ui::PixelExtent extent) const {
    return CustomMatchPresentation().build(custom_match_menu, {extent, 1000});
}

}  // namespace quarrion::frontend
