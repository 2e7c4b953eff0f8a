// A weapon cosmetic's scripted skin in first person: loading the pack into
// the view-model slots and the audio module, running its script once per
// presented frame (once per shot fired since the last one), turning its frame
// into view-model draws and sounds, drawing its screen images, and retiring a
// skin that fails for the rest of the run.
#include <algorithm>
#include <cmath>

#include "audio/openal_frontend_audio.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "network/protocol168/packets/roster.h"
#include "platform/window_port.h"
#include "render/ui_renderer.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/retail_presentation.h"
#include "world/models/scripted_weapon.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

constexpr float skin_sound_gain = 0.125f;

// Transposes the script's matrix into the row-major order that the draws carry. The x translation
// at index 12 (column 3, row 0) lands at index 3 (row 0, column 3); without the swap it would sit
// in the bottom row.
Mat4 row_major(const std::array<float, 16>& column_major) {
    Mat4 m{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[r * 4 + c] = column_major[c * 4 + r];
    return m;
}

}  // namespace

// Returns a copy, so callers do not hold a pointer into the inventory. It is empty both when
// nothing is equipped in the slot and when the player has turned skins off, and callers treat the
// two alike.
std::optional<InventoryCosmetic> PresentationRoomImpl::local_cosmetic(
    const std::string& slot_key) const {
    if (!services_.applied_settings.main.show_skins) return std::nullopt;
    const InventoryCosmetic* cosmetic = services_.inventory->equipped_collection_item(slot_key);
    if (!cosmetic) return std::nullopt;
    return *cosmetic;
}

// The failed list is left alone by clear_scripted_weapon, so a skin retired once stays refused
// through later weapon switches.
bool PresentationRoomImpl::skin_failed(std::string_view identifier) const {
    return std::find(scripted_skin.failed.begin(), scripted_skin.failed.end(), identifier) !=
           scripted_skin.failed.end();
}

// Gathers the script, mesh slots and sound handles in locals and moves them into scripted_skin
// only when the models are uploaded. A false result tells sync_sandbox_view_model to load the
// ordinary weapon model instead; that covers having no skin at all as well as a failure.
bool PresentationRoomImpl::load_scripted_weapon(const InventoryCosmetic* cosmetic,
                                                std::uint8_t tool) {
    // A skin is used only for a tool listed among its parents, so a cosmetic equipped in the wrong
    // slot falls through to the ordinary model.
    if (!cosmetic || cosmetic->scripted_skin.empty() ||
        std::none_of(cosmetic->parents.begin(), cosmetic->parents.end(),
                     [tool](const InventoryCosmetic::WeaponParent& p) { return p.tool == tool; }) ||
        skin_failed(cosmetic->id))
        return false;
    ScriptedSkinState& skin = scripted_skin;
    auto weapon = std::make_unique<world::ScriptedWeapon>();
    const world::SkinVariantSelection selection =
        services_.inventory->skin_variant_selection(cosmetic->id);
    std::string error;
    // Pack paths are catalogue names under the game folder, never packet text.
    const std::optional<std::filesystem::path> description =
        asset_model_path(services_.config.retail_asset_root.parent_path(), cosmetic->scripted_skin);
    // A path that cannot be resolved and a pack that will not load both retire the skin. In the
    // first case error is still empty, so the message carries the pack path instead.
    if (!description || !weapon->load(*description, error, selection)) {
        skin.failed.push_back(cosmetic->id);
        weapon_view_model.error =
            "Skin animation failed: " + (description ? error : cosmetic->scripted_skin);
        return false;
    }

    // The sleeves and hands in the skin's models take the equipped body of the current class,
    // looked up under a key such as "class:3:body". Without a world the class number is 0.
    world::ClassModelOverrides overrides;
    if (const std::optional<InventoryCosmetic> body = local_cosmetic(
            "class:" + std::to_string(services_.world ? first_person_class() : 0) + ":body"))
        overrides = inventory_character_parts(&*body, services_.config.retail_asset_root);
    // Slots are handed out from 0 again below, so the previous weapon's meshes have to go first.
    // If this load then fails, the ordinary load clears and fills the slots anew.
    services_.world_renderer.clear_view_model();
    std::map<std::uint64_t, std::uint32_t> slots;
    std::map<std::uint64_t, std::uint32_t> sounds;
    std::uint32_t slot = 0;
    const world::VxlColor team = world::retail_character_color(local_team_color());
    const std::vector<world::SkinResource>& resources = weapon->resources();
    // The script refers to a resource by its index here, so both maps are keyed by i while slots
    // stay dense. With a sound at 0 and models at 1 and 2, slots becomes {1: 0, 2: 1}.
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const world::SkinResource& resource = resources[i];
        if (resource.path.empty()) continue;
        if (resource.kind == world::skin_resource_kind::model) {
            const world::ChunkMesh mesh = weapon->model_mesh(i, team, &overrides);
            // One empty mesh, one model too many for the slots or one refused upload gives up the
            // whole skin, so a half-built weapon is not shown. The skin is not added to the failed
            // list here.
            if (mesh.indices.empty() || slot > view_model_slots::last_model_slot ||
                !services_.world_renderer.set_view_model_mesh(slot, mesh)) {
                weapon_view_model.error = "Skin model failed: " + resource.name;
                clear_scripted_weapon();
                return false;
            }
            slots[i] = slot++;
        } else if (resource.kind == world::skin_resource_kind::sound && services_.audio_ready &&
                   services_.audio) {
            sounds[i] = services_.audio->preload_skin_sound(resource.path);
        }
    }
    // A pack that brings no model cannot stand in for the weapon, so the ordinary model is used.
    if (slots.empty()) return false;
    // Has to run before the new state is stored, since it resets the fields filled in below and
    // releases the old skin's images.
    clear_scripted_weapon();
    // A missing sight image is reported but does not stop the skin; its models and sounds still
    // work.
    if (!skin.images.load(services_.ui_renderer, *weapon, error))
        weapon_view_model.error = "Skin sight image failed: " + error;
    if (services_.world && weapon->variant().zoom > 0.0)
        services_.world->set_skin_zoom(tool,
                                       world::skin_variant_zoom_target(weapon->variant().zoom));
    skin.identifier = cosmetic->id;
    skin.model_slots = std::move(slots);
    skin.sound_handles = std::move(sounds);
    skin.weapon = std::move(weapon);
    // Starts the script's clock now, so the first frame's elapsed time does not include the time
    // since the previous skin was last drawn.
    skin.last_update = std::chrono::steady_clock::now();
    if (services_.audio_ready && services_.audio)
        services_.audio->play_cosmetic_cue(skin.identifier, "raise", 0, {}, 1.0f, true);
    weapon_view_model.loaded_tool = tool;
    // The tutorial's meshes were removed with the other slots, so its uploaded flag must drop too,
    // or a later tutorial view would draw from slots that no longer hold them.
    tutorial_view = {};
    return true;
}

// Drops the running script and what was gathered for it, along with the world's zoom override. The
// meshes stay in the renderer's slots until clear_view_model, and the failed list is kept.
void PresentationRoomImpl::clear_scripted_weapon() {
    ScriptedSkinState& skin = scripted_skin;
    if (services_.world && skin.weapon)
        services_.world->set_skin_zoom(weapon_view_model.loaded_tool.value_or(0), {});
    skin.weapon.reset();
    skin.identifier.clear();
    skin.model_slots.clear();
    skin.sound_handles.clear();
    skin.images.clear(services_.ui_renderer);
    skin.pending_shots = 0;
    skin.reload_started = false;
    skin.reload_finished = false;
    skin.input.reset();
    skin.motion = {};
}

// Gathers the player's state into one frame, turns it into script updates, plays the sounds of
// each update and returns the draws of the last one. It advances the script and consumes pending
// actions, so it belongs once in a presented frame.
std::vector<render::ViewModelDraw> PresentationRoomImpl::scripted_weapon_draws() {
    std::vector<render::ViewModelDraw> draws;
    ScriptedSkinState& skin = scripted_skin;
    if (!skin.weapon || !services_.world || !weapon_view_model.loaded_tool) return draws;
    const std::uint8_t tool = *weapon_view_model.loaded_tool;
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    const world::WeaponAmmo* ammo = services_.world->selected_ammo();
    const world::PlayerMovementState& player = services_.world->player();
    const auto now = std::chrono::steady_clock::now();
    const std::array<double, 3> sway = first_person_sway();

    ScriptedWeaponFrame frame;
    frame.seconds_since_update = std::chrono::duration<double>(now - skin.last_update).count();
    frame.zoomed = services_.world->zoomed();
    frame.melee_tool = definition && definition->melee;
    frame.melee_variant = skin.melee_variant;
    frame.reloading = ammo && ammo->reloading;
    frame.sprint_held = services_.world->sent_held(world::TutorialAction::sprint);
    frame.airborne = player.airborne != 0;
    frame.velocity = player.velocity;
    frame.seconds_since_primary = services_.world->seconds_since_primary();
    frame.use_interval = definition ? definition->use_interval : 0.0;
    // pullout_remaining counts as reload time only while the ammo says a reload is running;
    // otherwise the script sees 0.
    frame.reload_left = frame.reloading ? services_.world->pullout_remaining() : 0.0;
    frame.reload_time = definition ? definition->reload_time : 0.0;
    frame.audio_up = services_.audio_ready && services_.audio;
    frame.ammo = ammo ? ammo->clip : 0;
    frame.clip = definition ? definition->clip_size : 0;
    frame.sway_x = sway[0];
    frame.sway_y = sway[1];
    frame.bob = sway[2];
    frame.team_color = local_team_color();
    frame.width = services_.window_extent.width;
    frame.height = services_.window_extent.height;
    skin.last_update = now;

    world::SkinInput input = skin.input.next_input(frame);
    skin.motion.apply(input, services_.applied_settings.main.weapon_motion ? 1.0f : 0.0f);
    const std::vector<world::SkinInput> updates =
        skin_frame_updates(input, skin.pending_shots, skin.reload_started, skin.reload_finished);
    // Cleared as soon as they are folded into updates, so each shot and reload edge reaches the
    // script once, even if an update below fails.
    skin.pending_shots = 0;
    skin.reload_started = false;
    skin.reload_finished = false;
    for (const world::SkinInput& update : updates) {
        std::string error;
        if (!skin.weapon->update(update, error)) {
            // The identifier is copied before clear_scripted_weapon empties it, and loaded_tool is
            // reset after, because the clear reads it to find whose zoom to drop. With no loaded
            // tool the next sync loads again, and skin_failed then steers it to the ordinary
            // model.
            skin.failed.push_back(skin.identifier);
            weapon_view_model.error = "Skin animation stopped: " + error;
            clear_scripted_weapon();
            weapon_view_model.loaded_tool.reset();
            return {};
        }
        if (!(services_.audio_ready && services_.audio)) continue;
        // Sounds are read inside the loop because the next update replaces the frame; two quick
        // shots would otherwise be heard as one. Resources without a handle, as when audio was
        // down at load time, are skipped.
        for (const world::SkinSoundRequest& sound : skin.weapon->frame().sounds)
            if (const auto it = skin.sound_handles.find(sound.resource);
                it != skin.sound_handles.end())
                services_.audio->play_skin_sound(it->second, skin_sound_gain * sound.volume,
                                                 sound.pitch);
    }
    // Read after the loop, so only the pose left by the last update is drawn, however many updates
    // ran.
    for (const world::SkinModelDraw& model : skin.weapon->frame().models) {
        const auto it = skin.model_slots.find(model.resource);
        if (it == skin.model_slots.end()) continue;
        render::ViewModelDraw draw;
        draw.slot = it->second;
        draw.transform = row_major(model.transform);
        draws.push_back(draw);
    }
    return draws;
}

// The result says whether a skin was there to draw for, not whether drawing worked: a drawing
// failure still returns true and leaves its text in weapon_view_model.error.
bool PresentationRoomImpl::draw_scripted_images() {
    ScriptedSkinState& skin = scripted_skin;
    if (!skin.weapon || !services_.world || !world_pass_wanted() || death_camera.active() ||
        !services_.world->weapon_view_model_visible())
        return false;
    const world::WeaponAmmo* ammo = services_.world->selected_ammo();
    // The overlay waits until the aim is more than 0.8 blended in, so it does not appear while the
    // weapon is still rising, and it gives way to a reload or a held sprint.
    const bool aim_overlay = services_.world->zoomed() && skin.input.aim_blend() > 0.8f &&
                             !(ammo && ammo->reloading) &&
                             !services_.world->sent_held(world::TutorialAction::sprint);
    // Zoom level 0 gives 75 degrees, 0.5 gives 56.25 and 1 gives 37.5.
    const float field_of_view = static_cast<float>(75.0 - 37.5 * services_.world->zoom_level());
    if (!skin.images.draw(services_.ui_renderer, skin.weapon->frame(),
                          {services_.window_extent.width, services_.window_extent.height},
                          field_of_view, aim_overlay))
        weapon_view_model.error =
            "Skin sight drawing failed: " + std::string(services_.ui_renderer.last_error());
    return true;
}

// Collects actions until scripted_weapon_draws takes them. Two shots and a reload start between
// frames leave pending_shots at 2 and reload_started set. Shots are counted because each needs its
// own update, while melee_variant simply keeps the latest value and is not cleared after use.
void PresentationRoomImpl::note_scripted_weapon_actions(
    const std::vector<world::WeaponAction>& actions) {
    ScriptedSkinState& skin = scripted_skin;
    if (!skin.weapon) return;
    for (const world::WeaponAction& action : actions) {
        if (action.kind == world::WeaponActionKind::shot) ++skin.pending_shots;
        if (action.kind == world::WeaponActionKind::melee) skin.melee_variant = action.argument;
        if (action.kind == world::WeaponActionKind::reload_start) skin.reload_started = true;
        if (action.kind == world::WeaponActionKind::reload_end) skin.reload_finished = true;
    }
}

}  // namespace quarrion::frontend
