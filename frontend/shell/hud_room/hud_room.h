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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/hud/game_hud.h"

namespace quarrion::frontend {

// Seconds the HUD's banner says a failure met in a match.
inline constexpr double failure_notice_seconds = 4.0;

struct MinimapHudInputs;

class HudRoom {
public:
    HudRoom(const HudRoom&) = delete;
    HudRoom& operator=(const HudRoom&) = delete;
    // The room is made by the shell; its state and its private steps
    // are its own (hud_room_impl.h, which only its sources include).
    static std::unique_ptr<HudRoom> make();
    virtual ~HudRoom() = default;

    // What the presentation draws and the other rooms read.
    virtual const GameHudModel& view() const = 0;

    // A new session's HUD: everything as a fresh match shows it.
    virtual void reset() = 0;
    // The design preview: a fresh HUD with every section a match fills
    // showing fixed sample values (the start-up screen "hud"). It lasts
    // until the next session's reset; the session's status feed leaves it
    // alone meanwhile.
    virtual void show_preview() = 0;
    virtual bool previewing() const = 0;
    // Once per step of a world: the timers, the feeds and the help panel.
    virtual void tick() = 0;
    virtual GameHudSounds take_sounds() = 0;

    // The player's keys.
    virtual void toggle_visible() = 0;
    virtual void toggle_help() = 0;
    virtual void set_help_open(bool open) = 0;
    virtual void show_full_map(bool visible) = 0;

    // The session's status, told every tick.
    virtual void show_toolbar(std::span<const GameHudInventorySlot> slots,
                              std::optional<std::size_t> selected, bool visible) = 0;
    virtual void show_crosshair(bool visible, double spread, bool centre_dot) = 0;
    virtual void hide_crosshair() = 0;
    virtual void show_ammo(std::string_view icon, std::int32_t count,
                           std::optional<std::int32_t> reserve, bool visible) = 0;
    virtual void show_block_cost(std::int32_t cost, bool affordable, ui::ColorRgba8 tint,
                                 bool visible) = 0;
    virtual void show_prefab_cost(std::string_view icon, std::int32_t cost, bool affordable,
                                  ui::ColorRgba8 tint, bool visible) = 0;
    virtual void show_flare_cost(std::string_view icon, std::int32_t count, ui::ColorRgba8 tint,
                                 bool visible) = 0;
    virtual void show_palette(std::span<const ui::ColorRgba8> colors, std::size_t columns,
                              bool visible, bool editor_layout) = 0;
    virtual void show_blocks(std::string_view icon, std::int32_t count, std::int32_t capacity,
                             bool visible) = 0;
    virtual void show_numeric_health(bool visible) = 0;
    virtual void show_player_score(std::int32_t score, bool visible) = 0;
    // The local player's team, and its colour where the match names one.
    virtual void show_team(hud_layout::Team team, std::optional<ui::ColorRgba8> color) = 0;
    // The held class: its portrait, whether it is the VIP, and how its
    // health figure scales the damage taken.
    virtual void show_class(std::string_view portrait, bool vip,
                            double health_damage_multiplier) = 0;
    virtual void show_intel_carrier(std::uint8_t team, bool carrying) = 0;
    virtual void show_jetpack_fuel(double fraction, bool visible) = 0;
    // The hint under the toolbar; empty hides it.
    virtual void show_ability_hint(std::string_view hint) = 0;
    virtual void show_worn_states(bool disguise, bool parachute) = 0;
    virtual void show_team_scores(GameHudTeamScore first, GameHudTeamScore second,
                                  bool visible) = 0;
    virtual void show_match_clock(double seconds, bool active, hud_layout::TimerPlacement placement,
                                  bool below_minimap) = 0;
    // The minimap from the match's inputs; clear_minimap() before a world.
    virtual void show_minimap(const MinimapHudInputs& inputs) = 0;
    virtual void clear_minimap() = 0;
    virtual void show_help(std::vector<std::string> lines, std::string close_hint,
                           double delay_seconds) = 0;

    // The banner across the screen: a message in its queue, or one that
    // shows while nothing else does.
    virtual void show_banner(std::string text, bool replace, double seconds) = 0;
    virtual void show_background_banner(std::string text, double seconds) = 0;
    virtual void hide_banner_if(std::string_view text) = 0;

    // The server's events.
    virtual void tell_health(std::int32_t health) = 0;
    virtual void tell_damage_from(double angle_degrees) = 0;
    virtual void tell_hit_confirmed() = 0;
    virtual void tell_kill(std::optional<std::string> killer, ui::ColorRgba8 killer_color,
                           std::string icon, double icon_width, std::string victim,
                           ui::ColorRgba8 victim_color) = 0;
    virtual void tell_respawn_time(std::uint8_t seconds) = 0;
    virtual void clear_respawn() = 0;
    virtual void tell_score_award(std::int32_t points, std::uint8_t reason) = 0;
    virtual void tell_team_progress(const GameHudTeamProgressUpdate& update) = 0;
    virtual void tell_territory_base(const GameHudTerritoryBaseUpdate& update) = 0;
    // A new match's objectives: no progress bars and no bases.
    virtual void reset_objectives() = 0;

protected:
    HudRoom() = default;
};

}  // namespace quarrion::frontend
