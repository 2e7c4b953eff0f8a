// The recording backend: keeps no GPU state and draws nothing. The device
// front-end keeps the last frame it was handed for tests to read.
#include "render/gpu/device_backend.h"

namespace quarrion::gpu {
namespace {

// Holds no members, so its calls need no order and may be repeated; the create calls accept
// whatever they are given and report success.
class NoopBackend final : public DeviceBackend {
public:
    bool init(const InitConfig&, Caps& caps, std::string&) override {
        // The other fields of caps stay as the caller passed them.
        caps.backend = BackendType::noop;
        return true;
    }
    void shutdown() override {}
    void reset(std::uint32_t, std::uint32_t, std::uint32_t) override {}
    bool create_shader(std::uint16_t, ShaderStage, std::span<const std::uint8_t>, std::string_view,
                       std::string&) override {
        return true;
    }
    void destroy_shader(std::uint16_t) override {}
    // The list of uniform names is left as it came, so a program made here adds no names to it.
    bool create_program(std::uint16_t, std::uint16_t, std::uint16_t, std::vector<std::string>&,
                        std::string&) override {
        return true;
    }
    void destroy_program(std::uint16_t) override {}
    bool create_vertex_buffer(std::uint16_t, std::span<const std::uint8_t>) override {
        return true;
    }
    void destroy_vertex_buffer(std::uint16_t) override {}
    bool create_index_buffer(std::uint16_t, std::span<const std::uint8_t>) override { return true; }
    void destroy_index_buffer(std::uint16_t) override {}
    bool create_texture(std::uint16_t, const TextureInfo&, std::span<const std::uint8_t>) override {
        return true;
    }
    bool update_texture(std::uint16_t, const TextureInfo&, std::uint8_t, std::uint16_t,
                        std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                        std::span<const std::uint8_t>, std::uint32_t) override {
        return true;
    }
    void destroy_texture(std::uint16_t) override {}
    bool create_frame_buffer(std::uint16_t, std::span<const TextureHandle>, std::string&) override {
        return true;
    }
    void destroy_frame_buffer(std::uint16_t) override {}
    RenderReport render(const Frame& frame, const FrameFacts&) override {
        // The count is the number of recorded draws, since no merging takes place here: five
        // records report five, even when another backend would join them into one call.
        return {false, static_cast<std::uint32_t>(frame.draws.size()), false};
    }
    // render reads no pixels back, so a screenshot request in a frame has no effect here.
    bool can_capture() const override { return false; }
};

}  // namespace

// The caller owns the backend and can use it without a window or a graphics context.
std::unique_ptr<DeviceBackend> make_noop_backend() {
    return std::make_unique<NoopBackend>();
}

}  // namespace quarrion::gpu
