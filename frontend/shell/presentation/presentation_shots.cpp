// The hitscan shots as this client shows them: the terrain contacts (kept so
// that the server's own impacts for them are not shown twice), the tracers
// from the muzzle, the first-person muzzle the local shots leave from, and
// other players' shots with their flashes and sounds.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>

#include "frontend/presentation/presentation_limits.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/weapons.h"
#include "render/world/world_camera_basis.h"
#include "world/effects/particle_effects.h"
#include "world/effects/particle_system.h"
#include "world/effects/replicated_shot.h"
#include "world/effects/retail_effects.h"
#include "world/effects/terrain_effects.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/models/weapon_view_model.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

// How far a tracer flies: a little past the weapon's range.
float tracer_reach(double range) {
    // The cap meets the next branch at its edge: a range of 100 gives 116 either way, and longer
    // ranges stay at 116. A range of 40 gives 56, and a range of zero or less still gives a 16
    // unit tracer.
    if (range >= 100.0) return 116.0f;
    if (range > 0.0) return static_cast<float>(range + 16.0);
    return 16.0f;
}

// Seconds on the steady clock, whose starting point is arbitrary, so only the difference between
// two readings means anything. A change of the system time does not disturb the intervals between
// observed shots.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// Shared by local and remote shots. It works out the terrain impacts first and records each for
// take_presented_hitscan_contact, then goes through the pellets for tracers. Both passes get the
// same seed, zoom and bloom, so the tracers follow the pellets that made the impacts.
void PresentationRoomImpl::present_hitscan_contacts(std::uint8_t shooter, std::uint8_t tool,
                                                    std::uint8_t seed, std::int32_t stamp,
                                                    std::array<float, 3> origin,
                                                    std::array<float, 3> direction, bool zoomed,
                                                    std::optional<double> bloom,
                                                    std::optional<std::array<float, 3>> muzzle) {
    if (!services_.world || !services_.world->map()) return;
    const world::VxlMap& map = *services_.world->map();
    for (const world::TerrainImpactEvent& impact :
         world::replicated_hitscan_impacts(map, origin, direction, tool, seed, zoomed, bloom)) {
        services_.terrain_effects.spawn_impact(impact, world::TerrainImpactSoundPolicy::queue);
        // The list is bounded by dropping its oldest entry. A server impact for a dropped contact
        // no longer finds its match.
        if (presented_hitscan_contacts.size() >= presentation_limits::presented_hitscan_contacts)
            presented_hitscan_contacts.pop_front();
        presented_hitscan_contacts.push_back(
            {shooter, impact.cell.x, impact.cell.y, impact.cell.z, stamp});
    }
    const world::WeaponDefinition* definition = world::find_weapon_definition(tool);
    // Contacts are already recorded at this point; a shot without a muzzle or with an unknown tool
    // only goes without tracers.
    if (!muzzle || !definition) return;
    const float reach = tracer_reach(definition->range);
    const bool compatibility = effective_shader_quality() == settings::ShaderQuality::compatibility;
    for (const world::ReplicatedPellet& pellet :
         world::replicated_hitscan_pellets(map, origin, direction, tool, seed, zoomed, bloom)) {
        // A pellet that hit something stops its tracer there if that is nearer than the reach.
        // With a reach of 116 and a hit offset of (3, 4, 0) the length becomes 5.
        float length = reach;
        if (pellet.hit) {
            const float dx = pellet.hit_point[0] - origin[0];
            const float dy = pellet.hit_point[1] - origin[1];
            const float dz = pellet.hit_point[2] - origin[2];
            length = std::min(length, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        // The end lies on the pellet's path from the shot's origin, not from the muzzle, so the
        // tracer arrives where the pellet did. The length is a true distance only while
        // pellet.direction has unit length.
        const std::array<float, 3> end{origin[0] + pellet.direction[0] * length,
                                       origin[1] + pellet.direction[1] * length,
                                       origin[2] + pellet.direction[2] * length};
        const std::optional<world::TracerLaunch> launch =
            world::plan_tracer_launch(compatibility, origin, pellet.direction, muzzle, end);
        // A tracer value of 0 in the weapon definition means the tool shows none, even when a
        // launch could be planned.
        if (!launch || definition->tracer == 0) continue;
        std::optional<world::TracerState> tracer =
            world::make_tracer(launch->start, launch->end, tool);
        if (!tracer) continue;
        if (tracers.size() >= presentation_limits::tracers) tracers.pop_front();
        // The counter goes up for every tracer stored and does not go back when old ones are
        // dropped, so the number tells tracers apart where the position in the queue would not.
        tracers.push_back({*tracer, ++tracer_counter});
    }
}

// The flash sits on the weapon as the shooter's rig holds it, so it needs both an attachment for
// the tool and a held weapon matrix; if either is missing no flash is shown. The seed picks the
// roll, which makes flashes differ from shot to shot.
void PresentationRoomImpl::spawn_remote_muzzle_flash(const network::RemotePlayerReplica& shooter,
                                                     std::uint8_t tool, std::uint32_t seed) {
    const std::optional<world::RetailThirdPersonMuzzleAttachment> attachment =
        world::retail_third_person_muzzle_attachment(tool);
    if (!attachment) return;
    const std::optional<Mat4> held = remote_rigs.held_weapon_matrix(
        shooter.player_id, tool, services_.live_match.latest_world_update_stamp);
    if (!held) return;
    // At the limit the first flash, which is the oldest, makes room for the new one.
    if (remote_muzzle_flashes.size() >= presentation_limits::remote_muzzle_flashes)
        remote_muzzle_flashes.erase(remote_muzzle_flashes.begin());
    remote_muzzle_flashes.push_back(
        {remote_muzzle_flash_transform(*attachment, *held, world::muzzle_flash_roll_degrees(seed)),
         world::muzzle_flash_duration_for(tool)});
}

void PresentationRoomImpl::present_remote_shot(const network::ShootFeedbackPacket& packet,
                                               const network::RemotePlayerReplica& shooter) {
    const std::uint8_t id = packet.player_id;
    const std::uint8_t tool = packet.tool;
    const auto stamp = static_cast<std::int32_t>(packet.shot_tag);
    const std::array<float, 3> position = floats_of(shooter.position);
    // The shooter's position stands in for the muzzle when the tool has no attachment or the rig
    // has no held weapon, so tracers still have a start.
    std::array<float, 3> muzzle = position;
    if (const auto attachment = world::retail_third_person_muzzle_attachment(tool))
        if (const std::optional<Mat4> held = remote_rigs.held_weapon_matrix(
                id, tool, services_.live_match.latest_world_update_stamp))
            muzzle = remote_muzzle_point(*attachment, *held);
    // This mixed seed drives only the looks of the flash and its particles. Player 3 contributes
    // 0x30000, so two players with equal packet seeds still differ. The contacts and the sound
    // below take packet.seed unmixed, because the pellet pattern is worked out from it.
    const std::uint32_t seed =
        packet.seed ^ static_cast<std::uint32_t>(services_.live_match.latest_world_update_stamp) ^
        (static_cast<std::uint32_t>(id) << 16);
    const std::array<float, 3> facing = floats_of(shooter.orientation);
    spawn_remote_muzzle_flash(shooter, tool, seed);
    // Compatibility quality goes without the particles and the weapon flash; the flash model above
    // is shown at every quality.
    if (effective_shader_quality() != settings::ShaderQuality::compatibility) {
        world::emit_weapon_muzzle(services_.particles, muzzle, facing, seed);
        services_.terrain_effects.spawn_weapon_flash(muzzle, tool);
    }
    std::optional<double> bloom;
    // Bloom is followed per player from the timing of the observed shots. An id beyond the array
    // leaves it empty instead of reading outside.
    if (id < observed_shot_blooms.size())
        bloom = world::observe_hitscan_bloom(observed_shot_blooms[id], tool, steady_seconds());
    present_hitscan_contacts(id, tool, packet.seed, stamp, position, facing,
                             (shooter.action_flags & shell_limits::zoomed_action_flag) != 0, bloom,
                             muzzle);

    services_.cue.play_remote_shot_sound(shooter, tool, packet.seed);
}

std::array<float, 3> PresentationRoomImpl::local_muzzle_point() const {
    if (!services_.world) return {};
    // The namespace is spelled out because the member of the same name would otherwise hide the
    // free function.
    return frontend::local_muzzle_point(services_.world->eye_position(), services_.world->yaw(),
                                        services_.world->pitch(), view_muzzle_anchor,
                                        services_.world->player().orientation);
}

// Chooses the muzzle among the drawn parts and remembers its point for local_muzzle_point. Without
// a usable candidate the previous point stays in force. The returned anchor is a copy, so the span
// need not outlive the call.
std::optional<ViewMuzzleAnchor> PresentationRoomImpl::record_view_muzzle_anchor(
    std::span<const ViewMuzzleAnchor> anchors) {
    const std::optional<ChosenViewMuzzle> chosen = choose_view_muzzle_anchor(anchors);
    if (!chosen) return std::nullopt;
    view_muzzle_anchor = chosen->point;
    return anchors[chosen->index];
}

// Aiming draws the sight instead of the weapon parts, so there are no candidates to choose from
// and the point comes from the tool alone.
void PresentationRoomImpl::record_zoomed_view_muzzle(std::uint8_t tool) {
    view_muzzle_anchor = zoomed_view_muzzle_anchor(tool);
}

// The shots of one batch share the eye, look direction and zoom of this moment; they differ in
// tool, seed and spread. Each is stamped with the latest world update, which
// take_presented_hitscan_contact later uses to age the contact.
void PresentationRoomImpl::present_local_hitscan_shots(
    const std::vector<world::WeaponAction>& actions) {
    const std::optional<std::uint8_t> local = presented_local_player();
    if (!services_.world || !services_.live.live_match_running() || !local) return;
    const world::Vec3 eye = services_.world->player().position;
    const world::Vec3 look = services_.world->player().orientation;
    const std::array<float, 3> origin{static_cast<float>(eye.x), static_cast<float>(eye.y),
                                      static_cast<float>(eye.z)};
    const std::array<float, 3> direction{static_cast<float>(look.x), static_cast<float>(look.y),
                                         static_cast<float>(look.z)};
    for (const world::WeaponAction& action : actions) {
        if (action.kind != world::WeaponActionKind::shot) continue;
        // The spread travels as the raw bits of a double, so it is reinterpreted, not converted:
        // the bits 0x3FF0000000000000 read as 1.0. A pattern that reads as infinity or NaN means
        // no known spread and is passed on as empty.
        const double spread = std::bit_cast<double>(action.spread);
        present_hitscan_contacts(
            *local, action.tool, action.seed, services_.live_match.latest_world_update_stamp,
            origin, direction, services_.world->zoomed(),
            std::isfinite(spread) ? std::optional(spread) : std::nullopt, local_muzzle_point());
    }
}

// Answers whether a server impact was already shown here, and uses up the contact that matched.
bool PresentationRoomImpl::take_presented_hitscan_contact(std::uint8_t shooter,
                                                          world::VoxelCell cell,
                                                          std::int32_t stamp) {
    auto& contacts = presented_hitscan_contacts;
    std::erase_if(contacts, [&](const PresentedHitscanContact& contact) {
        // A contact stamped 100 is kept at stamp 130 and dropped at 131. The subtraction is done
        // in 64 bits, as the difference of two 32-bit stamps can overflow.
        return std::int64_t{stamp} - contact.stamp > 30;
    });
    // The stamp takes no part in the match, since the server's stamp for an impact may differ from
    // the one recorded here; the shooter and the cell decide.
    const auto match = std::find_if(contacts.begin(), contacts.end(), [&](const auto& contact) {
        return contact.shooter == shooter && contact.x == cell.x && contact.y == cell.y &&
               contact.z == cell.z;
    });
    if (match == contacts.end()) return false;
    // Only one contact is removed, so two pellets in the same cell can answer two server impacts.
    contacts.erase(match);
    return true;
}

}  // namespace quarrion::frontend
