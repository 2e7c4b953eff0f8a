// What the HUD draws at points of the world: the objective indicators, the
// explosive countdowns and entity numbers, and the player names, each tied to
// its world point through the frame's anchors.
#include <cmath>
#include <limits>
#include <numbers>
#include <variant>

#include "frontend/hud/minimap_hud_builder.h"
#include "frontend/hud/objective_indicator.h"
#include "frontend/hud/player_name_projection.h"
#include "frontend/match/live_match_state.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/runtime.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// The top byte of an anchor id names its owner's kind.
constexpr std::uint32_t zone_anchor_base = 1u << 24;
constexpr std::uint32_t billboard_anchor_base = 2u << 24;
constexpr std::uint32_t entity_anchor_base = 3u << 24;
constexpr std::uint32_t player_anchor_base = 4u << 24;
// Entity ids are cut to these 24 bits before the kind base is added, so a large id cannot spill
// into the top byte. Entity 5 becomes 0x03000005.
constexpr std::uint32_t anchor_id_mask = (1u << 24) - 1;

// Also the unzoomed angle of the living player's view, from which in_world_view subtracts the
// zoom.
constexpr double death_camera_fov = 75.0;
constexpr double zoom_fov_step = 37.5;
constexpr double zone_near_scale = 2.5;
constexpr double billboard_scale = 1.8;
constexpr std::uint8_t turret_label_style = 1;
constexpr std::uint8_t crouch_flag = 1u << 5;  // of a replica's movement flags
constexpr ui::ColorRgba8 label_color{255, 255, 255, 255};
constexpr ui::ColorRgba8 turret_count_color{255, 228, 0, 255};
constexpr ui::ColorRgba8 turret_empty_color{204, 28, 24, 255};

// Called only once in_world_view has refused sizes of zero or less, so the cast cannot wrap a
// negative side into a huge one.
std::uint32_t extent_side(std::int32_t side) {
    return static_cast<std::uint32_t>(side);
}

// The label point moved down one cell, so that the name projection's "one
// cell above" lands on it.
world::Vec3 below(world::Vec3 point) {
    // World z grows downwards, so adding one cell lowers the point.
    return {point.x, point.y, point.z + 1.0};
}

// The distance-scaled box of a countdown or an entity number.
RetailWorldLabelBox label_box(const RetailPlayerNameProjection& projection,
                              const WorldAnchorTrack::View& view, double factor) {
    // Half the height over the tangent of half the vertical angle; dividing by 360 instead of 180
    // does the halving along with the change to radians. A height of 1080 at 75 degrees gives
    // about 704 pixels.
    const double focal =
        view.height / (2.0 * std::tan(view.vertical_fov * std::numbers::pi / 360.0));
    // The distance terms reduce to distance to the power -0.3, so a label shrinks more slowly than
    // real perspective. With factor 0.11 and a focal length of 704, the size is about 39 at
    // distance 10 and about 19 at distance 100. The distance must be above zero; callers ask only
    // for projections marked visible.
    return retail_world_label_box(std::pow(projection.distance, 0.7) * factor * focal /
                                  projection.distance);
}

}  // namespace

// Gives the camera that labels are projected with, or nothing without a world or with an empty
// viewport. Callers stop on an empty result, which is what lets them use client_world afterwards
// without testing it again.
std::optional<WorldAnchorTrack::View> OverlaysRoomImpl::in_world_view(
    ui::PixelExtent viewport) const {
    if (!services_.client_world || viewport.width <= 0 || viewport.height <= 0) return std::nullopt;
    WorldAnchorTrack::View view;
    view.width = viewport.width;
    view.height = viewport.height;
    // While the death camera runs the labels must follow its pose, not the player's own eye, and
    // zoom plays no part in the angle.
    if (services_.presentation->death_camera_active()) {
        const DeathCameraPose pose = services_.presentation->death_camera_pose();
        view.eye = pose.eye;
        view.yaw = pose.yaw;
        view.pitch = pose.pitch;
        view.vertical_fov = death_camera_fov;
    } else {
        view.eye = services_.client_world->eye_position();
        view.yaw = services_.client_world->yaw();
        view.pitch = services_.client_world->pitch();
        // Zoom level 0 keeps 75 degrees and level 1 halves it to 37.5.
        view.vertical_fov = death_camera_fov - services_.client_world->zoom_level() * zoom_fov_step;
    }
    return view;
}

// Ties the newest command in the list to a world point. Call it straight after the push it belongs
// to, because it goes by position in the list and would otherwise mark some other label.
void OverlaysRoomImpl::anchor_last_command(ui::DrawList& list, const world::Vec3& position,
                                           std::uint32_t anchor_id,
                                           const WorldAnchorTrack::View& view) {
    const std::span<ui::DrawCommand> commands = list.mutable_commands();
    if (commands.empty()) return;
    // The anchor stores the view used for the projection along with the point, and the command
    // keeps only the returned index.
    const std::uint16_t index =
        services_.presentation->add_world_anchor({position, anchor_id, view});
    std::visit(
        [index](auto& command) {
            // The check is made at compile time, so a name plate request needs no world_anchor
            // member; such a command is left as it was.
            if constexpr (!std::is_same_v<std::decay_t<decltype(command)>,
                                          ui::PlayerNamePlateDrawRequest>)
                command.world_anchor = index;
        },
        commands.back());
}

// Draws zones first and billboards second, both through the same lambda, so the two kinds differ
// only in how target, asset, colour, scales and anchor id are chosen.
void OverlaysRoomImpl::append_objective_indicators(
    ui::DrawList& list, ui::PixelExtent viewport, std::uint8_t local_team,
    std::span<const ObjectiveIndicatorZone> zones,
    std::span<const network::MinimapBillboardPacket> billboards) {
    if (match_results.visible) return;
    const std::optional<WorldAnchorTrack::View> view = in_world_view(viewport);
    if (!view) return;
    const auto indicate = [&](world::Vec3 target, std::string_view asset, ui::ColorRgba8 color,
                              double size_factor, double near_scale, std::uint32_t anchor_id) {
        // The anchor is set only when an indicator was really appended. Without that test a
        // rejected indicator would re-anchor whatever command happened to be last.
        const ObjectiveIndicatorProjection projection = project_objective_indicator(
            view->eye, target, view->yaw, view->pitch, view->vertical_fov,
            extent_side(viewport.width), extent_side(viewport.height), size_factor, near_scale);
        if (append_objective_indicator(list, projection, asset, color))
            anchor_last_command(list, target, anchor_id, *view);
    };
    std::uint32_t counter = 0;
    for (const ObjectiveIndicatorZone& zone : zones) {
        // Counted before any zone is skipped, so a zone's anchor id depends on its place in the
        // list and not on which zones this team may see. The third zone gets 0x01000003 even when
        // the first two are hidden.
        ++counter;
        const ObjectiveZoneVolume& box = zone.volume;
        if (!objective_visible_to_team(box.team, local_team)) continue;
        const auto style = objective_zone_billboard_style(zone.icon_kind);
        if (!style) continue;
        // The midpoint comes out the same whichever corner is stored first: 10 and 20 give 15, as
        // do 20 and 10.
        const world::Vec3 centre{(box.first_x + box.second_x) / 2.0,
                                 (box.first_y + box.second_y) / 2.0,
                                 (box.first_z + box.second_z) / 2.0};
        // The zone's animation scale sets the size, so the indicator changes with the zone's
        // animation, while the near scale stays fixed.
        indicate(centre, style->asset, {box.red, box.green, box.blue, 255}, zone.animation_scale,
                 zone_near_scale, counter + zone_anchor_base);
    }
    for (const network::MinimapBillboardPacket& billboard : billboards) {
        const auto asset = objective_packet_billboard_asset(billboard.label);
        if (!asset) continue;
        world::Vec3 target{billboard.position[0], billboard.position[1], billboard.position[2]};
        // A flagged billboard follows the entity that carries its id. If that entity is inactive
        // or not in the list, the position from the packet stands.
        if (billboard.flag)
            for (const world::LocalEntity& entity : services_.client_world->entities()) {
                if (entity.id != billboard.billboard_id) continue;
                if (entity.active) target = entity.position;
                break;
            }
        const network::Rgb8& c = billboard.color;
        indicate(target, *asset, {c[0], c[1], c[2], 255}, billboard_scale, billboard_scale,
                 billboard.billboard_id + billboard_anchor_base);
    }
}

// One entity can get two labels here, a countdown and a number. They are tested separately, and
// both use the same anchor id.
void OverlaysRoomImpl::append_timed_explosive_labels(ui::DrawList& list, ui::PixelExtent viewport,
                                                     std::optional<std::uint8_t> local_team) {
    const std::optional<WorldAnchorTrack::View> view = in_world_view(viewport);
    if (!view) return;
    // Shifts the point down first to cancel the projection's own one-cell rise. The anchors below
    // therefore take the unshifted point, which is where the label really sits.
    const auto project = [&](world::Vec3 point) {
        return project_retail_player_name(view->eye, below(point), view->yaw, view->pitch,
                                          view->vertical_fov, extent_side(viewport.width),
                                          extent_side(viewport.height));
    };
    // Stays empty while the local player is dead, so entity_world_label gets no position to work
    // with.
    const std::optional<world::Vec3> local_position =
        services_.client_world->alive()
            ? std::optional<world::Vec3>(services_.client_world->player().position)
            : std::nullopt;
    for (const world::LocalEntity& entity : services_.client_world->entities()) {
        const std::uint32_t anchor_id =
            static_cast<std::uint32_t>(entity.id & anchor_id_mask) + entity_anchor_base;
        const world::TimedExplosivePresentation fuse = world::timed_explosive_presentation(entity);
        if (fuse.present) {
            const RetailPlayerNameProjection projection = project(fuse.position);
            if (projection.visible) {
                list.push(world_number_label(std::to_string(fuse.seconds), "fonts/Edo.ttf",
                                             projection.x, projection.y,
                                             label_box(projection, *view, 0.11), label_color));
                anchor_last_command(list, fuse.position, anchor_id, *view);
            }
        }
        const world::EntityDefinition* definition = world::find_entity_definition(entity.kind);
        // Entities without parts get no number, and the test must come before parts.front(), which
        // is undefined on an empty list. A countdown has already been pushed by then.
        if (!definition || definition->parts.empty()) continue;
        world::Vec3 at = world::entity_presentation_position(entity, definition->parts.front());
        // With z growing downwards, subtracting a positive lift moves the point up.
        at.z -= entity.presentation_lift;
        const auto label = world::entity_world_label(entity, at, local_team, local_position);
        if (!label) continue;
        const RetailPlayerNameProjection projection = project(label->position);
        if (!projection.visible) continue;
        const bool turret = label->style == turret_label_style;
        // Only the turret style changes colour with its value: one or more gives the count colour,
        // zero or less the empty colour. Other labels stay white.
        const ui::ColorRgba8 color =
            !turret ? label_color : (label->value > 0 ? turret_count_color : turret_empty_color);
        list.push(world_number_label(
            std::to_string(label->value), turret ? "fonts/Harrow.ttf" : "fonts/Edo.ttf",
            projection.x, projection.y, label_box(projection, *view, turret ? 0.13 : 0.11), color));
        anchor_last_command(list, label->position, anchor_id, *view);
    }
}

// Collects the local team, the zones and the billboards from the live match state, then hands them
// to the two label passes. Indicators are pushed first, so they come earlier in the draw list than
// countdowns and numbers.
void OverlaysRoomImpl::append_world_labels_before_hud(ui::DrawList& list) {
    const ui::PixelExtent viewport = world_label_viewport();
    const LiveMatchState& live = services_.live_match;
    // Remains empty in a running match until the local id is known and the roster has its entry.
    // The indicators then treat the viewer as a spectator, while the explosive labels receive the
    // empty value itself.
    std::optional<std::uint8_t> local_team;
    if (services_.live->live_match_running()) {
        if (services_.live->local_player_id())
            if (const auto* local = live.roster.player(*services_.live->local_player_id()))
                local_team = local->team;
    } else {
        // With no live match running there is no roster team to look up, so the player counts as
        // the first team.
        local_team = first_team_id;
    }
    std::vector<ObjectiveIndicatorZone> zones;
    zones.reserve(live.minimap_zones.size());
    for (const auto& [key, entry] : live.minimap_zones) {
        const MinimapZoneInput input = minimap_zone_input(entry.zone);
        // The order of this list decides the zone anchor ids, since append_objective_indicators
        // numbers zones by position.
        zones.push_back({input.volume, input.icon_kind, entry.animation.scale});
    }
    std::vector<network::MinimapBillboardPacket> billboards;
    billboards.reserve(live.minimap_billboards.size());
    for (const auto& [id, billboard] : live.minimap_billboards)
        billboards.push_back(billboard);
    append_objective_indicators(list, viewport, local_team.value_or(spectator_team_id), zones,
                                billboards);
    append_timed_explosive_labels(list, viewport, local_team);
}

// Works in two modes. Under the death camera every player in line of sight gets a name at its own
// place; otherwise only the nearest player under the crosshair is named. Nothing is drawn over the
// results or before a map is loaded, because both modes trace through the map.
void OverlaysRoomImpl::append_player_name_labels(ui::DrawList& list) {
    if (match_results.visible) return;
    const ui::PixelExtent viewport = world_label_viewport();
    const network::Protocol168Roster& roster = services_.live_match.roster;
    const std::optional<std::uint8_t> live_player_id = services_.live->local_player_id();
    const std::optional<WorldAnchorTrack::View> view = in_world_view(viewport);
    if (!view) return;
    if (!services_.client_world->map()) return;
    const world::VxlMap& map = *services_.client_world->map();
    const auto position_of = [&](const network::RemotePlayerReplica& player) {
        // Prefers the position being presented over the one in the roster, so that the name stays
        // with the model on screen.
        if (const auto presented = services_.presentation->remote_carrier_state(player.player_id))
            return presented->position;
        return player.position;
    };
    const auto candidate = [&](std::uint8_t id) -> const network::RemotePlayerReplica* {
        const network::RemotePlayerReplica* player = roster.player(id);
        // Leaves out unknown, dead and unnamed players and the local one. An empty local id equals
        // no number, so in that case nobody is left out as local.
        if (!player || player->dead || player->name.empty() || live_player_id == id) return nullptr;
        return player;
    };
    if (services_.presentation->death_camera_active()) {
        for (std::uint8_t id = 0; id < 128; ++id) {
            const network::RemotePlayerReplica* player = candidate(id);
            if (!player) continue;
            const world::Vec3 at = position_of(*player);
            // Tested from the death camera's eye, not from where the player died.
            if (!retail_player_name_has_line_of_sight(map, view->eye, at)) continue;
            const RetailPlayerNameProjection projection = project_retail_player_name(
                view->eye, at, view->yaw, view->pitch, view->vertical_fov,
                extent_side(viewport.width), extent_side(viewport.height));
            if (!projection.visible) continue;
            list.push(death_camera_name_label(player->name, projection,
                                              death_camera_name_color(player->team)));
            // The projection places a name one cell above the position, so the anchor is raised by
            // the same cell (smaller z) to match.
            anchor_last_command(list, {at.x, at.y, at.z - 1.0}, id + player_anchor_base, *view);
        }
        return;
    }
    const double yaw = services_.client_world->yaw() * std::numbers::pi / 180.0;
    const double pitch = services_.client_world->pitch() * std::numbers::pi / 180.0;
    // Unit view direction from the angles in radians. Yaw 0 with pitch 0 looks along negative x,
    // yaw 90 along negative y, and a positive pitch looks down, towards larger z.
    const world::Vec3 forward{-std::cos(yaw) * std::cos(pitch), -std::sin(yaw) * std::cos(pitch),
                              std::sin(pitch)};
    const world::Vec3 eye = services_.client_world->eye_position();
    const network::RemotePlayerReplica* nearest = nullptr;
    // Starting at infinity lets the first hit win whatever its distance.
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (std::uint8_t id = 0; id < 128; ++id) {
        const network::RemotePlayerReplica* player = candidate(id);
        if (!player) continue;
        // The crouch bit is passed on with the position because the hit test needs to know the
        // player's stance.
        const auto hit = retail_player_name_crosshair_hit(
            map, eye, forward, position_of(*player), (player->movement_flags & crouch_flag) != 0);
        // The strict comparison keeps the earlier player on a tie, which is the one with the lower
        // id.
        if (hit && *hit < nearest_distance) {
            nearest = player;
            nearest_distance = *hit;
        }
    }
    if (!nearest) return;
    std::optional<std::uint8_t> local_team;
    if (live_player_id)
        if (const auto* local = roster.player(*live_player_id)) local_team = local->team;
    // Placed from the viewport size alone, so unlike the death camera names it gets no world
    // anchor. The local team may be empty here if the roster does not hold the local player.
    list.push(crosshair_name_label(nearest->name, extent_side(viewport.width),
                                   extent_side(viewport.height),
                                   crosshair_name_color(local_team, nearest->team)));
}

}  // namespace quarrion::frontend
