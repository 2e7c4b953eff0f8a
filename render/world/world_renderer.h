#pragma once
// The world renderer: terrain chunks, world and view models, the skydome, the
// sea plane, overlays, particles and the sun shadow, drawn through the device
// the UI renderer owns (views 1, 5 and 6). Main thread only; it takes no
// locks and does not check the calling thread.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "render/quality_profile.h"
#include "render/ui_types.h"
#include "render/world/world_draw_requests.h"
#include "world/lighting/dynamic_light.h"
#include "world/lighting/map_atmosphere.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
}
namespace quarrion::gpu {
class Device;
}

namespace quarrion::render {

struct RenderTuning {
    bool compact_terrain_vertices = true;  // half positions and 16-bit indices where exact
    bool cache_uniforms = true;            // skip re-setting a uniform to its value
    bool sort_terrain_chunks = true;       // nearest chunks first
};

// The retail terrain lighting, in the retail frame (X, Y, Z) = world (x, -z, y).
struct RetailTerrainLighting {
    std::array<float, 3> light0_color{1.0f, 1.0f, 1.0f};
    std::array<float, 3> light0_direction{0.0f, 0.707f, -0.707f};
    std::array<float, 3> light1_color{0.25f, 0.25f, 0.25f};
    std::array<float, 3> light1_direction{0.0f, 0.707f, 0.707f};
    std::array<float, 3> ambient_color{0.2f, 0.22f, 0.25f};
    float ambient_w = 0.203125f;
};

struct TerrainMemory {
    std::uint64_t vertex_bytes = 0;
    std::uint64_t index_bytes = 0;
    std::uint64_t compact_chunks = 0;
    std::uint64_t full_chunks = 0;
    friend bool operator==(const TerrainMemory&, const TerrainMemory&) = default;
};

// The light that the map's static lights and emissive volume give a model at
// a position (RGB), scaled by the static and emissive gains. The lighting code
// implements it over its light field and volume; the renderer only calls it
// during submit.
class ModelLightSampler {
public:
    virtual ~ModelLightSampler() = default;
    virtual std::array<float, 3> model_light(std::array<float, 3> position, float static_gain,
                                             float emissive_gain) const = 0;
};

// The sea colour of a map: its bottom cell at (0, 0), or the fallback.
std::array<std::uint8_t, 3> retail_sea_color_for(const world::VxlMap& map,
                                                 world::VxlColor fallback);

class WorldRenderer {
public:
    WorldRenderer();
    ~WorldRenderer();
    WorldRenderer(const WorldRenderer&) = delete;
    WorldRenderer& operator=(const WorldRenderer&) = delete;

    // The device must be initialised (UiRenderer::device()) and outlive the
    // renderer's shutdown.
    bool initialize(gpu::Device& device, const std::filesystem::path& shader_root,
                    const std::filesystem::path& asset_root, TextureQualityTier tier);
    void shutdown();
    bool is_initialized() const;
    std::string_view last_error() const;

    // Colours and atmosphere: work in every state.
    void set_fog_color(std::array<std::uint8_t, 3> rgb);
    void set_retail_fog_color(std::array<std::uint8_t, 3> rgb);
    void set_retail_sea_color(std::optional<std::array<std::uint8_t, 3>> rgb);
    void set_atmosphere(const world::MapAtmosphere& atmosphere);
    const world::MapAtmosphere& atmosphere() const;
    void set_retail_lighting(const RetailTerrainLighting& lighting);
    const RetailTerrainLighting& retail_lighting() const;

    void set_quality_profile(const QualityProfile& profile);
    const QualityProfile& quality_profile() const;
    void set_render_tuning(const RenderTuning& tuning);
    const RenderTuning& render_tuning() const;
    void set_model_culling(bool enabled);
    void set_viewmodel_skylight(float skylight);  // clamped to 0..1
    float viewmodel_skylight() const;
    void set_emissive_cast_gain(float gain);  // clamped to 0..6; not finite: 2.2
    float emissive_cast_gain() const;

    // The sampler stays the caller's and must live while it is set; null: none.
    void set_model_light_sources(const ModelLightSampler* sampler);
    // RGBA8 volume, width x height x depth x 4 bytes; each side 1..65535.
    void set_emissive_volume(std::span<const std::uint8_t> rgba, std::uint32_t width,
                             std::uint32_t height, std::uint32_t depth);
    // Single-channel square of side 1..4096.
    void set_skylight_horizon(std::span<const std::uint8_t> texels, std::uint32_t side);

    // Meshes.
    bool upload_chunk(const world::ChunkMesh& mesh);
    void remove_chunk(world::ChunkKey key);
    void clear_chunks();
    std::uint32_t resident_chunks() const;
    TerrainMemory terrain_memory() const;
    bool set_view_model_mesh(std::uint32_t slot, const world::ChunkMesh& mesh);
    void clear_view_model();
    bool view_model_mesh_resident(std::uint32_t slot) const;
    bool set_world_model_mesh(std::uint32_t slot, const world::ChunkMesh& mesh);
    void clear_world_models();

    // Sky.
    bool set_skydome(std::string_view name);
    std::string_view skydome_name() const;

    // One world frame into the device's current frame, between the UI
    // renderer's begin_frame and end_frame.
    bool submit(const WorldCamera& camera, UiExtent extent,
                std::span<const ViewModelDraw> view_models,
                std::span<const WorldModelDraw> world_models,
                std::span<const ParticleInstanceDraw> particles,
                std::span<const ParticleBatchDraw> particle_batches,
                std::span<const world::DynamicLight> lights, std::span<const LaserBeamDraw> lasers,
                std::span<const SpotShadowDraw> spot_shadows,
                std::span<const ZoneVolumeDraw> zones);
    WorldFrameStats last_frame_stats() const;

    struct Impl;
    // What the renderer holds (its chunk slots among it), for its tests and
    // tools to read; they cannot change it.
    const Impl& state() const { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};

}  // namespace quarrion::render
