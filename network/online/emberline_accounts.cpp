// Who the player is towards the service: sign-in, registration, the signed
// guest (an Ed25519 key from a device-held seed, proven by challenge), the
// offline guest that stands in when the service cannot be reached, the
// session check and sign-out.
#include <sodium.h>

#include <array>

#include "network/online/emberline_identity_service_impl.h"
#include "network/online/secret_store.h"

namespace quarrion::network {

namespace {

// Changes only A to Z, whatever the locale; the bytes of other characters stay as they are.
std::string lowercase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Tells a service that could not answer from one that said no. Guest sign-in goes offline on the
// first and reports the second, and refresh keeps the session on the first. A 503 counts as
// unavailable, a 403 does not.
bool unavailable(const HttpResult& result) {
    return result.status >= 500 || result.error == "network_error" ||
           result.error == "invalid_response";
}

// The status stays 0 when the failure did not come from an HTTP answer.
EmberlineAuthResult local_failure(std::string error, std::string message, std::int64_t status = 0) {
    EmberlineAuthResult outcome;
    outcome.error = std::move(error);
    outcome.message = std::move(message);
    outcome.http_status = status;
    return outcome;
}

// A session the service made but this machine could not keep. A new
// account's recovery code still goes back with it: the service has taken the
// name, and the code is the only way to reset its password.
EmberlineAuthResult unsaved_session(std::string message, std::string& recovery) {
    EmberlineAuthResult outcome = local_failure("state_write_failed", std::move(message));
    // Only an answer with a recovery code gets the longer text; for a plain sign-in the code is
    // empty and the message goes out as it came.
    if (!recovery.empty()) {
        outcome.message = "Your account was created, but the session could not be saved. " +
                          outcome.message + " Keep the recovery code, then sign in again.";
        outcome.recovery_code = std::move(recovery);
    }
    return outcome;
}

// An answer without "account" holds no valid account.
std::optional<EmberlineAccount> answer_account(const nlohmann::json& answer) {
    const auto found = answer.find("account");
    return found == answer.end() ? std::nullopt : account_from_json(*found);
}

// The guest's key pair, wiped when it leaves scope.
struct GuestKey {
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
    // Runs on every return from guest_login, including the early ones. Only the secret half needs
    // it, as the public half is sent to the service.
    ~GuestKey() { sodium_memzero(secret_key.data(), secret_key.size()); }
    std::string public_text() const {
        return base64_encode(
            std::string_view(reinterpret_cast<const char*>(public_key.data()), public_key.size()),
            Base64::url_safe);
    }
};

}  // namespace

bool valid_emberline_username(std::string_view username) {
    // Besides setting the limits, this makes sure there is a first character for front() to read.
    if (username.size() < 3 || username.size() > 24) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!letter(username.front())) return false;
    for (const char c : username)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return true;
}

bool valid_emberline_registration_password(std::string_view password, std::string_view username) {
    if (password.size() < 12 || password.size() > 256) return false;
    if (password.find('\0') != std::string_view::npos) return false;
    std::string lowered = lowercase(password);
    // The lowered copy still gives away most of the password, so it needs a guard of its own.
    const SecretGuard guard{lowered};
    for (const std::string_view phrase :
         {"123456789012", "password1234", "qwerty123456", "letmein12345", "quarrion", "harrowdeep"})
        if (lowered == phrase) return false;
    const std::string name = lowercase(username);
    // The empty name is let through explicitly, because find() reports an empty text at position 0
    // and every password would be refused. Both sides are lowered: the name "Mara_1" rules out
    // "xxMARA_1yy22".
    return name.empty() || lowered.find(name) == std::string::npos;
}

// The keys must match those account_from_json reads, or a field is lost between saving and
// loading.
nlohmann::json account_to_json(const EmberlineAccount& account) {
    return {{"public_id", account.public_id},
            {"legacy_id", account.legacy_id},
            {"nickname", account.nickname},
            {"account_type", account.account_type},
            {"identity_type", account.identity_type},
            {"ranked_eligible", account.ranked_eligible},
            {"offline", account.offline}};
}

std::optional<EmberlineAccount> account_from_json(const nlohmann::json& value) {
    if (!value.is_object()) return std::nullopt;
    EmberlineAccount account;
    account.public_id = json_string(value, "public_id");
    account.nickname = json_string(value, "nickname");
    account.account_type = json_string(value, "account_type");
    account.identity_type = json_string(value, "identity_type");
    if (const auto legacy = value.find("legacy_id"); legacy != value.end()) {
        // The id may arrive as text or as a number and is kept as text. Unsigned must be tested
        // before integer, since the library's is_number_integer is also true for unsigned values:
        // 18446744073709551615 read as signed would turn into -1.
        if (legacy->is_string())
            account.legacy_id = legacy->get<std::string>();
        else if (legacy->is_number_unsigned())
            account.legacy_id = std::to_string(legacy->get<std::uint64_t>());
        else if (legacy->is_number_integer())
            account.legacy_id = std::to_string(legacy->get<std::int64_t>());
    }
    account.ranked_eligible = json_bool(value, "ranked_eligible");
    account.offline = json_bool(value, "offline");
    // A nickname is the one field an account must have, and it may not begin with "~". Other
    // missing fields do not make the account invalid.
    if (account.nickname.empty() || account.nickname.front() == '~') return std::nullopt;
    return account;
}

EmberlineAuthResult EmberlineIdentityService::Impl::login(std::string username,
                                                          std::string password) {
    const SecretGuard guard{password};
    // Sign-in asks only that the password is not empty. The registration rules are not applied
    // here, so a password they would refuse still reaches the service for its verdict.
    if (!valid_emberline_username(username) || password.empty())
        return local_failure("invalid_credentials", "Enter a valid username and password.");
    HttpResult result = request(
        "/api/auth/login", "POST",
        nlohmann::json{{"username", username}, {"password", password}, {"client", "launcher"}}, {});
    // The password has done its work once the request returns, so it is wiped before the session
    // is stored and saved. The guard above covers the early return.
    wipe_secret(password);
    return accept_session(result);
}

EmberlineAuthResult EmberlineIdentityService::Impl::register_account(std::string username,
                                                                     std::string password) {
    const SecretGuard guard{password};
    // The name is checked first, so a bad name is reported before any fault in the password.
    if (!valid_emberline_username(username))
        return local_failure(
            "invalid_username",
            "Use 3-24 characters, start with a letter, and use only letters, numbers, or "
            "underscore.");
    if (!valid_emberline_registration_password(password, username))
        return local_failure(
            "invalid_password",
            "Use a 12-128 character password without your username or a common phrase.");
    HttpResult result = request(
        "/api/auth/register", "POST",
        nlohmann::json{{"username", username}, {"password", password}, {"client", "launcher"}}, {});
    wipe_secret(password);
    return accept_session(result);
}

// The common end of sign-in, registration and completed guest sign-in. It also takes failed
// results and turns them into an error, so callers need not test the status first.
EmberlineAuthResult EmberlineIdentityService::Impl::accept_session(HttpResult& result) {
    const SecretGuard body_guard{result.body};
    if (!result.ok()) return from_http_error(result);
    std::optional<nlohmann::json> answer = parse_json(result);
    if (!answer) {
        return local_failure("invalid_response", "Tindervale returned invalid session data.",
                             result.status);
    }
    const std::optional<EmberlineAccount> received = answer_account(*answer);
    std::string token = json_string(*answer, "access_token");
    const SecretGuard token_guard{token};
    std::string recovery = json_string(*answer, "recovery_code");
    std::optional<std::string> expires;
    if (const auto session = answer->find("session");
        session != answer->end() && session->is_object())
        expires = json_string(*session, "expires_at");
    // All that is needed has been copied out by now, so the parsed answer is wiped before the
    // checks and no return below leaves the token in it.
    wipe_json(*answer);
    if (!received || token.empty()) {
        return local_failure("invalid_session", "Tindervale did not return a launcher session.",
                             result.status);
    }
    // The store and the file are written before the session is published:
    // the frame thread keeps seeing the previous one meanwhile.
    if (!store_secret("access_token", token))
        return unsaved_session("Could not protect the launcher session.", recovery);
    document["account"] = account_to_json(*received);
    document["api_base"] = api_base;
    if (expires) document["session_expires_at"] = *expires;
    if (std::string failure; !save(&failure)) {
        // The new token is already in the secret store while its account could not be saved, so
        // the session is cleared rather than left half kept.
        clear_session();
        return unsaved_session("Could not save the protected launcher session: " + failure + ".",
                               recovery);
    }
    {
        // Token and account change under one lock, so a reader holding it cannot pair the new
        // account with the old token. The old token is wiped first, as assignment alone may leave
        // its bytes in memory.
        const std::lock_guard lock(mutex);
        wipe_secret(access_token);
        access_token = token;
        account = received;
    }
    EmberlineAuthResult outcome;
    outcome.account = received;
    outcome.recovery_code = std::move(recovery);
    outcome.http_status = result.status;
    return outcome;
}

EmberlineAuthResult EmberlineIdentityService::Impl::guest_login() {
    GuestKey key;
    {
        bool unreadable = false;
        std::optional<std::string> seed = read_secret("guest_seed", unreadable);
        // Key generation from a seed is deterministic, so the same stored seed gives the same
        // guest each time. A seed of any other length is not used.
        if (seed && seed->size() == crypto_sign_SEEDBYTES) {
            crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(),
                                     reinterpret_cast<const unsigned char*>(seed->data()));
        } else if (unreadable) {
            // The slot is there but cannot be read now: the guest identity
            // stays, to be read again later.
            return local_failure("secret_unavailable",
                                 "Could not read the protected guest identity.");
        } else {
            // Reached when no usable seed is stored and the slot was not reported unreadable. The
            // new seed is stored and saved before the service sees its public key; otherwise a
            // failed write would leave a guest that this device could not prove again.
            std::string fresh(crypto_sign_SEEDBYTES, '\0');
            const SecretGuard fresh_guard{fresh};
            randombytes_buf(fresh.data(), fresh.size());
            if (!store_secret("guest_seed", fresh) || !save())
                return local_failure("state_write_failed", "Could not protect the guest identity.");
            crypto_sign_seed_keypair(key.public_key.data(), key.secret_key.data(),
                                     reinterpret_cast<const unsigned char*>(fresh.data()));
        }
        if (seed) wipe_secret(*seed);
    }
    const std::string public_key = key.public_text();
    const HttpResult challenge = request("/api/auth/guest/challenge", "POST",
                                         nlohmann::json{{"public_key", public_key}}, {});
    if (!challenge.ok()) {
        // Only a service that could not answer leads to the offline guest. A refusal goes back to
        // the caller as an error.
        if (unavailable(challenge)) return offline_guest(public_key, challenge.message);
        return from_http_error(challenge);
    }
    const std::optional<nlohmann::json> answer = parse_json(challenge);
    if (!answer)
        return offline_guest(public_key, "Tindervale returned an invalid guest challenge.");
    const std::string challenge_id = json_string(*answer, "challenge_id");
    const std::string nonce = json_string(*answer, "nonce");
    const std::string message = json_string(*answer, "message");
    // All three parts are needed: the message is signed, and the id and nonce go back with the
    // signature.
    if (challenge_id.empty() || nonce.empty() || message.empty())
        return local_failure("invalid_guest_challenge",
                             "Tindervale returned an incomplete guest challenge.");
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         key.secret_key.data());
    // Signing was the key's last use, so it is wiped now and does not stay in memory during the
    // request below. The destructor remains for the returns before this point.
    sodium_memzero(key.secret_key.data(), key.secret_key.size());
    const std::string signed_text = base64_encode(
        std::string_view(reinterpret_cast<const char*>(signature.data()), signature.size()),
        Base64::url_safe);
    HttpResult completion = request("/api/auth/guest/complete", "POST",
                                    nlohmann::json{{"challenge_id", challenge_id},
                                                   {"nonce", nonce},
                                                   {"signature", signed_text},
                                                   {"client", "launcher"}},
                                    {});
    // A refusal such as 403 also goes to accept_session, which makes it an error; a 503 goes on to
    // the offline guest.
    if (completion.ok() || !unavailable(completion)) return accept_session(completion);
    return offline_guest(public_key, completion.message);
}

EmberlineAuthResult EmberlineIdentityService::Impl::offline_guest(std::string_view public_key,
                                                                  std::string reason) {
    // The tag is the start of the public key's text, so a guest keeps its name for as long as the
    // seed is kept. A key beginning "aB3xY9_k" gives the nickname "Guest-aB3xY9_k" and the id
    // "LOCAL-AB3XY9_K".
    const std::string tag(public_key.substr(0, 8));
    EmberlineAccount guest;
    guest.legacy_id = "LOCAL-";
    for (const char c : tag)
        guest.legacy_id += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    guest.nickname = "Guest-" + tag;
    guest.account_type = "guest";
    guest.identity_type = "guest_offline";
    guest.offline = true;
    {
        const std::lock_guard lock(mutex);
        // An offline guest has no session, so a token left from an earlier sign-in must go
        // together with the account it belonged to. The stored copy and its expiry are removed
        // below.
        wipe_secret(access_token);
        account = guest;
    }
    document["account"] = account_to_json(guest);
    document["api_base"] = api_base;
    erase_secret("access_token");
    document.erase("session_expires_at");
    if (!save())
        return local_failure("state_write_failed", "Could not save the offline guest identity.");
    EmberlineAuthResult outcome;
    outcome.account = guest;
    // This result carries both an account and an error, so a caller cannot take a non-empty error
    // to mean that nobody is signed in. The message tells why the service was not used.
    outcome.error = "offline_guest";
    outcome.message = std::move(reason);
    return outcome;
}

EmberlineAuthResult EmberlineIdentityService::Impl::refresh() {
    std::string token;
    {
        const std::lock_guard lock(mutex);
        if (access_token.empty()) {
            // An offline guest has no token to check, so its account is returned without a
            // request.
            if (account && account->offline) {
                EmberlineAuthResult outcome;
                outcome.account = account;
                return outcome;
            }
            return local_failure("authentication_required",
                                 "Choose Sign in, Register, or Play as guest.");
        }
        // Copied under the lock so that the request runs without it; other users of the mutex need
        // not wait for the network.
        token = access_token;
    }
    const HttpResult result = request("/api/auth/me", "GET", std::nullopt, token);
    wipe_secret(token);
    if (!result.ok()) {
        // A busy or slow service is no verdict on the session: it stays.
        std::optional<EmberlineAccount> current;
        {
            const std::lock_guard lock(mutex);
            current = account;
        }
        if (current && (unavailable(result) || result.status == 429 || result.status == 408)) {
            EmberlineAuthResult outcome;
            outcome.account = std::move(current);
            return outcome;
        }
        // Reached on a definite refusal such as 401, or when there is no account to keep. A 503,
        // 429 or 408 with an account has already returned above, with that account and no error.
        clear_session();
        save();
        return from_http_error(result);
    }
    const std::optional<nlohmann::json> answer = parse_json(result);
    if (!answer || !json_bool(*answer, "authenticated")) {
        clear_session();
        save();
        return local_failure("authentication_required",
                             "Your session expired. Please sign in again.", result.status);
    }
    const std::optional<EmberlineAccount> checked = answer_account(*answer);
    // Returns before anything is changed: the token, the current account and the saved document
    // stay as they were.
    if (!checked) {
        return local_failure("invalid_response", "Tindervale returned an invalid account.",
                             result.status);
    }
    {
        const std::lock_guard lock(mutex);
        account = checked;
    }
    // The service may have changed the account since sign-in, such as its nickname, so the checked
    // one replaces the saved one.
    document["account"] = account_to_json(*checked);
    if (!save())
        return local_failure("state_write_failed", "Could not update the protected account state.");
    EmberlineAuthResult outcome;
    outcome.account = checked;
    return outcome;
}

EmberlineAuthResult EmberlineIdentityService::Impl::logout() {
    std::string token = copy_token();
    // The answer is ignored on purpose of the order here: signing out on this machine goes ahead
    // even when the service cannot be reached. Without a token there is no session to end, and no
    // request is made.
    if (!token.empty()) request("/api/auth/logout", "POST", nlohmann::json::object(), token);
    wipe_secret(token);
    // The stored token goes before the file is rewritten: a failed rewrite
    // cannot bring the session back at the next start.
    clear_session();
    // The session is already cleared at this point, so a failed save is reported as an error
    // although the player is signed out.
    if (!save())
        return local_failure("state_write_failed",
                             "Signed out, but could not update the protected state.");
    return {};
}

}  // namespace quarrion::network
