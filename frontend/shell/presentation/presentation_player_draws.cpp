// Every player of the roster in third person, once a frame: alive, crouched,
// disguised, tumbling in a jetpack death or lying as a corpse, with the
// spawn-protection flash, the held tool, the arms and the accessories the
// accessory slots carry (corpse, intel, jetpack) and the parachute.
#include <algorithm>
#include <cmath>
#include <string>

#include "frontend/presentation/characters/character_part_transforms.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/packets/roster.h"
#include "world/gameplay/entity_catalog.h"
#include "world/models/retail_character_pose.h"
#include "world/models/retail_presentation.h"

namespace quarrion::frontend {

namespace {

// The three bits below belong to different fields: this one is tested in movement_flags, the pitch
// bit in action_flags and the parachute bit in state_flags.
constexpr std::uint8_t crouch_bit = 0x20;
constexpr std::uint8_t tool_pitch_bit = 0x10;
constexpr std::uint8_t parachute_open_bit = 0x01;
constexpr std::uint8_t parachute_tool = 72;
// Jetpacks pass their own 8-bit id as the attachment code, so these two codes lie above 255 and
// cannot meet one.
constexpr std::uint64_t corpse_code = 0x101;
constexpr std::uint64_t intel_code = 0x100;
// A reserve estimate, not a limit: a player with intel, jetpack, parachute, three tool parts and
// four arm draws goes past it, and the list then grows.
constexpr std::size_t draws_per_player = 8;
constexpr double loops_per_second = 60.0;
constexpr double never_changed_seconds = 1e9;
// The rise of aux_value_1 between two calls that counts as fresh protection: from 1.0 to 1.2 the
// blink runs on, from 1.0 to 1.5 it restarts.
constexpr float blink_restart_jump = 0.25f;

// Goes into the accessory slot keys, so the same model in two colours takes two slots, while
// players who share model and colour share one.
std::string colour_text(world::VxlColor color) {
    return std::to_string(color_key(color));
}

}  // namespace

void PresentationRoomImpl::tutorial_player_draws(std::vector<render::WorldModelDraw>& draws) {
    // Has to come before the first player asks for a slot, as uploads are counted against the
    // pass's budget.
    accessory_pool.begin_pass();
    const network::Protocol168Roster& roster = services_.live_match.roster;
    const network::Protocol168InitialInfo& header = services_.live_match.live_initial_info;

    std::size_t present = 0;
    for (std::uint32_t id = 0; id < 128; ++id)
        present += roster.player(static_cast<std::uint8_t>(id)) != nullptr;
    draws.reserve(draws.size() + present * draws_per_player);
    // Drops the blinks of ids that left the roster, so the next holder of an id does not inherit
    // the old state.
    std::erase_if(spawn_blinks, [&](const auto& entry) { return !roster.player(entry.first); });

    // The local player of a live match is seen in first person.
    const std::optional<std::uint8_t> local =
        services_.live.live_match_running() ? services_.live.local_player_id() : std::nullopt;
    for (std::uint32_t index = 0; index < 128; ++index) {
        const auto id = static_cast<std::uint8_t>(index);
        const network::RemotePlayerReplica* player = roster.player(id);
        // An empty local id equals no id, so outside a running live match the whole roster is
        // drawn.
        if (!player || id == local) continue;
        const std::size_t first_draw = draws.size();
        append_player_draws(*player, header, draws);
        // The draws are appended without a key and stamped afterwards by range: with 10 draws
        // before the player and 16 after, entries 10 to 15 get this player's key.
        const std::uint32_t key = interpolation_key(interpolation_tag::player, id);
        for (std::size_t i = first_draw; i < draws.size(); ++i)
            draws[i].key = key;
    }
}

bool PresentationRoomImpl::spawn_flash_on(const network::RemotePlayerReplica& player) {
    SpawnBlinkState& state = spawn_blinks[player.player_id];
    // A new generation is a new life; a jump of the value within one life restarts the blink as
    // well.
    if (state.generation != player.generation ||
        player.aux_value_1 > state.aux + blink_restart_jump) {
        state.generation = player.generation;
        state.aux = player.aux_value_1;
        state.clock = status_effect_clock;
        world::retail_spawn_blink_reset(state.blink);
    }
    // The elapsed time is measured from the previous call, and is zero right after a restart
    // because the clock was just set.
    world::retail_spawn_blink_update(state.blink, status_effect_clock - state.clock);
    state.clock = status_effect_clock;
    // Stored at each call, so the jump test compares neighbouring calls and a slow fall followed
    // by a small rise does not restart the blink.
    state.aux = player.aux_value_1;
    return world::retail_spawn_blink_draw(state.blink, player.aux_value_1);
}

// Works through the cases from narrow to full: corpse, missing rig, disguise, jetpack tumble, then
// the whole body with accessories, tool and arms. Each earlier case returns, so later code may
// rely on a rig and a living or tumbling player.
void PresentationRoomImpl::append_player_draws(const network::RemotePlayerReplica& player,
                                               const network::Protocol168InitialInfo& header,
                                               std::vector<render::WorldModelDraw>& draws) {
    const std::uint8_t id = player.player_id;
    RemotePlayerRenderRig* rig = remote_rigs.rig(id);
    const world::JetpackDeathState* death = services_.live_match.jetpack_deaths.state(id);
    const std::optional<std::uint8_t> jet = world::retail_jetpack_id(player.loadout, player.items);
    // The generation check keeps a wreck left from an earlier life from making the present one
    // tumble.
    const bool tumbling = death && player.dead && death->generation == player.generation;
    const auto draw = [&](std::uint32_t slot, const Mat4& transform) {
        render::WorldModelDraw d;
        d.slot = slot;
        d.transform = transform;
        draws.push_back(d);
    };

    if (player.dead && !tumbling) {
        const ExplodedCorpse& removed = services_.live_match.exploded_corpses[id & 0x7F];
        // No corpse for a jetpack carrier, with the header flag off, once this life's corpse was
        // exploded, or without an undisguised rig. The null test must stay ahead of the rig's use.
        if (jet || !header.header_flag_1 ||
            (removed.set && removed.life_serial == player.generation) || !rig || rig->disguised)
            return;
        const network::RemoteMotionSample& sample = rig->motion.sample();
        const double yaw = world::retail_character_root_yaw_degrees(sample.orientation);
        if (const std::optional<std::uint32_t> slot = services_.world_room.ensure_accessory_slot(
                "corpse:" + colour_text(rig->character_color), world::retail_classic_corpse_model(),
                corpse_code, rig->character_color))
            draw(*slot, attachment_transform(corpse_attachment,
                                             character_base_frame(yaw, sample.position)));
        return;
    }
    if (!rig) return;

    const network::RemoteMotionSample& sample = rig->motion.sample();
    const double yaw = world::retail_character_root_yaw_degrees(sample.orientation);
    const bool crouched = !tumbling && (player.movement_flags & crouch_bit) != 0;
    const auto& slots = rig->slots;
    if (rig->disguised) {
        // The disguise is a single block held in the torso slots, so head, legs, tool and
        // accessories are left out.
        draw(crouched ? slots[rig_part::torso_crouched] : slots[rig_part::torso],
             disguise_block_transform(sample.position, crouched));
        return;
    }

    const Mat4 base = tumbling ? jetpack_death_base_frame(yaw, sample.position, *death)
                               : character_base_frame(yaw, sample.position);
    std::optional<CharacterFlashSlots> flash;
    // The blink is not advanced while tumbling. When the flash copies are not all ready the result
    // is empty, and the body keeps its normal slots instead of showing half a flash.
    if (!tumbling && spawn_flash_on(player)) flash = character_flash_slots(player, *rig);
    // Flash indices: 0 and 1 torso standing and crouched, 2 head, 3 and 4 standing legs, 5 and 6
    // crouched legs, 7 extra part or upper arm, 8 lower arm.
    const auto part = [&](std::uint32_t rig_index, std::size_t flash_index) {
        return flash ? (*flash)[flash_index] : slots[rig_index];
    };

    draw(crouched ? part(rig_part::torso_crouched, 1) : part(rig_part::torso, 0), base);
    const double pitch = tumbling ? 0.0 : character_head_pitch(sample.orientation);
    draw(part(rig_part::head, 2), head_transform(pitch, base));
    if (rig->extra_part)
        draw(part(rig_part::extra_or_upper_arm, 7), simple_arms_transform(pitch, crouched, base));

    const world::Vec3 velocity = tumbling ? world::Vec3{} : sample.velocity;
    // Clamped first, since converting a negative double to an unsigned integer is undefined.
    const auto clock = static_cast<std::uint64_t>(std::max(animation_clock_ms, 0.0));
    const std::array<world::RetailLegPose, 2> legs =
        world::evaluate_retail_walk_pose(clock, velocity, sample.orientation, crouched);
    const LegPivot pivot = leg_pivot(crouched);
    draw(crouched ? part(rig_part::leg_left_crouched, 5) : part(rig_part::leg_left, 3),
         leg_part_transform(0.25f, pivot, legs[0], base));
    draw(crouched ? part(rig_part::leg_right_crouched, 6) : part(rig_part::leg_right, 4),
         leg_part_transform(-0.25f, pivot, legs[1], base));

    if (tumbling) {
        // The wreck's jetpack is taken from the first held slot, which is why the rig must show
        // that same jetpack id.
        if (rig->jetpack_shown && rig->jetpack_id == death->jetpack)
            draw(slots[rig_part::held_first], attachment_transform(jetpack_attachment, base));
        return;
    }

    const bool carries_intel =
        header.combat_flag_1 && player.pickup == world::entity_kind::intel_pickup;
    // The intel wears the other side's colour: a carrier of team 2 gets team 3's, anyone else team
    // 2's.
    const world::VxlColor intel_color =
        world::retail_character_color(remote_team_color(player.team == 2 ? 3 : 2));
    if (carries_intel) {
        if (const std::optional<std::uint32_t> slot = services_.world_room.ensure_accessory_slot(
                "intel:" + colour_text(intel_color), world::retail_back_intel_model(), intel_code,
                intel_color))
            draw(*slot,
                 attachment_transform(world::retail_back_intel_attachment(crouched, jet), base));
    }
    if (jet) {
        // Carried intel decides the jetpack's colour even during a spawn flash; the flash comes
        // next, then the character's own colour.
        const world::VxlColor color = carries_intel ? intel_color
                                      : flash
                                          ? world::retail_spawn_flash_color(rig->character_color)
                                          : rig->character_color;
        if (const std::optional<std::uint32_t> slot = services_.world_room.ensure_accessory_slot(
                "jet:" + std::to_string(*jet) + ":" + colour_text(color),
                world::retail_jetpack_model(*jet), *jet, color))
            draw(*slot, attachment_transform(jetpack_attachment, base));
    }
    // The mesh is asked for last, so it is not loaded until someone has an open parachute in the
    // loadout.
    if ((player.state_flags & parachute_open_bit) &&
        std::find(player.loadout.begin(), player.loadout.end(), parachute_tool) !=
            player.loadout.end() &&
        ensure_parachute_mesh(false))
        draw(world_model_slots::third_person_parachute, parachute_transform(yaw, sample.position));

    const std::int32_t server_loop = services_.live_match.latest_world_update_stamp;
    double since_change = never_changed_seconds;
    // A negative stamp means no shot yet. Otherwise stamp 1000 at loop 1030 gives 0.5 seconds, and
    // a shot newer than the last world update counts as 0.
    if (rig->last_shot_stamp >= 0)
        since_change = std::max(
            0.0, static_cast<double>(server_loop - rig->last_shot_stamp) / loops_per_second);
    // The rig keeps the barrel angle in degrees; the pose turns it by the
    // fraction of a turn.
    const world::RetailThirdPersonPose pose = world::evaluate_retail_third_person_pose(
        player.tool_id, rig->held_mesh_count, since_change, rig->action_count, pitch,
        (player.action_flags & tool_pitch_bit) != 0, rig->minigun_spin[1] / 360.0);

    // A tool with a weapon skin keeps its own slots during the flash, as does one whose flash
    // copies are not ready.
    std::optional<std::array<std::uint32_t, 3>> tool_flash;
    if (flash && world::retail_tool_flashes_with_spawn_protection(player.tool_id) &&
        rig->weapon_skin.empty())
        tool_flash =
            character_flash_tool_slots(player.tool_id, pose.tool_part_count,
                                       world::retail_spawn_flash_color(rig->character_color));

    const auto shake_start = static_cast<std::int32_t>(rig->sucker_value);
    const std::array<float, 3> shake = block_sucker_shake(
        player.tool_id,
        {rig->sucker_state, static_cast<double>(server_loop - shake_start) / loops_per_second}, id);
    const Mat4 hang = rig_hang_frame(shake, yaw, sample.position);
    // Capped at three, the size of the flash slot array: a pose with five parts would draw parts 0
    // to 2.
    for (std::uint64_t i = 0; i < std::min<std::uint64_t>(pose.tool_part_count, 3); ++i)
        draw(tool_flash ? (*tool_flash)[i] : slots[rig_part::held_first + i],
             tool_part_transform(pose.tool_parts[i], pose, hang));

    if (rig->arms_visible && pose.arms_visible) {
        // This slot index also serves the simple arms piece drawn with the body above. The two arm
        // meshes are each drawn twice, with poses 0 and 1 for one arm and 2 and 3 for the other.
        const std::uint32_t upper = part(rig_part::extra_or_upper_arm, 7);
        const std::uint32_t lower = part(rig_part::lower_arm, 8);
        arm_part_draw(upper, pose.arms[0], pose, hang, draws);
        arm_part_draw(lower, pose.arms[1], pose, hang, draws);
        arm_part_draw(upper, pose.arms[2], pose, hang, draws);
        arm_part_draw(lower, pose.arms[3], pose, hang, draws);
    }
}

}  // namespace quarrion::frontend
