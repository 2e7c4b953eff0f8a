/*
 * Turns the HUD model into one frame's list of sprites and texts, in window coordinates with y
 * growing downwards. build_into clears the list, bundles it with the model and context in a Frame,
 * and hands that to the append functions one after another. Each adds to the end of the list, so
 * the order of the calls decides what covers what. Layout rectangles arrive bottom-up and are
 * flipped against the frame height on the way. The model is only read, so its timers and
 * animations must be advanced elsewhere before a frame is built.
 */
#include "frontend/hud/game_hud_presentation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/game_hud_assets.h"
#include "frontend/hud/game_hud_presentation_parts.h"
#include "frontend/localization/english_text.h"

namespace quarrion::frontend {

namespace hud_draw {

namespace {

void set_sprite(ui::SpriteDrawCommand& command, std::string_view asset, double x, double y,
                double width, double height, ui::ColorRgba8 color) {
    command.asset.assign(asset);
    command.rect = {x, y, width, height};
    command.space = ui::CoordinateSpace::Window;
    command.color = color;
}

// Horizontal alignment is not set here, and fit starts as None. Callers that want centred,
// right-aligned or shrinking text change the returned command, so a later call on the same command
// would undo their fit.
void set_text(ui::TextDrawCommand& command, std::string_view words, std::string_view font,
              double size, ui::DrawRect rect, ui::VerticalTextAlignment vertical,
              ui::ColorRgba8 color) {
    assign_literal_text(command.text, words);
    command.font.assign(font);
    command.rect = rect;
    command.space = ui::CoordinateSpace::Window;
    command.size = size;
    command.vertical = vertical;
    command.fit = ui::TextFit::None;
    command.color = color;
}

}  // namespace

ui::SpriteDrawCommand sprite(std::string_view asset, double x, double y, double width,
                             double height, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand command;
    set_sprite(command, asset, x, y, width, height, color);
    return command;
}

ui::TextDrawCommand text(std::string_view words, std::string_view font, double size,
                         ui::DrawRect rect, ui::VerticalTextAlignment vertical,
                         ui::ColorRgba8 color) {
    ui::TextDrawCommand command;
    set_text(command, words, font, size, rect, vertical, color);
    return command;
}

// Callers adjust the returned command at once, before they add another one to the list; keep to
// that order when adding code.
ui::SpriteDrawCommand& push_sprite(Frame& frame, std::string_view asset, double x, double y,
                                   double width, double height, ui::ColorRgba8 color) {
    ui::SpriteDrawCommand& command = frame.list.push_sprite();
    set_sprite(command, asset, x, y, width, height, color);
    return command;
}

ui::TextDrawCommand& push_text(Frame& frame, std::string_view words, std::string_view font,
                               double size, ui::DrawRect rect, ui::VerticalTextAlignment vertical,
                               ui::ColorRgba8 color) {
    ui::TextDrawCommand& command = frame.list.push_text();
    set_text(command, words, font, size, rect, vertical, color);
    return command;
}

// Rounds to the nearest thousandth and limits the result to 0 to 1000: 0.1234 gives 123, 1.7 gives
// 1000. The negated comparison also sends NaN to 0, which lround could not convert.
std::uint16_t permille(double value) {
    const double scaled = 1000.0 * value;
    if (!(scaled > 0.0)) return 0;
    if (scaled >= 1000.0) return 1000;
    return static_cast<std::uint16_t>(std::lround(scaled));
}

// Drops the fraction towards zero, so 2.9 becomes "2" and -2.9 becomes "-2". NaN and values beyond
// the range of long long are dealt with first, because casting them would be undefined behaviour.
std::string whole_number_text(double value) {
    if (std::isnan(value)) return "0";
    constexpr double limit = 9223372036854774784.0;  // the largest double below 2^63
    const double clamped = std::clamp(value, -limit, limit);
    return std::to_string(static_cast<long long>(clamped));
}

// Without a measuring callback the width is estimated from the byte count: "5000" at 14.3 per byte
// is 57.2. Characters that take several UTF-8 bytes therefore count several times.
double measured(const HudTextMeasure& measure, std::string_view words, double size,
                double fallback_per_byte) {
    if (measure) return measure(words, size);
    return static_cast<double>(words.size()) * fallback_per_byte;
}

// The fallback is used only when there is no localize callback; whatever an existing callback
// returns is taken as it is, even an empty string.
std::string localized_or(const GameHudPresentationContext& context, std::string_view key,
                         std::string_view fallback) {
    return context.localize ? context.localize(key) : std::string(fallback);
}

}  // namespace hud_draw

namespace {

using hud_draw::Frame;
using hud_draw::measured;
using hud_draw::sprite;
using hud_draw::text;
using hud_draw::white;
using ui::VerticalTextAlignment;
namespace hud_assets = game_hud_assets;

constexpr ui::ColorRgba8 shadow_grey{64, 64, 64, 255};

ui::ColorRgba8 with_alpha(ui::ColorRgba8 color, std::uint8_t alpha) {
    color.a = alpha;
    return color;
}

// A bottom-up layout rectangle as a top-down sprite.
ui::SpriteDrawCommand layout_sprite(const Frame& frame, std::string_view asset,
                                    const hud_layout::RectF& rect, ui::ColorRgba8 color = white) {
    // The layout's y is the bottom edge measured from the window's bottom, so the height is
    // subtracted as well: in a frame 720 high, y 20 and height 40 give a top of 660.
    return sprite(asset, rect.x, frame.height - rect.y - rect.height, rect.width, rect.height,
                  color);
}

// layout_sprite written at the end of the frame's list.
ui::SpriteDrawCommand& push_layout_sprite(Frame& frame, std::string_view asset,
                                          const hud_layout::RectF& rect,
                                          ui::ColorRgba8 color = white) {
    return push_sprite(frame, asset, rect.x, frame.height - rect.y - rect.height, rect.width,
                       rect.height, color);
}

void append_tints(Frame& frame) {
    const GameHudModel& m = frame.model;
    // Pointers let one loop visit the three optional tints without copying them. Tints that are
    // set at the same time stack in this order, healing last.
    for (const auto* tint : {&m.inside_zone_tint, &m.damage_tint, &m.healing_tint})
        if (*tint)
            push_sprite(frame, hud_assets::zone_tint, 0, 0, frame.width, frame.height, **tint);
}

void append_crosshair(Frame& frame) {
    const GameHudModel& m = frame.model;
    // The floor and the rounded spread keep the sprites on whole pixels: a width of 1281 gives
    // 632.5, so cx is 632. At spread 0 the four corner sprites share one 16 by 16 rectangle and
    // then move apart diagonally.
    const double cx = std::floor(frame.width * 0.5 - 8.0);
    const double cy = std::floor(frame.height * 0.5 - 8.0);
    const double s = std::round(m.crosshair_spread);
    const ui::ColorRgba8 color = m.crosshair_color();
    push_sprite(frame, hud_assets::target_top_left, cx - s, cy - s, 16, 16, color);
    push_sprite(frame, hud_assets::target_top_right, cx + s, cy - s, 16, 16, color);
    push_sprite(frame, hud_assets::target_bottom_left, cx - s, cy + s, 16, 16, color);
    push_sprite(frame, hud_assets::target_bottom_right, cx + s, cy + s, 16, 16, color);
    if (m.crosshair_centre_dot)
        push_sprite(frame, hud_assets::target_centre, cx, cy, 16, 16, color);
}

// The width the count and its suffix take at their full sizes.
double count_text_width(const Frame& frame, const std::string& count, const std::string* suffix) {
    const HudTextMeasure& measure = frame.context.measure_hud_text;
    return measured(measure, count, 26.0, 26.0 * 0.55) +
           (suffix != nullptr ? measured(measure, *suffix, 18.0, 18.0 * 0.55) + 2.0 : 0.0);
}

// The count and its optional suffix, centred together on the counter anchor;
// a text too long for that (a builder's "5000/ 10000") ends inside its panel
// instead of running off the window's edge, and one too long for the room
// right of the icon is drawn smaller: the count first, then both.
void append_count_text(Frame& frame, const std::string& count, const std::string* suffix,
                       double top, ui::ColorRgba8 color, const hud_layout::RectF& panel,
                       double icon_right) {
    constexpr double panel_border = 6.0;
    const HudTextMeasure& measure = frame.context.measure_hud_text;
    // Widths for a trial pair of sizes; the suffix width includes the gap of 2 before it, which is
    // taken off again when the suffix is placed.
    const auto widths = [&](double count_size, double suffix_size) {
        const double w1 = measured(measure, count, count_size, count_size * 0.55);
        const double w2 = suffix != nullptr
                              ? measured(measure, *suffix, suffix_size, suffix_size * 0.55) + 2.0
                              : 0.0;
        return std::pair{w1, w2};
    };
    double count_size = 26.0, suffix_size = 18.0;
    auto [w1, w2] = widths(count_size, suffix_size);
    // Text starts right of the icon or inside the panel's border, whichever is further right.
    // Without an icon the callers pass 0, so the border normally decides.
    const double left_edge = std::max(icon_right + 2.0, panel.x + panel_border);
    const double room = panel.x + panel.width - panel_border - left_edge;
    // The count first, down to the suffix's size; then both together.
    const bool shrunk = w1 + w2 > room;
    // Skipped when the suffix alone fills the room, since no count size could then help. With the
    // estimated widths, "5000" and "/ 10000" take 57.2 + 71.3; in a room of 120 the count drops
    // from 26 to 22 and the total becomes 119.7.
    if (w1 + w2 > room && room > w2 && w1 > 0.0) {
        count_size = std::max(suffix_size, std::floor(count_size * (room - w2) / w1));
        std::tie(w1, w2) = widths(count_size, suffix_size);
    }
    // Reached when the count at the suffix's size is still too wide. In a room of 110 the first
    // step stops at 18 with a total of 110.9, and this one takes both sizes to 17, for 104.85. A
    // room of zero or less keeps the sizes, as the factor would not be positive.
    if (w1 + w2 > room && room > 0.0) {
        const double factor = room / (w1 + w2);
        count_size = std::floor(count_size * factor);
        suffix_size = std::floor(suffix_size * factor);
        std::tie(w1, w2) = widths(count_size, suffix_size);
    }
    const ui::PixelExtent extent = frame.context.extent;
    // Drawn smaller, it takes the room to the panel's border.
    const double right_aligned = panel.x + panel.width - panel_border - (w1 + w2);
    // Full-size text is centred 17 right of the anchor but pulled left if it would pass the right
    // border. The left edge is applied last, so it wins when both limits cannot be met.
    const double centred = hud_layout::ammo_anchor_x(extent) + 17.0 - (w1 + w2) * 0.5;
    const double x0 =
        std::max(shrunk ? right_aligned : std::min(centred, right_aligned), left_edge);
    const double y = top + 40.0 - 11.0;
    push_text(frame, count, hud_assets::hud_font, count_size, {x0, y, w1, 0.0},
              VerticalTextAlignment::Baseline, color);
    if (suffix != nullptr)
        push_text(frame, *suffix, hud_assets::hud_font, suffix_size,
                  {x0 + w1 + 2.0, y, w2 - 2.0, 0.0}, VerticalTextAlignment::Baseline, white);
}

void append_status(Frame& frame) {
    const GameHudModel& m = frame.model;
    const ui::PixelExtent extent = frame.context.extent;
    const double w = frame.width;
    const double h = frame.height;
    // The icon moves down from 55 to 205 while the minimap is visible. Its right edge stays 35
    // from the window's edge.
    if (m.intel_carried) {
        const double y = m.minimap.visible ? 205.0 : 55.0;
        push_sprite(frame, m.intel_team == 3 ? hud_assets::intel_blue : hud_assets::intel_green,
                    w - 80.0 - 45.0, y, 90, 90);
    }
    push_layout_sprite(frame, hud_assets::health_bar_frame, hud_layout::health_bar_frame(extent));
    const hud_layout::RectF fill =
        hud_layout::health_bar_fill(extent, static_cast<double>(m.health) / 100.0);
    if (fill.width > 0.0)
        push_layout_sprite(frame, hud_assets::health_bar, fill, m.local_team_color);
    if (m.score_visible && !m.portrait_texture.empty())
        push_layout_sprite(frame, m.portrait_texture,
                           hud_layout::class_portrait(extent, m.portrait_vip));
    if (m.portrait_vip)
        hud_draw::append_framed_message(
            frame,
            hud_draw::localized_or(frame.context, "VIP_YOU_ARE_VIP", "You are a V.I.P! Stay safe!"),
            w * 0.5, 90.0, m.local_team_color, 90.0);
    if (m.numeric_health_visible) {
        const std::string number = std::to_string(m.displayed_health());
        // The shadow takes the alpha of the health colour, so a translucent number does not keep a
        // solid shadow. The first and third passes use the same colour, and the third goes on top
        // of the shadow.
        const ui::ColorRgba8 c = m.health_text_color();
        const hud_layout::HealthNumberDrawPasses passes =
            hud_layout::health_number_draw_passes(extent);
        const std::pair<hud_layout::RectF, ui::ColorRgba8> steps[] = {
            {passes.first, c}, {passes.second, with_alpha(shadow_grey, c.a)}, {passes.third, c}};
        // The anchors are bottom-up, hence h - anchor.y; the 13.5 then lowers the baseline. With a
        // rectangle of zero width, centre alignment puts the number's middle on anchor.x.
        for (const auto& [anchor, color] : steps)
            push_text(frame, number, hud_assets::hud_font, 25.0,
                      {anchor.x, h - anchor.y + 13.5, 0.0, 0.0}, VerticalTextAlignment::Baseline,
                      color)
                .horizontal = ui::HorizontalTextAlignment::Center;
    }
    const double anchor = hud_layout::ammo_anchor_x(extent);
    if (m.counter.visible) {
        const double top = h - 60.0 - 40.0;
        push_layout_sprite(frame, hud_assets::ammo_frame, hud_layout::ammo_panel(extent));
        // The sprite is sized from the icon's scale and stays centred as it changes: a scale of
        // 0.1 gives 33, the fixed size of the block icon below.
        const double s = 330.0 * m.counter.icon_scale;
        push_sprite(frame, m.counter.icon, anchor - 50.0 - s / 2.0, top + 20.0 - s / 2.0, s, s,
                    m.counter.icon_tint.value_or(white));
        const std::string count = std::to_string(m.counter.count);
        // The suffix is a local string because append_count_text takes a pointer to it; without a
        // reserve a null pointer is passed, and neither suffix nor gap takes up width.
        const std::string suffix =
            m.counter.reserve ? "/ " + std::to_string(*m.counter.reserve) : std::string();
        append_count_text(frame, count, m.counter.reserve ? &suffix : nullptr, top,
                          m.counter.sufficient ? hud_layout::enough_ammo_color
                                               : hud_layout::not_enough_ammo_color,
                          hud_layout::ammo_panel(extent),
                          m.counter.icon.empty() ? 0.0 : anchor - 50.0 + s / 2.0);
    }
    if (m.blocks_visible) {
        const double top = h - 12.0 - 40.0;
        const std::string count = std::to_string(m.block_count);
        const std::string suffix = "/ " + std::to_string(m.block_capacity);
        // A builder's count too long for the room right of the icon widens
        // the panel to the left, the icon with it.
        hud_layout::RectF panel = hud_layout::blocks_panel(extent);
        // The room append_count_text will find between icon and border, so 6.0, 16.5 and 2.0 have
        // to match the values used there and for the icon. A text of 128.5 in a room of 120 gives
        // a shift of 8.5.
        const double room = panel.x + panel.width - 6.0 - (anchor - 50.0 + 16.5 + 2.0);
        const double shift = std::max(0.0, count_text_width(frame, count, &suffix) - room);
        // Moving x left and adding the same amount to the width keeps the panel's right edge in
        // place. The icon moves by the same shift, so the text gains exactly the room it lacked.
        panel.x -= shift;
        panel.width += shift;
        push_layout_sprite(frame, hud_assets::ammo_frame, panel);
        const double icon_x = anchor - 50.0 - 16.5 - shift;
        if (!m.block_icon.empty())
            push_sprite(frame, m.block_icon, icon_x, top + 20.0 - 16.5, 33, 33, m.local_team_color);
        append_count_text(frame, count, &suffix, top, hud_layout::block_count_color(m.block_count),
                          panel, m.block_icon.empty() ? 0.0 : icon_x + 33.0);
    }
    if (m.jetpack_visible) {
        push_layout_sprite(frame, hud_assets::jetpack_frame, hud_layout::jetpack_gauge(extent));
        const hud_layout::RectF bar = hud_layout::jetpack_fill(extent, m.jetpack_fuel);
        if (bar.height > 0.0) push_layout_sprite(frame, hud_assets::jetpack_bar, bar);
    }
    // Disguise and parachute share one slot; when both are active, the parachute is drawn over the
    // disguise.
    const hud_layout::RectF equipment = hud_layout::active_equipment_icon(extent);
    if (m.disguise_active) push_layout_sprite(frame, hud_assets::disguise, equipment);
    if (m.parachute_active) push_layout_sprite(frame, hud_assets::parachute, equipment);
    if (!m.ability_hint.empty()) {
        // The box ends 85 from the right edge of the window. Long hints grow to the left and
        // shrink once they are wider than 310.
        ui::TextDrawCommand& hint =
            push_text(frame, m.ability_hint, hud_assets::hud_font, 14.0,
                      {w - 395.0, h - 159.75 - 26.0, 310.0, 22.0}, VerticalTextAlignment::Middle);
        hint.horizontal = ui::HorizontalTextAlignment::Right;
        hint.fit = ui::TextFit::Shrink;
    }
}

// Returns null when the team has no bar, so callers test the pointer before reading the bar.
const GameHudTeamProgress* first_bar_of(const GameHudModel& m, hud_layout::Team team) {
    for (const GameHudTeamProgress& bar : m.team_progress)
        if (bar.team == team) return &bar;
    return nullptr;
}

void append_team_progress(Frame& frame) {
    const GameHudModel& m = frame.model;
    const ui::PixelExtent extent = frame.context.extent;
    const auto* a = first_bar_of(m, hud_layout::Team::blue);
    const auto* b = first_bar_of(m, hud_layout::Team::green);
    const auto* t = first_bar_of(m, hud_layout::Team::neutral);
    // One frame serves the blue and green bars together and is added before them, so it lies
    // underneath. It needs both to be visible, or the neutral bar alone, and is placed by the blue
    // layout in either case.
    if ((a && b && a->visible && b->visible) || (t && t->visible))
        frame.list.push(layout_sprite(
            frame, hud_assets::head_count_frame,
            hud_layout::team_progress(extent, hud_layout::Team::blue, m.team_scores_visible)
                .frame));
    for (const GameHudTeamProgress& bar : m.team_progress) {
        if (!bar.visible) continue;
        const hud_layout::TeamProgressLayout layout =
            hud_layout::team_progress(extent, bar.team, m.team_scores_visible);
        const ui::ColorRgba8 c = bar.color.value_or(hud_layout::team_color(bar.team));
        push_layout_sprite(frame,
                           bar.icon == GameHudTeamProgressIcon::diamond
                               ? hud_assets::progress_diamond
                               : hud_assets::progress_base,
                           layout.icon, c);
        // Rounding up keeps a nearly empty bar from reading 0: 0.2 shows as 1. The maximum is
        // truncated instead, so 70 of 250 reads "70/250".
        std::string value = hud_draw::whole_number_text(std::ceil(bar.current));
        if (m.progress_percent) {
            value += '%';
        } else {
            value += '/';
            value += hud_draw::whole_number_text(std::trunc(m.progress_max));
        }
        const double x = layout.text_x - 80.0;
        const double y = frame.height - layout.text_y + 11.0;
        // Colour, shadow, colour again: the last pass covers the shadow except where its offset of
        // 2.2 sticks out to the lower right. The box is 160 wide and starts 80 left of text_x,
        // which centres the text there.
        const std::pair<double, ui::ColorRgba8> passes[] = {
            {0.0, c}, {2.2, with_alpha(shadow_grey, c.a)}, {0.2, c}};
        for (const auto& [shift, color] : passes)
            push_text(frame, value, hud_assets::hud_font, 20.0, {x + shift, y + shift, 160.0, 0.0},
                      VerticalTextAlignment::Baseline, color)
                .horizontal = ui::HorizontalTextAlignment::Center;
    }
}

// Moves a colour towards (255, 100, 0) and keeps its alpha. At strength 0.5 a green of 200 becomes
// 150, at 1 the target is reached, and NaN leaves the colour unchanged.
ui::ColorRgba8 flash_blend(ui::ColorRgba8 color, double strength) {
    const double factor = std::isnan(strength) ? 0.0 : std::clamp(strength, 0.0, 1.0);
    const auto channel = [factor](std::uint8_t value, double target) {
        const double mixed = std::round(value * (1.0 - factor) + target * factor);
        return static_cast<std::uint8_t>(std::clamp(mixed, 0.0, 255.0));
    };
    return {channel(color.r, 255.0), channel(color.g, 100.0), channel(color.b, 0.0), color.a};
}

void append_territory_bases(Frame& frame) {
    const GameHudModel& m = frame.model;
    // Counts hidden bases too, so the number given to the layout does not change when a base is
    // merely hidden.
    const std::size_t present =
        static_cast<std::size_t>(std::count_if(m.territory_bases.begin(), m.territory_bases.end(),
                                               [](const auto& b) { return b.has_value(); }));
    for (std::size_t index = 0; index < m.territory_bases.size(); ++index) {
        const auto& base = m.territory_bases[index];
        if (!base || !base->visible) continue;
        const hud_layout::TerritoryBaseLayout layout = hud_layout::territory_base(
            frame.context.extent, present, static_cast<std::uint8_t>(index), base->progress,
            base->highlighted);
        const ui::ColorRgba8 owner = hud_layout::team_color(base->owner);
        const ui::ColorRgba8 capturer = hud_layout::team_color(base->capturer);
        // Flashing recolours only the frame and the letter; the backplate keeps the owner's
        // colour, and the fill on top of it shows the capturer's.
        const ui::ColorRgba8 edge =
            base->flashing ? flash_blend(owner, base->flash_strength) : owner;
        push_layout_sprite(frame, hud_assets::territory_backplate, layout.backplate, owner);
        if (layout.fill.width > 0.0)
            push_layout_sprite(frame, hud_assets::territory_backplate, layout.fill, capturer);
        push_layout_sprite(frame, hud_assets::territory_frame, layout.frame, edge);
        // The slot index also picks the letter, so territory_letters needs an entry for every
        // territory base slot.
        push_layout_sprite(frame, hud_assets::territory_letters[index], layout.letter, edge);
    }
}

std::string head_count_text(const GameHudTeamScore& score) {
    std::string value = std::to_string(score.score);
    if (score.has_max) value.append(1, '/').append(std::to_string(score.max_score));
    return value;
}

void append_head_counts(Frame& frame) {
    const GameHudModel& m = frame.model;
    // The bar's width follows the second team's maximum alone; the first team's is not looked at.
    const double bar_width = hud_layout::head_count_bar_width(m.second_team_score.has_max,
                                                              m.second_team_score.max_score);
    const hud_layout::HeadCountLayout layout =
        hud_layout::head_count(frame.context.extent, bar_width);
    const double top = frame.height - layout.y - 40.0;
    push_sprite(frame, hud_assets::head_count_frame, layout.bar_x, top, bar_width, 40.0);
    const auto tint_of = [](const GameHudTeamScore& score) {
        return score.color.value_or(hud_layout::team_color(score.team));
    };
    // x is the centre of the face: 11.5 is half its width of 23. The untinted sprite goes down
    // first and the tinted layer covers the same rectangle, so the order matters.
    const auto face = [&](const GameHudTeamScore& score, double x, std::string_view face_asset,
                          std::string_view tint_asset) {
        push_sprite(frame, face_asset, x - 11.5, top + 9.0, 23.0, 22.0);
        push_sprite(frame, tint_asset, x - 11.5, top + 9.0, 23.0, 22.0, tint_of(score));
    };
    face(m.first_team_score, frame.width * 0.5 - 60.0, hud_assets::head_count_team1_face,
         hud_assets::head_count_team1_tint);
    face(m.second_team_score, frame.width * 0.5 + 60.0, hud_assets::head_count_team2_face,
         hud_assets::head_count_team2_tint);
    ui::TextDrawCommand& first =
        push_text(frame, head_count_text(m.first_team_score), hud_assets::hud_font, 26.0,
                  {layout.left_text_x, top, layout.text_width, 40.0}, VerticalTextAlignment::Middle,
                  tint_of(m.first_team_score));
    // Right alignment fixes the end of the first score, so extra digits grow to the left.
    first.horizontal = ui::HorizontalTextAlignment::Right;
    push_text(frame, head_count_text(m.second_team_score), hud_assets::hud_font, 26.0,
              {layout.right_text_x, top, layout.text_width, 40.0}, VerticalTextAlignment::Middle,
              tint_of(m.second_team_score));
}

void append_match_clock(Frame& frame) {
    const GameHudModel& m = frame.model;
    const hud_layout::TimerMetrics metrics =
        hud_layout::timer_metrics(frame.context.extent, m.timer_placement, m.clock_below_minimap);
    const std::string clock = hud_layout::format_clock(m.match_clock_seconds);
    const double h = frame.height;
    constexpr ui::ColorRgba8 black{0, 0, 0, 255};
    double icon_top = 0.0;
    // The top-right placement has a frame of its own and gives baselines, which are flipped here.
    // The other one centres the text in a row 40 high that starts at ft. In both, the black copy
    // comes first so that the white one covers it.
    if (metrics.top_right) {
        push_layout_sprite(frame, hud_assets::timer_frame, metrics.frame);
        push_text(frame, clock, hud_assets::hud_font, 26.0,
                  {metrics.shadow_x, h - metrics.shadow_y, 0.0, 0.0},
                  VerticalTextAlignment::Baseline, black);
        push_text(frame, clock, hud_assets::hud_font, 26.0,
                  {metrics.text_x, h - metrics.text_y, 0.0, 0.0}, VerticalTextAlignment::Baseline,
                  white);
        icon_top = h - (12.8 + metrics.icon_centre_y);
    } else {
        const double ft = h - (metrics.frame.y + 40.0);
        push_text(frame, clock, hud_assets::hud_font, 26.0, {metrics.shadow_x, ft + 2.0, 0.0, 40.0},
                  VerticalTextAlignment::Middle, black);
        push_text(frame, clock, hud_assets::hud_font, 26.0, {metrics.text_x, ft, 0.0, 40.0},
                  VerticalTextAlignment::Middle, white);
        // Centres an icon 25.6 high in the row, 7.2 below its top; the 12.8 in the other branch is
        // half of the same height.
        icon_top = ft + (40.0 - 25.6) * 0.5;
    }
    push_sprite(frame, hud_assets::timer, metrics.icon_centre_x - metrics.icon_width * 0.5,
                icon_top, metrics.icon_width, metrics.icon_height);
}

void append_score_box(Frame& frame) {
    // Only the y of the layout box is used; the left edge and the size are fixed here.
    const hud_layout::RectF box = hud_layout::score_box(frame.context.extent);
    const double top = frame.height - box.y - 40.0;
    push_sprite(frame, hud_assets::score_frame, 12.0, top, 200.0, 40.0);
    const std::string words = hud_draw::localized_or(frame.context, "SCORE", "Score") + ": " +
                              std::to_string(frame.model.player_score);
    ui::TextDrawCommand& label = push_text(frame, words, hud_assets::hud_font, 26.0,
                                           {22.0, top, 200.0, 40.0}, VerticalTextAlignment::Middle);
    label.fit = ui::TextFit::ScaleToWidth;
}

}  // namespace

// A setting of 0 picks the scale from the window by integer division: 2160 gives 2, 1440 gives 1,
// and 720 gives 0, which is raised to 1. Other finite settings are held between 1 and 4, and NaN
// or infinity gives 1.
double retail_hud_scale(double setting, std::int32_t window_height) {
    if (!std::isfinite(setting)) return 1.0;
    if (setting == 0.0) return std::max(1.0, static_cast<double>(window_height / 1080));
    return std::clamp(setting, 1.0, 4.0);
}

// The canvas is the window divided by the scale, so 2560 by 1440 at scale 1.5 becomes 1707 by 960.
// Scales below 1 and NaN fail the comparison and return the window itself; in the scaled case a
// side is at least 1.
ui::PixelExtent hud_canvas_extent(ui::PixelExtent window, double scale) {
    if (scale == 1.0 || !(scale >= 1.0)) return window;
    const auto side = [scale](std::int32_t pixels) {
        return static_cast<std::int32_t>(std::max(1L, std::lround(pixels / scale)));
    };
    return {side(window.width), side(window.height)};
}

ui::DrawList GameHudPresentation::build(const GameHudModel& model,
                                        const GameHudPresentationContext& context) const {
    ui::DrawList list;
    build_into(list, model, context);
    return list;
}

void GameHudPresentation::build_into(ui::DrawList& list, const GameHudModel& model,
                                     const GameHudPresentationContext& context) const {
    // Clearing comes before the size check, so a window without area yields an empty list and not
    // the previous frame's commands.
    list.clear();
    const double w = static_cast<double>(context.extent.width);
    const double h = static_cast<double>(context.extent.height);
    if (w <= 0.0 || h <= 0.0) return;
    list.reserve(19 * model.kill_feed.size() + model.help_lines.size() + 100);
    Frame frame{model, context, list, w, h};
    const bool participates = context.local_player_participates;
    const bool alive = context.local_player_alive;
    // Tints are added before the visibility test, so they remain when the HUD is hidden and lie
    // beneath it when it is shown.
    append_tints(frame);
    if (model.hud_visible) {
        if (participates && alive && model.crosshair_visible) append_crosshair(frame);
        hud_draw::append_score_awards(frame);
        hud_draw::append_damage_indicators(frame);
        // The two map calls have opposite conditions, so the map is added once per frame. The
        // corner map goes in early, under the status panels; the full map comes later and covers
        // them and the kill feed, while messages and the toolbar stay above it.
        if (!model.minimap.full_map_visible) hud_draw::append_map(frame);
        if (participates && alive) append_status(frame);
        append_team_progress(frame);
        append_territory_bases(frame);
        // Head counts and the score box need a participating player but not a living one, so they
        // stay up during a respawn.
        if (participates && model.team_scores_visible) append_head_counts(frame);
        if (model.match_clock_active) append_match_clock(frame);
        if (participates && model.score_visible) append_score_box(frame);
        hud_draw::append_kill_feed(frame);
        if (model.minimap.full_map_visible) hud_draw::append_map(frame);
        hud_draw::append_big_message(frame);
        hud_draw::append_respawn_text(frame);
        if (participates && alive) {
            hud_draw::append_toolbar(frame);
            hud_draw::append_palette(frame);
        }
        hud_draw::append_progress_debris(frame);
    }
    // Outside the visibility test, so the help panel is still processed with the HUD hidden, and
    // it comes last, above everything else.
    hud_draw::append_help_panel(frame);
}

}  // namespace quarrion::frontend
