// The cosmetic collection against its budgets: reading a full collection
// answer (2,048 owned items, 256 equipped entries, 50 crates and 50
// openings) as a ratio to parsing the same bytes as JSON, and the native
// inventory screen's draw list on the Crates tab, whose detail rebuilds the
// 159-item "supply-v5" pool and its odds every frame, against the 8 ms frame
// budget; and a verified-model miss on a 2 MiB cosmetic file (read, hashed,
// decoded and kept) as a ratio to one SHA-256 of its bytes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/inventory/inventory_receipt.h"
#include "frontend/inventory/inventory_snapshot.h"
#include "frontend/screens/inventory/inventory_menu.h"
#include "tests/support/temp_dir.h"
#include "world/models/kv6_model.h"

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

// A cosmetic model of the largest size a cosmetic file may have: 128 x 125
// columns of 16 voxels (2,080,544 bytes), padded to exactly 2,097,152.
std::vector<std::uint8_t> largest_cosmetic_file() {
    world::Kv6Model model;
    model.size_x = 128;
    model.size_y = 125;
    model.size_z = 16;
    for (std::uint16_t x = 0; x < model.size_x; ++x) {
        for (std::uint16_t y = 0; y < model.size_y; ++y) {
            for (std::uint16_t z = 0; z < model.size_z; ++z) {
                world::Kv6Voxel voxel;
                voxel.x = x;
                voxel.y = y;
                voxel.z = z;
                voxel.r = static_cast<std::uint8_t>(x * 2);
                voxel.g = static_cast<std::uint8_t>(y * 2);
                voxel.b = static_cast<std::uint8_t>(z * 16);
                voxel.a = 128;
                voxel.visibility = 63;
                model.voxels.push_back(voxel);
            }
        }
    }
    std::vector<std::uint8_t> bytes = model.save();
    bytes.resize(frontend::max_cosmetic_file_bytes, 0);
    return bytes;
}

// Each run the file's time moves on, as when a pack is replaced, so every
// look-up misses and the file is read and verified again. The ratio sets the
// fastest miss against the fastest SHA-256 of the same bytes.
void verified_asset_miss_on_two_mebibytes(benchmark::State& state) {
    const quarrion::testing::TempDir folder;
    const std::vector<std::uint8_t> bytes = largest_cosmetic_file();
    const std::filesystem::path file = folder.write("largest.kv6", bytes);
    const std::string digest = frontend::hex(frontend::sha(bytes));
    const double sha_seconds =
        bench::best_of(20, [&] { benchmark::DoNotOptimize(frontend::sha(bytes)); });
    std::filesystem::file_time_type stamp = std::filesystem::last_write_time(file);
    double fastest = 1e30;
    for (auto _ : state) {
        stamp += std::chrono::seconds(1);
        std::filesystem::last_write_time(file, stamp);
        const bench::Clock::time_point start = bench::Clock::now();
        const auto model = frontend::inventory_verified_file(file, digest);
        const double seconds = bench::seconds_since(start);
        if (!model) {
            state.SkipWithError("the largest cosmetic file did not verify");
            break;
        }
        state.SetIterationTime(seconds);
        fastest = std::min(fastest, seconds);
    }
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.counters["sha256_ms"] = sha_seconds * 1e3;
    state.counters["ratio_to_sha256"] = fastest / sha_seconds;
}
BENCHMARK(verified_asset_miss_on_two_mebibytes)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
