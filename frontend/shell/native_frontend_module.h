#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "core/runtime_module.h"
#include "frontend/shell/native_frontend_config.h"

namespace quarrion::platform {
class WindowPort;
}

namespace quarrion::frontend {

enum class MainMenuAction : std::uint8_t;

// The graphical frontend. Borrows the window for its whole life (the
// application owns both, and stops the frontend first); every operation runs
// on the thread of the application loop. Construction opens nothing and never
// throws: a refused service setting is reported in the status line.
class NativeFrontendModule final : public core::RuntimeModule {
public:
    NativeFrontendModule(platform::WindowPort& window, NativeFrontendConfig config);
    ~NativeFrontendModule() override;
    NativeFrontendModule(const NativeFrontendModule&) = delete;
    NativeFrontendModule& operator=(const NativeFrontendModule&) = delete;

    std::string_view name() const override;
    bool start() override;
    std::int32_t tick(const core::TickContext& context) override;
    void stop() override;
    std::int64_t intermediate_frame_period() const override;
    std::int32_t present_intermediate(double factor) override;
    void idle(std::chrono::steady_clock::time_point deadline) override;

    bool is_started() const;
    // Empty when nothing failed; valid while the module lives.
    std::string_view last_error() const;
    std::optional<MainMenuAction> last_action() const;

    const NativeFrontendConfig& config() const;

    struct Impl;
    // What the frontend holds (its navigation, status line and rooms among
    // it), for its tests and tools to read; they cannot change it.
    const Impl& state() const { return *impl; }
    // The same to change, for the tests and tools that still place screens
    // and state themselves rather than reach them as a player does.
    Impl& implementation() { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::frontend
