/*
 * A minimal module whose ticks only bump a counter; start resets it, while stop leaves the count
 * readable.
 */
#include "core/headless_module.h"

namespace quarrion::headless {

std::string_view HeadlessModule::name() const {
    return "headless";
}

bool HeadlessModule::start() {
    observed = 0;
    running = true;
    return true;
}

std::int32_t HeadlessModule::tick(const core::TickContext&) {
    ++observed;
    return 0;
}

void HeadlessModule::stop() {
    running = false;
}

}  // namespace quarrion::headless
