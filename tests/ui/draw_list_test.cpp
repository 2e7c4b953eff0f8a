/*
 * Tests the hit test of a rectangle, the per-mille scaling of colours and the list of draw
 * commands built for a frame. The list keeps sprites, texts and name plates as variants in one
 * sequence, so their order holds across kinds. Storage is reused after clear(), and the list's
 * size decides which commands are visible.
 */
#include "ui/draw_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <variant>

namespace quarrion::ui {
namespace {

// Leaving out the right and bottom edges means that two rectangles side by side don't both contain
// a point on their border. With x at INT32_MAX - 1 and width 10 the right edge doesn't fit in 32
// bits, so the comparison must not wrap.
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
    // Halves go up: 255 * 500 / 1000 = 127.5 gives 128 and 1 * 500 / 1000 = 0.5 gives 1, while 3 *
    // 1 / 1000 gives 0.
    const Case cases[] = {{255, 1000, 255}, {255, 500, 128}, {200, 0, 0}, {1, 500, 1}, {3, 1, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(apply_permille(c.channel, c.permille), c.expected) << int(c.channel);
    // The first multiplier scales the three colour channels and the second only alpha: 255 * 0.25
    // = 63.75, so 64.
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
    // The variant index identifies the kind: 0 for a sprite, 1 for a text, 2 for a name plate.
    EXPECT_EQ(commands[0].index(), 0U);
    EXPECT_EQ(commands[1].index(), 1U);
    EXPECT_EQ(commands[2].index(), 2U);
    EXPECT_EQ(std::get<SpriteDrawCommand>(commands[3]).asset, "b.png");

    // Assigning through the mutable view can change a command's kind in place.
    list.mutable_commands()[0] = TextDrawCommand{};
    EXPECT_EQ(list.commands()[0].index(), 1U);
    list.clear();
    EXPECT_EQ(list.size(), 0U);
    EXPECT_TRUE(list.empty());
}

TEST(DrawList, ARebuildAfterClearShowsOnlyItsOwnCommandsAtTheirDefaults) {
    DrawList list;
    TextDrawCommand& first = list.push_text();
    // These values differ from the defaults, so anything left over in the reused slot would show
    // after the clear.
    first.text = "LITERAL|a line long enough to leave the string's own buffer";
    first.font = "fonts/a-font-name-past-the-short-buffer.ttf";
    first.size = 30.0;
    first.outline = true;
    // first is filled before this push and its reference isn't used afterwards, so the test
    // doesn't depend on it surviving growth.
    SpriteDrawCommand& sprite = list.push_sprite();
    sprite.asset = "png/ui/an_image_whose_path_is_long.png";
    sprite.rotation_degrees = 90.0;
    SpriteDrawCommand third;
    third.asset = "png/ui/third.png";
    list.push(third);
    ASSERT_EQ(list.size(), 3U);

    // The next frame writes a shorter list over the same storage: the kept
    // commands past it are not seen, and a reused slot starts at defaults.
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(list.commands().empty());
    TextDrawCommand& again = list.push_text();
    EXPECT_TRUE(again.text.empty());
    EXPECT_TRUE(again.font.empty());
    // Comparing with a newly built command keeps this check right if the default size changes.
    EXPECT_EQ(again.size, TextDrawCommand{}.size);
    EXPECT_FALSE(again.outline);
    again.text = "LITERAL|short";
    // A slot that held a text takes a sprite at its defaults.
    SpriteDrawCommand& turned = list.push_sprite();
    EXPECT_TRUE(turned.asset.empty());
    EXPECT_EQ(turned.rotation_degrees, 0.0);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(std::get<TextDrawCommand>(list.commands()[0]).text, "LITERAL|short");

    // A copy and a moved list hold only the commands in use.
    const DrawList copy = list;
    EXPECT_EQ(copy.size(), 2U);
    DrawList moved = std::move(list);
    EXPECT_EQ(moved.size(), 2U);
    // Starts with three commands against two in the source, so the assignment also has to shrink
    // the visible size.
    DrawList assigned;
    assigned.push(SpriteDrawCommand{});
    assigned.push(SpriteDrawCommand{});
    assigned.push(SpriteDrawCommand{});
    assigned = copy;
    ASSERT_EQ(assigned.size(), 2U);
    EXPECT_EQ(std::get<TextDrawCommand>(assigned.commands()[0]).text, "LITERAL|short");
}

}  // namespace
}  // namespace quarrion::ui
