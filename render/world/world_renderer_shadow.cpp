// The sun shadow: one orthographic depth map around the camera, kept while
// its size stays, and the terrain and opaque models that cast into it.
#include <algorithm>
#include <cmath>

#include "render/gpu/mtx.h"
#include "render/world/world_renderer_impl.h"

namespace quarrion::render {
namespace {

namespace lim = world_renderer_limits;
namespace k = world_frame_constants;

using D3 = std::array<double, 3>;

double dot(const D3& a, const D3& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

D3 cross(const D3& a, const D3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// A zero, tiny or non-finite vector becomes (0, 0, -1) instead of being divided by its length, so
// callers get a unit vector for such input.
D3 normalised_or_down(const D3& v) {
    const double len = std::sqrt(dot(v, v));
    if (!std::isfinite(len) || len < 1e-8) return {0.0, 0.0, -1.0};
    return {v[0] / len, v[1] / len, v[2] / len};
}

// The range of one affine row (a, b, c, d) over a box.
std::pair<float, float> row_range(const Mat4& m, int row, const ChunkSlot& box) {
    // Finds the smallest and largest value the row takes over the box without visiting its eight
    // corners: the sign of each coefficient decides which bound feeds which end. A coefficient of
    // -0.5 over 2 to 6 adds -3 to lo and -1 to hi.
    float lo = m[12 + row], hi = m[12 + row];
    for (int a = 0; a < 3; ++a) {
        const float c = m[a * 4 + row];
        lo += c * (c >= 0.0f ? box.bounds_min[a] : box.bounds_max[a]);
        hi += c * (c >= 0.0f ? box.bounds_max[a] : box.bounds_min[a]);
    }
    return {lo, hi};
}

}  // namespace

// Fills the shadow fields of lighting and submits the casters, so it has to run before the passes
// that read those fields. The fields are first reset to no shadow, which makes each early return
// leave a consistent state.
void WorldRenderer::Impl::shadow_pass(const FrameCamera& camera,
                                      std::span<const WorldModelDraw> models,
                                      FrameLighting& lighting) {
    gpu::Device& d = *device;
    lighting.shadows_on = false;
    lighting.shadow_params = {0, 0, 0, 0};
    lighting.shadow_matrix = gpu::mtx::identity();
    const std::uint16_t size = profile.shadow_map_size;
    if (!profile.enhanced_lighting || !(atmosphere.sun_intensity > 0.0f) || !profile.shadows ||
        size == 0)
        return;
    if (!shadows_supported) {
        // Destroying the frame buffer is enough, since it was created as the owner of its texture.
        // The texture handle is only forgotten here.
        if (gpu::is_valid(shadow_frame_buffer)) d.destroy(shadow_frame_buffer);
        shadow_frame_buffer = {};
        shadow_texture = {};
        shadow_map_size = 0;
        return;
    }
    if (!gpu::is_valid(shadow_frame_buffer) || shadow_map_size != size) {
        // The old map goes and the members are cleared before the new one is made. If creation
        // fails, the handle stays invalid and the next call tries again.
        if (gpu::is_valid(shadow_frame_buffer)) d.destroy(shadow_frame_buffer);
        shadow_frame_buffer = {};
        shadow_texture = {};
        shadow_map_size = 0;
        const gpu::TextureHandle texture =
            d.create_texture_2d(size, size, false, 1, gpu::TextureFormat::d16,
                                gpu::texture_flags::rt | gpu::sampler::compare_lequal |
                                    gpu::sampler::u_clamp | gpu::sampler::v_clamp);
        if (!gpu::is_valid(texture)) return;
        const gpu::TextureHandle attachments[] = {texture};
        // The true argument hands the texture over to the frame buffer. Until that succeeds the
        // texture belongs to this function, hence the separate destroy on failure.
        const gpu::FrameBufferHandle frame_buffer = d.create_frame_buffer(attachments, true);
        if (!gpu::is_valid(frame_buffer)) {
            d.destroy(texture);
            return;
        }
        shadow_frame_buffer = frame_buffer;
        shadow_texture = texture;
        shadow_map_size = size;
    }
    lighting.shadows_on = true;

    // Half the width of the shadowed square: a draw distance of 200 gives 110, and the result
    // stays between 32 and 160.
    const float e = std::clamp(camera.draw_distance * 0.55f, 32.0f, 160.0f);
    const auto& sun = atmosphere.sun_direction;
    const D3 dir = normalised_or_down({sun[0], sun[1], sun[2]});
    // Close to vertical, the cross product with the z axis shrinks towards zero, so the y axis is
    // used instead. A direction of (0, 0, -1) gives a right axis of (-1, 0, 0).
    const D3 right = normalised_or_down(std::abs(dir[2]) <= 0.995 ? cross(dir, {0, 0, 1})
                                                                  : cross({0, 1, 0}, dir));
    const D3 up = cross(dir, right);
    const double span = e > 1.0f ? 2.0 * e : 2.0;
    const double scale = e > 1.0f ? 1.0 / e : 1.0;
    const double texel = span / size;
    // The centre moves in whole texels, so shadow edges do not shimmer as the camera moves: with a
    // texel of 0.1, a position of 3.27 snaps to 3.3.
    const double cx = std::round(dot(right, camera.position) / texel) * texel;
    const double cy = std::round(dot(up, camera.position) / texel) * texel;
    const D3 extent{512.0, 512.0, 240.0};
    // The depth range comes from a fixed box from the origin to (512, 512, 240), not from the
    // camera. For a direction of (0.6, 0, -0.8), max_p is 307.2 and min_p is -192, so the range is
    // 499.2 + 32 = 531.2.
    double max_p = 0.0, min_p = 0.0;
    for (int a = 0; a < 3; ++a) {
        const double v = dir[a] * extent[a];
        (v > 0.0 ? max_p : min_p) += v;
    }
    const double range = (max_p - min_p) + 32.0;
    const double depth_span = range - 0.1;
    const bool homogeneous = d.caps().homogeneous_depth;
    // The row for v changes sign where textures have their origin at the top.
    const double flip = d.caps().origin_bottom_left ? 1.0 : -1.0;

    Mat4 view{};
    Mat4 proj{};
    // The view and projection place casters in clip space, while this matrix takes a world
    // position straight to texture coordinates and depth from 0 to 1. Both describe the same box,
    // so a change to the axes, the centre or the depth range must be made in both.
    Mat4& shadow = lighting.shadow_matrix;
    shadow = Mat4{};
    for (int a = 0; a < 3; ++a) {
        view[a * 4 + 0] = static_cast<float>(right[a]);
        view[a * 4 + 1] = static_cast<float>(up[a]);
        view[a * 4 + 2] = static_cast<float>(dir[a]);
        shadow[a * 4 + 0] = static_cast<float>(right[a] / span);
        shadow[a * 4 + 1] = static_cast<float>(flip * up[a] / span);
        shadow[a * 4 + 2] = static_cast<float>(-dir[a] / depth_span);
    }
    view[12] = static_cast<float>(-cx);
    view[13] = static_cast<float>(-cy);
    // Moves the far end of the box along dir to 16 units in front of the light's view. A larger
    // dot product with dir therefore means a smaller depth.
    view[14] = static_cast<float>(-(max_p + 16.0));
    view[15] = 1.0f;
    proj[0] = static_cast<float>(scale);
    proj[5] = static_cast<float>(scale);
    proj[10] = static_cast<float>(homogeneous ? -2.0 / depth_span : -1.0 / depth_span);
    proj[14] = static_cast<float>(homogeneous ? -(range + 0.1) / depth_span : -0.1 / depth_span);
    proj[15] = 1.0f;
    shadow[12] = static_cast<float>(0.5 - cx / span);
    shadow[13] = static_cast<float>(0.5 - flip * cy / span);
    shadow[14] = static_cast<float>((max_p + 16.0 - 0.1) / depth_span);
    shadow[15] = 1.0f;
    // An offset of 0.025 world units converted to map depth, plus about two steps of the 16-bit
    // depth format.
    const float bias = depth_span < 1.0 ? 0.025f + 1.0f / 32768.0f
                                        : static_cast<float>(0.025 / depth_span) + 1.0f / 32768.0f;
    lighting.shadow_params = {1.0f, 1.0f / size, bias,
                              profile.shadow_filter_taps > 1 ? profile.shadow_filter_radius : 0.0f};

    d.set_view_name(lim::shadow_view, "Quarrion sun cascade");
    d.set_view_rect(lim::shadow_view, 0, 0, size, size);
    d.set_view_frame_buffer(lim::shadow_view, shadow_frame_buffer);
    d.set_view_clear(lim::shadow_view, gpu::clear::depth, 0, 1.0f, 0);
    d.set_view_mode(lim::shadow_view, gpu::ViewMode::normal);
    d.set_view_transform(lim::shadow_view, view.data(), proj.data());
    // Makes the view run, and so clear the map, even if no caster is submitted.
    d.touch(lim::shadow_view);

    // Three texels of slack on each side keep chunks that only just miss the map; at size 1024
    // that is about 0.003.
    const float margin = 3.0f / size;
    const Mat4 identity = gpu::mtx::identity();
    for (const ChunkSlot& slot : chunks) {
        if (!slot.resident) continue;
        bool culled = false;
        // A chunk is dropped as soon as its whole range in u, v or depth lies outside 0 to 1. The
        // bounds are used as world coordinates, which fits the identity transform below.
        for (int row = 0; row < 3 && !culled; ++row) {
            const auto [lo, hi] = row_range(shadow, row, slot);
            culled = hi < -margin || lo > 1.0f + margin;
        }
        if (culled) {
            ++stats.shadow_chunks_culled;
            continue;
        }
        d.set_transform(identity.data());
        d.set_vertex_buffer(0, slot.vertices);
        d.set_index_buffer(slot.indices);
        d.set_state(k::shadow_caster_state);
        d.submit(lim::shadow_view, shadow_program, 0, gpu::discard::all);
        ++stats.shadow_chunks_drawn;
    }
    for (const WorldModelDraw& draw : models) {
        // Translucent models cast no shadow. The others are not culled, so a model outside the
        // camera's view can still throw its shadow into it.
        if (draw.slot >= lim::world_model_slots || !(draw.opacity >= lim::opaque_opacity)) continue;
        const ModelSlot& slot = world_models[draw.slot];
        if (!slot.resident) continue;
        d.set_transform(draw.transform.data());
        d.set_vertex_buffer(0, slot.vertices);
        d.set_index_buffer(slot.indices);
        d.set_state(k::shadow_caster_state);
        d.submit(lim::shadow_view, shadow_program, 0, gpu::discard::all);
    }
}

}  // namespace quarrion::render
