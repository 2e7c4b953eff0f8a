/*
 * Builds the addresses of the web pages and the score service, and the paths that start at the
 * program folder. The web origin is fixed by the build, while the score service's may be replaced
 * from the environment. Score addresses go through score_service_origin, so the same check applies
 * to each of them.
 */
#include "frontend/shell/native_frontend_config.h"

#include "core/diagnostic.h"
#include "core/environment_lock.h"
#include "network/online/https_request.h"

#ifndef QUARRION_WEB_ORIGIN
#error "QUARRION_WEB_ORIGIN must be set by the build"
#endif
#ifndef QUARRION_SCORE_SERVICE_ORIGIN
#error "QUARRION_SCORE_SERVICE_ORIGIN must be set by the build"
#endif

namespace quarrion::frontend {

// The path is appended as it is and must bring its own leading slash, as "/account" does.
std::string web_page_address(std::string_view path) {
    std::string address = QUARRION_WEB_ORIGIN;
    address += path;
    return address;
}

std::string score_service_origin() {
    if (std::optional<std::string> chosen =
            core::environment_value("QUARRION_SCORE_SERVICE_ORIGIN");
        chosen && !chosen->empty()) {
        // An override that fails this test is reported and the built-in origin is used instead.
        if (network::https_or_loopback_address(*chosen)) {
            // Trailing slashes go, so "host//" and "/scores" join as "host/scores".
            while (chosen->ends_with('/'))
                chosen->pop_back();
            return std::move(*chosen);
        }
        core::diagnostic("config",
                         "ignored QUARRION_SCORE_SERVICE_ORIGIN: the score service must use "
                         "HTTPS or loopback HTTP");
    }
    return QUARRION_SCORE_SERVICE_ORIGIN;
}

std::string score_service_address(std::string_view path) {
    std::string address = score_service_origin();
    address += path;
    return address;
}

// An unset variable and an empty one both give an empty string.
std::string service_ca_file() {
    std::optional<std::string> chosen = core::environment_value("QUARRION_CA_FILE");
    return chosen ? std::move(*chosen) : std::string();
}

std::filesystem::path resolved_training_map(const NativeFrontendConfig& config) {
    if (config.training_map.is_absolute()) return config.training_map;
    // A relative path starts at the program's folder, not at the current directory.
    return config.executable_dir / config.training_map;
}

// Fields not set here keep their defaults, and no path is checked for existence.
NativeFrontendConfig program_folder_config(const std::filesystem::path& folder,
                                           const std::filesystem::path& shader_root) {
    NativeFrontendConfig config;
    config.executable_dir = folder;
    config.retail_asset_root = folder / "assets" / "original";
    config.client_asset_root = folder / "assets" / "client";
    config.shader_root = shader_root;
    config.settings_file = folder / "settings.toml";
    config.localization_dir = folder / "localization";
    config.ui_layout_file = folder / "ui-layout.json";
    return config;
}

}  // namespace quarrion::frontend
