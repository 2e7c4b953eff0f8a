// The social client's result folding: each finished result updates the
// snapshot, the online state and the sync cadence before drain hands it out.
// Runs on the frame thread with the client mutex held.
#include <algorithm>

#include "network/online/emberline_social_client_impl.h"

namespace quarrion::network {

namespace {

using Kind = EmberlineSocialRequestKind;

// An empty, signed or non-numeric revision has no order, so older_lobby treats it as not
// comparable and lets the incoming lobby through.
bool revision_is_digits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Compares two digit strings as numbers of any length.
bool smaller_revision(std::string_view a, std::string_view b) {
    // For a string of zeros the search returns npos, which the minimum turns into the full length:
    // "000" becomes empty and so equals "0".
    a.remove_prefix(std::min(a.find_first_not_of('0'), a.size()));
    b.remove_prefix(std::min(b.find_first_not_of('0'), b.size()));
    // With leading zeros gone, the longer string is the larger number, and equal lengths sort as
    // text. "0012" against "9" compares sizes 2 and 1, so 12 is not smaller, where a plain text
    // comparison would say it is.
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;
}

// Gives nothing for a missing or non-string member, where get<std::string> on another type would
// throw in the middle of a fold.
std::optional<std::string> payload_string_member(const nlohmann::json& payload,
                                                 std::string_view key) {
    if (!payload.is_object()) return std::nullopt;
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

}  // namespace

// True when the candidate is the held lobby at a lower revision: with "10" held, "9" is older but
// "10" is not, so an equal revision still replaces the held copy. A different lobby id is not
// older, whatever its revision.
bool EmberlineSocialClient::Impl::older_lobby(
    const std::optional<EmberlineSocialLobby>& candidate) const {
    if (!candidate || !snapshot.active_lobby || snapshot.active_lobby->id != candidate->id)
        return false;
    const std::string& held = snapshot.active_lobby->revision;
    if (!revision_is_digits(held) || !revision_is_digits(candidate->revision)) return false;
    return smaller_revision(candidate->revision, held);
}

// Removes events whose ids were already seen and records the rest. The predicate changes state as
// it runs: the set answers the lookup, and the deque remembers arrival order for eviction.
void EmberlineSocialClient::Impl::filter_new_events_locked(EmberlineSocialSnapshot& delivered) {
    std::erase_if(delivered.events, [&](const EmberlineSocialEvent& event) {
        if (!seen_event_ids.insert(event.id).second) return true;
        seen_event_order.push_back(event.id);
        // Both containers must lose the same id together. Once the 1025th id pushes out the first,
        // an event with that first id would count as new again.
        while (seen_event_order.size() > social_client_limits::remembered_event_ids) {
            seen_event_ids.erase(seen_event_order.front());
            seen_event_order.pop_front();
        }
        return false;
    });
}

void EmberlineSocialClient::Impl::fold_stale_sync_locked(EmberlineSocialResult& result,
                                                         Clock::time_point now) {
    // A write was queued after this sync, so its data may predate the write;
    // the fresh sync that follows at once reflects it.
    std::vector<EmberlineSocialEvent> events = std::move(result.snapshot.events);
    // The events were moved out beforehand because this assignment overwrites them. On the success
    // path their ids are already recorded as seen, so dropping them here would lose them for good.
    result.snapshot = snapshot;
    result.snapshot.events = std::move(events);
    next_sync_at = now;
}

// A failed sync backs off; any other failed request makes a sync due at once. The error
// "authentication_required" also clears available on both paths.
void EmberlineSocialClient::Impl::fold_failure_locked(EmberlineSocialResult& result,
                                                      Clock::time_point now) {
    if (result.request.kind == Kind::sync) {
        // A sync overtaken by a write leaves the status text, online state and backoff untouched,
        // even though it failed.
        if (result.request.sequence < last_write_sequence)
            return fold_stale_sync_locked(result, now);
        status_text = result.message;
        online = false;
        if (result.error == "authentication_required") available = false;
        // The current interval is used before it grows. With the default bounds and no lobby,
        // failures in a row wait 3000, 6000 and then 10000 ms.
        next_sync_at = now + sync_interval;
        // Comparing with half the limit first means the doubling is done just where it cannot pass
        // the limit or overflow.
        sync_interval = sync_interval < config.max_sync_backoff / 2
                            ? std::min(sync_interval * 2, config.max_sync_backoff)
                            : config.max_sync_backoff;
        return;
    }
    status_text = result.message;
    if (result.error == "authentication_required") {
        available = false;
        online = false;
    } else if (result.http_status == 0) {
        // A failure that carries an HTTP status leaves online as it was, because the service did
        // answer.
        online = false;
    }
    next_sync_at = now;
}

// Events are filtered before the stale check, so even a stale sync delivers each remembered id
// once. A current sync replaces the whole snapshot; other answers change just the parts they speak
// for.
void EmberlineSocialClient::Impl::fold_success_locked(EmberlineSocialResult& result,
                                                      Clock::time_point now) {
    filter_new_events_locked(result.snapshot);
    const EmberlineSocialRequest& request = result.request;
    EmberlineSocialSnapshot& got = result.snapshot;
    if (request.kind == Kind::sync) {
        if (request.sequence < last_write_sequence) return fold_stale_sync_locked(result, now);
        // An answer without a lobby member, or with an older revision, keeps the held lobby. An
        // explicit null sets has_lobby with no active lobby, and so clears it.
        if (older_lobby(got.active_lobby) || !result.has_lobby)
            got.active_lobby = snapshot.active_lobby;
        // An empty list sent by the service empties the held one; a list left out keeps it.
        if (!result.has_friends && got.friends.empty()) got.friends = snapshot.friends;
        if (!result.has_invitations && got.invitations.empty())
            got.invitations = snapshot.invitations;
        // Copied rather than moved, because got is part of the result that drain still hands out.
        snapshot = got;
        online = true;
        status_text.clear();
        // Success also ends any backoff, since the interval is set afresh: by default 1000 ms in a
        // lobby, 1500 ms in the foreground, 3000 ms otherwise.
        if (snapshot.active_lobby)
            sync_interval = config.lobby_sync_interval;
        else if (foreground)
            sync_interval = std::min(config.idle_sync_interval, config.foreground_sync_interval);
        else
            sync_interval = config.idle_sync_interval;
        next_sync_at = now + sync_interval;
        return;
    }
    if (request.kind == Kind::friend_action && (result.has_friends || !got.friends.empty())) {
        online = true;
        snapshot.friends = got.friends;
        next_sync_at = now;
    } else if (got.active_lobby) {
        // A late answer must not take the lobby back to an earlier revision, so the caller is
        // handed the held lobby and a sync is made due.
        if (older_lobby(got.active_lobby)) {
            got.active_lobby = snapshot.active_lobby;
            next_sync_at = now;
        } else {
            online = true;
            snapshot.active_lobby = got.active_lobby;
            next_sync_at = now + config.lobby_sync_interval;
        }
    } else if (request.kind == Kind::lobby_action &&
               (result.has_lobby || request.action == "leave" || request.action == "close")) {
        // Acting on some other lobby, such as closing one the player is not in, must not clear the
        // held lobby.
        if (snapshot.active_lobby && snapshot.active_lobby->id == request.lobby_id)
            snapshot.active_lobby.reset();
        next_sync_at = now;
    }
    status_text.clear();
    online = true;
    if (result.has_invitations) {
        snapshot.invitations = got.invitations;
    } else if (request.kind == Kind::lobby_action &&
               (request.action == "join" || request.action == "decline_invite")) {
        // Without a fresh list in the answer, the invitation just joined or declined is removed by
        // id, so it does not linger until the next sync.
        if (const std::optional<std::string> invitation =
                payload_string_member(request.payload, "invitation_id"))
            std::erase_if(snapshot.invitations, [&](const EmberlineSocialInvitation& held) {
                return held.id == *invitation;
            });
    }
}

std::vector<EmberlineSocialResult> EmberlineSocialClient::Impl::drain(Clock::time_point now) {
    const std::lock_guard lock(mutex);
    std::vector<EmberlineSocialResult> delivered;
    delivered.reserve(results.size());
    while (!results.empty()) {
        EmberlineSocialResult result = std::move(results.front());
        results.pop_front();
        // A non-empty message is what marks a failure, not the error field, so whoever builds a
        // failed result must give it a message.
        if (!result.message.empty())
            fold_failure_locked(result, now);
        else
            fold_success_locked(result, now);
        // Moves for failures too, so a changed revision does not prove that the snapshot differs.
        ++snapshot_revision;
        delivered.push_back(std::move(result));
    }
    done_signal.notify_all();
    return delivered;
}

}  // namespace quarrion::network
