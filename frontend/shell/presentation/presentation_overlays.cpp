// What the world view shows beside players and entities: the beams of zoomed
// enemy snipers, the flying tracers of hitscan shots, other players' muzzle
// flashes, the canopies of dropping crates, the objective zones' volumes and
// the minimap's overview texture that the HUD draws.
#include <algorithm>
#include <cmath>

#include "frontend/hud/objective_indicator.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/sound/status_effects.h"
#include "frontend/ui_text/sprite_texture_cache.h"
#include "render/ui_renderer.h"
#include "world/effects/projectile_presentation.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/lighting/minimap_overview.h"
#include "world/map/vxl_map.h"
#include "world/motion/sniper_laser.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

constexpr std::uint8_t crouched_flag = 1u << 5;  // of a replica's movement flags
// Used here only to turn a tracer's direction into the velocity its transform is built from. The
// flight itself is stepped in advance_tracers by world::advance_tracer, so changing this value
// does not make tracers travel faster.
constexpr float tracer_speed = 200.0f;           // cells per second
constexpr float tracer_scale = 0.065f;
constexpr std::string_view muzzle_flash_model = "kv6/muzzleflash_default.kv6";
constexpr float muzzle_flash_glow = 1.6f;  // the flash's second material value

// A dropping crate's canopy is open from 10 cells above the ground down to 2.
bool crate_parachute_open(const world::LocalEntity& entity) {
    const world::CrateDropState& drop = entity.crate_drop;
    // The heights are not measured here. The crate's drop state carries them as flags, so the
    // canopy shows while the crate falls and brakes and is gone once the final approach begins.
    return drop.falling && drop.braking && !drop.final_approach;
}

}  // namespace

// Works in two passes over the roster: the first turns every player into a target, the second
// evaluates one beam for each zoomed enemy shooter against the map and that whole list. Without a
// running live match, a world with a map, a local player or the match's header flag, the result is
// empty.
std::vector<render::LaserBeamDraw> PresentationRoomImpl::sniper_laser_draws() const {
    std::vector<render::LaserBeamDraw> draws;
    const std::optional<std::uint8_t> local = presented_local_player();
    if (!services_.live.live_match_running() || !services_.world || !local ||
        !services_.world->map() || !services_.live_match.live_initial_info.header_flag_8)
        return draws;
    const network::Protocol168Roster& roster = services_.live_match.roster;
    const world::Vec3 own = services_.world->player().position;
    // Prefers the position and facing sampled from the player's render rig, so a beam starts where
    // the body is drawn. A player without a rig falls back to the replica's own values.
    const auto shown = [&](const network::RemotePlayerReplica& replica) {
        if (const RemotePlayerRenderRig* rig = remote_rigs.rig(replica.player_id))
            return std::pair{rig->motion.sample().position, rig->motion.sample().orientation};
        return std::pair{replica.position, replica.orientation};
    };
    const std::vector<network::RemotePlayerReplica> players = roster.players();
    std::vector<world::SniperLaserTarget> targets;
    targets.reserve(players.size());
    for (const network::RemotePlayerReplica& replica : players) {
        world::SniperLaserTarget target;
        target.player_id = replica.player_id;
        // The local player is placed by the world's own player state, not by the roster's replica,
        // and the same position serves as the viewer's below.
        target.position = floats_of(replica.player_id == *local ? own : shown(replica).first);
        target.crouched = (replica.movement_flags & crouched_flag) != 0;
        // Dead players stay in the list with their flag set, and the evaluation is handed that
        // flag. Dead shooters, by contrast, are dropped in the loop below.
        target.dead = replica.dead;
        targets.push_back(target);
    }
    for (const network::RemotePlayerReplica& shooter : players) {
        // The viewer's own beam is left out. The others need to be alive, zoomed and holding tool
        // 18 or 19; another tool needs its id added here before it shows a beam.
        if (shooter.player_id == *local || shooter.dead ||
            !(shooter.action_flags & shell_limits::zoomed_action_flag) ||
            (shooter.tool_id != 18 && shooter.tool_id != 19))
            continue;
        const world::WeaponDefinition* definition = world::find_weapon_definition(shooter.tool_id);
        if (!definition) continue;
        const auto [position, facing] = shown(shooter);
        world::SniperLaserInput input;
        input.enabled = 1;
        input.shooter_id = shooter.player_id;
        input.tool_id = shooter.tool_id;
        input.shooter_team = shooter.team;
        input.laser_allowed = 1;
        input.shooter_position = floats_of(position);
        input.shooter_facing = floats_of(facing);
        input.viewer_position = floats_of(own);
        input.range = static_cast<float>(definition->range);
        const world::SniperLaserEvaluation beam =
            world::evaluate_sniper_laser(*services_.world->map(), input, targets);
        // Beams that come back invalid are dropped here, so each draw in the result is a visible
        // one.
        if (!beam.valid) continue;
        render::LaserBeamDraw draw;
        draw.visible = beam.valid;
        draw.color_index = beam.team_code;
        draw.origin = beam.start;
        draw.direction = beam.direction;
        draw.length = beam.length;
        draw.intensity = beam.strength;
        draw.show_spot = beam.hit;
        draws.push_back(draw);
    }
    return draws;
}

// Collects three groups in turn: tracers, muzzle flashes and canopies. It is not const because
// asking for a model's slot can load the model and upload its mesh on first use.
std::vector<render::WorldModelDraw> PresentationRoomImpl::retail_effect_model_draws() {
    std::vector<render::WorldModelDraw> draws;
    if (!services_.world) return draws;
    for (const PresentedTracer& tracer : tracers) {
        const world::WeaponDefinition* definition =
            world::find_weapon_definition(tracer.state.tool);
        // A tool that is unknown or names no tracer model simply has no tracer drawn; its state
        // still advances and expires in advance_tracers.
        if (!definition || definition->tracer_model.empty()) continue;
        const std::optional<std::uint32_t> slot = effect_model_slot(definition->tracer_model);
        if (!slot) continue;
        const world::TracerState& s = tracer.state;
        render::WorldModelDraw draw;
        draw.slot = *slot;
        // The key is made from the tracer's id and a tag of its own, so a tracer and a canopy with
        // equal ids are told apart.
        draw.key = interpolation_key(interpolation_tag::tracer, tracer.id);
        // The position is moved half a cell on each axis, so 10 becomes 10.5. The unit of the
        // second argument is a velocity: a direction of (0, 1, 0) is passed as (0, 200, 0).
        draw.transform = world::projectile_presentation_transform(
            {s.position[0] + 0.5, s.position[1] + 0.5, s.position[2] + 0.5},
            {s.direction[0] * tracer_speed, s.direction[1] * tracer_speed,
             s.direction[2] * tracer_speed},
            0.0, tracer_scale);
        draws.push_back(draw);
    }
    // The slot is asked for only when there is a flash to draw, and once for all of them, since
    // they share one model.
    const std::optional<std::uint32_t> flash_slot =
        remote_muzzle_flashes.empty() ? std::nullopt : effect_model_slot(muzzle_flash_model);
    for (const RemoteMuzzleFlash& flash : remote_muzzle_flashes) {
        if (!flash_slot) break;
        render::WorldModelDraw draw;
        draw.slot = *flash_slot;
        draw.transform = flash.transform;
        draw.brightness = muzzle_flash_glow;
        // Flashes are keyed by the tick index and not by an id of their own, unlike tracers and
        // canopies.
        draw.key = per_tick_interpolation_key(services_.tick_record.tick_index);
        draws.push_back(draw);
    }
    for (const world::LocalEntity& entity : services_.world->entities()) {
        // The test relies on the crate kinds being numbered without gaps from ammo_crate to
        // jetpack_crate. A new kind numbered between them would be treated as a crate too.
        if (entity.kind < world::entity_kind::ammo_crate ||
            entity.kind > world::entity_kind::jetpack_crate || !crate_parachute_open(entity))
            continue;
        const world::EntityDefinition* definition = world::find_entity_definition(entity.kind);
        if (!definition) continue;
        const std::optional<std::uint32_t> slot =
            effect_model_slot(world::crate_parachute_part.file);
        // Leaves the loop instead of skipping one crate: all canopies use the same model, so if it
        // has no slot for this crate it has none for the rest.
        if (!slot) break;
        render::WorldModelDraw draw;
        draw.slot = *slot;
        draw.transform = world::entity_presentation_transform(entity, *definition,
                                                              world::crate_parachute_part, 0.0);
        draw.key = interpolation_key(interpolation_tag::crate_parachute, entity.id);
        draws.push_back(draw);
    }
    return draws;
}

// Passes the slot cache a callback that loads the named model and uploads its mesh into the slot
// it is given. The callback reports failure if either step fails, and callers treat an empty
// result as nothing to draw. The cache is also told whether the renderer is ready.
std::optional<std::uint32_t> PresentationRoomImpl::effect_model_slot(std::string_view name) {
    return effect_model_slots.slot(
        std::string(name), services_.world_renderer.is_initialized(), [&](std::uint32_t slot) {
            const std::optional<world::Kv6Model> model =
                load_runtime_model(std::string(name), nullptr);
            return model &&
                   services_.world_renderer.set_world_model_mesh(slot, runtime_model_mesh(*model));
        });
}

void PresentationRoomImpl::advance_tracers(double seconds) {
    // A negative time step is raised to zero, so -0.02 leaves tracers and flashes where they are
    // instead of running them backwards.
    const float dt = static_cast<float>(std::max(seconds, 0.0));
    // The predicate does the stepping as well as the test: it moves the tracer by dt, and a false
    // answer from advance_tracer removes it.
    std::erase_if(tracers, [dt](PresentedTracer& tracer) {
        return !world::advance_tracer(tracer.state, dt);
    });
    age_remote_muzzle_flashes(remote_muzzle_flashes, dt);
}

std::vector<render::ZoneVolumeDraw> PresentationRoomImpl::objective_zone_draws() const {
    std::vector<render::ZoneVolumeDraw> draws;
    draws.reserve(services_.live_match.minimap_zones.size());
    // Stays 0 when there is no local player or the roster has no entry for them, and the
    // visibility test below is then made for team 0.
    std::uint8_t viewer_team = 0;
    if (const std::optional<std::uint8_t> local = presented_local_player())
        if (const network::RemotePlayerReplica* own = services_.live_match.roster.player(*local))
            viewer_team = own->team;
    // The zones breathe with the HUD's pulse, between 0.1 and 0.5.
    const float intensity = static_cast<float>(
        (std::sin(services_.hud.view().minimap.zone_pulse_phase) * 0.4 + 0.6) * 0.5);
    for (const auto& [key, entry] : services_.live_match.minimap_zones) {
        const network::MinimapZonePacket& zone = entry.zone;
        if (!objective_visible_to_team(zone.zone_byte_a, viewer_team)) continue;
        render::ZoneVolumeDraw draw;
        for (std::size_t axis = 0; axis < 3; ++axis) {
            draw.corner_a[axis] = static_cast<float>(zone.minimum[axis]);
            draw.corner_b[axis] = static_cast<float>(zone.maximum[axis]);
            // Colour bytes become fractions: 255 gives 1.0 and 51 gives 0.2.
            draw.color[axis] = static_cast<float>(zone.color[axis]) / 255.0f;
        }
        // A pulse sine of -1 gives 0.1, 0 gives 0.3 and 1 gives 0.5. The value is worked out once
        // before the loop, so all zones brighten and fade together.
        draw.alpha = intensity;
        draw.solid = zone.flag ? 1 : 0;
        draws.push_back(draw);
    }
    return draws;
}

// The key must be built from the same name and filter as in sync_minimap_texture, or the release
// would miss the entry stored there.
void PresentationRoomImpl::release_minimap_texture() {
    services_.sprites.release(
        texture_key(services_.minimap_texture_key, render::TextureFilter::linear));
}

// Brings the overview image up to date with the map's revision, then creates or updates its
// texture. True also means there was nothing to do or that the work has to wait; false is returned
// only when the renderer refuses an upload.
bool PresentationRoomImpl::sync_minimap_texture() {
    if (!services_.world || !services_.world->map() || !services_.ui_renderer.is_initialized())
        return true;
    const std::uint64_t revision = services_.world->map()->revision();
    // The key written into kept storage: the minimap is looked up every tick.
    write_texture_key(services_.minimap_texture_key, render::TextureFilter::linear,
                      minimap_texture_lookup);
    const std::string& key = minimap_texture_lookup;
    const std::optional<render::UiTextureInfo> texture = services_.sprites.find(key);
    if (!services_.world_room.minimap_image_current(revision)) {
        // The re-mesher repaints the image piece by piece while chunks wait.
        if (!services_.live.view().remesh.queue.empty()) return true;
        // Reached only with an empty re-mesh queue, when no waiting chunk is left to bring the
        // image up to the map's revision.
        services_.world_room.refresh_minimap_image(*services_.world->map());
    }
    if (!texture) {
        const std::optional<render::UiTextureInfo> created =
            services_.ui_renderer.create_texture_rgba8(services_.world_room.minimap_image(),
                                                       {world::minimap_side, world::minimap_side},
                                                       render::TextureFilter::linear);
        if (!created) {
            say_failure("minimap upload failed: " +
                        std::string(services_.ui_renderer.last_error()));
            return false;
        }
        // Stored only after the texture was created, so after a failure the lookup still finds
        // nothing and the next call tries to create it again.
        services_.sprites.insert(key, *created);
    } else if (services_.world_room.minimap_image_changed()) {
        // Writes into the existing texture, so the handle held in the sprite cache stays the one
        // the HUD draws.
        if (!services_.ui_renderer.update_texture_rgba8(texture->texture,
                                                        services_.world_room.minimap_image())) {
            say_failure("minimap refresh failed: " +
                        std::string(services_.ui_renderer.last_error()));
            return false;
        }
    } else {
        return true;
    }
    // Reached only after a successful create or update. A failed upload returns earlier and leaves
    // the revision unrecorded.
    services_.world_room.note_minimap_uploaded(revision);
    return true;
}

}  // namespace quarrion::frontend
