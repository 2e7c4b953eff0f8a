// The meshes of the world view's models: run-time KV6 models under the asset
// root, the slots of falling chunks, projectiles and entity parts, the rigs
// of the remote players with their team colours, and the parachutes, all
// uploaded through the world renderer.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <utility>

#include "core/diagnostic.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/presentation/characters/character_flashes.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/presentation/models/runtime_models.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/presentation/presentation_room_impl.h"
#include "network/protocol168/packets/initial_info.h"
#include "network/protocol168/packets/roster.h"
#include "network/protocol168/packets/world_update.h"
#include "network/protocol168/replicas/remote_motion_interpolator.h"
#include "world/effects/terrain_effects.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/class_model_set.h"
#include "world/models/kv6_model.h"
#include "world/models/retail_presentation.h"
#include "world/models/weapon_model_set.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

constexpr world::VxlColor first_team_color{44, 117, 179, 255};
constexpr world::VxlColor second_team_color{92, 174, 74, 255};

// Given by remote_team_color for a team number other than 2 or 3.
constexpr world::VxlColor teamless_color{160, 160, 160, 255};
// Uniform scale from model units to world units: a model 10 units wide hangs 1.2 world units wide.
constexpr float parachute_scale = 0.12f;
// Subtracted from the eye's z, since z grows downward in this world: an eye at z 40 puts the
// model's origin at 38.5, which is higher up.
constexpr double parachute_above_eye = 1.5;

// Any number but 3 gives the first colour, a teamless one included, so a caller that needs the
// grey must sort those out beforehand as remote_team_color does.
world::VxlColor model_team_color(std::uint8_t team) {
    return team == 3 ? second_team_color : first_team_color;
}

// The colour the server last relayed for a player's blocks (its SetColor).
std::optional<world::VxlColor> relayed_build_color(const PresentationServices& services,
                                                   std::uint8_t player) {
    // No colour is known without a terrain replica, nor for a player the replica holds no colour
    // for; both come back as nullopt so that callers can pick their own fallback.
    const network::Protocol168TerrainReplica* replica = services.live.view().terrain_replica;
    if (!replica) return std::nullopt;
    const std::optional<std::uint32_t> packed = replica->player_color(player);
    if (!packed) return std::nullopt;
    // One byte per component, the first in bits 16 to 23: 0x2C75B3 unpacks to 44, 117, 179. The
    // casts drop the bits above, and alpha is fixed at 255.
    return world::VxlColor{static_cast<std::uint8_t>(*packed >> 16),
                           static_cast<std::uint8_t>(*packed >> 8),
                           static_cast<std::uint8_t>(*packed), 255};
}

// A player's build colour: the session's own for the local player (and for
// everyone outside a live match), else the one the server relayed.
std::optional<world::VxlColor> player_build_color(const PresentationServices& services,
                                                  const PresentationRoom& room,
                                                  std::uint8_t player) {
    const std::optional<std::uint8_t> local = room.presented_local_player();
    // With no local player the optional is empty and compares unequal to every number, so in a
    // live match the lookup goes to the relayed colours. Without a world it goes there too, live
    // match or not.
    if (services.world && (!services.live.live_match_running() || local == player))
        return services.world->block_color();
    return relayed_build_color(services, player);
}

// The frontend as the presentation's mesh keepers see it. What a keeper
// reports is kept for the room's call to give back, not shown.
class RoomMeshServices final : public RemotePlayerRigServices, public EntityMeshServices {
public:
    // The adapter is built on the stack for a single call of the room. It therefore starts with no
    // report and takes the model quality of that moment, so a changed setting counts from the next
    // call on. It holds references only and must not outlive that call.
    RoomMeshServices(const PresentationServices& services, PresentationRoom& room)
        : services_(services),
          room_(room),
          detail_(model_detail_factor(services.applied_settings.graphics.model_quality)) {}

    std::optional<world::Kv6Model> runtime_model(const std::string& name,
                                                 std::string* error) override {
        return room_.load_runtime_model(name, error);
    }
    bool upload(std::uint32_t slot, const world::ChunkMesh& mesh) override {
        return services_.world_renderer.set_world_model_mesh(slot, mesh);
    }
    std::string renderer_error() const override {
        return std::string(services_.world_renderer.last_error());
    }
    // Holds one sentence: a second report within the same call replaces the first.
    void report(std::string text) override { reported_ = std::move(text); }

    // Why a keeper's sync failed: the sentence it reported, else the
    // renderer's (an upload failure that says nothing more).
    std::string failure() const { return reported_.empty() ? renderer_error() : reported_; }
    // What it reported along a sync that went through (art left out).
    const std::string& note() const { return reported_; }

    // The player's class in the body skin's palette and parts, with the
    // head-wear equipped in place of the class's head.
    world::ClassModelLoadResult class_models(const network::RemotePlayerReplica& replica,
                                             world::VxlColor color, const std::string&) override {
        const std::filesystem::path& root = services_.config.retail_asset_root;
        const InventoryCosmetic* body = services_.inventory->equipped_cosmetic(
            replica.player_id, cosmetic_slot_key(CosmeticSlotKey::ClassBody, replica.class_id));
        const InventoryCosmetic* hat = services_.inventory->equipped_cosmetic(
            replica.player_id, cosmetic_slot_key(CosmeticSlotKey::ClassHat, replica.class_id));
        // The shared pointer stays in this scope because the loader below gets only the raw
        // pointer from it. Without equipped head-wear it is null and the class keeps its own head.
        const std::shared_ptr<const world::Kv6Model> head =
            hat ? inventory_verified_model(*hat, root) : nullptr;
        // A local for the same reason: its address goes to the loader, so it has to live until
        // that call returns. The body may be null here, when no skin is equipped.
        const world::ClassModelOverrides parts = inventory_character_parts(body, root);
        return world::load_class_models(
            root, replica.class_id, color, detail_,
            body ? std::optional<std::array<std::uint8_t, 3>>(body->palette) : std::nullopt,
            head.get(), &parts);
    }
    world::DisguiseModelLoadResult disguise_models(world::VxlColor color) override {
        return world::load_disguise_models(services_.config.retail_asset_root, color, detail_);
    }
    world::WeaponModelLoadResult weapon_models(const RemoteWeaponModelKey& key,
                                               world::VxlColor weapon_color,
                                               bool team_tint) override {
        // An empty skin id means nothing is equipped and skips the catalog lookup. The finish is
        // kept in a local because load_weapon_models takes it by pointer, null standing for the
        // plain weapon.
        const std::optional<world::WeaponCosmeticFinish> finish =
            key.weapon_skin.empty()
                ? std::nullopt
                : inventory_weapon_finish(find_inventory_cosmetic(key.weapon_skin),
                                          services_.config.retail_asset_root, key.tool);
        // The weapon colour is passed on only when team_tint is set; otherwise the loader gets no
        // tint at all, rather than a neutral one.
        return world::load_weapon_models(
            services_.config.retail_asset_root, key.tool, {1.0f, 1.0f, 1.0f},
            team_tint ? std::optional<world::VxlColor>(weapon_color) : std::nullopt, detail_,
            finish ? &*finish : nullptr, true);
    }

    world::VxlColor team_color(std::uint8_t team) override { return model_team_color(team); }
    // Follows the same rule as a held tool's tint: the session's block colour for the local player
    // or outside a live match, else the relayed one, and nullopt if neither is known.
    std::optional<world::VxlColor> owner_build_color(std::uint8_t owner) override {
        return player_build_color(services_, room_, owner);
    }
    // Entities get no cosmetics through this adapter, so the model lookup after it has nothing to
    // give either.
    std::optional<InventoryCosmetic> cosmetic(const world::LocalEntity&) override {
        return std::nullopt;
    }
    std::optional<world::Kv6Model> cosmetic_model(const InventoryCosmetic&,
                                                  const std::string&) override {
        return std::nullopt;
    }

private:
    const PresentationServices& services_;
    PresentationRoom& room_;
    std::uint8_t detail_;
    std::string reported_;
};

}  // namespace

std::optional<world::Kv6Model> PresentationRoomImpl::load_runtime_model(const std::string& name,
                                                                        std::string* error) {
    // Turns the name into a path under the asset root. An empty result means the name would lead
    // outside that root, and it is refused before any file is read.
    const std::optional<std::filesystem::path> path =
        asset_model_path(services_.config.retail_asset_root, name);
    if (!path) {
        // The error pointer is optional, so it is tested before the write.
        if (error) *error = "model name leaves the asset folder: " + name;
        return std::nullopt;
    }
    // The namespace has to be spelled out: inside this method the plain name finds the member
    // itself, which hides the free function.
    return frontend::load_runtime_model(
        *path, model_detail_factor(services_.applied_settings.graphics.model_quality), error);
}

// Tells each distinct text once and returns true only that first time, so a failure that recurs
// every tick does not flood the log. Empty text is ignored, which lets callers hand over note()
// without testing it. clear_presentation empties the set, after which the same text is told again.
bool PresentationRoomImpl::log_failure(std::string text) {
    if (text.empty() || told_failures.contains(text)) return false;
    core::diagnostic("render", text);
    // The insertion comes last because the move leaves text unusable for the diagnostic.
    told_failures.insert(std::move(text));
    return true;
}

void PresentationRoomImpl::say_failure(std::string text) {
    // log_failure takes its argument by value, so it works on a copy here and the text is still
    // whole for the banner. A repeated failure shows no second banner.
    if (log_failure(text))
        services_.hud.show_banner(std::move(text), false, failure_notice_seconds);
}

std::string PresentationRoomImpl::sync_terrain_effect_meshes() {
    RoomMeshServices services(services_, *this);
    // The adapter has two bases, and the cast picks the one this keeper works with.
    if (!terrain_effect_meshes.sync(services_.terrain_effects.instances(),
                                    static_cast<EntityMeshServices&>(services)))
        return services.failure();
    // A sync can go through and still have left some art out. That note is only logged, while the
    // empty string returned tells the caller that all went well.
    log_failure(services.note());
    return {};
}

std::string PresentationRoomImpl::sync_projectile_meshes() {
    RoomMeshServices services(services_, *this);
    // Without a world the list stays empty but the sync still runs, so the keeper learns that no
    // projectiles are left. sync_entity_meshes, by contrast, returns at once in that case.
    std::vector<PresentedProjectile> presented;
    if (services_.world) {
        for (const world::TutorialProjectile& projectile : services_.world->projectiles()) {
            PresentedProjectile p{projectile.id, projectile.tool_id, std::nullopt};
            // Snowballs take the thrower's colour: the local player's block colour.
            if (projectile.tool_id == 29 || projectile.tool_id == 48)
                p.color = services_.world->block_color();
            presented.push_back(p);
        }
    }
    if (!projectile_meshes.sync(presented, static_cast<EntityMeshServices&>(services)))
        return services.failure();
    log_failure(services.note());
    return {};
}

std::string PresentationRoomImpl::sync_entity_meshes() {
    if (!services_.world) return {};
    RoomMeshServices services(services_, *this);
    // The third argument tells the entity keeper whether a rig was already built in this tick. Its
    // value depends on the rig syncs made since remote_rigs.begin_tick, so moving this call before
    // or after them changes what the keeper sees.
    if (!entity_meshes.sync(services_.world->entities(), services_.live.live_match_running(),
                            remote_rigs.rig_built_this_tick(), services))
        return services.failure();
    log_failure(services.note());
    return {};
}

world::VxlColor PresentationRoomImpl::local_team_color() const {
    // Needs both a local player and its roster entry; if either is missing the first team's colour
    // is used. It is the built-in colour, even when a live match has sent its own.
    if (const std::optional<std::uint8_t> local = presented_local_player())
        if (const network::RemotePlayerReplica* own = services_.live_match.roster.player(*local))
            return model_team_color(own->team);
    return first_team_color;
}

std::optional<CharacterFlashSlots> PresentationRoomImpl::character_flash_slots(
    const network::RemotePlayerReplica& player, const RemotePlayerRenderRig& rig) {
    RoomMeshServices services(services_, *this);
    // The namespace keeps the call from resolving to this member of the same name. The flash
    // meshes share accessory_pool with the slots given out by acquire_accessory_slot.
    std::optional<CharacterFlashSlots> slots =
        frontend::character_flash_slots(accessory_pool, remote_rigs, player, rig, services);
    log_failure(services.note());
    return slots;
}

std::optional<std::array<std::uint32_t, 3>> PresentationRoomImpl::character_flash_tool_slots(
    std::uint8_t tool, std::uint64_t count, world::VxlColor color) {
    RoomMeshServices services(services_, *this);
    const std::optional<std::array<std::uint32_t, 3>> slots = frontend::character_flash_tool_slots(
        accessory_pool, remote_rigs, tool, count, color, services);
    log_failure(services.note());
    return slots;
}

// Runs the three syncs in a fixed order and stops at the first failure, so the later ones are
// skipped for that step. An empty string from a sync means success; anything else goes to
// last_error behind a prefix naming the stage. The players' rigs are not part of it and are synced
// through their own methods.
bool PresentationRoomImpl::sync_world_step_meshes() {
    if (const std::string failed = sync_terrain_effect_meshes(); !failed.empty()) {
        services_.last_error = "terrain effect mesh synchronization failed: " + failed;
        return false;
    }
    if (const std::string failed = sync_projectile_meshes(); !failed.empty()) {
        services_.last_error = "projectile mesh synchronization failed: " + failed;
        return false;
    }
    if (const std::string failed = sync_entity_meshes(); !failed.empty()) {
        services_.last_error = "entity mesh synchronization failed: " + failed;
        return false;
    }
    return true;
}

CharacterAccessoryPool::Result PresentationRoomImpl::acquire_accessory_slot(
    const std::string& key, std::string_view model_name, std::uint64_t attachment_code,
    world::VxlColor color) {
    // The pool gets building and uploading as two callables. Both capture this call's arguments by
    // reference, so they are valid only until acquire returns and must not be stored.
    return accessory_pool.acquire(
        key, [&] { return character_attachment_mesh(model_name, attachment_code, color); },
        [&](std::uint32_t slot, const world::ChunkMesh& mesh) {
            return services_.world_renderer.set_world_model_mesh(slot, mesh);
        });
}

const world::ChunkMesh* PresentationRoomImpl::character_attachment_mesh(
    std::string_view model_name, std::uint64_t attachment_code, world::VxlColor color) {
    RoomMeshServices services(services_, *this);
    const world::ChunkMesh* mesh =
        remote_rigs.attachment_mesh(std::string(model_name), attachment_code, color, services);
    log_failure(services.note());
    return mesh;
}

void PresentationRoomImpl::advance_remote_motion(double seconds) {
    services_.live_match.jetpack_deaths.tick(seconds);
    // The map is null when there is no world, so the rigs' motion then advances without terrain.
    remote_rigs.tick_motion(seconds, services_.world ? services_.world->map().get() : nullptr);
}

namespace {

// The player's colour and what it shows of its cosmetics: the body and
// head-wear of its class, and the skin of the tool in its hands.
RemoteRigInputs remote_rig_inputs(const PresentationServices& services,
                                  const PresentationRoom& presentation,
                                  const network::RemotePlayerReplica& replica) {
    RemoteRigInputs inputs;
    // The team's colour goes through retail_character_color before use, as does the opposing
    // colour below, so the two stay comparable.
    inputs.character_color =
        world::retail_character_color(presentation.remote_team_color(replica.team));
    // A disguised player is a block of its build colour, else of the ground
    // under it.
    inputs.disguised = (replica.state_flags & 2) != 0;
    // Three sources in order: the relayed build colour, the ground below the player, and last the
    // default that RemoteRigInputs starts with. The final value_or keeps that default when no
    // ground colour is found.
    if (inputs.disguised) {
        if (const std::optional<world::VxlColor> own =
                relayed_build_color(services, replica.player_id))
            inputs.disguise_color = *own;
        else if (const world::VxlMap* map = services.world ? services.world->map().get() : nullptr)
            inputs.disguise_color =
                disguise_ground_color(*map, replica.position).value_or(inputs.disguise_color);
    }
    // The definition is null for an unknown tool id, which then counts as untinted.
    const world::WeaponDefinition* tool = world::find_weapon_definition(replica.tool_id);
    // The third argument is the opposing team's colour: a player of team 2 gets that of team 3,
    // and everyone else, teamless players included, gets that of team 2. The build colour before
    // it may be empty.
    inputs.tint = held_tool_tint(
        world::retail_tool_color_path(replica.tool_id, tool && tool->tinted),
        player_build_color(services, presentation, replica.player_id),
        world::retail_character_color(presentation.remote_team_color(replica.team == 2 ? 3 : 2)),
        inputs.character_color);
    // The jetpack id is filled in for dead players only; for the living it keeps its default.
    if (replica.dead) inputs.jetpack = world::retail_jetpack_id(replica.loadout, replica.items);
    // Nothing equipped becomes an empty id, so the strings below can be joined without null tests.
    const auto id_of = [](const InventoryCosmetic* cosmetic) {
        return cosmetic ? cosmetic->id : std::string();
    };
    const std::uint8_t player = replica.player_id;
    // The slash is always there and keeps the two ids apart: a body "a" alone gives "a/", a hat
    // "a" alone gives "/a", and neither gives "/". A change of either one changes the key.
    inputs.cosmetic_key =
        id_of(services.inventory->equipped_cosmetic(
            player, cosmetic_slot_key(CosmeticSlotKey::ClassBody, replica.class_id))) +
        "/" +
        id_of(services.inventory->equipped_cosmetic(
            player, cosmetic_slot_key(CosmeticSlotKey::ClassHat, replica.class_id)));
    // Looked up by the tool in hand, so switching tools can change the skin. An empty id stands
    // for no skin, the case weapon_models tests for.
    inputs.weapon_skin = id_of(services.inventory->equipped_cosmetic(
        player, cosmetic_slot_key(CosmeticSlotKey::WeaponWorld, replica.tool_id)));
    return inputs;
}

}  // namespace

std::string PresentationRoomImpl::sync_roster_players() {
    return sync_roster_rigs(services_.live_match.roster);
}

std::string PresentationRoomImpl::sync_roster_rigs(const network::Protocol168Roster& roster) {
    RoomMeshServices services(services_, *this);
    // The keeper gets a function rather than ready inputs, so colours and cosmetics are read from
    // the services when it asks for a given player.
    if (!remote_rigs.sync_roster(
            roster,
            [this](const network::RemotePlayerReplica& replica) {
                return remote_rig_inputs(services_, *this, replica);
            },
            services_.live.live_match_running(), presented_local_player(), services))
        return services.failure();
    log_failure(services.note());
    return {};
}

// Syncs a single player outside the roster pass. The reason for a failure goes to the log and the
// caller learns only whether it worked, unlike sync_roster_rigs, which returns the text.
bool PresentationRoomImpl::sync_remote_player_rig(const network::RemotePlayerReplica& player) {
    RoomMeshServices services(services_, *this);
    const bool synced =
        remote_rigs.sync(player, remote_rig_inputs(services_, *this, player),
                         services_.live.live_match_running(), presented_local_player(), services);
    log_failure(synced ? services.note() : services.failure());
    return synced;
}

void PresentationRoomImpl::release_remote_rig_slot() {
    RoomMeshServices services(services_, *this);
    // The keeper is told whether the renderer is initialized, as releasing a slot may involve an
    // upload through the adapter.
    remote_rigs.release_one_slot(services_.world_renderer.is_initialized(), services);
}

void PresentationRoomImpl::open_rig_build_budget() {
    // Starts the tick that rig_built_this_tick refers to. sync_remote_player_rigs does this
    // itself, so this method is for callers that sync rigs one by one.
    remote_rigs.begin_tick();
}

void PresentationRoomImpl::follow_remote_player(const network::RemotePlayerReplica& replica,
                                                const network::WorldPlayerWeaponRow& row,
                                                std::int32_t stamp) {
    RemotePlayerRenderRig* rig = remote_rigs.rig(row.player_id);
    // A row can arrive for a player who has no rig; the sample is then dropped.
    if (!rig) return;
    // A new rig's first sample spans a 30 Hz update; later ones the stamps
    // between, within 1/120 s and 0.1 s.
    double interval = 1.0 / 30.0;
    // A negative stamp marks a rig that has had no sample yet.
    if (rig->last_sample_stamp >= 0) {
        // Stamps count loops at 60 per second: from 100 to 104 is 4 loops, or about 0.067 s. An
        // equal or older stamp counts as one loop, so the interval is never zero or negative, and
        // 12 loops, 0.2 s, are cut to 0.1. The subtraction is done in 64 bits so that distant
        // stamps cannot overflow.
        const std::int64_t loops =
            std::max<std::int64_t>(1, std::int64_t{stamp} - rig->last_sample_stamp);
        interval = std::clamp(static_cast<double>(loops) / 60.0, 1.0 / 120.0, 0.1);
    }
    rig->motion.push(network::remote_motion_sample(
                         replica, network::protocol168_movement_scale(
                                      services_.live_match.live_initial_info, replica.class_id)),
                     interval);
    // Stored only after the interval was worked out from the previous stamp.
    rig->last_sample_stamp = stamp;
    const double vertical = std::abs(row.velocity[2]);
    // Starting to move takes more speed than staying in motion would, unless flag 0x10 is set,
    // which lowers the threshold to 0.02. Without the flag a speed of 0.05 lies between the two
    // limits and changes neither moving nor the count of still samples.
    const double moving_above = (row.state_flags & 0x10) != 0 ? 0.02 : 0.07;
    if (vertical > moving_above) {
        rig->moving = 1;
        rig->still_samples = 0;
    } else if (vertical < 0.02) {
        // One slow sample is not enough to stop: after 0.08 the rig moves, a first 0.01 only sets
        // the count to 1, and a second one clears moving. Only a sample above the upper threshold
        // resets the count.
        if (rig->still_samples == 0) {
            rig->still_samples = 1;
        } else {
            rig->still_samples = 2;
            rig->moving = 0;
        }
    }
}

void PresentationRoomImpl::note_remote_shot(std::uint8_t player, std::int32_t stamp) {
    // A shot by a player without a rig is ignored. The counter goes up by one per shot, so two
    // shots with the same stamp can still be told apart.
    if (RemotePlayerRenderRig* rig = remote_rigs.rig(player)) {
        ++rig->action_count;
        rig->last_shot_stamp = stamp;
    }
}

void PresentationRoomImpl::note_remote_block_sucker(std::uint8_t player, std::uint8_t stage,
                                                    std::uint32_t sequence, bool release) {
    if (RemotePlayerRenderRig* rig = remote_rigs.rig(player)) {
        rig->sucker_state = stage;
        rig->sucker_value = sequence;
        // Stage and sequence are overwritten on every call, but only a release counts as an
        // action.
        if (release) ++rig->action_count;
    }
}

std::optional<world::Vec3> PresentationRoomImpl::remote_rig_position(std::uint8_t player) const {
    const RemotePlayerRenderRig* rig = remote_rigs.rig(player);
    if (!rig) return std::nullopt;
    // The position comes from the motion interpolator, so it can differ from the latest one in the
    // roster.
    return rig->motion.sample().position;
}

std::string PresentationRoomImpl::sync_remote_player_rigs(
    const network::Protocol168Roster& roster) {
    // The order matters: begin_tick opens the tick before any rig is synced, and the release
    // follows the sync. The slot is released even when the sync failed, which is why the failure
    // is held and returned last.
    remote_rigs.begin_tick();
    std::string failed = sync_roster_rigs(roster);
    release_remote_rig_slot();
    return failed;
}

world::VxlColor PresentationRoomImpl::remote_team_color(std::uint8_t team) const {
    // This test also guards the index below: team 2 reads entry 0 and team 3 entry 1, while a
    // smaller number would give a negative index.
    if (team != 2 && team != 3) return teamless_color;
    if (services_.live.live_match_running()) {
        const auto& c = services_.live_match.state_info.team_colors[team - 2];
        return {c[0], c[1], c[2], 255};
    }
    return model_team_color(team);
}

bool PresentationRoomImpl::ensure_parachute_mesh(bool first_person) {
    const std::size_t kind = first_person ? 1 : 0;
    // Each kind, 0 for third person and 1 for first person, is tried once. Later calls return the
    // stored outcome, so missing art is not read from disk again every frame. clear_presentation
    // resets both flags and allows a new try.
    if (parachute_meshes.tried[kind]) return parachute_meshes.uploaded[kind];
    parachute_meshes.tried[kind] = true;
    std::string error;
    const std::optional<world::Kv6Model> model = load_runtime_model(
        first_person ? "kv6/parachute_firstperson.kv6" : "kv6/parachute.kv6", &error);
    if (!model) {
        // A missing parachute is not fatal: the text is left in weapon_view_model.error and the
        // caller goes without the mesh.
        weapon_view_model.error = "parachute art unavailable; character retained: " + error;
        return false;
    }
    const std::uint32_t slot = first_person ? world_model_slots::first_person_parachute
                                            : world_model_slots::third_person_parachute;
    parachute_meshes.uploaded[kind] =
        services_.world_renderer.set_world_model_mesh(slot, runtime_model_mesh(*model));
    if (!parachute_meshes.uploaded[kind])
        weapon_view_model.error =
            "parachute upload failed: " + std::string(services_.world_renderer.last_error());
    return parachute_meshes.uploaded[kind];
}

std::optional<render::WorldModelDraw> PresentationRoomImpl::local_parachute_draw() {
    if (!services_.world || !services_.world->alive()) return std::nullopt;
    const world::PlayerMovementState& player = services_.world->player();
    // The mesh is checked last, so the art is loaded only once a parachute is really open.
    if (!player.parachute_equipped || !player.parachute_open || !ensure_parachute_mesh(true))
        return std::nullopt;
    // The helper returns degrees, while the sine and cosine below take radians.
    const double yaw =
        world::retail_character_root_yaw_degrees(player.orientation) * std::numbers::pi / 180.0;
    const float c = static_cast<float>(std::cos(yaw)), s = static_cast<float>(std::sin(yaw));
    const world::Vec3 eye = services_.world->eye_position();
    // Each group of four values in the transform is the image of one model axis, and the last
    // group is the position. At yaw 0, model x maps to (0.12, 0, 0), y to (0, 0, -0.12), which is
    // up, and z to (0, 0.12, 0). The minus signs keep this a pure rotation with scale, so the
    // model is not mirrored.
    const float k = parachute_scale;
    render::WorldModelDraw draw;
    draw.slot = world_model_slots::first_person_parachute;
    // Scaled down, the model's y pointing up, hung above the eye.
    draw.transform = {k * c,
                      k * s,
                      0.0f,
                      0.0f,
                      0.0f,
                      0.0f,
                      -k,
                      0.0f,
                      -k * s,
                      k * c,
                      0.0f,
                      0.0f,
                      static_cast<float>(eye.x),
                      static_cast<float>(eye.y),
                      static_cast<float>(eye.z - parachute_above_eye),
                      1.0f};
    return draw;
}

void PresentationRoomImpl::clear_presentation() {
    spawn_blinks.clear();
    accessory_pool.clear();
    // Clears the tried flags along with the uploaded ones, so the next open parachute loads and
    // uploads its mesh anew.
    parachute_meshes = {};
    remote_rigs.clear();
    entity_meshes.clear();
    projectile_meshes.clear();
    terrain_effect_meshes.clear();
    effect_model_slots.clear();
    motion_interpolation.reset();
    interpolation_scene = {};
    clear_scripted_weapon();
    weapon_view_model = {};
    tutorial_view = {};
    presented_hitscan_contacts.clear();
    tracers.clear();
    remote_muzzle_flashes.clear();
    observed_shot_blooms = {};
    view_muzzle_anchor.reset();
    local_view_flash = {};
    placement_previews = {};
    // Drops the borrowed pointer, so that no later draw reads lights belonging to the presentation
    // just cleared.
    model_light.lights = nullptr;
    // Lets the next presentation tell its failures afresh, even those already told in this one.
    told_failures.clear();
}

}  // namespace quarrion::frontend
