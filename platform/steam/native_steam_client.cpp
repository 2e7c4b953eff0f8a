/*
 * Keeps the client's state and error text behind one owned pointer and turns each start into a
 * refusal. begin_start clears what stop() clears, records the reason and returns false; poll and
 * state then read the stored state back. A client that was moved from holds no Impl, so the
 * methods that use it test for that first.
 */
#include "platform/steam/native_steam_client.h"

#include <utility>

#include "assets/retail_game.h"

namespace quarrion::platform {

struct NativeSteamClient::Impl {
    NativeSteamClientConfig config;
    std::optional<NativeSteamIdentity> identity;
    std::string error;
    NativeSteamClientState state = NativeSteamClientState::unavailable;
    std::vector<SteamJoinRequest> join_requests;
};

// The path is not read: the app id comes from the assets constant and the other fields keep their
// header defaults.
NativeSteamClientConfig default_native_steam_config(const std::filesystem::path&) {
    NativeSteamClientConfig config;
    config.app_id = assets::retail_game::steam_app_id;
    return config;
}

NativeSteamClient::NativeSteamClient(NativeSteamClientConfig config)
    : impl(std::make_unique<Impl>()) {
    impl->config = std::move(config);
}

NativeSteamClient::~NativeSteamClient() {
    stop();
}
NativeSteamClient::NativeSteamClient(NativeSteamClient&&) noexcept = default;
NativeSteamClient& NativeSteamClient::operator=(NativeSteamClient&&) noexcept = default;

bool NativeSteamClient::begin_start() {
    stop();
    if (!impl) return false;
    impl->error = "native retail Steam runtime is not available on this platform build";
    impl->identity.reset();
    impl->state = NativeSteamClientState::unavailable;
    return false;
}

bool NativeSteamClient::start() {
    return begin_start();
}

NativeSteamClientState NativeSteamClient::poll() {
    return state();
}

void NativeSteamClient::stop() {
    if (!impl) return;
    // The error text and the join requests stay, so last_error() still answers after a stop.
    impl->identity.reset();
    impl->state = NativeSteamClientState::unavailable;
}

NativeSteamClientState NativeSteamClient::state() const {
    return impl ? impl->state : NativeSteamClientState::unavailable;
}

std::string_view NativeSteamClient::last_error() const {
    // The view points into impl->error, so the next begin_start or the client's end makes it
    // stale.
    return impl ? std::string_view(impl->error) : std::string_view();
}

std::vector<SteamJoinRequest> NativeSteamClient::take_join_events() {
    if (!impl) return {};
    return std::exchange(impl->join_requests, {});
}

}  // namespace quarrion::platform
