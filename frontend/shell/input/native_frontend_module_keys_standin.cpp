// Where the input routing hands over to the match connection, the lobby,
// the tutorial, the in-match menus and the map editor: each call does the
// plain model step its owner takes, or nothing where the owner's glue does
// the work.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

bool NativeFrontendModule::Impl::standin_request_ugc_save(std::uint8_t) {
    return false;
}

void NativeFrontendModule::Impl::standin_consume_change_team_action(
    std::optional<ChangeTeamAction> action) {
    if (action == ChangeTeamAction::Back && navigation.pop()) play_menu_sound(1);
}

void NativeFrontendModule::Impl::standin_handle_class_selection_action(
    std::optional<ClassSelectionAction> action) {
    if (action == ClassSelectionAction::Back && navigation.pop()) play_menu_sound(1);
}

bool NativeFrontendModule::Impl::standin_in_game_selection_menu() const {
    return class_selection_from_match && navigation.active() == FrontendScreen::ClassSelection;
}

void NativeFrontendModule::Impl::standin_close_selection_menu_to_world() {
    navigation.return_to(FrontendScreen::GameHud);
}

void NativeFrontendModule::Impl::standin_open_kick_vote_select() {
    kick_vote_menu.open(change_team_menu.state);
    cancel_pointer_capture();
}

void NativeFrontendModule::Impl::standin_release_kick_vote(std::optional<ui::Point> pixels) {
    kick_vote_menu.pointer_release(pixels);
}

}  // namespace quarrion::frontend
