/*
 * Searches a finished draw list so that tests can ask what was drawn without knowing the position
 * of each command. The searches walk the commands in drawing order and use get_if to pass over
 * other kinds. Sprites and texts are matched by their whole string, and the results are copies;
 * the prefix search is built on the list of names.
 */
#pragma once
// Finds named commands in a draw list for the menu presentation tests.
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "ui/draw_list.h"

namespace quarrion::frontend::test {

inline std::vector<ui::SpriteDrawCommand> sprites_of(const ui::DrawList& list,
                                                     std::string_view asset) {
    std::vector<ui::SpriteDrawCommand> found;
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command);
        if (sprite != nullptr && sprite->asset == asset) found.push_back(*sprite);
    }
    return found;
}

inline std::vector<ui::TextDrawCommand> texts_of(const ui::DrawList& list, std::string_view text) {
    std::vector<ui::TextDrawCommand> found;
    for (const ui::DrawCommand& command : list.commands()) {
        const auto* item = std::get_if<ui::TextDrawCommand>(&command);
        if (item != nullptr && item->text == text) found.push_back(*item);
    }
    return found;
}

// Gives the earliest match in drawing order, or nullopt when there is none, so callers can test it
// directly but must check it before reading its fields.
inline std::optional<ui::TextDrawCommand> first_text_of(const ui::DrawList& list,
                                                        std::string_view text) {
    std::vector<ui::TextDrawCommand> found = texts_of(list, text);
    if (found.empty()) return std::nullopt;
    return found.front();
}

// The commands' asset or text strings in drawing order.
inline std::vector<std::string> names_of(const ui::DrawList& list) {
    // Commands that are neither sprite nor text add nothing, so a position in this result can
    // differ from the position in commands().
    std::vector<std::string> names;
    for (const ui::DrawCommand& command : list.commands()) {
        if (const auto* sprite = std::get_if<ui::SpriteDrawCommand>(&command)) {
            names.push_back(sprite->asset);
        } else if (const auto* text = std::get_if<ui::TextDrawCommand>(&command)) {
            names.push_back(text->text);
        }
    }
    return names;
}

inline bool any_starts_with(const ui::DrawList& list, std::string_view prefix) {
    for (const std::string& name : names_of(list))
        if (name.starts_with(prefix)) return true;
    return false;
}

}  // namespace quarrion::frontend::test
