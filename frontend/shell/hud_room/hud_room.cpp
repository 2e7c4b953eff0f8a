// The HUD room: what the other rooms tell the HUD, written into its model.
#include "frontend/shell/hud_room/hud_room_impl.h"

#include <memory>
#include <utility>

#include "frontend/hud/minimap_hud_builder.h"

namespace quarrion::frontend {

namespace {

// `text` in the storage `held` had: an unchanged name asks nothing of the heap.
std::string written_over(std::string& held, std::string_view text) {
    // Moving out leaves `held` valid but with unspecified contents, so the caller has to hand the
    // result to a model setter before that field is read again. `text` must not be a view of
    // `held` itself, because the move can empty the characters it points at.
    std::string out = std::move(held);
    // The assignment reuses the moved buffer whenever the text fits: with room for 40 characters,
    // a 12-character name is copied in place, and only a name longer than 40 allocates. An empty
    // `text` gives an empty string.
    out.assign(text);
    return out;
}

}  // namespace

void HudRoomImpl::reset() {
    // The model is replaced whole rather than cleared field by field, so a field added to
    // GameHudModel starts afresh here without another edit.
    model_ = GameHudModel();
    previewing_ = false;
}

void HudRoomImpl::show_preview() {
    // The sample has to come first: assigning it overwrites the whole model, including any health
    // figure or visibility set before it.
    model_ = sample_game_hud_model();
    model_.set_health(64);
    model_.set_numeric_health_visible(true);
    previewing_ = true;
}

// The preview flag is not looked at, so a previewed model ages like that of a match.
void HudRoomImpl::tick() {
    model_.tick();
}

GameHudSounds HudRoomImpl::take_sounds() {
    return model_.take_sounds();
}

void HudRoomImpl::toggle_visible() {
    model_.toggle_hud();
}

void HudRoomImpl::toggle_help() {
    model_.toggle_help();
}

void HudRoomImpl::set_help_open(bool open) {
    model_.set_help_open(open);
}

void HudRoomImpl::show_full_map(bool visible) {
    model_.set_full_map_visible(visible);
}

void HudRoomImpl::show_toolbar(std::span<const GameHudInventorySlot> slots,
                               std::optional<std::size_t> selected, bool visible) {
    // Copied over the slots shown last, whose strings keep their storage.
    std::vector<GameHudInventorySlot> shown = std::move(model_.inventory_slots);
    // Old elements are overwritten in place where both lists have one: going from five slots to
    // three assigns three and destroys two, and the vector's capacity stays. `slots` must not span
    // the model's own inventory_slots, which the move above has already emptied.
    shown.assign(slots.begin(), slots.end());
    model_.set_inventory_state(std::move(shown), selected, visible);
}

// Spread and centre dot are written even when `visible` is false, so the geometry is current when
// the crosshair comes back. hide_crosshair() changes the visibility alone.
void HudRoomImpl::show_crosshair(bool visible, double spread, bool centre_dot) {
    model_.set_crosshair_visible(visible);
    model_.set_crosshair_geometry(spread, centre_dot);
}

void HudRoomImpl::hide_crosshair() {
    model_.set_crosshair_visible(false);
}

void HudRoomImpl::show_ammo(std::string_view icon, std::int32_t count,
                            std::optional<std::int32_t> reserve, bool visible) {
    // The storage is borrowed from counter.icon, the same field that show_prefab_cost() and
    // show_flare_cost() borrow from, so `icon` must come from outside that field.
    model_.set_ammo_state(written_over(model_.counter.icon, icon), count, reserve, visible);
}

void HudRoomImpl::show_block_cost(std::int32_t cost, bool affordable, ui::ColorRgba8 tint,
                                  bool visible) {
    // No icon is passed for a block cost, so there is no string to recycle here.
    model_.set_block_cost_state(cost, affordable, tint, visible);
}

void HudRoomImpl::show_prefab_cost(std::string_view icon, std::int32_t cost, bool affordable,
                                   ui::ColorRgba8 tint, bool visible) {
    model_.set_prefab_cost_state(written_over(model_.counter.icon, icon), cost, affordable, tint,
                                 visible);
}

void HudRoomImpl::show_flare_cost(std::string_view icon, std::int32_t count, ui::ColorRgba8 tint,
                                  bool visible) {
    model_.set_flare_cost_state(written_over(model_.counter.icon, icon), count, tint, visible);
}

void HudRoomImpl::show_palette(std::span<const ui::ColorRgba8> colors, std::size_t columns,
                               bool visible, bool editor_layout) {
    // The same reuse as in show_toolbar(): the old vector is taken out, refilled from the span and
    // moved back in, so `colors` must not view palette_colors.
    std::vector<ui::ColorRgba8> shown = std::move(model_.palette_colors);
    shown.assign(colors.begin(), colors.end());
    // The std::nullopt is fixed here; callers of the room have no way to supply that argument.
    model_.set_palette_state(std::move(shown), columns, std::nullopt, visible, editor_layout);
}

void HudRoomImpl::show_blocks(std::string_view icon, std::int32_t count, std::int32_t capacity,
                              bool visible) {
    model_.set_block_state(written_over(model_.block_icon, icon), count, capacity, visible);
}

void HudRoomImpl::show_numeric_health(bool visible) {
    model_.set_numeric_health_visible(visible);
}

void HudRoomImpl::show_player_score(std::int32_t score, bool visible) {
    model_.set_player_score(score, visible);
}

void HudRoomImpl::show_team(hud_layout::Team team, std::optional<ui::ColorRgba8> color) {
    model_.set_team(team);
    // Without a colour the setter is not called at all, so no default colour is written. A given
    // colour goes in after the team and is the later write of the two.
    if (color) model_.set_team_color(*color);
}

void HudRoomImpl::show_class(std::string_view portrait, bool vip, double health_damage_multiplier) {
    model_.set_health_damage_multiplier(health_damage_multiplier);
    // The portrait name is rebuilt in portrait_texture's own storage, so repeating the same class
    // each tick needs no allocation.
    model_.set_class_portrait(written_over(model_.portrait_texture, portrait), vip);
}

void HudRoomImpl::show_intel_carrier(std::uint8_t team, bool carrying) {
    model_.set_intel_carrier(team, carrying);
}

void HudRoomImpl::show_jetpack_fuel(double fraction, bool visible) {
    model_.set_jetpack_fuel(fraction, visible);
}

void HudRoomImpl::show_ability_hint(std::string_view hint) {
    // The field is written directly, and assign() keeps its capacity, so written_over() is not
    // needed.
    model_.ability_hint.assign(hint);
}

void HudRoomImpl::show_worn_states(bool disguise, bool parachute) {
    model_.set_disguise_active(disguise);
    model_.set_parachute_active(parachute);
}

void HudRoomImpl::show_team_scores(GameHudTeamScore first, GameHudTeamScore second, bool visible) {
    model_.set_team_scores(first, second, visible);
}

void HudRoomImpl::show_match_clock(double seconds, bool active,
                                   hud_layout::TimerPlacement placement, bool below_minimap) {
    model_.set_match_clock(seconds, active, placement, below_minimap);
}

void HudRoomImpl::show_minimap(const MinimapHudInputs& inputs) {
    // The translation from match inputs to minimap state is done by this free function, which
    // receives the whole model to write into.
    apply_minimap_hud_state(model_, inputs);
}

void HudRoomImpl::clear_minimap() {
    // A default-constructed state replaces the old one, so nothing of the previous world's minimap
    // is carried over.
    model_.set_minimap(GameHudMinimapState{});
}

void HudRoomImpl::show_help(std::vector<std::string> lines, std::string close_hint,
                            double delay_seconds) {
    // The texts are taken by value and moved on, so a caller that passes temporaries pays for no
    // second copy. The banner functions and tell_kill() do the same.
    model_.set_help_messages(std::move(lines), std::move(close_hint), delay_seconds);
}

void HudRoomImpl::show_banner(std::string text, bool replace, double seconds) {
    model_.set_big_message(std::move(text), replace, seconds);
}

void HudRoomImpl::show_background_banner(std::string text, double seconds) {
    model_.set_background_big_message(std::move(text), seconds);
}

void HudRoomImpl::hide_banner_if(std::string_view text) {
    // The comparison is left to the model; a caller can ask to withdraw its own text without first
    // checking what is showing.
    model_.hide_big_message_if(text);
}

void HudRoomImpl::tell_health(std::int32_t health) {
    model_.set_health(health);
}

void HudRoomImpl::tell_damage_from(double angle_degrees) {
    model_.add_damage_indicator(angle_degrees);
}

void HudRoomImpl::tell_hit_confirmed() {
    model_.confirm_hit();
}

void HudRoomImpl::tell_kill(std::optional<std::string> killer, ui::ColorRgba8 killer_color,
                            std::string icon, double icon_width, std::string victim,
                            ui::ColorRgba8 victim_color) {
    // An empty `killer` is passed on as an empty optional, not as an empty name, so the model can
    // tell the two apart.
    model_.add_kill(std::move(killer), killer_color, std::move(icon), icon_width, std::move(victim),
                    victim_color);
}

void HudRoomImpl::tell_respawn_time(std::uint8_t seconds) {
    model_.set_respawn_time(seconds);
}

void HudRoomImpl::clear_respawn() {
    model_.clear_respawn();
}

void HudRoomImpl::tell_score_award(std::int32_t points, std::uint8_t reason) {
    model_.add_score_award(points, reason);
}

void HudRoomImpl::tell_team_progress(const GameHudTeamProgressUpdate& update) {
    model_.update_team_progress(update);
}

void HudRoomImpl::tell_territory_base(const GameHudTerritoryBaseUpdate& update) {
    model_.update_territory_base(update);
}

// Narrower than reset(): team progress and territory bases are reset, while the preview flag and
// the rest of the room's state are not addressed.
void HudRoomImpl::reset_objectives() {
    model_.reset_team_progress();
    model_.reset_territory_bases();
}

std::unique_ptr<HudRoom> HudRoom::make() {
    // The concrete type is complete only where the private header is included, so the factory is
    // defined here. Callers destroy the room through HudRoom's virtual destructor.
    return std::make_unique<HudRoomImpl>();
}

}  // namespace quarrion::frontend
