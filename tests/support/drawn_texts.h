#pragma once
// The texts a draw list draws, for tests that look for one among them.
#include <string>
#include <variant>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::testing {

// Every text the list draws, in drawing order.
inline std::vector<std::string> texts_in_order(const ui::DrawList& list) {
    std::vector<std::string> texts;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* text = std::get_if<ui::TextDrawCommand>(&command))
            texts.push_back(text->text);
    return texts;
}

}  // namespace quarrion::testing
