// World models (opaque, then translucent in a depth pre-pass and a colour
// pass) and the first-person view models in their own view.
#include <algorithm>
#include <cmath>

#include "render/gpu/mtx.h"
#include "render/world/uniform_writer.h"
#include "render/world/world_frame_math.h"
#include "render/world/world_renderer_impl.h"

namespace quarrion::render {
namespace {

namespace lim = world_renderer_limits;
namespace k = world_frame_constants;
using frame_math::V3;

// Moves the model's local centre into the world (m[12] to m[14] hold the translation) and drops
// the model when its bounding sphere lies wholly behind the camera or wholly past the draw
// distance. The left, right, top and bottom of the view are not tested, so a model off to the side
// is still submitted.
bool culled(const FrameCamera& camera, const ModelSlot& slot, const Mat4& m) {
    const auto& c = slot.centre;
    const V3 centre{c[0] * m[0] + c[1] * m[4] + c[2] * m[8] + m[12],
                    c[0] * m[1] + c[1] * m[5] + c[2] * m[9] + m[13],
                    c[0] * m[2] + c[1] * m[6] + c[2] * m[10] + m[14]};
    const V3 v = frame_math::sub(centre, camera.position_f);
    const float dist = frame_math::length(v);
    // NaN or infinity from a bad transform gives no usable distance, so the model is kept rather
    // than dropped.
    if (!std::isfinite(dist)) return false;
    const float axis =
        std::max({frame_math::length({m[0], m[1], m[2]}), frame_math::length({m[4], m[5], m[6]}),
                  frame_math::length({m[8], m[9], m[10]})});
    // The longest axis scales the radius, so uneven scaling cannot make the sphere too small.
    // Radius 2 with axis lengths 1, 1 and 3 gives 6.5: a centre 7 units behind the camera is
    // culled, one 6 units behind is kept. This reads the dot product as a distance, so forward has
    // to be of unit length.
    const float r = axis * slot.radius + 0.5f;
    if (frame_math::dot(camera.forward, v) < -r) return true;
    // A draw distance of zero or less switches this limit off.
    return camera.draw_distance > 0.0f && dist - r > camera.draw_distance;
}

enum class ModelPass : std::uint8_t { opaque, depth, colour };

}  // namespace

void WorldRenderer::Impl::world_model_passes(const FrameCamera& camera,
                                             const FrameLighting& lighting,
                                             std::span<const WorldModelDraw> models,
                                             UniformWriter& writer) {
    if (models.empty()) return;
    gpu::Device& d = *device;
    // The pass loop has to stay outside the model loop: the depth of all translucent models is
    // submitted before the first translucent colour.
    for (const ModelPass pass : {ModelPass::opaque, ModelPass::depth, ModelPass::colour}) {
        for (const WorldModelDraw& draw : models) {
            // The negated comparison also skips a NaN opacity. The slot check must come before
            // world_models is indexed below.
            if (draw.slot >= lim::world_model_slots || !(draw.opacity > 0.0f)) continue;
            const bool opaque = draw.opacity >= lim::opaque_opacity;
            // An opaque model gets through in the first pass alone; a translucent one is skipped
            // there and submitted twice, for depth and for colour.
            if (opaque != (pass == ModelPass::opaque)) continue;
            const ModelSlot& slot = world_models[draw.slot];
            if (!slot.resident) continue;
            // A negative radius marks a model without usable bounds, which is then never culled.
            if (model_culling && slot.radius >= 0.0f && culled(camera, slot, draw.transform))
                continue;
            d.set_transform(draw.transform.data());
            d.set_vertex_buffer(0, slot.vertices);
            d.set_index_buffer(slot.indices);
            writer.set(u.camera_position, lighting.camera_position);
            writer.set(u.fog_params, lighting.fog_params);
            writer.set(u.light_params, lighting.light_params);
            // Out-of-range inputs are pulled in before the shader sees them: a light scale of 0
            // becomes 0.25, a brightness of 5 becomes 2.
            writer.set(u.model_opacity, Vec4{std::clamp(draw.opacity, 0.0f, 1.0f),
                                             std::clamp(draw.brightness, 0.0f, 2.0f),
                                             std::clamp(draw.light_scale, 0.25f, 2.0f), 0.0f});
            apply_frame_lighting(lighting, writer);
            Vec4 model_light = k::no_model_light;
            if (lighting.model_light_enabled) {
                // The light is sampled at the translation of the transform, so one value serves
                // the whole model however large it is.
                const auto rgb = light_sampler->model_light(
                    {draw.transform[12], draw.transform[13], draw.transform[14]},
                    lighting.static_gain, 0.0f);
                model_light = {rgb[0], rgb[1], rgb[2], 0.0f};
            }
            writer.set(u.model_light, model_light);
            d.set_state(pass == ModelPass::opaque  ? k::opaque_state
                        : pass == ModelPass::depth ? k::depth_prepass_state
                                                   : k::translucent_state);
            d.submit(lim::world_view, world_program, 0, gpu::discard::all);
        }
    }
}

// Draws the first-person models through a projection and a depth clear of their own. Slots out of
// range or not resident are skipped, but there is no culling and no opacity test. The frame height
// must not be zero, because the aspect ratio divides by it.
void WorldRenderer::Impl::view_model_pass(const WorldCamera& camera, const FrameCamera& frame,
                                          const FrameLighting& lighting,
                                          std::span<const ViewModelDraw> draws,
                                          UniformWriter& writer) {
    gpu::Device& d = *device;
    const Mat4 proj =
        gpu::mtx::proj(static_cast<float>(camera.fov_degrees),
                       static_cast<float>(frame.width) / static_cast<float>(frame.height), 0.01f,
                       8.0f, d.caps().homogeneous_depth, gpu::mtx::Handedness::right);
    d.set_view_rect(lim::view_model_view, 0, 0, frame.width, frame.height);
    // The clear covers depth and not colour, so these models are not hidden by depth from the
    // world view.
    d.set_view_clear(lim::view_model_view, gpu::clear::depth, 0, 1.0f, 0);
    d.set_view_mode(lim::view_model_view, gpu::ViewMode::sequential);
    // With no view matrix, the draw transforms have to be in camera space already. The projection
    // keeps what lies between 0.01 and 8 units ahead.
    d.set_view_transform(lim::view_model_view, nullptr, proj.data());
    const float mode = lighting.light_params[0];
    for (const ViewModelDraw& draw : draws) {
        if (draw.slot >= lim::view_model_slots) continue;
        const ModelSlot& slot = view_models[draw.slot];
        if (!slot.resident) continue;
        d.set_transform(draw.transform.data());
        d.set_vertex_buffer(0, slot.vertices);
        d.set_index_buffer(slot.indices);
        writer.set(u.camera_position, k::viewmodel_camera);
        writer.set(u.fog_params, lighting.fog_params);
        writer.set(u.light_params, Vec4{draw.unlit ? 0.0f : mode, 1.0f, 0.0f, 8.0f});
        writer.set(u.model_opacity, k::opaque_model);
        apply_frame_lighting(lighting, writer);
        // The vm_ values are written after apply_frame_lighting so that they are the last ones set
        // for this draw.
        writer.set(u.retail_light0_direction, lighting.vm_retail_light0_direction);
        writer.set(u.retail_light1_direction, lighting.vm_retail_light1_direction);
        writer.set(u.retail_view_direction, k::viewmodel_retail_eye);
        writer.set(u.skylight_params, lighting.vm_skylight_params);
        writer.set(u.sun_direction, lighting.vm_sun_direction);
        writer.set(u.up_axis, lighting.vm_up_axis);
        writer.set(u.shadow_params, k::viewmodel_shadow_params);
        writer.set(u.indirect_params, lighting.vm_indirect_params);
        writer.set(u.model_light, draw.unlit ? k::no_model_light : lighting.vm_camera_model_light);
        // The pointer to the first element stands for the whole array, which must hold at least
        // max_point_lights entries.
        writer.set(u.point_position_radius, lighting.vm_point_position_radius[0].data(),
                   lim::max_point_lights);
        d.set_state(draw.unlit ? k::terrain_state : k::opaque_state);
        d.submit(lim::view_model_view, world_program, 0, gpu::discard::all);
    }
}

}  // namespace quarrion::render
