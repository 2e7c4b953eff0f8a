// What the main menu's and the pause menu's actions do, the in-match
// shortcuts into the pause menu's screens and the quick-play intents.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room_impl.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/social/social_room.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_social_client.h"
#include "network/protocol168/packets/roster.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Where a UGC save was asked from.
constexpr std::uint8_t save_from_pause_menu = 1;
constexpr std::uint8_t save_before_leaving = 2;

constexpr std::uint8_t map_creator_game_mode = 12;

}  // namespace

void InputRoomImpl::activate(MainMenuAction action) {
    shell.last_action = action;
    play_menu_sound(shell.confirm_sound);
    switch (action) {
        case MainMenuAction::tutorial:
            shell.world_room->begin_tutorial();
            return;
        case MainMenuAction::friends:
            shell.social_room->open_friends_lobby(shell.frontend_clock());
            return;
        case MainMenuAction::leaderboard:
            shell.scores_room->open_leaderboard();
            return;
        case MainMenuAction::settings:
            shell.settings_room->open_settings_from_main_menu();
            return;
        case MainMenuAction::ugc:
            shell.projects_room->open_ugc_select();
            return;
        case MainMenuAction::player_profile:
            shell.scores_room->open_player_profile();
            return;
        case MainMenuAction::create_match:
            open_create_match();
            return;
        case MainMenuAction::join_match:
            shell.navigation.push(FrontendScreen::JoinMatch);
            return;
        case MainMenuAction::quit:
            shell.quit_requested = true;
            return;
        case MainMenuAction::logout:
            // The next player starts on an inventory of their own.
            shell.inventory_room->forget_inventory();
            if (shell.audio_ready && shell.audio) shell.audio->stop_menu_music();
            shell.identity_room->prepare_sign_out();
            if (shell.navigation.reset(FrontendScreen::Identity, NavigationDirection::Back)) {
                set_text_input(true);
                shell.identity_room->launch_identity_operation(
                    IdentityRoom::IdentityOperation::logout);
            }
            return;
    }
}

void InputRoomImpl::open_create_match() {
    shell.social_room->cancel_leave_after_lobby_request();
    shell.create_match_room->prepare_create_match();
    shell.navigation.push(FrontendScreen::CreateMatch);
    shell.social_room->open_or_create_match_lobby();
}

void InputRoomImpl::request_pause_menu_save(std::uint8_t origin) {
    if (shell.editor_room->request_retryable_ugc_save(origin)) return;
    shell.overlays_room->show_pause_message(PauseMenuMessage::map_save_failed);
}

void InputRoomImpl::consume_pause_action(std::optional<PauseMenuAction> action) {
    if (!action) return;
    const auto resume = [this] {
        shell.live_room->send_client_in_menu(false);
        shell.navigation.pop_instant();
        play_menu_sound(shell.confirm_sound);
    };
    switch (*action) {
        case PauseMenuAction::resume:
            resume();
            return;
        case PauseMenuAction::change_team:
            refresh_pause_menu();
            shell.navigation.push(FrontendScreen::ChangeTeam);
            play_menu_sound(shell.confirm_sound);
            return;
        case PauseMenuAction::ugc_constructs:
        case PauseMenuAction::ugc_game_data:
            shell.loadout_room->open_ugc_loadout_from_pause(
                *action == PauseMenuAction::ugc_constructs ? UgcLoadoutLibrary::construct
                                                           : UgcLoadoutLibrary::game_data);
            return;
        case PauseMenuAction::settings:
            if (shell.settings_room->open_settings_from_pause())
                play_menu_sound(shell.confirm_sound);
            return;
        case PauseMenuAction::disconnect:
            disconnect_from_pause_menu();
            return;
        case PauseMenuAction::save:
            request_pause_menu_save(save_from_pause_menu);
            return;
        case PauseMenuAction::quit:
            shell.overlays_room->show_pause_message(PauseMenuMessage::quit_without_saving);
            return;
        case PauseMenuAction::message_first:
        case PauseMenuAction::message_second: {
            const std::optional<PauseMenuMessage> shown = shell.overlays_room->pause_message();
            const bool first = *action == PauseMenuAction::message_first;
            shell.overlays_room->hide_pause_message();
            if (!shown) return;
            switch (*shown) {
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
                            shell.editor_room->ugc_save_origin_to_retry().value_or(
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
            shell.overlays_room->open_class_selection_from_match();
            return;
    }
}

void InputRoomImpl::refresh_pause_menu() {
    // Outside a live match, and until the server gives the local player an
    // id, the menu offers only what every match has.
    const std::optional<std::uint8_t> local = shell.live_room->local_player_id();
    if (!shell.live_room->live_match_running() || !local) {
        shell.overlays_room->reset_pause_menu();
        return;
    }
    const network::RemotePlayerReplica* player = shell.live_match.roster.player(*local);
    if (!player) return;  // the roster record follows; keep what is shown

    const network::Protocol168StateInfo& info = shell.live_match.state_info;
    const std::size_t team_slot = player->team == 3 ? 1 : 0;
    PauseMenuServerState state;
    state.game_mode = info.mode_fields[1];
    state.team = player->team;
    state.class_id = player->class_id;
    state.available_class_count = shell.overlays_room->available_team_classes(player->team).size();
    state.team_class_locked = info.team_flags[team_rule_flag::class_lock][team_slot];
    // A player without a team may pick one while either playing team is open.
    state.team_choice_open = !(info.team_flags[team_rule_flag::team_lock][0] &&
                               info.team_flags[team_rule_flag::team_lock][1]);
    state.match_ended = shell.live_match.map_ended;
    state.map_creator = state.game_mode == map_creator_game_mode;
    state.ugc_host = shell.editor_room->is_ugc_host();

    shell.overlays_room->rebuild_pause_menu(state);

    const bool change_team_shown = shell.navigation.active() == FrontendScreen::ChangeTeam;
    shell.overlays_room->configure_change_team_menu(change_team_shown &&
                                                    shell.overlays_room->change_team_joining());
}

void InputRoomImpl::disconnect_from_pause_menu() {
    shell.overlays_room->hide_pause_message();
    if (shell.audio_ready && shell.audio) {
        shell.audio->stop_all();
        shell.audio->play_menu_back();
    }
    shell.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
}

void InputRoomImpl::open_selection_from_world(PauseMenuAction action) {
    if (!match_connected() || shell.navigation.active() != FrontendScreen::GameHud) return;
    if (shell.world) shell.world->clear_input();
    consume_pause_action(action);
    if (shell.navigation.active() != FrontendScreen::GameHud)
        shell.live_room->send_client_in_menu(true);
}

std::unique_ptr<InputRoom> InputRoom::make(NativeFrontendModule::Impl& shell) {
    return std::make_unique<InputRoomImpl>(shell);
}

InputRoomImpl::InputRoomImpl(NativeFrontendModule::Impl& shell) : shell(shell) {}
InputRoomImpl::~InputRoomImpl() = default;

}  // namespace quarrion::frontend
