#pragma once
#include <cstdint>
#include <string_view>

#include "core/runtime_module.h"

namespace quarrion::headless {

// The only module of a headless run: it counts ticks and touches nothing
// outside the process.
class HeadlessModule final : public core::RuntimeModule {
public:
    std::string_view name() const override;
    bool start() override;
    std::int32_t tick(const core::TickContext& context) override;
    void stop() override;

    std::uint64_t ticks_observed() const { return observed; }
    bool is_running() const { return running; }

private:
    std::uint64_t observed = 0;
    bool running = false;
};

}  // namespace quarrion::headless
