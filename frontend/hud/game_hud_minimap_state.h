#pragma once
// What the corner minimap and the full map show in one frame. Positions are
// world cells (0 to 512); the overview image has one pixel per cell, and the
// presentation draws a cell as one HUD pixel.
#include <optional>
#include <string>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend {

// A coloured rectangle with an optional icon at its centre.
struct GameHudMinimapZone {
    double min_x = 0.0;
    double min_y = 0.0;
    double max_x = 0.0;
    double max_y = 0.0;
    ui::ColorRgba8 color;
    std::string icon;        // empty: no icon
    double icon_size = 0.0;  // 0 without an icon
    double icon_scale = 0.0;
};

// A square sprite centred on a point.
struct GameHudMinimapMarker {
    std::string asset;
    double x = 0.0;
    double y = 0.0;
    double size = 0.0;
    double rotation_degrees = 0.0;  // clockwise; 0 points to smaller y
    ui::ColorRgba8 color;
    bool pinned_to_edge = false;  // outside the corner window: clamped to its edge, else hidden
};

struct GameHudMinimapState {
    std::string texture = "runtime/minimap";
    double centre_x = 0.0;
    double centre_y = 0.0;
    bool visible = false;
    bool full_map_visible = false;
    double zone_pulse_phase = 0.0;  // radians
    std::vector<GameHudMinimapZone> zones;
    std::optional<GameHudMinimapMarker> view_cone;
    std::vector<GameHudMinimapMarker> markers;  // later ones on top
};

}  // namespace quarrion::frontend
