// The developer parity browser on the running client: opened past the
// developer gate, its intents carried out, its native rows opened through the
// same actions as their own menus.
#include <algorithm>
#include <iterator>

#include "core/diagnostic.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/frontend_navigation_model.h"
#include "frontend/shell/input/input_room.h"
#include "frontend/shell/menu/menu_room_impl.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/settings/settings_room.h"
#include "frontend/shell/shell_types.h"

namespace quarrion::frontend {

namespace {

// The native rows OPEN NATIVE can reach from the browser. The others stand
// on what their own flow brings (a lobby, a project, a pending resolution or
// a match), so their button is disabled.
constexpr std::string_view openable_rows[] = {
    "select_menu",        "join_match",         "server_browser",    "public_match",
    "custom_match_list",  "player_profile",     "leaderboard",       "settings",
    "settings.main",      "settings.graphics",  "settings.controls", "ugc_select",
    "ugc_editor_lobbies", "create_match_lobby",
};

// Exact, case-sensitive match against the table. The model draws its buttons by this test and
// dispatch_parity_intent repeats it, so the two cannot disagree. An id added to the table also
// needs a branch in dispatch_parity_intent: without one it passes the test and then nothing opens.
bool parity_row_openable(std::string_view id) {
    return std::find(std::begin(openable_rows), std::end(openable_rows), id) !=
           std::end(openable_rows);
}

}  // namespace

// The gate comes first, so a blocked player sees the message while the screen, the pointer and the
// browser's model stay as they were.
void MenuRoomImpl::open_parity_browser() {
    if (services_.input.developer_tools_blocked()) {
        services_.input.show_developer_tools_message();
        return;
    }
    // A press or drag begun on the screen underneath must not carry on into the browser.
    services_.input.cancel_pointer_capture();
    parity_debug_menu.set_openable(parity_row_openable);
    // The model outlives each visit, so the hover left from the last one is cleared before the
    // browser is shown again.
    parity_debug_menu.pointer_move(std::nullopt);
    // The sound follows only a push that navigation accepted.
    if (services_.navigation.push(FrontendScreen::ParityDebug))
        services_.input.play_menu_sound(menu_sound::confirm);
}

// Both the pointer release and the key input hand over their result unfiltered, so an empty intent
// is the ordinary case and does nothing. Closing and toggling finish inside the switch; only
// open_native goes on to the row ids below it.
void MenuRoomImpl::dispatch_parity_intent(std::optional<ParityDebugIntent> intent) {
    if (!intent) return;
    switch (intent->kind) {
        case ParityDebugIntentKind::close:
            if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
            return;
        case ParityDebugIntentKind::hitboxes_toggled:
            services_.input.play_menu_sound(2);
            return;
        case ParityDebugIntentKind::open_native:
            break;
    }
    // The reference points into the by-value parameter, so it stays good while the actions below
    // change screens.
    const std::string& id = intent->entry_id;
    // The settings action runs before the tab is chosen, so the tab asked for has the last word:
    // "settings.graphics" activates settings, then selects graphics.
    const auto open_settings_tab = [this](settings::SettingsTab tab) {
        services_.input.activate(MainMenuAction::settings);
        services_.settings.select_shown_settings_tab(tab);
    };
    if (!parity_row_openable(id)) {
        // Its button is drawn disabled; nothing the player does reaches here.
        core::diagnostic("ui", "the native counterpart of " + id + " opens only from its own menu");
    } else if (id == "select_menu") {
        // A reset instead of a push, because the main menu is the bottom screen and must not be
        // stacked above the browser. It counts as a step back, hence the back sound.
        if (services_.navigation.reset(FrontendScreen::MainMenu, NavigationDirection::Back))
            services_.input.play_menu_sound(menu_sound::back);
    } else if (id == "join_match") {
        services_.input.activate(MainMenuAction::join_match);
    } else if (id == "server_browser") {
        services_.browser.open_join_route(JoinMatchRoute::server_browser);
    } else if (id == "public_match") {
        services_.browser.open_join_route(JoinMatchRoute::public_match);
    } else if (id == "custom_match_list") {
        // This row pushes its screen directly instead of going through another room's action, so
        // it plays the confirm sound itself.
        if (services_.navigation.push(FrontendScreen::CustomMatch))
            services_.input.play_menu_sound(menu_sound::confirm);
    } else if (id == "create_match_lobby") {
        services_.input.activate(MainMenuAction::create_match);
    } else if (id == "player_profile") {
        services_.input.activate(MainMenuAction::player_profile);
    } else if (id == "leaderboard") {
        services_.input.activate(MainMenuAction::leaderboard);
    } else if (id == "settings" || id == "settings.main") {
        // Two catalogue ids share the main tab.
        open_settings_tab(settings::SettingsTab::main);
    } else if (id == "settings.graphics") {
        open_settings_tab(settings::SettingsTab::graphics);
    } else if (id == "settings.controls") {
        open_settings_tab(settings::SettingsTab::controls);
    } else if (id == "ugc_select") {
        services_.input.activate(MainMenuAction::ugc);
    } else if (id == "ugc_editor_lobbies") {
        services_.projects.open_ugc_editor_browser();
    }
}

// The active screen decides the direction, not the argument. Closing skips the gate, so the
// browser can still be left once developer tools are blocked.
void MenuRoomImpl::screen_toggle(FrontendScreen) {
    if (services_.navigation.active() != FrontendScreen::ParityDebug) {
        open_parity_browser();  // past the developer gate only
        return;
    }
    services_.input.cancel_pointer_capture();
    if (services_.navigation.pop()) services_.input.play_menu_sound(menu_sound::back);
}

}  // namespace quarrion::frontend
