/*
 * Checks the two helpers that append one draw list to another, one with an offset and one with a
 * scale. Commands carry a coordinate space, and that space decides their treatment: the offset
 * helper moves Canvas sprites, while the scaling helper changes only Window commands. Both add to
 * the end of the target and leave what is already there alone.
 */
#include "frontend/layout/screen_composition.h"

#include <gtest/gtest.h>

namespace quarrion::frontend {
namespace {

ui::SpriteDrawCommand sprite(std::string asset, ui::CoordinateSpace space) {
    ui::SpriteDrawCommand s;
    s.asset = std::move(asset);
    s.space = space;
    s.rect = {10, 20, 30, 40};
    return s;
}

TEST(ScreenComposition, TransitionLayerLeavesOutTheWindowBackground) {
    ui::DrawList layer;
    layer.push(sprite("png/a.png", ui::CoordinateSpace::Canvas));
    layer.push(sprite("png/ui/ugc_splash.png", ui::CoordinateSpace::Window));
    layer.push(sprite("png/ui/ugc_splash.png", ui::CoordinateSpace::Canvas));  // slides
    ui::DrawList target;
    target.push(sprite("png/kept.png", ui::CoordinateSpace::Window));
    // Of the three layer sprites only the Window one is dropped; the same image on the Canvas
    // stays and moves. The Canvas sprite goes from x 10 to 10 + 5 = 15, while the sprite already
    // in the target keeps x 10.
    append_transition_layer(target, layer, 5.0, 9.0);
    ASSERT_EQ(target.size(), 3U);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(target.commands()[0]).rect.x, 10.0);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(target.commands()[1]).rect.x, 15.0);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(target.commands()[2]).asset, "png/ui/ugc_splash.png");
}

TEST(ScreenComposition, ScaledWindowCommands) {
    ui::DrawList source;
    auto clipped = sprite("png/w.png", ui::CoordinateSpace::Window);
    clipped.clip = ui::DrawRect{1, 2, 3, 4};
    clipped.source = ui::DrawRect{1, 1, 2, 2};
    source.push(clipped);
    source.push(sprite("png/w.png", ui::CoordinateSpace::Window));
    ui::TextDrawCommand text;
    text.space = ui::CoordinateSpace::Window;
    text.size = 12;
    text.line_spacing = 2;
    text.scale = 0.5;
    source.push(text);
    source.push(sprite("png/c.png", ui::CoordinateSpace::Canvas));
    source.push(ui::PlayerNamePlateDrawRequest{});

    // A factor of 1, one below 1 and NaN all copy the commands at their old size, so the list is
    // never shrunk.
    for (const double unchanged : {1.0, 0.5, std::nan("")}) {
        ui::DrawList copy;
        append_scaled_window_commands(copy, source, unchanged);
        EXPECT_EQ(std::get<ui::SpriteDrawCommand>(copy.commands()[0]).rect,
                  (ui::DrawRect{10, 20, 30, 40}));
    }
    ui::DrawList scaled;
    append_scaled_window_commands(scaled, source, 2.0);
    const auto& first = std::get<ui::SpriteDrawCommand>(scaled.commands()[0]);
    EXPECT_EQ(first.rect, (ui::DrawRect{20, 40, 60, 80}));
    EXPECT_EQ(first.clip, (ui::DrawRect{2, 4, 6, 8}));
    // The source rectangle selects a part of the image, not a place in the window, so it must not
    // grow with the rest.
    EXPECT_EQ(first.source, (ui::DrawRect{1, 1, 2, 2}));
    // A missing clip stays missing; an empty rectangle in its place would be a clip.
    EXPECT_FALSE(std::get<ui::SpriteDrawCommand>(scaled.commands()[1]).clip);
    const auto& t = std::get<ui::TextDrawCommand>(scaled.commands()[2]);
    EXPECT_EQ(t.size, 24.0);
    EXPECT_EQ(t.line_spacing, 4.0);
    // Size and line spacing already carry the factor, so the text's own scale stays as it was.
    EXPECT_EQ(t.scale, 0.5);
    EXPECT_EQ(std::get<ui::SpriteDrawCommand>(scaled.commands()[3]).rect,
              (ui::DrawRect{10, 20, 30, 40}));
}

}  // namespace
}  // namespace quarrion::frontend
