// Class selection in a match: the classes a team may pick, the selection
// rules from the match and the kept loadouts, whether a team has anything to
// pick, leaving the screen back to the game view, and the screen's icon set.
#include "audio/openal_frontend_audio.h"
#include "frontend/presentation/cosmetic_lookups.h"
#include "frontend/shell/native_frontend_module_impl.h"

namespace quarrion::frontend {

namespace {
constexpr std::string_view loadout_save_failed = "Could not save class loadouts";
}  // namespace

std::vector<std::uint8_t> NativeFrontendModule::Impl::available_team_classes(
    std::uint8_t team, const ClassSelectionLiveInputs& live) const {
    return frontend::available_team_classes(team, live.first_team_classes, live.second_team_classes,
                                            live.disabled_classes);
}

world::ClassSelectionRules NativeFrontendModule::Impl::class_selection_rules(
    const ClassSelectionLiveInputs& live) const {
    return frontend::class_selection_rules(live.match, saved_class_loadouts);
}

bool NativeFrontendModule::Impl::class_selection_has_choices(
    std::uint8_t team, const ClassSelectionLiveInputs& live) const {
    const bool locked = (team == first_team_id && live.first_team_class_locked) ||
                        (team == second_team_id && live.second_team_class_locked);
    return frontend::class_selection_has_choices(available_team_classes(team, live),
                                                 class_selection_rules(live), locked);
}

void NativeFrontendModule::Impl::close_selection_menu_to_world(SelectionFlowFlags& flow) {
    if (navigation.active() == FrontendScreen::ClassSelection && !flow.ugc_loadout_shown &&
        class_loadouts) {
        // The class on screen was only looked at: its choices are not kept.
        if (ClassLoadoutStore::merge(saved_class_loadouts,
                                     class_selection_menu.session_loadouts(false)) &&
            !class_loadouts->save(saved_class_loadouts))
            status_message = std::string(loadout_save_failed);
    }
    flow.opened_from_world = false;
    flow.return_to_change_team = false;
    flow.team_change_pending = false;
    flow.ugc_loadout_shown = false;
    navigation.pop();
    if (navigation.active() == FrontendScreen::PauseMenu) navigation.pop_instant();
    const bool audible = audio_ready && audio;
    if (navigation.active() == FrontendScreen::GameHud) {
        send_client_in_menu(false);
        if (audible) audio->stop_menu_music();
    }
    if (audible) audio->play_menu_back();
}

ClassSelectionAppearance NativeFrontendModule::Impl::class_selection_icons(
    const ClassSelectionLiveInputs& live) {
    ClassSelectionIconSources sources;
    sources.weapon_icon = [](std::uint16_t tool, std::string_view path, bool blue) {
        return cosmetic_weapon_icon(static_cast<std::uint8_t>(tool), path, blue);
    };
    sources.localize = [this](std::string_view key) { return localized_text(key); };
    sources.block_factor = live.block_factor;
    sources.prefab_block_count = [this](std::string_view name) {
        return prefab_block_counts.count(name);
    };
    return frontend::class_selection_icons(class_selection_menu, sources);
}

}  // namespace quarrion::frontend
