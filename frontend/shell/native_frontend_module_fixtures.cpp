// The start-up screens QUARRION_FIXTURE_SCREEN names: opened once over the
// settled main menu, as a player would reach them, and filled with fixed
// sample data so that a screen can be looked at without services. The
// inventory, friends, custom-match and map-editor loadout screens open in
// their own rooms.
#include <string>
#include <string_view>

#include "assets/preload_service.h"
#include "core/diagnostic.h"
#include "frontend/screens/create_match/create_match_menu_model.h"
#include "frontend/shell/create_match/create_match_room.h"
#include "frontend/shell/hud_room/hud_room.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/overlays/overlays_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/shell/scores/scores_room.h"

namespace quarrion::frontend {

namespace {

// The start-up screens the other rooms open themselves.
bool opened_elsewhere(std::string_view name) {
    // The first two names match by prefix, so variants with a suffix are left to their rooms as
    // well, while the last two must match exactly. A name such as "custom_match/x" is therefore
    // not held back here and falls through to the last case of fixture_screen_of.
    return name.starts_with("inventory") || name.starts_with("friends") || name == "custom_match" ||
           name == "ugc_loadout";
}

// Has an answer for each name: one that no test recognises becomes GameHud, where it ends up as
// the end-of-match fixture. The slash in "loading/" counts, so a bare "loading" lands on GameHud
// too, whereas "create_match" matches with or without a page after it.
FrontendScreen fixture_screen_of(std::string_view name) {
    if (name == "leaderboard") return FrontendScreen::Leaderboard;
    if (name.starts_with("loading/")) return FrontendScreen::GameLoading;
    if (name.starts_with("create_match")) return FrontendScreen::CreateMatch;
    if (name == "ugc_lobby") return FrontendScreen::UgcEditorLobby;
    if (name == "ugc_browser") return FrontendScreen::UgcEditorBrowser;
    return FrontendScreen::GameHud;  // the chat, a vote, the HUD or the end of a match
}

}  // namespace

// Meant to be called repeatedly. Each early return leaves fixture_screen_opened unset, so a later
// call tries again once the boot preload is over and the main menu stands still. The optional is
// tested before it is dereferenced, so the order of the conditions matters.
void NativeFrontendModule::Impl::open_start_fixture_screen() {
    if (fixture_screen_opened || !config.fixture_screen || config.fixture_screen->empty() ||
        opened_elsewhere(*config.fixture_screen) || boot_preload_active ||
        navigation.active() != FrontendScreen::MainMenu || navigation.shell().transitioning())
        return;
    // Set before the push, so a refused screen is logged once and not tried again on every call.
    fixture_screen_opened = true;
    const std::string& name = *config.fixture_screen;
    const FrontendScreen screen = fixture_screen_of(name);
    if (!navigation.push(screen)) {
        core::diagnostic("ui", "the start-up screen " + name + " could not be opened");
        return;
    }
    switch (screen) {
        case FrontendScreen::Leaderboard:
            scores_room->load_parity_leaderboard_fixture();
            break;
        // Two names pick a special state; the others, "loading/mode" and "loading/scores"
        // included, show a map that is ready.
        case FrontendScreen::GameLoading: {
            live_room->begin_loading_screen("London", "ZOMBIE_MODE_TITLE", false, "classic");
            live_room->show_loading_initial_info("London", "ZOMBIE_MODE_TITLE", false, "classic",
                                                 false, false);
            if (name == "loading/hosting") {
                live_room->show_loading_status(
                    "Starting the lobby server. Preparing the map and game mode...");
            } else if (name == "loading/error") {
                live_room->fail_match_loading(
                    "The server could not complete its startup. Return to the lobby and retry. "
                    "See the server log for details.");
            } else {
                // A hand-made snapshot of a finished preload stands in for real loading, with the
                // state and the progress agreeing.
                assets::PreloadSnapshot done;
                done.state = assets::PreloadBatchState::Complete;
                done.progress = 1.0;
                live_room->show_map_ready(done);
            }
            // Runs after each of the three branches: "loading/mode" selects tab 1,
            // "loading/scores" tab 2, and the hosting, error and unrecognised names tab 0.
            live_room->select_loading_tab(name == "loading/mode"     ? 1
                                          : name == "loading/scores" ? 2
                                                                     : 0);
            break;
        }
        case FrontendScreen::CreateMatch:
            create_match_room->show_lobby_players(
                {CreateMatchPlayer{0, "Local host", "TEAM_NEUTRAL", true, true, false}});
            // Only these three exact names change the page. "create_match" and
            // "create_match/notice" match no pair and stay on the page the room already shows.
            for (const auto& [page_name, page] :
                 {std::pair{"create_match/mode", CreateMatchPage::mode},
                  std::pair{"create_match/maps", CreateMatchPage::maps},
                  std::pair{"create_match/rules", CreateMatchPage::rules}})
                if (name == page_name) create_match_room->show_create_match_page(page);
            // The notice variant is deliberately long and holds a line break, to exercise
            // wrapping; the other create-match names get the short sentence.
            create_match_room->say_on_screen(
                FrontendScreen::CreateMatch,
                name == "create_match/notice"
                    ? "The lobby could not confirm the latest settings. Please reconnect and try "
                      "again; your match settings are still available. This is a long "
                      "notification for checking the window boundary.\n"
                      "Diagnostic details stay in the server log."
                    : "Local Match runs on this computer. Start Game uses the online lobby when "
                      "connected.");
            break;
        case FrontendScreen::UgcEditorLobby:
            projects_room->load_ugc_lobby_fixture();
            break;
        case FrontendScreen::GameHud:
            // The last branch also takes names nobody recognised: "scoreboard" passes true, while
            // anything else, such as a misspelt name, passes false.
            if (name == "chat")
                overlays_room->load_parity_chat_fixture();
            else if (name == "vote")
                overlays_room->load_parity_vote_fixture();
            else if (name == "hud")
                hud_room->show_preview();
            else
                overlays_room->load_parity_endgame_fixture(name == "scoreboard");
            break;
        // UgcEditorBrowser comes here: it is opened like the others but gets no sample data.
        default:
            break;
    }
}

}  // namespace quarrion::frontend
