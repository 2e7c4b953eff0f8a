// What surrounds a match: the join code for a server that asks for an
// identity, the relay lobby of a match hosted here, and the own profile.
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/secret_store.h"
#include "network/online/tindervale_scores.h"

namespace quarrion::network {

namespace {

// Returns nothing for a missing member, a value outside the range or a number that is not a JSON
// integer, so 443.0 is refused. The bounds must lie within 0 to 65535, because the value is
// narrowed to 16 bits once it has passed.
std::optional<std::uint16_t> ranged_integer(const nlohmann::json& object, std::string_view key,
                                            std::int64_t low, std::int64_t high) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_integer()) return std::nullopt;
    // The JSON library keeps a parsed non-negative integer as unsigned. Comparing it unsigned
    // stops a value beyond the signed 64-bit range from wrapping to a negative number before the
    // test.
    if (found->is_number_unsigned()) {
        const std::uint64_t value = found->get<std::uint64_t>();
        if (value < static_cast<std::uint64_t>(low) || value > static_cast<std::uint64_t>(high))
            return std::nullopt;
        return static_cast<std::uint16_t>(value);
    }
    const std::int64_t value = found->get<std::int64_t>();
    if (value < low || value > high) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// The join code becomes the player's name on the match server: printable
// ASCII only.
bool valid_join_code(std::string_view code) {
    // A valid code is "~" followed by 14 bytes from 0x21 to 0x7E, so a space (0x20) or a delete
    // character (0x7F) fails it. A byte above 0x7F fails one of the two comparisons whether char
    // is signed or not.
    if (code.size() != 15 || code.front() != '~') return false;
    for (const char c : code.substr(1))
        if (c < 0x21 || c > 0x7E) return false;
    return true;
}

}  // namespace

// Yields either a join code or an error with its sentence. A failed exchange keeps the code and
// words the request core chose; an answer that arrived but cannot be used gets a code of its own.
EmberlineTicketResult read_game_ticket_answer(const HttpResult& result) {
    EmberlineTicketResult outcome;
    if (!result.ok()) {
        const EmberlineAuthResult failure = EmberlineIdentityService::Impl::from_http_error(result);
        outcome.error = failure.error;
        outcome.message = failure.message;
        return outcome;
    }
    const std::optional<nlohmann::json> answer = EmberlineIdentityService::Impl::parse_json(result);
    if (!answer) {
        outcome.error = "invalid_response";
        outcome.message = "Tindervale returned invalid ticket data.";
        return outcome;
    }
    // "ticket" is read only when "join_code" is missing, empty or not a string. A join code that
    // is present but malformed is refused without trying the other member.
    std::string code = json_string(*answer, "join_code");
    if (code.empty()) code = json_string(*answer, "ticket");
    if (!valid_join_code(code)) {
        outcome.error = "invalid_join_code";
        outcome.message = "Tindervale returned an incompatible join code.";
        return outcome;
    }
    outcome.join_code = std::move(code);
    return outcome;
}

// Copies the answer into a lobby record, wipes the parsed tree, and only then judges the record as
// a whole. http_status is filled in on success and failure alike, so the caller can tell a refusal
// by the service from an unusable answer.
EmberlineRelayLobbyResult read_relay_lobby_answer(const HttpResult& result,
                                                  std::string_view lobby_token_prefix) {
    EmberlineRelayLobbyResult outcome;
    outcome.http_status = result.status;
    if (!result.ok()) {
        outcome.error = result.error.empty() ? "relay_lobby_error" : result.error;
        outcome.message =
            result.message.empty() ? "Could not allocate a public match relay." : result.message;
        return outcome;
    }
    std::optional<nlohmann::json> answer = EmberlineIdentityService::Impl::parse_json(result);
    if (!answer) {
        outcome.error = "invalid_response";
        outcome.message = "Tindervale returned invalid relay data.";
        return outcome;
    }
    EmberlineRelayLobby lobby;
    lobby.lobby_id = json_string(*answer, "lobby_id");
    lobby.server_id = json_string(*answer, "server_id");
    lobby.server_token = json_string(*answer, "server_token");
    lobby.master_url = json_string(*answer, "master_url");
    if (const auto tunnel = answer->find("tunnel");
        tunnel != answer->end() && tunnel->is_object()) {
        lobby.allocation_id = json_string(*tunnel, "allocation_id");
        lobby.host = json_string(*tunnel, "host");
        lobby.host_key = json_string(*tunnel, "host_key");
        // Port 0 lies outside the accepted range and so can stand for a missing or bad port: 70000
        // becomes 0 and the lobby is refused below. The keepalive is optional: a missing value, 0
        // or 301 becomes 10 and the lobby is still accepted.
        lobby.port = ranged_integer(*tunnel, "port", 1, 65535).value_or(0);
        lobby.keepalive_seconds = ranged_integer(*tunnel, "keepalive_seconds", 1, 300).value_or(10);
    }
    // The record has its own copies by now, so the tree is wiped ahead of both returns below.
    wipe_json(*answer);
    // The keepalive is the one field left out of this test, as it has a fallback. Missing strings
    // were read as empty, so they fail here without a check at each read.
    if (lobby.lobby_id.empty() || lobby.server_id.empty() ||
        !lobby.server_token.starts_with(lobby_token_prefix) || lobby.master_url.empty() ||
        lobby.allocation_id.size() != 36 || lobby.host.empty() || lobby.port == 0 ||
        lobby.host_key.size() != 43) {
        outcome.error = "invalid_response";
        outcome.message = "Tindervale returned incomplete relay credentials.";
        return outcome;  // the record wipes its secrets
    }
    outcome.lobby = std::move(lobby);
    return outcome;
}

// Needs a signed-in or guest session: with no token it answers at once and sends nothing.
// Otherwise one POST is made and read_game_ticket_answer judges it.
EmberlineTicketResult EmberlineIdentityService::game_ticket(std::string server_id) {
    EmberlineTicketResult outcome;
    std::string token = impl->copy_token();
    // The guard wipes the copy on every way out, an exception included. The explicit wipe after
    // the request only shortens the time the token stays in memory.
    const SecretGuard guard{token};
    if (token.empty()) {
        outcome.error = "authentication_required";
        outcome.message = "Choose Sign in or Play as guest first.";
        return outcome;
    }
    const HttpResult result = impl->request(
        "/api/auth/game-ticket", "POST",
        nlohmann::json{{"server_id", std::move(server_id)},
                       {"client_capabilities", nlohmann::json::array({"quarrion-cosmetics-v1"})}},
        token);
    wipe_secret(token);
    return read_game_ticket_answer(result);
}

// Publishes the match under the account's token. The lobby that comes back has a server token of
// its own, which close_relay_lobby later uses in place of the account's.
EmberlineRelayLobbyResult EmberlineIdentityService::create_relay_lobby(
    const EmberlineRelayLobbyRequest& request, std::stop_token stop) {
    EmberlineRelayLobbyResult outcome;
    std::string token = impl->copy_token();
    const SecretGuard guard{token};
    if (token.empty()) {
        outcome.error = "authentication_required";
        outcome.message = "Sign in to publish a community match.";
        return outcome;
    }
    const nlohmann::json body = {{"name", request.name},
                                 {"map", request.map},
                                 {"game_mode", request.game_mode},
                                 {"mode_tla", request.mode_tla},
                                 {"max_players", request.max_players},
                                 {"playlist_id", request.playlist_id},
                                 {"texture_skin", request.texture_skin},
                                 {"classic", request.classic},
                                 {"steam_host_id", request.steam_host_id}};
    HttpResult result = impl->request("/api/lobbies", "POST", body, token,
                                      std::chrono::milliseconds(8000), std::move(stop));
    // The result is left non-const so that this guard can overwrite its body. That happens after
    // the return value has been built, so the reader below still sees the whole answer.
    const SecretGuard body_guard{result.body};  // it holds the lobby's secrets
    wipe_secret(token);
    return read_relay_lobby_answer(result, impl->lobby_token_prefix);
}

// Authorises itself with the lobby's own server token and reads no account token, so it does not
// depend on the player still being signed in. A record without an id or token returns false and
// sends nothing.
bool EmberlineIdentityService::close_relay_lobby(const EmberlineRelayLobby& lobby,
                                                 std::stop_token stop) {
    if (lobby.lobby_id.empty() || lobby.server_token.empty()) return false;
    std::string token = lobby.server_token;
    const SecretGuard guard{token};
    const HttpResult result =
        impl->request("/api/lobbies/" + url_encode(lobby.lobby_id), "DELETE", std::nullopt, token,
                      std::chrono::milliseconds(5000), std::move(stop));
    // The request core sets a message for each status outside 200 to 299, so a 404 arrives on this
    // branch. It counts as closed, since the lobby is already gone: 404 gives true, while 403 or a
    // lost connection gives false.
    if (!result.message.empty()) return result.status == 404;
    return (result.status >= 200 && result.status <= 299) || result.status == 404;
}

// Unlike the ticket and lobby results, the error here holds a sentence for the player and not a
// code.
TindervaleProfileResult EmberlineIdentityService::own_profile() {
    TindervaleProfileResult outcome;
    std::string token = impl->copy_token();
    const SecretGuard guard{token};
    if (token.empty()) {
        outcome.error = "Sign in to view your persistent profile.";
        return outcome;
    }
    const HttpResult result = impl->request("/api/profile/me", "GET", std::nullopt, token);
    wipe_secret(token);
    // A failed request keeps the reason the request core gave: a transfer
    // that failed, or the service's own words for its refusal.
    if (!result.message.empty()) {
        outcome.error = result.message;
        return outcome;
    }
    if (result.status < 200 || result.status > 299) {
        outcome.error = "Could not load your Tindervale profile.";
        return outcome;
    }
    // The parser's outcome replaces the local one whole. Its own error is kept; the sentence below
    // covers an answer that parsed without error yet held no profile.
    outcome = parse_tindervale_profile(result.body);
    if (outcome.error.empty() && !outcome.profile)
        outcome.error = "Tindervale returned no profile for this account.";
    return outcome;
}

}  // namespace quarrion::network
