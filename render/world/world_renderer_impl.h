/*
 * Holds what the world renderer keeps between frames, the values its passes hand to one another
 * within a frame, and the limits and draw states they share. Uploaded meshes sit in slot tables of
 * fixed size, and a slot's resident flag tells whether it may be drawn. During submit a
 * FrameCamera is derived first, FrameLighting is built from it, and the shadow pass may still
 * amend that lighting before later passes read it as const. Passes that set shared shader values
 * go through one UniformWriter per frame.
 */
#pragma once
// The world renderer's private state, shared by its sources: one per concern
// (resources and state, mesh residency, skydome, frame, lighting, shadow,
// models, sky and overlays).
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "render/gpu/device.h"
#include "render/gpu/gpu_types.h"
#include "render/world/world_renderer.h"

namespace quarrion::render {

// A forward declaration is enough because the methods below take it by reference; a source that
// calls it includes its header.
class UniformWriter;

namespace world_renderer_limits {
inline constexpr std::uint32_t chunk_grid = 32;
// 32 x 32 = 1024 slots. Slot indices are stored as 16-bit values in visible_chunks, so a grid side
// above 256 would no longer fit.
inline constexpr std::uint32_t chunk_slots = chunk_grid * chunk_grid;
inline constexpr std::uint32_t view_model_slots = 64;
inline constexpr std::uint32_t world_model_slots = 2240;
inline constexpr std::uint32_t max_point_lights = 8;
inline constexpr std::uint32_t particle_atlases = 6;
inline constexpr std::uint32_t laser_colors = 3;
inline constexpr gpu::ViewId shadow_view = 1;
inline constexpr gpu::ViewId world_view = 5;
inline constexpr gpu::ViewId view_model_view = 6;
inline constexpr float opaque_opacity = 0.999f;
// The largest side of a texture that the renderer loads or creates.
inline constexpr std::uint32_t max_texture_side = 65'535;
// Columns and rows of the particle atlases; atlas 4 is the generated soft disc.
inline constexpr std::array<std::array<float, 2>, particle_atlases> particle_atlas_grid{
    {{8, 8}, {8, 8}, {8, 8}, {4, 4}, {1, 1}, {8, 8}}};
}  // namespace world_renderer_limits

using Vec4 = std::array<float, 4>;
using Mat4 = std::array<float, 16>;

// The bounds are in world space and must enclose the whole mesh: terrain_pass culls by them alone,
// so a box that is too small makes visible terrain vanish.
struct ChunkSlot {
    gpu::VertexBufferHandle vertices;
    gpu::IndexBufferHandle indices;
    std::array<float, 3> bounds_min{};
    std::array<float, 3> bounds_max{};
    bool resident = false;
    bool compact = false;
    std::uint32_t vertex_bytes = 0;
    std::uint32_t index_bytes = 0;
};

struct ModelSlot {
    gpu::VertexBufferHandle vertices;
    gpu::IndexBufferHandle indices;
    bool resident = false;
    std::array<float, 3> centre{};
    // The marker is negative because a radius of zero still describes a valid sphere; a fresh slot
    // therefore starts without one.
    float radius = -1.0f;  // negative: no sphere
};

struct SkydomeSlot {
    gpu::VertexBufferHandle vertices;
    gpu::TextureHandle texture;
    float speed_u = 0.0f;
    // A speed of 0.5 is held as -0.5, so code that reads it must not flip the sign again.
    float speed_v = 0.0f;  // stored negated
};

// There are no separate handles for the vm_ values of FrameLighting. View models and the world
// share these uniforms, so a pass has to set its own form before it draws.
struct WorldUniforms {
    // world
    gpu::UniformHandle camera_position, fog_params, light_params, sun_direction, sun_color,
        sky_ambient, ground_ambient, fog_horizon, fog_curve, model_opacity, point_position_radius,
        point_color_intensity, retail_light0_direction, retail_light1_direction,
        retail_light0_color, retail_light1_color, retail_ambient, retail_view_direction;
    // sky
    gpu::UniformHandle sky_texture, sky_uv_time;
    // retail terrain
    gpu::UniformHandle retail_ao;
    // shadow and light volumes
    gpu::UniformHandle shadow_matrix, shadow_params, shadow_map, skylight, skylight_params,
        emissive_params, indirect_params, emissive_volume, up_axis, model_light;
    // particles
    gpu::UniformHandle particle_atlas, particle_lut, atlas_grid, particle_mode;
};

// The values every lit draw of one frame receives; the view-model forms beside.
struct FrameLighting {
    bool enhanced = true;
    Vec4 camera_position{}, fog_params{}, light_params{}, sun_direction{}, sun_color{},
        sky_ambient{}, ground_ambient{}, fog_horizon{}, fog_curve{}, shadow_params{},
        skylight_params{}, emissive_params{}, indirect_params{}, retail_light0_direction{},
        retail_light1_direction{}, retail_light0_color{}, retail_light1_color{}, retail_ambient{},
        retail_view_direction{};
    Mat4 shadow_matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Entry i here and entry i of point_color_intensity describe the same light. Both arrays start
    // at zero.
    std::array<Vec4, world_renderer_limits::max_point_lights> point_position_radius{};
    std::array<Vec4, world_renderer_limits::max_point_lights> point_color_intensity{};
    // view-model forms
    Vec4 vm_sun_direction{}, vm_up_axis{}, vm_retail_light0_direction{},
        vm_retail_light1_direction{}, vm_skylight_params{}, vm_indirect_params{},
        vm_camera_model_light{};
    // Only the position has a view-model form; colour and intensity come from the same index of
    // point_color_intensity.
    std::array<Vec4, world_renderer_limits::max_point_lights> vm_point_position_radius{};
    bool shadows_on = false;
    bool skylight_ready = false;
    bool bind_emissive = false;
    bool model_light_enabled = false;
    float static_gain = 0.0f;
    float cast_gain = 0.0f;
};

// The camera of one frame, in floats and doubles as the passes need them.
struct FrameCamera {
    // Kept in double so that a pass can subtract it from another world position before narrowing;
    // near 1000 a float moves in steps of about 0.00006.
    std::array<double, 3> position{};
    std::array<float, 3> position_f{};
    std::array<float, 3> right{}, up{}, forward{};
    // Laid out for row vectors, with the translation in elements 12 to 14, so the combined matrix
    // is view times proj in that order.
    Mat4 view{};
    Mat4 proj{};
    float draw_distance = 0.0f;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// Defined outside the public header, which keeps GPU types out of it. The unique_ptr needs the
// complete type to destroy it, so the WorldRenderer destructor must be defined in a source that
// includes this header.
struct WorldRenderer::Impl {
    // Borrowed, not owned. The frame methods use it without a null check and rely on submit
    // testing initialized first.
    gpu::Device* device = nullptr;
    bool initialized = false;
    std::string error;
    std::filesystem::path asset_root;
    TextureQualityTier tier = TextureQualityTier::medium;

    gpu::VertexLayout world_layout, compact_layout, skydome_layout, particle_layout;
    bool half_positions = false;
    bool shadows_supported = false;
    RenderTuning tuning;
    RetailTerrainLighting retail_lighting;
    world::MapAtmosphere atmosphere;
    QualityProfile profile;
    // Two fog colours are kept side by side; submit clears the world view with this one when the
    // profile has enhanced lighting, otherwise with retail_fog_color.
    std::array<std::uint8_t, 3> fog_color{111, 215, 223};
    std::array<std::uint8_t, 3> retail_fog_color{111, 215, 223};
    // Optional because black is a valid sea colour, so no RGB value could stand for unset.
    std::optional<std::array<std::uint8_t, 3>> retail_sea_color;
    // The default fog_color divided by 255, about (0.435, 0.843, 0.875). The two have to change
    // together, or the clear colour and the shaded fog would differ.
    Vec4 fog_color_f{111.0f / 255.0f, 215.0f / 255.0f, 223.0f / 255.0f, 1.0f};
    const ModelLightSampler* light_sampler = nullptr;
    gpu::TextureHandle emissive_volume;
    std::array<std::uint32_t, 3> emissive_volume_size{};
    bool emissive_volume_ready = false;
    float emissive_cast_gain = 2.2f;
    gpu::TextureHandle skylight_horizon;
    std::uint32_t skylight_side = 0;
    bool skylight_ready = false;
    float viewmodel_skylight = 1.0f;
    bool model_culling = true;

    std::string skydome_name;
    // A steady clock, so a change of the system time cannot make the sky jump. It starts at
    // construction, which gives the elapsed time an origin even before a skydome is loaded.
    std::chrono::steady_clock::time_point skydome_loaded_at = std::chrono::steady_clock::now();
    std::vector<SkydomeSlot> skydome;

    // Sized once and indexed without a bounds check by terrain_pass, so it must keep chunk_slots
    // entries.
    std::vector<ChunkSlot> chunks = std::vector<ChunkSlot>(world_renderer_limits::chunk_slots);
    // Must match the number of resident slots: submit copies it into the frame statistics without
    // counting.
    std::uint32_t resident_count = 0;
    std::vector<ModelSlot> view_models =
        std::vector<ModelSlot>(world_renderer_limits::view_model_slots);
    std::vector<ModelSlot> world_models =
        std::vector<ModelSlot>(world_renderer_limits::world_model_slots);
    WorldFrameStats stats;
    // Scratch list of squared distance and slot index. The distance comes first so that the pair's
    // own ordering sorts by it and breaks ties by slot. Keeping it between frames lets clear
    // retain the capacity, so a settled frame allocates nothing here.
    std::vector<std::pair<float, std::uint16_t>> visible_chunks;

    gpu::FrameBufferHandle shadow_frame_buffer;
    gpu::TextureHandle shadow_texture;
    std::uint16_t shadow_map_size = 0;

    gpu::ProgramHandle world_program, skydome_program, shadow_program, particle_program;
    WorldUniforms u;
    gpu::TextureHandle retail_ao;
    // Indexed like particle_atlas_grid; a texture in the wrong place would be cut into the wrong
    // number of cells.
    std::array<gpu::TextureHandle, world_renderer_limits::particle_atlases> particle_atlases;
    gpu::TextureHandle tumbling_cube_lut, particle_lut;
    std::array<gpu::TextureHandle, world_renderer_limits::laser_colors> laser_beams, laser_spots;
    gpu::TextureHandle spot_shadow, zone_block, zone_block_solid;
    gpu::VertexBufferHandle particle_quad_vertices;
    gpu::IndexBufferHandle particle_quad_indices;

    // Returns bool so that a failing method can record its message and leave in one statement, as
    // submit does.
    bool fail(std::string_view message);
    bool fail_with(std::string_view message, const std::filesystem::path& path);

    // Resources (world_renderer.cpp).
    bool create_resources(const std::filesystem::path& shader_root);
    gpu::ShaderHandle load_shader(const std::filesystem::path& path, gpu::ShaderStage stage);
    gpu::ProgramHandle load_program(const std::filesystem::path& folder, const char* vs,
                                    const char* fs, std::string_view link_error);
    gpu::TextureHandle load_texture(const std::filesystem::path& relative, std::uint32_t flags,
                                    bool flip_rows);
    // Everything but the mesh slots, which shutdown empties first.
    void release_resources();

    // Residency (world_renderer_meshes.cpp).
    void release_chunk(ChunkSlot& slot);
    // Serves both model tables, since view models and world models use the same slot type.
    void release_model(ModelSlot& slot);

    // Skydome (world_renderer_skydome.cpp).
    void release_skydome(std::vector<SkydomeSlot>& slots);

    // Frame (world_renderer_frame.cpp and the pass sources).
    FrameCamera frame_camera(const WorldCamera& camera, UiExtent extent) const;
    // Const and returned by value, so building the lighting changes no renderer state.
    FrameLighting frame_lighting(const FrameCamera& camera,
                                 std::span<const world::DynamicLight> lights) const;
    void shadow_pass(const FrameCamera& camera, std::span<const WorldModelDraw> models,
                     FrameLighting& lighting);
    void terrain_pass(const FrameCamera& camera, const FrameLighting& lighting,
                      UniformWriter& writer);
    void apply_frame_lighting(const FrameLighting& lighting, UniformWriter& writer);
    void sky_pass(const WorldCamera& camera);
    void sea_pass(const FrameLighting& lighting, UniformWriter& writer);
    void spot_shadow_pass(std::span<const SpotShadowDraw> spots);
    void world_model_passes(const FrameCamera& camera, const FrameLighting& lighting,
                            std::span<const WorldModelDraw> models, UniformWriter& writer);
    void zone_pass(std::span<const ZoneVolumeDraw> zones);
    void laser_pass(const FrameCamera& camera, std::span<const LaserBeamDraw> lasers);
    void particle_pass(const FrameLighting& lighting,
                       std::span<const ParticleInstanceDraw> particles,
                       std::span<const ParticleBatchDraw> batches, UniformWriter& writer);
    void view_model_pass(const WorldCamera& camera, const FrameCamera& frame,
                         const FrameLighting& lighting, std::span<const ViewModelDraw> draws,
                         UniformWriter& writer);
    float seconds_since_skydome() const;
};

// The model-opacity vector and other constants of the passes.
namespace world_frame_constants {
inline constexpr Vec4 opaque_model{1, 0, 0, 0};
inline constexpr Vec4 no_model_light{0, 0, 0, 0};
inline constexpr Vec4 viewmodel_camera{0, 0, 0, 0};
inline constexpr Vec4 viewmodel_retail_eye{0, -1, 0, 0};
inline constexpr Vec4 viewmodel_shadow_params{0, 0, 0, 0};
inline constexpr Vec4 sea_mode{1, 0, 0, 1};
// World up is negative z. In the retail frame (x, -z, y) this vector becomes (0, 1, 0).
inline constexpr Vec4 world_up{0, 0, -1, 0};
inline constexpr Vec4 static_uv{0, 0, 0, 0};

namespace st = gpu::state;
// Neither tests nor writes depth, so the sky must be drawn before everything else in its view;
// drawn later it would cover the terrain.
inline constexpr std::uint64_t sky_state = st::write_rgb | st::blend_alpha | st::msaa;
// Writes depth and no colour, as a shadow map needs just the nearest surface.
inline constexpr std::uint64_t shadow_caster_state = st::write_z | st::depth_test_less;
inline constexpr std::uint64_t terrain_state =
    st::write_rgb | st::write_a | st::write_z | st::depth_test_less | st::cull_cw | st::msaa;
// Differs from terrain_state in having no face culling, so both sides of a triangle are drawn.
inline constexpr std::uint64_t opaque_state =
    st::write_rgb | st::write_a | st::write_z | st::depth_test_less | st::msaa;
// Pairs with translucent_state: this lays down the nearest depth, then the equal test lets just
// that surface blend. Without it, two overlapping faces at opacity 0.5 would cover 75 percent of
// the background instead of 50. Both draws need identical vertex positions, or the equal test
// fails.
inline constexpr std::uint64_t depth_prepass_state = st::write_z | st::depth_test_less | st::msaa;
inline constexpr std::uint64_t translucent_state =
    st::write_rgb | st::depth_test_equal | st::blend_alpha | st::msaa;
// Tests depth without writing it, so nearer solid geometry hides an overlay while overlays do not
// cut holes in one another.
inline constexpr std::uint64_t overlay_alpha_state =
    st::write_rgb | st::depth_test_less | st::blend_alpha | st::msaa;
// Adds source times alpha to the target: 0.5 at alpha 0.4 over 0.7 gives 0.9. The background is
// not dimmed, so draw order among such overlays does not matter until the target saturates.
inline constexpr std::uint64_t overlay_additive_state =
    st::write_rgb | st::depth_test_less | st::blend_func(st::blend_src_alpha, st::blend_one) |
    st::msaa;
// Expects colour already multiplied by alpha: 0.2 at alpha 0.5 over 0.6 gives 0.2 + 0.3 = 0.5. A
// texel with colour but zero alpha is purely additive, so one state covers both glowing and
// covering particles.
inline constexpr std::uint64_t premultiplied_state =
    st::write_rgb | st::depth_test_less | st::blend_func(st::blend_one, st::blend_inv_src_alpha) |
    st::msaa;
}  // namespace world_frame_constants

}  // namespace quarrion::render
