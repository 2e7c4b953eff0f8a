#pragma once
#include <cstdint>

#include "ui/draw_list.h"

namespace quarrion::frontend {

class ServerPasswordPromptModel;

// What the prompt shows besides its model: whether the player has typed into
// it (the caret appears only then) and whether the caret is lit this frame.
struct ServerPasswordPromptDrawState {
    bool typed = false;
    bool caret_lit = false;
};

// The caret blinks: lit during the first half of every second.
bool server_password_caret_lit(std::int64_t steady_clock_ms);

// Appends the open prompt to the loading screen's list, in canvas space: the
// refusal line after a wrong password, then the masked text with its caret,
// or the hint while nothing is typed. An open prompt draws nothing else.
void append_server_password_prompt(ui::DrawList& list, const ServerPasswordPromptModel& prompt,
                                   ServerPasswordPromptDrawState state);

}  // namespace quarrion::frontend
