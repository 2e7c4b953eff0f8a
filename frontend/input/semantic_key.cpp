#include "frontend/input/semantic_key.h"

namespace quarrion::frontend {
namespace {

namespace scancode {
constexpr std::uint32_t return_key = 40;
constexpr std::uint32_t escape = 41;
constexpr std::uint32_t tab = 43;
constexpr std::uint32_t space = 44;
constexpr std::uint32_t right = 79;
constexpr std::uint32_t left = 80;
constexpr std::uint32_t down = 81;
constexpr std::uint32_t up = 82;
constexpr std::uint32_t keypad_enter = 88;
}  // namespace scancode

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
