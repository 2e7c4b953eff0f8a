// The room's making and its view; the map editor's game-data tools in the
// client world: the markers of the items the editor server keeps, a change of
// the session's game mode, and the two answers the other tools ask for:
// whether the map may take more blocks and whether this client hosts the
// editor session.
#include <algorithm>
#include <memory>
#include <unordered_set>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/hud/game_hud.h"
#include "frontend/match/live_match_state.h"
#include "frontend/match/match_overlays.h"
#include "frontend/shell/editor/editor_room_impl.h"
#include "frontend/shell/hosting/hosting_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/ui_text/frontend_text.h"
#include "platform/hosting/local_server_process.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

// Builds the room and answers the questions about the editor session that its other tools depend
// on. Item markers are ordinary client-world entities whose ids encode item and cell, so
// sync_ugc_item_presentations can compare the server's item list with the world without a table of
// its own. A mode change stores the new mode and runs that same comparison. The host and space
// checks read the live match state on each call and store nothing.
std::unique_ptr<EditorRoom> EditorRoom::make(EditorServices services) {
    return std::make_unique<EditorRoomImpl>(std::move(services));
}

EditorRoomImpl::EditorRoomImpl(EditorServices services) : services_(std::move(services)) {}
EditorRoomImpl::~EditorRoomImpl() = default;

// The values are matched by position, so their order must follow the fields of EditorRoomView.
EditorRoomView EditorRoomImpl::view() const {
    return {ugc_prefab_control,
            prefab_candidate,
            prefab_model,
            palette_index,
            palette_selected,
            palette_touched,
            block_color_value,
            custom_block_color,
            pending_ugc_preview_png,
            pending_ugc_preview_rgba,
            pending_ugc_preview_extent,
            ugc_preview_capture_state,
            ugc_map_preview_png,
            ugc_save_pending,
            ugc_save_origin,
            failed_ugc_save_origin,
            retail_screenshot_requested,
            retail_screenshot_write};
}

namespace {

constexpr std::uint64_t marker_tag = 0x554743;  // "UGC"
constexpr std::uint8_t last_marker_item = 18;
constexpr double mode_message_seconds = 4.0;
// The editor's block limit holds only when both are exceeded.
constexpr std::uint64_t editor_voxel_limit = 2'799'999;
constexpr std::uint32_t editor_chunk_limit = 3'200;

// Shifting away the low 40 bits leaves the tag that ugc_marker_id puts there. Entities without
// this kind and tag are never removed by the sync.
bool is_ugc_marker(const world::LocalEntity& entity) {
    return entity.kind == world::entity_kind::ugc_entity && entity.id >> 40 == marker_tag;
}

}  // namespace

std::optional<std::uint64_t> EditorRoom::ugc_marker_id(std::uint8_t item, std::int16_t x,
                                                       std::int16_t y, std::int16_t z) {
    // z is read unsigned, as the wire carries it.
    const auto uz = static_cast<std::uint16_t>(z);
    // These limits keep each value inside its bit field: 9 bits each for x and y, 8 for z. A
    // negative z fails too, since -1 reads as 65535.
    if (item > last_marker_item || x < 0 || x > 511 || y < 0 || y > 511 || uz > 255)
        return std::nullopt;
    // From the top: tag, item from bit 32, x from bit 17, y from bit 8, then z. Item 2 at (3, 5,
    // 10) gives 0x554743020006050A. Equal item and cell give an equal id, so duplicates in the
    // list share one marker.
    return marker_tag << 40 | std::uint64_t{item} << 32 | std::uint64_t(x) << 17 |
           std::uint64_t(y) << 8 | uz;
}

// Works in two passes: add the markers that are missing, then remove those no longer listed.
// Markers already present are left untouched, so repeated calls with the same list change nothing.
void EditorRoomImpl::sync_ugc_item_presentations() {
    if (!services_.client_world) return;
    std::unordered_set<std::uint64_t> shown;
    bool refused = false;
    for (const LiveUgcItem& item : services_.live_match.ugc_items) {
        // Kind 0 is shown in every mode; any other kind only while it equals the session's mode.
        if (item.kind != 0 && item.kind != services_.live_match.ugc_mode) continue;
        const std::optional<std::uint64_t> id =
            ugc_marker_id(item.mode, item.cell[0], item.cell[1], item.cell[2]);
        if (!id) continue;
        // Recorded before the refusal check, so that existing markers later in the list are not
        // taken for stale ones.
        shown.insert(*id);
        // After one refusal no more markers are offered in this call, which also limits the
        // diagnostic to one. The next call tries again.
        if (refused) continue;
        const std::span<const world::LocalEntity> entities = services_.client_world->entities();
        if (std::any_of(entities.begin(), entities.end(),
                        [&](const world::LocalEntity& entity) { return entity.id == *id; }))
            continue;
        world::LocalEntity marker;
        marker.id = *id;
        marker.kind = world::entity_kind::ugc_entity;
        marker.position = {static_cast<double>(item.cell[0]), static_cast<double>(item.cell[1]),
                           static_cast<double>(static_cast<std::uint16_t>(item.cell[2]))};
        marker.team = world::ugc_entity_team(item.mode);
        marker.ugc_variant = item.mode;
        marker.face = 4;
        marker.fuse = -1.0;
        marker.arming_time = -1.0;
        marker.active = true;
        if (!services_.client_world->apply_server_entity(marker)) {
            core::diagnostic("ugc", "UGC marker rejected by the bounded entity renderer");
            refused = true;
        }
    }
    // Ids are gathered first because destroying entities while walking the world's own list could
    // invalidate the walk.
    std::vector<std::uint64_t> stale;
    for (const world::LocalEntity& entity : services_.client_world->entities())
        if (is_ugc_marker(entity) && !shown.contains(entity.id)) stale.push_back(entity.id);
    for (const std::uint64_t id : stale)
        services_.client_world->destroy_server_entity(id, std::nullopt);
}

void EditorRoomImpl::apply_ugc_mode_change(std::uint8_t mode) {
    // Must be set before the sync, which filters the items by this mode.
    services_.live_match.ugc_mode = mode;
    sync_ugc_item_presentations();
    services_.hud.show_banner(
        services_.text.localized("UGC_GAMEMODE_CHANGED") + " " +
            services_.text.localized(retail_scoreboard_mode_title(mode, false)),
        false, mode_message_seconds);
}

// Outside a running editor match, or without a loaded map, there is no limit to apply and the
// answer is true. Inside one, 2,800,000 solid voxels still pass with 3,199 occupied chunks, but
// not with 3,200.
bool EditorRoomImpl::ugc_space_to_add_blocks() const {
    if (!services_.client_world || !services_.client_world->map() ||
        !services_.live.live_match_running() || services_.live_match.ugc_role == 0)
        return true;
    const world::VxlMap& terrain = *services_.client_world->map();
    return terrain.solid_voxels() <= editor_voxel_limit ||
           terrain.occupied_chunks() < editor_chunk_limit;
}

bool EditorRoomImpl::is_ugc_host() const {
    // Any client of an open editor session may save; in the other kinds only
    // the client whose own editor server runs.
    if (!services_.live.live_match_running() || services_.live_match.ugc_role == 0) return false;
    // Role 1 is the open session. For any other nonzero role the locally running server decides,
    // and request_ugc_save refuses when this is false.
    return services_.live_match.ugc_role == 1 || services_.hosting.local_server_running();
}

}  // namespace quarrion::frontend
