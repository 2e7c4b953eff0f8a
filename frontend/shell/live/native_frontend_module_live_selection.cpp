// The player's team, class and loadout choices in a match turned into
// protocol traffic: ChangeTeam(77), ChangeClass(78), SetClassLoadout(13) and
// the spawn request, with the memory of how the selection screens were
// reached so that going back and confirming return to the right place.
#include <algorithm>
#include <random>

#include "audio/openal_frontend_audio.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "network/protocol168/weapons.h"
#include "world/gameplay/class_selection.h"

namespace quarrion::frontend {

namespace {

// Carries a player's choice from the team screen through the class screen to the server. Team
// choices are either sent at once or held until a class is known, and both confirmed and automatic
// classes end in the same submission, which sends the loadout before any spawn request or class
// change. The flags in the selection flow record how the screens were reached; they decide which
// packets follow and where going back leads, so they must be set before a submission.
constexpr std::size_t class_lock_flag = 5;

std::mt19937& selection_random() {
    // Seeded once per thread and then kept, so repeated picks continue one random sequence.
    thread_local std::mt19937 generator{std::random_device{}()};
    return generator;
}

}  // namespace

// Gathers the server's state and the match's initial rules into one value, so the screen and the
// automatic choice work from the same inputs. In these inputs the first team is team 2 and the
// second is team 3.
NativeFrontendModule::Impl::ClassSelectionLiveInputs NativeFrontendModule::Impl::live_class_inputs()
    const {
    const LiveMatchState& live = live_match;
    ClassSelectionLiveInputs inputs;
    inputs.first_team_classes = live.state_info.team_class_ids[0];
    inputs.second_team_classes = live.state_info.team_class_ids[1];
    inputs.disabled_classes = live.live_initial_info.excluded_class_ids;
    inputs.first_team_class_locked = live.state_info.team_flags[class_lock_flag][0];
    inputs.second_team_class_locked = live.state_info.team_flags[class_lock_flag][1];
    inputs.match.mode_key = live.live_initial_info.class_rules_name;
    inputs.match.ugc_role = live.ugc_role != 0;
    inputs.match.game_mode = live.live_initial_info.mode_key;
    inputs.match.map_prefab_names = live.state_info.prefab_names;
    inputs.block_factor = live.live_initial_info.rules_scale;
    return inputs;
}

// Picks a class when the player has no say. A single available class is taken directly unless the
// rules name excludes that shortcut; otherwise one is drawn from the server's list for the team.
// An empty list falls back to the first available class, then to the default.
std::uint8_t NativeFrontendModule::Impl::automatic_team_class(std::uint8_t team) const {
    const LiveMatchState& live = live_match;
    const ClassSelectionLiveInputs inputs = live_class_inputs();
    const std::vector<std::uint8_t> available = available_team_classes(team, inputs);
    if (available.size() == 1 && live.live_initial_info.class_rules_name != "corvella")
        return available.front();
    const std::vector<std::uint8_t>& listed = live.state_info.team_class_ids[team == 3 ? 1 : 0];
    if (listed.empty())
        return available.empty() ? live_match_limits::default_class : available.front();
    // Both bounds are inclusive, hence the minus one. The empty list has already returned above;
    // with size 0 the upper bound would wrap to a huge index.
    std::uniform_int_distribution<std::size_t> pick(0, listed.size() - 1);
    return listed[pick(selection_random())];
}

void NativeFrontendModule::Impl::play_selection_cue(bool back) {
    if (!audio_ready || !audio) return;
    if (back)
        audio->play_menu_back();
    else
        audio->play_menu_confirm();
}

// Ends an in-game selection after its packets are queued. Clearing the flow and the held team
// keeps the next visit to the screens from following this one's return path.
void NativeFrontendModule::Impl::return_to_world_from_selection() {
    selection_flow = {};
    live_match.join_team.reset();
    send_client_in_menu(false);
    if (audio_ready && audio) audio->stop_menu_music();
    navigation.reset(FrontendScreen::GameHud, NavigationDirection::Back);
}

void NativeFrontendModule::Impl::consume_change_team_action(
    std::optional<ChangeTeamAction> action) {
    if (!action) return;
    LiveMatchState& live = live_match;
    // Read from the menu's own state, since this is the mode the screen was configured with when
    // the player chose.
    const bool joining_mode = change_team_menu.state.joining;
    if (*action == ChangeTeamAction::Back) {
        if (joining_mode) {
            selection_flow.joining = false;
            live.join_team.reset();
            navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back);
        } else {
            navigation.pop();
            // The server is told the menu closed only if the game view is now on top. Under
            // another menu the player is still in one, and the music goes on.
            if (navigation.active() == FrontendScreen::GameHud) {
                send_client_in_menu(false);
                if (audio_ready && audio) audio->stop_menu_music();
            }
        }
        play_selection_cue(true);
        return;
    }
    if (!live.live_match_active || !connection || !live.local_player_id) return;
    // The action's numeric value is the team number, so it goes into the packet unchanged.
    const auto team = static_cast<std::uint8_t>(*action);
    // Dropped before the new choice is handled, so an earlier spectator's choice cannot turn a
    // later class change into a spawn request.
    live.pending_spectator_join.reset();
    const network::RemotePlayerReplica* local = live.roster.player(*live.local_player_id);
    // A joining player's team is held for the spawn request. A spectator entering play is held too
    // when the match header asks for it; everyone else sends ChangeTeam now, before a class is
    // picked.
    if (joining_mode) {
        live.join_team = team;
    } else if (team != 0 && local && local->team == 0 && live.live_initial_info.header_flag_9) {
        live.pending_spectator_join = team;
    } else {
        const std::uint8_t packet[] = {77, *live.local_player_id, team};
        if (!connection->send(packet)) {
            status_message = "failed to queue ChangeTeam(77)";
            return;
        }
    }
    play_selection_cue(false);
    // Team 0 has no class to pick, so the flow ends here. A joining player spawns as a spectator
    // with class 0, and the menu flag is cleared only if that request was queued.
    if (team == 0) {
        selection_flow.return_to_change_team = false;
        selection_flow.joining = false;
        selection_flow.ugc_loadout_shown = false;
        if (audio_ready && audio) audio->stop_menu_music();
        if (!joining_mode) {
            send_client_in_menu(false);
            navigation.reset(FrontendScreen::GameHud, NavigationDirection::Back);
        } else if (send_initial_player(0, 0)) {
            send_client_in_menu(false);
        }
        return;
    }
    const ClassSelectionLiveInputs inputs = live_class_inputs();
    const std::vector<std::uint8_t> classes = available_team_classes(team, inputs);
    const bool locked = (team == 2 && inputs.first_team_class_locked) ||
                        (team == 3 && inputs.second_team_class_locked);
    // Set before the automatic path below, because the submission reads these flags to choose
    // between a spawn request and a class change.
    selection_flow.opened_from_world = false;
    selection_flow.ugc_loadout_shown = false;
    selection_flow.joining = joining_mode;
    selection_flow.return_to_change_team = !joining_mode;
    live.return_team = joining_mode ? std::uint8_t{0} : team;
    // With a locked class or nothing to choose from, the class screen is skipped and an automatic
    // selection is submitted at once.
    if (locked || !class_selection_has_choices(team, inputs)) {
        const world::ClassSelection selection = world::automatic_class_selection(
            automatic_team_class(team), class_selection_rules(inputs));
        submit_loadout_selection(selection, team);
        return;
    }
    // The screen starts on the class being played when changing in a match, otherwise on the first
    // available one, or 0 if there is none.
    const std::uint8_t current =
        !joining_mode && local ? local->class_id : (classes.empty() ? 0 : classes.front());
    class_selection_menu.configure(classes, team, current, class_selection_rules(inputs), locked,
                                   !joining_mode);
    if (local)
        class_selection_menu.restore_playing_loadout(local->team, local->class_id, local->loadout,
                                                     local->prefabs);
    navigation.replace(FrontendScreen::ClassSelection, NavigationDirection::Forward);
    start_secondary_selection_music();
}

void NativeFrontendModule::Impl::handle_class_selection_action(
    std::optional<ClassSelectionAction> action) {
    if (!action) return;
    LiveMatchState& live = live_match;
    const bool confirming = *action != ClassSelectionAction::Back;
    // Runs before the action is told apart, so loadouts from the screen can reach the store on
    // Back as well. Saving is tried only if the merge returns true, and a failed save does not
    // stop the selection.
    if (!selection_flow.ugc_loadout_shown && class_loadouts &&
        ClassLoadoutStore::merge(saved_class_loadouts,
                                 class_selection_menu.session_loadouts(confirming)) &&
        !class_loadouts->save(saved_class_loadouts))
        status_message = "Could not save class loadouts";
    if (confirming) {
        submit_loadout_selection(class_selection_menu.selection(), class_selection_menu.team());
        return;
    }
    // The order matters when several flags are set: joining wins, then a screen opened from the
    // world, then one reached from the team screen. With none set, Back leads to the loading
    // screen.
    if (selection_flow.joining) {
        selection_flow.joining = false;
        live.join_team.reset();
        // The team screen is filled from the current roster again, as players may have changed
        // teams meanwhile, and is marked as joining so its next action takes the right path.
        ChangeTeamServerState teams = team_roster_state(live_team_roster_sources(), false);
        teams.joining = true;
        change_team_menu.configure(std::move(teams));
        navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Back);
    } else if (selection_flow.opened_from_world) {
        selection_flow.opened_from_world = false;
        navigation.pop();
        if (navigation.active() == FrontendScreen::GameHud) {
            send_client_in_menu(false);
            if (audio_ready && audio) audio->stop_menu_music();
        }
    } else if (selection_flow.return_to_change_team) {
        selection_flow.return_to_change_team = false;
        standin_refresh_pause_menu();
        navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Back);
    } else {
        navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back);
    }
    play_selection_cue(true);
}

void NativeFrontendModule::Impl::submit_loadout_selection(const world::ClassSelection& selection,
                                                          std::uint8_t team) {
    LiveMatchState& live = live_match;
    if (!connection || !live.local_player_id || live.initial_player_submitted) return;
    if (selection_flow.joining && live.join_ticket_time &&
        std::chrono::steady_clock::now() - *live.join_ticket_time > std::chrono::seconds(30)) {
        // This build holds no online session to refresh the ticket with, so
        // the selection goes out with the ticket it has.
        live.join_ticket_time.reset();
    }
    if (selection.tools.empty()) {
        status_message = "selected class has no valid Protocol 168 loadout";
        return;
    }
    // Either flag means the player already has a place in the match, so the loadout is followed by
    // a class change or a spectator's spawn rather than a first join.
    const bool in_game = selection_flow.opened_from_world || selection_flow.return_to_change_team;
    // True for a first join and for a spectator entering play, false for an ordinary class change
    // during the match.
    const bool immediate =
        selection_flow.joining || !in_game || live.pending_spectator_join.has_value();
    network::SetClassLoadoutPacket loadout;
    loadout.player_id = *live.local_player_id;
    loadout.class_id = selection.class_id;
    loadout.loadout_flag = immediate;
    loadout.tools = selection.tools;
    loadout.prefabs = selection.prefabs;
    loadout.ugc_tools = selection.ugc_items;
    if (!connection->send(network::encode_packet(loadout))) {
        status_message = "failed to queue SetClassLoadout(13)";
        return;
    }
    // The local roster follows only after the packet is queued, so a failed send leaves the old
    // loadout in place.
    live.roster.update_loadout(*live.local_player_id, selection.class_id, selection.tools,
                               selection.prefabs, selection.ugc_items);
    live.submitted_selection = selection;
    play_selection_cue(false);
    if (in_game && !selection_flow.joining) {
        // A held spectator choice needs a spawn request with its new team; a player already on a
        // team sends only the class. The held team is cleared even if the request fails, and the
        // player returns to the game either way.
        if (live.pending_spectator_join) {
            if (!send_initial_player(*live.pending_spectator_join, selection.class_id))
                status_message = "failed to queue NewPlayerConnection(15)";
            live.pending_spectator_join.reset();
        } else {
            const std::uint8_t change[] = {78, *live.local_player_id, selection.class_id};
            if (!connection->send(change)) status_message = "failed to queue ChangeClass(78)";
        }
        return_to_world_from_selection();
        return;
    }
    // The team held since the team screen comes first; the caller's team is used only if none was
    // held.
    const std::uint8_t joining_team = live.join_team.value_or(team);
    if (!selection_flow.joining) {
        status_message = "initial class selection lost its team transaction";
        return;
    }
    // On failure the joining flag and the held team stay as they are, so confirming again repeats
    // the loadout and the spawn request with the same team.
    if (!send_initial_player(joining_team, selection.class_id)) return;
    send_client_in_menu(false);
    selection_flow.joining = false;
    live.join_team.reset();
    live.initial_player_submitted = true;
}

}  // namespace quarrion::frontend
