// Class selection in a match: the classes a team may pick, the selection
// rules from the match and the kept loadouts, whether a team has anything to
// pick, leaving the screen back to the game view, and the screen's icon set.
#include "audio/openal_frontend_audio.h"
#include "frontend/match/live_match_state.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/screens/match_menus/class_selection_setup.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/ui_text/frontend_text.h"

namespace quarrion::frontend {

// Gathers the match's class lists, exclusions, rules and locks for the functions that decide what
// a team may pick, and runs the selection screen around one menu model. Opening it from a match
// configures the menu from the local player's roster entry, restores the loadout in play, sets the
// flow flags and pushes the screen; closing keeps the session's loadouts before it clears flags
// and pops. The flow flags tell joining from play, and a separate flag marks the screen as showing
// the UGC loadout. Pointer and key events are passed on to the model.
std::vector<std::uint8_t> OverlaysRoomImpl::available_team_classes(std::uint8_t team) const {
    const LiveMatchState& live = services_.live_match;
    return frontend::available_team_classes(team, live.state_info.team_class_ids[0],
                                            live.state_info.team_class_ids[1],
                                            live.live_initial_info.excluded_class_ids);
}

// Built anew from the match state and the saved loadouts at each call, so a caller sees the rules
// as they stand now. Any nonzero UGC role counts as having the role.
world::ClassSelectionRules OverlaysRoomImpl::class_selection_rules() const {
    const LiveMatchState& live = services_.live_match;
    ClassSelectionMatch match;
    match.disabled_tools = live.live_initial_info.class_rule_ids;
    match.mode_key = live.live_initial_info.class_rules_name;
    match.ugc_role = live.live_initial_info.ugc_role != 0;
    match.game_mode = live.state_info.mode_fields[1];
    match.map_prefab_names = live.state_info.prefab_names;
    return frontend::class_selection_rules(match, services_.loadout.saved_loadouts());
}

// Slot 0 of the lock flags belongs to the first team and slot 1 to the second. Any other team
// number, such as 0, counts as unlocked.
bool OverlaysRoomImpl::team_class_locked(std::uint8_t team) const {
    const auto& locks = services_.live_match.state_info.team_flags[team_rule_flag::class_lock];
    if (team == first_team_id) return locks[0];
    if (team == second_team_id) return locks[1];
    return false;
}

// Lets change_class_key leave the screen closed when it would offer nothing to pick.
bool OverlaysRoomImpl::class_selection_has_choices(std::uint8_t team) const {
    return frontend::class_selection_has_choices(available_team_classes(team),
                                                 class_selection_rules(), team_class_locked(team));
}

// Needs a running match and a roster entry for the local player; without them nothing changes,
// neither the menu nor the flags.
void OverlaysRoomImpl::open_class_selection_from_match() {
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    const network::RemotePlayerReplica* entry =
        local ? services_.live_match.roster.player(*local) : nullptr;
    if (!services_.live->live_match_running() || !entry) return;
    const std::uint8_t team = entry->team;
    class_selection_menu.configure(available_team_classes(team), team, entry->class_id,
                                   class_selection_rules(), team_class_locked(team), true);
    // Follows configure, which sets up the menu for the team and class; the loadout and prefabs
    // from the roster entry are then put into that fresh menu. Keep this order.
    class_selection_menu.restore_playing_loadout(entry->team, entry->class_id, entry->loadout,
                                                 entry->prefabs);
    class_selection_ugc_loadout = false;
    // With these values in_game_selection_menu counts the screen as part of play: joining is off
    // and opened_from_world is on.
    selection_flow.opened_from_world = true;
    selection_flow.return_to_change_team = false;
    selection_flow.joining = false;
    // The confirm sound depends on the push succeeding, while the selection music is started
    // either way.
    if (services_.navigation.push(FrontendScreen::ClassSelection))
        services_.input.play_menu_sound(menu_sound::confirm);
    services_.cue.start_secondary_selection_music();
}

// The checks run from the most special case to the general one, and the first that matches
// decides: a UGC role, a locked team in zombie outbreak, a player on team 0, and last the ordinary
// class change.
void OverlaysRoomImpl::change_class_key() {
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    const network::RemotePlayerReplica* entry =
        local ? services_.live_match.roster.player(*local) : nullptr;
    if (!services_.live->live_match_running() || !entry) return;
    if (services_.live_match.ugc_role != 0) {
        services_.input.open_selection_from_world(PauseMenuAction::ugc_constructs);
        return;
    }
    const std::uint8_t team = entry->team;
    constexpr std::uint8_t zombie_outbreak_mode = 2;
    // A locked team in this mode gets a four second banner instead of a screen. In other modes a
    // locked team goes on to the last check, which takes the lock into account.
    if (services_.live_match.state_info.mode_fields[1] == zombie_outbreak_mode &&
        (team == first_team_id || team == second_team_id) && team_class_locked(team)) {
        services_.hud.show_banner(services_.text.localized("ZOMBIE_OUTBREAK_CLASS_SELECT"), true,
                                  4.0);
        return;
    }
    const auto& team_locks = services_.live_match.state_info.team_flags[team_rule_flag::team_lock];
    // Team 0 is sent to the team choice as long as one team is open: locks of true and false still
    // open it. With both locked the code goes on to the class check.
    if (team == 0 && !(team_locks[0] && team_locks[1])) {
        services_.input.open_selection_from_world(PauseMenuAction::change_team);
        return;
    }
    if (class_selection_has_choices(team))
        services_.input.open_selection_from_world(PauseMenuAction::change_class);
}

// Leaves a selection screen for the game view. The joining flag is not touched here.
void OverlaysRoomImpl::close_selection_menu_to_world() {
    // Has to run before the pop and before the UGC flag is cleared, since it asks which screen is
    // active and what it shows. The UGC loadout and the team screen have no class loadouts to
    // keep.
    if (services_.navigation.active() == FrontendScreen::ClassSelection &&
        !class_selection_ugc_loadout && services_.loadout.class_loadouts_open()) {
        // The class on screen was only looked at: its choices are not kept.
        services_.loadout.keep_session_loadouts(class_selection_menu.session_loadouts(false));
    }
    selection_flow.opened_from_world = false;
    selection_flow.return_to_change_team = false;
    services_.live->forget_spectator_join();
    class_selection_ugc_loadout = false;
    services_.navigation.pop();
    // A selection opened from the pause menu lies on top of it, so that menu goes too: from game
    // HUD, pause menu and class selection only the game HUD remains.
    if (services_.navigation.active() == FrontendScreen::PauseMenu)
        services_.navigation.pop_instant();
    const bool audible = services_.audio_ready && services_.audio;
    // The server is told that the menu is closed, and the menu music stops, only when the game HUD
    // is really on top. Over another screen both are left as they are.
    if (services_.navigation.active() == FrontendScreen::GameHud) {
        services_.live->send_client_in_menu(false);
        if (audible) services_.audio->stop_menu_music();
    }
    // Played after the music is stopped, and whichever screen is now active.
    if (audible) services_.audio->play_menu_back();
}

// Supplies the icon builder with callbacks into the inventory, text and block count services, so
// it needs no knowledge of this room.
ClassSelectionAppearance OverlaysRoomImpl::class_selection_icons() const {
    ClassSelectionIconSources sources;
    sources.class_icon = [this](std::uint8_t class_id, bool blue, bool large,
                                std::string_view path) {
        return services_.inventory->cosmetic_class_icon(class_id, blue, large, path);
    };
    sources.weapon_icon = [this](std::uint16_t tool, std::string_view path, bool blue) {
        // Tools past 255 have no cosmetics.
        if (tool > 255) return std::string(path);
        return services_.inventory->cosmetic_weapon_icon(static_cast<std::uint8_t>(tool), path,
                                                         blue);
    };
    sources.localize = [this](std::string_view key) { return services_.text.localized(key); };
    sources.block_factor = services_.live_match.live_initial_info.rules_scale;
    sources.prefab_block_count = [this](std::string_view name) {
        return services_.prefab_block_counts.count(name);
    };
    return frontend::class_selection_icons(class_selection_menu, sources);
}

bool OverlaysRoomImpl::selection_shows_ugc_loadout() const {
    return class_selection_ugc_loadout;
}

const ClassSelectionMenuModel& OverlaysRoomImpl::class_selection_model() const {
    return class_selection_menu;
}

const OverlaysRoomImpl::SelectionFlowFlags& OverlaysRoomImpl::selection_flow_state() const {
    return selection_flow;
}

bool OverlaysRoomImpl::class_selection_locked() const {
    return class_selection_menu.locked();
}

void OverlaysRoomImpl::configure_class_selection(std::span<const std::uint8_t> classes,
                                                 std::uint8_t team, std::uint8_t current_class,
                                                 world::ClassSelectionRules rules, bool locked,
                                                 bool in_game) {
    class_selection_menu.configure(classes, team, current_class, std::move(rules), locked, in_game);
}

void OverlaysRoomImpl::class_selection_pointer_move(std::optional<ui::Point> pixels,
                                                    std::chrono::steady_clock::time_point now) {
    class_selection_menu.pointer_move(pixels, now);
}

void OverlaysRoomImpl::class_selection_pointer_press(std::optional<ui::Point> pixels) {
    class_selection_menu.pointer_press(pixels);
}

std::optional<ClassSelectionAction> OverlaysRoomImpl::class_selection_pointer_release(
    std::optional<ui::Point> pixels) {
    return class_selection_menu.pointer_release(pixels);
}

void OverlaysRoomImpl::cancel_class_selection_pointer(std::chrono::steady_clock::time_point now) {
    // The empty position takes the pointer off the menu before the press is cancelled, so the
    // model deals with the hover and the press in turn.
    class_selection_menu.pointer_move(std::nullopt, now);
    class_selection_menu.cancel_pointer();
}

void OverlaysRoomImpl::scroll_class_selection(int delta) {
    class_selection_menu.scroll_classes(delta);
}

void OverlaysRoomImpl::class_selection_key_press(std::size_t index) {
    class_selection_menu.class_key_press(index);
}

void OverlaysRoomImpl::class_selection_key_release(std::size_t index) {
    class_selection_menu.class_key_release(index);
    // What the release did is heard, as the wheel's steps are.
    services_.cue.consume_class_selection_audio();
}

std::optional<ClassSelectionAudioCue> OverlaysRoomImpl::take_class_selection_cue() {
    return class_selection_menu.take_audio_cue();
}

void OverlaysRoomImpl::clear_class_selection_entry_flags() {
    class_selection_entry_flags = {};
}

// Marks the selection as part of joining, which makes in_game_selection_menu answer false for it
// until the flag is cleared.
void OverlaysRoomImpl::begin_joining_selection() {
    selection_flow.joining = true;
    selection_flow.opened_from_world = false;
    selection_flow.return_to_change_team = false;
    class_selection_ugc_loadout = false;
}

void OverlaysRoomImpl::reset_selection_flow() {
    selection_flow = {};
}

// Changes only what the screen shows. The flow flags stay, so a selection that belongs to joining
// still does.
void OverlaysRoomImpl::show_ugc_loadout_in_place() {
    class_selection_ugc_loadout = true;
}

void OverlaysRoomImpl::show_ugc_loadout_over_world() {
    class_selection_ugc_loadout = true;
    selection_flow.opened_from_world = true;
}

// Sets the same flow flags as a class selection opened from the match, so flags left over from
// joining or from a team change do not carry over.
void OverlaysRoomImpl::show_ugc_loadout_from_pause() {
    show_ugc_loadout_over_world();
    selection_flow.return_to_change_team = false;
    selection_flow.joining = false;
}

}  // namespace quarrion::frontend
