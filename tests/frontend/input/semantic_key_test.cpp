/*
 * Runs a table of scancodes and modifier masks through semantic_key and compares the menu event it
 * gives, or nullopt for a key that has no meaning in menus.
 */
#include "frontend/input/semantic_key.h"

#include <gtest/gtest.h>

namespace quarrion::frontend {
namespace {

using ui::InputEventKind;

TEST(SemanticKey, Table) {
    constexpr std::uint16_t left_shift = 0x0001;
    constexpr std::uint16_t right_shift = 0x0002;
    constexpr std::uint16_t left_ctrl = 0x0040;
    struct Case {
        std::uint32_t scancode;
        std::uint16_t modifiers;
        std::optional<InputEventKind> kind;
    };
    // Scancode 43 shows the modifiers at work: no modifier or left ctrl gives Next, while either
    // shift bit gives Previous. Elsewhere a held modifier changes nothing, as 44 with ctrl and 41
    // with shift show.
    const Case cases[] = {
        {40, 0, InputEventKind::Activate},
        {44, left_ctrl, InputEventKind::Activate},
        {88, 0, InputEventKind::Activate},
        {41, left_shift, InputEventKind::Back},
        {43, 0, InputEventKind::Next},
        {43, left_ctrl, InputEventKind::Next},
        {43, left_shift, InputEventKind::Previous},
        {43, right_shift, InputEventKind::Previous},
        {79, 0, InputEventKind::Right},
        {80, 0, InputEventKind::Left},
        {81, left_shift, InputEventKind::Down},
        {82, 0, InputEventKind::Up},
        {42, 0, std::nullopt},  // Backspace
        {30, 0, std::nullopt},  // digit 1
        {0, 0, std::nullopt},
        {0xFFFFFFFF, 0xFFFF, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(semantic_key(c.scancode, c.modifiers), c.kind) << c.scancode;
}

}  // namespace
}  // namespace quarrion::frontend
