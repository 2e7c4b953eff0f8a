// Terrain chunk and model mesh residency: the checks every upload makes, the
// compact terrain vertex (checked and converted in one pass straight into the
// device's bytes) and buffer replacement that keeps the old mesh when a new
// one cannot be created.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "render/half_float.h"
#include "render/world/world_renderer_impl.h"
#include "render/world/world_renderer_messages.h"

namespace quarrion::render {
namespace {

namespace m = world_renderer_messages;
namespace lim = world_renderer_limits;

constexpr std::uint64_t max_stream_bytes = 4'294'967'292ull;
constexpr std::uint64_t max_16bit_vertex_bytes = 65'536ull * sizeof(world::ChunkVertex);
constexpr std::size_t compact_vertex_bytes = 40;
constexpr std::uint16_t half_one = 0x3C00;

bool finite3(const std::array<float, 3>& v) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]);
}

// Exponent all ones: an infinity or a NaN.
bool not_finite(float f) {
    return (std::bit_cast<std::uint32_t>(f) & 0x7F800000u) == 0x7F800000u;
}

#if defined(__SSE2__)
__m128i load_four(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
#endif

// The rules of the mesh check for everything but the position, free of
// branches: the check runs straight through the valid meshes that every
// upload brings.
bool attributes_acceptable(const world::ChunkVertex& v) {
#if defined(__SSE2__)
    // Bytes 16..31 of the vertex (color1, color2 and the first two floats of
    // texcoord0) and 28..43 (the last three of texcoord0, then texcoord1).
    const __m128i front = load_four(&v.color1);
    const __m128i back = load_four(&v.texcoord0[1]);
    // The face number at most 5 and both codes at most 3: a saturating
    // subtraction of the limits leaves zero bytes.
    const __m128i limits =
        _mm_setr_epi8(5, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const bool bytes_ok = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_subs_epu8(front, limits),
                                                           _mm_setzero_si128())) == 0xFFFF;
    // No infinity or NaN in texcoord0 (the front's floats moved to its low
    // lanes, zeros above them) or texcoord1.
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i infinite =
        _mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(_mm_srli_si128(front, 8), exponent), exponent),
                     _mm_cmpeq_epi32(_mm_and_si128(back, exponent), exponent));
    const bool finite = _mm_movemask_epi8(infinite) == 0;
    return bytes_ok & finite & (v.texcoord1 >= 0.0f) & (v.texcoord1 <= 1.0f);
#else
    const bool infinite = not_finite(v.texcoord0[0]) | not_finite(v.texcoord0[1]) |
                          not_finite(v.texcoord0[2]) | not_finite(v.texcoord0[3]);
    return !infinite & (v.texcoord1 >= 0.0f) & (v.texcoord1 <= 1.0f) & (v.color1[0] <= 5) &
           (v.color1[1] <= 3) & (v.color1[2] <= 3);
#endif
}

bool position_finite(const world::ChunkVertex& v) {
    const bool x = not_finite(v.position[0]);
    const bool y = not_finite(v.position[1]);
    const bool z = not_finite(v.position[2]);
    return !(x | y | z);
}

// The compact form of one vertex at out, or false when a position component
// has no exact half. An exact half is finite, so a converted position needs
// no further check.
bool to_compact(const world::ChunkVertex& v, std::uint8_t* out) {
#if defined(__SSE2__)
    // All three components at once when each is zero or a normal half, as
    // every terrain position is; the rest go through exact_half below.
    const __m128i bits = load_four(&v);  // the position's three lanes, then color0
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    // Float exponents 113..142 are the half's 1..30 (an unsigned range test
    // made signed), and the 13 low mantissa bits must be clear.
    const __m128i sign_bit = _mm_set1_epi32(INT32_MIN);
    const __m128i exponent_from_113 =
        _mm_xor_si128(_mm_sub_epi32(magnitude, _mm_set1_epi32(113 << 23)), sign_bit);
    const __m128i normal = _mm_and_si128(
        _mm_cmplt_epi32(exponent_from_113, _mm_set1_epi32((30 << 23) ^ INT32_MIN)),
        _mm_cmpeq_epi32(_mm_and_si128(bits, _mm_set1_epi32(0x1FFF)), _mm_setzero_si128()));
    const __m128i exact = _mm_or_si128(normal, _mm_cmpeq_epi32(magnitude, _mm_setzero_si128()));
    if ((_mm_movemask_ps(_mm_castsi128_ps(exact)) & 7) == 7) {
        const __m128i half = _mm_or_si128(
            _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000)),
            _mm_and_si128(normal,
                          _mm_sub_epi32(_mm_srli_epi32(magnitude, 13), _mm_set1_epi32(112 << 10))));
        // To 16-bit lanes: the pack saturates signed values, so the halves are
        // moved into its range and back.
        __m128i packed =
            _mm_packs_epi32(_mm_sub_epi32(half, _mm_set1_epi32(0x8000)), _mm_setzero_si128());
        packed = _mm_insert_epi16(_mm_add_epi16(packed, _mm_set1_epi16(INT16_MIN)), half_one, 3);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
        std::memcpy(out + 8, &v.color0, compact_vertex_bytes - 8);
        return true;
    }
#endif
    const auto x = exact_half(v.position[0]);
    const auto y = exact_half(v.position[1]);
    const auto z = exact_half(v.position[2]);
    if (!x || !y || !z) return false;
    const std::array<std::uint16_t, 4> half{*x, *y, *z, half_one};
    std::memcpy(out, half.data(), 8);
    std::memcpy(out + 8, &v.color0, compact_vertex_bytes - 8);
    return true;
}

struct VertexPass {
    bool acceptable = false;
    bool compact = false;  // `compact` holds every vertex in the compact form
};

// The vertex rules of the mesh check and, when `compact` is given, the compact
// conversion into it in the same pass: a terrain upload reads its mesh once and
// writes the new buffer once. The conversion stops at the first position
// without an exact half; the check goes on to the last vertex.
VertexPass check_vertices(std::span<const world::ChunkVertex> vertices, std::uint8_t* compact) {
    bool acceptable = true;
    bool converting = compact != nullptr;
    for (const world::ChunkVertex& v : vertices) {
        acceptable &= attributes_acceptable(v);
        if (converting && to_compact(v, compact)) {
            compact += compact_vertex_bytes;
            continue;
        }
        converting = false;
        acceptable &= position_finite(v);
    }
    return {acceptable, acceptable && converting};
}

// The mesh check without the per-vertex rules: emptiness, sizes, bounds and
// indices.
bool mesh_shape_acceptable(const world::ChunkMesh& mesh) {
    if (mesh.vertices.empty() && mesh.indices.empty()) return true;
    if (mesh.vertices.empty() || mesh.indices.empty()) return false;
    if (std::uint64_t{mesh.vertices.size()} * sizeof(world::ChunkVertex) > max_stream_bytes ||
        std::uint64_t{mesh.indices.size()} * 4 > max_stream_bytes || mesh.indices.size() % 3 != 0)
        return false;
    if (!finite3(mesh.bounds_min) || !finite3(mesh.bounds_max)) return false;
    for (int a = 0; a < 3; ++a)
        if (mesh.bounds_min[a] > mesh.bounds_max[a]) return false;
    const std::uint32_t largest = *std::max_element(mesh.indices.begin(), mesh.indices.end());
    return largest < mesh.vertices.size();
}

bool mesh_acceptable(const world::ChunkMesh& mesh) {
    return mesh_shape_acceptable(mesh) && check_vertices(mesh.vertices, nullptr).acceptable;
}

// The low 16 bits of each index, written straight into the new buffer.
bool fill_low_indices(std::span<const std::uint32_t> indices, std::span<std::uint8_t> out) {
    std::transform(indices.begin(), indices.end(), reinterpret_cast<std::uint16_t*>(out.data()),
                   [](std::uint32_t index) { return static_cast<std::uint16_t>(index); });
    return true;
}

std::span<const std::uint8_t> bytes_of(const auto& list) {
    return {reinterpret_cast<const std::uint8_t*>(list.data()), list.size() * sizeof(list[0])};
}

struct NewBuffers {
    gpu::VertexBufferHandle vertices;
    gpu::IndexBufferHandle indices;
    bool ok = true;
};

// Full-precision vertices and 32-bit indices, as models always use.
NewBuffers create_model_buffers(gpu::Device& device, const gpu::VertexLayout& layout,
                                const world::ChunkMesh& mesh) {
    NewBuffers out;
    if (mesh.vertices.empty()) return out;
    out.vertices = device.create_vertex_buffer(bytes_of(mesh.vertices), layout);
    out.indices = device.create_index_buffer(bytes_of(mesh.indices), gpu::buffer::index32);
    if (!gpu::is_valid(out.vertices) || !gpu::is_valid(out.indices)) {
        if (gpu::is_valid(out.vertices)) device.destroy(out.vertices);
        if (gpu::is_valid(out.indices)) device.destroy(out.indices);
        out = {};
        out.ok = false;
    }
    return out;
}

}  // namespace

void WorldRenderer::Impl::release_chunk(ChunkSlot& slot) {
    if (gpu::is_valid(slot.vertices)) device->destroy(slot.vertices);
    if (gpu::is_valid(slot.indices)) device->destroy(slot.indices);
    slot.vertices = {};
    slot.indices = {};
    if (slot.resident) --resident_count;
    slot.resident = false;
    slot.compact = false;
    slot.vertex_bytes = 0;
    slot.index_bytes = 0;
}

void WorldRenderer::Impl::release_model(ModelSlot& slot) {
    if (gpu::is_valid(slot.vertices)) device->destroy(slot.vertices);
    if (gpu::is_valid(slot.indices)) device->destroy(slot.indices);
    slot.vertices = {};
    slot.indices = {};
    slot.resident = false;
}

bool WorldRenderer::upload_chunk(const world::ChunkMesh& mesh) {
    Impl& s = *impl;
    if (!s.initialized) return s.fail(m::chunk_uninitialized);
    if (mesh.key.x >= lim::chunk_grid || mesh.key.y >= lim::chunk_grid) return s.fail(m::chunk_key);
    if (!mesh_shape_acceptable(mesh)) return s.fail(m::chunk_mesh);
    gpu::Device& d = *s.device;
    const bool try_compact = s.tuning.compact_terrain_vertices && s.half_positions;
    ChunkSlot next;
    next.bounds_min = mesh.bounds_min;
    next.bounds_max = mesh.bounds_max;
    // Compact vertices are checked and converted in one pass straight into the
    // new buffer; a vertex without exact halves abandons it for full precision.
    std::optional<VertexPass> pass;
    if (try_compact && !mesh.vertices.empty()) {
        next.vertices = d.create_vertex_buffer(
            static_cast<std::uint32_t>(mesh.vertices.size() * compact_vertex_bytes),
            s.compact_layout, [&](std::span<std::uint8_t> out) {
                pass = check_vertices(mesh.vertices, out.data());
                return pass->compact;
            });
        next.compact = gpu::is_valid(next.vertices);
    }
    if (!pass) pass = check_vertices(mesh.vertices, nullptr);
    if (!pass->acceptable) return s.fail(m::chunk_mesh);
    if (!mesh.vertices.empty()) {
        const std::uint64_t own_bytes =
            std::uint64_t{mesh.vertices.size()} * sizeof(world::ChunkVertex);
        const bool index16 = try_compact && own_bytes <= max_16bit_vertex_bytes;
        if (next.compact) {
            next.vertex_bytes =
                static_cast<std::uint32_t>(mesh.vertices.size() * compact_vertex_bytes);
        } else if (!pass->compact) {
            next.vertices = d.create_vertex_buffer(bytes_of(mesh.vertices), s.world_layout);
            next.vertex_bytes = static_cast<std::uint32_t>(own_bytes);
        }
        if (index16) {
            next.indices = d.create_index_buffer(
                static_cast<std::uint32_t>(mesh.indices.size() * 2),
                [&](std::span<std::uint8_t> out) { return fill_low_indices(mesh.indices, out); });
            next.index_bytes = static_cast<std::uint32_t>(mesh.indices.size() * 2);
        } else {
            next.indices = d.create_index_buffer(bytes_of(mesh.indices), gpu::buffer::index32);
            next.index_bytes = static_cast<std::uint32_t>(mesh.indices.size() * 4);
        }
        if (!gpu::is_valid(next.vertices) || !gpu::is_valid(next.indices)) {
            if (gpu::is_valid(next.vertices)) d.destroy(next.vertices);
            if (gpu::is_valid(next.indices)) d.destroy(next.indices);
            return s.fail(m::chunk_buffers);
        }
        next.resident = true;
    }
    ChunkSlot& slot = s.chunks[mesh.key.y * lim::chunk_grid + mesh.key.x];
    s.release_chunk(slot);
    slot = next;
    if (slot.resident) ++s.resident_count;
    s.error.clear();
    return true;
}

void WorldRenderer::remove_chunk(world::ChunkKey key) {
    Impl& s = *impl;
    if (key.x >= lim::chunk_grid || key.y >= lim::chunk_grid || s.device == nullptr) return;
    s.release_chunk(s.chunks[key.y * lim::chunk_grid + key.x]);
}

void WorldRenderer::clear_chunks() {
    Impl& s = *impl;
    if (s.device == nullptr) return;
    for (ChunkSlot& slot : s.chunks)
        s.release_chunk(slot);
}

std::uint32_t WorldRenderer::resident_chunks() const {
    return impl->resident_count;
}

TerrainMemory WorldRenderer::terrain_memory() const {
    TerrainMemory out;
    for (const ChunkSlot& slot : impl->chunks) {
        if (!slot.resident) continue;
        out.vertex_bytes += slot.vertex_bytes;
        out.index_bytes += slot.index_bytes;
        ++(slot.compact ? out.compact_chunks : out.full_chunks);
    }
    return out;
}

bool WorldRenderer::set_view_model_mesh(std::uint32_t slot, const world::ChunkMesh& mesh) {
    Impl& s = *impl;
    if (!s.initialized) return s.fail(m::view_model_uninitialized);
    if (slot >= lim::view_model_slots) return s.fail(m::view_model_slot);
    if (!mesh_acceptable(mesh)) return s.fail(m::view_model_mesh);
    const NewBuffers buffers = create_model_buffers(*s.device, s.world_layout, mesh);
    if (!buffers.ok) return s.fail(m::view_model_buffers);
    ModelSlot& target = s.view_models[slot];
    s.release_model(target);
    target = {buffers.vertices, buffers.indices, !mesh.vertices.empty(), {0, 0, 0}, -1.0f};
    s.error.clear();
    return true;
}

void WorldRenderer::clear_view_model() {
    Impl& s = *impl;
    if (s.device == nullptr) return;
    for (ModelSlot& slot : s.view_models)
        s.release_model(slot);
}

bool WorldRenderer::view_model_mesh_resident(std::uint32_t slot) const {
    return impl->initialized && slot < lim::view_model_slots && impl->view_models[slot].resident;
}

bool WorldRenderer::set_world_model_mesh(std::uint32_t slot, const world::ChunkMesh& mesh) {
    Impl& s = *impl;
    if (!s.initialized) return s.fail(m::world_model_uninitialized);
    if (slot >= lim::world_model_slots) return s.fail(m::world_model_slot);
    if (!mesh_acceptable(mesh)) return s.fail(m::world_model_mesh);
    const NewBuffers buffers = create_model_buffers(*s.device, s.world_layout, mesh);
    if (!buffers.ok) return s.fail(m::world_model_buffers);
    std::array<float, 3> centre{0, 0, 0};
    float radius = -1.0f;
    if (!mesh.vertices.empty()) {
        std::array<float, 3> lo = mesh.vertices[0].position, hi = lo;
        for (const world::ChunkVertex& v : mesh.vertices)
            for (int a = 0; a < 3; ++a) {
                lo[a] = std::min(lo[a], v.position[a]);
                hi[a] = std::max(hi[a], v.position[a]);
            }
        float length2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            centre[a] = (lo[a] + hi[a]) * 0.5f;
            length2 += (hi[a] - lo[a]) * (hi[a] - lo[a]);
        }
        radius = 0.5f * std::sqrt(length2);
    }
    ModelSlot& target = s.world_models[slot];
    s.release_model(target);
    target = {buffers.vertices, buffers.indices, !mesh.vertices.empty(), centre, radius};
    s.error.clear();
    return true;
}

void WorldRenderer::clear_world_models() {
    Impl& s = *impl;
    if (s.device == nullptr) return;
    for (ModelSlot& slot : s.world_models)
        s.release_model(slot);
}

}  // namespace quarrion::render
