// The first person: the held weapon's view-model meshes and draws, its sight
// and arms, the local muzzle flash, the sway and bob, and the block preview
// cubes that the placement ghosts are drawn with.
#include <algorithm>
#include <cmath>

#include "frontend/shell/frame_trace.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/effects/cube_mesh.h"
#include "world/models/retail_presentation.h"
#include "world/models/weapon_model_set.h"
#include "world/models/weapon_view_model.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// In microseconds, so 2 ms for loading and uploading a weapon's models.
constexpr std::int64_t view_model_load_budget_us = 2'000;
constexpr const char* view_flash_model = "kv6/muzzleflash_default.kv6";

// For these tools the models are loaded with the player's block colour as their tint. The others
// load with white, which is 1.0 in each channel.
bool tinted_by_block_color(std::uint8_t tool) {
    return tool == 5 || tool == 22 || tool == 23 || tool == 27 || tool == 28;
}

render::ViewModelDraw view_draw(std::uint32_t slot, const Mat4& transform, bool unlit = false) {
    render::ViewModelDraw draw;
    draw.slot = slot;
    draw.transform = transform;
    draw.unlit = unlit;
    return draw;
}

}  // namespace

// Takes the mouse motion gathered since the last call and clears it, so it may run only once per
// frame: a second call would see no motion and advance the sway again.
std::array<double, 3> NativeFrontendModule::Impl::first_person_sway() {
    const double dx = mouse_motion[0];
    const double dy = mouse_motion[1];
    mouse_motion = {};
    // Advanced even when weapon motion is switched off, so the sway does not work from stale state
    // when the setting is turned on. The height is kept at 1 or more for a minimized window.
    const std::array<double, 2> s =
        sway.advance(dx, dy, window_extent.width, std::max<std::uint32_t>(window_extent.height, 1));
    if (!applied_settings.main.weapon_motion) return {0.0, 0.0, 0.0};
    if (!world) return {s[0], s[1], 0.0};
    const world::PlayerMovementState& player = world->player();
    // The larger of the two horizontal speeds, not their combined length: 3 and 4 give 4, not 5.
    const double speed = std::max(std::abs(player.velocity.x), std::abs(player.velocity.y));
    const double bob = view_model_bob(world->ticks_simulated(), speed);
    // In the air the vertical speed is added to the sway: a z velocity of -5 shifts it by -1. On
    // the ground it plays no part.
    const double sway_y = player.airborne ? s[1] + 0.2 * player.velocity.z : s[1];
    return {s[0], sway_y, bob};
}

// Adds the flash as one more draw and returns true, or returns false and leaves the draws
// untouched. An anchor is the transform and muzzle tip of a drawn weapon part.
bool NativeFrontendModule::Impl::append_local_view_muzzle_flash(
    std::vector<render::ViewModelDraw>& draws, std::uint8_t tool, bool zoomed,
    world::ViewModelVector offset, std::optional<ViewMuzzleAnchor> anchor) {
    // The tool must match, so a flash begun with one weapon does not appear on the next after a
    // switch. Writing the time test as a negated "greater than" also turns away a value that is
    // not a number.
    if (!local_view_flash.active || local_view_flash.tool != tool ||
        !(local_view_flash.remaining > 0.0f))
        return false;
    const world::ViewMuzzleFlashPose flash =
        world::evaluate_retail_view_muzzle_flash(tool, zoomed, offset, local_view_flash.roll);
    if (!flash.visible) return false;
    // The model file is read at most once, and its mesh is kept so that it can be uploaded again
    // whenever the renderer no longer holds it. A failed read is not repeated, and the flash is
    // then left out.
    if (!world_renderer.view_model_mesh_resident(view_model_slots::muzzle_flash)) {
        if (!view_flash_mesh_tried) {
            view_flash_mesh_tried = true;
            if (const auto model = load_runtime_model(view_flash_model, nullptr))
                view_flash_mesh = runtime_model_mesh(*model);
        }
        if (!view_flash_mesh ||
            !world_renderer.set_view_model_mesh(view_model_slots::muzzle_flash, *view_flash_mesh))
            return false;
    }
    Mat4 transform = view_muzzle_flash_transform(flash);
    const auto placement = world::retail_view_muzzle_flash(tool);
    // The flash is tied to the muzzle tip only when all four conditions hold. Otherwise the plain
    // transform from the flash pose stays in use, as it does when zoomed, where no anchor is
    // passed.
    if (!zoomed && anchor && placement && placement->anchored &&
        effective_shader_quality() != settings::ShaderQuality::compatibility)
        transform = anchored_view_muzzle_flash_transform(flash, anchor->transform, anchor->tip,
                                                         placement->anchored_size);
    draws.push_back(view_draw(view_model_slots::muzzle_flash, transform, true));
    return true;
}

// Makes the renderer's view-model meshes match the selected sandbox tool. True also covers having
// nothing to do: no world, no tool, or the tool already loaded. False leaves the reason in
// state.error.
bool NativeFrontendModule::Impl::sync_sandbox_view_model() {
    if (!world) return true;
    const std::optional<std::uint8_t> tool = world->selected_tool_id();
    if (!tool) return true;
    WeaponViewModelState& state = weapon_view_model;
    if (state.loaded_tool == tool) return true;
    const PerformanceScope scope("local_viewmodel", view_model_load_budget_us);

    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
    if (tinted_by_block_color(*tool)) {
        const world::VxlColor c = world->block_color();
        tint = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
    }
    state.muzzle_tips.clear();
    const world::WeaponModelLoadResult loaded = world::load_weapon_models(
        config.retail_asset_root, *tool, tint, world::retail_character_color({44, 117, 179, 255}),
        static_cast<std::uint8_t>(model_detail_factor(applied_settings.graphics.model_quality)),
        nullptr, false);
    if (!loaded.success) {
        state.error = "sandbox weapon model failed: " + loaded.error;
        return false;
    }
    // The old meshes are cleared only after the new models were read, so a failed read does not
    // empty the renderer.
    world_renderer.clear_view_model();
    // Slots are handed out in a fixed order: weapon parts, sight, pin, arms.
    // sandbox_view_model_draws uses a part's slot number as its index into the muzzle tips and
    // pose parts, so the parts have to come first.
    ViewModelSlotAllocator slots;
    state.sight_slot.reset();
    state.pin_slot.reset();
    state.arm_slots.reset();
    for (const world::WeaponModelPart& part : loaded.set.parts) {
        const std::optional<std::uint32_t> slot = slots.take();
        if (!slot || !world_renderer.set_view_model_mesh(*slot, part.mesh)) {
            state.error = std::string(view_model_messages::parts_overflow);
            return false;
        }
        const world::ViewModelMuzzleTip tip = world::view_model_muzzle_tip(part.mesh);
        // One entry per part, empty where the mesh has no valid tip, so that the index keeps
        // matching the slot.
        state.muzzle_tips.push_back(tip.valid ? std::optional(tip.point) : std::nullopt);
    }
    // Uploads an optional part and notes its slot. A weapon without that part counts as success
    // and uses no slot; running out of slots or a failed upload is an error.
    const auto place = [&](const std::optional<world::WeaponModelPart>& part,
                           std::optional<std::uint32_t>& kept, std::string_view overflow) {
        if (!part) return true;
        const std::optional<std::uint32_t> slot = slots.take();
        if (!slot || !world_renderer.set_view_model_mesh(*slot, part->mesh)) {
            state.error = std::string(overflow);
            return false;
        }
        kept = slot;
        return true;
    };
    if (!place(loaded.set.sight, state.sight_slot, view_model_messages::sight_overflow) ||
        !place(loaded.set.sight_pin, state.pin_slot, view_model_messages::pin_overflow))
        return false;
    if (class_arm_meshes.size() == 2) {
        // If there is no room for both arms, the weapon still loads and is drawn without them.
        // Only a failed upload of an arm is an error.
        if (const auto arms = slots.take_arms()) {
            if (!world_renderer.set_view_model_mesh(arms->upper, class_arm_meshes[0]) ||
                !world_renderer.set_view_model_mesh(arms->lower, class_arm_meshes[1])) {
                state.error = std::string(view_model_messages::arm_upload_failed);
                return false;
            }
            state.arm_slots = arms;
        }
    }
    state.next_free = slots.next_free();
    // Set last, after each upload has succeeded. A failure on the way returns before this line, so
    // the next sync finds the tool still not loaded and tries again.
    state.loaded_tool = tool;
    return true;
}

// Turns the loaded meshes and the current pose into draws. While zoomed these are the sight, its
// pin and the flash; otherwise the weapon parts, the arms and the flash.
std::vector<render::ViewModelDraw> NativeFrontendModule::Impl::sandbox_view_model_draws() {
    std::vector<render::ViewModelDraw> draws;
    const WeaponViewModelState& state = weapon_view_model;
    if (!world || !state.loaded_tool || !world->weapon_view_model_visible()) return draws;
    const std::uint8_t tool = *state.loaded_tool;
    // Comes after the visibility test, so mouse motion is not used up by a frame that draws no
    // weapon.
    const std::array<double, 3> s = first_person_sway();
    const world::Vec3 shake = world->weapon_view_model_shake();
    const world::ViewModelVector offset{s[0] + shake.x, s[1] + shake.y, s[2] + shake.z};
    const world::WeaponViewModelPose pose =
        world::evaluate_weapon_view_model(world::compose_weapon_view_model_input(
            tool, world->seconds_since_primary(), world->weapon_action_sequence(), offset,
            world->pullout_remaining(), world->weapon_mechanism_phase()));

    if (world->zoomed()) {
        // A weapon without a sight mesh draws nothing while zoomed, not even a muzzle flash.
        if (!state.sight_slot) return draws;
        const world::RetailSightPose sight = world::evaluate_weapon_sight(tool);
        draws.push_back(view_draw(*state.sight_slot, sight_transform(sight)));
        if (sight.has_pin && state.pin_slot)
            draws.push_back(view_draw(*state.pin_slot, sight_pin_matrix(sight)));
        append_local_view_muzzle_flash(draws, tool, true, {}, std::nullopt);
        return draws;
    }
    std::vector<ViewMuzzleAnchor> anchors;
    // Goes through each slot in use and skips the sight, pin and arms, which have transforms of
    // their own. An unset sight or pin slot equals no i, so it skips nothing.
    for (std::uint32_t i = 0; i < state.next_free; ++i) {
        if (i == state.sight_slot || i == state.pin_slot ||
            (state.arm_slots && (i == state.arm_slots->upper || i == state.arm_slots->lower)))
            continue;
        // Parts beyond those the pose describes follow its base part. With three meshes and a
        // part_count of 1, slot 0 uses parts[0] and slots 1 and 2 use base_part.
        const world::WeaponViewModelPartPose& part =
            i < pose.part_count ? pose.parts[i] : pose.base_part;
        const Mat4 transform = view_model_part_transform(part, pose);
        draws.push_back(view_draw(i, transform));
        if (i < state.muzzle_tips.size() && state.muzzle_tips[i])
            anchors.push_back({transform, *state.muzzle_tips[i]});
    }
    std::optional<ViewMuzzleAnchor> anchor;
    // The chosen index refers to the anchors list, which holds only parts with a muzzle tip, and
    // not to a slot.
    if (const auto chosen = choose_view_muzzle_anchor(anchors)) anchor = anchors[chosen->index];
    if (pose.arms_visible && state.arm_slots) {
        // The one lower-arm mesh is drawn twice, with arm poses 1 and 2, and the upper-arm mesh
        // once with pose 0. Two uploaded meshes thus give three draws.
        draws.push_back(
            view_draw(state.arm_slots->lower, view_model_arm_transform(pose.arm_parts[1], pose)));
        draws.push_back(
            view_draw(state.arm_slots->lower, view_model_arm_transform(pose.arm_parts[2], pose)));
        draws.push_back(
            view_draw(state.arm_slots->upper, view_model_arm_transform(pose.arm_parts[0], pose)));
    }
    // Uses the pose's own motion offset, so that the flash moves along with the weapon.
    append_local_view_muzzle_flash(draws, tool, false, pose.motion_offset, anchor);
    return draws;
}

std::vector<render::ViewModelDraw> NativeFrontendModule::Impl::view_model_draws() {
    if (death_camera.active() || !world) return {};
    if (world->weapon_sandbox_enabled()) return sandbox_view_model_draws();
    // The tutorial's three tools are drawn by the tutorial's own view model.
    return {};
}

void NativeFrontendModule::Impl::sync_view_model() {
    if (world) sync_minimap_hud_state();
    if (world && world_renderer.is_initialized()) {
        // The block ghost's cubes follow the block colour.
        const world::VxlColor color = world->block_color();
        const std::uint32_t packed = color_key(color);
        // The cubes are rebuilt only when the packed block colour differs from the one last
        // uploaded, not on each call.
        if (preview_cube_color != packed) {
            world::VxlColor solid = color;
            // The preview cube is made fully opaque whatever alpha the block colour carries.
            solid.a = 255;
            // Both ghosts are uploaded together, although the refused one is red for any block
            // colour. If the first upload fails, the second is not attempted.
            if (!world_renderer.set_world_model_mesh(world_model_slots::block_ghost,
                                                     world::placement_preview_cube(solid)) ||
                !world_renderer.set_world_model_mesh(
                    world_model_slots::refused_block_ghost,
                    world::placement_preview_cube({255, 0, 0, 255}))) {
                status_message = "placement preview mesh synchronization failed: " +
                                 std::string(world_renderer.last_error());
            } else {
                // Stored only once both uploads have succeeded, so after a failure the next call
                // tries again.
                preview_cube_color = packed;
            }
        }
    }
    // Called without a world too, because that is how the toolbar gets emptied and hidden;
    // feed_hud_state below does the same for the readouts.
    feed_hud_inventory();
    // A failed weapon model only sets the message. The HUD is still fed afterwards, so ammunition
    // and blocks stay current.
    if (world && world->weapon_sandbox_enabled() && !sync_sandbox_view_model())
        status_message = weapon_view_model.error;
    feed_hud_state();
}

}  // namespace quarrion::frontend
