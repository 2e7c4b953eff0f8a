// The results overlay: level screenshot, team columns with their top awards,
// the result line and title, and the rank-up bar or the scoreboard hint.
#include <algorithm>
#include <cmath>

#include "frontend/localization/english_text.h"
#include "frontend/match/match_overlays.h"
#include "frontend/match/overlay_draw.h"
#include "frontend/match/retail_progression.h"
#include "frontend/screens/match_menus/match_result_message.h"
#include "frontend/screens/match_menus/team_state.h"
#include "network/protocol168/packets/roster.h"
#include "world/lighting/map_catalog.h"

namespace quarrion::frontend {
namespace {

// The column colours are fixed here; the overlay does not take them from the team state's own team
// colours.
constexpr ui::ColorRgba8 rank_green{104, 173, 87, 255};
constexpr ui::ColorRgba8 pulse_green{192, 255, 132, 255};
constexpr ui::ColorRgba8 blue{44, 117, 179, 255};
constexpr ui::ColorRgba8 green{137, 179, 44, 255};

// Opacity counts in thousandths, so the default of 1000 is fully opaque and 500 is half.
void push_sprite_in(ui::DrawList& list, std::string asset, ui::DrawRect rect,
                    ui::CoordinateSpace space, ui::ColorRgba8 color = overlay_white,
                    std::uint16_t opacity = 1000) {
    push_overlay_sprite(list, std::move(asset), rect,
                        {.space = space, .color = color, .opacity = opacity});
}

constexpr auto centre = ui::HorizontalTextAlignment::Center;
constexpr auto squeeze = ui::TextFit::ScaleToWidth;

// One team's half of the panel, filled in by build and drawn by append_column. Team 2 uses the
// left half and team 3 the right.
struct Column {
    double x;
    double icon_x;
    std::string_view suffix;
    ui::ColorRgba8 color;
    // Borrowed from the team state given to build, so that state must outlive the column.
    const std::string* name;
    std::int32_t score;
    bool shows_score;
    bool shows_limit;
    // Left edge of the 100-wide score box. The left column aligns right inside it and the right
    // column aligns left, so both scores sit near the middle of the panel.
    double score_x;
    ui::HorizontalTextAlignment score_alignment;
    std::vector<MatchAward> awards;
};

// An award that carries its own player name also supplies the team, and the roster is not asked.
// Otherwise the player is looked up by id, and the result is empty when the roster does not hold
// that id.
std::optional<std::uint8_t> player_team_of(const MatchAward& award,
                                           const network::Protocol168Roster& roster) {
    if (award.player_name) return award.player_team;
    if (const auto* player = roster.player(award.player_id)) return player->team;
    return std::nullopt;
}

// Only teams 2 and 3 have a column, so an empty value or another team number counts as not
// playing.
bool playing(std::optional<std::uint8_t> team) {
    return team && (*team == 2 || *team == 3);
}

void append_column(ui::DrawList& list, const Column& column, std::int32_t score_limit,
                   const network::Protocol168Roster& roster) {
    constexpr auto canvas = ui::CoordinateSpace::Canvas;
    push_sprite_in(list, "png/ui/icons/deuce_head_" + std::string(column.suffix) + ".png",
                   {column.icon_x, 445, 46, 44}, canvas);
    push_sprite_in(list, "png/ui/icons/deuce_head_colour_" + std::string(column.suffix) + ".png",
                   {column.icon_x, 445, 46, 44}, canvas, column.color);
    // The name box narrows from 339 to 314 when a score shares the line, and a long name is scaled
    // down to fit it.
    push_overlay_text(list, literal_text(*column.name),
                      {column.x, 455, column.shows_score ? 314.0 : 339.0, 30},
                      {.size = 32.0,
                       .color = column.color,
                       .horizontal = centre,
                       .uppercase = true,
                       .fit = squeeze});
    if (column.shows_score) {
        std::string score = std::to_string(column.score);
        // With a score of 184 and a limit of 200 this gives "184/200"; without the limit it stays
        // "184".
        if (column.shows_limit) score.append(1, '/').append(std::to_string(score_limit));
        push_overlay_text(list, "LITERAL|" + score, {column.score_x, 455, 100, 30},
                          {.size = 32.0,
                           .color = column.color,
                           .horizontal = column.score_alignment,
                           .fit = squeeze});
    }
    std::size_t row = 0;
    for (const MatchAward& award : column.awards) {
        if (row >= 3) break;
        // Name and team are taken from the same source, either both from the award or both from
        // the roster, so a row cannot mix two players.
        std::optional<std::string> name = award.player_name;
        std::optional<std::uint8_t> team =
            award.player_name ? std::optional(award.player_team) : std::nullopt;
        if (!name) {
            if (const auto* player = roster.player(award.player_id)) {
                name = player->name;
                team = player->team;
            }
        }
        // A player who cannot be named is skipped before row advances, so the next award takes
        // this slot and no gap appears.
        if (!name) continue;
        // Row colours follow the player's team, not the column. A team 3 player listed in the left
        // column still gets green text.
        const bool t3 = team == 3;
        const double r = static_cast<double>(row);
        const bool even = row % 2 == 0;
        const ui::ColorRgba8 back =
            even ? (t3 ? ui::ColorRgba8{55, 63, 36, 255} : ui::ColorRgba8{36, 51, 63, 255})
                 : (t3 ? ui::ColorRgba8{35, 43, 16, 255} : ui::ColorRgba8{16, 31, 43, 255});
        // Rows are 16 high and their text baseline lies 12 below the top. Row 2 covers 526 to 542
        // with its baseline at 538.
        push_sprite_in(list, "png/high/white.png", {column.x, 494 + 16 * r, 314, 16}, canvas, back);
        const OverlayTextStyle row_style{.font = overlay_sans_font,
                                         .size = 11.0,
                                         .color = t3 ? green : blue,
                                         .vertical = ui::VerticalTextAlignment::Baseline,
                                         .fit = squeeze};
        push_overlay_text(list, literal_text(*name), {column.x + 13.14, 506 + 16 * r, 86.06, 0},
                          row_style);
        push_overlay_text(list, std::string(retail_game_stat_award_label(award.award)),
                          {column.x + 104.2, 506 + 16 * r, 204.8, 0}, row_style);
        ++row;
    }
}

// Draws the track, the filled part, the border and three labels, then adds the glow and the large
// level number while a level pulse runs.
void append_rank_up_bar(ui::DrawList& list, const MatchRankUpFrame& f,
                        const std::function<std::string(std::string_view)>& localize) {
    constexpr auto canvas = ui::CoordinateSpace::Canvas;
    // Turns a fraction into thousandths, so 0.5 becomes 500. The clamp keeps the result in range
    // before it is narrowed to 16 bits.
    const auto a =
        static_cast<std::uint16_t>(std::clamp(std::lround(1000.0 * f.opacity), 0L, 1000L));
    push_sprite_in(list, "png/high/white.png", {74, 559, 653, 18}, canvas, {8, 10, 5, 255}, a);
    // A level with no positive span leaves the track empty, which also avoids dividing by zero.
    const double span = f.level_end - f.level_start;
    if (span > 0.0) {
        // The filled share of the current level. With a start of 2400, an end of 2520 and a score
        // of 2480, q is 80 / 120 and the fill is about 435 of 653 wide. A share above 1 stops at
        // the full width, and one at or below 0 draws no fill.
        const double q = (f.score - f.level_start) / span;
        if (q > 0.0) {
            const double width = q > 1.0 ? 653.0 : 653.0 * q;
            push_sprite_in(list, "png/high/white.png", {74, 559, width, 18}, canvas,
                           f.level_pulse ? pulse_green : rank_green, a);
        }
    }
    push_sprite_in(list, "png/ui/in_game_menus/view_game_stats_rankup_bar_stroke.png",
                   {71, 556, 658, 24}, canvas, {255, 255, 255, 255}, a);
    // A negative reason is raised to 0 first, since the unsigned cast would otherwise turn it into
    // a huge number.
    push_overlay_text(
        list, retail_score_reason_label(static_cast<std::uint32_t>(std::max(f.reason, 0))),
        {300, 557, 200, 18},
        {.size = 14.0, .color = rank_green, .horizontal = centre, .fit = squeeze, .opacity = a});
    // Drops the fraction, so 2519.9 reads "2519". Converting a double outside the 64-bit range is
    // undefined, so such values are pinned to the limits and non-finite ones read "0". The upper
    // test uses >= because that constant rounds up to 2^63 as a double, one past the largest
    // integer.
    const auto whole = [](double v) {
        if (!std::isfinite(v)) return std::string("0");
        if (v >= 9223372036854775807.0) return std::to_string(INT64_MAX);
        if (v <= -9223372036854775808.0) return std::to_string(INT64_MIN);
        return std::to_string(static_cast<std::int64_t>(v));
    };
    push_overlay_text(list, "LITERAL|" + whole(f.score) + " / " + whole(f.level_end),
                      {81, 557, 98, 18},
                      {.size = 14.0, .color = rank_green, .fit = squeeze, .opacity = a});
    // The English word stays when there is no localizer, or when it answers with nothing or with
    // the key itself.
    std::string word = "Level";
    if (localize) {
        std::string localized = localize("LEVEL");
        if (!localized.empty() && localized != "LEVEL") word = std::move(localized);
    }
    push_overlay_text(list, literal_text(word + " " + std::to_string(f.level)), {567, 553, 150, 20},
                      {.size = 14.0,
                       .color = rank_green,
                       .horizontal = ui::HorizontalTextAlignment::Right,
                       .fit = squeeze,
                       .opacity = a});
    if (!f.level_pulse) return;
    const double p = f.pulse_time;
    // A triangle over pulse_time: it rises from 0 to 1 at 0.3 and is back at 0 by 0.6. At 0.45 it
    // is 0.5, which gives a glow of 500 at full opacity. Later values turn negative and are held
    // at 0 below, so the glow is then left out.
    const double g = p < 0.3 ? p / 0.3 : 1.0 - (p - 0.3) / 0.3;
    const long glow = std::lround(std::max(g, 0.0) * f.opacity * 1000.0);
    if (glow > 0)
        push_sprite_in(list, "png/ui/in_game_menus/view_game_stats_content_stroke_glow.png",
                       {68, 553, 664, 30}, canvas, pulse_green,
                       static_cast<std::uint16_t>(std::min(glow, 1000L)));
    // The number starts at scale 0.3, jumps to 3.0 as soon as pulse_time is positive, holds that
    // until 0.04 and then shrinks steadily; at 0.2 it is 1.8.
    push_overlay_text(list, "LITERAL|" + std::to_string(f.level), {714, 574, 0, 0},
                      {.size = 72.0,
                       .color = rank_green,
                       .vertical = ui::VerticalTextAlignment::Baseline,
                       .fit = ui::TextFit::None,
                       .scale = p <= 0.0 ? 0.3 : std::min(3.3 - 7.5 * p, 3.0)});
}

}  // namespace

// Builds the whole list anew from the model, the team state and the roster, and changes none of
// them. A hidden model gives an empty list. Awards are first sorted into the two columns, then
// drawn, and the bottom line holds either the rank-up bar or the hint.
ui::DrawList MatchResultsPresentation::build(const MatchResultsModel& model,
                                             const ChangeTeamServerState& teams, std::string title,
                                             const network::Protocol168Roster& roster,
                                             ui::PixelExtent,
                                             MatchScreenshotPreview preview) const {
    ui::DrawList list;
    if (!model.visible) return list;
    list.reserve(32);
    if (preview.available) {
        // The frame is pushed only once a path is known, so a map name that is turned down leaves
        // no empty frame. Both sprites are placed in window space, while the panel uses canvas
        // space.
        if (auto path = retail_level_screenshot_asset(preview.map_name, preview.camera_index)) {
            push_sprite_in(list, "png/ui/in_game_menus/screenshot_frame.png", {10, 10, 197, 158},
                           ui::CoordinateSpace::Window);
            push_sprite_in(list, std::move(*path), {20, 22, 176, 135}, ui::CoordinateSpace::Window);
        }
    }
    const std::string message =
        retail_match_result_message(teams, model.text_message, model.winner, localize);
    // The panel ends a margin above the canvas's bottom edge, below its
    // lowest line (the rank-up bar's glow ends at 583).
    push_sprite_in(list, "png/ui/in_game_menus/view_game_stats_content_framesy.png",
                   {49, 380, 702, 212}, ui::CoordinateSpace::Canvas);

    // p2 and p3 record which teams the awards name themselves, q2 and q3 which teams their players
    // are on. An empty team compares unequal to both numbers and sets nothing.
    bool p2 = false, p3 = false, q2 = false, q3 = false;
    for (const MatchAward& award : model.awards) {
        p2 |= award.team == 2;
        p3 |= award.team == 3;
        const auto team = player_team_of(award, roster);
        q2 |= team == 2;
        q3 |= team == 3;
    }
    // Chooses how awards are split. If they all name team 2 while their players are on teams 2 and
    // 3, the awards' own team would leave one column empty, so the players' teams decide instead.
    // When the awards already name both teams, or stats_teams is 3, the awards' own team comes
    // first.
    const bool use_player_teams = model.stats_teams != 3 && !(p2 && p3) && q2 && q3;
    // The numbering differs between sources: the team1 fields belong to player team 2 and to the
    // sprites with suffix "2", while the team2 fields belong to player team 3 and to suffix "1".
    Column first{78,
                 78,
                 "2",
                 blue,
                 &teams.team1_name,
                 teams.team1_score,
                 teams.team1_shows_score,
                 teams.team1_shows_limit,
                 285,
                 ui::HorizontalTextAlignment::Right,
                 {}};
    Column second{410,
                  678,
                  "1",
                  green,
                  &teams.team2_name,
                  teams.team2_score,
                  teams.team2_shows_score,
                  teams.team2_shows_limit,
                  410,
                  ui::HorizontalTextAlignment::Left,
                  {}};
    for (const MatchAward& award : model.awards) {
        const auto player_team = player_team_of(award, roster);
        const std::optional<std::uint8_t> award_team =
            award.team == 2 || award.team == 3 ? std::optional(award.team) : std::nullopt;
        std::optional<std::uint8_t> column;
        // Each rule falls back on the other source when its first choice is not team 2 or 3. An
        // award that neither source can place is dropped.
        if (use_player_teams)
            column = playing(player_team) ? player_team : award_team;
        else
            column = award_team ? award_team : (playing(player_team) ? player_team : std::nullopt);
        if (!column) continue;
        Column& target = *column == 2 ? first : second;
        // Awards keep the order of the model, so the first three for a column win.
        if (target.awards.size() < 3) target.awards.push_back(award);
    }
    append_column(list, first, teams.score_limit, roster);
    append_column(list, second, teams.score_limit, roster);
    // The box has no height because the text is placed by its baseline, so 435 is the line the
    // letters stand on.
    push_overlay_text(list, literal_text(message), {64, 435, 672, 0},
                      {.size = 14.0,
                       .horizontal = centre,
                       .vertical = ui::VerticalTextAlignment::Baseline,
                       .uppercase = true,
                       .fit = squeeze});
    // Unlike the message, the title is not wrapped by literal_text; it is handed on just as the
    // caller gave it.
    push_overlay_text(list, std::move(title), {74, 420, 652, 0},
                      {.size = 46.0,
                       .horizontal = centre,
                       .vertical = ui::VerticalTextAlignment::Baseline,
                       .uppercase = true,
                       .fit = squeeze});
    // The bar's reason label and the hint use the same box at 300, 557, so only one of the two may
    // be drawn.
    if (const auto frame = model.rank_up_frame()) {
        append_rank_up_bar(list, *frame, localize);
    } else {
        push_overlay_text(
            list, scores_hint.empty() ? std::string("Press [TAB] to show scores") : scores_hint,
            {300, 557, 200, 18}, {.size = 18.0, .horizontal = centre, .fit = squeeze});
    }
    return list;
}

// Builds the path and does not check that the image exists. "City Of Chicago" with camera 2 gives
// "png/ui/level_screenshots/City of Chicago2.png".
std::optional<std::string> retail_level_screenshot_asset(std::string map_name,
                                                         std::size_t camera_index) {
    // A name found in the map catalogue is replaced by its display name; an unknown one goes on as
    // given.
    if (const auto environment = world::find_official_map_environment(map_name))
        map_name = world::map_display_name(environment->map_name);
    // Only lower-cased letters and digits are kept for the comparison, so "20th Century Town"
    // matches whatever its case, spaces or punctuation.
    std::string identity;
    for (char c : map_name) {
        if (c >= 'A' && c <= 'Z')
            identity.push_back(static_cast<char>(c - 'A' + 'a'));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            identity.push_back(c);
    }
    if (identity == "20thcenturytown") map_name = "WW1";
    // The image path spells "of" in lower case, which matters on file systems that tell case
    // apart.
    if (map_name == "City Of Chicago") map_name = "City of Chicago";
    if (map_name.empty() || map_name.size() > 80) return std::nullopt;
    // Dots and slashes are not in the set, so the name stays a single file name inside the
    // screenshot folder. One character outside the set rejects the whole name.
    for (char c : map_name) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                             (c >= '0' && c <= '9') || c == ' ' || c == '\'' || c == '-' ||
                             c == '_';
        if (!allowed) return std::nullopt;
    }
    return "png/ui/level_screenshots/" + map_name + std::to_string(camera_index) + ".png";
}

}  // namespace quarrion::frontend
