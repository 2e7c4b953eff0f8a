// The world step's local weapon, remote spray and terrain sounds against the
// recording port.
#include <gtest/gtest.h>

#include "frontend/sound/tool_loop_audio.h"
#include "frontend/sound/world_step_sounds.h"
#include "sound_test_support.h"
#include "tests/support/recording_sound_port.h"
#include "world/session/world_session_events.h"

namespace quarrion::frontend {
namespace {

using Kind = world::WeaponActionKind;

constexpr std::uint8_t minigun = 8;

// What value means depends on the kind: for reload_end the tests below pass 0.4 for an unfinished
// reload and 1.0 for a finished one.
world::WeaponAction action_of(Kind kind, std::uint8_t tool, double value = 0.0) {
    world::WeaponAction action;
    action.kind = kind;
    action.tool = tool;
    action.value = value;
    return action;
}

// Flattens the recorded calls to "op:id" in call order, so one vector comparison checks both which
// sounds played and their sequence. Names, gains and positions are dropped and need their own
// checks.
std::vector<std::string> ops(const test::RecordingSoundPort& port) {
    std::vector<std::string> found;
    for (const test::SoundCall& call : port.calls)
        found.push_back(call.op + ":" + std::to_string(call.id));
    return found;
}

TEST(WorldStepSounds, AttackEventsSoundOnlyWhereNoActionDoes) {
    struct Case {
        world::TutorialAttackEvents attacks;
        std::vector<world::WeaponAction> actions;
        bool live;
        std::vector<std::string> heard;
    };
    // An action silences only the attack event it matches. A shot with tool 17 covers
    // pistol_fired, but one with tool 6 does not; a reload_start with 17 covers the reload and
    // leaves the spade swing, id 14. The block row with live set is silent with no action at all.
    // The zoom row also fixes the order: the zoom call comes before the block sound.
    const Case cases[] = {
        {{.pistol_fired = true}, {}, false, {"head_relative:9"}},
        {{.pistol_fired = true}, {action_of(Kind::shot, 17)}, false, {}},
        {{.pistol_fired = true}, {action_of(Kind::shot, 6)}, false, {"head_relative:9"}},
        {{.pistol_reload_started = true, .spade_swung = true},
         {action_of(Kind::reload_start, 17)},
         false,
         {"head_relative:14"}},
        {{.block_placed = true, .unzoomed = true}, {}, false, {"zoom:0", "head_relative:12"}},
        {{.block_placed = true}, {}, true, {}},
        {{.block_placed = true}, {action_of(Kind::flare_block, 5)}, false, {}},
    };
    for (const Case& c : cases) {
        // A new port for each case keeps the calls of one row out of the next row's comparison.
        test::RecordingSoundPort port;
        play_attack_event_sounds(port, c.attacks, c.actions, c.live);
        EXPECT_EQ(ops(port), c.heard);
    }
}

TEST(WorldStepSounds, SustainedFireEndsOnTheLoopBoundaryAfterTheRelease) {
    test::RecordingSoundPort port;
    // Cues are keyed as tool * 16 + cue, here 8 * 16 + 0 = 128. With no other key listed, the loop
    // counted below is the firing one.
    port.weapon_cues = {minigun * 16u + 0u};
    LocalWeaponAudio weapon;
    LocalWeaponScene scene;
    scene.position = {1, 2, 3};
    scene.selected_tool = minigun;
    scene.spin = 1.0;
    int stopped_at = -1;
    for (int tick = 1; tick <= 60 && stopped_at < 0; ++tick) {
        // The trigger is live for ticks 1 to 14; tick 15 is exactly 0.25 s and counts as released.
        // The shots stop there, while the loop goes on to its next boundary.
        scene.trigger_live = tick / 60.0 < 0.25;
        if (scene.trigger_live)
            play_weapon_action_sound(port, weapon, scene, action_of(Kind::shot, minigun));
        // Runs on every tick, released or not, because the wait for the boundary happens in here.
        // The shot comes first, so the loop it starts is already known to the same tick's advance.
        advance_local_weapon_loops(port, weapon, scene, true, 1.0 / 60.0);
        if (!port.of("stop_loop_tail").empty()) stopped_at = tick;
    }
    // 18 / 60 is 0.3 s, while tick 17 is only at 0.283 s.
    EXPECT_EQ(stopped_at, 18);  // quantum 0.1, released at 0.25 s: the loop ends at 0.3 s
    // Fourteen shots were submitted, yet one loop was started: a shot during a running loop must
    // not open another.
    EXPECT_EQ(port.of("start_weapon_loop").size(), 1u);
    EXPECT_EQ(port.of("stop_loop_tail").front().cue,
              static_cast<std::uint8_t>(world::WeaponCue::fire_tail));
    EXPECT_TRUE(port.open_loops.empty());
    // Zero is the handle value for no loop. It has to be reset along with the stop, or the state
    // would still point at a loop the port has closed.
    EXPECT_EQ(weapon.fire_loop, 0u);

    // A barrel a hair short of full spin fires single shots.
    scene.spin = 0.9999989;
    play_weapon_action_sound(port, weapon, scene, action_of(Kind::shot, minigun));
    EXPECT_EQ(port.calls.back().op, "shoot");
    EXPECT_EQ(weapon.fire_loop, 0u);
}

TEST(WorldStepSounds, ActionsPlayTheirCuesAndHandBackTheToolLoops) {
    test::RecordingSoundPort port;
    LocalWeaponAudio weapon;
    LocalWeaponScene scene;
    scene.position = {1, 2, 3};
    // The result is "played" although the port gets no call, so it says that the action was dealt
    // with here, not that a sound was heard.
    EXPECT_EQ(play_weapon_action_sound(port, weapon, scene, action_of(Kind::reload_end, 6, 0.4)),
              WeaponActionSound::played);
    EXPECT_TRUE(port.calls.empty());  // an unfinished reload makes no sound
    play_weapon_action_sound(port, weapon, scene, action_of(Kind::reload_end, 6, 1.0));
    play_weapon_action_sound(port, weapon, scene, action_of(Kind::shot, 10));
    play_weapon_action_sound(port, weapon, scene, action_of(Kind::launch, 21));  // no throw cue
    // The finished reload and the launch carry the tool as their id, while the shot with tool 10
    // goes to the separate shotgun_barrel call with id 1. The unfinished reload has left no entry.
    EXPECT_EQ(ops(port),
              (std::vector<std::string>{"reload_done:6", "shotgun_barrel:1", "shoot:21"}));
    // These two kinds are told apart by the return value, which lets the caller take over the
    // block sucker or build error sound. Calls they may make on the port are not checked; the list
    // is cleared further down.
    EXPECT_EQ(play_weapon_action_sound(port, weapon, scene,
                                       action_of(Kind::block_sucker_charge, 63, 2.0)),
              WeaponActionSound::block_sucker);
    EXPECT_EQ(play_weapon_action_sound(port, weapon, scene, action_of(Kind::placement_rejected, 5)),
              WeaponActionSound::build_error);

    LocalWeaponScene worn = scene;
    worn.cosmetic = "gold";
    // Cleared so that the indices below count only the two cosmetic swings.
    port.calls.clear();
    play_weapon_action_sound(port, weapon, worn, action_of(Kind::melee, 1));
    port.cosmetic_cues = false;
    play_weapon_action_sound(port, weapon, worn, action_of(Kind::melee, 1));
    // Two swings make three calls: the first is settled by its cosmetic cue, and the second
    // records the refused cosmetic attempt before falling back to the plain weapon cue at index 2.
    ASSERT_EQ(port.calls.size(), 3u);
    EXPECT_EQ(port.calls[0].name, "gold/melee-miss");
    EXPECT_EQ(port.calls[2].op, "weapon_cue");  // the cosmetic lacks the cue: the swing
}

TEST(WorldStepSounds, TheSpinLoopFollowsTheBarrelAndStopsWithIt) {
    test::RecordingSoundPort port;
    // Key 8 * 16 + 2 = 130 offers the spin cue alone, so any loop started here is the barrel's and
    // not the firing loop.
    port.weapon_cues = {minigun * 16u + 2u};
    LocalWeaponAudio weapon;
    LocalWeaponScene scene;
    scene.selected_tool = minigun;
    scene.spin = 0.515;
    advance_local_weapon_loops(port, weapon, scene, true, 1.0 / 60.0);
    ASSERT_EQ(port.of("update_loop").size(), 1u);
    // The gain is not the spin value itself: a spin of 0.515 gives 0.5.
    EXPECT_FLOAT_EQ(port.of("update_loop").front().gain, 0.5f);
    scene.spin = 0.0;
    advance_local_weapon_loops(port, weapon, scene, true, 1.0 / 60.0);
    EXPECT_TRUE(port.open_loops.empty());
    scene.spin = 1.0;
    advance_local_weapon_loops(port, weapon, scene, false, 1.0 / 60.0);  // dead: silent
    // The recorded calls add up over the whole test. The single start belongs to the first
    // advance, which shows that the last one opened nothing even at full spin.
    EXPECT_EQ(port.of("start_weapon_loop").size(), 1u);
}

TEST(WorldStepSounds, RemoteSpraysFadeOutAndStopWhenTheirPlayerGoes) {
    test::RecordingSoundPort port;
    const SoundAccess sound{&port, true};
    network::Protocol168Roster roster;
    test::add_roster_player(roster, 4, 0, {20, 20, 50});
    ToolLoopAudio loops;  // player 4 is entry 5
    // Entries are offset by one from player ids, so id 4 lives at index 5. The reference shows
    // what the remote advance does to that entry.
    PaintSprayAudioState& spray = loops.paint_spray_audio[5];
    // The press is given an empty position and no elapsed time; the fade and the placing of the
    // loop are left to the remote advance below.
    advance_paint_spray_audio(spray, sound, true, true, {}, false, 0.0);  // pressed
    // Thirty ticks are 0.5 s, well past the 0.3 s fade, so the level must also hold at 1 and not
    // climb beyond it.
    for (int tick = 0; tick < 30; ++tick)
        advance_remote_paint_sprays(loops, port, &roster, 1.0 / 60.0);
    EXPECT_FLOAT_EQ(spray.level, 1.0f);  // faded in after 0.3 s
    // The 20 can only come from the roster, as the press passed an empty position.
    EXPECT_FLOAT_EQ(port.of("update_loop").back().position.x, 20.0f);
    advance_paint_spray_audio(spray, sound, true, false, {}, false, 0.0);  // released
    // 29 ticks are 0.483 s, just short of the fade's end, and two more make 0.517 s. Checking on
    // both sides of 0.5 s keeps the test from hanging on how tick 30 rounds.
    for (int tick = 0; tick < 29; ++tick)
        advance_remote_paint_sprays(loops, port, &roster, 1.0 / 60.0);
    EXPECT_FALSE(port.open_loops.empty());
    for (int tick = 0; tick < 2; ++tick)
        advance_remote_paint_sprays(loops, port, &roster, 1.0 / 60.0);
    EXPECT_TRUE(port.open_loops.empty());  // faded out after 0.5 s

    // Pressed again so that a loop is sounding when the player leaves; the next advance must then
    // close it at once, without a fade.
    advance_paint_spray_audio(spray, sound, true, true, {}, false, 0.0);
    roster.remove(4);
    advance_remote_paint_sprays(loops, port, &roster, 1.0 / 60.0);
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(spray.loop, 0u);
}

TEST(WorldStepSounds, TerrainSoundsAndTheirFallbacks) {
    struct Case {
        world::TerrainSoundKind kind;
        float z;
        std::uint8_t tool;
        bool refuse;
        std::string heard;  // op:name or op:id of the last call
    };
    using K = world::TerrainSoundKind;
    // The first two rows differ only in height: z 100 picks the ground name and z 238 the water
    // name. The third repeats the first with named sounds refused, which brings out the numbered
    // fallback.
    const Case cases[] = {
        {K::melee_hit, 100.0f, 34, false, "named:hitground_crowbar_damage"},
        {K::melee_hit, 238.0f, 34, false, "named:hitwater_crowbar"},
        {K::melee_hit, 100.0f, 34, true, "one_shot:11"},
        {K::corpse_explosion, 238.0f, 0, false, "named:death_explode_water"},
        {K::explosion, 100.0f, 12, true, "one_shot:33"},
        {K::block_break, 100.0f, 0, true, "one_shot:19"},
        {K::drill, 100.0f, 0, false, "named:drill_drilling_exp"},
        {K::bullet_impact, 100.0f, 0, false, "bullet_impact:"},
    };
    for (const Case& c : cases) {
        test::RecordingSoundPort port;
        // With this set the port turns named sounds down, which is what sends play_terrain_sound
        // to its one_shot fallback.
        port.refuse_named = c.refuse;
        world::TerrainSoundEvent event;
        event.kind = c.kind;
        event.position = {5.0f, 6.0f, c.z};
        event.tool = c.tool;
        play_terrain_sound(port, event);
        ASSERT_FALSE(port.calls.empty());
        // Only the last call counts, since a refused named attempt may stand in the list before
        // the fallback.
        const test::SoundCall& last = port.calls.back();
        // A one_shot is identified by its id and the rest by name. Bullet impacts carry no name,
        // hence the bare "bullet_impact:" in the table.
        const std::string heard =
            last.op + ":" + (last.op == "one_shot" ? std::to_string(last.id) : last.name);
        EXPECT_EQ(heard, c.heard);
    }
    test::RecordingSoundPort port;
    port.refuse_named = true;
    world::TerrainSoundEvent fire;
    fire.kind = K::fire_explosion;
    play_terrain_sound(port, fire);
    EXPECT_TRUE(port.of("one_shot").empty());  // no fallback for a fire blast
}

}  // namespace
}  // namespace quarrion::frontend
