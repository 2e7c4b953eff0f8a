// Server sounds and ambients, tool loops, status effects and music cues
// against the recording sound port.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "frontend/match/match_overlays.h"
#include "frontend/screens/match_menus/class_selection_menu_model.h"
#include "frontend/sound/music_cues.h"
#include "frontend/sound/server_sounds.h"
#include "frontend/sound/status_effects.h"
#include "frontend/sound/tool_loop_audio.h"
#include "sound_test_support.h"
#include "tests/support/recording_sound_port.h"

namespace quarrion::frontend {
namespace {

using namespace std::chrono_literals;

// Checks server sounds, ambients, tool loops, status effects and music cues by the calls they
// leave in a recording port and by the state they keep. Times and periods are passed in, so rate
// limits and fades can be tested at exact instants without waiting. The state objects link one
// call to the next: a melee hint waits there for its impact sound, an ambient path for the next
// listener position, and a loop handle for the step that stops it.
network::PlaySoundPacket positional_sound(std::uint8_t id, network::Vec3f position) {
    network::PlaySoundPacket message;
    message.sound_id = id;
    message.positional = true;
    message.value_a = 1.0f;
    message.value_c = 1.0f;
    message.position = position;
    return message;
}

// Returns an empty name for each player and slot, which leaves the ordinary sounds in place.
const EquippedCosmeticLookup nobody_wears_anything = [](std::uint8_t, std::string_view) {
    return std::string{};
};

TEST(ServerSounds, AMeleeHintTurnsTheImpactIntoTheToolsOwn) {
    struct Case {
        std::uint8_t id;
        float z;
        const char* stem;
    };
    // Sound 36 is a hit on ground whose depth decides the rest: 100 stays dry, 238 turns into
    // water. Sound 40 is a water hit at depth 100 too.
    for (const Case c :
         {Case{36, 100.0f, "hitground_crowbar_damage"}, Case{36, 238.0f, "hitwater_crowbar"},
          Case{40, 100.0f, "hitwater_crowbar"}}) {
        SCOPED_TRACE(c.stem);
        ServerSounds sounds;
        test::RecordingSoundPort port;
        note_melee_hint(sounds, {.tool = 34, .position = {10.5f, 10.5f, c.z}, .player = 3});
        const auto now = std::chrono::steady_clock::now();
        // The sound lies 1 cell in x and 0.5 in y from the hint, so the match has to allow for
        // some distance.
        play_server_sound(sounds, &port, positional_sound(c.id, {11.5f, 11.0f, c.z}), now,
                          nobody_wears_anything);
        ASSERT_EQ(port.of("named").size(), 1u);
        EXPECT_EQ(port.of("named")[0].name, c.stem);
        // The hint is used up by the sound it matched, or the next impact nearby would take on the
        // same tool.
        EXPECT_TRUE(sounds.pending_melee_hints.empty());
    }
}

TEST(ServerSounds, AWornCosmeticPlaysItsCueInstead) {
    ServerSounds sounds;
    test::RecordingSoundPort port;
    note_melee_hint(sounds, {.tool = 34, .position = {10.5f, 10.5f, 100.0f}, .player = 3});
    // Answers just for player 3 and the world slot of weapon 34. Both come from the hint, as the
    // sound packet itself is given neither.
    const EquippedCosmeticLookup worn = [](std::uint8_t player, std::string_view slot) {
        return player == 3 && slot == "weapon:34:world" ? std::string("gold_bar") : std::string{};
    };
    play_server_sound(sounds, &port, positional_sound(36, {10.5f, 10.5f, 100.0f}),
                      std::chrono::steady_clock::now(), worn);
    // A single call shows that the cosmetic's cue replaces the impact and is not added to it.
    ASSERT_EQ(port.calls.size(), 1u);
    EXPECT_EQ(port.calls[0].name, "gold_bar/melee-hit-block");
}

TEST(ServerSounds, ZombieBecomeAtMostOncePer300Milliseconds) {
    for (const auto gap : {300ms, 301ms}) {
        ServerSounds sounds;
        test::RecordingSoundPort port;
        network::PlaySoundPacket message;
        message.sound_id = 28;
        message.value_a = 1.0f;
        // Starts 10 s past the clock's epoch, so that a last-played time of zero cannot silence
        // the first play.
        const auto start = std::chrono::steady_clock::time_point{} + 10s;
        play_server_sound(sounds, &port, message, start, nobody_wears_anything);
        play_server_sound(sounds, &port, message, start + gap, nobody_wears_anything);
        // A gap of exactly 300 ms is still silenced; 301 ms lets the second sound through.
        EXPECT_EQ(port.of("named").size(), gap == 300ms ? 1u : 2u);
    }
}

TEST(ServerSounds, UnknownIdsAndGroupsTakeTurns) {
    ServerSounds sounds;
    test::RecordingSoundPort port;
    for (const std::uint8_t id : {49, 55, 61, 255})
        play_server_sound(sounds, &port, positional_sound(id, {}), {}, nobody_wears_anything);
    EXPECT_TRUE(port.calls.empty());
    // Four plays at the same instant walk through a group of three: 001, 002, 003 and 001 again.
    for (int i = 0; i < 4; ++i)
        play_server_sound(sounds, &port, positional_sound(53, {}), {}, nobody_wears_anything);
    const auto named = port.of("named");
    ASSERT_EQ(named.size(), 4u);
    EXPECT_EQ(named[0].name, "Zhq_soundfx_PLAYER_medic_item_medi_pack_place_001");
    EXPECT_EQ(named[2].name, "Zhq_soundfx_PLAYER_medic_item_medi_pack_place_003");
    EXPECT_EQ(named[3].name, named[0].name);
    port.refuse_named = true;
    // A refusal by the port has to reach the caller through the result.
    EXPECT_TRUE(play_server_sound(sounds, &port, positional_sound(2, {}), {}, nobody_wears_anything)
                    .failed);
}

network::CreateAmbientSoundPacket path_of(std::vector<network::Corner16> points) {
    network::CreateAmbientSoundPacket packet;
    packet.name = "wind";
    packet.emitter = 4;
    packet.points = std::move(points);
    return packet;
}

TEST(ServerAmbients, APathMixesByTheListenersDistance) {
    ServerSounds sounds;
    test::RecordingSoundPort port;
    define_server_ambient(sounds, path_of({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    // The record is found under the packet's emitter number, 4. The rolloff is set by hand to get
    // a round gain below.
    sounds.server_ambients[4].rolloff = 1.0f;
    refresh_server_ambient_positions(sounds, &port, {5, 3, 0});
    ASSERT_EQ(port.of("mix_server_loop").size(), 1u);
    // The nearest point of the path is (5, 0, 0), 3 cells from the listener, and at rolloff 1 that
    // gives a gain of 1/3. A path of three points is mixed by distance alone, without a direction.
    EXPECT_NEAR(port.calls[0].gain, 1.0f / 3.0f, 1e-6f);
    EXPECT_TRUE(port.calls[0].relative);

    // Defining emitter 4 again replaces its path. With two points the loop is moved instead of
    // mixed, to the point of the segment nearest to the listener.
    define_server_ambient(sounds, path_of({{0, 0, 0}, {10, 0, 0}}));
    port.calls.clear();
    refresh_server_ambient_positions(sounds, &port, {5, 3, 0});
    ASSERT_EQ(port.of("move_server_loop").size(), 1u);
    EXPECT_FLOAT_EQ(port.calls[0].position.x, 5.0f);
    EXPECT_FLOAT_EQ(port.calls[0].position.y, 0.0f);
    port.calls.clear();
    // A listener position that is not a number must not reach the port, so nothing is moved or
    // mixed.
    refresh_server_ambient_positions(sounds, &port, {NAN, 0, 0});
    EXPECT_TRUE(port.calls.empty());
}

TEST(ServerAmbients, LongPathsAreCutAndAmbientsWithoutPathsPlayAsSent) {
    ServerSounds sounds;
    // 300 points are more than the limit, and the rest is cut off while the path is stored.
    std::vector<network::Corner16> many(300, network::Corner16{1, 2, 3});
    define_server_ambient(sounds, path_of(many));
    EXPECT_EQ(sounds.server_ambients[4].points.size(), ambient_path_point_limit);

    test::RecordingSoundPort port;
    network::PlayAmbientSoundPacket message;
    message.name = "birds";
    message.loop_id = 9;
    message.value_a = 0.6f;
    message.positional = true;
    message.position = {3, 4, 5};
    play_server_ambient(sounds, &port, message, std::nullopt);
    // The old ambience is stopped before the new one starts, so the two do not overlap.
    EXPECT_EQ(port.calls[0].op, "stop_ambience");
    ASSERT_EQ(port.of("ambient").size(), 1u);
    EXPECT_FLOAT_EQ(port.of("ambient")[0].gain, 0.6f);
    EXPECT_FLOAT_EQ(port.of("ambient")[0].position.y, 4.0f);
    EXPECT_TRUE(sounds.server_ambience_active);
}

TEST(ToolLoops, SuckerModesStartLoopAndTail) {
    struct Step {
        std::uint8_t mode;
        const char* op;  // the call the step makes, "" for none
    };
    // Modes 2 and 5 both run the loop. Leaving it for mode 0 plays a tail, going back to mode 1
    // cuts it off, and a repeated mode does nothing.
    const std::vector<Step> steps = {{1, "weapon_cue"},        {1, ""},
                                     {2, "start_weapon_loop"}, {0, "stop_loop_tail"},
                                     {5, "start_weapon_loop"}, {1, "stop_loop"}};
    BlockSuckerAudioState state;
    test::RecordingSoundPort port;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode);
        // Calls are cleared before each step, so the check after the loop sees those of the last
        // step alone.
        port.calls.clear();
        set_block_sucker_audio(state, {&port, true}, step.mode, {}, true);
        if (std::string_view(step.op).empty()) {
            EXPECT_TRUE(port.calls.empty());
        } else {
            ASSERT_FALSE(port.calls.empty());
            EXPECT_EQ(port.calls[0].op, step.op);
        }
    }
    EXPECT_EQ(state.phase, 1);
    EXPECT_EQ(port.of("weapon_cue").size(), 1u);  // 2 to 1 stops untailed, then the start sound
}

TEST(ToolLoops, CannonFollowsTheSnowblowerInHand) {
    BlockCannonAudioState state;
    test::RecordingSoundPort port;
    set_block_cannon_audio(state, {&port, true}, 29, {}, false);
    // Changing from tool 29 to 48 stops the one loop and starts another, since each tool has its
    // own sound.
    set_block_cannon_audio(state, {&port, true}, 48, {}, false);
    EXPECT_EQ(port.of("stop_loop").size(), 1u);
    EXPECT_EQ(port.of("start_weapon_loop").back().id, 48u);
    // Tool 14 has no cannon loop, so the running one ends and its handle is reset.
    set_block_cannon_audio(state, {&port, true}, 14, {}, false);
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_EQ(state.loop, 0u);
}

TEST(ToolLoops, SprayFadesTurnAroundAtTheCurrentLevel) {
    PaintSprayAudioState state;
    test::RecordingSoundPort port;
    const SoundAccess sound{&port, true};
    // A period of 0 starts the loop without moving the fade, so the next call measures exactly 0.1
    // s.
    advance_paint_spray_audio(state, sound, true, true, {}, true, 0.0);
    advance_paint_spray_audio(state, sound, true, true, {}, true, 0.1);
    // 0.1 s brings the level to 1/3, which puts the whole fade-in at 0.3 s.
    EXPECT_NEAR(state.level, 1.0f / 3.0f, 1e-6f);
    advance_paint_spray_audio(state, sound, true, false, {}, true, 0.0);  // release at 1/3
    // The fade-out is entered at the present level and not at full: 0.5 * (1 - 1/3) = 1/3 s of a
    // half-second fade counts as past, and about 0.167 s is left.
    EXPECT_NEAR(state.fade_clock, 1.0 / 3.0, 1e-6);
    advance_paint_spray_audio(state, sound, true, false, {}, true, 0.1);
    EXPECT_NE(state.loop, 0u);
    advance_paint_spray_audio(state, sound, true, false, {}, true, 0.07);
    EXPECT_EQ(state.loop, 0u);  // about 0.17 s after the release
    EXPECT_TRUE(port.open_loops.empty());

    advance_paint_spray_audio(state, sound, true, true, {}, true, 0.1);
    // Putting the tool away ends the loop at once, even with no time passed, where a mere release
    // would let it fade.
    advance_paint_spray_audio(state, sound, false, false, {}, true, 0.0);  // put away mid-fade
    EXPECT_TRUE(port.open_loops.empty());
}

TEST(StatusEffects, FuseSmokePointOfARemoteAndTheLocalPlayer) {
    const world::Vec3 remote = bomb_fuse_point({10, 10, 50}, {1, 0, 0}, false);
    // For a look along x the point lies 0.82 ahead and 0.37 towards y.
    EXPECT_NEAR(remote.x, 10.82, 1e-9);
    EXPECT_NEAR(remote.y, 10.37, 1e-9);
    EXPECT_NEAR(remote.z, 50.0, 1e-9);
    const world::Vec3 local = bomb_fuse_point({10, 10, 50}, {1, 0, 0}, true);
    // The local player's point is 0.45 higher than a remote one's. Depth grows downwards, so
    // higher means a smaller z.
    EXPECT_NEAR(local.z, 49.55, 1e-9);
}

TEST(StatusEffects, BurningPlayersIgniteAndBurnOutInWater) {
    network::Protocol168Roster roster;
    test::add_roster_player(roster, 6, 0, {10, 10, 100});
    StatusEffects effects;
    test::RecordingSoundPort port;
    StatusScene scene;
    scene.present = true;
    scene.roster = &roster;
    // The flag 0x20 sets the player on fire, and depth 238 puts him in water for the burnout
    // below.
    test::update_roster_player(roster, 6, {10, 10, 238}, 100, 0x20, 0);
    advance_retail_status_effects(effects, {&port, true}, scene, 0.25);
    // A long frame of 0.25 s is cut to 0.1 s before it moves the clock.
    EXPECT_DOUBLE_EQ(effects.status_clock, 0.1);
    // The player stays at depth 238 with the flag gone, so the burn loop closes with the water
    // variant of the stop sound.
    test::update_roster_player(roster, 6, {10, 10, 238}, 100, 0x00, 0);
    advance_retail_status_effects(effects, {&port, true}, scene, 1.0 / 60.0);
    EXPECT_EQ(port.names(),
              (std::vector<std::string>{"molotov_player_ignite", "molotov_player_on_fire_lp",
                                        "molotov_pl_on_fire_water_stop"}));
    EXPECT_TRUE(port.open_loops.empty());

    // 0x20 and the 0x08 of the second flag byte start one loop each, and the teardown has to find
    // both.
    test::update_roster_player(roster, 6, {10, 10, 100}, 100, 0x20, 0x08);
    advance_retail_status_effects(effects, {&port, true}, scene, 1.0 / 60.0);
    EXPECT_EQ(port.open_loops.size(), 2u);
    stop_status_effects(effects, {&port, true});
    EXPECT_TRUE(port.open_loops.empty());
}

TEST(StatusEffects, TheDamageTintFadesWithItsTime) {
    StatusEffects effects;
    effects.damage_flash_seconds = 0.7;
    advance_retail_status_effects(effects, {}, {}, 0.1);
    ASSERT_TRUE(effects.screen_status_tints.red.has_value());
    // One step of 0.1 s leaves 0.6 s of the 0.7, where the tint has an alpha of 127.
    EXPECT_EQ((*effects.screen_status_tints.red)[3], 127);
    // Seven steps count as 0.7 s, enough for the 0.6 s left and one more to be clear of rounding.
    for (int i = 0; i < 7; ++i)  // past 0.6 s: a 0.25 s period counts as 0.1 s
        advance_retail_status_effects(effects, {}, {}, 0.25);
    EXPECT_FALSE(effects.screen_status_tints.red.has_value());
}

TEST(StatusEffects, TracersAndTheViewFlashAgeWithoutAWorld) {
    StatusEffects effects;
    std::vector<world::TracerState> tracers = {
        *world::make_tracer({0, 0, 0}, {30, 0, 0}, 6),   // 0.15 s of flight
        *world::make_tracer({0, 0, 0}, {10, 0, 0}, 6)};  // 0.05 s
    float flash_remaining = 0.15f;
    bool flash_active = true;
    StatusScene scene;
    // The shots are lent by pointer, so the pass ages these very variables and removes spent
    // tracers from the vector.
    scene.shots = {&tracers, &flash_remaining, &flash_active};
    advance_retail_status_effects(effects, {}, scene, 0.25);  // counts as 0.1 s
    ASSERT_EQ(tracers.size(), 1u);
    // 30 cells in 0.15 s are 200 cells a second, so 0.1 s carries the long tracer to x 20. The
    // short one needed 0.05 s and is gone.
    EXPECT_FLOAT_EQ(tracers[0].position[0], 20.0f);
    EXPECT_TRUE(flash_active);
    advance_retail_status_effects(effects, {}, scene, 0.1);
    EXPECT_TRUE(tracers.empty());
    // The flash had 0.05 s left after the first pass, which kept it active; the second takes it
    // below zero.
    EXPECT_FALSE(flash_active);

    // A type local to the test is accepted, so the function is a template that works on the
    // remaining member.
    struct Flash {
        float remaining;
    };
    std::vector<Flash> flashes = {{0.05f}, {0.2f}, {0.1f}};
    age_remote_muzzle_flashes(flashes, 0.1f);
    // 0.05 falls below zero and 0.1 comes to exactly zero, and both are removed. 0.2 stays with
    // 0.1 left.
    ASSERT_EQ(flashes.size(), 1u);
    EXPECT_FLOAT_EQ(flashes[0].remaining, 0.1f);
}

TEST(MusicCues, ClassSelectionCuesAndTheResultBedOnce) {
    test::RecordingSoundPort port;
    play_class_selection_cue(&port, ClassSelectionAudioCue::Scroll);
    play_class_selection_cue(&port, ClassSelectionAudioCue::Back);
    // Neither a null port nor a missing cue may do anything, so the count stays at two.
    play_class_selection_cue(nullptr, ClassSelectionAudioCue::Confirm);
    play_class_selection_cue(&port, std::nullopt);
    ASSERT_EQ(port.calls.size(), 2u);
    EXPECT_EQ(port.calls[0].op, "menu_scroll");
    EXPECT_EQ(port.calls[1].op, "menu_back");

    network::Protocol168Roster roster;
    MatchResultsModel results;
    results.visible = true;
    results.winner = 3;  // the local player is on team 2: a loss
    bool played = false;
    // The input holds pointers, so the player added to the roster further down is seen without
    // building it again.
    const MatchResultAudioInput input{.local_player = 2, .roster = &roster, .results = &results};
    port.calls.clear();
    // With the local player still unknown the result cannot be told, so nothing is played and the
    // flag stays false for a later try.
    EXPECT_EQ(play_match_result_audio_if_ready(played, &port, input), "");
    EXPECT_FALSE(played);  // not in the roster yet
    test::add_roster_player(roster, 2, 0, {0, 0, 0});
    port.refuse_named = true;
    const std::string refused = play_match_result_audio_if_ready(played, &port, input);
    // The refused attempt still counts as played. Without that the cue would be tried and reported
    // again on each call.
    EXPECT_EQ(play_match_result_audio_if_ready(played, &port, input), "");  // played once
    EXPECT_TRUE(played);
    EXPECT_EQ(port.names(), (std::vector<std::string>{"secondary_menu_bed_002", "mu_lose_game"}));
    EXPECT_EQ(refused, "result sting mu_lose_game could not play: refused");
    EXPECT_TRUE(port.of("named")[0].priority);
    // The result music follows the port's music level.
    EXPECT_FLOAT_EQ(port.of("named")[0].gain, port.music);
}

}  // namespace
}  // namespace quarrion::frontend
