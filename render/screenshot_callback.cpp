/*
 * Ends the process on a device fault, and turns delivered screenshots into tightly packed RGBA.
 * screen_shot stores the newest picture and take hands it over once, with the mutex between them.
 */
#include "render/screenshot_callback.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "core/diagnostic.h"
#include "render/ui_renderer_messages.h"

namespace quarrion::render {

void ScreenshotCallback::fatal(const char* file, std::uint16_t line, std::uint32_t code,
                               const char* message) {
    char text[1024];
    const int written = std::snprintf(text, sizeof text, ui_renderer_messages::fatal_format.data(),
                                      code, file != nullptr ? file : "?",
                                      static_cast<unsigned>(line), message != nullptr ? message : "");
    // snprintf returns a negative count on failure, when the text cannot be used.
    if (written > 0) core::diagnostic_line(text);
    std::abort();
}

void ScreenshotCallback::screen_shot(const char*, std::uint32_t width, std::uint32_t height,
                                     std::uint32_t pitch, const void* data, std::uint32_t size,
                                     bool y_flip) {
    // The products are taken in 64 bits so that a large size cannot wrap and pass.
    if (width == 0 || height == 0 || data == nullptr ||
        std::uint64_t{size} < std::uint64_t{height} * pitch ||
        std::uint64_t{pitch} < std::uint64_t{width} * 4)
        return;
    BackbufferCapture out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t{width} * height * 4);
    const auto* source = static_cast<const std::uint8_t*>(data);
    for (std::uint32_t i = 0; i < height; ++i) {
        // A flipped picture is read from its last row: with height 3, output row 0 comes from row
        // 2.
        const std::uint32_t row = y_flip ? height - 1 - i : i;
        const std::uint8_t* in = source + std::size_t{row} * pitch;
        std::uint8_t* dst = out.rgba.data() + std::size_t{i} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            // Swaps blue and red.
            dst[x * 4 + 0] = in[x * 4 + 2];
            dst[x * 4 + 1] = in[x * 4 + 1];
            dst[x * 4 + 2] = in[x * 4 + 0];
            dst[x * 4 + 3] = 255;
        }
    }
    // Converted before the lock, so the lock only swaps buffers.
    std::lock_guard<std::mutex> lock(mutex);
    capture = std::move(out);
}

std::optional<BackbufferCapture> ScreenshotCallback::take() {
    std::lock_guard<std::mutex> lock(mutex);
    std::optional<BackbufferCapture> out = std::move(capture);
    // A moved-from optional still counts as full, so without this a second take would return an
    // emptied capture.
    capture.reset();
    return out;
}

}  // namespace quarrion::render
