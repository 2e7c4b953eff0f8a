// Stand-ins for what the world glue calls of the match connection, the
// presentation, the HUD and the sound areas. Each does the least that keeps
// the tutorial correct and claims nothing else: no live match runs, no
// sound plays, nothing is uploaded that the world step relies on.
#include "audio/openal_frontend_audio.h"
#include "audio/retail_cue.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "network/protocol168/live_protocol168_connection.h"
#include "world/map/vxl_map.h"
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

void NativeFrontendModule::Impl::send_live_weapon_actions(const std::vector<world::WeaponAction>&) {
}

bool NativeFrontendModule::Impl::present_impact_sound(const world::TerrainImpactEvent&) {
    return false;
}

void NativeFrontendModule::Impl::stop_all_sounds() {
    if (audio_ready && audio) audio->stop_all();
}

void NativeFrontendModule::Impl::advance_world_step_sounds(
    const world::TutorialAttackEvents&, const std::vector<world::WeaponAction>&) {
    terrain_effects.take_sound_events();
}

void NativeFrontendModule::Impl::sync_ugc_preview_texture() {}

void NativeFrontendModule::Impl::play_hud_sounds(const GameHudSounds&) {}

void NativeFrontendModule::Impl::append_world_labels_before_hud(ui::DrawList&) {}

void NativeFrontendModule::Impl::append_player_name_labels(ui::DrawList&) {}

void NativeFrontendModule::Impl::refresh_kick_vote_roster() {}

}  // namespace quarrion::frontend
