// Stand-ins for what the world glue calls of the match connection, the
// presentation, the HUD and the sound areas. Each does the least that keeps
// the tutorial correct and claims nothing else: no live match runs, no
// sound plays, nothing is uploaded that the world step relies on.
#include "audio/openal_frontend_audio.h"
#include "audio/retail_cue.h"
#include "frontend/presentation/runtime_models.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "world/map/chunk_mesher.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

std::optional<world::PlayerMovementState> NativeFrontendModule::Impl::remote_carrier_state(
    std::uint8_t) const {
    return std::nullopt;
}

void NativeFrontendModule::Impl::apply_live_collision_bodies() {}

bool NativeFrontendModule::Impl::ugc_prefab_selected() const {
    return false;
}

void NativeFrontendModule::Impl::update_prefab_candidate() {}

void NativeFrontendModule::Impl::send_ugc_prefab_erase() {}

void NativeFrontendModule::Impl::move_block_palette_selection(int, int) {}

bool NativeFrontendModule::Impl::present_impact_sound(const world::TerrainImpactEvent&) {
    return false;
}

void NativeFrontendModule::Impl::refresh_death_camera(double) {}

bool NativeFrontendModule::Impl::sync_world_step_meshes() {
    return true;
}

void NativeFrontendModule::Impl::stop_all_sounds() {
    if (audio_ready && audio) audio->stop_all();
}

void NativeFrontendModule::Impl::advance_world_step_sounds(
    const world::TutorialAttackEvents&, const std::vector<world::WeaponAction>&) {
    terrain_effects.take_sound_events();
}

void NativeFrontendModule::Impl::sync_ugc_preview_texture() {}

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
