// What the main menu's and the pause menu's actions do, the in-match
// shortcuts into the pause menu's screens and the quick-play intents.
#include "audio/openal_frontend_audio.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room_impl.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/shell_types.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_social_client.h"
#include "network/protocol168/packets/roster.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Where a UGC save was asked from.
constexpr std::uint8_t save_from_pause_menu = 1;
// Given to the editor as the save's origin. RETRY asks the editor for the origin of the failed
// save, so a save made before leaving is requested again as one.
constexpr std::uint8_t save_before_leaving = 2;

// Compared with mode_fields[1] of the match's state info in refresh_pause_menu.
constexpr std::uint8_t map_creator_game_mode = 12;

}  // namespace

// The action is recorded and the sound played before anything is opened, so both happen even when
// a screen then fails to open. Most screens go through open_screen with the main menu as their
// origin; JoinMatch is pushed straight onto the navigation.
void InputRoomImpl::activate(MainMenuAction action) {
    services_.last_action = action;
    play_menu_sound(menu_sound::confirm);
    switch (action) {
        case MainMenuAction::tutorial:
            services_.world.begin_tutorial();
            return;
        case MainMenuAction::friends:
            open_screen(FrontendScreen::FriendsLobby, FrontendScreen::MainMenu);
            return;
        case MainMenuAction::leaderboard:
            open_screen(FrontendScreen::Leaderboard, FrontendScreen::MainMenu);
            return;
        case MainMenuAction::settings:
            open_screen(FrontendScreen::Settings, FrontendScreen::MainMenu);
            return;
        case MainMenuAction::ugc:
            open_screen(FrontendScreen::UgcSelect, FrontendScreen::MainMenu);
            return;
        case MainMenuAction::player_profile:
            open_screen(FrontendScreen::PlayerProfile, FrontendScreen::MainMenu);
            return;
        case MainMenuAction::create_match:
            open_create_match();
            return;
        case MainMenuAction::join_match:
            services_.navigation.push(FrontendScreen::JoinMatch);
            return;
        case MainMenuAction::quit:
            // Only raises a flag for whoever runs the frontend; nothing is shut down inside this
            // call.
            services_.quit_requested = true;
            return;
        case MainMenuAction::logout:
            // The sign-out is not done here: IdentityRoomImpl::screen_open does it when the
            // identity screen opens.
            if (services_.audio_ready && services_.audio) services_.audio->stop_menu_music();
            open_screen(FrontendScreen::Identity, FrontendScreen::MainMenu);
            return;
    }
}

void InputRoomImpl::open_create_match() {
    open_screen(FrontendScreen::CreateMatch, FrontendScreen::MainMenu);
}

// Only a refused request is answered here, with the failure message. Its RETRY leads back to this
// function, so a request refused again shows the message again.
void InputRoomImpl::request_pause_menu_save(std::uint8_t origin) {
    if (services_.editor->request_retryable_ugc_save(origin)) return;
    services_.overlays->show_pause_message(PauseMenuMessage::map_save_failed);
}

// Carries out a pause menu action, including the two buttons of a message on top of it; an empty
// action does nothing. The message buttons carry no meaning of their own: what they do depends on
// the message that was showing.
void InputRoomImpl::consume_pause_action(std::optional<PauseMenuAction> action) {
    if (!action) return;
    // The server is told that the player has left the menu before the screen is popped, the
    // counterpart of the true sent by open_selection_from_world.
    const auto resume = [this] {
        services_.live->send_client_in_menu(false);
        services_.navigation.pop_instant();
        play_menu_sound(menu_sound::confirm);
    };
    switch (*action) {
        case PauseMenuAction::resume:
            resume();
            return;
        case PauseMenuAction::change_team:
            // Refreshed before the push, so the screen opens on the current team state. As
            // ChangeTeam is not yet the active screen, refresh_pause_menu also passes false for
            // the joining state.
            refresh_pause_menu();
            services_.navigation.push(FrontendScreen::ChangeTeam);
            play_menu_sound(menu_sound::confirm);
            return;
        case PauseMenuAction::ugc_constructs:
        case PauseMenuAction::ugc_game_data:
            services_.loadout.open_ugc_loadout_from_pause(*action == PauseMenuAction::ugc_constructs
                                                              ? UgcLoadoutLibrary::construct
                                                              : UgcLoadoutLibrary::game_data);
            return;
        case PauseMenuAction::settings:
            if (open_screen(FrontendScreen::Settings, FrontendScreen::PauseMenu))
                play_menu_sound(menu_sound::confirm);
            return;
        case PauseMenuAction::disconnect:
            disconnect_from_pause_menu();
            return;
        case PauseMenuAction::save:
            request_pause_menu_save(save_from_pause_menu);
            return;
        case PauseMenuAction::quit:
            services_.overlays->show_pause_message(PauseMenuMessage::quit_without_saving);
            return;
        case PauseMenuAction::message_first:
        case PauseMenuAction::message_second: {
            // The message is read before it is hidden, as its identity decides the action. Hiding
            // has to come before the handling too: a retried save that is refused shows a new
            // message, which a later hide would remove.
            const std::optional<PauseMenuMessage> shown = services_.overlays->pause_message();
            const bool first = *action == PauseMenuAction::message_first;
            services_.overlays->hide_pause_message();
            if (!shown) return;
            switch (*shown) {
                // A finished save leaves nothing to choose, so either button resumes the match,
                // and after a save before quitting either one leaves it.
                case PauseMenuMessage::map_saved:
                    resume();
                    return;
                case PauseMenuMessage::map_saved_before_quit:
                    disconnect_from_pause_menu();
                    return;
                case PauseMenuMessage::map_save_failed:
                    // RETRY asks again for the save that failed; CANCEL
                    // goes back to the match.
                    if (first)
                        request_pause_menu_save(
                            services_.editor->ugc_save_origin_to_retry().value_or(
                                save_from_pause_menu));
                    else
                        resume();
                    return;
                case PauseMenuMessage::quit_without_saving:
                    // The answer does what the question's words say: yes
                    // leaves without saving, no keeps the edits (saved
                    // before leaving).
                    if (first)
                        disconnect_from_pause_menu();
                    else
                        request_pause_menu_save(save_before_leaving);
                    return;
            }
            return;
        }
        case PauseMenuAction::change_class:
            services_.overlays->open_class_selection_from_match();
            return;
    }
}

// Rebuilds the pause menu from the roster, the server's rules and the editor's state. It sends
// nothing, so it can run again whenever one of them changes.
void InputRoomImpl::refresh_pause_menu() {
    // Outside a live match, and until the server gives the local player an
    // id, the menu offers only what every match has.
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    if (!services_.live->live_match_running() || !local) {
        services_.overlays->reset_pause_menu();
        return;
    }
    const network::RemotePlayerReplica* player = services_.live_match.roster.player(*local);
    if (!player) return;  // the roster record follows; keep what is shown

    const network::Protocol168StateInfo& info = services_.live_match.state_info;
    // The rule flags are kept in pairs, one for each playing team: team 3 reads slot 1 and every
    // other value reads slot 0. A player on team 3 is therefore held by class_lock[1].
    const std::size_t team_slot = player->team == 3 ? 1 : 0;
    PauseMenuServerState state;
    state.game_mode = info.mode_fields[1];
    state.team = player->team;
    state.class_id = player->class_id;
    state.available_class_count = services_.overlays->available_team_classes(player->team).size();
    state.team_class_locked = info.team_flags[team_rule_flag::class_lock][team_slot];
    // A player without a team may pick one while either playing team is open.
    state.team_choice_open = !(info.team_flags[team_rule_flag::team_lock][0] &&
                               info.team_flags[team_rule_flag::team_lock][1]);
    state.match_ended = services_.live_match.map_ended;
    state.map_creator = state.game_mode == map_creator_game_mode;
    state.ugc_host = services_.editor->is_ugc_host();

    services_.overlays->rebuild_pause_menu(state);

    // The joining state counts only while ChangeTeam is on screen; a refresh made from another
    // screen configures that menu as not joining.
    const bool change_team_shown = services_.navigation.active() == FrontendScreen::ChangeTeam;
    services_.overlays->configure_change_team_menu(change_team_shown &&
                                                   services_.overlays->change_team_joining());
}

// Leaves for the main menu from any of the pause menu's paths. stop_all comes before the back
// sound, which it would otherwise cut off.
void InputRoomImpl::disconnect_from_pause_menu() {
    services_.overlays->hide_pause_message();
    if (services_.audio_ready && services_.audio) {
        services_.audio->stop_all();
        services_.audio->play_menu_back();
    }
    services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
}

// Opens a pause menu screen straight from play, and only with the match connected and the HUD
// active, so it cannot stack on an open menu. World input is cleared first, so a key held at that
// moment does not go on acting behind the screen.
void InputRoomImpl::open_selection_from_world(PauseMenuAction action) {
    if (!match_connected() || services_.navigation.active() != FrontendScreen::GameHud) return;
    if (services_.client_world) services_.client_world->clear_input();
    consume_pause_action(action);
    // The server hears of the menu only if the action really left the HUD; otherwise the player
    // would count as being in a menu that never opened.
    if (services_.navigation.active() != FrontendScreen::GameHud)
        services_.live->send_client_in_menu(true);
}

std::unique_ptr<InputRoom> InputRoom::make(InputServices services) {
    return std::make_unique<InputRoomImpl>(std::move(services));
}

InputRoomImpl::InputRoomImpl(InputServices services) : services_(std::move(services)) {}
InputRoomImpl::~InputRoomImpl() = default;

}  // namespace quarrion::frontend
