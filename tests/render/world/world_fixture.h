#pragma once
// A world renderer on a device of the test's choice, with the seventeen
// textures it loads written into a temporary asset root, and helpers to read
// the recorded frame.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "render/gpu/device.h"
#include "render/world/world_renderer.h"
#include "render/world/world_renderer_assets.h"
#include "tests/render/render_fixture.h"
#include "tests/support/skydome_fixture.h"
#include "tests/support/temp_dir.h"

namespace quarrion::render::testing {

// The files a world renderer loads at initialize, tier medium (png/med, tga/med).
inline void write_world_textures(const quarrion::testing::TempDir& root,
                                 const char* png_folder = "png/med",
                                 const char* ao_folder = "tga/med") {
    for (const std::string_view png : world_renderer_png_files)
        write_png(root.path(), std::filesystem::path(png_folder) / png, 4, 4, 255, 255, 255);
    root.write(std::filesystem::path(ao_folder) / "ao_cube512.tga",
               quarrion::testing::solid_tga(4, 4, {255, 255, 255}));
    root.write("tga/spot_shadow.tga", quarrion::testing::solid_tga(4, 4, {0, 0, 0}));
}

// A square of two triangles spanning (x0, y0)..(x1, y1) at depth z: a top
// face, wound as the chunk mesher winds them.
inline world::ChunkMesh floor_mesh(float x0, float y0, float x1, float y1, float z,
                                   std::array<std::uint8_t, 3> rgb = {200, 200, 200},
                                   world::ChunkKey key = {}) {
    world::ChunkMesh mesh;
    mesh.key = key;
    const float xs[] = {x0, x0, x1, x1}, ys[] = {y0, y1, y1, y0};
    for (int i = 0; i < 4; ++i) {
        world::ChunkVertex v;
        v.position = {xs[i], ys[i], z};
        v.color0 = {rgb[0], rgb[1], rgb[2], 255};
        v.color1 = {4, 0, 0, 0};
        v.texcoord1 = 1.0f;
        mesh.vertices.push_back(v);
    }
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.bounds_min = {std::min(x0, x1), std::min(y0, y1), z};
    mesh.bounds_max = {std::max(x0, x1), std::max(y0, y1), z};
    return mesh;
}

struct WorldRig {
    quarrion::testing::TempDir assets;
    gpu::Device device;
    WorldRenderer renderer;

    explicit WorldRig(gpu::Caps caps = {}) {
        write_world_textures(assets);
        gpu::InitConfig config;
        config.backend = gpu::BackendType::noop;
        config.width = 640;
        config.height = 360;
        config.noop_caps = caps;
        device.init(config);
    }
    ~WorldRig() {
        renderer.shutdown();
        device.shutdown();
    }

    bool start() {
        return renderer.initialize(device, shader_root(), assets.path(),
                                   TextureQualityTier::medium);
    }

    // Records one frame with the given draws and returns it.
    const gpu::Frame& frame() {
        device.frame();
        return *device.last_recorded_frame();
    }

    // The handle a uniform name already has (the device counts names).
    gpu::UniformHandle uniform(const char* name, gpu::UniformType type = gpu::UniformType::vec4,
                               std::uint16_t n = 1) {
        const gpu::UniformHandle handle = device.create_uniform(name, type, n);
        device.destroy(handle);
        return handle;
    }
};

inline WorldCamera camera_at(double x, double y, double z, double yaw = 0, double pitch = 0) {
    WorldCamera camera;
    camera.position = {x, y, z};
    camera.yaw_degrees = yaw;
    camera.pitch_degrees = pitch;
    camera.fov_degrees = 90;
    camera.near_plane = 0.1;
    camera.draw_distance = 128;
    return camera;
}

// A camera above the middle of the map looking straight down (+z).
inline WorldCamera looking_down() {
    return camera_at(256, 256, 50, 0, 90);
}

inline bool submit_simple(WorldRenderer& renderer, const WorldCamera& camera,
                          UiExtent extent = {640, 360}, std::span<const WorldModelDraw> models = {},
                          std::span<const world::DynamicLight> lights = {}) {
    return renderer.submit(camera, extent, {}, models, {}, {}, lights, {}, {}, {});
}

// Every draw request of one frame.
struct WorldRequests {
    std::vector<ViewModelDraw> view_models;
    std::vector<WorldModelDraw> models;
    std::vector<ParticleInstanceDraw> particles;
    std::vector<ParticleBatchDraw> batches;
    std::vector<world::DynamicLight> lights;
    std::vector<LaserBeamDraw> lasers;
    std::vector<SpotShadowDraw> spots;
    std::vector<ZoneVolumeDraw> zones;
};

inline bool submit_requests(WorldRenderer& renderer, const WorldCamera& camera, UiExtent extent,
                            const WorldRequests& r) {
    return renderer.submit(camera, extent, r.view_models, r.models, r.particles, r.batches,
                           r.lights, r.lasers, r.spots, r.zones);
}

inline std::vector<float> floats(std::span<const float> values) {
    return {values.begin(), values.end()};
}

}  // namespace quarrion::render::testing
