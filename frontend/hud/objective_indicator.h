#pragma once
// Rules of the server's objective zones and billboards: who sees a zone,
// whether the local player stands in one and its tint, the pop-in animation,
// the textures, and the projection of a world point to a screen indicator.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/draw_list.h"
#include "world/map/voxel_types.h"

namespace quarrion::frontend {

// A zone box in cells; the corners need not be ordered.
struct ObjectiveZoneVolume {
    double first_x = 0.0;
    double first_y = 0.0;
    double first_z = 0.0;
    double second_x = 0.0;
    double second_y = 0.0;
    double second_z = 0.0;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t team = 0;  // 0 and 1: every team
};

// The pop-in and pop-out of a zone's indicator.
struct ObjectiveZoneAnimation {
    static constexpr std::uint32_t appearing = 0;
    static constexpr std::uint32_t shown = 1;
    static constexpr std::uint32_t disappearing = 2;
    static constexpr std::uint32_t gone = 3;

    std::uint32_t state = appearing;
    double progress = 0.0;
    double scale = 0.0;

    void tick(double seconds);
};

struct ObjectiveBillboardStyle {
    std::string_view asset;
    double size = 2.5;
};

struct ObjectiveIndicatorProjection {
    double x = 0.0;  // centre, viewport pixels, top-left origin
    double y = 0.0;
    double size = 0.0;
    double rotation_degrees = 0.0;
    double distance = 0.0;
    bool pointer = false;  // outside the view cone: an edge pointer
    bool visible = false;
};

bool objective_visible_to_team(std::uint8_t zone_team, std::uint8_t local_team);
bool player_inside_objective_zone(const ObjectiveZoneVolume& zone, world::Vec3 position,
                                  bool crouched);
std::optional<ui::ColorRgba8> objective_zone_player_tint(const ObjectiveZoneVolume& zone,
                                                         world::Vec3 position, bool crouched,
                                                         std::uint8_t local_team);
std::optional<ObjectiveBillboardStyle> objective_zone_billboard_style(std::uint8_t icon_kind);
// The texture of a server billboard key: the named ones, else "png/ui/<key>.png"
// for a key of 1 to 64 ASCII letters, digits or underscores; none otherwise.
std::optional<std::string> objective_packet_billboard_asset(std::string_view key);
ObjectiveIndicatorProjection project_objective_indicator(world::Vec3 eye, world::Vec3 target,
                                                         double yaw_degrees, double pitch_degrees,
                                                         double fov_degrees, std::uint32_t width,
                                                         std::uint32_t height, double size_factor,
                                                         double near_scale);

// Appends one projected indicator: an edge pointer (the pointer image rotated,
// then the asset upright on the same square), or the asset alone. Opacity 900
// per mille, window pixels. True when the asset alone was drawn, so that the
// caller anchors the last command to the target; nothing for an invisible
// projection.
bool append_objective_indicator(ui::DrawList& list, const ObjectiveIndicatorProjection& projection,
                                std::string_view asset, ui::ColorRgba8 color);

}  // namespace quarrion::frontend
