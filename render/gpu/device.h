#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "render/gpu/gpu_limits.h"
#include "render/gpu/gpu_types.h"

namespace quarrion::gpu {

struct InitConfig {
    BackendType backend = BackendType::automatic;
    // The window module's opaque window object; the OpenGL backend makes its
    // context from it. Unused by the noop backend.
    void* platform_window = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t reset_flags = reset::none;
    bool debug = false;
    DeviceCallback* callback = nullptr;  // not owned; may be null
    Caps noop_caps{};  // what the noop backend reports (tests pick other conventions)
    // OpenGL: draw every frame into the off-screen target and copy it to the
    // window even without multisampling (the backbuffer is otherwise drawn
    // into directly when it can hold the frame). Tests compare both paths.
    bool always_offscreen = false;
    // OpenGL: consecutive draws that differ only in their transient vertices
    // and indices go out as one drawing call. Tests compare both ways.
    bool merge_draws = true;
    // Noop: keep a copy of every static vertex and index buffer's bytes for
    // recorded_vertex_buffer() and recorded_index_buffer(). A real GPU holds
    // them in the driver; runs that only measure switch the copy off.
    bool keep_buffer_bytes = true;
};

// What the device did with its frames, for benchmarks and tests.
struct FrameStats {
    std::uint64_t frames = 0;  // frame() calls since init
    // Frames the backend kept on screen unchanged instead of drawing them
    // again: the frame equalled the one before, resource for resource.
    std::uint64_t reused = 0;
    std::uint32_t last_draws = 0;            // draws submitted in the last frame
    std::uint32_t last_draw_calls = 0;       // drawing calls the backend made for them
    std::uint32_t last_transient_bytes = 0;  // vertex and index bytes the last frame used
    bool last_offscreen = false;             // the last drawn frame went through the target
};

struct Rect16 {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    friend bool operator==(const Rect16&, const Rect16&) = default;
};

// Settings of one view; they persist across frames until changed.
struct ViewSettings {
    std::string name;
    Rect16 rect;
    Rect16 scissor;  // zero size: none
    std::uint16_t clear_flags = clear::none;
    std::uint32_t clear_rgba = 0x000000ff;
    float clear_depth = 1.0F;
    std::uint8_t clear_stencil = 0;
    ViewMode mode = ViewMode::normal;
    std::array<float, 16> view{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 16> proj{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    FrameBufferHandle frame_buffer;
    friend bool operator==(const ViewSettings&, const ViewSettings&) = default;
};

struct TextureBinding {
    UniformHandle sampler;
    std::uint16_t program_slot = 0xFFFF;  // the sampler's place in the program's list
    TextureHandle texture;
    std::uint32_t flags = sampler::use_texture_flags;
    friend bool operator==(const TextureBinding&, const TextureBinding&) = default;
};

struct VertexStream {
    bool present = false;
    bool transient = false;
    VertexBufferHandle handle;  // static buffers
    std::uint32_t offset = 0;   // transient: bytes into the frame's vertex storage
    std::uint32_t start_vertex = 0;
    std::uint32_t num_vertices = 0;
    VertexLayout layout;
    friend bool operator==(const VertexStream&, const VertexStream&) = default;
};

struct IndexStream {
    bool present = false;
    bool transient = false;
    bool index32 = false;
    IndexBufferHandle handle;
    std::uint32_t offset = 0;  // transient: bytes into the frame's index storage
    std::uint32_t first = 0;
    std::uint32_t num = 0;
    friend bool operator==(const IndexStream&, const IndexStream&) = default;
};

struct InstanceStream {
    bool present = false;
    std::uint32_t offset = 0;  // bytes into the frame's vertex storage
    std::uint32_t num = 0;
    std::uint16_t stride = 0;
    friend bool operator==(const InstanceStream&, const InstanceStream&) = default;
};

// One uniform value captured at submit.
struct UniformSnapshot {
    UniformHandle handle;
    std::uint16_t program_slot = 0xFFFF;  // the uniform's place in the program's list
    std::uint32_t offset = 0;             // floats into Frame::uniform_floats
    std::uint16_t floats = 0;
    friend bool operator==(const UniformSnapshot&, const UniformSnapshot&) = default;
};

// One submitted draw as the device holds it until frame().
struct DrawRecord {
    ViewId view = 0;
    std::uint32_t submit_order = 0;  // position among the frame's submits
    ProgramHandle program;
    std::uint64_t state = state::default_state;
    std::uint32_t blend_factor_rgba = 0;
    std::uint32_t depth = 0;
    bool has_scissor = false;
    Rect16 scissor;
    std::array<float, 16> transform{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    VertexStream vertices;
    IndexStream indices;
    InstanceStream instances;
    std::array<TextureBinding, gpu_limits::max_texture_stages> textures{};
    std::uint32_t uniform_begin = 0;  // into Frame::uniforms
    std::uint32_t uniform_count = 0;
    bool opaque_fragments = false;  // see Device::set_opaque_fragments
    friend bool operator==(const DrawRecord&, const DrawRecord&) = default;
};

// Everything one frame() hands to the backend. The noop backend keeps the
// last one so tests can read what a renderer asked for.
struct Frame {
    std::uint32_t number = 0;
    std::array<ViewSettings, gpu_limits::max_views> views{};
    std::array<bool, gpu_limits::max_views> touched{};
    std::vector<DrawRecord> draws;  // in processing order: by view id, then by view mode
    std::vector<std::uint8_t> transient_vertices;  // storage; only the used bytes matter
    std::vector<std::uint8_t> transient_indices;
    std::uint32_t transient_vertices_used = 0;
    std::uint32_t transient_indices_used = 0;
    std::vector<UniformSnapshot> uniforms;
    std::vector<float> uniform_floats;
    bool screenshot_requested = false;
    std::string screenshot_path;

    // The value a draw saw for a uniform, or an empty span.
    std::span<const float> uniform_value(const DrawRecord& draw, UniformHandle handle) const;
    std::span<const std::uint8_t> vertex_bytes(const DrawRecord& draw) const;
    std::span<const std::uint8_t> index_bytes(const DrawRecord& draw) const;
};

struct ResourceCounts {
    std::uint32_t shaders = 0;
    std::uint32_t programs = 0;
    std::uint32_t vertex_buffers = 0;
    std::uint32_t index_buffers = 0;
    std::uint32_t textures = 0;
    std::uint32_t frame_buffers = 0;
    std::uint32_t uniforms = 0;
};

// The main memory the device holds, in bytes (allocated capacity).
struct DeviceMemory {
    std::uint64_t recorded_vertex_bytes = 0;  // Noop keeping bytes: the static vertex buffers'
    std::uint64_t recorded_index_bytes = 0;   // Noop keeping bytes: the static index buffers'
    std::uint64_t frame_bytes = 0;    // frames being built, recorded and compared, with scratch
    std::uint64_t staging_bytes = 0;  // the fill list of buffers written in place
};

struct TextureInfo {
    TextureFormat format = TextureFormat::rgba8;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t depth = 1;  // above 1 for 3D textures
    bool mips = false;
    std::uint64_t flags = 0;
};

// Writes the bytes of a buffer being created into the memory it is given;
// false abandons the buffer.
using BufferFill = std::function<bool(std::span<std::uint8_t>)>;

// The graphics device: one per process, owned by the UI renderer and used by
// the world renderer between its frame brackets. Every member belongs to the
// thread that called init(); frame() renders and presents on that thread
// (there is no separate render thread). Creation takes effect at once;
// destruction is deferred to the end of the next frame() so that draws already
// submitted still see their resources. Creation failures give invalid handles
// with the reason in last_error().
class Device {
public:
    Device();
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    bool init(const InitConfig& config);
    void shutdown();
    bool is_initialized() const;
    std::string_view last_error() const;
    const Caps& caps() const;
    BackendType backend() const;
    void reset(std::uint32_t width, std::uint32_t height, std::uint32_t flags);
    std::uint32_t reset_flags() const;
    void set_debug(std::uint32_t flags);
    std::uint32_t frame();
    // On (the default), a frame equal to the one before it is not drawn
    // again: the picture already shown stays. Benchmarks switch it off to
    // time the drawing itself.
    void set_frame_reuse(bool enabled);
    const FrameStats& frame_stats() const;
    ResourceCounts resource_counts() const;
    DeviceMemory memory() const;
    // Noop backend: the last frame handed over, else null.
    const Frame* last_recorded_frame() const;
    // Noop backend keeping buffer bytes: the bytes a static vertex or index
    // buffer was made from, else empty.
    std::span<const std::uint8_t> recorded_vertex_buffer(VertexBufferHandle handle) const;
    std::span<const std::uint8_t> recorded_index_buffer(IndexBufferHandle handle) const;

    // Shaders are GLSL 330 source text; name appears in compile errors.
    ShaderHandle create_shader(ShaderStage stage, std::span<const std::uint8_t> source,
                               std::string_view name);
    void destroy(ShaderHandle handle);
    ProgramHandle create_program(ShaderHandle vertex, ShaderHandle fragment, bool destroy_shaders);
    void destroy(ProgramHandle handle);

    VertexBufferHandle create_vertex_buffer(std::span<const std::uint8_t> data,
                                            const VertexLayout& layout);
    void destroy(VertexBufferHandle handle);
    IndexBufferHandle create_index_buffer(std::span<const std::uint8_t> data,
                                          std::uint16_t flags = buffer::none);
    void destroy(IndexBufferHandle handle);
    // The same buffers of `size` bytes, which `fill` writes: a caller that
    // converts its data writes it straight into the device's bytes instead of
    // a list of its own that the device copies. A fill that returns false
    // abandons the buffer: the handle is invalid and last_error() unchanged.
    VertexBufferHandle create_vertex_buffer(std::uint32_t size, const VertexLayout& layout,
                                            const BufferFill& fill);
    IndexBufferHandle create_index_buffer(std::uint32_t size, const BufferFill& fill,
                                          std::uint16_t flags = buffer::none);

    std::uint32_t transient_vertex_available(std::uint32_t num, const VertexLayout& layout) const;
    std::uint32_t transient_index_available(std::uint32_t num, bool index32 = false) const;
    std::uint32_t instance_data_available(std::uint32_t num, std::uint16_t stride) const;
    bool alloc_transient_vertex_buffer(TransientVertexBuffer* out, std::uint32_t num,
                                       const VertexLayout& layout);
    bool alloc_transient_index_buffer(TransientIndexBuffer* out, std::uint32_t num,
                                      bool index32 = false);
    bool alloc_transient_buffers(TransientVertexBuffer* vertices, const VertexLayout& layout,
                                 std::uint32_t num_vertices, TransientIndexBuffer* indices,
                                 std::uint32_t num_indices, bool index32 = false);
    bool alloc_instance_data_buffer(InstanceDataBuffer* out, std::uint32_t num,
                                    std::uint16_t stride);

    bool is_texture_valid(std::uint16_t depth, bool cube_map, std::uint16_t layers,
                          TextureFormat format, std::uint64_t flags) const;
    // data may be empty (no initial contents) or hold exactly the top level
    // (plus further levels when mips is set).
    TextureHandle create_texture_2d(std::uint16_t width, std::uint16_t height, bool mips,
                                    std::uint16_t layers, TextureFormat format, std::uint64_t flags,
                                    std::span<const std::uint8_t> data = {});
    TextureHandle create_texture_3d(std::uint16_t width, std::uint16_t height, std::uint16_t depth,
                                    bool mips, TextureFormat format, std::uint64_t flags,
                                    std::span<const std::uint8_t> data = {});
    // pitch 0: rows are tightly packed.
    bool update_texture_2d(TextureHandle handle, std::uint16_t layer, std::uint8_t mip,
                           std::uint16_t x, std::uint16_t y, std::uint16_t width,
                           std::uint16_t height, std::span<const std::uint8_t> data,
                           std::uint16_t pitch = 0);
    bool update_texture_3d(TextureHandle handle, std::uint8_t mip, std::uint16_t x, std::uint16_t y,
                           std::uint16_t z, std::uint16_t width, std::uint16_t height,
                           std::uint16_t depth, std::span<const std::uint8_t> data);
    const TextureInfo* texture_info(TextureHandle handle) const;
    void destroy(TextureHandle handle);

    FrameBufferHandle create_frame_buffer(std::span<const TextureHandle> attachments,
                                          bool destroy_textures);
    void destroy(FrameBufferHandle handle);

    // The same name returns the same handle (counted); the predefined names
    // u_model, u_view, u_proj, u_viewProj, u_modelView, u_modelViewProj and
    // u_viewRect are filled by the device for each draw.
    UniformHandle create_uniform(std::string_view name, UniformType type, std::uint16_t num = 1);
    void destroy(UniformHandle handle);
    void set_uniform(UniformHandle handle, const void* value, std::uint16_t num = 1);

    void set_view_name(ViewId view, std::string_view name);
    void set_view_rect(ViewId view, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                       std::uint16_t height);
    void set_view_clear(ViewId view, std::uint16_t flags, std::uint32_t rgba = 0x000000ff,
                        float depth = 1.0F, std::uint8_t stencil = 0);
    void set_view_mode(ViewId view, ViewMode mode);
    // Null pointers leave the identity.
    void set_view_transform(ViewId view, const float* view_matrix, const float* projection);
    void set_view_frame_buffer(ViewId view, FrameBufferHandle handle);
    const ViewSettings& view_settings(ViewId view) const;
    void touch(ViewId view);

    void set_state(std::uint64_t state, std::uint32_t blend_factor_rgba = 0);
    // Promises that every fragment of the next draw has an alpha of exactly
    // 1, so a straight-alpha blend (source alpha, inverse source alpha) gives
    // the fragment itself and the backend may draw without blending. Cleared
    // with the state.
    void set_opaque_fragments();
    void set_transform(const float* matrix);
    void set_scissor(std::uint16_t x, std::uint16_t y, std::uint16_t width, std::uint16_t height);
    void set_vertex_buffer(std::uint8_t stream, VertexBufferHandle handle,
                           std::uint32_t start_vertex = 0, std::uint32_t num = UINT32_MAX);
    void set_vertex_buffer(std::uint8_t stream, const TransientVertexBuffer* buffer,
                           std::uint32_t start_vertex = 0, std::uint32_t num = UINT32_MAX);
    void set_index_buffer(IndexBufferHandle handle, std::uint32_t first = 0,
                          std::uint32_t num = UINT32_MAX);
    void set_index_buffer(const TransientIndexBuffer* buffer, std::uint32_t first = 0,
                          std::uint32_t num = UINT32_MAX);
    void set_instance_data_buffer(const InstanceDataBuffer* buffer, std::uint32_t start = 0,
                                  std::uint32_t num = UINT32_MAX);
    void set_texture(std::uint8_t stage, UniformHandle sampler, TextureHandle texture,
                     std::uint32_t flags = sampler::use_texture_flags);
    void submit(ViewId view, ProgramHandle program, std::uint32_t depth = 0,
                std::uint8_t discard_flags = discard::all);
    void discard(std::uint8_t discard_flags = discard::all);

    // Captures the presented backbuffer at the next frame() and hands it to
    // the callback; the noop backend delivers nothing. Returns false when the
    // backend cannot capture.
    bool request_screen_shot(FrameBufferHandle handle, std::string_view file_path);

    struct Impl;

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::gpu
