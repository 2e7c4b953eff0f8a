// Class selection in a match: the classes a team may pick, the selection
// rules from the match and the kept loadouts, whether a team has anything to
// pick, leaving the screen back to the game view, and the screen's icon set.
#include "audio/openal_frontend_audio.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

std::vector<std::uint8_t> NativeFrontendModule::Impl::available_team_classes(
    std::uint8_t team) const {
    const LiveMatchState& live = live_match;
    return frontend::available_team_classes(team, live.state_info.team_class_ids[0],
                                            live.state_info.team_class_ids[1],
                                            live.live_initial_info.excluded_class_ids);
}

world::ClassSelectionRules NativeFrontendModule::Impl::class_selection_rules() const {
    const LiveMatchState& live = live_match;
    ClassSelectionMatch match;
    match.disabled_tools = live.live_initial_info.class_rule_ids;
    match.mode_key = live.live_initial_info.class_rules_name;
    match.ugc_role = live.live_initial_info.ugc_role != 0;
    match.game_mode = live.state_info.mode_fields[1];
    match.map_prefab_names = live.state_info.prefab_names;
    return frontend::class_selection_rules(match, saved_class_loadouts);
}

bool NativeFrontendModule::Impl::team_class_locked(std::uint8_t team) const {
    const auto& locks = live_match.state_info.team_flags[team_rule_flag::class_lock];
    if (team == first_team_id) return locks[0];
    if (team == second_team_id) return locks[1];
    return false;
}

bool NativeFrontendModule::Impl::class_selection_has_choices(std::uint8_t team) const {
    return frontend::class_selection_has_choices(available_team_classes(team),
                                                 class_selection_rules(), team_class_locked(team));
}

void NativeFrontendModule::Impl::open_class_selection_from_match() {
    const std::optional<std::uint8_t> local = local_player_id();
    const network::RemotePlayerReplica* entry = local ? live_match.roster.player(*local) : nullptr;
    if (!live_match_running() || !entry) return;
    const std::uint8_t team = entry->team;
    class_selection_menu.configure(available_team_classes(team), team, entry->class_id,
                                   class_selection_rules(), team_class_locked(team), true);
    class_selection_menu.restore_playing_loadout(entry->team, entry->class_id, entry->loadout,
                                                 entry->prefabs);
    class_selection_ugc_loadout = false;
    selection_flow.opened_from_world = true;
    selection_flow.return_to_change_team = false;
    selection_flow.joining = false;
    if (navigation.push(FrontendScreen::ClassSelection)) play_menu_sound(confirm_sound);
    start_secondary_selection_music();
}

void NativeFrontendModule::Impl::change_class_key() {
    const std::optional<std::uint8_t> local = local_player_id();
    const network::RemotePlayerReplica* entry = local ? live_match.roster.player(*local) : nullptr;
    if (!live_match_running() || !entry) return;
    if (live_match.ugc_role != 0) {
        open_selection_from_world(PauseMenuAction::ugc_constructs);
        return;
    }
    const std::uint8_t team = entry->team;
    constexpr std::uint8_t zombie_outbreak_mode = 2;
    if (live_match.state_info.mode_fields[1] == zombie_outbreak_mode &&
        (team == first_team_id || team == second_team_id) && team_class_locked(team)) {
        hud.set_big_message(localized_text("ZOMBIE_OUTBREAK_CLASS_SELECT"), true, 4.0);
        return;
    }
    const auto& team_locks = live_match.state_info.team_flags[team_rule_flag::team_lock];
    if (team == 0 && !(team_locks[0] && team_locks[1])) {
        open_selection_from_world(PauseMenuAction::change_team);
        return;
    }
    if (class_selection_has_choices(team)) open_selection_from_world(PauseMenuAction::change_class);
}

void NativeFrontendModule::Impl::close_selection_menu_to_world() {
    if (navigation.active() == FrontendScreen::ClassSelection && !class_selection_ugc_loadout &&
        class_loadouts) {
        // The class on screen was only looked at: its choices are not kept.
        if (ClassLoadoutStore::merge(saved_class_loadouts,
                                     class_selection_menu.session_loadouts(false)) &&
            !class_loadouts->save(saved_class_loadouts))
            status_message = std::string(loadout_save_failed);
    }
    selection_flow.opened_from_world = false;
    selection_flow.return_to_change_team = false;
    pending_spectator_join.reset();
    class_selection_ugc_loadout = false;
    navigation.pop();
    if (navigation.active() == FrontendScreen::PauseMenu) navigation.pop_instant();
    const bool audible = audio_ready && audio;
    if (navigation.active() == FrontendScreen::GameHud) {
        send_client_in_menu(false);
        if (audible) audio->stop_menu_music();
    }
    if (audible) audio->play_menu_back();
}

ClassSelectionAppearance NativeFrontendModule::Impl::class_selection_icons() {
    ClassSelectionIconSources sources;
    sources.class_icon = [this](std::uint8_t class_id, bool blue, bool large,
                                std::string_view path) {
        return cosmetic_class_icon(class_id, blue, large, path);
    };
    sources.weapon_icon = [this](std::uint16_t tool, std::string_view path, bool blue) {
        // Tools past 255 have no cosmetics.
        if (tool > 255) return std::string(path);
        return cosmetic_weapon_icon(static_cast<std::uint8_t>(tool), path, blue);
    };
    sources.localize = [this](std::string_view key) { return localized_text(key); };
    sources.block_factor = live_match.live_initial_info.rules_scale;
    sources.prefab_block_count = [this](std::string_view name) {
        return prefab_block_counts.count(name);
    };
    return frontend::class_selection_icons(class_selection_menu, sources);
}

}  // namespace quarrion::frontend
