// The match's screens as the shell meets them: the class cards (or the map
// editor's loadout in their place), the team choice, the game view with its
// kick vote and chat, and the pause menu; each one's draw list, pointer,
// wheel, menu input and typed text.
#include <array>
#include <chrono>

#include "core/diagnostic.h"
#include "frontend/input/key_chords.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/shell/cue/cue_room.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/loadout/loadout_room.h"
#include "frontend/shell/overlays/overlays_room_impl.h"
#include "frontend/shell/world/world_room.h"
#include "frontend/ui_text/frontend_text.h"

namespace quarrion::frontend {

namespace {

// The switches below name the first three of these and leave PauseMenu to their default branch. A
// screen added here without a case of its own would be drawn and clicked as the pause menu.
constexpr std::array overlays_screens{FrontendScreen::ClassSelection, FrontendScreen::ChangeTeam,
                                      FrontendScreen::GameHud, FrontendScreen::PauseMenu};

}  // namespace

// The span points at the constant array above, which lives as long as the program, so callers may
// keep it.
std::span<const FrontendScreen> OverlaysRoomImpl::owned_screens() const {
    return overlays_screens;
}

// select_ready_said works as a latch. If the state runs ready, ready, locked, ready over four
// calls, the log gets a line on the first and the fourth: the second finds the latch set, and the
// third clears it.
void OverlaysRoomImpl::note_select_ready() {
    // Said once a visit to the class cards shows SELECT pressable and its
    // choice can be sent (the server has named the player), for a log that
    // asks why a spawn was not taken.
    if (services_.navigation.active() != FrontendScreen::ClassSelection ||
        class_selection_ugc_loadout || class_selection_menu.locked() ||
        !services_.live->has_connection() || !services_.live->local_player_id()) {
        // Any failed condition arms the latch again, so leaving the cards or losing the connection
        // counts as the end of the visit.
        select_ready_said = false;
    } else if (!select_ready_said) {
        select_ready_said = true;
        core::diagnostic("class_selection", "SELECT ready");
    }
}

ui::DrawList OverlaysRoomImpl::screen_draw_list(FrontendScreen screen,
                                                ui::PixelExtent extent) const {
    switch (screen) {
        case FrontendScreen::ClassSelection:
            // Tested before the cards are built, because class_selection_menu need not be
            // configured for this visit when the UGC loadout is up.
            if (class_selection_ugc_loadout) return services_.loadout.ugc_loadout_draw_list(extent);
            return ClassSelectionPresentation().build(
                class_selection_menu, extent,
                selection_flow.opened_from_world || selection_flow.return_to_change_team,
                class_selection_icons(), std::chrono::steady_clock::now());
        case FrontendScreen::ChangeTeam:
            return ChangeTeamPresentation(
                       [this](std::string_view key) { return services_.text.localized(key); })
                .build(change_team_model(), extent);
        // The kick vote and the chat are not part of this list, although their input is routed
        // through this screen.
        case FrontendScreen::GameHud:
            return services_.world.tutorial_world_draw_list();
        default:
            return PauseMenuPresentation::build(pause_menu_model());
    }
}

void OverlaysRoomImpl::screen_pointer_press(FrontendScreen screen, const ScreenPointer& pointer) {
    switch (screen) {
        case FrontendScreen::ClassSelection:
            if (class_selection_ugc_loadout) {
                // A press only moves the pointer in the UGC loadout; the click reaches it with the
                // release.
                services_.loadout.ugc_loadout_pointer_move(pointer.pixels);
                return;
            }
            // The move comes first so that the menu knows the pointer's place before the press,
            // even if no move event was sent for that point.
            class_selection_pointer_move(pointer.pixels, std::chrono::steady_clock::now());
            class_selection_pointer_press(pointer.pixels);
            return;
        case FrontendScreen::ChangeTeam:
            change_team_pointer_press(pointer.pixels);
            return;
        case FrontendScreen::GameHud:
            if (kick_vote_menu_open()) {
                // The roster is brought up to date before the press is placed, so that the press
                // meets the players now in the match and not those of the last refresh. The move
                // below keeps the same order.
                refresh_kick_vote_roster();
                kick_vote_pointer_press(pointer.pixels);
            }
            return;
        default:
            pause_menu_pointer_press(pointer.pixels);
            return;
    }
}

void OverlaysRoomImpl::screen_pointer_move(FrontendScreen screen, const ScreenPointer& pointer) {
    switch (screen) {
        case FrontendScreen::ClassSelection:
            if (class_selection_ugc_loadout)
                services_.loadout.ugc_loadout_pointer_move(pointer.pixels);
            else
                class_selection_pointer_move(pointer.pixels, std::chrono::steady_clock::now());
            return;
        case FrontendScreen::ChangeTeam:
            change_team_pointer_move(pointer.pixels);
            return;
        case FrontendScreen::GameHud:
            if (kick_vote_menu_open()) {
                refresh_kick_vote_roster();
                kick_vote_pointer_move(pointer.pixels);
            }
            return;
        default:
            pause_menu_pointer_move(pointer.pixels);
            return;
    }
}

void OverlaysRoomImpl::screen_pointer_release(FrontendScreen screen, const ScreenPointer& pointer,
                                              std::uint8_t) {
    switch (screen) {
        case FrontendScreen::ClassSelection: {
            if (class_selection_ugc_loadout) {
                services_.loadout.ugc_loadout_pointer_release(pointer.pixels);
                return;
            }
            // A release with no position ends the press and goes no further: its result is
            // dropped, and no sound or action follows.
            if (!pointer.pixels) {
                class_selection_pointer_release(std::nullopt);
                return;
            }
            const std::optional<ClassSelectionAction> action =
                class_selection_pointer_release(pointer.pixels);
            // One release should make one sound. With an action, the menu's cue is taken and
            // dropped, since going back or sending the choice plays its own; without one, as when
            // a card is merely picked, the cue is played.
            if (action)
                take_class_selection_cue();
            else
                services_.cue.consume_class_selection_audio();
            handle_class_selection_action(action);
            return;
        }
        case FrontendScreen::ChangeTeam:
            consume_change_team_action(change_team_pointer_release(pointer.pixels));
            return;
        case FrontendScreen::GameHud:
            return;  // the kick vote takes its release before the screen's pointer
        default:
            // The model only reports which entry was released on; the input room carries it out.
            // An empty result is passed along as well.
            services_.input.consume_pause_action(pause_menu_pointer_release(pointer.pixels));
            return;
    }
}

void OverlaysRoomImpl::screen_wheel(FrontendScreen screen, ui::Point, std::int32_t steps) {
    if (screen != FrontendScreen::ClassSelection) return;
    if (class_selection_ugc_loadout) {
        services_.loadout.ugc_loadout_wheel(steps);
        return;
    }
    // The wheel and the list count in opposite directions: 2 steps from the wheel become a scroll
    // of -2. The UGC loadout above takes the steps unchanged.
    scroll_class_selection(-steps);
    services_.cue.consume_class_selection_audio();
}

bool OverlaysRoomImpl::screen_input(FrontendScreen screen, ui::InputEvent event) {
    // Back on each of these screens is the shell's step back (to the world,
    // the pause menu, or the screen below).
    if (event.kind == ui::InputEventKind::Back && event.phase == ui::InputPhase::Press)
        return false;
    if (screen != FrontendScreen::ClassSelection) return true;
    if (class_selection_ugc_loadout) {
        services_.loadout.ugc_loadout_input(event);
        return true;
    }
    // Every phase but Release confirms, so a press acts at once and letting go does not confirm a
    // second time. A locked selection ignores it, yet the event still counts as handled.
    if (event.phase != ui::InputPhase::Release && event.kind == ui::InputEventKind::Activate &&
        !class_selection_locked())
        handle_class_selection_action(ClassSelectionAction::Select);
    return true;
}

void OverlaysRoomImpl::screen_text(FrontendScreen screen, std::string_view text) {
    // Text typed while the chat is closed is dropped.
    if (screen == FrontendScreen::GameHud && chat_open()) append_chat_text(text);
}

// The side and class choices' first presses: the digits 1 to 3 pick a
// side, the digits a class, and in play the key that opened the choice
// closes it back to the world.
ScreenKey OverlaysRoomImpl::screen_key_down(FrontendScreen screen,
                                            const platform::WindowEvent& event) {
    // A held key repeats; only its first press may choose a side or close the menu, or one long
    // press could act on the screen that opens next.
    if (event.repeat) return ScreenKey::onward;
    const std::uint32_t code = event.scancode;
    const std::optional<std::size_t> digit = key_chord::digit_index(code);
    // digit counts from 0: key 3 gives index 2, which is Spectator in the table. Key 4 gives index
    // 3 and goes on to the tests below.
    if (screen == FrontendScreen::ChangeTeam && digit && *digit < 3) {
        static constexpr ChangeTeamAction digit_teams[] = {
            ChangeTeamAction::Team1, ChangeTeamAction::Team2, ChangeTeamAction::Spectator};
        if (change_team_enabled(digit_teams[*digit]))
            consume_change_team_action(digit_teams[*digit]);
        return ScreenKey::taken;
    }
    // Tested before the class digits, so a digit bound to change_class closes the cards instead of
    // picking a class. On the team choice the digits 1 to 3 were already taken above and win over
    // such a binding.
    if (in_game_selection_menu() && !selection_shows_ugc_loadout()) {
        const settings::ControlAction closing = screen == FrontendScreen::ClassSelection
                                                    ? settings::ControlAction::change_class
                                                    : settings::ControlAction::change_team;
        if (services_.input.binding_matches(closing, code)) {
            close_selection_menu_to_world();
            return ScreenKey::taken;
        }
    }
    if (screen == FrontendScreen::ClassSelection && !selection_shows_ugc_loadout() && digit) {
        class_selection_key_press(*digit);
        return ScreenKey::taken;
    }
    return ScreenKey::onward;
}

// The class choice holds every key up; a digit let go ends its press.
bool OverlaysRoomImpl::screen_key_up(FrontendScreen screen, const platform::WindowEvent& event) {
    // Elsewhere a key let go is passed on. On the class cards it is held even with the UGC loadout
    // up, where the digit is not looked at.
    if (screen != FrontendScreen::ClassSelection) return false;
    if (!selection_shows_ugc_loadout())
        if (const std::optional<std::size_t> digit = key_chord::digit_index(event.scancode))
            class_selection_key_release(*digit);
    return true;
}

// Both menus are cleared without asking which one is up, so a press begun on either cannot be
// finished by a later release.
void OverlaysRoomImpl::screen_pointer_cancel(std::chrono::steady_clock::time_point now) {
    cancel_class_selection_pointer(now);
    cancel_change_team_pointer();
}

}  // namespace quarrion::frontend
