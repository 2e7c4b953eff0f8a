/*
 * Turns the prompt model's state into text and sprite commands for the loading screen. The model
 * is only read, while the caller's draw state decides whether the hint or the caret may appear.
 * The refusal line depends on neither of those flags.
 */
#include "frontend/match/server_password_prompt_presentation.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "frontend/localization/english_text.h"
#include "frontend/match/server_password_prompt.h"
#include "frontend/screens/menus/menu_draw.h"

namespace quarrion::frontend {

namespace {

constexpr double prompt_size = 24.0;
constexpr ui::ColorRgba8 refusal_color{220, 112, 81, 255};
constexpr ui::ColorRgba8 entry_color{244, 236, 187, 255};
// One masked character's advance at the prompt's size, and the widest the
// caret may stand from the field's left edge.
constexpr double caret_step = 11.0;
constexpr double caret_reach = 348.0;

ui::TextDrawCommand prompt_text(std::string text, ui::DrawRect rect, ui::ColorRgba8 color) {
    ui::TextDrawCommand command =
        menu_draw::text(std::move(text), menu_draw::harrow_font, prompt_size, rect, color);
    // Left-aligned, so that the caret stands after the last mask character.
    command.vertical = ui::VerticalTextAlignment::Middle;
    command.fit = ui::TextFit::ScaleToWidth;
    return command;
}

}  // namespace

bool server_password_caret_lit(std::int64_t steady_clock_ms) {
    const std::int64_t within_second = steady_clock_ms % 1000;
    // The remainder takes the sign of the dividend, so negative times are shifted up first: -300
    // becomes 700, which is unlit.
    return (within_second < 0 ? within_second + 1000 : within_second) < 500;
}

void append_server_password_prompt(ui::DrawList& list, const ServerPasswordPromptModel& prompt,
                                   ServerPasswordPromptDrawState state) {
    if (!prompt.is_open()) return;
    if (prompt.wrong_password())
        list.push(prompt_text(std::string(ServerPasswordPromptModel::wrong_key), {70, 374, 350, 20},
                              refusal_color));
    const std::string masked = prompt.masked();
    if (!masked.empty()) {
        list.push(prompt_text(literal_text(masked), {70, 400, 350, 20}, entry_color));
    } else if (!state.typed) {
        // Once the player has typed and then erased everything, the field stays blank apart from
        // the caret.
        list.push(prompt_text(std::string(ServerPasswordPromptModel::hint_key), {72, 400, 348, 20},
                              entry_color));
        return;
    }
    if (!state.typed || !state.caret_lit) return;
    // The mask has one byte per character, so its size places the caret: 3 characters give 70 + 33
    // = 103. From 32 on, 352 is cut to 348, and the caret, 2 wide, ends at 420, the field's right
    // edge.
    ui::SpriteDrawCommand caret = menu_draw::sprite(
        menu_draw::white_texture,
        {70 + std::min(caret_reach, caret_step * static_cast<double>(masked.size())), 402, 2, 16});
    caret.color = entry_color;
    list.push(std::move(caret));
}

}  // namespace quarrion::frontend
