/*
 * Turns the screen's commands into changes to one inventory, a list of class ids to show, a
 * particle pool and a status text. Class, tool and skin selections are kept as catalogue positions
 * and become ids only when used, so cycling follows catalogue order. Class changes pass through
 * change_class and effect replays through trigger_vfx. Button presses go to the weapon runtime,
 * and tick collects the resulting actions into pending_actions, where they wait for take_actions.
 */
#include "world/gameplay/gameplay_debug_lab.h"

#include <algorithm>
#include <cmath>

#include "world/effects/particle_effects.h"
#include "world/effects/terrain_impact_event.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/ui_skin_catalog.h"
#include "world/gameplay/weapon_catalog.h"

namespace quarrion::world {
namespace {

constexpr std::uint32_t lab_inventory_seed = 168145256;
constexpr float min_preview_zoom = 0.55f;
constexpr float max_preview_zoom = 2.25f;
// Lies outside the indices of fixed_team_colors, so it must not be passed to set_team.
constexpr std::uint8_t custom_team = 2;
constexpr std::uint8_t grenade_tool = 11;
constexpr std::uint8_t rocket_tool = 12;
constexpr std::array<std::array<std::uint8_t, 3>, 2> fixed_team_colors{
    {{44, 117, 179}, {137, 179, 44}}};

// Only the sign of the step counts; a step of 0, or an empty list, keeps it.
std::uint64_t cycled(std::uint64_t index, std::uint64_t count, int step) {
    if (count == 0 || step == 0) return index;
    // Adding count before subtracting keeps the unsigned sum from going below zero: index 0 of 4
    // with step -1 gives (0 + 4 - 1) % 4 = 3.
    return step > 0 ? (index + count + 1) % count : (index + count - 1) % count;
}

// Cycles byte-sized fields and enums through 64 bits. The count must fit Small, and for an enum it
// must equal the number of consecutive values starting at 0.
template <typename Small>
Small cycled_small(Small value, std::uint64_t count, int step) {
    return static_cast<Small>(cycled(static_cast<std::uint64_t>(value), count, step));
}

// Falls back to id 0 when the index is past the end, which covers an empty catalogue.
std::uint8_t class_id_at(std::uint64_t index) {
    const auto classes = class_catalog();
    return index < classes.size() ? classes[index].id : 0;
}

std::uint8_t tool_id_at(std::uint64_t index) {
    const auto tools = weapon_catalog();
    return index < tools.size() ? tools[index].id : 0;
}

}  // namespace

GameplayDebugLab::GameplayDebugLab() : inventory(lab_inventory_seed) {
    inventory.spawn_as(0, PlayerLoadoutScope::every_tool);
    inventory.select_tool(tool_id_at(0), InventorySelectionOrigin::player);
    spawn_selected_class();
}

void GameplayDebugLab::set_grave_model(Kv6Model model) {
    grave_model = std::move(model);
}

// Respawns the inventory first and then selects the tool, so the tool at tool_index is requested
// from the new class's inventory. The shown models shrink to this one class.
void GameplayDebugLab::change_class() {
    inventory.spawn_as(selected_class_id(), PlayerLoadoutScope::every_tool);
    inventory.select_tool(selected_tool_id(), InventorySelectionOrigin::player);
    spawned.assign(1, selected_class_id());
    inspection_mode = 0;
}

void GameplayDebugLab::cycle_class(int step) {
    class_index = cycled(class_index, class_catalog().size(), step);
    change_class();
    status = "CLASS CHANGED";
}

void GameplayDebugLab::cycle_tool(int step) {
    tool_index = cycled(tool_index, weapon_catalog().size(), step);
    // A selection refused while the weapon is locked leaves the old tool.
    inventory.select_tool(selected_tool_id(), InventorySelectionOrigin::player);
    status = "TOOL EQUIPPED";
}

// Both ids are looked up before anything is written, so a failed lookup leaves the selection,
// inventory and status as they were.
bool GameplayDebugLab::select_class_and_tool(std::uint8_t class_id, std::uint8_t tool_id) {
    const auto classes = class_catalog();
    const auto tools = weapon_catalog();
    const auto class_it = std::find_if(classes.begin(), classes.end(),
                                       [&](const ClassDefinition& c) { return c.id == class_id; });
    const auto tool_it = std::find_if(tools.begin(), tools.end(),
                                      [&](const WeaponDefinition& t) { return t.id == tool_id; });
    if (class_it == classes.end() || tool_it == tools.end()) return false;
    class_index = static_cast<std::uint64_t>(class_it - classes.begin());
    tool_index = static_cast<std::uint64_t>(tool_it - tools.begin());
    change_class();
    status = "ZOMBIE HAND PARITY PRESET";
    return true;
}

void GameplayDebugLab::cycle_skin(int step) {
    skin_index = cycled(skin_index, ui_skin_catalog().size(), step);
    status = "UI SKIN CHANGED";
}

// Accepts 0 or 1 only, because the value indexes the colour table directly.
void GameplayDebugLab::set_team(std::uint8_t fixed_team) {
    team = fixed_team;
    const auto& rgb = fixed_team_colors[fixed_team];
    team_color = {rgb[0], rgb[1], rgb[2], 255};
}

void GameplayDebugLab::toggle_team() {
    // Both team 1 and a custom colour go to team 0, and the custom RGB values are overwritten.
    set_team(team != 0 ? 0 : 1);
    status = "TEAM COLOR CHANGED";
}

void GameplayDebugLab::rotate_preview(float delta_degrees) {
    // fmod keeps the sign, so the yaw stays between -360 and 360 and can be negative: -90 turned
    // by -300 gives -390, stored as -30.
    preview_yaw_degrees = std::fmod(preview_yaw_degrees + delta_degrees, 360.0f);
    status = "CHARACTER ROTATED";
}

void GameplayDebugLab::zoom_preview(float delta) {
    const float zoom = preview_zoom + delta;
    // A NaN delta leaves the zoom where it was.
    if (!std::isnan(zoom)) preview_zoom = std::clamp(zoom, min_preview_zoom, max_preview_zoom);
    status = "PREVIEW ZOOM CHANGED";
}

void GameplayDebugLab::cycle_color_channel(int step) {
    color_channel = cycled_small(color_channel, 3, step);
    status = "RGB CHANNEL SELECTED";
}

// Editing any channel makes the team custom, starting from the current colour.
void GameplayDebugLab::adjust_team_color(int delta) {
    std::uint8_t& channel = team_color[color_channel];
    // The wider type lets a large delta be clamped instead of overflowing: 250 + 10 becomes 255,
    // not 4.
    const long long value = static_cast<long long>(channel) + delta;
    channel = static_cast<std::uint8_t>(std::clamp(value, 0LL, 255LL));
    team = custom_team;
    status = "CUSTOM TEAM RGB CHANGED";
}

void GameplayDebugLab::set_primary(bool pressed) {
    inventory.runtime().set_primary(pressed);
}

void GameplayDebugLab::set_secondary(bool pressed) {
    inventory.runtime().set_secondary(pressed);
}

void GameplayDebugLab::reload() {
    // A result of 0 from request_reload means the reload was accepted.
    status = inventory.runtime().request_reload() == 0 ? "RELOADING" : "RELOAD REJECTED";
}

void GameplayDebugLab::restock_ammunition() {
    inventory.restock_ammunition();
    status = "AMMUNITION RESTOCKED";
}

void GameplayDebugLab::restock_blocks() {
    inventory.restock_blocks();
    status = "BLOCKS RESTOCKED";
}

void GameplayDebugLab::spend_block() {
    status = inventory.spend_blocks(1) ? "BLOCK SPENT" : "NO BLOCKS";
}

// Adds to the list without duplicates, so several classes can be shown in mode 0 until
// change_class or a cycle into mode 0 cuts it back to one.
void GameplayDebugLab::spawn_selected_class() {
    const std::uint8_t id = selected_class_id();
    if (std::find(spawned.begin(), spawned.end(), id) == spawned.end()) spawned.push_back(id);
    inspection_mode = 0;
    status = "CLASS MODEL SPAWNED";
}

void GameplayDebugLab::spawn_all_classes() {
    spawned.clear();
    for (const ClassDefinition& definition : class_catalog())
        spawned.push_back(definition.id);
    inspection_mode = 2;
    status = "ALL CLASS MODELS SPAWNED";
}

void GameplayDebugLab::clear_spawned() {
    spawned.clear();
    status = "MODELS CLEARED";
}

// Mode 1 keeps the models already listed. The status is written last because spawn_all_classes and
// trigger_vfx set their own.
void GameplayDebugLab::cycle_inspection_mode(int step) {
    inspection_mode = cycled_small(inspection_mode, 4, step);
    switch (inspection_mode) {
        case 0:
            spawned.assign(1, selected_class_id());
            break;
        case 2:
            spawn_all_classes();
            break;
        case 3:
            spawned.clear();
            particles.clear();
            trigger_vfx();
            break;
        default:
            break;
    }
    status = "INSPECTION MODE CHANGED";
}

void GameplayDebugLab::cycle_vfx(int step) {
    vfx_kind = cycled_small(vfx_kind, 4, step);
    trigger_vfx();
}

void GameplayDebugLab::set_vfx_origin(float x, float y, float z) {
    vfx_origin = {x, y, z};
}

// Empties the pool first, so a replay never mixes with particles of the previous one. The origin
// is read here, so moving it affects the next trigger only.
void GameplayDebugLab::trigger_vfx() {
    particles.clear();
    ++vfx_trigger_count;
    TerrainImpactEvent event;
    event.color = VxlColor{0, 0, 0, 255};
    event.position = vfx_origin;
    event.has_position = true;
    switch (vfx_kind) {
        case DebugVfxKind::player_death:
            event.kind = terrain_impact_kind::corpse_explosion;
            emit_corpse_explosion(particles, event);
            status = "PLAYER DEATH REPLAYED";
            break;
        case DebugVfxKind::grave_display:
            event.kind = terrain_impact_kind::grave_explosion;
            // Only the grave takes the team colour; the other effects keep the opaque black set
            // above.
            event.color = VxlColor{team_color[0], team_color[1], team_color[2], team_color[3]};
            // A null model is passed until set_grave_model has been called.
            emit_grave_explosion(particles, event, grave_model ? &*grave_model : nullptr);
            status = "GRAVE DISPLAY REPLAYED";
            break;
        case DebugVfxKind::grenade_impact:
            event.kind = terrain_impact_kind::explosion;
            event.radius = 3.0f;
            event.tool = grenade_tool;
            emit_explosion(particles, event);
            status = "GRENADE IMPACT REPLAYED";
            break;
        case DebugVfxKind::rocket_impact:
            event.kind = terrain_impact_kind::explosion;
            event.radius = 4.0f;
            event.tool = rocket_tool;
            emit_explosion(particles, event);
            status = "ROCKET IMPACT REPLAYED";
            break;
    }
}

void GameplayDebugLab::select_vfx(DebugVfxKind kind, bool trigger) {
    vfx_kind = kind;
    inspection_mode = 3;
    spawned.clear();
    particles.clear();
    // Remains visible only without a trigger, since trigger_vfx replaces it.
    status = "VFX ORACLE READY";
    if (trigger) trigger_vfx();
}

void GameplayDebugLab::tick(double elapsed_seconds, const VxlMap* map) {
    if (map)
        particles.tick(elapsed_seconds, *map);
    else
        particles.tick_unbounded(elapsed_seconds);
    inventory.tick(elapsed_seconds);
    // Takes the actions out of the runtime, so each is counted and queued once.
    std::vector<WeaponAction> actions = inventory.runtime().take_actions();
    action_count += actions.size();
    if (actions.empty()) {
        // Zero or negative time does not move the idle clock.
        if (elapsed_seconds > 0.0) seconds_since_action += elapsed_seconds;
        return;
    }
    seconds_since_action = 0.0;
    // The last action of the batch decides the text, even if earlier ones differ.
    status = actions.back().kind == WeaponActionKind::dry_fire ? "DRY FIRE" : "ACTION EMITTED";
    // Appends, so actions from several ticks stay in order if the caller has not collected them
    // yet.
    pending_actions.insert(pending_actions.end(), actions.begin(), actions.end());
}

std::vector<WeaponAction> GameplayDebugLab::take_actions() {
    std::vector<WeaponAction> actions = std::move(pending_actions);
    // A moved-from vector has unspecified contents, so it is cleared explicitly before reuse.
    pending_actions.clear();
    return actions;
}

// Requests the tool at tool_index again, which helps after a refused selection because cycle_tool
// advances the index regardless. The status stays unchanged.
bool GameplayDebugLab::select_current_tool() {
    return inventory.select_tool(selected_tool_id(), InventorySelectionOrigin::player);
}

std::uint8_t GameplayDebugLab::selected_class_id() const {
    return class_id_at(class_index);
}

std::uint8_t GameplayDebugLab::selected_tool_id() const {
    return tool_id_at(tool_index);
}

std::string_view GameplayDebugLab::skin_id() const {
    const auto skins = ui_skin_catalog();
    // Gives an empty view when the index is outside the catalogue.
    return skin_index < skins.size() ? skins[skin_index].name : std::string_view{};
}

}  // namespace quarrion::world
