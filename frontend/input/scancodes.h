/*
 * Gives names to raw key numbers, so that semantic_key can switch on them and key_chord can
 * compare and subtract them. The names carry no behaviour; a value must match what the window
 * reports, and two names used in the same switch may not share a number.
 */
#pragma once
// The physical keys the menus and the match name, by their scancodes (the USB
// usage ids the window reports).
#include <cstdint>

namespace quarrion::frontend::scancode {

inline constexpr std::uint32_t r = 21;
inline constexpr std::uint32_t s = 22;
inline constexpr std::uint32_t v = 25;
// digit_index relies on the digit row being one unbroken run with 0 at its end: 30 becomes index 0
// and 39 becomes index 9.
inline constexpr std::uint32_t digit_1 = 30;
inline constexpr std::uint32_t digit_0 = 39;
inline constexpr std::uint32_t return_key = 40;
inline constexpr std::uint32_t escape = 41;
inline constexpr std::uint32_t backspace = 42;
inline constexpr std::uint32_t tab = 43;
inline constexpr std::uint32_t space = 44;
inline constexpr std::uint32_t f3 = 60;
inline constexpr std::uint32_t f4 = 61;
inline constexpr std::uint32_t f5 = 62;
inline constexpr std::uint32_t f6 = 63;
inline constexpr std::uint32_t f7 = 64;
inline constexpr std::uint32_t f8 = 65;
inline constexpr std::uint32_t f9 = 66;
inline constexpr std::uint32_t f10 = 67;
inline constexpr std::uint32_t f11 = 68;
inline constexpr std::uint32_t f12 = 69;
inline constexpr std::uint32_t del = 76;
inline constexpr std::uint32_t right = 79;
inline constexpr std::uint32_t left = 80;
inline constexpr std::uint32_t down = 81;
inline constexpr std::uint32_t up = 82;
inline constexpr std::uint32_t keypad_enter = 88;

}  // namespace quarrion::frontend::scancode
