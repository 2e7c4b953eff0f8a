// The join screens against the 8 ms frame budget: a refresh filing 512
// servers one answer at a time (each answer rebuilds the rows), the server
// browser's build of a full page of 15 rows, and the same screen drawn by the
// frontend on the recording (Noop) device.
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "bench/fixture_frontend.h"
#include "bench/frontend_bench_window.h"
#include "frontend/screens/join/server_browser_columns.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/join/server_browser_presentation.h"
#include "frontend/shell/browser/browser_room.h"
#include "frontend/shell/frontend_stand_ins.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "render/gpu/device.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;

// Used by the build and the render timings. The refresh is timed as one whole operation and isn't
// divided by it.
constexpr int frames = 200;
constexpr double budget_ms = 8.0;

// Takes milliseconds for one operation, already divided by the caller; 2 ms prints a ratio of
// 0.25. The last number is a size whose meaning depends on the row: visible rows, draw commands or
// draws.
void report(const char* what, double ms, std::size_t size) {
    std::printf("%-58s %8.4f ms  ratio %.4f of 8 ms  (%zu)\n", what, ms, ms / budget_ms, size);
}

frontend::ServerBrowserEntry listed(int index) {
    frontend::ServerBrowserEntry entry;
    entry.name = "Server " + std::to_string(index);
    // Splitting the index over two octets keeps all 512 hosts distinct and each octet below 256.
    entry.host = "10.0." + std::to_string(index / 256) + "." + std::to_string(index % 256);
    entry.port = 27015;
    entry.map = "Harbor";
    entry.mode_title = "TDM_TITLE";
    entry.mode = "tdm";
    // The remainder reaches 16, so some servers are full and some are empty.
    entry.players = static_cast<std::uint16_t>(index % 17);
    entry.human_players = static_cast<std::uint16_t>(index % 11);
    entry.max_players = 16;
    entry.ping_ms = static_cast<std::uint16_t>(20 + index % 300);
    entry.favourite = index % 5 == 0;
    entry.password_required = index % 3 == 0;
    return entry;
}

// The same server as the list's refresh gives it.
network::DiscoveredServer discovered(const frontend::ServerBrowserEntry& entry) {
    network::DiscoveredServer server;
    server.endpoint = {entry.host, entry.port};
    server.name = entry.name;
    server.map = entry.map;
    server.mode = entry.mode;
    server.players = entry.players;
    server.human_players = entry.human_players;
    server.max_players = entry.max_players;
    server.ping_ms = entry.ping_ms;
    server.password_required = entry.password_required;
    return server;
}

}  // namespace

int main() {
    std::vector<frontend::ServerBrowserEntry> entries;
    for (int i = 0; i < 512; ++i)
        entries.push_back(listed(i));

    std::size_t rows = 0;
    // Each run starts with a new model, so no run inherits the rows of the one before. The
    // generation from begin_refresh goes with each answer and with the finish, tying them to this
    // refresh.
    const double refresh_seconds = bench::best_of(5, [&] {
        frontend::ServerBrowserModel model;
        model.set_mode_title_lookup([](std::string_view key) { return std::string(key); });
        const std::uint64_t generation = model.begin_refresh().generation;
        for (const frontend::ServerBrowserEntry& entry : entries)
            model.accept_response(generation, entry);
        model.finish_refresh(generation);
        rows = model.visible_indices().size();
    });
    report("512-row refresh (accept_response per row, finish_refresh)", refresh_seconds * 1000.0,
           rows);

    frontend::ServerBrowserModel browser;
    browser.replace_servers(entries);
    // Visible rows count from zero, so this is the fourth row, the one the click further down
    // selects as well.
    browser.select_visible_row(3);
    frontend::ServerBrowserPresentationContext context;
    context.window = {1920, 1080};
    context.status_text = "Received 512 servers";
    context.pointer = ui::Point{100, 250};
    std::size_t commands = 0;
    const double build_seconds = bench::best_of(5, [&] {
        for (int i = 0; i < frames; ++i)
            commands = frontend::ServerBrowserPresentation().build(browser, context).size();
    });
    report("server browser build, 15 of 512 rows, 1920 x 1080", build_seconds * 1000.0 / frames,
           commands);

    // The frontend over a fixture tree, the browser showing, each frame drawn
    // anew on the recording device.
    const std::optional<fs::path> fixture = bench::fresh_fixture_folder("join_screens_bench");
    if (!fixture) return 1;
    const fs::path& folder = *fixture;
    bench::FixedPort port;
    // Every refresh the browser starts answers at once with the 512 servers.
    std::vector<network::DiscoveredServer> servers;
    for (const frontend::ServerBrowserEntry& entry : entries)
        servers.push_back(discovered(entry));
    frontend::NativeFrontendConfig config = bench::fixture_frontend_config(folder, true);
    auto stand_ins = std::make_shared<frontend::FrontendStandIns>();
    // The promise is fulfilled before its future is handed out, so the answer is ready at once and
    // no network is involved. The job's own request goes back with the servers. The list is
    // captured by reference and is declared before the frontend, so it outlives it.
    stand_ins->browser_refresh = [&servers](frontend::BrowserRefreshJob job) {
        std::promise<frontend::BrowserRefreshOutcome> answer;
        answer.set_value({job.request, servers, {}});
        return answer.get_future();
    };
    config.stand_ins = std::move(stand_ins);
    frontend::NativeFrontendModule frontend(port, std::move(config));
    if (!bench::start_frontend(frontend, "join_screens_bench")) return 1;
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    // Both waiting loops share this tick index, so ticks keep rising from one to the next and the
    // limit of 100,000 covers them together. The limit keeps a frontend that never settles from
    // hanging the bench.
    std::uint64_t index = 0;
    while ((impl.boot_preload_active || impl.navigation.shell().transitioning()) && index < 100'000)
        frontend.tick(bench::presented_tick(index++));
    // The browser opened from the join screen, its refresh taken, the fourth
    // row clicked and the pointer resting over the table.
    impl.browser_room->open_join_route(frontend::JoinMatchRoute::server_browser);
    // A reference to the live model, so the loop below sees the refresh finish as the ticks
    // advance.
    const frontend::ServerBrowserModel& shown = impl.browser_room->view().server_browser;
    while ((shown.refreshing() || impl.navigation.shell().transitioning()) && index < 100'000)
        frontend.tick(bench::presented_tick(index++));
    // Also catches a wait that ran out of ticks with the list incomplete, which would otherwise
    // time a smaller table.
    if (shown.servers().size() != entries.size()) {
        std::fprintf(stderr, "join_screens_bench: the browser lists %zu of %zu servers\n",
                     shown.servers().size(), entries.size());
        return 1;
    }
    namespace table = frontend::server_table;
    // Aims at the middle of the fourth row: with rows 30 high, three rows and a half put the click
    // 105 below the table's top.
    impl.browser_room->handle_server_browser_click(
        {table::left + 10, table::top + 3 * table::row_height + table::row_height / 2}, 1);
    if (shown.selected_visible_row() != 3U) {
        std::fprintf(stderr, "join_screens_bench: the click did not select the fourth row\n");
        return 1;
    }
    impl.browser_room->screen_pointer_move(frontend::FrontendScreen::ServerBrowser,
                                           {std::nullopt, ui::Point{100, 250}});
    gpu::Device& device = *impl.ui_renderer.device();
    // Nothing on the screen changes between frames, so with reuse left on the figure could be that
    // of repeating a finished frame instead of drawing one.
    device.set_frame_reuse(false);
    bool drawn = true;
    const double frame_seconds = bench::best_of(3, [&] {
        // render_frame stands on the left so that it is still called after a failure; the other
        // way round, && would skip the remaining frames and make the time look short. Once false,
        // drawn stays false.
        for (int i = 0; i < frames; ++i)
            drawn = impl.render_frame() && drawn;
    });
    report("server browser render_frame on the Noop device, drawn anew",
           frame_seconds * 1000.0 / frames, device.frame_stats().last_draws);
    // The frontend is stopped before its fixture folder is deleted, so the files don't vanish
    // while it is running.
    frontend.stop();
    fs::remove_all(folder);
    if (!drawn) std::fprintf(stderr, "join_screens_bench: %s\n", impl.status_message.c_str());
    return drawn ? 0 : 1;
}
