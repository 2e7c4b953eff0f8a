#pragma once
// The frame a frontend drawing into a real window presents now, read back
// from the window: two ticks of the frontend, the capture asked for between
// the two.
#include <cstdint>
#include <optional>

#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"

namespace quarrion::frontend::shell_fixture {

// `tick` runs one presenting tick of the frontend that draws with
// `renderer`, false when it fails. Nothing when a tick fails or the capture
// is refused; the frontend's and the renderer's last errors say why.
template <class Tick>
std::optional<render::BackbufferCapture> presented_frame(render::UiRenderer& renderer,
                                                         Tick&& tick) {
    if (!tick() || !renderer.request_backbuffer_capture() || !tick()) return std::nullopt;
    return renderer.take_backbuffer_capture();
}

// The same for the frontend behind `impl`, its ticks numbered from `tick`.
inline std::optional<render::BackbufferCapture> presented_frame(NativeFrontendModule::Impl& impl,
                                                                std::uint64_t tick) {
    return presented_frame(impl.ui_renderer,
                           [&] { return impl.tick(presenting_tick(tick++)) == 0; });
}

}  // namespace quarrion::frontend::shell_fixture
