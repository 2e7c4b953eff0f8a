#pragma once
// The navigation meaning of a key for the menus: arrows, Tab and Shift+Tab,
// Enter and Space, Escape.
#include <cstdint>
#include <optional>

#include "ui/input_event.h"

namespace quarrion::frontend {

// Scancodes are the USB usage ids the window reports; modifiers its key
// modifier bits (bit 0 left Shift, bit 1 right Shift).
std::optional<ui::InputEventKind> semantic_key(std::uint32_t scancode, std::uint16_t modifiers);

}  // namespace quarrion::frontend
