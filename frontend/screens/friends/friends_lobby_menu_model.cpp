// The friends-and-lobby menu's data side: snapshots, the merged list with
// search rows, the visible rows and selection, the search text, the buttons
// and the operation in flight.
#include "frontend/screens/friends/friends_lobby_menu_model.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "core/utf8.h"

namespace quarrion::frontend {

namespace {

using Kind = FriendsLobbyActionKind;
namespace limits = friends_lobby_limits;
using KeySet = std::unordered_set<std::string_view>;

// Added to the current time and stored in input_ready_at when an operation is answered or times
// out.
constexpr std::chrono::milliseconds settle_delay{250};
// How long a failure message stands before tick removes it; a newer operation or an edited search
// removes it earlier.
constexpr std::chrono::seconds error_shown{8};

// Keeps the first 512 rows, then drops rows whose key is empty or came
// before; the order of the rest stays.
template <typename Row>
void keep_unique_rows(std::vector<Row>& rows, std::string Row::*key) {
    // The cut happens before duplicates are dropped, so duplicates use up places: 600 rows with
    // 100 repeats among the first 512 leave 412, and the last 88 are never looked at.
    if (rows.size() > limits::max_rows) rows.resize(limits::max_rows);
    KeySet seen;
    seen.reserve(rows.size());
    std::vector<Row> kept;
    kept.reserve(rows.size());
    for (Row& row : rows) {
        const std::string& id = row.*key;
        if (id.empty() || seen.contains(id)) continue;
        kept.push_back(std::move(row));
        // The view points into the kept row: the room reserved above keeps
        // it in place.
        seen.insert(kept.back().*key);
    }
    rows = std::move(kept);
}

// Folds the ASCII letters alone. Bytes of multi-byte UTF-8 characters pass through unchanged, so
// the text stays valid but accented capitals do not match their small forms.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The pointer refers into rows and is good only until that vector is changed or replaced.
const FriendsLobbyFriend* friend_with(const std::vector<FriendsLobbyFriend>& rows,
                                      std::string_view id) {
    const auto found = std::ranges::find(rows, id, &FriendsLobbyFriend::account_id);
    return found == rows.end() ? nullptr : &*found;
}

// The set holds views of the rows' own id strings, so it must not outlive them or be used after
// the vector reallocates.
KeySet friend_keys(const std::vector<FriendsLobbyFriend>& rows) {
    KeySet keys;
    keys.reserve(rows.size());
    for (const FriendsLobbyFriend& row : rows)
        keys.insert(row.account_id);
    return keys;
}

// Both words mean that there is no friendship yet, so primary_button offers ADD FRIEND for either.
bool search_row_status(std::string_view status) {
    return status == "search" || status == "none";
}

}  // namespace

// begin adds this to the current time to get the deadline. Starting a match gets 30 seconds,
// accepting an invitation and joining get 20, and the other kinds, search included, get 12.
std::chrono::milliseconds FriendsLobbyMenuModel::timeout_for(FriendsLobbyActionKind kind) {
    switch (kind) {
        case Kind::start_match:
            return std::chrono::milliseconds(30000);
        case Kind::accept_invitation:
        case Kind::join_lobby:
        case Kind::join_game:
            return std::chrono::milliseconds(20000);
        default:
            return std::chrono::milliseconds(12000);
    }
}

// Counts the service's own rows rather than the merged list, so a search row can never raise the
// number of requests.
std::size_t FriendsLobbyMenuModel::incoming_request_count() const {
    return static_cast<std::size_t>(std::ranges::count_if(service_friends, [](const auto& row) {
        return row.friendship_status == "pending" && row.direction == "incoming";
    }));
}

// The selection is an id and not an index, so it survives a snapshot that reorders the rows. Null
// means that nothing is selected or the id is gone.
const FriendsLobbyFriend* FriendsLobbyMenuModel::selected_friend_row() const {
    return selected_friend.empty() ? nullptr : friend_with(shown.friends, selected_friend);
}

const FriendsLobbyInvitation* FriendsLobbyMenuModel::selected_invitation_row() const {
    if (selected_invitation.empty()) return nullptr;
    const auto found =
        std::ranges::find(shown.invitations, selected_invitation, &FriendsLobbyInvitation::id);
    return found == shown.invitations.end() ? nullptr : &*found;
}

// --- lifecycle --------------------------------------------------------------

void FriendsLobbyMenuModel::drop_pointer_state() {
    hovered.reset();
    pressed.reset();
    pressed_intent.reset();
    // Losing the focus also stops typing: append_search_text and erase_search_code_point refuse
    // until it is set again.
    search_focus = false;
}

void FriendsLobbyMenuModel::enter(Clock::time_point now) {
    active = true;
    drop_pointer_state();
    input_ready_at = now + std::chrono::milliseconds(150);
    // An operation still within its deadline keeps running with the phase it set. One past its
    // deadline is dropped below without a message, and the phase is worked out afresh.
    if (current_operation && now < current_operation->deadline) return;
    current_operation.reset();
    // A lobby waits for its host while it is starting or waiting and has no server yet; once
    // server_id is filled, there is something to join.
    const bool lobby_waits = shown.lobby && shown.lobby->server_id.empty() &&
                             (shown.lobby->state == "starting" || shown.lobby->state == "waiting");
    current_phase = !available    ? FriendsLobbyPhase::reconnecting
                    : lobby_waits ? FriendsLobbyPhase::waiting_for_host
                                  : FriendsLobbyPhase::idle;
}

// Forgets the operation, so a late answer finds no matching id and complete returns false. The
// snapshot, the search text and the selection stay for the next enter.
void FriendsLobbyMenuModel::leave() {
    active = false;
    current_operation.reset();
    current_phase = FriendsLobbyPhase::idle;
    drop_pointer_state();
}

void FriendsLobbyMenuModel::set_identity(std::string account_id) {
    if (account_id == local_account) return;
    local_account = core::utf8_code_point_prefix(account_id, limits::identity_code_points);
    // Everything that belonged to the previous account goes: lists, search, selection, scroll
    // positions and the operation in flight. snapshot_wanted stays set until apply_snapshot brings
    // the new account's data.
    shown = FriendsLobbySnapshot{};
    snapshot_wanted = true;
    service_friends.clear();
    search_results.clear();
    search.clear();
    current_tab = FriendsLobbyTab::friends;
    drop_pointer_state();
    current_operation.reset();
    selected_friend.clear();
    selected_invitation.clear();
    error_text.clear();
    first_friend_row = 0;
    first_invitation_row = 0;
    current_phase = FriendsLobbyPhase::idle;
    // The visible rows are indexes into shown, which was just emptied, so they must be rebuilt
    // before anyone follows them.
    rebuild_visible_rows();
}

// A service that comes back ends the reconnecting phase alone; other phases stay. One that goes
// down changes the phase only with the menu open and nothing in flight, so a running operation
// keeps its phase until it ends.
void FriendsLobbyMenuModel::set_service_status(bool service_up, std::string status) {
    available = service_up;
    status_text = core::utf8_code_point_prefix(status, limits::status_code_points);
    if (available && current_phase == FriendsLobbyPhase::reconnecting)
        update_phase_from_lobby();
    else if (!available && active && !current_operation)
        current_phase = FriendsLobbyPhase::reconnecting;
}

void FriendsLobbyMenuModel::update_phase_from_lobby() {
    // While an operation runs, the phase belongs to begin, so callers that finish one must reset
    // current_operation before calling this.
    if (current_operation) return;
    if (!available && active)
        current_phase = FriendsLobbyPhase::reconnecting;
    else if (shown.lobby && shown.lobby->server_id.empty() &&
             (shown.lobby->state == "starting" || shown.lobby->state == "waiting"))
        current_phase = FriendsLobbyPhase::waiting_for_host;
    else
        current_phase = FriendsLobbyPhase::idle;
}

// --- snapshots --------------------------------------------------------------

bool FriendsLobbyMenuModel::confirms_operation(const FriendsLobbySnapshot& incoming) const {
    // Requires an operation in flight; apply_snapshot tests for one before it calls.
    const FriendsLobbyOperation& op = *current_operation;
    const FriendsLobbyFriend* row = friend_with(incoming.friends, op.target);
    const bool invitation_left =
        std::ranges::find(incoming.invitations, op.target, &FriendsLobbyInvitation::id) ==
        incoming.invitations.end();
    const std::optional<FriendsLobby>& lobby = incoming.lobby;
    switch (op.kind) {
        // An accepted row confirms a request too, since the other player may have answered before
        // this snapshot was taken.
        case Kind::send_friend_request:
            return row && (row->friendship_status == "accepted" ||
                           (row->friendship_status == "pending" && row->direction == "outgoing"));
        case Kind::accept_friend_request:
            return row && row->friendship_status == "accepted";
        // The row's absence is the proof here. remove_friend also serves CANCEL REQUEST, so a
        // withdrawn request is confirmed the same way.
        case Kind::decline_friend_request:
        case Kind::remove_friend:
            return row == nullptr;
        case Kind::create_lobby:
            return lobby && lobby->owner_id == local_account;
        // Compares with the lobby id that begin copied from the invitation, because the invitation
        // itself may be gone from this snapshot.
        case Kind::accept_invitation:
            return lobby && !op.lobby_id.empty() && op.lobby_id == lobby->id;
        case Kind::decline_invitation:
            return invitation_left;
        case Kind::join_lobby:
            return lobby && lobby->id == op.target;
        // Being in a different lobby counts as having left. If no lobby was known when the
        // operation began, only the absence of a lobby confirms it.
        case Kind::leave_lobby:
            return !lobby || (!op.lobby_id.empty() && op.lobby_id != lobby->id);
        case Kind::start_match:
            return lobby && lobby->id == op.lobby_id &&
                   (lobby->state == "starting" || lobby->state == "ready" ||
                    lobby->state == "in_game" || !lobby->server_id.empty());
        // Search, joining a game and the invites leave no mark that is checked here, so they wait
        // for complete or for their deadline.
        default:
            return false;
    }
}

// Takes in a full snapshot: tidies its rows, checks whether it proves the running operation,
// merges it with the search rows, then rebuilds visibility, selection and phase in that order,
// since each step reads the one before.
void FriendsLobbyMenuModel::apply_snapshot(FriendsLobbySnapshot incoming, Clock::time_point now) {
    snapshot_wanted = false;
    keep_unique_rows(incoming.friends, &FriendsLobbyFriend::account_id);
    keep_unique_rows(incoming.invitations, &FriendsLobbyInvitation::id);
    if (incoming.lobby) {
        FriendsLobby& lobby = *incoming.lobby;
        keep_unique_rows(lobby.members, &FriendsLobbyMember::account_id);
        lobby.max_members = std::clamp(lobby.max_members, limits::min_members, limits::max_members);
        if (lobby.name.empty()) lobby.name = "EMBERLINE LOBBY";
    }
    // Must come before the moves below, which empty the lists that confirms_operation reads.
    const bool confirmed = current_operation && confirms_operation(incoming);
    service_friends = std::move(incoming.friends);
    const KeySet service_keys = friend_keys(service_friends);
    // A search row the service does not list has no relation to this account any more. After a
    // declined request, for example, it goes back to "search" and offers ADD FRIEND again instead
    // of staying pending.
    for (FriendsLobbyFriend& row : search_results) {
        if (service_keys.contains(row.account_id)) continue;
        row.friendship_status = "search";
        row.direction.clear();
    }
    shown.cursor = std::move(incoming.cursor);
    shown.invitations = std::move(incoming.invitations);
    shown.lobby = std::move(incoming.lobby);
    merge_search_results();
    if (confirmed) {
        // The snapshot can arrive before the answer to the request. Ending the operation here
        // means the later complete call for the same id is ignored.
        current_operation.reset();
        input_ready_at = now;
        error_text.clear();
    } else if (current_phase == FriendsLobbyPhase::failed && !error_text.empty()) {
        // A failure message outlives routine snapshots: the lists are updated but the text and the
        // failed phase stay until tick ends them.
        rebuild_visible_rows();
        stabilize_selection();
        return;
    }
    error_text.clear();
    rebuild_visible_rows();
    stabilize_selection();
    update_phase_from_lobby();
}

void FriendsLobbyMenuModel::merge_search_results() {
    // Room for every row first: the key set holds views into the rows.
    shown.friends.clear();
    shown.friends.reserve(service_friends.size() + search_results.size());
    // Service rows go in first, so where both lists hold the same account the service's version is
    // the one shown.
    shown.friends.insert(shown.friends.end(), service_friends.begin(), service_friends.end());
    KeySet present = friend_keys(shown.friends);
    for (const FriendsLobbyFriend& row : search_results) {
        // The limit covers the merged list: with 510 service rows, at most two search rows are
        // added.
        if (shown.friends.size() >= limits::max_rows) break;
        // The player's own account is left out of search answers, as are accounts already present.
        if (row.account_id == local_account || present.contains(row.account_id)) continue;
        shown.friends.push_back(row);
        present.insert(shown.friends.back().account_id);
    }
}

void FriendsLobbyMenuModel::rebuild_visible_rows() {
    visible_friends.clear();
    visible_invitations.clear();
    const std::string query = lowered(search);
    // A row from the search answer is shown without a name test, because the service may have
    // matched something other than the display name.
    const KeySet found_keys = friend_keys(search_results);
    const auto matches = [&](const FriendsLobbyFriend& row) {
        return query.empty() || lowered(row.display_name).find(query) != std::string::npos;
    };
    // Stores indexes into shown.friends, so this has to run again after each change to that list.
    // With the query "AN", "Dana" matches, since both sides are lowered first.
    for (std::size_t i = 0; i < shown.friends.size(); ++i) {
        const FriendsLobbyFriend& row = shown.friends[i];
        const bool pending = row.friendship_status == "pending";
        const bool found = found_keys.contains(row.account_id);
        bool show = false;
        if (current_tab == FriendsLobbyTab::friends)
            show = found || (!pending && matches(row));
        else if (current_tab == FriendsLobbyTab::requests)
            show = pending && (found || matches(row));
        if (show) visible_friends.push_back(i);
    }
    for (std::size_t i = 0; i < shown.invitations.size(); ++i)
        visible_invitations.push_back(i);
    // Pulls the scroll position back when the list shrinks: 20 rows with a page of 8 allow a first
    // row of at most 12. The comparison guards the unsigned subtraction, so a list shorter than
    // the page gives 0.
    const auto clamp_first = [](std::size_t& first, std::size_t count, std::size_t page) {
        first = std::min(first, count > page ? count - page : 0);
    };
    clamp_first(first_friend_row, visible_friends.size(), limits::friend_page);
    clamp_first(first_invitation_row, visible_invitations.size(), limits::invitation_page);
}

// Clears a selection whose row is no longer visible, so the buttons do not act on something the
// player cannot see. It reads the visible rows and therefore runs after rebuild_visible_rows.
void FriendsLobbyMenuModel::stabilize_selection() {
    const bool friend_visible = std::ranges::any_of(visible_friends, [&](std::size_t i) {
        return shown.friends[i].account_id == selected_friend;
    });
    if (!friend_visible) selected_friend.clear();
    const bool invitation_visible = std::ranges::any_of(visible_invitations, [&](std::size_t i) {
        return shown.invitations[i].id == selected_invitation;
    });
    if (!invitation_visible) selected_invitation.clear();
}

// --- search -----------------------------------------------------------------

// A changed query drops the last search answer.
void FriendsLobbyMenuModel::search_edited() {
    search_results.clear();
    // Rebuilds the merged list from the service rows alone, which takes the old answer's rows off
    // the screen.
    merge_search_results();
    error_text.clear();
    rebuild_visible_rows();
    stabilize_selection();
}

// Typing is refused while an operation runs, which keeps the search text equal to the query that
// was sent. Returns true only when the text changed.
bool FriendsLobbyMenuModel::append_search_text(std::string_view text) {
    if (!search_focus || current_operation || text.empty() ||
        text.find('\0') != std::string_view::npos)
        return false;
    // The limit applies to the joined text, so a long paste is shortened rather than refused; with
    // the field already full, nothing changes and the result is false.
    std::string next =
        core::utf8_code_point_prefix(search + std::string(text), limits::search_code_points);
    if (next == search) return false;
    search = std::move(next);
    search_edited();
    return true;
}

bool FriendsLobbyMenuModel::erase_search_code_point() {
    if (!search_focus || current_operation || search.empty()) return false;
    std::size_t end = search.size();
    // Steps back over UTF-8 continuation bytes, whose top bits are 10, and the resize then drops
    // the lead byte as well. For "aé", three bytes, end goes from 3 to 2 and one byte is kept.
    while (end > 0 && (static_cast<unsigned char>(search[end - 1]) & 0xC0) == 0x80)
        --end;
    search.resize(end > 0 ? end - 1 : 0);
    search_edited();
    return true;
}

// Replaces the answer, switches to the friends tab and starts it from the top with nothing
// selected. Rows without a relation get the status "search", so the buttons offer a request.
void FriendsLobbyMenuModel::set_search_results(std::vector<FriendsLobbyFriend> rows) {
    keep_unique_rows(rows, &FriendsLobbyFriend::account_id);
    for (FriendsLobbyFriend& row : rows)
        if (row.friendship_status.empty() || row.friendship_status == "none")
            row.friendship_status = "search";
    search_results = std::move(rows);
    current_tab = FriendsLobbyTab::friends;
    merge_search_results();
    first_friend_row = 0;
    selected_friend.clear();
    selected_invitation.clear();
    rebuild_visible_rows();
}

bool FriendsLobbyMenuModel::apply_search_results(std::uint64_t request_id, std::string_view query,
                                                 std::vector<FriendsLobbyFriend> rows,
                                                 Clock::time_point now) {
    // An answer counts only for the search in flight, and only if its query equals both the text
    // that was sent and the text now in the field.
    if (!current_operation || current_operation->kind != Kind::search ||
        current_operation->id != request_id || query != current_operation->text || query != search)
        return false;
    // An answer at or past the deadline is turned into the timeout error by tick, and its rows are
    // dropped.
    if (now >= current_operation->deadline) {
        tick(now);
        return false;
    }
    // The operation stays in flight after this; complete is what ends it.
    set_search_results(std::move(rows));
    return true;
}

// --- operations -------------------------------------------------------------

std::optional<FriendsLobbyOperation> FriendsLobbyMenuModel::begin(FriendsLobbyIntent intent,
                                                                  Clock::time_point now) {
    // One operation runs at a time. Going back, opening the lobby and viewing a profile get no
    // operation, and with the service down nothing is started.
    if (current_operation || intent.kind == Kind::back || intent.kind == Kind::open_lobby ||
        intent.kind == Kind::view_profile || !available)
        return std::nullopt;
    FriendsLobbyOperation op;
    op.id = next_operation_id++;
    op.kind = intent.kind;
    op.deadline = now + timeout_for(intent.kind);
    // Remembers which lobby the operation concerns, for confirms_operation to compare later: the
    // invitation's lobby when accepting, otherwise the one the player is in now.
    if (intent.kind == Kind::accept_invitation) {
        const auto found =
            std::ranges::find(shown.invitations, intent.target, &FriendsLobbyInvitation::id);
        if (found != shown.invitations.end()) op.lobby_id = found->lobby_id;
    } else if (shown.lobby) {
        op.lobby_id = shown.lobby->id;
    }
    op.target = std::move(intent.target);
    op.text = std::move(intent.text);
    current_operation = op;
    error_text.clear();
    // Other kinds leave the phase as it was; the buttons still report busy through
    // current_operation.
    if (op.kind == Kind::start_match)
        current_phase = FriendsLobbyPhase::starting;
    else if (op.kind == Kind::accept_invitation || op.kind == Kind::join_lobby ||
             op.kind == Kind::join_game)
        current_phase = FriendsLobbyPhase::joining;
    return op;
}

// Leaves input_ready_at to the callers. The operation is reset first, so the failed phase never
// coexists with one in flight.
void FriendsLobbyMenuModel::end_operation_with_error(std::string message, Clock::time_point now) {
    current_operation.reset();
    error_text = std::move(message);
    current_phase = FriendsLobbyPhase::failed;
    error_until = now + error_shown;
}

bool FriendsLobbyMenuModel::complete(std::uint64_t id, bool success, std::string message,
                                     Clock::time_point now) {
    // Answers to operations that were confirmed by a snapshot, timed out or abandoned no longer
    // match and change nothing.
    if (!current_operation || current_operation->id != id) return false;
    // The deadline itself is already too late: a search begun at 0 seconds and answered at 12
    // fails as a timeout, even if the answer reports success.
    if (now >= current_operation->deadline) {
        tick(now);
        return false;
    }
    const Kind kind = current_operation->kind;
    // The reset comes before update_phase_from_lobby, which does nothing while an operation is
    // set; the kind was copied above for the same reason.
    current_operation.reset();
    input_ready_at = now + settle_delay;
    if (success) {
        error_text.clear();
        if (kind == Kind::start_match)
            current_phase = FriendsLobbyPhase::waiting_for_host;
        else
            update_phase_from_lobby();
        return true;
    }
    std::string shown_message = core::utf8_code_point_prefix(message, limits::error_code_points);
    // The text must not be empty, because tick and apply_snapshot recognise a standing failure by
    // a non-empty error_text.
    if (shown_message.empty()) shown_message = "The lobby action failed safely.";
    end_operation_with_error(std::move(shown_message), now);
    return true;
}

void FriendsLobbyMenuModel::tick(Clock::time_point now) {
    if (current_operation && now >= current_operation->deadline) {
        // Read before end_operation_with_error resets the operation it belongs to.
        const bool start = current_operation->kind == Kind::start_match;
        end_operation_with_error(
            start ? "The host did not answer. You can retry safely."
                  : "Tindervale did not confirm in time. The list will update if it went through.",
            now);
        input_ready_at = now + settle_delay;
        return;
    }
    // Removes a failure once its 8 seconds are over: one recorded at 12 seconds goes on the first
    // tick at or after 20, and the phase then follows the lobby again.
    if (!current_operation && !error_text.empty() && current_phase == FriendsLobbyPhase::failed &&
        now >= error_until) {
        error_text.clear();
        update_phase_from_lobby();
    }
}

// --- buttons ----------------------------------------------------------------

FriendsLobbyButton FriendsLobbyMenuModel::primary_button() const {
    // A selected friend decides the button first, then the current lobby, then a selected
    // invitation; with none of them the offer is a new lobby.
    const FriendsLobbyFriend* f = selected_friend_row();
    const std::optional<FriendsLobby>& lobby = shown.lobby;
    // Builds an enabled button, then takes its intent away if an operation is running or the
    // service is down. Opening the lobby still works without the service, but not during an
    // operation.
    const auto offer = [&](std::string_view label, Kind kind, std::string target) {
        FriendsLobbyButton button{label, FriendsLobbyIntent{kind, std::move(target), {}}, {}};
        if (current_operation) {
            button.intent.reset();
            button.reason = friends_lobby_reasons::busy;
        } else if (kind != Kind::open_lobby && !available) {
            button.intent.reset();
            button.reason = unavailable_reason();
        }
        return button;
    };
    const auto disabled = [](std::string_view label, std::string_view reason) {
        return FriendsLobbyButton{label, {}, reason};
    };
    if (f && f->friendship_status == "steam") {
        // Steam carries these, with or without the social service.
        FriendsLobbyButton button =
            f->current_server_id.empty()
                ? FriendsLobbyButton{"INVITE ON STEAM",
                                     FriendsLobbyIntent{
                                         Kind::invite_steam_friends, f->account_id, {}},
                                     {}}
                : FriendsLobbyButton{
                      "JOIN GAME",
                      FriendsLobbyIntent{Kind::join_steam_match, f->current_server_id, {}},
                      {}};
        // Being in the friend's match already is reported ahead of a running operation, since
        // waiting would not change it.
        if (!f->current_server_id.empty() && f->in_own_match) {
            button.intent.reset();
            button.reason = friends_lobby_reasons::own_match;
        } else if (current_operation) {
            button.intent.reset();
            button.reason = friends_lobby_reasons::busy;
        }
        return button;
    }
    if (f) {
        const std::string_view status = f->friendship_status;
        if (f->account_id == local_account)
            return disabled("YOUR PROFILE", "This is your own account.");
        if (status == "pending")
            return f->direction == "incoming"
                       ? offer("ACCEPT REQUEST", Kind::accept_friend_request, f->account_id)
                       : disabled("REQUEST SENT", "Waiting for the player to accept.");
        if (search_row_status(status))
            return offer("ADD FRIEND", Kind::send_friend_request, f->account_id);
        if (status != "accepted")
            return disabled("FRIEND SELECTED", "This player cannot be invited.");
        // Without a lobby of one's own, the friend's lobby comes before the friend's game, and a
        // new lobby is the last choice. Its intent carries the friend's id as the target.
        if (!lobby) {
            if (!f->current_lobby_id.empty())
                return offer("JOIN LOBBY", Kind::join_lobby, f->current_lobby_id);
            if (!f->current_server_id.empty())
                return offer("JOIN GAME", Kind::join_game, f->current_server_id);
            return offer("CREATE + INVITE", Kind::create_lobby, f->account_id);
        }
        // The friend's row and the member list are separate reports, so either one is enough to
        // rule out a second invitation.
        const bool member =
            std::ranges::find(lobby->members, f->account_id, &FriendsLobbyMember::account_id) !=
            lobby->members.end();
        if (f->current_lobby_id == lobby->id || member)
            return disabled("ALREADY IN LOBBY", "This friend is already in your lobby.");
        // Joining the friend's game is tested before the lobby's size, so a full lobby does not
        // block it.
        if (!f->current_server_id.empty())
            return offer("JOIN GAME", Kind::join_game, f->current_server_id);
        if (lobby->members.size() >= lobby->max_members)
            return disabled("LOBBY FULL", "Your lobby has no free place.");
        return offer(f->presence == "offline" ? "INVITE (OFFLINE)" : "INVITE TO LOBBY",
                     Kind::invite_to_lobby, f->account_id);
    }
    if (lobby) {
        const FriendsLobbyInvitation* invitation = selected_invitation_row();
        // An invitation to the lobby the player is already in falls through to the lobby's own
        // offers; one to another lobby means leaving first.
        if (invitation && invitation->lobby_id != lobby->id)
            return offer("LEAVE + JOIN", Kind::accept_invitation, selected_invitation);
        if (!lobby->server_id.empty() && (lobby->state == "ready" || lobby->state == "in_game"))
            return offer("JOIN GAME", Kind::join_game, lobby->server_id);
        return offer("OPEN LOBBY", Kind::open_lobby, lobby->id);
    }
    if (!selected_invitation.empty())
        return offer("ACCEPT INVITE", Kind::accept_invitation, selected_invitation);
    return offer("CREATE LOBBY", Kind::create_lobby, {});
}

// Starts from a disabled DECLINE with a reason and replaces it when the selection has something to
// decline, cancel or remove. A selected friend takes precedence over a selected invitation, as in
// primary_button.
FriendsLobbyButton FriendsLobbyMenuModel::secondary_button() const {
    const FriendsLobbyFriend* f = selected_friend_row();
    FriendsLobbyButton button{"DECLINE",
                              {},
                              f ? "Only requests and invitations can be declined."
                                : "Select an invitation or a friend request."};
    // Steam keeps its friend list itself.
    if (f && f->friendship_status == "steam")
        return {"FRIENDS ON STEAM", {}, "Steam keeps this friend list."};
    if (f) {
        if (f->friendship_status == "pending") {
            // Turning down someone else's request and withdrawing one's own use different
            // operations: the latter is sent as remove_friend.
            const bool incoming = f->direction == "incoming";
            button = {
                incoming ? "DECLINE REQUEST" : "CANCEL REQUEST",
                FriendsLobbyIntent{incoming ? Kind::decline_friend_request : Kind::remove_friend,
                                   f->account_id,
                                   {}},
                {}};
        } else if (f->friendship_status == "accepted") {
            button = {
                "REMOVE FRIEND", FriendsLobbyIntent{Kind::remove_friend, f->account_id, {}}, {}};
        }
    } else if (!selected_invitation.empty()) {
        button.intent = FriendsLobbyIntent{Kind::decline_invitation, selected_invitation, {}};
    }
    // Applied last, so a busy or unreachable service overrides whatever was chosen above,
    // including the default reason; the Steam button has already returned by then.
    if (current_operation || !available) {
        button.intent.reset();
        button.reason = current_operation ? friends_lobby_reasons::busy : unavailable_reason();
    }
    return button;
}

}  // namespace quarrion::frontend
