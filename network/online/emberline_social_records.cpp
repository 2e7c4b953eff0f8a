// The social answer reader, and the identity service's social transport: one
// request of each kind on the request core, its answer read by the reader.
#include "network/online/emberline_social_records.h"

#include <sodium.h>

#include <set>

#include "core/json_nesting.h"
#include "core/utf8.h"
#include "network/online/emberline_identity_service_impl.h"

namespace quarrion::network {

namespace {

using nlohmann::json;

// The member as text: strings as they are, integers in decimal, anything
// else empty; cut to whole code points.
std::string social_text(const json& object, std::string_view key, std::uint64_t max) {
    const auto found = object.find(key);
    if (found == object.end()) return {};
    if (found->is_string())
        return core::utf8_code_point_prefix(found->get_ref<const std::string&>(), max);
    // Unsigned is tested first because is_number_integer is true for unsigned values as well:
    // 18446744073709551615 read as int64 would come out negative.
    if (found->is_number_unsigned()) return std::to_string(found->get<std::uint64_t>());
    if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
    return {};
}

// A missing, non-integer, zero or negative member gives the fallback, and a larger one is cut to
// max. With max 24, 100 gives 24, while 0, -3 and 2.5 give the fallback, which is itself returned
// without being cut.
std::uint64_t bounded_size(const json& object, std::string_view key, std::uint64_t fallback,
                           std::uint64_t max) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return fallback;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value == 0 ? fallback : std::min(value, max);
    }
    // Unsigned values have returned by now, and the test for zero or less comes before the cast,
    // so a negative number cannot wrap into a huge size.
    const auto value = found->get<std::int64_t>();
    return value <= 0 ? fallback : std::min(static_cast<std::uint64_t>(value), max);
}

// Anything but an object becomes an empty object, so the settings, member data and event payload
// stored from it can be searched by key without a type check.
json social_object_member(const json& object, std::string_view key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_object() ? *found : json::object();
}

// Reads one person for the friends, players and player members alike. The strings are cut to their
// limits, not rejected for being long.
std::optional<EmberlineSocialFriend> friend_record(const json& value) {
    if (!value.is_object()) return std::nullopt;
    EmberlineSocialFriend person;
    person.legacy_id = social_text(value, "legacy_id", 64);
    person.public_id = social_text(value, "public_id", 64);
    person.nickname = social_text(value, "nickname", 32);
    person.username = social_text(value, "username", 32);
    person.presence = social_text(value, "presence", 24);
    person.friendship_status = social_text(value, "friendship_status", 24);
    person.direction = social_text(value, "direction", 24);
    person.current_lobby_id = social_text(value, "current_lobby_id", 64);
    person.current_server_id = social_text(value, "current_server_id", 128);
    // A person needs the legacy id, which read_social_people uses to drop duplicates, and at least
    // one name to show.
    if (person.legacy_id.empty() || (person.nickname.empty() && person.username.empty()))
        return std::nullopt;
    if (person.presence.empty()) person.presence = "offline";
    return person;
}

// Gives nothing for a non-object, a missing id or a closed lobby. What that means is up to the
// caller: a lobby in the list is skipped, but the player's own lobby fails the whole answer.
std::optional<EmberlineSocialLobby> lobby_record(const json& value, std::uint64_t max_members) {
    if (!value.is_object()) return std::nullopt;
    EmberlineSocialLobby lobby;
    lobby.id = social_text(value, "id", 64);
    lobby.owner_id = social_text(value, "owner_id", 64);
    lobby.name = social_text(value, "name", 64);
    lobby.privacy = social_text(value, "privacy", 24);
    lobby.lobby_type = social_text(value, "lobby_type", 16);
    if (lobby.lobby_type.empty()) lobby.lobby_type = "normal";
    // This is the service's own figure, read apart from the members array, so the two can differ
    // when entries are skipped or the array is left out.
    lobby.member_count = bounded_size(value, "member_count", 0, max_members);
    lobby.state = social_text(value, "state", 24);
    lobby.revision = social_text(value, "revision", 64);
    lobby.server_id = social_text(value, "server_id", 128);
    lobby.start_id = social_text(value, "start_id", 64);
    lobby.max_members = bounded_size(value, "max_members", 24, max_members);
    lobby.settings = social_object_member(value, "settings");
    if (const auto members = value.find("members"); members != value.end() && members->is_array()) {
        std::set<std::string> held;
        for (const json& entry : *members) {
            // The cap counts members kept, not entries read, so skipped entries do not use up
            // room.
            if (lobby.members.size() >= max_members) break;
            if (!entry.is_object()) continue;
            EmberlineSocialLobbyMember member;
            member.legacy_id = social_text(entry, "legacy_id", 64);
            member.nickname = social_text(entry, "nickname", 32);
            member.presence = social_text(entry, "presence", 24);
            if (const auto flag = entry.find("in_game"); flag != entry.end() && flag->is_boolean())
                member.in_game = flag->get<bool>();
            member.member_data = social_object_member(entry, "member_data");
            // The member data is consulted whenever the flag is absent or false, so it can turn
            // in_game on but not off. The string "1" and the boolean true count; the number 1 does
            // not.
            if (const auto in_game = member.member_data.find("in-game");
                in_game != member.member_data.end() && !member.in_game)
                member.in_game = *in_game == json("1") || *in_game == json(true);
            // The id is inserted when the first test passes, so empty ids do not enter the set.
            // For a repeated id the first entry wins.
            if (member.legacy_id.empty() || !held.insert(member.legacy_id).second) continue;
            if (member.nickname.empty()) member.nickname = member.legacy_id;
            if (member.presence.empty()) member.presence = "online";
            lobby.members.push_back(std::move(member));
        }
    }
    // The id is the one required text; the other empty fields below get defaults, so a sparse
    // record is still usable.
    if (lobby.id.empty() || lobby.state == "closed") return std::nullopt;
    if (lobby.name.empty()) lobby.name = "Emberline Lobby";
    if (lobby.privacy.empty()) lobby.privacy = "invite";
    if (lobby.state.empty()) lobby.state = "idle";
    return lobby;
}

// The duplicate check knows just the entries added in this call, so the target vector must start
// empty, as it does for both callers.
void read_social_people(const json& list, std::uint64_t max,
                        std::vector<EmberlineSocialFriend>& into) {
    std::set<std::string> held;
    for (const json& entry : list) {
        if (into.size() >= max) break;
        std::optional<EmberlineSocialFriend> person = friend_record(entry);
        if (person && held.insert(person->legacy_id).second) into.push_back(std::move(*person));
    }
}

// Keeps the request and whatever was read before the fault, such as friends when the lobby is
// malformed. The message is what makes drain fold the result as a failure, so it must not be
// empty.
EmberlineSocialResult failed_social_answer(EmberlineSocialResult result, std::string_view message) {
    result.error = "invalid_response";
    result.message = message;
    return result;
}

}  // namespace

std::string_view emberline_social_request_kind_name(EmberlineSocialRequestKind kind) {
    // With no default case, a compiler can warn when a new kind lacks a name; the return after the
    // switch covers values outside the enumeration.
    switch (kind) {
        case EmberlineSocialRequestKind::sync:
            return "sync";
        case EmberlineSocialRequestKind::presence_offline:
            return "presence_offline";
        case EmberlineSocialRequestKind::find_friends:
            return "find_friends";
        case EmberlineSocialRequestKind::friend_action:
            return "friend_action";
        case EmberlineSocialRequestKind::list_lobbies:
            return "list_lobbies";
        case EmberlineSocialRequestKind::create_lobby:
            return "create_lobby";
        case EmberlineSocialRequestKind::lobby_action:
            return "lobby_action";
    }
    return "unknown";
}

bool valid_emberline_lobby_id(std::string_view id) {
    if (id.empty() || id.size() > social_limits::max_lobby_id_bytes) return false;
    for (const char c : id) {
        const auto byte = static_cast<unsigned char>(c);
        // The range leaves out the space (0x20), control characters, DEL (0x7F) and every byte of
        // a multi-byte UTF-8 character.
        if (byte < 0x21 || byte > 0x7E) return false;
    }
    return true;
}

// Turns an answer body into a result without throwing on malformed JSON. The request is stored
// first, so each return below carries it, and drain relies on its kind and sequence.
EmberlineSocialResult parse_emberline_social_response(EmberlineSocialRequest request,
                                                      std::string_view body,
                                                      EmberlineSocialBounds bounds) {
    EmberlineSocialResult result;
    result.request = std::move(request);
    // A body that fails the nesting check is not parsed at all and takes the same path as
    // malformed JSON. The two false arguments make the parser return a discarded value instead of
    // throwing, and treat comments as errors.
    const json root = core::json_nesting_fault(body) ? json(json::value_t::discarded)
                                                     : json::parse(body, nullptr, false, false);
    if (root.is_discarded())
        return failed_social_answer(std::move(result),
                                    "Tindervale returned malformed social data.");
    if (!root.is_object())
        return failed_social_answer(std::move(result),
                                    "Tindervale returned a non-object social response.");

    EmberlineSocialSnapshot& snapshot = result.snapshot;
    snapshot.cursor = social_text(root, "cursor", 64);
    // An answer without a cursor keeps the one that was sent, so the place in the event stream is
    // not lost.
    if (snapshot.cursor.empty()) snapshot.cursor = result.request.cursor;
    const auto friends = root.find("friends");
    const auto invitations = root.find("invitations");
    // These flags tell an empty list from one left out, which drain needs when it chooses between
    // replacing and keeping. For the lobby, null counts as present and means the player is in
    // none.
    result.has_friends = friends != root.end() && friends->is_array();
    result.has_lobby = root.contains("lobby");
    result.has_invitations = invitations != root.end() && invitations->is_array();
    // A wrong type here fails the whole answer, since it would otherwise pass for a list left out.
    // Players, lobbies and events of a wrong type are simply ignored.
    if ((friends != root.end() && !result.has_friends) ||
        (invitations != root.end() && !result.has_invitations))
        return failed_social_answer(std::move(result),
                                    "Tindervale returned malformed social collections.");

    if (result.has_friends) read_social_people(*friends, bounds.max_friends, snapshot.friends);
    if (const auto players = root.find("players"); players != root.end() && players->is_array())
        read_social_people(*players, bounds.max_friends, result.players);
    if (const auto player = root.find("player"); player != root.end())
        result.player = friend_record(*player);
    // Each form fills in for the other: a lone player becomes a list of one, and a list without a
    // player offers its first entry. Callers can read whichever they need.
    if (result.player && result.players.empty()) result.players.push_back(*result.player);
    if (!result.player && !result.players.empty()) result.player = result.players.front();

    if (result.has_invitations) {
        std::set<std::string> held;
        for (const json& entry : *invitations) {
            if (snapshot.invitations.size() >= bounds.max_invitations) break;
            if (!entry.is_object()) continue;
            EmberlineSocialInvitation invitation;
            invitation.id = social_text(entry, "id", 64);
            invitation.lobby_id = social_text(entry, "lobby_id", 64);
            invitation.lobby_name = social_text(entry, "lobby_name", 64);
            if (const auto inviter = entry.find("inviter");
                inviter != entry.end() && inviter->is_object()) {
                invitation.inviter_legacy_id = social_text(*inviter, "legacy_id", 64);
                invitation.inviter_nickname = social_text(*inviter, "nickname", 32);
            }
            // The lobby id stands in for a missing invitation id, so two such invitations to the
            // same lobby collapse into one.
            if (invitation.id.empty()) invitation.id = invitation.lobby_id;
            // An invitation without a lobby id has nothing to join, so it is skipped even when it
            // has an id of its own.
            if (invitation.id.empty() || invitation.lobby_id.empty()) continue;
            if (invitation.lobby_name.empty()) invitation.lobby_name = "Lobby";
            if (invitation.inviter_nickname.empty()) invitation.inviter_nickname = "Unknown";
            if (held.insert(invitation.id).second)
                snapshot.invitations.push_back(std::move(invitation));
        }
    }

    // Null is a valid answer, for a player in no lobby. Any other value must yield a record, or
    // the answer fails, so that drain does not take a broken lobby for having left.
    if (const auto lobby = root.find("lobby"); lobby != root.end() && !lobby->is_null()) {
        snapshot.active_lobby = lobby_record(*lobby, bounds.max_members);
        if (!snapshot.active_lobby)
            return failed_social_answer(std::move(result),
                                        "Tindervale returned malformed lobby membership.");
    }
    if (const auto lobbies = root.find("lobbies"); lobbies != root.end() && lobbies->is_array()) {
        std::set<std::string> held;
        for (const json& entry : *lobbies) {
            if (snapshot.lobbies.size() >= bounds.max_lobbies) break;
            // One bad entry costs just itself; the rest of the list is still read.
            std::optional<EmberlineSocialLobby> lobby = lobby_record(entry, bounds.max_members);
            if (lobby && held.insert(lobby->id).second)
                snapshot.lobbies.push_back(std::move(*lobby));
        }
    }
    if (const auto events = root.find("events"); events != root.end() && events->is_array()) {
        std::set<std::string> held;
        for (const json& entry : *events) {
            if (snapshot.events.size() >= bounds.max_events) break;
            if (!entry.is_object()) continue;
            EmberlineSocialEvent event;
            event.id = social_text(entry, "id", 64);
            event.type = social_text(entry, "type", 64);
            event.lobby_id = social_text(entry, "lobby_id", 64);
            event.actor_id = social_text(entry, "actor_id", 64);
            event.payload = social_object_member(entry, "payload");
            // This drops repeats within one answer; filter_new_events_locked drops those that come
            // back in later answers.
            if (event.id.empty() || event.type.empty() || !held.insert(event.id).second) continue;
            snapshot.events.push_back(std::move(event));
        }
    }
    return result;
}

EmberlineSocialResult EmberlineIdentityService::social_request(
    const EmberlineSocialRequest& request, std::stop_token stop) {
    return impl->social_request(request, std::move(stop));
}

// Picks the path, method, body and time limit by kind, sends once and hands a good body to the
// parser. Problems found before sending return a result with an error and a message, so the caller
// need not catch JSON errors from building the request.
EmberlineSocialResult EmberlineIdentityService::Impl::social_request(
    const EmberlineSocialRequest& request, std::stop_token stop) const {
    std::string token = copy_token();
    const SecretGuard token_guard{token};
    EmberlineSocialResult result;
    result.request = request;
    if (token.empty()) {
        // fold_failure_locked matches this exact text to mark the client unavailable, so the two
        // must change together.
        result.error = "authentication_required";
        result.message = "Social features require an online Emberline account.";
        return result;
    }

    using Kind = EmberlineSocialRequestKind;
    std::string path;
    std::string_view method = "GET";
    std::optional<json> body;
    std::chrono::milliseconds time_limit(6000);
    // Returns a copy that can take members by key: indexing an array or a string by name would
    // throw, so any payload that is not an object becomes an empty one.
    const auto payload_object = [&] {
        return request.payload.is_object() ? request.payload : json::object();
    };
    try {
        switch (request.kind) {
            case Kind::sync:
                path = "/api/social/sync?cursor=" + url_encode(request.cursor) +
                       "&client_instance_id=" + url_encode(request.client_instance_id) +
                       "&status=" + url_encode(request.presence_status);
                // The metadata travels in the query string. The strict handler throws on text that
                // is not valid UTF-8, and the catch below turns that into "invalid_request" before
                // anything is sent.
                if (request.payload.is_object() && !request.payload.empty())
                    path += "&metadata=" + url_encode(request.payload.dump(
                                               -1, ' ', false, json::error_handler_t::strict));
                break;
            case Kind::presence_offline:
                method = "DELETE";
                path = "/api/social/sync";
                body = json{{"client_instance_id", request.client_instance_id}};
                time_limit = std::chrono::milliseconds(4000);
                break;
            case Kind::find_friends:
                path = "/api/social/friends";
                if (!request.query.empty()) path += "?query=" + url_encode(request.query);
                break;
            case Kind::friend_action:
                method = "POST";
                path = "/api/social/friends";
                body = json{{"action", request.action}, {"target", request.target}};
                break;
            case Kind::list_lobbies:
                path = "/api/social/lobbies";
                break;
            case Kind::create_lobby:
                method = "POST";
                path = "/api/social/lobbies";
                // The action is written after the payload is copied, so an "action" member inside
                // the payload cannot override the one chosen here.
                body = payload_object();
                (*body)["action"] = "create";
                break;
            case Kind::lobby_action:
                // The id is one path segment of visible ASCII: anything else
                // could address another route of the service.
                if (!valid_emberline_lobby_id(request.lobby_id)) {
                    result.error = "invalid_lobby";
                    result.message = "The selected lobby is no longer available.";
                    return result;
                }
                method = "POST";
                path = "/api/social/lobbies/" + url_encode(request.lobby_id);
                body = payload_object();
                (*body)["action"] = request.action;
                // An empty target leaves any "target" in the payload as it is; a set one replaces
                // it.
                if (!request.target.empty()) (*body)["target"] = request.target;
                time_limit = std::chrono::milliseconds(8000);
                break;
            // Without this case, a value outside the enumeration would go on to be sent with an
            // empty path.
            default:
                result.error = "invalid_request";
                result.message = "Tindervale cannot answer an unknown social request.";
                return result;
        }
    } catch (const json::exception&) {
        result.error = "invalid_request";
        result.message = "Could not encode the Tindervale request.";
        return result;
    }

    // The this-> is needed because the parameter named request hides the member function of that
    // name.
    HttpResult answer = this->request(path, method, std::move(body), token, time_limit, stop,
                                      social_limits::max_response_bytes);
    if (!answer.ok()) {
        // Both texts get a fallback. The message matters most: drain would fold a failure with an
        // empty message as a success.
        result.error = answer.error.empty() ? "http_error" : answer.error;
        result.message =
            answer.message.empty() ? "Tindervale rejected the social request." : answer.message;
        result.http_status = answer.status;
        result.never_sent = answer.never_sent;
        return result;
    }
    // The whole result is replaced here, so the HTTP status has to be set afterwards. It is kept
    // even when the body turns out malformed, which lets drain see that the service did answer.
    result = parse_emberline_social_response(request, answer.body, social_limits::bounds);
    result.http_status = answer.status;
    return result;
}

}  // namespace quarrion::network
