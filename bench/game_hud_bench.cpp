// One in-match HUD frame against the 8 ms frame budget (the CPU side only):
//  - GameHudPresentation::build of a full model: 5 kill rows, 5 award rows,
//    8 damage indicators, 64 zones, 128 markers, 20 help lines and every
//    status panel, with the HUD texts measured by a DejaVu rasterizer;
//  - the minimap rules of one frame for 127 remote players (team, radar,
//    carried icons, pinning, rotation) with 64 zones and 128 entities, moved
//    into the model;
//  - the name labels of 127 players on a generated 512 x 512 map: the
//    crosshair ray against every player, and line of sight and projection
//    for every player as the death camera draws them.
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/best_of.h"
#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_presentation.h"
#include "frontend/hud/minimap_hud_rules.h"
#include "frontend/hud/objective_indicator.h"
#include "frontend/hud/player_name_projection.h"
#include "frontend/hud/retail_input_rules.h"
#include "tests/support/generated_map.h"
#include "text/text_rasterizer.h"
#include "world/map/vxl_map.h"

namespace {

using namespace quarrion;
namespace fs = std::filesystem;

constexpr double budget_ms = 8.0;

frontend::GameHudModel full_model() {
    frontend::GameHudModel hud;
    hud.set_crosshair_visible(true);
    hud.set_ammo_state("png/ui/weapons/rifle.png", 30, 90, true);
    hud.set_block_state("png/ui/weapons/block.png", 40, 50, true);
    hud.set_jetpack_fuel(0.6, true);
    hud.set_player_score(1234, true);
    hud.set_class_portrait("png/ui/portrait.png", false);
    hud.set_team_scores({frontend::hud_layout::Team::blue, 7, 10, true, std::nullopt},
                        {frontend::hud_layout::Team::green, 9, 10, true, std::nullopt}, true);
    hud.set_match_clock(600.0, true, frontend::hud_layout::TimerPlacement::top_right, true);
    hud.update_team_progress({frontend::hud_layout::Team::blue, true, true, true, true, 40, 0, {}});
    for (std::uint8_t i = 0; i < 5; ++i)
        hud.update_territory_base(
            {i, 0, frontend::hud_layout::Team::blue, frontend::hud_layout::Team::green, 20.0 * i});
    for (int i = 0; i < 5; ++i)
        hud.add_kill("Killer " + std::to_string(i), {200, 40, 40, 255},
                     "png/ui/weapons/grenade.png", 200.0, "Victim " + std::to_string(i),
                     {40, 40, 200, 255});
    for (const std::uint8_t reason : {1, 3, 5, 7})
        hud.add_score_award(10, reason);
    for (int i = 0; i < 8; ++i)
        hud.add_damage_indicator(45.0 * i);
    std::vector<std::string> help;
    for (int i = 0; i < 20; ++i)
        help.push_back("Help line number " + std::to_string(i));
    hud.set_help_messages(std::move(help), "[H] Close", 0.0);
    hud.help_reveal = 100.0;
    hud.set_big_message("Capture the enemy intel!", false, 4.0);
    std::vector<frontend::GameHudInventorySlot> slots(6);
    for (auto& slot : slots) {
        slot.icon = "png/ui/weapons/rifle.png";
        slot.key_label = "1";
        slot.icon_scale = 128.0;
    }
    hud.set_inventory_state(std::move(slots), 2, true);
    const auto palette = frontend::retail_block_palette();
    hud.set_palette_state({palette.begin(), palette.end()}, 8, 3, true, false);
    return hud;
}

struct RemotePlayer {
    world::Vec3 position;
    double facing_x = 0.0;
    double facing_y = 0.0;
    std::uint8_t team = 2;
    std::uint8_t pickup = 0;
    bool vip = false;
    bool crouched = false;
};

// The minimap markers and zones of one frame, as the frontend builds them.
frontend::GameHudMinimapState minimap_frame(const std::vector<RemotePlayer>& players,
                                            const std::vector<frontend::ObjectiveZoneVolume>& zones,
                                            const world::Vec3& local, std::uint8_t local_team,
                                            frontend::GameHudModel& hud) {
    frontend::GameHudMinimapState state;
    state.visible = true;
    state.centre_x = local.x;
    state.centre_y = local.y;
    state.zone_pulse_phase = hud.minimap.zone_pulse_phase;
    std::optional<ui::ColorRgba8> tint;
    for (const auto& zone : zones) {
        if (!frontend::objective_visible_to_team(zone.team, local_team)) continue;
        if (!tint) tint = frontend::objective_zone_player_tint(zone, local, false, local_team);
        const auto icon = frontend::minimap_zone_icon_style(7);
        state.zones.push_back({zone.first_x,
                               zone.first_y,
                               zone.second_x,
                               zone.second_y,
                               {zone.red, zone.green, zone.blue, 255},
                               std::string(icon->asset),
                               icon->size,
                               1.0});
    }
    hud.set_inside_zone_tint(tint);
    const ui::ColorRgba8 own = frontend::brightened_marker_color({44, 117, 179, 255});
    state.markers.push_back({"png/ui/map_player_16.png", local.x, local.y, 16, 0, own, false});
    for (std::uint8_t kind = 0; kind < 128; ++kind)
        if (const auto style = frontend::minimap_entity_style(kind % 40))
            state.markers.push_back({std::string(style->asset),
                                     10.0 + kind * 3,
                                     200.0,
                                     16,
                                     0,
                                     {255, 255, 255, 255},
                                     false});
    const world::Vec3 radars[] = {{100, 100, 40}, {300, 300, 40}, {450, 120, 40}};
    const double heartbeat = frontend::zombie_heartbeat_marker_size(1.05);
    for (const RemotePlayer& p : players) {
        bool shown = p.team == local_team || p.vip;
        for (const world::Vec3& radar : radars)
            shown = shown || frontend::retail_radar_detects(radar.x, radar.y, radar.z, p.position.x,
                                                            p.position.y, p.position.z);
        if (!shown) continue;
        const bool carries = p.pickup == 16;
        const bool pinned = frontend::player_marker_pins_to_minimap_edge(
            {p.vip, carries, false, false, false, false});
        const double rotation = frontend::minimap_marker_rotation_degrees(p.facing_x, p.facing_y);
        state.markers.push_back(
            {heartbeat > 0 ? "png/ui/heart_icon_256x256.png" : "png/ui/map_player_16.png",
             p.position.x,
             p.position.y,
             16,
             rotation,
             {137, 179, 44, 255},
             pinned});
        if (carries)
            state.markers.push_back({"png/ui/minimap_intel.png",
                                     p.position.x,
                                     p.position.y,
                                     16,
                                     0,
                                     {137, 179, 44, 255},
                                     true});
    }
    return state;
}

// The name labels of one frame: the crosshair ray against every player, then
// the death camera's line of sight and projection for every player.
std::size_t name_labels(const world::VxlMap& map, const std::vector<RemotePlayer>& players,
                        const world::Vec3& eye) {
    std::optional<double> best;
    for (const RemotePlayer& p : players)
        if (const auto hit = frontend::retail_player_name_crosshair_hit(map, eye, {1, 0.2, 0.05},
                                                                        p.position, p.crouched))
            best = best ? std::min(*best, *hit) : *hit;
    std::size_t shown = best ? 1 : 0;
    for (const RemotePlayer& p : players) {
        if (!frontend::retail_player_name_has_line_of_sight(map, eye, p.position)) continue;
        if (frontend::project_retail_player_name(eye, p.position, 180, 5, 75, 1280, 720).visible)
            ++shown;
    }
    return shown;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "game-hud-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
                  root / "fonts/Harrow.ttf");
    text::TextRasterizerConfig config;
    config.asset_root = root;
    config.font_asset = "fonts/Harrow.ttf";
    text::TextRasterizer font(config);
    if (!font.ready()) {
        std::fprintf(stderr, "game_hud_bench: %s\n",
                     std::string(font.initialization_error()).c_str());
        return 1;
    }
    const auto measure = [&font](std::string_view words, double size) {
        text::TextRasterRequest request;
        request.text = std::string(words);
        request.pixel_height = static_cast<std::uint32_t>(std::max(1L, std::lround(size)));
        const text::TextRasterResult result = font.rasterize(request);
        return result.raster ? static_cast<double>(result.raster->metrics.advance_width) : 0.0;
    };

    frontend::GameHudModel hud = full_model();
    frontend::GameHudPresentationContext context;
    context.extent = {1280, 720};
    context.measure_hud_text = measure;
    context.measure_feed_text = measure;
    context.measure_message_text = measure;
    context.localize = [](std::string_view key) { return std::string(key); };

    const auto loaded = world::VxlMap::load(quarrion::testing::generated_map_vxl());
    if (!loaded.map) {
        std::fprintf(stderr, "game_hud_bench: %s\n", loaded.error.c_str());
        return 1;
    }
    const world::VxlMap& map = *loaded.map;
    std::vector<RemotePlayer> players;
    for (int i = 0; i < 127; ++i) {
        RemotePlayer p;
        // Around the eye, within the 80 cells a name label can reach.
        const double r = 10.0 + (i * 7) % 65;
        p.position = {256.0 + r * std::cos(i * 0.7), 256.0 + r * std::sin(i * 0.7), 20.0 + i % 10};
        p.facing_x = std::cos(i);
        p.facing_y = std::sin(i);
        p.team = i % 2 == 0 ? 2 : 3;
        p.pickup = i % 17 == 0 ? 16 : 0;
        p.vip = i == 5;
        p.crouched = i % 3 == 0;
        players.push_back(p);
    }
    std::vector<frontend::ObjectiveZoneVolume> zones;
    for (int i = 0; i < 64; ++i)
        zones.push_back(
            {8.0 * i, 10, 10, 8.0 * i + 6, 30, 40, 200, 50, 50, static_cast<std::uint8_t>(i % 4)});
    const world::Vec3 eye{256, 256, 20};

    hud.set_minimap(minimap_frame(players, zones, eye, 2, hud));
    const std::size_t commands = frontend::GameHudPresentation{}.build(hud, context).size();
    std::size_t sink = 0;
    const double build = bench::best_of(
        50, [&] { sink += frontend::GameHudPresentation{}.build(hud, context).size(); });
    const double minimap = bench::best_of(50, [&] {
        hud.set_minimap(minimap_frame(players, zones, eye, 2, hud));
        sink += hud.minimap.markers.size();
    });
    const double names = bench::best_of(20, [&] { sink += name_labels(map, players, eye); });
    const double tick = bench::best_of(50, [&] { hud.tick(); });
    const double total_ms = (build + minimap + names + tick) * 1000.0;
    std::printf("game HUD build (%zu commands)                 %.3f ms\n", commands,
                build * 1000.0);
    std::printf("minimap rules, 127 players, moved into model   %.3f ms (%zu markers)\n",
                minimap * 1000.0, hud.minimap.markers.size());
    std::printf("name labels, 127 players on a 512 x 512 map    %.3f ms\n", names * 1000.0);
    std::printf("model tick                                     %.3f ms\n", tick * 1000.0);
    std::printf(
        "one HUD frame                                  %.3f ms = %.2f %% of %.0f ms (aim < 5 "
        "%%)\n",
        total_ms, 100.0 * total_ms / budget_ms, budget_ms);
    fs::remove_all(root);
    return sink == 0 ? 2 : 0;
}
