/*
 * Turns the current state of the parity menu model into one list of draw commands, pushed from
 * back to front: background and frame, catalogue list, details, buttons and, if switched on, hit
 * area outlines. Nothing is kept between calls, so a changed model needs a fresh build. A row is
 * found in two steps: a window slot plus the first visible row gives a position in the filtered
 * list, and the number stored there indexes the catalogue.
 */
#include "frontend/screens/parity/parity_debug_presentation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

namespace parity_draw_layout = parity_debug_layout;

constexpr ui::ColorRgba8 parity_cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 parity_gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 parity_red{238, 103, 103, 255};
constexpr ui::ColorRgba8 parity_green{118, 222, 145, 255};
constexpr ui::ColorRgba8 parity_row_dark{24, 21, 14, 255};
constexpr ui::ColorRgba8 parity_row_grey{57, 53, 44, 255};
constexpr ui::ColorRgba8 parity_row_selected{77, 66, 31, 255};

constexpr ui::DrawRect list_panel{56, 95, 340, 413};
constexpr ui::DrawRect list_header{66, 105, 320, 40};
constexpr ui::DrawRect detail_panel{401, 95, 340, 354};
constexpr ui::DrawRect detail_header{411, 105, 320, 40};

struct DetailLine {
    std::string text;
    ui::ColorRgba8 color;
};

void parity_solid(ui::DrawList& list, ui::DrawRect rect, ui::ColorRgba8 color) {
    list.push(menu_draw::fill(rect, color));
}

// Draws four one-unit strips that lie inside the rectangle, so an outline does not spill onto the
// next row. For a row at {66, 155, 320, 25} the bottom strip is at y 179 and the right one at x
// 385, hence the - 1.
void parity_outline(ui::DrawList& list, ui::DrawRect r, ui::ColorRgba8 color = parity_gold) {
    parity_solid(list, {r.x, r.y, r.width, 1}, color);
    parity_solid(list, {r.x, r.y + r.height - 1, r.width, 1}, color);
    parity_solid(list, {r.x, r.y, 1, r.height}, color);
    parity_solid(list, {r.x + r.width - 1, r.y, 1, r.height}, color);
}

// The text shrinks to fit its box, which keeps long ids and asset paths inside a row. Pass upper
// as false where the exact case matters, as for class names.
ui::TextDrawCommand parity_text(std::string text, ui::DrawRect rect, double size,
                                ui::ColorRgba8 color, ui::HorizontalTextAlignment horizontal,
                                bool upper, std::string_view font = menu_draw::small_print_font) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.horizontal = horizontal;
    command.vertical = ui::VerticalTextAlignment::LineCenter;
    command.transform = upper ? ui::TextTransform::Uppercase : ui::TextTransform::None;
    command.fit = ui::TextFit::Shrink;
    return command;
}

void append_panel(ui::DrawList& list, ui::DrawRect panel, ui::DrawRect header, std::string title) {
    list.push(menu_draw::sprite("png/ui/common_elements/panels/ui_panel_frame.png", panel));
    list.push(menu_draw::sprite("png/ui/settings/settings_common/settings_matchsettings_frame.png",
                                header));
    list.push(parity_text(
        std::move(title), {header.x + 14, header.y, header.width - 28, header.height}, 18,
        parity_cream, ui::HorizontalTextAlignment::Left, true, menu_draw::edo_font));
}

void append_parity_button(ui::DrawList& list, ui::Rect bounds, std::string label, bool enabled,
                          bool hovered) {
    const ui::DrawRect r = menu_draw::to_draw_rect(bounds);
    // The end caps keep an 18 to 29 ratio to the height, rounded down: a height of 50 gives 31.
    // The button must be wider than two caps, or nothing is left for the middle.
    const double cap = std::floor(r.height * 18 / 29);
    const std::string stem = std::string("png/ui/common_elements/buttons/button_large_") +
                             (hovered && enabled ? "hover_" : "");
    const std::uint16_t brightness = enabled ? 1000 : 600;
    // Each piece is one unit wider than its share, so neighbours overlap and no seam shows. For
    // the open button, at x 405 with width 162 and a cap of 31, the pieces span 405 to 437, 436 to
    // 537 and 536 to 568; the last reaches one unit past the bounds.
    const ui::DrawRect pieces[3] = {{r.x, r.y, cap + 1, r.height},
                                    {r.x + cap, r.y, r.width - 2 * cap + 1, r.height},
                                    {r.x + r.width - cap, r.y, cap + 1, r.height}};
    const char* names[3] = {"left.png", "mid.png", "right.png"};
    for (int i = 0; i < 3; ++i) {
        ui::SpriteDrawCommand piece = menu_draw::filtered_sprite(stem + names[i], pieces[i], true);
        piece.brightness_permille = brightness;
        list.push(std::move(piece));
    }
    ui::TextDrawCommand text =
        parity_text(std::move(label), {r.x + 12, r.y + 4, r.width - 24, r.height - 8}, 16,
                    menu_draw::button_label_color, ui::HorizontalTextAlignment::Center, true,
                    menu_draw::harrow_font);
    text.max_lines = 2;
    text.brightness_permille = brightness;
    list.push(std::move(text));
}

// Flattens an entry into the lines that the details window scrolls over. The function is local to
// this file, so the model's detail_line_count() has to be kept in step with it: 3 controls, 2
// states and 4 assets after the seven fixed lines make 16.
std::vector<DetailLine> detail_lines(const ParityCatalogEntry& entry) {
    std::vector<DetailLine> lines;
    lines.reserve(7 + entry.controls.size() + entry.states.size() + entry.assets.size());
    lines.push_back({"ID: " + entry.id, parity_gold});
    lines.push_back({"CLASS: " + entry.class_name, parity_cream});
    lines.push_back({"KIND: " + std::string(parity_kind_label(entry.kind)), parity_cream});
    // An empty route or parent still gets its line, as a dash, so the fixed part stays seven lines
    // long.
    lines.push_back(
        {"ROUTE: " + (entry.route.empty() ? std::string("-") : entry.route), parity_cream});
    lines.push_back({"SOURCE: " + entry.source, parity_cream});
    lines.push_back(
        {"PARENT: " + (entry.parent.empty() ? std::string("-") : entry.parent), parity_cream});
    lines.push_back(entry.native_fixture ? DetailLine{"STATUS: NATIVE FIXTURE", parity_green}
                                         : DetailLine{"STATUS: CATALOG ONLY", parity_red});
    for (const std::string& control : entry.controls)
        lines.push_back({"CONTROL: " + control, parity_cream});
    for (const std::string& state : entry.states)
        lines.push_back({"STATE: " + state, parity_cream});
    for (const std::string& asset : entry.assets)
        lines.push_back({"ASSET: " + asset, parity_cream});
    return lines;
}

}  // namespace

ui::DrawList ParityDebugPresentation::build(const ParityDebugMenuModel& model,
                                            const ParityDebugPresentationContext& context) {
    if (context.extent.width < 1 || context.extent.height < 1 || context.background_opacity > 1000)
        throw std::invalid_argument("invalid parity debug presentation context");
    ui::DrawList list;
    list.reserve(180);
    list.push(cover_background_sprite(main_menu_assets::background, context.extent,
                                      context.background_opacity));
    list.push(
        menu_draw::sprite("png/ui/common_elements/frames/ui_frame_large.png", {25, 5, 750, 589}));
    list.push(parity_text("RETAIL UI PARITY", {120, 25, 560, 50}, 40, parity_cream,
                          ui::HorizontalTextAlignment::Center, true, menu_draw::harrow_font));

    append_panel(list, list_panel, list_header, "CATALOG");
    const ui::DrawRect filter = menu_draw::to_draw_rect(parity_draw_layout::filter_button);
    parity_solid(list, filter, parity_row_dark);
    list.push(parity_text("< " + std::string(model.filter_label()) + " >", filter, 12,
                          model.filter_hovered() ? parity_gold : parity_cream,
                          ui::HorizontalTextAlignment::Center, true));

    const std::span<const ParityCatalogEntry> catalog = retail_frontend_catalog();
    const std::span<const std::uint64_t> rows = model.filtered_rows();
    const std::uint64_t n = rows.size(), first = model.first_visible_row();
    // n - first is unsigned, so a first row beyond the end would wrap to a huge count; this test
    // leaves the list empty instead. With 20 rows and first at 10, the window shows 10 rows.
    if (first <= n) {
        const std::uint64_t shown = std::min<std::uint64_t>(parity_draw_layout::visible_rows, n - first);
        for (std::uint64_t i = 0; i < shown; ++i) {
            const std::uint64_t index = rows[first + i];
            // The slot stays blank but i still advances, so later rows keep their place on screen.
            if (index >= catalog.size()) continue;
            const ParityCatalogEntry& entry = catalog[index];
            // These numbers repeat parity_debug_layout::row_area, which starts at y 155 and is 13
            // times 25 high. Change them together, or the drawn rows part from that area.
            const double y = 155 + 25.0 * static_cast<double>(i);
            const ui::DrawRect bar{66, y, 320, 25};
            // The selection is a position in the filtered list, so it is compared with first + i;
            // an empty optional matches no row. The stripes follow the slot i and stay still while
            // the list scrolls.
            parity_solid(list, bar,
                         model.selected_filtered_row() == first + i ? parity_row_selected
                         : i % 2 == 0                               ? parity_row_grey
                                                                    : parity_row_dark);
            // The hovered row is a slot in the window, so it is compared with i alone.
            if (model.hovered_visible_row() == i) parity_outline(list, bar);
            const ui::ColorRgba8 color = entry.native_fixture ? parity_green : parity_cream;
            list.push(parity_text(entry.class_name, {74, y, 205, 25}, 11, color,
                                  ui::HorizontalTextAlignment::Left, false));
            list.push(parity_text(std::string(parity_kind_label(entry.kind)), {284, y, 94, 25}, 9,
                                  color, ui::HorizontalTextAlignment::Right, true));
        }
    }

    const ParityCatalogEntry* selected = model.selected_entry();
    if (selected == nullptr) {
        append_panel(list, detail_panel, detail_header, "DETAILS");
    } else {
        append_panel(list, detail_panel, detail_header, selected->class_name);
        // This calls the function above; the constant of the same name, the window's 11 lines, is
        // reached through parity_draw_layout.
        const std::vector<DetailLine> lines = detail_lines(*selected);
        const std::uint64_t count = lines.size();
        // Clamping to count keeps count - from from wrapping when the scroll position exceeds this
        // entry's lines. With 16 lines and a first row of 5, indices 5 to 15 are drawn and the
        // counter reads 6-16/16.
        const std::uint64_t from = std::min<std::uint64_t>(model.detail_first_row(), count);
        const std::uint64_t shown = std::min<std::uint64_t>(parity_draw_layout::detail_lines, count - from);
        for (std::uint64_t j = 0; j < shown; ++j) {
            const double y = 155 + 25.0 * static_cast<double>(j);
            parity_solid(list, {411, y, 320, 25}, j % 2 == 0 ? parity_row_grey : parity_row_dark);
            const DetailLine& line = lines[from + j];
            list.push(parity_text(line.text, {419, y, 304, 25}, 10, line.color,
                                  ui::HorizontalTextAlignment::Left, false));
        }
        if (count > parity_draw_layout::detail_lines)
            list.push(parity_text(std::to_string(from + 1) + "-" + std::to_string(from + shown) +
                                      "/" + std::to_string(count),
                                  {636, 105, 82, 40}, 9, parity_gold,
                                  ui::HorizontalTextAlignment::Right, true));
    }

    list.push(
        menu_draw::sprite("png/ui/common_elements/panels/ui_panel_frame.png", {401, 452, 340, 54}));
    const bool openable = model.selected_openable();
    append_parity_button(list, parity_draw_layout::open_button, "OPEN NATIVE", openable,
                         model.open_hovered());
    append_parity_button(list, parity_draw_layout::hitbox_button,
                         model.show_hitboxes() ? "HITBOXES ON" : "HITBOXES OFF", true,
                         model.hitbox_hovered());

    // Label and icon both sit within back_button's area. The label shares its y and height, and
    // the 25 unit icon is centred on the same line, since 544.5 + 12.5 equals 541 + 16.
    ui::TextDrawCommand back =
        parity_text("BACK", {89, 541, 70, 32}, 22, parity_gold, ui::HorizontalTextAlignment::Left,
                    true, menu_draw::harrow_font);
    back.brightness_permille = 850;
    list.push(std::move(back));
    ui::SpriteDrawCommand icon =
        menu_draw::sprite("png/ui/common_elements/nav_bar/back_icon.png", {56.5, 544.5, 25, 25});
    icon.brightness_permille = 850;
    list.push(std::move(icon));

    // Pushed last so that the outlines lie over everything else. The two panels are framed whole
    // in red, while the other outlines follow the button rectangles of the layout.
    if (model.show_hitboxes()) {
        parity_outline(list, filter);
        parity_outline(list, menu_draw::to_draw_rect(parity_draw_layout::back_button));
        parity_outline(list, menu_draw::to_draw_rect(parity_draw_layout::open_button),
                       openable ? parity_green : parity_red);
        parity_outline(list, menu_draw::to_draw_rect(parity_draw_layout::hitbox_button));
        parity_outline(list, list_panel, parity_red);
        parity_outline(list, detail_panel, parity_red);
    }
    return list;
}

}  // namespace quarrion::frontend
