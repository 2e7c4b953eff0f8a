/*
 * Turns a settings snapshot into a list of draw commands for one frame. The build method validates
 * its input, pushes the backdrop and the outer frame, then hands over to either the settings page
 * or the resolution confirmation. All drawing goes through one small painter that appends to a
 * shared list, and whatever is pushed later is meant to lie on top, so the order of calls is part
 * of the result. Rows are laid out first, which settles how many fit and whether room is left for
 * a scrollbar, and are then painted by kind. Nothing is remembered between frames: the snapshot
 * has to carry every state, text and scroll position.
 */
#include "frontend/settings/settings_presentation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

namespace quarrion::frontend {

namespace {

using ui::ColorRgba8;
using ui::DrawRect;
using Align = ui::HorizontalTextAlignment;
using State = SettingsPresentationVisualState;

// The default tint for sprites, leaving a texture's own colours as they are. Sprites that need
// dimming or a solid colour pass another tint.
constexpr ColorRgba8 tint_white{255, 255, 255, 255};
constexpr ColorRgba8 text_cream{244, 236, 187, 255};
constexpr ColorRgba8 box_black{0, 0, 0, 255};
constexpr ColorRgba8 control_grey{83, 83, 83, 255};
constexpr ColorRgba8 selected_gold{215, 189, 83, 255};
constexpr ColorRgba8 hovered_toggle{130, 117, 64, 255};
constexpr ColorRgba8 idle_toggle{46, 46, 46, 255};
constexpr ColorRgba8 tooltip_error{242, 53, 53, 255};
constexpr ColorRgba8 active_tab_gold{232, 207, 78, 255};
constexpr ColorRgba8 category_fill{59, 68, 25, 255};
constexpr ColorRgba8 slider_grey{117, 117, 117, 255};
constexpr ColorRgba8 value_box_grey{45, 45, 45, 255};
constexpr ColorRgba8 scrollbar_track_color{73, 63, 7, 255};
constexpr ColorRgba8 button_label{20, 20, 20, 255};
// Dims a disabled square button, background and icon alike. Text buttons are dimmed through their
// brightness instead.
constexpr ColorRgba8 disabled_square{86, 86, 86, 255};

constexpr const char* harrow_ttf = "fonts/Harrow.ttf";
constexpr const char* edo_ttf = "fonts/Edo.ttf";
constexpr const char* d750_ttf = "fonts/D750-Sans-Medium.ttf";

// Stretched and tinted by fill to make solid rectangles, so it has to stay plain white or every
// box would change colour.
constexpr const char* white_png = "png/high/white.png";
constexpr const char* collapse_plus = "png/ui/common_elements/collapse_plus.png";
constexpr const char* collapse_minus = "png/ui/common_elements/collapse_minus.png";
constexpr const char* arrow_up = "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png";
constexpr const char* arrow_down = "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png";
constexpr const char* arrow_left = "png/ui/common_elements/scroll_bar/scroll_bar_arrow_left.png";
constexpr const char* arrow_right = "png/ui/common_elements/scroll_bar/scroll_bar_arrow_right.png";

// Left cap, middle and right cap of the normal, highlighted and pressed states.
constexpr const char* text_button_assets[3][3] = {
    {"png/ui/common_elements/buttons/button_large_left.png",
     "png/ui/common_elements/buttons/button_large_mid.png",
     "png/ui/common_elements/buttons/button_large_right.png"},
    {"png/ui/common_elements/buttons/button_large_hover_left.png",
     "png/ui/common_elements/buttons/button_large_hover_mid.png",
     "png/ui/common_elements/buttons/button_large_hover_right.png"},
    {"png/ui/common_elements/buttons/button_large_press_left.png",
     "png/ui/common_elements/buttons/button_large_press_mid.png",
     "png/ui/common_elements/buttons/button_large_press_right.png"},
};

// Equal to the default viewport_bounds of SettingsMenuPresentation: 143 + 273 = 416. Change both
// together, or the rows are drawn somewhere other than the viewport the menu model describes.
constexpr double rows_area_top = 143.0;
constexpr double rows_area_left = 162.0;
constexpr double rows_area_bottom = 416.0;

// A row paired with the place it was given. The pointer leads into the snapshot's own vector, so
// it holds only while that snapshot is alive and its rows are unchanged.
struct VisibleRow {
    const SettingsPresentationRow* row;
    DrawRect rect;
};

// Appends sprites, texts and the two button styles to a draw list it borrows. It keeps no other
// state, so the order of calls alone decides the order of commands.
class Painter {
public:
    explicit Painter(ui::DrawList& list) : list(list) {}

    // Brightness is in thousandths, 1000 being full. Point filtering is requested for solid fills,
    // buttons and other pieces with hard edges; larger frames are mostly drawn without it.
    void sprite(std::string texture, DrawRect rect, bool point_filter, ColorRgba8 tint = tint_white,
                std::uint16_t brightness = 1000) {
        ui::SpriteDrawCommand command;
        command.asset = std::move(texture);
        command.rect = rect;
        command.nearest_filter = point_filter ? 1 : 0;
        command.color = tint;
        command.brightness_permille = brightness;
        list.push(std::move(command));
    }

    // A solid box is just the white texture in a tint, so boxes and images are the same kind of
    // command and stack in push order.
    void fill(DrawRect rect, ColorRgba8 color) { sprite(white_png, rect, true, color); }

    // The command stays in the list; the reference holds until the next push.
    ui::TextDrawCommand& text(std::string text, const char* font, double size, DrawRect rect,
                              Align horizontal, ColorRgba8 color, bool upper_case = false) {
        // The defaults give one line that shrinks to fit its rectangle. Callers that want wrapping
        // change the returned command afterwards.
        ui::TextDrawCommand command;
        command.text = std::move(text);
        command.font = font;
        command.size = size;
        command.rect = rect;
        command.horizontal = horizontal;
        command.vertical = ui::VerticalTextAlignment::LineCenter;
        command.transform = upper_case ? ui::TextTransform::Uppercase : ui::TextTransform::None;
        command.fit = ui::TextFit::Shrink;
        command.color = color;
        command.max_lines = 1;
        command.line_spacing = 1.0;
        command.wrap = ui::TextWrap::None;
        list.push(std::move(command));
        // The last command is the text just pushed, so the get cannot meet another alternative.
        // Returning the stored command rather than a copy is what lets callers still alter it.
        return std::get<ui::TextDrawCommand>(list.mutable_commands().back());
    }

    // Draws a background and an icon in the same rectangle. A button counts as disabled through
    // either argument, which lets a row pass its own state to both arrows while only one of them
    // can be used.
    void square_button(DrawRect rect, State state, bool enabled, const char* icon) {
        const bool disabled = !enabled || state == State::disabled;
        const char* background = "png/ui/common_elements/buttons/button_square.png";
        if (!disabled && state == State::highlighted)
            background = "png/ui/common_elements/buttons/button_square_hover.png";
        if (!disabled && state == State::pressed) {
            background = "png/ui/common_elements/buttons/button_square_press.png";
        }
        // Moves background and icon together, since both are drawn from this rectangle below.
        if (state == State::pressed) rect.y += 1.0;
        const ColorRgba8 tint = disabled ? disabled_square : tint_white;
        sprite(background, rect, true, tint);
        sprite(icon, rect, true, tint);
    }

    // Builds a button from three pieces so that its end caps keep their proportions at any width.
    // For a 240 by 60 button each cap is floor(60 * 18 / 29) = 37 wide and the middle takes the
    // remaining 166.
    void text_button(DrawRect r, const SettingsPresentationButton& button) {
        const double cap = std::floor(r.height * 18.0 / 29.0);
        // Stops at zero for a button narrower than its two caps, so the middle piece cannot get a
        // negative width.
        const double middle = std::max(r.width - 2.0 * cap, 0.0);
        const int set = button.visual_state == State::highlighted ? 1
                        : button.visual_state == State::pressed   ? 2
                                                                  : 0;
        // There is no disabled artwork: a disabled button uses the normal set at 70 percent
        // brightness, and its label is dimmed by the same amount.
        const std::uint16_t brightness = button.visual_state == State::disabled ? 700 : 1000;
        // Each piece is one unit wider than its share, so the left and middle pieces run under
        // their right-hand neighbour and rounding cannot open a seam between them.
        sprite(text_button_assets[set][0], {r.x, r.y, cap + 1.0, r.height}, true, tint_white,
               brightness);
        sprite(text_button_assets[set][1], {r.x + cap, r.y, middle + 1.0, r.height}, true,
               tint_white, brightness);
        sprite(text_button_assets[set][2], {r.x + cap + middle, r.y, cap + 1.0, r.height}, true,
               tint_white, brightness);
        // The label sinks with the pressed artwork in proportion to the height: 2 units at a
        // height of 58, about 1 at 30.
        const double drop = button.visual_state == State::pressed ? 2.0 * r.height / 58.0 : 0.0;
        ui::TextDrawCommand label;
        label.text = button.label;
        label.font = harrow_ttf;
        // Buttons taller than 38 start from the large size, so those of 41, 60 and 61 use 36 while
        // the 30 high DEFAULTS button uses 18. Shrink may still reduce either.
        label.size = r.height - 8.0 > 30.0 ? 36.0 : 18.0;
        // A narrow button (DEFAULTS beside the message box) keeps less of
        // its width as margin, so its word fits at a readable size.
        const double inset = std::min(14.0, std::floor(r.width * 0.1));
        // An 80 by 30 button leaves its label 64 by 22, with an inset of 8; a 240 wide one reaches
        // the full inset of 14 and leaves 212.
        label.rect = {r.x + inset, r.y + 4.0 + drop, r.width - 2.0 * inset, r.height - 8.0};
        label.horizontal = Align::Center;
        // Wrapped text centres its block only when aligned to the middle;
        // on its line centre it would hang from the rectangle's top edge,
        // above the button.
        label.vertical = ui::VerticalTextAlignment::Middle;
        label.transform = ui::TextTransform::Uppercase;
        label.fit = ui::TextFit::Shrink;
        label.color = button_label;
        label.brightness_permille = brightness;
        label.wrap = ui::TextWrap::Wrap;
        label.max_lines = 0;
        label.line_spacing = 2.0;
        list.push(std::move(label));
    }

private:
    // Borrowed, so the list must outlive the painter; build declares the list first for that
    // reason.
    ui::DrawList& list;
};

// Throws std::invalid_argument on input the drawing code cannot handle. It runs before any command
// is made, so the layout and painting functions can rely on these ranges without checking again.
void validate_snapshot(const SettingsPresentationSnapshot& snapshot,
                       const SettingsPresentationContext& context) {
    if (context.extent.width == 0 || context.extent.height == 0)
        throw std::invalid_argument("settings presentation requires a valid window extent");
    if (context.background_opacity > 1000)
        throw std::invalid_argument("settings background opacity exceeds one");
    // A value equal to the row count passes, which also lets an empty list start at zero. The
    // layout then simply yields no rows.
    if (snapshot.first_visible_row > snapshot.rows.size())
        throw std::invalid_argument("settings first visible row is out of range");
    // The finite test comes first because a NaN would slip through the comparison, and the
    // countdown is later converted to an integer.
    if (!std::isfinite(snapshot.countdown_seconds) || snapshot.countdown_seconds < 0.0)
        throw std::invalid_argument("resolution confirmation countdown is invalid");
    for (const SettingsPresentationRow& row : snapshot.rows) {
        // Checked for every row, including kinds that draw no scalar and rows scrolled out of
        // view, so one bad value rejects the whole snapshot.
        if (!std::isfinite(row.scalar) || row.scalar < 0.0 || row.scalar > 1.0)
            throw std::invalid_argument("settings row scalar is outside [0, 1]");
        // The selected index matters only when an open panel highlights it. Closed, empty or
        // unhighlighted dropdowns may carry any index.
        if (row.dropdown_open && row.selection_visible && !row.options.empty() &&
            row.selected_option >= row.options.size())
            throw std::invalid_argument("settings dropdown selection is out of range");
    }
}

// A category's 26 is its 18 high button with 4 above and below. The layout depends on these
// heights, so both of its loops call this function.
double drawn_row_height(const SettingsPresentationRow& row) {
    return row.kind == SettingsPresentationRowKind::category ? 26.0 : 32.0;
}

// Places rows from the first visible one down, 2 units apart, until one would cross the bottom
// edge; no row is drawn partly. Eight ordinary rows fit: the eighth starts at 143 + 7 * 34 = 381
// and ends at 413, while a ninth would end at 447. Reports through overflows whether a scrollbar
// is needed.
std::vector<VisibleRow> visible_rows(const SettingsPresentationSnapshot& snapshot,
                                     bool& overflows) {
    overflows = snapshot.first_visible_row > 0;
    double y = rows_area_top;
    // Measures from the very first row, not from the scroll position, so the row width does not
    // jump when scrolling to the end leaves a tail that would fit by itself.
    for (const SettingsPresentationRow& row : snapshot.rows) {
        if (y + drawn_row_height(row) > rows_area_bottom) {
            overflows = true;
            break;
        }
        y += drawn_row_height(row) + 2.0;
    }
    // The narrower rows end at 604, clear of the scrollbar at 614. The full width ends at 636,
    // where the scrollbar would end.
    const double width = overflows ? 442.0 : 474.0;
    std::vector<VisibleRow> rows;
    y = rows_area_top;
    for (std::size_t i = snapshot.first_visible_row; i < snapshot.rows.size(); ++i) {
        const double h = drawn_row_height(snapshot.rows[i]);
        if (y + h > rows_area_bottom) break;
        rows.push_back({&snapshot.rows[i], {rows_area_left, y, width, h}});
        y += h + 2.0;
    }
    return rows;
}

// The part of a row to the right of its label. A row of 474 by 32 at x 162 gives a control of 274
// by 24 at x 348, leaving 14 units before the row's right edge. The dropdown panel uses the same
// function, so it lines up with its control.
DrawRect control_rect(DrawRect r) {
    return {r.x + r.width / 3.0 + 28.0, r.y + 4.0, r.width - r.width / 3.0 - 42.0, r.height - 8.0};
}

// Draws a track from 0.0 to 1.0 with a marker, and a box for the value text on the right. In a
// control 274 wide the box takes a sixth, about 45.7, and the track about 208.3. The marker
// follows the scalar while the box prints row.value as given, so the caller must keep the two in
// step.
void append_scalar_slider(Painter& paint, const SettingsPresentationRow& row, DrawRect c) {
    paint.fill(c, box_black);
    const double v = c.width / 6.0;
    const double tw = c.width - v - 20.0;
    const double tx = c.x + 8.0;
    const double base = c.y + c.height - 4.0;
    const double tick = std::floor((c.height - 8.0) / 2.0);
    paint.fill({tx, base - 2.0, tw, 2.0}, slider_grey);
    paint.fill({tx, base - tick, 2.0, tick}, slider_grey);
    paint.fill({tx + tw, base - tick, 2.0, tick}, slider_grey);
    paint.text("0.0", d750_ttf, 11.0, {tx, c.y, tick, tick}, Align::Center, text_cream);
    paint.text("1.0", d750_ttf, 11.0, {tx + tw - tick, c.y, tick, tick}, Align::Center, text_cream);
    // Two is half the marker's width, which centres it on its value: a scalar of 0.5 puts its
    // middle halfway along the track.
    paint.sprite("png/ui/settings/settings_common/settings_bullet_slider.png",
                 {tx + tw * row.scalar - 2.0, c.y + 11.0, 4.0, 10.0}, false);
    const DrawRect box{c.x + c.width - 4.0 - v, c.y + 4.0, v, c.height - 8.0};
    paint.fill(box, value_box_grey);
    paint.text(row.value, d750_ttf, 11.0, box, Align::Center, text_cream);
}

// Paints one row into its rectangle: a category as a bar with a plus or minus button, any other
// kind as a frame, a label and a control chosen by kind.
void append_row(Painter& paint, const SettingsPresentationRow& row, DrawRect r) {
    const bool disabled = row.visual_state == State::disabled;
    if (row.kind == SettingsPresentationRowKind::category) {
        paint.fill(r, category_fill);
        paint.text(row.label, edo_ttf, 16.0, {r.x + 14.0, r.y, r.width - 28.0, r.height},
                   Align::Left, text_cream, true);
        paint.square_button({r.x + r.width - 32.0, r.y + 4.0, 18.0, 18.0}, row.visual_state,
                            !disabled, row.expanded ? collapse_minus : collapse_plus);
        // Categories have no frame or control, so they never reach the switch below.
        return;
    }
    paint.sprite(disabled ? "png/ui/settings/settings_common/settings_frame_disabled.png"
                          : "png/ui/settings/settings_common/settings_matchsettings_frame.png",
                 r, false);
    // A label too long for its third of the row takes a second line rather
    // than shrinking on one until it can hardly be read.
    ui::TextDrawCommand& label =
        paint.text(row.label, edo_ttf, 16.0, {r.x + 14.0, r.y + 2.0, r.width / 3.0, r.height - 4.0},
                   Align::Center, text_cream, true);
    // These changes have to be made before anything else is pushed, because the next push may
    // invalidate the reference.
    label.wrap = ui::TextWrap::Wrap;
    label.max_lines = 2;
    label.vertical = ui::VerticalTextAlignment::Middle;
    const DrawRect c = control_rect(r);
    // Side of the square arrows, star and bullet hole inside a control: 16 for a control 24 high.
    const double s = c.height - 8.0;
    // Both arrows share the row's visual state, but each is dimmed separately when its direction
    // is unavailable, for instance at the end of a range.
    const auto arrows = [&] {
        paint.square_button({c.x + 4.0, c.y + 4.0, s, s}, row.visual_state, row.can_decrease,
                            arrow_left);
        paint.square_button({c.x + c.width - 4.0 - s, c.y + 4.0, s, s}, row.visual_state,
                            row.can_increase, arrow_right);
    };
    switch (row.kind) {
        case SettingsPresentationRowKind::volume: {
            paint.fill(c, box_black);
            arrows();
            // Bars are 6 wide at a step of 7, between the two arrows. With a control of 274 and s
            // = 16 the span is 230 / 7, or 32.9, giving 33 bars; the last ends 252 units in, just
            // before the right arrow at 254.
            const double span = (c.width - 2.0 * s - 12.0) / 7.0;
            const int segments = span > 0.0 ? static_cast<int>(std::ceil(span)) : 0;
            // Rounded up so that a small volume above zero still lights one bar, while zero lights
            // none. At 0.5, 33 bars give 17 lit.
            const int lit = static_cast<int>(std::ceil(segments * row.scalar));
            for (int i = 0; i < segments; ++i)
                paint.sprite("png/ui/settings/settings_main/volume_bar.png",
                             {c.x + s + 6.0 + 7.0 * i, c.y + 4.0, 6.0, s}, true, tint_white,
                             i < lit ? 1000 : 500);
            break;
        }
        case SettingsPresentationRowKind::choice: {
            paint.fill(c, box_black);
            arrows();
            // The value box starts on a whole unit just after the left arrow. Its width is then
            // measured back from the right arrow, so the floor does not shift its right edge.
            const double bx = std::floor(c.x + 4.0 + s) + 2.0;
            const double box_width = (c.x + c.width - 4.0 - s - 2.0) - bx;
            paint.fill({bx, c.y + 4.0, box_width, s}, control_grey);
            paint.text(row.value, harrow_ttf, 11.0, {bx + 4.0, c.y, box_width - 8.0, c.height},
                       Align::Center, text_cream, true);
            break;
        }
        case SettingsPresentationRowKind::toggle: {
            // Two halves with a gap of 4 between them: a control 274 wide gives 135 each.
            const double hw = c.width / 2.0 - 2.0;
            const double halves[2] = {c.x, c.x + c.width - hw};
            for (int h = 0; h < 2; ++h) {
                paint.fill({halves[h], c.y, hw, c.height}, box_black);
                // Half 0 is OFF and half 1 is ON, so exactly one half is selected. The hover
                // colour goes to the other one.
                const bool selected = (h == 1) == row.on;
                const ColorRgba8 inner = selected ? (disabled ? control_grey : selected_gold)
                                         : row.toggle_hover ? hovered_toggle
                                                            : idle_toggle;
                paint.fill({halves[h] + 8.0 + s, c.y + 4.0, hw - 12.0 - s, s}, inner);
            }
            paint.sprite(disabled ? "png/ui/settings/settings_common/bullet_hole_disabled.png"
                                  : "png/ui/settings/settings_common/bullet_hole.png",
                         {halves[row.on ? 1 : 0] + 4.0, c.y + 4.0, s, s}, true);
            const char* words[2] = {"OFF", "ON"};
            for (int h = 0; h < 2; ++h)
                paint.text(words[h], harrow_ttf, 11.0,
                           {halves[h] + s + 12.0, c.y + 4.0, hw - s - 20.0, s}, Align::Center,
                           box_black, true);
            break;
        }
        case SettingsPresentationRowKind::favorite: {
            // The reason a disabled favourite gives is a whole sentence: its
            // box takes the row's inner height, so the sentence has room for
            // a second line rather than being cut at the readable size.
            const DrawRect box{c.x, r.y + 2.0, c.width, r.height - 4.0};
            paint.fill(box, box_black);
            ui::TextDrawCommand& value = paint.text(
                row.value, d750_ttf, 11.0, {box.x + 4.0, box.y, box.width - 12.0 - s, box.height},
                Align::Center, disabled ? control_grey : text_cream);
            // Set before the star is pushed, since that push may invalidate this reference.
            value.wrap = ui::TextWrap::Wrap;
            value.max_lines = 2;
            value.line_spacing = 0.0;
            value.vertical = ui::VerticalTextAlignment::Middle;
            paint.sprite(row.on ? "png/ui/favourite_star_settings.png"
                                : "png/ui/favourite_star_settings_off.png",
                         {c.x + c.width - 4.0 - s, c.y + 4.0, s, s}, false,
                         disabled ? control_grey : tint_white);
            break;
        }
        case SettingsPresentationRowKind::dropdown: {
            paint.fill(c, box_black);
            paint.fill({c.x + 4.0, c.y + 4.0, c.width - s - 10.0, s}, control_grey);
            paint.square_button({c.x + c.width - 4.0 - s, c.y + 4.0, s, s}, row.visual_state,
                                !disabled, arrow_down);
            // Value and detail share this rectangle, one aligned left and the other right. It ends
            // 16 units short of the arrow; two long texts could meet in the middle.
            const DrawRect value_rect{c.x + 14.0, c.y, c.width - s - 30.0, c.height};
            paint.text(row.value, harrow_ttf, 11.0, value_rect, Align::Left, text_cream, true);
            if (!row.detail.empty())
                paint.text(row.detail, d750_ttf, 11.0, value_rect, Align::Right, text_cream);
            break;
        }
        case SettingsPresentationRowKind::binding: {
            // The pressed state swaps the two colours, giving cream text on black instead of black
            // on cream.
            const bool pressed = row.visual_state == State::pressed;
            paint.fill(c, pressed ? box_black : text_cream);
            paint.text(row.value, edo_ttf, 11.0,
                       {c.x + 4.0, c.y + 2.0, c.width - 8.0, c.height - 4.0}, Align::Center,
                       pressed ? text_cream : box_black);
            break;
        }
        case SettingsPresentationRowKind::slider:
            append_scalar_slider(paint, row, c);
            break;
        default:
            break;
    }
}

// Lists all options under the control, 20 units each, with no scrolling. The panel slides up when
// it would pass 596: with ten options and a control ending at 409, its top becomes 596 - 200 = 396
// and it covers part of its own control.
void append_dropdown_panel(Painter& paint, const SettingsPresentationRow& row, DrawRect r) {
    const DrawRect c = control_rect(r);
    const double height = 20.0 * static_cast<double>(row.options.size());
    const double top = std::min(596.0 - height, c.y + c.height);
    paint.fill({c.x, top, c.width, height}, box_black);
    for (std::size_t i = 0; i < row.options.size(); ++i) {
        const double y = top + 2.0 + 20.0 * static_cast<double>(i);
        const bool selected = row.selection_visible && i == row.selected_option;
        paint.fill({c.x + 2.0, y, c.width - 4.0, 18.0}, selected ? selected_gold : control_grey);
        paint.text(row.options[i], harrow_ttf, 11.0, {c.x + 8.0, y, c.width - 16.0, 18.0},
                   Align::Left, box_black, true);
    }
}

// Draws the arrows, the track and a thumb whose length shows the share of rows in view. With 8 of
// 20 rows visible the thumb is 90 of 225 units and travels 135; at first row 6 of a possible 12
// its top is 167 + 67.5 = 234.5.
void append_rows_scrollbar(Painter& paint, std::size_t visible, std::size_t rows,
                           std::uint64_t first) {
    paint.fill({614, 143, 22, 273}, box_black);
    paint.fill({615, 167, 20, 225}, scrollbar_track_color);
    paint.square_button({614, 143, 22, 22}, State::normal, first > 0, arrow_up);
    const std::uint64_t last_first = rows > visible ? rows - visible : 0;
    paint.square_button({614, 394, 22, 22}, State::normal, first < last_first, arrow_down);
    // The divisor is at least one, so an empty list cannot cause a division by zero.
    double length = std::floor(static_cast<double>(visible) * 225.0 /
                               static_cast<double>(std::max<std::size_t>(rows, 1)));
    double travel = 0.0;
    // Very long lists keep a thumb of 18 units, which has 225 - 18 = 207 left to travel.
    if (length < 18.0) {
        length = 18.0;
        travel = 207.0;
    } else if (length <= 225.0) {
        travel = 225.0 - length;
    } else {
        length = 225.0;
    }
    // The position is clamped to the last scroll step, so the thumb stays on its track; with no
    // steps it rests at the top.
    const double fraction = last_first == 0 ? 0.0
                                            : static_cast<double>(std::min(first, last_first)) /
                                                  static_cast<double>(last_first);
    const double top = 167.0 + fraction * travel;
    paint.sprite("png/ui/common_elements/scroll_bar/scroll_bar_top.png", {615, top, 20, 4}, false);
    paint.sprite("png/ui/common_elements/scroll_bar/scroll_bar_mid.png",
                 {615, top + 4.0, 20, std::max(length - 8.0, 0.0)}, false);
    paint.sprite("png/ui/common_elements/scroll_bar/scroll_bar_bottom.png",
                 {615, top + length - 4.0, 20, 4}, false);
}

// Indexed by the tab's numeric value, in the same order as the tab labels in append_settings.
constexpr const char* content_frames[3] = {
    "png/ui/settings/settings_main/settings_main_content_frames.png",
    "png/ui/settings/settings_graphics/settings_graphics_content_frames.png",
    "png/ui/settings/settings_controls/settings_controls_content_frames.png",
};

// Draws the settings page: title, content frame, rows, scrollbar, open dropdown, tab labels,
// message box and bottom buttons.
void append_settings(Painter& paint, const SettingsPresentationSnapshot& snapshot,
                     const SettingsClassicLayout& layout) {
    paint.text("SETTINGS", harrow_ttf, 46.0, layout.title, Align::Center, text_cream, true);
    // Limits the index to the three entries of the frame and label tables; a larger tab value is
    // drawn as the third tab.
    const auto tab_index = std::min<std::size_t>(static_cast<std::size_t>(snapshot.tab), 2);
    paint.sprite(content_frames[tab_index], layout.content, false);
    bool overflows = false;
    const std::vector<VisibleRow> rows = visible_rows(snapshot, overflows);
    for (const VisibleRow& visible : rows)
        append_row(paint, *visible.row, visible.rect);
    if (overflows)
        append_rows_scrollbar(paint, rows.size(), snapshot.rows.size(), snapshot.first_visible_row);
    // A second pass after the rows and scrollbar, because a panel hangs over the rows below its
    // own and would be covered if drawn along with its row.
    for (const VisibleRow& visible : rows)
        if (visible.row->kind == SettingsPresentationRowKind::dropdown &&
            visible.row->dropdown_open && !visible.row->options.empty())
            append_dropdown_panel(paint, *visible.row, visible.rect);
    constexpr const char* tab_labels[3] = {"MAIN", "GRAPHICS", "CONTROLS"};
    constexpr double tab_x[3] = {160, 325, 490};
    for (std::size_t t = 0; t < 3; ++t)
        paint.text(tab_labels[t], edo_ttf, 18.0, {tab_x[t], 104, 145, 26}, Align::Center,
                   t == tab_index ? active_tab_gold : text_cream, true);
    DrawRect box = layout.message_box;
    // On this page a disabled DEFAULTS button is left out rather than dimmed, and the message box
    // takes over its space.
    const bool defaults_hidden = snapshot.defaults.visual_state == State::disabled;
    if (defaults_hidden) {
        // The width must grow before x moves, since the difference is taken from the old x. Here
        // 238 - 151 adds 87, so the box becomes 494 wide and its right edge stays at 645.
        box.width += box.x - layout.defaults_button.x;
        box.x = layout.defaults_button.x;
    }
    paint.sprite(snapshot.in_game
                     ? "png/ui/settings/settings_common/settings_tooltip_frame_ingame.png"
                     : "png/ui/settings/settings_common/settings_tooltip_frame.png",
                 box, true);
    const bool has_message = !snapshot.message.empty();
    // A long message, such as an error naming a file, breaks onto a second
    // line instead of shrinking until it cannot be read; the box is tall
    // enough for two lines inside the frame's border.
    ui::TextDrawCommand& message =
        paint.text(has_message ? snapshot.message : snapshot.hint, d750_ttf, 11.0,
                   {box.x + 14.0, box.y + 3.0, box.width - 28.0, box.height - 6.0}, Align::Center,
                   snapshot.message_is_error || has_message ? tooltip_error : text_cream);
    // The message reference is still valid here because no button has been pushed yet; keep these
    // changes ahead of the buttons.
    message.vertical = ui::VerticalTextAlignment::Middle;
    message.wrap = ui::TextWrap::Wrap;
    message.max_lines = 0;
    message.line_spacing = 0.0;
    if (!defaults_hidden) paint.text_button(layout.defaults_button, snapshot.defaults);
    paint.text_button(layout.cancel_button, snapshot.cancel);
    paint.text_button(layout.done_button, snapshot.done);
}

// Draws the question whether to keep a new resolution. It takes only the title's place from the
// layout and uses its own rectangles for the texts and buttons.
void append_confirmation(Painter& paint, const SettingsPresentationSnapshot& snapshot,
                         const SettingsClassicLayout& layout) {
    paint.text("CONFIRM", harrow_ttf, 46.0, layout.title, Align::Center, text_cream, true);
    paint.text("KEEP_RESOLUTION_PROMPT", d750_ttf, 18.0, {154, 176, 492, 92}, Align::Center,
               text_cream);
    // Whole seconds, rounded down: 14.9 shows 14, and the last second shows 0. Validation has
    // already ruled out negative and non-finite values.
    const auto seconds = static_cast<long long>(std::trunc(snapshot.countdown_seconds));
    paint.text("Reverting to previous resolution in " + std::to_string(seconds) + " seconds.",
               d750_ttf, 15.0, {154, 275, 492, 40}, Align::Center, text_cream);
    // The two answers reuse the states of the DONE and CANCEL buttons under other labels, so the
    // snapshot's own texts for those buttons are not shown here.
    SettingsPresentationButton keep{"KEEP_SETTING", snapshot.done.visual_state};
    SettingsPresentationButton revert{"REVERT", snapshot.cancel.visual_state};
    paint.text_button({161, 431, 236, 61}, keep);
    paint.text_button({402, 431, 236, 61}, revert);
}

}  // namespace

// Fixed rectangles for the two contexts, filled in by position, so their order must match the
// fields of SettingsClassicLayout. The rows area, message box and DEFAULTS button are the same in
// both; in game the title sits lower and the CANCEL and DONE buttons are 41 high instead of 60.
SettingsClassicLayout settings_classic_layout(bool in_game) {
    if (in_game)
        return {{133, 28, 534, 524}, {112, 10, 552, 579},  {250, 26, 300, 80},
                {152, 100, 494, 33}, {162, 143, 474, 273}, {151, 434, 80, 30},
                {238, 431, 407, 36}, {160, 480, 232, 41},  {403, 480, 232, 41}};
    return {{112, 10, 576, 579}, {112, 10, 552, 579},  {250, 11, 300, 80},
            {152, 100, 494, 33}, {162, 143, 474, 273}, {151, 434, 80, 30},
            {238, 431, 407, 36}, {152, 492, 240, 60},  {405, 492, 240, 60}};
}

// Returns a complete list for one frame, or throws before drawing anything. It changes no member
// and keeps nothing from the snapshot.
ui::DrawList SettingsPresentation::build(const SettingsPresentationSnapshot& snapshot,
                                         const SettingsPresentationContext& context) const {
    validate_snapshot(snapshot, context);
    ui::DrawList list;
    list.reserve(256);
    Painter paint(list);
    if (snapshot.show_background) {
        const double width = context.extent.width;
        const double height = context.extent.height;
        // The larger ratio makes the 768 by 576 picture cover the whole window, cropping the
        // excess evenly on both sides. A 1920 by 1080 window gives a scale of 2.5 and a picture
        // 1920 by 1440 placed at y -180.
        const double scale = std::max(width / 768.0, height / 576.0);
        ui::SpriteDrawCommand background;
        background.asset = "png/ui/ugc_splash.png";
        background.rect = {(width - 768.0 * scale) / 2.0, (height - 576.0 * scale) / 2.0,
                           768.0 * scale, 576.0 * scale};
        // The picture is placed in window coordinates because it is sized from the real extent;
        // the other commands here leave their coordinate space at its default.
        background.space = ui::CoordinateSpace::Window;
        background.opacity_permille = context.background_opacity;
        list.push(std::move(background));
    }
    const SettingsClassicLayout layout = settings_classic_layout(snapshot.in_game);
    paint.sprite(snapshot.in_game ? "png/ui/settings/in_game_settings_frame.png"
                                  : "png/ui/common_elements/frames/ui_frame_small.png",
                 layout.frame, false);
    // Mode 1 selects the confirmation and any other value the settings page; the mode is not
    // validated.
    if (snapshot.mode == 1)
        append_confirmation(paint, snapshot, layout);
    else
        append_settings(paint, snapshot, layout);
    return list;
}

}  // namespace quarrion::frontend
