// The world view of a frame with a session: the camera, the lists handed to
// the world renderer in their fixed order, the lighting inputs and the
// interpolation scene that the intermediate frames replay; and without a
// session, the match's map turning behind the loading and choosing screens.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <variant>

#include "frontend/shell/intermediate_frames.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/packets/roster.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "world/effects/particle_system.h"
#include "world/effects/projectile_presentation.h"
#include "world/effects/terrain_effects.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/lighting/emissive_volume.h"
#include "world/lighting/skylight_map.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Distances here are in map units, shared by the session view and the menu backdrop so that both
// clip near geometry alike.
constexpr double near_plane = 0.1;
// A starting value: compose_world_view replaces it with the draw distance from the graphics
// settings before the camera is submitted.
constexpr double default_draw_distance = 192.0;
// The number of columns in one row of the skylight horizon table, handed over with the table
// because the renderer needs it to find a row's start.
constexpr std::uint32_t skylight_row_width = 512;
// Subtracted from the ground's z in compose_menu_backdrop: z grows downwards in the map, so a
// smaller z is higher up.
constexpr double backdrop_eye_height = 24.0;
constexpr double backdrop_pitch_degrees = 12.0;
// At six degrees a second a full turn of the backdrop takes 60 seconds.
constexpr double backdrop_turn_degrees_per_second = 6.0;

std::array<double, 3> array_of(world::Vec3 v) {
    return {v.x, v.y, v.z};
}

// Searches the whole stack and not just its top, so the world keeps being drawn when a menu lies
// over the HUD. Compare intermediate_frame_period, which asks for the HUD to be the active screen.
bool game_hud_on_stack(const FrontendNavigationModel& navigation) {
    for (const ui::ScreenId id : navigation.stack())
        if (frontend_screen_of(id) == FrontendScreen::GameHud) return true;
    return false;
}

// Works on a copy because the same kept list is replayed by several intermediate frames. Moving
// the original would add one frame's shift to the next one's.
template <class Command>
Command shifted(const Command& command, const WorldAnchorTrack& anchors, double factor,
                world::Vec3 eye_offset) {
    Command copy = command;
    const WorldAnchorTrack::Shift shift = anchors.shift(command.world_anchor, factor, eye_offset);
    copy.rect.x += shift.dx;
    copy.rect.y += shift.dy;
    return copy;
}

}  // namespace

// Empty outside a live match. Callers take that as "no roster entry to look up" and fall back to
// their offline behaviour.
std::optional<std::uint8_t> PresentationRoomImpl::presented_local_player() const {
    if (!services_.live.live_match_running()) return std::nullopt;
    return services_.live.local_player_id();
}

// The frozen preview comes first and reads its poses from the endgame fixture, so it works without
// a live match. Otherwise the poses are the server's screenshot points, which need a running
// match. An empty result leaves the camera to the death view, the wreck or the player.
std::optional<MatchResultCamera> PresentationRoomImpl::results_camera_pose() const {
    const OverlaysRoom& overlays = services_.overlays;
    if (!overlays.match_results_shown()) return std::nullopt;
    if (overlays.results_preview_frozen() && overlays.endgame_fixture())
        return resolve_match_result_camera(overlays.endgame_fixture()->camera_positions,
                                           overlays.endgame_fixture()->camera_orientations,
                                           overlays.results_camera(),
                                           overlays.results_camera_time());
    if (!services_.live.live_match_running()) return std::nullopt;
    return resolve_match_result_camera(services_.live_match.state_info.screenshot_points,
                                       services_.live_match.state_info.screenshot_rotations,
                                       overlays.results_camera(), overlays.results_camera_time());
}

// A quality given in the configuration overrides the one in the applied settings; the settings
// count when the configuration leaves it unset.
settings::ShaderQuality PresentationRoomImpl::effective_shader_quality() const {
    return services_.config.shader_quality.value_or(
        services_.applied_settings.graphics.shader_quality);
}

// One profile feeds both the renderer and the particle system, so the two cannot drift apart. It
// is applied on each composed view, which lets a changed setting take effect without a separate
// notification.
void PresentationRoomImpl::apply_world_quality_profile() {
    const render::QualityProfile profile = render::profile_for(
        effective_shader_quality(), services_.applied_settings.graphics.effect_quality);
    services_.world_renderer.set_quality_profile(profile);
    services_.particles.set_quality_scale(profile.effect_scale);
}

// Rebuilds the particle lists for one eye and one interpolation factor. Intermediate frames call
// it again with their own eye, so world_view.particles holds the last drawn frame's particles and
// not the tick's.
void PresentationRoomImpl::fill_particle_draws(world::Vec3 eye, double draw_distance,
                                               double factor) {
    services_.particles.build_draw_list(
        {static_cast<float>(eye.x), static_cast<float>(eye.y), static_cast<float>(eye.z)},
        static_cast<float>(draw_distance), factor);
    world_view.particles.clear();
    for (const world::ParticleInstance& p : services_.particles.instances())
        world_view.particles.push_back({p.x, p.y, p.z, p.size, p.red, p.green, p.blue, p.alpha,
                                        p.rotation, p.normalised_age, p.frame, p.columns});
    // Batches name runs of particles by first index and count. The instances above are copied one
    // for one and in order, so these ranges stay right; filtering or sorting the copy would break
    // them.
    world_view.particle_batches.clear();
    for (const world::ParticleBatch& b : services_.particles.batches())
        world_view.particle_batches.push_back({b.atlas, b.blend, b.layer, b.first, b.count});
}

// An effect whose mesh has no slot yet is skipped, and the rest are still drawn.
void PresentationRoomImpl::append_terrain_effect_draws(
    std::vector<render::WorldModelDraw>& draws) const {
    for (const world::TerrainEffectInstance& instance : services_.terrain_effects.instances()) {
        const std::optional<std::uint32_t> slot = terrain_effect_meshes.slot_of(instance.id);
        if (!slot) continue;
        render::WorldModelDraw draw;
        draw.slot = *slot;
        // The tag keeps an effect's key apart from a projectile's with the same id, and the id
        // lets the interpolation find the same effect again in the next tick.
        draw.key = interpolation_key(interpolation_tag::terrain_effect, instance.id);
        // Matrix products depend on their order: the turns about x, y and z are combined first and
        // the translation is the last factor, so the effect turns about its own origin and not
        // about the map's.
        draw.transform = mat_mul(
            mat_mul(mat_mul(mat_rotate_x(instance.rotation[0]), mat_rotate_y(instance.rotation[1])),
                    mat_rotate_z(instance.rotation[2])),
            mat_translate(instance.position[0], instance.position[1], instance.position[2]));
        draws.push_back(draw);
    }
}

// Projectiles without a mesh slot are left out. Without a session there are none, and the list is
// left as it was.
void PresentationRoomImpl::append_projectile_draws(
    std::vector<render::WorldModelDraw>& draws) const {
    if (!services_.world) return;
    const bool live = services_.live.live_match_running();
    const std::optional<std::uint8_t> local = presented_local_player();
    for (const world::TutorialProjectile& projectile : services_.world->projectiles()) {
        const std::optional<std::uint32_t> slot = projectile_meshes.slot_of(projectile.id);
        if (!slot) continue;
        std::array<double, 3> position = array_of(projectile.position);
        // Outside a live match the projectiles count as the local player's. In a match the owner
        // must equal the local id, and an unknown local id makes none of them own.
        const bool own = !live || (local && projectile.owner_player == local);
        // The player's own rockets are drawn from an anchor worked out from launch position,
        // velocity and age instead of the simulated position. Turret shots and other players'
        // rockets keep the simulated one.
        if (!projectile.turret_fired && own)
            position = world::local_rocket_presentation_anchor(
                projectile.tool_id, array_of(projectile.launch_position), position,
                array_of(projectile.velocity), projectile.age);
        // Mesh scale by tool: tools 14 and 47 are drawn at 0.08, four times the default of 0.02,
        // tool 57 at 0.06 and tool 58 at 0.05.
        float scale = 0.02f;
        if (projectile.tool_id == 14 || projectile.tool_id == 47) scale = 0.08f;
        if (projectile.tool_id == 57) scale = 0.06f;
        if (projectile.tool_id == 58) scale = 0.05f;
        render::WorldModelDraw draw;
        draw.slot = *slot;
        draw.key = interpolation_key(interpolation_tag::local_projectile, projectile.id);
        draw.transform = world::projectile_presentation_transform(
            position, array_of(projectile.velocity), projectile.spin, scale);
        draws.push_back(draw);
    }
}

std::vector<render::WorldModelDraw> PresentationRoomImpl::entity_draws() const {
    if (!services_.world) return {};
    return entity_meshes.draws(services_.world->entities(), services_.live.live_match_running(),
                               [](const world::LocalEntity&) { return false; });
}

// Spot shadows need the map as well as the session, so both are checked before the map is
// dereferenced.
std::vector<render::SpotShadowDraw> PresentationRoomImpl::world_spot_shadow_draws() const {
    if (!services_.world || !services_.world->map()) return {};
    return spot_shadow_draws({}, services_.world->entities(), *services_.world->map());
}

// The initialiser is positional: a value lands in the member of View at the same place. Adding or
// moving a member means changing both together, since neighbours of a matching type would swap
// without an error.
PresentationRoomImpl::View PresentationRoomImpl::view() const {
    return {world_view,
            interpolation_scene,
            world_anchors,
            backdrop_camera,
            world_pipeline_warmed,
            death_camera,
            pending_local_death,
            death_cry_played,
            entity_meshes,
            accessory_pool,
            parachute_meshes,
            remote_rigs,
            status_effect_clock,
            remote_muzzle_flashes,
            presented_hitscan_contacts,
            tracers,
            tracer_counter,
            view_muzzle_anchor,
            tutorial_tool_meshes,
            pistol_view_meshes,
            arm_meshes,
            arm_cache,
            first_person_models_stale,
            weapon_view_model,
            tutorial_view,
            debug_view_mode,
            scripted_skin};
}

// Needs a session: services_.world is dereferenced without a check, and world_pass_wanted is the
// matching question to ask first. The factor is an output, meant for draw_frame_commands so that
// the HUD's world anchors move with the camera. False means the submit failed and last_error holds
// the reason.
bool PresentationRoomImpl::compose_world_view(double& factor) {
    render::WorldCamera camera;
    camera.fov_degrees = default_field_of_view;
    camera.near_plane = near_plane;
    camera.draw_distance = default_draw_distance;

    // One camera wins, in this order: results pose, death camera, falling jetpack wreck, the
    // player's own eye. The later states are looked at only when the earlier ones do not apply.
    const std::optional<MatchResultCamera> results_pose = results_camera_pose();
    const bool external_view = results_pose.has_value();
    const bool death_view = !external_view && death_camera.active();
    const std::optional<world::JetpackDeathState> wreck =
        external_view || death_view ? std::nullopt : local_jetpack_death_state();
    world::Vec3 eye = services_.world->eye_position();
    double yaw = services_.world->yaw();
    double pitch = services_.world->pitch();
    if (results_pose) {
        // The results and death poses can lie outside the map, so their eye goes through the
        // clamp. The player's and the wreck's positions are used as they are.
        eye = clamp_camera_eye(results_pose->position);
        yaw = results_pose->yaw;
        pitch = results_pose->pitch;
    } else if (death_view) {
        const DeathCameraPose pose = death_camera.pose();
        eye = clamp_camera_eye(pose.eye);
        yaw = pose.yaw;
        pitch = pose.pitch;
    } else if (wreck) {
        // The camera rides the falling wreck, turning with it.
        eye = wreck->position;
        yaw += wreck->yaw_offset;
        // The limit keeps the view short of straight up or down: a pitch of 60 with a tumble of 45
        // gives 105 and is held at 89.
        pitch = std::clamp(pitch + wreck->tumble_x, -89.0, 89.0);
    }
    const std::uint64_t tick = services_.tick_record.tick_index;
    // The tick's eye has to be recorded before the sample below is taken, or the sample would lack
    // this tick's position.
    eye_interpolator.update(tick, eye);
    // The unblended eye of this tick. draw_frame_commands measures the sampled eye against it to
    // learn how far the drawn camera is from the one the HUD was laid out for.
    frame_eye = eye;

    using std::chrono::nanoseconds;
    // The factor comes from the clock and the tick's scheduled start, so a tick that is drawn late
    // is sampled at the time it is really shown.
    const PresentTiming timing =
        present_timing(nanoseconds(intermediate_frame_period()), services_.tick_record.paced,
                       services_.tick_record.scheduled_start.time_since_epoch(),
                       nanoseconds(services_.tick_record.period),
                       std::chrono::steady_clock::now().time_since_epoch());
    factor = timing.factor;
    // Only the position is blended; yaw and pitch stay the tick's own. Without interpolation the
    // tick's eye is shown directly.
    const world::Vec3 shown_eye = timing.interpolates ? eye_interpolator.sample(factor) : eye;
    camera.position = array_of(shown_eye);
    camera.yaw_degrees = yaw;
    camera.pitch_degrees = pitch;
    camera.fov_degrees =
        world_field_of_view(external_view, death_view || wreck, services_.world->zoom_level());
    camera.draw_distance = services_.applied_settings.graphics.draw_distance;

    WorldViewLists& view = world_view;
    // A view from outside the player has no hands or weapon in it. The list is cleared because it
    // still holds the previous frame's draws.
    if (external_view)
        view.view_models.clear();
    else
        view_model_draws(view.view_models);
    // The kept list keeps its storage: the frame's draws are copied into it.
    view.world_models.clear();
    // From here the model list is filled in a fixed order: terrain effects, own parachute,
    // projectiles, placement previews, entities, effect models, then the tutorial player's draws,
    // which are appended last.
    append_terrain_effect_draws(view.world_models);
    if (!death_view)
        if (std::optional<render::WorldModelDraw> chute = local_parachute_draw()) {
            // There is one local parachute, so a constant id of 0 under its own tag is enough to
            // follow it from tick to tick.
            chute->key = interpolation_key(interpolation_tag::local_parachute, 0);
            view.world_models.push_back(*chute);
        }
    std::vector<render::WorldModelDraw> previews = placement_preview_draws();
    // Previews are keyed by the tick number and not by an identity, so a preview does not carry
    // one lasting key from tick to tick as the parachute and projectiles do.
    for (render::WorldModelDraw& draw : previews)
        draw.key = per_tick_interpolation_key(tick);
    append_projectile_draws(view.world_models);
    const std::vector<render::WorldModelDraw> entities = entity_draws();
    const std::vector<render::WorldModelDraw> effects = retail_effect_model_draws();
    view.world_models.insert(view.world_models.end(), previews.begin(), previews.end());
    view.world_models.insert(view.world_models.end(), entities.begin(), entities.end());
    view.world_models.insert(view.world_models.end(), effects.begin(), effects.end());
    tutorial_player_draws(view.world_models);
    view.lasers = sniper_laser_draws();
    view.spot_shadows = world_spot_shadow_draws();
    view.zones = objective_zone_draws();

    // Must come before fill_particle_draws, because it also sets the particle system's quality
    // scale.
    apply_world_quality_profile();
    // The horizon table is uploaded only after it has changed. Marking it uploaded is what stops
    // the same table from being sent again next frame.
    if (services_.skylight.dirty()) {
        services_.world_renderer.set_skylight_horizon(services_.skylight.horizons(),
                                                      skylight_row_width);
        services_.skylight.mark_uploaded();
    }
    // The view model is lit by the sky seen from the drawn eye: the horizon of the eye's column is
    // compared with the eye's own height.
    const std::uint8_t horizon =
        services_.skylight.horizon_at(skylight_column(shown_eye.x), skylight_column(shown_eye.y));
    services_.world_renderer.set_viewmodel_skylight(view_model_skylight(shown_eye.z, horizon));
    // These are pointers into the session and the room's services, not copies. They are set again
    // for each view, and render_intermediate_frame refreshes the session's pointer because a
    // session can end between frames.
    model_light.lights = &services_.world->static_lights();
    model_light.volume = &services_.emissive;
    services_.world_renderer.set_model_light_sources(&model_light);
    // Uses the shown eye and factor, so the particles match the camera of this frame and not the
    // tick's end.
    fill_particle_draws(shown_eye, camera.draw_distance, factor);

    view.lights.assign(services_.terrain_effects.lights().begin(),
                       services_.terrain_effects.lights().end());
    // Appends to the zones, so it has to follow the assignment of view.zones above, which would
    // discard the volumes, and precede the roll below, which takes the zones over.
    append_entity_light_volumes(
        services_.world->entities(), services_.world->map().get(),
        effective_shader_quality() == settings::ShaderQuality::compatibility, status_effect_clock,
        view.zones);
    view.camera = camera;

    bool submitted = false;
    const render::UiExtent extent{static_cast<std::uint32_t>(services_.frame_extent.width),
                                  static_cast<std::uint32_t>(services_.frame_extent.height)};
    if (timing.interpolates) {
        // The roll makes this tick's lists the newest, then the sample blends them at the factor.
        // Reversed, the sample would show the ticks before. Particles and lights bypass this:
        // particles were already built for the factor, and lights are drawn as the tick has them.
        motion_interpolation.roll(tick, view.view_models, view.world_models, view.lasers,
                                  view.spot_shadows, view.zones);
        motion_interpolation.sample(factor);
        submitted = services_.world_renderer.submit(
            camera, extent, motion_interpolation.view_models(), motion_interpolation.world_models(),
            view.particles, view.particle_batches, view.lights, motion_interpolation.lasers(),
            motion_interpolation.spot_shadows(), motion_interpolation.zones());
    } else {
        // Forgets the kept lists, so that when interpolation starts again it does not blend from
        // poses of a much earlier tick.
        motion_interpolation.reset();
        submitted = services_.world_renderer.submit(
            camera, extent, view.view_models, view.world_models, view.particles,
            view.particle_batches, view.lights, view.lasers, view.spot_shadows, view.zones);
    }
    if (!submitted) {
        services_.last_error =
            "world pass submit failed: " + std::string(services_.world_renderer.last_error());
        return false;
    }
    // Reached only after a successful submit, so intermediate frames do not replay a scene that
    // could not be drawn. The UI list joins it later through keep_interpolation_ui.
    if (timing.interpolates) {
        interpolation_scene.camera = camera;
        interpolation_scene.dynamic_lights = view.lights;
        interpolation_scene.valid = true;
    }
    return true;
}

// Draws the commands in list order and stops at the first that fails, returning false. Commands
// tied to a point in the world are moved to follow the sampled camera; the rest stay where they
// were laid out.
bool PresentationRoomImpl::draw_frame_commands(const ui::DrawList& list, double factor) {
    const world::Vec3 sampled = eye_interpolator.sample(factor);
    const world::Vec3 eye_offset{sampled.x - frame_eye.x, sampled.y - frame_eye.y,
                                 sampled.z - frame_eye.z};
    for (const ui::DrawCommand& command : list.commands()) {
        bool drawn = true;
        const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
        const auto* text_command = std::get_if<ui::TextDrawCommand>(&command);
        // An anchor of 0 means the command is fixed to the screen. At a factor of 1.0 the sample
        // is the tick itself, for which the rectangles were laid out, so nothing is shifted.
        if (factor < 1.0 && sprite && sprite->world_anchor != 0)
            drawn = services_.draw_command(shifted(*sprite, world_anchors, factor, eye_offset));
        else if (factor < 1.0 && text_command && text_command->world_anchor != 0)
            drawn =
                services_.draw_command(shifted(*text_command, world_anchors, factor, eye_offset));
        else
            drawn = services_.draw_command(command);
        if (!drawn) return false;
    }
    return true;
}

// Replays the kept scene at a fraction between the last two ticks. Having nothing to draw is not
// an error and returns true; false is kept for a renderer failure, with the reason in last_error.
bool PresentationRoomImpl::render_intermediate_frame(double fraction) {
    const platform::WindowExtent drawable = services_.window.drawable_extent();
    // A window whose size differs from the recorded extent is skipped too: the kept UI list was
    // laid out for the old size.
    if (!interpolation_scene.valid || services_.window_minimized || drawable.width == 0 ||
        drawable.height == 0 || drawable != services_.window_extent)
        return true;
    if (!services_.world_renderer.is_initialized()) return true;
    if (!services_.ui_renderer.begin_frame()) {
        services_.last_error =
            "renderer begin-frame failed: " + std::string(services_.ui_renderer.last_error());
        return false;
    }
    // The session may have gone since the frame: its lights go with it.
    model_light.lights = services_.world ? &services_.world->static_lights() : nullptr;
    // A copy, so that the kept camera stays the tick's. Its direction and field of view are reused
    // and the position alone is sampled.
    render::WorldCamera camera = interpolation_scene.camera;
    const world::Vec3 eye = eye_interpolator.sample(fraction);
    camera.position = array_of(eye);
    motion_interpolation.sample(fraction);
    fill_particle_draws(eye, camera.draw_distance, fraction);
    const render::UiExtent extent{drawable.width, drawable.height};
    if (!services_.world_renderer.submit(
            camera, extent, motion_interpolation.view_models(), motion_interpolation.world_models(),
            world_view.particles, world_view.particle_batches, interpolation_scene.dynamic_lights,
            motion_interpolation.lasers(), motion_interpolation.spot_shadows(),
            motion_interpolation.zones())) {
        services_.last_error = "interpolated world pass submit failed: " +
                               std::string(services_.world_renderer.last_error());
        // The frame was begun above and has to be closed even though the world pass failed. The
        // error is stored first, so it names the submit.
        services_.ui_renderer.end_frame();
        return false;
    }
    // The scripted images go down before the UI list, which therefore lies over them.
    if (interpolation_scene.scripted_images_drawn) draw_scripted_images();
    // A command that fails stops the list; the frame itself still counts.
    draw_frame_commands(interpolation_scene.ui_list, fraction);
    if (!services_.ui_renderer.end_frame()) {
        services_.last_error =
            "renderer end-frame failed: " + std::string(services_.ui_renderer.last_error());
        return false;
    }
    return true;
}

// The time between intermediate frames, or 0 when there should be none. Refresh rate, vsync and
// the interpolation setting propose a period, and the frame rate limit then caps it.
// compose_world_view also feeds it to present_timing.
std::int64_t PresentationRoomImpl::intermediate_frame_period() const {
    // Intermediate frames interpolate the world view; the menus draw once a
    // tick.
    if (services_.window_minimized || !services_.world_room.has_world_session() ||
        !services_.world_renderer.is_initialized())
        return 0;
    if (services_.navigation.active() != FrontendScreen::GameHud) return 0;
    const settings::GraphicsSettings& graphics = services_.applied_settings.graphics;
    return capped_intermediate_frame_period(
        intermediate_frame_period_for(services_.window.current_refresh_rate_millihertz(),
                                      services_.tick_record.period, graphics.vsync,
                                      graphics.render_interpolation),
        services_.tick_record.period, graphics.max_frame_rate);
}

// Returns 0 for success and 1 for failure, the opposite sense of the bool it wraps. A renderer
// that is not ready or a minimised window counts as success.
std::int32_t PresentationRoomImpl::present_intermediate(double alpha) {
    if (!services_.ui_renderer.is_initialized() || !services_.world_renderer.is_initialized() ||
        services_.window_minimized)
        return 0;
    return render_intermediate_frame(alpha) ? 0 : 1;
}

// Returns true when there is no backdrop to draw as well as when one was drawn; false means that a
// submit failed and last_error is set.
bool PresentationRoomImpl::compose_menu_backdrop() {
    // The match's map streamed into the renderer before a session holds it:
    // it turns behind the loading screen and the team and class choices.
    const std::shared_ptr<world::VxlMap>& map = services_.map;
    // While the map is still loading it is not drawn, even if a map object already exists.
    if (!map || services_.live.view().live_map_loading ||
        !services_.world_renderer.is_initialized())
        return true;
    const std::optional<FrontendScreen> active = services_.navigation.active();
    const bool loading = active == FrontendScreen::GameLoading;
    const bool choosing =
        services_.live.live_match_running() &&
        (active == FrontendScreen::ClassSelection || active == FrontendScreen::ChangeTeam);
    if (!loading && !choosing) {
        // Forgetting the start makes the next backdrop begin its turn at 90 degrees again instead
        // of jumping to where the clock would have taken it.
        backdrop_started.reset();
        return true;
    }
    const render::UiExtent extent{static_cast<std::uint32_t>(services_.frame_extent.width),
                                  static_cast<std::uint32_t>(services_.frame_extent.height)};
    render::WorldCamera camera;
    camera.fov_degrees = default_field_of_view;
    camera.near_plane = near_plane;
    camera.draw_distance = services_.applied_settings.graphics.draw_distance;
    apply_world_quality_profile();
    // Done until it has worked once, and only while loading. The camera for the turning view is
    // not stored on this path.
    if (loading && !world_pipeline_warmed) {
        // One view from above the map's middle compiles the world's shaders
        // while the player still reads the loading screen.
        camera.position = {256.0, 256.0, 96.0};
        camera.pitch_degrees = 18.0;
        if (!services_.world_renderer.submit(camera, extent, {}, {}, {}, {}, {}, {}, {}, {})) {
            services_.last_error = "world pipeline warmup failed: " +
                                   std::string(services_.world_renderer.last_error());
            return false;
        }
        // A submit can succeed without drawing a chunk, and then nothing was compiled. The flag
        // stays false in that case, and the next loading frame tries again.
        world_pipeline_warmed = services_.world_renderer.last_frame_stats().drawn_chunks != 0;
        return true;
    }
    // A slow turn at the middle of the map, a little above its ground (a
    // view from the top of the map would look past the draw distance).
    const auto now = std::chrono::steady_clock::now();
    if (!backdrop_started) backdrop_started = now;
    const double seconds = std::chrono::duration<double>(now - *backdrop_started).count();
    const double ground = map->surface_z(256, 256);
    // A ground at z 200 puts the eye at 176. A ground at z 10 would give -14, above the map's top,
    // and is held at 0.05.
    camera.position = {256.0, 256.0, std::clamp(ground - backdrop_eye_height, 0.05, 239.95)};
    // Fifty seconds in, 90 + 300 = 390 wraps to a yaw of 30.
    camera.yaw_degrees = std::fmod(90.0 + seconds * backdrop_turn_degrees_per_second, 360.0);
    camera.pitch_degrees = backdrop_pitch_degrees;
    if (!services_.world_renderer.submit(camera, extent, {}, {}, {}, {}, {}, {}, {}, {})) {
        services_.last_error =
            "menu world backdrop failed: " + std::string(services_.world_renderer.last_error());
        return false;
    }
    backdrop_camera = camera;
    return true;
}

bool PresentationRoomImpl::world_pass_wanted() const {
    return services_.world_room.has_world_session() && services_.world_renderer.is_initialized() &&
           game_hud_on_stack(services_.navigation);
}

// Marks the scene unusable but leaves its UI list in place, so that take_spent_ui_list can hand
// the storage on.
void PresentationRoomImpl::drop_interpolation_scene() {
    interpolation_scene.valid = false;
}

// While the scene is valid its list may still be replayed, so the caller gets an empty one. Once
// the scene is dropped, the old list is moved out for its storage to be reused.
ui::DrawList PresentationRoomImpl::take_spent_ui_list() {
    if (interpolation_scene.valid) return {};
    return std::move(interpolation_scene.ui_list);
}

void PresentationRoomImpl::keep_interpolation_ui(ui::DrawList&& list, bool scripted_images_drawn) {
    // Kept even when no frame in between draws it again: the next frame
    // builds its list in this one's storage.
    interpolation_scene.ui_list = std::move(list);
    // The list above is stored either way, but the image flag matters only to a scene that can be
    // replayed.
    if (!interpolation_scene.valid) return;
    interpolation_scene.scripted_images_drawn = scripted_images_drawn;
}

void PresentationRoomImpl::roll_world_anchors(std::uint64_t tick) {
    world_anchors.roll(tick);
}

std::uint16_t PresentationRoomImpl::add_world_anchor(const WorldAnchorTrack::Anchor& anchor) {
    return world_anchors.add(anchor);
}

bool PresentationRoomImpl::report_dropped_draws(std::uint64_t frame, std::size_t dropped) {
    return dropped_draws.should_report(frame, dropped);
}

}  // namespace quarrion::frontend
