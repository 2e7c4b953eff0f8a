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
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/online/emberline_identity_service.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/weapons.h"

namespace quarrion::frontend {

namespace {
constexpr std::uint8_t change_team_id = 77;
constexpr std::uint8_t change_class_id = 78;
// A join ticket older than this is renewed before the first spawn request.
constexpr std::chrono::seconds join_ticket_lifetime{30};
}  // namespace

void NativeFrontendModule::Impl::consume_change_team_action(
    std::optional<ChangeTeamAction> action) {
    if (!action) return;
    SelectionFlowFlags& flow = selection_flow;
    const bool joining = change_team_menu.state.joining;
    const bool audible = audio_ready && audio;
    if (*action == ChangeTeamAction::Back) {
        if (joining) {
            flow.joining = false;
            flow.join_team_chosen = false;
            navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back);
        } else {
            navigation.pop();
            if (navigation.active() == FrontendScreen::GameHud) {
                send_client_in_menu(false);
                if (audible) audio->stop_menu_music();
            }
        }
        play_menu_sound(back_sound);
        return;
    }
    const std::optional<std::uint8_t> local = local_player_id();
    if (!live_match.live_match_active || !connection || !local) return;
    pending_spectator_join.reset();
    const auto team = static_cast<std::uint8_t>(*action);
    const network::RemotePlayerReplica* entry = live_match.roster.player(*local);
    if (joining) {
        flow.join_team_chosen = true;
        flow.join_team = team;
    } else if (team != spectator_team_id && entry && entry->team == spectator_team_id &&
               live_match.live_initial_info.header_flag_9) {
        pending_spectator_join = team;
    } else {
        const std::uint8_t packet[] = {change_team_id, *local, team};
        if (!connection->send(packet)) {
            last_error = "failed to queue ChangeTeam(77)";
            return;
        }
    }
    play_menu_sound(confirm_sound);
    if (team != first_team_id && team != second_team_id) {
        flow.return_to_change_team = false;
        flow.joining = false;
        class_selection_ugc_loadout = false;
        if (audible) audio->stop_menu_music();
        if (!joining) {
            send_client_in_menu(false);
            navigation.reset(FrontendScreen::GameHud, NavigationDirection::Forward);
        } else if (send_initial_player(spectator_team_id, 0)) {
            initial_player_submitted = true;
            send_client_in_menu(false);
        }
        return;
    }
    // A map editing match offers its UGC loadout in place of the class cards
    // when that screen can be shown.
    const bool ugc_loadout = live_match.ugc_role != 0 && configure_ugc_loadout(team, !joining);
    if (!ugc_loadout) {
        const std::vector<std::uint8_t> classes = available_team_classes(team);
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
        const std::uint8_t current = !joining && entry ? entry->class_id : classes.front();
        class_selection_menu.configure(classes, team, current, class_selection_rules(),
                                       team_class_locked(team), !joining);
        if (entry)
            class_selection_menu.restore_playing_loadout(entry->team, entry->class_id,
                                                         entry->loadout, entry->prefabs);
    }
    class_selection_ugc_loadout = ugc_loadout;
    flow.opened_from_world = false;
    flow.joining = joining;
    flow.return_to_change_team = !joining;
    flow.return_team = joining ? 0 : team;
    navigation.replace(FrontendScreen::ClassSelection, NavigationDirection::Forward);
    start_secondary_selection_music();
}

void NativeFrontendModule::Impl::handle_class_selection_action(
    std::optional<ClassSelectionAction> action) {
    if (!action) return;
    const bool confirm = *action != ClassSelectionAction::Back;
    if (!class_selection_ugc_loadout && class_loadouts &&
        ClassLoadoutStore::merge(saved_class_loadouts,
                                 class_selection_menu.session_loadouts(confirm)) &&
        !class_loadouts->save(saved_class_loadouts))
        status_message = std::string(loadout_save_failed);
    if (confirm) {
        submit_loadout_selection(class_selection_menu.selection(), class_selection_menu.team());
        return;
    }
    SelectionFlowFlags& flow = selection_flow;
    if (flow.joining) {
        flow.joining = false;
        flow.join_team_chosen = false;
        // Back to the first team choice, which lists every team as open.
        change_team_menu.configure(team_roster_state(true));
        navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Back);
    } else if (flow.opened_from_world) {
        flow.opened_from_world = false;
        navigation.pop();
        if (navigation.active() == FrontendScreen::GameHud) {
            send_client_in_menu(false);
            if (audio_ready && audio) audio->stop_menu_music();
        }
    } else if (flow.return_to_change_team) {
        flow.return_to_change_team = false;
        refresh_pause_menu();
        navigation.replace(FrontendScreen::ChangeTeam, NavigationDirection::Back);
    } else {
        navigation.replace(FrontendScreen::GameLoading, NavigationDirection::Back);
    }
    play_menu_sound(back_sound);
}

std::uint8_t NativeFrontendModule::Impl::automatic_team_class(std::uint8_t team) const {
    const std::vector<std::uint8_t> available = available_team_classes(team);
    if (available.size() == 1 && live_match.live_initial_info.class_rules_name != "corvella")
        return available.front();
    const std::vector<std::uint8_t>& offered =
        live_match.state_info.team_class_ids[team == second_team_id ? 1 : 0];
    if (offered.empty()) return available.front();
    thread_local std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, offered.size() - 1);
    return offered[pick(random)];
}

void NativeFrontendModule::Impl::submit_loadout_selection(const world::ClassSelection& selection,
                                                          std::uint8_t team) {
    const std::optional<std::uint8_t> local = local_player_id();
    if (!connection || !local || initial_player_submitted) return;
    SelectionFlowFlags& flow = selection_flow;
    LiveMatchState& live = live_match;
    if (flow.joining && live.join_ticket_time &&
        now() - *live.join_ticket_time > join_ticket_lifetime) {
        begin_join_ticket_refresh(selection, team);
        return;
    }
    if (selection.tools.empty()) {
        status_message = "selected class has no valid Protocol 168 loadout";
        return;
    }
    const bool in_game = flow.opened_from_world || flow.return_to_change_team;
    network::SetClassLoadoutPacket packet;
    packet.player_id = *local;
    packet.class_id = selection.class_id;
    packet.loadout_flag = flow.joining || !in_game || pending_spectator_join.has_value();
    packet.tools = selection.tools;
    packet.prefabs = selection.prefabs;
    packet.ugc_tools = selection.ugc_items;
    if (!connection->send(network::encode_packet(packet))) {
        status_message = "failed to queue SetClassLoadout(13)";
        return;
    }
    live.roster.update_loadout(*local, selection.class_id, selection.tools, selection.prefabs,
                               selection.ugc_items);
    submitted_selection = selection;
    play_menu_sound(confirm_sound);
    if (in_game) {
        if (pending_spectator_join) {
            if (!send_initial_player(*pending_spectator_join, selection.class_id))
                status_message = "failed to queue NewPlayerConnection(15)";
            pending_spectator_join.reset();
        } else {
            const std::uint8_t change[] = {change_class_id, *local, selection.class_id};
            if (!connection->send(change)) status_message = "failed to queue ChangeClass(78)";
        }
        flow.opened_from_world = false;
        flow.return_to_change_team = false;
        flow.joining = false;
        class_selection_ugc_loadout = false;
        send_client_in_menu(false);
        if (audio_ready && audio) audio->stop_menu_music();
        navigation.reset(FrontendScreen::GameHud, NavigationDirection::Forward);
        return;
    }
    const std::uint8_t join_team = flow.join_team_chosen ? flow.join_team : team;
    if (!flow.joining) {
        status_message = "initial class selection lost its team transaction";
        return;
    }
    if (!send_initial_player(join_team, selection.class_id)) return;
    send_client_in_menu(false);
    flow.joining = false;
    flow.join_team_chosen = false;
    initial_player_submitted = true;
}

void NativeFrontendModule::Impl::refresh_change_team_menu() {
    change_team_menu.configure(team_roster_state(change_team_menu.state.joining));
}

void NativeFrontendModule::Impl::begin_join_ticket_refresh(const world::ClassSelection& selection,
                                                           std::uint8_t team) {
    if (join_ticket_refresh) {
        // A second choice while the first waits is dropped; one abandoned
        // with its match still running lets this one through untouched.
        if (join_ticket_refresh->generation != 0) return;
        const bool running = join_ticket_refresh->ticket.valid() &&
                             join_ticket_refresh->ticket.wait_for(std::chrono::seconds(0)) !=
                                 std::future_status::ready;
        if (running) {
            live_match.join_ticket_time.reset();
            submit_loadout_selection(selection, team);
            return;
        }
        join_ticket_refresh.reset();
    }
    const std::optional<ServerConnectRequest>& request = live_match.active_request;
    if (!request || request->server_id.empty() || !identity_service) {
        live_match.join_ticket_time.reset();
        submit_loadout_selection(selection, team);
        return;
    }
    JoinTicketRefresh refresh{selection, team, next_join_ticket_generation++, {}};
    refresh.ticket =
        std::async(std::launch::async, [service = identity_service, server = request->server_id] {
            return service->game_ticket(server);
        });
    join_ticket_refresh = std::move(refresh);
    status_message = "Authorizing with Tindervale...";
    core::diagnostic("identity", "join code older than 30 s; fetching a fresh one before joining");
}

void NativeFrontendModule::Impl::pump_join_ticket_refresh() {
    if (!join_ticket_refresh || !join_ticket_refresh->ticket.valid() ||
        join_ticket_refresh->ticket.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
        return;
    JoinTicketRefresh refresh = std::move(*join_ticket_refresh);
    join_ticket_refresh.reset();
    const network::EmberlineTicketResult answer = refresh.ticket.get();
    if (refresh.generation == 0 || !connection || !selection_flow.joining) return;
    // A refused refresh still joins, with the ticket in use; its age is
    // forgotten so that the choice goes straight through.
    LiveMatchState& live = live_match;
    if (answer.join_code.size() == 15 && answer.join_code.front() == '~' &&
        answer.message.empty()) {
        live.match_player_name = answer.join_code;
        live.join_ticket_time = now();
    } else {
        core::diagnostic("identity", "join code refresh failed: " + answer.message);
        live.join_ticket_time.reset();
    }
    status_message.clear();
    submit_loadout_selection(refresh.selection, refresh.team);
}

}  // namespace quarrion::frontend
