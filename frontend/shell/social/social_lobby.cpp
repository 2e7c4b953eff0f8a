// The social lobby glue between the social client and two screens: the
// friends-and-lobby screen (its snapshot and the intents it hands out) and
// the create-match screen as the view of the player's lobby (players, chat,
// host authority, join availability and the shared configuration).
#include <array>
#include <charconv>
#include <limits>
#include <set>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/input/scancodes.h"
#include "frontend/screens/friends/friends_lobby_presentation.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"
#include "frontend/shell/social/social_room_impl.h"
#include "frontend/shell/social/social_settings.h"
#include "frontend/shell/steam/steam_room.h"
#include "network/online/emberline_social_client.h"

namespace quarrion::frontend {
namespace {

using network::EmberlineSocialLobby;
using network::EmberlineSocialRequest;
using network::EmberlineSocialRequestKind;
using network::EmberlineSocialSnapshot;

// Result text for operations begun in the design preview, where begin and complete run in the same
// call and no request is sent.
constexpr std::string_view preview_refusal =
    "Design preview only. Open Friends from the main menu to play online.";

// A member's number, or 0 when its id is not the canonical decimal text of
// a non-zero 64-bit number: "0042" would be member 42's twin, and a kick
// sent for it would reach member "42".
std::uint64_t canonical_member_number(std::string_view id) {
    // from_chars alone would read "0042" as 42, so a leading zero is refused first. That also
    // refuses "0", which keeps 0 free to mean no number.
    if (id.empty() || id.front() == '0') return 0;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(id.data(), id.data() + id.size(), value);
    // The end check refuses "42abc", where parsing stops early; the error check refuses overflow,
    // such as 18446744073709551616, one past the largest 64-bit value.
    if (error != std::errc{} || end != id.data() + id.size()) return 0;
    return value;
}

// An integer "assigned_team" of a member's data, signed or unsigned.
std::optional<std::int64_t> assigned_team(const nlohmann::json& data) {
    if (!data.is_object()) return std::nullopt;
    const auto found = data.find("assigned_team");
    if (found == data.end()) return std::nullopt;
    // Tested before is_number_integer, which is true for unsigned values as well. A value such as
    // 9223372036854775808 would turn negative if read as signed, so it counts as no team.
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

// Works on the enumerators' numbers: 2 to 6 and 8 to 13 are writes; 0, 1, 7 and 14 upwards are
// not. Adding or moving an enumerator of FriendsLobbyActionKind means checking these ranges again.
// The result becomes the request's write flag.
bool write_intent(FriendsLobbyActionKind kind) {
    const auto value = static_cast<std::uint8_t>(kind);
    return (value >= 2 && value <= 6) || (value >= 8 && value <= 13);
}

}  // namespace

// Compares enumerator order, so any screen declared between CreateMatch and CreateMatchLobby
// counts. With no active screen the answer is false.
bool SocialRoomImpl::on_create_match_screen() const {
    const std::optional<FrontendScreen> active = services_.navigation.active();
    return active && *active >= FrontendScreen::CreateMatch &&
           *active <= FrontendScreen::CreateMatchLobby;
}

// A prefix test: plain "friends" and names such as "friends/busy" both turn the preview on, and
// submit_social_intent then keeps intents away from the service.
bool SocialRoomImpl::friends_design_preview() const {
    return services_.config.fixture_screen &&
           services_.config.fixture_screen->starts_with("friends");
}

// Returns false, having changed nothing, unless a friends fixture is named and the main menu is
// active and at rest, so the call can be repeated until the menu has settled.
bool SocialRoomImpl::open_friends_fixture_screen() {
    const std::optional<std::string>& name = services_.config.fixture_screen;
    if (!friends_design_preview() || services_.navigation.active() != FrontendScreen::MainMenu ||
        services_.navigation.shell().transitioning())
        return false;
    const auto now = services_.clock();
    // The same id is the owner and first member of the "friends/lobby" fixture, which makes the
    // local player its host.
    friends_lobby_menu.set_identity("preview-host");
    friends_lobby_menu.enter(now);
    if (*name == "friends/offline")
        friends_lobby_menu.set_service_status(
            false,
            "Tindervale is unavailable. Your friends are saved; reconnect to invite or join.");
    else
        friends_lobby_menu.set_service_status(true, "");
    // The rows differ in presence, lobby, server and request direction, so one snapshot shows
    // online, in-game and offline friends beside incoming and outgoing requests.
    FriendsLobbySnapshot snapshot;
    snapshot.friends = {
        {"one", "Block Runner", "online", "accepted", "", "", ""},
        {"two", "Captain Harrow", "online", "accepted", "", "preview-squad", ""},
        {"three", "The Architect", "in_game", "accepted", "", "preview-game", "preview-server"},
        {"four", "A very long player name that must stay inside the menu", "offline", "accepted",
         "", "", ""},
        {"five", "Night Watch", "offline", "accepted", "", "", ""},
        {"six", "New Recruit", "online", "pending", "incoming", "", ""},
        {"seven", "Squad Builder", "offline", "pending", "outgoing", "", ""},
    };
    if (*name == "friends/invites")
        snapshot.invitations = {
            {"invite-one", "preview-squad", "Friday night playtest", "Captain Harrow"},
            {"invite-two", "preview-other",
             "A very long lobby name that stays inside the invitation panel", "The Architect"}};
    if (*name == "friends/lobby")
        snapshot.lobby = FriendsLobby{"preview-squad",
                                      "preview-host",
                                      "Friday night playtest",
                                      "forming",
                                      "",
                                      24,
                                      {{"preview-host", "Local host", "online", false},
                                       {"two", "Captain Harrow", "online", false}}};
    // Stays empty for the other fixtures, in which case show_friends_preview leaves the menu on
    // the tab it already has.
    std::optional<FriendsLobbyTab> tab;
    if (*name == "friends/requests") tab = FriendsLobbyTab::requests;
    if (*name == "friends/invites") tab = FriendsLobbyTab::invites;
    show_friends_preview(std::move(snapshot), tab);
    // An operation in flight that no service answers.
    if (*name == "friends/busy")
        friends_lobby_menu.begin({FriendsLobbyActionKind::create_lobby, "", ""}, now);
    services_.input.set_text_input(true);
    // A refused push takes back the menu's entry and the text input, yet the result is still true:
    // the fixture was handled and is not to be tried again.
    if (!services_.navigation.push(FrontendScreen::FriendsLobby)) {
        friends_lobby_menu.leave();
        services_.input.set_text_input(false);
    }
    return true;
}

// Hands a finished snapshot straight to the menu, without a client snapshot or
// adapt_social_snapshot in between.
void SocialRoomImpl::show_friends_preview(FriendsLobbySnapshot snapshot,
                                          std::optional<FriendsLobbyTab> tab) {
    friends_lobby_menu.apply_snapshot(std::move(snapshot), services_.clock());
    if (tab) friends_lobby_menu.set_tab(*tab);
}

// The empty test matters when nobody is signed in: an empty local id would otherwise equal an
// empty owner id and make the player an owner.
bool SocialRoomImpl::social_lobby_owned(const EmberlineSocialLobby& lobby) const {
    return !friends_lobby_menu.local_account_id().empty() &&
           lobby.owner_id == friends_lobby_menu.local_account_id();
}

// The values are matched by position, so their order must follow FriendsLobbyFriend's. A friend
// without a nickname is shown by username.
FriendsLobbyFriend SocialRoomImpl::adapt_social_friend(const network::EmberlineSocialFriend& row) {
    return {row.legacy_id,        row.nickname.empty() ? row.username : row.nickname,
            row.presence,         row.friendship_status,
            row.direction,        row.current_lobby_id,
            row.current_server_id};
}

// Carries over only what the friends screen shows. Lobby type, start id, settings and revision
// stay behind, which is why code that needs them reads the client's own snapshot. Without an
// active lobby the adapted one stays empty.
FriendsLobbySnapshot SocialRoomImpl::adapt_social_snapshot(
    const EmberlineSocialSnapshot& snapshot) {
    FriendsLobbySnapshot adapted;
    adapted.cursor = snapshot.cursor;
    adapted.friends.reserve(snapshot.friends.size());
    for (const network::EmberlineSocialFriend& row : snapshot.friends)
        adapted.friends.push_back(adapt_social_friend(row));
    adapted.invitations.reserve(snapshot.invitations.size());
    for (const network::EmberlineSocialInvitation& row : snapshot.invitations)
        adapted.invitations.push_back({row.id, row.lobby_id, row.lobby_name, row.inviter_nickname});
    if (const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby) {
        FriendsLobby& shown = adapted.lobby.emplace();
        shown.id = lobby->id;
        shown.owner_id = lobby->owner_id;
        shown.name = lobby->name;
        shown.state = lobby->state;
        shown.server_id = lobby->server_id;
        shown.max_members = lobby->max_members;
        shown.members.reserve(lobby->members.size());
        for (const network::EmberlineSocialLobbyMember& member : lobby->members)
            shown.members.push_back(
                {member.legacy_id, member.nickname, member.presence, member.in_game});
    }
    return adapted;
}

// Gives the lobby id first and the invitation id second: the request is addressed to the lobby and
// names the invitation in its payload. The search runs over the rows the menu holds, so an
// invitation gone from them gives nothing.
std::optional<std::pair<std::string, std::string>> SocialRoomImpl::invitation_target(
    std::string_view invitation_id) const {
    for (const FriendsLobbyInvitation& row : friends_lobby_menu.snapshot().invitations)
        if (row.id == invitation_id) return std::pair(row.lobby_id, row.id);
    return std::nullopt;
}

// The flag, operation id and target describe one create or join request and are reset together, so
// that none of them outlives it.
void SocialRoomImpl::drop_pending_lobby_request() {
    lobby_request_in_flight = false;
    social_lobby.pending_lobby_operation = 0;
    social_lobby.pending_lobby_target.clear();
}

// When the lobby already has a server, its match is remembered as abandoned by lobby, start and
// server id; a later join_game clears that note. The snapshot is read before anything is torn
// down.
void SocialRoomImpl::leave_friends_lobby_screen() {
    if (social_client) {
        const EmberlineSocialSnapshot snapshot = social_client->snapshot();
        if (const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
            lobby && !lobby->server_id.empty())
            social_lobby.abandoned_lobby_match =
                SocialLobbyMatch{lobby->id, lobby->start_id, lobby->server_id};
    }
    // Only asks the join thread to stop and does not wait for it, so the thread may still be
    // winding down when the player next tries to join.
    social_lobby_join.thread.request_stop();
    drop_pending_lobby_request();
    social_lobby.pending_lobby_view.reset();
    friends_lobby_menu.leave();
    services_.input.set_text_input(false);
    if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
}

// A player's row carries their legacy id, which is their score account when
// it is a whole decimal number; otherwise the profile is found by the name
// the row shows.
void SocialRoomImpl::open_friend_profile(std::string_view account) {
    const FriendsLobbyFriend* row = nullptr;
    for (const FriendsLobbyFriend& shown : friends_lobby_menu.snapshot().friends)
        if (shown.account_id == account) row = &shown;
    if (!row) return;
    std::uint64_t id = 0;
    const char* const end = account.data() + account.size();
    const auto [stop, fault] = std::from_chars(account.data(), end, id);
    // Parsing "12ab" yields 12 and stops early. Without the reset to 0 the profile of account 12
    // would open instead of the one found by the row's name.
    if (fault != std::errc{} || stop != end) id = 0;
    services_.scores->open_other_player_profile(id, row->display_name);
}

// Works in stages. Profile, Steam, preview, open, start and back are settled first where they need
// no queued operation. What remains gets an operation from friends_lobby_menu.begin and becomes
// either a join or a client request. After begin, each failing path has to complete the operation,
// or the menu would go on waiting for an answer.
void SocialRoomImpl::submit_social_intent(FriendsLobbyIntent intent) {
    const auto now = services_.clock();
    using Kind = FriendsLobbyActionKind;
    if (intent.kind == Kind::view_profile) {
        if (!friends_design_preview()) open_friend_profile(intent.target);
        return;
    }
    if (intent.kind == Kind::join_steam_match || intent.kind == Kind::invite_steam_friends) {
        if (!friends_design_preview()) submit_steam_friend_intent(intent);
        return;
    }
    // In the preview only back has a real effect. Another intent is begun and at once completed as
    // failed, so the screen goes through its busy and error states without a service.
    if (friends_design_preview()) {
        if (intent.kind == Kind::back) {
            leave_friends_lobby_screen();
        } else if (const std::optional<FriendsLobbyOperation> operation =
                       friends_lobby_menu.begin(std::move(intent), now)) {
            friends_lobby_menu.complete(operation->id, false, std::string(preview_refusal), now);
        }
        return;
    }
    if (intent.kind == Kind::open_lobby) {
        open_active_match_lobby();
        return;
    }
    // With an active lobby the start skips the menu's operations altogether. Without one the
    // intent goes on to the switch below, which works from the lobby the screen still shows.
    if (intent.kind == Kind::start_match && social_client) {
        const EmberlineSocialSnapshot snapshot = social_client->snapshot();
        if (const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby) {
            // The lobby's screen is opened before the start is tried, so that a refusal is told on
            // the screen the player is then looking at.
            open_social_match_lobby(snapshot);
            if (lobby->lobby_type == "ugc") {
                // The editor's start is staged in the projects room, so the configuration passed
                // along is a blank one. If the start is refused, the staged one is dropped again
                // and cannot attach itself to a later start.
                services_.projects.stage_ugc_start_from_lobby();
                if (!start_active_social_lobby(CreateMatchConfiguration{}, false))
                    services_.projects.drop_pending_ugc_start();
            } else {
                // The lobby's settings come from outside: the create-match
                // model checks them against its tables, and the start uses
                // what it kept.
                services_.create_match.apply_lobby_configuration(social_configuration(*lobby));
                if (!start_active_social_lobby(services_.create_match.view().menu.configuration(),
                                               false))
                    say("Could not start the lobby. Please retry.");
            }
            return;
        }
    }
    // Leaving does not go through begin, so an operation that begin would refuse cannot keep the
    // player on the screen.
    if (intent.kind == Kind::back) {
        leave_friends_lobby_screen();
        return;
    }

    // The intent is copied, not moved, because its kind, target and text are still read below. A
    // refusal is silent except for a lobby creation asked for on a create-match screen, where the
    // notice depends on whether Steam can carry the match.
    const std::optional<FriendsLobbyOperation> operation = friends_lobby_menu.begin(intent, now);
    if (!operation) {
        if (intent.kind == Kind::create_lobby && on_create_match_screen())
            say(without_online_account() && services_.steam.steam_ready()
                    ? "No online account: START GAME hosts a match here that your Steam friends "
                      "join through Steam."
                    : "Online lobbies are unavailable. Use Local Match or reconnect and retry.");
        return;
    }
    // Ends the operation begun above as failed. It leaves the pending lobby request alone, so
    // paths that may have set one must also drop it.
    const auto fail = [&](std::string_view message) {
        friends_lobby_menu.complete(operation->id, false, std::string(message), now);
    };

    // These three intents end in a lobby, so their operation id is kept as the pending request.
    // The target is the lobby's id: empty for a creation, taken from the intent for a join, and
    // looked up for an invitation. It is recorded before the request is queued, so each later
    // failure has to drop it.
    if (intent.kind == Kind::create_lobby || intent.kind == Kind::accept_invitation ||
        intent.kind == Kind::join_lobby) {
        std::string target;
        if (intent.kind == Kind::join_lobby) {
            target = intent.target;
        } else if (intent.kind == Kind::accept_invitation) {
            if (const auto invitation = invitation_target(intent.target))
                target = invitation->first;
        }
        lobby_request_in_flight = true;
        social_lobby.pending_lobby_operation = operation->id;
        social_lobby.pending_lobby_target = std::move(target);
        if (intent.kind == Kind::create_lobby) {
            // A new lobby's chat starts empty, already while it is made (or
            // when the service never makes it).
            social_lobby.lobby_chat_lobby_id.clear();
            social_lobby.seen_chat_event_ids.clear();
            social_lobby.seen_chat_event_order.clear();
            services_.create_match.show_lobby_chat({});
        }
        if (on_create_match_screen()) {
            // Authority is withheld until sync_social_match_lobby works it out from the lobby's
            // owner and state.
            services_.create_match.show_lobby_host_authority(false);
            say("Creating your online lobby...");
        }
    }

    // Joining a running game goes through begin_social_lobby_join and not the client's request
    // queue, which is why this branch returns before the request is built.
    if (intent.kind == Kind::join_game) {
        if (social_lobby.leave_pending) {
            fail("Wait for Leave Lobby to finish before joining a match.");
            return;
        }
        // Choosing to join overrides having left a match earlier, so the note made by
        // leave_friends_lobby_screen is cleared.
        social_lobby.abandoned_lobby_match.reset();
        if (!begin_social_lobby_join(operation->id, intent.target)) {
            fail("The previous lobby connection is still cancelling. Please retry.");
            return;
        }
        if (on_create_match_screen()) {
            // Joinable and busy at once: the match is there, but a join is already under way.
            services_.create_match.show_lobby_match_join(true, true);
            say("Finding the lobby server...");
        }
        return;
    }

    if (!social_client) {
        fail("The social queue is busy. Please retry.");
        // The id is compared so that only the request's own operation drops it. A friend request
        // failing here must not cancel a lobby creation that waits under another id.
        if (lobby_request_in_flight && social_lobby.pending_lobby_operation == operation->id)
            drop_pending_lobby_request();
        return;
    }
    EmberlineSocialRequest request;
    request.operation_id = operation->id;
    request.target = intent.target;
    request.write = write_intent(intent.kind);
    // Invite, leave and start address the lobby the player sees on the screen, even if the client
    // has a newer snapshot.
    const std::optional<FriendsLobby>& screen_lobby = friends_lobby_menu.snapshot().lobby;
    const auto lobby_action = [&](std::string lobby_id, std::string action) {
        request.kind = EmberlineSocialRequestKind::lobby_action;
        request.lobby_id = std::move(lobby_id);
        request.action = std::move(action);
    };
    const auto friend_action = [&](std::string action) {
        request.kind = EmberlineSocialRequestKind::friend_action;
        request.action = std::move(action);
    };
    switch (intent.kind) {
        case Kind::search:
            request.kind = EmberlineSocialRequestKind::find_friends;
            // Searches share one key whatever their text, so the client can recognise them as the
            // same kind of request.
            request.dedupe_key = "friend-lookup";
            request.query = intent.text;
            break;
        case Kind::send_friend_request:
            friend_action("request");
            break;
        case Kind::accept_friend_request:
            friend_action("accept");
            break;
        case Kind::decline_friend_request:
            friend_action("decline");
            break;
        case Kind::remove_friend:
            friend_action("remove");
            break;
        // The lobby is made with the settings now on the create-match screen. A friend named in
        // the intent travels along as invite_target; open_or_create_match_lobby passes an empty
        // target, and then the field is left out.
        case Kind::create_lobby: {
            const CreateMatchConfiguration& configuration =
                services_.create_match.view().menu.configuration();
            request.kind = EmberlineSocialRequestKind::create_lobby;
            request.payload = {{"name", services_.config.player_name + "'s Lobby"},
                               {"privacy", social_privacy(configuration.privacy)},
                               {"max_members", configuration.max_players},
                               {"settings", social_settings(configuration)}};
            if (!intent.target.empty()) request.payload["invite_target"] = intent.target;
            break;
        }
        case Kind::accept_invitation:
        case Kind::decline_invitation: {
            const auto invitation = invitation_target(intent.target);
            // The invitation may have gone since the row was pressed. Only accepting set up a
            // pending lobby request, so the id test keeps a declined invitation from dropping one
            // that belongs to another operation.
            if (!invitation) {
                fail("That invitation has expired.");
                if (lobby_request_in_flight &&
                    social_lobby.pending_lobby_operation == operation->id)
                    drop_pending_lobby_request();
                return;
            }
            const bool accept = intent.kind == Kind::accept_invitation;
            // Both answers are actions on the inviting lobby: "join" to accept and
            // "decline_invite" to refuse, each with the invitation's id in the payload.
            lobby_action(invitation->first, accept ? "join" : "decline_invite");
            request.payload = {{"invitation_id", invitation->second}};
            break;
        }
        case Kind::join_lobby:
            lobby_action(intent.target, "join");
            break;
        case Kind::invite_to_lobby:
            if (!screen_lobby) {
                fail("Create a lobby before inviting friends.");
                return;
            }
            lobby_action(screen_lobby->id, "invite");
            break;
        case Kind::leave_lobby:
        // A start gets this far only when the client's snapshot had no active lobby; otherwise it
        // was dealt with above.
        case Kind::start_match:
            if (!screen_lobby) {
                fail("The lobby is no longer available.");
                return;
            }
            lobby_action(screen_lobby->id, intent.kind == Kind::leave_lobby ? "leave" : "start");
            break;
        // The operation has already begun, so an intent without a request of its own still has to
        // be completed as failed.
        default:
            fail("That action is not available.");
            return;
    }

    if (intent.kind == Kind::accept_invitation) {
        // Joining another lobby leaves the current one first.
        const EmberlineSocialSnapshot snapshot = social_client->snapshot();
        // Accepting an invitation to the lobby the player is already in must not leave it first.
        // For any other, "leave" is queued ahead of "join".
        if (snapshot.active_lobby && snapshot.active_lobby->id != request.lobby_id) {
            if (!social_client->enqueue(make_social_lobby_action(
                    take_frontend_social_request_id(), snapshot.active_lobby->id, "leave", {}))) {
                fail("Could not leave your current lobby. Please retry.");
                drop_pending_lobby_request();
                return;
            }
            // With these cleared, the next sync sees a changed lobby, drops settings meant for the
            // old one and applies the new configuration.
            social_lobby.synced_lobby_id.clear();
            social_lobby.synced_owner_id.clear();
        }
    }
    // A refused request gets no answer, so the operation is ended here, and the pending lobby
    // request with it if it was this one.
    if (!social_client->enqueue(std::move(request))) {
        fail("The social queue is busy. Please retry.");
        if (lobby_request_in_flight && social_lobby.pending_lobby_operation == operation->id)
            drop_pending_lobby_request();
    }
}

// Adds the snapshot's new chat events to the lines already shown. Event ids are remembered because
// the same event can come again in a later snapshot.
void SocialRoomImpl::apply_social_lobby_events(const EmberlineSocialSnapshot& snapshot) {
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby) return;
    SocialLobbyState& state = social_lobby;
    // Remembered ids and shown lines belong to one lobby. On entering another, both are emptied
    // before its events are read, so the two chats do not mix.
    if (lobby->id != state.lobby_chat_lobby_id) {
        state.lobby_chat_lobby_id = lobby->id;
        state.seen_chat_event_ids.clear();
        state.seen_chat_event_order.clear();
        services_.create_match.show_lobby_chat({});
    }
    // The chat is handed over as a whole list, so new lines are added to a copy of what is shown.
    std::vector<CreateMatchChatLine> lines = services_.create_match.view().menu.chat_lines();
    bool added = false;
    for (const network::EmberlineSocialEvent& event : snapshot.events) {
        // An event without an id is skipped as well, since a repeat of it could not be recognised.
        // The payload must be an object before "message" is looked up in it.
        if (event.type != "lobby.chat" || event.lobby_id != lobby->id || event.id.empty() ||
            state.seen_chat_event_ids.contains(event.id) || !event.payload.is_object())
            continue;
        const auto message = event.payload.find("message");
        if (message == event.payload.end() || !message->is_string()) continue;
        state.seen_chat_event_ids.insert(event.id);
        state.seen_chat_event_order.push_back(event.id);
        // The set answers whether an id was seen and the queue keeps their order, so the two must
        // shrink together. The oldest id goes first; once forgotten, its event would count as new
        // if it came again.
        while (state.seen_chat_event_order.size() > SocialLobbyState::remembered_chat_events) {
            state.seen_chat_event_ids.erase(state.seen_chat_event_order.front());
            state.seen_chat_event_order.pop_front();
        }
        // The name falls back in steps: the member's nickname, then the actor's id, as for someone
        // who has left the lobby, and last "Player".
        std::string sender = event.actor_id;
        for (const network::EmberlineSocialLobbyMember& member : lobby->members)
            if (member.legacy_id == event.actor_id) {
                if (!member.nickname.empty()) sender = member.nickname;
                break;
            }
        if (sender.empty()) sender = "Player";
        lines.push_back({std::move(sender), message->get<std::string>()});
        added = true;
    }
    if (added) services_.create_match.show_lobby_chat(std::move(lines));
}

// Writes one diagnostic line when something in it has changed since the last. The revision is part
// of the line, so a new revision alone is enough to write it again.
void SocialRoomImpl::trace_social_lobby(const EmberlineSocialLobby& lobby) {
    const std::string_view local = friends_lobby_menu.local_account_id();
    // Stays "-" when the local player is not a member or has no whole-number assigned_team.
    std::string team = "-";
    for (const network::EmberlineSocialLobbyMember& member : lobby.members)
        if (member.legacy_id == local)
            if (const std::optional<std::int64_t> assigned = assigned_team(member.member_data))
                team = std::to_string(*assigned);
    std::string line = "id=" + lobby.id + " state=" + lobby.state + " rev=" + lobby.revision +
                       " owner=" + (lobby.owner_id == local ? "me" : lobby.owner_id) +
                       " members=" + std::to_string(lobby.members.size()) + " my_team=" + team +
                       " server=" + (lobby.server_id.empty() ? "-" : lobby.server_id);
    if (line == social_lobby.last_lobby_trace) return;
    core::diagnostic("lobby", line);
    social_lobby.last_lobby_trace = std::move(line);
}

// Shows the lobby on the create-match screen: players, join button, host authority, name and, when
// asked or when the lobby is new to it, the configuration. It writes to the screen and to local
// state and sends nothing to the service.
void SocialRoomImpl::sync_social_match_lobby(const EmberlineSocialSnapshot& snapshot,
                                             bool apply_configuration) {
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby) return;
    trace_social_lobby(*lobby);
    SocialLobbyState& state = social_lobby;
    // A change of owner counts like a change of lobby: settings waiting or in flight were meant
    // for the earlier pair and must not reach this one. The configuration is then applied even if
    // the caller did not ask for it.
    if (lobby->id != state.synced_lobby_id || lobby->owner_id != state.synced_owner_id) {
        state.pending_lobby_settings.reset();
        state.sent_lobby_settings.reset();
        state.settings_in_flight = false;
        state.lobby_settings_resync = false;
        apply_configuration = true;
        state.synced_lobby_id = lobby->id;
        state.synced_owner_id = lobby->owner_id;
    }
    const std::string_view local = friends_lobby_menu.local_account_id();
    std::vector<CreateMatchPlayer> players;
    players.reserve(lobby->members.size());
    std::set<std::uint64_t> numbers;
    for (const network::EmberlineSocialLobbyMember& member : lobby->members) {
        CreateMatchPlayer& player = players.emplace_back();
        // A member's buttons address it by its number: only a canonical,
        // unique one; any other member gets none.
        const std::uint64_t number = canonical_member_number(member.legacy_id);
        // With two members "42", the first gets the number and the second keeps the default id,
        // because insert reports the repeat. One button therefore cannot stand for two players.
        if (number != 0 && numbers.insert(number).second) player.id = number;
        player.name = member.nickname;
        const std::optional<std::int64_t> team = assigned_team(member.member_data);
        // Team 2 gives TEAM1_COLOR and team 3 gives TEAM2_COLOR. Any other number is neutral, and
        // so is a missing team, since an empty optional equals neither.
        player.team = team == 2 ? "TEAM1_COLOR" : team == 3 ? "TEAM2_COLOR" : "TEAM_NEUTRAL";
        player.owner = member.legacy_id == lobby->owner_id;
        player.local = member.legacy_id == local;
        player.in_game = member.in_game;
    }
    services_.create_match.show_lobby_players(std::move(players));
    // A server id is not enough: while the lobby is still "starting" the match cannot be joined.
    const bool joinable =
        !lobby->server_id.empty() && (lobby->state == "ready" || lobby->state == "in_game");
    services_.create_match.show_lobby_match_join(joinable, social_join_busy());
    // Authority needs a signed-in owner, a lobby still forming and neither a start nor a leave
    // under way. The kept start configuration is tested too, so the settings stay locked for as
    // long as a start still holds one.
    services_.create_match.show_lobby_host_authority(
        !local.empty() && lobby->owner_id == local && lobby->state == "forming" &&
        !state.start_pending && !state.start_configuration && !state.leave_pending);
    services_.create_match.enable_lobby_member_management(lobby->state == "forming");
    // A lobby without a name leaves the shown one as it is.
    if (!lobby->name.empty()) services_.create_match.show_lobby_name(lobby->name);
    // Applied only on request or after a lobby or owner change, because it replaces the settings
    // on the screen, including those the owner is just editing.
    if (apply_configuration)
        services_.create_match.apply_lobby_configuration(social_configuration(*lobby));
}

// Three things can hold up a join: an operation of the friends menu, a leave not yet answered, or
// a join still running on its own thread, whose flag is read atomically.
bool SocialRoomImpl::social_join_busy() const {
    return friends_lobby_menu.busy() || social_lobby.leave_pending ||
           social_lobby_join.in_flight.load();
}

// Brings the player to the screen of the active lobby. The lobby's id is noted in
// pending_lobby_view first and remains there when the shell takes no input or navigation refuses,
// so the opening can be made up later; the other ways out clear it.
void SocialRoomImpl::open_social_match_lobby(const EmberlineSocialSnapshot& snapshot) {
    const std::optional<EmberlineSocialLobby>& lobby = snapshot.active_lobby;
    if (!lobby) return;
    social_lobby.pending_lobby_view = lobby->id;
    if (!services_.navigation.shell().accepts_input()) return;
    const bool editor = lobby->lobby_type == "ugc";
    const FrontendScreen target =
        editor ? FrontendScreen::UgcEditorLobby : FrontendScreen::CreateMatch;
    const std::optional<FrontendScreen> active = services_.navigation.active();
    if (!active) {
        social_lobby.pending_lobby_view.reset();
        return;
    }
    // On the target screen already, no navigation is needed and only its contents are refreshed
    // below.
    if (*active != target) {
        const bool from_lobby_screens = on_create_match_screen() ||
                                        *active == FrontendScreen::UgcEditorBrowser ||
                                        *active == FrontendScreen::FriendsLobby;
        // The player is moved only from a create-match screen, the editor browser or the friends
        // screen. Elsewhere the wish to open the lobby is dropped, so it does not pull them away
        // later.
        if (!from_lobby_screens) {
            social_lobby.pending_lobby_view.reset();
            return;
        }
        // replace runs only if return_to finds no way back to the target. If both fail,
        // pending_lobby_view is kept.
        if (!services_.navigation.return_to(target) &&
            !services_.navigation.replace(target, NavigationDirection::Forward))
            return;
    }
    social_lobby.pending_lobby_view.reset();
    say({});
    if (editor) {
        services_.projects.sync_ugc_social_lobby(ugc_social_lobby_view(*lobby));
    } else {
        // Opening the screen asks for the lobby's configuration too, replacing whatever the
        // create-match screen held before.
        sync_social_match_lobby(snapshot, true);
        services_.create_match.restart_create_match_pages();
    }
    // Done whichever screen the player came from: the friends menu's search must not go on taking
    // text behind the lobby.
    friends_lobby_menu.leave();
    services_.input.set_text_input(false);
}

// Clears the notice of the previous visit, which friends_lobby_draw_list would otherwise draw
// again.
void SocialRoomImpl::enter_friends_lobby(std::chrono::steady_clock::time_point now) {
    friends_lobby_menu.enter(now);
    friends_notice.clear();
}

// Text input is turned on for the search field and turned off again, with the menu left, when the
// screen cannot be pushed.
void SocialRoomImpl::open_friends_lobby(std::chrono::steady_clock::time_point now) {
    enter_friends_lobby(now);
    services_.input.set_text_input(true);
    if (!services_.navigation.push(FrontendScreen::FriendsLobby)) {
        friends_lobby_menu.leave();
        services_.input.set_text_input(false);
    }
}

ui::DrawList SocialRoomImpl::friends_lobby_draw_list(ui::PixelExtent extent) const {
    ui::DrawList list =
        FriendsLobbyPresentation().build(friends_lobby_menu, {extent.width, extent.height, 1000});
    // Appended after the screen's own items, so the notice comes last in the list.
    menu_draw::append_notice(list, friends_notice);
    return list;
}

void SocialRoomImpl::open_active_match_lobby() {
    if (social_client) open_social_match_lobby(social_client->snapshot());
}

// Shows the active lobby if there is one and otherwise asks for a new one. Without a client it
// does nothing.
void SocialRoomImpl::open_or_create_match_lobby() {
    if (!social_client) return;
    const EmberlineSocialSnapshot snapshot = social_client->snapshot();
    if (snapshot.active_lobby) {
        open_social_match_lobby(snapshot);
    } else {
        // The friends screen is not pushed here. Its menu is entered because the creation runs as
        // one of its operations, which submit_social_intent begins on it.
        friends_lobby_menu.enter(services_.clock());
        submit_social_intent({FriendsLobbyActionKind::create_lobby, {}, {}});
    }
}

void SocialRoomImpl::press_friends_pointer(std::optional<ui::Point> point,
                                           std::chrono::steady_clock::time_point now) {
    friends_lobby_menu.pointer_press(point, now);
}

void SocialRoomImpl::move_friends_pointer(std::optional<ui::Point> point) {
    friends_lobby_menu.pointer_move(point);
}

// Press and move only change the menu's state; it is the release that can yield an intent, and
// only then is something submitted.
void SocialRoomImpl::release_friends_pointer(std::optional<ui::Point> point,
                                             std::chrono::steady_clock::time_point now) {
    if (const auto intent = friends_lobby_menu.pointer_release(point, now))
        submit_social_intent(*intent);
}

// Replays move, press and release with no point, so a press already made ends on nothing. The
// release's result is ignored, and no intent is submitted.
void SocialRoomImpl::cancel_friends_pointer(std::chrono::steady_clock::time_point now) {
    friends_lobby_menu.pointer_move(std::nullopt);
    friends_lobby_menu.pointer_press(std::nullopt, now);
    friends_lobby_menu.pointer_release(std::nullopt, now);
}

bool SocialRoomImpl::scroll_friends_rows_at(int delta, std::optional<ui::Point> point) {
    return friends_lobby_menu.scroll_rows_at(delta, point);
}

void SocialRoomImpl::type_friends_search(std::string_view text) {
    friends_lobby_menu.append_search_text(text);
}

void SocialRoomImpl::erase_friends_search_character() {
    friends_lobby_menu.erase_search_code_point();
}

// Returns true only when the selection or tab moved, which screen_input answers with the scroll
// sound. Activate returns false even after submitting an intent.
bool SocialRoomImpl::handle_friends_lobby_input(ui::InputEvent event) {
    switch (event.kind) {
        case ui::InputEventKind::Up:
        case ui::InputEventKind::Down:
            return friends_lobby_menu.move_selection(event.kind == ui::InputEventKind::Up ? -1 : 1);
        case ui::InputEventKind::Left:
        case ui::InputEventKind::Previous:
            return friends_lobby_menu.cycle_tab(-1);
        case ui::InputEventKind::Right:
        case ui::InputEventKind::Next:
            return friends_lobby_menu.cycle_tab(1);
        case ui::InputEventKind::Activate:
            // Typed search text takes precedence over the primary button. With the search focused
            // but empty, Activate presses the button, if it has an intent.
            if (friends_lobby_menu.search_focused() && !friends_lobby_menu.search_text().empty())
                submit_social_intent({FriendsLobbyActionKind::search,
                                      {},
                                      std::string(friends_lobby_menu.search_text())});
            else if (auto intent = friends_lobby_menu.primary_button().intent)
                submit_social_intent(std::move(*intent));
            return false;
        default:
            return false;
    }
}

void SocialRoomImpl::queue_leave_after_lobby_request() {
    leave_after_lobby_request = true;
}

void SocialRoomImpl::cancel_leave_after_lobby_request() {
    leave_after_lobby_request = false;
}

// Sets the flag alone; unlike submit_social_intent it records neither an operation id nor a
// target.
void SocialRoomImpl::begin_lobby_request() {
    lobby_request_in_flight = true;
}

void SocialRoomImpl::end_lobby_request() {
    lobby_request_in_flight = false;
}

namespace {

// Has static storage, so the span that owned_screens returns stays valid after the call.
constexpr std::array social_screens{FrontendScreen::FriendsLobby};

}  // namespace

std::span<const FrontendScreen> SocialRoomImpl::owned_screens() const {
    return social_screens;
}

// The screen argument is unused here and in the handlers below because this room owns a single
// screen.
ui::DrawList SocialRoomImpl::screen_draw_list(FrontendScreen, ui::PixelExtent extent) const {
    return friends_lobby_draw_list(extent);
}

void SocialRoomImpl::screen_pointer_press(FrontendScreen, const ScreenPointer& pointer) {
    press_friends_pointer(pointer.point, services_.clock());
}

void SocialRoomImpl::screen_pointer_move(FrontendScreen, const ScreenPointer& pointer) {
    move_friends_pointer(pointer.point);
}

void SocialRoomImpl::screen_pointer_release(FrontendScreen, const ScreenPointer& pointer,
                                            std::uint8_t) {
    release_friends_pointer(pointer.point, services_.clock());
}

void SocialRoomImpl::screen_wheel(FrontendScreen, ui::Point pixels, std::int32_t steps) {
    // The wheel step is negated: one step of 1 becomes a row delta of -1. The sound plays only if
    // the rows did scroll.
    if (scroll_friends_rows_at(-steps, ui::Point{pixels.x * 8, pixels.y * 8}))
        services_.input.play_menu_sound(menu_sound::scroll);
}

// Returns true on each path, so no input passes on from this screen. Back acts on the press, and
// releases are swallowed before the menu sees them, so that one key stroke counts once.
bool SocialRoomImpl::screen_input(FrontendScreen, ui::InputEvent event) {
    if (event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press) {
        submit_social_intent({FriendsLobbyActionKind::back, {}, {}});
        return true;
    }
    if (event.phase == ui::InputPhase::Release) return true;
    // Moved the selection or the tab: the scroll sound.
    if (handle_friends_lobby_input(event)) services_.input.play_menu_sound(menu_sound::scroll);
    return true;
}

void SocialRoomImpl::screen_text(FrontendScreen, std::string_view text) {
    type_friends_search(text);
}

// The lobby has every key: Backspace erases the search while it is typed,
// Space is the search's own, and any other first press is its menu press.
ScreenKey SocialRoomImpl::screen_key_down(FrontendScreen, const platform::WindowEvent& event) {
    // Tested before the repeat check below, so holding Backspace goes on erasing, while other
    // repeated keys are taken without effect.
    if (event.scancode == scancode::backspace && view().friends_lobby.search_focused()) {
        erase_friends_search_character();
        return ScreenKey::taken;
    }
    return !event.repeat && event.scancode != scancode::space ? ScreenKey::menu_press
                                                              : ScreenKey::taken;
}

void SocialRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point now) {
    cancel_friends_pointer(now);
}

bool SocialRoomImpl::screen_open(FrontendScreen, FrontendScreen) {
    open_friends_lobby(services_.clock());
    return true;
}

}  // namespace quarrion::frontend
