#pragma once
// The window settings of pixel tests, demos and benchmarks that draw through
// the OpenGL backend.
#include <cstdint>
#include <string>

#include "platform/sdl_window_module.h"

namespace quarrion::testing {

inline platform::SdlWindowConfig opengl_window_config(std::string title, std::uint32_t width,
                                                      std::uint32_t height) {
    platform::SdlWindowConfig config;
    config.title = std::move(title);
    config.width = width;
    config.height = height;
    config.minimum_width = 1;
    config.minimum_height = 1;
    config.max_events_per_tick = 64;
    config.opengl = true;
    return config;
}

}  // namespace quarrion::testing
