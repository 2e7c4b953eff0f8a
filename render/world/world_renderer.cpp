// The world renderer's resources and state: initialisation, shutdown and the
// setters of colours, lighting, settings and light volumes.
#include "render/world/world_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/asset_reads.h"
#include "render/decoded_ui_texture.h"
#include "render/gpu/image_decode.h"
#include "render/texture_quality.h"
#include "render/world/world_renderer_impl.h"
#include "render/world/world_renderer_messages.h"
#include "world/map/vxl_map.h"

namespace quarrion::render {
namespace {

namespace m = world_renderer_messages;
namespace lim = world_renderer_limits;

constexpr std::uint32_t clamp_uv = gpu::sampler::u_clamp | gpu::sampler::v_clamp;
constexpr std::uint32_t clamp_v = gpu::sampler::v_clamp;
// Keeps the side well inside 16 bits, so the narrowing cast in set_skylight_horizon loses nothing.
constexpr std::uint32_t max_skylight_side = 4096;

// A file's position is its index in particle_atlases, so reordering the list changes which atlas a
// batch gets. The nullptr at index 4 stands for the disc that soft_disc generates.
constexpr std::array<const char*, lim::particle_atlases> particle_atlas_files{
    "Tumbling_cube_anim.png",
    "Tumbling_Glowcube_anim_8x8.png",
    "SmokeTrail_anim_8x8.png",
    "PickUp_Twinkle_anim_4x4.png",
    nullptr,
    "SnowkeTrail_anim_8x8.png"};
constexpr std::array<const char*, lim::laser_colors> laser_beam_files{
    "laser_sight_beam_small.png", "laser_sight_beam_blue.png", "laser_sight_beam_green.png"};
// Runs parallel to laser_beam_files: one colour index picks the beam and the spot, so both lists
// must keep the same order.
constexpr std::array<const char*, lim::laser_colors> laser_spot_files{
    "laser_spot.png", "laser_spot_blue.png", "laser_spot_green.png"};

// The particle quad references these for the program's lifetime.
struct QuadVertex {
    // Four packed floats in the order particle_layout declares them, position and then texture
    // coordinate; change the two together.
    float x, y, u, v;
};
// v runs against y, so the bottom corners at y = -1 sample v = 1 and the top corners v = 0.
constexpr QuadVertex particle_quad_vertex_data[] = {
    {-1, -1, 0, 1}, {1, -1, 1, 1}, {1, 1, 1, 0}, {-1, 1, 0, 0}};
constexpr std::uint16_t particle_quad_index_data[] = {0, 1, 2, 0, 2, 3};

// Builds a 128 by 128 white RGBA image whose alpha falls smoothly from the centre to zero at the
// inscribed circle. The colour stays white even where alpha is 0, so only opacity varies across
// the disc.
std::vector<std::uint8_t> soft_disc() {
    constexpr int side = 128;
    std::vector<std::uint8_t> pixels(side * side * 4);
    for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
            // Samples at pixel centres, mapped to -1..1: index 0 gives -0.9921875 and index 127
            // gives 0.9921875, so the disc is symmetric.
            const double u = 2.0 * (i + 0.5) / side - 1.0;
            const double v = 2.0 * (j + 0.5) / side - 1.0;
            // The distance from the rim, cut off at 0 so that corners with a radius above 1 stay
            // fully transparent.
            const double d = std::max(0.0, 1.0 - std::sqrt(u * u + v * v));
            // A smoothstep curve, squared again below for a softer rim. At radius 0.5, d is 0.5, s
            // is 0.5 and s * s is 0.25, which gives an alpha of 64.
            const double s = d * d * (3.0 - 2.0 * d);
            std::uint8_t* p = &pixels[static_cast<std::size_t>(i * side + j) * 4];
            p[0] = p[1] = p[2] = 255;
            p[3] = static_cast<std::uint8_t>(std::min(255.0, std::round(s * s * 255.0)));
        }
    }
    return pixels;
}

// Gives a path relative to the asset root. The high tier leaves the switch for the final return,
// which also answers for a value outside the enum.
std::filesystem::path ao_atlas_path(TextureQualityTier tier) {
    switch (tier) {
        case TextureQualityTier::low:
            return "tga/low/ao_cube512.tga";
        case TextureQualityTier::medium:
            return "tga/med/ao_cube512.tga";
        case TextureQualityTier::high:
            break;
    }
    return "tga/ao_cube512.tga";
}

// Destroys a valid handle and resets it either way, so releasing the same handle again does
// nothing. That lets release_resources run after a partly finished initialisation and again at
// shutdown.
template <typename Handle>
void release(gpu::Device& device, Handle& handle) {
    if (gpu::is_valid(handle)) device.destroy(handle);
    handle = Handle{};
}

}  // namespace

// Returns false so that a failing step can record its reason and leave in one return statement.
bool WorldRenderer::Impl::fail(std::string_view message) {
    error = std::string(message);
    return false;
}

bool WorldRenderer::Impl::fail_with(std::string_view message, const std::filesystem::path& path) {
    error = std::string(message) + path.string();
    return false;
}

WorldRenderer::WorldRenderer() : impl(std::make_unique<Impl>()) {}

// Shutting down here covers a caller that never did; after an explicit shutdown the handles are
// already reset.
WorldRenderer::~WorldRenderer() {
    shutdown();
}

// Returns an invalid handle on failure with the error already set, so callers must pass the
// failure on without replacing the text.
gpu::ShaderHandle WorldRenderer::Impl::load_shader(const std::filesystem::path& path,
                                                   gpu::ShaderStage stage) {
    const auto bytes = read_binary(path);
    if (!bytes) {
        fail_with(m::unreadable_shader, path);
        return {};
    }
    const gpu::ShaderHandle shader = device->create_shader(stage, *bytes, path.string());
    if (!gpu::is_valid(shader)) fail_with(m::rejected_shader, path);
    return shader;
}

gpu::ProgramHandle WorldRenderer::Impl::load_program(const std::filesystem::path& folder,
                                                     const char* vs, const char* fs,
                                                     std::string_view link_error) {
    const gpu::ShaderHandle vertex = load_shader(folder / vs, gpu::ShaderStage::vertex);
    if (!gpu::is_valid(vertex)) return {};
    const gpu::ShaderHandle fragment = load_shader(folder / fs, gpu::ShaderStage::fragment);
    if (!gpu::is_valid(fragment)) {
        // No program has taken the vertex shader yet, so it has to be destroyed here or it would
        // leak.
        device->destroy(vertex);
        return {};
    }
    const gpu::ProgramHandle program = device->create_program(vertex, fragment, true);
    // Only linking needs an error here; load_shader has already recorded a missing or rejected
    // shader.
    if (!gpu::is_valid(program)) fail(link_error);
    return program;
}

// Reads a file below the asset root, decodes it to RGBA8 and uploads it with a single mip level.
// On failure the handle is invalid and the error names the full path.
gpu::TextureHandle WorldRenderer::Impl::load_texture(const std::filesystem::path& relative,
                                                     std::uint32_t flags, bool flip_rows) {
    const std::filesystem::path path = asset_root / relative;
    const auto bytes = read_binary(path);
    // Recorded before the check, so a failed read is reported too, with false as its result.
    core::record_asset_read(path, bytes.has_value());
    if (!bytes) {
        fail_with(m::unreadable_texture, path);
        return {};
    }
    // The smaller of the device's limit and the renderer's own bounds the decoder, so an image too
    // large for either is refused before upload.
    const std::uint32_t side = std::min(device->caps().max_texture_size, lim::max_texture_side);
    gpu::DecodedImage image = gpu::decode_image_rgba8(*bytes, side);
    if (!image.ok || image.width == 0 || image.height == 0 || image.width > lim::max_texture_side ||
        image.height > lim::max_texture_side) {
        fail_with(m::unsupported_texture, path);
        return {};
    }
    if (flip_rows && image.height > 1) {
        const std::size_t row = std::size_t{image.width} * 4;
        const std::span<std::uint8_t> rgba = image.rgba.writable();
        // Swaps rows from the outside in, in place. With 4 rows, 0 trades with 3 and 1 with 2;
        // with 5 rows the middle one stays where it is.
        for (std::uint32_t k = 0; k < image.height / 2; ++k)
            std::swap_ranges(rgba.begin() + k * row, rgba.begin() + (k + 1) * row,
                             rgba.begin() + (image.height - 1 - k) * row);
    }
    const gpu::TextureHandle texture = device->create_texture_2d(
        static_cast<std::uint16_t>(image.width), static_cast<std::uint16_t>(image.height), false, 1,
        gpu::TextureFormat::rgba8, flags, image.rgba);
    if (!gpu::is_valid(texture)) fail_with(m::rejected_texture, path);
    return texture;
}

// Prepares the renderer for one device. A second call while initialised fails without touching the
// running state. A failed first call gives back what it had created and keeps the error, so it can
// be tried again.
bool WorldRenderer::initialize(gpu::Device& device, const std::filesystem::path& shader_root,
                               const std::filesystem::path& asset_root, TextureQualityTier tier) {
    Impl& s = *impl;
    if (s.initialized) return s.fail(m::already_initialized);
    // Only a pointer is kept, and it has to be set before create_resources, which works through it
    // as release_resources does. The device must still exist when the renderer is shut down or
    // destroyed.
    s.device = &device;
    s.asset_root = asset_root;
    s.tier = tier;
    if (!s.create_resources(shader_root)) {
        // create_resources stops at the first failure and cleans up nothing itself, so whatever it
        // had made is released here.
        s.release_resources();
        s.asset_root.clear();
        return false;
    }
    device.set_view_name(lim::world_view, "Quarrion world");
    // Reserved once for the full slot count, so a list of up to that many chunks can be built
    // without reallocating.
    s.visible_chunks.reserve(lim::chunk_slots);
    s.initialized = true;
    s.error.clear();
    return true;
}

// Creates programs, layouts, uniforms and textures in turn and returns false at the first one that
// fails, with the error set. Handles made before that stay in their members for release_resources
// to find.
bool WorldRenderer::Impl::create_resources(const std::filesystem::path& shader_root) {
    using gpu::Attrib;
    using gpu::AttribType;
    gpu::Device& d = *device;
    // The recorder reads the OpenGL folder too, so tests load the real files.
    if (d.backend() != gpu::BackendType::opengl && d.backend() != gpu::BackendType::noop)
        return fail(m::no_shader_variant);
    const std::filesystem::path folder = shader_root / "glsl";

    world_program = load_program(folder, "vs_world.bin", "fs_world.bin", m::world_link_failed);
    if (!gpu::is_valid(world_program)) return false;

    // The world and compact layouts differ only in the position.
    const auto chunk_layout = [](gpu::VertexLayout& layout, std::uint8_t count, AttribType type) {
        layout.begin()
            .add(Attrib::position, count, type)
            .add(Attrib::color0, 4, AttribType::uint8, true)
            .add(Attrib::color1, 4, AttribType::uint8, true)
            .add(Attrib::color2, 4, AttribType::uint8, true)
            .add(Attrib::texcoord0, 4, AttribType::float32)
            .add(Attrib::texcoord1, 1, AttribType::float32)
            .end();
    };
    chunk_layout(world_layout, 3, AttribType::float32);
    // The declared attributes add up to 44 bytes: 12 for the position, 12 for three colours, 16
    // and 4 for the texture coordinates. If ChunkVertex had another size, every vertex after the
    // first would be read from the wrong place.
    if (world_layout.stride != sizeof(world::ChunkVertex)) return fail(m::layout_stride);
    chunk_layout(compact_layout, 4, AttribType::half);
    // Four halves take 8 bytes instead of 12, so the compact stride is 40. Without device support
    // the flag is false, and initialisation goes on all the same.
    half_positions = compact_layout.stride == 40 && d.caps().half_attributes;

    // Read at each initialisation, so "legacy" overrides an earlier set_render_tuning, while a
    // later call still wins. Another value, or none, leaves the tuning as it was.
    if (const char* value = std::getenv("QUARRION_RENDER_TUNING");
        value != nullptr && std::string_view(value) == "legacy")
        tuning = RenderTuning{false, false, false};

    skydome_program =
        load_program(folder, "vs_skydome.bin", "fs_skydome.bin", m::skydome_link_failed);
    if (!gpu::is_valid(skydome_program)) return false;
    skydome_layout.begin()
        .add(Attrib::position, 3, AttribType::float32)
        .add(Attrib::color0, 4, AttribType::float32)
        .add(Attrib::texcoord0, 2, AttribType::float32)
        .end();

    using gpu::UniformType;
    // n is the array length in vec4 elements; the two point-light arrays use one element per light
    // up to max_point_lights.
    const auto vec4 = [&](const char* name, std::uint16_t n = 1) {
        return d.create_uniform(name, UniformType::vec4, n);
    };
    u.camera_position = vec4("u_cameraPosition");
    u.fog_params = vec4("u_fogParams");
    u.light_params = vec4("u_lightParams");
    u.sun_direction = vec4("u_sunDirection");
    u.sun_color = vec4("u_sunColor");
    u.sky_ambient = vec4("u_skyAmbient");
    u.ground_ambient = vec4("u_groundAmbient");
    u.fog_horizon = vec4("u_fogHorizon");
    u.fog_curve = vec4("u_fogCurve");
    u.model_opacity = vec4("u_modelOpacity");
    u.point_position_radius = vec4("u_pointLightPositionRadius", lim::max_point_lights);
    u.point_color_intensity = vec4("u_pointLightColorIntensity", lim::max_point_lights);
    u.retail_light0_direction = vec4("u_retailLight0Direction");
    u.retail_light1_direction = vec4("u_retailLight1Direction");
    u.retail_light0_color = vec4("u_retailLight0Color");
    u.retail_light1_color = vec4("u_retailLight1Color");
    u.retail_ambient = vec4("u_retailAmbient");
    u.retail_view_direction = vec4("u_retailViewDirection");
    // The handles are checked as a group after creation. camera_position and fog_params are left
    // to the next check, which reports its own message.
    for (const gpu::UniformHandle h :
         {u.light_params, u.sun_direction, u.sun_color, u.sky_ambient, u.ground_ambient,
          u.fog_horizon, u.fog_curve, u.model_opacity, u.point_position_radius,
          u.point_color_intensity, u.retail_light0_direction, u.retail_light1_direction,
          u.retail_light0_color, u.retail_light1_color, u.retail_ambient, u.retail_view_direction})
        if (!gpu::is_valid(h)) return fail(m::lighting_uniforms);

    u.sky_texture = d.create_uniform("s_skyTexture", UniformType::sampler);
    u.sky_uv_time = vec4("u_skyUvTime");
    for (const gpu::UniformHandle h :
         {u.camera_position, u.fog_params, u.sky_texture, u.sky_uv_time})
        if (!gpu::is_valid(h)) return fail(m::world_uniforms);

    u.retail_ao = d.create_uniform("s_retailAo", UniformType::sampler);
    if (!gpu::is_valid(u.retail_ao)) return fail(m::ao_sampler);
    // The only texture here loaded with its rows flipped, so its last file row is uploaded first.
    retail_ao = load_texture(ao_atlas_path(tier), clamp_uv, true);
    if (!gpu::is_valid(retail_ao)) return false;

    shadow_program = load_program(folder, "vs_shadow.bin", "fs_shadow.bin", m::shadow_link_failed);
    if (!gpu::is_valid(shadow_program)) return false;
    u.shadow_matrix = d.create_uniform("u_shadowMatrix", UniformType::mat4);
    u.shadow_params = vec4("u_shadowParams");
    u.shadow_map = d.create_uniform("s_shadowMap", UniformType::sampler);
    u.skylight = d.create_uniform("s_skylight", UniformType::sampler);
    u.skylight_params = vec4("u_skylightParams");
    u.emissive_params = vec4("u_emissiveParams");
    u.indirect_params = vec4("u_indirectParams");
    u.emissive_volume = d.create_uniform("s_emissiveVolume", UniformType::sampler);
    u.up_axis = vec4("u_upAxis");
    u.model_light = vec4("u_modelLight");
    for (const gpu::UniformHandle h :
         {u.model_light, u.shadow_matrix, u.shadow_params, u.shadow_map, u.skylight,
          u.skylight_params, u.up_axis, u.emissive_params, u.indirect_params, u.emissive_volume})
        if (!gpu::is_valid(h)) return fail(m::shadow_uniforms);

    // Needs both comparison sampling and a 16-bit depth render target. Lacking either only clears
    // this flag; it does not fail initialisation.
    shadows_supported = d.caps().texture_compare_lequal &&
                        d.is_texture_valid(1, false, 1, gpu::TextureFormat::d16,
                                           gpu::texture_flags::rt | gpu::sampler::compare_lequal);

    particle_program =
        load_program(folder, "vs_particle.bin", "fs_particle.bin", m::particle_link_failed);
    if (!gpu::is_valid(particle_program)) return false;
    particle_layout.begin()
        .add(Attrib::position, 2, AttribType::float32)
        .add(Attrib::texcoord0, 2, AttribType::float32)
        .end();
    // The reinterpret_cast only views the constant array as bytes; the buffer's stride comes from
    // particle_layout.
    particle_quad_vertices = d.create_vertex_buffer(
        std::span(reinterpret_cast<const std::uint8_t*>(particle_quad_vertex_data),
                  sizeof(particle_quad_vertex_data)),
        particle_layout);
    particle_quad_indices = d.create_index_buffer(
        std::span(reinterpret_cast<const std::uint8_t*>(particle_quad_index_data),
                  sizeof(particle_quad_index_data)));
    if (!gpu::is_valid(particle_quad_vertices) || !gpu::is_valid(particle_quad_indices))
        return fail(m::particle_quad);
    u.particle_atlas = d.create_uniform("s_particleAtlas", UniformType::sampler);
    u.particle_lut = d.create_uniform("s_particleLut", UniformType::sampler);
    u.atlas_grid = vec4("u_atlasGrid");
    u.particle_mode = vec4("u_particleMode");
    for (const gpu::UniformHandle h :
         {u.particle_atlas, u.particle_lut, u.atlas_grid, u.particle_mode})
        if (!gpu::is_valid(h)) return fail(m::particle_uniforms);

    // Files are named by their png/high path, and texture_quality_asset derives the path for the
    // chosen tier from it.
    const auto tiered = [&](const char* file, std::uint32_t flags) {
        return load_texture(texture_quality_asset(std::filesystem::path("png/high") / file, tier),
                            flags, false);
    };
    for (std::uint32_t i = 0; i < lim::particle_atlases; ++i) {
        if (particle_atlas_files[i] == nullptr) {
            const auto disc = soft_disc();
            particle_atlases[i] =
                d.create_texture_2d(128, 128, false, 1, gpu::TextureFormat::rgba8, clamp_uv, disc);
            if (!gpu::is_valid(particle_atlases[i]))
                return fail_with(m::rejected_texture, "generated soft disc");
        } else {
            particle_atlases[i] = tiered(particle_atlas_files[i], clamp_uv);
            if (!gpu::is_valid(particle_atlases[i])) return false;
        }
    }
    tumbling_cube_lut = tiered("tumbling_cube_lut.png", clamp_uv);
    if (!gpu::is_valid(tumbling_cube_lut)) return false;
    particle_lut = tiered("particle_lut.png", clamp_uv);
    if (!gpu::is_valid(particle_lut)) return false;
    for (std::uint32_t i = 0; i < lim::laser_colors; ++i) {
        // Beams clamp v alone and leave u at the sampler's default addressing, while spots clamp
        // both.
        laser_beams[i] = tiered(laser_beam_files[i], clamp_v);
        if (!gpu::is_valid(laser_beams[i])) return false;
        laser_spots[i] = tiered(laser_spot_files[i], clamp_uv);
        if (!gpu::is_valid(laser_spots[i])) return false;
    }
    // Loaded directly instead of through tiered, so every quality tier shares this one file.
    spot_shadow = load_texture("tga/spot_shadow.tga", clamp_uv, false);
    if (!gpu::is_valid(spot_shadow)) return false;
    zone_block = tiered("alpha_block.png", clamp_uv);
    if (!gpu::is_valid(zone_block)) return false;
    zone_block_solid = tiered("alpha_block_solid.png", clamp_uv);
    // The last resource decides the result; load_texture has already set the error if it failed.
    return gpu::is_valid(zone_block_solid);
}

// Does nothing before the first initialize, when there is no device yet. Afterwards it can be
// called repeatedly, since released handles are reset, and initialize may follow it.
void WorldRenderer::shutdown() {
    Impl& s = *impl;
    if (s.device == nullptr) return;
    // The meshes go as any caller empties them; only uploads fill the slots,
    // so a failed initialize has none to release.
    clear_chunks();
    clear_view_model();
    clear_world_models();
    s.release_resources();
    s.initialized = false;
}

// Undoes create_resources and also frees what the setters and the frame passes made later, such as
// the volume, the horizon and the shadow map. It must cope with handles that were never created,
// which release skips.
void WorldRenderer::Impl::release_resources() {
    gpu::Device& d = *device;
    release_skydome(skydome);
    skydome_name.clear();
    for (auto& t : particle_atlases)
        release(d, t);
    release(d, tumbling_cube_lut);
    release(d, particle_lut);
    release(d, particle_quad_vertices);
    release(d, particle_quad_indices);
    release(d, particle_program);
    for (auto* h : {&u.particle_atlas, &u.particle_lut, &u.atlas_grid, &u.particle_mode})
        release(d, *h);
    for (auto& t : laser_beams)
        release(d, t);
    for (auto& t : laser_spots)
        release(d, t);
    release(d, spot_shadow);
    release(d, zone_block);
    release(d, zone_block_solid);
    release(d, shadow_frame_buffer);  // owns the depth texture
    // Only forgets the handle; destroying it as well would free the texture twice.
    shadow_texture = {};
    shadow_map_size = 0;
    release(d, skylight_horizon);
    // The flag and the side go with the texture, so a horizon set after another initialize starts
    // from nothing.
    skylight_ready = false;
    skylight_side = 0;
    release(d, retail_ao);
    release(d, u.retail_ao);
    release(d, emissive_volume);
    // Cleared for the same reason: a ready flag that outlived its texture would vouch for an
    // invalid handle.
    emissive_volume_ready = false;
    emissive_volume_size = {};
    for (auto* h :
         {&u.shadow_matrix, &u.shadow_params, &u.shadow_map, &u.skylight, &u.skylight_params,
          &u.emissive_params, &u.indirect_params, &u.emissive_volume, &u.up_axis, &u.model_light})
        release(d, *h);
    release(d, shadow_program);
    release(d, world_program);
    release(d, skydome_program);
    for (auto* h : {&u.camera_position,
                    &u.fog_params,
                    &u.light_params,
                    &u.sun_direction,
                    &u.sun_color,
                    &u.sky_ambient,
                    &u.ground_ambient,
                    &u.fog_horizon,
                    &u.fog_curve,
                    &u.model_opacity,
                    &u.point_position_radius,
                    &u.point_color_intensity,
                    &u.retail_light0_direction,
                    &u.retail_light1_direction,
                    &u.retail_light0_color,
                    &u.retail_light1_color,
                    &u.retail_ambient,
                    &u.retail_view_direction,
                    &u.sky_texture,
                    &u.sky_uv_time})
        release(d, *h);
}

bool WorldRenderer::is_initialized() const {
    return impl->initialized;
}

// The view points into the stored error string, so copy it if it must outlast the next call that
// changes the error.
std::string_view WorldRenderer::last_error() const {
    return impl->error;
}

// Sets the retail fog and the atmosphere's fog to the same colour, so a separate retail colour has
// to be set after this call or it is overwritten.
void WorldRenderer::set_fog_color(std::array<std::uint8_t, 3> rgb) {
    Impl& s = *impl;
    s.fog_color = rgb;
    s.retail_fog_color = rgb;
    s.atmosphere.fog_color = rgb;
    // A float copy in 0..1 with full alpha: a byte of 51 becomes 0.2.
    s.fog_color_f = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 1.0f};
}

void WorldRenderer::set_retail_fog_color(std::array<std::uint8_t, 3> rgb) {
    impl->retail_fog_color = rgb;
}

// An empty optional removes an earlier colour, which differs from setting black.
void WorldRenderer::set_retail_sea_color(std::optional<std::array<std::uint8_t, 3>> rgb) {
    impl->retail_sea_color = rgb;
}

// Replaces the whole record, including the fog colour that set_fog_color put there; the renderer's
// separate fog colours stay as they were.
void WorldRenderer::set_atmosphere(const world::MapAtmosphere& atmosphere) {
    impl->atmosphere = atmosphere;
}

// Refers to the live record, so a later set_atmosphere or set_fog_color shows through a reference
// the caller has kept.
const world::MapAtmosphere& WorldRenderer::atmosphere() const {
    return impl->atmosphere;
}

void WorldRenderer::set_retail_lighting(const RetailTerrainLighting& lighting) {
    impl->retail_lighting = lighting;
}

const RetailTerrainLighting& WorldRenderer::retail_lighting() const {
    return impl->retail_lighting;
}

void WorldRenderer::set_quality_profile(const QualityProfile& profile) {
    impl->profile = profile;
}

const QualityProfile& WorldRenderer::quality_profile() const {
    return impl->profile;
}

void WorldRenderer::set_render_tuning(const RenderTuning& tuning) {
    impl->tuning = tuning;
}

const RenderTuning& WorldRenderer::render_tuning() const {
    return impl->tuning;
}

void WorldRenderer::set_model_culling(bool enabled) {
    impl->model_culling = enabled;
}

void WorldRenderer::set_viewmodel_skylight(float skylight) {
    // NaN is handled first because std::clamp would hand it back unchanged. Infinity clamps to 1
    // and negative values to 0.
    impl->viewmodel_skylight = std::isnan(skylight) ? 0.0f : std::clamp(skylight, 0.0f, 1.0f);
}

float WorldRenderer::viewmodel_skylight() const {
    return impl->viewmodel_skylight;
}

void WorldRenderer::set_emissive_cast_gain(float gain) {
    // Any non-finite gain, infinity included, falls back to 2.2 instead of the nearest bound; a
    // finite 9 becomes 6.
    impl->emissive_cast_gain = std::isfinite(gain) ? std::clamp(gain, 0.0f, 6.0f) : 2.2f;
}

float WorldRenderer::emissive_cast_gain() const {
    return impl->emissive_cast_gain;
}

void WorldRenderer::set_model_light_sources(const ModelLightSampler* sampler) {
    // Stores the pointer, not a copy, so the sampler has to live until another one is set or the
    // renderer no longer uses it.
    impl->light_sampler = sampler;
}

// Uploads a tightly packed RGBA8 volume, reusing the texture while the size stays the same.
// Unusable arguments, or a device without 3D textures, return silently and leave the earlier
// volume in place.
void WorldRenderer::set_emissive_volume(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t depth) {
    Impl& s = *impl;
    if (!s.initialized || width == 0 || height == 0 || depth == 0 ||
        width > lim::max_texture_side || height > lim::max_texture_side ||
        depth > lim::max_texture_side || !s.device->caps().texture_3d)
        return;
    // A 2 by 3 by 4 volume needs exactly 96 bytes. Starting the product in 64 bits matters: 2048
    // by 2048 by 1024 is 2^32 texels, which would wrap to 0 in 32 bits.
    if (rgba.size() != std::uint64_t{width} * height * depth * 4) return;
    const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height),
               d = static_cast<std::uint16_t>(depth);
    // Another size than the existing texture's makes a new one.
    if (gpu::is_valid(s.emissive_volume) &&
        s.emissive_volume_size != std::array<std::uint32_t, 3>{width, height, depth}) {
        release(*s.device, s.emissive_volume);
        // Stays false until an upload into the new texture succeeds, so a failed creation cannot
        // leave the old flag standing.
        s.emissive_volume_ready = false;
    }
    if (!gpu::is_valid(s.emissive_volume)) {
        s.emissive_volume = s.device->create_texture_3d(
            w, h, d, false, gpu::TextureFormat::rgba8,
            gpu::sampler::u_clamp | gpu::sampler::v_clamp | gpu::sampler::w_clamp);
        // The handle is invalid here, so the next call tries to create the texture again, whatever
        // its size.
        if (!gpu::is_valid(s.emissive_volume)) return;
        s.emissive_volume_size = {width, height, depth};
    }
    // A failed upload leaves the flag alone: false for a new texture, still true for one filled
    // before.
    if (s.device->update_texture_3d(s.emissive_volume, 0, 0, 0, 0, w, h, d, rgba))
        s.emissive_volume_ready = true;
}

// Takes one byte per texel of a square map, so a side of 512 needs 262,144 bytes. Like
// set_emissive_volume, it ignores bad input silently and makes a new texture only when the side
// changes.
void WorldRenderer::set_skylight_horizon(std::span<const std::uint8_t> texels, std::uint32_t side) {
    Impl& s = *impl;
    if (!s.initialized || side == 0 || side > max_skylight_side ||
        texels.size() != std::size_t{side} * side)
        return;
    if (gpu::is_valid(s.skylight_horizon) && s.skylight_side != side) {
        release(*s.device, s.skylight_horizon);
        s.skylight_ready = false;
    }
    const auto n = static_cast<std::uint16_t>(side);
    if (!gpu::is_valid(s.skylight_horizon)) {
        s.skylight_horizon = s.device->create_texture_2d(
            n, n, false, 1, gpu::TextureFormat::r8, gpu::sampler::u_clamp | gpu::sampler::v_clamp);
        if (!gpu::is_valid(s.skylight_horizon)) return;
        // Stored only after creation succeeds, so it describes a texture that exists.
        s.skylight_side = side;
    }
    if (s.device->update_texture_2d(s.skylight_horizon, 0, 0, 0, 0, n, n, texels))
        s.skylight_ready = true;
}

std::array<std::uint8_t, 3> retail_sea_color_for(const world::VxlMap& map,
                                                 world::VxlColor fallback) {
    // Takes the colour at column (0, 0), depth 239, or the fallback where the map gives none.
    const world::VxlColor c = map.color(0, 0, 239).value_or(fallback);
    if (c.r != 0 || c.g != 0 || c.b != 0) return {c.r, c.g, c.b};
    // Black with alpha 0 counts as no colour and yields the fallback, while (0, 0, 0, 255) is kept
    // as real black.
    if (c.a == 0) return {fallback.r, fallback.g, fallback.b};
    return {0, 0, 0};
}

WorldFrameStats WorldRenderer::last_frame_stats() const {
    // Returns a copy, so the caller's numbers do not change with the next frame.
    return impl->stats;
}

}  // namespace quarrion::render
