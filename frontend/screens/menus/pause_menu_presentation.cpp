/*
 * Turns the pause menu's state into draw commands on the 800 x 600 canvas without changing the
 * model. The frame and title go in first, then a button for each visible row, and while a message
 * is up the warning box follows with its text and its one or two buttons. Rows and message buttons
 * share one helper, which asks the model whether the action is enabled, hovered or pressed and why
 * it may be held back, so the look follows the same answers as the input.
 */
#include "frontend/screens/menus/pause_menu_presentation.h"

#include <array>
#include <string>
#include <string_view>

#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {
constexpr ui::ColorRgba8 pause_cream{244, 236, 187, 255};

struct PauseRow {
    PauseMenuAction action;
    std::string_view label;
};

// The layout table's order; pause_rows sharing a place are never shown together.
constexpr std::array<PauseRow, 9> pause_rows = {{
    {PauseMenuAction::resume, "RESUME"},
    {PauseMenuAction::change_class, "CHANGE_CLASS"},
    {PauseMenuAction::ugc_constructs, "UGC_CONSTRUCTS"},
    {PauseMenuAction::change_team, "CHANGE_TEAM"},
    {PauseMenuAction::ugc_game_data, "UGC_GAME_DATA"},
    {PauseMenuAction::settings, "SETTINGS"},
    {PauseMenuAction::disconnect, "DISCONNECT"},
    {PauseMenuAction::save, "SAVE"},
    {PauseMenuAction::quit, "QUIT"},
}};

// Text is centred both ways and shrinks to fit, so a long label gets smaller instead of running
// out of its rectangle.
ui::TextDrawCommand pause_text(std::string text, std::string_view font, double size,
                               ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::TextDrawCommand command = menu_draw::text(std::move(text), font, size, rect, color);
    command.horizontal = ui::HorizontalTextAlignment::Center;
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.fit = ui::TextFit::Shrink;
    return command;
}

void append_pause_button(ui::DrawList& list, const PauseMenuModel& model, PauseMenuAction action,
                         ui::DrawRect rect, std::string_view label, double size) {
    // Rows are disabled while a message is shown, so this also dims the whole menu behind the
    // warning box.
    const std::uint16_t brightness = model.action_enabled(action) ? 1000 : 700;
    const bool pressed = model.pressed() == action;
    // Press is tested before hover because a held button is normally hovered as well; the empty
    // prefix picks the plain art.
    const std::string_view prefix = pressed ? "press_" : model.hovered() == action ? "hover_" : "";
    menu_draw::append_large_button(list, rect, prefix, brightness);
    // The label sinks with the press in proportion to the button: 2 pixels at a height of 58.2, 1
    // pixel at 29.1. The button's own rectangle does not move.
    const double drop = pressed ? 2.0 * rect.height / 58.2 : 0.0;
    const std::string_view reason = model.disabled_reason(action);
    if (reason.empty()) {
        list.push(pause_text(std::string(label), menu_draw::harrow_font, size,
                             {rect.x + 14, rect.y + 4 + drop, rect.width - 28, rect.height - 8},
                             menu_draw::button_label_color));
        return;
    }
    // A row that cannot act keeps its name on top and says why beneath.
    const double label_height = (rect.height - 8) * 0.62;
    // At a height of 58.2 the inner height is 50.2: the name takes 0.62 of it, about 31.1, and the
    // reason gets the remaining 19.1 directly below, so the two never overlap.
    list.push(pause_text(std::string(label), menu_draw::harrow_font, size * 0.72,
                         {rect.x + 14, rect.y + 4, rect.width - 28, label_height},
                         menu_draw::button_label_color));
    list.push(pause_text(
        std::string(reason), menu_draw::small_print_font, 14,
        {rect.x + 14, rect.y + 4 + label_height, rect.width - 28, rect.height - 8 - label_height},
        menu_draw::button_label_color));
}

std::string_view message_key(PauseMenuMessage message) {
    switch (message) {
        case PauseMenuMessage::map_save_failed:
            return "UGC_MAP_SAVE_ERROR";
        case PauseMenuMessage::quit_without_saving:
            return "UGC_QUIT_WITHOUT_SAVING";
        // Both saved messages, with or without a quit to follow, read the same.
        default:
            return "UGC_MAP_SAVE_SUCCESSFULLY";
    }
}

struct MessageLabels {
    std::string_view first;
    std::string_view second;  // empty: one button
};

MessageLabels message_labels(PauseMenuMessage message) {
    switch (message) {
        case PauseMenuMessage::map_save_failed:
            return {"RETRY", "CANCEL"};
        case PauseMenuMessage::quit_without_saving:
            return {"KICK_YES", "KICK_NO"};
        default:
            return {"OK", ""};
    }
}

}  // namespace

ui::DrawList PauseMenuPresentation::build(const PauseMenuModel& model,
                                          const PauseMenuPresentationContext&) {
    ui::DrawList list;
    list.reserve(52);
    // A host has save and quit in place of disconnect, hence the taller frame, 460.8 against
    // 412.16, and a title 10 pixels lower. Both frames are centred on x 400.
    const bool host = model.environment().ugc_host;
    list.push(host ? menu_draw::sprite("png/ui/in_game_menus/pause_menu_frame_expanded.png",
                                       {230.4, 99.6, 339.2, 460.8})
                   : menu_draw::sprite("png/ui/in_game_menus/pause_menu_frame.png",
                                       {230.4, 93.92, 339.2, 412.16}));
    ui::TextDrawCommand title = pause_text("PAUSE", menu_draw::harrow_font, 46,
                                           {300, host ? 110.0 : 100.0, 200, 50}, pause_cream);
    title.transform = ui::TextTransform::Uppercase;
    list.push(std::move(title));

    for (const PauseRow& row : pause_rows) {
        // Skipping hidden rows is what keeps two rows with the same place from being drawn over
        // each other.
        if (!model.action_visible(row.action)) continue;
        append_pause_button(list, model, row.action,
                            menu_draw::to_draw_rect(PauseMenuModel::action_bounds(row.action)),
                            row.label, 36);
    }

    const std::optional<PauseMenuMessage> message = model.message();
    // Everything below dereferences the message, so the plain menu must return here.
    if (!message) return list;
    list.push(menu_draw::sprite("png/ui/common_elements/frames/ui_frame_overlay_warning.png",
                                {108.8, 136.8, 582.4, 326.4}));
    ui::TextDrawCommand text =
        pause_text(std::string(message_key(*message)), menu_draw::small_print_font, 20,
                   {162.8, 175, 474.4, 145}, pause_cream);
    text.max_lines = 2;
    list.push(std::move(text));
    const MessageLabels labels = message_labels(*message);
    append_pause_button(
        list, model, PauseMenuAction::message_first,
        menu_draw::to_draw_rect(model.message_button_bounds(PauseMenuAction::message_first)),
        labels.first, 18);
    // The empty label, not message_has_two_buttons, decides this; a new message needs both to
    // agree.
    if (!labels.second.empty())
        append_pause_button(
            list, model, PauseMenuAction::message_second,
            menu_draw::to_draw_rect(model.message_button_bounds(PauseMenuAction::message_second)),
            labels.second, 18);
    return list;
}

}  // namespace quarrion::frontend
