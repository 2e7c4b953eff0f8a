#pragma once
// The frame a frontend drawing into a real window presents now, read back
// from the window: drawn twice, the capture asked for between the two.
#include <cstdint>
#include <optional>

#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend::shell_fixture {

// Nothing when a frame fails to draw or the capture is refused; the
// frontend's and the renderer's last errors say why.
inline std::optional<render::BackbufferCapture> presented_frame(NativeFrontendModule::Impl& impl,
                                                                std::uint64_t tick) {
    impl.tick_record = {tick, false, {}, 16'666'667};
    if (!impl.render_frame() || !impl.ui_renderer.request_backbuffer_capture()) return std::nullopt;
    impl.tick_record = {tick + 1, false, {}, 16'666'667};
    if (!impl.render_frame()) return std::nullopt;
    return impl.ui_renderer.take_backbuffer_capture();
}

}  // namespace quarrion::frontend::shell_fixture
