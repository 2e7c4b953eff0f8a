// The frontend shell on the fixture tree with the recording graphics device:
// the main menu's frame against its 8 ms budget, the whole tick against
// 16.667 ms, the boot preload's frames and time against decoding the same
// PNGs in a loop on one thread, and the frame of a busy sandbox session on
// the generated map (32 remote player rigs, 256 entity parts, 64 projectiles,
// 96 tracers, 8 objective zones) against the 8 ms budget.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "apps/fixture_assets/fixture_tree.h"
#include "bench/best_of.h"
#include "bench/frontend_bench_window.h"
#include "frontend/shell/native_frontend_module.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"
#include "platform/sdl_window_module.h"
#include "platform/window_port.h"
#include "render/decoded_ui_texture.h"
#include "render/gpu/device.h"
#include "render/texture_quality.h"
#include "tests/support/generated_map.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/vxl_map.h"
#include "world/models/kv6_model.h"
#include "world/session/tutorial_world_session.h"

using namespace quarrion;

namespace {

namespace fs = std::filesystem;

// The period is one 60 Hz tick in nanoseconds, 16'666'667, the same length as the 16.667 ms that
// measure prints as the tick budget. Only the index differs between calls, so every tick looks
// evenly spaced however long it really took.
core::TickContext tick_context(std::uint64_t index) {
    core::TickContext context;
    context.tick_index = index;
    context.period = 16'666'667;
    return context;
}

// Shifts only the ASCII letters A to Z, for example 'S' to 's', and leaves every other byte as it
// is, whatever the locale. write_session_models needs it because the catalogues' names may hold
// capitals while the model folders are spelled in lower case.
std::string lower(std::string_view name) {
    std::string out(name);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A 4-cell cube under the asset root, unless the tree has the file.
void write_cube(const fs::path& root, const std::string& relative) {
    const fs::path file = root / relative;
    if (fs::exists(file)) return;
    fs::create_directories(file.parent_path());
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = 4;
    // Half of the 4-cell size on each axis, so the pivot is the centre of the cube.
    model.pivot = {2.0f, 2.0f, 2.0f};
    for (std::uint16_t x = 0; x < 4; ++x)
        for (std::uint16_t y = 0; y < 4; ++y)
            for (std::uint16_t z = 0; z < 4; ++z)
                model.voxels.push_back({x, y, z, 180, 90, 40, 255, 0x3F, 0});
    const std::vector<std::uint8_t> bytes = model.save();
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before anything can load it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// The models of the busy session: the class of the remote players, their
// held tool, the crates and the block tool's view model.
void write_session_models(const fs::path& root) {
    // The ids looked up here must stay in step with measure_world_frame, which spawns entity 3,
    // selects tool 5 and fires tracers of weapon 17. The results are dereferenced directly, so
    // each id has to exist in its catalogue.
    const world::ClassDefinition* soldier = world::find_class_definition(0);
    const std::string folder = "kv6/characters/" + lower(soldier->name) + "/";
    for (const char* part : {"head", "torso", "torso_crouched", "leg", "leg_crouched"})
        write_cube(root, folder + part + ".kv6");
    // The arm models come as whole paths below the asset root, unlike the body parts above, which
    // are file names inside the class folder. An empty path means there is no such model to write.
    if (!soldier->arm_model_upper.empty()) write_cube(root, std::string(soldier->arm_model_upper));
    if (!soldier->arm_model_lower.empty()) write_cube(root, std::string(soldier->arm_model_lower));
    write_cube(root, "kv6/weapons/" + lower(world::find_weapon_definition(0)->name) + "/held1.kv6");
    write_cube(root, "kv6/weapons/" + lower(world::find_weapon_definition(5)->name) + "/view1.kv6");
    // The parts of an entity are named relative to kv6/, so the prefix is added here; the tracer
    // model below already carries its full relative path.
    for (const world::EntityModelPart& part : world::find_entity_definition(3)->parts)
        write_cube(root, "kv6/" + std::string(part.file));
    write_cube(root, std::string(world::find_weapon_definition(17)->tracer_model));
}

// A sandbox session on the generated map with 32 remote player rigs, entities
// up to 256 model parts and 64 projectiles; times its frames.
bool measure_world_frame(const char* label, frontend::NativeFrontendModule::Impl& impl) {
    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    if (!loaded.map) return false;
    // The map is copied once into a shared pointer that the frontend and the session both hold, so
    // the two work on the same map object.
    impl.map = std::make_shared<world::VxlMap>(*loaded.map);
    world::TutorialSessionConfig config;
    // The middle of column 256, 256. Heights in a VXL map grow downwards, so subtracting 2.25 from
    // the terrain height places the spawn above the ground.
    config.spawn_position = {256.5, 256.5,
                             quarrion::testing::generated_map_detail::terrain(256, 256) - 2.25};
    config.initial_airborne = 0;
    impl.world = std::make_unique<world::TutorialWorldSession>(impl.map, config);
    world::TutorialWorldSession& session = *impl.world;
    session.debug_grant_full_loadout();
    // Steps through the tools until number 5 is in hand, whose view model write_session_models has
    // written. The full loadout has to be granted first so that the tool can be reached, and the
    // limit of 80 steps ends the loop if it never comes up.
    for (int step = 0; step < 80 && session.selected_tool_id() != 5; ++step)
        session.cycle_tool(1);
    session.set_look_angles(0.0, 70.0);
    session.tick();
    // measure has left the shell on the main menu, so the game screen has to be pushed before the
    // frames below can show the session.
    if (!impl.navigation.push_instant(frontend::FrontendScreen::GameHud)) return false;

    network::Protocol168Roster roster;
    for (std::uint8_t id = 1; id <= 32; ++id) {
        network::CreatePlayerPacket packet;
        packet.player_id = id;
        // Odd ids go to team 2 and even ids to team 3, which makes 16 players on each side.
        packet.team = id % 2 ? 2 : 3;
        // The players stand in one row, a cell apart, from x 241 for id 1 to x 272 for id 32.
        packet.position = {240.0f + id, 250.0f, 140.0f};
        packet.orientation = {1, 0, 0};
        packet.name = "player" + std::to_string(id);
        if (!roster.apply(packet, nullptr)) return false;
    }
    // The same roster is synced 40 times before any timing, so work that the rigs spread over
    // several calls is not counted in the measured frames.
    for (int tick = 0; tick < 40; ++tick)
        impl.presentation_room->sync_remote_player_rigs(roster);

    const world::Vec3 eye = session.eye_position();
    // The slot count is checked before each spawn, so an entity of several parts can carry the
    // total a little past 256. The limit of 400 entities ends the loop if the slots stop growing.
    for (int i = 0; i < 400 && impl.presentation_room->view().entity_meshes.slots().size() < 256;
         ++i) {
        // Lays the entities out in rows of 40. For i = 85 the offsets are -20 + 5 = -15 in x and
        // -10 + 2 = -8 in y; i / 40 is an integer division and gives the row.
        session.spawn_entity(3, {eye.x - 20.0 + (i % 40), eye.y - 10.0 + i / 40, eye.z}, 2, 4);
        // Synced after every spawn because the loop condition reads the slot count, which would
        // otherwise lag behind the entities.
        for (int sync = 0; sync < 4; ++sync)
            impl.presentation_room->sync_entity_meshes();
    }
    world::WeaponAction launch;
    launch.kind = world::WeaponActionKind::launch;
    launch.tool = 57;
    launch.seed = 1;
    for (int i = 0; i < 64; ++i) {
        // The values run from 0.10 to 0.73 in steps of 0.01, so the 64 launches differ although
        // tool and seed stay the same.
        launch.value = 0.1 + 0.01 * i;
        session.spawn_projectile(launch, *world::find_weapon_definition(57));
    }
    impl.presentation_room->sync_projectile_meshes();
    // 96 pistol tracers in flight, level with the eye, and eight objective
    // zones in view.
    const std::array<float, 3> origin{static_cast<float>(eye.x), static_cast<float>(eye.y),
                                      static_cast<float>(eye.z) - 6.0f};
    // Each tracer turns 0.03 radians further than the one before. The last has turned 95 * 0.03 =
    // 2.85, so together they fan over a little less than half a circle. The muzzle lies one cell
    // from the origin along the direction.
    for (int i = 0; i < 96; ++i) {
        const float turn = 0.03f * static_cast<float>(i);
        const std::array<float, 3> direction{std::cos(turn), std::sin(turn), 0.0f};
        const std::array<float, 3> muzzle{origin[0] + direction[0], origin[1] + direction[1],
                                          origin[2]};
        impl.presentation_room->present_hitscan_contacts(
            1, 17, static_cast<std::uint8_t>(i), i, origin, direction, false, std::nullopt, muzzle);
    }
    // Each zone is 4 cells wide and starts 5 cells after the one before: 230 to 234, 235 to 239,
    // up to 265 to 269. The map is keyed by all six bounds, so zones with equal bounds would
    // overwrite each other and fewer than eight would be left.
    for (std::int16_t z = 0; z < 8; ++z) {
        network::MinimapZonePacket zone;
        zone.color = {200, 80, 40};
        zone.minimum = {static_cast<std::int16_t>(230 + 5 * z), 240, 130};
        zone.maximum = {static_cast<std::int16_t>(234 + 5 * z), 250, 140};
        impl.live_match.minimap_zones[{zone.minimum[0], zone.minimum[1], zone.minimum[2],
                                       zone.maximum[0], zone.maximum[1], zone.maximum[2]}] = {zone,
                                                                                              {}};
    }
    impl.presentation_room->sync_view_model();

    constexpr int frames = 200;
    std::uint64_t tick = 1;
    // The tick number keeps counting through the three rounds, from 1 to 600, so no two frames get
    // the same tick record. The result is the time of a whole round of 200 frames in seconds,
    // hence the division when it is printed.
    const double frame_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < frames; ++i) {
            impl.tick_record = {tick++, false, {}, 16'666'667};
            impl.render_frame();
        }
    });
    // The counts are read after the timed frames, so they tell what the scene still held at the
    // end, not merely what was set up.
    std::printf(
        "%s: sandbox render_frame %.3f ms per frame (budget 8 ms): %zu rigs, %zu entity "
        "parts, %zu projectiles, %zu tracers, %zu zones, %zu world-model draws, %zu "
        "view-model draws\n",
        label, frame_seconds * 1000.0 / frames,
        impl.presentation_room->view().remote_rigs.rigs().size(),
        impl.presentation_room->view().entity_meshes.slots().size(), session.projectiles().size(),
        impl.presentation_room->view().tracers.size(),
        impl.presentation_room->view().world_view.zones.size(),
        impl.presentation_room->view().world_view.world_models.size(),
        impl.presentation_room->view().world_view.view_models.size());
    impl.world.reset();
    return true;
}

// Boots the frontend over the window, then times the main menu's frames and
// ticks; false when the frontend could not run.
bool measure(const char* label, platform::WindowPort& port, const fs::path& folder,
             bool record_only) {
    // The recording run and the window run share everything below; record_only selects the device
    // in the configuration and, near the end, whether the sandbox session is measured too.
    frontend::NativeFrontendModule frontend(port,
                                            bench::fixture_frontend_config(folder, record_only));
    // Taken before start(), so the boot time printed later includes starting the frontend as well
    // as the preload ticks.
    const auto boot_start = bench::Clock::now();
    if (!frontend.start()) {
        // The error text carries its own length and need not end in a null byte, so it is printed
        // with an explicit precision.
        std::fprintf(stderr, "frontend_shell_bench: %.*s\n",
                     static_cast<int>(frontend.last_error().size()), frontend.last_error().data());
        return false;
    }
    frontend::NativeFrontendModule::Impl& impl = frontend.implementation();
    // Copied before the first tick, so the decode loop and the printed count use the full list
    // whatever the preload does to its own.
    const std::vector<std::string> paths = impl.preload_paths;
    std::uint64_t index = 0;
    // One step of the program loop: the window port first, then the frontend, both with the same
    // index. The index rises only in the second call, so afterwards it equals the number of ticks
    // run.
    const auto tick = [&] {
        port.tick(tick_context(index));
        return frontend.tick(tick_context(index++)) == 0;
    };
    double worst_boot_frame_ms = 0;
    // The limit of 100'000 ticks ends the loop if the preload never finishes. After the first tick
    // the index is already 1, so the test below starts recording with the second.
    while (impl.boot_preload_active && index < 100'000) {
        const auto frame_start = bench::Clock::now();
        if (!tick()) return false;
        // The first frame loads the boot screen's own images.
        if (index > 1)
            worst_boot_frame_ms =
                std::max(worst_boot_frame_ms, bench::seconds_since(frame_start) * 1000.0);
    }
    const double boot_seconds = bench::seconds_since(boot_start);
    // Saved now because the ticks below raise the index further.
    const std::uint64_t boot_frames = index;

    const render::TextureQualityTier tier = impl.texture_quality_tier();
    // Resolves each path for the current quality tier before decoding, and throws the pixels away;
    // only the time matters, as the yardstick for the preload.
    const double decode_seconds = bench::best_of(3, [&] {
        for (const std::string& path : paths)
            (void)render::decode_png_rgba8(impl.config.retail_asset_root /
                                           render::texture_quality_asset(path, tier));
    });

    // The menu has to stand still first: frames drawn during a transition would differ from each
    // other and spoil the measurement of an unchanged menu.
    while (impl.navigation.shell().transitioning())
        if (!tick()) return false;
    constexpr int frames = 300;
    const double frame_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < frames; ++i)
            impl.render_frame();
    });
    // The same menu with the device drawing every frame again, as a menu
    // that changes every frame costs.
    gpu::Device& device = *impl.ui_renderer.device();
    device.set_frame_reuse(false);
    // RUSAGE_THREAD counts the calling thread only and RUSAGE_SELF the whole process, so the
    // difference is the work of all other threads.
    const double main_start = bench::cpu_ms(RUSAGE_THREAD);
    const double all_start = bench::cpu_ms(RUSAGE_SELF);
    const double drawn_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < frames; ++i)
            impl.render_frame();
    });
    // Processor time is averaged over all 900 frames of the three rounds, while drawn_seconds is
    // the best round, so the two need not add up.
    const double main_cpu_ms = (bench::cpu_ms(RUSAGE_THREAD) - main_start) / (3 * frames);
    // The two counters are read one after the other, so the difference can come out slightly below
    // zero and is clamped. With 1.5 ms for the process and 1.1 ms for this thread it gives 0.4 ms.
    const double other_cpu_ms =
        std::max(0.0, (bench::cpu_ms(RUSAGE_SELF) - all_start) / (3 * frames) - main_cpu_ms);
    // Read before frame reuse is switched on again, so the figures describe a frame that was
    // really drawn.
    const gpu::FrameStats stats = device.frame_stats();
    device.set_frame_reuse(true);
    const double tick_seconds = bench::best_of(3, [&] {
        for (int i = 0; i < frames; ++i)
            tick();
    });
    std::printf(
        "%s: main menu render_frame %.3f ms per frame (budget 8 ms), unchanged frames "
        "kept on screen\n",
        label, frame_seconds * 1000.0 / frames);
    const double drawn_ms = drawn_seconds * 1000.0 / frames;
    std::printf(
        "%s: main menu render_frame drawn anew %.3f ms per frame (budget 2 ms, ratio "
        "%.2f): %u draws in %u draw calls, %u transient bytes, %s; processor time %.3f ms on "
        "the main thread (lists, texts, renderer, device, driver), %.3f ms on the driver's "
        "other threads (rasteriser)\n",
        label, drawn_ms, drawn_ms / 2.0, stats.last_draws, stats.last_draw_calls,
        stats.last_transient_bytes,
        device.backend() == gpu::BackendType::noop ? "recorded"
        : stats.last_offscreen                     ? "through the off-screen target"
                                                   : "into the backbuffer",
        main_cpu_ms, other_cpu_ms);
    std::printf("%s: main menu tick %.3f ms per tick (budget 16.667 ms)\n", label,
                tick_seconds * 1000.0 / frames);
    std::printf(
        "%s: boot preload of %zu textures took %llu frames, %.1f ms to the main menu; "
        "worst boot frame after the first %.2f ms (budget 8 ms, ratio %.2f)\n",
        label, paths.size(), static_cast<unsigned long long>(boot_frames), boot_seconds * 1000.0,
        worst_boot_frame_ms, worst_boot_frame_ms / 8.0);
    std::printf("%s: decoding the same PNGs in a loop on one thread: %.1f ms\n", label,
                decode_seconds * 1000.0);
    // The session needs the models and runs on the recording device only; the window run stops at
    // the menu. It has to come before stop(), as it works inside the running frontend.
    if (record_only && !measure_world_frame(label, impl)) return false;
    frontend.stop();
    return true;
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "quarrion_frontend_shell_bench";
    // The folder has a fixed name, so what an interrupted run left there is cleared before the
    // tree is written.
    fs::remove_all(folder);
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = folder;
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) {
        std::fprintf(stderr, "frontend_shell_bench: %s\n", written.error.c_str());
        return 1;
    }
    // Comes after the fixture tree because write_cube keeps files that exist; only models that the
    // tree lacks become cubes.
    write_session_models(folder / "assets" / "original");
    bench::FixedPort port;
    bool ok = measure("noop", port, folder, true);
    // The OpenGL device on a real window (Mesa under Xvfb) when there is a
    // display.
    if (ok && std::getenv("DISPLAY") != nullptr) {
        platform::SdlWindowModule window(bench::opengl_window_config("Quarrion frontend bench"));
        // The menu is measured only if the window opened. The error is printed and the window
        // stopped in either case, so a failed start still tells its reason.
        ok = window.start() && measure("opengl", window, folder, false);
        if (!window.last_error().empty())
            std::fprintf(stderr, "frontend_shell_bench: window: %.*s\n",
                         static_cast<int>(window.last_error().size()), window.last_error().data());
        window.stop();
    }
    fs::remove_all(folder);
    return ok ? 0 : 1;
}
