#pragma once
// Plain types and flag words of the graphics device layer. The flag words keep
// the bit values of the reference device API the renderers were written
// against, so state literals such as 0x0100000006565007 stay valid.
//
// Features the world renderer relies on beside those of the UI renderer:
// views 1, 5 and 6 with frame buffers, depth-only clears and default ordering;
// static vertex buffers with the 44-byte world layout and the 40-byte layout
// of half-float positions; 16- and 32-bit static index buffers; draws without
// an index buffer (sky layers); transient geometry with availability queries
// (sea plane, spot shadows, zones, lasers); instance data of 48-byte records
// (particles); RGBA8 textures with mips and sampler flags, an R8 texture
// (skylight horizon), a 3D RGBA8 texture (emissive volume), a D16 render
// target with less-or-equal comparison (sun shadow map) in a depth-only frame
// buffer; Vec4 arrays of eight elements and Mat4 uniforms that keep their
// value across draws; depth tests less and equal, back-face culling and the
// blend pairs (source alpha, one) and (one, inverse source alpha).
#include <array>
#include <cstdint>

namespace quarrion::gpu {

inline constexpr std::uint16_t invalid_handle = 0xFFFF;

struct ShaderHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const ShaderHandle&, const ShaderHandle&) = default;
};
struct ProgramHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const ProgramHandle&, const ProgramHandle&) = default;
};
struct VertexBufferHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const VertexBufferHandle&, const VertexBufferHandle&) = default;
};
struct IndexBufferHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const IndexBufferHandle&, const IndexBufferHandle&) = default;
};
struct TextureHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const TextureHandle&, const TextureHandle&) = default;
};
struct FrameBufferHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const FrameBufferHandle&, const FrameBufferHandle&) = default;
};
struct UniformHandle {
    std::uint16_t idx = invalid_handle;
    friend bool operator==(const UniformHandle&, const UniformHandle&) = default;
};

template <typename Handle>
constexpr bool is_valid(Handle handle) {
    return handle.idx != invalid_handle;
}
template <typename Handle>
constexpr bool same(Handle a, Handle b) {
    return a.idx == b.idx;
}

using ViewId = std::uint16_t;

enum class BackendType : std::uint8_t {
    automatic = 0,  // OpenGL when a window is given
    noop = 1,       // records every call, draws nothing
    opengl = 2,
};

enum class ShaderStage : std::uint8_t { vertex = 0, fragment = 1 };

enum class Attrib : std::uint8_t {
    position = 0,
    normal,
    color0,
    color1,
    color2,
    texcoord0,
    texcoord1,
    count
};

enum class AttribType : std::uint8_t { uint8 = 0, int16, half, float32 };

enum class TextureFormat : std::uint8_t { rgba8 = 0, bgra8, r8, d16, d24s8, d32f, count };

enum class UniformType : std::uint8_t { sampler = 0, vec4, mat3, mat4 };

enum class ViewMode : std::uint8_t { normal = 0, sequential, depth_ascending, depth_descending };

// What the active backend really does; the renderers branch on these.
struct Caps {
    BackendType backend = BackendType::noop;
    bool homogeneous_depth = true;   // clip-space depth runs -1..1
    bool origin_bottom_left = true;  // row 0 of a render target is its bottom
    bool half_attributes = true;     // half-float vertex attributes
    bool texture_compare_lequal = true;
    bool texture_3d = true;
    bool instancing = true;
    std::uint32_t max_texture_size = 16384;
    std::uint32_t max_samples = 16;
};

namespace state {
inline constexpr std::uint64_t write_r = 0x0000000000000001;
inline constexpr std::uint64_t write_g = 0x0000000000000002;
inline constexpr std::uint64_t write_b = 0x0000000000000004;
inline constexpr std::uint64_t write_a = 0x0000000000000008;
inline constexpr std::uint64_t write_z = 0x0000004000000000;
inline constexpr std::uint64_t write_rgb = write_r | write_g | write_b;

inline constexpr std::uint64_t depth_test_less = 0x0000000000000010;
inline constexpr std::uint64_t depth_test_lequal = 0x0000000000000020;
inline constexpr std::uint64_t depth_test_equal = 0x0000000000000030;
inline constexpr std::uint64_t depth_test_gequal = 0x0000000000000040;
inline constexpr std::uint64_t depth_test_greater = 0x0000000000000050;
inline constexpr std::uint64_t depth_test_notequal = 0x0000000000000060;
inline constexpr std::uint64_t depth_test_never = 0x0000000000000070;
inline constexpr std::uint64_t depth_test_always = 0x0000000000000080;
inline constexpr std::uint64_t depth_test_shift = 4;
inline constexpr std::uint64_t depth_test_mask = 0x00000000000000F0;

inline constexpr std::uint64_t blend_zero = 0x0000000000001000;
inline constexpr std::uint64_t blend_one = 0x0000000000002000;
inline constexpr std::uint64_t blend_src_color = 0x0000000000003000;
inline constexpr std::uint64_t blend_inv_src_color = 0x0000000000004000;
inline constexpr std::uint64_t blend_src_alpha = 0x0000000000005000;
inline constexpr std::uint64_t blend_inv_src_alpha = 0x0000000000006000;
inline constexpr std::uint64_t blend_dst_alpha = 0x0000000000007000;
inline constexpr std::uint64_t blend_inv_dst_alpha = 0x0000000000008000;
inline constexpr std::uint64_t blend_dst_color = 0x0000000000009000;
inline constexpr std::uint64_t blend_inv_dst_color = 0x000000000000A000;
inline constexpr std::uint64_t blend_src_alpha_sat = 0x000000000000B000;
inline constexpr std::uint64_t blend_factor = 0x000000000000C000;
inline constexpr std::uint64_t blend_inv_factor = 0x000000000000D000;
inline constexpr std::uint64_t blend_shift = 12;
inline constexpr std::uint64_t blend_mask = 0x000000000FFFF000;

inline constexpr std::uint64_t blend_equation_add = 0x0000000000000000;
inline constexpr std::uint64_t blend_equation_sub = 0x0000000010000000;
inline constexpr std::uint64_t blend_equation_revsub = 0x0000000020000000;
inline constexpr std::uint64_t blend_equation_min = 0x0000000030000000;
inline constexpr std::uint64_t blend_equation_max = 0x0000000040000000;
inline constexpr std::uint64_t blend_equation_shift = 28;
inline constexpr std::uint64_t blend_equation_mask = 0x00000003F0000000;

inline constexpr std::uint64_t cull_cw = 0x0000001000000000;
inline constexpr std::uint64_t cull_ccw = 0x0000002000000000;
inline constexpr std::uint64_t cull_mask = 0x0000003000000000;

inline constexpr std::uint64_t pt_tristrip = 0x0001000000000000;
inline constexpr std::uint64_t pt_lines = 0x0002000000000000;
inline constexpr std::uint64_t pt_linestrip = 0x0003000000000000;
inline constexpr std::uint64_t pt_points = 0x0004000000000000;
inline constexpr std::uint64_t pt_mask = 0x000F000000000000;

inline constexpr std::uint64_t msaa = 0x0100000000000000;

inline constexpr std::uint64_t blend_func_separate(std::uint64_t src_rgb, std::uint64_t dst_rgb,
                                                   std::uint64_t src_a, std::uint64_t dst_a) {
    return (src_rgb | (dst_rgb << 4)) | ((src_a | (dst_a << 4)) << 8);
}
inline constexpr std::uint64_t blend_func(std::uint64_t src, std::uint64_t dst) {
    return blend_func_separate(src, dst, src, dst);
}
inline constexpr std::uint64_t blend_alpha = blend_func(blend_src_alpha, blend_inv_src_alpha);
inline constexpr std::uint64_t blend_add = blend_func(blend_one, blend_one);

inline constexpr std::uint64_t default_state =
    write_rgb | write_a | write_z | depth_test_less | cull_cw | msaa;
}  // namespace state

namespace sampler {
inline constexpr std::uint32_t u_mirror = 0x00000001;
inline constexpr std::uint32_t u_clamp = 0x00000002;
inline constexpr std::uint32_t u_border = 0x00000003;
inline constexpr std::uint32_t u_mask = 0x00000003;
inline constexpr std::uint32_t v_mirror = 0x00000004;
inline constexpr std::uint32_t v_clamp = 0x00000008;
inline constexpr std::uint32_t v_border = 0x0000000C;
inline constexpr std::uint32_t v_mask = 0x0000000C;
inline constexpr std::uint32_t w_mirror = 0x00000010;
inline constexpr std::uint32_t w_clamp = 0x00000020;
inline constexpr std::uint32_t w_border = 0x00000030;
inline constexpr std::uint32_t w_mask = 0x00000030;
inline constexpr std::uint32_t min_point = 0x00000040;
inline constexpr std::uint32_t min_anisotropic = 0x00000080;
inline constexpr std::uint32_t mag_point = 0x00000100;
inline constexpr std::uint32_t mag_anisotropic = 0x00000200;
inline constexpr std::uint32_t mip_point = 0x00000400;
inline constexpr std::uint32_t compare_less = 0x00010000;
inline constexpr std::uint32_t compare_lequal = 0x00020000;
inline constexpr std::uint32_t compare_equal = 0x00030000;
inline constexpr std::uint32_t compare_gequal = 0x00040000;
inline constexpr std::uint32_t compare_greater = 0x00050000;
inline constexpr std::uint32_t compare_notequal = 0x00060000;
inline constexpr std::uint32_t compare_never = 0x00070000;
inline constexpr std::uint32_t compare_always = 0x00080000;
inline constexpr std::uint32_t compare_mask = 0x000F0000;
inline constexpr std::uint32_t use_texture_flags = 0xFFFFFFFF;  // set_texture: keep the texture's
}  // namespace sampler

namespace texture_flags {
// Texture creation flags share one 64-bit word with the sampler flags.
inline constexpr std::uint64_t rt = 0x0000001000000000;
inline constexpr std::uint64_t rt_write_only = 0x0000008000000000;
inline constexpr std::uint64_t rt_mask = 0x000000F000000000;
}  // namespace texture_flags

namespace clear {
inline constexpr std::uint16_t none = 0x0000;
inline constexpr std::uint16_t color = 0x0001;
inline constexpr std::uint16_t depth = 0x0002;
inline constexpr std::uint16_t stencil = 0x0004;
}  // namespace clear

namespace reset {
inline constexpr std::uint32_t none = 0x00000000;
inline constexpr std::uint32_t msaa_x2 = 0x00000010;
inline constexpr std::uint32_t msaa_x4 = 0x00000020;
inline constexpr std::uint32_t msaa_x8 = 0x00000030;
inline constexpr std::uint32_t msaa_x16 = 0x00000040;
inline constexpr std::uint32_t msaa_mask = 0x00000070;
inline constexpr std::uint32_t vsync = 0x00000080;
}  // namespace reset

namespace buffer {
inline constexpr std::uint16_t none = 0x0000;
inline constexpr std::uint16_t index32 = 0x1000;
}  // namespace buffer

namespace discard {
inline constexpr std::uint8_t none = 0x00;
inline constexpr std::uint8_t bindings = 0x01;
inline constexpr std::uint8_t index_buffer = 0x02;
inline constexpr std::uint8_t instance_data = 0x04;
inline constexpr std::uint8_t state = 0x08;
inline constexpr std::uint8_t transform = 0x10;
inline constexpr std::uint8_t vertex_streams = 0x20;
inline constexpr std::uint8_t all = 0xFF;
}  // namespace discard

// Vertex layout: attributes in declaration order, packed. Built with begin,
// add and end, as the renderers expect.
struct VertexLayout {
    struct Element {
        bool present = false;
        std::uint8_t count = 0;
        AttribType type = AttribType::float32;
        bool normalized = false;
        bool as_int = false;
        std::uint16_t offset = 0;
        friend bool operator==(const Element&, const Element&) = default;
    };
    std::array<Element, static_cast<std::size_t>(Attrib::count)> elements{};
    std::uint16_t stride = 0;

    VertexLayout& begin();
    VertexLayout& add(Attrib attrib, std::uint8_t count, AttribType type, bool normalized = false,
                      bool as_int = false);
    VertexLayout& end() { return *this; }
    bool has(Attrib attrib) const { return elements[static_cast<std::size_t>(attrib)].present; }
    std::uint16_t offset(Attrib attrib) const {
        return elements[static_cast<std::size_t>(attrib)].offset;
    }
    friend bool operator==(const VertexLayout&, const VertexLayout&) = default;
};

std::uint32_t attrib_type_size(AttribType type);

// Per-frame geometry: data points into the frame's transient storage and is
// valid until the next frame().
struct TransientVertexBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;          // bytes
    std::uint32_t offset = 0;        // bytes into the frame's vertex storage
    std::uint32_t start_vertex = 0;  // offset / stride
    std::uint16_t stride = 0;
    VertexLayout layout;
};

struct TransientIndexBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;    // bytes
    std::uint32_t offset = 0;  // bytes into the frame's index storage
    std::uint32_t start_index = 0;
    bool index32 = false;
};

struct InstanceDataBuffer {
    std::uint8_t* data = nullptr;
    std::uint32_t size = 0;    // bytes
    std::uint32_t offset = 0;  // bytes into the frame's vertex storage
    std::uint32_t num = 0;
    std::uint16_t stride = 0;  // multiple of 16
};

// Fatal faults and screenshots reach the device's owner through this object.
// Both may be called from frame().
class DeviceCallback {
public:
    virtual ~DeviceCallback() = default;
    virtual void fatal(const char* file, std::uint16_t line, std::uint32_t code,
                       const char* message) = 0;
    // BGRA8 rows; y_flip is set when row 0 of data is the bottom of the image.
    virtual void screen_shot(const char* file_path, std::uint32_t width, std::uint32_t height,
                             std::uint32_t pitch, const void* data, std::uint32_t size,
                             bool y_flip) = 0;
};

}  // namespace quarrion::gpu
