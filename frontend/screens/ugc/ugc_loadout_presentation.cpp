/*
 * Turns the loadout model, which it only reads, into an ordered list of draw commands. The order
 * matters, because later commands cover earlier ones: background and title first, then the
 * library's backing, tabs, tiles and scroll bar, then objectives, inventory and buttons.
 * Rectangles for tabs, tiles and buttons come from the model, while offsets inside them are fixed
 * here. A flag for any library other than the construct one picks the art and positions. Nothing
 * is kept between builds, so a scroll, hover or selection shows only once the list is built again.
 */
#include "frontend/screens/ugc/ugc_loadout_presentation.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

// Named, so that the helpers stay apart from other screens' in a unity batch.
namespace ugc_loadout_draw {
namespace {

using ui::HorizontalTextAlignment;

constexpr ui::ColorRgba8 loadout_menu_color = menu_draw::menu_color;
constexpr ui::ColorRgba8 selected_color{232, 207, 78, 255};
constexpr ui::ColorRgba8 row_grey{57, 53, 44, 255};
constexpr ui::ColorRgba8 row_dark_grey{24, 21, 14, 255};
constexpr ui::ColorRgba8 objective_complete{137, 179, 45, 255};
constexpr ui::ColorRgba8 objective_incomplete{255, 0, 0, 255};
constexpr ui::ColorRgba8 channel_color{73, 63, 7, 255};
constexpr std::size_t reserved_commands = 160;
// Twelve rows of 20 units starting at y 157 end at 397, inside the panel frame that ends at 97 +
// 321 = 418. Further objectives are not drawn.
constexpr std::size_t max_objective_rows = 12;

ui::DrawRect rect_of(ui::Rect rect) {
    return menu_draw::to_draw_rect(rect);
}

bool hovered(const UgcLoadoutMenuModel& model, ui::Rect rect) {
    return model.pointer() && rect.contains(*model.pointer());
}

void sprite(ui::DrawList& list, std::string_view asset, ui::DrawRect rect) {
    list.push(menu_draw::sprite(asset, rect));
}

void solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    list.push(menu_draw::fill(rect, color));
}

// Returns the command rather than pushing it, so that a caller can still adjust it, as append_back
// does with the brightness.
ui::TextDrawCommand text(std::string words, std::string_view font, double size, ui::DrawRect rect,
                         HorizontalTextAlignment horizontal, ui::ColorRgba8 color,
                         std::uint8_t lines = 1) {
    ui::TextDrawCommand command = menu_draw::text(std::move(words), font, size, rect, color);
    command.horizontal = horizontal;
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.max_lines = lines;
    // A text given two lines takes the second rather than shrinking on one
    // until it can hardly be read (the backpack hint would end 7 units tall).
    if (lines > 1) command.wrap = ui::TextWrap::Wrap;
    return command;
}

void append_background(ui::DrawList& list, const UgcLoadoutMenuModel& model,
                       ui::PixelExtent extent) {
    if (model.in_game()) {
        sprite(list, "png/ui/in_game_menus/select_class/in_game_class_frame.png",
               {31, 26, 739, 569});
        sprite(list, "png/ui/ugc_tools/ugc_select_bg.png", {60.5, 512, 679, 59});
        return;
    }
    const double w = extent.width, h = extent.height;
    // The larger ratio makes the 768 by 576 picture cover the whole window, with the excess
    // hanging over evenly on both sides. A 1920 by 1080 window gives max(2.5, 1.875) = 2.5, so the
    // picture is 1920 by 1440 and starts at y -180.
    const double s = std::max(w / 768.0, h / 576.0);
    ui::SpriteDrawCommand splash = menu_draw::sprite(
        "png/ui/ugc_splash.png", {(w - 768 * s) / 2, (h - 576 * s) / 2, 768 * s, 576 * s});
    // The rectangle was worked out in window pixels, unlike the others here, so the command has to
    // name that space.
    splash.space = ui::CoordinateSpace::Window;
    list.push(std::move(splash));
    sprite(list, "png/ui/common_elements/frames/ui_frame_large.png", {25, 5, 750, 589});
}

void append_tabs(ui::DrawList& list, const UgcLoadoutMenuModel& model, bool game_data) {
    const std::span<const UgcLoadoutTab> tabs = model.tabs();
    for (std::size_t j = 0; j < tabs.size(); ++j) {
        const ui::DrawRect r = rect_of(model.tab_bounds(j));
        const bool current = j == model.current_tab_index();
        const std::string_view asset = game_data
                                           ? (current ? "png/ui/ugc_tools/gdata_selected_tab.png"
                                                      : "png/ui/ugc_tools/gdata_unselected_tab.png")
                                           : (current ? "png/ui/ugc_tools/pf_selected_tab.png"
                                                      : "png/ui/ugc_tools/pf_unselected_tab.png");
        sprite(list, asset, r);
        // The caption takes its x and width from the tab, 4.25 units in from either side, but its
        // y is fixed and half a unit lower on the current tab.
        list.push(text(tabs[j].label, menu_draw::edo_font, 16,
                       {r.x + 4.25, current ? 96.5 : 96.0, r.width - 8.5, r.height},
                       HorizontalTextAlignment::Center,
                       current ? selected_color : loadout_menu_color, 2));
    }
}

// The left edge of the scroll bar, or none while the tab fits one page.
std::optional<double> scrollbar_left(const UgcLoadoutMenuModel& model) {
    const UgcLoadoutTab* tab = model.current_tab();
    // append_scrollbar makes this same test before it draws, which is why it may dereference the
    // result unchecked. Change both tests together.
    if (!tab || tab->items.size() <= model.items_per_page()) return std::nullopt;
    return model.library() != UgcLoadoutLibrary::construct ? 389.0 : 717.0;
}

void append_grid(ui::DrawList& list, const UgcLoadoutMenuModel& model, bool game_data) {
    const std::span<const UgcLoadoutItem> items = model.visible_items();
    const std::optional<double> bar = scrollbar_left(model);
    for (std::size_t k = 0; k < items.size(); ++k) {
        const UgcLoadoutItem& item = items[k];
        const ui::DrawRect r = rect_of(model.visible_item_bounds(k));
        const double x = r.x, y = r.y, w = r.width, h = r.height;
        sprite(list,
               game_data ? "png/ui/ugc_tools/gdata_blueprint_bg_default.png"
                         : "png/ui/ugc_tools/pf_blueprint_bg_default.png",
               r);
        // The icon is a centred square that leaves 4 units on either side of a narrow tile and
        // stops growing at 99: a tile 86 wide would get 78. The drop then moves it down for game
        // data and up for constructs.
        const double side = std::min(w - 8, 99.0);
        const double drop = game_data ? 13.0 : -5.0;
        sprite(list, item.icon, {x + w / 2 - side / 2, y + h / 2 - side / 2 + drop, side, side});
        if (model.selected(item)) {
            if (game_data)
                sprite(list, "png/ui/ugc_tools/gd_select_marker.png", {x - 3, y - 2.5, 113, 138});
            else
                sprite(list, "png/ui/ugc_tools/pf_select_marker.png", {x - 3, y - 2, 92, 138});
        }
        // With the bar at 717, a construct title starting at 645 would end at 721 and is cut to 72
        // units. The floor of 0 below keeps the width from going negative if a title starts past
        // the bar.
        ui::DrawRect title =
            game_data ? ui::DrawRect{x + 8, y, 88, 24} : ui::DrawRect{x + 5, y - 4, 76, 24};
        // The last column's caption ends where the scroll bar begins, which
        // is drawn over it.
        if (bar && title.x + title.width > *bar) title.width = std::max(*bar - title.x, 0.0);
        list.push(text(item.label, menu_draw::edo_font, 16, title, HorizontalTextAlignment::Left,
                       loadout_menu_color));
        if (game_data) continue;
        list.push(text("UGC_PREFAB_SIZE", menu_draw::edo_font, 16, {x + 4, y + 100, 32, 30},
                       HorizontalTextAlignment::Left, loadout_menu_color));
        list.push(text(item.size_label, menu_draw::harrow_font, 14, {x + 41, y + 103, 37, 24},
                       HorizontalTextAlignment::Left, loadout_menu_color));
    }
}

// The frame and the glyph are two sprites on the same square, frame first, and share one
// brightness so that a disabled arrow dims as a whole.
void arrow(ui::DrawList& list, ui::DrawRect square, std::string_view glyph, bool enabled) {
    const std::uint16_t brightness = enabled ? 1000 : 500;
    for (const std::string_view asset :
         {std::string_view("png/ui/common_elements/buttons/button_square.png"), glyph}) {
        ui::SpriteDrawCommand piece = menu_draw::filtered_sprite(asset, square, true);
        piece.brightness_permille = brightness;
        list.push(std::move(piece));
    }
}

void append_scrollbar(ui::DrawList& list, const UgcLoadoutMenuModel& model) {
    const UgcLoadoutTab* tab = model.current_tab();
    if (!tab || tab->items.size() <= model.items_per_page()) return;
    const bool game_data = model.library() != UgcLoadoutLibrary::construct;
    const std::size_t c = model.columns();
    const std::size_t v = model.items_per_page() / c;
    // The added one counts a partly filled last row: 17 items in 8 columns give 17 / 8 + 1 = 3
    // rows.
    const std::size_t rows = tab->items.size() / c + 1;
    const std::size_t first = tab->first_visible / c;
    // This cannot wrap below zero. The early return leaves more items than one page holds, so
    // items / c is at least v, and rows is at least v + 1.
    const std::size_t last = rows - v;
    const double X = *scrollbar_left(model);
    const double Y = game_data ? 139 : 138;
    const double T = game_data ? 272 : 274;
    solid(list, {X, Y, 18, T}, menu_draw::black);
    solid(list, {X + 1, Y + 20, 16, T - 40}, channel_color);
    arrow(list, {X, Y, 18, 18}, "png/ui/common_elements/scroll_bar/scroll_bar_arrow_up.png",
          first >= 1);
    arrow(list, {X, Y + T - 18, 18, 18},
          "png/ui/common_elements/scroll_bar/scroll_bar_arrow_down.png", first < last);
    const double channel = T - 40;
    // The thumb takes the share of the channel that the visible rows have among all rows, but at
    // least 32 units. For constructs the channel is 274 - 40 = 234, so 2 visible rows of 3 give
    // floor(468 / 3) = 156.
    const double thumb =
        std::max(32.0, std::floor(static_cast<double>(v) * channel / static_cast<double>(rows)));
    const double position =
        last == 0 ? 0.0 : static_cast<double>(first) / static_cast<double>(last);
    // The position scales only the part of the channel the thumb leaves free. A thumb of 156 in
    // the construct channel leaves 78, so its top runs from 159 on the first row to 237 on the
    // last.
    const double top = (Y + 21) + (channel - thumb) * position;
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_top.png", {X + 1, top, 16, 16});
    // The end caps are 16 units each, so the smallest thumb is caps alone and needs no middle; a
    // thumb of 156 has 124 between them.
    if (thumb > 32)
        sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_mid.png",
               {X + 1, top + 16, 16, thumb - 32});
    sprite(list, "png/ui/common_elements/scroll_bar/scroll_bar_bottom.png",
           {X + 1, top + thumb - 16, 16, 16});
}

void append_objectives_panel(ui::DrawList& list, const UgcLoadoutMenuModel& model) {
    const std::span<const UgcLoadoutObjective> objectives = model.objectives();
    // The panel stands to the right of the game-data scroll bar, which ends at 389 + 18 = 407. The
    // construct grid's backing runs across that space, so the panel must stay off there.
    if (model.library() == UgcLoadoutLibrary::construct || objectives.empty()) return;
    sprite(list, "png/ui/common_elements/panels/ui_panel_frame.png", {414, 97, 325, 321});
    sprite(list, "png/ui/settings/settings_common/settings_matchsettings_frame.png",
           {424, 107, 305, 40});
    list.push(text("UGC_TAB_OBJECTIVES_TITLE", menu_draw::edo_font, 20, {438, 107, 275, 40},
                   HorizontalTextAlignment::Left, loadout_menu_color));
    const std::size_t shown = std::min(max_objective_rows, objectives.size());
    for (std::size_t i = 0; i < shown; ++i) {
        const UgcLoadoutObjective& row = objectives[i];
        const double y = 157 + 20 * static_cast<double>(i);
        solid(list, {424, y, 305, 20}, i % 2 == 0 ? row_grey : row_dark_grey);
        list.push(text("UGC_OBJECTIVE_ROW|" + row.key + "|" + std::to_string(row.maximum),
                       menu_draw::small_print_font, 11, {438, y, 230, 20},
                       HorizontalTextAlignment::Left, loadout_menu_color, 2));
        list.push(text(
            "UGC_OBJECTIVE_VALUE|" + std::to_string(row.count) + "|" + std::to_string(row.minimum),
            menu_draw::small_print_font, 11, {683.25, y, 31.75, 20}, HorizontalTextAlignment::Right,
            ugc_objective_complete(row) ? objective_complete : objective_incomplete));
    }
}

void append_inventory(ui::DrawList& list, const UgcLoadoutMenuModel& model, bool game_data) {
    sprite(list, "png/ui/ugc_tools/prefab_selection_blueprint.png", {59.5, 428, 351, 74});
    ui::SpriteDrawCommand bar = menu_draw::sprite(menu_draw::white_texture, {129.5, 434, 270, 25});
    bar.color = menu_draw::black;
    bar.opacity_permille = 588;
    list.push(std::move(bar));
    list.push(text("UGC_BACKPACK_HINT", menu_draw::small_print_font, 16, {143.5, 434, 242, 25},
                   HorizontalTextAlignment::Center, loadout_menu_color, 2));
    const std::span<const UgcLoadoutChoice> chosen = model.inventory();
    for (std::size_t i = 0; i < chosen.size() && i < 5; ++i) {
        const UgcLoadoutItem* item = model.item(chosen[i]);
        // An entry the model cannot find leaves its slot blank. Later icons do not close the gap,
        // since their place comes from i.
        if (!item) continue;
        const ui::Rect slot = UgcLoadoutMenuModel::inventory_bounds(i);
        // The x is worked out here in half units, 137.5, 193, 248.5 and so on, while y and size
        // come from the model's slot rectangle. Keep the two in step if the slots move.
        sprite(list, item->icon,
               {137.5 + 55.5 * static_cast<double>(i), slot.y - (game_data ? 4.0 : 2.0),
                static_cast<double>(slot.width), static_cast<double>(slot.height)});
    }
}

void append_button(ui::DrawList& list, ui::DrawRect rect, std::string label, bool hover) {
    menu_draw::append_large_button(list, rect, hover ? "hover_" : "", 1000);
    list.push(text(std::move(label), menu_draw::harrow_font, 30,
                   {rect.x + 14, rect.y + 4, rect.width - 28, rect.height - 8},
                   HorizontalTextAlignment::Center, menu_draw::button_label_color, 2));
}

// In a match the back control is a large button that fills its bounds. Elsewhere it is an icon and
// a label at fixed places, and the bounds serve only to test for hover, so moving one does not
// move the other.
void append_back(ui::DrawList& list, const UgcLoadoutMenuModel& model) {
    const ui::Rect bounds = UgcLoadoutMenuModel::back_bounds(model.in_game());
    const bool hover = hovered(model, bounds);
    if (model.in_game()) {
        append_button(list, rect_of(bounds), "BACK", hover);
        return;
    }
    const std::uint16_t brightness = hover ? 1000 : 700;
    ui::SpriteDrawCommand icon =
        menu_draw::sprite("png/ui/common_elements/nav_bar/back_icon.png", {56.5, 543, 26, 26});
    icon.color = selected_color;
    icon.brightness_permille = brightness;
    list.push(std::move(icon));
    ui::TextDrawCommand label = text("BACK", menu_draw::harrow_font, 24, {84, 540, 110, 34},
                                     HorizontalTextAlignment::Left, selected_color);
    label.brightness_permille = brightness;
    list.push(std::move(label));
}

}  // namespace
}  // namespace ugc_loadout_draw

ui::DrawList UgcLoadoutPresentation::build(const UgcLoadoutMenuModel& model,
                                           ui::PixelExtent extent) const {
    using namespace ugc_loadout_draw;
    ui::DrawList list;
    list.reserve(reserved_commands);
    const bool game_data = model.library() != UgcLoadoutLibrary::construct;
    append_background(list, model, extent);
    list.push(
        text(game_data ? "UGC_GAME_DATA" : "PREFABS_MENU", menu_draw::harrow_font, 46,
             model.in_game() ? ui::DrawRect{220, 35, 360, 50} : ui::DrawRect{120, 20, 560, 50},
             HorizontalTextAlignment::Left, loadout_menu_color));
    if (game_data)
        sprite(list, "png/ui/ugc_tools/gdata_template_bg.png", {59.5, 132, 351, 286});
    else
        sprite(list, "png/ui/ugc_tools/pf_template_bg.png", {59.5, 131.5, 681, 287});
    append_tabs(list, model, game_data);
    append_grid(list, model, game_data);
    append_scrollbar(list, model);
    append_objectives_panel(list, model);
    append_inventory(list, model, game_data);
    sprite(list, "png/ui/ugc_tools/ugc_select_bg.png", {414, 428, 326, 74});
    const ui::Rect select = UgcLoadoutMenuModel::select_bounds();
    append_button(list, rect_of(select), "SELECT", hovered(model, select));
    append_back(list, model);
    return list;
}

}  // namespace quarrion::frontend
