// Stand-ins for what the world glue calls of the match connection, the
// presentation and the HUD. Each does the least that keeps
// the tutorial correct and claims nothing else: no live match runs, no
// sound plays, nothing is uploaded that the world step relies on.
#include "frontend/presentation/runtime_models.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

void NativeFrontendModule::Impl::send_live_weapon_actions(const std::vector<world::WeaponAction>&) {
}

void NativeFrontendModule::Impl::refresh_death_camera(double) {}

bool NativeFrontendModule::Impl::sync_world_step_meshes() {
    return true;
}


bool NativeFrontendModule::Impl::sync_minimap_texture() {
    return true;
}

void NativeFrontendModule::Impl::play_hud_sounds(const GameHudSounds&) {}

void NativeFrontendModule::Impl::append_world_labels_before_hud(ui::DrawList&) {}

void NativeFrontendModule::Impl::append_player_name_labels(ui::DrawList&) {}

void NativeFrontendModule::Impl::refresh_kick_vote_roster() {}

const world::ChunkMesh* NativeFrontendModule::Impl::character_attachment_mesh(
    std::string_view model_name, std::uint64_t attachment_code, world::VxlColor color) {
    const std::uint32_t packed = (std::uint32_t{color.r} << 24) | (std::uint32_t{color.g} << 16) |
                                 (std::uint32_t{color.b} << 8) | color.a;
    const auto key = std::make_tuple(std::string(model_name), attachment_code, packed);
    auto it = standin_attachment_meshes.find(key);
    if (it == standin_attachment_meshes.end()) {
        std::optional<world::ChunkMesh> mesh;
        const std::optional<std::filesystem::path> path =
            asset_model_path(config.retail_asset_root, "kv6/" + std::string(model_name) + ".kv6");
        std::optional<world::Kv6Model> model =
            path ? frontend::load_runtime_model(*path, model_reduction_factor, nullptr)
                 : std::nullopt;
        if (model) {
            model->apply_default_color(color);
            mesh = runtime_model_mesh(*model);
        }
        // A model that is not there is looked for again next time.
        if (!mesh) return nullptr;
        it = standin_attachment_meshes.emplace(key, std::move(mesh)).first;
    }
    return it->second ? &*it->second : nullptr;
}

}  // namespace quarrion::frontend
