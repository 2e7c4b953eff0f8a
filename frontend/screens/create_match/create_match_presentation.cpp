/*
 * Turns the create-match menu's record into a flat list of draw commands, without changing the
 * record or keeping state between calls. The build method checks the record and context first,
 * then pushes the backdrop, frame, players, settings panel, rows, buttons and status line in that
 * order, so that later parts lie over earlier ones. Small helpers for sprites, fills and text
 * create most commands; the row, scrollbar and button functions work out their inner geometry from
 * the rectangles in the record. Apart from the backdrop, which is fitted to the window, positions
 * follow the menu's own layout.
 */
#include "frontend/screens/create_match/create_match_presentation.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "frontend/localization/english_text.h"
#include "frontend/match/menu_status.h"
#include "frontend/screens/create_match/create_match_draw.h"
#include "frontend/screens/create_match/create_match_menu_model.h"

namespace quarrion::frontend {

namespace create_match_draw {

ui::DrawRect draw_rect(ui::Rect rect) {
    return {static_cast<double>(rect.x), static_cast<double>(rect.y),
            static_cast<double>(rect.width), static_cast<double>(rect.height)};
}

void sprite(ui::DrawList& list, std::string_view texture, ui::DrawRect rect, ui::ColorRgba8 tint,
            std::uint16_t brightness) {
    ui::SpriteDrawCommand command;
    command.asset = std::string(texture);
    command.rect = rect;
    command.color = tint;
    command.brightness_permille = brightness;
    list.push(std::move(command));
}

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 colour, std::uint16_t brightness) {
    // A fill is the white texture tinted with the colour, so fills and images share one kind of
    // command.
    sprite(list, white_texture, rect, colour, brightness);
}

void text(ui::DrawList& list, std::string content, ui::DrawRect rect, double size,
          ui::ColorRgba8 colour, ui::HorizontalTextAlignment alignment, ui::TextTransform transform,
          std::string_view font, std::uint16_t brightness) {
    ui::TextDrawCommand command;
    command.text = std::move(content);
    // An empty font name selects the row font, so callers name a font just when they want another
    // one.
    command.font = std::string(font.empty() ? create_match_presentation_assets::row_font : font);
    command.rect = rect;
    command.size = size;
    command.line_spacing = 1.0;
    command.horizontal = alignment;
    command.transform = transform;
    command.color = colour;
    command.brightness_permille = brightness;
    list.push(std::move(command));
}

namespace {

using H = ui::HorizontalTextAlignment;
using ui::TextTransform;

constexpr ui::ColorRgba8 track{73, 63, 7, 255};
constexpr ui::ColorRgba8 hover_gold{215, 189, 83, 255};
constexpr ui::ColorRgba8 category_colour{59, 68, 25, 255};
constexpr ui::ColorRgba8 hovered_category{80, 91, 35, 255};
constexpr ui::ColorRgba8 button_label{20, 20, 20, 255};
constexpr ui::ColorRgba8 back_gold{232, 207, 78, 255};

constexpr std::string_view medium_font = "fonts/D750-Sans-Medium.ttf";
constexpr std::string_view harrow_font = "fonts/Harrow.ttf";
constexpr std::string_view highlight_line = "png/ui/common_elements/buttons/highlight_line.png";
constexpr std::string_view highlight_glow = "png/ui/common_elements/buttons/highlight_glow.png";

// Focus and hover look the same, so keyboard and pointer use give equal feedback.
bool hot(CreateMatchControlState state) {
    return state == CreateMatchControlState::hovered || state == CreateMatchControlState::focused;
}

// Throws on a record that can't be drawn, before any command exists. The functions below rely on
// it and don't test again for negative sizes or a bad window.
void check(const CreateMatchMenuPresentation& record,
           const CreateMatchPresentationContext& context) {
    if (context.window.width < 1 || context.window.height < 1)
        throw std::invalid_argument("Create Match presentation requires a valid window");
    if (context.background_opacity > 1000)
        throw std::invalid_argument("Create Match background opacity exceeds one");
    // Written as a subtraction so that the test itself can't wrap: it holds exactly when
    // row_scroll + maximum_scroll would not fit in 64 bits.
    if (record.row_scroll > std::numeric_limits<std::uint64_t>::max() - record.maximum_scroll)
        throw std::invalid_argument("Create Match scroll state overflowed");
    for (const CreateMatchRowPresentation& row : record.rows) {
        if (row.rect.width < 0 || row.rect.height < 0 || row.value_rect.width < 0 ||
            row.value_rect.height < 0)
            throw std::invalid_argument("Create Match row has invalid geometry");
        // A count of 0 means the row has no list of values, as for links, and its index is then
        // not looked at.
        if (row.value_count != 0 && row.value_index >= row.value_count)
            throw std::invalid_argument("Create Match row value index is out of range");
    }
}

void append_backdrop(ui::DrawList& list, const CreateMatchPresentationContext& context) {
    const double width = context.window.width;
    const double height = context.window.height;
    // The larger of the two ratios makes the picture cover the window and overhang on one axis. At
    // 1920 x 1080 the ratios are 2.5 and 1.875, so it is drawn 1920 x 1440 and starts at y = -180,
    // cutting 180 off the top and bottom.
    const double s = std::max(width / 768.0, height / 576.0);
    ui::SpriteDrawCommand backdrop;
    backdrop.asset = "png/ui/ugc_splash.png";
    backdrop.rect = {(width - 768.0 * s) / 2.0, (height - 576.0 * s) / 2.0, 768.0 * s, 576.0 * s};
    // Measured in window units; in layout units the size computed above would not match the
    // window.
    backdrop.space = ui::CoordinateSpace::Window;
    backdrop.opacity_permille = context.background_opacity;
    list.push(std::move(backdrop));
}

void append_arrow(ui::DrawList& list, ui::DrawRect rect, bool right, bool enabled, bool hovered) {
    const std::uint16_t b = enabled ? 1000 : 600;
    solid(list, rect, black, b);
    sprite(list,
           right ? "png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png"
                 : "png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png",
           rect, hovered ? hover_gold : white, b);
}

// Draws one row according to its kind. Categories and choices are complete in themselves and
// return early; the other kinds share a label and a black value box, and then differ in what goes
// inside the box.
void append_row(ui::DrawList& list, const CreateMatchRowPresentation& row, std::size_t index) {
    const double x = row.rect.x, y = row.rect.y, w = row.rect.width, h = row.rect.height;
    const double vx = row.value_rect.x, vy = row.value_rect.y, vw = row.value_rect.width,
                 vh = row.value_rect.height;
    const std::uint16_t b = row.enabled ? 1000 : 650;
    const bool is_hot = hot(row.state);
    // The index is the position among the visible rows, so the stripes stay still on screen while
    // the content scrolls.
    const ui::ColorRgba8 plain = index % 2 == 1 ? row_dark : row_grey;
    const ui::DrawRect whole = draw_rect(row.rect);

    if (row.kind == CreateMatchRowKind::category) {
        solid(list, whole, is_hot ? hovered_category : category_colour, b);
        text(list, row.label, {x + 10, y, w - 42, h}, 15, is_hot ? white : cream, H::Left,
             TextTransform::Uppercase);
        sprite(list,
               row.expanded ? "png/ui/common_elements/collapse_minus.png"
                            : "png/ui/common_elements/collapse_plus.png",
               {x + w - 27, y + 5, 16, 16});
        return;
    }
    if (row.kind == CreateMatchRowKind::choice) {
        solid(list, whole, plain, b);
        // Selection takes precedence over hover: a selected row gets the line and the wider glow
        // whether or not the pointer is on it.
        if (row.selected) {
            sprite(list, highlight_line, whole);
            // The glow reaches past the row evenly on all sides. For a row of 320 x 26 it starts 8
            // to the left and 3.9 above, and measures 336 x 33.8.
            sprite(list, highlight_glow, {x - 0.025 * w, y - 0.15 * h, 1.05 * w, 1.3 * h});
        } else if (is_hot) {
            sprite(list, highlight_glow, {x - 0.015 * w, y - 0.1 * h, 1.03 * w, 1.2 * h});
        }
        const ui::ColorRgba8 colour = !row.enabled ? disabled_grey : is_hot ? white : cream;
        text(list, row.label, {x + 12, y, w - 24, h}, 15, colour, H::Left);
        if (!row.value.empty())
            text(list, row.value, {x + w / 2, y, w / 2 - 12, h}, 12, colour, H::Right);
        return;
    }

    // The height tells the layouts apart: settings rows are 32 high and get a framed header look
    // with the label in the left third, while rule rows are 26 high and get plain stripes.
    if (h >= 30) {
        sprite(list, header_frame, whole, white, b);
        text(list, row.label, {x + 10, y, w / 3, h}, 14,
             !row.enabled ? disabled_grey
             : is_hot     ? white
                          : cream,
             H::Center, TextTransform::Uppercase, create_match_presentation_assets::title_font);
    } else {
        solid(list, whole, plain, b);
        // The label ends 10 units before the value box: with x = 410 and vx = 598 it is 164 wide,
        // from 424 to 588. The lower limit of 0 prevents a negative width when the box starts near
        // the row's left edge.
        text(list, row.label, {x + 14, y, std::max(vx - x - 24, 0.0), h}, 12,
             row.enabled ? cream : disabled_grey, H::Left);
    }
    const ui::DrawRect value_rect = draw_rect(row.value_rect);
    const ui::ColorRgba8 value_colour = row.enabled ? cream : disabled_grey;
    solid(list, value_rect, black, b);
    if (row.kind == CreateMatchRowKind::toggle) {
        sprite(list, "png/ui/common_elements/menu_item_checkbox.png", value_rect,
               row.selected ? hover_gold : white, b);
    } else if (row.kind == CreateMatchRowKind::link) {
        // Side of the square edit icon, leaving 4 units above and below. In a box of 172 x 24 it
        // is 16, the grey field is 172 - 16 - 12 = 144 wide, and a gap of 4 remains between them.
        const double s = vh - 8;
        solid(list, {vx + 4, vy + 4, vw - s - 12, s}, is_hot ? control_hover : control_grey, b);
        // The value has the whole grey field but its edges: the longest mode's
        // title needs all of it at the readable size.
        text(list, row.value, {vx + 6, vy + 4, vw - s - 16, s}, 12, value_colour, H::Center);
        const ui::DrawRect square{vx + vw - 4 - s, vy + 4, s, s};
        sprite(list,
               is_hot ? "png/ui/common_elements/buttons/button_square_hover.png"
                      : "png/ui/common_elements/buttons/button_square.png",
               square, white, b);
        sprite(list, "png/ui/common_elements/icon_edit.png", square, white, b);
    } else {
        // Side of the arrow squares, with a margin of 3. In a box of 117 x 21 it is 15, which
        // leaves 117 - 30 - 12 = 75 for the value and a gap of 3 beside each arrow.
        const double s = vh - 6;
        // With a single value there is nothing to step to, so the arrows are dimmed even on an
        // enabled row.
        const bool arrows = row.enabled && row.value_count > 1;
        append_arrow(list, {vx + 3, vy + 3, s, s}, false, arrows, is_hot);
        append_arrow(list, {vx + vw - 3 - s, vy + 3, s, s}, true, arrows, is_hot);
        const ui::DrawRect box{vx + s + 6, vy + 3, vw - 2 * s - 12, s};
        solid(list, box, is_hot ? control_hover : control_grey, b);
        text(list, row.value, box, 11, value_colour, H::Center);
    }
}

void append_scrollbar(ui::DrawList& list, const CreateMatchMenuPresentation& record) {
    const double x = record.scrollbar_rect.x, y = record.scrollbar_rect.y,
                 w = record.scrollbar_rect.width, h = record.scrollbar_rect.height;
    solid(list, {x, y, w, h}, black);
    solid(list, {x + 1, y + 24, w - 2, h - 48}, track);
    // Each arrow is dimmed once the list can't scroll further in its direction.
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png", {x, y, w, 22}, white,
           record.row_scroll > 0 ? 1000 : 600);
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png",
           {x, y + h - 22, w, 22}, white, record.row_scroll < record.maximum_scroll ? 1000 : 600);
    // The thumb's track: 24 units at each end are taken by an arrow of 22 and a gap of 2.
    const double t_len = h - 48;
    const double n = static_cast<double>(record.rows.size());
    const double divisor = n + static_cast<double>(record.maximum_scroll);
    // The thumb takes the share of the track that the visible rows have in the whole list. For a
    // height of 255 the track is 207; 8 visible rows with a maximum scroll of 12 give floor(8 *
    // 207 / 20) = 82. It is at least 18 long so that it stays visible, but the track length is the
    // final limit.
    const double length =
        std::min(t_len, std::max(18.0, std::floor(n * t_len / (divisor == 0 ? 1.0 : divisor))));
    // With no scroll range the division would be 0 / 0, so the thumb is placed at the top.
    const double fraction =
        record.maximum_scroll == 0
            ? 0.0
            : static_cast<double>(record.row_scroll) / static_cast<double>(record.maximum_scroll);
    // Just the part of the track not covered by the thumb is travelled, so at the maximum scroll
    // its lower end meets the end of the track.
    const double top = y + 24 + (t_len - length) * fraction;
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png", {x + 1, top, w - 2, 4});
    // The end pieces keep a fixed height of 4 and the middle one stretches to fill the rest.
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_mid.png",
           {x + 1, top + 4, w - 2, std::max(length - 8, 0.0)});
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_bottom.png",
           {x + 1, top + length - 4, w - 2, 4});
}

void append_button(ui::DrawList& list, const CreateMatchButtonPresentation& button) {
    const double x = button.rect.x, y = button.rect.y, w = button.rect.width,
                 h = button.rect.height;
    const bool is_hot = hot(button.state);
    // The back button is an icon with text and no button textures, and shows its state through
    // brightness alone.
    if (button.key == "BACK") {
        const std::uint16_t b = is_hot ? 1000 : 700;
        sprite(list, "png/ui/common_elements/nav_bar/back_icon.png", {x + 2.5, y + 3.5, 25, 25},
               back_gold, b);
        text(list, button.label, {x + 30, y, w - 30, h}, 24, back_gold, H::Left,
             TextTransform::Uppercase, harrow_font, b);
        return;
    }
    // The end caps scale with the height so that they keep their shape, and the middle takes the
    // remaining width. A button of 332 x 50 gets caps of floor(31.03) = 31 and a middle of 270.
    const double cap = std::floor(36.0 * h / 58.0);
    const double middle = std::max(w - 2 * cap, 0.0);
    const auto& textures = button.key == "START_GAME" || button.key == "JOIN_GAME"
                               ? create_match_presentation_assets::start_button_assets
                               : create_match_presentation_assets::button_assets;
    // Each texture set holds six entries: left, middle and right for the normal look, then the
    // same three for hover or focus.
    const std::size_t trio = is_hot ? 3 : 0;
    const std::uint16_t b = button.enabled ? 1000 : 650;
    // Each piece is one unit wider than the distance to the next, so neighbours overlap and
    // rounding can't open a gap between them.
    sprite(list, textures[trio], {x, y, cap + 1, h}, white, b);
    sprite(list, textures[trio + 1], {x + cap, y, middle + 1, h}, white, b);
    sprite(list, textures[trio + 2], {x + cap + middle, y, cap + 1, h}, white, b);
    // The text size follows the height: buttons 30 high use 15 and those 50 high use 24.
    text(list, button.label, {x + 10, y + 4, w - 20, h - 8}, h <= 41 ? 15 : 24, button_label,
         H::Center, TextTransform::Uppercase);
}

}  // namespace

}  // namespace create_match_draw

ui::DrawList CreateMatchPresentation::build(const CreateMatchMenuPresentation& record,
                                            const CreateMatchPresentationContext& context) const {
    using namespace create_match_draw;
    // Comes first so that a bad record throws before anything is built.
    check(record, context);
    ui::DrawList list;
    // Room set aside to avoid regrowing; it is not a limit on the number of commands.
    list.reserve(180);
    append_backdrop(list, context);
    sprite(list, "png/ui/common_elements/frames/ui_frame_large.png", draw_rect(record.frame_rect));
    text(list, std::string(record.heading_key), draw_rect(record.heading_rect), 40, cream,
         H::Center, TextTransform::Uppercase);
    append_players(list, record);
    solid(list, draw_rect(record.settings_panel_rect), settings_panel);
    // The frame goes over the panel fill just drawn with the same rectangle, so the order of the
    // two matters.
    if (record.list_framed) sprite(list, panel_frame, draw_rect(record.settings_panel_rect));
    sprite(list, header_frame, draw_rect(record.settings_header_rect));
    const ui::Rect header = record.settings_header_rect;
    text(list, std::string(record.title_key),
         {header.x + 10.0, double(header.y), header.width - 20.0, double(header.height)}, 18, cream,
         H::Center, TextTransform::Uppercase, create_match_presentation_assets::title_font);
    for (std::size_t i = 0; i < record.rows.size(); ++i)
        append_row(list, record.rows[i], i);
    if (record.scrollbar_visible) append_scrollbar(list, record);
    if (record.reset_visible) {
        const double x = record.reset_rect.x, y = record.reset_rect.y, w = record.reset_rect.width,
                     h = record.reset_rect.height;
        // The black box is larger than the record's rectangle: it starts 4 above it and ends 2
        // below.
        solid(list, {x, y - 4, w, h + 6}, black);
        // Filled in by hand because the text helper offers no wrapping: this label may break into
        // two lines at a fixed size.
        ui::TextDrawCommand reset;
        reset.text = "RESET_OPTIONS";
        reset.font = std::string(medium_font);
        reset.rect = {x + 4, y - 3, w - 8, h + 4};
        reset.size = 12;
        reset.horizontal = H::Center;
        reset.color = cream;
        reset.wrap = ui::TextWrap::WrapToFit;
        reset.max_lines = 2;
        reset.line_spacing = 0.0;
        reset.vertical = ui::VerticalTextAlignment::Top;
        reset.fit = ui::TextFit::None;
        list.push(std::move(reset));
    }
    // The panel has to come before the buttons, which are drawn on top of it.
    sprite(list, panel_frame, draw_rect(record.button_panel_rect));
    for (const CreateMatchButtonPresentation& button : record.buttons)
        append_button(list, button);
    // Pushed last so that the message lies over the menu; with no status nothing is added.
    if (!context.status.empty())
        // Status lines carry outside text (server and service messages): shown
        // as written, only their first line.
        append_menu_status(list, {56, 511, 684, 26}, {}, literal_first_line(context.status),
                           hover_gold);
    return list;
}

}  // namespace quarrion::frontend
