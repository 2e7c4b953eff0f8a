/*
 * Checks how world meshes reach the recording device: exact half conversion, compact storage,
 * refusal of malformed meshes, and the filling and emptying of slots. The renderer tests build
 * meshes in memory, upload them through a WorldRig that must be started first, and read back
 * counters, error text or recorded bytes. For byte checks, device_chunk finds a chunk's buffers by
 * drawing it, and plain_upload rebuilds the expected bytes from the same mesh. A mismatch means
 * they disagree on vertex layout, index width or the choice between half and full floats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "render/half_float.h"
#include "render/world/world_renderer.h"
#include "tests/render/world/world_fixture.h"
#include "tests/support/scoped_env.h"

namespace quarrion::render {
namespace {

using testing::floor_mesh;
using testing::WorldRig;

TEST(ExactHalf, ExactValuesOnly) {
    struct Case {
        float in;
        std::optional<std::uint16_t> out;
    };
    // 65504 is the largest finite half, 2^-24 the smallest denormal and 1 + 2^-10 the next half
    // after 1; each is paired with a value past what the format can hold. 512 is 2^9, so its
    // biased exponent is 9 + 15 = 24 and its bits are 24 << 10 = 0x6000. Infinity and NaN give no
    // value although a half can encode them.
    const Case cases[] = {
        {65504.0f, 0x7BFF},
        {65536.0f, std::nullopt},
        {std::ldexp(1.0f, -24), 0x0001},
        {std::ldexp(1.0f, -25), std::nullopt},
        {1.0f + std::ldexp(1.0f, -10), 0x3C01},
        {1.0f + std::ldexp(1.0f, -11), std::nullopt},
        {-0.0f, 0x8000},
        {512.0f, 0x6000},
        {std::numeric_limits<float>::denorm_min(), std::nullopt},
        {std::numeric_limits<float>::infinity(), std::nullopt},
        {std::nanf(""), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(exact_half(c.in), c.out) << c.in;
}

// A strip of n vertices (indices stay below n) on whole cells unless offset.
world::ChunkMesh strip(std::uint32_t n, float offset = 0.0f) {
    world::ChunkMesh mesh;
    mesh.vertices.resize(n);
    // The column wraps at 512 and the row steps once per 512 vertices, so coordinates stay whole
    // and small: vertex 65,536 lands at (0, 128, 3). Vertex 0 alone takes the offset, as its z, so
    // one inexact component decides the storage of the whole mesh.
    for (std::uint32_t i = 0; i < n; ++i) {
        mesh.vertices[i].position = {static_cast<float>(i % 512), static_cast<float>(i / 512 % 512),
                                     i == 0 ? offset : 3.0f};
        mesh.vertices[i].texcoord1 = 1.0f;
    }
    mesh.indices = {0, 1, n - 1};
    mesh.bounds_min = {0, 0, 0};
    mesh.bounds_max = {512, 512, 3};
    return mesh;
}

TEST(WorldRendererMeshes, TerrainIsStoredCompactlyWhereExact) {
    struct Case {
        const char* what;
        bool legacy;
        world::ChunkMesh mesh;
        std::uint64_t vertex_bytes_each;
        std::uint64_t index_bytes_each;
        bool compact;
    };
    // 44 bytes is three float coordinates plus 32 bytes of attributes, and 40 is four halves plus
    // the same 32. Vertex format and index width are decided apart: the 0.1 strip keeps 16-bit
    // indices, and the 65,537-vertex strip keeps half positions with 32-bit indices. Legacy turns
    // both savings off.
    const Case cases[] = {
        {"whole numbers", false, strip(8), 40, 2, true},
        {"one 0.1 position", false, strip(8, 0.1f), 44, 2, false},
        {"65,537 vertices", false, strip(65'537), 40, 4, true},
        {"legacy", true, strip(8), 44, 4, false},
    };
    for (const Case& c : cases) {
        quarrion::testing::ScopedEnv env("QUARRION_RENDER_TUNING", c.legacy ? "legacy" : nullptr);
        WorldRig rig;
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.renderer.upload_chunk(c.mesh)) << c.what << rig.renderer.last_error();
        const TerrainMemory memory = rig.renderer.terrain_memory();
        EXPECT_EQ(memory.vertex_bytes, c.mesh.vertices.size() * c.vertex_bytes_each) << c.what;
        EXPECT_EQ(memory.index_bytes, 3 * c.index_bytes_each) << c.what;
        EXPECT_EQ(memory.compact_chunks, c.compact ? 1u : 0u) << c.what;
        EXPECT_EQ(memory.full_chunks, c.compact ? 0u : 1u) << c.what;
    }
}

TEST(WorldRendererMeshes, DevicesWithoutHalfAttributesGetFullPrecision) {
    gpu::Caps caps;
    caps.half_attributes = false;
    WorldRig rig(caps);
    ASSERT_TRUE(rig.start());
    ASSERT_TRUE(rig.renderer.upload_chunk(strip(8)));
    // Without half attributes the strip takes 8 * 44 = 352 vertex bytes and 3 * 4 = 12 index
    // bytes, so indices widen to 32 bits as well, although eight vertices would fit in 16.
    EXPECT_EQ(rig.renderer.terrain_memory(), (TerrainMemory{8 * 44, 12, 0, 1}));
}

TEST(WorldRendererMeshes, EveryUploadChecksItsMesh) {
    const auto base = [] { return floor_mesh(0, 0, 4, 4, 10); };
    struct Case {
        const char* what;
        world::ChunkMesh mesh;
    };
    std::vector<Case> cases;
    // Leaving both lists empty would be a valid request to clear a slot, as SlotsFillEmptyAndCount
    // shows; vertices with no indices must be refused instead.
    auto no_indices = base();
    no_indices.indices.clear();
    cases.push_back({"vertices without indices", no_indices});
    auto four = base();
    four.indices = {0, 1, 2, 3};
    cases.push_back({"four indices", four});
    auto past = base();
    past.indices[2] = 4;
    cases.push_back({"index equal to the vertex count", past});
    auto above_one = base();
    // This literal rounds to 1 + 2^-23, the smallest float above 1, so the upper limit allows no
    // tolerance.
    above_one.vertices[1].texcoord1 = 1.0000001f;
    cases.push_back({"texcoord1 above 1", above_one});
    auto below_zero = base();
    below_zero.vertices[1].texcoord1 = -0.0000001f;
    cases.push_back({"texcoord1 below 0", below_zero});
    auto face = base();
    face.vertices[0].color1[0] = 6;
    cases.push_back({"face 6", face});
    auto code = base();
    code.vertices[0].color1[2] = 4;
    cases.push_back({"third byte 4", code});
    auto nan = base();
    nan.vertices[3].texcoord0[2] = std::nanf("");
    cases.push_back({"NaN texcoord0", nan});
    auto inverted = base();
    inverted.bounds_min[1] = 5;
    cases.push_back({"inverted bounds", inverted});

    WorldRig rig;
    EXPECT_FALSE(rig.renderer.upload_chunk(base()));
    EXPECT_EQ(rig.renderer.last_error(), "world renderer upload before initialization");
    EXPECT_FALSE(rig.renderer.set_world_model_mesh(0, base()));
    EXPECT_EQ(rig.renderer.last_error(), "world-model upload before initialization");
    ASSERT_TRUE(rig.start());
    // The three entry points apply the same rules and differ in the text they report. Slot 0 is in
    // range, which keeps the slot check from hiding the mesh check.
    for (const Case& c : cases) {
        EXPECT_FALSE(rig.renderer.upload_chunk(c.mesh)) << c.what;
        EXPECT_EQ(rig.renderer.last_error(), "invalid chunk mesh coordinates, bounds or indices");
        EXPECT_FALSE(rig.renderer.set_view_model_mesh(0, c.mesh)) << c.what;
        EXPECT_EQ(rig.renderer.last_error(),
                  "invalid viewmodel mesh coordinates, bounds or indices");
        EXPECT_FALSE(rig.renderer.set_world_model_mesh(0, c.mesh)) << c.what;
        EXPECT_EQ(rig.renderer.last_error(),
                  "invalid world-model mesh coordinates, bounds or indices");
    }
    auto edge = base();
    edge.vertices[2].texcoord1 = 1.0f;
    EXPECT_TRUE(rig.renderer.upload_chunk(edge));
    EXPECT_EQ(rig.renderer.last_error(), "");
    // Slots count from 0, so 64 is one past the last viewmodel slot, 63, which
    // SlotsFillEmptyAndCount fills. The meshes here are good, leaving the slot number as the
    // reason for refusal.
    EXPECT_FALSE(rig.renderer.set_view_model_mesh(64, base()));
    EXPECT_EQ(rig.renderer.last_error(), "viewmodel slot out of range");
    EXPECT_FALSE(rig.renderer.set_world_model_mesh(2240, base()));
    EXPECT_EQ(rig.renderer.last_error(), "world-model slot out of range");
    EXPECT_FALSE(rig.renderer.view_model_mesh_resident(64));
}

TEST(WorldRendererMeshes, SlotsFillEmptyAndCount) {
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    auto mesh = floor_mesh(48, 64, 50, 66, 10);
    mesh.key = {3, 4};
    ASSERT_TRUE(rig.renderer.upload_chunk(mesh));
    ASSERT_TRUE(rig.renderer.upload_chunk(mesh));  // replacing keeps one resident
    EXPECT_EQ(rig.renderer.resident_chunks(), 1u);
    // A mesh with neither vertices nor indices is accepted and empties the slot named by its key,
    // which resets the memory totals as well as the chunk count.
    world::ChunkMesh empty;
    empty.key = {3, 4};
    EXPECT_TRUE(rig.renderer.upload_chunk(empty));
    EXPECT_EQ(rig.renderer.resident_chunks(), 0u);
    EXPECT_EQ(rig.renderer.terrain_memory(), TerrainMemory{});
    mesh.key = {32, 0};
    EXPECT_FALSE(rig.renderer.upload_chunk(mesh));
    EXPECT_EQ(rig.renderer.last_error(), "chunk key outside the 32x32 world grid");
    rig.renderer.remove_chunk({32, 0});
    mesh.key = {31, 31};
    ASSERT_TRUE(rig.renderer.upload_chunk(mesh));
    rig.renderer.remove_chunk({31, 31});
    EXPECT_EQ(rig.renderer.resident_chunks(), 0u);
    ASSERT_TRUE(rig.renderer.set_view_model_mesh(63, mesh));
    EXPECT_TRUE(rig.renderer.view_model_mesh_resident(63));
    rig.renderer.clear_view_model();
    EXPECT_FALSE(rig.renderer.view_model_mesh_resident(63));
    // The chunk is uploaded again so that shutdown has something to release; without it the count
    // would already be 0 and the last check would prove nothing.
    ASSERT_TRUE(rig.renderer.upload_chunk(mesh));
    rig.renderer.shutdown();
    EXPECT_EQ(rig.renderer.resident_chunks(), 0u);
}

// The bytes the device holds for a chunk slot.
struct DeviceChunk {
    std::vector<std::uint8_t> vertices;
    std::vector<std::uint8_t> indices;
    bool operator==(const DeviceChunk&) const = default;
};

// The static buffers a frame's world view draws from, the buffers its first
// such draw of each pair uses.
std::vector<std::pair<gpu::VertexBufferHandle, gpu::IndexBufferHandle>> drawn_buffers(
    WorldRig& rig, const WorldCamera& camera) {
    EXPECT_TRUE(testing::submit_simple(rig.renderer, camera)) << rig.renderer.last_error();
    std::vector<std::pair<gpu::VertexBufferHandle, gpu::IndexBufferHandle>> out;
    for (const gpu::DrawRecord& draw : rig.frame().draws) {
        if (!draw.vertices.present || draw.vertices.transient || !draw.indices.present ||
            draw.indices.transient)
            continue;
        const std::pair buffers{draw.vertices.handle, draw.indices.handle};
        if (std::find(out.begin(), out.end(), buffers) == out.end()) out.push_back(buffers);
    }
    return out;
}

// The bytes the device holds for a resident chunk, found as a frame draws
// it: the buffers a camera above the chunk looking down at it draws from
// that the same camera looking away does not.
DeviceChunk device_chunk(WorldRig& rig, const world::ChunkMesh& mesh) {
    // Smaller z is higher, so subtracting 10 from the least z puts the camera above the bounds.
    // For varied_strip, with bounds of -70000 to 70000, the camera stands at (0, 0, -70010).
    const double x = (mesh.bounds_min[0] + mesh.bounds_max[0]) / 2.0;
    const double y = (mesh.bounds_min[1] + mesh.bounds_max[1]) / 2.0;
    const double z = mesh.bounds_min[2] - 10.0;
    // Buffers drawn in both directions belong to something other than the chunk and are removed.
    // The chunk must therefore be out of sight when looking away, or the count below is not 1.
    const auto away = drawn_buffers(rig, testing::camera_at(x, y, z, 0, -90));
    std::vector<std::pair<gpu::VertexBufferHandle, gpu::IndexBufferHandle>> chunk;
    for (const auto& buffers : drawn_buffers(rig, testing::camera_at(x, y, z, 0, 90)))
        if (std::find(away.begin(), away.end(), buffers) == away.end()) chunk.push_back(buffers);
    EXPECT_EQ(chunk.size(), 1u) << "the chunk is drawn from one pair of buffers";
    if (chunk.empty()) return {};
    const auto vertices = rig.device.recorded_vertex_buffer(chunk.front().first);
    const auto indices = rig.device.recorded_index_buffer(chunk.front().second);
    return {{vertices.begin(), vertices.end()}, {indices.begin(), indices.end()}};
}

// What a terrain upload gives the device, written out plainly: with compact
// vertices allowed, every position through exact_half and the 32 bytes after
// it, unless one component has no exact half; 16-bit indices (their low bits)
// up to 65,536 vertices.
DeviceChunk plain_upload(const world::ChunkMesh& mesh, bool compact_allowed) {
    DeviceChunk out;
    bool compact = compact_allowed;
    for (const world::ChunkVertex& v : mesh.vertices) {
        std::array<std::uint16_t, 4> half{0, 0, 0, 0x3C00};
        for (int a = 0; a < 3; ++a) {
            const std::optional<std::uint16_t> h = exact_half(v.position[a]);
            // Once one component has no exact half, compact stays false for the rest of the mesh.
            // The 0 stored in its place never reaches the result, because the converted bytes are
            // replaced after the loop.
            compact = compact && h.has_value();
            half[a] = h.value_or(0);
        }
        const auto* halves = reinterpret_cast<const std::uint8_t*>(half.data());
        // The copy relies on the three colours (12 bytes), texcoord0 (16) and texcoord1 (4)
        // following one another without padding, which makes the 32.
        const auto* rest = reinterpret_cast<const std::uint8_t*>(&v.color0);
        out.vertices.insert(out.vertices.end(), halves, halves + 8);
        out.vertices.insert(out.vertices.end(), rest, rest + 32);
    }
    if (!compact) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(mesh.vertices.data());
        out.vertices.assign(bytes, bytes + mesh.vertices.size() * sizeof(world::ChunkVertex));
    }
    // Index width depends on whether compact storage is allowed and on the vertex count, not on
    // whether the positions turned out exact. At 65,536 vertices the largest index is 65,535,
    // which still fits. The low byte goes first, so 0x1234 becomes 0x34, 0x12.
    if (compact_allowed && mesh.vertices.size() <= 65'536) {
        for (const std::uint32_t index : mesh.indices)
            for (const int shift : {0, 8})
                out.indices.push_back(static_cast<std::uint8_t>(index >> shift));
    } else {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(mesh.indices.data());
        out.indices.assign(bytes, bytes + mesh.indices.size() * 4);
    }
    return out;
}

// A strip whose vertices all differ in every byte after the position, with
// the given positions in turn.
world::ChunkMesh varied_strip(std::uint32_t n, std::span<const float> positions) {
    world::ChunkMesh mesh = strip(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        world::ChunkVertex& v = mesh.vertices[i];
        // The list is read on across vertices: with ten values, vertex 3 gets entries 9, 0 and 1.
        // In a long enough strip, a list whose length is not a multiple of three thus moves each
        // value through all three axes.
        for (std::uint32_t a = 0; a < 3; ++a)
            v.position[a] = positions[(3 * i + a) % positions.size()];
        const auto byte = [&](std::uint32_t k) { return static_cast<std::uint8_t>(i * 7 + k); };
        v.color0 = {byte(1), byte(2), byte(3), byte(4)};
        v.color1 = {static_cast<std::uint8_t>(i % 6), static_cast<std::uint8_t>(i % 4),
                    static_cast<std::uint8_t>((i + 1) % 4), byte(5)};
        v.color2 = {byte(6), byte(7), byte(8), byte(9)};
        v.texcoord0 = {0.25f * static_cast<float>(i), -1.5f, 1e30f, static_cast<float>(i % 3)};
        v.texcoord1 = static_cast<float>(i % 5) / 4.0f;
    }
    mesh.indices.clear();
    // Writing the condition as i + 2 < n avoids unsigned wrap for very small n. A strip of 64
    // gives 62 triangles, the first being 0, 1, 63, and one of 65,537 uses index 65,536, which
    // needs 32 bits.
    for (std::uint32_t i = 0; i + 2 < n; ++i)
        mesh.indices.insert(mesh.indices.end(), {i, i + 1, n - 1 - i});
    mesh.bounds_min = {-70000, -70000, -70000};
    mesh.bounds_max = {70000, 70000, 70000};
    return mesh;
}

TEST(WorldRendererMeshes, TerrainUploadsGiveTheDeviceThePlainBytes) {
    const float whole[] = {0, 1, 2, 16, 17, 255, 256, 511, 512, 2048};
    // Exact halves that are not whole numbers from 0 to 2048: signed zero,
    // negatives, fractions, the largest half and half denormals.
    const float exact[] = {
        -0.0f, -3.5f, 0.5f, 1.0f + 1.0f / 1024, 65504, std::ldexp(1.0f, -24), std::ldexp(3.0f, -20),
        -2048, 4096,  6.25f};
    const float inexact[] = {1, 2, 3, 2049, 4};                // 2049 needs twelve bits
    const float tiny[] = {1, 2, std::ldexp(1.0f, -25), 4, 5};  // below the half denormals
    struct Case {
        const char* what;
        bool legacy;
        world::ChunkMesh mesh;
    };
    // The inexact list first fails at entry 3, the x of vertex 1, after vertex 0 has been
    // converted, while the tiny list fails at entry 2, the z of vertex 0.
    const Case cases[] = {
        {"whole numbers", false, varied_strip(64, whole)},
        {"other exact halves", false, varied_strip(64, exact)},
        {"a position of twelve bits", false, varied_strip(64, inexact)},
        {"a position below the half denormals", false, varied_strip(64, tiny)},
        {"65,537 vertices", false, varied_strip(65'537, whole)},
        {"legacy", true, varied_strip(64, whole)},
        {"one floor", false, floor_mesh(48, 64, 50, 66, 10)},
    };
    for (const Case& c : cases) {
        quarrion::testing::ScopedEnv env("QUARRION_RENDER_TUNING", c.legacy ? "legacy" : nullptr);
        WorldRig rig;
        ASSERT_TRUE(rig.start());
        ASSERT_TRUE(rig.renderer.upload_chunk(c.mesh)) << c.what << rig.renderer.last_error();
        EXPECT_TRUE(device_chunk(rig, c.mesh) == plain_upload(c.mesh, !c.legacy)) << c.what;
    }
}

TEST(WorldRendererMeshes, ARefusedTerrainUploadKeepsTheSlotAndCreatesNoBuffer) {
    const float whole[] = {0, 1, 2, 3, 4, 5};
    WorldRig rig;
    ASSERT_TRUE(rig.start());
    const world::ChunkMesh kept = varied_strip(16, whole);
    ASSERT_TRUE(rig.renderer.upload_chunk(kept));
    const gpu::ResourceCounts before = rig.device.resource_counts();
    // Each rule broken by the last vertex alone, after the compact conversion
    // had begun, and once more after a position without an exact half had
    // ended it.
    const float infinity = std::numeric_limits<float>::infinity();
    const std::function<void(world::ChunkVertex&)> faults[] = {
        [](world::ChunkVertex& v) { v.color1[0] = 6; },
        [](world::ChunkVertex& v) { v.color1[1] = 4; },
        [](world::ChunkVertex& v) { v.color1[2] = 4; },
        [](world::ChunkVertex& v) { v.texcoord0[0] = std::nanf(""); },
        [](world::ChunkVertex& v) { v.texcoord0[1] = std::nanf(""); },
        [&](world::ChunkVertex& v) { v.texcoord0[2] = -infinity; },
        [&](world::ChunkVertex& v) { v.texcoord0[3] = infinity; },
        [](world::ChunkVertex& v) { v.texcoord1 = std::nanf(""); },
        [](world::ChunkVertex& v) { v.texcoord1 = -0.5f; },
        [&](world::ChunkVertex& v) { v.position[2] = infinity; },
    };
    for (std::size_t f = 0; f < std::size(faults); ++f) {
        for (const bool inexact_before : {false, true}) {
            // The mesh keeps the default key, the same as kept, so an upload wrongly accepted or
            // left half finished would show in that slot.
            world::ChunkMesh mesh = varied_strip(16, whole);
            // The 0.1 sits in vertex 3 and the fault in vertex 15, so the checks must go on after
            // the compact conversion has been given up.
            if (inexact_before) mesh.vertices[3].position[0] = 0.1f;
            faults[f](mesh.vertices.back());
            EXPECT_FALSE(rig.renderer.upload_chunk(mesh)) << f << inexact_before;
            EXPECT_EQ(rig.renderer.last_error(),
                      "invalid chunk mesh coordinates, bounds or indices");
            EXPECT_EQ(rig.device.resource_counts().vertex_buffers, before.vertex_buffers);
            EXPECT_EQ(rig.device.resource_counts().index_buffers, before.index_buffers);
            // Unchanged buffer counts alone would not reveal rewritten contents, so the kept chunk
            // is drawn again and its bytes compared.
            EXPECT_TRUE(device_chunk(rig, kept) == plain_upload(kept, true));
        }
    }
    // Signed zero and both ends of texcoord1 pass.
    world::ChunkMesh edges = varied_strip(16, whole);
    edges.vertices[0].texcoord1 = -0.0f;
    edges.vertices[1].texcoord1 = 1.0f;
    edges.vertices[2].texcoord0 = {-0.0f, 3.4e38f, -3.4e38f, 1e-45f};
    EXPECT_TRUE(rig.renderer.upload_chunk(edges)) << rig.renderer.last_error();
}

}  // namespace
}  // namespace quarrion::render
