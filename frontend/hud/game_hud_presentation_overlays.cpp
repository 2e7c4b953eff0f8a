// The HUD sections that show transient and map information: score awards,
// damage indicators, minimap and full map, kill feed, framed messages, the
// respawn text, toolbar, palette, progress debris and the help panel.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation_parts.h"
#include "frontend/hud/retail_template.h"

namespace quarrion::frontend::hud_draw {

namespace {

using ui::VerticalTextAlignment;
namespace hud_assets = game_hud_assets;

constexpr ui::ColorRgba8 black{0, 0, 0, 255};

// The minimap's frame in the top right corner: its left edge this far in from
// the window's right edge, its bottom edge this far down.
constexpr double minimap_frame_inset = 128.0 + 15.0 + 7.0;
// Works out to 150: the frame's top at 8 plus its height of 142. append_map turns it back into
// that height, and message_wrap_width tests message frames against it, so the two move together.
constexpr double minimap_bottom = 8.0 + 142.0;

// Colour alphas here top out at 127, not 255. The negated test also sends NaN to 0, so a value
// that is not a number never reaches the integer cast.
std::uint8_t alpha_of(double value) {
    if (!(value > 0.0)) return 0;
    return static_cast<std::uint8_t>(std::min(value, 127.0));
}

// The lines of a framed message: split at line feeds, and a segment as wide
// as `wrap` or wider broken at spaces.
std::vector<std::string> message_lines(const GameHudPresentationContext& context,
                                       std::string_view words, double wrap) {
    // Size 30 is the size append_framed_message draws at; measuring at another size would break
    // lines in the wrong places.
    const HudTextMeasure& measure = context.measure_message_text;
    const auto width = [&](std::string_view line) { return measured(measure, line, 30.0, 16.0); };
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass handles one segment and adds at least one line, so the result is never empty:
    // empty words give one empty line, and a trailing line feed gives a final empty one. Callers
    // count these empty lines in the frame's height.
    while (true) {
        const std::size_t end = words.find('\n', start);
        const std::string_view segment =
            words.substr(start, end == std::string_view::npos ? end : end - start);
        // The comparison is strict, here and for the joined words below, so every line made of
        // several words stays under `wrap`. With a zero or negative `wrap` each word simply ends
        // up on its own line.
        if (width(segment) < wrap) {
            lines.emplace_back(segment);
        } else {
            std::string line;
            std::size_t at = 0;
            while (at <= segment.size()) {
                const std::size_t space = segment.find(' ', at);
                const std::string_view word =
                    segment.substr(at, space == std::string_view::npos ? space : space - at);
                // The first word of a row is taken without measuring, so a word wider than `wrap`
                // still gets a row and the loop always moves on. Leading spaces vanish here,
                // because an empty word leaves the row empty.
                if (line.empty()) {
                    line = word;
                } else {
                    std::string longer = line + " ";
                    longer += word;
                    if (width(longer) < wrap) {
                        line = std::move(longer);
                    } else {
                        // The finished row is moved out and refilled at once with the word that
                        // did not fit, so the moved-from string is never read.
                        lines.push_back(std::move(line));
                        line = word;
                    }
                }
                if (space == std::string_view::npos) break;
                at = space + 1;
            }
            lines.push_back(std::move(line));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Where the big message's frame sits, bottom-up, when no help panel moves it.
double big_message_home_y(const GameHudPresentationContext& context) {
    // A height of 1080 gives 864, which is 216 pixels below the top edge. Wrapping is always
    // judged from this position, even when the message is drawn lower.
    return 0.8 * static_cast<double>(context.extent.height);
}

// The width a framed message's lines stay under: the window's less a margin,
// and where the message's frame reaches the minimap's height beside it, the
// span the minimap leaves on both sides of the centre, so that a narrow
// window wraps the message instead of drawing its frame over the minimap's
// corner. The frame's top is where one line puts it; more lines grow it
// downwards.
double message_wrap_width(const GameHudModel& model, const GameHudPresentationContext& context,
                          double centre_x, double bottom_up_y) {
    const double w = static_cast<double>(context.extent.width);
    const double h = static_cast<double>(context.extent.height);
    constexpr double margin = 60.0;
    constexpr double frame_padding = 40.0;
    constexpr double gap = 6.0;
    const double wrap = w - margin;
    const GameHudMinimapState& map = model.minimap;
    // Only the small minimap narrows the message. The first two tests match append_map's own early
    // return; the full map is not in the corner, so it does not count here.
    if (!map.visible || map.texture.empty() || map.full_map_visible) return wrap;
    // This is append_framed_message's placement for one filled line. From the home position a
    // height of 1080 gives a top of 206.94, below the minimap, while 720 gives 134.94, which is
    // less than 150 + 6 and so narrows the wrap.
    const double frame_top = h - (bottom_up_y - 19.5 + 10.0) - 37.12 * 0.5;
    if (frame_top >= minimap_bottom + gap) return wrap;
    // Doubles the room right of the centre, since the frame grows evenly both ways, then takes off
    // the frame's padding. A width of 1280 centred on 640 gives 2 x 484 - 40 = 928: the widest
    // frame, 968, ends at 1124, six short of the minimap frame at 1130.
    const double beside = 2.0 * (w - minimap_frame_inset - gap - centre_x) - frame_padding;
    return std::min(wrap, beside);
}

// The help lines as the panel draws them: a line wider than the panel even
// at the smallest readable size breaks at its spaces into rows that fit it
// there (a word wider than the panel keeps a row of its own).
std::vector<std::string> wrapped_help_lines(const std::vector<std::string>& lines,
                                            const HudTextMeasure& measure, double limit) {
    // Calls the measure directly, so it must not be empty. help_panel_layout gets here only after
    // a measured width above zero, which needs a measure.
    const auto fits = [&](std::string_view row) {
        return measure(row, min_help_text_size) <= limit;
    };
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        // A line that fits keeps its spacing exactly. A line that is broken loses leading and
        // trailing spaces, and runs of spaces shrink to one, because empty words are skipped
        // below.
        if (fits(line)) {
            rows.push_back(line);
            continue;
        }
        std::string row;
        std::size_t at = 0;
        while (at <= line.size()) {
            const std::size_t space = line.find(' ', at);
            const std::string_view word = std::string_view(line).substr(
                at, space == std::string::npos ? std::string::npos : space - at);
            if (!word.empty()) {
                std::string longer =
                    row.empty() ? std::string(word) : row + ' ' + std::string(word);
                if (row.empty() || fits(longer)) {
                    row = std::move(longer);
                } else {
                    rows.push_back(std::move(row));
                    row = std::string(word);
                }
            }
            if (space == std::string::npos) break;
            at = space + 1;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

// One kill-feed name: an outlined shadow, then the name.
void append_feed_name(Frame& frame, std::string_view name, ui::ColorRgba8 color, double x, double y,
                      double width, std::uint16_t a1, std::uint16_t a2) {
    // The shadow is pushed first so that the coloured name lies over it. Its opacity `a2` is the
    // square of the name's in append_kill_feed, so the outline fades out sooner than the letters.
    ui::TextDrawCommand& shadow =
        push_text(frame, name, hud_assets::feed_font, 14.0, {x, y, width + 2.0, 18.0},
                  VerticalTextAlignment::Baseline, black);
    shadow.opacity_permille = a2;
    shadow.outline = true;
    ui::TextDrawCommand& label =
        push_text(frame, name, hud_assets::feed_font, 14.0, {x, y, width + 2.0, 18.0},
                  VerticalTextAlignment::Baseline, color);
    label.opacity_permille = a1;
}

// One NaN or infinite coordinate rejects the whole zone or marker, before min, max and clamp could
// turn it into a misleading position.
bool finite_all(std::initializer_list<double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

// Lists the awards downwards from just below the centre of the window. `u` is a height measured
// from the bottom edge, so it shrinks from row to row and is flipped when the box is made.
void append_score_awards(Frame& frame) {
    const GameHudModel& m = frame.model;
    const double x = frame.width * 0.5 + 30.0;
    double u = frame.height * 0.5 - 20.0;
    const auto opacity =
        static_cast<std::uint16_t>(std::clamp(frame.context.award_text_opacity, 0, 1000));
    for (const GameHudScoreAward& award : m.score_awards) {
        const double step = award.is_total ? 32.0 : 27.0;
        const double line_height = award.is_total ? 22.0 : 17.0;
        const double size = award.is_total ? 20.0 : 16.0;
        const double t = award.remaining_seconds;
        // An award shows only once its reveal delay has passed and while time remains. The
        // comparison is also false for a NaN remaining time, which keeps it out of the fade.
        if (t > 0.0 && award.age_seconds >= award.reveal_delay) {
            // The fade covers the last 0.2 seconds. With 0.1 left, `f` is 0.5, the label's alpha
            // is 63 (127 x 0.5 cut down) and the shadow's is 31 (127 x 0.25 cut down).
            const double f = t / 0.2;
            std::uint8_t a1 = 127;
            std::uint8_t a2 = 127;
            if (!(f > 1.0)) {
                a1 = alpha_of(std::trunc(127.0 * f));
                a2 = alpha_of(std::trunc(127.0 * f * f));
            }
            std::string words;
            // The total takes its number from the model's running total, not from the award's own
            // text. Other awards prefer the localized key and fall back to the text when there is
            // no localizer or no key.
            if (award.is_total) {
                words = format_score_delta(m.score_award_total);
            } else if (frame.context.localize && !award.label_key.empty()) {
                words = frame.context.localize(award.label_key);
            } else {
                words = award.text;
            }
            ui::ColorRgba8 color = award.is_total ? white : m.local_team_color;
            color.a = a1;
            const ui::DrawRect rect{x, frame.height - u, 320.0, line_height};
            ui::TextDrawCommand& shadow = push_text(frame, words, hud_assets::hud_font, size, rect,
                                                    VerticalTextAlignment::Baseline, {0, 0, 0, a2});
            // The opacity setting goes into the command's opacity and the fade into the colour's
            // alpha, so neither overwrites the other.
            shadow.opacity_permille = opacity;
            shadow.outline = true;
            ui::TextDrawCommand& label = push_text(frame, words, hud_assets::hud_font, size, rect,
                                                   VerticalTextAlignment::Baseline, color);
            label.opacity_permille = opacity;
        }
        // The step is taken even for an award that was not drawn, so waiting or expired entries
        // keep their row and the others do not jump.
        u -= step;
    }
}

void append_damage_indicators(Frame& frame) {
    for (const GameHudDamageIndicator& indicator : frame.model.damage_indicators) {
        // The arrow fades in a straight line over its last 1.2 seconds: 0.6 left draws it at half
        // opacity. More time than that is held at full below, and zero, negative or NaN time draws
        // nothing.
        const double f = indicator.remaining_seconds / 1.2;
        if (!(f > 0.0)) continue;
        // The offsets are half the sprite's size, so its middle sits on the window's centre and
        // the rotation angle alone shows the direction.
        ui::SpriteDrawCommand& arrow =
            push_sprite(frame, hud_assets::damage_indicator, frame.width * 0.5 - 164.5,
                        frame.height * 0.5 - 238.0, 329.0, 476.0);
        arrow.rotation_degrees = indicator.angle_degrees;
        arrow.opacity_permille = permille(std::min(f, 1.0));
    }
}

// Draws either the corner minimap or the full map, then zones, then markers. `ox`, `oy` is the map
// image's corner on the HUD, `wx`, `wy` the corner of the visible part in map pixels, and `e` the
// side of both, so the map is drawn at one map pixel per HUD pixel. Any map point lands at `ox + x
// - wx`.
void append_map(Frame& frame) {
    const GameHudMinimapState& map = frame.model.minimap;
    if (!map.visible || map.texture.empty()) return;
    const auto view_axis = [](double value) {
        const double whole = std::isfinite(value) ? std::trunc(value) : 0.0;
        // Keeps the 128 pixel view inside a 512 pixel map: 64 puts its near edge at 0 and 448 its
        // far edge at 512. A non-finite centre counts as 0 and so becomes 64. Whole values keep
        // the source rectangle on pixel boundaries.
        return std::clamp(whole, 64.0, 448.0);
    };
    const double cx = view_axis(map.centre_x);
    const double cy = view_axis(map.centre_y);
    const bool full = map.full_map_visible;
    const double w = frame.width;
    const double h = frame.height;
    double ox = 0.0;
    double oy = 0.0;
    double e = 0.0;
    double wx = 0.0;
    double wy = 0.0;
    if (full) {
        // The 552 frame leaves 20 pixels on each side of the 512 map; `wx` and `wy` stay 0 because
        // the whole map is visible.
        push_sprite(frame, hud_assets::map_frame, w * 0.5 - 276.0, h * 0.5 - 276.0, 552.0, 552.0);
        ox = w * 0.5 - 256.0;
        oy = h * 0.5 - 256.0;
        e = 512.0;
    } else {
        push_sprite(frame, hud_assets::minimap_frame, w - minimap_frame_inset, 8.0, 142.0,
                    minimap_bottom - 8.0);
        ox = w - 143.0;
        oy = 15.0;
        e = 128.0;
        wx = cx - 64.0;
        wy = cy - 64.0;
    }
    ui::SpriteDrawCommand& image = push_sprite(frame, map.texture, ox, oy, e, e);
    image.source = ui::DrawRect{wx, wy, e, e};
    if (full) {
        // Nine lines each way bound eight cells of 64, so the last one falls at 512, on the map's
        // far edge.
        for (int i = 0; i <= 8; ++i) {
            ui::SpriteDrawCommand& vertical =
                push_sprite(frame, hud_assets::white_pixel, ox + 64.0 * i, oy, 1, 512);
            vertical.opacity_permille = 500;
            ui::SpriteDrawCommand& horizontal =
                push_sprite(frame, hud_assets::white_pixel, ox, oy + 64.0 * i, 512, 1);
            horizontal.opacity_permille = 500;
        }
    }
    // Swings between 0.2 and 1.0, so a zone never vanishes completely. The area uses half of it,
    // 0.1 to 0.5, which leaves the map readable underneath.
    const double pulse = std::sin(map.zone_pulse_phase) * 0.4 + 0.6;
    const std::uint16_t fill_opacity = permille(0.5 * pulse);
    const std::uint16_t icon_opacity = permille(std::clamp(pulse, 0.0, 1.0));
    for (const GameHudMinimapZone& zone : map.zones) {
        if (!finite_all({zone.min_x, zone.min_y, zone.max_x, zone.max_y})) continue;
        // The two corners may arrive in either order; sorting them first keeps a swapped zone from
        // looking empty.
        const double lo_x = std::min(zone.min_x, zone.max_x);
        const double hi_x = std::max(zone.min_x, zone.max_x);
        const double lo_y = std::min(zone.min_y, zone.max_y);
        const double hi_y = std::max(zone.min_y, zone.max_y);
        // Cuts the zone to the visible part. With the minimap centred on 256 the view runs from
        // 192 to 320, so a zone from 300 to 400 keeps 300 to 320 and is drawn 20 wide at `ox +
        // 108`.
        const double left = std::max(lo_x, wx);
        const double right = std::min(hi_x, wx + e);
        const double top = std::max(lo_y, wy);
        const double bottom = std::min(hi_y, wy + e);
        if (right - left > 0.0 && bottom - top > 0.0) {
            ui::SpriteDrawCommand& area =
                push_sprite(frame, hud_assets::white_pixel, ox + left - wx, oy + top - wy,
                            right - left, bottom - top, zone.color);
            area.opacity_permille = fill_opacity;
        }
        // The icon does not depend on the area being visible: its centre is held within the view,
        // so a zone outside the minimap still shows its icon at the nearest edge.
        const double s = zone.icon_size * zone.icon_scale;
        if (!zone.icon.empty() && std::isfinite(s) && s > 0.0) {
            const double ix = std::clamp((lo_x + hi_x) * 0.5, wx, wx + e);
            const double iy = std::clamp((lo_y + hi_y) * 0.5, wy, wy + e);
            ui::SpriteDrawCommand& icon = push_sprite(frame, zone.icon, ox + ix - wx - s * 0.5,
                                                      oy + iy - wy - s * 0.5, s, s, zone.color);
            icon.opacity_permille = icon_opacity;
        }
    }
    const auto append_marker = [&](const GameHudMinimapMarker& marker) {
        if (marker.asset.empty() || !finite_all({marker.x, marker.y, marker.size}) ||
            !(marker.size > 0.0))
            return;
        double px = marker.x;
        double py = marker.y;
        // On the minimap, positions become relative to the view, whose centre is 64, 64. A marker
        // outside it is dropped unless it is pinned, in which case it slides to the nearest edge.
        // On the full map there is no such test, and the clip below hides what lies outside.
        if (!full) {
            px = marker.x - cx + 64.0;
            py = marker.y - cy + 64.0;
            const bool outside = px < 0.0 || px > 128.0 || py < 0.0 || py > 128.0;
            if (outside && !marker.pinned_to_edge) return;
            px = std::clamp(px, 0.0, 128.0);
            py = std::clamp(py, 0.0, 128.0);
        }
        ui::SpriteDrawCommand& icon =
            push_sprite(frame, marker.asset, ox + px - marker.size * 0.5,
                        oy + py - marker.size * 0.5, marker.size, marker.size, marker.color);
        icon.rotation_degrees =
            std::isfinite(marker.rotation_degrees) ? marker.rotation_degrees : 0.0;
        // Cuts the sprite at the map image's edges, so a large or pinned marker does not spill
        // over the frame.
        icon.clip = ui::DrawRect{ox, oy, e, e};
    };
    // The view cone goes first so that the markers are drawn over it; it passes through the same
    // checks as they do.
    if (map.view_cone) append_marker(*map.view_cone);
    for (const GameHudMinimapMarker& marker : map.markers)
        append_marker(marker);
}

void append_kill_feed(Frame& frame) {
    const HudTextMeasure& measure = frame.context.measure_feed_text;
    double v = 0.0;
    // Walks from the back, so the last entry in the model gets the top row.
    for (auto it = frame.model.kill_feed.rbegin(); it != frame.model.kill_feed.rend(); ++it) {
        const GameHudKillEntry& entry = *it;
        // Holds full opacity until 2.5 seconds remain, then fades. With 1.25 left, `f` is 0.5:
        // names and icon at half, shadows at a quarter. Unlike the score awards, an expired entry
        // is skipped before `v` advances, so later rows close up.
        double f = entry.remaining_seconds / 5.0 * 2.0;
        if (!(f > 0.0)) continue;
        f = std::min(f, 1.0);
        const std::uint16_t a1 = permille(f);
        const std::uint16_t a2 = permille(f * f);
        const double y = 75.0 + v;
        const bool has_icon = !entry.icon.empty();
        const double s = has_icon ? 0.1 * entry.icon_width : 0.0;
        const double half = s * 0.5;
        // Half the icon or 13, whichever is more, plus the gap of 10 added below. An icon width of
        // 400 gives a 40 pixel icon and a row step of 30; without an icon the step is 23.
        const double row = std::max(half, 13.0);
        double x = 12.0;
        if (entry.killer) {
            const double k = measured(measure, *entry.killer, 14.0, 7.0);
            append_feed_name(frame, *entry.killer, entry.killer_color, 12.0, y, k, a1, a2);
            x = 12.0 + k + 5.0;
        }
        if (has_icon) {
            // The icon is a square centred 6 above the text baseline. It starts at the left margin
            // when there is no killer, otherwise 5 after the killer's name.
            ui::SpriteDrawCommand& icon = push_sprite(frame, entry.icon, x, y - 6.0 - half, s, s);
            icon.opacity_permille = a1;
            x += s + 5.0;
        }
        const double victim_width = measured(measure, entry.victim, 14.0, 7.0);
        append_feed_name(frame, entry.victim, entry.victim_color, x, y, victim_width, a1, a2);
        v += row + 10.0;
    }
}

// `bottom_up_y` places the message, while `wrap_y` only decides how wide its lines may be. They
// are separate so that moving a message down does not change its line breaks.
void append_framed_message(Frame& frame, std::string_view words, double centre_x,
                           double bottom_up_y, ui::ColorRgba8 color, double wrap_y) {
    const std::vector<std::string> lines = message_lines(
        frame.context, words, message_wrap_width(frame.model, frame.context, centre_x, wrap_y));
    const HudTextMeasure& measure = frame.context.measure_message_text;
    double widest = 0.0;
    std::size_t filled = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, measured(measure, line, 30.0, 16.0));
        if (!line.empty()) ++filled;
    }
    const double n = static_cast<double>(std::max<std::size_t>(lines.size(), 1));
    const double fw = widest + 40.0;
    const double fh = 37.12 * n;
    const double h = frame.height;
    push_sprite(frame, hud_assets::big_text_frame, centre_x - fw * 0.5,
                h - (bottom_up_y - 19.5 * static_cast<double>(filled) + 10.0) - fh * 0.5, fw, fh);
    const ui::ColorRgba8 shadow{64, 64, 64, color.a};
    // All shadows are drawn before any text, so one line's shadow cannot darken the letters of
    // another. Empty lines draw nothing but keep their 37 pixel step.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < lines.size(); ++k) {
            if (lines[k].empty()) continue;
            const double y = h - bottom_up_y + 18.5 + 37.0 * static_cast<double>(k);
            ui::TextDrawCommand line =
                pass == 0 ? text(lines[k], hud_assets::message_font, 30.0,
                                 {centre_x + 2.0, y + 2.0, 0.0, 0.0},
                                 VerticalTextAlignment::Baseline, shadow)
                          : text(lines[k], hud_assets::message_font, 30.0, {centre_x, y, 0.0, 0.0},
                                 VerticalTextAlignment::Baseline, color);
            line.horizontal = ui::HorizontalTextAlignment::Center;
            frame.list.push(std::move(line));
        }
    }
}

void append_big_message(Frame& frame) {
    const GameHudModel& m = frame.model;
    if (m.big_message.empty() || !(m.big_message_remaining > 0.0)) return;
    // The placement may have been lowered to clear the help panel, but the wrap uses the home
    // position, just as big_message_bottom_up_y did when it counted the lines.
    append_framed_message(frame, m.big_message, frame.width * 0.5,
                          big_message_bottom_up_y(m, frame.context), {231, 74, 25, 255},
                          big_message_home_y(frame.context));
}

void append_respawn_text(Frame& frame) {
    const GameHudModel& m = frame.model;
    if (!m.respawn_visible) return;
    std::string words;
    if (m.respawn_never) {
        words = localized_or(frame.context, "NEVER_RESPAWN", "No respawns!");
    } else {
        // Cuts the fraction off, so 3.9 seconds shows as 3.
        const std::string seconds = whole_number_text(std::trunc(m.respawn_seconds));
        if (frame.context.localize) {
            const std::string arguments[] = {seconds};
            words = format_retail_template(frame.context.localize("RESPAWNING_IN"), arguments);
        } else {
            words = "Respawning in " + seconds;
        }
    }
    // The dark copy, shifted by 2 both ways, comes first and the white text covers it.
    const std::pair<double, ui::ColorRgba8> passes[] = {{2.0, {64, 64, 64, 255}}, {0.0, white}};
    for (const auto& [shift, color] : passes) {
        ui::TextDrawCommand& line =
            push_text(frame, words, hud_assets::hud_font, 40.0,
                      {shift, frame.height * 0.5 + 22.0 + shift, frame.width, 0.0},
                      VerticalTextAlignment::Baseline, color);
        line.horizontal = ui::HorizontalTextAlignment::Center;
    }
}

void append_toolbar(Frame& frame) {
    const GameHudModel& m = frame.model;
    if (!m.toolbar_visible || m.inventory_slots.empty()) return;
    const std::size_t count = m.inventory_slots.size();
    const double n = static_cast<double>(count);
    // Slots 80 apart centred on the window, drawn closer where the row with
    // a selected end slot's larger frame would leave a narrow window.
    const auto half_width = [&](std::size_t i) {
        const bool selected = m.selected_slot && *m.selected_slot == i;
        if (m.inventory_slots[i].blueprint) return selected ? 54.5 : 29.975;
        return selected ? 88.2 : 36.75;
    };
    const double left = half_width(0), right = half_width(count - 1);
    double step = 80.0;
    // Ten unselected weapon slots in a width of 640 get (640 - 73.5) / 9, about 62.9 apart; in
    // 1920 the result is held at 80. A single slot skips the division, which would be by zero, and
    // a window too narrow even for the end slots gives 0 instead of a negative step.
    if (count > 1) step = std::clamp((frame.width - left - right) / (n - 1.0), 0.0, 80.0);
    // Centres the row, then shifts it so that neither end crosses the window. The inner max keeps
    // the upper bound from falling below the lower one, which std::clamp does not allow; when both
    // ends cannot fit, the left one wins.
    const double x0 = std::clamp(frame.width * 0.5 - (n - 1.0) * step * 0.5, left,
                                 std::max(left, frame.width - right - (n - 1.0) * step));
    const double y = 0.7 * frame.height;
    // The frames first, then the keys over every frame.
    for (std::size_t i = 0; i < count; ++i) {
        const GameHudInventorySlot& slot = m.inventory_slots[i];
        const bool selected = m.selected_slot && *m.selected_slot == i;
        const double x = x0 + step * static_cast<double>(i);
        if (slot.blueprint) {
            frame.list.push(
                selected ? sprite(hud_assets::blueprint, x - 54.0, y + 18.0 - 14.4, 109.0, 28.8)
                         : sprite(hud_assets::blueprint, x - 29.7, y + 8.0 - 6.4, 59.95, 12.8));
        } else {
            frame.list.push(
                selected ? sprite(hud_assets::weapon_frame, x - 87.3, y - 88.2, 175.5, 175.5)
                         : sprite(hud_assets::weapon_frame, x - 36.375, y - 36.75, 73.125, 73.125));
        }
        if (!slot.icon.empty()) {
            const double k = selected ? (slot.blueprint ? 0.8 : 0.6) : 0.25;
            const double z = slot.icon_scale;
            // The icon's side is `z * q`. A scale of 256 in an unselected slot gives q = 0.125 and
            // a 32 pixel icon starting 16 left of the slot's centre. For an odd scale the
            // whole-number half puts the extra part above the centre.
            const double half = std::floor(0.5 * z);
            const double q = 0.5 * k;
            push_sprite(frame, slot.icon, x - half * q, y - (z - half) * q, z * q, z * q);
        }
        if (selected)
            push_sprite(frame, hud_assets::weapon_frame_selected, x - 68.0, y - 68.0, 136.0, 136.0);
    }
    for (std::size_t i = 0; i < count; ++i) {
        const GameHudInventorySlot& slot = m.inventory_slots[i];
        const bool selected = m.selected_slot && *m.selected_slot == i;
        const double x = x0 + step * static_cast<double>(i);
        if (!slot.key_label.empty()) {
            const double size = selected ? 18.0 : 14.0;
            // The chosen key inside its ring, clear of the next slot's frame.
            const double offset = selected ? 30.0 : 16.055;
            // An 80 wide box centred on `x + offset` with centred text, so labels of different
            // lengths share one midpoint.
            ui::TextDrawCommand& label =
                push_text(frame, slot.key_label, hud_assets::hud_font, size,
                          {x + offset - 40.0, y + offset, 80.0, 0.0},
                          VerticalTextAlignment::Baseline, {255, 255, 0, 255});
            label.horizontal = ui::HorizontalTextAlignment::Center;
        }
    }
}

void append_palette(Frame& frame) {
    const GameHudModel& m = frame.model;
    if (!m.palette_visible) return;
    // Zero columns count as one, since the row count and the cell positions divide by it.
    const std::size_t cols = m.palette_columns == 0 ? 1 : m.palette_columns;
    const std::size_t n = m.palette_colors.size();
    // Rounds up, so ten colours in four columns take three rows. The grid is placed from the
    // bottom right corner, and more rows or columns push its origin up and left.
    const std::size_t rows = (n + cols - 1) / cols;
    const double ox =
        frame.width - (m.palette_editor_layout ? 30.0 : 170.0) - static_cast<double>(cols) * 11.0;
    const double oy = frame.height - (m.palette_editor_layout ? 30.0 : 5.0) -
                      static_cast<double>(rows) * 11.0 - 9.0;
    for (std::size_t i = 0; i < n; ++i) {
        const double x = ox + 11.0 * static_cast<double>(i % cols);
        const double y = oy + 11.0 * static_cast<double>(i / cols);
        // A white 11 pixel square goes under the 9 pixel swatch, leaving a one pixel border; it
        // has to be pushed before the swatch or it would hide the colour.
        if (m.palette_selection && *m.palette_selection == i)
            push_sprite(frame, hud_assets::white_pixel, x - 1.0, y - 1.0, 11.0, 11.0);
        push_sprite(frame, hud_assets::white_pixel, x, y, 9.0, 9.0, m.palette_colors[i]);
    }
}

void append_progress_debris(Frame& frame) {
    const GameHudModel& m = frame.model;
    if (m.progress_debris.empty()) return;
    const hud_layout::TeamProgressLayout layout = hud_layout::team_progress(
        frame.context.extent, hud_layout::Team::blue, m.team_scores_visible);
    // Only the height of the progress frame is used, measured from the bottom edge. A piece's `x`
    // is counted from the window's centre to its left edge, and its `y` upwards to its bottom
    // edge, so the block's own size is taken off when flipping to top-down.
    const double base = layout.frame.y + 10.0;
    for (const GameHudProgressDebris& piece : m.progress_debris) {
        const double d = 128.0 * piece.scale;
        ui::SpriteDrawCommand& block =
            push_sprite(frame, hud_assets::debris_block, frame.width * 0.5 + piece.x,
                        frame.height - (base + piece.y) - d, d, d, piece.color);
        block.opacity_permille = permille(piece.alpha);
    }
}

void append_help_panel(Frame& frame) {
    // Uses the same layout that big_message_bottom_up_y reads, so the message avoids the panel
    // exactly where it is drawn.
    const std::optional<HelpPanelLayout> layout = help_panel_layout(frame.model, frame.context);
    if (!layout) return;
    const ui::DrawRect& back = layout->backdrop;
    ui::SpriteDrawCommand& background =
        push_sprite(frame, hud_assets::white_pixel, back.x, back.y, back.width, back.height, black);
    background.opacity_permille = 588;
    background.nearest_filter = 1;
    constexpr ui::ColorRgba8 ink{244, 236, 187, 255};
    for (std::size_t i = 0; i < layout->lines.size(); ++i)
        push_text(frame, layout->lines[i], hud_assets::hud_font, layout->text_size,
                  layout->line_boxes[i], VerticalTextAlignment::Top, ink);
    // Without a hint nothing is drawn here, but the panel keeps its height, because the layout
    // always reserves that row.
    const std::string& close = frame.model.help_close_hint;
    if (!close.empty()) {
        ui::TextDrawCommand& hint = push_text(frame, close, hud_assets::hud_font, layout->text_size,
                                              layout->close_hint, VerticalTextAlignment::Top, ink);
        hint.horizontal = ui::HorizontalTextAlignment::Right;
    }
}

}  // namespace quarrion::frontend::hud_draw

namespace quarrion::frontend {

std::optional<HelpPanelLayout> help_panel_layout(const GameHudModel& m,
                                                 const GameHudPresentationContext& context) {
    // The reveal works as a percentage: 100 completes the slide below. Zero, negative or NaN means
    // there is no panel at all.
    const double o = m.help_reveal;
    if (m.help_lines.empty() || !(o > 0.0)) return std::nullopt;
    const double width = static_cast<double>(context.extent.width);
    const HudTextMeasure& measure = context.measure_hud_text;
    const double limit = 0.3 * width;
    HelpPanelLayout layout;
    layout.lines = m.help_lines;
    // Reads `layout.lines` at the time of the call, so after wrapping it measures the new rows. It
    // must not run without a measure.
    const auto widest_at = [&](double at) {
        double w = 0.0;
        for (const std::string& line : layout.lines)
            w = std::max(w, measure(line, at));
        return w;
    };
    double widest = measure ? widest_at(20.0) : 0.0;
    // True when the widest line exceeds the limit by more than 20 / 12. At a width of 1280 the
    // limit is 384, so lines wider than 640 at size 20 are wrapped, while one of 480 only shrinks
    // to size 16.
    if (widest > 0.0 && 20.0 * std::min(1.0, limit / widest) < min_help_text_size) {
        layout.lines = hud_draw::wrapped_help_lines(layout.lines, measure, limit);
        widest = widest_at(20.0);
    }
    double k = 1.0;
    double tw = limit;
    double size = 20.0;
    if (widest > 0.0) {
        k = std::min(1.0, limit / widest);
        size = 20.0 * k;
        // Text is drawn at a whole pixel size, where glyphs are not exactly k
        // times as wide: the panel holds the lines as drawn, a pixel smaller
        // while they would cross it.
        tw = widest_at(size);
        while (tw > limit && size > 1.0) {
            // Rounds to the nearest whole size and goes one below it, so 15.6 becomes 15, then 14,
            // and so on. The floor of 1 ends the loop even if the text never fits. `k` stays as it
            // was, so row heights do not follow these last steps.
            size = std::max(1.0, std::floor(size + 0.5) - 1.0);
            tw = widest_at(size);
        }
    }
    const double n = static_cast<double>(layout.lines.size());
    const double b = 30.166015625 * k;
    const double g = 4.0 + 25.166015625 * k;
    // Two rows more than the lines, which make room for the close hint and the space before it.
    const double panel = (n + 2.0) * b;
    // Slides the panel in from above, slowing towards the end. Three lines at full size give a
    // panel of about 150.8: `py` is 90 at reveal 100 and about 19.5 at 50. Near 0 it approaches
    // minus the panel's height, which leaves the whole backdrop above the window.
    const double py = (90.0 + panel) * std::sin(o * 0.01 * std::numbers::pi * 0.5) - panel;
    layout.text_size = size;
    // Adds 20 on each side of the text box. Fully revealed at full size, the backdrop's top comes
    // to about -0.2, level with the window's top edge.
    layout.backdrop = {width * 0.5 - tw * 0.5 - 20.0, py - 60.0 - b, tw + 40.0, panel + 40.0};
    const double x = width * 0.5 - tw * 0.5;
    const double first = py - 40.0 - 18.84765625 * k;
    for (std::size_t i = 0; i < layout.lines.size(); ++i)
        layout.line_boxes.push_back({x, first + static_cast<double>(i) * g, tw, b});
    layout.close_hint = {x, first + (n + 1.0) * b, tw, b};
    return layout;
}

double big_message_bottom_up_y(const GameHudModel& model,
                               const GameHudPresentationContext& context) {
    const double h = static_cast<double>(context.extent.height);
    const double y = hud_draw::big_message_home_y(context);
    if (model.big_message.empty()) return y;
    const std::optional<HelpPanelLayout> panel = help_panel_layout(model, context);
    if (!panel) return y;
    // Wraps from the home position with the same width rule as append_framed_message. Both must
    // reach the same lines, or the height worked out here would not match the frame that is drawn.
    const std::vector<std::string> lines = hud_draw::message_lines(
        context, model.big_message,
        hud_draw::message_wrap_width(model, context,
                                     static_cast<double>(context.extent.width) * 0.5, y));
    const auto filled = static_cast<double>(
        std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return !l.empty(); }));
    const double n = static_cast<double>(std::max<std::size_t>(lines.size(), 1));
    // The frame's top edge as the framed message places it.
    const double frame_top = h - (y - 19.5 * filled + 10.0) - 37.12 * n * 0.5;
    constexpr double gap = 6.0;
    const double clear = panel->backdrop.y + panel->backdrop.height + gap;
    // `y` counts from the bottom, so moving down means subtracting. At a height of 720 with a
    // full-size, fully shown panel of three lines, `clear` is about 196.7 and a one-line frame
    // would start at 134.9, so 576 becomes about 514.3.
    return clear > frame_top ? y - (clear - frame_top) : y;
}

}  // namespace quarrion::frontend
