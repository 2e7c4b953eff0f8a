/*
 * Looks up weapons by tool id and derives from their definitions how they zoom and whether they
 * work while sprinting. The tool id is the position in weapon_catalog(), so the rows must stay in
 * id order. Zooming takes two steps: zoom_target_multiplier picks a target from the secondary
 * behaviour, and advance_zoom_level moves the current level towards it by the elapsed time.
 */
#include "world/gameplay/weapon_catalog.h"

#include <algorithm>
#include <cmath>

#include "world/gameplay/gameplay_limits.h"

namespace quarrion::world {

const WeaponDefinition* find_weapon_definition(std::uint8_t tool) {
    const auto catalog = weapon_catalog();
    return tool < catalog.size() ? &catalog[tool] : nullptr;
}

std::optional<RetailWeaponConstant> find_retail_weapon_constant(const WeaponDefinition& definition,
                                                                std::string_view name) {
    for (const RetailWeaponConstant& constant : definition.constants)
        if (constant.name == name) return constant;
    return std::nullopt;
}

std::string_view tool_name_key(std::uint16_t tool) {
    // Ids are 16 bits wide here; one past the last tool gives an empty key before the catalogue is
    // indexed.
    if (tool > tool_id::last) return {};
    return weapon_catalog()[tool].name;
}

std::uint8_t weapon_secondary_behavior(const WeaponDefinition& definition) {
    // The order decides: a scope wins over plain zoom, and both win over the category.
    // zoom_target_multiplier reads 1 as sights and 2 as scope; 3, 4 and 5 bring no zoom.
    if (definition.has_sight_crosshair) return 2;
    if (definition.zoomed_accuracy || definition.zoomed_look_factor) return 1;
    switch (definition.category) {
        case weapon_category::semi_automatic:
        case weapon_category::automatic:
        case weapon_category::assault_rifle:
        case weapon_category::shotgun:
        case weapon_category::automatic_shotgun:
        case weapon_category::launcher:
            return definition.range > 0.0 || definition.projectile ? 1 : 0;
        case weapon_category::block:
            return 3;
        case weapon_category::c4:
            return 4;
        case weapon_category::ugc_tool:
        case weapon_category::paintbrush:
            return 5;
        default:
            return 0;
    }
}

double zoom_target_multiplier(std::uint8_t tool, bool zoomed) {
    if (!zoomed) return 0.0;
    const WeaponDefinition* definition = find_weapon_definition(tool);
    if (definition == nullptr) return 0.0;
    switch (weapon_secondary_behavior(*definition)) {
        case 1:
            return gameplay_limits::zoom_level_sights;
        case 2:
            return gameplay_limits::zoom_level_scope;
        default:
            return 0.0;
    }
}

double advance_zoom_level(double level, double target, std::uint8_t tool, double dt) {
    // A non-finite target ends the zoom, a non-finite level restarts from 0, and an unusable or
    // zero time step leaves the level alone.
    if (!std::isfinite(target)) return 0.0;
    if (!std::isfinite(level)) level = 0.0;
    if (!std::isfinite(dt) || dt <= 0.0) return level;
    const WeaponDefinition* definition = find_weapon_definition(tool);
    // Scopes settle faster than iron sights, so a scoped shot is not delayed.
    const bool scope = definition != nullptr && definition->has_sight_crosshair;
    const double rate =
        scope ? gameplay_limits::zoom_rate_scope_per_second : gameplay_limits::zoom_rate_per_second;
    const double step = rate * dt;
    // The level stops at the target: from 0.9 towards 1.0, a step of 0.3 ends at 1.0, not 1.2.
    if (level < target) return std::min(target, level + step);
    return std::max(target, level - step);
}

std::uint8_t retail_tool_color_path(std::uint8_t tool, bool flag) {
    switch (tool) {
        case 5:
        case 22:
        case 23:
        case 27:
        case 28:
        case 43:
        case 64:
            return 1;
        case 30:
            return 3;
        default:
            // The flag counts only for tools not listed above.
            return flag ? 2 : 0;
    }
}

bool can_use_while_sprinting(const WeaponDefinition& definition, bool sprint_fire_allowed) {
    if (sprint_fire_allowed) return true;
    const auto sprint_use = find_retail_weapon_constant(definition, "SPRINT_USE");
    // A constant that is missing, has no value or is 0 means no.
    return sprint_use && sprint_use->has_value && sprint_use->value != 0.0;
}

}  // namespace quarrion::world
