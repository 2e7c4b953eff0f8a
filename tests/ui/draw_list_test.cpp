#include "ui/draw_list.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace quarrion::ui {
namespace {

TEST(Rect, ContainsIsHalfOpen) {
    struct Case {
        Rect rect;
        Point point;
        bool inside;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {0, 0}, true},
        {{0, 0, 10, 10}, {9, 9}, true},
        {{0, 0, 10, 10}, {10, 5}, false},                    // right edge is outside
        {{0, 0, 10, 10}, {5, 10}, false},                    // bottom edge is outside
        {{0, 0, 0, 10}, {0, 0}, false},                      // empty
        {{0, 0, -1, 10}, {-1, 0}, false},                    // negative width
        {{0, 0, 10, -1}, {0, -1}, false},                    // negative height
        {{INT32_MAX - 1, 0, 10, 10}, {INT32_MAX, 5}, true},  // edge past 32 bits
        {{0, INT32_MAX - 1, 10, 10}, {5, INT32_MAX}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rect.contains(c.point), c.inside) << c.point.x << ',' << c.point.y;
}

TEST(ColorMultipliers, RoundHalfUp) {
    struct Case {
        std::uint8_t channel;
        std::uint16_t permille;
        std::uint8_t expected;
    };
    const Case cases[] = {{255, 1000, 255}, {255, 500, 128}, {200, 0, 0}, {1, 500, 1}, {3, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(apply_permille(c.channel, c.permille), c.expected) << int(c.channel);
    EXPECT_EQ(apply_color_multipliers({255, 255, 255, 255}, 500, 250),
              (ColorRgba8{128, 128, 128, 64}));
}

TEST(DrawList, KeepsInsertionOrderAcrossKinds) {
    DrawList list;
    EXPECT_TRUE(list.empty());
    list.clear();
    SpriteDrawCommand first;
    first.asset = "a.png";
    list.push(first);
    TextDrawCommand text;
    text.text = "QUIT";
    list.push(std::move(text));
    list.push(PlayerNamePlateDrawRequest{});
    SpriteDrawCommand last;
    last.asset = "b.png";
    list.push(last);
    ASSERT_EQ(list.size(), 4U);
    const auto commands = list.commands();
    EXPECT_EQ(commands[0].index(), 0U);
    EXPECT_EQ(commands[1].index(), 1U);
    EXPECT_EQ(commands[2].index(), 2U);
    EXPECT_EQ(std::get<SpriteDrawCommand>(commands[3]).asset, "b.png");

    list.mutable_commands()[0] = TextDrawCommand{};
    EXPECT_EQ(list.commands()[0].index(), 1U);
    list.clear();
    EXPECT_EQ(list.size(), 0U);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace quarrion::ui
