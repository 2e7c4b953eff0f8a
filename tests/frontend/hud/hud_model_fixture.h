#pragma once
// A HUD model with the sections a match fills: crosshair, ammunition,
// blocks, jetpack, scores, clock, a kill, a big message and the minimap; the
// design preview's own.
#include "frontend/hud/game_hud.h"

namespace quarrion::frontend::test {

inline GameHudModel full_hud_model() {
    return sample_game_hud_model();
}

}  // namespace quarrion::frontend::test
