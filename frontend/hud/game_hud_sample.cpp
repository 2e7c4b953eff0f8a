// The HUD of the design preview: every section a match fills, with fixed
// sample values.
#include <optional>
#include <utility>

#include "frontend/hud/game_hud.h"

namespace quarrion::frontend {

// Fills the model through its setters, so the samples pass the same clamping and visibility rules
// as any other input; the ammo counter shows, for instance, because its icon path is not empty.
GameHudModel sample_game_hud_model() {
    GameHudModel hud;
    hud.set_crosshair_visible(true);
    hud.set_ammo_state("png/ui/weapons/rifle.png", 30, 90, true);
    hud.set_block_state("png/ui/weapons/block.png", 12, 50, true);
    hud.set_jetpack_fuel(0.5, true);
    hud.set_player_score(5, true);
    hud.set_team_scores({hud_layout::Team::blue, 3, 10, true, std::nullopt},
                        {hud_layout::Team::green, 4, 10, true, std::nullopt}, true);
    hud.set_match_clock(125.0, true, hud_layout::TimerPlacement::centre, false);
    hud.add_kill("Killer", {255, 0, 0, 255}, "png/ui/weapons/grenade.png", 200.0, "SCORE",
                 {0, 0, 255, 255});
    hud.set_big_message("Round over", false, 4.0);
    // Zones and markers keep their defaults. The centre must be finite, or set_minimap would clear
    // visible again.
    GameHudMinimapState map;
    map.visible = true;
    map.centre_x = 256;
    map.centre_y = 256;
    hud.set_minimap(std::move(map));
    return hud;
}

}  // namespace quarrion::frontend
