#pragma once
// Render rigs of the remote players of a match: the twelve world-model slots
// each player owns (96 + 12 id + part), the meshes built for its class,
// colours, cosmetics, disguise, held tool or jetpack, and the animation inputs
// the player draws read. The rigs follow the roster: a rig is built on the
// first sync that needs it, rebuilt whole when the body's inputs change and
// only in its held-tool slots when the tool, skin, tint or jetpack change (a
// tool change on the second sync that sees it). In a live match at most one
// rig is built per tick. Failed model builds are remembered under their key
// and cost no build budget, so a player with missing art does not hold up the
// players after it. Main thread only.
#include <array>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "frontend/presentation/camera/presentation_matrix.h"
#include "frontend/presentation/models/bounded_cache.h"
#include "frontend/presentation/models/mesh_services.h"
#include "frontend/presentation/presentation_limits.h"
#include "network/protocol168/replicas/remote_motion_interpolator.h"
#include "world/map/voxel_types.h"
#include "world/models/class_model_set.h"
#include "world/models/weapon_model_set.h"

namespace quarrion::network {
class Protocol168Roster;
struct RemotePlayerReplica;
}  // namespace quarrion::network
namespace quarrion::world {
class VxlMap;
}

namespace quarrion::frontend {

namespace rig_part {
inline constexpr std::uint32_t torso = 0;
inline constexpr std::uint32_t torso_crouched = 1;
inline constexpr std::uint32_t head = 2;
inline constexpr std::uint32_t leg_left = 3;
inline constexpr std::uint32_t leg_right = 4;
inline constexpr std::uint32_t leg_left_crouched = 5;
inline constexpr std::uint32_t leg_right_crouched = 6;
inline constexpr std::uint32_t held_first = 7;  // 7..9, or the jetpack of a dead player in 7
inline constexpr std::uint32_t extra_or_upper_arm = 10;
inline constexpr std::uint32_t lower_arm = 11;
inline constexpr std::uint32_t count = 12;
}  // namespace rig_part

struct RemotePlayerRenderRig {
    std::array<std::uint32_t, rig_part::count> slots{};
    std::uint64_t held_mesh_count = 0;
    std::uint8_t jetpack_id = 0;
    std::uint8_t jetpack_shown = 0;
    std::uint8_t split_arms = 0;
    std::uint8_t extra_part = 0;
    std::uint8_t arms_visible = 0;
    std::uint8_t tool = 0;
    std::uint8_t class_id = 0;
    std::uint8_t team = 0;
    world::VxlColor character_color{};
    std::uint8_t disguised = 0;
    world::VxlColor disguise_color{0, 0, 0, 255};
    std::uint8_t sucker_state = 0;
    std::uint32_t sucker_value = 0xFFFFFFFFu;
    std::array<double, 2> minigun_spin{};
    std::uint32_t spawn_serial = 0;
    std::string cosmetic_key;
    std::string weapon_skin;
    std::int32_t last_shot_stamp = -1;
    std::int32_t last_sample_stamp = -1;
    std::uint64_t action_count = 0;
    std::uint8_t moving = 0;
    std::uint8_t still_samples = 0;
    std::uint8_t pending_tool = 0;
    std::uint8_t pending_tool_active = 0;
    std::uint8_t pending_tool_seen = 0;
    std::uint32_t tint_key = 0;
    network::RemoteMotionInterpolator motion;
};

// Tint of a held tool: kind 0 none, 1 the player's build colour, 2 the
// opposing team's character colour, 3 a spawn flash.
struct RemoteWeaponModelKey {
    std::uint8_t tool = 0;
    std::uint8_t tint_kind = 0;
    std::uint32_t tint_color = 0;
    std::uint32_t character_color = 0;
    std::string weapon_skin;
    friend auto operator<=>(const RemoteWeaponModelKey&, const RemoteWeaponModelKey&) = default;
};

// The colour's four bytes as a big-endian number.
constexpr std::uint32_t color_key(world::VxlColor c) {
    return std::uint32_t{c.r} << 24 | std::uint32_t{c.g} << 16 | std::uint32_t{c.b} << 8 | c.a;
}

struct HeldToolTint {
    std::uint32_t tint_key = 0;    // kind << 24 | r << 16 | g << 8 | b
    std::uint32_t tint_color = 0;  // r << 16 | g << 8 | b
    std::uint8_t key_kind = 0;     // the weapon key's tint kind
    std::array<float, 3> factors{1.0f, 1.0f, 1.0f};
    bool team_tint = false;
    world::VxlColor weapon_color{};
};

// The tint of a tool by its colour rule (1 build colour: white without one; 3
// the opposing team's character colour; others untinted).
HeldToolTint held_tool_tint(std::uint8_t color_rule, std::optional<world::VxlColor> build_color,
                            world::VxlColor opposing_character_color,
                            world::VxlColor character_color);

// The colour of the first solid cell of the six below the position's cell,
// none off the map's sides or over an empty column.
std::optional<world::VxlColor> disguise_ground_color(const world::VxlMap& map,
                                                     world::Vec3 position);

// What the frontend derives for one player before its rig is synced.
struct RemoteRigInputs {
    world::VxlColor character_color{};
    bool disguised = false;
    world::VxlColor disguise_color{96, 96, 96, 255};
    std::string cosmetic_key = "/";  // body id "/" hat id
    std::string weapon_skin;         // the held tool's world skin id, or empty
    HeldToolTint tint;
    std::optional<std::uint8_t> jetpack;  // a dead player's jetpack id (66..69)
    double movement_scale = 1.0;
};

// What the rigs need of the frontend beyond the mesh services: the model set
// builders, with the asset root, detail level and cosmetics the frontend holds.
class RemotePlayerRigServices : public PresentationMeshServices {
public:
    virtual world::ClassModelLoadResult class_models(const network::RemotePlayerReplica& replica,
                                                     world::VxlColor color,
                                                     const std::string& cosmetic_key) = 0;
    virtual world::DisguiseModelLoadResult disguise_models(world::VxlColor color) = 0;
    virtual world::WeaponModelLoadResult weapon_models(const RemoteWeaponModelKey& key,
                                                       world::VxlColor weapon_color,
                                                       bool team_tint) = 0;
};

class RemotePlayerRigs {
public:
    using ClassModelKey = std::pair<std::uint64_t, std::string>;

    RemotePlayerRigs();

    // Starts a tick: one rig build allowed, nothing built yet.
    void begin_tick();
    // Drops the rigs of players that left or that are the local player, then
    // syncs every roster player in id order; false at the first failure.
    bool sync_roster(
        const network::Protocol168Roster& roster,
        const std::function<RemoteRigInputs(const network::RemotePlayerReplica&)>& derive,
        bool live_match, std::optional<std::uint8_t> local_player,
        RemotePlayerRigServices& services);
    bool sync(const network::RemotePlayerReplica& replica, const RemoteRigInputs& inputs,
              bool live_match, std::optional<std::uint8_t> local_player,
              RemotePlayerRigServices& services);
    // Moves every rig's remote motion on by the tick, in ascending player id.
    void tick_motion(double seconds, const world::VxlMap* map);
    // Clears the smallest released slot (once per tick, when no rig was built).
    void release_one_slot(bool renderer_ready, RemotePlayerRigServices& services);

    // The class set of a player's class and cosmetics in a colour (also the
    // flash colours); null when it cannot be built (remembered).
    const world::ClassModelSet* class_models_for(const network::RemotePlayerReplica& replica,
                                                 world::VxlColor color,
                                                 const std::string& cosmetic_key,
                                                 RemotePlayerRigServices& services,
                                                 std::string* error = nullptr);
    // The weapon set under the key; a failed load is not kept.
    template <class Loader>
    const world::WeaponModelSet* cached_weapon_models(const RemoteWeaponModelKey& key,
                                                      Loader&& loader, std::string* error) {
        if (const auto* entry = weapon_models_.find(key); entry && entry->value)
            return &*entry->value;
        world::WeaponModelLoadResult result = loader();
        if (!result.success) {
            if (error) *error = result.error;
            return nullptr;
        }
        return &weapon_models_.insert(key, std::move(result.set));
    }
    // A character attachment ("kv6/" + name + ".kv6") recoloured; a failed load
    // is reported once and remembered as an empty mesh.
    const world::ChunkMesh* attachment_mesh(const std::string& name, std::uint64_t id,
                                            world::VxlColor color,
                                            RemotePlayerRigServices& services);

    // The held tool's model-to-world transform, from the rig's motion sample.
    std::optional<Mat4> held_weapon_matrix(std::uint8_t player, std::uint8_t tool,
                                           std::int32_t latest_world_update_stamp) const;

    const RemotePlayerRenderRig* rig(std::uint8_t player) const;
    RemotePlayerRenderRig* rig(std::uint8_t player);
    const std::map<std::uint8_t, RemotePlayerRenderRig>& rigs() const { return rigs_; }
    const std::set<std::uint32_t>& released_slots() const { return released_; }
    bool rig_built_this_tick() const { return rig_built_; }
    std::size_t weapon_cache_size() const { return weapon_models_.size(); }
    bool weapon_cached(const RemoteWeaponModelKey& key) const {
        return weapon_models_.contains(key);
    }
    // The session teardown: every rig, slot and cache.
    void clear();

private:
    enum class Rebuild : std::uint8_t { none, keep_body, full };
    Rebuild decide(const network::RemotePlayerReplica& replica, const RemoteRigInputs& inputs);
    bool rebuild(const network::RemotePlayerReplica& replica, const RemoteRigInputs& inputs,
                 Rebuild kind, RemotePlayerRigServices& services);
    bool build_held_slots(RemotePlayerRenderRig& rig, const RemoteRigInputs& inputs,
                          const network::RemotePlayerReplica& replica,
                          RemotePlayerRigServices& services);
    bool body_art_known_missing(const network::RemotePlayerReplica& replica,
                                const RemoteRigInputs& inputs);
    void drop(std::uint8_t player);

    std::map<std::uint8_t, RemotePlayerRenderRig> rigs_;
    BoundedCache<ClassModelKey, world::ClassModelSet> class_models_;
    BoundedCache<std::uint32_t, world::DisguiseModelSet> disguise_models_;
    // The model's name beside its attachment id and colour: two models that
    // share an id never share a mesh.
    using AttachmentKey = std::pair<std::string, std::uint64_t>;
    BoundedCache<AttachmentKey, world::ChunkMesh> attachments_;
    BoundedCache<RemoteWeaponModelKey, world::WeaponModelSet> weapon_models_;
    std::set<std::uint32_t> released_;
    std::uint64_t build_budget_ = presentation_limits::rig_builds_per_tick;
    bool rig_built_ = false;
};

}  // namespace quarrion::frontend
