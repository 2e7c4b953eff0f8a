// The markup layer on a document of the inventory's size, the crates page
// with 159 cards, against the 8 ms frame budget: parsing, cascade and layout
// of the whole document; rebuilding the page content as a model change does;
// and a steady update plus render with nothing changed. Fonts measure with a
// fixed advance and nothing is drawn, so the figures are the layer's own.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

#include "fuzz/markup_fuzz_interfaces.h"
#include "ui/markup/markup_context.h"

namespace {

using namespace quarrion;

constexpr int card_count = 159;

std::string card(int i) {
    const std::string id = "cosmetic-" + std::to_string(i);
    return "<button action=\"inspect:" + id +
           "\" class=\"item rare weapon_model\">"
           "<div class=\"card-preview\"><img src=\"inventory:thumb/" +
           id +
           "\"/></div>"
           "<div class=\"item-name\">Pattern number " +
           std::to_string(i) +
           "</div>"
           "<div class=\"item-parent\">Assault rifle / Classic SMG</div>"
           "<div class=\"item-state\">OWNED</div></button>";
}

std::string crates_page() {
    std::string page =
        "<div class=\"crate-browser\"><h2>YOUR CRATES</h2><p>Earned through play · Free to "
        "open</p><div class=\"crate-grid\">";
    for (int i = 0; i < 6; ++i)
        page += "<button action=\"crate:" + std::to_string(i) +
                "\" class=\"crate-card\"><img src=\"inventory:crate/weapons\"/><div>WEAPON "
                "CRATE</div><p>LEVEL 4</p></button>";
    page +=
        "</div><div class=\"pagination\"><button action=\"prev\" class=\"\" disabled>PREV"
        "</button><span></span><button action=\"next\" class=\"\">NEXT</button></div>"
        "<button action=\"open\" class=\"primary\">OPEN WEAPON CRATE · FREE</button></div>"
        "<div class=\"crate-contents\"><div class=\"pool-tabs\"><button "
        "action=\"pool:weapons-v4\" class=\"active\">WEAPONS</button></div><h2>WEAPON CRATE "
        "CONTENTS</h2><div class=\"odds\"><span>Common 62.5%</span><span>Rare 12.0%</span>"
        "</div><div id=\"reward-pool\" class=\"pool\">";
    for (int i = 0; i < card_count; ++i)
        page += card(i);
    return page + "</div></div>";
}

constexpr const char* sheet = R"(
body { font-family: GameSans; font-size: 14dp; color: #e0e0e0; }
div, p, h1, h2, h3 { display: block; }
h2 { font-size: 1.4em; font-weight: bold; }
#header { height: 60dp; background-color: #101820; }
#content { position: absolute; top: 60dp; left: 0; right: 0; bottom: 30dp; }
.crate-browser { position: absolute; left: 0; top: 0; width: 300dp; bottom: 0; padding: 8dp; }
.crate-contents { position: absolute; left: 320dp; right: 0; top: 0; bottom: 0; padding: 8dp; }
.crate-card { display: inline-block; width: 90dp; height: 110dp; margin: 2dp; }
.crate-card img { width: 64dp; height: 64dp; }
.pool { position: relative; overflow: auto; height: 380dp; }
.item { display: inline-block; width: 110dp; height: 150dp; margin: 4dp; padding: 4dp;
        border: 1dp #334455; background-color: rgba(20, 30, 40, 0.8); }
.item:hover, .item.selected { border-color: #ffcc00; }
.card-preview img { width: 100dp; height: 80dp; }
.item-name { font-weight: bold; white-space: nowrap; overflow: hidden; }
.item-parent, .item-state { font-size: 0.8em; color: #a0a0a0; }
button[disabled] { opacity: 0.4; }
.odds span { padding: 0 6dp; }
)";

struct Fixture {
    Fixture() {
        folder = std::filesystem::temp_directory_path() /
                 ("quarrion-markup-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "inventory.rcss") << sheet;
        std::ofstream(folder / "inventory.rml")
            << "<rml><head><link type=\"text/rcss\" href=\"inventory.rcss\"/></head><body>"
               "<div id=\"header\"><div id=\"level\">ACCOUNT LEVEL 4</div></div>"
               "<div id=\"content\">"
            << crates_page()
            << "</div><div id=\"status\">Earned"
               "</div></body></rml>";
    }
    ~Fixture() { std::filesystem::remove_all(folder); }
    std::filesystem::path folder;
    fuzzing::NullMarkupRender render;
    fuzzing::NullMarkupSystem system;
    fuzzing::FixedMarkupFont fonts;
};

struct Loaded {
    std::unique_ptr<ui::Context> context;
    ui::Document* document = nullptr;
};

Loaded load(Fixture& f) {
    Loaded out;
    out.context = std::make_unique<ui::Context>("inventory", ui::Vector2i{1600, 1200}, f.render,
                                                f.system, f.fonts);
    out.context->set_density_independent_pixel_ratio(2);
    out.document = out.context->load_document(f.folder / "inventory.rml");
    if (out.document == nullptr) std::abort();
    out.document->show();
    out.context->update();
    out.context->render();
    return out;
}

// Parse, cascade and layout of the whole document, with its first render.
void BM_LoadCratesPage(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(load(f).document);
}
BENCHMARK(BM_LoadCratesPage)->Unit(benchmark::kMillisecond);

// A model change: the page content is set again, restyled, laid out, drawn.
void BM_RebuildCratesPage(benchmark::State& state) {
    Fixture f;
    Loaded l = load(f);
    ui::Element* content = l.document->get_element_by_id("content");
    const std::string page = crates_page();
    for (auto _ : state) {
        content->set_inner_rml(page);
        l.context->update();
        l.context->render();
    }
}
BENCHMARK(BM_RebuildCratesPage)->Unit(benchmark::kMillisecond);

// A property changes every frame, as the reveal reel's offset does: the
// document is laid out again and drawn.
void BM_MovedFrame(benchmark::State& state) {
    Fixture f;
    Loaded l = load(f);
    ui::Element* pool = l.document->get_element_by_id("reward-pool");
    int step = 0;
    for (auto _ : state) {
        pool->set_property("left", std::to_string(step++ % 100) + "dp");
        l.context->update();
        l.context->render();
    }
}
BENCHMARK(BM_MovedFrame)->Unit(benchmark::kMillisecond);

// The pointer moves between two cards: hover restyles the document and its
// geometry is compiled again, without a new layout.
void BM_HoverFrame(benchmark::State& state) {
    Fixture f;
    Loaded l = load(f);
    const ui::Element* pool = l.document->get_element_by_id("reward-pool");
    const ui::BoxRect first = pool->children.at(0)->box.border;
    const ui::BoxRect second = pool->children.at(1)->box.border;
    bool on_first = false;
    for (auto _ : state) {
        on_first = !on_first;
        const ui::BoxRect& card = on_first ? first : second;
        l.context->process_mouse_move(static_cast<int>(card.x + 4), static_cast<int>(card.y + 4),
                                      0);
        l.context->update();
        l.context->render();
    }
    if (l.context->hover_element() == nullptr) state.SkipWithError("no card under the pointer");
}
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMillisecond);

// Nothing changed: update and render only walk what is there.
void BM_SteadyFrame(benchmark::State& state) {
    Fixture f;
    Loaded l = load(f);
    for (auto _ : state) {
        l.context->update();
        l.context->render();
    }
}
BENCHMARK(BM_SteadyFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
