// The navigation and status trace, logged every tick under "nav" and "ui".
#include <string>

#include "core/diagnostic.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::trace_frontend_state() {
    const FrontendScreen screen = navigation.active().value_or(FrontendScreen::MainMenu);
    if (traced_screen != screen) {
        traced_screen = screen;
        std::string line(layout_screen_name(screen));
        if (screen == FrontendScreen::ClassSelection) {
            // What the class choice was opened with, for a log read after a
            // wrong spawn.
            const ClassSelectionMenuModel& selection = overlays_room->class_selection_model();
            line += " team=" + std::to_string(selection.team());
            line += " classes=" + std::to_string(selection.classes().size());
            line += overlays_room->selection_flow_state().joining ? " initial_join=1"
                                                                  : " initial_join=0";
            line +=
                " forced_team=" + (live_match.forced_team ? std::to_string(*live_match.forced_team)
                                                          : std::string("-"));
        }
        core::diagnostic("nav", line);
    }
    if (status_message != traced_status) {
        traced_status = status_message;
        if (!traced_status.empty()) core::diagnostic("ui", traced_status);
    }
}

}  // namespace quarrion::frontend
