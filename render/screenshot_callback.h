#pragma once
#include <cstdint>
#include <mutex>
#include <optional>

#include "render/gpu/gpu_types.h"
#include "render/ui_types.h"

namespace quarrion::render {

// Receives the device's screenshots (BGRA rows) and fatal faults. Delivery
// runs inside the device's frame(); take() may run on any thread, so the
// capture sits behind the mutex, which guards nothing else.
class ScreenshotCallback final : public gpu::DeviceCallback {
public:
    // Prints the fault and aborts the process.
    void fatal(const char* file, std::uint16_t line, std::uint32_t code,
               const char* message) override;
    // Malformed deliveries (no pixels, short data, pitch below width * 4) are
    // dropped; a capture not taken yet is replaced.
    void screen_shot(const char* file_path, std::uint32_t width, std::uint32_t height,
                     std::uint32_t pitch, const void* data, std::uint32_t size,
                     bool y_flip) override;
    std::optional<BackbufferCapture> take();

private:
    std::mutex mutex;
    std::optional<BackbufferCapture> capture;
};

}  // namespace quarrion::render
