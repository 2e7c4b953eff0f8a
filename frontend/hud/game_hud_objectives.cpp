// The HUD's match objectives: team scores and progress bars with their debris,
// territory bases, the match clock and the respawn countdown.
#include <algorithm>
#include <cmath>

#include "frontend/hud/game_hud.h"

namespace quarrion::frontend {

namespace {

// Length of one base flash, in the unit of tick_seconds: the strength falls from 1 to 0 over the
// first 0.8 of it (about 0.84) and stays 0 for the rest.
constexpr double flash_cycle = 1.0471975511965976;  // pi / 3

}  // namespace

// Mode 0 takes the roster count and ignores server_value; other modes do the reverse. The second
// result is false for mode 3 only.
GameHudHeadCount resolve_game_hud_head_count(std::uint8_t score_mode, std::int32_t server_value,
                                             std::int32_t roster_count) {
    return {score_mode != 0 ? server_value : roster_count, score_mode != 3};
}

// Unknown values give nullopt instead of a default; an update without an icon leaves the bar's
// icon as it was.
std::optional<GameHudTeamProgressIcon> team_progress_icon_from_wire(std::uint8_t wire) {
    if (wire == 0) return GameHudTeamProgressIcon::base;
    if (wire == 1) return GameHudTeamProgressIcon::diamond;
    return std::nullopt;
}

void GameHudModel::set_team_scores(GameHudTeamScore first, GameHudTeamScore second, bool visible) {
    first_team_score = first;
    second_team_score = second;
    team_scores_visible = visible;
    // Only the first bar of a team takes the colour. An empty score colour empties the bar's too,
    // and drawing then falls back to team_color.
    for (const GameHudTeamScore* score : {&first_team_score, &second_team_score}) {
        for (GameHudTeamProgress& bar : team_progress) {
            if (bar.team == score->team) {
                bar.color = score->color;
                break;
            }
        }
    }
}

// The bar counts down as the incoming value goes up: with progress_max 100, a value of 30 leaves
// current at 70. An update for a team without a bar is dropped before any field changes.
void GameHudModel::update_team_progress(const GameHudTeamProgressUpdate& update) {
    GameHudTeamProgress* bar = nullptr;
    for (GameHudTeamProgress& candidate : team_progress) {
        if (candidate.team == update.team) {
            bar = &candidate;
            break;
        }
    }
    if (bar == nullptr) return;
    if (!update.percent) progress_max = update.max_value;
    progress_percent = update.percent;
    bar->visible = update.visible;
    bar->track_change = update.track_change;
    if (update.icon) bar->icon = *update.icon;
    const double v = update.value;
    // A value of 0 fills the bar and returns early, so a return to full throws no debris.
    if (v == 0.0) {
        bar->previous = 0.0;
        bar->current = progress_max;
        return;
    }
    const double c = progress_max - v;
    double e = c;
    if (update.track_change) {
        e = bar->current;
        bar->current = c;
        bar->previous = e;
        // Debris needs a bar that fell or stayed level; a rise from 60 to 70 updates the numbers
        // and stops here.
        if (!update.burst || !(c <= e)) return;
    } else {
        bar->current = c;
        bar->previous = c;
        if (!update.burst) return;
    }
    if (progress_debris.size() >= max_progress_debris) return;
    const double drop = e - c;
    const bool blue = bar->team == hud_layout::Team::blue;
    GameHudProgressDebris piece;
    piece.x = blue ? -77.0 : 57.0;
    piece.y = 0.0;
    piece.dir_x = blue ? -1.0 : 1.0;
    piece.dir_y = -1.0;
    // Life and fade end together: 0.5 of life at an alpha rate of -2 takes alpha from 1 to 0.
    piece.life = 0.5;
    piece.speed = 200.0;
    // Only drops below 0.1 scale with their size, so 0.05 starts at 0.02; larger ones start at
    // 0.5. Without track_change e equals c, and the piece starts at 0 and grows by scale_rate.
    piece.scale = 100.0 * drop < 10.0 ? drop * 0.4 : 0.5;
    piece.scale_rate = 0.8;
    piece.alpha = 1.0;
    piece.alpha_rate = -2.0;
    piece.color = bar->color ? *bar->color : hud_layout::team_color(bar->team);
    progress_debris.push_back(piece);
}

void GameHudModel::reset_team_progress() {
    team_progress = default_team_progress();
    progress_max = 100.0;
    progress_percent = true;
    progress_debris.clear();
}

void GameHudModel::update_territory_base(const GameHudTerritoryBaseUpdate& update) {
    if (update.index >= territory_base_count) return;
    // The first update of any kind creates the slot, even one that hides the base, and
    // append_territory_bases counts it from then on.
    std::optional<GameHudTerritoryBase>& slot = territory_bases[update.index];
    if (!slot) {
        slot.emplace();
        slot->index = update.index;
    }
    GameHudTerritoryBase& base = *slot;
    // Kinds 3, 4, 6 and 7 only switch a flag, so the owner, capturer and progress they carry are
    // ignored.
    const bool takes_values = update.kind < 3 || update.kind == 5 || update.kind >= 8;
    if (takes_values) {
        base.owner = update.owner;
        base.capturer = update.capturer;
        base.progress = update.progress;
    }
    switch (update.kind) {
        case 1:
            base.visible = true;
            break;
        case 2:
            base.visible = false;
            break;
        case 3:
            base.highlighted = true;
            break;
        case 4:
            base.highlighted = false;
            break;
        case 6:
            base.flashing = true;
            break;
        case 7:
            base.flashing = false;
            break;
        default:
            break;
    }
}

void GameHudModel::reset_territory_bases() {
    territory_bases.fill(std::nullopt);
}

void GameHudModel::set_match_clock(double seconds, bool active,
                                   hud_layout::TimerPlacement placement, bool below_minimap) {
    match_clock_seconds = seconds > 0.0 ? seconds : 0.0;  // NaN counts as 0
    match_clock_active = active;
    timer_placement = placement;
    clock_below_minimap = below_minimap;
}

// 0 hides the countdown and 255 shows it without a running time. Beep flags left from an earlier
// countdown are dropped.
void GameHudModel::set_respawn_time(std::uint8_t seconds) {
    respawn_visible = seconds != 0;
    respawn_never = seconds == 255;
    respawn_seconds = respawn_never ? 0.0 : static_cast<double>(seconds);
    sounds.respawn_final_beep = false;
    sounds.respawn_beep = false;
}

void GameHudModel::clear_respawn() {
    respawn_seconds = 0.0;
    respawn_visible = false;
    respawn_never = false;
    sounds.respawn_final_beep = false;
    sounds.respawn_beep = false;
}

void GameHudModel::tick_debris() {
    for (GameHudProgressDebris& piece : progress_debris) {
        piece.life -= tick_seconds;
        piece.x += piece.speed * tick_seconds * piece.dir_x;
        piece.y += piece.speed * tick_seconds * piece.dir_y;
        piece.scale += piece.scale_rate * tick_seconds;
        piece.alpha = std::min(1.0, piece.alpha + piece.alpha_rate * tick_seconds);
    }
    std::erase_if(progress_debris,
                  [](const GameHudProgressDebris& piece) { return piece.life <= 0.0; });
}

void GameHudModel::tick_territory_bases() {
    for (std::optional<GameHudTerritoryBase>& slot : territory_bases) {
        if (!slot || !slot->flashing) continue;
        double t = slot->flash_time + tick_seconds;
        if (t > flash_cycle) t -= flash_cycle;
        slot->flash_time = t;
        const double r = t / flash_cycle;
        slot->flash_strength = r < 0.8 ? 1.0 - r / 0.8 : 0.0;
    }
}

void GameHudModel::tick_match_clock() {
    if (match_clock_active) match_clock_seconds = std::max(0.0, match_clock_seconds - tick_seconds);
}

void GameHudModel::tick_respawn() {
    if (!respawn_visible || respawn_never) return;
    const double old = respawn_seconds;
    const double next = old - tick_seconds;
    // respawn_visible stays set at zero; clear_respawn or a new time of 0 ends the countdown's
    // display.
    if (next <= 0.0) {
        respawn_seconds = 0.0;
        return;
    }
    respawn_seconds = next;
    // A beep belongs to the tick that crosses a whole second: 4.01 to 3.99 and 3.01 to 2.99 set
    // the normal one, 2.01 to 1.99 the final one, and 1.01 to 0.99 none.
    if (std::trunc(old) != std::trunc(next) && next > 1.0) {
        if (next <= 2.0) {
            sounds.respawn_final_beep = true;
        } else if (next <= 4.0) {
            sounds.respawn_beep = true;
        }
    }
}

}  // namespace quarrion::frontend
