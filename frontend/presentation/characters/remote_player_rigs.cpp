/*
 * Keeps one render rig for each remote player in step with the roster and the renderer's mesh
 * slots. A tick needs begin_tick first, then sync_roster, where decide compares the stored rig
 * with the derived inputs and picks no work, a held-slot rebuild or a full one; release_one_slot
 * belongs after the syncs, because it yields to a build in the same tick. Rebuilds take model sets
 * from the caches, upload them and store the rig in rigs_. Slots of dropped rigs wait in released_
 * until they are emptied or taken again.
 */
#include "frontend/presentation/characters/remote_player_rigs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "frontend/presentation/models/runtime_models.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "network/protocol168/packets/roster.h"
#include "world/map/vxl_map.h"
#include "world/models/retail_character_pose.h"
#include "world/models/retail_presentation.h"

namespace quarrion::frontend {
namespace {

constexpr std::array<float, 3> attachment_pivot_offset{0.0f, 0.0f, 6.0f};

// Drops alpha and leaves the top byte free for a tint kind: (255, 128, 0) gives 0xFF8000.
// color_key keeps all four bytes, so the two must not be mixed within one cache.
std::uint32_t rgb_key(world::VxlColor c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

std::string held_tool_failure(const std::string& error, std::uint8_t player, std::uint8_t tool) {
    return "remote held-tool art unavailable; body retained: " + error + " (player " +
           std::to_string(player) + ", tool " + std::to_string(tool) + ")";
}

}  // namespace

// The kind is not the rule number: rule 1 gives kind 1, rule 3 gives kind 2, and any other rule
// leaves the key at 0. With the kind above the colour, white is 0x01FFFFFF as a build colour and
// 0x02FFFFFF as a team colour, so decide sees a switch between them as a change.
HeldToolTint held_tool_tint(std::uint8_t color_rule, std::optional<world::VxlColor> build_color,
                            world::VxlColor opposing_character_color,
                            world::VxlColor character_color) {
    HeldToolTint tint;
    tint.weapon_color = character_color;
    if (color_rule == 1) {
        const world::VxlColor c = build_color.value_or(world::VxlColor{255, 255, 255, 255});
        tint.tint_color = rgb_key(c);
        tint.tint_key = 1u << 24 | tint.tint_color;
        tint.key_kind = 1;
        tint.factors = {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f};
    } else if (color_rule == 3) {
        tint.weapon_color = opposing_character_color;
        tint.tint_color = rgb_key(opposing_character_color);
        tint.tint_key = 2u << 24 | tint.tint_color;
        tint.key_kind = 2;
        tint.team_tint = true;
    }
    return tint;
}

std::optional<world::VxlColor> disguise_ground_color(const world::VxlMap& map,
                                                     world::Vec3 position) {
    // The comparisons are negated so that NaN fails them too; converting NaN to an integer below
    // would be undefined.
    if (!(position.x >= 0.0) || !(position.y >= 0.0) || !std::isfinite(position.z)) return {};
    const auto cell = [](double v, double top) {
        return static_cast<std::uint32_t>(std::clamp(std::floor(v), 0.0, top));
    };
    const std::uint32_t x = cell(position.x, 511), y = cell(position.y, 511);
    const std::uint32_t z = cell(position.z, 239);
    // The scan starts in the position's own cell and z grows with each step, ending at 239: a z of
    // 237.4 tests cells 237, 238 and 239 only, while 100.0 tests 100 to 105.
    for (std::uint32_t zz = z; zz <= std::min(z + 5, 239u); ++zz)
        if (const auto color = map.color(x, y, zz)) return color;
    return {};
}

RemotePlayerRigs::RemotePlayerRigs()
    : class_models_(presentation_limits::class_model_sets),
      disguise_models_(presentation_limits::disguise_model_sets),
      attachments_(presentation_limits::attachment_meshes),
      weapon_models_(presentation_limits::remote_weapon_model_sets) {}

// Must run before the tick's syncs in a live match, or a budget used up earlier keeps every new
// build waiting and release_one_slot stays blocked.
void RemotePlayerRigs::begin_tick() {
    build_budget_ = presentation_limits::rig_builds_per_tick;
    rig_built_ = false;
}

void RemotePlayerRigs::clear() {
    rigs_.clear();
    released_.clear();
    class_models_.clear();
    disguise_models_.clear();
    attachments_.clear();
    weapon_models_.clear();
}

// Null when the player has no rig. The pointer stays valid while other rigs come and go, since map
// nodes do not move, and a rebuild assigns into the same node; drop and clear end it.
const RemotePlayerRenderRig* RemotePlayerRigs::rig(std::uint8_t player) const {
    const auto it = rigs_.find(player);
    return it == rigs_.end() ? nullptr : &it->second;
}

RemotePlayerRenderRig* RemotePlayerRigs::rig(std::uint8_t player) {
    const auto it = rigs_.find(player);
    return it == rigs_.end() ? nullptr : &it->second;
}

void RemotePlayerRigs::drop(std::uint8_t player) {
    const auto it = rigs_.find(player);
    if (it == rigs_.end()) return;
    // The meshes stay in the renderer for now; release_one_slot empties the slots one call at a
    // time, and rebuild takes them back if the id returns first.
    for (std::uint32_t slot : it->second.slots)
        released_.insert(slot);
    rigs_.erase(it);
}

bool RemotePlayerRigs::sync_roster(
    const network::Protocol168Roster& roster,
    const std::function<RemoteRigInputs(const network::RemotePlayerReplica&)>& derive,
    bool live_match, std::optional<std::uint8_t> local_player, RemotePlayerRigServices& services) {
    for (auto it = rigs_.begin(); it != rigs_.end();) {
        // The iterator moves on before drop can erase its element, which would leave it invalid.
        const std::uint8_t id = (it++)->first;
        if (!roster.player(id) || (live_match && local_player && *local_player == id)) drop(id);
    }
    for (std::uint32_t id = 0; id < world_model_slots::rig_player_count; ++id) {
        const network::RemotePlayerReplica* replica = roster.player(static_cast<std::uint8_t>(id));
        if (!replica) continue;
        if (!sync(*replica, derive(*replica), live_match, local_player, services)) return false;
    }
    return true;
}

void RemotePlayerRigs::tick_motion(double seconds, const world::VxlMap* map) {
    for (auto& [id, rig] : rigs_)
        rig.motion.tick(seconds, map, 1.0);
}

// Waits for a tick of a live match in which no rig was built. A failed upload leaves the slot in
// the set, and the next call tries it again.
void RemotePlayerRigs::release_one_slot(bool renderer_ready, RemotePlayerRigServices& services) {
    if (rig_built_ || released_.empty() || !renderer_ready) return;
    const std::uint32_t slot = *released_.begin();
    if (services.upload(slot, world::ChunkMesh{})) released_.erase(released_.begin());
}

// Tests what alters the body first, then the jetpack, the disguise and last the held tool, so the
// larger rebuild wins when several things change at once. It also writes the pending fields, so
// call it once per sync, not as a plain query.
RemotePlayerRigs::Rebuild RemotePlayerRigs::decide(const network::RemotePlayerReplica& replica,
                                                   const RemoteRigInputs& inputs) {
    const auto it = rigs_.find(replica.player_id);
    if (it == rigs_.end() || it->second.spawn_serial != replica.generation) return Rebuild::full;
    RemotePlayerRenderRig& rig = it->second;
    if (rig.class_id != replica.class_id || rig.team != replica.team ||
        rig.cosmetic_key != inputs.cosmetic_key || rig.character_color != inputs.character_color ||
        (rig.disguised != 0) != inputs.disguised)
        return Rebuild::full;
    if (inputs.disguised && rig.disguise_color != inputs.disguise_color) return Rebuild::full;
    if (inputs.jetpack) {
        if (rig.jetpack_shown && rig.jetpack_id == *inputs.jetpack) return Rebuild::none;
        return Rebuild::keep_body;
    }
    const auto settle = [&] {
        rig.pending_tool_active = 0;
        rig.pending_tool_seen = 0;
        return Rebuild::none;
    };
    if (inputs.disguised) {
        rig.tool = replica.tool_id;
        return settle();
    }
    if (replica.tool_id == rig.tool && inputs.weapon_skin == rig.weapon_skin &&
        inputs.tint.tint_key == rig.tint_key)
        return settle();
    // A change of tool, skin or tint must be seen by two syncs in a row. With tool 5 shown, a
    // first sync with 7 only records it and a second with 7 asks for the rebuild; 9 instead would
    // start the wait again, and a return to 5 clears it through settle. If the build budget is
    // spent, the pending fields stay set, so the next sync asks again.
    if (rig.pending_tool_active && rig.pending_tool == replica.tool_id) {
        if (rig.pending_tool_seen != 0) {
            rig.pending_tool_seen = 2;
            return Rebuild::keep_body;
        }
        rig.pending_tool_seen = 1;
        return Rebuild::none;
    }
    rig.pending_tool = replica.tool_id;
    rig.pending_tool_active = 1;
    rig.pending_tool_seen = 1;
    return Rebuild::none;
}

// A cache entry without a value was tried and failed; no entry means not tried yet. The key must
// be put together exactly as in class_models_for, or the remembered failure would not be found
// here.
bool RemotePlayerRigs::body_art_known_missing(const network::RemotePlayerReplica& replica,
                                              const RemoteRigInputs& inputs) {
    if (inputs.disguised) {
        const auto* entry = disguise_models_.find(rgb_key(inputs.disguise_color));
        return entry && !entry->value;
    }
    const ClassModelKey key{
        std::uint64_t{replica.class_id} << 32 | color_key(inputs.character_color),
        inputs.cosmetic_key};
    const auto* entry = class_models_.find(key);
    return entry && !entry->value;
}

bool RemotePlayerRigs::sync(const network::RemotePlayerReplica& replica,
                            const RemoteRigInputs& inputs, bool live_match,
                            std::optional<std::uint8_t> local_player,
                            RemotePlayerRigServices& services) {
    if (live_match && local_player && *local_player == replica.player_id) return true;
    const Rebuild kind = decide(replica, inputs);
    if (kind == Rebuild::none) return true;
    // Art that failed before for these very inputs was reported then; trying
    // again would spend the tick's build on a known failure.
    if (kind == Rebuild::full && body_art_known_missing(replica, inputs)) return true;
    if (live_match) {
        // Checked only once work is due, so unchanged players cost nothing. A player turned away
        // here keeps its present rig and is decided on again next tick. The charge comes before
        // the rebuild, so a failed one uses it up too.
        if (build_budget_ == 0) return true;
        rig_built_ = true;
        --build_budget_;
    }
    return rebuild(replica, inputs, kind, services);
}

const world::ClassModelSet* RemotePlayerRigs::class_models_for(
    const network::RemotePlayerReplica& replica, world::VxlColor color,
    const std::string& cosmetic_key, RemotePlayerRigServices& services, std::string* error) {
    // Class in the upper half, colour in the lower: class 3 in opaque red (255, 0, 0, 255) gives
    // 0x3FF0000FF. The cosmetics are in the key because the builder receives them as well.
    const ClassModelKey key{std::uint64_t{replica.class_id} << 32 | color_key(color), cosmetic_key};
    return class_models_.get_or_build(
        key,
        [&](std::string& reason) -> std::optional<world::ClassModelSet> {
            world::ClassModelLoadResult result =
                services.class_models(replica, color, cosmetic_key);
            if (!result.success || !result.set) {
                reason = result.error;
                return std::nullopt;
            }
            return std::move(result.set);
        },
        error);
}

// Works on a copy and stores it only once the body is uploaded. A body failure before that leaves
// the old entry alone, so its fields still differ from the inputs and decide asks for the build
// again. Missing tool or jetpack art does not make it return false.
bool RemotePlayerRigs::rebuild(const network::RemotePlayerReplica& replica,
                               const RemoteRigInputs& inputs, Rebuild kind,
                               RemotePlayerRigServices& services) {
    const std::uint8_t id = replica.player_id;
    const RemotePlayerRenderRig* existing = rig(id);
    const bool same_life = existing && existing->spawn_serial == replica.generation;
    RemotePlayerRenderRig working =
        kind == Rebuild::keep_body && existing ? *existing : RemotePlayerRenderRig{};
    for (std::uint32_t k = 0; k < rig_part::count; ++k) {
        working.slots[k] = world_model_slots::rig_slot(id, k);
        // A slot in use again must leave the set, or release_one_slot would later empty it under
        // the new rig.
        released_.erase(working.slots[k]);
    }
    working.spawn_serial = replica.generation;
    working.cosmetic_key = inputs.cosmetic_key;
    working.weapon_skin = inputs.weapon_skin;
    working.disguise_color =
        inputs.disguised ? inputs.disguise_color : world::VxlColor{96, 96, 96, 255};
    working.team = replica.team;
    working.tool = replica.tool_id;
    working.class_id = replica.class_id;
    working.tint_key = inputs.tint.tint_key;
    working.character_color = inputs.character_color;
    working.disguised = inputs.disguised ? 1 : 0;
    working.pending_tool_active = 0;
    working.pending_tool_seen = 0;

    const auto upload = [&](std::uint32_t part, const world::ChunkMesh& mesh,
                            const char* prefix) -> bool {
        if (services.upload(working.slots[part], mesh)) return true;
        services.report(std::string(prefix) + services.renderer_error());
        return false;
    };

    if (kind == Rebuild::full) {
        // A full rebuild within one life, such as after a colour change, carries over the
        // animation counters and motion so the figure does not jump. For a new life the motion
        // starts from the replica's present state.
        if (same_life) {
            working.sucker_state = existing->sucker_state;
            working.sucker_value = existing->sucker_value;
            working.minigun_spin = existing->minigun_spin;
            working.last_shot_stamp = existing->last_shot_stamp;
            working.last_sample_stamp = existing->last_sample_stamp;
            working.action_count = existing->action_count;
            working.motion = existing->motion;
        } else {
            working.motion.reset(network::remote_motion_sample(replica, inputs.movement_scale));
        }
        // All twelve slots are emptied first, for the new body may lack parts the old one had, and
        // an extra part, an arm or a held tool would otherwise remain.
        for (std::uint32_t k = 0; k < rig_part::count; ++k)
            if (!upload(k, world::ChunkMesh{}, "")) return false;

        if (inputs.disguised) {
            std::string error;
            const world::DisguiseModelSet* set = disguise_models_.get_or_build(
                rgb_key(inputs.disguise_color),
                [&](std::string& reason) -> std::optional<world::DisguiseModelSet> {
                    world::DisguiseModelLoadResult result =
                        services.disguise_models(inputs.disguise_color);
                    reason = result.error;
                    return std::move(result.set);
                },
                &error);
            if (!set) {
                services.report("remote disguise model failed: " + error);
                return false;
            }
            if (!upload(rig_part::torso, set->standing, "remote disguise upload failed: ") ||
                !upload(rig_part::torso_crouched, set->crouched, "remote disguise upload failed: "))
                return false;
            working.split_arms = working.extra_part = working.arms_visible = 0;
            working.held_mesh_count = 0;
            rigs_[id] = std::move(working);
            return true;
        }

        std::string error;
        const world::ClassModelSet* set = class_models_for(replica, inputs.character_color,
                                                           inputs.cosmetic_key, services, &error);
        if (!set) {
            services.report("remote class model failed: " + error);
            return false;
        }
        // The order must follow rig_part 0 to 6, because the index doubles as the slot part:
        // body[2] goes to rig_part::head.
        const world::ChunkMesh* body[] = {&set->torso,
                                          &set->torso_crouched,
                                          &set->head,
                                          &set->leg_left,
                                          &set->leg_right,
                                          &set->leg_left_crouched,
                                          &set->leg_right_crouched};
        for (std::uint32_t k = 0; k < 7; ++k)
            if (!upload(k, *body[k], "")) return false;
        working.extra_part = 0;
        working.split_arms = 0;
        if (set->extra) {
            working.extra_part = 1;
            if (!upload(rig_part::extra_or_upper_arm, *set->extra, "")) return false;
        }
        if (set->arms.size() >= 2) {
            working.split_arms = working.arms_visible = 1;
            if (!upload(rig_part::extra_or_upper_arm, set->arms[0], "remote arm upload failed: ") ||
                !upload(rig_part::lower_arm, set->arms[1], "remote arm upload failed: "))
                return false;
        }
    } else if (inputs.disguised) {
        rigs_[id] = std::move(working);
        return true;
    }
    return build_held_slots(working, inputs, replica, services);
}

// Refills the three held slots once the body is settled. Missing art is reported but returns true,
// so the body stays without a held mesh; a failed upload returns false, which stops sync_roster.
bool RemotePlayerRigs::build_held_slots(RemotePlayerRenderRig& working,
                                        const RemoteRigInputs& inputs,
                                        const network::RemotePlayerReplica& replica,
                                        RemotePlayerRigServices& services) {
    const std::uint8_t id = replica.player_id;
    // A tool of three parts followed by one of a single part would leave its last two meshes on
    // show if the slots were not cleared.
    for (std::uint32_t k = rig_part::held_first; k < rig_part::held_first + 3; ++k)
        if (!services.upload(working.slots[k], world::ChunkMesh{})) {
            services.report("remote weapon clear failed: " + services.renderer_error());
            rigs_[id] = working;
            return false;
        }
    working.held_mesh_count = 0;
    working.jetpack_shown = 0;
    working.arms_visible = working.split_arms;
    // working is moved from here, so later writes go through stored. The stored rig already holds
    // the new tool, skin and tint; if the weapon art turns out to be missing, decide does not ask
    // for it again until one of them changes.
    RemotePlayerRenderRig& stored = rigs_[id] = std::move(working);

    if (inputs.jetpack) {
        const std::string name(world::retail_jetpack_model(*inputs.jetpack));
        const AttachmentKey key{
            name, std::uint64_t{*inputs.jetpack} << 32 | color_key(inputs.character_color)};
        const world::ChunkMesh* mesh = nullptr;
        // The cache and the key layout are shared with attachment_mesh, so a failure remembered
        // there ends the attempt here, and both must apply the same pivot offset and default
        // colour.
        if (const auto* entry = attachments_.find(key)) {
            if (!entry->value) {
                services.report("remote jetpack art unavailable; body retained: " + entry->error);
                return true;
            }
            mesh = &*entry->value;
        } else {
            std::string error;
            auto model = services.runtime_model("kv6/" + name + ".kv6", &error);
            if (!model) {
                services.report("remote jetpack art unavailable; body retained: " + error);
                return true;
            }
            model->offset_pivots(attachment_pivot_offset);
            model->apply_default_color(inputs.character_color);
            mesh = &attachments_.insert(key, runtime_model_mesh(*model));
        }
        if (!services.upload(stored.slots[rig_part::held_first], *mesh)) {
            services.report("remote jetpack upload failed: " + services.renderer_error());
            return false;
        }
        stored.jetpack_id = *inputs.jetpack;
        stored.jetpack_shown = 1;
        return true;
    }

    // The tint colour enters the key only for kind 2. For a build colour it is 0, so players who
    // differ only in build colour share one cached set, and the tinted copy made below lasts just
    // for this call.
    RemoteWeaponModelKey key{replica.tool_id, inputs.tint.key_kind,
                             inputs.tint.key_kind == 2 ? inputs.tint.tint_color : 0u,
                             color_key(inputs.character_color), inputs.weapon_skin};
    std::string error;
    const world::WeaponModelSet* models = cached_weapon_models(
        key,
        [&] {
            return services.weapon_models(key, inputs.tint.weapon_color, inputs.tint.team_tint);
        },
        &error);
    if (!models) {
        services.report(held_tool_failure(error, id, replica.tool_id));
        return true;
    }
    std::optional<world::WeaponModelSet> tinted;
    if (inputs.tint.key_kind == 1)
        tinted = world::tinted_weapon_models(*models, inputs.tint.factors);
    const world::WeaponModelSet& shown = tinted ? *tinted : *models;
    const std::uint64_t count = std::min<std::uint64_t>(shown.parts.size(), 3);
    for (std::uint64_t i = 0; i < count; ++i)
        if (!services.upload(stored.slots[rig_part::held_first + i], shown.parts[i].mesh)) {
            services.report("remote weapon upload failed: " + services.renderer_error());
            stored.held_mesh_count = 0;
            return false;
        }
    stored.held_mesh_count = count;
    return true;
}

// Null both for art that cannot be loaded and for a model that turned out to have no indices, so a
// caller need only test the pointer.
const world::ChunkMesh* RemotePlayerRigs::attachment_mesh(const std::string& name, std::uint64_t id,
                                                          world::VxlColor color,
                                                          RemotePlayerRigServices& services) {
    const AttachmentKey key{name, id << 32 | color_key(color)};
    const world::ChunkMesh* mesh = attachments_.get_or_build(
        key,
        [&](std::string& reason) -> std::optional<world::ChunkMesh> {
            auto model = services.runtime_model("kv6/" + name + ".kv6", &reason);
            if (!model) {
                services.report("character attachment art unavailable: " + reason);
                return std::nullopt;
            }
            model->offset_pivots(attachment_pivot_offset);
            model->apply_default_color(color);
            return runtime_model_mesh(*model);
        },
        nullptr);
    return mesh && !mesh->indices.empty() ? mesh : nullptr;
}

// Gives none until the rig itself holds the tool, so while a tool change is still pending a query
// for the new tool has no answer. The product runs from the model outwards: scale, tool angles,
// offset, arm pitch, grip, axis change, body yaw, position. Reordering it changes the result.
std::optional<Mat4> RemotePlayerRigs::held_weapon_matrix(
    std::uint8_t player, std::uint8_t tool, std::int32_t latest_world_update_stamp) const {
    const RemotePlayerRenderRig* r = rig(player);
    if (!r || r->tool != tool || r->held_mesh_count == 0) return std::nullopt;
    const network::RemoteMotionSample& sample = r->motion.sample();
    const double yaw = world::retail_character_root_yaw_degrees(sample.orientation);
    const double pitch =
        std::asin(std::clamp(sample.orientation.z, -1.0, 1.0)) * 180.0 / std::numbers::pi;
    // A negative stamp means no shot yet, and the large number puts it far in the past. Otherwise
    // 1290 after a shot at 1200 gives 1.5, and a shot stamped later than the latest update gives
    // 0, not a negative time.
    const double since_shot =
        r->last_shot_stamp < 0
            ? 1e9
            : std::max(0.0, (static_cast<double>(latest_world_update_stamp) - r->last_shot_stamp) /
                                60.0);
    const world::RetailThirdPersonPose pose = world::evaluate_retail_third_person_pose(
        tool, r->held_mesh_count, since_shot, r->action_count, pitch, true, 0.0);
    if (!pose.held_tool) return std::nullopt;
    const world::RetailHeldToolTransform& held = *pose.held_tool;
    const auto f = [](double v) { return static_cast<float>(v); };
    Mat4 m = mat_scale(f(held.tool_scale));
    m = mat_mul(m, mat_rotate_z(f(held.tool_angles[0])));
    m = mat_mul(m, mat_rotate_y(f(held.tool_angles[1])));
    m = mat_mul(m, mat_rotate_x(f(held.tool_angles[2])));
    m = mat_mul(m,
                mat_translate(f(held.tool_offset.x), f(held.tool_offset.y), f(held.tool_offset.z)));
    m = mat_mul(m, mat_rotate_x(f(held.arm_pitch)));
    const world::ViewModelVector grip = world::retail_display_vector(held.grip_offset);
    m = mat_mul(m, mat_translate(f(grip.x), f(grip.y), f(grip.z)));
    // c is the float cosine of a quarter turn, a tiny number rather than exact zero; the matrix
    // swaps the y and z axes, one of them with its sign turned.
    const float c = std::cos(static_cast<float>(std::numbers::pi / 2.0));
    const Mat4 model_axes{1, 0, 0, 0, 0, c, -1, 0, 0, 1, c, 0, 0, 0, 0, 1};
    m = mat_mul(m, model_axes);
    m = mat_mul(m, mat_rotate_z(f(yaw)));
    return mat_mul(m,
                   mat_translate(f(sample.position.x), f(sample.position.y), f(sample.position.z)));
}

}  // namespace quarrion::frontend
