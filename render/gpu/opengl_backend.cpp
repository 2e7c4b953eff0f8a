// The OpenGL 3.3 core backend. It makes its context from the window module's
// SDL window and draws each frame straight into the window's backbuffer when
// that can hold it (no multisampling, a 24-bit depth buffer where the frame
// uses depth, an alpha channel where a blend reads the destination's alpha);
// otherwise it draws into an off-screen target (multisampled when the reset
// flags ask for it, so the sample count can change while running) and
// resolves that into the backbuffer. It reads a requested screenshot back and
// swaps. A frame the front-end found unchanged is not drawn again while the
// window still shows the last one. Everything runs on the device's owner
// thread.
#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "render/gpu/device_backend.h"

namespace quarrion::gpu {
namespace {

// The position in this list is the attribute location bound in create_program and used as the
// index into a layout's elements in bind_attributes, so it must keep the order of Attrib.
constexpr const char* attrib_names[] = {"a_position", "a_normal",    "a_color0",   "a_color1",
                                        "a_color2",   "a_texcoord0", "a_texcoord1"};
// The seven names above take locations 0 to 6, so instance data starts at 7 and ends at 11. Adding
// a vertex attribute means moving this up.
constexpr GLuint first_instance_location = 7;
constexpr GLuint instance_attributes = 5;  // i_data0 .. i_data4, one vec4 each
// These uniforms are filled by put_transforms and kept out of the list of names that
// create_program hands back. The order must match Predefined, whose values index both this list
// and the arrays in GlProgram.
constexpr const char* predefined_names[] = {
    "u_model", "u_view", "u_proj", "u_viewProj", "u_modelView", "u_modelViewProj", "u_viewRect"};
enum Predefined { p_model, p_view, p_proj, p_view_proj, p_model_view, p_mvp, p_view_rect, p_count };

// The three arguments OpenGL wants for one texture format: how it stores the texels, and the
// channel order and component type of the bytes it is given.
struct GlFormat {
    GLenum internal;
    GLenum format;
    GLenum type;
};

// rgba8 and bgra8 share the same storage and differ in the byte order of the uploaded data, so a
// shader reads both alike. A value outside the listed formats is treated as rgba8.
GlFormat gl_format(TextureFormat format) {
    switch (format) {
        case TextureFormat::rgba8:
            return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case TextureFormat::bgra8:
            return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE};
        case TextureFormat::r8:
            return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case TextureFormat::d16:
            return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        case TextureFormat::d24s8:
            return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case TextureFormat::d32f:
            return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        case TextureFormat::count:
            break;
    }
    return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
}

// Must agree with the format and type from gl_format: it sizes the mip levels in create_texture
// and turns a byte pitch into texels in update_texture. The default covers the two colour formats,
// d24s8 and d32f, which take four bytes each.
std::uint32_t texel_bytes(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8:
            return 1;
        case TextureFormat::d16:
            return 2;
        default:
            return 4;
    }
}

// Translates one four-bit factor from the state word. A code outside 1 to 13, zero included,
// becomes GL_ONE.
GLenum blend_factor(std::uint64_t code) {
    switch (code) {
        case 1:
            return GL_ZERO;
        case 2:
            return GL_ONE;
        case 3:
            return GL_SRC_COLOR;
        case 4:
            return GL_ONE_MINUS_SRC_COLOR;
        case 5:
            return GL_SRC_ALPHA;
        case 6:
            return GL_ONE_MINUS_SRC_ALPHA;
        case 7:
            return GL_DST_ALPHA;
        case 8:
            return GL_ONE_MINUS_DST_ALPHA;
        case 9:
            return GL_DST_COLOR;
        case 10:
            return GL_ONE_MINUS_DST_COLOR;
        case 11:
            return GL_SRC_ALPHA_SATURATE;
        case 12:
            return GL_CONSTANT_COLOR;
        case 13:
            return GL_ONE_MINUS_CONSTANT_COLOR;
        default:
            return GL_ONE;
    }
}

// Translates one three-bit equation code; zero means plain addition, so a state word that names no
// equation blends in the usual way.
GLenum blend_equation(std::uint64_t code) {
    switch (code) {
        case 1:
            return GL_FUNC_SUBTRACT;
        case 2:
            return GL_FUNC_REVERSE_SUBTRACT;
        case 3:
            return GL_MIN;
        case 4:
            return GL_MAX;
        default:
            return GL_FUNC_ADD;
    }
}

// Shared by the depth test and by texture comparison. Both callers treat code 0 as "no test"
// before they get here, so the default serves the codes above 7.
GLenum compare_func(std::uint32_t code) {
    switch (code) {
        case 1:
            return GL_LESS;
        case 2:
            return GL_LEQUAL;
        case 3:
            return GL_EQUAL;
        case 4:
            return GL_GEQUAL;
        case 5:
            return GL_GREATER;
        case 6:
            return GL_NOTEQUAL;
        case 7:
            return GL_NEVER;
        default:
            return GL_ALWAYS;
    }
}

// Translates a two-bit wrap code; 0 is the one left for the default, which repeats the texture.
GLenum wrap_mode(std::uint32_t code) {
    switch (code) {
        case 1:
            return GL_MIRRORED_REPEAT;
        case 2:
            return GL_CLAMP_TO_EDGE;
        case 3:
            return GL_CLAMP_TO_BORDER;
        default:
            return GL_REPEAT;
    }
}

// Computes a times b for column vectors, so b acts on a point first: projection times view gives
// the matrix that applies the view and then the projection. The result is built in a local array,
// so out may be the same memory as a or b.
void mul_column_major(float* out, const float* a, const float* b) {
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[c * 4 + row] = a[0 * 4 + row] * b[c * 4 + 0] + a[1 * 4 + row] * b[c * 4 + 1] +
                             a[2 * 4 + row] * b[c * 4 + 2] + a[3 * 4 + row] * b[c * 4 + 3];
    std::memcpy(out, r, sizeof(r));
}

struct GlShader {
    GLuint id = 0;
};

// A linked program with what a draw needs to feed it. slot_locations, slot_types and sampler_units
// run in parallel, indexed by the slot that create_program gave each uniform name, so the three
// must stay the same length.
struct GlProgram {
    GLuint id = 0;
    std::vector<GLint> slot_locations;
    std::vector<GLenum> slot_types;
    std::array<GLint, p_count> predefined{};
    // What the program's uniforms hold now, so a draw sets only what differs.
    std::array<std::array<float, 16>, p_count> predefined_values{};
    // False until the first write, so the zeros that predefined_values starts with are not taken
    // for what the program holds.
    std::array<bool, p_count> predefined_known{};
    std::vector<GLint> sampler_units;  // per slot; -1 unknown
};

// Consecutive draws drawn with one call: the run starts at its first draw.
struct MergedRun {
    // Read by the loop in render as the step to the next record, so it must be at least 1.
    std::uint32_t draws = 1;        // 1: the draw goes alone
    std::uint32_t first_index = 0;  // into the frame's merged index list
    std::uint32_t index_count = 0;
    GLint base_vertex = 0;
};

// The blend field holds four factors of four bits: source and destination for colour, then the
// same for alpha. Codes 7 and 8 are destination alpha and its inverse; 11, the saturating factor,
// also counts because it takes the lesser of source alpha and one minus destination alpha.
bool reads_destination_alpha(std::uint64_t state_flags) {
    const std::uint64_t blend = (state_flags & state::blend_mask) >> state::blend_shift;
    for (int shift = 0; shift < 16; shift += 4) {
        const std::uint64_t factor = (blend >> shift) & 0xF;
        if (factor == 7 || factor == 8 || factor == 11) return true;
    }
    return false;
}

// Writing depth counts even without a test, because apply_state turns the depth test on for it.
bool state_uses_depth(std::uint64_t state_flags) {
    return (state_flags & (state::write_z | state::depth_test_mask)) != 0;
}

// Forwards the window's exposures: a window system that lost the window's
// contents asks for them again, so the kept picture must be drawn anew.
int note_exposure(void* userdata, SDL_Event* event);

// A texture object and the sampler settings it holds now. applied_sampler starts at a value meant
// to match no real flags, so the first apply_sampler sets every parameter.
struct GlTexture {
    GLuint id = 0;
    GLenum target = GL_TEXTURE_2D;
    TextureInfo info;
    std::uint32_t applied_sampler = 0xFFFFFFFF;
};

// The size is kept because begin_view needs the height to turn top-down rectangles into OpenGL's
// bottom-up ones.
struct GlFrameBuffer {
    GLuint id = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Gives the entry for a handle index and grows the table when it is too short: index 5 in an empty
// table makes six entries. Growing may move the table, so a reference taken earlier from the same
// table must not be used afterwards.
template <typename T>
T& slot(std::vector<T>& table, std::uint16_t idx) {
    if (table.size() <= idx) table.resize(idx + 1U);
    return table[idx];
}

// Handle indices chosen by the caller select entries in the tables of OpenGL names kept here; a
// name of 0 marks an empty entry. init must succeed before objects are created, and shutdown frees
// what the tables still hold. During render the members from current_state to instances_bound
// mirror what OpenGL has set, so that draws can skip calls that would change nothing. Code that
// changes such a setting elsewhere must also update its mirror or reset it.
class OpenGlBackend final : public DeviceBackend {
public:
    bool init(const InitConfig& config, Caps& caps, std::string& error) override {
        // The window stays the caller's: shutdown forgets the pointer without destroying the
        // window.
        window = static_cast<SDL_Window*>(config.platform_window);
        if (window == nullptr) {
            error = "the OpenGL backend needs a window";
            return false;
        }
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            error = std::string("the OpenGL backend could not create a context: ") + SDL_GetError();
            return false;
        }
        // The version can be asked for only once the context is current, so the order of the two
        // conditions matters. epoxy reports it as ten times the major number plus the minor, which
        // makes 3.3 the value 33.
        if (SDL_GL_MakeCurrent(window, context) != 0 || epoxy_gl_version() < 33) {
            error = "the OpenGL backend needs an OpenGL 3.3 core context";
            // The context is dropped and its pointer cleared, so a later render or shutdown
            // returns at once.
            SDL_GL_DeleteContext(context);
            context = nullptr;
            return false;
        }
        callback = config.callback;
        GLint max_size = 0, max_samples = 0;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
        glGetIntegerv(GL_MAX_SAMPLES, &max_samples);
        caps = {};
        caps.backend = BackendType::opengl;
        caps.homogeneous_depth = true;
        caps.origin_bottom_left = true;
        caps.half_attributes = true;
        caps.texture_compare_lequal = true;
        caps.texture_3d = true;
        caps.instancing = true;
        caps.max_texture_size = static_cast<std::uint32_t>(std::max(max_size, 1));
        caps.max_samples = static_cast<std::uint32_t>(std::max(max_samples, 1));
        // Kept for reset, which limits the requested sample count by it; it must be set before
        // init calls reset.
        this->max_samples = caps.max_samples;

        // A core context cannot draw without a vertex array object. This single one serves all
        // draws and also holds the index buffer binding.
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &transient_vbo);
        glGenBuffers(1, &transient_ibo);
        glGenBuffers(1, &merged_ibo);
        glBindBuffer(GL_ARRAY_BUFFER, transient_vbo);
        glBufferData(GL_ARRAY_BUFFER, gpu_limits::transient_vertex_bytes, nullptr, GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, transient_ibo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, gpu_limits::transient_index_bytes, nullptr,
                     GL_STREAM_DRAW);
        // Rows are packed without padding. With OpenGL's default of 4, an r8 texture 3 texels wide
        // would be read as 4 bytes per row and come out skewed.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        always_offscreen = config.always_offscreen;
        merge_draws = config.merge_draws;
        read_backbuffer_format();
        window_id = SDL_GetWindowID(window);
        // Registered after the last failing return, so a failed init leaves no watch holding a
        // pointer to this object.
        SDL_AddEventWatch(note_exposure, this);
        reset(config.width, config.height, config.reset_flags);
        return true;
    }

    // Called from the thread that pumps the window's events (the owner).
    void exposed(std::uint32_t id) {
        // The watch hears the events of every window in the program, so exposures of the others
        // are passed over. Clearing the flag makes the next render draw even when the frame is
        // unchanged.
        if (id == window_id) picture_shown = false;
    }

    // Safe to call twice or after a failed init, because the context pointer is null by then. The
    // objects must go while the context is still alive and current, so the context itself is
    // deleted last.
    void shutdown() override {
        if (context == nullptr) return;
        // Taken away first, so that no exposure reaches this object while it is being torn down.
        SDL_DelEventWatch(note_exposure, this);
        SDL_GL_MakeCurrent(window, context);
        for (GlShader& s : shaders)
            if (s.id != 0) glDeleteShader(s.id);
        for (GlProgram& p : programs)
            if (p.id != 0) glDeleteProgram(p.id);
        for (GLuint b : vertex_buffers)
            if (b != 0) glDeleteBuffers(1, &b);
        for (GLuint b : index_buffers)
            if (b != 0) glDeleteBuffers(1, &b);
        for (GlTexture& t : textures)
            if (t.id != 0) glDeleteTextures(1, &t.id);
        for (GlFrameBuffer& f : frame_buffers)
            if (f.id != 0) glDeleteFramebuffers(1, &f.id);
        destroy_target();
        glDeleteBuffers(1, &transient_vbo);
        glDeleteBuffers(1, &transient_ibo);
        glDeleteBuffers(1, &merged_ibo);
        glDeleteVertexArrays(1, &vao);
        shaders.clear();
        programs.clear();
        vertex_buffers.clear();
        index_buffers.clear();
        textures.clear();
        frame_buffers.clear();
        SDL_GL_MakeCurrent(window, nullptr);
        SDL_GL_DeleteContext(context);
        context = nullptr;
        window = nullptr;
    }

    // Takes the new size and flags but allocates nothing: the old off-screen target is dropped,
    // and ensure_target makes one of the new size when a frame needs it. Clearing picture_shown
    // forces the next frame to be drawn, as the window's old picture no longer counts.
    void reset(std::uint32_t w, std::uint32_t h, std::uint32_t flags) override {
        width = w;
        height = h;
        const std::uint32_t msaa_code = (flags & reset::msaa_mask) >> 4;
        // The code is the power of two: 2 asks for 1 << 2 = 4 samples, and 0 asks for none.
        std::uint32_t samples = msaa_code == 0 ? 0 : 1U << msaa_code;
        samples = std::min(samples, max_samples);
        // A limit of 1 brings any request down to one sample, which is the same as no
        // multisampling. Storing it as 0 lets draws_into_backbuffer pass it.
        if (samples == 1) samples = 0;
        SDL_GL_SetSwapInterval((flags & reset::vsync) != 0 ? 1 : 0);
        destroy_target();
        target_samples = samples;
        picture_shown = false;
    }

    // The off-screen target, made when a frame first needs it.
    bool ensure_target() {
        // The target is kept from frame to frame; it goes away in reset, when its size or sample
        // count may change, and in shutdown.
        if (target_fbo != 0) return true;
        // Without an area there is nothing to allocate; render then returns without drawing or
        // swapping.
        if (width == 0 || height == 0) return false;
        const std::uint32_t samples = target_samples;
        glGenFramebuffers(1, &target_fbo);
        glGenRenderbuffers(1, &target_color);
        glGenRenderbuffers(1, &target_depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target_color);
        // With 0 samples this call makes ordinary single-sample storage, so one path serves both
        // cases. Colour and depth must have the same sample count, or the frame buffer would be
        // incomplete.
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples), GL_RGBA8,
                                         static_cast<GLsizei>(width), static_cast<GLsizei>(height));
        glBindRenderbuffer(GL_RENDERBUFFER, target_depth);
        glRenderbufferStorageMultisample(GL_RENDERBUFFER, static_cast<GLsizei>(samples),
                                         GL_DEPTH24_STENCIL8, static_cast<GLsizei>(width),
                                         static_cast<GLsizei>(height));
        glBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER,
                                  target_color);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  target_depth);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }

    bool create_shader(std::uint16_t idx, ShaderStage stage, std::span<const std::uint8_t> source,
                       std::string_view name, std::string& error) override {
        const GLuint id =
            glCreateShader(stage == ShaderStage::vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
        const auto* text = reinterpret_cast<const GLchar*>(source.data());
        // The source is a byte span with no terminating zero, so its length has to be passed
        // along.
        const GLint length = static_cast<GLint>(source.size());
        glShaderSource(id, 1, &text, &length);
        glCompileShader(id);
        GLint ok = GL_FALSE;
        glGetShaderiv(id, GL_COMPILE_STATUS, &ok);
        if (ok != GL_TRUE) {
            error = "the OpenGL backend could not compile shader " + std::string(name) + ": " +
                    info_log(id, false);
            // The log is read before the shader is deleted, and the table is written only on
            // success, so a failed compile leaves the entry as it was.
            glDeleteShader(id);
            return false;
        }
        // The old name in the entry is overwritten, not deleted, so an index has to go through
        // destroy_shader before it is used again.
        slot(shaders, idx).id = id;
        return true;
    }

    void destroy_shader(std::uint16_t idx) override {
        if (idx < shaders.size() && shaders[idx].id != 0) glDeleteShader(shaders[idx].id);
        if (idx < shaders.size()) shaders[idx] = {};
    }

    // Links two compiled shaders and finds out which uniforms the result uses. Names outside the
    // predefined ones are appended to uniform_names in the same order as the program's slots, so
    // with an empty list passed in, a name's position is the slot that later draws refer to.
    bool create_program(std::uint16_t idx, std::uint16_t vertex, std::uint16_t fragment,
                        std::vector<std::string>& uniform_names, std::string& error) override {
        const GLuint id = glCreateProgram();
        glAttachShader(id, shaders[vertex].id);
        glAttachShader(id, shaders[fragment].id);
        // Locations take effect at link time, so both loops must come before glLinkProgram. Fixed
        // locations let one set of attribute pointers serve any program.
        for (GLuint a = 0; a < static_cast<GLuint>(Attrib::count); ++a)
            glBindAttribLocation(id, a, attrib_names[a]);
        for (GLuint i = 0; i < instance_attributes; ++i)
            glBindAttribLocation(id, first_instance_location + i,
                                 ("i_data" + std::to_string(i)).c_str());
        glLinkProgram(id);
        GLint ok = GL_FALSE;
        glGetProgramiv(id, GL_LINK_STATUS, &ok);
        // The program keeps its linked code, so the shaders can be let go; while attached, a
        // deleted shader would live on until the program went too.
        glDetachShader(id, shaders[vertex].id);
        glDetachShader(id, shaders[fragment].id);
        if (ok != GL_TRUE) {
            error = "the OpenGL backend could not link a shader program: " + info_log(id, true);
            glDeleteProgram(id);
            return false;
        }
        GlProgram& program = slot(programs, idx);
        // Clears what is remembered about uniform values from an earlier program in this entry; a
        // new program starts with its own defaults.
        program = {};
        program.id = id;
        // A uniform the program does not use gets location -1, which put_matrix and put_transforms
        // take as the sign to skip it.
        for (int p = 0; p < p_count; ++p)
            program.predefined[p] = glGetUniformLocation(id, predefined_names[p]);
        GLint count = 0;
        glGetProgramiv(id, GL_ACTIVE_UNIFORMS, &count);
        for (GLint u = 0; u < count; ++u) {
            char name[256];
            GLsizei length = 0;
            GLint size = 0;
            GLenum type = 0;
            glGetActiveUniform(id, static_cast<GLuint>(u), sizeof(name), &length, &size, &type,
                               name);
            std::string text(name, static_cast<std::size_t>(length));
            // Arrays are reported with an index, such as "u_lights[0]"; cutting at the bracket
            // gives "u_lights", the name a caller would use. The location of that bare name is the
            // array's first element.
            if (const auto bracket = text.find('['); bracket != std::string::npos)
                text.resize(bracket);
            if (std::find(std::begin(predefined_names), std::end(predefined_names), text) !=
                std::end(predefined_names))
                continue;
            program.slot_locations.push_back(glGetUniformLocation(id, text.c_str()));
            program.slot_types.push_back(type);
            uniform_names.push_back(std::move(text));
        }
        // Must run before any draw with the program, because samplers all start on unit 0.
        park_samplers(id, program);
        // The parked units are not recorded here: -1 matches no stage, so the first draw that
        // binds a texture to the slot points the sampler at its stage.
        program.sampler_units.assign(program.slot_locations.size(), -1);
        return true;
    }

    // Samplers start on units of their own above the draw stages: a sampler
    // that a draw leaves unbound then never shares a unit with a sampler of
    // another type, which would make the draw an error.
    static void park_samplers(GLuint id, const GlProgram& program) {
        // glUniform1i acts on the program in use, so the current one is saved and put back at the
        // end. That keeps current_program true for the draws that rely on it.
        GLint previous = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
        glUseProgram(id);
        // With 8 stages, for example, draws would use units 0 to 7 and three samplers would be
        // parked on 8, 9 and 10.
        GLint unit = static_cast<GLint>(gpu_limits::max_texture_stages);
        for (std::size_t i = 0; i < program.slot_types.size(); ++i) {
            switch (program.slot_types[i]) {
                case GL_SAMPLER_2D:
                case GL_SAMPLER_3D:
                case GL_SAMPLER_2D_SHADOW:
                case GL_SAMPLER_CUBE:
                    glUniform1i(program.slot_locations[i], unit++);
                    break;
                default:
                    break;
            }
        }
        glUseProgram(static_cast<GLuint>(previous));
    }

    void destroy_program(std::uint16_t idx) override {
        if (idx < programs.size() && programs[idx].id != 0) glDeleteProgram(programs[idx].id);
        if (idx < programs.size()) programs[idx] = {};
        // OpenGL may give a deleted program's number to a new one. If it were still remembered,
        // draw would take the new program for the one in use and skip glUseProgram.
        current_program = 0;
    }

    bool create_vertex_buffer(std::uint16_t idx, std::span<const std::uint8_t> data) override {
        return create_buffer(slot(vertex_buffers, idx), GL_ARRAY_BUFFER, data);
    }
    void destroy_vertex_buffer(std::uint16_t idx) override { delete_buffer(vertex_buffers, idx); }
    bool create_index_buffer(std::uint16_t idx, std::span<const std::uint8_t> data) override {
        return create_buffer(slot(index_buffers, idx), GL_ELEMENT_ARRAY_BUFFER, data);
    }
    void destroy_index_buffer(std::uint16_t idx) override { delete_buffer(index_buffers, idx); }

    // Allocates each mip level in turn, reading the data as levels packed one after another from
    // the largest. The data may be empty, hold the top level alone, or hold the whole chain.
    bool create_texture(std::uint16_t idx, const TextureInfo& info,
                        std::span<const std::uint8_t> data) override {
        GlTexture& texture = slot(textures, idx);
        texture = {};
        texture.info = info;
        // A depth of 1 makes a plain 2D texture; the target is fixed here, and every later bind of
        // this texture must use it.
        texture.target = info.depth > 1 ? GL_TEXTURE_3D : GL_TEXTURE_2D;
        glGenTextures(1, &texture.id);
        glBindTexture(texture.target, texture.id);
        const GlFormat f = gl_format(info.format);
        std::uint32_t w = info.width, h = info.height, d = info.depth;
        std::size_t offset = 0;
        int level = 0;
        for (;;) {
            const std::size_t bytes = std::size_t{w} * h * d * texel_bytes(info.format);
            // A level the data does not fully cover gets storage without contents. A 4 x 4 rgba8
            // chain needs 64 + 16 + 4 = 84 bytes; given 64, the first level is filled and the
            // other two are only allocated.
            const void* pixels = offset + bytes <= data.size() ? data.data() + offset : nullptr;
            if (texture.target == GL_TEXTURE_3D)
                glTexImage3D(GL_TEXTURE_3D, level, static_cast<GLint>(f.internal),
                             static_cast<GLsizei>(w), static_cast<GLsizei>(h),
                             static_cast<GLsizei>(d), 0, f.format, f.type, pixels);
            else
                glTexImage2D(GL_TEXTURE_2D, level, static_cast<GLint>(f.internal),
                             static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, f.format, f.type,
                             pixels);
            offset += bytes;
            // Each side halves but stops at 1, so 8 x 2 goes through 4 x 1, 2 x 1 and 1 x 1. The
            // loop ends once every side is 1, or after one level without mips.
            if (!info.mips || (w == 1 && h == 1 && d == 1)) break;
            w = std::max(1U, w / 2);
            h = std::max(1U, h / 2);
            d = std::max(1U, d / 2);
            ++level;
        }
        glTexParameteri(texture.target, GL_TEXTURE_BASE_LEVEL, 0);
        // level is now the last one allocated. Without this limit a texture without mips would
        // count as incomplete under a mipmapping filter, as OpenGL would expect the full chain.
        glTexParameteri(texture.target, GL_TEXTURE_MAX_LEVEL, level);
        // Only the top level came with the data: build the rest from it.
        if (info.mips && !data.empty() && offset > data.size()) glGenerateMipmap(texture.target);
        // Done while the texture is still bound, because the parameters go to whatever is bound to
        // the target.
        apply_sampler(texture, static_cast<std::uint32_t>(info.flags));
        glBindTexture(texture.target, 0);
        // The binds above went to whichever unit was active, so the remembered bindings can no
        // longer be trusted. Forgetting them costs the next draws one bind per stage.
        bound_textures.fill(0);
        return glGetError() == GL_NO_ERROR;
    }

    // Replaces a box of texels in one mip level. The texture must already have been created at
    // this index, as the entry is used without a check, and z and d matter only for a 3D texture.
    bool update_texture(std::uint16_t idx, const TextureInfo& info, std::uint8_t mip,
                        std::uint16_t x, std::uint16_t y, std::uint16_t z, std::uint16_t w,
                        std::uint16_t h, std::uint16_t d, std::span<const std::uint8_t> data,
                        std::uint32_t pitch) override {
        GlTexture& texture = textures[idx];
        const GlFormat f = gl_format(info.format);
        glBindTexture(texture.target, texture.id);
        // OpenGL counts the row length in texels, so a pitch of 1024 bytes in rgba8 becomes 256. A
        // pitch of 0 gives 0, which means that rows are exactly w texels long.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(pitch / texel_bytes(info.format)));
        if (texture.target == GL_TEXTURE_3D)
            glTexSubImage3D(GL_TEXTURE_3D, mip, x, y, z, w, h, d, f.format, f.type, data.data());
        else
            glTexSubImage2D(GL_TEXTURE_2D, mip, x, y, w, h, f.format, f.type, data.data());
        // The setting is global; left in place, it would misread the rows of the next
        // create_texture.
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glBindTexture(texture.target, 0);
        bound_textures.fill(0);
        return glGetError() == GL_NO_ERROR;
    }

    void destroy_texture(std::uint16_t idx) override {
        if (idx < textures.size() && textures[idx].id != 0) glDeleteTextures(1, &textures[idx].id);
        if (idx < textures.size()) textures[idx] = {};
        // Deleting unbinds the texture, and its number may come back for a new one, so a
        // remembered number could make draw skip a bind it needs.
        bound_textures.fill(0);
    }

    // Attaches textures that already exist; the frame buffer does not own them, and destroying it
    // leaves them alone. Its size is taken from the last attachment in the list.
    bool create_frame_buffer(std::uint16_t idx, std::span<const TextureHandle> attachments,
                             std::string& error) override {
        GlFrameBuffer& fb = slot(frame_buffers, idx);
        fb = {};
        glGenFramebuffers(1, &fb.id);
        glBindFramebuffer(GL_FRAMEBUFFER, fb.id);
        bool colour = false;
        for (TextureHandle handle : attachments) {
            const GlTexture& t = textures[handle.idx];
            fb.width = t.info.width;
            fb.height = t.info.height;
            // Any colour format goes to the first colour attachment, so a frame buffer holds one
            // colour texture at most; the depth formats differ in whether a stencil part comes
            // with them.
            GLenum point = GL_COLOR_ATTACHMENT0;
            if (t.info.format == TextureFormat::d24s8)
                point = GL_DEPTH_STENCIL_ATTACHMENT;
            else if (t.info.format == TextureFormat::d16 || t.info.format == TextureFormat::d32f)
                point = GL_DEPTH_ATTACHMENT;
            else
                colour = true;
            glFramebufferTexture2D(GL_FRAMEBUFFER, point, GL_TEXTURE_2D, t.id, 0);
        }
        // A depth-only frame buffer has to say that it has no colour to write or read; otherwise
        // OpenGL 3.3 reports it as incomplete.
        if (!colour) {
            glDrawBuffer(GL_NONE);
            glReadBuffer(GL_NONE);
        }
        const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        if (status != GL_FRAMEBUFFER_COMPLETE) {
            error = "the OpenGL backend could not complete a frame buffer";
            glDeleteFramebuffers(1, &fb.id);
            fb = {};
            return false;
        }
        return true;
    }

    void destroy_frame_buffer(std::uint16_t idx) override {
        if (idx < frame_buffers.size() && frame_buffers[idx].id != 0)
            glDeleteFramebuffers(1, &frame_buffers[idx].id);
        if (idx < frame_buffers.size()) frame_buffers[idx] = {};
    }

    bool can_capture() const override { return true; }

    // Uploads the frame's transient data, joins draws where it can, chooses between backbuffer and
    // off-screen target, then goes through the views in order and presents. The uploads come
    // before invalidate_state because they move buffer bindings that the mirrored state describes.
    // An early return leaves the window as it was: for a reused picture, before init has
    // succeeded, or when there is no target to draw into.
    RenderReport render(const Frame& frame, const FrameFacts& facts) override {
        RenderReport report;
        if (context == nullptr) return report;
        // Both conditions are needed: an unchanged frame must still be drawn after an exposure or
        // a reset, when the window may not show it.
        if (facts.unchanged && picture_shown) {
            report.reused = true;
            return report;
        }
        glBindVertexArray(vao);
        // Each frame's transient bytes go into fresh storage of the size the
        // frame used, so the driver never waits on the last frame's draws and
        // a software rasteriser does not allocate and clear the whole
        // transient capacity every frame.
        if (frame.transient_vertices_used > 0) {
            glBindBuffer(GL_ARRAY_BUFFER, transient_vbo);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(frame.transient_vertices_used),
                         frame.transient_vertices.data(), GL_STREAM_DRAW);
        }
        if (frame.transient_indices_used > 0) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, transient_ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(frame.transient_indices_used),
                         frame.transient_indices.data(), GL_STREAM_DRAW);
        }
        // Fills runs and merged_indices for this frame, so it must come before the upload of the
        // merged list and before the loop that steps by runs.
        plan_merged_runs(frame);
        if (!merged_indices.empty()) {
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, merged_ibo);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                         static_cast<GLsizeiptr>(merged_indices.size() * sizeof(std::uint32_t)),
                         merged_indices.data(), GL_STREAM_DRAW);
        }
        invalidate_state();
        // Settled once for the whole frame: begin_view and present read it, and the two must agree
        // on where the picture is.
        direct = draws_into_backbuffer(frame, facts);
        if (!direct && !ensure_target()) return report;
        report.offscreen = !direct;
        std::size_t next = 0;
        for (ViewId view = 0; view < gpu_limits::max_views; ++view) {
            const std::size_t first = next;
            // The records must be sorted by view: one whose view has already passed would stop
            // next from moving, and the rest of the frame would not be drawn.
            while (next < frame.draws.size() && frame.draws[next].view == view)
                ++next;
            // A touched view without draws still goes through begin_view, so its clear takes
            // place.
            if (first == next && !frame.touched[view]) continue;
            // next has already moved past this view's records, so giving up on the view skips them
            // and the following view starts at its own.
            if (!begin_view(frame.views[view])) continue;
            // A run is drawn at its first record and the loop jumps over the others: with runs of
            // 1, 3 and 1 draws, d takes the values 0, 1 and 4.
            for (std::size_t d = first; d < next; d += runs[d].draws) {
                const MergedRun* run = runs[d].draws > 1 ? &runs[d] : nullptr;
                if (draw(frame, frame.views[view], frame.draws[d], run)) ++report.draw_calls;
            }
        }
        present(frame);
        // From here an unchanged frame may be answered without drawing, until exposed or reset
        // clears the flag.
        picture_shown = true;
        return report;
    }

private:
    static std::string info_log(GLuint id, bool program) {
        GLint length = 0;
        if (program)
            glGetProgramiv(id, GL_INFO_LOG_LENGTH, &length);
        else
            glGetShaderiv(id, GL_INFO_LOG_LENGTH, &length);
        // The reported length may be 0, so at least one character is set aside; the text is then
        // cut to what was really written and loses its trailing newlines and zeros.
        std::string log(static_cast<std::size_t>(std::max(length, 1)), '\0');
        GLsizei written = 0;
        if (program)
            glGetProgramInfoLog(id, length, &written, log.data());
        else
            glGetShaderInfoLog(id, length, &written, log.data());
        log.resize(static_cast<std::size_t>(written));
        while (!log.empty() && (log.back() == '\n' || log.back() == '\0'))
            log.pop_back();
        return log.empty() ? "no log" : log;
    }

    // Fills in the table entry passed by reference, and puts it back to 0 on failure so that draw
    // and shutdown see it as empty.
    bool create_buffer(GLuint& id, GLenum target, std::span<const std::uint8_t> data) {
        // The index buffer binding belongs to the vertex array object, so that object has to be
        // bound before an index buffer can be.
        glBindVertexArray(vao);
        glGenBuffers(1, &id);
        glBindBuffer(target, id);
        glBufferData(target, static_cast<GLsizeiptr>(data.size()), data.data(), GL_STATIC_DRAW);
        if (glGetError() != GL_NO_ERROR) {
            glDeleteBuffers(1, &id);
            id = 0;
            return false;
        }
        return true;
    }

    static void delete_buffer(std::vector<GLuint>& table, std::uint16_t idx) {
        if (idx < table.size() && table[idx] != 0) glDeleteBuffers(1, &table[idx]);
        if (idx < table.size()) table[idx] = 0;
    }

    // Sets filter, wrap and comparison on the texture bound to the active unit, so the caller must
    // have bound this texture there first. The settings live in the texture object and last until
    // other flags come.
    void apply_sampler(GlTexture& texture, std::uint32_t flags) {
        if (texture.applied_sampler == flags) return;
        texture.applied_sampler = flags;
        const GLenum target = texture.target;
        const bool min_point = (flags & sampler::min_point) != 0;
        const bool mag_point = (flags & sampler::mag_point) != 0;
        const bool mip_point = (flags & sampler::mip_point) != 0;
        GLenum min_filter = min_point ? GL_NEAREST : GL_LINEAR;
        // A mipmapping filter is used only when the texture has mips. Point minifying with smooth
        // mips, for example, takes the nearest texel from two levels and blends them.
        if (texture.info.mips)
            min_filter = min_point
                             ? (mip_point ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_LINEAR)
                             : (mip_point ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(min_filter));
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag_point ? GL_NEAREST : GL_LINEAR);
        // Each axis has two bits, lowest first. Flags ending in binary 1001 give code 1 across
        // (mirrored) and code 2 down (clamped to the edge).
        glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrap_mode(flags & 0x3)));
        glTexParameteri(target, GL_TEXTURE_WRAP_T,
                        static_cast<GLint>(wrap_mode((flags >> 2) & 0x3)));
        if (target == GL_TEXTURE_3D)
            glTexParameteri(target, GL_TEXTURE_WRAP_R,
                            static_cast<GLint>(wrap_mode((flags >> 4) & 0x3)));
        const std::uint32_t compare = (flags & sampler::compare_mask) >> 16;
        // With comparison on, a lookup returns the result of comparing a reference with the stored
        // depth, as shadow samplers need. It has to be switched off again for a texture that is
        // later read as plain values.
        if (compare != 0) {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            glTexParameteri(target, GL_TEXTURE_COMPARE_FUNC,
                            static_cast<GLint>(compare_func(compare)));
        } else {
            glTexParameteri(target, GL_TEXTURE_COMPARE_MODE, GL_NONE);
        }
    }

    void destroy_target() {
        if (target_fbo != 0) glDeleteFramebuffers(1, &target_fbo);
        if (target_color != 0) glDeleteRenderbuffers(1, &target_color);
        if (target_depth != 0) glDeleteRenderbuffers(1, &target_depth);
        // Zeroed so that ensure_target builds a new target and a second call deletes nothing.
        target_fbo = target_color = target_depth = 0;
    }

    // Gives each mirrored setting a value that no draw will match, so the first draw sets
    // everything afresh. Scissor -1 means neither on nor off, and SIZE_MAX is no texture stage.
    void invalidate_state() {
        current_state = ~std::uint64_t{0};
        current_program = 0;
        bound_textures.fill(0);
        scissor_on = -1;
        active_unit = SIZE_MAX;
        attributes.valid = false;
        bound_index_buffer = 0;
        instances_bound = true;  // disabled by the first draw without instances
    }

    // Selects the view's target, sets its viewport and clears it if asked. False means there is no
    // target to draw into, and render then skips the view's draws.
    bool begin_view(const ViewSettings& view) {
        if (is_valid(view.frame_buffer)) {
            if (view.frame_buffer.idx >= frame_buffers.size() ||
                frame_buffers[view.frame_buffer.idx].id == 0)
                return false;
            const GlFrameBuffer& fb = frame_buffers[view.frame_buffer.idx];
            glBindFramebuffer(GL_FRAMEBUFFER, fb.id);
            target_height = fb.height;
        } else {
            if (!direct && target_fbo == 0) return false;
            glBindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : target_fbo);
            // Set for each view, since set_scissor flips its rectangles with the height of the
            // target now bound.
            target_height = height;
        }
        const Rect16& r = view.rect;
        // Rectangles count y from the top and OpenGL from the bottom: in a target 600 high, a
        // rectangle at y 10 with height 100 starts at 600 - 10 - 100 = 490.
        const GLint y = static_cast<GLint>(target_height) - r.y - r.height;
        glViewport(r.x, y, r.width, r.height);
        if (view.clear_flags != clear::none) {
            // A clear ignores the viewport but obeys the scissor, so the scissor is what keeps it
            // inside the view's rectangle.
            glEnable(GL_SCISSOR_TEST);
            glScissor(r.x, y, r.width, r.height);
            // The scissor is on now, with a rectangle no draw asked for; -1 makes the next
            // set_scissor switch it on or off explicitly.
            scissor_on = -1;
            GLbitfield bits = 0;
            if (view.clear_flags & clear::color) {
                // Clears obey the write masks, so a mask left by an earlier draw would hold back
                // part of the clear. The same goes for the depth and stencil masks below.
                glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
                const std::uint32_t c = view.clear_rgba;
                // Red is in the top byte and alpha in the lowest: 0x336699FF clears to 0.2, 0.4,
                // 0.6 and 1.0.
                glClearColor(static_cast<float>((c >> 24) & 0xFF) / 255.0F,
                             static_cast<float>((c >> 16) & 0xFF) / 255.0F,
                             static_cast<float>((c >> 8) & 0xFF) / 255.0F,
                             static_cast<float>(c & 0xFF) / 255.0F);
                bits |= GL_COLOR_BUFFER_BIT;
            }
            if (view.clear_flags & clear::depth) {
                glDepthMask(GL_TRUE);
                glClearDepth(view.clear_depth);
                bits |= GL_DEPTH_BUFFER_BIT;
            }
            if (view.clear_flags & clear::stencil) {
                glStencilMask(0xFF);
                glClearStencil(view.clear_stencil);
                bits |= GL_STENCIL_BUFFER_BIT;
            }
            glClear(bits);
            // The masks were changed behind apply_state's back, so the next draw must set its
            // state in full.
            current_state = ~std::uint64_t{0};
        }
        return true;
    }

    // Turns the state word into OpenGL settings. Word and blend colour are compared together,
    // because the same word with another constant colour still needs a new glBlendColor.
    void apply_state(std::uint64_t s, std::uint32_t blend_rgba) {
        if (s == current_state && blend_rgba == current_blend_factor) return;
        current_state = s;
        current_blend_factor = blend_rgba;
        glColorMask((s & state::write_r) != 0, (s & state::write_g) != 0, (s & state::write_b) != 0,
                    (s & state::write_a) != 0);
        const bool write_z = (s & state::write_z) != 0;
        glDepthMask(write_z ? GL_TRUE : GL_FALSE);
        const std::uint64_t test = (s & state::depth_test_mask) >> state::depth_test_shift;
        // OpenGL writes no depth while the depth test is off. A draw that writes depth without
        // testing therefore keeps the test on with a function that lets every fragment pass.
        if (test != 0 || write_z) {
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(test != 0 ? compare_func(static_cast<std::uint32_t>(test)) : GL_ALWAYS);
        } else {
            glDisable(GL_DEPTH_TEST);
        }
        const std::uint64_t blend = (s & state::blend_mask) >> state::blend_shift;
        if (blend != 0) {
            glEnable(GL_BLEND);
            // Four bits per factor, from the lowest: colour source, colour destination, alpha
            // source, alpha destination. The field 0x6565 is source alpha and one minus source
            // alpha for both.
            glBlendFuncSeparate(blend_factor(blend & 0xF), blend_factor((blend >> 4) & 0xF),
                                blend_factor((blend >> 8) & 0xF),
                                blend_factor((blend >> 12) & 0xF));
            const std::uint64_t eq =
                (s & state::blend_equation_mask) >> state::blend_equation_shift;
            // The low three bits are the equation for colour, the next three the one for alpha.
            glBlendEquationSeparate(blend_equation(eq & 0x7), blend_equation((eq >> 3) & 0x7));
            glBlendColor(static_cast<float>((blend_rgba >> 24) & 0xFF) / 255.0F,
                         static_cast<float>((blend_rgba >> 16) & 0xFF) / 255.0F,
                         static_cast<float>((blend_rgba >> 8) & 0xFF) / 255.0F,
                         static_cast<float>(blend_rgba & 0xFF) / 255.0F);
        } else {
            glDisable(GL_BLEND);
        }
        const std::uint64_t cull = s & state::cull_mask;
        if (cull == 0) {
            glDisable(GL_CULL_FACE);
        } else {
            // Counter-clockwise triangles face the viewer, so culling
            // clockwise ones culls the back.
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CCW);
            glCullFace(cull == state::cull_cw ? GL_BACK : GL_FRONT);
        }
        if (s & state::msaa)
            glEnable(GL_MULTISAMPLE);
        else
            glDisable(GL_MULTISAMPLE);
    }

    // The draw's own scissor replaces the view's rather than being cut to it. An empty rectangle
    // means different things in the two: on the draw it hides everything, on the view it means no
    // scissor.
    void set_scissor(const ViewSettings& view, const DrawRecord& d) {
        Rect16 r{};
        bool on = false;
        if (d.has_scissor) {
            r = d.scissor;
            on = true;
        } else if (view.scissor.width != 0 && view.scissor.height != 0) {
            r = view.scissor;
            on = true;
        }
        if (!on) {
            if (scissor_on != 0) glDisable(GL_SCISSOR_TEST);
            scissor_on = 0;
            return;
        }
        if (scissor_on != 1) glEnable(GL_SCISSOR_TEST);
        scissor_on = 1;
        // Set on every draw with a scissor, since only the on and off state is remembered, not the
        // rectangle.
        glScissor(r.x, static_cast<GLint>(target_height) - r.y - r.height, r.width, r.height);
    }

    // Points the layout's attributes at `buffer` from byte `base`; nothing is
    // done when they already point there.
    void bind_attributes(const VertexStream& v, GLuint buffer, std::size_t base) {
        if (attributes.valid && attributes.buffer == buffer && attributes.base == base &&
            attributes.layout == v.layout)
            return;
        // The layout is copied, so the comparison above does not depend on the record staying
        // alive.
        attributes = {true, buffer, base, v.layout};
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        for (GLuint a = 0; a < static_cast<GLuint>(Attrib::count); ++a) {
            const VertexLayout::Element& e = v.layout.elements[a];
            if (!e.present) {
                // An attribute left on from an earlier layout would go on reading its old buffer,
                // possibly past its end.
                glDisableVertexAttribArray(a);
                continue;
            }
            glEnableVertexAttribArray(a);
            GLenum type = GL_FLOAT;
            switch (e.type) {
                case AttribType::uint8:
                    type = GL_UNSIGNED_BYTE;
                    break;
                case AttribType::int16:
                    type = GL_SHORT;
                    break;
                case AttribType::half:
                    type = GL_HALF_FLOAT;
                    break;
                case AttribType::float32:
                    type = GL_FLOAT;
                    break;
            }
            // With a buffer bound, the pointer argument is really a byte offset into it.
            const auto* pointer = reinterpret_cast<const void*>(base + e.offset);
            // Integers that the shader reads as integers need the other call;
            // glVertexAttribPointer would turn them into floats. Normalised values and float types
            // take that second path.
            if (e.as_int && !e.normalized && e.type != AttribType::half &&
                e.type != AttribType::float32)
                glVertexAttribIPointer(a, e.count, type, v.layout.stride, pointer);
            else
                glVertexAttribPointer(a, e.count, type, e.normalized ? GL_TRUE : GL_FALSE,
                                      v.layout.stride, pointer);
        }
    }

    // Points the instance attributes at transient data that moves on once per instance, or
    // switches them off for a draw without instances. The switching off is done once and then
    // remembered.
    void bind_instances(const InstanceStream& instances) {
        if (instances.present && instances.num > 0) {
            // Instance pointers change with every instanced draw.
            glBindBuffer(GL_ARRAY_BUFFER, transient_vbo);
            // Each attribute is a vec4 of 16 bytes, so a stride of 32 feeds i_data0 and i_data1
            // and turns the other three off. Anything beyond five is not passed on.
            const GLuint used = std::min<GLuint>(instances.stride / 16U, instance_attributes);
            for (GLuint i = 0; i < instance_attributes; ++i) {
                const GLuint location = first_instance_location + i;
                if (i < used) {
                    glEnableVertexAttribArray(location);
                    glVertexAttribPointer(
                        location, 4, GL_FLOAT, GL_FALSE, instances.stride,
                        reinterpret_cast<const void*>(std::size_t{instances.offset} + i * 16U));
                    glVertexAttribDivisor(location, 1);
                } else {
                    glDisableVertexAttribArray(location);
                }
            }
            instances_bound = true;
            attributes.valid = false;  // the array buffer binding moved
        } else if (instances_bound) {
            for (GLuint i = 0; i < instance_attributes; ++i)
                glDisableVertexAttribArray(first_instance_location + i);
            instances_bound = false;
        }
    }

    // Sets one of the device-filled matrices unless it holds that value.
    static void put_matrix(GlProgram& program, int p, const float* m) {
        if (program.predefined[p] < 0) return;
        std::array<float, 16>& known = program.predefined_values[static_cast<std::size_t>(p)];
        if (program.predefined_known[static_cast<std::size_t>(p)] &&
            std::memcmp(known.data(), m, sizeof(float) * 16) == 0)
            return;
        std::memcpy(known.data(), m, sizeof(float) * 16);
        program.predefined_known[static_cast<std::size_t>(p)] = true;
        glUniformMatrix4fv(program.predefined[p], 1, GL_FALSE, m);
    }

    // Fills the predefined uniforms for one draw. Products are worked out only when the program
    // has a uniform that needs them, and put_matrix then skips those that have not changed.
    void put_transforms(GlProgram& program, const ViewSettings& view, const DrawRecord& d) {
        const auto wanted = [&](int p) { return program.predefined[p] >= 0; };
        put_matrix(program, p_model, d.transform.data());
        put_matrix(program, p_view, view.view.data());
        put_matrix(program, p_proj, view.proj.data());
        float view_proj[16], model_view[16], mvp[16];
        // view_proj is also an input of the full product further down, so it is computed when
        // either uniform is wanted; put_matrix ignores it if the program lacks that one.
        if (wanted(p_view_proj) || wanted(p_mvp)) {
            mul_column_major(view_proj, view.proj.data(), view.view.data());
            put_matrix(program, p_view_proj, view_proj);
        }
        if (wanted(p_model_view)) {
            mul_column_major(model_view, view.view.data(), d.transform.data());
            put_matrix(program, p_model_view, model_view);
        }
        if (wanted(p_mvp)) {
            mul_column_major(mvp, view_proj, d.transform.data());
            put_matrix(program, p_mvp, mvp);
        }
        if (wanted(p_view_rect)) {
            // Four values padded with zeros to the size of a remembered entry, so the whole array
            // can be compared and copied like a matrix.
            const float rect[16] = {
                static_cast<float>(view.rect.x), static_cast<float>(view.rect.y),
                static_cast<float>(view.rect.width), static_cast<float>(view.rect.height)};
            std::array<float, 16>& known = program.predefined_values[p_view_rect];
            if (!program.predefined_known[p_view_rect] ||
                std::memcmp(known.data(), rect, sizeof(rect)) != 0) {
                std::memcpy(known.data(), rect, sizeof(rect));
                program.predefined_known[p_view_rect] = true;
                glUniform4f(program.predefined[p_view_rect], rect[0], rect[1], rect[2], rect[3]);
            }
        }
    }

    // Draws one record; false when it drew nothing.
    bool draw(const Frame& frame, const ViewSettings& view, const DrawRecord& d,
              const MergedRun* run) {
        // Checked at drawing time, because the program may have been destroyed since the draw was
        // recorded.
        if (d.program.idx >= programs.size() || programs[d.program.idx].id == 0) return false;
        if (!d.vertices.present && !d.indices.present) return false;
        GlProgram& program = programs[d.program.idx];
        // OpenGL's own program number is compared, so it must be forgotten when a program is
        // deleted; destroy_program does that.
        if (current_program != program.id) {
            glUseProgram(program.id);
            current_program = program.id;
        }
        apply_state(blend_left_out(d) ? d.state & ~state::blend_mask : d.state,
                    d.blend_factor_rgba);
        set_scissor(view, d);
        put_transforms(program, view, d);

        // Sets the uniform values recorded for this draw. They stay in the program, so a draw that
        // records no value for a uniform sees the one set last.
        for (std::uint32_t i = 0; i < d.uniform_count; ++i) {
            const UniformSnapshot& u = frame.uniforms[d.uniform_begin + i];
            if (u.program_slot >= program.slot_locations.size()) continue;
            const GLint location = program.slot_locations[u.program_slot];
            const float* value = frame.uniform_floats.data() + u.offset;
            switch (program.slot_types[u.program_slot]) {
                case GL_FLOAT_VEC4:
                    // The count is in array elements: 8 floats for a vec4 uniform set two
                    // elements. The division for matrices works the same way, with 16 or 9 floats
                    // each.
                    glUniform4fv(location, u.floats / 4, value);
                    break;
                case GL_FLOAT_MAT4:
                    glUniformMatrix4fv(location, u.floats / 16, GL_FALSE, value);
                    break;
                case GL_FLOAT_MAT3:
                    glUniformMatrix3fv(location, u.floats / 9, GL_FALSE, value);
                    break;
                default:
                    break;
            }
        }
        for (std::size_t stage = 0; stage < d.textures.size(); ++stage) {
            const TextureBinding& b = d.textures[stage];
            if (!is_valid(b.texture) || b.texture.idx >= textures.size() ||
                textures[b.texture.idx].id == 0)
                continue;
            GlTexture& t = textures[b.texture.idx];
            // The unit is made active even when the texture is already bound there, because
            // apply_sampler changes whatever is bound to the active unit.
            if (active_unit != stage) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(stage));
                active_unit = stage;
            }
            if (bound_textures[stage] != t.id) {
                glBindTexture(t.target, t.id);
                bound_textures[stage] = t.id;
            }
            // The binding can bring its own sampler flags; the special value falls back to those
            // the texture was created with.
            apply_sampler(t, b.flags == sampler::use_texture_flags
                                 ? static_cast<std::uint32_t>(t.info.flags)
                                 : b.flags);
            // Sampler uniforms keep their unit from draw to draw, so it is sent only when the slot
            // last pointed at another stage.
            if (b.program_slot < program.slot_locations.size() &&
                program.sampler_units[b.program_slot] != static_cast<GLint>(stage)) {
                glUniform1i(program.slot_locations[b.program_slot], static_cast<GLint>(stage));
                program.sampler_units[b.program_slot] = static_cast<GLint>(stage);
            }
        }

        // The attributes stay pointed at the start of their buffer while the
        // layout and buffer stay the same; the draw's own place in it goes
        // in as its base vertex, so consecutive draws set no pointers.
        GLint base_vertex = 0;
        if (d.vertices.present) {
            GLuint buffer = transient_vbo;
            if (!d.vertices.transient) {
                if (d.vertices.handle.idx >= vertex_buffers.size()) return false;
                buffer = vertex_buffers[d.vertices.handle.idx];
            }
            if (buffer == 0) return false;
            const std::size_t stride = d.vertices.layout.stride;
            // The byte where the draw's first vertex lies. Transient vertices start at their
            // offset in the frame's shared buffer; others count from the start of their own
            // buffer.
            const std::size_t base = (d.vertices.transient ? d.vertices.offset : 0U) +
                                     std::size_t{d.vertices.start_vertex} * stride;
            // With stride 24, offset 240 and start vertex 5, the byte is 360 and the base vertex
            // 15. With offset 250 it is 370, no multiple of 24, so the attributes are pointed at
            // byte 370 and the base vertex stays 0.
            if (stride > 0 && base % stride == 0 && base / stride <= INT32_MAX) {
                bind_attributes(d.vertices, buffer, 0);
                base_vertex = static_cast<GLint>(base / stride);
            } else {
                bind_attributes(d.vertices, buffer, base);
            }
        }
        GLsizei instances = 1;
        bind_instances(d.instances);
        if (d.instances.present && d.instances.num > 0)
            instances = static_cast<GLsizei>(d.instances.num);

        GLenum mode = GL_TRIANGLES;
        switch (d.state & state::pt_mask) {
            case state::pt_tristrip:
                mode = GL_TRIANGLE_STRIP;
                break;
            case state::pt_lines:
                mode = GL_LINES;
                break;
            case state::pt_linestrip:
                mode = GL_LINE_STRIP;
                break;
            case state::pt_points:
                mode = GL_POINTS;
                break;
            default:
                break;
        }
        // A run takes its indices and base vertex from the merged list. The record passed in is
        // the run's first, and its state, textures and layout hold for the whole run.
        if (run != nullptr) {
            if (bound_index_buffer != merged_ibo) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, merged_ibo);
                bound_index_buffer = merged_ibo;
            }
            // The merged list is 32-bit whatever the draws had, so the byte offset is the first
            // index times 4. No instance count is needed, as instanced draws are not merged.
            glDrawElementsBaseVertex(
                mode, static_cast<GLsizei>(run->index_count), GL_UNSIGNED_INT,
                reinterpret_cast<const void*>(std::size_t{run->first_index} * 4U),
                run->base_vertex);
            return true;
        }
        if (d.indices.present) {
            GLuint buffer = transient_ibo;
            if (!d.indices.transient) {
                if (d.indices.handle.idx >= index_buffers.size()) return false;
                buffer = index_buffers[d.indices.handle.idx];
            }
            // Buffer 0 is an entry that was destroyed or not created; drawing from it would read
            // from no buffer at all.
            if (buffer == 0 || d.indices.num == 0) return false;
            if (bound_index_buffer != buffer) {
                glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffer);
                bound_index_buffer = buffer;
            }
            const std::size_t width = d.indices.index32 ? 4 : 2;
            // first counts indices, so it is scaled by their width: with 16-bit indices, transient
            // offset 100 and first 6, the byte is 112.
            const std::size_t offset =
                (d.indices.transient ? d.indices.offset : 0U) + d.indices.first * width;
            glDrawElementsInstancedBaseVertex(
                mode, static_cast<GLsizei>(d.indices.num),
                d.indices.index32 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                reinterpret_cast<const void*>(offset), instances, base_vertex);
            return true;
        }
        if (d.vertices.num_vertices == 0) return false;
        // Without indices the base vertex serves as the first vertex, which has the same effect.
        glDrawArraysInstanced(mode, base_vertex, static_cast<GLsizei>(d.vertices.num_vertices),
                              instances);
        return true;
    }

    // The first vertex of a transient draw in its stride, or -1 when its
    // place is not a whole number of vertices.
    static std::int64_t transient_base(const DrawRecord& d) {
        const std::uint64_t stride = d.vertices.layout.stride;
        const std::uint64_t base =
            d.vertices.offset + std::uint64_t{d.vertices.start_vertex} * stride;
        if (stride == 0 || base % stride != 0) return -1;
        return static_cast<std::int64_t>(base / stride);
    }

    // Whether b, drawn right after a, can share a's drawing call: everything
    // but the transient vertices and indices is the same, so one call over
    // both index lists draws the same triangles in the same order.
    static bool mergeable(const DrawRecord& a, const DrawRecord& b) {
        // A draw qualifies only as an indexed triangle list, the primitive type whose bits are
        // zero. Strips could not simply be joined: the end of one would form triangles with the
        // start of the next.
        const auto simple = [](const DrawRecord& d) {
            return d.vertices.present && d.vertices.transient && d.indices.present &&
                   d.indices.transient && !d.instances.present && d.uniform_count == 0 &&
                   (d.state & state::pt_mask) == 0 && transient_base(d) >= 0;
        };
        // Relies on both draws having no uniforms of their own; a value set between them would be
        // lost in a joined call.
        return simple(a) && simple(b) && a.view == b.view && a.program == b.program &&
               a.state == b.state && a.blend_factor_rgba == b.blend_factor_rgba &&
               a.opaque_fragments == b.opaque_fragments && a.has_scissor == b.has_scissor &&
               (!a.has_scissor || a.scissor == b.scissor) && a.transform == b.transform &&
               a.textures == b.textures && a.vertices.layout == b.vertices.layout &&
               a.indices.index32 == b.indices.index32;
    }

    // Finds the runs of mergeable draws and writes their indices, moved to
    // the run's lowest vertex, into one list for the frame.
    void plan_merged_runs(const Frame& frame) {
        // One entry per draw, each starting as a run of 1, so draws that are not merged need
        // nothing further.
        runs.assign(frame.draws.size(), MergedRun{});
        merged_indices.clear();
        if (!merge_draws) return;
        std::size_t first = 0;
        while (first < frame.draws.size()) {
            std::size_t end = first + 1;
            // Compared with the run's first draw, whose settings are the ones used for the call.
            // The first draw that differs ends the run and starts the next.
            while (end < frame.draws.size() && mergeable(frame.draws[first], frame.draws[end]))
                ++end;
            if (end - first > 1) write_run(frame, first, end);
            first = end;
        }
    }

    // Each draw's indices count from its own first vertex, while one call has a single base. With
    // bases 100 and 40 the lowest is 40, so the first draw's indices go up by 60: index 2 becomes
    // 62, and 62 + 40 is again vertex 102.
    void write_run(const Frame& frame, std::size_t first, std::size_t end) {
        std::int64_t lowest = transient_base(frame.draws[first]);
        for (std::size_t d = first; d < end; ++d)
            lowest = std::min(lowest, transient_base(frame.draws[d]));
        // The base vertex is a signed 32-bit number in the call; leaving here keeps every draw of
        // the run on its own.
        if (lowest > INT32_MAX) return;
        MergedRun& run = runs[first];
        run.first_index = static_cast<std::uint32_t>(merged_indices.size());
        run.base_vertex = static_cast<GLint>(lowest);
        for (std::size_t d = first; d < end; ++d) {
            const DrawRecord& draw = frame.draws[d];
            const std::int64_t shift = transient_base(draw) - lowest;
            const std::span<const std::uint8_t> bytes = frame.index_bytes(draw);
            // The size check makes sure that the loop below stays inside the bytes the frame holds
            // for this draw.
            if (shift > INT32_MAX ||
                bytes.size() != std::size_t{draw.indices.num} * (draw.indices.index32 ? 4U : 2U)) {
                // Not drawable as one: every draw of the run goes alone.
                merged_indices.resize(run.first_index);
                run = {};
                return;
            }
            for (std::uint32_t i = 0; i < draw.indices.num; ++i) {
                std::uint32_t index = 0;
                if (draw.indices.index32) {
                    std::memcpy(&index, bytes.data() + std::size_t{i} * 4, 4);
                } else {
                    std::uint16_t narrow = 0;
                    std::memcpy(&narrow, bytes.data() + std::size_t{i} * 2, 2);
                    index = narrow;
                }
                // Widened to 32 bits, so adding the shift cannot overflow the 16 bits an index may
                // have come with.
                merged_indices.push_back(index + static_cast<std::uint32_t>(shift));
            }
        }
        // Set last: until then the entry says 1, and an early return leaves it as a single draw.
        run.draws = static_cast<std::uint32_t>(end - first);
        run.index_count = static_cast<std::uint32_t>(merged_indices.size()) - run.first_index;
    }

    // A straight-alpha blend of fragments whose alpha is 1 writes the
    // fragments themselves: source times one plus destination times zero.
    static bool blend_left_out(const DrawRecord& d) {
        constexpr std::uint64_t straight =
            state::blend_src_alpha | (state::blend_inv_src_alpha << 4) |
            (state::blend_src_alpha << 8) | (state::blend_inv_src_alpha << 12);
        return d.opaque_fragments && (d.state & state::blend_mask) == straight &&
               (d.state & state::blend_equation_mask) == 0;
    }

    // Whether this frame can be drawn straight into the backbuffer with the
    // same result as through the off-screen target.
    bool draws_into_backbuffer(const Frame& frame, const FrameFacts& facts) const {
        // These rule out the backbuffer for the whole frame, whatever its draws need; a sample
        // count above zero requires the multisampled target.
        if (always_offscreen || target_samples != 0 || !facts.draws_anew) return false;
        for (const DrawRecord& d : frame.draws) {
            const ViewSettings& view = frame.views[d.view];
            // Views with a frame buffer of their own do not touch the window, so their needs do
            // not count.
            if (is_valid(view.frame_buffer)) continue;
            // The off-screen target has 24 bits of depth, so another depth in the backbuffer could
            // settle close surfaces differently. Draws that leave depth alone do not mind.
            if (state_uses_depth(d.state) && backbuffer_depth_bits != 24) return false;
            if (reads_destination_alpha(d.state) && backbuffer_alpha_bits < 8) return false;
        }
        return true;
    }

    // Asks what the window really got, as the system may grant another format than was requested.
    // It runs in init with the context current, and draws_into_backbuffer relies on the result.
    void read_backbuffer_format() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        GLint type = GL_NONE;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                              GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        backbuffer_depth_bits = 0;
        // Without a depth buffer there is no size to ask for, and the query itself would be an
        // error.
        if (type != GL_NONE)
            glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH,
                                                  GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE,
                                                  &backbuffer_depth_bits);
        backbuffer_alpha_bits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT,
                                              GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                              &backbuffer_alpha_bits);
        // A driver that cannot say is taken at its least.
        while (glGetError() != GL_NO_ERROR) {
            backbuffer_depth_bits = 0;
            backbuffer_alpha_bits = 0;
        }
    }

    // Brings an off-screen picture into the backbuffer, reads it back if a screenshot was
    // requested, and swaps. The reading must come before the swap, after which the contents of the
    // backbuffer are undefined.
    void present(const Frame& frame) {
        if (direct || target_fbo != 0) {
            if (!direct) {
                // The scissor also limits a blit, so one left on by the last draw would copy only
                // part of the picture.
                glDisable(GL_SCISSOR_TEST);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, target_fbo);
                glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
                // Source and destination have the same size, as OpenGL demands when the source is
                // multisampled; the copy then resolves the samples. Depth is not copied.
                glBlitFramebuffer(0, 0, static_cast<GLint>(width), static_cast<GLint>(height), 0, 0,
                                  static_cast<GLint>(width), static_cast<GLint>(height),
                                  GL_COLOR_BUFFER_BIT, GL_NEAREST);
            }
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            if (frame.screenshot_requested && callback != nullptr && width > 0 && height > 0) {
                const std::uint32_t pitch = width * 4;
                // Four bytes per pixel: 800 x 600 needs a pitch of 3200 and 1,920,000 bytes. The
                // buffer is a member, so later screenshots can reuse its memory.
                readback.resize(std::size_t{pitch} * height);
                glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
                glReadBuffer(GL_BACK);
                glReadPixels(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height),
                             GL_BGRA, GL_UNSIGNED_BYTE, readback.data());
                // OpenGL reads rows bottom first.
                callback->screen_shot(frame.screenshot_path.c_str(), width, height, pitch,
                                      readback.data(), static_cast<std::uint32_t>(readback.size()),
                                      true);
            }
        }
        SDL_GL_SwapWindow(window);
        if (glGetError() == GL_OUT_OF_MEMORY && callback != nullptr)
            callback->fatal(__FILE__, static_cast<std::uint16_t>(__LINE__), 0x1,
                            "the OpenGL backend ran out of memory");
    }

    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    DeviceCallback* callback = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t max_samples = 1;
    std::uint32_t target_samples = 0;
    // Height of the target bound by begin_view, which is not always the window's.
    std::uint32_t target_height = 0;
    GLuint vao = 0;
    GLuint transient_vbo = 0;
    GLuint transient_ibo = 0;
    GLuint merged_ibo = 0;  // this frame's merged index lists
    bool merge_draws = true;
    std::vector<MergedRun> runs;  // per draw of the frame
    std::vector<std::uint32_t> merged_indices;
    GLuint target_fbo = 0;
    GLuint target_color = 0;
    GLuint target_depth = 0;
    std::vector<GlShader> shaders;
    std::vector<GlProgram> programs;
    std::vector<GLuint> vertex_buffers;
    std::vector<GLuint> index_buffers;
    std::vector<GlTexture> textures;
    std::vector<GlFrameBuffer> frame_buffers;
    std::vector<std::uint8_t> readback;
    std::uint64_t current_state = ~std::uint64_t{0};
    std::uint32_t current_blend_factor = 0;
    GLuint current_program = 0;
    // The texture number last bound to each stage; 0 means unknown as well as none.
    std::array<GLuint, gpu_limits::max_texture_stages> bound_textures{};
    int scissor_on = -1;
    std::size_t active_unit = SIZE_MAX;
    // What the attribute pointers describe now. valid is cleared whenever the array buffer is
    // bound for other data, so the next draw sets the pointers again.
    struct AttributeBinding {
        bool valid = false;
        GLuint buffer = 0;
        std::size_t base = 0;
        VertexLayout layout;
    } attributes;
    GLuint bound_index_buffer = 0;
    // Starts true, so that the first draw without instances switches the instance attributes off.
    bool instances_bound = true;
    bool always_offscreen = false;
    bool direct = false;  // this frame draws into the backbuffer
    GLint backbuffer_depth_bits = 0;
    GLint backbuffer_alpha_bits = 0;
    std::uint32_t window_id = 0;
    // The window shows the last presented frame; an exposure or a reset
    // clears it.
    bool picture_shown = false;
};

// userdata is the backend given to SDL_AddEventWatch in init. SDL ignores what a watch returns, so
// the event goes on to the program either way.
int note_exposure(void* userdata, SDL_Event* event) {
    if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_EXPOSED)
        static_cast<OpenGlBackend*>(userdata)->exposed(event->window.windowID);
    return 1;
}

}  // namespace

// The object holds no context yet; init makes it, and the caller must run shutdown before letting
// the backend go, since that is where the OpenGL objects and the event watch are released.
std::unique_ptr<DeviceBackend> make_opengl_backend() {
    return std::make_unique<OpenGlBackend>();
}

}  // namespace quarrion::gpu
