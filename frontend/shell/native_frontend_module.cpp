#include "frontend/shell/native_frontend_module.h"

#include <string>
#include <utility>

#include "platform/window_port.h"

namespace quarrion::frontend {

struct NativeFrontendModule::Impl {
    platform::WindowPort& window;
    NativeFrontendConfig config;
    std::string error;

    Impl(platform::WindowPort& w, NativeFrontendConfig c) : window(w), config(std::move(c)) {}
};

NativeFrontendModule::NativeFrontendModule(platform::WindowPort& window,
                                           NativeFrontendConfig config)
    : impl(std::make_unique<Impl>(window, std::move(config))) {}

NativeFrontendModule::~NativeFrontendModule() = default;

std::string_view NativeFrontendModule::name() const {
    return "native-frontend";
}

bool NativeFrontendModule::start() {
    impl->error.clear();
    return true;
}

std::int32_t NativeFrontendModule::tick(const core::TickContext&) {
    // The window ticked first in this tick, so these are this tick's events.
    for (const platform::WindowEvent& event : impl->window.events())
        if (event.type == platform::WindowEventType::close_requested) return 1;
    return 0;
}

void NativeFrontendModule::stop() {}

std::int64_t NativeFrontendModule::intermediate_frame_period() const {
    return 0;
}

std::int32_t NativeFrontendModule::present_intermediate(double) {
    return 0;
}

void NativeFrontendModule::idle(std::chrono::steady_clock::time_point) {}

std::string_view NativeFrontendModule::last_error() const {
    return impl->error;
}

const NativeFrontendConfig& NativeFrontendModule::config() const {
    return impl->config;
}

}  // namespace quarrion::frontend
