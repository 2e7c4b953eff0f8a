/*
 * Looks up rows of the class catalogue and derives tool lists from them: the items a class gets by
 * default, and the one tool of a loadout its preferences pick. Lookup is by position, so the table
 * behind class_catalog() must stay in id order.
 */
#include "world/gameplay/class_catalog.h"

#include <algorithm>

#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {

const ClassDefinition* find_class_definition(std::uint8_t class_id) {
    const auto catalog = class_catalog();
    return class_id < catalog.size() ? &catalog[class_id] : nullptr;
}

bool is_zombie_class(std::uint8_t class_id) {
    return class_id == class_id::zombie || class_id == class_id::fast_zombie ||
           class_id == class_id::jump_zombie;
}

std::vector<std::uint16_t> default_class_items(const ClassDefinition& definition, bool test,
                                               bool carried) {
    std::vector<std::uint16_t> items;
    const auto add = [&items](std::uint16_t tool) {
        if (std::find(items.begin(), items.end(), tool) == items.end()) items.push_back(tool);
    };
    for (const auto& row : definition.rows)
        if (!row.empty()) add(row.front());
    if (carried)
        for (std::uint16_t tool : definition.carried_tools)
            add(tool);
    // The test lists shown repeat the carried tools, so with test set those come in even when
    // carried is false.
    if (test)
        for (std::uint16_t tool : definition.test_tools)
            add(tool);
    return items;
}

std::optional<std::uint8_t> preferred_spawn_tool(const ClassDefinition& definition,
                                                 std::span<const std::uint8_t> loadout) {
    const auto in_loadout = [&loadout](std::uint16_t tool) {
        return std::find(loadout.begin(), loadout.end(), tool) != loadout.end();
    };
    for (std::uint16_t tool : definition.preferred_tools)
        if (tool <= tool_id::last && in_loadout(tool)) return static_cast<std::uint8_t>(tool);
    // With no preferred tool in the loadout, its first entry up to tool_id::last wins; an empty
    // loadout gives nullopt.
    for (std::uint8_t tool : loadout)
        if (tool <= tool_id::last) return tool;
    return std::nullopt;
}

}  // namespace quarrion::world
