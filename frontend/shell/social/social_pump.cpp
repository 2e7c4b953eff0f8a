// The social pump, once a tick: it drives the social client, hands every
// finished request to its owner, feeds the friends-and-lobby screen and the
// create-match screen's lobby view, and runs the lobby's time-outs, the
// owner's settings updates, the leave and a member's automatic join.
#include <algorithm>
#include <optional>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/social/social_room_impl.h"
#include "frontend/shell/social/social_settings.h"
#include "frontend/shell/steam/steam_room.h"
#include "frontend/shell/world/world_room.h"
#include "network/online/emberline_social_client.h"
#include "platform/steam/steam_connect.h"

namespace quarrion::frontend {
namespace {

using network::EmberlineSocialLobby;
using network::EmberlineSocialRequestKind;
using network::EmberlineSocialResult;
using network::EmberlineSocialSnapshot;

// A server id alone is not enough: a lobby in state "forming" that already names a server is still
// not joinable. The create-match screen's join state and the automatic join both rest on this
// test, so the screen and the join agree.
bool joinable(const EmberlineSocialLobby& lobby) {
    return !lobby.server_id.empty() && (lobby.state == "ready" || lobby.state == "in_game");
}

}  // namespace

// Returns whether the friends rows must be shown again. Each actual read answers true, even when
// the rows came out the same, so the pump rebuilds the screen's snapshot at most once a second on
// account of Steam.
bool SocialRoomImpl::read_steam_friends(std::chrono::steady_clock::time_point now) {
    if (!without_online_account() || !services_.steam.steam_ready()) {
        // Noted before the clear, so that the tick on which Steam or the offline state goes away
        // answers true once and the old rows leave the screen; the ticks after it answer false.
        const bool had_rows = !steam_friend_rows.empty();
        steam_friend_rows.clear();
        return had_rows;
    }
    // After a read at 10.0 s, calls before 11.0 s return here and the rows of the last read stay
    // in place for the pump to append.
    if (now < next_steam_friends_read) return false;
    next_steam_friends_read = now + std::chrono::seconds(1);
    steam_friend_rows.clear();
    for (const platform::SteamFriendMatch& f : services_.steam.steam_friends()) {
        FriendsLobbyFriend row;
        // Steam id 42 becomes the account id "steam:42".
        row.account_id = "steam:" + std::to_string(f.steam_id);
        row.display_name = f.persona_name.empty() ? "Steam friend" : f.persona_name;
        row.presence = f.connect.empty() ? "online" : "in_game";
        row.friendship_status = "steam";
        row.current_server_id = f.connect;
        // A connect string that does not parse leaves the target empty, and the row then does not
        // count as in the player's own match. That flag needs a host target whose Steam id is the
        // player's own.
        const std::optional<platform::SteamJoinTarget> target =
            platform::parse_steam_join_target(f.connect);
        row.in_own_match = target && target->kind == platform::SteamJoinTargetKind::host &&
                           target->steam_id == services_.steam.steam_id();
        steam_friend_rows.push_back(std::move(row));
    }
    const std::string_view status =
        steam_friend_rows.empty()
            ? "Social features require an online account."
            : "Your Steam friends are listed. Friend requests and lobbies need an online "
              "account.";
    // Compared first so that an unchanged text is not set again on each read.
    if (friends_lobby_menu.service_status() != status)
        friends_lobby_menu.set_service_status(false, std::string(status));
    return true;
}

// Only join_steam_match is told apart; an intent of any other kind reaching this function opens
// Steam's invite dialog. The join itself gives no notice here.
void SocialRoomImpl::submit_steam_friend_intent(const FriendsLobbyIntent& intent) {
    if (intent.kind == FriendsLobbyActionKind::join_steam_match) {
        services_.steam.queue_steam_join(platform::parse_steam_join_target(intent.target),
                                         "the friends screen");
        return;
    }
    if (services_.steam.invite_steam_friends()) {
        show_friends_notice(
            "Steam's invite dialog is open: friends who accept join your match through Steam.");
        return;
    }
    show_friends_notice(
        "Steam's overlay is not available, so Steam cannot send the invitation. Friends can "
        "still join you from their friends list.");
}

void SocialRoomImpl::show_friends_notice(std::string text) {
    // Logged before the move below, which leaves the text unusable.
    core::diagnostic("ui",
                     std::string(layout_screen_name(FrontendScreen::FriendsLobby)) + ": " + text);
    friends_notice = std::move(text);
}

// An empty text takes the current message away. On the friends screen that clears the room's own
// notice without a log line; elsewhere the empty text is passed on to the active screen.
void SocialRoomImpl::say(std::string text) {
    if (services_.navigation.active() != FrontendScreen::FriendsLobby) {
        services_.say_on_active_screen(std::move(text));
    } else if (text.empty()) {
        friends_notice.clear();
    } else {
        show_friends_notice(std::move(text));
    }
}

// The order matters: finished requests are dispatched first, then the lobby's changes are checked,
// and only then are settings, a deferred start and the automatic join sent, so that these act on
// this tick's lobby and not on the last one's.
void SocialRoomImpl::pump_social() {
    // The friends screen's notice goes with the screen, as every screen's
    // notice does.
    if (!friends_notice.empty() && services_.navigation.active() != FrontendScreen::FriendsLobby)
        friends_notice.clear();
    if (friends_design_preview() || !social_client) return;
    const auto now = services_.clock();
    SocialLobbyState& state = social_lobby;

    // A lobby request lives only as long as the friends menu's operation with the same id. It is
    // dropped when that operation is gone, replaced by another or at its deadline (a deadline
    // equal to now has passed). A waiting map editor creation is left out, as it has its own
    // expiry further down.
    if (lobby_request_in_flight && !services_.projects.ugc_lobby_create_waiting()) {
        const std::optional<FriendsLobbyOperation> operation = friends_lobby_menu.operation();
        if (!operation || operation->id != state.pending_lobby_operation ||
            !(operation->deadline > now)) {
            drop_pending_lobby_request();
            // The player had asked to leave once the request was answered; with the request
            // dropped there is no answer to wait for, so the screen closes now.
            if (leave_after_lobby_request && on_create_match_screen()) services_.navigation.pop();
        }
    }

    const std::optional<FrontendScreen> active = services_.navigation.active();
    social_client->set_foreground(
        on_create_match_screen() || active == FrontendScreen::UgcEditorBrowser ||
        active == FrontendScreen::UgcEditorLobby || active == FrontendScreen::FriendsLobby);
    social_client->tick(now);
    for (const EmberlineSocialResult& result : social_client->drain(now))
        dispatch_social_result(result, now);

    // The screen takes the service's snapshot again only when it changed or
    // the screen still waits on it; an unchanged one would build the same rows.
    const EmberlineSocialSnapshot& snapshot = social_client->held_snapshot();
    // Called on its own line and not inside the condition below, where a changed revision would
    // short-circuit past it and the Steam rows would not be refreshed.
    const bool steam_changed = read_steam_friends(now);
    const std::uint64_t revision = social_client->snapshot_revision();
    if (revision != social_revision_shown || steam_changed || friends_lobby_menu.wants_snapshot()) {
        social_revision_shown = revision;
        FriendsLobbySnapshot shown = adapt_social_snapshot(snapshot);
        // The Steam rows are held apart from the service's snapshot and added at each rebuild;
        // without this a new service snapshot would drop them from the list.
        shown.friends.insert(shown.friends.end(), steam_friend_rows.begin(),
                             steam_friend_rows.end());
        friends_lobby_menu.apply_snapshot(std::move(shown), now);
    }
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;

    services_.create_match.show_lobby_match_join(lobby && joinable(*lobby), social_join_busy());

    // A leave asked for while the lobby was still being created or joined is sent once the lobby
    // is known. The flags fall only when the leave was really queued, so a refused one is tried
    // again on the next tick.
    if (leave_after_lobby_request && lobby && !state.leave_pending && leave_active_social_lobby()) {
        leave_after_lobby_request = false;
        lobby_request_in_flight = false;
    }

    check_social_lobby_changes(snapshot);
    check_editor_lobby_changes(snapshot);

    // The snapshot can settle a lobby request too, which covers a write whose answer left its
    // outcome open. An empty target accepts any active lobby; with target "A", an active lobby "B"
    // does not complete the request.
    if (lobby_request_in_flight && lobby &&
        (state.pending_lobby_target.empty() || state.pending_lobby_target == lobby->id)) {
        friends_lobby_menu.complete(state.pending_lobby_operation, true, "", now);
        drop_pending_lobby_request();
        services_.projects.forget_ugc_lobby_create();
        if (active == FrontendScreen::FriendsLobby || active == FrontendScreen::UgcEditorBrowser ||
            active == FrontendScreen::UgcEditorLobby)
            open_social_match_lobby(snapshot);
    }

    // The lobby's absence from the snapshot proves the leave, even when the leave request's own
    // answer was uncertain.
    if (state.leave_pending && !lobby) complete_social_leave();

    if (state.start_pending && state.start_configuration && lobby && social_start_confirmed(*lobby))
        confirm_social_start();

    if (!lobby || lobby->server_id.empty()) state.followed_lobby_match.server_id.clear();

    // The lobby's configuration is taken over only while no settings of the owner are queued or in
    // flight; otherwise the service's older values would overwrite edits it has not yet accepted.
    if (on_create_match_screen() && lobby)
        sync_social_match_lobby(snapshot,
                                !state.settings_in_flight && !state.pending_lobby_settings);

    // Made once and refilled on each tick.
    if (!social_status) social_status = std::make_unique<network::EmberlineSocialStatus>();
    const network::EmberlineSocialStatus& status = *social_status;
    social_client->status(now, *social_status);
    // Without an online account the screen keeps saying so: the client's
    // own status would only tell of a connection that is never tried. A
    // client that is enabled has an account behind it.
    if (status.enabled) friends_lobby_menu.set_account_required(false);
    if (status.enabled || (!status.status_text.empty() && !friends_lobby_menu.account_required()))
        friends_lobby_menu.set_service_status(status.enabled, status.status_text);
    else if (!friends_lobby_menu.account_required())
        friends_lobby_menu.set_service_status(false, "Social features require an online account.");
    friends_lobby_menu.set_connected(status.connected);
    friends_lobby_menu.tick(now);

    // With no lobby and no operation running, the create-match screen is the player's own again,
    // so the host controls come back. A request still marked in flight has nothing left to finish
    // it and is dropped, and a leave queued behind it closes the screen.
    if (on_create_match_screen() && !lobby && !friends_lobby_menu.busy()) {
        services_.create_match.show_lobby_host_authority(true);
        if (!friends_lobby_menu.error().empty()) say(std::string(friends_lobby_menu.error()));
        if (lobby_request_in_flight && !services_.projects.ugc_lobby_create_waiting()) {
            drop_pending_lobby_request();
            if (leave_after_lobby_request) services_.navigation.pop();
        }
    }

    // Runs before the deferred start below: an edit sent here sets settings_in_flight, which holds
    // the start back until the service has answered the edit.
    pump_social_settings_update();

    // The configuration is moved out and the slot emptied before the call, so that the call may
    // defer the start anew without its value being wiped afterwards.
    if (state.deferred_start_configuration && !state.start_pending &&
        !state.lobby_settings_resync && !state.settings_in_flight) {
        CreateMatchConfiguration configuration = std::move(*state.deferred_start_configuration);
        state.deferred_start_configuration.reset();
        start_active_social_lobby(configuration, true);
    }

    // Clearing start_pending also means that an answer arriving later is no longer handled as the
    // start's, since dispatch_social_result asks for that flag along with the id.
    if (state.start_pending && now >= state.start_deadline) {
        state.start_pending = false;
        state.start_configuration.reset();
        services_.projects.drop_pending_ugc_start();
        const std::string timeout =
            "Tindervale could not confirm the match start. Retry after the lobby synchronizes.";
        say(timeout);
        queue_social_start_failed(timeout);
    }

    services_.projects.pump_ugc_social_settings(now);

    // The counterpart of the time-out at the top of the pump, for a creation asked for by the map
    // editor.
    if (lobby_request_in_flight && services_.projects.ugc_lobby_create_expired(now)) {
        drop_pending_lobby_request();
        services_.projects.abandon_ugc_lobby_create();
    }

    // The local server runs, but its connect request is held until the publication is confirmed.
    // The deadline and the retry are looked at only while no publish request is out. If queuing
    // fails at 5.000 s, the next try comes from 5.250 s on, until the deadline ends the start.
    if (state.held_connect_request && !state.publish_pending) {
        if (now >= state.publish_deadline) {
            fail_social_host_start(
                "The server started locally, but Tindervale did not confirm its public relay in "
                "time.");
        } else if (now >= state.publish_retry_at && !queue_social_publish()) {
            state.publish_retry_at = now + std::chrono::milliseconds(250);
        }
    }

    // A view asked for earlier opens only for the very lobby it named; if that lobby is gone or
    // another has taken its place, the wish is dropped.
    if (state.pending_lobby_view) {
        if (lobby && lobby->id == *state.pending_lobby_view)
            open_social_match_lobby(snapshot);
        else
            state.pending_lobby_view.reset();
    }

    follow_social_lobby_match(snapshot, now);
    // Worked out afresh each tick from the four stages of a start: sent, deferred, waiting for the
    // relay, and being published.
    lobby_match_starting = state.start_pending || state.deferred_start_configuration ||
                           state.held_connect_request || state.publish_pending;
}

// Finds the owner of a result by its request id. The checks run in a fixed order and the first
// match ends the search; what no earlier step claims goes to the friends menu's operation and then
// to the lobby request in flight.
void SocialRoomImpl::dispatch_social_result(const EmberlineSocialResult& result,
                                            SocialLobbyState::TimePoint now) {
    if (dispatch_editor_social_result(result, now)) return;
    SocialLobbyState& state = social_lobby;
    const std::uint64_t id = result.request.operation_id;
    // Failure is told by the message alone; the error code is read only to tell one failure from
    // another.
    const bool failed = !result.message.empty();
    if (!failed) {
        apply_social_lobby_events(result.snapshot);
        if (result.request.kind == EmberlineSocialRequestKind::sync) {
            // A good sync brings the current lobby revision, so settings held back after a
            // conflict may go out again. A failed sync is ignored and leaves them held.
            state.lobby_settings_resync = false;
            return;
        }
    } else if (result.request.kind == EmberlineSocialRequestKind::sync) {
        return;
    }
    // Success finishes the leave here. An uncertain failure keeps leave_pending set, and the pump
    // finishes once the snapshot shows no lobby. A definite refusal clears it, so the player can
    // try again.
    if (state.leave_pending && id == state.leave_request_id) {
        if (!failed) {
            complete_social_leave();
        } else if (social_write_may_have_committed(result)) {
            say("Confirming that the lobby was left...");
        } else {
            state.leave_pending = false;
            say(result.message);
        }
        return;
    }
    if (state.settings_in_flight && id == state.settings_request_id) {
        state.settings_in_flight = false;
        if (!failed) {
            say({});
            state.lobby_settings_resync = false;
        } else {
            // A newer edit wins over the one that failed. If A was sent and the owner has since
            // chosen B, B stays queued; without a B, A is put back to be sent again.
            if (!state.pending_lobby_settings)
                state.pending_lobby_settings = state.sent_lobby_settings;
            const bool conflict = result.error == "lobby_revision_conflict";
            say(conflict ? "Lobby settings changed; synchronizing and retrying." : result.message);
            // After a conflict the retry waits for a sync, because sending the same old revision
            // would only conflict again. Any other failure lets the next settings pump retry at
            // once.
            state.lobby_settings_resync = conflict;
        }
        state.sent_lobby_settings.reset();
        return;
    }
    if (state.start_pending && id == state.start_request_id) {
        handle_social_start_result(result);
        return;
    }
    if (state.publish_pending && id == state.publish_request_id) {
        handle_social_publish_result(result, now);
        return;
    }
    if (!failed && result.request.kind == EmberlineSocialRequestKind::find_friends) {
        std::vector<FriendsLobbyFriend> rows;
        rows.reserve(result.players.size());
        for (const network::EmberlineSocialFriend& row : result.players)
            rows.push_back(adapt_social_friend(row));
        // Read before the rows are moved into the menu, where they could no longer be counted.
        const bool found = !rows.empty();
        // The operation is completed only if the menu accepts these rows for this id and query.
        if (friends_lobby_menu.apply_search_results(id, result.request.query, std::move(rows), now))
            friends_lobby_menu.complete(id, found,
                                        found ? "" : "No matching player profile was found.", now);
        return;
    }
    const bool may_have_committed = social_write_may_have_committed(result);
    // A write that may have landed leaves the operation open, for the snapshot or the deadline to
    // settle. The invitation is confirmed only if the menu accepted the completion, so a result
    // for an operation already ended shows no notice.
    if (!may_have_committed && friends_lobby_menu.complete(id, !failed, result.message, now) &&
        !failed && result.request.kind == EmberlineSocialRequestKind::lobby_action &&
        result.request.action == "invite")
        confirm_invitation_sent(result.request.target);
    if (!lobby_request_in_flight || state.pending_lobby_operation != id) return;
    if (!failed) {
        const std::optional<EmberlineSocialLobby>& lobby = result.snapshot.active_lobby;
        // The lobby is not opened when the player or the map editor is already waiting to leave
        // it; the pump then sends the leave for the lobby it finds in the snapshot.
        if (lobby &&
            (state.pending_lobby_target.empty() || state.pending_lobby_target == lobby->id) &&
            !services_.projects.ugc_lobby_to_leave() && !leave_after_lobby_request)
            open_social_match_lobby(result.snapshot);
        drop_pending_lobby_request();
        services_.projects.forget_ugc_lobby_create();
    } else if (!may_have_committed) {
        drop_pending_lobby_request();
        services_.projects.forget_ugc_lobby_create();
        // With the request refused and no lobby there is nothing to leave, so the queued leave
        // ends by closing the screen. If a lobby is active, the flag stays and the pump sends the
        // leave.
        if (leave_after_lobby_request && !result.snapshot.active_lobby) {
            leave_after_lobby_request = false;
            if (on_create_match_screen()) services_.navigation.pop();
        }
    }
}

// Looks the account up in the rows the screen shows; an unknown account or one without a name
// gives "Lobby invitation sent to your friend."
void SocialRoomImpl::confirm_invitation_sent(std::string_view account) {
    std::string name = "your friend";
    for (const FriendsLobbyFriend& row : friends_lobby_menu.snapshot().friends)
        if (row.account_id == account && !row.display_name.empty()) name = row.display_name;
    show_friends_notice("Lobby invitation sent to " + name + ".");
}

void SocialRoomImpl::check_social_lobby_changes(const EmberlineSocialSnapshot& snapshot) {
    SocialLobbyState& state = social_lobby;
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    const bool owned = lobby && social_lobby_owned(*lobby);

    // A start belongs to the lobby it was made in and to that lobby's owner. When either changes,
    // the start and the deferred one are dropped together, so neither can go out for another
    // lobby.
    if (!(lobby && lobby->id == state.started_lobby_id && owned)) {
        state.start_pending = false;
        state.start_configuration.reset();
        services_.projects.drop_pending_ugc_start();
        state.deferred_start_configuration.reset();
    }

    if (!state.hosted_lobby_id.empty()) {
        // The local server is kept only for the same owned lobby, past "forming" and not "closed".
        // The start id is compared once it is known: hosted start "s1" against a lobby now at "s2"
        // stops the server, while an empty hosted id accepts any.
        const bool keeps =
            lobby && lobby->id == state.hosted_lobby_id && owned && lobby->state != "forming" &&
            lobby->state != "closed" &&
            (state.hosted_start_id.empty() || lobby->start_id == state.hosted_start_id);
        if (!keeps) {
            services_.hosting.release_owned_local_match_host();
            services_.world.teardown_tutorial(false, false);
            services_.navigation.leave_match_instant();
            say("The lobby or hosted match changed. The previous server was stopped.");
        }
    }

    SocialLobbyMatch& followed = state.followed_lobby_match;
    if (!followed.lobby_id.empty()) {
        // A change of lobby, start or server ends the followed match, so a rematch in the same
        // lobby with a new start id counts as a different match.
        const bool continues = lobby && lobby->id == followed.lobby_id &&
                               lobby->start_id == followed.start_id &&
                               lobby->server_id == followed.server_id;
        if (!continues) {
            // Only the lobby's own match is left: a player who has gone on
            // to another server since stays in that match.
            const std::optional<ServerConnectRequest>& playing =
                services_.live_match.active_request;
            // Worked out before the followed match is reset below, since it reads its server id.
            // The connect request may name the server in either of two fields, so both are
            // compared.
            const bool in_followed = playing && !followed.server_id.empty() &&
                                     (playing->server_id == followed.server_id ||
                                      playing->identifier == followed.server_id);
            followed = {};
            if (in_followed) {
                services_.world.teardown_tutorial(false, false);
                services_.navigation.leave_match_instant();
                say("The hosted match ended or the lobby changed. Returned to the lobby.");
            }
        }
    }

    // Reached only for a lobby that had been shown. Forgetting it first makes this a single
    // report; a leave the player asked for has forgotten it already.
    if (!state.synced_lobby_id.empty() && !lobby) {
        state.forget_synced_lobby();
        services_.create_match.show_lobby_host_authority(false);
        services_.create_match.show_lobby_players({});
        // Closes the create-match pages one by one and stops when none is left or the navigation
        // refuses. The message comes after, because say chooses its place by the screen then
        // active.
        while (on_create_match_screen() && services_.navigation.pop_instant()) {
        }
        say("The lobby has closed or you are no longer a member.");
    }
}

// Takes the answers to the map editor's own requests; true means taken, and dispatch_social_result
// then looks no further. It runs before the lobby events are applied, so an editor answer does not
// reach them.
bool SocialRoomImpl::dispatch_editor_social_result(const EmberlineSocialResult& result,
                                                   SocialLobbyState::TimePoint now) {
    const std::uint64_t id = result.request.operation_id;
    const bool failed = !result.message.empty();
    if (services_.projects.take_ugc_settings_answer(id, now)) {
        if (failed) {
            say(result.message);
            // Sent again unless it may have landed or waits for the new
            // revision: the next sync makes the owner known anew.
            if (!social_write_may_have_committed(result) &&
                result.error != "lobby_revision_conflict")
                services_.projects.forget_ugc_lobby_owner();
        }
        return true;
    }
    if (!services_.projects.take_ugc_lobby_list_answer(id)) return false;
    // The list's answer is used up even when the browser has been closed meanwhile; only its rows
    // are discarded.
    if (services_.navigation.active() != FrontendScreen::UgcEditorBrowser) return true;
    std::vector<UgcEditorLobbyRecord> records;
    if (!failed) {
        const EmberlineSocialSnapshot known = social_client->snapshot();
        const auto by_friend = [&](const std::string& owner) {
            for (const network::EmberlineSocialFriend& row : known.friends)
                if (row.legacy_id == owner) return true;
            return false;
        };
        // For the Friends source a lobby is listed when its owner is a friend or the player
        // himself; any other source lists every map editor lobby in the answer.
        const bool every_lobby =
            services_.projects.ugc_lobby_list_source() != UgcEditorLobbySource::Friends;
        for (const EmberlineSocialLobby& listed : result.snapshot.lobbies) {
            if (listed.lobby_type != "ugc") continue;
            if (!every_lobby && !by_friend(listed.owner_id) && !social_lobby_owned(listed))
                continue;
            // Counts are clamped before narrowing: 70000 becomes 65535, where a plain cast would
            // give 4464.
            const auto u16 = [](std::uint64_t value) {
                return static_cast<std::uint16_t>(std::min<std::uint64_t>(value, 65535));
            };
            // The larger of the stated count and the member list is shown, so a stated 0 with
            // three listed members gives 3.
            records.push_back(
                {listed.id, listed.name,
                 u16(std::max<std::uint64_t>(listed.member_count, listed.members.size())),
                 u16(listed.max_members), 0, listed.privacy == "open"});
        }
    }
    services_.projects.complete_ugc_lobby_list(std::move(records), !failed);
    return true;
}

void SocialRoomImpl::check_editor_lobby_changes(const EmberlineSocialSnapshot& snapshot) {
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    // An abandoned creation can still produce a lobby. It is left as soon as it appears, and the
    // mark is forgotten only once the leave is queued, so a refused one is repeated.
    if (services_.projects.ugc_lobby_to_leave() && lobby && lobby->lobby_type == "ugc" &&
        !social_lobby.leave_pending && leave_active_social_lobby()) {
        services_.projects.forget_abandoned_ugc_lobby();
        lobby_request_in_flight = false;
    }
    if (services_.projects.ugc_social_lobby_synced() && !lobby) {
        services_.projects.forget_ugc_social_lobby();
        if (services_.navigation.active() == FrontendScreen::UgcEditorLobby) {
            say("The editor lobby has closed or you are no longer a member.");
            services_.navigation.pop();
        }
    }
    if (lobby && lobby->lobby_type == "ugc" &&
        services_.navigation.active() == FrontendScreen::UgcEditorLobby)
        services_.projects.sync_ugc_social_lobby(ugc_social_lobby_view(*lobby));
}

// Joins a member to the match the owner started, without a press. The owner is excluded, as are a
// player off the lobby screens, a leave in progress, a retry time not yet reached and a join
// already running.
void SocialRoomImpl::follow_social_lobby_match(const EmberlineSocialSnapshot& snapshot,
                                               SocialLobbyState::TimePoint now) {
    const SocialLobbyState& state = social_lobby;
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    const bool on_lobby_screen =
        on_create_match_screen() || services_.navigation.active() == FrontendScreen::UgcEditorLobby;
    if (!on_lobby_screen || !services_.navigation.shell().accepts_input() || state.leave_pending ||
        !lobby || !joinable(*lobby) || social_lobby_owned(*lobby) ||
        now < state.lobby_join_retry_at || social_lobby_join.in_flight.load())
        return;
    const SocialLobbyMatch match{lobby->id, lobby->start_id, lobby->server_id};
    // Lobby, start and server together name a match. One the player left or already follows is not
    // joined again, but a new start in the same lobby differs in its start id and is.
    if (state.abandoned_lobby_match == match || state.followed_lobby_match == match) return;
    const std::optional<FriendsLobbyOperation> operation =
        friends_lobby_menu.begin({FriendsLobbyActionKind::join_game, lobby->server_id, {}}, now);
    if (!operation || !begin_social_lobby_join(operation->id, lobby->server_id)) return;
    if (on_create_match_screen()) {
        services_.create_match.show_lobby_match_join(true, true);
        say("Finding the lobby server...");
    }
}

// True means only that the leave was queued; complete_social_leave finishes it later. Until the
// request is accepted no state changes, so a caller that gets false can simply ask again.
bool SocialRoomImpl::leave_active_social_lobby() {
    SocialLobbyState& state = social_lobby;
    if (!social_client || state.leave_pending) return false;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby) return false;
    const std::uint64_t id = take_frontend_social_request_id();
    if (!social_client->enqueue(make_social_lobby_action(id, lobby->id, "leave", {}))) return false;
    state.leave_request_id = id;
    state.leave_pending = true;
    social_lobby_join.thread.request_stop();
    // A join still running is cancelled, and said so: its operation ends
    // here, so a server list that arrives later finds nothing to complete.
    if (const std::optional<FriendsLobbyOperation> operation = friends_lobby_menu.operation();
        operation && operation->kind == FriendsLobbyActionKind::join_game)
        friends_lobby_menu.complete(operation->id, false, std::string(social_join_cancelled),
                                    services_.clock());
    // While the leave is pending the flag alone keeps the automatic join away; this record does so
    // after a refused leave too, when the lobby and its match are still there.
    state.abandoned_lobby_match = SocialLobbyMatch{lobby->id, lobby->start_id, lobby->server_id};
    state.pending_lobby_view.reset();
    services_.create_match.show_lobby_match_join(false, false);
    say("Leaving the lobby...");
    return true;
}

// Reached from the leave's own answer or from a snapshot without a lobby, whichever comes first.
// Clearing leave_pending at the start keeps the other path from finishing the leave a second time.
void SocialRoomImpl::complete_social_leave() {
    SocialLobbyState& state = social_lobby;
    state.leave_pending = false;
    services_.hosting.release_owned_local_match_host();
    // The lobby the player left is no lobby that disappeared: the next pump
    // neither reports it closed nor takes the host authority away.
    state.forget_synced_lobby();
    state.start_pending = false;
    state.start_configuration.reset();
    services_.projects.forget_left_ugc_lobby();
    services_.create_match.show_lobby_host_authority(true);
    say({});
    if (on_create_match_screen()) services_.navigation.pop();
}

// Only stores the settings; the pump sends them. A later call replaces an unsent one, so several
// edits made while an update is in flight go out as one, with the last values.
void SocialRoomImpl::queue_social_settings(const CreateMatchConfiguration& configuration) {
    if (!social_client) return;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (lobby && social_lobby_owned(*lobby) && lobby->state == "forming" &&
        !social_lobby.start_pending)
        social_lobby.pending_lobby_settings = configuration;
}

// Sends at most one update at a time, so that each carries the revision left by the one before.
void SocialRoomImpl::pump_social_settings_update() {
    SocialLobbyState& state = social_lobby;
    if (!social_client || state.settings_in_flight || state.lobby_settings_resync ||
        !state.pending_lobby_settings)
        return;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    // Checked again at sending, since the lobby may have changed after the edit was queued. An
    // edit that no longer applies is dropped and not kept for a later lobby.
    if (!lobby || lobby->revision.empty() || !social_lobby_owned(*lobby) ||
        lobby->state != "forming" || state.start_pending) {
        state.pending_lobby_settings.reset();
        return;
    }
    const CreateMatchConfiguration configuration = *state.pending_lobby_settings;
    const std::uint64_t id = take_frontend_social_request_id();
    network::EmberlineSocialRequest request = make_social_lobby_action(
        id, lobby->id, "update", social_lobby_body(configuration, lobby->revision));
    request.dedupe_key = "lobby-settings";
    // A refused request leaves the settings queued, and the next tick tries again with a new id.
    if (!social_client->enqueue(std::move(request))) return;
    state.settings_request_id = id;
    state.settings_in_flight = true;
    // Kept until the answer comes, so that dispatch_social_result can queue the same settings
    // again if the update fails.
    state.sent_lobby_settings = configuration;
    state.pending_lobby_settings.reset();
}

}  // namespace quarrion::frontend
