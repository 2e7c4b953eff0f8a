/*
 * Declares the concrete HUD room, a thin layer that turns calls from the rest of the frontend into
 * writes on one GameHudModel held by value. Data goes in through the show and tell functions and
 * comes out through view() for drawing and take_sounds() for audio, with tick() moving the timed
 * parts on between them. reset() and show_preview() replace the model outright, so whatever was
 * told before either call is lost and has to be told again.
 */
#pragma once
// The HUD room's state and its private steps. Only the room's own
// sources include this header; every other source reaches the room
// through hud_room.h, whose notes tell what each function does.
#include "frontend/shell/hud_room/hud_room.h"

namespace quarrion::frontend {

// None of the functions that write to the model check previewing_, so a caller that must leave the
// preview untouched has to ask previewing() first.
class HudRoomImpl final : public HudRoom {
public:
    HudRoomImpl() = default;
    HudRoomImpl(const HudRoomImpl&) = delete;
    HudRoomImpl& operator=(const HudRoomImpl&) = delete;

    // Returns a reference, not a snapshot: it stays valid while the room lives and shows later
    // changes. Don't keep pointers or views into the model's strings and lists across a call that
    // changes it, because their storage is moved and rewritten.
    const GameHudModel& view() const override { return model_; }
    void reset() override;
    void show_preview() override;
    bool previewing() const override { return previewing_; }
    void tick() override;
    // Not const, because taking the sounds changes the model; a second reader would not get the
    // same sounds again.
    GameHudSounds take_sounds() override;
    void toggle_visible() override;
    void toggle_help() override;
    void set_help_open(bool open) override;
    void show_full_map(bool visible) override;
    // The span is read only during the call and its slots are copied, so the caller's list may
    // change or go afterwards.
    void show_toolbar(std::span<const GameHudInventorySlot> slots,
                      std::optional<std::size_t> selected, bool visible) override;
    void show_crosshair(bool visible, double spread, bool centre_dot) override;
    void hide_crosshair() override;
    void show_ammo(std::string_view icon, std::int32_t count, std::optional<std::int32_t> reserve,
                   bool visible) override;
    void show_block_cost(std::int32_t cost, bool affordable, ui::ColorRgba8 tint,
                         bool visible) override;
    void show_prefab_cost(std::string_view icon, std::int32_t cost, bool affordable,
                          ui::ColorRgba8 tint, bool visible) override;
    void show_flare_cost(std::string_view icon, std::int32_t count, ui::ColorRgba8 tint,
                         bool visible) override;
    void show_palette(std::span<const ui::ColorRgba8> colors, std::size_t columns, bool visible,
                      bool editor_layout) override;
    void show_blocks(std::string_view icon, std::int32_t count, std::int32_t capacity,
                     bool visible) override;
    void show_numeric_health(bool visible) override;
    void show_player_score(std::int32_t score, bool visible) override;
    void show_team(hud_layout::Team team, std::optional<ui::ColorRgba8> color) override;
    void show_class(std::string_view portrait, bool vip, double health_damage_multiplier) override;
    void show_intel_carrier(std::uint8_t team, bool carrying) override;
    void show_jetpack_fuel(double fraction, bool visible) override;
    void show_ability_hint(std::string_view hint) override;
    void show_worn_states(bool disguise, bool parachute) override;
    void show_team_scores(GameHudTeamScore first, GameHudTeamScore second, bool visible) override;
    void show_match_clock(double seconds, bool active, hud_layout::TimerPlacement placement,
                          bool below_minimap) override;
    void show_minimap(const MinimapHudInputs& inputs) override;
    void clear_minimap() override;
    void show_help(std::vector<std::string> lines, std::string close_hint,
                   double delay_seconds) override;
    void show_banner(std::string text, bool replace, double seconds) override;
    void show_background_banner(std::string text, double seconds) override;
    void hide_banner_if(std::string_view text) override;
    void tell_health(std::int32_t health) override;
    void tell_damage_from(double angle_degrees) override;
    void tell_hit_confirmed() override;
    void tell_kill(std::optional<std::string> killer, ui::ColorRgba8 killer_color, std::string icon,
                   double icon_width, std::string victim, ui::ColorRgba8 victim_color) override;
    void tell_respawn_time(std::uint8_t seconds) override;
    void clear_respawn() override;
    void tell_score_award(std::int32_t points, std::uint8_t reason) override;
    void tell_team_progress(const GameHudTeamProgressUpdate& update) override;
    void tell_territory_base(const GameHudTerritoryBaseUpdate& update) override;
    void reset_objectives() override;

private:
    // Starts default-constructed, the same state reset() gives it, so a new room is usable before
    // the first reset.
    GameHudModel model_;
    // Set by show_preview() and cleared by reset(), and by nothing else in the room.
    bool previewing_ = false;
};

}  // namespace quarrion::frontend
