// World frame submission: the order of the passes, the camera, the world view
// and the terrain chunk pass with its culling and ordering.
#include <algorithm>
#include <cmath>

#include "render/gpu/mtx.h"
#include "render/world/uniform_writer.h"
#include "render/world/world_camera_basis.h"
#include "render/world/world_renderer_impl.h"
#include "render/world/world_renderer_messages.h"

namespace quarrion::render {
namespace {

namespace m = world_renderer_messages;
namespace lim = world_renderer_limits;
namespace k = world_frame_constants;

using Plane = std::array<float, 4>;

// Each clip coordinate of a point is the dot product of (x, y, z, 1) with one column of view times
// proj, so the tests w + c >= 0 and w - c >= 0 become planes made by adding or subtracting
// columns. Entries 2p and 2p + 1 are the two sides of axis p. The planes are not normalised: their
// sign is usable, their value is not a distance. Where depth runs from 0 to w, the w + z plane is
// looser than the real near plane, so it can keep extra chunks but drops no visible one.
std::array<Plane, 6> frustum_planes(const Mat4& view, const Mat4& proj) {
    const Mat4 vp = gpu::mtx::mul(view, proj);
    const auto column = [&](int i) { return Plane{vp[i], vp[4 + i], vp[8 + i], vp[12 + i]}; };
    const Plane c0 = column(0), c1 = column(1), c2 = column(2), c3 = column(3);
    std::array<Plane, 6> planes{};
    const Plane* pairs[3] = {&c0, &c1, &c2};
    for (int p = 0; p < 3; ++p)
        for (int j = 0; j < 4; ++j) {
            planes[2 * p][j] = c3[j] + (*pairs[p])[j];
            planes[2 * p + 1][j] = c3[j] - (*pairs[p])[j];
        }
    return planes;
}

// Tests, for each plane, the box corner farthest along its normal; if that corner is outside, the
// whole box is. With plane (1, 0, 0, -10) and x bounds 2 to 8 the value is 8 - 10 = -2, so the box
// is rejected. A box outside near a frustum corner may still pass, which costs a draw but loses
// nothing.
bool box_in_frustum(const std::array<Plane, 6>& planes, const ChunkSlot& slot) {
    for (const Plane& plane : planes) {
        float value = plane[3];
        for (int a = 0; a < 3; ++a)
            value += plane[a] * (plane[a] >= 0.0f ? slot.bounds_max[a] : slot.bounds_min[a]);
        if (value < 0.0f) return false;
    }
    return true;
}

}  // namespace

// Needs a set device and a non-zero height, both of which submit checks first through its early
// returns. The basis vectors fill the columns of the view matrix, with forward negated because the
// right-handed view looks down -z.
FrameCamera WorldRenderer::Impl::frame_camera(const WorldCamera& camera, UiExtent extent) const {
    FrameCamera out;
    const WorldCameraBasis basis = world_camera_basis(camera.yaw_degrees, camera.pitch_degrees);
    const std::array<double, 3>& right = basis.right;
    const std::array<double, 3>& up = basis.up;
    const std::array<double, 3>& forward = basis.forward;
    const auto& q = camera.position;
    const auto dot = [&](const std::array<double, 3>& a) {
        return a[0] * q[0] + a[1] * q[1] + a[2] * q[2];
    };
    out.position = camera.position;
    for (int a = 0; a < 3; ++a) {
        out.position_f[a] = static_cast<float>(q[a]);
        out.right[a] = static_cast<float>(right[a]);
        out.up[a] = static_cast<float>(up[a]);
        out.forward[a] = static_cast<float>(forward[a]);
        out.view[a * 4 + 0] = static_cast<float>(right[a]);
        out.view[a * 4 + 1] = static_cast<float>(up[a]);
        out.view[a * 4 + 2] = static_cast<float>(-forward[a]);
        out.view[a * 4 + 3] = 0.0f;
    }
    // The translation is the camera position projected on the basis, computed in double and
    // narrowed last. With right = (1, 0, 0) and the camera at x = 10, view[12] is -10, so a point
    // at x = 10 lands on 0.
    out.view[12] = static_cast<float>(-dot(right));
    out.view[13] = static_cast<float>(-dot(up));
    out.view[14] = static_cast<float>(dot(forward));
    out.view[15] = 1.0f;
    // The far plane stays at least 8 units past the draw distance, so the distance limit, not
    // clipping, ends the terrain: 512 gives 1024, 1200 gives 1208.
    const float far_plane = static_cast<float>(std::max(1024.0, camera.draw_distance + 8.0));
    out.proj = gpu::mtx::proj(static_cast<float>(camera.fov_degrees),
                              static_cast<float>(extent.width) / static_cast<float>(extent.height),
                              static_cast<float>(camera.near_plane), far_plane,
                              device->caps().homogeneous_depth, gpu::mtx::Handedness::right);
    out.draw_distance = static_cast<float>(camera.draw_distance);
    out.width = static_cast<std::uint16_t>(extent.width);
    out.height = static_cast<std::uint16_t>(extent.height);
    return out;
}

bool WorldRenderer::submit(
    const WorldCamera& camera, UiExtent extent, std::span<const ViewModelDraw> view_models,
    std::span<const WorldModelDraw> world_models, std::span<const ParticleInstanceDraw> particles,
    std::span<const ParticleBatchDraw> particle_batches,
    std::span<const world::DynamicLight> lights, std::span<const LaserBeamDraw> lasers,
    std::span<const SpotShadowDraw> spot_shadows, std::span<const ZoneVolumeDraw> zones) {
    Impl& s = *impl;
    if (!s.initialized) return s.fail(m::submit_uninitialized);
    // An empty window is not an error. This return comes before the reset of the counters, so
    // last_frame_stats keeps the previous frame's values.
    if (extent.width == 0 || extent.height == 0) return true;
    gpu::Device& d = *s.device;
    const FrameCamera frame = s.frame_camera(camera, extent);

    const auto& fog = s.profile.enhanced_lighting ? s.fog_color : s.retail_fog_color;
    // Red goes in the top byte and opaque alpha in the lowest: (111, 215, 223) packs to
    // 0x6FD7DFFF.
    const std::uint32_t clear_rgba = std::uint32_t{fog[0]} << 24 | std::uint32_t{fog[1]} << 16 |
                                     std::uint32_t{fog[2]} << 8 | 0xFFu;
    d.set_view_rect(lim::world_view, 0, 0, frame.width, frame.height);
    d.set_view_clear(lim::world_view, gpu::clear::color | gpu::clear::depth, clear_rgba, 1.0f, 0);
    // Sequential mode keeps submission order, which the sky-first order and the nearest-first
    // terrain sort both depend on.
    d.set_view_mode(lim::world_view, gpu::ViewMode::sequential);
    d.set_view_transform(lim::world_view, frame.view.data(), frame.proj.data());
    d.touch(lim::world_view);

    s.sky_pass(camera);
    FrameLighting lighting = s.frame_lighting(frame, lights);
    // Reset before the passes, since terrain_pass increments drawn_chunks in place.
    s.stats = {s.resident_count, 0, 0, 0};
    // Takes the lighting by mutable reference, so it has to run before the passes that read the
    // shadow values from it.
    s.shadow_pass(frame, world_models, lighting);
    UniformWriter writer(d, s.tuning.cache_uniforms);
    s.terrain_pass(frame, lighting, writer);
    s.sea_pass(lighting, writer);
    s.spot_shadow_pass(spot_shadows);
    s.world_model_passes(frame, lighting, world_models, writer);
    s.zone_pass(zones);
    s.laser_pass(frame, lasers);
    s.particle_pass(lighting, particles, particle_batches, writer);
    if (!view_models.empty()) s.view_model_pass(camera, frame, lighting, view_models, writer);
    return true;
}

void WorldRenderer::Impl::terrain_pass(const FrameCamera& camera, const FrameLighting& lighting,
                                       UniformWriter& writer) {
    gpu::Device& d = *device;
    const std::array<Plane, 6> planes = frustum_planes(camera.view, camera.proj);
    // Compared with squared distances, which saves a square root per chunk.
    const float limit = camera.draw_distance * camera.draw_distance;
    visible_chunks.clear();
    for (std::uint32_t i = 0; i < lim::chunk_slots; ++i) {
        const ChunkSlot& slot = chunks[i];
        if (!slot.resident) continue;
        // Squared distance from the camera to the nearest point of the box, zero when the camera
        // is inside. For x bounds 32 to 64 and a camera at x = 20, with the other axes inside, it
        // is 12 * 12 = 144. Measuring to the box rather than its centre keeps a chunk whose near
        // edge is still in range.
        float distance2 = 0.0f;
        for (int a = 0; a < 3; ++a) {
            const float nearest =
                std::clamp(camera.position_f[a], slot.bounds_min[a], slot.bounds_max[a]);
            distance2 += (nearest - camera.position_f[a]) * (nearest - camera.position_f[a]);
        }
        if (distance2 > limit) continue;
        if (!box_in_frustum(planes, slot)) continue;
        visible_chunks.emplace_back(distance2, static_cast<std::uint16_t>(i));
    }
    // Nearest first, equal distances in slot order: the order a stable sort
    // gives, without the buffer a stable sort takes from the heap.
    if (tuning.sort_terrain_chunks) std::sort(visible_chunks.begin(), visible_chunks.end());
    // The chunk bounds are compared directly with the world camera position, and the vertices are
    // drawn untransformed to match.
    const Mat4 identity = gpu::mtx::identity();
    for (const auto& [distance2, index] : visible_chunks) {
        const ChunkSlot& slot = chunks[index];
        d.set_transform(identity.data());
        d.set_vertex_buffer(0, slot.vertices);
        d.set_index_buffer(slot.indices);
        writer.set(u.camera_position, lighting.camera_position);
        writer.set(u.fog_params, lighting.fog_params);
        writer.set(u.light_params, lighting.light_params);
        writer.set(u.model_opacity, k::opaque_model);
        apply_frame_lighting(lighting, writer);
        d.set_state(k::terrain_state);
        // The draw discards its bindings, so the loop sets the transform, buffers and state again
        // for the next chunk.
        d.submit(lim::world_view, world_program, 0, gpu::discard::all);
        ++stats.drawn_chunks;
    }
}

}  // namespace quarrion::render
