#pragma once
// The soft round shadow drawn on the ground under a character.
#include <optional>

#include "world/map/voxel_types.h"

namespace quarrion::world {

class VxlMap;
struct LocalEntity;

struct SpotShadow {
    Vec3 point;             // on the top face of the ground cell under the feet
    double strength = 0.0;  // 1 on the ground, fading to 0 at ten cells above it
};

// None off the map, for a broken position, or when no solid cell lies within
// ten cells under the feet (a character's head position).
std::optional<SpotShadow> character_spot_shadow(const Vec3& position, const VxlMap& map);

// The ground point under an active health crate (the top of the first solid
// cell within ten cells below it); none for every other entity.
std::optional<Vec3> health_crate_spot_shadow_position(const LocalEntity& entity, const VxlMap& map);

}  // namespace quarrion::world
