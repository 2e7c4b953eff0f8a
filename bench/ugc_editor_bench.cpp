// The map editor's hot paths on the frontend object, with the recording
// graphics device:
//  - one editor tick (the match world's step with the prefab tool held, its
//    placement candidate and control, the markers of 19 items and the block
//    limit) against the 16.7 ms tick;
//  - the results screen's screenshot of a 1920 x 1080 capture against the
//    8 ms frame budget: the frame's share (the capture handed to the write's
//    task) and, beside it, the PNG encoded and written on the calling thread,
//    which is what the task does;
//  - the editor lobby's refresh of 1,000 saved projects against the 8 ms
//    frame budget, as the frontend runs it (with the catalogue's lookups).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "bench/fixture_frontend.h"
#include "bench/frontend_bench_window.h"
#include "frontend/hud/retail_input_rules.h"
#include "frontend/shell/editor/editor_room.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/projects/projects_room.h"
#include "frontend/ugc/ugc_preview_writer.h"
#include "tests/support/generated_map.h"
#include "world/map/vxl_map.h"
#include "world/session/tutorial_world_session.h"

using namespace quarrion;

namespace {

namespace fs = std::filesystem;

constexpr double tick_budget_ms = 16.7;
constexpr double frame_budget_ms = 8.0;

}  // namespace

int main() {
    const std::optional<fs::path> fixture = bench::fresh_fixture_folder("ugc_editor_bench");
    if (!fixture) return 1;
    const fs::path& folder = *fixture;
    frontend::NativeFrontendConfig config = bench::fixture_frontend_config(folder, true);
    bench::FixedPort port;
    frontend::NativeFrontendModule frontend(port, config);
    if (!bench::start_frontend(frontend, "ugc_editor_bench")) return 1;
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    if (!loaded.map) return 1;
    impl.map = std::make_shared<world::VxlMap>(*loaded.map);

    // The map builder holding the construct tool with one prefab, aiming at
    // the ground ahead; nineteen items, one of each kind, along a row.
    world::TutorialSessionConfig session;
    session.network_authoritative = true;
    session.spawn_position = {256.5, 256.5,
                              quarrion::testing::generated_map_detail::terrain(256, 256) - 2.25};
    session.class_id = 13;
    session.tool_ids = {41, 42, 43};
    session.prefab_names = {"bunker"};  // one of the tree's prefabs
    session.initial_tool = 42;
    impl.world = std::make_unique<world::TutorialWorldSession>(impl.map, session);
    impl.world->set_look_angles(0.0, 30.0);
    impl.live_match.ugc_role = 1;
    impl.live_match.ugc_mode = 6;
    for (std::uint8_t item = 0; item < 19; ++item) {
        const auto x = static_cast<std::int16_t>(200 + item * 4);
        const auto z = static_cast<std::int16_t>(
            quarrion::testing::generated_map_detail::terrain(static_cast<std::uint32_t>(x), 240) -
            1);
        impl.live_match.ugc_items.push_back({0, {x, 240, z}, item});
    }
    impl.editor_room->sync_ugc_item_presentations();

    bool space = false;
    const auto editor_tick = [&] {
        impl.presentation_room->step_match_world(1.0 / 60.0, true);
        impl.editor_room->sync_ugc_item_presentations();
        space = impl.editor_room->ugc_space_to_add_blocks();
    };
    editor_tick();
    std::size_t markers = 0;
    for (const world::LocalEntity& entity : impl.world->entities())
        markers += entity.id >> 40 == 0x554743 ? 1 : 0;
    if (!impl.editor_room->view().prefab_candidate.valid || markers != 19) {
        std::fprintf(stderr,
                     "ugc_editor_bench: the tick has no prefab candidate (%d) or %zu markers: %s\n",
                     impl.editor_room->view().prefab_candidate.valid ? 1 : 0, markers,
                     impl.status_message.c_str());
        return 1;
    }
    const double tick = bench::best_of(200, editor_tick);
    std::printf(
        "editor tick, prefab candidate of %u cells and %zu markers: %.3f ms (%.3f x the 16.7 ms "
        "tick)%s\n",
        impl.editor_room->view().prefab_candidate.block_cost, markers, tick * 1e3,
        tick * 1e3 / tick_budget_ms, space ? "" : " [block limit reached]");

    // The screenshot: what the frame does (hand the capture to the write's
    // task), and the task's own work on this thread.
    render::BackbufferCapture capture;
    capture.width = 1920;
    capture.height = 1080;
    capture.rgba.resize(std::size_t{1920} * 1080 * 4);
    for (std::size_t i = 0; i < capture.rgba.size(); ++i)
        capture.rgba[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
    const fs::path shots = folder / "Zhq_Screenshots";
    impl.live_match.live_map_name = "BenchMap";
    double handoff = 1e30;
    for (int run = 0; run < 5; ++run) {
        render::BackbufferCapture taken = capture;  // as the renderer hands it out
        const auto begun = bench::Clock::now();
        impl.editor_room->start_retail_screenshot_write(std::move(taken));
        handoff = std::min(handoff, bench::seconds_since(begun));
        impl.editor_room->view().screenshot_write.wait();
        impl.status_message.clear();
        impl.editor_room->save_pending_screenshot();  // the frame's collection of the write
        if (!impl.status_message.empty()) {
            std::fprintf(stderr, "ugc_editor_bench: the screenshot write failed\n");
            return 1;
        }
    }
    std::uint32_t number = 100;
    std::string error;
    const double inline_write = bench::best_of(5, [&] {
        frontend::write_screenshot_png(frontend::retail_screenshot_path(shots, "Inline", number++),
                                       capture.rgba, capture.width, capture.height, error);
    });
    std::printf(
        "screenshot of a 1920 x 1080 capture: %.3f ms on the frame (%.3f x the 8 ms frame "
        "budget); encoded and written in place it would take %.2f ms (%.2f x)%s\n",
        handoff * 1e3, handoff * 1e3 / frame_budget_ms, inline_write * 1e3,
        inline_write * 1e3 / frame_budget_ms, error.empty() ? "" : (" [" + error + "]").c_str());

    // The lobby's refresh of 1,000 saved projects.
    const fs::path maps = impl.projects_room->ugc_maps_root();
    fs::create_directories(maps);
    for (int i = 0; i < 1'000; ++i) {
        const std::string stem = "Custommap_" + std::to_string(i + 1);
        std::ofstream(maps / (stem + ".ugc"))
            << R"({"title":"Map number )" << i
            << R"(","author":"Bench","baseplate":"DesertBaseplate","prefab_set":2,"tags":["tdm","ctf"]})";
        std::ofstream(maps / (stem + ".vxl")) << std::string(4'096, 'v');
        std::ofstream(maps / (stem + ".txt")) << "name = map\n";
    }
    const double refresh =
        bench::best_of(5, [&] { impl.projects_room->refresh_ugc_editor_saved_projects(); });
    std::printf(
        "refresh_ugc_editor_saved_projects of %zu projects: %.2f ms (%.2f x the 8 ms frame "
        "budget)\n",
        impl.projects_room->view().editor_lobby.saved_projects().size(), refresh * 1e3,
        refresh * 1e3 / frame_budget_ms);

    frontend.stop();
    fs::remove_all(folder);
    return 0;
}
