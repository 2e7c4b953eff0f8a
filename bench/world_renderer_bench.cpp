// World renderer cost on the generated 512 x 512 map: the CPU time of one
// submit (1,024 resident chunks, shadows off and on, 64 world models, 8
// lights, 2,000 particles) as a share of an 8 ms frame budget, and the upload
// of all 1,024 chunk meshes, compact and full, beside a plain copy of the
// same bytes against a budget of three copies. Needs DISPLAY (OpenGL on Mesa
// under Xvfb).
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/sdl_window_module.h"
#include "render/gpu/device.h"
#include "render/gpu/image_decode.h"
#include "render/world/world_renderer.h"
#include "render/world/world_renderer_assets.h"
#include "tests/support/generated_map.h"
#include "tests/support/opengl_window.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion;
using Clock = std::chrono::steady_clock;

// Both budgets appear only in the printed rows; exceeding one does not make the program fail.
constexpr double budget_ms = 8.0;
constexpr double upload_budget_copies = 3.0;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the renderer looks for the file.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The seventeen files the renderer loads, as small white pictures.
void write_textures(const std::filesystem::path& root) {
    const std::vector<std::uint8_t> white(4 * 4 * 4, 255);
    // Encoded once and written under every name, since the benchmark needs files that load, not
    // their pictures.
    const auto png = gpu::encode_png_rgba8(white, 4, 4);
    for (const std::string_view name : render::world_renderer_png_files)
        write(root / "png/med" / name, png);
    // An 18-byte TGA header: type 2 is uncompressed true colour, bytes 12 and 14 are the low bytes
    // of width and height, and byte 16 is the bits per pixel. With 4 x 4 pixels of 3 bytes the
    // file comes to 66 bytes.
    std::vector<std::uint8_t> tga(18, 0);
    tga[2] = 2;
    tga[12] = tga[14] = 4;
    tga[16] = 24;
    tga.resize(18 + 4 * 4 * 3, 255);
    write(root / "tga/med/ao_cube512.tga", tga);
    write(root / "tga/spot_shadow.tga", tga);
}

// Takes a copy so that sorting leaves the caller's order alone. An even count gives the upper of
// the two middle values, index 30 of 60; the list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

// Window, device and renderer are built in that order, as each needs the one before. The uploads
// are measured first, then the submits on a freshly loaded terrain.
int main() {
    const platform::SdlWindowConfig wc =
        quarrion::testing::opengl_window_config("Quarrion world renderer bench", 1280, 720);
    platform::SdlWindowModule window(wc);
    if (!window.start()) {
        std::printf("world_renderer_bench: no window (%s); set DISPLAY\n",
                    window.last_error().data());
        return 1;
    }
    gpu::Device device;
    gpu::InitConfig config;
    config.backend = gpu::BackendType::opengl;
    config.platform_window = window.native_handle().platform_window;
    config.width = 1280;
    config.height = 720;
    if (!device.init(config)) return 1;
    // The process id in the name keeps two runs at the same time from sharing a folder.
    const std::filesystem::path assets = std::filesystem::temp_directory_path() /
                                         ("quarrion_world_bench_" + std::to_string(::getpid()));
    // Has to come before initialize, which is given this folder to load from.
    write_textures(assets);
    render::WorldRenderer world;
    if (!world.initialize(device, QUARRION_BENCH_SHADER_ROOT, assets,
                          render::TextureQualityTier::medium)) {
        std::printf("world_renderer_bench: %s\n", world.last_error().data());
        return 1;
    }

    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    const world::ChunkMesher mesher;
    std::vector<world::ChunkMesh> meshes;
    std::uint64_t mesh_bytes = 0;
    // Meshing all 32 x 32 chunks up front keeps that work out of the copy and upload figures.
    for (std::uint32_t i = 0; i < 1024; ++i) {
        meshes.push_back(mesher.mesh(*loaded.map, {i % 32, i / 32}));
        // This sum sizes copy_target, so it must count the same bytes as the copy loop below:
        // vertices plus 4-byte indices.
        mesh_bytes += meshes.back().vertices.size() * sizeof(world::ChunkVertex) +
                      meshes.back().indices.size() * 4;
    }
    // The copy goes into memory that is already mapped: the figure is the
    // bytes' own cost, best of three.
    std::vector<std::uint8_t> copy_target(mesh_bytes);
    double copy_ms = 1e30;
    for (int run = 0; run < 3; ++run) {
        const auto copy_start = Clock::now();
        // Packs the meshes one after another; offset ends at mesh_bytes.
        std::size_t offset = 0;
        for (const auto& m : meshes) {
            std::memcpy(copy_target.data() + offset, m.vertices.data(),
                        m.vertices.size() * sizeof(m.vertices[0]));
            offset += m.vertices.size() * sizeof(m.vertices[0]);
            std::memcpy(copy_target.data() + offset, m.indices.data(), m.indices.size() * 4);
            offset += m.indices.size() * 4;
        }
        copy_ms = std::min(copy_ms, ms_since(copy_start));
    }
    // Sets the vertex layout, empties the terrain and advances a frame, and only then starts the
    // clock. The result therefore covers the upload_chunk calls alone, not the removal of the
    // previous chunks.
    const auto upload_all = [&](bool compact) {
        render::RenderTuning tuning;
        tuning.compact_terrain_vertices = compact;
        world.set_render_tuning(tuning);
        world.clear_chunks();
        device.frame();
        const auto start = Clock::now();
        for (const auto& m : meshes)
            world.upload_chunk(m);
        return ms_since(start);
    };
    // The first upload also pays for the driver's first allocations of the
    // buffers' storage; the budget holds for the uploads after it, on warm
    // memory as re-meshing in a match finds it, best of three per layout.
    const double first_ms = upload_all(true);
    std::printf("upload 1,024 chunks, first: %8.2f ms (%.1fx a copy of %.1f MiB: %.2f ms)\n",
                first_ms, first_ms / copy_ms, static_cast<double>(mesh_bytes) / (1 << 20), copy_ms);
    // Indexed by the bool: element 0 holds the full layout and element 1 the compact one.
    std::array<double, 2> best{1e30, 1e30};
    std::array<render::TerrainMemory, 2> memory{};
    for (int run = 0; run < 3; ++run) {
        // The layouts alternate within each run, so a slow spell on the machine is less likely to
        // fall on just one of them.
        for (const bool compact : {true, false}) {
            best[compact] = std::min(best[compact], upload_all(compact));
            // Read while this layout's chunks are still loaded; the next upload_all clears them.
            memory[compact] = world.terrain_memory();
        }
    }
    for (const bool compact : {true, false}) {
        std::printf(
            "upload 1,024 chunks %-8s %8.2f ms (%.2fx a copy, budget %.0fx), %.1f MiB vertices, "
            "%.1f MiB indices\n",
            compact ? "compact:" : "full:", best[compact], best[compact] / copy_ms,
            upload_budget_copies, static_cast<double>(memory[compact].vertex_bytes) / (1 << 20),
            static_cast<double>(memory[compact].index_bytes) / (1 << 20));
    }
    // The last measured upload used the full layout. Default tuning is restored and the terrain
    // loaded again so that the submits run on the renderer's normal settings.
    world.set_render_tuning({});
    world.clear_chunks();
    for (const auto& m : meshes)
        world.upload_chunk(m);

    // Borrows every sixteenth chunk mesh, 0 to 1,008, as a model, which saves building separate
    // geometry.
    for (std::uint32_t slot = 0; slot < 64; ++slot)
        world.set_world_model_mesh(slot, meshes[slot * 16]);
    std::vector<render::WorldModelDraw> models(64);
    // Lays the models out on an 8 x 8 grid with a spacing of 4: model 10 gets offsets 8 and 4.
    for (std::uint32_t i = 0; i < 64; ++i) {
        models[i].slot = i;
        models[i].transform[12] = static_cast<float>(i % 8) * 4;
        models[i].transform[13] = static_cast<float>(i / 8) * 4;
    }
    std::vector<world::DynamicLight> lights;
    for (int i = 0; i < 8; ++i)
        lights.push_back({{200.0f + 10 * i, 200, 150}, {1, 0.8f, 0.5f}, 12, 1});
    std::vector<render::ParticleInstanceDraw> particles(2000);
    // A sheet 50 wide and 40 deep, starting at (200, 200): the last particle, 1,999, lands at
    // (249, 239).
    for (std::size_t i = 0; i < particles.size(); ++i)
        particles[i] = {200 + static_cast<float>(i % 50),
                        200 + static_cast<float>(i / 50),
                        150,
                        0.5f,
                        1,
                        1,
                        1,
                        1,
                        0,
                        0,
                        0,
                        1};
    std::vector<render::ParticleBatchDraw> batches;
    // Twenty batches of 100 cover the 2,000 particles without gap or overlap, the last one
    // starting at 1,900. The first field cycles through 0 to 5.
    for (std::uint32_t b = 0; b < 20; ++b)
        batches.push_back({static_cast<std::uint8_t>(b % 6), 1, 0, b * 100, 100});

    render::WorldCamera camera;
    camera.position = {150, 150, 100};
    camera.yaw_degrees = 225;
    camera.pitch_degrees = 20;
    camera.fov_degrees = 75;
    camera.draw_distance = 300;
    // The scene and camera stay the same in both passes, so the difference between the two rows is
    // the cost of shadows.
    for (const bool shadows : {false, true}) {
        render::QualityProfile profile;
        profile.shadows = shadows;
        profile.shadow_map_size = 2048;
        profile.max_point_lights = 8;
        world.set_quality_profile(profile);
        std::vector<double> times;
        for (int f = 0; f < 60; ++f) {
            const auto start = Clock::now();
            world.submit(camera, {1280, 720}, {}, models, particles, batches, lights, {}, {}, {});
            // Taken before device.frame(), which keeps the frame call out of the submit time. It
            // still has to run every time to close the frame.
            times.push_back(ms_since(start));
            device.frame();
        }
        // These counts describe the last of the 60 frames, whereas the time is the median of them
        // all; camera and scene do not move between frames.
        const render::WorldFrameStats stats = world.last_frame_stats();
        const double ms = median(times);
        std::printf(
            "submit, shadows %-3s %8.3f ms median CPU (%.3f of the %.0f ms budget); %llu "
            "chunks drawn, %llu shadow casters\n",
            shadows ? "on:" : "off:", ms, ms / budget_ms, budget_ms,
            static_cast<unsigned long long>(stats.drawn_chunks),
            static_cast<unsigned long long>(stats.shadow_chunks_drawn));
    }
    // Teardown runs against the order of creation: the renderer uses the device, and the device
    // draws into the window.
    world.shutdown();
    device.shutdown();
    window.stop();
    std::filesystem::remove_all(assets);
    return 0;
}
