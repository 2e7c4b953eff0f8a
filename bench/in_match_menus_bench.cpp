// The in-match menus' per-frame cost against the 8 ms frame budget (building
// the draw lists only, as every frame does):
//  - the scoreboard with 128 players, a team overflowing into the other list;
//  - the kick vote with 128 players, its roster refreshed as each frame does;
//  - the class selection screen with its icon set rebuilt and a popup shown.
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/screens/match_menus/class_selection_presentation.h"
#include "frontend/screens/match_menus/kick_vote_menu.h"
#include "frontend/screens/match_menus/kick_vote_presentation.h"
#include "frontend/screens/match_menus/prefab_block_counts.h"
#include "frontend/screens/match_menus/team_presentations.h"
#include "frontend/screens/match_menus/team_state.h"
#include "world/gameplay/class_catalog.h"

namespace {

using namespace quarrion;
using Clock = std::chrono::steady_clock;

// Frames in one timed run. The timings cover the whole run, so report divides by this count.
constexpr int frames = 200;
constexpr double budget_ms = 8.0;

// Ids 0 to 69 go to team 1, 70 to 119 to team 2 and 120 to 127 to the spectators: 70, 50 and 8
// players.
frontend::ChangeTeamServerState full_match() {
    frontend::ChangeTeamServerState state;
    for (int id = 0; id < 128; ++id) {
        frontend::TeamRosterPlayer player;
        player.player_id = static_cast<std::uint8_t>(id);
        player.name = "Player with a long name " + std::to_string(id);
        // Scores run from -20 to 80 in scattered order, so the list gets negative values and isn't
        // already sorted; id 3 gives 111 % 101 - 20 = -10.
        player.score = (id * 37) % 101 - 20;
        player.ping = static_cast<std::uint16_t>(id * 3);
        player.class_id = static_cast<std::uint8_t>(id % 18);
        player.dead = id % 7 == 0;
        player.dominated = id % 11 == 0;
        (id < 70    ? state.team1_players
         : id < 120 ? state.team2_players
                    : state.spectators)
            .push_back(player);
    }
    return state;
}

// `commands` is read after the timed runs have filled it.
void report(const char* what, double seconds_per_run, const std::size_t& commands) {
    // A run of 0.4 s over 200 frames is 2 ms per frame, printed as 25 % of the budget.
    const double per_frame = seconds_per_run * 1000.0 / frames;
    std::printf("%-46s %8.4f ms/frame  %5.2f %% of 8 ms  (%zu commands)\n", what, per_frame,
                100.0 * per_frame / budget_ms, commands);
}

}  // namespace

int main() {
    const frontend::ChangeTeamServerState match = full_match();
    // A copy, because the kick vote below still needs the match with its spectators. The
    // scoreboard gets the 120 team players.
    frontend::ChangeTeamServerState scored = match;
    scored.spectators.clear();  // the team roster snapshot carries none

    // The lambdas write this by reference and report takes it by reference too. Passed by value,
    // it could be copied before best_of runs, as C++ leaves the order of evaluating arguments
    // open.
    std::size_t commands = 0;
    const frontend::ScoreboardPresentation scoreboard;
    report(
        "scoreboard, 120 players (one team overflowing)",
        bench::best_of(
            5,
            [&] {
                for (int i = 0; i < frames; ++i) {
                    commands =
                        scoreboard.build(scored, "SCORES", {1600, 900}, std::uint8_t{1}, 0).size();
                }
            }),
        commands);

    frontend::KickVoteMenuModel kick;
    kick.open(match);
    kick.pointer_press(ui::Point{100, 200});
    const frontend::KickVoteMenuPresentation kick_view;
    report("kick vote, 128 players, roster refreshed",
           bench::best_of(5,
                          [&] {
                              for (int i = 0; i < frames; ++i) {
                                  // The same roster is handed over again in each frame, so the
                                  // cost of taking it in is part of the figure even though no
                                  // player changes.
                                  kick.set_roster(match);
                                  kick.pointer_move(ui::Point{500, 300});
                                  commands = kick_view.build(kick).size();
                              }
                          }),
           commands);

    // Class ids 0 to 17, the same range that full_match deals out.
    std::vector<std::uint8_t> classes(18);
    std::iota(classes.begin(), classes.end(), std::uint8_t{0});
    frontend::ClassSelectionMenuModel model;
    model.configure(classes, 2, 0, {}, false, true);
    const Clock::time_point t0 = Clock::now();
    // The pointer comes to rest at t0 and the builds below are told it is one second later, so the
    // popup's hover time passes without the bench having to wait.
    model.pointer_move(ui::Point{171 + 20, 294 + 20}, t0);
    // Made once and shared by all frames, as its lookups go through the callback in the loop. The
    // folder given to the resolver is a name not expected to exist, so the figure doesn't depend
    // on installed prefab models.
    frontend::PrefabBlockCounts counts(
        [](std::string_view name) { return frontend::resolve_prefab_model("/nonexistent", name); });
    const frontend::ClassSelectionPresentation view;
    report("class selection, icon set rebuilt, popup shown",
           bench::best_of(
               5,
               [&] {
                   for (int i = 0; i < frames; ++i) {
                       // A new appearance in each frame: filling its icon tables and allocating
                       // their strings is counted together with the build.
                       frontend::ClassSelectionAppearance look;
                       // Slot s of the page shows class offset + s. There is no bounds check, so
                       // the page must lie wholly within the 18 configured classes, and each id
                       // must be in the catalogue because the definition is dereferenced directly.
                       const std::size_t offset = model.visible_class_offset();
                       for (std::size_t s = 0; s < model.classes_per_page(); ++s) {
                           const std::uint8_t id = model.classes()[offset + s];
                           look.class_icons[id] =
                               std::string(world::find_class_definition(id)->card_icons[0]);
                       }
                       const world::ClassDefinition* selected =
                           world::find_class_definition(model.selected_class());
                       look.portraits[selected->id] = std::string(selected->portraits[0]);
                       // A tool that appears in more than one row just has its entry assigned
                       // again.
                       for (const auto& row : selected->rows) {
                           for (const std::uint16_t tool : row) {
                               look.item_icons[tool] = frontend::class_selection_item_icon(tool);
                           }
                       }
                       look.localize = [](std::string_view key) { return std::string(key); };
                       // Captures the counter by reference, which is sound because the counter
                       // outlives each frame's appearance.
                       look.prefab_block_count = [&](std::string_view name) {
                           return counts.count(name);
                       };
                       commands =
                           view.build(model, {1600, 900}, true, look, t0 + std::chrono::seconds(1))
                               .size();
                   }
               }),
           commands);
    return 0;
}
