/*
 * Draws sprites, three-part bars and indexed markup through a GPU device, renders a model preview
 * into a texture and fetches screenshots. Between begin_frame and end_frame, sprite and markup
 * draws are checked and put in one queue; end_frame turns the queue into transient vertices in
 * call order, submits them and closes the device's frame. Textures sit in a table of
 * reference-counted rows addressed by index and generation. They are created, updated and released
 * only while no frame is open, so queued draws keep their rows. Draw and texture calls must come
 * from the thread that ran initialize.
 */
#include "render/ui_renderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "core/asset_reads.h"
#include "core/diagnostic.h"
#include "render/decoded_ui_texture.h"
#include "render/gpu/device.h"
#include "render/gpu/image_decode.h"
#include "render/gpu/mtx.h"
#include "render/screenshot_callback.h"
#include "render/texture_quality.h"
#include "render/ui_renderer_limits.h"
#include "render/ui_renderer_messages.h"
#include "ui/design_canvas.h"
#include "world/map/voxel_types.h"

namespace quarrion::render {
namespace ui_messages = ui_renderer_messages;
namespace ui_limits = ui_renderer_limits;

namespace {

// Draw states are handed whole to set_state, by kind of primitive. Sprites and view model sprites
// have a second one, picked by their additive flag; markup has a single state.
constexpr std::uint64_t sprite_state = 0x0100000006565007;
constexpr std::uint64_t sprite_additive_state = 0x0100000002525007;
constexpr std::uint64_t markup_state = 0x0100000006262007;
constexpr std::uint64_t viewmodel_state = 0x0100000006565017;
constexpr std::uint64_t viewmodel_additive_state = 0x0100000002525017;
constexpr std::uint64_t preview_state = 0x000000400000001F;
constexpr std::uint32_t nearest_sampler = 0x54A;
constexpr std::uint32_t linear_sampler = 0xA;

std::uint32_t sampler_flags(TextureFilter filter) {
    return filter == TextureFilter::nearest ? nearest_sampler : linear_sampler;
}

// Has a single signature, so the markup draw can pass it by name to std::all_of, which the
// overloaded std::isfinite does not allow.
bool finite(float v) {
    return std::isfinite(v);
}

// Whether every pixel of RGBA8 rows is fully opaque.
bool all_opaque(std::span<const std::uint8_t> rgba) {
    // Alpha is the fourth byte of a pixel: two pixels are judged by bytes 3 and 7.
    for (std::size_t i = 3; i < rgba.size(); i += 4)
        if (rgba[i] != 0xFF) return false;
    // No pixels gives false, so blending is not skipped on the strength of nothing.
    return !rgba.empty();
}

bool finite_rect(float x, float y, float w, float h) {
    return finite(x) && finite(y) && finite(w) && finite(h);
}

// Rounds the sample count down to a mode the device has: 0 and 1 give no multisampling, 2 and 3
// give x2, and 4 or more, 8 included, give x4.
std::uint32_t reset_flags_for(bool vsync, std::uint8_t samples) {
    std::uint32_t flags = vsync ? gpu::reset::vsync : 0;
    if (samples >= 4)
        flags |= gpu::reset::msaa_x4;
    else if (samples >= 2)
        flags |= gpu::reset::msaa_x2;
    return flags;
}

// Skips 0 at the wrap: 0xFFFFFFFF is followed by 1. A row moves on each time its texture goes,
// which makes old handles stale.
std::uint32_t next_generation(std::uint32_t g) {
    return g == 0xFFFFFFFF ? 1 : g + 1;
}

// Pixel rectangle after clamping to the drawable; empty when nothing shows.
struct ClampedClip {
    float left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return left >= right || top >= bottom; }
};

// Cuts the rectangle at the drawable's edges without shifting it: x -10 with w 30 gives left 0 and
// right 20. A rectangle wholly outside ends with left at or past right, or top at or past bottom,
// which empty() reports.
ClampedClip clamp_clip(float x, float y, float w, float h, UiExtent drawable) {
    ClampedClip c;
    c.left = std::max(x, 0.0F);
    c.top = std::max(y, 0.0F);
    c.right = std::min(static_cast<float>(drawable.width), x + w);
    c.bottom = std::min(static_cast<float>(drawable.height), y + h);
    return c;
}

}  // namespace

// The renderer's whole state. Rows of table are named by index and so are not removed while the
// object lives; free_list holds the reusable ones, cache finds file textures by path and filter,
// and queue holds the open frame's checked draws.
struct UiRenderer::Impl {
    struct TextureSlot {
        gpu::TextureHandle handle;
        // Canonical path of a file texture, empty for one made from pixels. Together with filter
        // it rebuilds the cache key on release.
        std::filesystem::path source_path;
        UiExtent extent;
        TextureFilter filter = TextureFilter::linear;
        // Compared with the generation in a UiTexture. Release and shutdown clear the slot but
        // carry the next generation over.
        std::uint32_t generation = 1;
        // Starts at 1 and rises with each cache hit in load_texture; the texture is destroyed when
        // it falls to 0.
        std::uint32_t ref_count = 0;
        // Set for textures made from the caller's pixels; update_texture_rgba8 refuses rows
        // without it.
        bool runtime = false;
        bool opaque = false;  // every texel's alpha is 255
    };
    using CacheKey = std::pair<std::filesystem::path, TextureFilter>;
    using QueueEntry = std::variant<UiSprite, UiGeometry>;

    UiRendererConfig config;
    // A side of 0 means minimized: reset_device then does nothing and begin_frame refuses.
    UiExtent drawable;
    UiDesignExtent design;
    std::filesystem::path asset_root;
    std::filesystem::path shader_root;
    gpu::VertexLayout layout;
    gpu::UniformHandle s_tex_color;
    gpu::ProgramHandle program;
    std::vector<TextureSlot> table;
    std::vector<std::uint32_t> free_list;
    std::map<CacheKey, std::uint32_t> cache;
    std::vector<QueueEntry> queue;
    // The preview's target, depth and mesh buffers are owned here directly, while its colour and
    // white textures are rows in table and are destroyed with them.
    gpu::FrameBufferHandle preview_frame_buffer;
    gpu::TextureHandle preview_depth;
    gpu::VertexBufferHandle preview_vertices;
    gpu::IndexBufferHandle preview_indices;
    std::optional<UiTextureInfo> preview_texture;
    std::optional<UiTextureInfo> preview_white;
    std::optional<std::thread::id> owner;
    std::string error;
    // The count last asked for, against the one in use below. They differ while a change waits for
    // a restart.
    std::uint8_t requested_samples = 0;
    std::uint8_t active_samples = 0;
    bool active_vsync = true;
    bool initialized = false;
    bool frame_open = false;
    // Draws skipped in the open frame because transient space ran out. end_frame copies the count
    // to dropped_last, so last_frame_dropped_draws stays steady while the next frame is being
    // built.
    std::uint64_t dropped_current = 0;
    std::uint64_t dropped_last = 0;
    bool classic_drawn = false;

    gpu::Device device;
    // The device is given a pointer to this, so it has to be shut down before the members are
    // destroyed; the renderer's destructor does that first.
    ScreenshotCallback callback;

    // False before initialize and after shutdown whatever the thread, so one test covers both
    // conditions.
    bool on_owner() const { return initialized && owner && *owner == std::this_thread::get_id(); }
    bool fail(std::string_view text) {
        error = std::string(text);
        return false;
    }
    std::nullopt_t fail_empty(std::string_view text) {
        error = std::string(text);
        return std::nullopt;
    }
    std::uint32_t texture_limit() const {
        return std::min<std::uint32_t>(device.caps().max_texture_size, ui_limits::max_texture_side);
    }
    // The row behind a handle, or null when the index is out of range, the row holds no texture or
    // its generation has moved on. Don't keep the pointer across take_row, which can grow the
    // table and move its rows.
    const TextureSlot* valid(UiTexture t) const {
        if (t.index == 0xFFFFFFFF || t.index >= table.size()) return nullptr;
        const TextureSlot& slot = table[t.index];
        if (!gpu::is_valid(slot.handle) || slot.generation != t.generation) return nullptr;
        return &slot;
    }
    // release_texture refuses these two, because the renderer keeps using them for later previews.
    bool is_preview_texture(UiTexture t) const {
        return (preview_texture && preview_texture->texture == t) ||
               (preview_white && preview_white->texture == t);
    }

    // Hands out a row with its generation already set; the caller fills in the rest. The row freed
    // last comes first, and the table grows only when none is free. Callers create the GPU texture
    // beforehand and must destroy it if this comes back empty.
    std::optional<std::uint32_t> take_row() {
        if (!free_list.empty()) {
            const std::uint32_t index = free_list.back();
            free_list.pop_back();
            return index;
        }
        if (table.size() >= ui_limits::max_texture_rows) return std::nullopt;
        table.emplace_back();
        return static_cast<std::uint32_t>(table.size() - 1);
    }

    // Where the design canvas lands in the drawable: canvas point p is at pixel p * scale +
    // offset. Worked out on each call, so there is no stored copy to refresh after a resize.
    std::optional<ui::CanvasViewport> canvas_viewport() const {
        const ui::DesignCanvas canvas(design.width, design.height, 1);
        return canvas.viewport({static_cast<std::int32_t>(drawable.width),
                                static_cast<std::int32_t>(drawable.height)});
    }

    bool create_program();
    bool configure_views();
    void shutdown_now();
    UiRect pixel_aligned(const UiSprite& sprite, const UiRect& source) const;
    bool submit_sprite(const UiSprite& sprite);
    bool submit_geometry(const UiGeometry& geometry);
    std::optional<UiTextureInfo> create_rgba8(std::span<const std::uint8_t> pixels, UiExtent extent,
                                              TextureFilter filter);
    bool release(UiTexture texture);
    // Skipped while minimized. The active options are stored all the same, so the reset made by
    // the next resize picks them up.
    void reset_device() {
        if (drawable.width != 0 && drawable.height != 0)
            device.reset(drawable.width, drawable.height,
                         reset_flags_for(active_vsync, active_samples));
    }
};

std::string_view graphics_backend_name(GraphicsBackend backend) {
    switch (backend) {
        case GraphicsBackend::automatic:
            return "Auto";
        case GraphicsBackend::direct3d11:
            return "Direct3D 11";
        case GraphicsBackend::direct3d12:
            return "Direct3D 12";
        case GraphicsBackend::vulkan:
            return "Vulkan";
        case GraphicsBackend::opengl:
            return "OpenGL";
        case GraphicsBackend::metal:
            return "Metal";
    }
    // Reached only by a value outside the enumeration. With no default above, compilers can warn
    // when a new enumerator lacks a name.
    return "Unknown";
}

std::vector<GraphicsBackend> supported_graphics_backends() {
    // The device layer has one drawing backend.
    return {GraphicsBackend::automatic, GraphicsBackend::opengl};
}

UiRenderer::UiRenderer() : impl(std::make_unique<Impl>()) {}

// Shuts down without the thread check that shutdown() makes, so destroy the renderer on its owner
// thread.
UiRenderer::~UiRenderer() {
    impl->shutdown_now();
}

bool UiRenderer::is_initialized() const {
    return impl->initialized;
}
std::string_view UiRenderer::last_error() const {
    return impl->error;
}
std::size_t UiRenderer::last_frame_dropped_draws() const {
    return static_cast<std::size_t>(impl->dropped_last);
}
// Null unless initialized, so a device that has been shut down is not handed out.
gpu::Device* UiRenderer::device() {
    return impl->initialized ? &impl->device : nullptr;
}
const gpu::Device* UiRenderer::device() const {
    return impl->initialized ? &impl->device : nullptr;
}
// The recording device reads as automatic here, the same as having no device at all.
GraphicsBackend UiRenderer::active_backend() const {
    if (!impl->initialized) return GraphicsBackend::automatic;
    return impl->device.backend() == gpu::BackendType::opengl ? GraphicsBackend::opengl
                                                              : GraphicsBackend::automatic;
}

bool UiRenderer::multisample_restart_pending() const {
    return impl->initialized && impl->requested_samples != impl->active_samples;
}

std::uint8_t UiRenderer::active_multisample_samples() const {
    return impl->initialized ? impl->active_samples : 0;
}

// Checks the configuration before it touches the device, then starts the device, copies the
// settings and builds the vertex layout, sampler uniform and program. A failure after the device
// has started goes through shutdown_now, which leaves the error text in place, so initialize can
// be tried again.
bool UiRenderer::initialize(const UiRendererConfig& config) {
    Impl& s = *impl;
    if (s.initialized) return s.fail(ui_messages::already_initialized);
    if (config.native_window == nullptr) return s.fail(ui_messages::no_native_window);
    const UiExtent d = config.drawable_extent;
    const UiDesignExtent de = config.design_extent;
    if (d.width == 0 || d.height == 0 || de.width == 0 || de.height == 0)
        return s.fail(ui_messages::zero_extent);
    if (d.width > ui_limits::max_view_side || d.height > ui_limits::max_view_side || de.width < 0 ||
        de.height < 0)
        return s.fail(ui_messages::extent_limits);
    std::error_code ec;
    // load_texture compares against this canonical form: with links and dots resolved on both
    // sides, its escape test can work on the path text alone.
    const std::filesystem::path assets = std::filesystem::weakly_canonical(config.asset_root, ec);
    if (ec || !std::filesystem::is_directory(assets, ec))
        return s.fail(ui_messages::bad_asset_root);
    const std::filesystem::path shaders = std::filesystem::weakly_canonical(config.shader_root, ec);
    if (ec || !std::filesystem::is_directory(shaders, ec))
        return s.fail(ui_messages::bad_shader_root);

    gpu::InitConfig init;
    init.platform_window = config.platform_window;
    init.width = d.width;
    init.height = d.height;
    init.reset_flags = reset_flags_for(config.vsync, config.multisample_samples);
    init.debug = config.debug;
    init.callback = &s.callback;
    init.keep_buffer_bytes = config.keep_buffer_bytes;
    // record_only wins over the requested backend. Otherwise automatic and opengl both mean
    // OpenGL, and the remaining names fail below without a call to the device.
    bool backend_available = true;
    if (config.record_only)
        init.backend = gpu::BackendType::noop;
    else if (config.backend == GraphicsBackend::automatic ||
             config.backend == GraphicsBackend::opengl)
        init.backend = gpu::BackendType::opengl;
    else
        backend_available = false;
    s.owner = std::this_thread::get_id();
    if (!backend_available || !s.device.init(init)) {
        // The sentence stays the caller's; the device's reason goes to the log.
        if (backend_available) core::diagnostic("renderer", s.device.last_error());
        s.owner.reset();
        return s.fail(ui_messages::init_failed);
    }
    s.initialized = true;
    s.config = config;
    s.active_samples = config.multisample_samples;
    s.requested_samples = config.multisample_samples;
    s.active_vsync = config.vsync;
    s.drawable = d;
    s.design = de;
    s.asset_root = assets;
    s.shader_root = shaders;

    // Has to match UiVertex byte for byte, because vertices are written through a cast: three
    // position floats, two texture coordinates and four colour bytes, 12 + 8 + 4 = 24 bytes.
    s.layout.begin()
        .add(gpu::Attrib::position, 3, gpu::AttribType::float32)
        .add(gpu::Attrib::texcoord0, 2, gpu::AttribType::float32)
        .add(gpu::Attrib::color0, 4, gpu::AttribType::uint8, true)
        .end();
    s.s_tex_color = s.device.create_uniform("s_texColor", gpu::UniformType::sampler);
    if (!gpu::is_valid(s.s_tex_color)) {
        s.error = std::string(ui_messages::sampler_failed);
        s.shutdown_now();
        return false;
    }
    if (!s.create_program()) {
        s.shutdown_now();
        return false;
    }
    s.device.set_view_name(ui_limits::clear_view, "Quarrion UI clear");
    s.device.set_view_name(ui_limits::window_layer_view, "Quarrion UI window layer");
    s.device.set_view_name(ui_limits::classic_view, "Quarrion Classic UI");
    s.device.set_view_name(ui_limits::window_overlay_view, "Quarrion UI window overlay");
    s.device.set_debug(0);
    s.error.clear();
    return true;
}

// Loads the vertex and fragment shaders and links them into the one program used by the sprites,
// the markup, the view model and the preview.
bool UiRenderer::Impl::create_program() {
    // Both backends read the OpenGL folder: the recorder takes the same files.
    const std::filesystem::path folder = shader_root / "glsl";
    if (device.backend() != gpu::BackendType::opengl && device.backend() != gpu::BackendType::noop)
        return fail(ui_messages::no_shader_variant);
    // On failure gives an invalid handle with the path in the error, so the code below needs to
    // test only the handle.
    const auto load = [&](const char* file, gpu::ShaderStage stage) -> gpu::ShaderHandle {
        const std::filesystem::path path = folder / file;
        const auto bytes = read_binary(path);
        if (!bytes) {
            error = std::string(ui_messages::unreadable_shader) + path.string();
            return {};
        }
        const gpu::ShaderHandle shader = device.create_shader(stage, *bytes, path.string());
        if (!gpu::is_valid(shader))
            error = std::string(ui_messages::rejected_shader) + path.string();
        return shader;
    };
    const gpu::ShaderHandle vs = load("vs_ui.bin", gpu::ShaderStage::vertex);
    if (!gpu::is_valid(vs)) return false;
    const gpu::ShaderHandle fs = load("fs_ui.bin", gpu::ShaderStage::fragment);
    if (!gpu::is_valid(fs)) {
        // No program has taken the vertex shader yet, so it is destroyed here.
        device.destroy(vs);
        return false;
    }
    program = device.create_program(vs, fs, true);
    if (!gpu::is_valid(program)) return fail(ui_messages::link_failed);
    return true;
}

// Does nothing when not initialized, so calling it twice is fine. From another thread it only
// records an error and the renderer stays up.
void UiRenderer::shutdown() {
    Impl& s = *impl;
    if (!s.initialized) return;
    if (!s.on_owner()) {
        s.error = std::string(ui_messages::shutdown_wrong_thread);
        return;
    }
    s.shutdown_now();
}

// Takes everything down, also after an initialize that got only part of the way. The handles are
// destroyed while the device still runs, so device.shutdown() comes after them. The error text is
// not touched, since initialize reports it afterwards.
void UiRenderer::Impl::shutdown_now() {
    if (!initialized) return;
    queue.clear();
    device.destroy(preview_frame_buffer);
    device.destroy(preview_depth);
    device.destroy(preview_vertices);
    device.destroy(preview_indices);
    preview_frame_buffer = {};
    preview_depth = {};
    preview_vertices = {};
    preview_indices = {};
    frame_open = false;
    dropped_current = 0;
    dropped_last = 0;
    preview_texture.reset();
    preview_white.reset();
    free_list.clear();
    // Rows are emptied, not removed, and each moves to its next generation. A handle from before
    // the shutdown, say generation 3, then does not match a texture loaded into the same row later
    // as generation 4.
    for (std::size_t i = 0; i < table.size(); ++i) {
        TextureSlot& slot = table[i];
        if (gpu::is_valid(slot.handle)) device.destroy(slot.handle);
        const std::uint32_t generation = next_generation(slot.generation);
        slot = {};
        slot.generation = generation;
    }
    // Pushed in ascending order; rows are reused last-freed first.
    for (std::size_t i = 0; i < table.size(); ++i)
        free_list.push_back(static_cast<std::uint32_t>(i));
    cache.clear();
    device.destroy(program);
    device.destroy(s_tex_color);
    program = {};
    s_tex_color = {};
    device.shutdown();
    initialized = false;
    owner.reset();
    drawable = {};
    design = {0, 0};
    asset_root.clear();
    shader_root.clear();
}

// Sets up the UI views afresh for each frame. The classic view gets a projection in canvas units
// and the window views one in pixels, so a sprite's corners can be sent in the sprite's own units.
bool UiRenderer::Impl::configure_views() {
    if (drawable.width == 0 || drawable.height == 0) return fail(ui_messages::minimized);
    if (drawable.width > ui_limits::max_view_side || drawable.height > ui_limits::max_view_side)
        return fail(ui_messages::view_rect_limit);
    if (design.width < 0 || design.height < 0) return fail(ui_messages::design_limit);
    const auto viewport = canvas_viewport();
    if (!viewport) return fail(ui_messages::no_viewport);
    // The narrowing to 16 bits relies on the max_view_side test above.
    const auto w = static_cast<std::uint16_t>(drawable.width);
    const auto h = static_cast<std::uint16_t>(drawable.height);
    device.set_view_rect(ui_limits::clear_view, 0, 0, w, h);
    device.set_view_clear(ui_limits::clear_view, gpu::clear::color, config.clear_rgba, 1.0F, 0);
    device.set_view_mode(ui_limits::clear_view, gpu::ViewMode::sequential);
    for (gpu::ViewId view :
         {ui_limits::window_layer_view, ui_limits::classic_view, ui_limits::window_overlay_view}) {
        device.set_view_rect(view, 0, 0, w, h);
        // Only clear_view clears; a clear here would wipe what was drawn beneath.
        device.set_view_clear(view, gpu::clear::none);
        device.set_view_mode(view, gpu::ViewMode::sequential);
    }
    const bool homogeneous = device.caps().homogeneous_depth;
    const gpu::mtx::Matrix identity = gpu::mtx::identity();
    // Top is 0 and bottom is h, so y grows downwards and one unit is one pixel.
    const gpu::mtx::Matrix pixels = gpu::mtx::ortho(
        0.0F, static_cast<float>(w), static_cast<float>(h), 0.0F, -1.0F, 1.0F, 0.0F, homogeneous);
    const double scale = viewport->scale;
    // The window's edges in canvas units, the inverse of pixel = canvas * scale + offset. With w
    // 1920, x 240 and scale 1.5 the left edge is -160 and the right edge 1120, so canvas 0 falls
    // on pixel 240 and content beyond the canvas can still show in the margins.
    const gpu::mtx::Matrix canvas = gpu::mtx::ortho(
        static_cast<float>(-viewport->x / scale), static_cast<float>((w - viewport->x) / scale),
        static_cast<float>((h - viewport->y) / scale), static_cast<float>(-viewport->y / scale),
        -1.0F, 1.0F, 0.0F, homogeneous);
    device.set_view_transform(ui_limits::clear_view, identity.data(), pixels.data());
    device.set_view_transform(ui_limits::window_layer_view, identity.data(), pixels.data());
    device.set_view_transform(ui_limits::classic_view, identity.data(), canvas.data());
    device.set_view_transform(ui_limits::window_overlay_view, identity.data(), pixels.data());
    for (gpu::ViewId view : {ui_limits::clear_view, ui_limits::window_layer_view,
                             ui_limits::classic_view, ui_limits::window_overlay_view})
        device.touch(view);
    // Window sprites go to the layer view again until this frame's first classic draw.
    classic_drawn = false;
    return true;
}

// Marks the frame open only after the views are set up, so a refusal, as for a minimized window,
// leaves no frame to end.
bool UiRenderer::begin_frame() {
    Impl& s = *impl;
    if (!s.on_owner()) return s.fail(ui_messages::begin_uninitialized);
    if (s.frame_open) return s.fail(ui_messages::frame_already_open);
    s.queue.clear();
    if (!s.configure_views()) return false;
    s.frame_open = true;
    s.dropped_current = 0;
    s.error.clear();
    return true;
}

// Submits the queue in the order of the draw calls. The first entry that fails stops the loop, but
// the frame is still closed and sent with what went before it, so the next begin_frame can
// proceed; the caller learns of it from the result and the error. A draw skipped for lack of
// transient space is not a failure and only raises the dropped count.
bool UiRenderer::end_frame() {
    Impl& s = *impl;
    if (!s.frame_open || !s.on_owner()) return s.fail(ui_messages::end_without_frame);
    bool ok = true;
    for (const Impl::QueueEntry& entry : s.queue) {
        ok = std::holds_alternative<UiSprite>(entry)
                 ? s.submit_sprite(std::get<UiSprite>(entry))
                 : s.submit_geometry(std::get<UiGeometry>(entry));
        if (!ok) break;
    }
    s.queue.clear();
    s.frame_open = false;
    s.dropped_last = s.dropped_current;
    s.device.frame();
    if (ok) s.error.clear();
    return ok;
}

// Refused inside a frame, whose views were set from the old size. A side of 0 is accepted and
// stored: the device is not reset, and begin_frame refuses until a later resize gives both sides a
// size.
bool UiRenderer::resize(UiExtent extent) {
    Impl& s = *impl;
    if (!s.on_owner()) return s.fail(ui_messages::resize_uninitialized);
    if (s.frame_open) return s.fail(ui_messages::resize_in_frame);
    if (extent.width > ui_limits::max_view_side || extent.height > ui_limits::max_view_side)
        return s.fail(ui_messages::view_rect_limit);
    s.drawable = extent;
    s.reset_device();
    s.error.clear();
    return true;
}

bool UiRenderer::set_presentation_options(bool vsync, std::uint8_t samples) {
    Impl& s = *impl;
    if (!s.initialized) return s.fail(ui_messages::not_initialized);
    if (!s.on_owner()) return s.fail(ui_messages::options_wrong_thread);
    if (s.frame_open) return s.fail(ui_messages::options_in_frame);
    // Recorded whatever the backend. Outside OpenGL only vsync changes below, so a new count stays
    // different from active_samples and multisample_restart_pending turns true.
    s.requested_samples = samples;
    if (active_backend() == GraphicsBackend::opengl) {
        // The device resolves an off-screen multisampled target, so the count
        // changes without a restart.
        if (vsync != s.active_vsync || samples != s.active_samples) {
            s.active_vsync = vsync;
            s.active_samples = samples;
            s.reset_device();
        }
    } else if (vsync != s.active_vsync) {
        s.active_vsync = vsync;
        s.reset_device();
    }
    s.error.clear();
    return true;
}

// ---- Textures ----

std::optional<UiTextureInfo> UiRenderer::load_texture(const std::filesystem::path& path,
                                                      TextureFilter filter) {
    // The path checks come first, then the cache, and only a miss reads and decodes the file. The
    // table and the cache are filled once the GPU texture exists, so a failed load leaves no
    // half-made entry.
    Impl& s = *impl;
    if (!s.on_owner()) return s.fail_empty(ui_messages::load_uninitialized);
    if (s.frame_open) return s.fail_empty(ui_messages::load_in_frame);
    if (path.empty() || path.has_root_directory())
        return s.fail_empty(ui_messages::path_not_relative);
    // Swapped before the cache lookup, so png/low/a.png and png/high/a.png share one row, that of
    // the configured tier.
    const std::filesystem::path tiered = texture_quality_asset(path, s.config.texture_quality);
    std::error_code ec;
    const std::filesystem::path canonical =
        std::filesystem::weakly_canonical(s.asset_root / tiered, ec);
    if (ec) return s.fail_empty(ui_messages::path_escapes);
    // With links and dots resolved, the file must still lie under asset_root: root/a/b.png gives
    // a/b.png, while a neighbour of the root gives a path starting with .. and is refused. An
    // empty result means that no relative path exists between the two.
    const std::filesystem::path relative = canonical.lexically_relative(s.asset_root);
    if (relative.empty() || relative.has_root_directory() || *relative.begin() == "..")
        return s.fail_empty(ui_messages::path_escapes);
    if (lower_extension(canonical) != ".png") return s.fail_empty(ui_messages::png_only);

    // The filter belongs to the key because the sampler flags are given when the texture is
    // created: one file loaded as nearest and as linear takes two rows. A hit returns the same
    // handle with one more reference, so each load needs its own release.
    if (const auto hit = s.cache.find({canonical, filter}); hit != s.cache.end()) {
        Impl::TextureSlot& slot = s.table[hit->second];
        // One more would wrap the count to 0 while the texture still has holders.
        if (slot.ref_count == 0xFFFFFFFF) return s.fail_empty(ui_messages::ref_overflow);
        ++slot.ref_count;
        s.error.clear();
        return UiTextureInfo{{hit->second, slot.generation}, slot.extent};
    }
    const auto bytes = read_binary(canonical);
    // Recorded before the result is tested, so that failed reads are noted too.
    core::record_asset_read(canonical, bytes.has_value());
    if (!bytes) return s.fail_empty(std::string(ui_messages::unreadable_png) + canonical.string());
    const gpu::DecodedImage image = gpu::decode_image_rgba8(*bytes, s.texture_limit());
    // Tested before ok, so an oversized image gets this message and not the one for undecodable
    // data.
    if (image.too_large) return s.fail_empty(ui_messages::unsupported_png);
    if (!image.ok)
        return s.fail_empty(std::string(ui_messages::undecodable_png) + canonical.string());
    const gpu::TextureHandle handle = s.device.create_texture_2d(
        static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height), false, 1,
        gpu::TextureFormat::rgba8, sampler_flags(filter), image.rgba);
    if (!gpu::is_valid(handle))
        return s.fail_empty(std::string(ui_messages::png_texture_failed) + canonical.string());
    const auto row = s.take_row();
    if (!row) {
        // The texture is in no row yet, so nothing else would destroy it.
        s.device.destroy(handle);
        return s.fail_empty(ui_messages::handles_exhausted);
    }
    Impl::TextureSlot& slot = s.table[*row];
    slot.handle = handle;
    slot.source_path = canonical;
    slot.filter = filter;
    slot.ref_count = 1;
    slot.extent = {image.width, image.height};
    slot.runtime = false;
    slot.opaque = all_opaque(image.rgba);
    s.cache.emplace(Impl::CacheKey{canonical, filter}, *row);
    s.error.clear();
    return UiTextureInfo{{*row, slot.generation}, slot.extent};
}

std::optional<UiTextureInfo> UiRenderer::create_texture_rgba8(std::span<const std::uint8_t> pixels,
                                                              UiExtent extent,
                                                              TextureFilter filter) {
    // Adds the thread and frame checks. set_model_preview makes its own and calls
    // Impl::create_rgba8 directly.
    Impl& s = *impl;
    if (!s.on_owner()) return s.fail_empty(ui_messages::create_uninitialized);
    if (s.frame_open) return s.fail_empty(ui_messages::create_in_frame);
    return s.create_rgba8(pixels, extent, filter);
}

std::optional<UiTextureInfo> UiRenderer::Impl::create_rgba8(std::span<const std::uint8_t> pixels,
                                                            UiExtent extent, TextureFilter filter) {
    // Each call makes a new row without a cache entry, so equal pixels given twice become two
    // textures. The limit also bounds the sides before they are cast to 16 bits.
    const std::uint32_t limit = texture_limit();
    if (extent.width == 0 || extent.height == 0 || extent.width > limit || extent.height > limit)
        return fail_empty(ui_messages::rgba8_extent);
    // Counted in 64 bits because 32 could wrap: 65536 x 65536 x 4 would come out as 0. pixels must
    // hold exactly this many bytes, 16 for a 2 x 2 image.
    const std::uint64_t bytes = std::uint64_t{extent.width} * extent.height * 4;
    if (bytes >= (std::uint64_t{1} << 32) || pixels.size() != bytes)
        return fail_empty(ui_messages::rgba8_size);
    // The pixels go in with the texture: one copy, not an empty texture and
    // then an update.
    const gpu::TextureHandle handle = device.create_texture_2d(
        static_cast<std::uint16_t>(extent.width), static_cast<std::uint16_t>(extent.height), false,
        1, gpu::TextureFormat::rgba8, sampler_flags(filter), pixels);
    if (!gpu::is_valid(handle)) return fail_empty(ui_messages::runtime_texture_failed);
    const auto row = take_row();
    if (!row) {
        device.destroy(handle);
        return fail_empty(ui_messages::handles_exhausted);
    }
    TextureSlot& slot = table[*row];
    slot.handle = handle;
    // The empty path tells release that there is no cache entry to erase.
    slot.source_path.clear();
    slot.extent = extent;
    slot.filter = filter;
    slot.ref_count = 1;
    slot.runtime = true;
    slot.opaque = all_opaque(pixels);
    error.clear();
    return UiTextureInfo{{*row, slot.generation}, extent};
}

// Replaces all the pixels and keeps the handle, extent and references. File textures are refused:
// cache hits share their row, so a change would show for its other holders too.
bool UiRenderer::update_texture_rgba8(UiTexture texture, std::span<const std::uint8_t> pixels) {
    Impl& s = *impl;
    if (!s.on_owner()) return s.fail(ui_messages::update_uninitialized);
    if (s.frame_open) return s.fail(ui_messages::update_in_frame);
    const Impl::TextureSlot* slot = s.valid(texture);
    if (slot == nullptr || slot->ref_count == 0) return s.fail(ui_messages::update_stale);
    if (!slot->runtime) return s.fail(ui_messages::update_not_runtime);
    const std::uint64_t bytes = std::uint64_t{slot->extent.width} * slot->extent.height * 4;
    if (bytes >= (std::uint64_t{1} << 32) || pixels.size() != bytes)
        return s.fail(ui_messages::update_size);
    s.device.update_texture_2d(slot->handle, 0, 0, 0, 0,
                               static_cast<std::uint16_t>(slot->extent.width),
                               static_cast<std::uint16_t>(slot->extent.height), pixels);
    // The new pixels may bring in transparency, and a leftover true would let submit_sprite mark
    // fragments opaque that need the blend.
    s.table[texture.index].opaque = all_opaque(pixels);
    s.error.clear();
    return true;
}

bool UiRenderer::release_texture(UiTexture texture) {
    Impl& s = *impl;
    if (!s.on_owner()) return s.fail(ui_messages::release_uninitialized);
    if (s.frame_open) return s.fail(ui_messages::release_in_frame);
    if (s.is_preview_texture(texture)) return s.fail(ui_messages::preview_owned);
    return s.release(texture);
}

// Gives back one reference. At 0 the texture is destroyed and the row goes to free_list under its
// next generation, so copies of the handle still held elsewhere are refused by valid().
bool UiRenderer::Impl::release(UiTexture texture) {
    const TextureSlot* found = valid(texture);
    if (found == nullptr || found->ref_count == 0) return fail(ui_messages::release_stale);
    TextureSlot& slot = table[texture.index];
    if (--slot.ref_count == 0) {
        // Reads the key from the slot, so it has to run before the slot is cleared. Left in place,
        // the entry would lead load_texture to a freed row.
        if (!slot.source_path.empty()) cache.erase({slot.source_path, slot.filter});
        device.destroy(slot.handle);
        const std::uint32_t generation = next_generation(slot.generation);
        slot = {};
        slot.generation = generation;
        free_list.push_back(texture.index);
    }
    error.clear();
    return true;
}

// ---- Draw primitives ----

bool UiRenderer::draw(const UiSprite& sprite) {
    // Only checks and queues; the vertices are made in end_frame. A refused sprite is not queued,
    // and the frame stays open for further draws.
    Impl& s = *impl;
    if (!s.frame_open || !s.on_owner()) return s.fail(ui_messages::draw_no_frame);
    const Impl::TextureSlot* slot = s.valid(sprite.texture);
    if (slot == nullptr) return s.fail(ui_messages::sprite_stale);
    const UiRect& d = sprite.destination;
    // An infinite size would pass the test for above 0, hence the finite test before it.
    if (!finite_rect(d.x, d.y, d.width, d.height) || !(d.width > 0) || !(d.height > 0))
        return s.fail(ui_messages::sprite_destination);
    // The source is in texels and must lie inside the texture: with a texture 64 wide, x 48 allows
    // a width of up to 16.
    if (sprite.source.present) {
        const UiOptionalRect& r = sprite.source;
        if (!finite_rect(r.x, r.y, r.width, r.height) || !(r.width > 0) || !(r.height > 0) ||
            r.x < 0 || r.y < 0 || r.x + r.width > static_cast<float>(slot->extent.width) ||
            r.y + r.height > static_cast<float>(slot->extent.height))
            return s.fail(ui_messages::sprite_source);
    }
    if (sprite.clip.present) {
        // A clip without area is an error here, whereas the markup draw accepts one and draws
        // nothing. A clip that has area but lies off the window is queued and skipped at submit.
        const UiOptionalRect& c = sprite.clip;
        if (!finite_rect(c.x, c.y, c.width, c.height) || !(c.width > 0) || !(c.height > 0))
            return s.fail(ui_messages::sprite_clip);
    }
    if (!finite(sprite.rotation)) return s.fail(ui_messages::sprite_rotation);
    s.queue.emplace_back(sprite);
    s.error.clear();
    return true;
}

bool UiRenderer::draw(const UiThreeSlice& slice) {
    // Splits the bar into at most three sprites and passes them to the sprite draw, which queues
    // them. The caps keep their width and the middle takes the rest: width 100 with caps of 10 and
    // 20 leaves 70.
    Impl& s = *impl;
    if (!s.frame_open || !s.on_owner()) return s.fail(ui_messages::slice_no_frame);
    // All three textures must be live, even when a piece turns out to have no width.
    if (s.valid(slice.left) == nullptr || s.valid(slice.middle) == nullptr ||
        s.valid(slice.right) == nullptr)
        return s.fail(ui_messages::slice_stale);
    if (!finite_rect(slice.x, slice.y, slice.width, slice.height) || !(slice.width > 0) ||
        !(slice.height > 0) || !finite(slice.left_width) || !finite(slice.right_width) ||
        slice.left_width < 0 || slice.right_width < 0)
        return s.fail(ui_messages::slice_geometry);
    float left = slice.left_width;
    float right = slice.right_width;
    float middle = slice.width - left - right;
    if (left + right > slice.width) {
        // The caps fill the bar; no rounding remainder may become a middle.
        const float factor = slice.width / (left + right);
        left *= factor;
        right *= factor;
        middle = 0.0F;
    }
    UiSprite piece;
    piece.destination.y = slice.y;
    piece.destination.height = slice.height;
    piece.clip = slice.clip;
    piece.color = slice.color;
    piece.classic = slice.classic;
    const struct {
        UiTexture texture;
        float x;
        float width;
    } parts[] = {{slice.left, slice.x, left},
                 {slice.middle, slice.x + left, middle},
                 {slice.right, slice.x + left + middle, right}};
    for (const auto& part : parts) {
        // The sprite draw refuses a width of 0, which would fail the whole bar, so empty pieces
        // are left out.
        if (!(part.width > 0)) continue;
        piece.texture = part.texture;
        piece.destination.x = part.x;
        piece.destination.width = part.width;
        if (!draw(piece)) return false;
    }
    s.error.clear();
    return true;
}

bool UiRenderer::draw(const UiGeometry& geometry) {
    // Checks the whole mesh now, because submit_geometry copies vertices and indices without
    // testing their values again. The data must therefore stay unchanged until end_frame.
    Impl& s = *impl;
    if (!s.frame_open || !s.on_owner() || !geometry.data || s.valid(geometry.texture) == nullptr)
        return s.fail(ui_messages::markup_state);
    const UiGeometryData& data = *geometry.data;
    if (data.vertices.size() > ui_limits::max_markup_vertices ||
        data.indices.size() > ui_limits::max_markup_indices)
        return s.fail(ui_messages::markup_too_large);
    // More than a whole frame's transient space could never be drawn.
    if (data.vertices.size() * sizeof(UiVertex) > gpu::gpu_limits::transient_vertex_bytes ||
        data.indices.size() * sizeof(std::uint32_t) > gpu::gpu_limits::transient_index_bytes)
        return s.fail(ui_messages::markup_over_transient);
    bool ok = finite(geometry.translation[0]) && finite(geometry.translation[1]) &&
              std::all_of(geometry.transform.begin(), geometry.transform.end(), finite);
    for (const UiVertex& v : data.vertices)
        ok = ok && finite(v.x) && finite(v.y) && finite(v.z) && finite(v.u) && finite(v.v);
    const std::size_t count = data.vertices.size();
    // With no vertices, any index fails. Two empty lists pass, and submit_geometry then has
    // nothing to draw.
    for (std::uint32_t index : data.indices)
        ok = ok && index < count;
    if (!ok) return s.fail(ui_messages::markup_invalid);
    if (geometry.clip.present) {
        const UiOptionalRect& c = geometry.clip;
        if (!finite_rect(c.x, c.y, c.width, c.height)) return s.fail(ui_messages::markup_clip);
        if (!(c.width > 0) || !(c.height > 0)) {
            s.error.clear();
            return true;
        }
    }
    s.queue.emplace_back(geometry);
    s.error.clear();
    return true;
}

bool UiRenderer::draw(const ViewModelSprite& sprite) {
    // Submits at once, while the other draws wait in the queue for end_frame. configure_views
    // leaves viewmodel_view alone, so that view's rectangle and transform have to come from
    // elsewhere.
    Impl& s = *impl;
    if (!s.frame_open || !s.on_owner()) return s.fail(ui_messages::viewmodel_no_frame);
    const Impl::TextureSlot* slot = s.valid(sprite.texture);
    if (slot == nullptr) return s.fail(ui_messages::viewmodel_stale);
    if (!finite(sprite.x) || !finite(sprite.y) || !finite(sprite.z) || !finite(sprite.half_size) ||
        !finite(sprite.angle) || !(sprite.half_size > 0))
        return s.fail(ui_messages::viewmodel_geometry);
    // Only a z below -0.01 is drawn. A z of 0 or 2 counts as success with nothing to show.
    if (sprite.z >= -0.01F) {
        s.error.clear();
        return true;
    }
    gpu::TransientVertexBuffer tvb;
    gpu::TransientIndexBuffer tib;
    if (!s.device.alloc_transient_buffers(&tvb, s.layout, 4, &tib, 6)) {
        // Running out of transient space is counted, not reported as an error.
        ++s.dropped_current;
        s.error.clear();
        return true;
    }
    const float c = std::cos(sprite.angle);
    const float sn = std::sin(sprite.angle);
    const float h = sprite.half_size;
    // Here +y is the top of the picture, the reverse of the UI views, so the corner at (-h, h)
    // takes texture coordinate (0, 0).
    const float corners[4][2] = {{-h, h}, {h, h}, {h, -h}, {-h, -h}};
    const float uvs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    auto* vertices = reinterpret_cast<UiVertex*>(tvb.data);
    for (int i = 0; i < 4; ++i) {
        const float dx = corners[i][0], dy = corners[i][1];
        // Turns each corner about the sprite's centre within its plane, so z is the same for all
        // four. The angle is in radians: a quarter turn takes the corner (-h, h) to (-h, -h).
        vertices[i] = {sprite.x + dx * c - dy * sn,
                       sprite.y + dx * sn + dy * c,
                       sprite.z,
                       uvs[i][0],
                       uvs[i][1],
                       sprite.color};
    }
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(tib.data, indices, sizeof(indices));
    const gpu::mtx::Matrix identity = gpu::mtx::identity();
    s.device.set_transform(identity.data());
    s.device.set_vertex_buffer(0, &tvb);
    s.device.set_index_buffer(&tib);
    s.device.set_texture(0, s.s_tex_color, slot->handle);
    s.device.set_state(sprite.additive ? viewmodel_additive_state : viewmodel_state);
    s.device.submit(ui_limits::viewmodel_view, s.program);
    s.error.clear();
    return true;
}

// A sprite drawn one texel to a window pixel, with its corner moved to the
// nearest whole pixel: at a half-pixel corner every pixel centre falls on a
// texel edge, and the sampler then shows each row and column one texel late,
// losing the first row of a text and doubling its last.
UiRect UiRenderer::Impl::pixel_aligned(const UiSprite& sprite, const UiRect& source) const {
    UiRect d = sprite.destination;
    // Once a sprite is rotated, its corner no longer tells how texels meet pixels.
    if (sprite.rotation != 0.0F) return d;
    double scale = 1.0, left = 0.0, top = 0.0;
    if (sprite.classic) {
        const auto viewport = canvas_viewport();
        if (!viewport) return d;
        scale = viewport->scale;
        left = viewport->x;
        top = viewport->y;
    }
    // Compares the size in window pixels with the texels, allowing for rounding in the scale: 40
    // canvas units at scale 1.5 match 60 texels. A stretched sprite keeps its place.
    const auto one_to_one = [&](float size, float texels) {
        return std::abs(size * scale - texels) < 1e-3;
    };
    if (!one_to_one(d.width, source.width) || !one_to_one(d.height, source.height)) return d;
    // Rounds in window pixels, then converts back to the sprite's own units. With scale 1.5 and
    // left 4, x 3 lies at pixel 8.5, moves to 9 and comes back as about 3.333. The size is left as
    // it was.
    d.x = static_cast<float>((std::round(left + d.x * scale) - left) / scale);
    d.y = static_cast<float>((std::round(top + d.y * scale) - top) / scale);
    return d;
}

// Turns one queued sprite into four vertices and a submit. False means an error and stops
// end_frame; a sprite that is clipped away, or finds no transient space, returns true.
bool UiRenderer::Impl::submit_sprite(const UiSprite& sprite) {
    const TextureSlot* slot = valid(sprite.texture);
    if (slot == nullptr) return fail(ui_messages::queued_sprite_stale);
    const float tw = static_cast<float>(slot->extent.width);
    const float th = static_cast<float>(slot->extent.height);
    UiRect source{0, 0, tw, th};
    if (sprite.source.present)
        source = {sprite.source.x, sprite.source.y, sprite.source.width, sprite.source.height};
    ClampedClip clip;
    if (sprite.clip.present) {
        float x = sprite.clip.x, y = sprite.clip.y, w = sprite.clip.width, h = sprite.clip.height;
        // A classic sprite's clip is in canvas units but the scissor is in pixels, so it gets the
        // same mapping that the projection gives the corners: x 100 at scale 1.5 with offset 240
        // becomes 390.
        if (sprite.classic) {
            const auto viewport = canvas_viewport();
            if (!viewport) return fail(ui_messages::sprite_clip_canvas);
            const auto scale = static_cast<float>(viewport->scale);
            x = x * scale + static_cast<float>(viewport->x);
            y = y * scale + static_cast<float>(viewport->y);
            w *= scale;
            h *= scale;
        }
        clip = clamp_clip(x, y, w, h, drawable);
        // Leaves before the allocation, so hidden sprites use up no transient space.
        if (clip.empty()) return true;
    }
    gpu::TransientVertexBuffer tvb;
    gpu::TransientIndexBuffer tib;
    if (!device.alloc_transient_buffers(&tvb, layout, 4, &tib, 6)) {
        ++dropped_current;
        return true;
    }
    const UiRect d = pixel_aligned(sprite, source);
    const float cx = d.x + d.width * 0.5F;
    const float cy = d.y + d.height * 0.5F;
    // The rotation is in degrees, and the factor is pi / 180. A ViewModelSprite's angle is already
    // in radians.
    const float radians = sprite.rotation * 0.017453292F;
    const float c = std::cos(radians);
    const float sn = std::sin(radians);
    // Converts texels to the 0 to 1 range of texture coordinates: x 16 and width 16 in a texture
    // 64 wide give 0.25 and 0.5.
    const float s0 = source.x / tw, t0 = source.y / th;
    const float s1 = (source.x + source.width) / tw, t1 = (source.y + source.height) / th;
    const float corners[4][4] = {{d.x, d.y, s0, t0},
                                 {d.x + d.width, d.y, s1, t0},
                                 {d.x + d.width, d.y + d.height, s1, t1},
                                 {d.x, d.y + d.height, s0, t1}};
    auto* vertices = reinterpret_cast<UiVertex*>(tvb.data);
    for (int i = 0; i < 4; ++i) {
        // Rotates about the centre of the rectangle. As y grows downwards, a positive rotation
        // turns clockwise on the screen: at 90 degrees a point 10 to the right of the centre moves
        // to 10 below it.
        const float px = corners[i][0] - cx, py = corners[i][1] - cy;
        vertices[i] = {cx + px * c - py * sn, cy + px * sn + py * c, 0.0F,
                       corners[i][2],         corners[i][3],         sprite.color};
    }
    // Two triangles that share the diagonal from corner 0 to corner 2.
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    std::memcpy(tib.data, indices, sizeof(indices));
    device.set_vertex_buffer(0, &tvb);
    device.set_index_buffer(&tib);
    device.set_texture(0, s_tex_color, slot->handle);
    device.set_state(sprite.additive ? sprite_additive_state : sprite_state);
    // An opaque texture under an opaque colour gives opaque fragments: the
    // backend may then skip the blend, which changes nothing.
    if (!sprite.additive && slot->opaque && sprite.color.a == 0xFF) device.set_opaque_fragments();
    if (sprite.clip.present) {
        // Rounds outwards to keep pixels that are partly covered: left 10.4 and right 20.2 give a
        // start of 10 and a width of 11. clamp_clip has already held the sides within the
        // drawable, so nothing negative reaches the 16-bit casts.
        const float left = std::floor(clip.left), top = std::floor(clip.top);
        device.set_scissor(
            static_cast<std::uint16_t>(static_cast<std::int64_t>(left)),
            static_cast<std::uint16_t>(static_cast<std::int64_t>(top)),
            static_cast<std::uint16_t>(static_cast<std::int64_t>(std::ceil(clip.right) - left)),
            static_cast<std::uint16_t>(static_cast<std::int64_t>(std::ceil(clip.bottom) - top)));
    }
    // Window sprites go to the layer view until a classic draw has been submitted, and to the
    // overlay view after it, which keeps those queued before the canvas apart from those queued
    // after. A classic sprite that returned early above does not make the switch.
    gpu::ViewId view = ui_limits::window_layer_view;
    if (sprite.classic) {
        view = ui_limits::classic_view;
        classic_drawn = true;
    } else if (classic_drawn) {
        view = ui_limits::window_overlay_view;
    }
    device.submit(view, program);
    return true;
}

bool UiRenderer::Impl::submit_geometry(const UiGeometry& geometry) {
    // Looks the row up again, since the queue holds only the handle.
    const TextureSlot* slot = geometry.data ? valid(geometry.texture) : nullptr;
    if (slot == nullptr) return fail(ui_messages::markup_released);
    const UiGeometryData& data = *geometry.data;
    // An empty mesh is no error; it just needs no buffers and no submit.
    if (data.vertices.empty() || data.indices.empty()) return true;
    ClampedClip clip;
    if (geometry.clip.present) {
        // Markup goes to the classic view without exception, so its clip is in canvas units and
        // needs no test like the one for sprites.
        const auto viewport = canvas_viewport();
        if (!viewport) return true;
        const auto scale = static_cast<float>(viewport->scale);
        clip = clamp_clip(static_cast<float>(viewport->x) + geometry.clip.x * scale,
                          static_cast<float>(viewport->y) + geometry.clip.y * scale,
                          geometry.clip.width * scale, geometry.clip.height * scale, drawable);
        if (clip.empty()) return true;
    }
    const auto vertex_count = static_cast<std::uint32_t>(data.vertices.size());
    const auto index_count = static_cast<std::uint32_t>(data.indices.size());
    gpu::TransientVertexBuffer tvb;
    gpu::TransientIndexBuffer tib;
    // The last argument goes with the 32-bit indices copied below; the sprite draws leave it out
    // and write 16-bit ones.
    if (!device.alloc_transient_buffers(&tvb, layout, vertex_count, &tib, index_count, true)) {
        ++dropped_current;
        return true;
    }
    const auto& t = geometry.transform;
    auto* out = reinterpret_cast<UiVertex*>(tvb.data);
    for (std::uint32_t i = 0; i < vertex_count; ++i) {
        const UiVertex& v = data.vertices[i];
        // The translation is added before the matrix is applied. The matrix is stored by columns,
        // so t[12] and t[13] shift x and y. With an identity matrix, translation (5, 7) takes
        // vertex (1, 2) to (6, 9). The vertex's own z is not used.
        const float px = v.x + geometry.translation[0];
        const float py = v.y + geometry.translation[1];
        float w = t[3] * px + t[7] * py + t[15];
        // A divisor at or near 0 would throw the vertex out towards infinity, so 1 takes its
        // place. Written as a negated test, it catches NaN as well.
        if (!(std::fabs(w) > 0.00001F)) w = 1.0F;
        out[i] = {(t[0] * px + t[4] * py + t[12]) / w,
                  (t[1] * px + t[5] * py + t[13]) / w,
                  0.0F,
                  v.u,
                  v.v,
                  v.color};
    }
    std::memcpy(tib.data, data.indices.data(), std::size_t{index_count} * sizeof(std::uint32_t));
    device.set_vertex_buffer(0, &tvb);
    device.set_index_buffer(&tib);
    device.set_texture(0, s_tex_color, slot->handle);
    device.set_state(markup_state);
    if (geometry.clip.present) {
        // The same outward rounding as for sprites.
        const float left = std::floor(clip.left), top = std::floor(clip.top);
        device.set_scissor(
            static_cast<std::uint16_t>(static_cast<std::int64_t>(left)),
            static_cast<std::uint16_t>(static_cast<std::int64_t>(top)),
            static_cast<std::uint16_t>(static_cast<std::int64_t>(std::ceil(clip.right) - left)),
            static_cast<std::uint16_t>(static_cast<std::int64_t>(std::ceil(clip.bottom) - top)));
    }
    device.submit(ui_limits::classic_view, program);
    // Set only after the submit, so markup that was skipped does not send later window sprites to
    // the overlay view.
    classic_drawn = true;
    return true;
}

// ---- Model preview and capture ----

std::optional<UiTextureInfo> UiRenderer::set_model_preview(const world::ChunkMesh& mesh) {
    // Checks the mesh, builds the preview target on the first call, then replaces the mesh
    // buffers. Later calls return the same texture until shutdown, so the UI can keep one handle
    // while the models change; render_model_preview draws into it.
    Impl& s = *impl;
    const std::size_t vertex_count = mesh.vertices.size();
    // Indices must form whole triangles and stay inside the vertex list, as they go to the device
    // unconverted.
    bool ok = s.on_owner() && !s.frame_open && vertex_count > 0 && !mesh.indices.empty() &&
              vertex_count <= ui_limits::max_preview_vertices &&
              mesh.indices.size() <= ui_limits::max_preview_indices && mesh.indices.size() % 3 == 0;
    if (ok)
        for (std::uint32_t index : mesh.indices)
            ok = ok && index < vertex_count;
    if (ok)
        for (const world::ChunkVertex& v : mesh.vertices)
            ok = ok && finite(v.position[0]) && finite(v.position[1]) && finite(v.position[2]);
    if (!ok) return s.fail_empty(ui_messages::preview_mesh);
    // The bounds decide the centre and the scale below. A flat axis, with minimum equal to
    // maximum, is allowed.
    for (int axis = 0; axis < 3; ++axis)
        if (!finite(mesh.bounds_min[axis]) || !finite(mesh.bounds_max[axis]) ||
            mesh.bounds_min[axis] > mesh.bounds_max[axis])
            return s.fail_empty(ui_messages::preview_bounds);

    if (!s.preview_texture) {
        // Takes an ordinary table row for the preview by creating it with blank pixels; the render
        // target replaces that texture further down. This gives the target a handle that sprites
        // can draw like any other texture.
        const std::vector<std::uint8_t> zeros(
            std::size_t{ui_limits::preview_width} * ui_limits::preview_height * 4, 0);
        auto colour_record = s.create_rgba8(
            zeros, {ui_limits::preview_width, ui_limits::preview_height}, TextureFilter::linear);
        // Bound while the mesh is drawn, so the texel is the same over the whole model and the
        // vertex colours make the difference.
        const std::uint8_t white_pixel[4] = {255, 255, 255, 255};
        auto white_record = colour_record
                                ? s.create_rgba8(white_pixel, {1, 1}, TextureFilter::nearest)
                                : std::nullopt;
        if (!colour_record || !white_record) {
            // White is created second, so colour is the only one that can need undoing.
            if (colour_record) s.release(colour_record->texture);
            return std::nullopt;
        }
        const std::uint64_t colour_flags =
            gpu::texture_flags::rt | gpu::sampler::u_clamp | gpu::sampler::v_clamp;
        // Uses d32f where the device does not take d24s8 as a write-only target.
        const gpu::TextureFormat depth_format =
            s.device.is_texture_valid(0, false, 1, gpu::TextureFormat::d24s8,
                                      gpu::texture_flags::rt_write_only)
                ? gpu::TextureFormat::d24s8
                : gpu::TextureFormat::d32f;
        const gpu::TextureHandle colour =
            s.device.create_texture_2d(ui_limits::preview_width, ui_limits::preview_height, false,
                                       1, gpu::TextureFormat::rgba8, colour_flags);
        const gpu::TextureHandle depth =
            s.device.create_texture_2d(ui_limits::preview_width, ui_limits::preview_height, false,
                                       1, depth_format, gpu::texture_flags::rt_write_only);
        gpu::FrameBufferHandle fb;
        if (gpu::is_valid(colour) && gpu::is_valid(depth)) {
            const gpu::TextureHandle attachments[] = {colour, depth};
            fb = s.device.create_frame_buffer(attachments, false);
        }
        // Covers a failure of either texture or of the frame buffer. Both rows are given back, and
        // preview_texture is still unset, so the next call starts the target again from the
        // beginning.
        if (!gpu::is_valid(fb)) {
            s.device.destroy(colour);
            s.device.destroy(depth);
            s.release(colour_record->texture);
            s.release(white_record->texture);
            return std::nullopt;
        }
        Impl::TextureSlot& row = s.table[colour_record->texture.index];
        // Changes the texture under the row but not its index or generation, so colour_record
        // remains a valid handle. Clearing runtime makes update_texture_rgba8 refuse it, and
        // opaque must be false because the target is cleared to transparent.
        s.device.destroy(row.handle);
        row.handle = colour;
        row.runtime = false;
        row.opaque = false;
        s.preview_texture = colour_record;
        s.preview_white = white_record;
        s.preview_depth = depth;
        s.preview_frame_buffer = fb;
    }

    float centre[3], extent[3];
    for (int axis = 0; axis < 3; ++axis) {
        centre[axis] = (mesh.bounds_min[axis] + mesh.bounds_max[axis]) * 0.5F;
        extent[axis] = mesh.bounds_max[axis] - mesh.bounds_min[axis];
    }
    extent[0] = std::max(extent[0], 0.0F);
    const float largest = std::max({extent[0], extent[1], extent[2]});
    // Makes the model 1.65 units tall unless its longest side would then pass 3.4. Height 2 and
    // length 2 give 0.825; height 1 and length 4 give the smaller of 1.65 and 0.85. The 0.01
    // limits keep a flat or empty box from dividing by 0.
    float scale = 1.65F / std::max(extent[1], 0.01F);
    if (largest > 0.01F) scale = std::min(scale, 3.4F / largest);
    std::vector<UiVertex> converted(vertex_count);
    for (std::size_t i = 0; i < vertex_count; ++i) {
        const world::ChunkVertex& v = mesh.vertices[i];
        // The remainder picks one of three brightness steps: 0.8, 0.9 or 1.0.
        const float shade = 0.8F + 0.1F * static_cast<float>(v.color1[0] % 3);
        std::uint8_t rgb[3];
        for (int c = 0; c < 3; ++c) {
            // Applies a gamma of 1 / 2.2 after the shade: a channel of 255 at shade 0.8 becomes
            // about 230.
            const float lit =
                std::pow(static_cast<float>(v.color0[c]) / 255.0F * shade, 0.45454544F) * 255.0F;
            rgb[c] = lit <= 0.0F ? 0 : static_cast<std::uint8_t>(std::min(lit, 255.0F));
        }
        // Moves the centre of the bounds to the origin, so that the preview turns the model about
        // its middle.
        converted[i] = {(v.position[0] - centre[0]) * scale,
                        (v.position[1] - centre[1]) * scale,
                        (v.position[2] - centre[2]) * scale,
                        0.5F,
                        0.5F,
                        UiColor{rgb[0], rgb[1], rgb[2], 255}};
    }
    const auto* vertex_bytes = reinterpret_cast<const std::uint8_t*>(converted.data());
    const auto* index_bytes = reinterpret_cast<const std::uint8_t*>(mesh.indices.data());
    const gpu::VertexBufferHandle vb = s.device.create_vertex_buffer(
        {vertex_bytes, converted.size() * sizeof(UiVertex)}, s.layout);
    const gpu::IndexBufferHandle ib = s.device.create_index_buffer(
        {index_bytes, mesh.indices.size() * sizeof(std::uint32_t)}, gpu::buffer::index32);
    // The new buffers are made before the old ones are destroyed, so a failure keeps the previous
    // model.
    if (!gpu::is_valid(vb) || !gpu::is_valid(ib)) {
        s.device.destroy(vb);
        s.device.destroy(ib);
        return std::nullopt;
    }
    s.device.destroy(s.preview_vertices);
    s.device.destroy(s.preview_indices);
    s.preview_vertices = vb;
    s.preview_indices = ib;
    s.error.clear();
    return s.preview_texture;
}

void UiRenderer::render_model_preview(float yaw, float pitch, float zoom) {
    // Submits the stored mesh to the preview's own view, with no need for an open frame. Without a
    // mesh, or with an angle or zoom that is not finite, it returns without drawing.
    Impl& s = *impl;
    if (!s.initialized) return;
    if (!s.on_owner()) {
        s.error = std::string(ui_messages::wrong_thread);
        return;
    }
    if (!gpu::is_valid(s.preview_vertices) || !gpu::is_valid(s.preview_indices) ||
        !s.preview_white || !finite(yaw) || !finite(pitch) || !finite(zoom))
        return;
    const gpu::mtx::Matrix model = gpu::mtx::rotate_xy(pitch, yaw);
    // A larger zoom shrinks the visible area: at 1 the view is 2.1 units tall and 4.2 wide, which
    // leaves a margin around a model 1.65 tall. The clamp keeps the divisor away from 0 and h
    // between about 0.66 and 1.62.
    const float h = 1.05F / std::clamp(zoom, 0.65F, 1.6F);
    gpu::mtx::Matrix projection = gpu::mtx::ortho(-2.0F * h, 2.0F * h, -h, h, -4.0F, 4.0F, 0.0F,
                                                  s.device.caps().homogeneous_depth);
    // A target whose row 0 is its bottom would read upside down in the UI.
    if (s.device.caps().origin_bottom_left) projection[5] = -projection[5];
    const gpu::mtx::Matrix identity = gpu::mtx::identity();
    s.device.set_view_frame_buffer(ui_limits::preview_view, s.preview_frame_buffer);
    s.device.set_view_rect(ui_limits::preview_view, 0, 0, ui_limits::preview_width,
                           ui_limits::preview_height);
    // Clears to transparent, so that whatever the UI draws behind the preview shows around the
    // model.
    s.device.set_view_clear(ui_limits::preview_view, gpu::clear::color | gpu::clear::depth,
                            0x00000000, 1.0F, 0);
    s.device.set_view_transform(ui_limits::preview_view, identity.data(), projection.data());
    s.device.set_transform(model.data());
    s.device.set_vertex_buffer(0, s.preview_vertices);
    s.device.set_index_buffer(s.preview_indices);
    s.device.set_texture(0, s.s_tex_color, s.table[s.preview_white->texture.index].handle);
    s.device.set_state(preview_state);
    s.device.submit(ui_limits::preview_view, s.program);
}

bool UiRenderer::request_backbuffer_capture() {
    // Only asks for the picture. It reaches the callback inside a device frame(), so the order is
    // to request, end a frame and then call take_backbuffer_capture. The recording device is
    // refused.
    Impl& s = *impl;
    if (!s.initialized) return s.fail(ui_messages::not_initialized);
    if (!s.on_owner()) return s.fail(ui_messages::wrong_thread);
    if (s.device.backend() == gpu::BackendType::noop)
        return s.fail(ui_messages::capture_unsupported);
    if (!s.device.request_screen_shot({}, "screenshot"))
        return s.fail(ui_messages::capture_unsupported);
    return true;
}

std::optional<BackbufferCapture> UiRenderer::take_backbuffer_capture() {
    // Needs no owner check, because the callback has its own lock. Empty until a capture has
    // arrived, and each capture is handed over once.
    return impl->callback.take();
}

}  // namespace quarrion::render
