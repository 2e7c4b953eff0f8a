#pragma once
#include <variant>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend::testing {

// The commands of one kind, in drawing order; the list must outlive them.
template <typename Command>
std::vector<const Command*> all(const ui::DrawList& list) {
    std::vector<const Command*> out;
    for (const ui::DrawCommand& command : list.commands())
        if (const auto* c = std::get_if<Command>(&command)) out.push_back(c);
    return out;
}

}  // namespace quarrion::frontend::testing
