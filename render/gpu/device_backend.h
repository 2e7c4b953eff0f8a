#pragma once
// Private to render/gpu/: what the device front-end asks of a backend. The
// front-end validates every argument and allocates the handles; a backend
// only mirrors the resources and renders the frames it is handed.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/gpu/device.h"

namespace quarrion::gpu {

// What the front-end found out about a frame before handing it over.
struct FrameFacts {
    // The main target's colour (and its depth, where a draw there uses it)
    // is cleared whole before anything is drawn into it: nothing of the
    // last frame shows through.
    bool draws_anew = false;
    // Drawn anew, with no view drawing into a frame buffer, equal to the last
    // frame handed over and no resource changed since: a backend that still
    // shows that picture may keep it instead of drawing and presenting.
    bool unchanged = false;
};

// What a backend did with one frame.
struct RenderReport {
    bool reused = false;  // the picture already shown was kept
    std::uint32_t draw_calls = 0;
    bool offscreen = false;
};

class DeviceBackend {
public:
    virtual ~DeviceBackend() = default;
    virtual bool init(const InitConfig& config, Caps& caps, std::string& error) = 0;
    virtual void shutdown() = 0;
    virtual void reset(std::uint32_t width, std::uint32_t height, std::uint32_t flags) = 0;

    virtual bool create_shader(std::uint16_t idx, ShaderStage stage,
                               std::span<const std::uint8_t> source, std::string_view name,
                               std::string& error) = 0;
    virtual void destroy_shader(std::uint16_t idx) = 0;
    // uniform_names receives the program's own uniforms (samplers included,
    // the predefined ones excluded) in the order the slots refer to them.
    virtual bool create_program(std::uint16_t idx, std::uint16_t vertex, std::uint16_t fragment,
                                std::vector<std::string>& uniform_names, std::string& error) = 0;
    virtual void destroy_program(std::uint16_t idx) = 0;

    virtual bool create_vertex_buffer(std::uint16_t idx, std::span<const std::uint8_t> data) = 0;
    virtual void destroy_vertex_buffer(std::uint16_t idx) = 0;
    virtual bool create_index_buffer(std::uint16_t idx, std::span<const std::uint8_t> data) = 0;
    virtual void destroy_index_buffer(std::uint16_t idx) = 0;

    virtual bool create_texture(std::uint16_t idx, const TextureInfo& info,
                                std::span<const std::uint8_t> data) = 0;
    virtual bool update_texture(std::uint16_t idx, const TextureInfo& info, std::uint8_t mip,
                                std::uint16_t x, std::uint16_t y, std::uint16_t z,
                                std::uint16_t width, std::uint16_t height, std::uint16_t depth,
                                std::span<const std::uint8_t> data, std::uint32_t pitch) = 0;
    virtual void destroy_texture(std::uint16_t idx) = 0;

    virtual bool create_frame_buffer(std::uint16_t idx, std::span<const TextureHandle> textures,
                                     std::string& error) = 0;
    virtual void destroy_frame_buffer(std::uint16_t idx) = 0;

    // Renders the frame's views in id order, presents it and, when asked,
    // reads the backbuffer back for the callback.
    virtual RenderReport render(const Frame& frame, const FrameFacts& facts) = 0;
    virtual bool can_capture() const = 0;
};

std::unique_ptr<DeviceBackend> make_noop_backend();
std::unique_ptr<DeviceBackend> make_opengl_backend();

}  // namespace quarrion::gpu
