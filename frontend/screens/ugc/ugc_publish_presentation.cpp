/*
 * Turns the model's current state into an ordered list of sprite, fill and text commands without
 * changing the model. build checks the context and puts the window background behind what
 * build_layer returns; build_layer adds the frame, the heading and back control, the left panel
 * for the current page, the right panel, the primary button and finally the dialog. The order of
 * pushes matters, as each background has to go in before the text on it. Fixed captions reach the
 * text helpers as bare keys, while map titles and the failure reason first pass through
 * literal_text.
 */
#include "frontend/screens/ugc/ugc_publish_presentation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <variant>

#include "frontend/localization/english_text.h"
#include "frontend/screens/menus/main_menu_presentation.h"
#include "frontend/screens/menus/menu_draw.h"
#include "frontend/screens/ugc/ugc_publish_menu.h"

namespace quarrion::frontend {
namespace {

using ui::DrawRect;
using Align = ui::HorizontalTextAlignment;

constexpr ui::ColorRgba8 publish_cream{244, 236, 187, 255};
constexpr ui::ColorRgba8 publish_gold{232, 207, 78, 255};
constexpr ui::ColorRgba8 publish_published_green{157, 230, 0, 255};
constexpr ui::ColorRgba8 publish_unpublished_grey{146, 141, 111, 255};
constexpr ui::ColorRgba8 publish_row_grey{57, 53, 44, 255};
constexpr ui::ColorRgba8 publish_row_dark{24, 21, 14, 255};
constexpr ui::ColorRgba8 publish_title_field_grey{45, 45, 45, 255};
constexpr ui::ColorRgba8 publish_delete_red{179, 26, 26, 255};
constexpr ui::ColorRgba8 publish_note_red{255, 0, 0, 255};
constexpr ui::ColorRgba8 publish_notice_blue{0, 0, 255, 255};
constexpr ui::ColorRgba8 publish_black{0, 0, 0, 255};
constexpr ui::ColorRgba8 publish_white{255, 255, 255, 255};

constexpr std::string_view publish_panel_frame = "png/ui/common_elements/panels/ui_panel_frame.png";
constexpr std::string_view publish_header_frame =
    "png/ui/settings/settings_common/settings_matchsettings_frame.png";

DrawRect publish_rect(const UgcPublishRect& r) {
    return {r.x, r.y, r.width, r.height};
}

void publish_solid(ui::DrawList& list, DrawRect rect, ui::ColorRgba8 color) {
    list.push(menu_draw::fill(rect, color));
}

// Sets what the texts on this screen share: centred vertically, and shrunk to fit, so a long title
// or translation gets smaller instead of needing a wider rectangle. The command is returned, not
// pushed, so that callers can still change it, as the buttons and the heading do with the
// uppercase transform.
ui::TextDrawCommand publish_styled_text(std::string text, std::string_view font, DrawRect rect,
                                        double size, ui::ColorRgba8 color, Align alignment) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.fit = ui::TextFit::Shrink;
    command.horizontal = alignment;
    return command;
}

// Pushes exactly one command, which append_publish_right_panel depends on when it edits the last
// command of the list.
void publish_text(ui::DrawList& list, std::string value, DrawRect rect, double size,
                  ui::ColorRgba8 color, Align alignment = Align::Left) {
    list.push(publish_styled_text(std::move(value), menu_draw::small_print_font, rect, size, color,
                                  alignment));
}

// The title is inset by 14 units on each side of the header, hence the width less 28. The body
// goes in before the header so that the header lies over it.
void append_publish_panel(ui::DrawList& list, DrawRect body, DrawRect header, std::string title) {
    list.push(menu_draw::sprite(publish_panel_frame, body));
    list.push(menu_draw::sprite(publish_header_frame, header));
    list.push(publish_styled_text(std::move(title), menu_draw::edo_font,
                                  {header.x + 14, header.y, header.width - 28, header.height}, 19,
                                  publish_cream, Align::Left));
}

// Builds a button from two end caps and a stretched middle, so the ends keep their shape at any
// width. The rectangle must be wider than its two caps, or the middle slice has no positive width.
// The enabled flag changes only the look; whether a press does anything is up to the model.
void append_publish_button(ui::DrawList& list, DrawRect rect, std::string label, bool enabled,
                           ui::ColorRgba8 tint, ui::ColorRgba8 text_color, double size) {
    // A cap keeps a width to height ratio of 18 to 29, rounded down to a whole unit: a height of
    // 50 gives 900 / 29 = 31.03, so 31.
    const double cap = std::floor(rect.height * 18.0 / 29.0);
    const std::string base = "png/ui/common_elements/buttons/button_large_";
    // Neighbouring slices overlap by one unit so that no gap shows between them after scaling. For
    // a button at x = 205, 160 wide and 50 high, the left slice covers 205 to 237, the middle 236
    // to 335, and the right starts at 334.
    const std::pair<const char*, DrawRect> slices[3] = {
        {"left.png", {rect.x, rect.y, cap + 1, rect.height}},
        {"mid.png", {rect.x + cap, rect.y, rect.width - 2 * cap + 1, rect.height}},
        {"right.png", {rect.x + rect.width - cap, rect.y, cap + 1, rect.height}},
    };
    for (const auto& [name, slice] : slices) {
        ui::SpriteDrawCommand piece = menu_draw::filtered_sprite(base + name, slice, true);
        piece.color = tint;
        // A disabled button is dimmed to 700 per mille, but its caption keeps the full text
        // colour.
        piece.brightness_permille = enabled ? 1000 : 700;
        list.push(std::move(piece));
    }
    ui::TextDrawCommand caption =
        publish_styled_text(std::move(label), menu_draw::harrow_font,
                            {rect.x + 14, rect.y + 4, rect.width - 28, rect.height - 8}, size,
                            text_color, Align::Center);
    caption.transform = ui::TextTransform::Uppercase;
    list.push(std::move(caption));
}

// Both arrangements are centred on x = 400: the pair spans 205 to 595 and the single button 320 to
// 480. These rectangles are not part of UgcPublishClassicLayout, so a change here has to be
// matched wherever clicks on them are tested.
void append_publish_dialog_buttons(ui::DrawList& list, bool two, double y) {
    if (two) {
        append_publish_button(list, {205, y, 160, 50}, "KICK_YES", true, publish_white,
                              publish_black, 18);
        append_publish_button(list, {435, y, 160, 50}, "KICK_NO", true, publish_white,
                              publish_black, 18);
    } else {
        append_publish_button(list, {320, y, 160, 50}, "OK", true, publish_white, publish_black,
                              18);
    }
}

void append_publish_list_page(ui::DrawList& list, const UgcPublishMenuModel& model,
                              const UgcPublishClassicLayout& layout) {
    append_publish_panel(list, publish_rect(layout.left_panel), publish_rect(layout.left_header),
                         "MAP_LIST");
    const auto maps = model.local_maps();
    const std::size_t first = model.first_visible_row();
    // Covers an empty list as well as a first row at or past the end. It also protects the
    // unsigned subtraction below, where maps.size() - first would otherwise wrap to a huge count.
    if (maps.size() <= first) {
        publish_text(list, "NO_LOCAL_UGC_MAPS", {76, 165, 300, 60}, 16, publish_unpublished_grey,
                     Align::Center);
        return;
    }
    // Near the end of the list fewer rows remain: 20 maps with first = 10 give 10 rows, while
    // first = 7 gives the full 13.
    const std::size_t visible = std::min(maps.size() - first, ugc_publish_limits::visible_rows);
    const auto selected = model.selected_index();
    for (std::size_t i = 0; i < visible; ++i) {
        const UgcLocalMapRecord& record = maps[first + i];
        const double y = 155.0 + 26.0 * static_cast<double>(i);
        // The shade follows the position on screen, not the record's index, so the stripes stay in
        // place while the list scrolls.
        publish_solid(list, {66, y, 320, 26}, i % 2 == 0 ? publish_row_grey : publish_row_dark);
        // An empty optional equals no index, so without a selection no row is highlighted. The
        // same holds for a selected map that is scrolled out of view.
        if (selected == first + i) {
            list.push(menu_draw::filtered_sprite(
                "png/ui/common_elements/buttons/highlight_line.png", {66, y, 320, 26}, true));
            // The glow reaches beyond the row by 8 units left and right and 3.9 above and below,
            // hence 320 + 16 = 336 and 26 + 7.8 = 33.8.
            list.push(
                menu_draw::filtered_sprite("png/ui/common_elements/buttons/highlight_glow.png",
                                           {58, y - 3.9, 336, 33.8}, true));
        }
        const bool published = record.state == UgcLocalMapState::published;
        publish_text(list, literal_text(record.title), {80, y, 132, 26}, 12,
                     published ? publish_published_green : publish_cream);
        publish_text(list, std::string(ugc_map_state_localization_key(record.state)),
                     {226, y, 146, 26}, 11,
                     published ? publish_published_green : publish_unpublished_grey, Align::Right);
    }
}

void append_publish_details_page(ui::DrawList& list, const UgcPublishMenuModel& model,
                                 const UgcPublishClassicLayout& layout,
                                 const UgcPublishPresentationContext& context) {
    append_publish_panel(list, publish_rect(layout.left_panel), publish_rect(layout.left_header),
                         "NAME_MAP");
    publish_solid(list, publish_rect(layout.title_field), publish_title_field_grey);
    // This is the model's draft, while the right panel's header shows the title in the record, so
    // the two can differ once the draft is edited.
    publish_text(list, literal_text(model.publish_title()), {70, 155, 312, 30}, 14, publish_cream);
    const UgcLocalMapRecord* record = model.selected_map();
    // The texture name comes from the caller and is not tied to a map here. Testing the record as
    // well keeps a texture name left in the context from being drawn when no map is selected or
    // the map has no preview.
    if (record != nullptr && !record->preview_path.empty() && !context.preview_texture.empty())
        list.push(menu_draw::sprite(context.preview_texture, publish_rect(layout.preview)));
    else
        publish_text(list, "MAP_PREVIEW_UNAVAILABLE", publish_rect(layout.preview), 15,
                     publish_unpublished_grey, Align::Center);
}

// Drawn on both pages. The mode rows appear on either one, but the delete button and its warning
// only on the list page.
void append_publish_right_panel(ui::DrawList& list, const UgcPublishMenuModel& model,
                                const UgcPublishClassicLayout& layout) {
    const UgcLocalMapRecord* record = model.selected_map();
    if (record == nullptr) {
        append_publish_panel(list, publish_rect(layout.right_panel),
                             publish_rect(layout.right_header), "MAP_PREVIEW");
        publish_text(list, "SELECT_A_LOCAL_MAP", {421, 165, 300, 60}, 16, publish_unpublished_grey,
                     Align::Center);
        return;
    }
    append_publish_panel(list, publish_rect(layout.right_panel), publish_rect(layout.right_header),
                         literal_text(record->title));
    // Nine rows of 26 units from y = 155 end at 389; further modes are not drawn. The explicit
    // template argument is needed because size() and the literal 9 have different types.
    const std::size_t rows = std::min<std::size_t>(record->mode_statuses.size(), 9);
    for (std::size_t i = 0; i < rows; ++i) {
        const UgcPublishModeStatus& status = record->mode_statuses[i];
        const double y = 155.0 + 26.0 * static_cast<double>(i);
        publish_solid(list, {411, y, 320, 26}, i % 2 == 0 ? publish_row_grey : publish_row_dark);
        const ui::ColorRgba8 color =
            status.publishable ? publish_published_green : publish_unpublished_grey;
        // A mode without a title key falls back to its mode string, so the row is not left without
        // a name on that account.
        publish_text(list, status.title_key.empty() ? status.mode : status.title_key,
                     {425, y, 132, 26}, 12, color);
        // The order of the tests matters: a publishable mode reads "COMPLETED" even if it carries
        // a blocking reason. Otherwise the reason itself is the text, and the general key stands
        // in only when the reason is empty.
        std::string state = status.publishable               ? std::string("COMPLETED")
                            : status.blocking_reason.empty() ? std::string("CANNOT_BE_PUBLISHED")
                                                             : status.blocking_reason;
        publish_text(list, std::move(state), {571, y, 146, 26}, 10, color, Align::Right);
    }
    if (model.page() != UgcPublishPage::list) return;
    append_publish_button(list, publish_rect(layout.delete_button), "DELETE", true,
                          publish_delete_red, publish_white, 14);
    const DrawRect strip = publish_rect(layout.delete_note);
    publish_solid(list, strip, publish_black);
    // This has to stay the last push before the lines below, which fetch the final command of the
    // list and change it. If that command were not a text, std::get would throw
    // std::bad_variant_access.
    publish_text(list, "DELETE_MAP_MESSAGE",
                 {strip.x + 14, strip.y, strip.width - 28, strip.height}, 11, publish_note_red,
                 Align::Center);
    // The warning keeps its size on two lines, which the strip is tall
    // enough for, rather than shrinking out of reach; only a longer one
    // than two lines hold ends in an ellipsis.
    auto& note = std::get<ui::TextDrawCommand>(list.mutable_commands().back());
    note.wrap = ui::TextWrap::WrapToFit;
    note.max_lines = 2;
}

void publish_message(ui::DrawList& list, std::string value, DrawRect rect, double size = 20,
                     ui::ColorRgba8 color = publish_cream) {
    publish_text(list, std::move(value), rect, size, color, Align::Center);
}

// The switch names each dialog value and has no default, so a new enumerator draws nothing until
// it gets a case here.
void append_publish_dialog(ui::DrawList& list, const UgcPublishMenuModel& model) {
    constexpr std::string_view disclaimer =
        "png/ui/common_elements/frames/ui_frame_overlay_disclaimer.png";
    constexpr std::string_view confirmation =
        "png/ui/common_elements/frames/ui_frame_overlay_confirmation.png";
    constexpr std::string_view warning =
        "png/ui/common_elements/frames/ui_frame_overlay_warning.png";
    // The dialog frames share the left edge 109 and the width 582, so their centre is at 109 + 291
    // = 400, the same as that of the buttons.
    const DrawRect warning_rect{109, 137, 582, 326};
    const DrawRect message_rect{155, 175, 490, 145};
    switch (model.dialog()) {
        case UgcPublishDialog::none:
            return;
        case UgcPublishDialog::confirm_publish:
            list.push(menu_draw::sprite(disclaimer, {109, 110, 582, 379}));
            publish_message(list, "UGC_PUBLISH_CONFIRMATION", {155, 150, 490, 90});
            publish_message(list, "VUDOZEVIR_LICENSE_MESSAGE", {155, 260, 490, 90}, 14,
                            publish_notice_blue);
            append_publish_dialog_buttons(list, true, 410);
            return;
        case UgcPublishDialog::publishing:
        case UgcPublishDialog::deleting:
            list.push(menu_draw::sprite(confirmation, {109, 181, 582, 238}));
            publish_message(list,
                            model.dialog() == UgcPublishDialog::publishing
                                ? "UGC_UPLOADING_MAP_MESSAGE"
                                : "UGC_DELETING_MAP_MESSAGE",
                            {155, 225, 490, 150});
            return;
        case UgcPublishDialog::confirm_delete:
            list.push(menu_draw::sprite(warning, warning_rect));
            publish_message(list, "UGC_DELETE_MAP_CONFIMATION", message_rect);
            // The title takes the bottom 35 units of message_rect, 285 to 320, below the centred
            // question. Without a selected map the question and its buttons are still drawn, just
            // without a title.
            if (const UgcLocalMapRecord* record = model.selected_map())
                publish_message(list, literal_text(record->title), {155, 285, 490, 35}, 15);
            append_publish_dialog_buttons(list, true, 365);
            return;
        case UgcPublishDialog::publish_failed:
        case UgcPublishDialog::deleted:
        case UgcPublishDialog::delete_failed: {
            list.push(menu_draw::sprite(warning, warning_rect));
            const char* key =
                model.dialog() == UgcPublishDialog::publish_failed ? "UGC_UPLOAD_ERROR"
                : model.dialog() == UgcPublishDialog::deleted      ? "UGC_MAP_DELETED_SUCCESSFULLY"
                                                                   : "UGC_OPERATION_ERROR";
            publish_message(list, key, message_rect);
            // The dialog is tested as well as the text, because the model may still hold a reason
            // from an earlier publication, which must not appear under a deletion message.
            if (model.dialog() == UgcPublishDialog::publish_failed &&
                !model.publish_failure().empty())
                publish_message(list, literal_text(model.publish_failure()), {155, 285, 490, 35},
                                13);
            append_publish_dialog_buttons(list, false, 365);
            return;
        }
    }
}

}  // namespace

// Reads only preview_texture from the context, so the default context with its window size of zero
// works here although build rejects it.
ui::DrawList UgcPublishPresentation::build_layer(const UgcPublishMenuModel& model,
                                                 const UgcPublishPresentationContext& context) {
    const UgcPublishClassicLayout& layout = ugc_publish_classic_layout();
    ui::DrawList list;
    // A full list page with a selected row and nine modes takes 4 + 44 + 36 + 5 = 89 commands. The
    // publish confirmation adds 11 and makes 100, so 96 is a hint for the allocation and not a
    // limit.
    list.reserve(96);
    list.push(menu_draw::sprite("png/ui/common_elements/frames/ui_frame_large.png",
                                publish_rect(layout.frame)));
    ui::TextDrawCommand heading =
        publish_styled_text("PUBLISH", menu_draw::harrow_font, publish_rect(layout.heading), 44,
                            publish_cream, Align::Center);
    heading.transform = ui::TextTransform::Uppercase;
    list.push(std::move(heading));
    // The back caption and its icon use coordinates of their own, not layout.back_button, so
    // moving that rectangle does not move them.
    ui::TextDrawCommand back = publish_styled_text(
        "BACK", menu_draw::harrow_font, {89, 541, 43, 32}, 24, publish_gold, Align::Left);
    back.transform = ui::TextTransform::Uppercase;
    list.push(std::move(back));
    ui::SpriteDrawCommand back_icon =
        menu_draw::sprite("png/ui/common_elements/nav_bar/back_icon.png", {56.5, 544.5, 25, 25});
    back_icon.brightness_permille = 700;
    list.push(std::move(back_icon));

    if (model.page() == UgcPublishPage::list)
        append_publish_list_page(list, model, layout);
    else
        append_publish_details_page(list, model, layout, context);
    append_publish_right_panel(list, model, layout);

    list.push(menu_draw::sprite(publish_panel_frame, publish_rect(layout.primary_panel)));
    // The caption key and the enabled state both come from the model, so this code needs no test
    // for the page.
    append_publish_button(list, publish_rect(layout.primary_button),
                          std::string(model.primary_localization_key()), model.primary_enabled(),
                          publish_white, publish_black, 18);
    // The dialog goes in last so that it covers the panels and buttons, which are still drawn
    // beneath it.
    append_publish_dialog(list, model);
    return list;
}

ui::DrawList UgcPublishPresentation::build(const UgcPublishMenuModel& model,
                                           const UgcPublishPresentationContext& context) {
    // The opacity is unsigned, so only its upper bound needs a test. The check comes first, so a
    // bad context throws before any command is built.
    if (context.width < 1 || context.height < 1 || context.opacity > 1000)
        throw std::invalid_argument("invalid UGC Publish presentation context");
    // The first entry of required() is used as the background image, so the order of that table
    // matters: another asset put in front would become the background.
    return with_cover_background(ugc_publish_assets::required()[0].path, context.width,
                                 context.height, context.opacity, build_layer(model, context));
}

}  // namespace quarrion::frontend
