// Where the input routing hands over to the match connection, the lobby,
// the tutorial, the in-match menus and the map editor: each call does the
// plain model step its owner takes, or nothing where the owner's glue does
// the work.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

// A fresh model replaces the menu only while no match is connected; during a match its current
// state survives the call.
void NativeFrontendModule::Impl::standin_refresh_pause_menu() {
    if (!match_connected()) pause_menu = PauseMenuModel{};
}

bool NativeFrontendModule::Impl::standin_request_ugc_save(std::uint8_t) {
    return false;
}

// Each forward route readies its model before the push, then shares cue 0 at the end; back returns
// early so that only cue 1 plays.
void NativeFrontendModule::Impl::standin_open_join_route(JoinMatchRoute route) {
    switch (route) {
        case JoinMatchRoute::server_browser:
            navigation.push(FrontendScreen::ServerBrowser);
            break;
        case JoinMatchRoute::direct_connect:
            direct_connect_menu.focus_input();
            set_text_input(true);
            navigation.push(FrontendScreen::DirectConnect);
            break;
        case JoinMatchRoute::friends_lobby:
            friends_lobby_menu.enter(std::chrono::steady_clock::now());
            set_text_input(true);
            navigation.push(FrontendScreen::FriendsLobby);
            break;
        case JoinMatchRoute::public_match:
            quick_play_menu.set_network_available(false);
            quick_play_menu.set_network_available(true);
            navigation.push(FrontendScreen::PublicMatch);
            // The search may yield nothing. The screen is then already pushed and stays open, with
            // no refresh started.
            if (const auto search = quick_play_menu.begin_search())
                begin_quick_play_refresh(*search);
            break;
        case JoinMatchRoute::back:
            navigation.pop();
            play_menu_sound(1);
            return;
    }
    play_menu_sound(0);
}

void NativeFrontendModule::Impl::standin_submit_social_intent(const FriendsLobbyIntent& intent) {
    // Only kind 0 leaves the lobby; any other intent ends here with the model, text input and
    // navigation unchanged.
    if (intent.kind != 0) return;
    friends_lobby_menu.leave();
    set_text_input(false);
    // The cue depends on the pop succeeding, so a refused pop is silent.
    if (navigation.pop()) play_menu_sound(1);
}

bool NativeFrontendModule::Impl::standin_in_game_selection_menu() const {
    return class_selection_from_match && navigation.active() == FrontendScreen::ClassSelection;
}

void NativeFrontendModule::Impl::standin_close_selection_menu_to_world() {
    navigation.return_to(FrontendScreen::GameHud);
}

void NativeFrontendModule::Impl::standin_open_kick_vote_select() {
    // The vote menu opens from the team menu's state. The capture reset that follows does not
    // touch the vote menu, so what was just opened stays intact.
    kick_vote_menu.open(change_team_menu.state);
    cancel_pointer_capture();
}

void NativeFrontendModule::Impl::standin_release_kick_vote(std::optional<ui::Point> pixels) {
    kick_vote_menu.pointer_release(pixels);
}

void NativeFrontendModule::Impl::standin_handle_server_browser_click(ui::Point, std::uint8_t) {}

}  // namespace quarrion::frontend
