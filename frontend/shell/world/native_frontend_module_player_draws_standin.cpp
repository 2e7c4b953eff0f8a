// Stand-ins for what the player draws ask of the in-match presentation: the
// spawn-flash copies (none yet, so a flashing player is drawn in its own
// colours), the team colours and the parachute mesh.
#include "frontend/presentation/runtime_models.h"
#include "frontend/presentation/world_model_slots.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "world/models/kv6_model.h"

namespace quarrion::frontend {

namespace {

// Used for team 2 outside a live match; second_team is used for team 3.
constexpr world::VxlColor first_team{44, 117, 179, 255};
constexpr world::VxlColor second_team{92, 174, 74, 255};
constexpr world::VxlColor teamless{160, 160, 160, 255};

}  // namespace

std::optional<CharacterFlashSlots> NativeFrontendModule::Impl::character_flash_slots(
    const network::RemotePlayerReplica&, const RemotePlayerRenderRig&) {
    return std::nullopt;
}

std::optional<std::array<std::uint32_t, 3>> NativeFrontendModule::Impl::character_flash_tool_slots(
    std::uint8_t, std::uint64_t, world::VxlColor) {
    return std::nullopt;
}

world::VxlColor NativeFrontendModule::Impl::remote_team_color(std::uint8_t team) const {
    // This has to come before the lookup below, where the team number less 2 is the index: team 2
    // reads entry 0 and team 3 entry 1. Team 0 would give -2.
    if (team != 2 && team != 3) return teamless;
    if (live_match_running()) {
        // A running match brings its own colours, which replace the constants. They carry no alpha
        // here, so it is set to 255.
        const auto& c = live_match.state_info.team_colors[team - 2];
        return {c[0], c[1], c[2], 255};
    }
    return team == 2 ? first_team : second_team;
}

// Loads and uploads one of the two parachute meshes on first use. Index 0 is the third-person mesh
// and index 1 the first-person one, each with its own record, so a failure of one does not hold
// back the other.
bool NativeFrontendModule::Impl::ensure_parachute_mesh(bool first_person) {
    const std::size_t kind = first_person ? 1 : 0;
    if (parachute_meshes.tried[kind]) return parachute_meshes.uploaded[kind];
    // Marked before the load, so a missing file or a failed upload is not tried again on each
    // call. Later calls return the stored result, which stays false.
    parachute_meshes.tried[kind] = true;
    std::string error;
    const std::optional<world::Kv6Model> model = load_runtime_model(
        first_person ? "kv6/parachute_firstperson.kv6" : "kv6/parachute.kv6", &error);
    // The reason is left in weapon_view_model.error, and the caller learns only that there is no
    // mesh to draw.
    if (!model) {
        weapon_view_model.error = "parachute art unavailable; character retained: " + error;
        return false;
    }
    const std::uint32_t slot = first_person ? world_model_slots::first_person_parachute
                                            : world_model_slots::third_person_parachute;
    parachute_meshes.uploaded[kind] =
        world_renderer.set_world_model_mesh(slot, runtime_model_mesh(*model));
    if (!parachute_meshes.uploaded[kind])
        weapon_view_model.error =
            "parachute upload failed: " + std::string(world_renderer.last_error());
    return parachute_meshes.uploaded[kind];
}

}  // namespace quarrion::frontend
