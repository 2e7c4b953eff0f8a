#pragma once
// State behind the developer screen "gameplay_debug": a one-player sandbox
// without a map that carries every tool, steps through classes, tools, UI
// skins and team colours, turns a character preview and replays four particle
// effects into its own pool. Every operation replaces a short status text.
// Main thread only; it touches no renderer, sound or network code.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "world/effects/particle_system.h"
#include "world/gameplay/player_inventory.h"
#include "world/gameplay/weapon_runtime.h"
#include "world/models/kv6_model.h"

namespace quarrion::world {

class VxlMap;

enum class DebugVfxKind : std::uint8_t {
    player_death = 0,
    grave_display = 1,
    grenade_impact = 2,
    rocket_impact = 3,
};

class GameplayDebugLab {
public:
    GameplayDebugLab();

    void set_grave_model(Kv6Model model);

    void cycle_class(int step);
    void cycle_tool(int step);
    // False, changing nothing, when either id is unknown.
    bool select_class_and_tool(std::uint8_t class_id, std::uint8_t tool_id);
    void cycle_skin(int step);
    void toggle_team();
    void rotate_preview(float delta_degrees);
    void zoom_preview(float delta);
    void cycle_color_channel(int step);
    void adjust_team_color(int delta);

    void set_primary(bool pressed);
    void set_secondary(bool pressed);
    void reload();
    void restock_ammunition();
    void restock_blocks();
    void spend_block();

    void spawn_selected_class();
    void spawn_all_classes();
    void clear_spawned();
    void cycle_inspection_mode(int step);

    void cycle_vfx(int step);
    void set_vfx_origin(float x, float y, float z);
    void trigger_vfx();
    void select_vfx(DebugVfxKind kind, bool trigger);

    // Particles collide with the map when one is given.
    void tick(double elapsed_seconds, const VxlMap* map);
    std::vector<WeaponAction> take_actions();
    bool select_current_tool();

    std::uint8_t selected_class_id() const;
    std::uint8_t selected_tool_id() const;
    std::string_view skin_id() const;
    std::span<const std::uint8_t> spawned_classes() const { return spawned; }

    PlayerInventory inventory;
    std::uint64_t class_index = 0;
    std::uint64_t tool_index = 0;
    std::uint64_t skin_index = 0;
    std::uint8_t team = 0;  // 0, 1, or 2 for a custom colour
    std::array<std::uint8_t, 4> team_color{44, 117, 179, 255};
    std::uint8_t inspection_mode = 0;  // 0 one class, 1 unchanged, 2 all classes, 3 effects
    std::uint8_t color_channel = 0;    // red, green, blue
    float preview_yaw_degrees = -90.0f;
    float preview_zoom = 1.2f;
    std::vector<std::uint8_t> spawned;
    std::string status;
    std::uint64_t action_count = 0;
    double seconds_since_action = 1'000'000'000.0;
    std::vector<WeaponAction> pending_actions;
    DebugVfxKind vfx_kind = DebugVfxKind::player_death;
    std::array<float, 3> vfx_origin{-0.7878f, 0.0f, 1.1288f};
    ParticleSystem particles;
    std::optional<Kv6Model> grave_model;
    std::uint32_t vfx_trigger_count = 0;

private:
    void change_class();
    void set_team(std::uint8_t fixed_team);
};

}  // namespace quarrion::world
