/*
 * Exercises the device on the backend that draws nothing and checks what it recorded. A submit
 * stores a draw with its view, depth and the uniform values of that moment; frame() closes the
 * frame, and last_recorded_frame() then shows its draws in the order they would run. Several tests
 * follow that path: change state, submit, end the frame, read the record. Others watch the
 * device's bookkeeping instead: transient space, handle numbers, resource counts and the bytes it
 * holds for buffers. The last test needs no device and checks the matrix helpers against worked
 * values.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "render/gpu/device.h"
#include "render/gpu/mtx.h"

namespace quarrion::gpu {
namespace {

// Starts a recording device with one program and a layout of two floats, 8 bytes a vertex. A
// one-letter shader source is enough here; the program still has to come out valid.
class NoopDevice : public ::testing::Test {
protected:
    void SetUp() override {
        InitConfig config;
        config.backend = BackendType::noop;
        config.width = 320;
        config.height = 200;
        ASSERT_TRUE(device.init(config));
        const std::uint8_t source[] = {'x'};
        const ShaderHandle vs = device.create_shader(ShaderStage::vertex, source, "vs");
        const ShaderHandle fs = device.create_shader(ShaderStage::fragment, source, "fs");
        program = device.create_program(vs, fs, true);
        ASSERT_TRUE(is_valid(program));
        layout.begin().add(Attrib::position, 2, AttribType::float32).end();
    }
    // Three vertices are reserved but left unwritten, since the tests using this look at the
    // recorded draw and not at its bytes. depth is the sort key in views ordered by depth.
    void submit_quad(ViewId view, std::uint32_t depth = 0) {
        TransientVertexBuffer tvb;
        ASSERT_TRUE(device.alloc_transient_vertex_buffer(&tvb, 3, layout));
        device.set_vertex_buffer(0, &tvb);
        device.submit(view, program, depth);
    }
    Device device;
    ProgramHandle program;
    VertexLayout layout;
};

TEST_F(NoopDevice, ViewsRunInIdOrderAndKeepTheirSettings) {
    device.set_view_name(3, "three");
    // Submits arrive for views 7, 3, 7 with depths 1, 0, 5. The record must hold view 3 first,
    // then view 7 with depth 5 before depth 1.
    device.set_view_mode(7, ViewMode::depth_descending);
    submit_quad(7, 1);
    submit_quad(3);
    submit_quad(7, 5);
    device.touch(9);
    device.frame();
    const Frame* frame = device.last_recorded_frame();
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(frame->draws.size(), 3U);
    EXPECT_EQ(frame->draws[0].view, 3);
    EXPECT_EQ(frame->draws[1].depth, 5U);  // deepest first in a descending view
    EXPECT_EQ(frame->draws[2].depth, 1U);
    EXPECT_TRUE(frame->touched[9]);
    device.frame();
    EXPECT_EQ(device.last_recorded_frame()->views[3].name, "three");  // settings persist
    EXPECT_TRUE(device.last_recorded_frame()->draws.empty());
    EXPECT_FALSE(device.last_recorded_frame()->touched[9]);  // touch lasts one frame
}

TEST_F(NoopDevice, UniformsKeepTheirValueAndEachSubmitSnapshotsIt) {
    const UniformHandle u = device.create_uniform("u_colour", UniformType::vec4);
    // Asking again for a name and type that exist returns the same handle, so two owners share one
    // value.
    EXPECT_EQ(device.create_uniform("u_colour", UniformType::vec4).idx, u.idx);
    const float a[4] = {1, 2, 3, 4};
    const float b[4] = {5, 6, 7, 8};
    device.set_uniform(u, a);
    submit_quad(1);
    submit_quad(1);  // still a
    device.set_uniform(u, b);
    // Submitted last but recorded first, because view 0 runs before view 1; the values must follow
    // the draw through that reordering.
    submit_quad(0);
    device.frame();
    const Frame& f = *device.last_recorded_frame();
    ASSERT_EQ(f.draws.size(), 3U);
    EXPECT_EQ(f.uniform_value(f.draws[0], u)[0], 5.0F);  // view 0 first
    EXPECT_EQ(f.uniform_value(f.draws[1], u)[0], 1.0F);
    EXPECT_EQ(f.uniform_value(f.draws[2], u)[3], 4.0F);
    submit_quad(2);
    device.frame();
    EXPECT_EQ(
        device.last_recorded_frame()->uniform_value(device.last_recorded_frame()->draws[0], u)[1],
        6.0F);  // the value outlives the frame
}

TEST_F(NoopDevice, EveryDrawKeepsTheValuesSetBeforeItWhateverTheyShare) {
    // Each draw must read exactly the live uniforms with their values at its
    // submit, however the recorder shares unchanged values between draws.
    struct Step {
        char op;  // 's' set, 'c' create, 'd' destroy, 'q' submit, 'f' frame
        int uniform = 0;
        float value = 0;
    };
    // The order covers the awkward cases: submits before a uniform has a value, two sets with no
    // submit between, a create without a set, frames that begin with inherited values, and a
    // destroy followed by a create under the same name.
    const Step script[] = {
        {'c', 0},    {'c', 1},    {'q'},       {'s', 0, 1}, {'q'},       {'q'},
        {'s', 1, 2}, {'q'},       {'s', 0, 3}, {'s', 0, 4}, {'q'},       {'c', 2},
        {'q'},       {'s', 2, 5}, {'q'},       {'q'},       {'f'},       {'q'},
        {'s', 1, 6}, {'q'},       {'d', 0},    {'q'},       {'s', 2, 7}, {'q'},
        {'f'},       {'q'},       {'c', 0},    {'s', 0, 8}, {'q'},       {'f'},
    };
    // The three uniforms take 4, 48 and 8 floats, so a value recorded with another one's length
    // cannot match.
    const UniformType types[] = {UniformType::vec4, UniformType::mat4, UniformType::vec4};
    const std::uint16_t counts[] = {1, 3, 2};
    std::array<UniformHandle, 3> handles{};
    std::array<std::vector<float>, 3> values{};  // empty: no value or not live
    std::vector<std::array<std::vector<float>, 3>> expected;
    int checked = 0;
    for (const Step& step : script) {
        const auto u = static_cast<std::size_t>(step.uniform);
        if (step.op == 'c') {
            handles[u] = device.create_uniform("u_" + std::to_string(u), types[u], counts[u]);
            ASSERT_TRUE(is_valid(handles[u]));
        } else if (step.op == 's') {
            values[u].assign((types[u] == UniformType::mat4 ? 16U : 4U) * counts[u], step.value);
            // The last float differs from the rest, so a copy cut short is noticed: step {'s', 1,
            // 2} gives 47 times 2 and then 2.5.
            values[u].back() = step.value + 0.5F;
            device.set_uniform(handles[u], values[u].data(), counts[u]);
        } else if (step.op == 'd') {
            device.destroy(handles[u]);
            // Draws submitted earlier in the frame must still read the destroyed uniform's value,
            // which expected keeps; later ones must read nothing.
            values[u].clear();
        } else if (step.op == 'q') {
            submit_quad(1);
            expected.push_back(values);
        } else {
            device.frame();
            const Frame& f = *device.last_recorded_frame();
            ASSERT_EQ(f.draws.size(), expected.size());
            for (const DrawRecord& draw : f.draws) {
                // Draws may be sorted, so the model is looked up by submit order and not by
                // position.
                const auto& want = expected.at(draw.submit_order);
                std::size_t with_value = 0;
                for (std::size_t i = 0; i < handles.size(); ++i) {
                    const std::span<const float> got = f.uniform_value(draw, handles[i]);
                    EXPECT_EQ(std::vector<float>(got.begin(), got.end()), want[i])
                        << "draw " << draw.submit_order << ", uniform " << i;
                    with_value += want[i].empty() ? 0 : 1;
                }
                EXPECT_EQ(draw.uniform_count, with_value) << "draw " << draw.submit_order;
                ++checked;
            }
            expected.clear();
        }
    }
    // The script submits 8 times in the first frame, 4 in the second and 2 in the third; the total
    // shows that each draw was compared.
    EXPECT_EQ(checked, 14);
}

TEST_F(NoopDevice, TransientSpaceIsBoundedPerFrame) {
    VertexLayout big;
    big.begin().add(Attrib::position, 4, AttribType::float32).end();
    // One vertex of this layout is 16 bytes, so this is the number that fits in a frame's whole
    // transient vertex storage.
    const std::uint32_t all = gpu_limits::transient_vertex_bytes / 16;
    EXPECT_EQ(device.transient_vertex_available(all + 10, big), all);
    TransientVertexBuffer tvb;
    // Leaves room for a single vertex: a wish for 5 is answered with 1, and an allocation of 2 is
    // refused whole rather than shortened.
    EXPECT_TRUE(device.alloc_transient_vertex_buffer(&tvb, all - 1, big));
    EXPECT_EQ(device.transient_vertex_available(5, big), 1U);
    EXPECT_FALSE(device.alloc_transient_vertex_buffer(&tvb, 2, big));
    // 32-bit indices take four bytes each. The largest possible request must be cut to the limit
    // without overflowing when turned into bytes.
    EXPECT_EQ(device.transient_index_available(UINT32_MAX, true),
              gpu_limits::transient_index_bytes / 4);
    InstanceDataBuffer idb;
    EXPECT_FALSE(device.alloc_instance_data_buffer(&idb, 1, 48));  // shares the vertex space
    device.frame();
    EXPECT_EQ(device.transient_vertex_available(all, big), all);
    EXPECT_TRUE(device.alloc_instance_data_buffer(&idb, 10, 48));
}

// The transient storage is reserved whole for every frame, but only the
// bytes frames write become resident: a device drawing a few quads a frame
// faults in a handful of pages, not the storage of each frame it keeps. A
// buffer handed out before a larger one stays where it was.
TEST(NoopDeviceTransientStorage, OnlyTheBytesFramesWriteBecomeResident) {
    // Counts the calling thread's minor page faults. First touching a reserved page costs such a
    // fault, so the difference across the test tells how much of the storage became resident.
    const auto faults = [] {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    const long before = faults();
    Device device;
    InitConfig config;
    config.backend = BackendType::noop;
    config.width = 320;
    config.height = 200;
    ASSERT_TRUE(device.init(config));
    VertexLayout layout;
    layout.begin().add(Attrib::position, 4, AttribType::float32).end();
    for (std::uint8_t frame = 1; frame <= 3; ++frame) {
        TransientVertexBuffer first;
        TransientVertexBuffer second;
        ASSERT_TRUE(device.alloc_transient_vertex_buffer(&first, 3, layout));
        // The larger buffer is handed out while first is still unwritten. first is then filled
        // last, through the pointer it was given earlier, and its bytes must appear in the record;
        // that fails if the second allocation moved the storage.
        ASSERT_TRUE(device.alloc_transient_vertex_buffer(&second, 1024, layout));
        std::fill_n(second.data, second.size, std::uint8_t{0});
        std::fill_n(first.data, first.size, frame);
        device.frame();
        const Frame& recorded = *device.last_recorded_frame();
        ASSERT_EQ(recorded.transient_vertices_used, first.size + second.size);
        EXPECT_TRUE(std::all_of(recorded.transient_vertices.begin() + first.offset,
                                recorded.transient_vertices.begin() + first.offset + first.size,
                                [&](std::uint8_t byte) { return byte == frame; }))
            << "frame " << int{frame};
    }
    const long storage_pages =
        (gpu_limits::transient_vertex_bytes + gpu_limits::transient_index_bytes) /
        sysconf(_SC_PAGESIZE);
    // Fewer pages than one frame's storage: the sanitised build also writes
    // the shadow of each reservation, an eighth of its size.
    EXPECT_LT(faults() - before, storage_pages);
    EXPECT_GE(device.memory().frame_bytes,
              2u * (gpu_limits::transient_vertex_bytes + gpu_limits::transient_index_bytes))
        << "each frame in flight keeps its whole reservation";
}

TEST_F(NoopDevice, DestructionWaitsForTheFrame) {
    const std::array<std::uint8_t, 16> pixels{};
    const TextureHandle t =
        device.create_texture_2d(2, 2, false, 1, TextureFormat::rgba8, 0, pixels);
    ASSERT_TRUE(is_valid(t));
    // A 2 x 2 rgba8 texture needs 16 bytes, so a source of 15 must be refused.
    EXPECT_FALSE(is_valid(device.create_texture_2d(2, 2, false, 1, TextureFormat::rgba8, 0,
                                                   std::span(pixels).first(15))));
    const std::uint32_t live = device.resource_counts().textures;
    // The count drops at once, while the number stays taken until frame(), so work already
    // recorded in this frame cannot come to mean a newer texture.
    device.destroy(t);
    EXPECT_EQ(device.resource_counts().textures, live - 1);
    // The handle number comes back only after the frame.
    const TextureHandle u = device.create_texture_2d(2, 2, false, 1, TextureFormat::rgba8, 0);
    EXPECT_NE(u.idx, t.idx);
    device.frame();
    const TextureHandle w = device.create_texture_2d(2, 2, false, 1, TextureFormat::rgba8, 0);
    EXPECT_EQ(w.idx, t.idx);

    const TextureHandle colour =
        device.create_texture_2d(8, 8, false, 1, TextureFormat::rgba8, texture_flags::rt);
    const TextureHandle depth =
        device.create_texture_2d(8, 8, false, 1, TextureFormat::d16, texture_flags::rt);
    const TextureHandle pair[] = {colour, depth};
    const FrameBufferHandle fb = device.create_frame_buffer(pair, true);
    ASSERT_TRUE(is_valid(fb));
    device.destroy(fb);  // owns and destroys both textures
    EXPECT_EQ(device.texture_info(colour), nullptr);
    EXPECT_EQ(device.texture_info(depth), nullptr);
}

TEST_F(NoopDevice, FilledBuffersAreRecordedAsWrittenAndAbandonedOnesLeaveNoTrace) {
    // Makes a fill callback that writes first, first + 1 and so on. Returning true tells the
    // device to keep the buffer, false to abandon it.
    const auto fill_with = [](std::uint8_t first) {
        return [first](std::span<std::uint8_t> bytes) {
            for (std::size_t i = 0; i < bytes.size(); ++i)
                bytes[i] = static_cast<std::uint8_t>(first + i);
            return true;
        };
    };
    const ResourceCounts before = device.resource_counts();
    const VertexBufferHandle vertices = device.create_vertex_buffer(24, layout, fill_with(10));
    const IndexBufferHandle indices = device.create_index_buffer(6, fill_with(20));
    ASSERT_TRUE(is_valid(vertices) && is_valid(indices)) << device.last_error();
    const std::vector<std::uint8_t> vertex_bytes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
                                                    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33};
    const auto recorded_vertices = device.recorded_vertex_buffer(vertices);
    EXPECT_EQ(std::vector<std::uint8_t>(recorded_vertices.begin(), recorded_vertices.end()),
              vertex_bytes);
    const auto recorded_indices = device.recorded_index_buffer(indices);
    EXPECT_EQ(std::vector<std::uint8_t>(recorded_indices.begin(), recorded_indices.end()),
              (std::vector<std::uint8_t>{20, 21, 22, 23, 24, 25}));

    // A buffer made from the caller's list records the same bytes.
    const VertexBufferHandle copied = device.create_vertex_buffer(vertex_bytes, layout);
    const auto recorded_copy = device.recorded_vertex_buffer(copied);
    EXPECT_EQ(std::vector<std::uint8_t>(recorded_copy.begin(), recorded_copy.end()), vertex_bytes);

    // An abandoned fill gives no buffer, keeps the last error and frees its
    // handle for the next buffer at once.
    device.create_index_buffer(3, fill_with(0));  // odd: not whole 16-bit indices
    const std::string error(device.last_error());
    EXPECT_EQ(error, "an index buffer needs whole indices");
    const auto abandon = [](std::span<std::uint8_t>) { return false; };
    EXPECT_FALSE(is_valid(device.create_vertex_buffer(24, layout, abandon)));
    // Eight bytes are two whole 32-bit indices, so abandonment is the sole reason for failure and
    // the earlier error text must remain.
    EXPECT_FALSE(is_valid(device.create_index_buffer(8, abandon, buffer::index32)));
    EXPECT_EQ(device.last_error(), error);
    EXPECT_EQ(device.resource_counts().vertex_buffers, before.vertex_buffers + 2);
    EXPECT_EQ(device.resource_counts().index_buffers, before.index_buffers + 1);
    const VertexBufferHandle next = device.create_vertex_buffer(4, layout, fill_with(0));
    // The number after copied was taken by the abandoned buffer and is free again without a
    // frame(), unlike that of a destroyed resource.
    EXPECT_EQ(next.idx, copied.idx + 1);
    EXPECT_FALSE(is_valid(device.create_vertex_buffer(0, layout, fill_with(0))));
}

// A re-meshed chunk makes its new buffers before the old ones go: the
// device must hold the live buffers' bytes only, however the handles turn.
TEST_F(NoopDevice, RecordedBytesFollowTheLiveBuffersThroughHandleReuse) {
    const auto fill = [](std::span<std::uint8_t> bytes) {
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{7});
        return true;
    };
    const DeviceMemory before = device.memory();
    VertexBufferHandle held = device.create_vertex_buffer(4000, layout, fill);
    IndexBufferHandle held_indices = device.create_index_buffer(600, fill);
    // Sizes go up and down so that handle numbers come back for both larger and smaller buffers.
    // Index sizes are half the vertex sizes (8000 gives 4000, 40 gives 20) and stay even, as
    // 16-bit indices need.
    for (const std::uint32_t size : {8000u, 40u, 2400u, 16u}) {
        const VertexBufferHandle next = device.create_vertex_buffer(size, layout, fill);
        const IndexBufferHandle next_indices = device.create_index_buffer(size / 4 * 2, fill);
        ASSERT_TRUE(is_valid(next) && is_valid(next_indices)) << device.last_error();
        device.destroy(held);
        device.destroy(held_indices);
        device.frame();
        held = next;
        held_indices = next_indices;
        EXPECT_EQ(device.recorded_vertex_buffer(held).size(), size);
        const DeviceMemory now = device.memory();
        // If the old buffer's bytes were still held, the second round would report 8040 instead of
        // 40.
        EXPECT_EQ(now.recorded_vertex_bytes - before.recorded_vertex_bytes, size);
        EXPECT_EQ(now.recorded_index_bytes - before.recorded_index_bytes, size / 4 * 2);
    }
}

// Without kept bytes the buffers are made and drawn the same, but the device
// holds no copy of them.
TEST(NoopDeviceWithoutBufferBytes, MakesEveryBufferButKeepsNoBytes) {
    Device device;
    InitConfig config;
    config.backend = BackendType::noop;
    config.width = 64;
    config.height = 64;
    config.keep_buffer_bytes = false;
    ASSERT_TRUE(device.init(config));
    VertexLayout layout;
    layout.begin().add(Attrib::position, 2, AttribType::float32).end();
    std::uint32_t filled = 0;
    // The callback runs even though no bytes are kept: filled reaches 4000 + 600 = 4600, and the
    // buffers made from list add nothing, as they need no fill.
    const auto fill = [&](std::span<std::uint8_t> bytes) {
        filled += static_cast<std::uint32_t>(bytes.size());
        std::fill(bytes.begin(), bytes.end(), std::uint8_t{3});
        return true;
    };
    const std::vector<std::uint8_t> list(16, 1);
    const VertexBufferHandle vertices[] = {device.create_vertex_buffer(4000, layout, fill),
                                           device.create_vertex_buffer(list, layout)};
    const IndexBufferHandle indices[] = {device.create_index_buffer(600, fill),
                                         device.create_index_buffer(list)};
    EXPECT_EQ(filled, 4600u);
    for (const VertexBufferHandle handle : vertices) {
        ASSERT_TRUE(is_valid(handle)) << device.last_error();
        EXPECT_TRUE(device.recorded_vertex_buffer(handle).empty());
    }
    for (const IndexBufferHandle handle : indices) {
        ASSERT_TRUE(is_valid(handle)) << device.last_error();
        EXPECT_TRUE(device.recorded_index_buffer(handle).empty());
    }
    EXPECT_EQ(device.resource_counts().vertex_buffers, 2u);
    EXPECT_EQ(device.resource_counts().index_buffers, 2u);
    const DeviceMemory held = device.memory();
    EXPECT_EQ(held.recorded_vertex_bytes + held.recorded_index_bytes, 0u);
    const auto abandon = [](std::span<std::uint8_t>) { return false; };
    EXPECT_FALSE(is_valid(device.create_vertex_buffer(24, layout, abandon)));
    EXPECT_EQ(device.resource_counts().vertex_buffers, 2u);
}

TEST(DeviceMatrices, OrthoAndRotationFollowTheirConventions) {
    // The x scale is 2 / 200 = 0.01 and o[12] is -1, so 200 * 0.01 - 1 = 1. The y scale is 2 / (0
    // - 100) = -0.02 and o[13] is 1, so 100 maps to -1.
    const mtx::Matrix o = mtx::ortho(0, 200, 100, 0, -1, 1, 0, true);
    // Pixel (200, 100) is the bottom-right corner in device coordinates.
    EXPECT_FLOAT_EQ(o[0] * 200 + o[12], 1.0F);
    EXPECT_FLOAT_EQ(o[5] * 100 + o[13], -1.0F);
    const mtx::Matrix r = mtx::rotate_xy(0, 3.14159265F / 2);
    // A quarter turn about y takes +x to -z in this convention.
    EXPECT_NEAR(r[0], 0.0F, 1e-6);
    EXPECT_NEAR(r[2], 1.0F, 1e-6);
    const mtx::Matrix t = mtx::mul(mtx::translate(1, 2, 3), mtx::translate(10, 0, 0));
    EXPECT_FLOAT_EQ(t[12], 11.0F);
    // At 90 degrees the y scale is 1 / tan(45) = 1, and the aspect ratio of 2 halves it for x. The
    // -1 in p[11] makes w equal to -z, so a right-handed camera looks along -z.
    const mtx::Matrix p = mtx::proj(90, 2, 1, 100, true, mtx::Handedness::right);
    EXPECT_FLOAT_EQ(p[5], 1.0F);
    EXPECT_FLOAT_EQ(p[0], 0.5F);
    EXPECT_FLOAT_EQ(p[11], -1.0F);
}

}  // namespace
}  // namespace quarrion::gpu
