// A busy match as a player meets it: the real frontend (the recording device,
// or OpenGL with --opengl under a display) joins the stand-in server in this
// process on loopback, with 31 bots on both teams, a terrain edit every
// 200 ms, a slab collapse every 10 s and a chat line every 175 ms, and plays
// for 60 s (--seconds N for a shorter run) at 60 ticks a second. It prints
// `frontend_tick` and `render_frame` at the median, the 99th percentile and
// their worst, each split by the frame trace's own scopes, with --opengl the
// client's whole frame against its 8 ms budget, the main thread's heap
// allocations per tick in the steady state after the first 10 s (counted by
// this program's own malloc family, allocation_count.cpp), and the resident
// memory split by its owners, the allocator's slack, the threads' stacks and
// the mapped files, adding up to the whole. With QUARRION_ALLOCATION_SITES
// set, the steady state's allocations keep their call stacks, printed to
// stderr at the end, the most frequent first (each frame as its object and
// offset; `nm -C` or addr2line names them).
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "apps/stand_in_server/stand_in_server.h"
#include "audio/openal_frontend_audio.h"
#include "bench/allocation_count.h"
#include "bench/best_of.h"
#include "bench/fixture_frontend.h"
#include "bench/frontend_bench_window.h"
#include "bench/live_join.h"
#include "core/allocator_policy.h"
#include "core/runtime_limits.h"
#include "frontend/shell/frame_trace.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/world/world_room.h"
#include "network/protocol168/replicas/terrain_replica.h"
#include "render/gpu/device.h"
#include "render/world/world_renderer.h"
#include "tests/support/generated_map.h"
#include "world/map/vxl_map.h"

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

using namespace quarrion;

namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t bots = 31;
constexpr std::int64_t period_ns = 16'666'667;
constexpr double tick_budget_ms = 4.0;
constexpr double tick_worst_ms = 8.0;
constexpr double frame_budget_ms = 8.0;  // the client's frame on a real device
constexpr double resident_budget_mb = 200.0;

// The scopes of one tick, summed by name (a scope may run more than once).
std::map<std::string, std::int64_t, std::less<>> tick_scopes;

// The main thread's own CPU time over the last frontend tick: the time it ran,
// without the time a loaded machine kept it waiting for a core.
std::int64_t tick_cpu_ns = 0;
// The main thread's heap allocations over the last frontend tick.
std::uint64_t tick_allocations = 0;
// The ticks at the start of the run whose allocations are not the steady
// state's: the first 10 s, while the match's first kills, chat lines and
// collapses fill the caches.
constexpr std::size_t warm_up_ticks = 600;

std::int64_t thread_cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void collect(std::string_view name, std::int64_t elapsed_ns) {
    const auto found = tick_scopes.find(name);
    if (found != tick_scopes.end())
        found->second += elapsed_ns;
    else
        tick_scopes.emplace(std::string(name), elapsed_ns);
}

// The frame trace's scopes inside each of the two measured ones, with the
// names the report gives them.
struct Part {
    const char* scope;
    const char* label;
};
constexpr Part tick_parts[] = {
    {"network_packets", "packets (terrain replica inside)"},
    {"terrain_collapse", "terrain replica: collapse"},
    {"terrain_catchup", "terrain replica: catch-up"},
    {"terrain_remesh", "re-meshing"},
    {"remote_rigs", "rigs"},
    {"audio_cues", "audio cues"},
    {"world_frame", "world frame (session, effects, meshes)"},
    {"effects", "  effects"},
    {"world_meshes", "  world meshes"},
    {"minimap", "  minimap image"},
    {"render_frame", "render_frame"},
};
constexpr Part frame_parts[] = {
    {"hud_frame", "HUD (draw list)"},
    {"world_view", "world view"},
    {"frame_draw", "draw commands"},
    {"frame_end", "device frame (driver)"},
};

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

struct Samples {
    std::map<std::string, std::vector<double>, std::less<>> by_scope;  // ms per tick
    std::vector<double> cpu;          // ms of the main thread's CPU time per tick
    std::vector<double> allocations;  // the main thread's heap allocations per tick
    std::size_t ticks = 0;
    void add() {
        cpu.push_back(static_cast<double>(tick_cpu_ns) / 1e6);
        allocations.push_back(static_cast<double>(tick_allocations));
        for (auto& [name, values] : by_scope)
            values.push_back(0.0);
        for (const auto& [name, ns] : tick_scopes) {
            std::vector<double>& values = by_scope[name];
            values.resize(ticks + 1, 0.0);
            values[ticks] = static_cast<double>(ns) / 1e6;
        }
        ++ticks;
    }
    const std::vector<double>& of(std::string_view name) {
        static const std::vector<double> none;
        const auto found = by_scope.find(name);
        return found == by_scope.end() ? none : found->second;
    }
};

void report(Samples& samples, const char* scope, std::span<const Part> parts) {
    const std::vector<double>& whole = samples.of(scope);
    if (whole.empty()) return;
    const auto worst_at =
        static_cast<std::size_t>(std::max_element(whole.begin(), whole.end()) - whole.begin());
    double sum = 0.0;
    for (const double v : whole)
        sum += v;
    std::printf("%s over %zu ticks: p50 %.3f ms, p99 %.3f ms, worst %.3f ms, mean %.3f ms\n", scope,
                whole.size(), percentile(whole, 0.5), percentile(whole, 0.99), whole[worst_at],
                sum / static_cast<double>(whole.size()));
    std::printf("  %-40s %9s %9s %9s %9s %13s\n", "scope", "p50", "p99", "worst", "mean",
                "in the worst");
    for (const Part& part : parts) {
        const std::vector<double>& values = samples.of(part.scope);
        if (values.empty()) continue;
        double total = 0.0;
        for (const double v : values)
            total += v;
        std::printf("  %-40s %9.3f %9.3f %9.3f %9.3f %13.3f\n", part.label, percentile(values, 0.5),
                    percentile(values, 0.99), *std::max_element(values.begin(), values.end()),
                    total / static_cast<double>(values.size()),
                    worst_at < values.size() ? values[worst_at] : 0.0);
    }
}

std::size_t resident_kib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with(field))
            return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

// The process's resident bytes by the kind of mapping that holds them, read
// from /proc/self/smaps.
struct ResidentMappings {
    std::uint64_t files = 0;          // code, libraries and mapped files
    std::uint64_t main_heap = 0;      // the allocator's main arena ([heap])
    std::uint64_t thread_arenas = 0;  // the allocator's arenas of other threads
    std::uint64_t stacks = 0;         // the main thread's stack and every thread's own
    std::size_t thread_stacks = 0;
    std::uint64_t other = 0;  // other anonymous mappings: blocks mapped alone, libraries' own
    std::uint64_t total() const { return files + main_heap + thread_arenas + stacks + other; }
};

ResidentMappings resident_mappings() {
    // glibc reserves each thread arena as one aligned 64 MiB region and opens
    // it from its start; a thread's stack lies right above its guard page.
    constexpr std::uint64_t arena_reserve = 64ull << 20;
    struct Mapping {
        std::uint64_t start = 0, end = 0, rss = 0;
        bool accessible = false, anonymous = false;
        std::string name;
    };
    std::vector<Mapping> mappings;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        if (line.starts_with("Rss:")) {
            if (!mappings.empty())
                mappings.back().rss = std::strtoull(line.c_str() + 4, nullptr, 10) * 1024;
            continue;
        }
        const std::size_t dash = line.find('-');
        const std::size_t space = line.find(' ');
        if (dash == std::string::npos || space == std::string::npos || dash > space ||
            !std::isxdigit(static_cast<unsigned char>(line[0])))
            continue;
        Mapping m;
        m.start = std::strtoull(line.c_str(), nullptr, 16);
        m.end = std::strtoull(line.c_str() + dash + 1, nullptr, 16);
        m.accessible = line.compare(space + 1, 3, "---") != 0;
        // Six fields before the name: range, permissions, offset, device, inode.
        std::size_t at = space;
        for (int field = 0; field < 4 && at != std::string::npos; ++field)
            at = line.find_first_not_of(' ', line.find(' ', at + 1));
        m.name = at == std::string::npos ? "" : line.substr(at);
        if (m.name.find_first_not_of("0123456789") == std::string::npos) m.name.clear();
        m.anonymous = m.name.empty();
        mappings.push_back(std::move(m));
    }
    ResidentMappings out;
    for (std::size_t i = 0; i < mappings.size(); ++i) {
        const Mapping& m = mappings[i];
        const bool after_guard = i > 0 && !mappings[i - 1].accessible &&
                                 mappings[i - 1].end == m.start && mappings[i - 1].anonymous;
        const bool before_reserve = i + 1 < mappings.size() && !mappings[i + 1].accessible &&
                                    mappings[i + 1].start == m.end;
        if (m.name == "[heap]")
            out.main_heap += m.rss;
        else if (m.name == "[stack]") {
            out.stacks += m.rss;
            ++out.thread_stacks;
        } else if (!m.anonymous)
            out.files += m.rss;
        else if (m.accessible && m.start % arena_reserve == 0 &&
                 (before_reserve || m.end - m.start == arena_reserve))
            out.thread_arenas += m.rss;
        else if (m.accessible && after_guard) {
            out.stacks += m.rss;
            ++out.thread_stacks;
        } else
            out.other += m.rss;
    }
    return out;
}

// The server's loop on its own thread, paced like the program's, until the
// server is asked to stop.
class ServerThread {
public:
    explicit ServerThread(stand_in::StandInServer& server)
        : server(server), thread([&server] {
              auto next = bench::Clock::now();
              while (!server.stop_requested()) {
                  next += std::chrono::nanoseconds(period_ns);
                  while (bench::Clock::now() < next)
                      server.service(1);
                  server.tick();
              }
              server.shutdown();
          }) {}
    ~ServerThread() { stop(); }
    // Stops the server and waits for its thread; the server may be read after.
    void stop() {
        server.request_stop();
        if (thread.joinable()) thread.join();
    }

private:
    stand_in::StandInServer& server;
    std::thread thread;
};

}  // namespace

int main(int argc, char** argv) {
    bench::count_allocations_of_this_thread();
    // The client's own allocator settings, as its program sets them.
    core::keep_freed_memory(core::runtime_limits::kept_freed_memory_bytes);
    core::share_allocator_arenas(core::runtime_limits::allocator_arenas);
    double seconds = 60.0;
    bool opengl = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max(1.0, std::atof(argv[++i]));
        else if (std::strcmp(argv[i], "--opengl") == 0)
            opengl = true;
    }
    if (opengl && !std::getenv("DISPLAY")) {
        std::printf("busy match: no display for --opengl; skipped\n");
        return 0;
    }
    const std::optional<fs::path> fixture = bench::fresh_fixture_folder("busy_match_bench");
    if (!fixture) return 1;
    const fs::path& folder = *fixture;
    fs::create_directories(folder / "server_maps");
    {
        const std::vector<std::uint8_t> vxl = quarrion::testing::generated_map_vxl();
        std::ofstream(folder / "server_maps" / "Busy.vxl", std::ios::binary)
            .write(reinterpret_cast<const char*>(vxl.data()),
                   static_cast<std::streamsize>(vxl.size()));
    }
    stand_in::StandInConfig config;
    config.port = 0;
    config.map = "Busy";
    config.maps_path = folder / "server_maps";
    config.max_players = 32;
    config.bots = bots;
    config.score_limit = 1'000'000;
    config.match_length_minutes = 600;
    config.busy = {0.2, 10.0, 0.175};
    stand_in::StandInServer server(config);
    std::string error;
    if (!server.start(error)) {
        std::fprintf(stderr, "busy_match_bench: %s\n", error.c_str());
        return 1;
    }
    ServerThread server_thread(server);

    std::optional<bench::FixedPort> fixed;
    std::optional<platform::SdlWindowModule> window;
    platform::WindowPort* port = nullptr;
    if (opengl) {
        window.emplace(bench::opengl_window_config("busy_match_bench"));
        if (!window->start()) {
            std::fprintf(stderr, "busy_match_bench: the window did not open\n");
            return 1;
        }
        port = &*window;
    } else {
        port = &fixed.emplace();
    }
    frontend::NativeFrontendConfig frontend_config =
        bench::fixture_frontend_config(folder, !opengl);
    // A driver holds the buffers on a real GPU; the recording device keeps
    // no copy of them here, so the figure is the client's own.
    frontend_config.keep_recorded_buffers = false;
    if (!bench::store_offline_guest(frontend_config, folder, "busy_match_bench")) return 1;
    frontend_config.connect_address = "127.0.0.1:" + std::to_string(server.port());
    frontend::NativeFrontendModule frontend(*port, frontend_config);
    if (!bench::start_frontend(frontend, "busy_match_bench")) return 1;
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();

    std::uint64_t index = 0;
    // Set once the steady state starts: its allocations keep their call
    // stacks when QUARRION_ALLOCATION_SITES asks for them.
    bool sample_sites = false;
    auto next = bench::Clock::now();
    const auto tick = [&] {
        next += std::chrono::nanoseconds(period_ns);
        std::this_thread::sleep_until(next);
        core::TickContext context;
        context.tick_index = ++index;
        context.period = period_ns;
        context.present = true;
        context.paced = true;
        if (window) (void)window->tick(context);
        // Zeroed rather than cleared: the names stay, so that the trace sink
        // allocates nothing inside the counted tick.
        for (auto& [name, elapsed] : tick_scopes)
            elapsed = 0;
        const std::int64_t cpu_before = thread_cpu_ns();
        const std::uint64_t allocations_before = bench::counted_allocations();
        const bool sampled = sample_sites && bench::sample_allocation_sites(true);
        const bool ticked = frontend.tick(context) == 0;
        if (sampled) bench::sample_allocation_sites(false);
        tick_allocations = bench::counted_allocations() - allocations_before;
        tick_cpu_ns = thread_cpu_ns() - cpu_before;
        return ticked;
    };
    const auto tick_until = [&](auto done, double limit_seconds) {
        const auto until = bench::Clock::now() + std::chrono::duration<double>(limit_seconds);
        while (!done())
            if (!tick() || bench::Clock::now() > until) return false;
        return true;
    };
    frontend::set_frame_trace_sink(collect);
    if (!tick_until([&] { return bench::match_map_loaded(impl); }, 120.0)) {
        std::fprintf(stderr, "busy_match_bench: the map did not load: %s\n",
                     impl.status_message.c_str());
        return 1;
    }
    // START, then the first team and its first class, as a player would.
    if (!bench::choose_first_team_and_class(impl)) {
        std::fprintf(stderr, "busy_match_bench: START was refused\n");
        return 1;
    }
    if (!tick_until([&] { return impl.world != nullptr; }, 60.0)) {
        std::fprintf(stderr, "busy_match_bench: no spawn: %s\n", impl.status_message.c_str());
        return 1;
    }
    // A second to settle the spawn's own work, then the measured run.
    for (int i = 0; i < 60; ++i)
        if (!tick()) return 1;
    Samples samples;
    const std::size_t rss_before = resident_kib("VmRSS:");
    const auto ticks = static_cast<std::size_t>(seconds * 60.0);
    std::size_t players_seen = 0;
    // Under callgrind (--instr-atstart=no) only the measured run is counted.
    CALLGRIND_START_INSTRUMENTATION;
    // A software OpenGL driver draws far slower than the ticks: that run
    // plays the same time rather than the same number of ticks.
    const auto run_end = bench::Clock::now() + std::chrono::duration<double>(seconds);
    for (std::size_t i = 0; i < ticks && !(opengl && bench::Clock::now() > run_end); ++i) {
        if (!tick()) {
            std::fprintf(stderr, "busy_match_bench: the tick failed: %s\n",
                         impl.status_message.c_str());
            return 1;
        }
        samples.add();
        sample_sites = samples.ticks >= warm_up_ticks;
        players_seen = std::max(players_seen, impl.live_match.roster.players().size());
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    frontend::set_frame_trace_sink(nullptr);
    const bool connected = impl.live_room->has_connection() && impl.world != nullptr;

    std::printf(
        "busy match (%s device) over %.0f s: %zu players seen, %u bots, edit every 200 ms, "
        "slab collapse every 10 s, chat every 175 ms; %s\n",
        opengl ? "OpenGL" : "Noop", seconds, players_seen, bots,
        connected ? "still connected" : "NOT CONNECTED");
    report(samples, "frontend_tick", tick_parts);
    report(samples, "render_frame", frame_parts);
    // Every other scope that ran, such as those that trace the match's start.
    std::printf("other traced scopes (p99 / worst ms):");
    for (const auto& [name, values] : samples.by_scope) {
        const auto listed = [&](const Part& part) { return name == part.scope; };
        if (name == "frontend_tick" || std::ranges::any_of(tick_parts, listed) ||
            std::ranges::any_of(frame_parts, listed))
            continue;
        std::printf(" %s %.3f / %.3f;", name.c_str(), percentile(values, 0.99),
                    *std::max_element(values.begin(), values.end()));
    }
    std::printf("\n");
    const std::vector<double>& whole = samples.of("frontend_tick");
    const double p99 = percentile(whole, 0.99);
    const double worst = whole.empty() ? 0.0 : *std::max_element(whole.begin(), whole.end());
    std::printf("frontend_tick p99 %.3f ms (budget %.0f ms), worst %.3f ms (budget %.0f ms)%s\n",
                p99, tick_budget_ms, worst, tick_worst_ms,
                opengl ? " (the budgets hold for the Noop device)" : "");
    if (!samples.cpu.empty()) {
        std::printf(
            "frontend_tick on the main thread's CPU clock (without the time the machine kept it "
            "waiting): p50 %.3f ms, p99 %.3f ms, worst %.3f ms\n",
            percentile(samples.cpu, 0.5), percentile(samples.cpu, 0.99),
            *std::max_element(samples.cpu.begin(), samples.cpu.end()));
        // The heaviest tick on the CPU clock, which a loaded machine cannot
        // make: its scopes (on the wall clock) say what the client did in it.
        const auto heaviest = static_cast<std::size_t>(
            std::max_element(samples.cpu.begin(), samples.cpu.end()) - samples.cpu.begin());
        std::printf("  the heaviest on the CPU clock, tick %zu, by scope (ms):", heaviest);
        for (const Part& part : tick_parts) {
            const std::vector<double>& values = samples.of(part.scope);
            if (heaviest < values.size() && values[heaviest] >= 0.001)
                std::printf(" %s %.3f;", part.scope, values[heaviest]);
        }
        std::printf("\n");
    }
    if (samples.allocations.size() > warm_up_ticks) {
        const std::vector<double> steady(samples.allocations.begin() + warm_up_ticks,
                                         samples.allocations.end());
        std::printf(
            "allocations per tick: median %.0f, p99 %.0f, worst %.0f (the main thread's, over %zu "
            "ticks after the first %zu; aim median 0, p99 <= 8)\n",
            percentile(steady, 0.5), percentile(steady, 0.99),
            *std::max_element(steady.begin(), steady.end()), steady.size(), warm_up_ticks);
    } else {
        std::printf("allocations per tick: not measured (a run of more than 10 s counts them)\n");
    }
    if (sample_sites && bench::sample_allocation_sites(false))
        bench::print_allocation_sites(stderr, 400);
    if (opengl) {
        // On the real device the frame is the player's: the whole of
        // render_frame, the driver's work included, against its budget.
        const std::vector<double>& frames = samples.of("render_frame");
        const double frame_p99 = percentile(frames, 0.99);
        std::printf(
            "client frame in a %zu-player match (OpenGL): p50 %.3f ms, p99 %.3f ms, worst %.3f "
            "ms; budget %.0f ms: %s\n",
            players_seen, percentile(frames, 0.5), frame_p99,
            frames.empty() ? 0.0 : *std::max_element(frames.begin(), frames.end()), frame_budget_ms,
            frame_p99 <= frame_budget_ms ? "within" : "OVER");
    }

    // The memory as it stands at the end, taken before the server's thread
    // ends and hands its stack back.
    const ResidentMappings resident = resident_mappings();
    const struct mallinfo2 heap = mallinfo2();
    const double rss_end = static_cast<double>(resident_kib("VmRSS:")) / 1024.0;
    server_thread.stop();

    const gpu::Device& device = *impl.ui_renderer.device();
    const gpu::ResourceCounts counts = device.resource_counts();
    const auto mb = [](std::uint64_t bytes) { return static_cast<double>(bytes) / 1048576.0; };
    std::printf(
        "resident memory: %.1f MB at the start of the run, %.1f MB at its end, peak %.1f MB "
        "(aim < %.0f MB)\n",
        rss_before / 1024.0, rss_end, resident_kib("VmHWM:") / 1024.0, resident_budget_mb);
    // Where the bytes go, by owner. The device's buffers are the recording
    // device's copies, which a graphics driver would hold instead.
    const gpu::DeviceMemory held = device.memory();
    const render::TerrainMemory terrain = impl.world_renderer.terrain_memory();
    const frontend::LiveMatchRoomView live = impl.live_room->view();
    const world::ChunkMesh& scratch = live.remesh.scratch;
    std::uint64_t text_bytes = 0;
    for (const auto& font : impl.fonts)
        if (font) text_bytes += font->cache_stats().bytes;
    std::printf(
        "  device: %u vertex buffers, %u index buffers, %u textures; terrain %.1f MB of "
        "vertices and %.1f MB of indices, which a graphics driver holds\n",
        counts.vertex_buffers, counts.index_buffers, counts.textures, mb(terrain.vertex_bytes),
        mb(terrain.index_bytes));

    // The owners' bytes live in the allocator's heap; what the heap holds
    // resident beyond what is in use is its slack. Blocks mapped alone are
    // anonymous mappings of their own, counted with the heap.
    const std::uint64_t client_map = impl.map ? impl.map->memory_bytes() : 0;
    const std::uint64_t replica = live.terrain_replica ? live.terrain_replica->memory_bytes() : 0;
    const std::uint64_t server_map = server.map_memory_bytes();
    const std::uint64_t meshes = scratch.vertices.capacity() * sizeof(world::ChunkVertex) +
                                 scratch.indices.capacity() * sizeof(std::uint32_t) +
                                 held.recorded_vertex_bytes + held.recorded_index_bytes +
                                 held.frame_bytes + held.staging_bytes;
    const std::uint64_t textures = text_bytes;
    const std::uint64_t sounds = impl.audio ? impl.audio->resident_music_ambience_bytes() : 0;
    const std::uint64_t caches =
        impl.world_room->minimap_image().capacity() + live.terrain_catchup_bytes;
    const std::uint64_t named =
        client_map + replica + server_map + meshes + textures + sounds + caches;
    const std::uint64_t in_use = heap.uordblks + heap.hblkhd;
    const std::uint64_t alone = std::min<std::uint64_t>(heap.hblkhd, resident.other);
    const std::uint64_t heap_resident = resident.main_heap + resident.thread_arenas + alone;
    const auto signed_mb = [&](std::uint64_t a, std::uint64_t b) { return mb(a) - mb(b); };
    std::printf(
        "  by owner, adding up to %.1f MB: map %.1f (the client's %.1f, its terrain replica "
        "%.1f, the stand-in server's map, file and snapshot %.1f), meshes %.1f (re-mesh scratch, "
        "the device's kept buffers, frame lists and fill staging), textures %.1f (text rasters), "
        "models 0.0 (the device's), sounds %.1f (music and ambience), caches %.1f (minimap "
        "image, terrain catch-up), the rest in use %.1f, allocator arenas %.1f (%.1f MB free "
        "inside them, resident or handed back), thread stacks %.1f (%zu threads), code and "
        "mapped files %.1f, other anonymous mappings %.1f\n",
        mb(resident.total()), mb(client_map + replica + server_map), mb(client_map), mb(replica),
        mb(server_map), mb(meshes), mb(textures), mb(sounds), mb(caches), signed_mb(in_use, named),
        signed_mb(heap_resident, in_use), mb(heap.fordblks), mb(resident.stacks),
        resident.thread_stacks, mb(resident.files), mb(resident.other - alone));
    std::printf(
        "  allocator: %.1f MB in use (%.1f MB of it mapped alone), %.1f MB resident in its main "
        "arena, %.1f MB in other threads' arenas; the stand-in server shares this process; the "
        "client without its map %.1f MB resident at the end\n",
        mb(in_use), mb(heap.hblkhd), mb(resident.main_heap), mb(resident.thread_arenas),
        rss_end - mb(server_map));
    frontend.stop();
    fs::remove_all(folder);
    return connected ? 0 : 1;
}
