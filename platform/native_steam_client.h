#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace quarrion::platform {

struct NativeSteamConfig {
    std::filesystem::path executable_dir;
};

NativeSteamConfig default_native_steam_config(const std::filesystem::path& executable_dir);

// The Steam client binding. This build carries no Steam library, so the
// client reports itself unavailable and every start is refused.
class NativeSteamClient {
public:
    explicit NativeSteamClient(NativeSteamConfig config);

    bool begin_start();
    void stop() {}
    std::string_view last_error() const { return error; }

private:
    NativeSteamConfig config;
    std::string error;
};

}  // namespace quarrion::platform
