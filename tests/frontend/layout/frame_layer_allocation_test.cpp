// What a HUD frame builds again in the shape of the frame before allocates
// nothing: the chat feed written into its kept layer and copied into the
// kept frame list, and the minimap's state written over the last one. This
// suite replaces the global operator new to count allocations, so it is its
// own executable.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frontend/hud/game_hud.h"
#include "frontend/hud/minimap_hud_builder.h"
#include "frontend/layout/screen_composition.h"
#include "frontend/match/match_overlays.h"
#include "network/protocol168/packets/create_player.h"
#include "network/protocol168/packets/roster.h"
#include "tests/support/counted_allocations.h"
#include "tests/support/drawn_texts.h"
#include "ui/draw_list.h"

namespace quarrion::frontend {
namespace {

using quarrion::testing::allocations_of;

using quarrion::testing::texts_in_order;

TEST(FrameLayerAllocation, AChatFeedDrawnAgainIntoItsKeptLayersAllocatesNothing) {
    GameChatModel chat;
    chat.add("A server line, longer than a short string keeps", {255, 255, 255, 255});
    for (int i = 0; i < 9; ++i)
        chat.add_player_message("Player" + std::to_string(i), {200, 40, 40, 255},
                                "a message of a match long enough to need the heap", i % 2 == 0, 0);
    const ChatMeasure measure = [](std::string_view text, double size, std::string_view) {
        return static_cast<double>(text.size()) * size * 0.5;
    };
    GameChatPresentation presentation;
    ui::SpriteDrawCommand image;
    image.asset = "png/ui/a_hud_image_drawn_under_the_chat.png";
    const ui::DrawCommand under{image};
    ui::DrawList layer;
    ui::DrawList frame;
    const auto draw = [&] {
        frame.clear();
        frame.push(under);
        presentation.build_into(layer, chat, {800, 600}, measure);
        append_scaled_window_commands(frame, layer, 1.5);
    };
    EXPECT_GT(allocations_of(draw), 0U);
    const std::vector<std::string> first = texts_in_order(frame);
    // Ten lines, a run for the line and two per player line, nine commands each.
    ASSERT_EQ(first.size(), (1 + 9 * 2) * 9U);
    // Newest first: the last player's name, then the server line at the top.
    EXPECT_EQ(first.front(), "LITERAL|Player8: ");
    EXPECT_EQ(first.back(), "LITERAL|A server line, longer than a short string keeps");

    // The lines fade between the frames: colours change, the texts stay.
    chat.tick(3.0);
    EXPECT_EQ(allocations_of(draw), 0U);
    EXPECT_EQ(texts_in_order(frame), first);
    // What was drawn is what a fresh build draws.
    ui::DrawList fresh;
    append_scaled_window_commands(fresh, presentation.build(chat, {800, 600}, measure), 1.5);
    ASSERT_EQ(fresh.size() + 1, frame.size());
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const auto& a = std::get<ui::TextDrawCommand>(fresh.commands()[i]);
        const auto& b = std::get<ui::TextDrawCommand>(frame.commands()[i + 1]);
        EXPECT_EQ(a.text, b.text);
        EXPECT_EQ(a.font, b.font);
        EXPECT_EQ(a.rect, b.rect);
        EXPECT_EQ(a.color, b.color);
        EXPECT_EQ(a.size, b.size);
    }
}

TEST(FrameLayerAllocation, AMinimapStateBuiltAgainOverTheLastAllocatesNothing) {
    network::Protocol168Roster roster;
    for (std::uint8_t id = 1; id < 12; ++id) {
        network::CreatePlayerPacket packet;
        packet.player_id = id;
        packet.team = 2;
        packet.class_id = 1;
        packet.position = {100.0f + id, 100.0f, 50.0f};
        packet.orientation = {0.0f, 1.0f, 0.0f};
        packet.name = "Player" + std::to_string(id);
        std::string error;
        ASSERT_TRUE(roster.apply(packet, &error)) << error;
    }
    MinimapHudInputs in;
    in.world_present = true;
    in.overview_present = true;
    in.live_match = true;
    in.position = {101, 100, 50};
    in.facing_x = 1.0;
    in.local_player_id = 1;
    in.roster = &roster;
    GameHudModel hud;
    hud.set_health(100);
    apply_minimap_hud_state(hud, in);
    ASSERT_EQ(hud.minimap.markers.size(), 11U);

    // The players move; the state is written over the one they left.
    ASSERT_TRUE(roster.update_transform(5, {140, 120, 50}, {1, 0, 0}));
    EXPECT_EQ(allocations_of([&] { apply_minimap_hud_state(hud, in); }), 0U);
    ASSERT_EQ(hud.minimap.markers.size(), 11U);
    EXPECT_TRUE(hud.minimap.view_cone);
}

}  // namespace
}  // namespace quarrion::frontend
