// The held building tool's previews: the meshes kept resident in the
// preview slots (the block ghost's cubes, the prefab's model in its two
// tints, the map editor marker's two parts, the deployable's parts) and the
// draws that place them where the tool would build.
#include <array>
#include <cstdint>
#include <string>

#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/presentation/camera/presentation_matrix.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/presentation/view_model/placement_queries.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "network/protocol168/packets/roster.h"
#include "render/world/world_camera_basis.h"
#include "world/effects/cube_mesh.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/local_entity.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/class_model_set.h"
#include "world/motion/prefab_placement.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

constexpr float preview_ghost_opacity = 80.0f / 255.0f;
constexpr float preview_model_opacity = 0.3f;
constexpr float placeable_prefab_opacity = 0.5f;
constexpr float refused_prefab_opacity = 0.4f;
constexpr std::array<float, 3> editor_prefab_tint{0.0f, 1.0f, 0.0f};
constexpr std::array<float, 3> refused_prefab_tint{1.0f, 0.08f, 0.08f};
// The marker's parts go to prefab_preview and the slot after it, so both the upload and the draw
// insist on exactly this number.
constexpr std::size_t marker_part_count = 2;

// Packs as 0xRRGGBB, so {255, 128, 0} becomes 0xFF8000. Alpha is dropped, which means the cache
// comparisons below do not notice a change of alpha alone.
std::uint32_t packed_color(world::VxlColor color) {
    return std::uint32_t{color.r} << 16 | std::uint32_t{color.g} << 8 | color.b;
}

bool prefab_category(std::uint8_t category) {
    return category == world::weapon_category::prefab ||
           category == world::weapon_category::ugc_prefab;
}

world::Vec3 vec_of(const std::array<double, 3>& a) {
    return {a[0], a[1], a[2]};
}

}  // namespace

// A colour picked in the live match wins over the world's own block colour. It is unpacked from
// 0xRRGGBB: 0x3366CC gives 51, 102 and 204. Alpha is forced to 255 either way, and the ghost's
// transparency comes from the draw's opacity. The fallback reads the world without a check, so the
// caller must have one.
world::VxlColor PresentationRoomImpl::preview_block_color() const {
    if (const std::optional<std::uint32_t> picked = services_.live_match.picked_block_color)
        return {static_cast<std::uint8_t>(*picked >> 16), static_cast<std::uint8_t>(*picked >> 8),
                static_cast<std::uint8_t>(*picked), 255};
    world::VxlColor color = services_.world->block_color();
    color.a = 255;
    return color;
}

// Reports the renderer's error itself, so callers only need to pass the false on.
bool PresentationRoomImpl::upload_preview_mesh(std::uint32_t slot, const world::ChunkMesh& mesh) {
    if (services_.world_renderer.set_world_model_mesh(slot, mesh)) return true;
    say_failure("placement preview mesh synchronization failed: " +
                std::string(services_.world_renderer.last_error()));
    return false;
}

// Clears the records of what the shared marker and prefab slots hold, not the meshes themselves.
// The draws check these records, so nothing stale is shown. The cube colour and the deployable's
// cache are left alone and need no rebuilding afterwards.
void PresentationRoomImpl::forget_held_previews() {
    placement_previews.marker_item.reset();
    placement_previews.prefab_meshes_built = false;
    services_.editor->drop_prefab_candidate();
}

// Runs before the draws are built, since placement_preview_draws only uses meshes recorded in the
// cache. The cubes come first, then the deployable's parts, then either the marker or the prefab,
// which share slots. Only a refused upload returns false; a model that cannot be loaded is
// reported and returns true, leaving that preview undrawn.
bool PresentationRoomImpl::sync_placement_preview_meshes() {
    if (!services_.world || !services_.world_renderer.is_initialized()) return true;
    PlacementPreviewCache& cache = placement_previews;
    const world::VxlColor color = preview_block_color();
    // Both cubes are uploaded together when the block colour changes, although the refused one is
    // always red. The colour is recorded only after both succeed, so a failure is tried again on
    // the next call.
    if (!cache.cube_color || *cache.cube_color != packed_color(color)) {
        if (!upload_preview_mesh(world_model_slots::block_ghost,
                                 world::placement_preview_cube(color)) ||
            !upload_preview_mesh(world_model_slots::refused_block_ghost,
                                 world::placement_preview_cube({255, 0, 0, 255})))
            return false;
        cache.cube_color = packed_color(color);
        cache.prefab_meshes_built = false;  // a block prefab wears the block colour
    }

    const std::optional<std::uint8_t> tool = services_.world->selected_tool_id();
    const world::WeaponDefinition* definition =
        tool ? world::find_weapon_definition(*tool) : nullptr;
    // Covers both no selected tool and a tool id without a definition. Past this point the tool is
    // known to be set, so it can be read without another check.
    if (!definition) {
        forget_held_previews();
        return true;
    }
    // This does not end the call. A deployable tool still goes on to the category tests below,
    // which clear the marker and prefab records when it is neither kind of tool.
    if (world::deployable_placement(*tool) && !sync_deployable_preview_meshes(*tool)) return false;

    if (definition->category == world::weapon_category::ugc_tool) {
        const std::optional<std::uint8_t> item = services_.world->selected_ugc_item();
        // With no item chosen nothing is uploaded, so the prefab record can stay: the shared slots
        // have not been touched.
        if (!item) {
            cache.marker_item.reset();
            return true;
        }
        if (cache.marker_item == item) return true;
        // Forgotten before the rebuild, so that a failure partway leaves no item recorded and the
        // draw, which compares this with the selected item, shows no half-built marker.
        cache.marker_item.reset();
        const std::span<const world::EntityModelPart> parts = world::ugc_entity_model_parts(*item);
        if (parts.size() != marker_part_count) {
            say_failure("UGC marker has no retail two-part presentation");
            return true;
        }
        const std::uint8_t team = world::ugc_entity_team(*item);
        for (std::size_t n = 0; n < marker_part_count; ++n) {
            std::string error;
            std::optional<world::Kv6Model> model =
                load_runtime_model("kv6/" + std::string(parts[n].file), &error);
            if (!model) {
                say_failure("UGC marker preview failed: " + error);
                return true;
            }
            model->offset_pivots({parts[n].offset_x, parts[n].offset_y, parts[n].offset_z});
            // Only teams 2 and 3 recolour the marker; for any other value the model keeps the
            // colours it was loaded with.
            if (team == 2 || team == 3)
                world::apply_entity_team_material(*model, world::entity_kind::ugc_entity,
                                                  remote_team_color(team));
            if (!upload_preview_mesh(world_model_slots::prefab_preview + n,
                                     runtime_model_mesh(*model)))
                return false;
        }
        // Recorded only once both parts are uploaded.
        cache.marker_item = item;
        cache.prefab_meshes_built = false;  // the marker took the prefab's slots
        return true;
    }
    cache.marker_item.reset();

    // Blocks, deployables and all other tools end here, as does a prefab tool with no prefab
    // selected.
    if (!prefab_category(definition->category) || !services_.world->selected_prefab()) {
        forget_held_previews();
        return true;
    }
    EditorRoom& editor = *services_.editor;
    const std::string& name = *services_.world->selected_prefab();
    // Another prefab needs new meshes, and the editor room's prefab control is reset so that the
    // state kept for the previous prefab does not carry over.
    if (cache.prefab_name != name) {
        cache.prefab_name = name;
        cache.prefab_meshes_built = false;
        editor.reset_ugc_prefab_control();
    }
    if (!editor.ensure_prefab_model()) return true;  // the editor room said why
    const bool editor_prefab = definition->category == world::weapon_category::ugc_prefab;
    // Rebuilds after a new name, a new block colour or a marker taking the slots, all of which
    // clear the flag, and also when the tool changes between the two prefab categories, whose
    // tints differ.
    if (!cache.prefab_meshes_built || cache.prefab_editor_tint != editor_prefab) {
        const world::Kv6Model& model = editor.view().prefab_model->model;
        // An editor prefab is tinted a fixed green. Otherwise the block colour is scaled to
        // fractions, so {51, 102, 255} becomes {0.2, 0.4, 1.0}.
        const std::array<float, 3> tint =
            editor_prefab
                ? editor_prefab_tint
                : std::array<float, 3>{color.r / 255.0f, color.g / 255.0f, color.b / 255.0f};
        // The same model is uploaded in both tints, so a change between placeable and refused is
        // only a choice of slot in the draws and needs no new upload.
        if (!upload_preview_mesh(world_model_slots::prefab_preview,
                                 runtime_model_mesh(model, tint)) ||
            !upload_preview_mesh(world_model_slots::refused_prefab_preview,
                                 runtime_model_mesh(model, refused_prefab_tint)))
            return false;
        cache.prefab_meshes_built = true;
        cache.prefab_editor_tint = editor_prefab;
    }
    // Done on each call that gets this far, even when the meshes were already current.
    editor.update_prefab_candidate();
    return true;
}

// Uploads one mesh per part of the entity the tool places, into consecutive slots from
// deployable_previews.first. A tool without an entity, or one with no parts or more parts than
// there are slots, returns true without touching the cache; the draw then compares the cached kind
// and shows nothing for it.
bool PresentationRoomImpl::sync_deployable_preview_meshes(std::uint8_t tool) {
    PlacementPreviewCache& cache = placement_previews;
    const std::uint8_t kind = world::entity_placed_by_tool(tool);
    const world::EntityDefinition* definition = world::find_entity_definition(kind);
    // Kind 0 is no entity: the machine gun deploys in the player's hands.
    if (kind == 0 || !definition || definition->parts.empty() ||
        definition->parts.size() > world_model_slots::deployable_previews.count())
        return true;
    const world::VxlColor team = local_team_color();
    // The cosmetic is looked up by the entity's number, so kind 7 asks for "entity:7".
    const std::optional<InventoryCosmetic> cosmetic =
        local_cosmetic("entity:" + std::to_string(kind));
    const std::string cosmetic_id = cosmetic ? cosmetic->id : std::string();
    // The meshes are reused only while the kind, the team colour and the cosmetic all match. Each
    // of them changes how the parts look, so anything new that affects the look has to join this
    // test.
    if (cache.deployable_built && cache.deployable_kind == kind &&
        packed_color(cache.deployable_team) == packed_color(team) &&
        cache.deployable_cosmetic == cosmetic_id)
        return true;
    // Cleared before the first upload because the slots are overwritten one by one. If a part
    // fails, the flag stays false and the draw shows nothing instead of a mixture of old and new
    // parts.
    cache.deployable_built = false;
    cache.deployable_floors.clear();
    const world::ClassModelOverrides overrides = inventory_character_parts(
        cosmetic ? &*cosmetic : nullptr, services_.config.retail_asset_root);
    for (std::size_t i = 0; i < definition->parts.size(); ++i) {
        const world::EntityModelPart& part = definition->parts[i];
        std::string error;
        std::optional<world::Kv6Model> model =
            load_runtime_model("kv6/" + std::string(part.file), &error);
        // An override with the part's name replaces the model from the file. The check for a
        // missing model comes afterwards, so a part whose file fails to load is still shown if the
        // cosmetic supplies it.
        if (const auto it = overrides.parts.find(std::string(part.name));
            it != overrides.parts.end())
            model = it->second;
        if (!model) {
            say_failure("deployable preview failed: " + error);
            return true;
        }
        model->offset_pivots({part.offset_x, part.offset_y, part.offset_z});
        if (cosmetic) model->apply_cosmetic_palette(cosmetic->palette);
        // The team material goes on after the cosmetic palette, and both must be applied before
        // the mesh is made from the model.
        world::apply_entity_team_material(*model, kind, team);
        const world::ChunkMesh mesh = runtime_model_mesh(*model);
        if (!upload_preview_mesh(
                world_model_slots::deployable_previews.first + static_cast<std::uint32_t>(i), mesh))
            return false;
        // Keeps the mesh's lower bound on its second axis, one entry per part in part order. The
        // draw uses these to set the rig on the ground.
        cache.deployable_floors.push_back(mesh.bounds_min[1]);
    }
    // What the meshes were built for is written only after the last part is uploaded, together
    // with the flag that lets the draw use them.
    cache.deployable_kind = kind;
    cache.deployable_team = team;
    cache.deployable_cosmetic = cosmetic_id;
    cache.deployable_built = true;
    return true;
}

// Picks one preview by the held tool: deployable, editor marker, prefab or block. Each branch
// checks that the cache holds the meshes it needs and otherwise returns an empty list. Nothing is
// shown while the player is dead or while the death or results camera is in use.
std::vector<render::WorldModelDraw> PresentationRoomImpl::placement_preview_draws() {
    std::vector<render::WorldModelDraw> draws;
    if (!services_.world || !services_.world->alive() || death_camera.active() ||
        results_camera_pose())
        return draws;
    if (const std::optional<std::uint8_t> local = presented_local_player())
        if (const network::RemotePlayerReplica* own = services_.live_match.roster.player(*local);
            own && own->team != 2 && own->team != 3)
            return draws;  // a spectator places nothing
    const std::optional<std::uint8_t> tool = services_.world->selected_tool_id();
    if (!tool) return draws;
    const world::WeaponDefinition* definition = world::find_weapon_definition(*tool);
    if (!definition) return draws;
    const PlacementPreviewCache& cache = placement_previews;
    // The returned pointer refers to the vector's last element and is good only until the next
    // draw is added, which may move the storage. The prefab branch uses it at once to set the
    // brightness.
    const auto draw_at = [&](std::uint32_t slot, const std::array<float, 16>& transform,
                             float opacity) {
        render::WorldModelDraw draw;
        draw.slot = slot;
        draw.transform = transform;
        draw.opacity = opacity;
        draws.push_back(draw);
        return &draws.back();
    };

    if (world::deployable_placement(*tool)) {
        const world::WeaponAmmo* ammo = services_.world->selected_ammo();
        // Deployables are counted by their own ammunition, so this branch comes before the block
        // count is tested. An empty clip alone does not hide the preview while there is some
        // reserve.
        if (!ammo || (ammo->clip == 0 && ammo->reserve == 0)) return draws;
        const std::optional<world::TutorialWorldSession::DeployableTarget> target =
            services_.world->deployable_target(*tool);
        const std::uint8_t kind = world::entity_placed_by_tool(*tool);
        const world::EntityDefinition* entity = world::find_entity_definition(kind);
        // The slots may still hold the parts of another deployable, so the cached kind must match.
        // The floors must pair one to one with the parts, as both are passed to the adjustment
        // below.
        if (kind == 0 || !target || !entity || !cache.deployable_built ||
            cache.deployable_kind != kind || cache.deployable_floors.size() != entity->parts.size())
            return draws;
        // A temporary entity that is not added to the world. It lets the preview go through the
        // same transform function as real entities, resting on the target cell and face.
        world::LocalEntity placed;
        placed.kind = kind;
        placed.position = {static_cast<double>(target->x), static_cast<double>(target->y),
                           static_cast<double>(target->z)};
        placed.face = target->face;
        placed.fuse = -1.0;
        placed.lifetime = -1.0;
        placed.ugc_variant = 255;
        placed.active = true;
        placed.anchored = true;
        placed.resting = true;
        // One vertical correction is worked out for the whole rig and given to every part, so the
        // parts keep their places relative to each other.
        const double adjustment = world::entity_rig_vertical_contact_adjustment(
            placed, *entity, entity->parts, cache.deployable_floors);
        for (std::size_t i = 0; i < entity->parts.size(); ++i)
            draw_at(
                world_model_slots::deployable_previews.first + static_cast<std::uint32_t>(i),
                world::entity_presentation_transform(placed, *entity, entity->parts[i], adjustment),
                preview_model_opacity);
        return draws;
    }

    if (definition->category == world::weapon_category::ugc_tool) {
        const std::optional<std::uint8_t> item = services_.world->selected_ugc_item();
        const std::optional<world::VoxelCell> cell = services_.world->placement_cell(10.0);
        // The marker's meshes must be those of the item selected now, since the same slots also
        // serve prefabs and other items.
        if (!item || !cell || cache.marker_item != item) return draws;
        const LiveMatchState& live = services_.live_match;
        for (const LiveUgcItem& kept : live.ugc_items) {
            // Only items of the current mode or of kind 0 count as being in the way.
            if (kept.kind != live.ugc_mode && kept.kind != 0) continue;
            // The squared distance hides the preview on the item's own cell and on the six that
            // share a face with it. One step along x gives 1 and hides it; a diagonal step gives 1
            // + 1 = 2 and does not.
            const std::int64_t dx = kept.cell[0] - static_cast<std::int16_t>(cell->x);
            const std::int64_t dy = kept.cell[1] - static_cast<std::int16_t>(cell->y);
            const std::int64_t dz = kept.cell[2] - static_cast<std::int16_t>(cell->z);
            if (dx * dx + dy * dy + dz * dz <= 1) return draws;  // the click takes it away
        }
        const world::EntityDefinition* marker =
            world::find_entity_definition(world::entity_kind::ugc_entity);
        const std::span<const world::EntityModelPart> parts = world::ugc_entity_model_parts(*item);
        // The marker query must also find a cell, but only its success matters here: the position
        // drawn is the one from placement_cell.
        if (!services_.world->ugc_marker_cell(10.0) || !marker || parts.size() != marker_part_count)
            return draws;
        world::LocalEntity placed;
        placed.kind = world::entity_kind::ugc_entity;
        placed.position = {static_cast<double>(cell->x), static_cast<double>(cell->y),
                           static_cast<double>(cell->z)};
        placed.face = 4;
        placed.fuse = -1.0;
        placed.lifetime = -1.0;
        placed.team = world::ugc_entity_team(*item);
        placed.ugc_variant = *item;
        placed.active = true;
        for (std::size_t n = 0; n < marker_part_count; ++n) {
            const world::Vec3 at = world::entity_presentation_position(placed, parts[n]);
            // The marker's scale and the part's own are multiplied, so 0.5 and 0.2 give 0.1.
            const float scale = marker->model_scale * parts[n].scale;
            draw_at(world_model_slots::prefab_preview + static_cast<std::uint32_t>(n),
                    mat_mul(mat_mul(mat_scale(scale), mat_rotate_x(-90.0f)),
                            mat_translate(static_cast<float>(at.x), static_cast<float>(at.y),
                                          static_cast<float>(at.z))),
                    preview_model_opacity);
        }
        return draws;
    }

    // Holds for prefabs and blocks alike. It stands after the deployable and marker branches, so
    // running out of blocks does not hide those two.
    if (!services_.world->unlimited_blocks && services_.world->blocks_remaining() == 0)
        return draws;
    if (prefab_category(definition->category)) {
        EditorRoom& editor = *services_.editor;
        const EditorRoomView held = editor.view();
        // The model held by the editor room must be the one the cached meshes were made from;
        // otherwise the transform would use the pivot of a different prefab.
        if (!cache.prefab_meshes_built || !held.prefab_model ||
            held.prefab_model->name != cache.prefab_name)
            return draws;
        editor.update_prefab_candidate();
        const EditorPrefabCandidate& candidate = held.prefab_candidate;
        if (!candidate.valid) return draws;
        const std::array<float, 16> transform =
            world::prefab_preview_transform(held.prefab_model->model.pivot, candidate.anchor,
                                            candidate.yaw, candidate.pitch, candidate.roll);
        // A valid candidate is drawn even where it cannot be built. It takes the normal mesh only
        // if the spot is placeable and the editor room has space for its blocks; otherwise the red
        // one is drawn at the same transform. Only editor prefabs pulse, while others keep a
        // brightness of 1.
        if (candidate.placeable && editor.ugc_space_to_add_blocks()) {
            const bool editor_prefab = definition->category == world::weapon_category::ugc_prefab;
            draw_at(world_model_slots::prefab_preview, transform, placeable_prefab_opacity)
                ->brightness =
                editor_prefab ? static_cast<float>(held.prefab_control.pulse()) : 1.0f;
        } else {
            draw_at(world_model_slots::refused_prefab_preview, transform, refused_prefab_opacity);
        }
        return draws;
    }

    const bool flare = definition->category == world::weapon_category::flare_block;
    // Flares and ordinary blocks share the rest of the method and differ only in which ghost is
    // computed. Tools of other categories have no preview.
    if (definition->category != world::weapon_category::block && !flare) return draws;
    PlacementContext context;
    context.map = services_.world->map().get();
    context.eye = services_.world->eye_position();
    context.direction = vec_of(
        render::world_camera_basis(services_.world->yaw(), services_.world->pitch()).forward);
    context.live_match = services_.live.live_match_running();
    context.blocks_remaining = services_.world->blocks_remaining();
    context.unlimited_blocks = services_.world->unlimited_blocks;
    context.occupied = occupied_by_players(services_.world->player().position, {});
    // Checked before the context goes to the target and ghost queries. The map pointer in it is
    // borrowed, so the context should not outlive this call.
    if (!context.map) return draws;
    const world::BlockTarget target = current_block_target(context);
    if (!target.has_cell) return draws;
    const world::BlockLineGhost ghost =
        flare ? current_flare_ghost(context, target) : current_block_ghost(context, target);
    // One verdict covers the whole ghost: if it cannot be placed or paid for, every cell is drawn
    // with the red cube, not just the ones that are at fault.
    const bool placeable = ghost.placeable && ghost.affordable;
    for (const world::VoxelCell& cell : ghost.cells) {
        // Cells from 512 up on x or y, or from 240 up on z, are left out one at a time, so a line
        // that runs over the limit still shows the part inside it.
        if (cell.x >= 512 || cell.y >= 512 || cell.z >= 240) continue;
        draw_at(placeable ? world_model_slots::block_ghost : world_model_slots::refused_block_ghost,
                mat_translate(static_cast<float>(cell.x), static_cast<float>(cell.y),
                              static_cast<float>(cell.z)),
                preview_ghost_opacity);
    }
    return draws;
}

}  // namespace quarrion::frontend
