// Frame lighting: the values every lit draw receives, the pick of at most
// eight dynamic lights, and the step that uploads them before each lit draw.
#include <algorithm>

#include "render/world/uniform_writer.h"
#include "render/world/world_frame_math.h"
#include "render/world/world_renderer_impl.h"

namespace quarrion::render {
namespace {

namespace lim = world_renderer_limits;
namespace k = world_frame_constants;
using frame_math::dot;
using frame_math::V3;

// These reciprocals go out in both lighting modes: the width in the skylight and indirect
// parameters, the depth in the indirect ones alone.
constexpr float inverse_map_width = 1.0f / 512.0f;
constexpr float inverse_map_depth = 1.0f / 240.0f;

// A null light marks an empty entry, and its zero weight loses to any positive one. The pointer
// refers into the caller's span, so a pick must not outlive that list.
struct PickedLight {
    float weight = 0.0f;
    const world::DynamicLight* light = nullptr;
};

// Heaviest first; an equal weight never displaces an earlier light.
std::array<PickedLight, lim::max_point_lights> pick_lights(
    std::span<const world::DynamicLight> lights, std::size_t n, const V3& camera) {
    std::array<PickedLight, lim::max_point_lights> picked{};
    if (n == 0) return picked;
    for (const world::DynamicLight& light : lights) {
        // Negated comparisons also reject NaN, which a plain test for zero or less would let
        // through.
        if (!(light.radius > 0.0f) || !(light.intensity > 0.0f)) continue;
        const V3 dv = frame_math::sub(light.position, camera);
        // Intensity 2, radius 10 and a distance of 7 give 2 * 100 / (49 + 1) = 4. The added 1
        // keeps the divisor above zero when the camera sits exactly on the light.
        const float weight = light.intensity * light.radius * light.radius / (dot(dv, dv) + 1.0f);
        for (std::size_t i = 0; i < n; ++i) {
            if (picked[i].weight < weight) {
                // Shifting from the tail copies each entry before it is overwritten, and the last
                // one drops out. With n = 3 and weights 9, 5, 2, a new 6 gives 9, 6, 5.
                for (std::size_t j = n - 1; j > i; --j)
                    picked[j] = picked[j - 1];
                // The loop must stop after the insertion, or the same light would also beat the
                // lighter entry just moved down and be stored twice.
                picked[i] = {weight, &light};
                break;
            }
        }
    }
    return picked;
}

// Projects onto the camera axes with forward negated, so something ahead gets a negative z.
// Nothing is translated here: a position must have the eye subtracted first, while a direction
// goes in as it is.
Vec4 view_form(const FrameCamera& c, const V3& v, float w) {
    return {dot(c.right, v), dot(c.up, v), -dot(c.forward, v), w};
}

Vec4 with_w(const std::array<float, 3>& v, float w) {
    return {v[0], v[1], v[2], w};
}

// A retail-frame direction in the view model's (right, forward, up) form.
Vec4 retail_view_form(const FrameCamera& c, const std::array<float, 3>& retail) {
    // Retail (x, y, z) becomes world (x, z, -y), so retail (0, 1, 0) turns into (0, 0, -1), the
    // same vector that vm_up_axis is built from.
    const V3 world{retail[0], retail[2], -retail[1]};
    return {dot(c.right, world), dot(c.forward, world), dot(c.up, world), 0.0f};
}

}  // namespace

// Gathers everything into one value without changing the renderer. The shadow matrix, parameters
// and flag are not filled here and stay as FrameLighting initialises them.
FrameLighting WorldRenderer::Impl::frame_lighting(
    const FrameCamera& camera, std::span<const world::DynamicLight> lights) const {
    FrameLighting l;
    const world::MapAtmosphere& a = atmosphere;
    const RetailTerrainLighting& r = retail_lighting;
    l.enhanced = profile.enhanced_lighting;
    const float mode = l.enhanced ? 2.0f : 1.0f;
    const auto& fog = l.enhanced ? fog_color : retail_fog_color;
    const V3& eye = camera.position_f;

    l.camera_position = with_w(eye, 0.0f);
    l.fog_params = {fog[0] / 255.0f, fog[1] / 255.0f, fog[2] / 255.0f, camera.draw_distance};
    // The tuning value is held to 0 through 0.08: 0.05 passes, 0.2 becomes 0.08, and a negative or
    // NaN value becomes 0.
    l.light_params = {mode, 0.85f, a.light_tuning > 0.0f ? std::min(a.light_tuning, 0.08f) : 0.0f,
                      48.0f};
    l.sun_direction = with_w(a.sun_direction, a.sun_intensity);
    l.vm_sun_direction = view_form(camera, a.sun_direction, a.sun_intensity);
    l.sun_color = with_w(a.sun_color, a.ambient_level);
    l.sky_ambient = with_w(a.sky_ambient, 0.0f);
    l.ground_ambient = with_w(a.ground_ambient, 0.0f);
    l.fog_horizon = {a.fog_horizon_color[0] / 255.0f, a.fog_horizon_color[1] / 255.0f,
                     a.fog_horizon_color[2] / 255.0f, 0.0f};
    l.fog_curve = {a.fog_curve_scale, 0.5f, a.fog_curve_shape, 0.0f};
    l.vm_up_axis = view_form(camera, {0.0f, 0.0f, -1.0f}, 0.0f);

    if (!l.enhanced) {
        l.skylight_params = {0.0f, inverse_map_width, 6.0f, 1.0f};
        l.emissive_params = {0, 0, 0, 0};
        l.indirect_params = {0.0f, 0.0f, inverse_map_width, inverse_map_depth};
    } else {
        l.skylight_ready = skylight_ready;
        float s = 1.0f;
        // The scale falls as ambient rises: 0.4 gives 0.55, 0.1 gives 2.2 clamped to 0.75, and 1.0
        // gives 0.22 raised to 0.26. The near-zero case avoids the division and matches the upper
        // clamp, so there is no jump.
        if (l.skylight_ready)
            s = a.ambient_level < 0.001f ? 0.75f
                                         : std::clamp(0.22f / a.ambient_level, 0.26f, 0.75f);
        l.skylight_params = {l.skylight_ready ? 1.0f : 0.0f, inverse_map_width, 6.0f, s};
        const float e = profile.emissive_strength;
        l.emissive_params = {e, e > 0.0f ? 1.6f : 0.0f, 0.0f, 0.0f};
        l.static_gain = e > 0.0f ? 1.6f : 0.0f;
        // Cast light needs the volume as well as a positive strength, whereas static gain needs
        // the strength alone. The gain is therefore zero whenever the volume will not be bound.
        l.bind_emissive = e > 0.0f && emissive_volume_ready;
        l.cast_gain = l.bind_emissive ? emissive_cast_gain : 0.0f;
        l.indirect_params = {l.cast_gain, 0.3f, inverse_map_width, inverse_map_depth};
    }
    l.vm_skylight_params = {0.0f, 0.0f, 1.0f, viewmodel_skylight};
    // Reads the 0 or 0.3 chosen above, so it must follow the branch; the cast gain itself is
    // replaced by zero.
    l.vm_indirect_params = {0.0f, l.indirect_params[1], inverse_map_width, inverse_map_depth};

    // The cap keeps pick_lights inside its fixed array whatever the profile asks for, and zero
    // turns dynamic lights off outside enhanced mode.
    const std::size_t n =
        l.enhanced ? std::min<std::size_t>(profile.max_point_lights, lim::max_point_lights) : 0;
    const auto picked = pick_lights(lights, n, eye);
    for (std::size_t i = 0; i < lim::max_point_lights; ++i) {
        if (picked[i].light == nullptr) continue;
        const world::DynamicLight& light = *picked[i].light;
        l.point_position_radius[i] = with_w(light.position, light.radius);
        l.point_color_intensity[i] = with_w(light.color, light.intensity);
        l.vm_point_position_radius[i] =
            view_form(camera, frame_math::sub(light.position, eye), light.radius);
    }

    l.retail_light0_direction = with_w(r.light0_direction, 0.0f);
    l.retail_light1_direction = with_w(r.light1_direction, 0.0f);
    l.vm_retail_light0_direction = retail_view_form(camera, r.light0_direction);
    l.vm_retail_light1_direction = retail_view_form(camera, r.light1_direction);
    l.retail_light0_color = with_w(r.light0_color, 1.0f);
    l.retail_light1_color = with_w(r.light1_color, 1.0f);
    l.retail_ambient = with_w(r.ambient_color, r.ambient_w);
    // The negated forward vector in retail axes, by the inverse of the mapping in
    // retail_view_form: world (x, y, z) is retail (x, -z, y), then every sign flips.
    l.retail_view_direction = {-camera.forward[0], camera.forward[2], -camera.forward[1], 0.0f};

    l.model_light_enabled =
        l.enhanced && (l.static_gain > 0.0f || l.cast_gain > 0.0f) && light_sampler != nullptr;
    // Sampled once at the eye, and only after the sampler is known to be non-null.
    if (l.model_light_enabled)
        l.vm_camera_model_light =
            with_w(light_sampler->model_light(eye, l.static_gain, l.cast_gain), 0.0f);
    return l;
}

void WorldRenderer::Impl::apply_frame_lighting(const FrameLighting& l, UniformWriter& writer) {
    gpu::Device& d = *device;
    writer.set(u.sun_direction, l.sun_direction);
    writer.set(u.sun_color, l.sun_color);
    // This and the model light are reset to constants on every call, so a draw that needs its own
    // values must set them afterwards.
    writer.set(u.up_axis, k::world_up);
    writer.set(u.model_light, k::no_model_light);
    writer.set(u.sky_ambient, l.sky_ambient);
    writer.set(u.ground_ambient, l.ground_ambient);
    writer.set(u.fog_horizon, l.fog_horizon);
    writer.set(u.fog_curve, l.fog_curve);
    writer.set(u.shadow_matrix, l.shadow_matrix.data(), 1, 16);
    writer.set(u.shadow_params, l.shadow_params);
    writer.set(u.skylight_params, l.skylight_params);
    writer.set(u.emissive_params, l.emissive_params);
    writer.set(u.indirect_params, l.indirect_params);
    // The whole array is sent from its first float, so the elements must stay contiguous; entries
    // without a picked light go too.
    writer.set(u.point_position_radius, l.point_position_radius[0].data(), lim::max_point_lights);
    writer.set(u.point_color_intensity, l.point_color_intensity[0].data(), lim::max_point_lights);
    writer.set(u.retail_light0_direction, l.retail_light0_direction);
    writer.set(u.retail_light1_direction, l.retail_light1_direction);
    writer.set(u.retail_light0_color, l.retail_light0_color);
    writer.set(u.retail_light1_color, l.retail_light1_color);
    writer.set(u.retail_ambient, l.retail_ambient);
    writer.set(u.retail_view_direction, l.retail_view_direction);
    d.set_texture(0, u.retail_ao, retail_ao);
    // Each texture has its own unit, 0 to 3, so none replaces another. A skipped bind leaves its
    // unit as it was.
    if (l.bind_emissive) d.set_texture(3, u.emissive_volume, emissive_volume);
    if (l.shadows_on) d.set_texture(1, u.shadow_map, shadow_texture);
    if (l.skylight_ready) d.set_texture(2, u.skylight, skylight_horizon);
}

}  // namespace quarrion::render
