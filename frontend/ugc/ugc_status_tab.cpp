/*
 * Builds the draw commands of the in-game status tab and of a smaller panel listing unfinished
 * objectives. Both turn their data into label and value rows and hand them to one routine that
 * draws a frame, a title bar and striped rows. The tab is laid out in canvas coordinates, the
 * smaller panel in window coordinates. Rows that do not fit are left out, so a panel's height
 * decides how much of a list is seen.
 */
#include "frontend/ugc/ugc_status_tab.h"

#include <algorithm>
#include <string_view>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

constexpr ui::ColorRgba8 objective_complete_color{137, 179, 45, 255};
constexpr ui::ColorRgba8 objective_incomplete_color{255, 0, 0, 255};
constexpr ui::ColorRgba8 caption_color = menu_draw::menu_color;
constexpr ui::ColorRgba8 even_row_color{57, 53, 44, 255};
constexpr ui::ColorRgba8 odd_row_color{24, 21, 14, 255};
constexpr std::string_view row_font = menu_draw::small_print_font;

// One line of a panel. The colour applies to the value alone; the label uses caption_color.
struct PanelRow {
    std::string label;
    std::string value;  // empty: no value
    ui::ColorRgba8 value_color = caption_color;
};

// Callers fill this by position, so reordering the fields would change their meaning. row_height
// also selects the text size, and title_width is an upper bound that a narrow panel reduces
// further.
struct PanelStyle {
    double row_height = 20.0;
    double title_width = 210.0;
    bool translucent_rows = false;
    bool canvas = true;
};

ui::SpriteDrawCommand sprite(std::string_view asset, ui::DrawRect rect, bool canvas) {
    ui::SpriteDrawCommand command = menu_draw::sprite(asset, rect);
    // The space set by the menu helper is kept for canvas drawing and replaced only for the
    // window.
    if (!canvas) command.space = ui::CoordinateSpace::Window;
    return command;
}

ui::TextDrawCommand text(std::string words, std::string_view font, double size, ui::DrawRect rect,
                         ui::HorizontalTextAlignment horizontal, ui::ColorRgba8 color,
                         bool canvas) {
    ui::TextDrawCommand command = menu_draw::text(std::move(words), font, size, rect, color);
    command.horizontal = horizontal;
    if (!canvas) command.space = ui::CoordinateSpace::Window;
    return command;
}

std::vector<UgcLoadoutObjective> sorted_objectives(std::span<const UgcLoadoutObjective> objectives,
                                                   bool incomplete_only) {
    std::vector<UgcLoadoutObjective> out;
    for (const UgcLoadoutObjective& objective : objectives)
        if (!incomplete_only || !ugc_objective_complete(objective)) out.push_back(objective);
    // The stable sort keeps objectives of one group in the order they were given.
    std::stable_sort(out.begin(), out.end(),
                     [](const UgcLoadoutObjective& a, const UgcLoadoutObjective& b) {
                         return a.group < b.group;
                     });
    return out;
}

std::vector<PanelRow> objective_rows(std::span<const UgcLoadoutObjective> objectives) {
    std::vector<PanelRow> rows;
    rows.reserve(objectives.size());
    // The label carries the maximum, the value the count and the minimum: 2 done with a minimum of
    // 3 and a maximum of 5 gives "UGC_OBJECTIVE_ROW|<key>|5" and "UGC_OBJECTIVE_VALUE|2|3". The
    // colour uses the same test as the incomplete filter.
    for (const UgcLoadoutObjective& objective : objectives)
        rows.push_back(
            {"UGC_OBJECTIVE_ROW|" + objective.key + "|" + std::to_string(objective.maximum),
             "UGC_OBJECTIVE_VALUE|" + std::to_string(objective.count) + "|" +
                 std::to_string(objective.minimum),
             ugc_objective_complete(objective) ? objective_complete_color
                                               : objective_incomplete_color});
    return rows;
}

void append_panel(ui::DrawList& list, ui::DrawRect rect, std::string_view title,
                  std::span<const PanelRow> rows, const PanelStyle& style) {
    const bool canvas = style.canvas;
    const double x = rect.x, y = rect.y, w = rect.width, h = rect.height;
    list.push(sprite("png/ui/common_elements/panels/ui_panel_frame.png", rect, canvas));
    list.push(sprite("png/ui/settings/settings_common/settings_matchsettings_frame.png",
                     {x + 10, y + 10, w - 20, 40}, canvas));
    list.push(text(std::string(title), "fonts/Edo.ttf", 20,
                   {x + 24, y + 10, std::min(w - 38, style.title_width), 40},
                   ui::HorizontalTextAlignment::Left, caption_color, canvas));
    const double r = style.row_height;
    const double inner = w - 20;
    const double size = r >= 30 ? 14 : 11;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Rows begin 60 below the panel's top: the title bar ends at 50, and a gap of 10 follows.
        const double top = y + 60 + static_cast<double>(i) * r;
        // A row must end at least 9.5 above the panel's bottom, or it and all later rows are
        // dropped. A panel 341 high has 271.5 for rows, which holds 13 of height 20.
        if (top + r > y + h - 9.5) break;
        ui::SpriteDrawCommand background =
            menu_draw::fill({x + 10, top, inner, r}, i % 2 == 0 ? even_row_color : odd_row_color);
        if (!canvas) background.space = ui::CoordinateSpace::Window;
        background.opacity_permille = style.translucent_rows ? 471 : 1000;
        list.push(background);
        ui::TextDrawCommand caption =
            text(rows[i].label, row_font, size, {x + 24, top, 0.8 * inner - 14, r},
                 ui::HorizontalTextAlignment::Left, caption_color, canvas);
        caption.max_lines = 2;
        list.push(caption);
        if (rows[i].value.empty()) continue;
        // Literal values, such as a map name, get about half the row; others get a narrow column
        // of at least 24. In a panel 327 wide, inner is 307, giving 139.5 or about 32. A literal's
        // box overlaps the label's, but the two are aligned to opposite sides.
        const double value_width = rows[i].value.starts_with(literal_prefix)
                                       ? 0.5 * inner - 14
                                       : std::max(24.0, 0.15 * inner - 14);
        list.push(text(rows[i].value, row_font, size,
                       {x + w - 24 - value_width, top, value_width, r},
                       ui::HorizontalTextAlignment::Right, rows[i].value_color, canvas));
    }
}

}  // namespace

ui::DrawList build_ugc_status_tab(const UgcStatusTabState& state) {
    ui::DrawList list;
    list.reserve(96);
    ui::SpriteDrawCommand frame =
        sprite("png/ui/in_game_menus/ugc_tab_frame.png", {49, 89.5, 702, 421}, true);
    frame.opacity_permille = 800;
    list.push(frame);
    ui::TextDrawCommand title = text("UGC_TAB_TITLE", menu_draw::harrow_font, 46, {74, 137, 652, 0},
                                     ui::HorizontalTextAlignment::Center, caption_color, true);
    // The rectangle has no height: its y of 137 is the line the letters stand on, not the top of a
    // box.
    title.vertical = ui::VerticalTextAlignment::Baseline;
    title.fit = ui::TextFit::ScaleToWidth;
    list.push(title);

    const PanelStyle style{20, 210, false, true};
    std::vector<PanelRow> players;
    players.reserve(state.players.size());
    // Names, mode and map come from the server: drawn as literal text, never
    // looked up, and cut to something the text layer can always draw.
    for (const std::string& name : state.players)
        players.push_back({literal_text(name), {}, caption_color});
    append_panel(list, {404, 149, 327, 341}, "UGC_TAB_PLAYERLIST_TITLE", players, style);

    const PanelRow mode_rows[] = {
        {"MODE", literal_text(state.mode), caption_color},
        {"UGC_MAP_NAME", literal_text(state.map_name), caption_color},
    };
    // This panel reaches down to 269 while the objectives panel starts at 248, so the two overlap
    // and the order of the calls matters. Its height leaves room for exactly two rows.
    append_panel(list, {68, 149, 327, 120}, "UGC_TAB_MODEOPTIONS_TITLE", mode_rows, style);

    // Completed objectives are listed here too. The panel is 242 high and shows at most 8 rows.
    const std::vector<PanelRow> objectives =
        objective_rows(sorted_objectives(state.objectives, false));
    append_panel(list, {68, 248, 327, 242}, "UGC_TAB_OBJECTIVES_TITLE", objectives,
                 {20, 277, false, true});
    return list;
}

double append_ugc_incomplete_objectives(ui::DrawList& list,
                                        std::span<const UgcLoadoutObjective> objectives) {
    const std::vector<UgcLoadoutObjective> open = sorted_objectives(objectives, true);
    // With nothing open, no command is added and the height reported is 0.
    if (open.empty()) return 0.0;
    const std::vector<PanelRow> rows = objective_rows(open);
    // 70 is the 60 above the rows plus a margin of 10 below. Two rows give 130; eight would need
    // 310 and are capped at 300, where seven are drawn.
    const double height = std::min(70.0 + 30.0 * static_cast<double>(rows.size()), 300.0);
    // Rows 30 high get the larger text size, and their backgrounds are translucent.
    append_panel(list, {10, 10, 320, height}, "UGC_INCOMPLETE_OBJECTIVES_TITLE", rows,
                 {30, 270, true, false});
    return height;
}

}  // namespace quarrion::frontend
