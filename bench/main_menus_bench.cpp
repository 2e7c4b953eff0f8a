// The menus outside the match against the 8 ms frame budget: each screen's
// draw list as every frame builds it, quick play filing 512 listed servers
// into one row (the most a row holds), the profile built from a score map
// holding every key it reads, and the leaderboard's layout and draw list over
// a full page of 512 rows.
#include <cstdio>
#include <string>

#include "bench/best_of.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/retail_progression.h"
#include "frontend/screens/leaderboard/leaderboard_menu.h"
#include "frontend/screens/leaderboard/leaderboard_presentation.h"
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
    // repeats is how often the work ran inside one timed run: 200 for the builds, 1 for the batch
    // of server filings. A run of 0.2 s over 200 repeats gives 1 ms, or 12.5 % of the budget.
    const double per_run = seconds * 1000.0 / repeats;
    std::printf("%-52s %8.4f ms  %6.2f %% of 8 ms  (%zu)\n", what, per_run,
                100.0 * per_run / budget_ms, size);
}

// Times any callable whose result has a size(). The lambdas passed below return by value, so each
// pass also pays for destroying the list it built.
template <typename Build>
void frame(const char* what, Build build) {
    // Holds the last build's count. report takes it by reference because its arguments may be
    // evaluated in any order, and a copy could be made before the runs fill it.
    std::size_t commands = 0;
    report(what,
           bench::best_of(5,
                          [&] {
                              for (int i = 0; i < frames; ++i)
                                  commands = build().size();
                          }),
           frames, commands);
}

// Makes a distinct host for each index by splitting it over the last two octets: index 300 gives 1
// and 44. Mode and map are the same for every index, which is what lets all the servers land in
// one row.
frontend::QuickPlayServerResponse listed(int index) {
    frontend::QuickPlayServerResponse response;
    response.host = "10.0." + std::to_string(index / 256) + "." + std::to_string(index % 256);
    response.port = 27015;
    response.mode = "tc";
    response.map = "Alcatraz";
    // Runs from 0 to 16 while the maximum below alternates between 16 and 17, so a server never
    // lists more players than it holds. Index 16 is a full one, 16 of 16.
    response.players = static_cast<std::uint16_t>(index % 17);
    response.max_players = 16 + index % 2;
    // Rises with the index, from 0.020 to 0.0711 at index 511, so no two servers tie on latency.
    response.latency = 0.020 + 0.0001 * index;
    return response;
}

// A full page of the general board: every fourth name too long for its
// column, so the visible ones are shortened a code point at a time.
std::vector<frontend::LeaderboardRow> leaderboard_page() {
    std::vector<frontend::LeaderboardRow> rows;
    for (std::uint32_t i = 1; i <= 512; ++i) {
        frontend::LeaderboardRow row;
        row.account_id = 1000 + i;
        row.rank = i;
        row.name =
            (i % 4 == 0 ? "A rather long player name number " : "Player ") + std::to_string(i);
        // Across the page the first, second and fifth values fall, the third and sixth rise, and
        // the fourth is the same in every row. The first goes from 249599.5 in row 1 to 44944 in
        // row 512, so none of them turns negative.
        for (const double value :
             {250000.0 - 400.5 * i, 9000.0 - 7 * i, 4000.0 + i, 2.25, 800.0 - i, 300.0 + i})
            row.values.push_back(frontend::score_text(value, 2));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

int main() {
    const frontend::MainMenuModel main_menu;
    frame("main menu build, 1920 x 1080", [&] {
        return frontend::MainMenuPresentation::build(main_menu, {{1920, 1080}, "Player", 1000});
    });

    frontend::PauseMenuModel pause(frontend::pause_menu_environment_for(
        {.game_mode = 12, .team = 2, .map_creator = true, .ugc_host = true}));
    // Set once before timing, so every timed build draws the message along with the menu.
    pause.show_message(frontend::PauseMenuMessage::quit_without_saving);
    frame("pause menu build, host with a two-button message",
          [&] { return frontend::PauseMenuPresentation::build(pause); });

    frontend::QuickPlayMenuModel quick_play;
    quick_play.set_network_available(true);
    // The result is dereferenced at once, so a search must be able to start here; the network is
    // marked available first. The intent then goes with each server to tie it to this search.
    const frontend::QuickPlaySearchIntent search = *quick_play.begin_search();
    std::size_t filed = 0;
    for (int i = 0; i < 512; ++i)
        filed += quick_play.accept_public_server(search, listed(i));
    // Has to be the row that listed()'s mode is filed under, or the build below would not be
    // drawing the 512 servers its label names.
    quick_play.select_row(8);
    frame("quick play build, 512 servers in the selected row", [&] {
        return frontend::QuickPlayPresentation::build(quick_play, {1920, 1080, 1000});
    });

    report("quick play, 512 accept_public_server calls",
           bench::best_of(5,
                          [&] {
                              // A fresh model for each run, since a reused one would already hold
                              // these 512 servers. Its setup and the making of the responses are
                              // therefore part of the time.
                              frontend::QuickPlayMenuModel model;
                              model.set_network_available(true);
                              const frontend::QuickPlaySearchIntent intent = *model.begin_search();
                              // Reset in each run, so the printed count is one run's and not the
                              // sum of five.
                              filed = 0;
                              for (int i = 0; i < 512; ++i)
                                  filed += model.accept_public_server(intent, listed(i));
                          }),
           1, filed);

    frontend::RetailProfileScores scores;
    for (std::uint32_t key = 1; key <= 250; ++key)
        scores[key] = {1000.0 * key, 10.0 * key};
    // Three blocks of 65 keys, 1000 to 1064, 2000 to 2064 and 3000 to 3064, which overlap neither
    // each other nor the keys 1 to 250 above. The first two fill the first number of the pair, the
    // third only the second.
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
                                  // Reading one row count is enough to report; the profile itself
                                  // is built and destroyed in every pass.
                                  rows = data.rows[1].size();
                              }
                          }),
           frames, rows);

    frontend::PlayerProfileMenuModel profile(0);
    // The model hands out its request first and takes it back with the data, so the answer matches
    // what was asked. The tab and filter are set after the data is in.
    profile.complete(*profile.take_request(),
                     frontend::build_retail_player_profile("Player", scores));
    profile.select_tab(frontend::PlayerProfileTab::game_modes);
    // Toggled once, outside the timed build; inside it the state could change from one frame to
    // the next.
    profile.toggle_filter();
    frame("player profile build, game modes with the drop-down", [&] {
        frontend::PlayerProfilePresentationContext context;
        context.width = 1920;
        context.height = 1080;
        return frontend::PlayerProfilePresentation::build(profile, context);
    });

    // The layout is computed for the frame's pointer handling and once more
    // inside the build; the headers measure as the retail font measured them,
    // names at about the text font's average advance.
    frontend::LeaderboardMenuModel leaderboard;
    const std::optional<frontend::LeaderboardRequest> asked = leaderboard.take_request();
    leaderboard.complete(*asked, leaderboard_page());
    frontend::LeaderboardPresentationContext board_context;
    board_context.width = 1920;
    board_context.height = 1080;
    board_context.header_text_width = [](std::string_view key, double size) {
        // Takes the fallback width as measured at size 11 and scales it in proportion, so size 22
        // doubles it.
        return frontend::fallback_header_width(key) * size / 11.0;
    };
    board_context.name_text_width = [](std::string_view name, double size) {
        // Counts bytes, which equal characters for these ASCII names: "Player 1" at size 20
        // measures 88.
        return 0.55 * size * static_cast<double>(name.size());
    };
    leaderboard.sort_by(2);
    // Sorted before scrolling. The selected row 255 and the hovered row 257 both lie within the
    // twelve rows from 250.
    leaderboard.scroll_rows(250, 12);
    leaderboard.select_row(255);
    leaderboard.hover_row(257);
    std::size_t columns = 0;
    frame("leaderboard layout + build, 512 general rows", [&] {
        columns = frontend::leaderboard_grid_layout(leaderboard, board_context).columns.size();
        return frontend::LeaderboardPresentation().build(leaderboard, board_context);
    });
    // columns is filled by the timed lambda, so this line has to come after the frame call.
    std::printf("%-52s %zu columns, %zu rows\n", "", columns, leaderboard.rows().size());

    frontend::ParityDebugMenuModel parity;
    // Selection and click are made once, so the timed builds all start from the same state.
    parity.select_filtered_row(6);
    parity.activate_at({600, 480});
    frame("parity browser build, details and hit-area overlay", [&] {
        return frontend::ParityDebugPresentation::build(parity, {{1920, 1080}, 1000});
    });
    return 0;
}
