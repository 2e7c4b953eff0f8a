// Terrain chunk and model mesh residency: the checks every upload makes, the
// compact terrain vertex and buffer replacement that keeps the old mesh when
// a new one cannot be created.
#include <cmath>
#include <cstring>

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

bool mesh_acceptable(const world::ChunkMesh& mesh) {
    if (mesh.vertices.empty() && mesh.indices.empty()) return true;
    if (mesh.vertices.empty() || mesh.indices.empty()) return false;
    if (std::uint64_t{mesh.vertices.size()} * sizeof(world::ChunkVertex) > max_stream_bytes ||
        std::uint64_t{mesh.indices.size()} * 4 > max_stream_bytes || mesh.indices.size() % 3 != 0)
        return false;
    if (!finite3(mesh.bounds_min) || !finite3(mesh.bounds_max)) return false;
    for (int a = 0; a < 3; ++a)
        if (mesh.bounds_min[a] > mesh.bounds_max[a]) return false;
    for (const std::uint32_t index : mesh.indices)
        if (index >= mesh.vertices.size()) return false;
    for (const world::ChunkVertex& v : mesh.vertices) {
        if (!finite3(v.position)) return false;
        for (const float t : v.texcoord0)
            if (!std::isfinite(t)) return false;
        if (!(v.texcoord1 >= 0.0f && v.texcoord1 <= 1.0f)) return false;
        if (v.color1[0] > 5 || v.color1[1] > 3 || v.color1[2] > 3) return false;
    }
    return true;
}

std::span<const std::uint8_t> bytes_of(const auto& list) {
    return {reinterpret_cast<const std::uint8_t*>(list.data()), list.size() * sizeof(list[0])};
}

// Converts every vertex to half positions, or returns false at the first
// component that has no exact half.
bool to_compact(const std::vector<world::ChunkVertex>& vertices, std::vector<std::uint8_t>& out) {
    out.resize(vertices.size() * compact_vertex_bytes);
    std::uint8_t* p = out.data();
    for (const world::ChunkVertex& v : vertices) {
        std::array<std::uint16_t, 4> half{0, 0, 0, half_one};
        for (int a = 0; a < 3; ++a) {
            const auto h = exact_half(v.position[a]);
            if (!h) return false;
            half[a] = *h;
        }
        std::memcpy(p, half.data(), 8);
        std::memcpy(p + 8, &v.color0, compact_vertex_bytes - 8);
        p += compact_vertex_bytes;
    }
    return true;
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
    if (!mesh_acceptable(mesh)) return s.fail(m::chunk_mesh);
    gpu::Device& d = *s.device;
    ChunkSlot next;
    next.bounds_min = mesh.bounds_min;
    next.bounds_max = mesh.bounds_max;
    if (!mesh.vertices.empty()) {
        const std::uint64_t own_bytes =
            std::uint64_t{mesh.vertices.size()} * sizeof(world::ChunkVertex);
        bool index16 = false;
        if (s.tuning.compact_terrain_vertices && s.half_positions) {
            next.compact = to_compact(mesh.vertices, s.compact_scratch);
            index16 = own_bytes <= max_16bit_vertex_bytes;
        }
        if (next.compact) {
            next.vertices = d.create_vertex_buffer(
                std::span(s.compact_scratch.data(), mesh.vertices.size() * compact_vertex_bytes),
                s.compact_layout);
            next.vertex_bytes =
                static_cast<std::uint32_t>(mesh.vertices.size() * compact_vertex_bytes);
        } else {
            next.vertices = d.create_vertex_buffer(bytes_of(mesh.vertices), s.world_layout);
            next.vertex_bytes = static_cast<std::uint32_t>(own_bytes);
        }
        if (index16) {
            std::vector<std::uint16_t> low(mesh.indices.size());
            for (std::size_t i = 0; i < low.size(); ++i)
                low[i] = static_cast<std::uint16_t>(mesh.indices[i]);
            next.indices = d.create_index_buffer(bytes_of(low));
            next.index_bytes = static_cast<std::uint32_t>(low.size() * 2);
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
