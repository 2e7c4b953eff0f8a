#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "render/ui_types.h"

namespace quarrion::world {
struct ChunkMesh;
}
namespace quarrion::gpu {
class Device;
}

namespace quarrion::render {

struct UiDesignExtent {
    std::int32_t width = 800;
    std::int32_t height = 600;
};

struct UiRendererConfig {
    void* native_display = nullptr;
    void* native_window = nullptr;  // required
    void* native_context = nullptr;
    void* back_buffer = nullptr;
    void* back_buffer_depth_stencil = nullptr;
    std::uint8_t window_handle_type = 0;  // 0 default, 1 Wayland
    UiExtent drawable_extent{};
    UiDesignExtent design_extent{};
    std::filesystem::path asset_root;
    std::filesystem::path shader_root;
    GraphicsBackend backend = GraphicsBackend::automatic;
    std::uint32_t clear_rgba = 0x000000ff;  // red in the top byte
    bool vsync = true;
    std::uint8_t multisample_samples = 0;
    TextureQualityTier texture_quality = TextureQualityTier::medium;
    bool debug = false;
    // The window module's own window object, from which the OpenGL backend
    // makes its context (platform::NativeWindowHandle::platform_window).
    void* platform_window = nullptr;
    // Record every call instead of drawing: tests and headless runs.
    bool record_only = false;
    // Recording: keep each static buffer's bytes for inspection (tests).
    bool keep_buffer_bytes = true;
};

// The only owner of the graphics device. Bound to the thread that called
// initialize(): every member but take_backbuffer_capture() and the accessors
// refuses other threads. The world renderer draws through device() between
// begin_frame() and end_frame(); it is initialised after this renderer and
// shut down before it.
class UiRenderer {
public:
    UiRenderer();
    ~UiRenderer();
    UiRenderer(const UiRenderer&) = delete;
    UiRenderer& operator=(const UiRenderer&) = delete;

    bool initialize(const UiRendererConfig& config);
    void shutdown();
    bool is_initialized() const;
    std::string_view last_error() const;
    GraphicsBackend active_backend() const;

    bool begin_frame();
    bool end_frame();
    bool resize(UiExtent extent);
    bool set_presentation_options(bool vsync, std::uint8_t multisample_samples);
    bool multisample_restart_pending() const;
    std::uint8_t active_multisample_samples() const;
    std::size_t last_frame_dropped_draws() const;

    std::optional<UiTextureInfo> load_texture(const std::filesystem::path& path,
                                              TextureFilter filter);
    std::optional<UiTextureInfo> create_texture_rgba8(std::span<const std::uint8_t> pixels,
                                                      UiExtent extent, TextureFilter filter);
    bool update_texture_rgba8(UiTexture texture, std::span<const std::uint8_t> pixels);
    bool release_texture(UiTexture texture);

    bool draw(const UiSprite& sprite);
    bool draw(const UiThreeSlice& slice);
    bool draw(const UiGeometry& geometry);
    bool draw(const ViewModelSprite& sprite);

    std::optional<UiTextureInfo> set_model_preview(const world::ChunkMesh& mesh);
    void render_model_preview(float yaw, float pitch, float zoom);
    bool request_backbuffer_capture();
    std::optional<BackbufferCapture> take_backbuffer_capture();  // any thread

    // The device, for the world renderer and tests; null when not initialised.
    gpu::Device* device();
    const gpu::Device* device() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::render
