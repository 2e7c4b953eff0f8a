#pragma once
// The geometry of labels over players: the voxel test, the line of sight to a
// label point, the crosshair ray against a player's box and the projection of
// the label point to the screen.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "ui/draw_list.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {
class VxlMap;
}

namespace quarrion::frontend {

inline bool finite_point(world::Vec3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct RetailPlayerNameProjection {
    double x = 0.0;  // viewport pixels, top-left origin
    double y = 0.0;
    double font_size = 0.0;
    double distance = 0.0;  // cells
    bool visible = false;
};

// An offset from the eye in view axes: forward, right and up of a camera
// with this yaw and pitch (degrees; z grows downwards).
struct ViewOffset {
    double forward = 0.0;
    double right = 0.0;
    double up = 0.0;
};
ViewOffset view_offset(world::Vec3 offset, double yaw_degrees, double pitch_degrees);

// Solid cells, and everything outside the map (non-finite coordinates too).
bool solid(const world::VxlMap& map, world::Vec3 point);
// Whether nothing solid lies between the eye and the label point one cell
// above the player, within 80 cells.
bool retail_player_name_has_line_of_sight(const world::VxlMap& map, world::Vec3 eye,
                                          world::Vec3 player);
// The distance along the ray to the player's box when the ray reaches it
// unblocked within 100 cells.
std::optional<double> retail_player_name_crosshair_hit(const world::VxlMap& map, world::Vec3 eye,
                                                       world::Vec3 direction, world::Vec3 player,
                                                       bool crouched);
RetailPlayerNameProjection project_retail_player_name(world::Vec3 eye, world::Vec3 player,
                                                      double yaw_degrees, double pitch_degrees,
                                                      double fov_degrees, std::uint32_t width,
                                                      std::uint32_t height);

// The text size and box of a distance-scaled world label (explosive countdowns,
// entity numbers): below 4 px it is 4 in a 16 x 6 box, above 96 px it is 96 in
// a 384 x 144 box, otherwise the box is 4 x 1.5 times the size. NaN counts as 4.
struct RetailWorldLabelBox {
    double size = 4.0;
    double width = 16.0;
    double height = 6.0;
};
RetailWorldLabelBox retail_world_label_box(double size);

// The colour of a name drawn while the death camera runs: team 2 in the blue
// HUD colour, team 3 in the green one, anyone else white.
ui::ColorRgba8 death_camera_name_color(std::uint8_t team);
// The colour of the name under the crosshair: red for an enemy of a local
// player on a playing team, white otherwise (also without a local entry).
ui::ColorRgba8 crosshair_name_color(std::optional<std::uint8_t> local_team,
                                    std::uint8_t player_team);

// The name of a player shown by the death camera, centred on its projected
// point in a 360-wide box; drawn as written, never looked up as a key.
ui::TextDrawCommand death_camera_name_label(std::string_view name,
                                            const RetailPlayerNameProjection& projection,
                                            ui::ColorRgba8 color);
// The name of the player under the crosshair, just below the screen centre.
ui::TextDrawCommand crosshair_name_label(std::string_view name, std::uint32_t width,
                                         std::uint32_t height, ui::ColorRgba8 color);
// A countdown or an entity number centred on its projected point.
ui::TextDrawCommand world_number_label(std::string_view digits, std::string_view font, double x,
                                       double y, const RetailWorldLabelBox& box,
                                       ui::ColorRgba8 color);

}  // namespace quarrion::frontend
