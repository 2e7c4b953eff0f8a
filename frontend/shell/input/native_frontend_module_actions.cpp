// What the main menu's and the pause menu's actions do, the in-match
// shortcuts into the pause menu's screens and the quick-play intents.
#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_social_client.h"
#include "network/protocol168/packets/roster.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Where a UGC save was asked from.
constexpr std::uint8_t save_from_pause_menu = 1;
// Both save origins travel as plain bytes and are cast to UgcSaveOrigin in
// request_pause_menu_save, so their values must stay in step with that enum.
constexpr std::uint8_t save_before_leaving = 2;

constexpr std::uint8_t map_creator_game_mode = 12;

}  // namespace

// The action is recorded and the confirm sound played before any case runs, so last_action tells
// what was asked for, even when a case then opens nothing.
void NativeFrontendModule::Impl::activate(MainMenuAction action) {
    last_action = action;
    play_menu_sound(confirm_sound);
    switch (action) {
        case MainMenuAction::tutorial:
            begin_tutorial();
            return;
        case MainMenuAction::friends:
            // The menu is entered and text input turned on before the push. If navigation refuses
            // the screen, both are undone, so typing is not left on over the main menu.
            friends_lobby_menu.enter(frontend_clock());
            set_text_input(true);
            if (!navigation.push(FrontendScreen::FriendsLobby)) {
                friends_lobby_menu.leave();
                set_text_input(false);
            }
            return;
        case MainMenuAction::leaderboard:
            open_leaderboard();
            return;
        case MainMenuAction::settings:
            if (!settings_menu) return;
            prepare_settings_menu(SettingsMenuContext::main_menu);
            // The context is set before the push, because the pause menu opens this same screen
            // with a context of its own.
            navigation.push(FrontendScreen::Settings);
            return;
        case MainMenuAction::ugc:
            navigation.push(FrontendScreen::UgcSelect);
            return;
        case MainMenuAction::player_profile:
            open_player_profile();
            return;
        case MainMenuAction::create_match:
            open_create_match();
            return;
        case MainMenuAction::join_match:
            navigation.push(FrontendScreen::JoinMatch);
            return;
        case MainMenuAction::quit:
            quit_requested = true;
            return;
        case MainMenuAction::logout:
            // The next player starts on an inventory of their own.
            if (inventory_session) inventory_session->cancel();
            // The session is dropped only after its cancel above, and the menu model and pending
            // flag go with it, so nothing of the old inventory is left in them for the next login.
            inventory_session.reset();
            inventory_menu = InventoryMenuModel{};
            inventory_load_pending = false;
            if (audio_ready && audio) audio->stop_menu_music();
            identity_ready = false;
            return_to_main_menu_pending = false;
            identity_menu.reset_form();
            // Text input and the logout operation start only once navigation has accepted the
            // Identity screen.
            if (navigation.reset(FrontendScreen::Identity, NavigationDirection::Back)) {
                set_text_input(true);
                launch_identity_operation(IdentityOperation::logout);
            }
            return;
    }
}

// Prepares the menu with this player as host, shows the screen, and only then turns to the lobby.
// The set-up comes before the push so the screen opens on fresh state, and the start page is read
// from the menu itself.
void NativeFrontendModule::Impl::open_create_match() {
    status_message.clear();
    leave_after_lobby_request = false;
    create_match_menu.set_host_authority(true);
    create_match_menu.set_match_join_available(false, false);
    create_match_menu.set_custom_maps(scan_create_match_custom_maps());
    request_workshop_sync();
    create_match_menu.set_players(
        {CreateMatchPlayer{0, config.player_name, "TEAM_NEUTRAL", true, true, false}});
    // The pages show at once: the shell starts on the open page, never sliding.
    create_match_pages = FrontendShellModel{};
    create_match_pages.start(create_match_page_screen(create_match_menu.page()));
    create_match_presentation.reset();
    navigation.push(FrontendScreen::CreateMatch);
    // Without a social client the screen still opens, with no lobby behind it.
    if (!social_client) return;
    // One snapshot serves both the test and the opening, so the two cannot disagree about the
    // lobby.
    const network::EmberlineSocialSnapshot snapshot = social_client->snapshot();
    if (snapshot.active_lobby) {
        // A lobby that is already active is reused; a new one is requested only when there is
        // none.
        open_social_match_lobby(snapshot);
    } else {
        friends_lobby_menu.enter(frontend_clock());
        submit_social_intent({FriendsLobbyActionKind::create_lobby, {}, {}});
    }
}

// Remembers the origin of a refused save so that RETRY repeats the same one. For example, a
// refused save with origin 2 stores 2, and the message's first button then asks with 2 again
// instead of falling back to 1. An accepted request clears the memory.
void NativeFrontendModule::Impl::request_pause_menu_save(std::uint8_t origin) {
    if (request_ugc_save(static_cast<UgcSaveOrigin>(origin))) {
        failed_ugc_save_origin.reset();
        return;
    }
    failed_ugc_save_origin = origin;
    pause_menu.show_message(PauseMenuMessage::map_save_failed);
}

void NativeFrontendModule::Impl::consume_pause_action(std::optional<PauseMenuAction> action) {
    if (!action) return;
    // Shared by the resume row and by the messages that lead back to the match; it also tells the
    // server that the player has left the menu.
    const auto resume = [this] {
        send_client_in_menu(false);
        navigation.pop_instant();
        play_menu_sound(confirm_sound);
    };
    switch (*action) {
        case PauseMenuAction::resume:
            resume();
            return;
        case PauseMenuAction::change_team:
            // Refreshed before the push, so the rows are current when the screen appears.
            // ChangeTeam is not yet the active screen at this point, so an earlier visit's joining
            // state is not carried over.
            refresh_pause_menu();
            navigation.push(FrontendScreen::ChangeTeam);
            play_menu_sound(confirm_sound);
            return;
        case PauseMenuAction::ugc_constructs:
        case PauseMenuAction::ugc_game_data:
            open_ugc_loadout_from_pause(*action == PauseMenuAction::ugc_constructs
                                            ? UgcLoadoutLibrary::construct
                                            : UgcLoadoutLibrary::game_data);
            return;
        case PauseMenuAction::settings:
            if (!settings_menu) return;
            prepare_settings_menu(SettingsMenuContext::pause_menu);
            // Keeps the result of the push, so the flag stays false when the screen was refused.
            settings_from_pause = navigation.push(FrontendScreen::Settings);
            if (settings_from_pause) play_menu_sound(confirm_sound);
            return;
        case PauseMenuAction::disconnect:
            disconnect_from_pause_menu();
            return;
        case PauseMenuAction::save:
            request_pause_menu_save(save_from_pause_menu);
            return;
        case PauseMenuAction::quit:
            // Quitting only raises the question here; the message's buttons decide between saving
            // and leaving.
            pause_menu.show_message(PauseMenuMessage::quit_without_saving);
            return;
        case PauseMenuAction::message_first:
        case PauseMenuAction::message_second: {
            // Taken before hide_message, since the answer depends on which message was up.
            const std::optional<PauseMenuMessage> shown = pause_menu.message();
            const bool first = *action == PauseMenuAction::message_first;
            pause_menu.hide_message();
            if (!shown) return;
            switch (*shown) {
                case PauseMenuMessage::map_saved:
                    resume();
                    return;
                // The map is already saved, so either button leaves.
                case PauseMenuMessage::map_saved_before_quit:
                    disconnect_from_pause_menu();
                    return;
                case PauseMenuMessage::map_save_failed:
                    // RETRY asks again for the save that failed; CANCEL
                    // goes back to the match.
                    if (first)
                        request_pause_menu_save(
                            failed_ugc_save_origin.value_or(save_from_pause_menu));
                    else
                        resume();
                    return;
                case PauseMenuMessage::quit_without_saving:
                    // The first button saves with the leaving origin and does not disconnect here;
                    // the second leaves at once.
                    if (first)
                        request_pause_menu_save(save_before_leaving);
                    else
                        disconnect_from_pause_menu();
                    return;
            }
            return;
        }
        case PauseMenuAction::change_class:
            open_class_selection_from_match();
            return;
    }
}

void NativeFrontendModule::Impl::refresh_pause_menu() {
    // Outside a live match, and until the server gives the local player an
    // id, the menu offers only what every match has.
    const std::optional<std::uint8_t> local = local_player_id();
    if (!live_match_running() || !local) {
        pause_menu = PauseMenuModel{};
        return;
    }
    const network::RemotePlayerReplica* player = live_match.roster.player(*local);
    if (!player) return;  // the roster record follows; keep what is shown

    const network::Protocol168StateInfo& info = live_match.state_info;
    // Picks the column of the per-team flags: team 3 reads column 1, and any other value, a player
    // without a team included, reads column 0.
    const std::size_t team_slot = player->team == 3 ? 1 : 0;
    PauseMenuServerState state;
    state.game_mode = info.mode_fields[1];
    state.team = player->team;
    state.class_id = player->class_id;
    state.available_class_count = available_team_classes(player->team).size();
    state.team_class_locked = info.team_flags[team_rule_flag::class_lock][team_slot];
    // A player without a team may pick one while either playing team is open.
    state.team_choice_open = !(info.team_flags[team_rule_flag::team_lock][0] &&
                               info.team_flags[team_rule_flag::team_lock][1]);
    state.match_ended = live_match.map_ended;
    state.map_creator = state.game_mode == map_creator_game_mode;
    state.ugc_host = is_ugc_host();

    // Read before the model is replaced, because the message lives in the old model and has to be
    // put back by hand.
    const std::optional<PauseMenuMessage> shown = pause_menu.message();
    pause_menu = PauseMenuModel{pause_menu_environment_for(state)};
    // Only a host still has a save to answer for.
    if (shown && pause_menu.environment().ugc_host) pause_menu.show_message(*shown);

    // The joining state is passed on only while the change-team screen is on top; otherwise it is
    // configured as not joining.
    const bool change_team_shown = navigation.active() == FrontendScreen::ChangeTeam;
    change_team_menu.configure(
        team_roster_state(change_team_shown && change_team_menu.state.joining));
}

// Sounds are stopped before the back sound is played; the other way round, stop_all would cut it
// off.
void NativeFrontendModule::Impl::disconnect_from_pause_menu() {
    pause_menu.hide_message();
    if (audio_ready && audio) {
        audio->stop_all();
        audio->play_menu_back();
    }
    navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back);
}

// Shortcut from play to a pause-menu screen, accepted only in a connected match with the HUD on
// top. World input is cleared first, before the new screen takes over.
void NativeFrontendModule::Impl::open_selection_from_world(PauseMenuAction action) {
    if (!match_connected() || navigation.active() != FrontendScreen::GameHud) return;
    if (world) world->clear_input();
    consume_pause_action(action);
    // An action may open nothing, as when there is no settings menu, so the server is told only if
    // the HUD is really no longer on top.
    if (navigation.active() != FrontendScreen::GameHud) send_client_in_menu(true);
}

// A search intent starts a refresh, a direct start is consumed at once, and a playlist start goes
// through a search of its own if begin_search yields one. Whatever remains is treated as leaving.
void NativeFrontendModule::Impl::dispatch_quick_play_intent(std::optional<QuickPlayIntent> intent) {
    if (!intent) return;
    if (const auto* search = std::get_if<QuickPlaySearchIntent>(&*intent)) {
        begin_quick_play_refresh(*search);
        play_menu_sound(confirm_sound);
    } else if (const auto* start = std::get_if<QuickPlayDirectStartIntent>(&*intent)) {
        consume_quick_play_intent(*start);
    } else if (std::holds_alternative<QuickPlayPlaylistStartIntent>(*intent)) {
        if (const std::optional<QuickPlaySearchIntent> next = quick_play_menu.begin_search())
            begin_quick_play_refresh(*next);
    } else {
        // Leaving stops a search still running; its answer is dropped.
        quick_play_refresh_stop.request_stop();
        quick_play_search.reset();
        quick_play_menu.set_network_available(false);
        // The search is already stopped by now, whether or not the pop succeeds; only the sound
        // depends on it.
        if (navigation.pop()) play_menu_sound(back_sound);
    }
}

}  // namespace quarrion::frontend
