#include "frontend/shell/native_frontend_config.h"

#ifndef QUARRION_WEB_ORIGIN
#error "QUARRION_WEB_ORIGIN must be set by the build"
#endif

namespace quarrion::frontend {

std::string web_page_address(std::string_view path) {
    std::string address = QUARRION_WEB_ORIGIN;
    address += path;
    return address;
}

}  // namespace quarrion::frontend
