// One in-match HUD frame against the 8 ms frame budget (the CPU side only):
//  - GameHudPresentation::build of a full model: 5 kill rows, 5 award rows,
//    8 damage indicators, 64 zones, 128 markers, 20 help lines and every
//    status panel, with the HUD texts measured by a DejaVu rasterizer;
//  - the minimap of one frame for 127 remote players of a live match (team,
//    radar, carried icons, pinning, rotation) with 64 zones, 128 entities and
//    three radar stations, built and moved into the model;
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
#include "frontend/hud/minimap_hud_builder.h"
#include "frontend/hud/player_name_projection.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"
#include "tests/support/generated_map.h"
#include "text/text_rasterizer.h"
#include "world/gameplay/local_entity.h"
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
    // Five bases with progress 0, 20, 40, 60 and 80, so the bars are drawn at different fills.
    for (std::uint8_t i = 0; i < 5; ++i)
        hud.update_territory_base(
            {i, 0, frontend::hud_layout::Team::blue, frontend::hud_layout::Team::green, 20.0 * i});
    for (int i = 0; i < 5; ++i)
        hud.add_kill("Killer " + std::to_string(i), {200, 40, 40, 255},
                     "png/ui/weapons/grenade.png", 200.0, "Victim " + std::to_string(i),
                     {40, 40, 200, 255});
    for (const std::uint8_t reason : {1, 3, 5, 7})
        hud.add_score_award(10, reason);
    // One indicator every 45 degrees, from 0 to 315, so they surround the crosshair without two
    // sharing an angle.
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
        slot.key_label.assign(1, '1');
        slot.icon_scale = 128.0;
    }
    hud.set_inventory_state(std::move(slots), 2, true);
    const auto palette = frontend::retail_block_palette();
    hud.set_palette_state({palette.begin(), palette.end()}, 8, 3, true, false);
    return hud;
}

struct RemotePlayer {
    world::Vec3 position;
    bool crouched = false;
};

// The name labels of one frame: the crosshair ray against every player, then
// the death camera's line of sight and projection for every player.
std::size_t name_labels(const world::VxlMap& map, const std::vector<RemotePlayer>& players,
                        const world::Vec3& eye) {
    // Stays empty until the ray hits a player and then keeps the smallest value: hits at 12.5 and
    // 9 leave 9. Every player is tested even after a hit, because a later one may be nearer.
    std::optional<double> best;
    for (const RemotePlayer& p : players)
        if (const auto hit = frontend::retail_player_name_crosshair_hit(map, eye, {1, 0.2, 0.05},
                                                                        p.position, p.crouched))
            best = best ? std::min(*best, *hit) : *hit;
    // The crosshair adds at most one label however many players the ray meets, as only the nearest
    // would be named.
    std::size_t shown = best ? 1 : 0;
    for (const RemotePlayer& p : players) {
        // The sight test comes first, so players hidden behind the map never reach the projection.
        if (!frontend::retail_player_name_has_line_of_sight(map, eye, p.position)) continue;
        // The view is 1280 x 720, the same extent as the HUD context in main, so both parts
        // describe the same screen.
        if (frontend::project_retail_player_name(eye, p.position, 180, 5, 75, 1280, 720).visible)
            ++shown;
    }
    // The count can reach 128, one from the crosshair and 127 from the projection. main adds it to
    // its sink, which keeps the calls from being dropped as unused.
    return shown;
}

}  // namespace

int main() {
    // The X characters are replaced in place with a unique suffix, so the string must be writable
    // and runs do not share a folder.
    std::string pattern = (fs::temp_directory_path() / "game-hud-bench-XXXXXX").native();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path root = pattern;
    fs::create_directories(root / "fonts");
    // The rasterizer looks for the font below its asset root, so a system font is copied there
    // under the requested name. The copy throws if the font is not installed.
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
    // Rasterizes the words and returns how far they advance, so text measuring is a real part of
    // the build time. The lambda refers to the font, which has to outlive the context that holds
    // it.
    const auto measure = [&font](std::string_view words, double size) {
        text::TextRasterRequest request;
        request.text = std::string(words);
        // Rounds to whole pixels and never goes below 1: 13.6 becomes 14 and 0.3 becomes 1. The
        // literal is 1L because lround returns a long and std::max needs both arguments of one
        // type.
        request.pixel_height = static_cast<std::uint32_t>(std::max(1L, std::lround(size)));
        const text::TextRasterResult result = font.rasterize(request);
        // A text that could not be rasterized counts as zero wide and does not stop the build.
        return result.raster ? static_cast<double>(result.raster->metrics.advance_width) : 0.0;
    };

    frontend::GameHudModel hud = full_model();
    frontend::GameHudPresentationContext context;
    context.extent = {1280, 720};
    context.measure_hud_text = measure;
    context.measure_feed_text = measure;
    context.measure_message_text = measure;
    // Returns the key itself, so no localisation file is needed and the lookup adds next to
    // nothing to the time.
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
        // The radius runs from 10 to 74: for i = 20, 140 % 65 = 10 gives 20. Steps of 0.7 radians
        // spread the players around the eye, and heights from 20 to 29 keep even the farthest
        // within about 74.5 cells.
        p.position = {256.0 + r * std::cos(i * 0.7), 256.0 + r * std::sin(i * 0.7), 20.0 + i % 10};
        // Every third player crouches, 43 of the 127, so the crosshair test meets both postures.
        p.crouched = i % 3 == 0;
        players.push_back(p);
    }
    std::vector<frontend::MinimapZoneInput> zones;
    // Strips 6 cells wide, one every 8 cells: the first spans x 0 to 6 and the last 504 to 510, so
    // all 64 fit on the 512-cell map without touching.
    for (int i = 0; i < 64; ++i)
        zones.push_back(
            {{8.0 * i, 10, 10, 8.0 * i + 6, 30, 40, 200, 50, 50, static_cast<std::uint8_t>(i % 4)},
             static_cast<std::uint8_t>(i % 18),
             1.0});
    const world::Vec3 eye{256, 256, 20};
    network::Protocol168Roster roster;
    // Ids 0 to 127 are 128 players: id 0 is the local player named in the inputs below, which
    // leaves 127 remote ones.
    for (std::uint8_t id = 0; id < 128; ++id) {
        network::CreatePlayerPacket packet;
        packet.player_id = id;
        packet.team = id % 2 == 0 ? 2 : 3;
        packet.class_id = id % 5;
        // Remote id n takes entry n - 1. The local player has no entry of its own and borrows the
        // first, so ids 0 and 1 share a position.
        const RemotePlayer& p = players[id == 0 ? 0 : id - 1];
        packet.position = {static_cast<float>(p.position.x), static_cast<float>(p.position.y),
                           static_cast<float>(p.position.z)};
        packet.orientation = {1.0f, 0.0f, 0.0f};
        packet.name = "Player " + std::to_string(id);
        std::string error;
        if (!roster.apply(packet, &error)) {
            std::fprintf(stderr, "game_hud_bench: %s\n", error.c_str());
            return 1;
        }
        // Gives a pickup to ids 0, 17, 34 and so on up to 119, eight players in all, so the
        // minimap also has carried icons to place.
        if (id % 17 == 0) roster.update_pickup(id, 16);
    }
    std::vector<world::LocalEntity> entities(128);
    for (std::size_t i = 0; i < entities.size(); ++i) {
        entities[i].id = i;
        // The first three entities are the radar stations, put on team 2 like the local player,
        // whose id 0 is even. The others cycle through 40 kinds and four teams.
        entities[i].kind = i < 3 ? 36 : static_cast<std::uint8_t>(i % 40);
        entities[i].team = i < 3 ? 2 : static_cast<std::uint8_t>(i % 4);
        // Entities spread from x 40 to 421 in seven rows 30 cells apart, and their heights vary
        // between 30 and 49.
        entities[i].position = {40.0 + 3.0 * i, 200.0 + (i % 7) * 30.0, 30.0 + i % 20};
    }
    frontend::MinimapHudInputs inputs;
    inputs.world_present = true;
    inputs.overview_present = true;
    inputs.live_match = true;
    inputs.height_indicators = true;
    inputs.position = eye;
    inputs.facing_x = 1.0;
    inputs.local_player_id = 0;
    // Passed by address, so the roster has to live as long as the inputs are used.
    inputs.roster = &roster;
    inputs.zones = zones;
    inputs.entities = entities;
    inputs.presentation_clock_ms = 1050.0;

    // Has to run before the first build; otherwise the command count and the build time would lack
    // the minimap's zones and markers.
    frontend::apply_minimap_hud_state(hud, inputs);
    const std::size_t commands = frontend::GameHudPresentation{}.build(hud, context).size();
    // Collects a result from each timed build, minimap and label round, so the optimiser cannot
    // remove the work as unused.
    std::size_t sink = 0;
    const double build = bench::best_of(
        50, [&] { sink += frontend::GameHudPresentation{}.build(hud, context).size(); });
    // Uses the same model each round, so a call replaces the minimap that the previous one left
    // there.
    const double minimap = bench::best_of(50, [&] {
        frontend::apply_minimap_hud_state(hud, inputs);
        sink += hud.minimap.markers.size();
    });
    const double names = bench::best_of(20, [&] { sink += name_labels(map, players, eye); });
    // Timed last because ticking moves the model on; done earlier, the builds might no longer see
    // the full model.
    const double tick = bench::best_of(50, [&] { hud.tick(); });
    // Each figure is the best round of its part in seconds, so the sum is a best-case frame in
    // milliseconds. A total of 0.4 ms prints as 100 * 0.4 / 8 = 5 %.
    const double total_ms = (build + minimap + names + tick) * 1000.0;
    std::printf("game HUD build (%zu commands)                 %.3f ms\n", commands,
                build * 1000.0);
    std::printf("minimap, 127 players, 64 zones, 128 entities   %.3f ms (%zu markers)\n",
                minimap * 1000.0, hud.minimap.markers.size());
    std::printf("name labels, 127 players on a 512 x 512 map    %.3f ms\n", names * 1000.0);
    std::printf("model tick                                     %.3f ms\n", tick * 1000.0);
    std::printf(
        "one HUD frame                                  %.3f ms = %.2f %% of %.0f ms (aim < 5 "
        "%%)\n",
        total_ms, 100.0 * total_ms / budget_ms, budget_ms);
    fs::remove_all(root);
    // An untouched sink means that nothing was built or counted; that ends with 2, while failures
    // during the setup return 1.
    return sink == 0 ? 2 : 0;
}
