/*
 * Checks how append_translated copies one draw list onto the end of another. A helper builds a
 * sprite with known rectangles, lists are filled with Canvas and Window commands, and the copies
 * are read back by index and variant type. The first offset goes to x in Canvas space and the
 * second to x in Window space, while y and sizes stay as they were.
 */
#include "ui/draw_list_transform.h"

#include <gtest/gtest.h>

namespace quarrion::ui {
namespace {

SpriteDrawCommand sprite(CoordinateSpace space, bool with_clip) {
    SpriteDrawCommand s;
    s.asset = "png/x.png";
    s.rect = {10, 20, 30, 40};
    s.space = space;
    s.source = DrawRect{1, 2, 3, 4};
    if (with_clip) s.clip = DrawRect{5, 6, 7, 8};
    return s;
}

TEST(AppendTranslated, MovesOnlyHorizontalPositionsBySpace) {
    DrawList source;
    source.push(sprite(CoordinateSpace::Canvas, true));
    source.push(sprite(CoordinateSpace::Window, false));
    TextDrawCommand text;
    text.rect = {1, 2, 3, 4};
    text.space = CoordinateSpace::Window;
    source.push(text);
    PlayerNamePlateDrawRequest plate;
    plate.x_offset = 1.0;
    source.push(plate);

    DrawList target;
    // Canvas x gains 100, so rect 10 becomes 110 and clip 5 becomes 105; Window x gains 7, so 10
    // becomes 17. The plate sets no space and takes the 7. The sprite's source rectangle must not
    // move.
    append_translated(target, source, 100.0, 7.0);
    ASSERT_EQ(target.size(), 4U);
    const auto& canvas = std::get<SpriteDrawCommand>(target.commands()[0]);
    EXPECT_EQ(canvas.rect, (DrawRect{110, 20, 30, 40}));
    EXPECT_EQ(canvas.clip, (DrawRect{105, 6, 7, 8}));
    EXPECT_EQ(canvas.source, (DrawRect{1, 2, 3, 4}));
    const auto& window = std::get<SpriteDrawCommand>(target.commands()[1]);
    EXPECT_EQ(window.rect, (DrawRect{17, 20, 30, 40}));
    EXPECT_FALSE(window.clip.has_value());
    EXPECT_EQ(std::get<TextDrawCommand>(target.commands()[2]).rect, (DrawRect{8, 2, 3, 4}));
    EXPECT_EQ(std::get<PlayerNamePlateDrawRequest>(target.commands()[3]).x_offset, 8.0);
    // The source stays as it was.
    EXPECT_EQ(std::get<SpriteDrawCommand>(source.commands()[0]).rect, (DrawRect{10, 20, 30, 40}));
}

TEST(AppendTranslated, EmptySourceAndSelfAppend) {
    DrawList list;
    list.push(sprite(CoordinateSpace::Canvas, false));
    append_translated(list, DrawList{}, 5.0, 5.0);
    ASSERT_EQ(list.size(), 1U);

    // Source and target are the same list here, so the append has to stop after the one command
    // present at the start instead of running on into its own additions.
    append_translated(list, list, 5.0, 9.0);
    ASSERT_EQ(list.size(), 2U);
    EXPECT_EQ(std::get<SpriteDrawCommand>(list.commands()[0]).rect.x, 10.0);
    EXPECT_EQ(std::get<SpriteDrawCommand>(list.commands()[1]).rect.x, 15.0);
}

}  // namespace
}  // namespace quarrion::ui
