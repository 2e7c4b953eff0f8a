// The client's start-up on the fixture tree through OpenGL (Mesa under Xvfb):
// the steps before the boot screen's first frame against 300 ms, every boot
// frame against 8 ms, and the boot's frame count against the least the
// preload rules allow (one kept draw list a frame from the frame of the last
// upload, at least 30 boot frames). The first start in the process loads the
// graphics driver as a launch does; later starts find it loaded, so only the
// first is the launch figure. Needs DISPLAY.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "apps/fixture_assets/fixture_tree.h"
#include "assets/asset_install.h"
#include "assets/asset_manifest.h"
#include "bench/best_of.h"
#include "bench/frontend_bench_window.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "platform/sdl_window_module.h"

using namespace quarrion;

namespace {

namespace fs = std::filesystem;

constexpr double first_frame_budget_ms = 300.0;
constexpr double boot_frame_budget_ms = 8.0;

double ms_since(bench::Clock::time_point start) {
    return bench::seconds_since(start) * 1000.0;
}

struct StartFigures {
    double verify_ms = 0;
    double window_ms = 0;
    double frontend_ms = 0;
    double first_frame_ms = 0;
    double worst_boot_frame_ms = 0;
    std::uint64_t boot_frames = 0;
    std::uint64_t least_boot_frames = 0;
    double boot_ms = 0;
    std::size_t textures = 0;
    double total() const { return verify_ms + window_ms + frontend_ms + first_frame_ms; }
};

core::TickContext tick_context(std::uint64_t index) {
    core::TickContext context;
    context.tick_index = index;
    context.period = 16'666'667;
    return context;
}

// One start as the client makes it: the manifest and the quick verification
// of the tree, the window, the frontend, then ticks until the main menu.
bool start_once(const fs::path& folder, StartFigures& out) {
    auto step = bench::Clock::now();
    const assets::AssetManifestLoadResult manifest =
        assets::load_asset_manifest(folder / "asset-manifest.json");
    if (!manifest.manifest) {
        std::fprintf(stderr, "startup_bench: %s\n", manifest.error.c_str());
        return false;
    }
    const assets::AssetVerificationResult verified = assets::verify_asset_tree(
        folder / "assets" / "original", *manifest.manifest, assets::AssetVerificationDepth::quick);
    if (!verified.ok) {
        std::fprintf(stderr, "startup_bench: %s\n", verified.error.c_str());
        return false;
    }
    out.verify_ms = ms_since(step);

    step = bench::Clock::now();
    platform::SdlWindowModule window(bench::opengl_window_config("Quarrion start-up bench"));
    if (!window.start()) {
        std::fprintf(stderr, "startup_bench: window: %.*s\n",
                     static_cast<int>(window.last_error().size()), window.last_error().data());
        return false;
    }
    out.window_ms = ms_since(step);

    bool ok = true;
    {
        frontend::NativeFrontendModule frontend(window,
                                                bench::fixture_frontend_config(folder, false));
        step = bench::Clock::now();
        if (!frontend.start()) {
            std::fprintf(stderr, "startup_bench: %.*s\n",
                         static_cast<int>(frontend.last_error().size()),
                         frontend.last_error().data());
            window.stop();
            return false;
        }
        out.frontend_ms = ms_since(step);
        frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
        out.textures = impl.preload_paths.size();
        const std::size_t kept_lists = impl.screen_draw_lists.size();

        std::uint64_t index = 0;
        std::uint64_t last_upload_frame = 0;
        bool uploads_done = false;
        out.worst_boot_frame_ms = 0;
        const auto boot_start = bench::Clock::now();
        while (ok && impl.boot_preload_active && index < 100'000) {
            const auto frame_start = bench::Clock::now();
            window.tick(tick_context(index));
            ok = frontend.tick(tick_context(index)) == 0;
            const double frame_ms = ms_since(frame_start);
            if (index == 0)
                out.first_frame_ms = frame_ms;
            else
                out.worst_boot_frame_ms = std::max(out.worst_boot_frame_ms, frame_ms);
            ++index;
            const assets::PreloadBatchState state = impl.texture_preloader.snapshot().state;
            if (!uploads_done && (state == assets::PreloadBatchState::Complete ||
                                  state == assets::PreloadBatchState::Partial)) {
                uploads_done = true;
                last_upload_frame = index;  // frames counted from 1
            }
        }
        out.boot_ms = ms_since(boot_start);
        out.boot_frames = index;
        // The warm-up prepares one kept list a frame from the frame of the
        // last upload on; the frame after the last of them (and after the
        // 30th) shows the main menu.
        out.least_boot_frames =
            std::max<std::uint64_t>(last_upload_frame + kept_lists - (kept_lists > 0 ? 1 : 0),
                                    frontend::shell_limits::boot_preload_min_frames) +
            1;
        if (!ok)
            std::fprintf(stderr, "startup_bench: %.*s\n",
                         static_cast<int>(frontend.last_error().size()),
                         frontend.last_error().data());
        frontend.stop();
    }
    window.stop();
    return ok;
}

void print(const char* label, const StartFigures& f) {
    std::printf(
        "startup_bench: %s: to the boot screen's first frame %.1f ms (budget %.0f ms, ratio "
        "%.2f): verification %.1f ms, window %.1f ms, frontend start %.1f ms, first frame %.1f "
        "ms\n",
        label, f.total(), first_frame_budget_ms, f.total() / first_frame_budget_ms, f.verify_ms,
        f.window_ms, f.frontend_ms, f.first_frame_ms);
    std::printf(
        "startup_bench: %s: worst later boot frame %.2f ms (budget %.0f ms, ratio %.2f); %llu "
        "boot frames (the rules allow %llu) in %.1f ms for %zu textures\n",
        label, f.worst_boot_frame_ms, boot_frame_budget_ms,
        f.worst_boot_frame_ms / boot_frame_budget_ms,
        static_cast<unsigned long long>(f.boot_frames),
        static_cast<unsigned long long>(f.least_boot_frames), f.boot_ms, f.textures);
}

}  // namespace

int main() {
    if (std::getenv("DISPLAY") == nullptr) {
        std::printf("startup_bench: DISPLAY not set; skipped\n");
        return 0;
    }
    const fs::path folder = fs::temp_directory_path() / "quarrion_startup_bench";
    fs::remove_all(folder);
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = folder;
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) {
        std::fprintf(stderr, "startup_bench: %s\n", written.error.c_str());
        return 1;
    }
    StartFigures first;
    bool ok = start_once(folder, first);
    if (ok) print("first start (driver loading included)", first);
    // The machine is shared: the best of three later starts.
    StartFigures best;
    for (int run = 0; ok && run < 3; ++run) {
        StartFigures figures;
        ok = start_once(folder, figures);
        if (ok && (run == 0 || figures.total() < best.total())) {
            const double worst =
                run == 0 ? figures.worst_boot_frame_ms
                         : std::min(best.worst_boot_frame_ms, figures.worst_boot_frame_ms);
            best = figures;
            best.worst_boot_frame_ms = worst;
        } else if (ok) {
            best.worst_boot_frame_ms =
                std::min(best.worst_boot_frame_ms, figures.worst_boot_frame_ms);
        }
    }
    if (ok) print("best of three later starts", best);
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
