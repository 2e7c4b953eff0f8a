// Construction of the identity service and the calls that only forward to
// its parts.
#include "network/online/emberline_identity_service.h"

#include <sodium.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "core/environment_lock.h"
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/https_request.h"
#include "network/online/secret_store.h"
#include "updater/curl_runtime.h"

namespace quarrion::network {

namespace {

bool libraries_ready() {
    // Runs once per process, and a failure is remembered as well. sodium_init returns 1 when it
    // was already initialised, hence the test for 0 or more.
    static const bool ready = sodium_init() >= 0 && updater::curl_ready();
    return ready;
}

// A domain tag of the crate receipts: 17 printable ASCII bytes.
bool valid_crate_tag(std::string_view tag) {
    // The accepted range is 33 to 126, so a space is refused as well as control characters.
    return tag.size() == 17 &&
           std::all_of(tag.begin(), tag.end(), [](char c) { return c > 32 && c < 127; });
}

}  // namespace

std::string default_emberline_api_base() {
    return QUARRION_SCORE_SERVICE_ORIGIN;
}

std::string default_emberline_blob_origin() {
    std::optional<std::string> chosen = core::environment_value("QUARRION_BLOB_STORE_ORIGIN");
    // A value that is empty or not an allowed address is passed over without an error, and the
    // build's origin is used.
    if (chosen && !chosen->empty() && https_or_loopback_address(*chosen)) {
        // All trailing slashes go: an origin ending in "//" loses both.
        while (chosen->ends_with('/'))
            chosen->pop_back();
        return std::move(*chosen);
    }
    return QUARRION_BLOB_STORE_ORIGIN;
}

std::string default_emberline_blob_token_prefix() {
    return QUARRION_BLOB_TOKEN_PREFIX;
}

bool is_allowed_identity_api_base(std::string_view base) {
    return https_or_loopback_address(base);
}

EmberlineIdentityService::Impl::Impl(EmberlineIdentityConfig config)
    : api_base(std::move(config.api_base)),
      state_path(std::move(config.state_path)),
      timeout(config.timeout),
      max_response_bytes(config.max_response_bytes),
      ca_file(std::move(config.ca_file)),
      lobby_token_prefix(std::move(config.lobby_token_prefix)),
      blob_origin(std::move(config.blob_origin)),
      blob_token_prefix(std::move(config.blob_token_prefix)),
      workshop_read_hook(std::move(config.workshop_read_hook)),
      crate_roll_tag(std::move(config.crate_roll_tag)),
      crate_draw_tag(std::move(config.crate_draw_tag)),
      secrets(std::move(config.secrets)) {
    // Set before load() runs at the end of the constructor, so the state document is never without
    // a version when loading starts.
    document = {{"version", 1}};
    if (!libraries_ready())
        throw std::runtime_error("identity cryptography/network initialization failed");
    if (state_path.empty()) state_path = default_emberline_state_path();
    // The environment is consulted only while the base is still the default; a base the caller
    // configured differently wins. The replacement passes the same address check below as any
    // other.
    if (api_base == default_emberline_api_base()) {
        const std::optional<std::string> chosen = core::environment_value("ZHQ_EMBERLINE_API_BASE");
        if (chosen && !chosen->empty()) api_base = *chosen;
    }
    // Defaults are filled in first, so the check below covers the build's tags too. Setting just
    // one tag is possible, as long as it differs from the other's default.
    if (crate_roll_tag.empty()) crate_roll_tag = QUARRION_CRATE_ROLL_TAG;
    if (crate_draw_tag.empty()) crate_draw_tag = QUARRION_CRATE_DRAW_TAG;
    if (!valid_crate_tag(crate_roll_tag) || !valid_crate_tag(crate_draw_tag) ||
        crate_roll_tag == crate_draw_tag)
        throw std::invalid_argument(
            "identity crate tags must be two different texts of 17 printable ASCII bytes");
    if (!is_allowed_identity_api_base(api_base))
        throw std::invalid_argument("Tindervale identity API must use HTTPS or loopback HTTP");
    // The check above lets through only HTTPS or loopback HTTP, so a base without this prefix is
    // taken as loopback.
    loopback_http = !api_base.starts_with("https://");
    // Request paths such as "/api/master/stats" bring their own leading slash.
    while (api_base.ends_with('/'))
        api_base.pop_back();
    // Zero, or a timeout that is not positive, stands for the default here, so a configuration
    // cannot switch either limit off.
    if (max_response_bytes == 0) max_response_bytes = 65'536;
    if (timeout.count() <= 0) timeout = std::chrono::milliseconds(5000);
    if (!secrets) secrets = default_secret_store();
    // Comes last, once the path, the limits and the secret store have their final values.
    load();
}

EmberlineIdentityService::EmberlineIdentityService(EmberlineIdentityConfig config)
    : impl(std::make_unique<Impl>(std::move(config))) {}

// Any standard exception from construction becomes the error text with a null service, so callers
// test the pointer before using it.
EmberlineIdentityServiceResult EmberlineIdentityService::create(EmberlineIdentityConfig config) {
    try {
        return {std::make_shared<EmberlineIdentityService>(std::move(config)), {}};
    } catch (const std::exception& failure) {
        return {nullptr, failure.what()};
    }
}

EmberlineIdentityService::~EmberlineIdentityService() {
    // A moved-from service has no impl. Otherwise the token is overwritten before its memory is
    // released.
    if (impl) wipe_secret(impl->access_token);
}
// Defaulted here, where Impl is a complete type, as its unique_ptr requires. The source is left
// without an impl, so afterwards it may only be destroyed or assigned to.
EmberlineIdentityService::EmberlineIdentityService(EmberlineIdentityService&&) noexcept = default;
EmberlineIdentityService& EmberlineIdentityService::operator=(
    EmberlineIdentityService&& other) noexcept {
    // Without this test a self-assignment would wipe the live token. For another object, the old
    // token is wiped before the move destroys the Impl that holds it.
    if (this != &other) {
        if (impl) wipe_secret(impl->access_token);
        impl = std::move(other.impl);
    }
    return *this;
}

const std::string& EmberlineIdentityService::api_base() const {
    // The reference points into Impl, so it ends with the service or when another one is assigned
    // over it. The same holds for the three getters below.
    return impl->api_base;
}
const std::filesystem::path& EmberlineIdentityService::state_path() const {
    return impl->state_path;
}
const std::string& EmberlineIdentityService::crate_roll_tag() const {
    return impl->crate_roll_tag;
}
const std::string& EmberlineIdentityService::crate_draw_tag() const {
    return impl->crate_draw_tag;
}

// Must not be called with the service mutex held. The copy is a secret of its own, which the
// caller has to wipe.
std::string EmberlineIdentityService::Impl::copy_token() const {
    const std::lock_guard lock(mutex);
    return access_token;
}

EmberlineAuthResult EmberlineIdentityService::login(std::string username, std::string password) {
    // Held for the whole operation, its request included, so a second account call waits for the
    // first. The mutex is not recursive: code already running under it has to call the Impl
    // methods, not these public ones.
    const std::lock_guard operation(impl->operation_mutex);
    return impl->login(std::move(username), std::move(password));
}

EmberlineAuthResult EmberlineIdentityService::register_account(std::string username,
                                                               std::string password) {
    const std::lock_guard operation(impl->operation_mutex);
    return impl->register_account(std::move(username), std::move(password));
}

EmberlineAuthResult EmberlineIdentityService::guest_login() {
    const std::lock_guard operation(impl->operation_mutex);
    return impl->guest_login();
}

EmberlineAuthResult EmberlineIdentityService::refresh() {
    const std::lock_guard operation(impl->operation_mutex);
    return impl->refresh();
}

EmberlineAuthResult EmberlineIdentityService::logout() {
    const std::lock_guard operation(impl->operation_mutex);
    return impl->logout();
}

// Tells only whether a token is in memory; the service is not asked whether it still accepts it.
// Taking just the service mutex keeps this from waiting for a login in progress.
bool EmberlineIdentityService::has_online_session() const {
    const std::lock_guard lock(impl->mutex);
    return !impl->access_token.empty();
}

std::optional<EmberlineAccount> EmberlineIdentityService::cached_account() const {
    const std::lock_guard lock(impl->mutex);
    // Returned by value: a reference would be read after the lock is gone, while an account
    // operation may be changing it.
    return impl->account;
}

// Each copy of the record owns its strings and wipes its own, so a copy that lives longer keeps
// the secrets in memory until it goes too.
EmberlineRelayLobby::~EmberlineRelayLobby() {
    wipe_secret(server_token);
    wipe_secret(host_key);
}

}  // namespace quarrion::network
