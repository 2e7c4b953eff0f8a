/*
 * Runs screen commands through one switch, apply_to, which both apply overloads share: a single
 * command works on the live entries, while a batch works on a copy that is written back only after
 * its last command is accepted.
 */
#include "ui/screen_stack.h"

namespace quarrion::ui {

// Allocates room for the full depth at once, so max_depth must be a count the vector can hold.
ScreenStack::ScreenStack(std::uint64_t max_depth) : depth(max_depth) {
    entries.reserve(static_cast<std::size_t>(max_depth));
}

std::optional<ScreenId> ScreenStack::top() const {
    if (entries.empty()) return std::nullopt;
    return entries.back();
}

bool ScreenStack::apply_to(std::vector<ScreenId>& screens, ScreenCommand command) const {
    switch (command.kind) {
        case static_cast<std::uint32_t>(ScreenCommandKind::Push):
            if (command.screen == 0 || screens.size() >= depth) return false;
            screens.push_back(command.screen);
            return true;
        case static_cast<std::uint32_t>(ScreenCommandKind::Pop):
            if (screens.empty()) return false;
            screens.pop_back();
            return true;
        case static_cast<std::uint32_t>(ScreenCommandKind::Replace):
            // Replacing on an empty stack adds an entry, so depth 0 has to be refused here too.
            if (command.screen == 0 || depth == 0) return false;
            if (screens.empty())
                screens.push_back(command.screen);
            else
                screens.back() = command.screen;
            return true;
        case static_cast<std::uint32_t>(ScreenCommandKind::Reset):
            if (command.screen == 0 || depth == 0) return false;
            screens.assign(1, command.screen);
            return true;
        default:
            return false;
    }
}

bool ScreenStack::apply(ScreenCommand command) {
    return apply_to(entries, command);
}

bool ScreenStack::apply(std::span<const ScreenCommand> commands) {
    std::vector<ScreenId> copy = entries;
    // With depth 2 and entries {5}, push 6 then push 7 fails on the second command and {5} stays.
    for (const ScreenCommand& command : commands)
        if (!apply_to(copy, command)) return false;
    entries.assign(copy.begin(), copy.end());  // keeps the reserved room
    return true;
}

}  // namespace quarrion::ui
