// The cue direction through the OpenAL adapter on OpenAL Soft's null
// backend, over a sound tree the test writes: the world teardown leaves no
// loop running.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "audio/openal_frontend_audio.h"
#include "frontend/sound/cue_direction.h"
#include "frontend/sound/openal_sound_port.h"
#include "sound_test_support.h"
#include "tests/audio/ogg_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/effects/particle_system.h"
#include "world/motion/player_movement.h"

namespace quarrion::frontend {
namespace {

// Runs a burning remote player, a local jetpack and three entities through the cue direction on a
// running engine until five loops sound, then expects the teardown to silence them. The sound tree
// is written first, because the engine takes its assets from there. The records carry loop handles
// from frame to frame, while the scenes refer to the player, roster and particles that live in the
// test. The advance calls fill the records, and stop_world_audio_loops needs those same records to
// find what to stop.
TEST(EngineSound, TeardownStopsEveryLoopOfAWorld) {
    quarrion::testing::TempDir dir;
    const std::filesystem::path assets = dir / "assets";
    quarrion::testing::write_builtin_sound_tree(assets);
    for (const char* name :
         {"molotov_player_ignite", "molotov_player_on_fire_lp", "cratedrop_freefall",
          "bomb_fuse_lp", "bomb_tick", "Zhq_soundfx_PLAYER_marksman_item_RADAR_ping_001",
          "JP_flight_lp", "JP_ignite"})
        quarrion::testing::write_bytes(assets / "sounds" / (std::string(name) + ".ogg"),
                                       quarrion::testing::encode_tone({}));
    audio::OpenAlFrontendAudioConfig config;
    config.asset_root = assets;
    audio::OpenAlFrontendAudio engine(config);
    ASSERT_TRUE(engine.start()) << engine.last_error();
    OpenAlSoundPort port(engine);
    const SoundAccess sound{&port, true};
    engine.set_listener({10, 10, 50});

    CueDirectionRecords records;
    network::Protocol168Roster roster;
    test::add_roster_player(roster, 3, 0, {12, 10, 50});
    test::update_roster_player(roster, 3, {12, 10, 50}, 100, 0x20, 0);  // burning
    world::ParticleSystem particles;
    world::PlayerMovementState player;
    player.position = {10, 10, 50};
    player.jetpack_kind = 1;
    player.airborne = 1;

    std::vector<world::LocalEntity> entities = {test::entity_of(1, 4, {14, 10, 40}),
                                                test::entity_of(2, 14, {10, 12, 50}),
                                                test::entity_of(3, 36, {10, 8, 50})};
    entities[0].velocity.z = 5.0;  // a crate in free fall
    // The fuse time comes from this call, not from the entity, and id 2 has to match the bomb in
    // the list above.
    announce_ground_bomb_fuse(records.world_entities, {}, 2, 5.0f);

    WearerScene wearers;
    wearers.local = {&player, true, 0, std::nullopt};
    wearers.players = {true, 0};
    wearers.roster = &roster;
    wearers.particles = &particles;
    StatusScene status;
    status.present = true;
    status.players = wearers.players;
    status.roster = &roster;
    status.entities = entities;
    status.particles = &particles;
    const EntityScene scene{true, entities, {}, nullptr};

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Five voices alone do not end the loop: it also waits until no named decode is pending, so a
    // sixth loop still being decoded would show up in the count below. The five are the flight,
    // burn, crate fall, bomb fuse and radar loops.
    for (int frame = 0; engine.active_loop_voices() < 5 || engine.pending_named_decodes() != 0;
         ++frame) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << engine.last_error();
        // Thrust rises from 0 to 1 after the first pass, which gives the jetpack code a change of
        // state to ignite on.
        player.jetpack_thrust = frame > 0 ? 1 : 0;
        advance_jetpack_flight(records.local_jetpack, records.local_character,
                               records.remote_characters, records.character_audio_rng, sound,
                               wearers, 1.0 / 60.0);
        advance_world_entity_audio(records.world_entities, sound, scene, records.retail_cues,
                                   1.0 / 60.0);
        advance_retail_status_effects(records.status_effects, sound, status, 1.0 / 60.0);
        ASSERT_EQ(engine.tick({}), 0) << engine.last_error();
        std::this_thread::yield();
    }
    EXPECT_EQ(engine.active_loop_voices(), 5u);

    stop_world_audio_loops(records, sound);
    EXPECT_EQ(engine.active_loop_voices(), 0u);
    // The handles have to be cleared along with the voices, or a later frame would take a stopped
    // loop for a running one.
    EXPECT_EQ(records.local_jetpack.flight_loop, 0u);
    EXPECT_TRUE(records.world_entities.entity_presence_audio.empty());
    EXPECT_EQ(records.status_effects.character_status_audio[3].burn_loop, 0u);
    engine.stop();
}

}  // namespace
}  // namespace quarrion::frontend
