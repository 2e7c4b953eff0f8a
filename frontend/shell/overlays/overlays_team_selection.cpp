// The team and class choices of a match turned into the server's packets:
// the change-team screen's actions, the class selection's back and confirm,
// the class taken when the player is not asked, and the loadout sent. The
// flow flags remember how the screens were reached, so that going back and
// confirming return to the right place.
#include <chrono>
#include <future>
#include <random>

#include "audio/openal_frontend_audio.h"
#include "core/diagnostic.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "network/online/emberline_identity_service.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packet_ids.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/weapons.h"

namespace quarrion::frontend {

namespace {
constexpr std::uint8_t change_team_id = network::protocol168_packet_id::change_team;
constexpr std::uint8_t change_class_id = network::protocol168_packet_id::change_class;
// A join ticket older than this is renewed before the first spawn request.
constexpr std::chrono::seconds join_ticket_lifetime{30};
}  // namespace

// The place is chosen by the screen active at the time of the call, so a caller that also
// navigates must do that first. With no active screen the notice goes to the main menu. An empty
// text is passed on under a menu but makes no banner in play.
void OverlaysRoomImpl::say_on_choice_screen(std::string text) {
    // In play the HUD's banner says it; a menu, under it.
    const FrontendScreen screen = services_.navigation.active().value_or(FrontendScreen::MainMenu);
    if (screen != FrontendScreen::GameHud)
        services_.show_screen_notice(screen, std::move(text));
    else if (!text.empty())
        services_.hud.show_banner(std::move(text), false, failure_notice_seconds);
}

// Works in three stages: Back is settled first, then the team is kept, held or sent, and last the
// player is led on. A spectator is finished here, while a player of the two teams goes on to a
// class. Leaving early in the second stage keeps the team screen up.
void OverlaysRoomImpl::consume_change_team_action(std::optional<ChangeTeamAction> action) {
    if (!action) return;
    SelectionFlowFlags& flow = selection_flow;
    // Read once at the start, from the menu and not from the flow, because the flow's own joining
    // flag is rewritten further down.
    const bool joining = change_team_menu.state.joining;
    // Both are needed: audio may be null, and the ready flag alone does not rule that out.
    const bool audible = services_.audio_ready && services_.audio;
    if (*action == ChangeTeamAction::Back) {
        // Backing out of a join forgets the chosen team too; otherwise join_team would still
        // override the team of a later submission. Nothing was sent for it, so the server needs no
        // word.
        if (joining) {
            flow.joining = false;
            flow.join_team_chosen = false;
            services_.navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back);
        } else {
            // Pop first, then look at what is on top. Only if that is the game view has the player
            // left the menus; above a pause menu the music goes on and the server is told nothing.
            services_.navigation.pop();
            if (services_.navigation.active() == FrontendScreen::GameHud) {
                services_.live->send_client_in_menu(false);
                if (audible) services_.audio->stop_menu_music();
            }
        }
        services_.input.play_menu_sound(menu_sound::back);
        return;
    }
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    // This test stands after Back on purpose, so that the player can leave the screen even when
    // the match or the connection is gone.
    if (!services_.live->live_match_running() || !services_.live->has_connection() || !local)
        return;
    // A team held by an earlier choice is dropped before the new one is looked at, so the latest
    // choice counts.
    services_.live->forget_spectator_join();
    // The action's value is used as the team id. This holds for the team actions only, which is
    // why Back has to be gone by now.
    const auto team = static_cast<std::uint8_t>(*action);
    const network::RemotePlayerReplica* entry = services_.live_match.roster.player(*local);
    if (joining) {
        // On a join no packet goes out yet: the team is sent with the class by
        // submit_initial_player. The flag is kept beside the number because join_team alone cannot
        // say whether a choice was made.
        flow.join_team_chosen = true;
        flow.join_team = team;
    } else if (team != spectator_team_id && entry && entry->team == spectator_team_id &&
               services_.live_match.live_initial_info.header_flag_9) {
        // In this case no ChangeTeam is sent. The team waits in the live room until a class is
        // confirmed, and submit_loadout_selection then sends both as an initial player.
        services_.live->hold_spectator_join(team);
    } else {
        // Three bytes: the packet id, the local player and the new team. If they cannot be queued,
        // the function stops before the sound and the flags, so the menu stays usable for another
        // try.
        const std::uint8_t packet[] = {change_team_id, *local, team};
        if (!services_.live->send_to_server(packet)) {
            services_.last_error = "failed to queue ChangeTeam(77)";
            return;
        }
    }
    services_.input.play_menu_sound(menu_sound::confirm);
    if (team != first_team_id && team != second_team_id) {
        flow.return_to_change_team = false;
        flow.joining = false;
        class_selection_ugc_loadout = false;
        if (audible) services_.audio->stop_menu_music();
        // A change in play was already sent above, so only the screen is left to do. A join has
        // sent nothing so far; it submits the spectator team with class 0, since a spectator picks
        // no class.
        if (!joining) {
            services_.live->send_client_in_menu(false);
            services_.navigation.reset(FrontendScreen::GameHud, NavigationDirection::Forward);
        } else {
            services_.live->submit_initial_player(spectator_team_id, 0);
        }
        return;
    }
    // A map editing match offers its UGC loadout in place of the class cards
    // when that screen can be shown.
    const bool ugc_loadout = services_.live_match.ugc_role != 0 &&
                             services_.loadout.configure_ugc_loadout(team, !joining);
    if (!ugc_loadout) {
        const std::vector<std::uint8_t> classes = available_team_classes(team);
        // With nothing to choose, the cards are skipped. The flags are set before the call because
        // submit_loadout_selection reads them: not joining makes return_to_change_team true, so it
        // sends a class change and returns to the game view, while joining makes it submit the
        // initial player.
        if (team_class_locked(team) || !class_selection_has_choices(team)) {
            class_selection_ugc_loadout = false;
            flow.opened_from_world = false;
            flow.joining = joining;
            flow.return_to_change_team = !joining;
            flow.return_team = team;
            submit_loadout_selection(world::automatic_class_selection(automatic_team_class(team),
                                                                      class_selection_rules()),
                                     team);
            return;
        }
        // In play the cards open on the class the player has now. On a join, or with no roster
        // entry, they open on the first class of the list, which must not be empty here.
        const std::uint8_t current = !joining && entry ? entry->class_id : classes.front();
        class_selection_menu.configure(classes, team, current, class_selection_rules(),
                                       team_class_locked(team), !joining);
        if (entry)
            class_selection_menu.restore_playing_loadout(entry->team, entry->class_id,
                                                         entry->loadout, entry->prefabs);
    }
    // From here the class screen is really going to open. joining and return_to_change_team are
    // set as opposites and opened_from_world is cleared, so Back finds exactly one way to go.
    class_selection_ugc_loadout = ugc_loadout;
    flow.opened_from_world = false;
    flow.joining = joining;
    flow.return_to_change_team = !joining;
    flow.return_team = joining ? 0 : team;
    // The class screen takes the place of the team screen and does not stack on it. Going back
    // therefore cannot pop to the team choice; handle_class_selection_action puts it there again
    // by a replace.
    services_.navigation.replace(FrontendScreen::ClassSelection, NavigationDirection::Forward);
    services_.cue.start_secondary_selection_music();
}

void OverlaysRoomImpl::handle_class_selection_action(std::optional<ClassSelectionAction> action) {
    if (!action) return;
    // Any action other than Back counts as a confirm, so a new kind of action would submit the
    // selection unless it is handled here.
    const bool confirm = *action != ClassSelectionAction::Back;
    // Edited loadouts are handed over on Back as well as on confirm, with the flag telling which
    // it was. It comes before the submit, which may send the player off this screen. With the UGC
    // loadout up, the class menu is not what the player edited, so it is skipped.
    if (!class_selection_ugc_loadout && services_.loadout.class_loadouts_open())
        services_.loadout.keep_session_loadouts(class_selection_menu.session_loadouts(confirm));
    if (confirm) {
        // The submit makes its own sound and clears the flow flags once the choice is sent, so
        // nothing below applies to a confirm.
        submit_loadout_selection(class_selection_menu.selection(), class_selection_menu.team());
        return;
    }
    SelectionFlowFlags& flow = selection_flow;
    if (flow.joining) {
        flow.joining = false;
        flow.join_team_chosen = false;
        // Back to the first team choice, which lists every team as open.
        change_team_menu.configure(team_roster_state(true));
        services_.navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Back);
    } else if (flow.opened_from_world) {
        // The flag is cleared as it is used, so a later visit by another way does not inherit it.
        // The menus count as left only if the pop uncovers the game view.
        flow.opened_from_world = false;
        services_.navigation.pop();
        if (services_.navigation.active() == FrontendScreen::GameHud) {
            services_.live->send_client_in_menu(false);
            if (services_.audio_ready && services_.audio) services_.audio->stop_menu_music();
        }
    } else if (flow.return_to_change_team) {
        flow.return_to_change_team = false;
        services_.input.refresh_pause_menu();
        services_.navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Back);
    } else {
        services_.navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back);
    }
    services_.input.play_menu_sound(menu_sound::back);
}

// A single available class is returned directly, except under the one rule set named here, which
// goes on to the list in the match state. If that list is empty too, the first available class is
// used, so callers need a team that has one.
std::uint8_t OverlaysRoomImpl::automatic_team_class(std::uint8_t team) const {
    const std::vector<std::uint8_t> available = available_team_classes(team);
    if (available.size() == 1 &&
        services_.live_match.live_initial_info.class_rules_name != "corvella")
        return available.front();
    // Slot 1 is the second team's list; every other team id reads slot 0.
    const std::vector<std::uint8_t>& offered =
        services_.live_match.state_info.team_class_ids[team == second_team_id ? 1 : 0];
    if (offered.empty()) return available.front();
    // One generator per thread, seeded on first use and then kept, so that repeated calls continue
    // one sequence without reading the random device again.
    thread_local std::mt19937 random{std::random_device{}()};
    // Both bounds are included, so three classes give indexes 0 to 2. The test for an empty list
    // above must stay, as size() - 1 would wrap round to a huge number at zero.
    std::uniform_int_distribution<std::size_t> pick(0, offered.size() - 1);
    return offered[pick(random)];
}

// The steps have a fixed order: the ticket's age, the check for tools, the loadout packet, and
// then either a class change in play or the initial player of a join. The loadout goes out ahead
// of the packet that puts it to use. A failure up to the loadout packet leaves the flow flags
// alone, so the player can confirm again.
void OverlaysRoomImpl::submit_loadout_selection(const world::ClassSelection& selection,
                                                std::uint8_t team) {
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    if (!services_.live->has_connection() || !local || services_.live->initial_player_sent())
        return;
    SelectionFlowFlags& flow = selection_flow;
    LiveMatchState& live = services_.live_match;
    // Applies to joins only. A ticket 31 seconds old is renewed and one of exactly 30 seconds is
    // used. With no recorded time the test is skipped, which is how the refresh code lets a choice
    // through without coming back here.
    if (flow.joining && live.join_ticket_time &&
        services_.clock() - *live.join_ticket_time > join_ticket_lifetime) {
        begin_join_ticket_refresh(selection, team);
        return;
    }
    if (selection.tools.empty()) {
        say_on_choice_screen(
            "This class has no loadout the server can take. Choose another class.");
        return;
    }
    // True when the class choice was opened over a running match, directly or by way of the team
    // choice; the value is kept because the flags are cleared further down.
    const bool in_game = flow.opened_from_world || flow.return_to_change_team;
    network::SetClassLoadoutPacket packet;
    packet.player_id = *local;
    packet.class_id = selection.class_id;
    // Set for a join, and also for a spectator whose team is being held, since that player enters
    // as an initial player too. A plain class change in play, with no team held, sends it as
    // false.
    packet.loadout_flag =
        flow.joining || !in_game || services_.live->held_spectator_join().has_value();
    packet.tools = selection.tools;
    packet.prefabs = selection.prefabs;
    packet.ugc_tools = selection.ugc_items;
    if (!services_.live->send_to_server(network::encode_packet(packet))) {
        say_on_choice_screen("The class choice could not be sent to the server. Please retry.");
        return;
    }
    // Our own roster entry is changed without waiting for an answer, and only once the packet was
    // accepted, so a failed send does not show a loadout the server never got.
    live.roster.update_loadout(*local, selection.class_id, selection.tools, selection.prefabs,
                               selection.ugc_items);
    services_.live->remember_submitted_selection(selection);
    services_.input.play_menu_sound(menu_sound::confirm);
    if (in_game) {
        // A request that could not be sent is said on the game view the
        // choice returns to.
        std::string refused;
        // A held team turns this into a join from the spectators: the initial player packet
        // carries team and class together, and no ChangeClass is sent. The held team is forgotten
        // even if the send fails.
        if (const std::optional<std::uint8_t> held = services_.live->held_spectator_join()) {
            if (!services_.live->send_initial_player(*held, selection.class_id))
                refused = "Joining the team could not be sent to the server. Please retry.";
            services_.live->forget_spectator_join();
        } else {
            const std::uint8_t change[] = {change_class_id, *local, selection.class_id};
            if (!services_.live->send_to_server(change))
                refused = "The class change could not be sent to the server. Please retry.";
        }
        // Reached whether or not the second packet went out: the player returns to the game either
        // way, and the text kept in refused tells of the failure.
        flow.opened_from_world = false;
        flow.return_to_change_team = false;
        flow.joining = false;
        class_selection_ugc_loadout = false;
        services_.live->send_client_in_menu(false);
        if (services_.audio_ready && services_.audio) services_.audio->stop_menu_music();
        // The game view has to be active before the refusal is said, because say_on_choice_screen
        // picks the banner or the menu notice by the active screen.
        services_.navigation.reset(FrontendScreen::GameHud, NavigationDirection::Forward);
        if (!refused.empty()) say_on_choice_screen(std::move(refused));
        return;
    }
    // The team picked on the team screen wins; the argument counts only when none was recorded.
    const std::uint8_t join_team = flow.join_team_chosen ? flow.join_team : team;
    if (!flow.joining) {
        say_on_choice_screen(
            "The class could not be taken: no team was chosen for it. Choose a "
            "team again.");
        return;
    }
    // If this fails, joining and the chosen team are kept, so that confirming again still counts
    // as a join to the same team.
    if (!services_.live->submit_initial_player(join_team, selection.class_id)) return;
    flow.joining = false;
    flow.join_team_chosen = false;
}

// Either starts a fetch and leaves the choice waiting for pump_join_ticket_refresh, or submits at
// once with the ticket in hand. Each path that submits clears join_ticket_time first; with the old
// time still there, the submit would call this function again without end.
void OverlaysRoomImpl::begin_join_ticket_refresh(const world::ClassSelection& selection,
                                                 std::uint8_t team) {
    if (const std::optional<LiveMatchRoom::JoinTicketRefresh>& waiting =
            services_.live->ticket_refresh()) {
        // A second choice while the first waits is dropped; one abandoned
        // with its match still running lets this one through untouched.
        if (waiting->generation != 0) return;
        // A wait of zero seconds only asks for the state and does not block. valid() comes first
        // because waiting on a future without shared state is undefined.
        const bool running =
            waiting->ticket.valid() &&
            waiting->ticket.wait_for(std::chrono::seconds(0)) != std::future_status::ready;
        if (running) {
            services_.live_match.join_ticket_time.reset();
            submit_loadout_selection(selection, team);
            return;
        }
        // This fetch is over, so letting go of it does not hold up the caller. The future of a
        // std::async call that is still running would block when destroyed, which is why a running
        // one is left alone above.
        services_.live->drop_ticket_refresh();
    }
    const std::optional<ServerConnectRequest>& request = services_.live_match.active_request;
    // Without a server id or an identity service there is nobody to ask for a new ticket, so the
    // join is tried with the old one.
    if (!request || request->server_id.empty() || !services_.identity->service()) {
        services_.live_match.join_ticket_time.reset();
        submit_loadout_selection(selection, team);
        return;
    }
    // The async policy starts the fetch on another thread at once. A deferred one would run only
    // when its result is asked for, and the zero wait above would never see it ready. The task
    // captures its own copies of the service handle and the server id instead of this room.
    services_.live->wait_for_fresh_ticket(
        selection, team,
        std::async(std::launch::async,
                   [service = services_.identity->service(), server = request->server_id] {
                       return service->game_ticket(server);
                   }));
    say_on_choice_screen("Authorizing with Tindervale...");
    core::diagnostic("identity", "join code older than 30 s; fetching a fresh one before joining");
}

// Usually finds nothing and returns. When an answer has come, the stored selection and team are
// submitted again, so the player does not have to confirm twice.
void OverlaysRoomImpl::pump_join_ticket_refresh() {
    std::optional<LiveMatchRoom::JoinTicketRefresh> ready =
        services_.live->take_ready_ticket_refresh();
    if (!ready) return;
    LiveMatchRoom::JoinTicketRefresh refresh = std::move(*ready);
    const network::EmberlineTicketResult answer = refresh.ticket.get();
    // The answer is dropped if the refresh was abandoned, which generation 0 marks, if the
    // connection is gone, or if the player has backed out of the join in the meantime.
    if (refresh.generation == 0 || !services_.live->has_connection() || !selection_flow.joining)
        return;
    // A refused refresh still joins, with the ticket in use; its age is
    // forgotten so that the choice goes straight through.
    LiveMatchState& live = services_.live_match;
    // All three must hold: 15 characters, a leading '~' and no message. A code of the right form
    // that comes with a message counts as refused.
    if (answer.join_code.size() == 15 && answer.join_code.front() == '~' &&
        answer.message.empty()) {
        // The join code is used as the player's name for the match, and its age counts from now,
        // so the submit below passes the age test.
        live.match_player_name = answer.join_code;
        live.join_ticket_time = services_.clock();
    } else {
        core::diagnostic("identity", "join code refresh failed: " + answer.message);
        live.join_ticket_time.reset();
    }
    // The wait said while the ticket came is over.
    say_on_choice_screen({});
    // The ticket time is now either fresh or empty, so this call goes past the age check and
    // cannot start another refresh.
    submit_loadout_selection(refresh.selection, refresh.team);
}

const ChangeTeamMenuModel& OverlaysRoomImpl::change_team_model() const {
    return change_team_menu;
}

bool OverlaysRoomImpl::change_team_enabled(ChangeTeamAction action) const {
    return change_team_menu.enabled(action);
}

bool OverlaysRoomImpl::change_team_joining() const {
    return change_team_menu.state.joining;
}

void OverlaysRoomImpl::configure_change_team_menu(bool without_local_team) {
    configure_change_team_menu(team_roster_state(without_local_team));
}

void OverlaysRoomImpl::configure_change_team_menu(const ChangeTeamServerState& state) {
    change_team_menu.configure(state);
}

void OverlaysRoomImpl::change_team_pointer_press(std::optional<ui::Point> pixels) {
    change_team_menu.pointer_press(pixels);
}

void OverlaysRoomImpl::change_team_pointer_move(std::optional<ui::Point> pixels) {
    change_team_menu.pointer_move(pixels);
}

// Only reports what was chosen; nothing is sent until the result is given to
// consume_change_team_action.
std::optional<ChangeTeamAction> OverlaysRoomImpl::change_team_pointer_release(
    std::optional<ui::Point> pixels) {
    return change_team_menu.pointer_release(pixels);
}

// The release is what ends the press, and its result is ignored. Position and press are emptied
// before it, so that it has no entry to land on.
void OverlaysRoomImpl::cancel_change_team_pointer() {
    change_team_menu.pointer_move(std::nullopt);
    change_team_menu.pointer_press(std::nullopt);
    change_team_menu.pointer_release(std::nullopt);
}

const PauseMenuModel& OverlaysRoomImpl::pause_menu_model() const {
    return pause_menu;
}

std::optional<PauseMenuMessage> OverlaysRoomImpl::pause_message() const {
    return pause_menu.message();
}

void OverlaysRoomImpl::show_pause_message(PauseMenuMessage message) {
    pause_menu.show_message(message);
}

void OverlaysRoomImpl::hide_pause_message() {
    pause_menu.hide_message();
}

void OverlaysRoomImpl::pause_menu_pointer_press(std::optional<ui::Point> pixels) {
    pause_menu.pointer_press(pixels);
}

void OverlaysRoomImpl::pause_menu_pointer_move(std::optional<ui::Point> pixels) {
    pause_menu.pointer_move(pixels);
}

std::optional<PauseMenuAction> OverlaysRoomImpl::pause_menu_pointer_release(
    std::optional<ui::Point> pixels) {
    return pause_menu.pointer_release(pixels);
}

void OverlaysRoomImpl::reset_pause_menu() {
    pause_menu = PauseMenuModel{};
}

// The whole model is replaced, so hover and press state start anew and a message would be lost. It
// is therefore read before the assignment and shown again after it, judged by the new environment:
// a player who is no longer the UGC host loses it.
void OverlaysRoomImpl::rebuild_pause_menu(const PauseMenuServerState& state) {
    const std::optional<PauseMenuMessage> shown = pause_menu.message();
    pause_menu = PauseMenuModel{pause_menu_environment_for(state)};
    // Only a host still has a save to answer for.
    if (shown && pause_menu.environment().ugc_host) pause_menu.show_message(*shown);
}

}  // namespace quarrion::frontend
