// The first person: the held weapon's view-model meshes and draws, its sight
// and arms, the local muzzle flash, the sway and bob, and the block preview
// cubes that the placement ghosts are drawn with.
#include <algorithm>
#include <cmath>

#include "audio/openal_frontend_audio.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/packets/roster.h"
#include "platform/window_port.h"
#include "world/effects/cube_mesh.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/kv6_model.h"
#include "world/models/retail_presentation.h"
#include "world/models/weapon_model_set.h"
#include "world/models/weapon_view_model.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Two milliseconds, handed to the performance scope around a sandbox model load.
constexpr std::int64_t view_model_load_budget_us = 2'000;
constexpr const char* view_flash_model = "kv6/muzzleflash_default.kv6";
constexpr std::uint32_t switch_sound = 13;  // "switch.ogg"
constexpr std::uint8_t pistol_kind = 2;
// tutorial_view.kind indexes this array directly, so a new kind needs an entry here.
constexpr std::array<std::uint8_t, 3> tutorial_tool_ids{5, 2, 17};  // by tutorial view kind
constexpr double tutorial_crosshair_radius = 6.0;                   // pixels

// Tools whose model takes the player's block colour. The colour is applied when the model is
// loaded, so a later change shows only after another load.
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

// Turns the mouse motion gathered since the last call into x and y sway plus a walking bob. The
// motion is consumed, so a second call in the same frame adds no further movement of the mouse.
std::array<double, 3> PresentationRoomImpl::first_person_sway() {
    const double dx = mouse_motion[0];
    const double dy = mouse_motion[1];
    mouse_motion = {};
    // The sway advances even when weapon motion is switched off below, so the gathered mouse
    // motion is used up and does not come back as a jump when the setting returns. The height is
    // held at 1 or more for a window without any.
    const std::array<double, 2> s =
        sway.advance(dx, dy, services_.window_extent.width,
                     std::max<std::uint32_t>(services_.window_extent.height, 1));
    if (!services_.applied_settings.main.weapon_motion) return {0.0, 0.0, 0.0};
    if (!services_.world) return {s[0], s[1], 0.0};
    const world::PlayerMovementState& player = services_.world->player();
    // The larger horizontal component stands for the speed: a velocity of (3, -4) counts as 4, not
    // 5.
    const double speed = std::max(std::abs(player.velocity.x), std::abs(player.velocity.y));
    const double bob = view_model_bob(services_.world->ticks_simulated(), speed);
    // In the air the vertical velocity moves the weapon too; a velocity.z of 2 adds 0.4 to the
    // vertical sway.
    const double sway_y = player.airborne ? s[1] + 0.2 * player.velocity.z : s[1];
    return {s[0], sway_y, bob};
}

// Adds the local flash to the draws while one is running for this tool, and returns whether it
// did. A flash left over from another tool is not shown on the new one.
bool PresentationRoomImpl::append_local_view_muzzle_flash(std::vector<render::ViewModelDraw>& draws,
                                                          std::uint8_t tool, bool zoomed,
                                                          world::ViewModelVector offset,
                                                          std::optional<ViewMuzzleAnchor> anchor) {
    // Written as a negated comparison so that a remaining time that is not a number also counts as
    // finished.
    if (!local_view_flash.active || local_view_flash.tool != tool ||
        !(local_view_flash.remaining > 0.0f))
        return false;
    const world::ViewMuzzleFlashPose flash =
        world::evaluate_retail_view_muzzle_flash(tool, zoomed, offset, local_view_flash.roll);
    if (!flash.visible) return false;
    // Clearing the view model empties this slot along with the weapon's, so the mesh is kept on
    // this side and uploaded again when the slot is found empty.
    if (!services_.world_renderer.view_model_mesh_resident(view_model_slots::muzzle_flash)) {
        // Marked before the attempt, so a model that cannot be loaded is not read from disk again
        // on every frame of every flash.
        if (!view_flash_mesh_tried) {
            view_flash_mesh_tried = true;
            if (const auto model = load_runtime_model(view_flash_model, nullptr))
                view_flash_mesh = runtime_model_mesh(*model);
        }
        if (!view_flash_mesh || !services_.world_renderer.set_view_model_mesh(
                                    view_model_slots::muzzle_flash, *view_flash_mesh))
            return false;
    }
    Mat4 transform = view_muzzle_flash_transform(flash);
    const auto placement = world::retail_view_muzzle_flash(tool);
    // The anchored transform puts the flash on the drawn muzzle and replaces the fixed pose only
    // when all of these hold. Aiming has no drawn muzzle, and callers without one pass an empty
    // anchor.
    if (!zoomed && anchor && placement && placement->anchored &&
        effective_shader_quality() != settings::ShaderQuality::compatibility)
        transform = anchored_view_muzzle_flash_transform(flash, anchor->transform, anchor->tip,
                                                         placement->anchored_size);
    draws.push_back(view_draw(view_model_slots::muzzle_flash, transform, true));
    return true;
}

// The roster's entry for the local player decides, and the world's debug class fills in when there
// is none. That fallback uses the world without a check, so callers must have one.
std::uint8_t PresentationRoomImpl::first_person_class() const {
    if (const std::optional<std::uint8_t> local = presented_local_player())
        if (const network::RemotePlayerReplica* own = services_.live_match.roster.player(*local))
            return own->class_id;
    return services_.world->debug_class_id();
}

// Brings the sandbox weapon's meshes in line with the tool in hand, the arms, the colours and the
// equipped skin. It returns early when nothing changed. A false result leaves its reason in
// state.error, and since loaded_tool is set only on success, the next sync tries the new tool
// again.
bool PresentationRoomImpl::sync_sandbox_view_model() {
    if (!services_.world) return true;
    WeaponViewModelState& state = weapon_view_model;
    // The arms come first because the comparisons below read arm_cache, which has to describe the
    // current class by then.
    if (RoomResult arms = services_.world_room.load_tutorial_class_arms(first_person_class());
        !arms.error.empty()) {
        state.error = std::move(arms.error);
        return false;
    }
    // Other arms (a new class or colour) are a new model, and so is a new
    // team: its colour is baked into the sleeves and the weapon.
    const bool arms = arm_cache.loaded && arm_cache.default_arms;
    const world::VxlColor team = local_team_color();
    const bool recoloured = state.arms_color != arm_cache.color || state.team_color != team;
    const bool rebuilt = state.arms_class != arm_cache.class_id || state.with_arms != arms;
    // Remembered before the reset below, so that a reload of the same tool can be told from a
    // change of tool.
    const std::optional<std::uint8_t> shown = state.loaded_tool;
    if (state.loaded_tool && (rebuilt || recoloured)) state.loaded_tool.reset();
    const std::optional<std::uint8_t> tool = services_.world->selected_tool_id();
    if (!tool) return true;
    if (state.loaded_tool == tool) return true;
    const PerformanceScope scope("local_viewmodel", view_model_load_budget_us);
    // A new colour on the tool in hand is no weapon switch.
    const bool switched = state.ever_loaded && (rebuilt || shown != tool);

    std::array<float, 3> tint{1.0f, 1.0f, 1.0f};
    // White leaves the other tools' colours as they are. A block colour channel of 255 becomes 1.0
    // and one of 51 becomes 0.2.
    if (tinted_by_block_color(*tool)) {
        const world::VxlColor c = services_.world->block_color();
        tint = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
    }
    const std::optional<InventoryCosmetic> cosmetic =
        local_cosmetic("weapon:" + std::to_string(*tool) + ":view");
    // The old weapon's script, tips and muzzle point go before anything new is loaded. A point
    // left behind would let the new weapon's shots start at the old one's muzzle until it is
    // drawn.
    clear_scripted_weapon();
    state.muzzle_tips.clear();
    view_muzzle_anchor.reset();
    if (load_scripted_weapon(cosmetic ? &*cosmetic : nullptr, *tool)) {
        // The same bookkeeping as at the end of this method; without it the next sync would see a
        // difference and load the skin again. loaded_tool is already set by load_scripted_weapon,
        // which also plays the skin's raise cue, so the switch sound is left out.
        state.ever_loaded = true;
        state.arms_class = arm_cache.class_id;
        state.with_arms = arms;
        state.arms_color = arm_cache.color;
        state.team_color = team;
        return true;  // the skin stands in for the whole model
    }
    const std::optional<world::WeaponCosmeticFinish> finish = inventory_weapon_finish(
        cosmetic ? &*cosmetic : nullptr, services_.config.retail_asset_root, *tool);
    const world::WeaponModelLoadResult loaded = world::load_weapon_models(
        services_.config.retail_asset_root, *tool, tint, world::retail_character_color(team),
        static_cast<std::uint8_t>(
            model_detail_factor(services_.applied_settings.graphics.model_quality)),
        finish ? &*finish : nullptr, false);
    if (!loaded.success) {
        state.error = "sandbox weapon model failed: " + loaded.error;
        return false;
    }
    services_.world_renderer.clear_view_model();
    ViewModelSlotAllocator slots;
    // These are filled only when the new weapon has the part, so the old values must go, or the
    // draws would take an ordinary part's slot for a sight or an arm.
    state.sight_slot.reset();
    state.pin_slot.reset();
    state.arm_slots.reset();
    // Weapon parts take their slots before the sight and arms because sandbox_view_model_draws
    // uses one index for the slot, the part's pose and its muzzle tip.
    for (const world::WeaponModelPart& part : loaded.set.parts) {
        const std::optional<std::uint32_t> slot = slots.take();
        if (!slot || !services_.world_renderer.set_view_model_mesh(*slot, part.mesh)) {
            state.error = std::string(view_model_messages::parts_overflow);
            return false;
        }
        const world::ViewModelMuzzleTip tip = world::view_model_muzzle_tip(part.mesh);
        // A part without a usable tip gets an empty entry instead of none, which keeps the later
        // tips at the index of their part.
        state.muzzle_tips.push_back(tip.valid ? std::optional(tip.point) : std::nullopt);
    }
    // Uploads an optional part. A weapon without the part counts as success, and the slot is noted
    // only after the upload worked, so a noted slot has a mesh.
    const auto place = [&](const std::optional<world::WeaponModelPart>& part,
                           std::optional<std::uint32_t>& kept, std::string_view overflow) {
        if (!part) return true;
        const std::optional<std::uint32_t> slot = slots.take();
        if (!slot || !services_.world_renderer.set_view_model_mesh(*slot, part->mesh)) {
            state.error = std::string(overflow);
            return false;
        }
        kept = slot;
        return true;
    };
    if (!place(loaded.set.sight, state.sight_slot, view_model_messages::sight_overflow) ||
        !place(loaded.set.sight_pin, state.pin_slot, view_model_messages::pin_overflow))
        return false;
    if (arms) {
        // When no slots are left for the arms the weapon is shown without them and no error is
        // raised; only a failed upload stops the load.
        if (const auto arm_slots = slots.take_arms()) {
            if (!services_.world_renderer.set_view_model_mesh(arm_slots->upper, arm_meshes[0]) ||
                !services_.world_renderer.set_view_model_mesh(arm_slots->lower, arm_meshes[1])) {
                state.error = std::string(view_model_messages::arm_upload_failed);
                return false;
            }
            state.arm_slots = arm_slots;
        }
    }
    if (switched && services_.audio_ready && services_.audio)
        services_.audio->play_head_relative_one_shot(switch_sound, 1.0f);
    // Marks the end of the slots in use, which bounds the draw loop.
    state.next_free = slots.next_free();
    // Set only now that every upload has worked; an earlier failure must not leave this tool
    // looking loaded.
    state.loaded_tool = tool;
    state.ever_loaded = true;
    state.arms_class = arm_cache.class_id;
    state.with_arms = arms;
    state.arms_color = arm_cache.color;
    state.team_color = team;
    // Clearing the slots took the tutorial's meshes too, so they are marked for another upload.
    tutorial_view = {};
    return true;
}

void PresentationRoomImpl::sandbox_view_model_draws(std::vector<render::ViewModelDraw>& draws) {
    draws.clear();
    const WeaponViewModelState& state = weapon_view_model;
    if (!services_.world || !state.loaded_tool) return;
    const std::uint8_t tool = *state.loaded_tool;
    if (scripted_skin.weapon) {
        draws = scripted_weapon_draws();
        // The weapon is tested again because scripted_weapon_draws may have just retired the skin.
        // A skin with flash images of its own does not get the ordinary flash on top.
        if (!draws.empty() && scripted_skin.weapon && !scripted_skin.images.has_flash_sprites()) {
            const std::array<double, 3> s = first_person_sway();
            append_local_view_muzzle_flash(draws, tool, services_.world->zoomed(),
                                           {s[0], s[1], s[2]}, std::nullopt);
        }
        return;
    }
    if (!services_.world->weapon_view_model_visible()) return;
    const std::array<double, 3> s = first_person_sway();
    const world::Vec3 shake = services_.world->weapon_view_model_shake();
    // Recoil shake and sway are summed into one offset, which moves the whole pose, arms included.
    const world::ViewModelVector offset{s[0] + shake.x, s[1] + shake.y, s[2] + shake.z};
    const world::WeaponViewModelPose pose =
        world::evaluate_weapon_view_model(world::compose_weapon_view_model_input(
            tool, services_.world->seconds_since_primary(),
            services_.world->weapon_action_sequence(), offset, services_.world->pullout_remaining(),
            services_.world->weapon_mechanism_phase()));

    if (services_.world->zoomed()) {
        // While aiming only the sight is drawn, in place of the weapon and arms. A weapon without
        // a sight model draws nothing here, so its flash is left out as well.
        if (!state.sight_slot) return;
        const world::RetailSightPose sight = world::evaluate_weapon_sight(tool);
        draws.push_back(view_draw(*state.sight_slot, sight_transform(sight)));
        if (sight.has_pin && state.pin_slot)
            draws.push_back(view_draw(*state.pin_slot, sight_pin_matrix(sight)));
        record_zoomed_view_muzzle(tool);
        append_local_view_muzzle_flash(draws, tool, true, {}, std::nullopt);
        return;
    }
    // A member is reused because clearing a vector keeps its storage, which spares an allocation
    // on each frame.
    std::vector<ViewMuzzleAnchor>& anchors = view_muzzle_anchors;
    anchors.clear();
    for (std::uint32_t i = 0; i < state.next_free; ++i) {
        // Sight, pin and arms share the slot range but have poses of their own. An empty optional
        // is unequal to any slot number, so a weapon without these parts skips nothing.
        if (i == state.sight_slot || i == state.pin_slot ||
            (state.arm_slots && (i == state.arm_slots->upper || i == state.arm_slots->lower)))
            continue;
        // A part beyond the posed ones moves with the base: with a part_count of 2, slots 0 and 1
        // have their own pose and slot 2 follows base_part.
        const world::WeaponViewModelPartPose& part =
            i < pose.part_count ? pose.parts[i] : pose.base_part;
        const Mat4 transform = view_model_part_transform(part, pose);
        draws.push_back(view_draw(i, transform));
        if (i < state.muzzle_tips.size() && state.muzzle_tips[i])
            anchors.push_back({transform, *state.muzzle_tips[i]});
    }
    // Also stores the point that local_muzzle_point hands to the next local shots, so tracers
    // start from the weapon as last drawn.
    const std::optional<ViewMuzzleAnchor> anchor = record_view_muzzle_anchor(anchors);
    // Two meshes make three draws: the lower one is drawn twice, with arm poses 1 and 2, and the
    // upper one once, with pose 0.
    if (pose.arms_visible && state.arm_slots) {
        draws.push_back(
            view_draw(state.arm_slots->lower, view_model_arm_transform(pose.arm_parts[1], pose)));
        draws.push_back(
            view_draw(state.arm_slots->lower, view_model_arm_transform(pose.arm_parts[2], pose)));
        draws.push_back(
            view_draw(state.arm_slots->upper, view_model_arm_transform(pose.arm_parts[0], pose)));
    }
    append_local_view_muzzle_flash(draws, tool, false, pose.motion_offset, anchor);
    return;
}

void PresentationRoomImpl::tutorial_view_model_draws(std::vector<render::ViewModelDraw>& draws) {
    draws.clear();
    if (!services_.world || !tutorial_view.visible || !services_.world->weapon_view_model_visible())
        return;
    const std::uint8_t kind = tutorial_view.kind;
    const std::uint8_t tool = tutorial_tool_ids[kind];
    const double pull = services_.world->pullout_remaining();
    // Drawing the weapon pulls it down and aside: with 0.4 seconds left both x and y shift by -2,
    // and the shift reaches 0 as the time runs out.
    const double shift = pull > 0.0 ? -5.0 * pull : 0.0;
    const std::array<double, 3> s = first_person_sway();
    const world::WeaponViewModelPose pose = world::evaluate_retail_view_model(
        {kind, services_.world->seconds_since_primary(), s[0] + shift, s[1] + shift, s[2]});

    // If the sight did not upload, an aiming player keeps the ordinary pistol view below instead
    // of an empty screen.
    if (kind == pistol_kind && services_.world->zoomed() && tutorial_view.sight_loaded) {
        const world::RetailSightPose sight = world::evaluate_weapon_sight(tool);
        draws.push_back(view_draw(tutorial_view_model_slots::pistol_sight, sight_transform(sight)));
        if (sight.has_pin && tutorial_view.pin_loaded)
            draws.push_back(
                view_draw(tutorial_view_model_slots::pistol_sight_pin, sight_pin_matrix(sight)));
        record_zoomed_view_muzzle(tool);
        append_local_view_muzzle_flash(draws, tool, true, {}, std::nullopt);
        return;
    }
    const Mat4 transform = view_model_part_transform(pose.base_part, pose);
    // The kind doubles as the slot number. This holds only while the block, spade and pistol slots
    // are 0, 1 and 2, the same numbers that sync_tutorial_view_model gives their kinds.
    draws.push_back(view_draw(kind, transform));
    std::optional<ViewMuzzleAnchor> anchor;
    // The pistol is the only tutorial tool that fires from a muzzle, so the others record no
    // anchor and get no flash.
    if (kind == pistol_kind && tutorial_view.pistol_tip) {
        const ViewMuzzleAnchor candidate{transform, *tutorial_view.pistol_tip};
        anchor = record_view_muzzle_anchor(std::span(&candidate, 1));
    }
    // The tutorial always shows its arms; odd debug views use the tinted copies.
    const bool alternate = debug_view_mode % 2 == 1;
    // The tinted copies are three separate meshes in a row, upper first and then one for each
    // lower draw, while the ordinary arms use a single lower mesh for both.
    const std::uint32_t lower = alternate ? tutorial_view_model_slots::alternate_arms_first + 1
                                          : tutorial_view_model_slots::lower_arm;
    const std::uint32_t second_lower = alternate
                                           ? tutorial_view_model_slots::alternate_arms_first + 2
                                           : tutorial_view_model_slots::lower_arm;
    const std::uint32_t upper = alternate ? tutorial_view_model_slots::alternate_arms_first
                                          : tutorial_view_model_slots::upper_arm;
    draws.push_back(view_draw(lower, view_model_arm_transform(pose.arm_parts[1], pose)));
    draws.push_back(view_draw(second_lower, view_model_arm_transform(pose.arm_parts[2], pose)));
    draws.push_back(view_draw(upper, view_model_arm_transform(pose.arm_parts[0], pose)));
    if (kind == pistol_kind)
        append_local_view_muzzle_flash(draws, tool, false, pose.motion_offset, anchor);
    return;
}

void PresentationRoomImpl::sync_tutorial_view_model() {
    // Uploads once and then again whenever tutorial_view has been reset, which happens when a
    // sandbox weapon takes over the slots or the models are marked stale.
    if (services_.world && services_.world_renderer.is_initialized() && !tutorial_view.uploaded) {
        const std::pair<world::TutorialTool, std::uint32_t> tools[] = {
            {world::TutorialTool::block, tutorial_view_model_slots::block},
            {world::TutorialTool::spade, tutorial_view_model_slots::spade},
            {world::TutorialTool::pistol, tutorial_view_model_slots::pistol}};
        for (const auto& [tutorial_tool, slot] : tools) {
            const auto it = tutorial_tool_meshes.find(tutorial_tool);
            if (it != tutorial_tool_meshes.end() && !it->second.indices.empty())
                services_.world_renderer.set_view_model_mesh(slot, it->second);
        }
        // The five arm meshes go into consecutive slots from upper_arm on, so the slot numbers the
        // draws use must follow the order of arm_meshes.
        for (std::uint32_t i = 0; i < arm_meshes.size(); ++i)
            if (!arm_meshes[i].indices.empty())
                services_.world_renderer.set_view_model_mesh(
                    tutorial_view_model_slots::upper_arm + i, arm_meshes[i]);
        const auto upload = [&](const std::optional<world::WeaponModelPart>& part,
                                std::uint32_t slot) {
            return part && !part->mesh.indices.empty() &&
                   services_.world_renderer.set_view_model_mesh(slot, part->mesh);
        };
        tutorial_view.sight_loaded =
            upload(pistol_view_meshes[0], tutorial_view_model_slots::pistol_sight);
        tutorial_view.pin_loaded =
            upload(pistol_view_meshes[1], tutorial_view_model_slots::pistol_sight_pin);
        // The tip means something only when a pistol mesh was kept, so it is copied only then and
        // the draws can test it.
        tutorial_view.pistol_tip.reset();
        if (tutorial_tool_meshes.contains(world::TutorialTool::pistol))
            tutorial_view.pistol_tip = pistol_muzzle_tip;
        // Set even if a mesh was missing or refused, so a failed upload is not repeated on each
        // sync.
        tutorial_view.uploaded = true;
    }
    std::optional<std::uint8_t> kind;
    if (services_.world)
        if (const std::optional<world::TutorialTool> equipped = services_.world->equipped_tool()) {
            if (*equipped == world::TutorialTool::block) kind = 0;
            if (*equipped == world::TutorialTool::spade) kind = 1;
            if (*equipped == world::TutorialTool::pistol) kind = pistol_kind;
        }
    const bool visible = kind.has_value();
    const bool changed_visibility = visible != tutorial_view.visible;
    // Counts only a change from one visible tool to another. Going from block to pistol plays the
    // switch sound; taking out a tool after having none does not. The order of the tests also
    // keeps an empty kind from being read.
    const bool changed_kind = !changed_visibility && visible && *kind != tutorial_view.kind;
    if (changed_kind && services_.audio_ready && services_.audio)
        services_.audio->play_head_relative_one_shot(switch_sound, 1.0f);
    // While a world is shown the crosshair follows the view model every
    // sync, as the sandbox's follows its tool: a crosshair something else
    // showed or hid meanwhile is put right.
    const bool follow = services_.world && !services_.hud.previewing();
    if (changed_visibility || changed_kind) {
        tutorial_view.visible = visible;
        // When the tool is put away the last kind is kept, and only visible says that it is not
        // shown.
        if (kind) tutorial_view.kind = *kind;
    }
    if (changed_visibility || changed_kind || follow)
        services_.hud.show_crosshair(visible, tutorial_crosshair_radius, true);
}

// Picks the sandbox or tutorial draws. The list is emptied on the early path too, because the
// caller hands in the same vector and would otherwise show last frame's weapon over the death
// view.
void PresentationRoomImpl::view_model_draws(std::vector<render::ViewModelDraw>& draws) {
    if (death_camera.active() || !services_.world || local_jetpack_death_state()) {
        draws.clear();
        return;
    }
    if (services_.world->weapon_sandbox_enabled())
        sandbox_view_model_draws(draws);
    else
        tutorial_view_model_draws(draws);
}

// Brings the first person up to date before it is drawn. Stale models are dropped before the
// sandbox or tutorial sync runs, so the rebuild happens in this same call, and the crosshair is
// fed after the sandbox tool is settled.
void PresentationRoomImpl::sync_view_model() {
    if (services_.world) services_.overlays.sync_minimap_hud_state();
    if (services_.world && debug_view_class != services_.world->debug_class_id()) {
        debug_view_class = services_.world->debug_class_id();
        debug_view_mode = 0;  // the alternate arms belong to the class they were chosen for
    }
    // The held building tool's previews follow its colour, prefab and item
    // (a failure is said).
    sync_placement_preview_meshes();
    // A changed skin choice or model setting builds every first-person model
    // again.
    if (first_person_models_stale) {
        // Without a loaded tool the sandbox sync loads again, and an empty tutorial_view uploads
        // again. The latter also resets visible, so the tutorial tool reappears as newly shown and
        // makes no switch sound.
        weapon_view_model.loaded_tool.reset();
        tutorial_view = {};
        first_person_models_stale = false;
    }
    // The design preview's HUD is not the session's.
    const bool feed_hud = !services_.hud.previewing();
    if (feed_hud) feed_hud_inventory();
    if (!services_.world || !services_.world->weapon_sandbox_enabled()) {
        if (feed_hud) feed_hud_state();
        sync_tutorial_view_model();
        return;
    }
    // A failed model is reported but does not hold back the HUD, which still follows the tool
    // below.
    if (!sync_sandbox_view_model()) say_failure(weapon_view_model.error);
    if (!feed_hud) return;
    feed_hud_crosshair();
    feed_hud_state();
}

// Only raises a flag, so several changes before the next sync_view_model cost one rebuild.
void PresentationRoomImpl::mark_first_person_models_stale() {
    first_person_models_stale = true;
}

// Steps through 0 to 7 and back to 0. The tutorial's arms change with every step, since odd values
// show the tinted copies.
void PresentationRoomImpl::step_debug_view_mode() {
    debug_view_mode = static_cast<std::uint8_t>((debug_view_mode + 1) % 8);
}

// Forgets which tool is loaded, so the next sandbox sync builds the model again even for the same
// tool. The meshes already in the slots are not touched here.
void PresentationRoomImpl::reload_weapon_view_model() {
    weapon_view_model.loaded_tool.reset();
}

float PresentationRoomImpl::view_flash_remaining() const {
    return local_view_flash.remaining;
}

bool PresentationRoomImpl::view_flash_active() const {
    return local_view_flash.active;
}

// Writes back only the time left and the active flag; the flash keeps its tool and roll, so it
// does not turn while it fades.
void PresentationRoomImpl::keep_aged_view_flash(float remaining, bool active) {
    local_view_flash.remaining = remaining;
    local_view_flash.active = active;
}

bool PresentationRoomImpl::tool_meshes_loaded() const {
    return !tutorial_tool_meshes.empty();
}

// The first mesh kept for a tool wins and a later one is ignored. The muzzle tip is measured on
// the stored mesh, because the parameter has been moved from by then.
void PresentationRoomImpl::keep_tool_mesh(world::TutorialTool tool, world::ChunkMesh mesh) {
    const auto [it, inserted] = tutorial_tool_meshes.try_emplace(tool, std::move(mesh));
    if (inserted && tool == world::TutorialTool::pistol) {
        pistol_muzzle_tip = world::view_model_muzzle_tip(it->second).point;
    }
}

// The order matters: sync_tutorial_view_model takes entry 0 as the sight and entry 1 as its pin.
// An empty part is allowed and just stays without an upload.
void PresentationRoomImpl::keep_pistol_view_meshes(std::optional<world::WeaponModelPart> sight,
                                                   std::optional<world::WeaponModelPart> pin) {
    pistol_view_meshes = {std::move(sight), std::move(pin)};
}

const TutorialArmCache& PresentationRoomImpl::class_arm_cache() const {
    return arm_cache;
}

// Meshes and cache are replaced together, because the sandbox sync decides from the cache's class
// and colour whether the arms changed and then uploads mesh 0 as the upper arm and mesh 1 as the
// lower.
void PresentationRoomImpl::keep_class_arms(std::array<world::ChunkMesh, 5> meshes,
                                           TutorialArmCache cache) {
    arm_meshes = std::move(meshes);
    arm_cache = std::move(cache);
}

// Touches only the failure record; the arms kept earlier and their class and colour stay as they
// were.
void PresentationRoomImpl::remember_class_arm_failure(TutorialArmFailure failure) {
    arm_cache.failure = std::move(failure);
}

}  // namespace quarrion::frontend
