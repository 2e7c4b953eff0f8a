// World entities, projectiles and entity events against the recording port.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/sound/entity_event_sounds.h"
#include "frontend/sound/projectile_audio.h"
#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/world_entity_audio.h"
#include "sound_test_support.h"
#include "tests/support/recording_sound_port.h"
#include "world/map/vxl_map.h"

namespace quarrion::frontend {
namespace {

// Feeds hand-made entities, projectiles and events to the sound passes and compares the calls a
// recording port collects with the expected names, gains and counts. Events go through
// consume_entity_events, while the other passes compare the present scene with records kept from
// the pass before. That is why many tests run a pass, change or clear a list, and run another:
// starts, stops and vanishings show up as differences. The fixtures own the lists and records, and
// their scene helpers build a new view of the lists for each pass.
world::EntityEvent event_of(std::uint8_t kind, std::uint64_t id, std::uint8_t entity_kind,
                            world::Vec3 position, double value = 0.0) {
    world::EntityEvent event;
    event.kind = kind;
    event.entity_id = id;
    event.entity_kind = entity_kind;
    event.position = position;
    event.value = value;
    return event;
}

// One set of event records and one recorder last for a whole test, so rate limits and open loops
// carry over from one consume call to the next.
struct EventFixture : ::testing::Test {
    EntityEventSounds sounds;
    test::RecordingSoundPort port;
    std::vector<world::LocalEntity> entities;
    world::Vec3 eye;

    EntityEventScene scene(bool present = true) {
        EntityEventScene s;
        s.present = present;
        s.entities = entities;
        s.eye = eye;
        return s;
    }
    // Stands for one frame of 1/60 s. Without a port the access is both null and switched off, and
    // the returned health must not depend on that.
    std::optional<int> consume(std::vector<world::EntityEvent> events, bool with_port = true) {
        return consume_entity_events(sounds, {with_port ? &port : nullptr, with_port}, scene(),
                                     events, 1.0 / 60.0);
    }
};

TEST_F(EventFixture, HealthReachesTheHudWithAndWithoutSound) {
    struct Case {
        double value;
        int shown;
    };
    // Halves round away from zero: 67.5 gives 68 and -0.5 gives -1, where rounding to the nearest
    // even number would turn -0.5 into 0.
    for (const Case c : {Case{67.5, 68}, Case{67.4, 67}, Case{-0.5, -1}, Case{0.0, 0}}) {
        for (const bool with_port : {true, false}) {
            const auto health = consume({event_of(8, 1, 255, {0, 0, 0}, c.value)}, with_port);
            ASSERT_TRUE(health.has_value());
            EXPECT_EQ(*health, c.shown);
        }
    }
    // A value that is not a number yields no health at all, so the caller can tell it from a real
    // 0.
    EXPECT_FALSE(consume({event_of(8, 1, 0, {0, 0, 0}, std::nan(""))}).has_value());
    EXPECT_TRUE(port.calls.empty());
}

TEST_F(EventFixture, PlaceSoundsRateLimitAndDistance) {
    consume({event_of(0, 1, 8, {10, 0, 0}), event_of(0, 2, 8, {12, 0, 0})});
    ASSERT_EQ(port.of("named").size(), 1u);  // the second turret within 0.05 s is silenced
    EXPECT_EQ(port.of("named")[0].name, "turret_place");
    EXPECT_FLOAT_EQ(port.of("named")[0].gain, 0.75f);
    port.calls.clear();
    // Three empty passes of 1/60 s use up the 0.05 s window, which leaves distance as the reason
    // for the silence below.
    for (int i = 0; i < 3; ++i)
        consume({});
    consume({event_of(0, 3, 10, {97, 0, 0}), event_of(0, 4, 27, {97, 0, 0})});
    EXPECT_TRUE(port.of("named").empty());        // beyond 96 cells
    ASSERT_EQ(port.of("start_loop").size(), 1u);  // the molotov's fuse starts at any distance
    EXPECT_EQ(port.of("start_loop")[0].name, "molotov_fuse_loop");
}

TEST_F(EventFixture, FuseLoopsFollowTheirEntityAndStopWithIt) {
    entities.push_back(test::entity_of(4, 27, {5, 5, 5}));
    consume({event_of(0, 4, 27, {5, 5, 5})});
    // Entity 4 already has a loop on record, so the repeated event falls back on it: two passes
    // make one start and one update.
    consume({event_of(0, 4, 27, {5, 5, 5})});  // a second creation starts nothing
    EXPECT_EQ(port.of("start_loop").size(), 1u);
    EXPECT_EQ(port.of("update_loop").size(), 1u);
    EXPECT_FLOAT_EQ(port.of("update_loop")[0].gain, 1.0f);
    // No removal event is sent. The loop ends because its entity is missing from the next scene.
    entities.clear();
    consume({});
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_TRUE(sounds.entity_event_loops.empty());
}

TEST_F(EventFixture, DetonationsRemovalsAndCratesAsTheTablesSay) {
    struct Case {
        world::EntityEvent event;
        const char* sound;  // "" for silence
        float gain;
    };
    const Case cases[] = {
        {event_of(3, 10, 17, {0, 0, 0}), "", 0.0f},  // airstrike: its own pass explodes it
        {event_of(4, 11, 28, {0, 0, 0}), "molotov_blocks_burnout", 0.75f},
        {event_of(7, 12, 8, {0, 0, 0}, 1.0), "turret_lockon", 0.75f},
        {event_of(7, 13, 8, {0, 0, 0}, 0.0), "turret_lockoff", 0.75f},
        {event_of(9, 14, 3, {0, 0, 0}), "", 0.0f},        // crate sounds are its record's
        {event_of(10, 15, 3, {0, 0, 0}, 5.0), "", 0.0f},  // ditto
        {event_of(0, 16, 200, {0, 0, 0}), "", 0.0f},      // no definition
        {event_of(0, 17, 8, {NAN, 0, 0}), "", 0.0f},      // no position
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.entity_id);
        // New records and a new recorder for each case keep rate limits and earlier calls from
        // leaking into the next row.
        EntityEventSounds fresh;
        test::RecordingSoundPort recorder;
        const std::vector<world::EntityEvent> events{c.event};
        consume_entity_events(fresh, {&recorder, true}, scene(), events, 0.0);
        const auto named = recorder.of("named");
        // Silence is judged by one-shot sounds alone; loops are not looked at here.
        if (std::string_view(c.sound).empty()) {
            EXPECT_TRUE(named.empty());
            continue;
        }
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].name, c.sound);
        EXPECT_FLOAT_EQ(named[0].gain, c.gain);
    }
}

TEST_F(EventFixture, ProjectileMinesInWaterUseTheWaterGroupAtPitchOne) {
    // The listener is placed 8 cells from the mine. Further than 96 cells away a place sound is
    // dropped, and the test would hear nothing.
    eye = {0, 0, 230};
    consume({event_of(0, 20, 37, {0, 0, 238})});
    ASSERT_EQ(port.of("named").size(), 1u);
    // The water group may pick one of several recordings, so the name is matched in part and the
    // exact variant is left open.
    EXPECT_NE(port.of("named")[0].name.find("attach_mine_water"), std::string::npos);
    EXPECT_FLOAT_EQ(port.of("named")[0].pitch, 1.0f);
}

// The records, the cue player and the recorder are shared by the passes of a test. The map is
// owned here and lent to the scene as a plain pointer, so it has to outlive the passes that use
// it.
struct WorldFixture : ::testing::Test {
    WorldEntityAudio audio;
    RetailCuePlayer cues;
    test::RecordingSoundPort port;
    std::vector<world::LocalEntity> entities;
    std::vector<world::TutorialProjectile> projectiles;
    std::shared_ptr<world::VxlMap> map = ground_at(200);

    // Air above one solid cell of column (100, 100).
    static std::shared_ptr<world::VxlMap> ground_at(std::uint32_t depth) {
        auto made = std::make_shared<world::VxlMap>();
        made->set_voxel(100, 100, depth, world::VxlColor{});
        return made;
    }

    EntityScene scene() {
        return {
            .present = true, .entities = entities, .projectiles = projectiles, .map = map.get()};
    }
    // One frame of the three entity passes, over the same records. Tests that need a single pass,
    // or their own records, call that pass directly.
    void tick(double period = 1.0 / 60.0) {
        advance_airstrike_audio(audio, {&port, true}, scene(), cues);
        advance_turret_aim_audio(audio, {&port, true}, scene(), period);
        advance_world_entity_audio(audio, {&port, true}, scene(), cues, period);
    }
    // Counts starts of loops and one-shots alike, since names() lists both; updates of a running
    // loop do not add to it.
    std::size_t count(std::string_view name) const {
        std::size_t n = 0;
        for (const std::string& heard : port.names())
            if (heard == name) ++n;
        return n;
    }
};

TEST_F(WorldFixture, ACrateFallsOpensItsChuteAndLandsEachSoundOnce) {
    world::LocalEntity crate = test::entity_of(1, 4, {100, 100, 150});
    crate.velocity.z = 5.0;
    entities.push_back(crate);
    // 60 ticks of 5/60 * 10 = 0.833 cells make 50 cells, which takes the crate from z 150 to the
    // solid cell at 200. Depth grows downwards, so falling adds to z.
    for (int i = 0; i < 60; ++i) {
        entities[0].position.z += 5.0 / 60.0 * 10;  // 0.83 cells per tick towards the ground
        tick();
    }
    entities[0].resting = true;
    entities[0].velocity.z = 0.0;
    // The extra ticks at rest would expose a landing sound that repeats while the crate lies
    // still.
    for (int i = 0; i < 5; ++i)
        tick();
    EXPECT_EQ(count("cratedrop_freefall"), 1u);
    EXPECT_EQ(count("cratedrop_chuteopen"), 1u);
    EXPECT_EQ(count("cratedrop_land"), 1u);
    EXPECT_TRUE(port.open_loops.empty());
}

TEST_F(WorldFixture, AirstrikeExplodesWhereItVanishesWetFrom239) {
    // The two depths sit on either side of the water limit: 239.0 counts as wet, 238.9 as dry.
    for (const float z : {239.0f, 238.9f}) {
        SCOPED_TRACE(z);
        port.calls.clear();
        entities = {test::entity_of(7, 17, {10, 10, z})};
        // The first tick puts the airstrike on record with its last position. The second finds it
        // gone and explodes it there, with no detonation event involved.
        tick();
        entities.clear();
        tick();
        const auto named = port.of("named");
        ASSERT_EQ(named.size(), 1u);
        EXPECT_EQ(named[0].name, z >= 239.0f ? "airstrike_explode_water" : "airstrike_explode");
        EXPECT_TRUE(port.open_loops.empty());
    }
}

TEST_F(WorldFixture, TurretStartsAndStopsAimingAtOneDegreePerSecond) {
    for (const double speed : {0.5, 1.5}) {
        SCOPED_TRACE(speed);
        WorldEntityAudio fresh;
        test::RecordingSoundPort recorder;
        entities = {test::entity_of(3, 8, {5, 5, 5})};
        for (int i = 0; i < 30; ++i) {
            // At 1.5 degrees per second the yaw moves 0.025 per tick, at 0.5 about 0.0083. The
            // pass has to turn these steps back into a speed by means of the period.
            entities[0].aim_yaw += speed / 60.0;
            advance_turret_aim_audio(fresh, {&recorder, true}, scene(), 1.0 / 60.0);
        }
        for (int i = 0; i < 20; ++i)  // still for 1/3 s: past the 0.2 s hold
            advance_turret_aim_audio(fresh, {&recorder, true}, scene(), 1.0 / 60.0);
        const std::vector<std::string> expected =
            speed > 1.0 ? std::vector<std::string>{"turret_aim_start", "turret_aiming_lp",
                                                   "turret_aim_stop"}
                        : std::vector<std::string>{};
        // The full list is compared, so the slow turret must make no sound at all, and the fast
        // one must start its loop once and close it with the stop sound.
        EXPECT_EQ(recorder.names(), expected);
        EXPECT_TRUE(recorder.open_loops.empty());
    }
}

TEST_F(WorldFixture, ABombOfThreeSecondsTicksFasterAsItBurnsDown) {
    entities = {test::entity_of(9, 14, {5, 5, 5}), test::entity_of(10, 14, {6, 6, 6})};
    announce_ground_bomb_fuse(audio, {&port, true}, 9, 3.0f);
    announce_ground_bomb_fuse(audio, {&port, true}, 10, -1.0f);  // unlit
    std::vector<int> tick_frames;
    int burnt_down_at = -1;
    // 240 frames are 4 s: about 180 for the 3 s fuse, and some 60 more in which the burnt-down
    // bomb goes on ticking.
    for (int frame = 0; frame < 240; ++frame) {
        const std::size_t before = count("bomb_tick");
        advance_world_entity_audio(audio, {&port, true}, scene(), cues, 1.0 / 60.0);
        // A frame is noted when the count has grown during its pass, so the differences between
        // noted frames are the tick intervals in sixtieths of a second.
        if (count("bomb_tick") > before) tick_frames.push_back(frame);
        if (burnt_down_at < 0 && audio.ground_bomb_fuses[9].fuse_seconds <= 0.0f)
            burnt_down_at = frame;
    }
    // 0.5 s apart above 2 s left, then 0.4 and in the last second 0.3 s (a
    // frame more where the sixtieths add up to just under the interval);
    // burnt down, it ticks every 0.2 s until the server's blast takes it.
    // The unlit bomb beside it stays silent.
    ASSERT_GT(burnt_down_at, 170);
    std::vector<int> gaps;
    for (std::size_t i = 1; i < tick_frames.size(); ++i)
        gaps.push_back(tick_frames[i] - tick_frames[i - 1]);
    ASSERT_GE(gaps.size(), 10u);
    EXPECT_NEAR(gaps.front(), 30, 1);
    // Read from the back the gaps must not shrink, which means that in playing order no gap is
    // longer than the one before it.
    EXPECT_TRUE(std::is_sorted(gaps.rbegin(), gaps.rend()));
    std::vector<int> late_gaps;
    // A gap counts as late when the tick that opens it came after the burnout. The gap that spans
    // the burnout is left out, as it may still follow the longer interval.
    for (std::size_t i = 1; i < tick_frames.size(); ++i)
        if (tick_frames[i - 1] > burnt_down_at) late_gaps.push_back(gaps[i - 1]);
    EXPECT_GE(late_gaps.size(), 3u);
    // 0.2 s at 60 frames a second is 12 frames, with one frame of rounding allowed.
    for (int gap : late_gaps)
        EXPECT_NEAR(gap, 12, 1);
    EXPECT_EQ(count("bomb_fuse_lp"), 1u);  // one fuse loop, none for the unlit bomb
    // Only the unlit bomb stands at x 6, so the position is enough to tell its calls from those of
    // the lit bomb at x 5.
    EXPECT_EQ(std::count_if(port.calls.begin(), port.calls.end(),
                            [](const test::SoundCall& c) { return c.position.x == 6.0f; }),
              0);
    entities.clear();
    // One pass without the entities has to drop both fuse records and close the loop.
    advance_world_entity_audio(audio, {&port, true}, scene(), cues, 1.0 / 60.0);
    EXPECT_TRUE(audio.ground_bomb_fuses.empty());
    EXPECT_TRUE(port.open_loops.empty());
}

TEST_F(WorldFixture, TeardownStopsPresenceAndFuseLoops) {
    entities = {test::entity_of(1, 36, {5, 5, 5}), test::entity_of(2, 14, {6, 6, 6}),
                test::entity_of(3, 35, {7, 7, 7})};
    announce_ground_bomb_fuse(audio, {&port, true}, 2, 5.0f);
    tick();
    EXPECT_EQ(port.open_loops.size(), 3u);  // radar ping, bomb fuse, sticky countdown
    // The entities are still in the list, so the loops must be stopped from the records and not
    // because something vanished.
    stop_world_entity_audio(audio, {&port, true});
    EXPECT_TRUE(port.open_loops.empty());
    EXPECT_TRUE(audio.ground_bomb_fuses.empty());
}

TEST_F(WorldFixture, AttachmentsOfStickyGrenadesAndShields) {
    entities = {test::entity_of(1, 35, {5, 5, 5}), test::entity_of(2, 39, {5, 5, 5})};
    // Both are attached to player 5, but the kind decides the height: 0.5 for the sticky grenade
    // of kind 35, 0.0 for the shield of kind 39.
    note_entity_target(audio, scene(), 1, 5, std::nullopt);
    note_entity_target(audio, scene(), 2, 5, std::nullopt);
    EXPECT_DOUBLE_EQ(audio.entity_attachments.at(1).height, 0.5);
    EXPECT_DOUBLE_EQ(audio.entity_attachments.at(2).height, 0.0);
    // Targets -1 and 128 both count as no player, and each erases the record made above.
    note_entity_target(audio, scene(), 1, -1, std::nullopt);
    note_entity_target(audio, scene(), 2, 128, std::nullopt);
    EXPECT_TRUE(audio.entity_attachments.empty());
}

struct ProjectileFixture : ::testing::Test {
    ProjectileAudio audio;
    RetailCuePlayer cues;
    test::RecordingSoundPort port;
    std::vector<world::LocalEntity> entities;
    std::vector<world::TutorialProjectile> projectiles;
    network::Protocol168Roster roster;

    ProjectileScene scene() {
        return {
            .present = true, .entities = entities, .projectiles = projectiles, .roster = &roster};
    }
};

TEST_F(ProjectileFixture, TheSixtyFifthRocketWaitsForRoom) {
    // One rocket more than the 64 records the pass keeps, so the last id in the list finds no
    // room.
    for (std::uint64_t id = 1; id <= 65; ++id) {
        world::TutorialProjectile rocket;
        rocket.id = id;
        rocket.tool_id = 13;
        projectiles.push_back(rocket);
    }
    advance_rocket_audio(audio, {&port, true}, scene(), cues);
    EXPECT_EQ(port.of("start_loop").size(), 64u);
    // The key pairs a flag with the id; false goes with a projectile, which keeps it apart from an
    // entity of the same number.
    EXPECT_FALSE(audio.rocket_audio.contains({false, 65}));
    projectiles.erase(projectiles.begin());
    advance_rocket_audio(audio, {&port, true}, scene(), cues);  // the first record goes
    // The room appears at the end of this pass, too late for rocket 65, so the count of starts is
    // still 64. The next pass starts it.
    EXPECT_EQ(port.of("start_loop").size(), 64u);
    advance_rocket_audio(audio, {&port, true}, scene(), cues);
    EXPECT_EQ(port.of("start_loop").size(), 65u);
    EXPECT_EQ(port.of("start_loop").back().name, "rocket_trip_projectile");
    // 65 loops were started and that of the erased rocket was stopped, which leaves 64.
    EXPECT_EQ(port.open_loops.size(), 64u);
}

TEST_F(ProjectileFixture, RocketEntitiesOfTurretsCueTheShot) {
    test::add_roster_player(roster, 4, 0, {0, 0, 0});
    // The last argument is the tool in hand. With tool 12 the owner of the first rocket is known
    // to have fired it himself.
    test::update_roster_player(roster, 4, {0, 0, 0}, 100, 0, 0, 12);
    world::LocalEntity held = test::entity_of(1, 21, {0, 0, 0});
    held.owner = 4;
    world::LocalEntity turret = test::entity_of(2, 21, {0, 0, 0});
    turret.owner = 9;  // not in the roster
    entities = {held, turret};
    advance_rocket_audio(audio, {&port, true}, scene(), cues);
    // The rocket with a listed owner gets just its flight loop. The one whose owner is unknown is
    // taken for a turret's and brings the shot sound before its own loop.
    EXPECT_EQ(port.names(), (std::vector<std::string>{"rocket_projectile", "turr_rocketshoot",
                                                      "turr_rocket_projectile"}));
}

TEST_F(ProjectileFixture, DrillsLoopWhileTheyBoreAndEntitiesKeepTheirOwnRecords) {
    world::TutorialProjectile drill;
    drill.id = 5;
    drill.motion_kind = 4;
    projectiles = {drill};
    // The entity has the same id 5 as the projectile on purpose of the key: both must get a flight
    // loop, and neither may replace the other.
    world::LocalEntity entity = test::entity_of(5, 23, {0, 0, 0});
    entity.drill_contact = 0.5;
    entities = {entity};
    advance_drill_audio(audio, {&port, true}, scene());
    EXPECT_EQ(port.names(),
              (std::vector<std::string>{"drill_projectile", "drill_projectile", "drill_loop"}));
    // Without contact the boring loop ends, while the two flight loops go on: three open loops
    // become two.
    entities[0].drill_contact = 0.0;
    advance_drill_audio(audio, {&port, true}, scene());
    EXPECT_EQ(port.open_loops.size(), 2u);
    stop_projectile_audio(audio, {&port, true});
    EXPECT_TRUE(port.open_loops.empty());
}

TEST_F(ProjectileFixture, ADynamiteSeenAtThreePointTwoTicksFourTimes) {
    world::LocalEntity dynamite = test::entity_of(8, 10, {0, 0, 0});
    dynamite.fuse = 3.2;
    entities = {dynamite};
    std::vector<std::uint8_t> shown;
    // The fuse runs down by one frame per pass, and a pass that adds calls marks a tick.
    while (entities[0].fuse > 0.0) {
        const std::size_t before = port.calls.size();
        advance_timed_explosive_audio(audio, {&port, true}, scene());
        if (port.calls.size() > before) shown.push_back(audio.timed_explosive_seconds.at(8));
        entities[0].fuse -= 1.0 / 60.0;
    }
    // The seconds shown are rounded up, so 3.2 starts at 4, and a tick comes when that number
    // changes: just below 3, 2 and 1 again. The loop ends at 0, before a further change could
    // count.
    EXPECT_EQ(shown, (std::vector<std::uint8_t>{4, 3, 2, 1}));
    EXPECT_EQ(port.calls[0].name, "dynamite_tick");
}

}  // namespace
}  // namespace quarrion::frontend
