// The menus outside the match against the 8 ms frame budget: each screen's
// draw list as every frame builds it, quick play filing 512 listed servers
// into one row (the most a row holds), and the profile built from a score map
// holding every key it reads.
#include <cstdio>
#include <string>

#include "bench/best_of.h"
#include "frontend/match/retail_progression.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/pause_menu_presentation.h"
#include "frontend/screens/menus/quick_play_presentation.h"
#include "frontend/screens/parity/parity_debug_presentation.h"
#include "frontend/screens/profile/player_profile_presentation.h"

namespace {

using namespace quarrion;

constexpr int frames = 200;
constexpr double budget_ms = 8.0;

// `size` is read after the timed runs have filled it.
void report(const char* what, double seconds, int repeats, const std::size_t& size) {
    const double per_run = seconds * 1000.0 / repeats;
    std::printf("%-52s %8.4f ms  %6.2f %% of 8 ms  (%zu)\n", what, per_run,
                100.0 * per_run / budget_ms, size);
}

template <typename Build>
void frame(const char* what, Build build) {
    std::size_t commands = 0;
    report(what,
           bench::best_of(5,
                          [&] {
                              for (int i = 0; i < frames; ++i)
                                  commands = build().size();
                          }),
           frames, commands);
}

frontend::QuickPlayServerResponse listed(int index) {
    frontend::QuickPlayServerResponse response;
    response.host = "10.0." + std::to_string(index / 256) + "." + std::to_string(index % 256);
    response.port = 27015;
    response.mode = "tc";
    response.map = "Alcatraz";
    response.players = static_cast<std::uint16_t>(index % 17);
    response.max_players = 16 + index % 2;
    response.latency = 0.020 + 0.0001 * index;
    return response;
}

}  // namespace

int main() {
    const frontend::MainMenuModel main_menu;
    frame("main menu build, 1920 x 1080", [&] {
        return frontend::MainMenuPresentation::build(main_menu, {{1920, 1080}, "Player", 1000});
    });

    frontend::PauseMenuModel pause(frontend::pause_menu_environment_for(
        {.game_mode = 12, .team = 2, .map_creator = true, .ugc_host = true}));
    pause.show_message(frontend::PauseMenuMessage::quit_without_saving);
    frame("pause menu build, host with a two-button message",
          [&] { return frontend::PauseMenuPresentation::build(pause); });

    frontend::QuickPlayMenuModel quick_play;
    quick_play.set_network_available(true);
    const frontend::QuickPlaySearchIntent search = *quick_play.begin_search();
    std::size_t filed = 0;
    for (int i = 0; i < 512; ++i)
        filed += quick_play.accept_public_server(search, listed(i));
    quick_play.select_row(8);
    frame("quick play build, 512 servers in the selected row", [&] {
        return frontend::QuickPlayPresentation::build(quick_play, {1920, 1080, 1000});
    });

    report("quick play, 512 accept_public_server calls",
           bench::best_of(5,
                          [&] {
                              frontend::QuickPlayMenuModel model;
                              model.set_network_available(true);
                              const frontend::QuickPlaySearchIntent intent = *model.begin_search();
                              filed = 0;
                              for (int i = 0; i < 512; ++i)
                                  filed += model.accept_public_server(intent, listed(i));
                          }),
           1, filed);

    frontend::RetailProfileScores scores;
    for (std::uint32_t key = 1; key <= 250; ++key)
        scores[key] = {1000.0 * key, 10.0 * key};
    for (std::uint32_t tool = 0; tool < 65; ++tool) {
        scores[1000 + tool] = {400, 0};
        scores[2000 + tool] = {static_cast<double>(100 + tool), 0};
        scores[3000 + tool] = {0, 50.0 * tool};
    }
    std::size_t rows = 0;
    report("build_retail_player_profile, every key present",
           bench::best_of(5,
                          [&] {
                              for (int i = 0; i < frames; ++i) {
                                  const frontend::PlayerProfileData data =
                                      frontend::build_retail_player_profile("Player", scores);
                                  rows = data.rows[1].size();
                              }
                          }),
           frames, rows);

    frontend::PlayerProfileMenuModel profile(0);
    profile.complete(*profile.take_request(),
                     frontend::build_retail_player_profile("Player", scores));
    profile.select_tab(frontend::PlayerProfileTab::game_modes);
    profile.toggle_filter();
    frame("player profile build, game modes with the drop-down", [&] {
        frontend::PlayerProfilePresentationContext context;
        context.width = 1920;
        context.height = 1080;
        return frontend::PlayerProfilePresentation::build(profile, context);
    });

    frontend::ParityDebugMenuModel parity;
    parity.select_filtered_row(6);
    parity.activate_at({600, 480});
    frame("parity browser build, details and hit-area overlay", [&] {
        return frontend::ParityDebugPresentation::build(parity, {{1920, 1080}, 1000});
    });
    return 0;
}
