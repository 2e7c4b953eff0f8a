// The map editor's loadout screen against the 8 ms frame budget: the model
// rebuilt from a server's longest prefab list (4,096 names, the landscapes
// of the generated list among names without a category), and the draw list
// of a full construct page with its scroll bar and a full inventory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "frontend/screens/ugc/ugc_loadout_menu.h"
#include "frontend/screens/ugc/ugc_loadout_presentation.h"
#include "frontend/ugc/ugc_objectives.h"

namespace {

using namespace quarrion;

// The generator's prefab names, then numbered names up to `count`.
std::vector<std::string> prefab_names(std::size_t count) {
    // The result has exactly `count` names. If the list cannot be opened, the first loop ends at
    // once and all of them are numbered ones.
    std::vector<std::string> names;
    std::ifstream in(std::string(QUARRION_BENCH_SOURCE_ROOT) + "/scripts/ugc_prefabs/prefabs.txt");
    // The size is tested before a line is read. Blank lines and # lines are skipped, and a line is
    // cut at its first tab; without a tab, find returns npos and the whole line is kept.
    for (std::string line; names.size() < count && std::getline(in, line);)
        if (!line.empty() && line.front() != '#') names.push_back(line.substr(0, line.find('\t')));
    while (names.size() < count) names.push_back("server_prefab_" + std::to_string(names.size()));
    return names;
}

// Each lookup result is dereferenced unchecked, so a key listed here must be one that
// ugc_loadout_objective knows.
std::vector<frontend::UgcLoadoutObjective> all_objectives() {
    std::vector<frontend::UgcLoadoutObjective> rows;
    for (const char* key :
         {"UGC_OBJECTIVE_TEAM1_SPAWN_POINTS", "UGC_OBJECTIVE_TEAM2_SPAWN_POINTS",
          "UGC_OBJECTIVE_TEAM1_ZONE", "UGC_OBJECTIVE_TEAM2_ZONE", "UGC_OBJECTIVE_TC_NEUTRAL_ZONES",
          "UGC_OBJECTIVE_AMMOCRATE_SPAWNS", "UGC_OBJECTIVE_HEALTHCRATE_SPAWNS",
          "UGC_OBJECTIVE_BLOCKCRATE_SPAWNS", "UGC_OBJECTIVE_BLOCKCOUNT",
          "UGC_OBJECTIVE_BOMB_SPAWNS"})
        rows.push_back(*frontend::ugc_loadout_objective(key, 1));
    return rows;
}

void rebuild_with_4096_prefab_names(benchmark::State& state) {
    const std::vector<std::string> names = prefab_names(4096);
    const std::vector<std::uint8_t> ids{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 17, 18};
    // Takes the first five names, so the list must hold at least five.
    const std::vector<std::string> chosen(names.begin(), names.begin() + 5);
    const std::vector<frontend::UgcLoadoutObjective> objectives = all_objectives();
    frontend::UgcLoadoutMenuModel model;
    for (auto _ : state) {
        // The model is reused, so from the second iteration on this replaces the contents of an
        // earlier configure. Names, ids and objectives are built before the loop and stay out of
        // the time.
        model.configure(frontend::UgcLoadoutLibrary::construct, names, ids, chosen, {}, 2, true,
                        objectives);
        // Keeps the compiler from dropping work whose result is otherwise unread.
        benchmark::DoNotOptimize(model.tabs().data());
    }
    state.counters["tiles"] = static_cast<double>(model.tabs()[0].items.size());
}
BENCHMARK(rebuild_with_4096_prefab_names)->Unit(benchmark::kMillisecond);

void build_a_full_construct_page(benchmark::State& state) {
    const std::vector<std::string> names = prefab_names(448);
    const std::vector<std::string> chosen(names.begin(), names.begin() + 5);
    frontend::UgcLoadoutMenuModel model;
    // Configured once, outside the loop, so only the building of the draw list is timed.
    model.configure(frontend::UgcLoadoutLibrary::construct, names, {}, chosen, {}, 2, true, {});
    // Scroll position and pointer are set before timing starts, so every iteration draws the same
    // state of the page.
    model.scroll_rows(1);
    model.pointer_move(ui::Point{500, 460});
    const frontend::UgcLoadoutPresentation presentation;
    std::size_t commands = 0;
    for (auto _ : state) {
        const ui::DrawList list = presentation.build(model, {1920, 1080});
        // Copied out because the list is destroyed at the end of each iteration, while the counter
        // is set after the loop.
        commands = list.size();
        benchmark::DoNotOptimize(list.commands().data());
    }
    state.counters["commands"] = static_cast<double>(commands);
}
BENCHMARK(build_a_full_construct_page)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
