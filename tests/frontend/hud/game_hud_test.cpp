/*
 * Drives GameHudModel by its setters and by tick(), then reads the public fields back, with no
 * drawing involved. One tick stands for 1/60 second, so a duration in seconds is checked as a
 * number of ticks: a one-second message is gone at tick 60. Setters bring bad numbers into range
 * at once, while timers, fades and queues move on only in tick(). Sound flags gather in the model
 * until take_sounds() hands them out and clears them. Counts within a test build on each other,
 * because the same model keeps running.
 */
#include "frontend/hud/game_hud.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace quarrion::frontend {
namespace {

// Ticks until the predicate holds; the tick number it first held on, or 0.
template <typename Predicate>
int ticks_until(GameHudModel& hud, Predicate done, int limit = 1000) {
    for (int tick = 1; tick <= limit; ++tick) {
        // Ticks before it asks, so a predicate that already holds still gives 1, and 0 can only
        // mean the limit ran out. The model stays at the tick that matched, and a second call
        // counts on from there.
        hud.tick();
        if (done(hud)) return tick;
    }
    return 0;
}

TEST(GameHudStatus, HealthTextAndColour) {
    GameHudModel hud;
    hud.set_health(-5);
    EXPECT_EQ(hud.health, 0);
    hud.set_health(99);
    // The shown health is divided by the multiplier and rounded up: 99 / 1.25 = 79.2 gives 80.
    hud.set_health_damage_multiplier(1.25);
    EXPECT_EQ(hud.displayed_health(), 80);
    // A multiplier that is not a number shows as 0 health, in the full red of an empty bar,
    // instead of reaching an integer conversion.
    hud.set_health_damage_multiplier(std::nan(""));
    EXPECT_EQ(hud.displayed_health(), 0);
    EXPECT_EQ(hud.health_text_color(), (ui::ColorRgba8{255, 0, 0, 255}));
    hud.set_health_damage_multiplier(1.0);
    // Below 20 the green and blue parts shrink with the health: 255 * 19 / 20 = 242.25, stored as
    // 242. From 20 on the text is white.
    hud.set_health(19);
    EXPECT_EQ(hud.health_text_color(), (ui::ColorRgba8{255, 242, 242, 255}));
    hud.set_health(20);
    EXPECT_EQ(hud.health_text_color(), (ui::ColorRgba8{255, 255, 255, 255}));
    // 20 / 1e-300 is far beyond an int, so the result stops at the largest 32-bit value.
    hud.set_health_damage_multiplier(1e-300);
    EXPECT_EQ(hud.displayed_health(), 2147483647);
}

TEST(GameHudStatus, SettersClampAndDropOutOfRangeSelections) {
    GameHudModel hud;
    // One slot is not enough to show the toolbar even when it is asked for; two are.
    hud.set_inventory_state({GameHudInventorySlot{}}, 0, true);
    EXPECT_FALSE(hud.toolbar_visible);
    // Index 2 is one past the end of two slots. The selection is dropped, not moved to the nearest
    // slot.
    hud.set_inventory_state({GameHudInventorySlot{}, GameHudInventorySlot{}}, 2, true);
    EXPECT_TRUE(hud.toolbar_visible);
    EXPECT_FALSE(hud.selected_slot);
    // An empty palette stays hidden, and its column count still comes out as 1, so it can serve as
    // a divisor.
    hud.set_palette_state({}, 0, 0, true, false);
    EXPECT_EQ(hud.palette_columns, 1U);
    EXPECT_FALSE(hud.palette_visible);
    // Without an icon the counter stays hidden, whatever the count.
    hud.set_ammo_state("", 30, std::nullopt, true);
    EXPECT_FALSE(hud.counter.visible);
    // An empty magazine still counts as sufficient while the reserve holds 12; only zero in both
    // is insufficient.
    hud.set_ammo_state("icon.png", 0, 12, true);
    EXPECT_TRUE(hud.counter.sufficient);
    hud.set_ammo_state("icon.png", 0, 0, true);
    EXPECT_FALSE(hud.counter.sufficient);
    // A negative count is raised to 0 before it is stored.
    hud.set_prefab_cost_state("p.png", -4, true, {}, true);
    EXPECT_EQ(hud.counter.count, 0);
    EXPECT_DOUBLE_EQ(hud.counter.icon_scale, 0.15984848484848485);
    // An infinite spread falls back to 6.0, a finite value that can be drawn.
    hud.set_crosshair_geometry(std::numeric_limits<double>::infinity(), false);
    EXPECT_EQ(hud.crosshair_spread, 6.0);
    hud.set_jetpack_fuel(std::nan(""), true);
    EXPECT_EQ(hud.jetpack_fuel, 0.0);
    // Team 1 cannot be a carrier, so the flag stays off although true is passed; team 3 is
    // accepted.
    hud.set_intel_carrier(1, true);
    EXPECT_FALSE(hud.intel_carried);
    hud.set_intel_carrier(3, true);
    EXPECT_TRUE(hud.intel_carried);
    // The fraction is held within 0 to 1, and an infinite input ends at the nearer bound.
    EXPECT_EQ(retail_jetpack_fuel_fraction(250.0), 1.0);
    EXPECT_EQ(retail_jetpack_fuel_fraction(-std::numeric_limits<double>::infinity()), 0.0);
    ASSERT_EQ(retail_block_palette().size(), 64U);
    EXPECT_EQ(retail_block_palette()[19], (ui::ColorRgba8{223, 111, 0, 255}));
    EXPECT_EQ(retail_block_palette()[63], (ui::ColorRgba8{255, 223, 255, 255}));
}

TEST(GameHudStatus, MinimapIsBoundedAndHiddenWhenNotFinite) {
    GameHudModel hud;
    GameHudMinimapState state;
    state.visible = true;
    // An infinite phase hides the whole minimap, though visible was set. The lists are still cut
    // to their bounds, as the checks below show.
    state.zone_pulse_phase = std::numeric_limits<double>::infinity();
    state.zones.resize(70);
    state.markers.resize(200);
    // Index 127 is the last marker that fits in 128, so finding it at the back proves that the cut
    // takes the tail and keeps the order.
    state.markers[127].asset = "last.png";
    hud.set_minimap(std::move(state));
    EXPECT_FALSE(hud.minimap.visible);
    EXPECT_EQ(hud.minimap.zones.size(), 64U);
    ASSERT_EQ(hud.minimap.markers.size(), 128U);
    EXPECT_EQ(hud.minimap.markers.back().asset, "last.png");
    // Each tick adds 0.1 to the phase and takes off a full turn once it passes 2 pi: 6.25 + 0.1 =
    // 6.35 becomes about 0.067.
    hud.minimap.zone_pulse_phase = 6.25;
    hud.tick();
    EXPECT_NEAR(hud.minimap.zone_pulse_phase, 6.35 - 6.283185307179586, 1e-12);
}

TEST(GameHudStatus, HitColourLastsSixteenTicks) {
    GameHudModel hud;
    // The normal colour is back on the sixteenth tick, so the hit colour can be seen after
    // fifteen.
    hud.confirm_hit();
    EXPECT_EQ(ticks_until(hud,
                          [](const GameHudModel& h) {
                              return h.crosshair_color() == normal_crosshair_color;
                          }),
              16);
}

TEST(GameHudFeeds, MessageTimingAndQueue) {
    GameHudModel hud;
    // A duration of zero means the default of four seconds, 240 ticks, not a message that vanishes
    // at once.
    hud.set_big_message("first", false, 0.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.big_message.empty(); }), 240);

    hud.set_big_message("long", false, 4.0);
    // A waiting message cuts the current one short: "long" asked for 4 seconds but gives way after
    // 90 ticks, 1.5 seconds. The queued one then gets its own full 2 seconds, counted from when it
    // appears.
    hud.set_big_message("queued", false, 2.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.big_message == "queued"; }),
              90);
    EXPECT_EQ(hud.big_message_duration, 2.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.big_message.empty(); }), 120);
}

TEST(GameHudFeeds, QueueIsLastInFirstOutAndBounded) {
    GameHudModel hud;
    // Shown at once because nothing else is up, so only the three that follow enter the queue.
    hud.set_big_message("showing", false, 1.0);
    for (const char* text : {"A", "B", "C"})
        hud.set_big_message(text, false, 1.0);
    std::vector<std::string> shown;
    // Four messages of one second need 240 ticks, so 400 are enough to empty both display and
    // queue. Only changes to a new, non-empty text are recorded, which is why "showing" is absent
    // from the list.
    for (int tick = 0; tick < 400; ++tick) {
        const std::string before = hud.big_message;
        hud.tick();
        if (hud.big_message != before && !hud.big_message.empty()) shown.push_back(hud.big_message);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"C", "B", "A"}));

    // "0" takes the empty display and "1" to "7" compete for six places. The front is still "1"
    // and the back is "7", so the one dropped came from between them: a full queue gives up
    // neither its oldest entry nor the newcomer.
    for (int i = 0; i < 8; ++i)
        hud.set_big_message(std::to_string(i), false, 1.0);
    ASSERT_EQ(hud.message_queue.size(), 6U);
    EXPECT_EQ(hud.message_queue.front().text, "1");
    EXPECT_EQ(hud.message_queue.back().text, "7");
    // With true as the second argument the message replaces the current one at once and throws the
    // queue away.
    hud.set_big_message("now", true, 3.0);
    EXPECT_TRUE(hud.message_queue.empty());
    EXPECT_EQ(hud.big_message, "now");
    // The text must match what is on screen, so a caller can withdraw its own message without
    // removing a later one from someone else.
    hud.hide_big_message_if("other");
    EXPECT_EQ(hud.big_message, "now");
    hud.hide_big_message_if("now");
    EXPECT_TRUE(hud.big_message.empty());
}

TEST(GameHudFeeds, BackgroundShowsWhenTheMessageEndsWhileItLasts) {
    GameHudModel hud;
    hud.set_big_message("main", false, 1.0);
    // The background text's time runs from this call, even while the main message covers it. Set
    // to 2 seconds it has one left when "main" ends at tick 60.
    hud.set_background_big_message("hint", 2.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.big_message == "hint"; }), 60);
    GameHudModel expired;
    expired.set_big_message("main", false, 1.0);
    // Half a second is over before "main" ends, so the hint does not appear within 200 ticks and
    // the count is 0.
    expired.set_background_big_message("hint", 0.5);
    EXPECT_EQ(ticks_until(
                  expired, [](const GameHudModel& h) { return h.big_message == "hint"; }, 200),
              0);
}

TEST(GameHudFeeds, KillRowsLiveThreeHundredAndOneTicks) {
    GameHudModel hud;
    // With no killer, no icon and no victim there is nothing to show, and no row is added.
    hud.add_kill(std::nullopt, {}, "", 10.0, "", {});
    EXPECT_TRUE(hud.kill_feed.empty());
    for (int i = 0; i < 6; ++i)
        hud.add_kill("killer", {}, "icon.png", -3.0, std::to_string(i), {});
    // New rows go in at the front and the list holds five, so the sixth kill pushes out victim
    // "0". The negative icon width is stored as 0.
    ASSERT_EQ(hud.kill_feed.size(), 5U);
    EXPECT_EQ(hud.kill_feed.front().victim, "5");
    EXPECT_EQ(hud.kill_feed.back().victim, "1");
    EXPECT_EQ(hud.kill_feed.front().icon_width, 0.0);
    // Five seconds are 300 ticks; the rows are still there then and go with the next one.
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.kill_feed.empty(); }), 301);
}

TEST(GameHudFeeds, AwardStackRevealsPointsAndExpires) {
    GameHudModel hud;
    // The first award opens the stack with a points row and a label row. Later awards add one row
    // each, which makes four rows for three awards.
    hud.add_score_award(10, 1);
    hud.add_score_award(5, 3);
    hud.add_score_award(3, 5);
    hud.add_score_award(7, 0);  // no label: ignored
    ASSERT_EQ(hud.score_awards.size(), 4U);
    EXPECT_EQ(hud.score_awards[0].text, "+10");
    EXPECT_EQ(hud.score_awards[1].label_key, "TDM_Kill");
    // Rows are revealed a quarter second apart, and an award joins the total only when its row
    // appears: 10 at first, 15 after the third row, 18 after the fourth.
    EXPECT_EQ(hud.score_awards[2].reveal_delay, 0.5);
    EXPECT_EQ(hud.score_awards[3].reveal_delay, 0.75);
    // Thirty sums of 1/60 fall just short of 0.5, so each reveal lands one
    // tick after its delay; every row lives 1.75 s from the last award.
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.score_award_total == 15; }),
              31);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.score_award_total == 18; }),
              14);
    // 31 + 14 + 61 = 106 ticks, which is 1.75 seconds and the one extra tick.
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.score_awards.empty(); }), 61);

    // A lone award lasts 1.5 seconds, 90 ticks plus one, so a taller stack stays up longer.
    hud.add_score_award(4, 1);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.score_awards.empty(); }), 91);
    // The old stack has expired, so the total starts afresh at -20 instead of adding to 4. A
    // negative award brings its own sign and gets no plus.
    hud.add_score_award(-20, 2);
    EXPECT_EQ(hud.score_award_total, -20);
    EXPECT_EQ(hud.score_awards[0].text, "-20");

    GameHudModel large;
    large.add_score_award(std::numeric_limits<std::int32_t>::max(), 1);
    large.add_score_award(std::numeric_limits<std::int32_t>::max(), 1);
    // Forty ticks pass the second award's reveal at 0.5 seconds, so both have been added by then.
    // The sum stops at the 32-bit maximum and does not wrap to a negative number.
    for (int i = 0; i < 40; ++i)
        large.tick();
    EXPECT_EQ(large.score_award_total, std::numeric_limits<std::int32_t>::max());
}

TEST(GameHudFeeds, DamageIndicatorsAreBoundedAndFade) {
    GameHudModel hud;
    // An angle that is not a number is ignored, as it has no direction to draw.
    hud.add_damage_indicator(std::nan(""));
    EXPECT_TRUE(hud.damage_indicators.empty());
    for (int i = 0; i < 9; ++i)
        hud.add_damage_indicator(i);
    // Nine are added and eight kept. The oldest, at angle 0, goes, which leaves 1 at the front.
    ASSERT_EQ(hud.damage_indicators.size(), 8U);
    EXPECT_EQ(hud.damage_indicators.front().angle_degrees, 1.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.damage_indicators.empty(); }),
              72);
    EXPECT_NEAR(damage_indicator_angle_degrees(0, 1, 1, 0), 90.0, 1e-9);
}

TEST(GameHudFeeds, HelpLinesDelayAndSlide) {
    GameHudModel hud;
    // A carriage return with its line feed ends one line, and an empty line is kept as a single
    // space so that it still takes up a row.
    hud.set_help_messages({"a\r\n\nb"}, "close", 0.35);
    EXPECT_EQ(hud.help_lines, (std::vector<std::string>{"a", " ", "b"}));
    EXPECT_TRUE(hud.take_sounds().help_replaced);
    // 0.35 seconds are 21 ticks, so the reveal falls on the next. The sliding starts only after
    // it: help_reveal is still 0 here and needs 13 more ticks to reach 100.
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.sounds.help_revealed; }), 22);
    EXPECT_EQ(hud.help_reveal, 0.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.help_reveal == 100.0; }), 13);
    // The predicate above only looked at the flag, so it is still set here. The first take returns
    // it and clears it, and the second finds nothing.
    EXPECT_EQ(hud.take_sounds(), (GameHudSounds{false, true, false, false}));
    EXPECT_EQ(hud.take_sounds(), GameHudSounds{});
    hud.toggle_help();
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.help_reveal == 0.0; }), 13);

    GameHudModel empty;
    empty.set_help_messages({}, "hint", 0.0);
    // Help without lines still opens, but makes no sound.
    EXPECT_TRUE(empty.help_open);
    EXPECT_FALSE(empty.take_sounds().help_replaced);
}

TEST(GameHudObjectives, ProgressDropsThrowDebris) {
    GameHudModel hud;
    GameHudTeamProgressUpdate update{
        hud_layout::Team::green, true, false, false, false, 0.0, 10.0, {}};
    // The bar holds what is left of 10, so a value of 0 is a full bar and a value of 2 leaves 8.
    // Without track_change the previous level stays 0.
    hud.update_team_progress(update);
    EXPECT_EQ(hud.team_progress[1].current, 10.0);
    EXPECT_EQ(hud.team_progress[1].previous, 0.0);
    update.value = 2.0;
    update.track_change = true;
    update.burst = true;
    hud.update_team_progress(update);
    EXPECT_EQ(hud.team_progress[1].current, 8.0);
    EXPECT_EQ(hud.team_progress[1].previous, 10.0);
    // Lowering the bar with burst set throws a piece of debris. The larger drop makes the larger
    // piece, but not in proportion: a drop of 2 gives 0.5 and a drop of 0.05 gives 0.02.
    ASSERT_EQ(hud.progress_debris.size(), 1U);
    EXPECT_EQ(hud.progress_debris[0].scale, 0.5);
    EXPECT_EQ(hud.progress_debris[0].x, 57.0);
    EXPECT_EQ(hud.progress_debris[0].dir_x, 1.0);
    update.value = 2.05;
    hud.update_team_progress(update);
    ASSERT_EQ(hud.progress_debris.size(), 2U);
    EXPECT_NEAR(hud.progress_debris[1].scale, 0.02, 1e-12);
    update.percent = true;
    update.value = 3.0;
    update.burst = false;
    hud.update_team_progress(update);
    EXPECT_EQ(hud.team_progress[1].current, 7.0);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.progress_debris.empty(); }),
              31);
    update.team = hud_layout::Team::white;
    hud.update_team_progress(update);
    hud.reset_team_progress();
    EXPECT_EQ(hud.progress_max, 100.0);
    EXPECT_FALSE(hud.team_progress[1].visible);
}

TEST(GameHudObjectives, TerritoryBasesFlashInCycles) {
    GameHudModel hud;
    // Base 12 is out of range and ignored; the check on slot 9 shows that it is not moved into
    // another place.
    hud.update_territory_base({12, 0, hud_layout::Team::blue, hud_layout::Team::green, 50.0});
    EXPECT_FALSE(hud.territory_bases[9]);
    hud.update_territory_base({4, 6, hud_layout::Team::blue, hud_layout::Team::green, 50.0});
    ASSERT_TRUE(hud.territory_bases[4]);
    // The update names blue and green, yet this base comes out neutral, flashing and visible.
    EXPECT_EQ(hud.territory_bases[4]->owner, hud_layout::Team::neutral);
    EXPECT_TRUE(hud.territory_bases[4]->flashing);
    EXPECT_TRUE(hud.territory_bases[4]->visible);
    for (int i = 0; i < 62; ++i)
        hud.tick();
    // One flash lasts about 1.0472 seconds. After 62 ticks, 1.0333 seconds, it has already faded
    // to exactly 0. Tick 63 reaches 1.05, and the time wraps by subtraction to about 0.0028, so no
    // time is lost and the strength jumps back to almost 1.
    EXPECT_NEAR(hud.territory_bases[4]->flash_time, 62.0 / 60.0, 1e-9);
    EXPECT_EQ(hud.territory_bases[4]->flash_strength, 0.0);
    hud.tick();
    EXPECT_NEAR(hud.territory_bases[4]->flash_time, 63.0 / 60.0 - 1.0471975511965976, 1e-9);
    EXPECT_GT(hud.territory_bases[4]->flash_strength, 0.99);
    hud.reset_territory_bases();
    EXPECT_FALSE(hud.territory_bases[4]);
}

TEST(GameHudObjectives, RespawnCountdownBeeps) {
    GameHudModel hud;
    hud.set_respawn_time(3);
    // The first tick of a three-second countdown beeps. Sixty ticks later, just under two seconds,
    // comes the final beep, and the last 120 ticks are silent.
    hud.tick();
    EXPECT_TRUE(hud.take_sounds().respawn_beep);
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.sounds.respawn_final_beep; }),
              60);
    EXPECT_FALSE(hud.sounds.respawn_beep);
    // Clears the final beep, so that the take below reports only what the remaining ticks raise.
    hud.take_sounds();
    EXPECT_EQ(ticks_until(hud, [](const GameHudModel& h) { return h.respawn_seconds == 0.0; }),
              120);
    EXPECT_EQ(hud.take_sounds(), GameHudSounds{});
    // Reaching zero does not hide the countdown; setting a time of 0 does.
    EXPECT_TRUE(hud.respawn_visible);

    // 255 is not a time but means no respawn: the tick turns it into respawn_never with 0 seconds
    // left.
    hud.set_respawn_time(255);
    hud.tick();
    EXPECT_TRUE(hud.respawn_never);
    EXPECT_EQ(hud.respawn_seconds, 0.0);
    hud.set_respawn_time(0);
    EXPECT_FALSE(hud.respawn_visible);
    hud.set_match_clock(std::nan(""), true, hud_layout::TimerPlacement::top_right, true);
    EXPECT_EQ(hud.match_clock_seconds, 0.0);
    // A negative time is not counted further down: the clock still reads 0 after a tick.
    hud.set_match_clock(-5.0, true, hud_layout::TimerPlacement::top_right, true);
    hud.tick();
    EXPECT_EQ(hud.match_clock_seconds, 0.0);
}

TEST(GameHudObjectives, TeamScoresColourTheirBarsAndHeadCounts) {
    GameHudModel hud;
    const ui::ColorRgba8 red{200, 0, 0, 255};
    hud.set_team_scores({hud_layout::Team::white, 1, 0, false, red},
                        {hud_layout::Team::green, 2, 0, false, red}, true);
    // White has no progress bar, so its colour goes nowhere and slot 0 stays unset, while green's
    // lands in slot 1.
    EXPECT_FALSE(hud.team_progress[0].color);
    EXPECT_EQ(hud.team_progress[1].color, red);
    // The first argument picks the number: 0 takes the last one, 2 the middle one, and 3 shows
    // none.
    EXPECT_EQ(resolve_game_hud_head_count(0, 9, 4).count, 4);
    EXPECT_EQ(resolve_game_hud_head_count(2, 9, 4).count, 9);
    EXPECT_FALSE(resolve_game_hud_head_count(3, 9, 4).visible);
    EXPECT_EQ(team_progress_icon_from_wire(1), GameHudTeamProgressIcon::diamond);
    // An unknown wire value gives an empty result, not a default icon.
    EXPECT_FALSE(team_progress_icon_from_wire(2));
}

}  // namespace
}  // namespace quarrion::frontend
