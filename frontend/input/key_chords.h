#pragma once
// The modifier bits of a window key event the menus and the match test, and
// the keys they read alike: Enter on either keyboard, the digit row.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "frontend/input/scancodes.h"

namespace quarrion::frontend::key_chord {

inline constexpr std::uint16_t shift = 0x0003;
inline constexpr std::uint16_t ctrl = 0x00C0;
inline constexpr std::uint16_t alt = 0x0300;

// Whether either key of `bits` (left or right) is held in `modifiers`.
inline constexpr bool held(std::uint16_t modifiers, std::uint16_t bits) {
    return (modifiers & bits) != 0;
}

inline constexpr bool enter(std::uint32_t code) {
    return code == scancode::return_key || code == scancode::keypad_enter;
}

// The digit keys 1 to 9 and 0 as indices 0 to 9.
inline constexpr std::optional<std::size_t> digit_index(std::uint32_t code) {
    if (code < scancode::digit_1 || code > scancode::digit_0) return std::nullopt;
    return code - scancode::digit_1;
}

}  // namespace quarrion::frontend::key_chord
