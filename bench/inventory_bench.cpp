// The cosmetic collection against its budgets: reading a full collection
// answer (2,048 owned items, 256 equipped entries, 50 crates and 50
// openings) as a ratio to parsing the same bytes as JSON, and the native
// inventory screen's draw list on the Crates tab, whose detail rebuilds the
// 159-item "supply-v5" pool and its odds every frame, against the 8 ms frame
// budget.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/inventory/inventory_snapshot.h"
#include "frontend/screens/inventory/inventory_menu.h"

namespace {

using namespace quarrion;
using nlohmann::json;

std::string full_snapshot() {
    json items = json::array();
    json equipped = json::array();
    const std::vector<frontend::InventoryCosmetic> list = frontend::builtins();
    for (std::size_t i = 0; i < 2048; ++i)
        items.push_back({{"cosmetic_id", list[i % list.size()].id}});
    for (std::size_t i = 0; i < 256; ++i) {
        const frontend::InventoryCosmetic& c = list[i % list.size()];
        equipped.push_back({{"cosmetic_id", c.id}, {"slot", c.slots.front()}});
    }
    json crates = json::array();
    json history = json::array();
    for (int i = 0; i < 50; ++i) {
        crates.push_back({{"id", "crate-" + std::to_string(i)},
                          {"level", std::to_string(i + 1)},
                          {"commitment", std::string(64, 'a')},
                          {"catalog_version", "supply-v5"}});
        history.push_back({{"receipt",
                            {{"item", {{"id", list[40].id}, {"name", "A"}, {"rarity", "rare"}}},
                             {"crate_id", "old-" + std::to_string(i)},
                             {"opened_at", "2026-12-17T12:00:00Z"},
                             {"commitment", std::string(64, 'b')},
                             {"seed", std::string(64, 'c')}}}});
    }
    const json snapshot = {{"schema_version", 1},
                           {"catalog",
                            {{"digest", std::string(frontend::inventory_content::catalog_digest)},
                             {"version", "collection-v5"}}},
                           {"progression",
                            {{"level", "40"},
                             {"lifetime_xp", "123456"},
                             {"level_xp", "100"},
                             {"xp_to_next", "1000"},
                             {"inventory_revision", "77"},
                             {"unopened_crates", "50"},
                             {"pity", {3, 20, 50}},
                             {"pity_by_family", {{"weapons", {1, 2, 3}}}},
                             {"features", {{"opening", true}, {"equip", true}}}}},
                           {"inventory", {{"items", items}}},
                           {"equipped", equipped},
                           {"crates", {{"items", crates}, {"next_cursor", "next"}}},
                           {"history", {{"items", history}, {"next_cursor", nullptr}}}};
    return snapshot.dump();
}

void json_parse_of_a_full_snapshot(benchmark::State& state) {
    const std::string text = full_snapshot();
    for (auto _ : state)
        benchmark::DoNotOptimize(json::parse(text));
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(json_parse_of_a_full_snapshot)->Unit(benchmark::kMillisecond);

void parse_inventory_snapshot_of_a_full_snapshot(benchmark::State& state) {
    const std::string text = full_snapshot();
    const json parsed = json::parse(text);
    for (auto _ : state)
        benchmark::DoNotOptimize(frontend::parse_inventory_snapshot(parsed));
}
BENCHMARK(parse_inventory_snapshot_of_a_full_snapshot)->Unit(benchmark::kMillisecond);

void build_the_crates_tab(benchmark::State& state) {
    frontend::InventoryMenuModel model;
    model.complete(frontend::parse_inventory_snapshot(json::parse(full_snapshot())));
    model.tab = frontend::InventoryTab::crates;
    for (auto _ : state)
        benchmark::DoNotOptimize(model.build());
    state.counters["pool"] = static_cast<double>(
        frontend::inventory_crate_pool(model, model.crates.front().catalog_version)
            .cosmetics.size());
}
BENCHMARK(build_the_crates_tab)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
