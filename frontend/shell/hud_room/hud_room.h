#pragma once
// The in-match HUD's owner: the one GameHudModel of the frontend, private to
// this room. The other rooms tell it what happened, by name (the session's
// status each tick, the server's kills, scores, objectives and messages, a
// banner, a key that shows or hides a part), and the presentation draws from
// its const view. The timed parts age in tick(); take_sounds() drains the
// sounds they asked for.
//
// Thread: the frontend thread; the room starts no task or thread.
//
// Services: none. Texts arrive final, already localised by the teller.
//
// Strings and lists are copied into the model's own storage, so that a HUD
// told the same thing every tick asks nothing of the heap.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/hud/game_hud.h"

namespace quarrion::frontend {

struct MinimapHudInputs;

class HudRoom {
public:
    HudRoom() = default;
    HudRoom(const HudRoom&) = delete;
    HudRoom& operator=(const HudRoom&) = delete;

    // What the presentation draws and the other rooms read.
    const GameHudModel& view() const { return model_; }

    // A new session's HUD: everything as a fresh match shows it.
    void reset();
    // The design preview: a fresh HUD with every section a match fills
    // showing fixed sample values (the start-up screen "hud"). It lasts
    // until the next session's reset; the session's status feed leaves it
    // alone meanwhile.
    void show_preview();
    bool previewing() const { return previewing_; }
    // Once per step of a world: the timers, the feeds and the help panel.
    void tick();
    GameHudSounds take_sounds();

    // The player's keys.
    void toggle_visible();
    void toggle_help();
    void set_help_open(bool open);
    void show_full_map(bool visible);

    // The session's status, told every tick.
    void show_toolbar(std::span<const GameHudInventorySlot> slots,
                      std::optional<std::size_t> selected, bool visible);
    void show_crosshair(bool visible, double spread, bool centre_dot);
    void hide_crosshair();
    void show_ammo(std::string_view icon, std::int32_t count, std::optional<std::int32_t> reserve,
                   bool visible);
    void show_block_cost(std::int32_t cost, bool affordable, ui::ColorRgba8 tint, bool visible);
    void show_prefab_cost(std::string_view icon, std::int32_t cost, bool affordable,
                          ui::ColorRgba8 tint, bool visible);
    void show_flare_cost(std::string_view icon, std::int32_t count, ui::ColorRgba8 tint,
                         bool visible);
    void show_palette(std::span<const ui::ColorRgba8> colors, std::size_t columns, bool visible,
                      bool editor_layout);
    void show_blocks(std::string_view icon, std::int32_t count, std::int32_t capacity,
                     bool visible);
    void show_numeric_health(bool visible);
    void show_player_score(std::int32_t score, bool visible);
    // The local player's team, and its colour where the match names one.
    void show_team(hud_layout::Team team, std::optional<ui::ColorRgba8> color);
    // The held class: its portrait, whether it is the VIP, and how its
    // health figure scales the damage taken.
    void show_class(std::string_view portrait, bool vip, double health_damage_multiplier);
    void show_intel_carrier(std::uint8_t team, bool carrying);
    void show_jetpack_fuel(double fraction, bool visible);
    // The hint under the toolbar; empty hides it.
    void show_ability_hint(std::string_view hint);
    void show_worn_states(bool disguise, bool parachute);
    void show_team_scores(GameHudTeamScore first, GameHudTeamScore second, bool visible);
    void show_match_clock(double seconds, bool active, hud_layout::TimerPlacement placement,
                          bool below_minimap);
    // The minimap from the match's inputs; clear_minimap() before a world.
    void show_minimap(const MinimapHudInputs& inputs);
    void clear_minimap();
    void show_help(std::vector<std::string> lines, std::string close_hint, double delay_seconds);

    // The banner across the screen: a message in its queue, or one that
    // shows while nothing else does.
    void show_banner(std::string text, bool replace, double seconds);
    void show_background_banner(std::string text, double seconds);
    void hide_banner_if(std::string_view text);

    // The server's events.
    void tell_health(std::int32_t health);
    void tell_damage_from(double angle_degrees);
    void tell_hit_confirmed();
    void tell_kill(std::optional<std::string> killer, ui::ColorRgba8 killer_color, std::string icon,
                   double icon_width, std::string victim, ui::ColorRgba8 victim_color);
    void tell_respawn_time(std::uint8_t seconds);
    void clear_respawn();
    void tell_score_award(std::int32_t points, std::uint8_t reason);
    void tell_team_progress(const GameHudTeamProgressUpdate& update);
    void tell_territory_base(const GameHudTerritoryBaseUpdate& update);
    // A new match's objectives: no progress bars and no bases.
    void reset_objectives();

private:
    GameHudModel model_;
    bool previewing_ = false;
};

}  // namespace quarrion::frontend
