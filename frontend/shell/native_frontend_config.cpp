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

}  // namespace quarrion::frontend
