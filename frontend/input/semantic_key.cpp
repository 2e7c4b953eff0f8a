/*
 * Translates a pressed key into a menu navigation event through a single switch, with no state.
 * Keys without a menu meaning, such as digits and function keys, give no value.
 */
#include "frontend/input/semantic_key.h"

#include "frontend/input/scancodes.h"

namespace quarrion::frontend {
namespace {

// Covers both Shift bits, so either key alone is enough for the test below.
constexpr std::uint16_t shift_modifiers = 0x0001 | 0x0002;

}  // namespace

std::optional<ui::InputEventKind> semantic_key(std::uint32_t scancode, std::uint16_t modifiers) {
    switch (scancode) {
        case scancode::return_key:
        case scancode::space:
        case scancode::keypad_enter:
            return ui::InputEventKind::Activate;
        case scancode::escape:
            return ui::InputEventKind::Back;
        case scancode::tab:
            // Tab is the one key here whose meaning depends on the modifiers; Enter with Shift
            // held still activates.
            return (modifiers & shift_modifiers) ? ui::InputEventKind::Previous
                                                 : ui::InputEventKind::Next;
        case scancode::right:
            return ui::InputEventKind::Right;
        case scancode::left:
            return ui::InputEventKind::Left;
        case scancode::down:
            return ui::InputEventKind::Down;
        case scancode::up:
            return ui::InputEventKind::Up;
        default:
            return std::nullopt;
    }
}

}  // namespace quarrion::frontend
