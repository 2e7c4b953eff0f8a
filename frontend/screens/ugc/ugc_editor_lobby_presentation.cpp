/*
 * Builds the editor lobby's draw list from a const model and a fixed layout, changing neither.
 * build_layer pushes the window frame first, then members, settings and buttons, with the backing
 * of each row pushed before its text. build puts that layer together with a background and adds
 * the status line last. The players' own words go through literal_text, while labels are passed on
 * as keys. Controls are picked by their position in the model's array, so the order set up in the
 * model's constructor has to match the indices used here.
 */
#include "frontend/screens/ugc/ugc_editor_lobby_presentation.h"

#include <string>

#include "frontend/localization/english_text.h"
#include "frontend/match/menu_status.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {
namespace {

using Align = ui::HorizontalTextAlignment;
using Transform = ui::TextTransform;

// Titles, project titles and names are the players' own words; template map
// names, labels and counts are keys the catalogue may know.
std::string setting_value(const UgcEditorLobbyModel& model, UgcEditorSettingId id) {
    using namespace ugc_editor_kit;
    std::string value = model.value_text(id);
    // The Map row changes kind with the choice: a saved project shows its title or, failing that,
    // its stem, while a template shows its map name.
    const bool outside = id == UgcEditorSettingId::Title ||
                         (id == UgcEditorSettingId::Map && model.configuration().saved_project);
    // The underscore marks the typing position. It goes on a local copy, so the model's title is
    // untouched, and it is added before literal_text so that the marked text includes it.
    if (id == UgcEditorSettingId::Title && model.title_editing()) value += "_";
    return outside ? literal_text(value) : value;
}

void append_members(ui::DrawList& list, const UgcEditorLobbyModel& model,
                    std::string_view player_name) {
    using namespace ugc_editor_kit;
    const auto& members = model.members();
    // With no member list the player stands alone as host in one taller row of 25 units, and the
    // early return skips the column layout below.
    if (members.empty()) {
        solid(list, ugc_editor_lobby_classic_layout().first_member_row, row_grey);
        list.push(text(literal_text(player_name), {80, 155, 215, 25}, 12, Align::Left,
                       Transform::None, ugc_editor_assets::row_font));
        list.push(text("HOST", {296, 155, 75, 25}, 11, Align::Right, Transform::None,
                       ugc_editor_assets::row_font, 1000, selected_green));
        return;
    }
    // Up to 12 members share one column of 320 units; from the 13th on, each column is 160 wide.
    const double width = members.size() <= 12 ? 320 : 160;
    for (std::size_t i = 0; i < members.size(); ++i) {
        // Integer division picks the column and the remainder picks the row: member 13 lands in
        // column 1, row 1, at x 226 and y 177. A full column of 12 ends at 419, above the invite
        // button at 456.
        const double x = 66 + width * static_cast<double>(i / 12);
        const double y = 155 + 22 * static_cast<double>(i % 12);
        // The shade follows the member index; as 12 is even, both columns begin with the same
        // shade and neighbouring rows line up.
        solid(list, {x, y, width, 22}, i % 2 == 0 ? row_grey : row_dark);
        list.push(text(literal_text(members[i].first), {x + 5, y, width - 35, 22}, 11, Align::Left,
                       Transform::None, ugc_editor_assets::row_font));
        if (members[i].second)
            list.push(text("HOST", {x + width - 33, y, 30, 22}, 8, Align::Right, Transform::None,
                           ugc_editor_assets::row_font, 1000, selected_green));
    }
}

void append_settings(ui::DrawList& list, const UgcEditorLobbyModel& model) {
    using namespace ugc_editor_kit;
    const auto rows = model.settings();
    const auto controls = model.controls();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        // Leave, invite and start take the first three places, and the settings follow in the same
        // order as the rows, so row 0 is control 3.
        const UgcEditorLobbyControl& control = controls[3 + r];
        const WidgetVisualState state = model.visual_state(control.widget.id);
        const bool disabled = state == WidgetVisualState::disabled;
        // The same arithmetic as the control bounds in the model, so a row is drawn where it is
        // hit. Change both together: row 2 is at 229 in each.
        const double y = 145 + 42 * static_cast<double>(r);
        solid(list, {411, y, 320, 42}, r % 2 == 0 ? row_grey : row_dark);
        if (state == WidgetVisualState::hovered || state == WidgetVisualState::pressed ||
            state == WidgetVisualState::focused)
            list.push(button_sprite(highlight_line, {411, y, 320, 42}));
        list.push(text(rows[r].label, {423, y, 124, 42}, 12, Align::Left, Transform::None,
                       ugc_editor_assets::header_font, 1000, disabled ? unavailable : text_color));
        const std::string value = setting_value(model, rows[r].id);
        // A text field gets a black box in place of arrows, and the continue below keeps it from
        // reaching the arrow code.
        if (rows[r].text_field) {
            solid(list, {547, y + 7, 176, 28}, black);
            // Disabled is tested first and so wins over the editing colour.
            const ui::ColorRgba8 color = disabled                ? unavailable
                                         : model.title_editing() ? selected_green
                                                                 : text_color;
            list.push(text(value, {553, y, 164, 42}, 12, Align::Center, Transform::None,
                           ugc_editor_assets::row_font, 1000, color));
            continue;
        }
        // The text box runs from 573 to 697, between the left arrow that ends at 569 and the right
        // one that starts at 701.
        list.push(text(value, {573, y, 124, 42}, 12, Align::Center, Transform::None,
                       ugc_editor_assets::row_font, 1000, disabled ? unavailable : text_color));
        // The arrow rectangles come from the function the model tests presses against, so the
        // drawn and the clickable arrows agree. They are in eighths, hence the conversion to
        // canvas units.
        for (const int direction : {-1, 1})
            append_square_button(
                list,
                menu_draw::canvas_rect(ugc_editor_setting_arrow(control.widget.bounds, direction)),
                direction < 0 ? arrow_left : arrow_right, !disabled);
    }
}

}  // namespace

const UgcEditorLobbyClassicLayout& ugc_editor_lobby_classic_layout() {
    using namespace ugc_editor_kit;
    // Built on the first call and kept for the rest of the program, so callers may hold on to the
    // reference.
    static const UgcEditorLobbyClassicLayout layout;
    return layout;
}

ui::DrawList UgcEditorLobbyPresentation::build_layer(const UgcEditorLobbyModel& model,
                                                     std::string_view player_name) {
    using namespace ugc_editor_kit;
    const UgcEditorLobbyClassicLayout& layout = ugc_editor_lobby_classic_layout();
    const auto controls = model.controls();
    ui::DrawList list;
    list.reserve(128);
    list.push(frame_sprite(large_frame, layout.frame));
    list.push(text("UGC_SQUADS_LOBBY_TITLE", layout.title, 44, Align::Center, Transform::Uppercase,
                   ugc_editor_assets::title_font));
    append_back(list, layout.leave, "LEAVE_LOBBY", model.visual_state(controls[0].widget.id));
    // The header reads the field that title editing writes, so it follows the typing, without the
    // underscore.
    append_panel(list, layout.members_panel, layout.members_header,
                 literal_text(model.configuration().map_title), false);
    append_members(list, model, player_name);
    append_button(list, layout.invite, "INVITE", model.visual_state(controls[1].widget.id), 22);
    append_panel(list, layout.settings_panel, layout.settings_header, "UGC_SETTINGS", true);
    append_settings(list, model);
    list.push(frame_sprite(panel_frame, layout.button_strip));
    append_button(list, layout.start, "START_GAME", model.visual_state(controls[2].widget.id), 22);
    return list;
}

ui::DrawList UgcEditorLobbyPresentation::build(const UgcEditorLobbyModel& model,
                                               const UgcEditorPresentationContext& context,
                                               std::string_view status) {
    using namespace ugc_editor_kit;
    // Comes first so that an impossible context throws before anything is built.
    check_context(context);
    ui::DrawList out;
    prepend_background(out, build_layer(model, context.player_name), context);
    if (!status.empty())
        append_menu_status(out, ugc_editor_lobby_classic_layout().status, {},
                           literal_first_line(status), status_gold);
    return out;
}

}  // namespace quarrion::frontend
