#include "frontend/shell/native_frontend_config.h"

#ifndef QUARRION_WEB_ORIGIN
#error "QUARRION_WEB_ORIGIN must be set by the build"
#endif
#ifndef QUARRION_SCORE_SERVICE_ORIGIN
#error "QUARRION_SCORE_SERVICE_ORIGIN must be set by the build"
#endif

namespace quarrion::frontend {

std::string web_page_address(std::string_view path) {
    std::string address = QUARRION_WEB_ORIGIN;
    address += path;
    return address;
}

std::string score_service_address(std::string_view path) {
    std::string address = QUARRION_SCORE_SERVICE_ORIGIN;
    address += path;
    return address;
}

std::filesystem::path resolved_training_map(const NativeFrontendConfig& config) {
    if (config.training_map.is_absolute()) return config.training_map;
    return config.executable_dir / config.training_map;
}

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
