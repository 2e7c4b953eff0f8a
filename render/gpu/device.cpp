/*
 * Puts numbered handles, per-view settings and a frame of recorded draws in front of a graphics
 * backend. Setters gather state in one pending draw, submit copies it into the frame with the
 * uniform values it needs, and frame() sorts the draws, has the backend render them and starts the
 * next frame. Backend objects destroyed meanwhile are freed only after that rendering, since
 * earlier draws may name them. The Noop backend's last frame is kept for reading back, the OpenGL
 * one's for spotting a frame that would look the same. Resources and draws need a successful init
 * first.
 */
#include "render/gpu/device.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "core/diagnostic.h"
#include "render/gpu/device_backend.h"

namespace quarrion::gpu {
namespace {

constexpr std::array<float, 16> identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// create_program leaves these names out of a program's uniform list, so resolve_program does not
// match them with created uniforms, and program slots count only the names that remain.
constexpr std::string_view predefined_uniforms[] = {
    "u_model", "u_view", "u_proj", "u_viewProj", "u_modelView", "u_modelViewProj", "u_viewRect"};

bool is_predefined(std::string_view name) {
    return std::find(std::begin(predefined_uniforms), std::end(predefined_uniforms), name) !=
           std::end(predefined_uniforms);
}

// TextureFormat::count has a case only to complete the switch; is_texture_valid refuses it before
// a texture is made.
std::uint32_t bytes_per_texel(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8:
            return 1;
        case TextureFormat::d16:
            return 2;
        case TextureFormat::rgba8:
        case TextureFormat::bgra8:
        case TextureFormat::d24s8:
        case TextureFormat::d32f:
        case TextureFormat::count:
            return 4;
    }
    return 4;
}

bool is_depth(TextureFormat format) {
    return format == TextureFormat::d16 || format == TextureFormat::d24s8 ||
           format == TextureFormat::d32f;
}

// Sums width * height * depth * texel size for the top level, or for the whole chain down to
// 1x1x1. Sides halve, rounding down but not below 1: a 4x2 rgba8 texture with mips takes 32 + 8 +
// 4 = 44 bytes, and 32 for its top level. Without mips both settings of all_levels give the same
// number.
std::uint64_t texture_bytes(const TextureInfo& info, bool all_levels) {
    std::uint64_t total = 0;
    std::uint32_t w = info.width, h = info.height, d = info.depth;
    for (;;) {
        // The 64-bit first factor makes the whole product 64-bit; two sides of 65535 at 4 bytes a
        // texel would not fit in 32.
        total += std::uint64_t{w} * h * d * bytes_per_texel(info.format);
        if (!all_levels || !info.mips || (w == 1 && h == 1 && d == 1)) break;
        w = std::max(1U, w / 2);
        h = std::max(1U, h / 2);
        d = std::max(1U, d / 2);
    }
    return total;
}

// set_uniform copies this many floats per element, so a mat3 is nine packed floats with no fourth
// value per column.
std::uint32_t uniform_floats_per_element(UniformType type) {
    switch (type) {
        case UniformType::sampler:
            return 1;
        case UniformType::vec4:
            return 4;
        case UniformType::mat3:
            return 9;
        case UniformType::mat4:
            return 16;
    }
    return 4;
}

// Rounds up to a multiple that need not be a power of two, as vertex strides are passed in: 50
// aligned to 12 gives 60. An alignment of 0 or 1 changes nothing. A result past 32 bits becomes
// UINT32_MAX, which the callers' capacity test then treats as no room left.
std::uint32_t align_up(std::uint32_t value, std::uint32_t alignment) {
    if (alignment <= 1) return value;
    const std::uint64_t aligned =
        (std::uint64_t{value} + alignment - 1) / alignment * std::uint64_t{alignment};
    return aligned > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(aligned);
}

// Writing depth counts as well as testing it; either makes draws_main_target_anew ask for a depth
// clear before the draw.
bool uses_depth(std::uint64_t state_flags) {
    return (state_flags & (state::write_z | state::depth_test_mask)) != 0;
}

// Whether the frame draws the main target wholly anew: its colour (and its
// depth, where a draw there reads or writes it) is cleared over the whole
// target before anything is drawn into it. Views with frame buffers draw
// elsewhere and are left out; `frame_buffers` tells whether there are any.
bool draws_main_target_anew(const Frame& frame, std::uint32_t width, std::uint32_t height,
                            bool& frame_buffers) {
    bool colour_cleared = false;
    bool depth_cleared = false;
    bool anew = true;
    frame_buffers = false;
    // Walks the draws once over all views, so they must already be in view order. frame() sees to
    // that by calling sort_draws before facts_of.
    std::size_t next = 0;
    for (ViewId view = 0; view < gpu_limits::max_views; ++view) {
        const std::size_t first = next;
        while (next < frame.draws.size() && frame.draws[next].view == view)
            ++next;
        // A touched view without draws still counts, so that its clear is taken into account; one
        // neither drawn into nor touched is passed over.
        if (first == next && !frame.touched[view]) continue;
        const ViewSettings& settings = frame.views[view];
        if (is_valid(settings.frame_buffer)) {
            frame_buffers = true;
            continue;
        }
        // Only a rectangle that starts at the origin and covers both sides counts: a 1280x720 view
        // on a 1920x1080 target leaves old pixels standing, whatever it clears.
        const bool whole = settings.rect.x == 0 && settings.rect.y == 0 &&
                           settings.rect.width >= width && settings.rect.height >= height;
        // The two flags carry over to later views, so view 0 may do the clearing and view 1 draw
        // without a clear of its own.
        if (whole && (settings.clear_flags & clear::color) != 0) colour_cleared = true;
        if (whole && (settings.clear_flags & clear::depth) != 0) depth_cleared = true;
        // One draw ahead of the colour clear, or one using depth ahead of the depth clear, settles
        // the answer for the frame. Stopping early is harmless to the walk, as next already stands
        // behind this view's draws.
        for (std::size_t d = first; d < next && anew; ++d)
            anew = colour_cleared && (depth_cleared || !uses_depth(frame.draws[d].state));
    }
    // With no draws anew is still true, so the colour clear is asked for once more: a frame that
    // neither clears nor draws keeps the old picture.
    return anew && colour_cleared;
}

// The bytes [start, start + size) of a frame's transient storage. The whole
// capacity is reserved when the frame starts, so the pointers handed out
// earlier in the frame stay valid; the storage grows only into the bytes
// frames write, so the pages no frame reaches are never cleared or made
// resident (menus use a small part of it).
std::uint8_t* transient_bytes(std::vector<std::uint8_t>& storage, std::uint32_t start,
                              std::uint32_t size) {
    // The size stays at the highest byte earlier frames reached in this storage, because
    // begin_frame_storage resets only the used counts. The bytes handed out may therefore hold old
    // data until the caller writes them.
    if (storage.size() < std::size_t{start} + size) storage.resize(std::size_t{start} + size);
    return storage.data() + start;
}

// Whether two frames ask for the same picture: the same views, draws,
// uniform values and transient bytes (resources are compared by the caller).
bool same_frame(const Frame& a, const Frame& b) {
    if (a.views != b.views || a.touched != b.touched || a.draws != b.draws ||
        a.uniforms != b.uniforms || a.uniform_floats != b.uniform_floats ||
        a.transient_vertices_used != b.transient_vertices_used ||
        a.transient_indices_used != b.transient_indices_used)
        return false;
    // Reached only when both frames used the same number of bytes, so one length serves both
    // sides. Alignment gaps are compared too; a leftover byte there can at worst make equal
    // pictures look different, which costs a redraw.
    return std::memcmp(a.transient_vertices.data(), b.transient_vertices.data(),
                       a.transient_vertices_used) == 0 &&
           std::memcmp(a.transient_indices.data(), b.transient_indices.data(),
                       a.transient_indices_used) == 0;
}

}  // namespace

// What Device::Impl holds for each handle kind. Named, not file-local: Impl
// has linkage, so the types of its members must have it too.
namespace device_records {

// Index allocator for one handle kind. Freed indices return only after the
// frame that may still reference them has been rendered.
struct HandlePool {
    // One flag for each number given out since the last clear; numbers at or past the size have
    // not been used yet.
    std::vector<bool> live;
    std::vector<std::uint16_t> free_list;
    // Numbers released during this frame. alloc does not look here, so they cannot be reused
    // before end_frame moves them to free_list.
    std::vector<std::uint16_t> pending_free;
    std::size_t capacity = 0;
    std::uint32_t live_count = 0;

    explicit HandlePool(std::size_t cap) : capacity(cap) {}

    // Prefers a freed number to a new one, and returns invalid_handle once capacity numbers are
    // live or waiting in pending_free. Creating and destroying over and over within one frame
    // therefore uses up numbers.
    std::uint16_t alloc() {
        if (!free_list.empty()) {
            const std::uint16_t idx = free_list.back();
            free_list.pop_back();
            live[idx] = true;
            ++live_count;
            return idx;
        }
        if (live.size() >= capacity) return invalid_handle;
        live.push_back(true);
        ++live_count;
        return static_cast<std::uint16_t>(live.size() - 1);
    }
    bool is_live(std::uint16_t idx) const { return idx < live.size() && live[idx]; }
    // The caller must have checked is_live: a second release would lower live_count twice and
    // queue the number twice, and two resources would later share it. The handle is dead from here
    // on.
    void release(std::uint16_t idx) {
        live[idx] = false;
        --live_count;
        pending_free.push_back(idx);
    }
    // For a number whose resource was not made after all. No draw can have named it, so it skips
    // pending_free and the next alloc takes it again.
    void undo_alloc(std::uint16_t idx) {
        live[idx] = false;
        --live_count;
        free_list.push_back(idx);
    }
    // Going through pending_free from its end leaves the number released first at the back of
    // free_list, where alloc looks first: releases of 3 and then 5 are given out again as 3 and
    // then 5.
    void end_frame() {
        // Reused lowest first, so handle numbers stay small and predictable.
        for (auto it = pending_free.rbegin(); it != pending_free.rend(); ++it)
            free_list.push_back(*it);
        pending_free.clear();
    }
    // Forgets all numbers without waiting for a frame, as shutdown needs once the backend is gone.
    // The capacity stays for the next init.
    void clear() {
        live.clear();
        free_list.clear();
        pending_free.clear();
        live_count = 0;
    }
};

struct ProgramRecord {
    std::uint16_t vertex = invalid_handle;
    std::uint16_t fragment = invalid_handle;
    // Whether creation took over the caller's shader references instead of adding the program's
    // own.
    bool owns_shaders = false;
    std::vector<std::string> uniform_names;
    std::vector<std::uint16_t> resolved;  // uniform index per name, or invalid
    // uniform_generation counts up from 0, so this start value cannot match it and the first
    // resolve_program call does the work.
    std::uint64_t resolved_generation = UINT64_MAX;
};

// The bytes of one Noop buffer, exactly as many as it has: a reused handle
// holds only its new buffer's bytes, and none is cleared before the caller's
// fill writes it.
class RecordedBytes {
public:
    // Returns room for exactly size bytes. Memory is replaced only when the size changes, so the
    // bytes are either uninitialised or left from before, and the caller must write all of them. A
    // size of 0 frees the memory.
    std::span<std::uint8_t> reset(std::size_t size) {
        if (size != size_) {
            data_ = size == 0 ? nullptr : std::make_unique_for_overwrite<std::uint8_t[]>(size);
            size_ = size;
        }
        return {data_.get(), size_};
    }
    void assign(std::span<const std::uint8_t> bytes) {
        const std::span<std::uint8_t> out = reset(bytes.size());
        // An empty buffer has null pointers here, which memcpy must not be given even for zero
        // bytes.
        if (!bytes.empty()) std::memcpy(out.data(), bytes.data(), bytes.size());
    }
    void release() { reset(0); }
    std::span<const std::uint8_t> bytes() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// `recorded` (noop backend only) holds the buffer's bytes.
struct VertexBufferRecord {
    std::uint32_t size = 0;
    VertexLayout layout;
    RecordedBytes recorded;
};

struct IndexBufferRecord {
    std::uint32_t size = 0;
    bool index32 = false;
    RecordedBytes recorded;
};

struct FrameBufferRecord {
    std::vector<TextureHandle> textures;
    bool owns_textures = false;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

struct UniformRecord {
    std::string name;
    UniformType type = UniformType::vec4;
    // The largest element count asked for under this name; set_uniform copies no more elements
    // than this.
    std::uint16_t num = 1;
    // Successful create_uniform calls for this name not yet matched by a destroy; the uniform goes
    // when it reaches 0.
    std::uint32_t refs = 0;
    // False until the first set_uniform; a uniform without a value gets no snapshot in a draw.
    bool has_value = false;
    std::vector<float> value;
};

}  // namespace device_records

struct Device::Impl {
    std::unique_ptr<DeviceBackend> backend;
    bool initialized = false;
    std::string error;
    Caps caps{};
    BackendType backend_type = BackendType::noop;
    bool keep_bytes = false;  // Noop keeping a copy of each static buffer's bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t reset_flags = 0;

    device_records::HandlePool shaders{gpu_limits::max_shaders};
    device_records::HandlePool programs{gpu_limits::max_programs};
    device_records::HandlePool vertex_buffers{gpu_limits::max_vertex_buffers};
    device_records::HandlePool index_buffers{gpu_limits::max_index_buffers};
    device_records::HandlePool textures{gpu_limits::max_textures};
    device_records::HandlePool frame_buffers{gpu_limits::max_frame_buffers};
    device_records::HandlePool uniforms{gpu_limits::max_uniforms};

    std::vector<std::uint32_t> shader_refs;  // programs holding each shader, plus the caller
    std::vector<device_records::ProgramRecord> program_records;
    std::vector<device_records::VertexBufferRecord> vertex_records;
    std::vector<device_records::IndexBufferRecord> index_records;
    std::vector<TextureInfo> texture_records;
    std::vector<device_records::FrameBufferRecord> frame_buffer_records;
    std::vector<device_records::UniformRecord> uniform_records;
    // Moves on when a uniform name appears or disappears, which makes the programs' resolved lists
    // out of date.
    std::uint64_t uniform_generation = 0;
    // The recorder's draws keep every uniform's value. Within a frame, a
    // value not set again since it was last kept is shared by offset, and
    // a draw after no change at all shares the previous draw's snapshots.
    static constexpr std::uint32_t not_kept = UINT32_MAX;
    std::vector<std::uint32_t> kept_uniform_floats;  // per uniform, into frame.uniform_floats
    // While this is false, the range in the next two fields is what the next recorded draw can
    // share.
    bool uniforms_changed = true;
    std::uint32_t kept_uniform_begin = 0, kept_uniform_count = 0;

    // Destruction waits for the end of the frame: draws already submitted may
    // reference the resource.
    std::vector<std::uint16_t> doomed_shaders, doomed_programs, doomed_vertex_buffers,
        doomed_index_buffers, doomed_textures, doomed_frame_buffers;

    // Settings last from frame to frame. frame() copies them into the frame it renders, so
    // changing a view later does not alter the kept frame.
    std::array<ViewSettings, gpu_limits::max_views> views{};
    // The frame being built. After rendering it changes places with recorded (Noop) or previous
    // (OpenGL), so the two take turns and their memory is reused.
    Frame frame;
    Frame recorded;
    bool has_recorded = false;
    // What the setters have gathered for the next draw; submit copies it, then resets only the
    // parts its discard flags name.
    DrawRecord pending;
    std::uint32_t submit_count = 0;
    std::vector<std::uint32_t> draw_order;  // scratch of sort_draws
    std::vector<DrawRecord> sorted_draws;   // scratch of sort_draws

    // The frame the OpenGL backend drew last, and the resource generations
    // it saw: every creation and destruction of a buffer, program or frame
    // buffer, and every reset, moves the device's generation on; a texture's
    // creation, update and destruction move its own. An equal frame with
    // equal generations draws the same picture.
    Frame previous;
    bool has_previous = false;
    std::uint64_t generation = 0;
    std::uint64_t previous_generation = 0;
    // One counter for all textures, so no two texture changes get the same number.
    std::uint64_t generation_counter = 0;
    std::vector<std::uint64_t> texture_generations;  // by texture index
    std::vector<std::uint64_t> frame_textures;       // of the frame being handed over
    std::vector<std::uint64_t> previous_textures;    // of the previous frame
    // While false, facts_of does not report a frame as unchanged, even an equal one.
    bool frame_reuse = true;
    FrameStats stats;

    void set_error(std::string text) { error = std::move(text); }

    // Creates a buffer that `fill` writes and returns its handle number, or
    // invalid_handle: with `failure` as the error when the device could not
    // make it, with the error untouched when the fill abandoned it. A Noop
    // record that keeps its bytes is written in place, so it is recorded
    // without a copy; otherwise the backend takes the bytes from the staging
    // list, which stays in the cache from one buffer to the next.
    template <typename Record, typename Create>
    std::uint16_t add_filled_buffer(device_records::HandlePool& pool, std::vector<Record>& records,
                                    std::uint32_t size, const BufferFill& fill,
                                    std::string_view failure, Create create) {
        const std::uint16_t idx = pool.alloc();
        if (idx == invalid_handle) {
            set_error(std::string(failure));
            return invalid_handle;
        }
        if (records.size() <= idx) records.resize(idx + 1U);
        Record& record = records[idx];
        std::span<std::uint8_t> bytes;
        if (keep_bytes) {
            bytes = record.recorded.reset(size);
        } else {
            // Grows but does not shrink, so it may be longer than this buffer; the span is cut to
            // size so that the backend gets only this buffer's bytes.
            if (fill_staging.size() < size) fill_staging.resize(size);
            bytes = std::span(fill_staging.data(), size);
        }
        // record and bytes point into records and fill_staging while the fill runs, so the fill
        // must not create another buffer on this device, which could move either of them.
        const bool filled = fill(bytes);
        // The backend is not called after an abandoned fill, so half-written bytes do not reach
        // it. In both failures the number can be used again at once.
        if (!filled || !create(idx, std::span<const std::uint8_t>(bytes))) {
            pool.undo_alloc(idx);
            if (filled) set_error(std::string(failure));
            return invalid_handle;
        }
        record.size = size;
        return idx;
    }
    std::vector<std::uint8_t> fill_staging;  // filled buffers not recorded in place

    // Takes a texture slot, hands the texture to the backend and records it;
    // an invalid handle (with the error set) when either step fails.
    TextureHandle add_texture(const TextureInfo& info, std::span<const std::uint8_t> data) {
        const std::uint16_t idx = textures.alloc();
        // A full pool skips the backend call, and then there is no number to give back either.
        if (idx == invalid_handle || !backend->create_texture(idx, info, data)) {
            if (idx != invalid_handle) textures.undo_alloc(idx);
            set_error("the graphics device could not create a texture");
            return {};
        }
        if (texture_records.size() <= idx) texture_records.resize(idx + 1U);
        texture_records[idx] = info;
        // A reused number gets a new generation here, so a frame drawing the new texture does not
        // equal one that drew its predecessor.
        texture_changed(idx);
        return {idx};
    }

    // A texture's contents are only its draws' business: a frame that draws
    // none of the textures that changed still equals the last one.
    void texture_changed(std::uint16_t idx) {
        if (texture_generations.size() <= idx) texture_generations.resize(idx + 1U, 0);
        // Counting starts at 1, which leaves 0 for textures without an entry, the value
        // collect_texture_generations falls back to.
        texture_generations[idx] = ++generation_counter;
    }

    // The generation of every texture the frame's draws bind, in draw order.
    void collect_texture_generations(const Frame& f, std::vector<std::uint64_t>& out) const {
        out.clear();
        for (const DrawRecord& draw : f.draws)
            for (const TextureBinding& binding : draw.textures)
                if (is_valid(binding.texture))
                    out.push_back(binding.texture.idx < texture_generations.size()
                                      ? texture_generations[binding.texture.idx]
                                      : 0);
    }

    // Groups whose flag is not set carry over into the next draw, so a caller can keep its vertex
    // buffer, for example, while it changes textures. The scissor and the opaque mark belong to
    // the state group.
    void reset_pending(std::uint8_t flags) {
        if (flags & discard::state) {
            pending.state = state::default_state;
            pending.blend_factor_rgba = 0;
            pending.has_scissor = false;
            pending.opaque_fragments = false;
        }
        if (flags & discard::transform) pending.transform = identity;
        if (flags & discard::bindings) pending.textures = {};
        if (flags & discard::vertex_streams) pending.vertices = {};
        if (flags & discard::index_buffer) pending.indices = {};
        if (flags & discard::instance_data) pending.instances = {};
    }

    // Works out what frame() tells the backend about a sorted frame. The texture generations are
    // collected even when the frame cannot match, because frame() keeps them as previous_textures
    // for the next comparison.
    FrameFacts facts_of(const Frame& f) {
        FrameFacts facts;
        bool frame_buffers = false;
        facts.draws_anew = draws_main_target_anew(f, width, height, frame_buffers);
        collect_texture_generations(f, frame_textures);
        // The cheap tests come first and same_frame, which goes through all transient bytes, comes
        // last. A frame that uses frame buffers or wants a screenshot does not count as unchanged,
        // however equal it is.
        facts.unchanged = facts.draws_anew && !frame_buffers && frame_reuse && has_previous &&
                          generation == previous_generation && !f.screenshot_requested &&
                          frame_textures == previous_textures && same_frame(f, previous);
        return facts;
    }

    // Puts the draws in processing order: views in id order; within a view,
    // submission order unless the view sorts by depth. The records are large,
    // so their order is found on indices and each record moves once.
    void sort_draws(Frame& f) {
        // Says whether a must come before b. Equal draws give false both ways, as a sort needs,
        // and stable_sort then leaves them in submission order. Depths are compared only within
        // one view, so the mode of a's view holds for b too.
        const auto in_order = [&](const DrawRecord& a, const DrawRecord& b) {
            if (a.view != b.view) return a.view < b.view;
            const ViewMode mode = f.views[a.view].mode;
            if (mode == ViewMode::depth_ascending) return a.depth < b.depth;
            if (mode == ViewMode::depth_descending) return a.depth > b.depth;
            return false;
        };
        // If no draw belongs ahead of the one before it, the whole list is in order and no record
        // has to move.
        bool sorted = true;
        for (std::size_t i = 1; i < f.draws.size() && sorted; ++i)
            sorted = !in_order(f.draws[i], f.draws[i - 1]);
        if (sorted) return;
        draw_order.resize(f.draws.size());
        for (std::uint32_t i = 0; i < draw_order.size(); ++i)
            draw_order[i] = i;
        std::stable_sort(
            draw_order.begin(), draw_order.end(),
            [&](std::uint32_t a, std::uint32_t b) { return in_order(f.draws[a], f.draws[b]); });
        // Still holds the records swapped out by the last sort. Clearing keeps its memory, and the
        // swap at the end lets both lists keep theirs for later frames.
        sorted_draws.clear();
        sorted_draws.reserve(f.draws.size());
        for (const std::uint32_t i : draw_order)
            sorted_draws.push_back(std::move(f.draws[i]));
        std::swap(f.draws, sorted_draws);
    }

    // Drops one reference, the caller's or a program's, and dooms the shader with the last one. A
    // shader starts at 1, goes to 2 when a program shares it and back to 1 when the caller
    // destroys it; it then lives until that program goes. Dead numbers are ignored.
    void release_shader_ref(std::uint16_t idx) {
        if (!shaders.is_live(idx) || shader_refs[idx] == 0) return;
        if (--shader_refs[idx] == 0) {
            shaders.release(idx);
            doomed_shaders.push_back(idx);
        }
    }

    // Matches the program's uniform names with live uniforms, and does so again only after the set
    // of uniforms has changed. A name without a uniform stays invalid_handle until then. The
    // position of a name in the list is its program slot.
    void resolve_program(device_records::ProgramRecord& program) {
        if (program.resolved_generation == uniform_generation) return;
        program.resolved.assign(program.uniform_names.size(), invalid_handle);
        for (std::size_t i = 0; i < program.uniform_names.size(); ++i) {
            for (std::size_t u = 0; u < uniform_records.size(); ++u) {
                // The list also has the records of destroyed uniforms, so the number must be live
                // as well as the name equal.
                if (uniforms.is_live(static_cast<std::uint16_t>(u)) &&
                    uniform_records[u].name == program.uniform_names[i]) {
                    program.resolved[i] = static_cast<std::uint16_t>(u);
                    break;
                }
            }
        }
        program.resolved_generation = uniform_generation;
    }

    // Every uniform with a value, as the recorder keeps them for a draw.
    void snapshot_all_uniforms(DrawRecord& draw) {
        // Nothing was set, created or destroyed since the last recorded draw, so its snapshot
        // range serves again: ten draws after one set_uniform store a single set of snapshots.
        if (!uniforms_changed) {
            draw.uniform_begin = kept_uniform_begin;
            draw.uniform_count = kept_uniform_count;
            return;
        }
        if (kept_uniform_floats.size() < uniform_records.size())
            kept_uniform_floats.resize(uniform_records.size(), not_kept);
        for (std::size_t u = 0; u < uniform_records.size(); ++u) {
            const device_records::UniformRecord& record = uniform_records[u];
            if (!uniforms.is_live(static_cast<std::uint16_t>(u)) || !record.has_value ||
                record.type == UniformType::sampler)
                continue;
            UniformSnapshot snap;
            snap.handle = {static_cast<std::uint16_t>(u)};
            // 0xFFFF stands for no slot, because the recorder does not match uniforms with program
            // names.
            snap.program_slot = 0xFFFF;
            snap.floats = static_cast<std::uint16_t>(record.value.size());
            std::uint32_t& kept = kept_uniform_floats[u];
            // Floats are stored once per value and frame. When A and B are kept and only B is set
            // again, the next draw gets new snapshots for both, but only B's floats are added; A's
            // snapshot points at the old offset.
            if (kept == not_kept) {
                kept = static_cast<std::uint32_t>(frame.uniform_floats.size());
                frame.uniform_floats.insert(frame.uniform_floats.end(), record.value.begin(),
                                            record.value.end());
            }
            snap.offset = kept;
            frame.uniforms.push_back(snap);
        }
        // submit sets uniform_begin before calling this, so the difference is exactly the number
        // of snapshots added here.
        draw.uniform_count = static_cast<std::uint32_t>(frame.uniforms.size()) - draw.uniform_begin;
        kept_uniform_begin = draw.uniform_begin;
        kept_uniform_count = draw.uniform_count;
        uniforms_changed = false;
    }

    // Called when a uniform is created, destroyed or set, so that the next recorded draw stores
    // its floats anew. A number past the list needs no entry, as the list is later extended with
    // not_kept.
    void forget_kept_uniform(std::uint16_t u) {
        if (u < kept_uniform_floats.size()) kept_uniform_floats[u] = not_kept;
        uniforms_changed = true;
    }

    // Needed whenever uniform_floats is emptied: an offset kept from before would lead to another
    // uniform's floats or past the end.
    void forget_kept_uniforms() {
        std::fill(kept_uniform_floats.begin(), kept_uniform_floats.end(), not_kept);
        uniforms_changed = true;
    }

    // Copies the current value into the frame, so a later set_uniform leaves draws already
    // submitted alone. slot is the position of the name in the program. Samplers are left out
    // here, since submit writes their slot into the texture binding instead.
    void snapshot_uniform(std::uint16_t u, std::uint16_t slot) {
        const device_records::UniformRecord& record = uniform_records[u];
        if (!record.has_value || record.type == UniformType::sampler) return;
        UniformSnapshot snap;
        snap.handle = {u};
        snap.program_slot = slot;
        snap.offset = static_cast<std::uint32_t>(frame.uniform_floats.size());
        snap.floats = static_cast<std::uint16_t>(record.value.size());
        frame.uniform_floats.insert(frame.uniform_floats.end(), record.value.begin(),
                                    record.value.end());
        frame.uniforms.push_back(snap);
    }

    // Frees what was destroyed during the frame just rendered. Programs go before shaders, because
    // dropping a program's references can add to doomed_shaders, and frame buffers go before the
    // doomed textures that may be attached to them. The pools come last, so a number becomes free
    // only after its backend object is gone.
    void destroy_doomed() {
        for (std::uint16_t idx : doomed_programs) {
            backend->destroy_program(idx);
            // An owning program holds the caller's reference to each shader,
            // a sharing one a reference of its own: either way one goes.
            device_records::ProgramRecord& record = program_records[idx];
            release_shader_ref(record.vertex);
            release_shader_ref(record.fragment);
            record = {};
        }
        doomed_programs.clear();
        for (std::uint16_t idx : doomed_shaders)
            backend->destroy_shader(idx);
        doomed_shaders.clear();
        for (std::uint16_t idx : doomed_frame_buffers) {
            backend->destroy_frame_buffer(idx);
            device_records::FrameBufferRecord& record = frame_buffer_records[idx];
            if (record.owns_textures) {
                for (TextureHandle t : record.textures) {
                    if (textures.is_live(t.idx)) {
                        textures.release(t.idx);
                        backend->destroy_texture(t.idx);
                    }
                }
            }
            record = {};
        }
        doomed_frame_buffers.clear();
        for (std::uint16_t idx : doomed_textures)
            backend->destroy_texture(idx);
        doomed_textures.clear();
        // A destroyed buffer's recorded bytes go with it: a handle reused for
        // a smaller buffer would otherwise keep the largest one it ever held.
        for (std::uint16_t idx : doomed_vertex_buffers) {
            backend->destroy_vertex_buffer(idx);
            vertex_records[idx].recorded.release();
        }
        doomed_vertex_buffers.clear();
        for (std::uint16_t idx : doomed_index_buffers) {
            backend->destroy_index_buffer(idx);
            index_records[idx].recorded.release();
        }
        doomed_index_buffers.clear();
        // Uniforms have no backend object to destroy, but their released numbers wait for the end
        // of the frame like the others.
        for (device_records::HandlePool* pool :
             {&shaders, &programs, &vertex_buffers, &index_buffers, &textures, &frame_buffers,
              &uniforms})
            pool->end_frame();
    }

    // Empties the lists and keeps their memory. In frame() it must follow the swap, because the
    // frame swapped in still holds older draws. It must also come before the first transient
    // allocation, because reserving later could move bytes already handed out.
    void begin_frame_storage() {
        frame.draws.clear();
        frame.touched = {};
        frame.uniforms.clear();
        frame.uniform_floats.clear();
        forget_kept_uniforms();
        frame.transient_vertices_used = 0;
        frame.transient_indices_used = 0;
        frame.screenshot_requested = false;
        frame.screenshot_path.clear();
        frame.transient_vertices.reserve(gpu_limits::transient_vertex_bytes);
        frame.transient_indices.reserve(gpu_limits::transient_index_bytes);
        submit_count = 0;
    }
};

// Searches the draw's own snapshot range. An empty span means that no value was kept for this
// uniform with the draw. The span points into the frame and must not outlive its contents.
std::span<const float> Frame::uniform_value(const DrawRecord& draw, UniformHandle handle) const {
    for (std::uint32_t i = 0; i < draw.uniform_count; ++i) {
        const UniformSnapshot& snap = uniforms[draw.uniform_begin + i];
        if (snap.handle.idx == handle.idx)
            return {uniform_floats.data() + snap.offset, snap.floats};
    }
    return {};
}

// Gives the bytes a draw reads from transient storage, and an empty span for a static buffer or no
// buffer. The byte offset and the start vertex add up: offset 64, stride 16, start 2 and 3
// vertices give bytes 96 to 143.
std::span<const std::uint8_t> Frame::vertex_bytes(const DrawRecord& draw) const {
    if (!draw.vertices.present || !draw.vertices.transient) return {};
    const std::uint32_t stride = draw.vertices.layout.stride;
    const std::uint64_t begin =
        std::uint64_t{draw.vertices.offset} + std::uint64_t{draw.vertices.start_vertex} * stride;
    const std::uint64_t size = std::uint64_t{draw.vertices.num_vertices} * stride;
    // The sums are 64-bit, so a huge start or count is caught here instead of wrapping round to a
    // small offset.
    if (begin + size > transient_vertices.size()) return {};
    return {transient_vertices.data() + begin, static_cast<std::size_t>(size)};
}

// Works like vertex_bytes in units of 2 or 4 bytes: offset 40 and first 6 with 16-bit indices
// begin at byte 52.
std::span<const std::uint8_t> Frame::index_bytes(const DrawRecord& draw) const {
    if (!draw.indices.present || !draw.indices.transient) return {};
    const std::uint32_t width = draw.indices.index32 ? 4 : 2;
    const std::uint64_t begin =
        std::uint64_t{draw.indices.offset} + std::uint64_t{draw.indices.first} * width;
    const std::uint64_t size = std::uint64_t{draw.indices.num} * width;
    if (begin + size > transient_indices.size()) return {};
    return {transient_indices.data() + begin, static_cast<std::size_t>(size)};
}

// Needed before a layout is built a second time, because add() goes on from the stride it finds.
VertexLayout& VertexLayout::begin() {
    elements = {};
    stride = 0;
    return *this;
}

// Appends an attribute at the current end of the vertex, so the order of the calls decides the
// offsets: three float32 and then four uint8 get offsets 0 and 12 and a stride of 16. No padding
// is put in. Adding an attribute again moves it to the new offset, and the stride grows all the
// same.
VertexLayout& VertexLayout::add(Attrib attrib, std::uint8_t count, AttribType type, bool normalized,
                                bool as_int) {
    Element& e = elements[static_cast<std::size_t>(attrib)];
    e.present = true;
    e.count = count;
    e.type = type;
    e.normalized = normalized;
    e.as_int = as_int;
    e.offset = stride;
    stride = static_cast<std::uint16_t>(stride + count * attrib_type_size(type));
    return *this;
}

std::uint32_t attrib_type_size(AttribType type) {
    switch (type) {
        case AttribType::uint8:
            return 1;
        case AttribType::int16:
        case AttribType::half:
            return 2;
        case AttribType::float32:
            return 4;
    }
    return 4;
}

Device::Device() : impl(std::make_unique<Impl>()) {}

Device::~Device() {
    shutdown();
}

// Starts the backend and an empty first frame. After a failure the device is still uninitialized,
// with the reason in last_error(), and init may be called again. After a success another init is
// refused until shutdown.
bool Device::init(const InitConfig& config) {
    Impl& s = *impl;
    if (s.initialized) {
        s.set_error("the graphics device is already initialized");
        return false;
    }
    BackendType type = config.backend;
    // Automatic means OpenGL here; the Noop recorder has to be asked for explicitly.
    if (type == BackendType::automatic) type = BackendType::opengl;
    s.backend = type == BackendType::noop ? make_noop_backend() : make_opengl_backend();
    s.caps = config.noop_caps;
    std::string error;
    if (!s.backend->init(config, s.caps, error)) {
        s.backend.reset();
        s.set_error(error.empty() ? "the graphics device backend failed to start" : error);
        return false;
    }
    s.caps.backend = type;
    s.backend_type = type;
    // Only the recorder keeps buffer bytes; with OpenGL the option has no effect.
    s.keep_bytes = type == BackendType::noop && config.keep_buffer_bytes;
    s.initialized = true;
    s.width = config.width;
    s.height = config.height;
    s.reset_flags = config.reset_flags;
    // shutdown leaves the views and the pending draw as they were, so a second init has to put
    // them back to their defaults.
    s.views = {};
    s.pending = {};
    s.begin_frame_storage();
    s.has_recorded = false;
    s.has_previous = false;
    s.stats = {};
    s.error.clear();
    return true;
}

// Does nothing without a successful init, so the destructor may follow an explicit call. Numbers
// start from 0 again after the next init, so a handle kept from before could then name a different
// resource.
void Device::shutdown() {
    Impl& s = *impl;
    if (!s.initialized) return;
    // Everything still alive goes with the backend's context.
    s.backend->shutdown();
    s.backend.reset();
    for (device_records::HandlePool* pool :
         {&s.shaders, &s.programs, &s.vertex_buffers, &s.index_buffers, &s.textures,
          &s.frame_buffers, &s.uniforms})
        pool->clear();
    s.shader_refs.clear();
    s.program_records.clear();
    s.vertex_records.clear();
    s.index_records.clear();
    s.texture_records.clear();
    s.frame_buffer_records.clear();
    s.uniform_records.clear();
    s.forget_kept_uniforms();
    s.doomed_shaders.clear();
    s.doomed_programs.clear();
    s.doomed_vertex_buffers.clear();
    s.doomed_index_buffers.clear();
    s.doomed_textures.clear();
    s.doomed_frame_buffers.clear();
    // Replacing the frames also gives back their transient storage, which the next init reserves
    // again.
    s.frame = {};
    s.recorded = {};
    s.has_recorded = false;
    s.previous = {};
    s.has_previous = false;
    s.initialized = false;
}

bool Device::is_initialized() const {
    return impl->initialized;
}
std::string_view Device::last_error() const {
    return impl->error;
}
const Caps& Device::caps() const {
    return impl->caps;
}
BackendType Device::backend() const {
    return impl->backend_type;
}
std::uint32_t Device::reset_flags() const {
    return impl->reset_flags;
}
void Device::set_debug(std::uint32_t) {}

// Takes the new size of the main target. Moving the generation on keeps the next frame from
// matching the one drawn before the reset, even when both hold the same draws.
void Device::reset(std::uint32_t width, std::uint32_t height, std::uint32_t flags) {
    Impl& s = *impl;
    if (!s.initialized) return;
    s.width = width;
    s.height = height;
    s.reset_flags = flags;
    ++s.generation;
    s.backend->reset(width, height, flags);
}

void Device::set_frame_reuse(bool enabled) {
    impl->frame_reuse = enabled;
}

const FrameStats& Device::frame_stats() const {
    return impl->stats;
}

// Null until the recorder has rendered a frame, and at all times with OpenGL. The next frame()
// call puts another frame's contents behind the pointer, so read what is needed before that.
const Frame* Device::last_recorded_frame() const {
    return impl->has_recorded ? &impl->recorded : nullptr;
}

// A live buffer also gives an empty span unless init was asked to keep buffer bytes and the
// backend is the Noop one.
std::span<const std::uint8_t> Device::recorded_vertex_buffer(VertexBufferHandle handle) const {
    const Impl& s = *impl;
    if (!s.initialized || !s.vertex_buffers.is_live(handle.idx)) return {};
    const device_records::VertexBufferRecord& record = s.vertex_records[handle.idx];
    return record.recorded.bytes();
}

std::span<const std::uint8_t> Device::recorded_index_buffer(IndexBufferHandle handle) const {
    const Impl& s = *impl;
    if (!s.initialized || !s.index_buffers.is_live(handle.idx)) return {};
    const device_records::IndexBufferRecord& record = s.index_records[handle.idx];
    return record.recorded.bytes();
}

// Lists are counted by capacity, not by use, so each frame that has been started adds its whole
// transient reserve. Recorded buffers count with their exact size.
DeviceMemory Device::memory() const {
    const Impl& s = *impl;
    DeviceMemory out;
    for (const device_records::VertexBufferRecord& record : s.vertex_records)
        out.recorded_vertex_bytes += record.recorded.bytes().size();
    for (const device_records::IndexBufferRecord& record : s.index_records)
        out.recorded_index_bytes += record.recorded.bytes().size();
    for (const Frame* f : {&s.frame, &s.recorded, &s.previous})
        out.frame_bytes += f->transient_vertices.capacity() + f->transient_indices.capacity() +
                           f->draws.capacity() * sizeof(DrawRecord) +
                           f->uniform_floats.capacity() * sizeof(float) +
                           f->uniforms.capacity() * sizeof(UniformSnapshot);
    out.frame_bytes += s.sorted_draws.capacity() * sizeof(DrawRecord);
    out.staging_bytes = s.fill_staging.capacity();
    return out;
}

// A uniform created twice under one name counts once. A released number leaves the count at once,
// before the backend object behind it is freed.
ResourceCounts Device::resource_counts() const {
    const Impl& s = *impl;
    return {s.shaders.live_count,       s.programs.live_count, s.vertex_buffers.live_count,
            s.index_buffers.live_count, s.textures.live_count, s.frame_buffers.live_count,
            s.uniforms.live_count};
}

// Renders the frame built since the last call, starts the next and returns the number of the one
// rendered, or 0 without init. The order is fixed: sorting comes before facts_of, which relies on
// it, and rendering comes before destroy_doomed, which removes objects the draws may still use.
std::uint32_t Device::frame() {
    Impl& s = *impl;
    if (!s.initialized) return 0;
    Frame& f = s.frame;
    f.views = s.views;
    s.sort_draws(f);
    // The recorder draws nothing, so it is spared the comparison.
    const FrameFacts facts = s.backend_type == BackendType::noop ? FrameFacts{} : s.facts_of(f);
    const RenderReport report = s.backend->render(f, facts);
    ++s.stats.frames;
    if (report.reused) ++s.stats.reused;
    s.stats.last_draws = static_cast<std::uint32_t>(f.draws.size());
    s.stats.last_draw_calls = report.draw_calls;
    s.stats.last_transient_bytes = f.transient_vertices_used + f.transient_indices_used;
    // A reused frame leaves the figure of the last frame that was really rendered.
    if (!report.reused) s.stats.last_offscreen = report.offscreen;
    // Taken before the swap, since f refers to s.frame and means the other frame's storage
    // afterwards.
    const std::uint32_t number = f.number;
    if (s.backend_type == BackendType::noop) {
        std::swap(s.frame, s.recorded);
        s.has_recorded = true;
    } else {
        // The frame, its texture generations and the device generation are stored together,
        // because facts_of compares the next frame with all three.
        std::swap(s.frame, s.previous);
        std::swap(s.frame_textures, s.previous_textures);
        s.has_previous = true;
        s.previous_generation = s.generation;
    }
    s.destroy_doomed();
    s.begin_frame_storage();
    // The frame swapped in carries an older number, so the count is continued from the one just
    // rendered.
    s.frame.number = number + 1;
    return number;
}

// Hands the source to the backend and returns a shader with one reference, the caller's. That
// reference ends with destroy or passes to a program that takes the shaders over. When the backend
// refuses, the number goes back to the pool and the message goes to both last_error() and the
// diagnostics.
ShaderHandle Device::create_shader(ShaderStage stage, std::span<const std::uint8_t> source,
                                   std::string_view name) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    if (source.empty()) {
        s.set_error("shader source is empty: " + std::string(name));
        return {};
    }
    const std::uint16_t idx = s.shaders.alloc();
    if (idx == invalid_handle) {
        s.set_error("shader handle space exhausted");
        return {};
    }
    std::string error;
    if (!s.backend->create_shader(idx, stage, source, name, error)) {
        s.shaders.undo_alloc(idx);
        s.set_error(error);
        core::diagnostic("renderer", error);
        return {};
    }
    if (s.shader_refs.size() <= idx) s.shader_refs.resize(idx + 1U, 0);
    s.shader_refs[idx] = 1;
    return {idx};
}

// Gives up the caller's reference only. While a program still shares the shader, it and its handle
// stay alive.
void Device::destroy(ShaderHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.shaders.is_live(handle.idx)) return;
    s.release_shader_ref(handle.idx);
}

// Makes a program from two live shaders. With destroy_shaders the caller's references pass to the
// program, or are dropped when creation fails, so on an initialized device the caller must not
// destroy the shaders afterwards.
ProgramHandle Device::create_program(ShaderHandle vertex, ShaderHandle fragment,
                                     bool destroy_shaders) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    if (!s.shaders.is_live(vertex.idx) || !s.shaders.is_live(fragment.idx)) {
        s.set_error("a shader program needs two live shaders");
        if (destroy_shaders) {
            destroy(vertex);
            destroy(fragment);
        }
        return {};
    }
    const std::uint16_t idx = s.programs.alloc();
    // The message for a full pool, when the backend is not asked and so cannot give a reason of
    // its own.
    std::string error = "shader program handle space exhausted";
    std::vector<std::string> names;
    if (idx == invalid_handle ||
        !s.backend->create_program(idx, vertex.idx, fragment.idx, names, error)) {
        if (idx != invalid_handle) s.programs.undo_alloc(idx);
        s.set_error(error);
        core::diagnostic("renderer", error);
        if (destroy_shaders) {
            destroy(vertex);
            destroy(fragment);
        }
        return {};
    }
    if (s.program_records.size() <= idx) s.program_records.resize(idx + 1U);
    device_records::ProgramRecord& record = s.program_records[idx];
    record = {};
    record.vertex = vertex.idx;
    record.fragment = fragment.idx;
    record.owns_shaders = destroy_shaders;
    // Slots are positions in the list that is left: if the backend reports u_view, u_tint and
    // u_fog, then u_tint has slot 0 and u_fog slot 1.
    for (std::string& name : names)
        if (!is_predefined(name)) record.uniform_names.push_back(std::move(name));
    // The program holds the shaders; an owning program takes over the
    // caller's reference, a sharing one adds its own.
    if (!destroy_shaders) {
        ++s.shader_refs[vertex.idx];
        ++s.shader_refs[fragment.idx];
    }
    return {idx};
}

// The handle is dead at once, so later submits with it are dropped, while draws already in the
// frame keep the program until they have been rendered.
void Device::destroy(ProgramHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.programs.is_live(handle.idx)) return;
    ++s.generation;
    s.programs.release(handle.idx);
    s.doomed_programs.push_back(handle.idx);
}

VertexBufferHandle Device::create_vertex_buffer(std::span<const std::uint8_t> data,
                                                const VertexLayout& layout) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    // A stride of 0 is refused because set_vertex_buffer divides by it, and data over UINT32_MAX
    // bytes because the record holds a 32-bit size.
    if (data.empty() || layout.stride == 0 || data.size() > UINT32_MAX) {
        s.set_error("a vertex buffer needs data and a layout");
        return {};
    }
    const std::uint16_t idx = s.vertex_buffers.alloc();
    ++s.generation;
    if (idx == invalid_handle || !s.backend->create_vertex_buffer(idx, data)) {
        if (idx != invalid_handle) s.vertex_buffers.undo_alloc(idx);
        s.set_error("the graphics device could not create a vertex buffer");
        return {};
    }
    if (s.vertex_records.size() <= idx) s.vertex_records.resize(idx + 1U);
    // The record of a reused handle holds the new buffer's bytes only.
    device_records::VertexBufferRecord& record = s.vertex_records[idx];
    record.size = static_cast<std::uint32_t>(data.size());
    record.layout = layout;
    if (s.keep_bytes) record.recorded.assign(data);
    return {idx};
}

VertexBufferHandle Device::create_vertex_buffer(std::uint32_t size, const VertexLayout& layout,
                                                const BufferFill& fill) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    if (size == 0 || layout.stride == 0) {
        s.set_error("a vertex buffer needs data and a layout");
        return {};
    }
    const std::uint16_t idx = s.add_filled_buffer(
        s.vertex_buffers, s.vertex_records, size, fill,
        "the graphics device could not create a vertex buffer",
        [&](std::uint16_t i, auto bytes) { return s.backend->create_vertex_buffer(i, bytes); });
    if (idx == invalid_handle) return {};
    // add_filled_buffer serves both kinds of buffer and records only the size, so the layout is
    // added here, before set_vertex_buffer can divide by its stride.
    s.vertex_records[idx].layout = layout;
    return {idx};
}

void Device::destroy(VertexBufferHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.vertex_buffers.is_live(handle.idx)) return;
    ++s.generation;
    s.vertex_buffers.release(handle.idx);
    s.doomed_vertex_buffers.push_back(handle.idx);
}

IndexBufferHandle Device::create_index_buffer(std::span<const std::uint8_t> data,
                                              std::uint16_t flags) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    const bool index32 = (flags & buffer::index32) != 0;
    // 10 bytes make five 16-bit indices, but as 32-bit ones they are refused, since two bytes
    // would be left over.
    if (data.empty() || data.size() > UINT32_MAX || data.size() % (index32 ? 4 : 2) != 0) {
        s.set_error("an index buffer needs whole indices");
        return {};
    }
    const std::uint16_t idx = s.index_buffers.alloc();
    ++s.generation;
    if (idx == invalid_handle || !s.backend->create_index_buffer(idx, data)) {
        if (idx != invalid_handle) s.index_buffers.undo_alloc(idx);
        s.set_error("the graphics device could not create an index buffer");
        return {};
    }
    if (s.index_records.size() <= idx) s.index_records.resize(idx + 1U);
    device_records::IndexBufferRecord& record = s.index_records[idx];
    record.size = static_cast<std::uint32_t>(data.size());
    record.index32 = index32;
    if (s.keep_bytes) record.recorded.assign(data);
    return {idx};
}

IndexBufferHandle Device::create_index_buffer(std::uint32_t size, const BufferFill& fill,
                                              std::uint16_t flags) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    const bool index32 = (flags & buffer::index32) != 0;
    if (size == 0 || size % (index32 ? 4 : 2) != 0) {
        s.set_error("an index buffer needs whole indices");
        return {};
    }
    const std::uint16_t idx = s.add_filled_buffer(
        s.index_buffers, s.index_records, size, fill,
        "the graphics device could not create an index buffer",
        [&](std::uint16_t i, auto bytes) { return s.backend->create_index_buffer(i, bytes); });
    if (idx == invalid_handle) return {};
    // set_index_buffer needs the width to turn the recorded byte size into a number of indices.
    s.index_records[idx].index32 = index32;
    return {idx};
}

void Device::destroy(IndexBufferHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.index_buffers.is_live(handle.idx)) return;
    ++s.generation;
    s.index_buffers.release(handle.idx);
    s.doomed_index_buffers.push_back(handle.idx);
}

// Says how many of num vertices still fit in this frame, without taking the room. The start is
// first rounded up to a multiple of the stride, and the gap counts as used: with 100 bytes taken
// and a stride of 12, the vertices would begin at byte 108.
std::uint32_t Device::transient_vertex_available(std::uint32_t num,
                                                 const VertexLayout& layout) const {
    const Impl& s = *impl;
    if (!s.initialized || layout.stride == 0) return 0;
    const std::uint32_t start = align_up(s.frame.transient_vertices_used, layout.stride);
    if (start >= gpu_limits::transient_vertex_bytes) return 0;
    const std::uint32_t fit = (gpu_limits::transient_vertex_bytes - start) / layout.stride;
    return std::min(num, fit);
}

// Indices have a storage and a used count of their own. With 6 bytes taken, 32-bit indices would
// begin at byte 8, a multiple of their width.
std::uint32_t Device::transient_index_available(std::uint32_t num, bool index32) const {
    const Impl& s = *impl;
    if (!s.initialized) return 0;
    const std::uint32_t width = index32 ? 4 : 2;
    const std::uint32_t start = align_up(s.frame.transient_indices_used, width);
    if (start >= gpu_limits::transient_index_bytes) return 0;
    return std::min(num, (gpu_limits::transient_index_bytes - start) / width);
}

// Instance data lies in the transient vertex storage, so instances and vertices take room from
// each other. A stride that is 0 or not a multiple of 16 gives 0, which makes
// alloc_instance_data_buffer fail.
std::uint32_t Device::instance_data_available(std::uint32_t num, std::uint16_t stride) const {
    const Impl& s = *impl;
    if (!s.initialized || stride == 0 || stride % 16 != 0) return 0;
    const std::uint32_t start = align_up(s.frame.transient_vertices_used, stride);
    if (start >= gpu_limits::transient_vertex_bytes) return 0;
    return std::min(num, (gpu_limits::transient_vertex_bytes - start) / stride);
}

// Takes room for all num vertices or for none; on failure out is left as it was. The bytes behind
// out->data must be written before frame(), which hands the storage over to be rendered.
bool Device::alloc_transient_vertex_buffer(TransientVertexBuffer* out, std::uint32_t num,
                                           const VertexLayout& layout) {
    Impl& s = *impl;
    if (out == nullptr || num == 0 || transient_vertex_available(num, layout) < num) return false;
    const std::uint32_t start = align_up(s.frame.transient_vertices_used, layout.stride);
    out->offset = start;
    // The test above bounds this product by the transient capacity.
    out->size = num * layout.stride;
    out->stride = layout.stride;
    out->start_vertex = 0;
    out->layout = layout;
    out->data = transient_bytes(s.frame.transient_vertices, start, out->size);
    s.frame.transient_vertices_used = start + out->size;
    return true;
}

// Works as for vertices, but with the start rounded up to the index width. start_index is 0
// because the offset already leads to the first index.
bool Device::alloc_transient_index_buffer(TransientIndexBuffer* out, std::uint32_t num,
                                          bool index32) {
    Impl& s = *impl;
    if (out == nullptr || num == 0 || transient_index_available(num, index32) < num) return false;
    const std::uint32_t width = index32 ? 4 : 2;
    const std::uint32_t start = align_up(s.frame.transient_indices_used, width);
    out->offset = start;
    out->size = num * width;
    out->start_index = 0;
    out->index32 = index32;
    out->data = transient_bytes(s.frame.transient_indices, start, out->size);
    s.frame.transient_indices_used = start + out->size;
    return true;
}

bool Device::alloc_transient_buffers(TransientVertexBuffer* vertices, const VertexLayout& layout,
                                     std::uint32_t num_vertices, TransientIndexBuffer* indices,
                                     std::uint32_t num_indices, bool index32) {
    // Both storages are tested before either is used, so a lack of room for indices does not leave
    // vertices allocated for nothing.
    if (transient_vertex_available(num_vertices, layout) < num_vertices ||
        transient_index_available(num_indices, index32) < num_indices)
        return false;
    return alloc_transient_vertex_buffer(vertices, num_vertices, layout) &&
           alloc_transient_index_buffer(indices, num_indices, index32);
}

bool Device::alloc_instance_data_buffer(InstanceDataBuffer* out, std::uint32_t num,
                                        std::uint16_t stride) {
    Impl& s = *impl;
    if (out == nullptr || num == 0 || instance_data_available(num, stride) < num) return false;
    const std::uint32_t start = align_up(s.frame.transient_vertices_used, stride);
    out->offset = start;
    out->size = num * stride;
    out->num = num;
    out->stride = stride;
    out->data = transient_bytes(s.frame.transient_vertices, start, out->size);
    // This count is shared with transient vertices, so vertices allocated next begin behind the
    // instances, rounded up to their own stride: after 128 bytes, a stride of 12 begins at 132.
    s.frame.transient_vertices_used = start + out->size;
    return true;
}

// Refuses cube maps and texture arrays. A depth above 1 needs 3D support and rgba8. Depth formats
// are accepted for flat textures whether or not they are render targets.
bool Device::is_texture_valid(std::uint16_t depth, bool cube_map, std::uint16_t layers,
                              TextureFormat format, std::uint64_t flags) const {
    if (!impl->initialized || cube_map || layers > 1 || format >= TextureFormat::count)
        return false;
    if (depth > 1) return impl->caps.texture_3d && format == TextureFormat::rgba8;
    const bool render_target = (flags & texture_flags::rt_mask) != 0;
    if (is_depth(format)) return true;
    return !render_target || format == TextureFormat::rgba8 || format == TextureFormat::bgra8 ||
           format == TextureFormat::r8;
}

TextureHandle Device::create_texture_2d(std::uint16_t width, std::uint16_t height, bool mips,
                                        std::uint16_t layers, TextureFormat format,
                                        std::uint64_t flags, std::span<const std::uint8_t> data) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    if (width == 0 || height == 0 || width > s.caps.max_texture_size ||
        height > s.caps.max_texture_size || !is_texture_valid(1, false, layers, format, flags)) {
        s.set_error("texture size or format is not supported by the graphics device");
        return {};
    }
    TextureInfo info{format, width, height, 1, mips, flags};
    // Data may be missing, cover the top level or cover the full mip chain; other sizes are
    // refused. A 4x4 r8 texture with mips takes 16 bytes or 16 + 4 + 1 = 21.
    if (!data.empty() && data.size() != texture_bytes(info, false) &&
        data.size() != texture_bytes(info, true)) {
        s.set_error("texture data does not match the texture's size");
        return {};
    }
    // With mips and only the top level given, the backend builds the rest.
    return s.add_texture(info, data);
}

TextureHandle Device::create_texture_3d(std::uint16_t width, std::uint16_t height,
                                        std::uint16_t depth, bool mips, TextureFormat format,
                                        std::uint64_t flags, std::span<const std::uint8_t> data) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    // The format check gets a depth of at least 2, so the 3D rules apply even to a texture that is
    // one slice deep.
    if (width == 0 || height == 0 || depth == 0 || width > s.caps.max_texture_size ||
        height > s.caps.max_texture_size || depth > s.caps.max_texture_size ||
        !is_texture_valid(std::max<std::uint16_t>(depth, 2), false, 1, format, flags)) {
        s.set_error("3D texture size or format is not supported by the graphics device");
        return {};
    }
    TextureInfo info{format, width, height, depth, mips, flags};
    // Only the top level is accepted here, even when mips are wanted; create_texture_2d also takes
    // the full chain.
    if (!data.empty() && data.size() != texture_bytes(info, false)) {
        s.set_error("texture data does not match the texture's size");
        return {};
    }
    return s.add_texture(info, data);
}

// Replaces a rectangle of one mip level. pitch is the distance in bytes from one row to the next,
// with 0 for rows that follow each other without a gap. A rectangle that does not fit or data that
// is too short gives false and leaves the texture and last_error() alone.
bool Device::update_texture_2d(TextureHandle handle, std::uint16_t layer, std::uint8_t mip,
                               std::uint16_t x, std::uint16_t y, std::uint16_t width,
                               std::uint16_t height, std::span<const std::uint8_t> data,
                               std::uint16_t pitch) {
    Impl& s = *impl;
    if (!s.initialized || !s.textures.is_live(handle.idx) || layer != 0) return false;
    const TextureInfo& info = s.texture_records[handle.idx];
    // Sides halve with each level and stop at 1: level 2 of a 10x3 texture is 2x1.
    const std::uint32_t level_w = std::max(1U, std::uint32_t{info.width} >> mip);
    const std::uint32_t level_h = std::max(1U, std::uint32_t{info.height} >> mip);
    const std::uint32_t row = std::uint32_t{width} * bytes_per_texel(info.format);
    const std::uint32_t stride = pitch == 0 ? row : pitch;
    // The last row needs no gap after it: three rows of 8 bytes at a pitch of 16 take 16 * 2 + 8 =
    // 40 bytes.
    if (info.depth != 1 || width == 0 || height == 0 || x + std::uint32_t{width} > level_w ||
        y + std::uint32_t{height} > level_h || stride < row ||
        data.size() < std::uint64_t{stride} * (height - 1U) + row)
        return false;
    // Marked before the backend is called, so a frame drawing the texture counts as changed even
    // if the update fails halfway.
    s.texture_changed(handle.idx);
    return s.backend->update_texture(handle.idx, info, mip, x, y, 0, width, height, 1, data,
                                     stride);
}

bool Device::update_texture_3d(TextureHandle handle, std::uint8_t mip, std::uint16_t x,
                               std::uint16_t y, std::uint16_t z, std::uint16_t width,
                               std::uint16_t height, std::uint16_t depth,
                               std::span<const std::uint8_t> data) {
    Impl& s = *impl;
    if (!s.initialized || !s.textures.is_live(handle.idx)) return false;
    const TextureInfo& info = s.texture_records[handle.idx];
    // Only the top level of a texture with a depth of 2 or more can be updated, and the data must
    // fill the box exactly, without gaps between rows.
    if (info.depth < 2 || mip != 0 || width == 0 || height == 0 || depth == 0 ||
        x + std::uint32_t{width} > info.width || y + std::uint32_t{height} > info.height ||
        z + std::uint32_t{depth} > info.depth ||
        data.size() != std::uint64_t{width} * height * depth * bytes_per_texel(info.format))
        return false;
    s.texture_changed(handle.idx);
    return s.backend->update_texture(handle.idx, info, 0, x, y, z, width, height, depth, data,
                                     width * bytes_per_texel(info.format));
}

// Null for a dead handle. The pointer leads into texture_records, which may move when another
// texture is created, so it must not be kept across that.
const TextureInfo* Device::texture_info(TextureHandle handle) const {
    const Impl& s = *impl;
    if (!s.initialized || !s.textures.is_live(handle.idx)) return nullptr;
    return &s.texture_records[handle.idx];
}

// Draws already submitted still get the texture, while a binding that is set but not yet submitted
// is emptied by submit, which finds the handle dead.
void Device::destroy(TextureHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.textures.is_live(handle.idx)) return;
    s.texture_changed(handle.idx);
    s.textures.release(handle.idx);
    s.doomed_textures.push_back(handle.idx);
}

// Attachments must be live, flat render targets of one size, with at most one of each kind. With
// destroy_textures the frame buffer takes the textures with it when it is destroyed; otherwise
// they stay with the caller.
FrameBufferHandle Device::create_frame_buffer(std::span<const TextureHandle> attachments,
                                              bool destroy_textures) {
    Impl& s = *impl;
    if (!s.initialized) return {};
    std::size_t colour = 0, depth = 0;
    std::uint16_t width = 0, height = 0;
    for (TextureHandle t : attachments) {
        if (!s.textures.is_live(t.idx)) {
            s.set_error("a frame buffer attachment is not a live texture");
            return {};
        }
        const TextureInfo& info = s.texture_records[t.idx];
        // width is 0 only at the first attachment, because textures without width are not created;
        // each later one must equal the size found so far.
        if (info.depth != 1 || (info.flags & texture_flags::rt_mask) == 0 ||
            (width != 0 && (info.width != width || info.height != height))) {
            s.set_error("frame buffer attachments must be render targets of one size");
            return {};
        }
        width = info.width;
        height = info.height;
        (is_depth(info.format) ? depth : colour) += 1;
    }
    if (attachments.empty() || colour > 1 || depth > 1) {
        s.set_error("a frame buffer takes one colour and at most one depth attachment");
        return {};
    }
    const std::uint16_t idx = s.frame_buffers.alloc();
    std::string error = "frame buffer handle space exhausted";
    ++s.generation;
    if (idx == invalid_handle || !s.backend->create_frame_buffer(idx, attachments, error)) {
        if (idx != invalid_handle) s.frame_buffers.undo_alloc(idx);
        s.set_error(error);
        return {};
    }
    if (s.frame_buffer_records.size() <= idx) s.frame_buffer_records.resize(idx + 1U);
    s.frame_buffer_records[idx] = {
        {attachments.begin(), attachments.end()}, destroy_textures, width, height};
    return {idx};
}

void Device::destroy(FrameBufferHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.frame_buffers.is_live(handle.idx)) return;
    ++s.generation;
    s.frame_buffers.release(handle.idx);
    if (s.frame_buffer_records[handle.idx].owns_textures) {
        // The textures go with the frame buffer; their handles die now.
        for (TextureHandle t : s.frame_buffer_records[handle.idx].textures) {
            // The caller may have destroyed an attached texture already; releasing it again would
            // queue its number twice.
            if (s.textures.is_live(t.idx)) {
                s.textures.release(t.idx);
                s.doomed_textures.push_back(t.idx);
            }
        }
        // The textures are in doomed_textures now, so the list is emptied and destroy_doomed will
        // not go through it again.
        s.frame_buffer_records[handle.idx].textures.clear();
    }
    s.doomed_frame_buffers.push_back(handle.idx);
}

// Uniforms are shared by name. Asking for a live name with the same type returns the same handle,
// adds a reference and keeps the larger element count; another type gives an invalid handle. Each
// successful call needs a destroy of its own.
UniformHandle Device::create_uniform(std::string_view name, UniformType type, std::uint16_t num) {
    Impl& s = *impl;
    if (!s.initialized || name.empty() || num == 0 || num > gpu_limits::max_uniform_elements)
        return {};
    for (std::size_t u = 0; u < s.uniform_records.size(); ++u) {
        device_records::UniformRecord& record = s.uniform_records[u];
        if (s.uniforms.is_live(static_cast<std::uint16_t>(u)) && record.name == name) {
            if (record.type != type) return {};
            ++record.refs;
            if (num > record.num) record.num = num;
            return {static_cast<std::uint16_t>(u)};
        }
    }
    const std::uint16_t idx = s.uniforms.alloc();
    if (idx == invalid_handle) return {};
    if (s.uniform_records.size() <= idx) s.uniform_records.resize(idx + 1U);
    s.uniform_records[idx] = {std::string(name), type, num, 1, false, {}};
    ++s.uniform_generation;
    s.forget_kept_uniform(idx);
    return {idx};
}

void Device::destroy(UniformHandle handle) {
    Impl& s = *impl;
    if (!s.initialized || !s.uniforms.is_live(handle.idx)) return;
    device_records::UniformRecord& record = s.uniform_records[handle.idx];
    // Someone else created the same name and still uses it, so the number and the value stay.
    if (--record.refs > 0) return;
    s.uniforms.release(handle.idx);
    // The value can go at once, unlike a buffer or texture, because submitted draws hold their own
    // copy of the floats.
    record = {};
    ++s.uniform_generation;
    s.forget_kept_uniform(handle.idx);
}

// value must hold as many elements as are copied. UINT16_MAX asks for all the uniform has, and
// larger counts are cut to that: a vec4 uniform of 3 elements reads 12 floats for UINT16_MAX and 4
// for a num of 1. The value lasts across frames until it is set again.
void Device::set_uniform(UniformHandle handle, const void* value, std::uint16_t num) {
    Impl& s = *impl;
    if (!s.initialized || !s.uniforms.is_live(handle.idx) || value == nullptr) return;
    device_records::UniformRecord& record = s.uniform_records[handle.idx];
    if (record.type == UniformType::sampler) return;
    const std::uint16_t count = std::min(num == UINT16_MAX ? record.num : num, record.num);
    const std::size_t floats = std::size_t{count} * uniform_floats_per_element(record.type);
    // A smaller count shortens the stored value, so later snapshots hold only the elements set
    // last and no old ones behind them.
    record.value.resize(floats);
    std::memcpy(record.value.data(), value, floats * sizeof(float));
    record.has_value = true;
    s.forget_kept_uniform(handle.idx);
}

// Like the other view setters, ignores a view number past the end. The setting lasts until it is
// changed or the device is initialized again.
void Device::set_view_name(ViewId view, std::string_view name) {
    if (view < gpu_limits::max_views) impl->views[view].name = std::string(name);
}

void Device::set_view_rect(ViewId view, std::uint16_t x, std::uint16_t y, std::uint16_t width,
                           std::uint16_t height) {
    if (view < gpu_limits::max_views) impl->views[view].rect = {x, y, width, height};
}

void Device::set_view_clear(ViewId view, std::uint16_t flags, std::uint32_t rgba, float depth,
                            std::uint8_t stencil) {
    if (view >= gpu_limits::max_views) return;
    ViewSettings& v = impl->views[view];
    v.clear_flags = flags;
    v.clear_rgba = rgba;
    v.clear_depth = depth;
    v.clear_stencil = stencil;
}

void Device::set_view_mode(ViewId view, ViewMode mode) {
    if (view < gpu_limits::max_views) impl->views[view].mode = mode;
}

// A null matrix means identity and replaces the former one, whereas set_transform ignores null and
// keeps what it had.
void Device::set_view_transform(ViewId view, const float* view_matrix, const float* projection) {
    if (view >= gpu_limits::max_views) return;
    ViewSettings& v = impl->views[view];
    v.view = identity;
    v.proj = identity;
    if (view_matrix != nullptr) std::memcpy(v.view.data(), view_matrix, sizeof(float) * 16);
    if (projection != nullptr) std::memcpy(v.proj.data(), projection, sizeof(float) * 16);
}

// The handle is not checked here. An invalid one puts the view back on the main target, which is
// how draws_main_target_anew reads it.
void Device::set_view_frame_buffer(ViewId view, FrameBufferHandle handle) {
    if (view < gpu_limits::max_views) impl->views[view].frame_buffer = handle;
}

// A number past the end gives the last view's settings, so there is a real object to refer to in
// any case.
const ViewSettings& Device::view_settings(ViewId view) const {
    return impl->views[std::min<std::size_t>(view, gpu_limits::max_views - 1)];
}

// Holds for the current frame only. It makes a view count in draws_main_target_anew, clears
// included, when nothing is drawn into it.
void Device::touch(ViewId view) {
    if (impl->initialized && view < gpu_limits::max_views) impl->frame.touched[view] = true;
}

void Device::set_state(std::uint64_t state_flags, std::uint32_t blend_factor_rgba) {
    impl->pending.state = state_flags;
    impl->pending.blend_factor_rgba = blend_factor_rgba;
}

// Reset together with the state, so it has to be set again after a submit that discards the state.
void Device::set_opaque_fragments() {
    impl->pending.opaque_fragments = true;
}

void Device::set_transform(const float* matrix) {
    if (matrix != nullptr) std::memcpy(impl->pending.transform.data(), matrix, sizeof(float) * 16);
}

void Device::set_scissor(std::uint16_t x, std::uint16_t y, std::uint16_t width,
                         std::uint16_t height) {
    impl->pending.has_scissor = true;
    impl->pending.scissor = {x, y, width, height};
}

// Only stream 0 is used; other streams and dead handles leave the pending draw as it was. The
// range is cut to the buffer: with 10 vertices, a start of 8 and a num of UINT32_MAX give 2, and a
// start of 12 gives none.
void Device::set_vertex_buffer(std::uint8_t stream, VertexBufferHandle handle,
                               std::uint32_t start_vertex, std::uint32_t num) {
    Impl& s = *impl;
    if (stream != 0 || !s.vertex_buffers.is_live(handle.idx)) return;
    const device_records::VertexBufferRecord& record = s.vertex_records[handle.idx];
    const std::uint32_t total = record.size / record.layout.stride;
    VertexStream& v = s.pending.vertices;
    // Starting afresh clears the transient mark and the offset that an earlier transient buffer
    // may have left.
    v = {};
    v.present = true;
    v.handle = handle;
    v.layout = record.layout;
    v.start_vertex = std::min(start_vertex, total);
    v.num_vertices = std::min(num, total - v.start_vertex);
}

// The draw keeps the offset into the frame's storage and not the data pointer, so a transient
// buffer is good only for draws of the frame it was allocated in.
void Device::set_vertex_buffer(std::uint8_t stream, const TransientVertexBuffer* buffer,
                               std::uint32_t start_vertex, std::uint32_t num) {
    Impl& s = *impl;
    if (stream != 0 || buffer == nullptr || buffer->stride == 0) return;
    const std::uint32_t total = buffer->size / buffer->stride;
    VertexStream& v = s.pending.vertices;
    v = {};
    v.present = true;
    v.transient = true;
    v.layout = buffer->layout;
    v.offset = buffer->offset;
    v.start_vertex = std::min(start_vertex, total);
    v.num_vertices = std::min(num, total - v.start_vertex);
}

void Device::set_index_buffer(IndexBufferHandle handle, std::uint32_t first, std::uint32_t num) {
    Impl& s = *impl;
    if (!s.index_buffers.is_live(handle.idx)) return;
    const device_records::IndexBufferRecord& record = s.index_records[handle.idx];
    // Turns bytes into indices, the unit of first and num: 24 bytes are 12 indices of 16 bits or 6
    // of 32 bits.
    const std::uint32_t total = record.size / (record.index32 ? 4 : 2);
    IndexStream& i = s.pending.indices;
    i = {};
    i.present = true;
    i.handle = handle;
    i.index32 = record.index32;
    i.first = std::min(first, total);
    i.num = std::min(num, total - i.first);
}

void Device::set_index_buffer(const TransientIndexBuffer* buffer, std::uint32_t first,
                              std::uint32_t num) {
    Impl& s = *impl;
    if (buffer == nullptr) return;
    const std::uint32_t total = buffer->size / (buffer->index32 ? 4 : 2);
    IndexStream& i = s.pending.indices;
    i = {};
    i.present = true;
    i.transient = true;
    i.index32 = buffer->index32;
    // In bytes, while first counts indices; Frame::index_bytes adds the two together.
    i.offset = buffer->offset;
    i.first = std::min(first, total);
    i.num = std::min(num, total - i.first);
}

void Device::set_instance_data_buffer(const InstanceDataBuffer* buffer, std::uint32_t start,
                                      std::uint32_t num) {
    Impl& s = *impl;
    if (buffer == nullptr || buffer->stride == 0) return;
    InstanceStream& i = s.pending.instances;
    const std::uint32_t first = std::min(start, buffer->num);
    i.present = true;
    i.stride = buffer->stride;
    // Here the start goes into the byte offset at once, where the vertex and index setters store
    // it separately: offset 128, start 2 and a stride of 64 give 256.
    i.offset = buffer->offset + first * buffer->stride;
    i.num = std::min(num, buffer->num - first);
}

void Device::set_texture(std::uint8_t stage, UniformHandle sampler_uniform, TextureHandle texture,
                         std::uint32_t flags) {
    if (stage >= gpu_limits::max_texture_stages) return;
    // 0xFFFF marks a binding without a program slot. The program is not known until submit, which
    // fills the slot in unless the recorder is in use.
    impl->pending.textures[stage] = {sampler_uniform, 0xFFFF, texture, flags};
}

void Device::discard(std::uint8_t discard_flags) {
    impl->reset_pending(discard_flags);
}

// Copies the pending draw into the frame with its uniform values, so the setters can be used for
// the next draw right away. A view past the end, a dead program or a full frame drops the draw
// without an error, yet the pending state is reset as asked, so the next draw does not inherit it.
void Device::submit(ViewId view, ProgramHandle program, std::uint32_t depth,
                    std::uint8_t discard_flags) {
    Impl& s = *impl;
    if (!s.initialized) return;
    if (view >= gpu_limits::max_views || !s.programs.is_live(program.idx) ||
        s.frame.draws.size() >= gpu_limits::max_draws_per_frame) {
        s.reset_pending(discard_flags);
        return;
    }
    DrawRecord& draw = s.frame.draws.emplace_back(s.pending);
    draw.view = view;
    draw.program = program;
    draw.depth = depth;
    // Counts accepted draws only and starts from 0 in each frame.
    draw.submit_order = s.submit_count++;
    // Must be set before a snapshot is added, since the count is worked out from it afterwards.
    draw.uniform_begin = static_cast<std::uint32_t>(s.frame.uniforms.size());
    device_records::ProgramRecord& record = s.program_records[program.idx];
    if (s.backend_type == BackendType::noop) {
        // Nothing tells the recorder which uniforms a program reads, so a
        // recorded draw keeps every value set so far.
        s.snapshot_all_uniforms(draw);
    } else {
        // Uniforms may have come or gone since the program was last drawn, so the names are
        // matched before the list is read.
        s.resolve_program(record);
        for (std::size_t i = 0; i < record.resolved.size(); ++i)
            if (record.resolved[i] != invalid_handle)
                s.snapshot_uniform(record.resolved[i], static_cast<std::uint16_t>(i));
        for (TextureBinding& binding : draw.textures) {
            // A binding gets the slot of the name that resolved to its sampler; if the program
            // does not have that sampler, the slot stays 0xFFFF.
            if (!is_valid(binding.sampler)) continue;
            for (std::size_t i = 0; i < record.resolved.size(); ++i)
                if (record.resolved[i] == binding.sampler.idx)
                    binding.program_slot = static_cast<std::uint16_t>(i);
        }
        draw.uniform_count =
            static_cast<std::uint32_t>(s.frame.uniforms.size()) - draw.uniform_begin;
    }
    // Resources destroyed later this frame stay alive until it is rendered,
    // so only handles already dead are dropped here.
    for (TextureBinding& binding : draw.textures)
        if (is_valid(binding.texture) && !s.textures.is_live(binding.texture.idx))
            binding.texture = {};
    s.reset_pending(discard_flags);
}

// Only the main target can be captured, so a valid frame buffer handle is refused. The request
// belongs to the frame being built, and a second one replaces its path. It also keeps facts_of
// from reporting that frame as unchanged, so there is a fresh picture to capture.
bool Device::request_screen_shot(FrameBufferHandle handle, std::string_view file_path) {
    Impl& s = *impl;
    if (!s.initialized || is_valid(handle) || !s.backend->can_capture()) return false;
    s.frame.screenshot_requested = true;
    s.frame.screenshot_path = std::string(file_path);
    return true;
}

}  // namespace quarrion::gpu
