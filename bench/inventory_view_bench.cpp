// The document-based inventory screen against the 8 ms frame budget, on the
// fixture tree with the recording graphics device: `prepare` in a steady
// frame (nothing changed) on the collection and on the crates page, and a
// rebuild of the crates page whose reward pool holds every catalogue entry
// (parse, cascade and layout included), with the rebuild's parts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "apps/fixture_assets/fixture_tree.h"
#include "bench/best_of.h"
#include "frontend/screens/inventory/inventory_view.h"
#include "frontend/screens/inventory/inventory_view_impl.h"
#include "render/ui_renderer.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;
using bench::Clock;

constexpr double budget_ms = 8.0;

// One measured operation: the median and the fastest wall time of `runs`
// calls, and the calling thread's processor time per call (steadier than wall
// time on a shared machine), in milliseconds; `before` runs untimed ahead of
// each call.
struct Figure {
    double median = 0;
    double best = 0;
    double cpu = 0;
};

template <typename Before, typename F>
Figure measure(int runs, Before&& before, F&& f) {
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(runs));
    double cpu = 0;
    for (int i = 0; i < runs; ++i) {
        before();
        const double cpu_start = bench::cpu_ms(RUSAGE_THREAD);
        const auto start = Clock::now();
        f();
        times.push_back(bench::seconds_since(start) * 1e3);
        cpu += bench::cpu_ms(RUSAGE_THREAD) - cpu_start;
    }
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times.front(), cpu / runs};
}

void report(const char* what, const Figure& f) {
    std::printf("%-38s median %7.3f ms, best %7.3f ms, cpu %7.3f ms (budget %.0f ms: %s)\n", what,
                f.median, f.best, f.cpu, budget_ms, f.median <= budget_ms ? "within" : "OVER");
}

std::size_t count_cards(const ui::Element& e) {
    std::size_t cards = !e.is_text() && e.is_class_set("item") ? 1 : 0;
    for (const auto& child : e.children)
        cards += count_cards(*child);
    return cards;
}

bool run(const fs::path& folder, int profile_rebuilds) {
    const fs::path asset_root = folder / "assets" / "original";
    render::UiRendererConfig config;
    static int window_token = 0;  // any non-null address stands in for a window
    config.native_window = &window_token;
    config.drawable_extent = {1600, 1200};
    config.asset_root = asset_root;
    config.shader_root = QUARRION_BENCH_SHADER_ROOT;
    config.record_only = true;
    render::UiRenderer renderer;
    if (!renderer.initialize(config)) {
        std::fprintf(stderr, "inventory_view_bench: %.*s\n",
                     static_cast<int>(renderer.last_error().size()), renderer.last_error().data());
        return false;
    }
    frontend::InventoryMenuModel model;
    static_cast<frontend::InventoryData&>(model) = frontend::inventory_preview_fixture();
    model.loaded = true;
    model.received = true;
    // Every catalogue entry in the shown pool: the largest reward list.
    for (frontend::InventoryCosmetic& item : model.cosmetics)
        item.crate_pools.push_back("weapons-v4");

    frontend::InventoryView view(renderer, asset_root, nullptr);
    if (!view.ready()) {
        std::fprintf(stderr, "inventory_view_bench: %.*s\n", static_cast<int>(view.error().size()),
                     view.error().data());
        return false;
    }
    frontend::InventoryView::Impl& s = view.state();
    const auto frame = [&] { view.prepare(model, false, 2.0F); };
    // The thumbnails of both pages first: the worker would share the
    // processor with the frames.
    const auto settle = [&] {
        const auto give_up = Clock::now() + std::chrono::minutes(2);
        do
            frame();
        while (!view.previews_ready() && Clock::now() < give_up);
    };
    const auto nothing = [] {};
    const auto clear_signature = [&] { s.signature.clear(); };

    model.tab = frontend::InventoryTab::collection;
    settle();
    const Figure collection_steady = measure(400, nothing, frame);
    const Figure collection_rebuild = measure(60, clear_signature, frame);

    model.tab = frontend::InventoryTab::crates;
    settle();
    const std::size_t cards = count_cards(*s.document->get_element_by_id("reward-pool"));
    if (profile_rebuilds > 0) {
        // Rebuilds alone, for a profiler.
        for (int i = 0; i < profile_rebuilds; ++i)
            clear_signature(), frame();
        return cards > 0;
    }
    const Figure crates_steady = measure(400, nothing, frame);
    const Figure crates_rebuild = measure(60, clear_signature, frame);

    // The rebuild's parts: the markup text, its parse, then cascade and layout.
    ui::Element* content = s.document->get_element_by_id("content");
    std::string markup;
    const double built = bench::best_of(30, [&] { markup = s.crates(); }) * 1e3;
    const double parsed = bench::best_of(30, [&] { content->set_inner_rml(markup); }) * 1e3;
    const double laid_out = bench::best_of(30,
                                           [&] {
                                               content->set_inner_rml(markup);
                                               s.context->update();
                                           }) *
                                1e3 -
                            parsed;

    std::printf("inventory view on the fixture tree, ui scale 2, reward pool of %zu cards\n",
                cards);
    report("prepare, steady frame, collection:", collection_steady);
    report("prepare, rebuild, collection:", collection_rebuild);
    report("prepare, steady frame, crates page:", crates_steady);
    report("prepare, rebuild, crates page:", crates_rebuild);
    std::printf(
        "crates rebuild parts (best): markup %.3f ms, parse %.3f ms, "
        "cascade and layout %.3f ms\n",
        built, parsed, laid_out);
    return cards > 0;
}

}  // namespace

// --profile-rebuilds N: only N rebuilds of the crates page, for a profiler.
int main(int argc, char** argv) {
    int profile_rebuilds = 0;
    if (argc == 3 && std::string_view(argv[1]) == "--profile-rebuilds")
        profile_rebuilds = std::atoi(argv[2]);
    const fs::path folder =
        fs::temp_directory_path() / ("quarrion_inventory_view_bench_" + std::to_string(getpid()));
    fs::remove_all(folder);
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = folder;
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) {
        std::fprintf(stderr, "inventory_view_bench: %s\n", written.error.c_str());
        return 1;
    }
    // The thumbnail cache goes beside the identity state, in the bench's folder.
    setenv("ZHQ_EMBERLINE_STATE_PATH", (folder / "state" / "launcher_state.json").c_str(), 1);
    const bool ok = run(folder, profile_rebuilds);
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
