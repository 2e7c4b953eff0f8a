// The map editor's tools in the client world: where the selected prefab would
// be placed (following the aim, or the keys that steer it), the erase request
// of a carved prefab, the block palette and the map preview's texture.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/diagnostic.h"
#include "frontend/hud/game_hud.h"
#include "frontend/match/live_match_state.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/shell/editor/editor_room_impl.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "network/protocol168/connection/live_protocol168_connection.h"
#include "network/protocol168/packets/terrain.h"
#include "network/protocol168/packets/tool_actions.h"
#include "render/ui_renderer.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/motion/prefab_assets.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// Nearly everything here turns around prefab_candidate, the place where the selected prefab would
// go. update_prefab_candidate() loads the model if needed, takes the position from the aim or from
// the running steering control, and tests the cells against the map for cost and placeability.
// Steering is started from that candidate, and the erase request sends its anchor and turns, so
// both refresh it first. The block palette and the preview texture are separate paths that share
// only the room's services.
constexpr std::string_view ugc_preview_key = "runtime/ugc_map_preview";
// The row a first move starts from, at column 0, when no colour has been selected yet: a step of
// one to the right then selects row 2, column 1.
constexpr std::uint32_t palette_start_row = 2;
constexpr std::uint8_t snowblower_tool = 29;
constexpr std::uint8_t ugc_snowblower_tool = 48;
// Turns radians into quarter turns: half of pi becomes 1.
constexpr double two_over_pi = 0.6366197723675814;

// Decides by category, except for the two ids in the default case, which are accepted whatever
// their category.
bool palette_tool(const world::WeaponDefinition& definition) {
    switch (definition.category) {
        case world::weapon_category::block:
        case world::weapon_category::flare_block:
        case world::weapon_category::paintbrush:
        case world::weapon_category::disguise:
            return true;
        default:
            return definition.id == snowblower_tool || definition.id == ugc_snowblower_tool;
    }
}

// Caps at the largest signed 32-bit value although the result is unsigned, so it stays positive
// when read as signed: 3000000000 becomes 2147483647.
std::uint32_t capped_count(std::uint64_t count) {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(count, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// Null without a world or a selected tool, so callers have to test the result.
const world::WeaponDefinition* EditorRoomImpl::selected_tool_definition() const {
    if (!services_.client_world) return nullptr;
    const std::optional<std::uint8_t> tool = services_.client_world->selected_tool_id();
    return tool ? world::find_weapon_definition(*tool) : nullptr;
}

bool EditorRoomImpl::ugc_prefab_selected() const {
    const world::WeaponDefinition* definition = selected_tool_definition();
    // A definition is only found when there is a client world, which is why the world can be
    // dereferenced here without its own test.
    return definition && definition->category == world::weapon_category::ugc_prefab &&
           services_.client_world->selected_prefab() != nullptr;
}

// True means that prefab_model and the cells in prefab_preview both belong to the prefab selected
// now. The model is kept by name, so calling this every step costs little while the selection
// stays the same.
bool EditorRoomImpl::ensure_prefab_model() {
    const std::string* name =
        services_.client_world ? services_.client_world->selected_prefab() : nullptr;
    if (!name) {
        prefab_model.reset();
        return false;
    }
    if (prefab_model && prefab_model->name == *name) return true;
    // Dropped before the load, so that a failure leaves no model instead of the previous prefab's.
    prefab_model.reset();
    // A prefab whose model cannot be read is said once, and not read again
    // every tick while it stays selected.
    if (prefab_model_failed == *name) return false;
    const std::optional<std::filesystem::path> path =
        resolve_prefab_model(services_.config.retail_asset_root, *name);
    std::string error;
    std::optional<world::Kv6Model> model;
    // Every failure must end with a non-empty text for the banner: no path found, the loader's own
    // message, or the path itself when the loader gave none.
    if (!path)
        error = "the prefab " + *name + " has no model";
    else if (model = frontend::load_runtime_model(*path, services_.model_reduction_factor, &error);
             !model && error.empty())
        error = path->string();
    if (!model) {
        prefab_model_failed = *name;
        say_in_match("prefab preview failed: " + error);
        return false;
    }
    // A successful load forgets the remembered failure, so a prefab that failed earlier is tried
    // again when it is next selected.
    prefab_model_failed.clear();
    std::vector<world::PrefabPlacementCell> cells;
    cells.reserve(model->voxels.size());
    for (const world::Kv6Voxel& v : model->voxels)
        cells.push_back({v.x, v.y, v.z});
    prefab_preview.reset(std::move(cells));
    // The sizes are read before the model is moved from, because a braced list is evaluated from
    // left to right. The cells above were copied out earlier for the same reason.
    prefab_model = LoadedPrefabModel{
        *name,
        {static_cast<std::int32_t>(model->size_x), static_cast<std::int32_t>(model->size_y),
         static_cast<std::int32_t>(model->size_z)},
        std::move(*model)};
    return true;
}

// Needs a client world with a map, and prefab_preview filled by ensure_prefab_model(). It tests
// the candidate's anchor and turns as they stand, so those must be set first.
void EditorRoomImpl::evaluate_prefab_candidate() {
    const world::PrefabPlacementEvaluation& evaluation = prefab_preview.evaluate(
        *services_.client_world->map(), prefab_candidate.anchor, prefab_candidate.yaw,
        prefab_candidate.pitch, prefab_candidate.roll);
    prefab_candidate.block_cost = capped_count(evaluation.cell_count);
    // All conditions must hold: inside the map, touching terrain, at least one free cell, and
    // enough blocks unless they are unlimited. A prefab costing 120 blocks is not placeable with
    // 100 left. The cost is set first because this test reads it.
    prefab_candidate.placeable =
        evaluation.inside_map && evaluation.touches_terrain && evaluation.free_cells > 0 &&
        (services_.client_world->unlimited_blocks ||
         services_.client_world->blocks_remaining() >= prefab_candidate.block_cost);
}

// Reports the last evaluated candidate without refreshing it. The preview image is given as soon
// as a prefab is selected, even while the rest is not ready.
EditorRoomImpl::PrefabCost EditorRoomImpl::held_prefab_cost() const {
    PrefabCost cost;
    const std::string* name =
        services_.client_world ? services_.client_world->selected_prefab() : nullptr;
    if (!name) return cost;
    cost.preview_asset =
        world::prefab_preview_asset(services_.config.retail_asset_root, *name).string();
    // The selection can change before the next update, so a model with another name means the
    // stored cost belongs to the previous prefab.
    if (!prefab_model || prefab_model->name != *name || !prefab_candidate.valid) return cost;
    cost.blocks = prefab_candidate.block_cost;
    cost.placeable = prefab_candidate.placeable;
    cost.ready = true;
    return cost;
}

std::int32_t EditorRoom::prefab_view_quarter(double view_x, double view_y) {
    // Rounded down, not towards zero, so that every quarter spans 90 degrees.
    const double turns = std::floor(1.5 - std::atan2(view_y, view_x) * two_over_pi);
    // The mask wraps negative values. A view along -x gives 1.5 - 2 = -0.5, which rounds down to
    // -1, and -1 & 3 is 3. Views along +y, +x and -y give 0, 1 and 2.
    return static_cast<std::int32_t>(turns) & 3;
}

// Recomputes the candidate from scratch. While steering is active the control's placement is used;
// otherwise the ghost follows the player's aim.
void EditorRoomImpl::update_prefab_candidate() {
    PrefabCandidate& candidate = prefab_candidate;
    // Cleared first, so each early return leaves an invalid candidate. Position and anchor may
    // then still hold old values, which is why readers test valid.
    candidate.valid = false;
    candidate.placeable = false;
    candidate.block_cost = 0;
    if (!services_.client_world || !services_.client_world->map() || !ensure_prefab_model()) return;
    const bool has_voxels = !prefab_preview.cells().empty();
    // Keeps the low 16 bits of each coordinate as a signed number, so 40000 would become -25536.
    const auto cut = [](world::PrefabPlacementCell c) {
        return world::PrefabPlacementCell{static_cast<std::int16_t>(c.x),
                                          static_cast<std::int16_t>(c.y),
                                          static_cast<std::int16_t>(c.z)};
    };

    // The control owns the placement here, so this branch returns before the aim code below could
    // prime it again. A model without voxels is still valid when steered, but keeps a cost of 0
    // and is not placeable.
    if (ugc_prefab_control.active()) {
        const world::UgcPrefabPlacement& placement = ugc_prefab_control.placement();
        candidate.valid = true;
        candidate.position = placement.position;
        candidate.anchor = cut(placement.anchor);
        candidate.yaw = placement.yaw;
        candidate.pitch = placement.pitch;
        candidate.roll = placement.roll;
        if (has_voxels) evaluate_prefab_candidate();
        return;
    }

    const world::PlayerMovementState& player = services_.client_world->player();
    candidate.pitch = 0;
    candidate.roll = 0;
    const std::int32_t quarter = prefab_view_quarter(player.orientation.x, player.orientation.y);
    // The player's own turn is added to the view's quarter and wrapped: quarter 3 with an offset
    // of 2 gives 5 & 3 = 1.
    candidate.yaw = static_cast<std::uint8_t>((quarter + prefab_yaw_offset) & 3);
    const bool prefab_tool = ugc_prefab_selected();
    candidate.position = {};
    const world::PrefabPlacementCell size = prefab_model->size;
    if (has_voxels) {
        world::PrefabGhostRequest request;
        request.position = player.position;
        request.view_direction = player.orientation;
        request.crouched = player.crouched;
        request.size = size;
        request.yaw = candidate.yaw;
        request.pitch = candidate.pitch;
        request.roll = candidate.roll;
        request.camera_quarter = static_cast<std::uint8_t>(quarter & 3);
        // Only prefabs held with another tool are aligned to the camera and lifted out of the
        // terrain. The editor's prefab tool leaves both off and works out its anchor from the
        // ghost's centre below.
        request.align_to_camera = !prefab_tool;
        request.lift_out_of_terrain = !prefab_tool;
        const world::PrefabGhostPosition ghost = world::prefab_ghost_position(
            *services_.client_world->map(), prefab_preview.cells(), request);
        if (prefab_tool) {
            const world::PrefabPlacementCell turned =
                world::rotate_prefab_cell(size, candidate.yaw, candidate.pitch, candidate.roll);
            // Steps back from the centre by half the turned size, with integer division: a centre
            // of 100 and a turned extent of 5 give 98.
            world::PrefabPlacementCell anchor{ghost.centre.x - turned.x / 2,
                                              ghost.centre.y - turned.y / 2,
                                              ghost.centre.z - turned.z / 2};
            // An even size has no middle cell, so the halves above land one cell off for some
            // turns. An even x size moves y back at yaw 1 and 2, an even y size moves x forward at
            // yaw 0 and 1, and at yaw 1 both can apply.
            if (size.x % 2 == 0 && (candidate.yaw == 1 || candidate.yaw == 2)) --anchor.y;
            if (size.y % 2 == 0 && (candidate.yaw == 0 || candidate.yaw == 1)) ++anchor.x;
            candidate.anchor = cut(anchor);
        } else {
            candidate.anchor = cut(ghost.corner);
        }
        candidate.position = {static_cast<double>(ghost.centre.x),
                              static_cast<double>(ghost.centre.y),
                              static_cast<double>(ghost.centre.z)};
        evaluate_prefab_candidate();
        candidate.valid = true;
    }
    // Each aimed update hands the control the newest placement, so steering starts where the ghost
    // stands. Holding a prefab with another tool resets the control instead, and an invalid
    // candidate of the editor's tool leaves it as it was.
    if (candidate.valid && prefab_tool)
        ugc_prefab_control.prime({candidate.anchor, candidate.position, size, candidate.yaw,
                                  candidate.pitch, candidate.roll});
    else if (!prefab_tool)
        ugc_prefab_control.reset();
}

void EditorRoomImpl::activate_ugc_prefab_control() {
    if (!ugc_prefab_selected()) return;
    // Primes the control with the current aim before it is activated.
    update_prefab_candidate();
    if (!prefab_candidate.valid || !ugc_prefab_control.activate()) return;
    // The steering keys move the prefab from here on, not the player.
    services_.client_world->clear_input();
    // With the control running, this second update takes the candidate from the steered placement
    // instead of the aim.
    update_prefab_candidate();
}

// Sends nothing unless the match runs over a connection, the local player is in the roster and the
// editor's prefab tool holds a readable model. A failure to queue the packet is only logged.
void EditorRoomImpl::send_ugc_prefab_erase() {
    const std::optional<std::uint8_t> local = services_.live.local_player_id();
    if (!services_.live.live_match_running() || !services_.live.has_connection() || !local ||
        !services_.live_match.roster.player(*local) || !ugc_prefab_selected() ||
        !ensure_prefab_model())
        return;
    update_prefab_candidate();
    if (!prefab_candidate.valid) return;
    network::ErasePrefabActionPacket packet;
    // One less than the client data sequence, held at 0 so that it cannot wrap when made unsigned:
    // 5 sends 4, and 0 sends 0.
    packet.sequence =
        static_cast<std::uint32_t>(std::max(services_.live_match.client_data_sequence - 1, 0));
    packet.prefab = prefab_model->name;
    packet.player_id = *local;
    packet.yaw_turns = prefab_candidate.yaw;
    packet.pitch_turns = prefab_candidate.pitch;
    packet.roll_turns = prefab_candidate.roll;
    // Counts all of the prefab's cells, not just those that meet terrain.
    packet.cell_count = capped_count(prefab_preview.cells().size());
    packet.position = {static_cast<float>(prefab_candidate.anchor.x),
                       static_cast<float>(prefab_candidate.anchor.y),
                       static_cast<float>(prefab_candidate.anchor.z)};
    if (!services_.live.send_to_server(network::encode_packet(packet)))
        core::diagnostic("network", "failed to queue ErasePrefabAction(31)");
}

bool EditorRoom::live_palette_permitted(const network::Protocol168InitialInfo& info) {
    return info.header_flag_6;
}

// Moves the selection by whole steps and makes the new colour current. It does nothing without a
// palette tool in hand, or in a live match whose server does not permit it.
void EditorRoomImpl::move_block_palette_selection(int dx, int dy) {
    const world::WeaponDefinition* definition = selected_tool_definition();
    if (!definition || !palette_tool(*definition)) return;
    if (services_.live.live_match_running() &&
        !live_palette_permitted(services_.live_match.live_initial_info))
        return;
    const std::span<const ui::ColorRgba8> palette = retail_block_palette();
    const auto rows = static_cast<int>(palette.size() / shell_limits::palette_columns);
    // Without one full row the wrap below would divide by zero.
    if (rows == 0) return;
    int row = palette_start_row;
    int column = 0;
    if (palette_selected) {
        row = palette_index / shell_limits::palette_columns;
        column = palette_index % shell_limits::palette_columns;
    }
    // The remainder keeps the sign of the left side in C++, so the row count is added and the
    // remainder taken again: with 8 rows, going up from row 0 gives -1, then 7. Columns wrap
    // within their own row.
    row = ((row + dy) % rows + rows) % rows;
    column = ((column + dx) % 8 + 8) % 8;
    palette_index = static_cast<std::uint8_t>(row * shell_limits::palette_columns + column);
    palette_selected = true;
    palette_touched = true;

    const ui::ColorRgba8 c = palette[palette_index];
    // Packed with red highest: 255, 128, 0 becomes 0xFF8000. The same value goes out in the
    // SetColor packet below.
    block_color_value = std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
    custom_block_color = true;
    services_.client_world->set_block_color({c.r, c.g, c.b, 255});
    services_.presentation.mark_first_person_models_stale();
    // Outside a live match the choice is purely local, and the packet and sound below are skipped.
    if (!services_.live.live_match_running()) return;

    const std::optional<std::uint8_t> local = services_.live.local_player_id();
    if (services_.live.has_connection() && local && services_.live_match.roster.player(*local)) {
        if (!services_.live.send_to_server(
                network::encode_packet(network::SetColorPacket{*local, block_color_value})))
            core::diagnostic("network", "failed to queue SetColor(11)");
    }
    // Depends only on the editor role, so the sound plays even when no packet could be sent.
    if (services_.live_match.ugc_role != 0)
        services_.live.play_live_one_shot("ugc_colour_select", {}, true);
}

void EditorRoomImpl::sync_ugc_preview_texture() {
    if (!ugc_preview_texture_dirty || pending_ugc_preview_rgba.empty()) return;
    // Cleared before the upload is tried, so a failing upload is reported once and not again on
    // each call.
    ugc_preview_texture_dirty = false;
    if (!services_.ui_renderer.is_initialized()) return;
    // The new texture is made before the old one goes, so the sprite cache
    // never holds a released texture.
    const std::optional<render::UiTextureInfo> texture = services_.ui_renderer.create_texture_rgba8(
        pending_ugc_preview_rgba, {pending_ugc_preview_extent, pending_ugc_preview_extent},
        render::TextureFilter::linear);
    // Returning here leaves the previous texture and its cache entry in place.
    if (!texture) {
        say_in_match("UGC preview upload failed: " +
                     std::string(services_.ui_renderer.last_error()));
        return;
    }
    if (ugc_preview_texture) services_.ui_renderer.release_texture(ugc_preview_texture->texture);
    ugc_preview_texture = texture;
    services_.sprites.insert(texture_key(ugc_preview_key, render::TextureFilter::linear), *texture);
}

bool EditorRoomImpl::ugc_prefab_control_active() const {
    return ugc_prefab_control.active();
}

void EditorRoomImpl::zoom_ugc_prefab_control(double wheel) {
    ugc_prefab_control.adjust_zoom(wheel);
}

// The control moves first and the candidate is refreshed from it, and only then is a carve request
// acted on. When the prefab tool is no longer selected, a primed or running control is reset, so
// that an old placement cannot be taken up later.
void EditorRoomImpl::step_ugc_prefab_control(double period, const world::Vec3& view_direction) {
    if (ugc_prefab_selected()) {
        ugc_prefab_control.tick(period, view_direction);
        update_prefab_candidate();
        if (ugc_prefab_control.take_carve_request()) send_ugc_prefab_erase();
    } else if (ugc_prefab_control.primed() || ugc_prefab_control.active()) {
        ugc_prefab_control.reset();
    }
}

void EditorRoomImpl::reset_ugc_prefab_control() {
    ugc_prefab_control.reset();
}

void EditorRoomImpl::drop_prefab_candidate() {
    prefab_candidate = {};
    // The control may still be primed with the dropped candidate's placement, so it is reset along
    // with it.
    ugc_prefab_control.reset();
}

void EditorRoomImpl::release_ugc_prefab_inputs() {
    ugc_prefab_control.clear_inputs();
}

void EditorRoomImpl::set_ugc_prefab_input(world::UgcPrefabControlInput input, bool pressed) {
    ugc_prefab_control.set_input(input, pressed);
}

void EditorRoomImpl::cancel_ugc_prefab_placement() {
    ugc_prefab_control.deactivate();
    // With steering off, this puts the candidate back on the aim at once instead of leaving the
    // steered one until the next step.
    update_prefab_candidate();
}

}  // namespace quarrion::frontend
