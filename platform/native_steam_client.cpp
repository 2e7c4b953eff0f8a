/*
 * Refuses every Steam start: begin_start stores a fixed reason and returns false, and last_error
 * keeps returning that text because stop changes nothing.
 */
#include "platform/native_steam_client.h"

#include <utility>

namespace quarrion::platform {

NativeSteamConfig default_native_steam_config(const std::filesystem::path& executable_dir) {
    return {executable_dir};
}

NativeSteamClient::NativeSteamClient(NativeSteamConfig config) : config(std::move(config)) {}

bool NativeSteamClient::begin_start() {
    error = "Steam client is unavailable: this build has no Steam library";
    return false;
}

}  // namespace quarrion::platform
