// Sky layers, the retail sea plane, spot shadows, zone boxes, laser sights and
// particles: the geometry a world frame builds itself, mostly in transient
// buffers. Any shortage skips that one draw.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/gpu/mtx.h"
#include "render/world/uniform_writer.h"
#include "render/world/world_frame_math.h"
#include "render/world/world_renderer_impl.h"

namespace quarrion::render {
namespace {

namespace lim = world_renderer_limits;
namespace k = world_frame_constants;
using frame_math::V3;

// One vertex for everything drawn with skydome_program here: spot shadows, zone boxes and lasers.
// The bytes are copied straight into the transient buffer, so the field order has to match
// skydome_layout.
struct SkyVertex {
    float x, y, z;
    float r, g, b, a;
    float u, v;
};
// Nine floats of four bytes make 36. A new field or padding would shift each later vertex against
// the layout, so it stops the build instead.
static_assert(sizeof(SkyVertex) == 36, "the skydome layout is 36 bytes");

// Two triangles that share the diagonal from corner 0 to corner 2, so callers must list the four
// corners in order around the edge.
constexpr std::uint16_t quad_indices[] = {0, 1, 2, 0, 2, 3};
constexpr float sea_height = 239.6f;
// Beams begin this far in front of their origin; a laser no longer than this draws nothing, not
// even its spot.
constexpr float laser_start = 2.5f;
constexpr float laser_half_width = 0.04f;
constexpr float laser_spot_half = 0.035f;

// Transient vertices and 16-bit indices, or false when the frame has no room.
template <typename Vertex>
bool transient_geometry(gpu::Device& d, const gpu::VertexLayout& layout,
                        std::span<const Vertex> vertices, std::span<const std::uint16_t> indices) {
    const auto nv = static_cast<std::uint32_t>(vertices.size());
    const auto ni = static_cast<std::uint32_t>(indices.size());
    // Room for both buffers is checked before either is allocated, and the allocation itself may
    // still fail. In both cases nothing has been bound, so the caller can simply skip its draw.
    if (d.transient_vertex_available(nv, layout) < nv || d.transient_index_available(ni) < ni)
        return false;
    gpu::TransientVertexBuffer tvb;
    gpu::TransientIndexBuffer tib;
    if (!d.alloc_transient_buffers(&tvb, layout, nv, &tib, ni)) return false;
    std::memcpy(tvb.data, vertices.data(), vertices.size_bytes());
    std::memcpy(tib.data, indices.data(), indices.size_bytes());
    // Leaves both buffers bound for the next submit. The caller sets transform, textures and
    // state, then submits before it asks for more geometry.
    d.set_vertex_buffer(0, &tvb, 0, nv);
    d.set_index_buffer(&tib, 0, ni);
    return true;
}

SkyVertex sky_vertex(const V3& p, float u, float v, const std::array<float, 4>& colour) {
    return {p[0], p[1], p[2], colour[0], colour[1], colour[2], colour[3], u, v};
}

}  // namespace

// Centres the sky layers on the camera, or on a separate anchor if the camera has one, so the dome
// travels with the viewer. Layers are drawn in stored order, which is the order of the render list
// that set_skydome read.
void WorldRenderer::Impl::sky_pass(const WorldCamera& camera) {
    if (skydome.empty()) return;
    gpu::Device& d = *device;
    const auto& anchor = camera.has_sky_anchor ? camera.sky_anchor : camera.position;
    const float lift = profile.enhanced_lighting ? 0.0f : 35.0f;
    const Mat4 model =
        gpu::mtx::translate(static_cast<float>(anchor[0]), static_cast<float>(anchor[1]),
                            static_cast<float>(anchor[2]) + lift);
    const float t = seconds_since_skydome();
    // Time is counted in sixtieths of a second, so 2.5 seconds after loading gives 150. It starts
    // at zero and cannot go negative.
    const float time = t > 0.0f ? t * 60.0f : 0.0f;
    for (const SkydomeSlot& layer : skydome) {
        d.set_transform(model.data());
        d.set_vertex_buffer(0, layer.vertices);
        d.set_texture(0, u.sky_texture, layer.texture);
        const Vec4 uv_time{layer.speed_u, layer.speed_v, time, 0.0f};
        d.set_uniform(u.sky_uv_time, uv_time.data());
        d.set_state(k::sky_state);
        d.submit(lim::world_view, skydome_program, 0, gpu::discard::all);
    }
}

// Draws the sea as one large flat quad, without enhanced lighting and only when a retail sea
// colour is set. It goes through world_program like the terrain, hence the full ChunkVertex and
// the same lighting uniforms.
void WorldRenderer::Impl::sea_pass(const FrameLighting& lighting, UniformWriter& writer) {
    if (profile.enhanced_lighting || !retail_sea_color) return;
    gpu::Device& d = *device;
    const auto& sea = *retail_sea_color;
    // The plane is 2000 units wide and centred on 0.5, 0.5.
    const float lo = -999.5f, hi = 1000.5f;
    const std::array<std::array<float, 2>, 4> corners{{{lo, lo}, {lo, hi}, {hi, hi}, {hi, lo}}};
    // The code tells the corners apart by bits: bit 0 is set at the high y side and bit 1 at the
    // high x side. The third corner, high on both, therefore gets 3 and the fourth, high in x
    // alone, gets 2. Reordering the corners means reordering these as well.
    const std::array<std::uint8_t, 4> corner_code{0, 1, 3, 2};
    std::array<world::ChunkVertex, 4> vertices{};
    for (std::size_t i = 0; i < 4; ++i) {
        world::ChunkVertex& v = vertices[i];
        v.position = {corners[i][0], corners[i][1], sea_height};
        v.color0 = {sea[0], sea[1], sea[2], 255};
        v.color1 = {4, corner_code[i], 0, 0};
        v.color2 = {0, 0, 0, 255};
        v.texcoord0 = {0.375f, 0.625f, 0.375f, 0.625f};
        v.texcoord1 = 1.0f;
    }
    if (!transient_geometry<world::ChunkVertex>(d, world_layout, vertices, quad_indices)) return;
    const Mat4 identity = gpu::mtx::identity();
    d.set_transform(identity.data());
    writer.set(u.camera_position, lighting.camera_position);
    writer.set(u.fog_params, lighting.fog_params);
    writer.set(u.light_params, lighting.light_params);
    // The sea passes its mode through the uniform that holds opacity, brightness and light scale
    // for models.
    writer.set(u.model_opacity, k::sea_mode);
    apply_frame_lighting(lighting, writer);
    d.set_texture(0, u.retail_ao, retail_ao, 0);
    d.set_state(k::opaque_state);
    d.submit(lim::world_view, world_program, 0, gpu::discard::all);
}

// Lays one textured quad flat at the height of each spot. The corners are already in world space,
// which is why the transform is the identity.
void WorldRenderer::Impl::spot_shadow_pass(std::span<const SpotShadowDraw> spots) {
    if (spots.empty() || !gpu::is_valid(spot_shadow) || !gpu::is_valid(skydome_program)) return;
    gpu::Device& d = *device;
    const Mat4 identity = gpu::mtx::identity();
    for (const SpotShadowDraw& spot : spots) {
        // Written as negated comparisons so that NaN is skipped together with zero and negative
        // values.
        if (!(spot.size > 0.0f) || !(spot.opacity > 0.0f)) continue;
        // Size is the full width: 1.5 reaches 0.75 to each side of the centre.
        const float h = spot.size / 2.0f;
        const std::array<float, 4> colour{1, 1, 1, std::min(spot.opacity, 1.0f)};
        const std::array<SkyVertex, 4> vertices{
            sky_vertex({spot.x - h, spot.y - h, spot.z}, 0, 0, colour),
            sky_vertex({spot.x + h, spot.y - h, spot.z}, 1, 0, colour),
            sky_vertex({spot.x + h, spot.y + h, spot.z}, 1, 1, colour),
            sky_vertex({spot.x - h, spot.y + h, spot.z}, 0, 1, colour)};
        if (!transient_geometry<SkyVertex>(d, skydome_layout, vertices, quad_indices)) continue;
        d.set_transform(identity.data());
        d.set_texture(0, u.sky_texture, spot_shadow);
        // The sky layers and laser beams put scroll speeds into this same uniform, so a still
        // picture has to set its own value.
        d.set_uniform(u.sky_uv_time, k::static_uv.data());
        d.set_state(k::overlay_alpha_state);
        d.submit(lim::world_view, skydome_program, 0, gpu::discard::all);
    }
}

// Draws each zone as a box of six separately textured faces. The index list is the same for all
// boxes and is built once; the 24 vertices are built for each zone.
void WorldRenderer::Impl::zone_pass(std::span<const ZoneVolumeDraw> zones) {
    if (zones.empty() || !gpu::is_valid(zone_block) || !gpu::is_valid(zone_block_solid) ||
        !gpu::is_valid(skydome_program))
        return;
    gpu::Device& d = *device;
    const Mat4 identity = gpu::mtx::identity();
    std::array<std::uint16_t, 36> indices{};
    // Each face repeats the quad pattern four vertices further on: face 2 gets 8, 9, 10, 8, 10,
    // 11. Faces do not share vertices, because a box corner needs different texture coordinates on
    // each face it touches.
    for (std::uint16_t f = 0; f < 6; ++f)
        for (std::size_t i = 0; i < 6; ++i)
            indices[f * 6 + i] = static_cast<std::uint16_t>(4 * f + quad_indices[i]);
    for (const ZoneVolumeDraw& zone : zones) {
        V3 lo{}, hi{};
        bool solid_box = true;
        // The two corners may come in any order: x values 5 and 2 give lo 2 and hi 5. A box with
        // no thickness on some axis is skipped, and so is one with a NaN coordinate, since lo is
        // then not less than hi.
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(zone.corner_a[a], zone.corner_b[a]);
            hi[a] = std::max(zone.corner_a[a], zone.corner_b[a]);
            solid_box = solid_box && lo[a] < hi[a];
        }
        if (!solid_box || !(zone.alpha > 0.0f)) continue;
        const std::array<float, 4> colour{
            std::clamp(zone.color[0], 0.0f, 1.0f), std::clamp(zone.color[1], 0.0f, 1.0f),
            std::clamp(zone.color[2], 0.0f, 1.0f), std::clamp(zone.alpha, 0.0f, 1.0f)};
        const float x0 = lo[0], y0 = lo[1], z0 = lo[2], x1 = hi[0], y1 = hi[1], z1 = hi[2];
        // The faces are low z, high z, low y, high y, low x, high x. All wind the same way, with
        // the right-hand normal of the first three corners pointing into the box. On the first
        // face the edges run along +x and then +y, which gives +z, towards the middle. A new or
        // reordered face has to keep this.
        const std::array<std::array<V3, 4>, 6> faces{{
            {{{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0}}},
            {{{x0, y1, z1}, {x1, y1, z1}, {x1, y0, z1}, {x0, y0, z1}}},
            {{{x0, y0, z1}, {x1, y0, z1}, {x1, y0, z0}, {x0, y0, z0}}},
            {{{x1, y1, z1}, {x0, y1, z1}, {x0, y1, z0}, {x1, y1, z0}}},
            {{{x0, y1, z1}, {x0, y0, z1}, {x0, y0, z0}, {x0, y1, z0}}},
            {{{x1, y0, z1}, {x1, y1, z1}, {x1, y1, z0}, {x1, y0, z0}}},
        }};
        // The picture covers each face exactly once, so it stretches with the box instead of
        // repeating.
        constexpr float face_u[] = {0, 1, 1, 0}, face_v[] = {0, 0, 1, 1};
        std::array<SkyVertex, 24> vertices{};
        for (std::size_t f = 0; f < 6; ++f)
            for (std::size_t i = 0; i < 4; ++i)
                vertices[f * 4 + i] = sky_vertex(faces[f][i], face_u[i], face_v[i], colour);
        if (!transient_geometry<SkyVertex>(d, skydome_layout, vertices, indices)) continue;
        d.set_transform(identity.data());
        d.set_texture(0, u.sky_texture, zone.solid ? zone_block_solid : zone_block);
        d.set_uniform(u.sky_uv_time, k::static_uv.data());
        d.set_state(k::overlay_additive_state);
        d.submit(lim::world_view, skydome_program, 0, gpu::discard::all);
    }
}

// Builds each beam from up to three pieces along its length, each made of two crossed quads, and
// then adds an optional spot at the end that faces the camera. The direction must be of unit
// length, because distances along the beam multiply it directly.
void WorldRenderer::Impl::laser_pass(const FrameCamera& camera,
                                     std::span<const LaserBeamDraw> lasers) {
    if (lasers.empty() || !gpu::is_valid(skydome_program)) return;
    gpu::Device& d = *device;
    const Mat4 identity = gpu::mtx::identity();
    const float t6 = seconds_since_skydome() * 6.0f;
    // Vertices 0 to 3 form the first quad and 4 to 7 the one that crosses it.
    constexpr std::uint16_t beam_indices[] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    for (const LaserBeamDraw& laser : lasers) {
        // The colour index is checked before it is used on laser_beams, so the order of these
        // tests matters. A NaN intensity or length is skipped too.
        if (!laser.visible || !(laser.intensity > 0.0f) || !(laser.length > laser_start) ||
            laser.color_index >= lim::laser_colors ||
            !gpu::is_valid(laser_beams[laser.color_index]))
            continue;
        const V3& dir = laser.direction;
        // The middle of the part that is drawn, not of the whole laser: a length of 10.5 puts it
        // 2.5 + 4 = 6.5 units from the origin.
        const V3 mid = frame_math::add(
            laser.origin,
            frame_math::scaled(dir, laser_start + (laser.length - laser_start) / 2.0f));
        // At right angles to both the beam and the line to the camera, so the first quad turns its
        // broad side to the viewer.
        V3 side = frame_math::normalised_or_same(
            frame_math::cross(frame_math::sub(camera.position_f, mid), dir));
        // Looking straight along the beam makes the cross product vanish, and the quads would have
        // no width. The z axis then supplies a side, and the y axis takes over if the beam itself
        // runs along z.
        if (std::abs(side[0]) + std::abs(side[1]) + std::abs(side[2]) < 1e-5f) {
            side = frame_math::normalised_or_same(frame_math::cross(dir, {0, 0, 1}));
            if (std::abs(side[0]) + std::abs(side[1]) + std::abs(side[2]) < 1e-5f)
                side = frame_math::normalised_or_same(frame_math::cross(dir, {0, 1, 0}));
        }
        const V3 up = frame_math::normalised_or_same(frame_math::cross(dir, side));
        // Draws the stretch between two distances from the origin, with alpha blended from one end
        // to the other. An empty stretch draws nothing. A return in here, also when transient room
        // runs out, gives up this piece alone and the rest of the laser goes on.
        const auto segment = [&](float from, float to, float alpha_from, float alpha_to,
                                 std::array<float, 2> scroll) {
            if (!(from < to)) return;
            const V3 start = frame_math::add(laser.origin, frame_math::scaled(dir, from));
            const V3 end = frame_math::add(laser.origin, frame_math::scaled(dir, to));
            const std::array<float, 4> c0{1, 1, 1, alpha_from}, c1{1, 1, 1, alpha_to};
            std::array<SkyVertex, 8> vertices{};
            const V3 axes[2] = {side, up};
            // The corners go start minus, start plus, end plus, end minus, as beam_indices
            // expects. The u coordinate runs along the beam and v across it.
            for (int q = 0; q < 2; ++q) {
                const V3 offset = frame_math::scaled(axes[q], laser_half_width);
                vertices[q * 4 + 0] = sky_vertex(frame_math::sub(start, offset), 0, 0, c0);
                vertices[q * 4 + 1] = sky_vertex(frame_math::add(start, offset), 0, 1, c0);
                vertices[q * 4 + 2] = sky_vertex(frame_math::add(end, offset), 1, 1, c1);
                vertices[q * 4 + 3] = sky_vertex(frame_math::sub(end, offset), 1, 0, c1);
            }
            if (!transient_geometry<SkyVertex>(d, skydome_layout, vertices, beam_indices)) return;
            d.set_transform(identity.data());
            d.set_texture(0, u.sky_texture, laser_beams[laser.color_index]);
            const Vec4 uv_time{scroll[0], scroll[1], t6, 0.0f};
            d.set_uniform(u.sky_uv_time, uv_time.data());
            d.set_state(k::overlay_alpha_state);
            d.submit(lim::world_view, skydome_program, 0, gpu::discard::all);
        };
        const float length = laser.length, intensity = laser.intensity;
        // The beam fades in up to 4 units from the origin. A laser of length 3 consists of this
        // piece alone, from 2.5 to 3, and reaches full intensity at its end.
        segment(laser_start, std::min(length, 4.0f), 0.0f, intensity, {-0.05f, 0.0f});
        if (length > 4.0f) {
            // The last 3 units fade out, but never start before 4. Length 10 gives a body from 4
            // to 7 and a tail from 7 to 10; length 5 gives an empty body, which segment drops, and
            // a tail from 4 to 5.
            const float body_end = std::max(length - 3.0f, 4.0f);
            segment(4.0f, body_end, intensity, intensity, {-0.0001f, 0.0f});
            segment(body_end, length, intensity, 0.0f, {1.0f, 1.0f});
        }
        if (laser.show_spot && gpu::is_valid(laser_spots[laser.color_index])) {
            // Pulled back by 0.01 so that the spot sits just in front of the point where the beam
            // ends.
            const V3 centre = frame_math::add(
                laser.origin, frame_math::scaled(dir, std::max(length - 0.01f, 0.0f)));
            const std::array<float, 4> colour{1, 1, 1, intensity};
            // Offsets run along the camera's right and up axes, so the spot faces the viewer
            // whatever way the beam points.
            const auto corner = [&](float a, float b, float tu, float tv) {
                return sky_vertex(
                    frame_math::add(centre, frame_math::add(frame_math::scaled(camera.right, a),
                                                            frame_math::scaled(camera.up, b))),
                    tu, tv, colour);
            };
            const float h = laser_spot_half;
            const std::array<SkyVertex, 4> vertices{corner(-h, -h, 0, 1), corner(h, -h, 1, 1),
                                                    corner(h, h, 1, 0), corner(-h, h, 0, 0)};
            if (!transient_geometry<SkyVertex>(d, skydome_layout, vertices, quad_indices)) continue;
            d.set_transform(identity.data());
            d.set_texture(0, u.sky_texture, laser_spots[laser.color_index]);
            d.set_uniform(u.sky_uv_time, k::static_uv.data());
            d.set_state(k::overlay_alpha_state);
            d.submit(lim::world_view, skydome_program, 0, gpu::discard::all);
        }
    }
}

// Draws each batch as one instanced quad. A batch names a range of the shared particle list plus
// its atlas, blend and layer; one that fails a check is skipped and the others still draw. Without
// instancing support no particles are drawn at all.
void WorldRenderer::Impl::particle_pass(const FrameLighting& lighting,
                                        std::span<const ParticleInstanceDraw> particles,
                                        std::span<const ParticleBatchDraw> batches,
                                        UniformWriter& writer) {
    if (particles.empty() || batches.empty() || !gpu::is_valid(particle_program) ||
        !device->caps().instancing)
        return;
    gpu::Device& d = *device;
    constexpr std::uint16_t stride = sizeof(ParticleInstanceDraw);
    for (const ParticleBatchDraw& batch : batches) {
        if (batch.count == 0 ||
            std::uint64_t{batch.first} + batch.count > std::uint64_t{particles.size()} ||
            batch.atlas >= lim::particle_atlases || !gpu::is_valid(particle_atlases[batch.atlas]) ||
            d.instance_data_available(batch.count, stride) < batch.count)
            continue;
        gpu::InstanceDataBuffer instances;
        if (!d.alloc_instance_data_buffer(&instances, batch.count, stride)) continue;
        auto* out = reinterpret_cast<ParticleInstanceDraw*>(instances.data);
        for (std::uint32_t i = 0; i < batch.count; ++i) {
            // Works on a copy, as the caller's particles are read-only and another batch may cover
            // the same range.
            ParticleInstanceDraw p = particles[batch.first + i];
            p.z -= p.size;  // raised by its size; z grows downwards
            std::memcpy(out + i, &p, sizeof(p));
        }
        const auto& grid = lim::particle_atlas_grid[batch.atlas];
        // Holds the size of one cell and then the number of cells: a 4 by 8 grid gives 0.25,
        // 0.125, 4, 8. Neither grid entry may be zero.
        const Vec4 atlas_grid{1.0f / grid[0], 1.0f / grid[1], grid[0], grid[1]};
        const Vec4 mode{batch.blend == 1 ? 1.0f : 0.0f, batch.layer != 0 ? 1.0f : 0.0f,
                        profile.particle_shading ? 1.0f : 0.0f, 0.0f};
        const gpu::TextureHandle lut = batch.layer == 2 ? particle_lut : tumbling_cube_lut;
        // Blend 1 adds and 2 is premultiplied; any other value falls back to plain alpha blending.
        const std::uint64_t state = batch.blend == 1   ? k::overlay_additive_state
                                    : batch.blend == 2 ? k::premultiplied_state
                                                       : k::overlay_alpha_state;
        d.set_vertex_buffer(0, particle_quad_vertices);
        d.set_index_buffer(particle_quad_indices);
        d.set_instance_data_buffer(&instances, 0, batch.count);
        d.set_texture(0, u.particle_atlas, particle_atlases[batch.atlas]);
        d.set_texture(1, u.particle_lut, lut);
        writer.set(u.camera_position, lighting.camera_position);
        writer.set(u.fog_params, lighting.fog_params);
        writer.set(u.point_position_radius, lighting.point_position_radius[0].data(),
                   lim::max_point_lights);
        writer.set(u.point_color_intensity, lighting.point_color_intensity[0].data(),
                   lim::max_point_lights);
        writer.set(u.atlas_grid, atlas_grid);
        writer.set(u.particle_mode, mode);
        d.set_state(state);
        d.submit(lim::world_view, particle_program, 0, gpu::discard::all);
    }
}

}  // namespace quarrion::render
