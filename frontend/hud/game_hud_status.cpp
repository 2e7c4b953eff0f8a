/*
 * Turns reported game values into the HUD model's stored state, moves that state on by one tick
 * and derives a few display values from it. Many setters clamp counts to zero or more, drop a
 * selection outside its list and fold an empty icon or list into the visible flag, so later
 * readers can rely on the stored fields. The ammo, block cost, prefab cost and flare cost setters
 * all replace one shared counter, so the latest call decides what it shows. Health is stored raw
 * and is divided by the damage multiplier when it is read.
 */
#include "frontend/hud/game_hud.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarrion::frontend {

namespace {

// One full turn in radians, where tick wraps the minimap's pulse phase.
constexpr double two_pi = 6.283185307179586;

std::int32_t not_negative(std::int32_t value) {
    return std::max<std::int32_t>(0, value);
}

constexpr ui::ColorRgba8 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return {r, g, b, 255};
}

// Eight rows of eight: grey, red, orange, yellow, green, cyan, blue, magenta.
constexpr std::array<ui::ColorRgba8, 64> block_palette{
    rgb(15, 15, 15),    rgb(47, 47, 47),    rgb(79, 79, 79),    rgb(111, 111, 111),
    rgb(143, 143, 143), rgb(175, 175, 175), rgb(207, 207, 207), rgb(239, 239, 239),
    rgb(31, 0, 0),      rgb(95, 0, 0),      rgb(159, 0, 0),     rgb(223, 0, 0),
    rgb(255, 31, 31),   rgb(255, 95, 95),   rgb(255, 159, 159), rgb(255, 223, 223),
    rgb(31, 15, 0),     rgb(95, 47, 0),     rgb(159, 79, 0),    rgb(223, 111, 0),
    rgb(255, 143, 31),  rgb(255, 175, 95),  rgb(255, 207, 159), rgb(255, 239, 223),
    rgb(31, 31, 0),     rgb(95, 95, 0),     rgb(159, 159, 0),   rgb(223, 223, 0),
    rgb(255, 255, 31),  rgb(255, 255, 95),  rgb(255, 255, 159), rgb(255, 255, 223),
    rgb(0, 31, 0),      rgb(0, 95, 0),      rgb(0, 159, 0),     rgb(0, 223, 0),
    rgb(31, 255, 31),   rgb(95, 255, 95),   rgb(159, 255, 159), rgb(223, 255, 223),
    rgb(0, 31, 31),     rgb(0, 95, 95),     rgb(0, 159, 159),   rgb(0, 223, 223),
    rgb(31, 255, 255),  rgb(95, 255, 255),  rgb(159, 255, 255), rgb(223, 255, 255),
    rgb(0, 0, 31),      rgb(0, 0, 95),      rgb(0, 0, 159),     rgb(0, 0, 223),
    rgb(31, 31, 255),   rgb(95, 95, 255),   rgb(159, 159, 255), rgb(223, 223, 255),
    rgb(31, 0, 31),     rgb(95, 0, 95),     rgb(159, 0, 159),   rgb(223, 0, 223),
    rgb(255, 31, 255),  rgb(255, 95, 255),  rgb(255, 159, 255), rgb(255, 223, 255),
};

}  // namespace

void GameHudModel::set_health(std::int32_t value) {
    health = not_negative(value);
}

// Zero, negative, NaN and infinite multipliers are all stored as 0. The two health readers test
// for that value before dividing, and then give 0 and plain red.
void GameHudModel::set_health_damage_multiplier(double multiplier) {
    health_damage_multiplier = std::isfinite(multiplier) && multiplier > 0.0 ? multiplier : 0.0;
}

void GameHudModel::set_crosshair_geometry(double spread, bool centre_dot) {
    // Tested first because infinity would pass the comparison below and be stored as a spread.
    if (!std::isfinite(spread)) {
        crosshair_spread = 6.0;
    } else {
        crosshair_spread = spread <= 0.0 ? 0.0 : spread;
    }
    crosshair_centre_dot = centre_dot;
}

void GameHudModel::set_inventory_state(std::vector<GameHudInventorySlot> slots,
                                       std::optional<std::size_t> selected, bool visible) {
    inventory_slots = std::move(slots);
    // Checked against the stored list, since the parameter has already been moved from. With 3
    // slots the valid indices are 0 to 2, so a selection of 3 becomes none.
    selected_slot = selected && *selected < inventory_slots.size() ? selected : std::nullopt;
    // A single slot offers no choice, so the toolbar needs at least two to show.
    toolbar_visible = visible && inventory_slots.size() > 1;
}

void GameHudModel::set_ammo_state(std::string icon, std::int32_t count,
                                  std::optional<std::int32_t> reserve, bool visible) {
    // Starts from a fresh counter, so a tint or icon scale left by one of the cost setters cannot
    // carry over.
    GameHudCounter next;
    next.count = not_negative(count);
    if (reserve) next.reserve = not_negative(*reserve);
    // An empty magazine still counts as sufficient while reserve remains: count 0 with reserve 90
    // gives true, count 0 without a reserve gives false.
    next.sufficient = count > 0 || (reserve && *reserve > 0);
    // Must come before the move below, after which the content of icon is unspecified.
    next.visible = visible && !icon.empty();
    next.icon = std::move(icon);
    counter = std::move(next);
}

void GameHudModel::set_block_cost_state(std::int32_t cost, bool affordable, ui::ColorRgba8 tint,
                                        bool visible) {
    GameHudCounter next;
    next.icon = "png/ui/weapons/block.png";
    next.count = not_negative(cost);
    next.icon_tint = tint;
    // The caller decides affordability; it is not worked out from the cost, so a cost of 0 can
    // still be marked as not affordable.
    next.sufficient = affordable;
    next.visible = visible;
    counter = std::move(next);
}

void GameHudModel::set_prefab_cost_state(std::string icon, std::int32_t cost, bool affordable,
                                         ui::ColorRgba8 tint, bool visible) {
    GameHudCounter next;
    next.count = not_negative(cost);
    // About 0.16. This is the one counter setter that changes the icon scale.
    next.icon_scale = 211.0 / 1320.0;
    next.icon_tint = tint;
    next.sufficient = affordable;
    next.visible = visible && !icon.empty();
    next.icon = std::move(icon);
    counter = std::move(next);
}

void GameHudModel::set_flare_cost_state(std::string icon, std::int32_t count, ui::ColorRgba8 tint,
                                        bool visible) {
    GameHudCounter next;
    next.count = not_negative(count);
    next.icon_tint = tint;
    // Holds even for a count of 0, so the flare counter is never marked as insufficient.
    next.sufficient = true;
    next.visible = visible && !icon.empty();
    next.icon = std::move(icon);
    counter = std::move(next);
}

void GameHudModel::set_palette_state(std::vector<ui::ColorRgba8> colors, std::size_t columns,
                                     std::optional<std::size_t> selection, bool visible,
                                     bool editor_layout) {
    palette_colors = std::move(colors);
    // At least one column, so that a row can be found by dividing an index by it.
    palette_columns = columns == 0 ? 1 : columns;
    palette_selection = selection && *selection < palette_colors.size() ? selection : std::nullopt;
    palette_visible = visible && !palette_colors.empty();
    palette_editor_layout = editor_layout;
}

void GameHudModel::set_player_score(std::int32_t score, bool visible) {
    player_score = not_negative(score);
    score_visible = visible;
}

void GameHudModel::set_team(hud_layout::Team team) {
    local_team = team;
    // Cached together with the team, so the two must change together.
    local_team_color = hud_layout::team_color(team);
}

void GameHudModel::set_class_portrait(std::string texture, bool vip) {
    portrait_texture = std::move(texture);
    portrait_vip = vip;
}

void GameHudModel::set_block_state(std::string icon, std::int32_t count, std::int32_t capacity,
                                   bool visible) {
    block_icon = std::move(icon);
    // Count and capacity are clamped separately; a count above the capacity is kept as it is.
    block_count = not_negative(count);
    block_capacity = not_negative(capacity);
    blocks_visible = visible;
}

void GameHudModel::set_jetpack_fuel(double fraction, bool visible) {
    if (fraction < 0.0) {
        jetpack_fuel = 0.0;
    } else if (fraction > 1.0) {
        jetpack_fuel = 1.0;
    } else {
        // NaN fails both comparisons above and ends here, where it becomes 0. Positive infinity
        // has already become 1.
        jetpack_fuel = std::isnan(fraction) ? 0.0 : fraction;
    }
    jetpack_visible = visible;
}

void GameHudModel::set_minimap(GameHudMinimapState state) {
    // A non-finite centre or phase hides the map, though the rest of the state is still stored. A
    // bad phase would not recover by itself, since fmod in tick turns infinity into NaN and keeps
    // NaN.
    if (!std::isfinite(state.centre_x) || !std::isfinite(state.centre_y) ||
        !std::isfinite(state.zone_pulse_phase))
        state.visible = false;
    // Lists over the limit lose their tail, so entries that matter most belong at the front.
    if (state.zones.size() > max_minimap_zones) state.zones.resize(max_minimap_zones);
    if (state.markers.size() > max_minimap_markers) state.markers.resize(max_minimap_markers);
    minimap = std::move(state);
}

void GameHudModel::set_intel_carrier(std::uint8_t team, bool carrying) {
    intel_team = team;
    // Teams other than 2 and 3 are remembered but never count as carrying.
    intel_carried = carrying && (team == 2 || team == 3);
}

GameHudSounds GameHudModel::take_sounds() {
    // Returns the collected sounds and resets them in one step, so a second call straight after
    // gets a default set and nothing is played twice.
    return std::exchange(sounds, GameHudSounds{});
}

void GameHudModel::tick() {
    // Stops at zero, at which point crosshair_color goes back to the normal colour.
    hit_confirm_seconds = std::max(0.0, hit_confirm_seconds - tick_seconds);
    tick_debris();
    // Wrapping keeps the phase small over a long match: 6.25 + 0.1 = 6.35 becomes about 0.067. One
    // cycle takes about 63 ticks.
    minimap.zone_pulse_phase = std::fmod(minimap.zone_pulse_phase + 0.1, two_pi);
    tick_territory_bases();
    tick_match_clock();
    tick_respawn();
    tick_damage_indicators();
    tick_kill_feed();
    tick_score_awards();
    tick_big_message();
    tick_help();
}

std::int32_t GameHudModel::displayed_health() const {
    if (!(health_damage_multiplier > 0.0)) return 0;
    // Rounds up so that a survivor never reads 0: health 1 with multiplier 2 is 0.5 and shows as
    // 1.
    const double v = std::ceil(static_cast<double>(health) / health_damage_multiplier);
    if (!(v > 0.0)) return 0;
    // Checked before the cast, because converting a double outside the integer's range is
    // undefined; a tiny multiplier can push the quotient that far.
    if (v > 2147483647.0) return 2147483647;
    return static_cast<std::int32_t>(v);
}

ui::ColorRgba8 GameHudModel::health_text_color() const {
    if (!(health_damage_multiplier > 0.0)) return {255, 0, 0, 255};
    const double v = static_cast<double>(health) / health_damage_multiplier;
    if (v >= 20.0) return {255, 255, 255, 255};
    // Fades from white at 20 to red at 0. A quotient of 10 gives a share of 0.5 and green and blue
    // of 128. The quotient is not rounded up here, so 19.5 displays as 20 but is already slightly
    // tinted.
    const double share = std::max(0.0, v / 20.0);
    const auto k = static_cast<std::uint8_t>(std::lround(255.0 * share));
    return {255, k, k, 255};
}

ui::ColorRgba8 GameHudModel::crosshair_color() const {
    return hit_confirm_seconds > 0.0 ? hit_crosshair_color : normal_crosshair_color;
}

std::array<GameHudTeamProgress, 3> GameHudModel::default_team_progress() {
    std::array<GameHudTeamProgress, 3> bars{};
    bars[0].team = hud_layout::Team::blue;
    bars[1].team = hud_layout::Team::green;
    bars[2].team = hud_layout::Team::neutral;
    return bars;
}

double retail_jetpack_fuel_fraction(double fuel) {
    // Infinite fuel gives 0 here, unlike set_jetpack_fuel, which turns a positive infinite
    // fraction into 1. Finite fuel is on a scale of 100: 50 gives 0.5 and 150 gives 1.
    if (!std::isfinite(fuel)) return 0.0;
    const double f = fuel / 100.0;
    if (f < 0.0) return 0.0;
    return std::min(1.0, f);
}

std::span<const ui::ColorRgba8> retail_block_palette() {
    // The span views a table with static storage, so it stays valid for the whole run.
    return block_palette;
}

}  // namespace quarrion::frontend
