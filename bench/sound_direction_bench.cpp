// Figures of the frontend's cue direction: one tick of every cue pass with 32
// remote players, 64 rockets, 64 drills, 40 entities and 50 entity events, on
// a port that only counts the requests and on the OpenAL module (null
// backend), as a share of an 8 ms frame.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/openal_frontend_audio.h"
#include "best_of.h"
#include "frontend/sound/cue_direction.h"
#include "frontend/sound/openal_sound_port.h"
#include "network/protocol168/packets/roster.h"
#include "tests/audio/ogg_fixture.h"
#include "world/effects/particle_system.h"
#include "world/motion/player_movement.h"

namespace {

using namespace quarrion;
using frontend::SoundPort;

// Answers every request at once; loops get handles, nothing sounds.
class CountingPort final : public SoundPort {
public:
    // Besides the tally, this counter supplies results: several methods report success by testing
    // the new count against zero, and the loop starters hand the new count out as a handle.
    std::size_t requests = 0;
    void play_pitched_one_shot(std::uint32_t, audio::SoundPosition, float, float, bool) override {
        ++requests;
    }
    // The count is raised before the test, so the first request already compares 1 with 0 and the
    // caller is told that the sound was played.
    bool play_named_one_shot(std::string_view, audio::SoundPosition, float, bool, float, float,
                             bool, float, bool) override {
        return ++requests != 0;
    }
    bool play_named_voice_line(std::uint16_t, std::string_view, audio::SoundPosition, float,
                               bool) override {
        return ++requests != 0;
    }
    void play_one_shot(std::uint32_t, audio::SoundPosition, float) override { ++requests; }
    void play_head_relative_one_shot(std::uint32_t, float) override { ++requests; }
    void play_bullet_impact(std::uint8_t, audio::SoundPosition, float) override { ++requests; }
    void play_zoom_toggle(bool) override { ++requests; }
    void play_menu_confirm() override { ++requests; }
    void play_menu_back() override { ++requests; }
    void play_menu_scroll() override { ++requests; }
    void play_weapon_cue(std::uint8_t, world::WeaponCue, std::uint8_t, audio::SoundPosition, float,
                         bool, audio::SpatialSoundProfile) override {
        ++requests;
    }
    bool has_weapon_cue(std::uint8_t, world::WeaponCue) const override { return true; }
    bool has_cosmetic_fire(std::string_view) const override { return false; }
    void play_weapon_shoot(std::uint8_t, std::uint8_t, audio::SoundPosition, float, bool,
                           audio::SpatialSoundProfile, std::string_view) override {
        ++requests;
    }
    void play_weapon_reload(std::uint8_t, std::uint8_t, audio::SoundPosition, float,
                            bool) override {
        ++requests;
    }
    void play_weapon_reload_done(std::uint8_t, std::uint8_t, audio::SoundPosition, float,
                                 bool) override {
        ++requests;
    }
    void play_double_shotgun_barrel(bool, audio::SoundPosition, float, bool,
                                    audio::SpatialSoundProfile) override {
        ++requests;
    }
    // The handle is the count after this request: at least 1, and different from every earlier
    // handle until the count passes 32 bits. The named voice loops draw on the same counter, so
    // the two kinds of loop get no handle in common.
    std::uint32_t start_weapon_loop(std::uint8_t, world::WeaponCue, audio::SoundPosition, float,
                                    bool, audio::SpatialSoundProfile) override {
        return static_cast<std::uint32_t>(++requests);
    }
    std::uint32_t start_named_voice_loop(std::string_view, audio::SoundPosition, float, bool,
                                         audio::SpatialSoundProfile) override {
        return static_cast<std::uint32_t>(++requests);
    }
    void update_weapon_loop(std::uint32_t, audio::SoundPosition, float, float) override {
        ++requests;
    }
    void stop_weapon_loop(std::uint32_t) override { ++requests; }
    void stop_weapon_loop_with_tail(std::uint32_t, std::uint8_t, world::WeaponCue,
                                    audio::SoundPosition, float, bool,
                                    audio::SpatialSoundProfile) override {
        ++requests;
    }
    // Refuses without counting, in step with has_cosmetic_fire, which also answers false for every
    // name.
    bool play_cosmetic_cue(std::string_view, std::string_view, std::uint8_t, audio::SoundPosition,
                           float, bool) override {
        return false;
    }
    bool start_named_loop(std::uint8_t, std::string_view, bool, audio::SoundPosition, float, bool,
                          float, float) override {
        return ++requests != 0;
    }
    void update_named_loop(std::uint8_t, audio::SoundPosition) override { ++requests; }
    void set_named_loop_mix(std::uint8_t, float, bool) override { ++requests; }
    void stop_named_loop(std::uint8_t) override { ++requests; }
    void stop_named_loops() override { ++requests; }
    // Claims success without counting, as the music calls below do, so preloading and music stay
    // out of the tally.
    bool preload_named_ambience_async(std::string_view) override { return true; }
    bool play_named_ambient_one_shot(std::string_view, audio::SoundPosition, float, bool, float,
                                     float) override {
        return ++requests != 0;
    }
    void stop_ambience() override { ++requests; }
    bool play_secondary_menu_music() override { return true; }
    bool play_named_music(std::string_view, float) override { return true; }
    void stop_menu_music() override {}
    float music_volume() const override { return 1.0f; }
    void set_listener_pose(audio::SoundPosition, const std::array<float, 3>&,
                           const std::array<float, 3>&) override {
        ++requests;
    }
    void apply_environment_audio(const audio::EnvironmentAudioState&) override {}
    audio::EnvironmentAudioState environment_audio() const override { return {}; }
    void stop_all() override { ++requests; }
    std::string_view last_error() const override { return {}; }
};

struct Scene {
    network::Protocol168Roster roster;
    std::vector<world::LocalEntity> entities;
    std::vector<world::TutorialProjectile> projectiles;
    world::PlayerMovementState player;
    world::ParticleSystem particles;
    frontend::CueDirectionRecords records;
    frontend::ServerSounds ambients;

    Scene() {
        for (std::uint8_t id = 1; id <= 32; ++id) {
            network::CreatePlayerPacket packet;
            packet.player_id = id;
            packet.class_id = static_cast<std::uint8_t>(id % 12);
            packet.team = 2;
            // Player `id` stands at x = 10 + id, from 11 to 42. tick works out the same position
            // again instead of reading it from the roster, so the two places must change together.
            packet.position = {float(10 + id), 20.0f, 50.0f};
            packet.orientation = {1.0f, 0.0f, 0.0f};
            char name[8];
            std::snprintf(name, sizeof name, "p%u", unsigned{id});
            packet.name = name;
            std::string error;
            // A packet that the roster turns down is only reported. Setup goes on, and tick skips
            // a player it can't find, so the figure would then cover fewer than 32 players.
            if (!roster.apply(packet, &error)) std::printf("roster: %s\n", error.c_str());
            network::WorldPlayerWeaponRow row;
            row.player_id = id;
            row.position = packet.position;
            row.orientation = packet.orientation;
            row.velocity = {1.0f, 0.0f, 0.0f};
            row.health = 100;
            // The moduli mix the states: ids 4, 8 and so on to 32 get these flags (eight players),
            // ids 5, 10 and so on to 30 get the next ones (six players), and id 20 has both.
            row.action_flags = id % 4 == 0 ? 0x24 : 0x00;  // some fly burning
            row.state_flags = id % 5 == 0 ? 0x01 : 0x00;   // some float on a parachute
            row.tool_id = id % 7 == 0 ? 25 : 2;
            roster.update_world_state(row, std::nullopt, false);
        }
        // Indexes 0 to 63 get tool 13 with motion 1, indexes 64 to 127 get tool 14 with motion 4.
        // Ids start at 1, so none is zero.
        for (std::uint64_t i = 0; i < 128; ++i) {
            world::TutorialProjectile p;
            p.id = i + 1;
            p.tool_id = i < 64 ? 13 : 14;
            p.motion_kind = i < 64 ? 1 : 4;
            p.position = {double(i), 30.0, 40.0};
            projectiles.push_back(p);
        }
        // Forty entities over eight kinds give five of each; kind 4, for example, falls on indexes
        // 2, 10, 18, 26 and 34.
        const std::uint8_t kinds[] = {8, 36, 4, 14, 10, 27, 28, 17};
        for (std::uint64_t i = 0; i < 40; ++i) {
            world::LocalEntity e;
            e.id = 1000 + i;
            e.kind = kinds[i % 8];
            e.position = {double(i), 40.0, 30.0};
            e.velocity.z = e.kind == 4 ? 3.0 : 0.0;
            e.fuse = e.kind == 10 ? 3.0 : 0.0;
            entities.push_back(e);
        }
        player.position = {20, 20, 50};
        player.jetpack_kind = 1;
        // The path turns a corner: 100 units along x, then 100 along y.
        network::CreateAmbientSoundPacket path;
        path.name = "wind";
        path.emitter = 1;
        path.points = {{0, 0, 0}, {100, 0, 0}, {100, 100, 0}};
        frontend::define_server_ambient(ambients, path);
    }

    // Runs the passes in a fixed order over the same records. `frame` drives only the jetpack
    // switch and the event ids; time moves by the fixed `dt`, so a slow tick doesn't change the
    // time step of the next one.
    void tick(frontend::SoundAccess sound, int frame) {
        constexpr double dt = 1.0 / 60.0;
        auto& r = records;
        const frontend::RemotePlayersContext players{true, 0};
        frontend::refresh_server_ambient_positions(ambients, sound.live(), {20, 20, 50});
        for (std::uint8_t id = 1; id <= 32; ++id) {
            const network::RemotePlayerReplica* replica = roster.player(id);
            if (replica == nullptr) continue;
            // The slot's character is ticked right after this, so a new one has to be begun first.
            // The check keeps a character that is already running from being begun again every
            // tick.
            if (frontend::remote_character_needs_begin(r.remote_characters, *replica))
                frontend::begin_remote_character_audio(r.remote_characters, r.character_audio_rng,
                                                       sound, players, *replica);
            // The generator lives in the records and is also handed to the begin, present and
            // jetpack calls, so the order of these calls decides which number each of them draws.
            const auto events = world::tick_remote_character_audio(
                r.remote_characters.slots[id].character, dt, r.character_audio_rng.draw());
            frontend::present_remote_character_audio(r.remote_characters, r.character_audio_rng,
                                                     sound, id, events,
                                                     {float(10 + id), 20.0f, 50.0f});
        }
        // This view only borrows: it points at members of this Scene and is rebuilt every tick, so
        // nothing may keep it after the tick ends.
        frontend::WearerScene wearers;
        wearers.local = {&player, true, 0, std::nullopt};
        wearers.players = players;
        wearers.roster = &roster;
        wearers.particles = &particles;
        // Thrust is on for 60 frames and off for 60, so flight starts and stops repeatedly. The
        // warm-up, frames 0 to 59, has it on and the measured frames begin with it off; 300
        // measured frames hold 180 off and 120 on.
        player.jetpack_thrust = frame % 120 < 60 ? 1 : 0;
        frontend::advance_jetpack_flight(r.local_jetpack, r.local_character, r.remote_characters,
                                         r.character_audio_rng, sound, wearers, dt);
        frontend::advance_character_equipment_audio(r.equipment, sound, wearers);
        const frontend::ProjectileScene flying{true, entities, projectiles, &roster};
        frontend::advance_drill_audio(r.projectiles, sound, flying);
        frontend::advance_rocket_audio(r.projectiles, sound, flying, r.retail_cues);
        const frontend::EntityScene scene{true, entities, projectiles, nullptr};
        frontend::advance_airstrike_audio(r.world_entities, sound, scene, r.retail_cues);
        frontend::advance_turret_aim_audio(r.world_entities, sound, scene, dt);
        frontend::advance_world_entity_audio(r.world_entities, sound, scene, r.retail_cues, dt);
        frontend::StatusScene status;
        status.present = true;
        status.players = players;
        status.roster = &roster;
        status.entities = entities;
        // The fuses belong to the world entity records. This pass comes after the ones that are
        // handed those records, so it sees them as the current tick left them.
        status.ground_bomb_fuses = &r.world_entities.ground_bomb_fuses;
        status.particles = &particles;
        frontend::advance_retail_status_effects(r.status_effects, sound, status, dt);
        frontend::advance_timed_explosive_audio(r.projectiles, sound, flying);
        // Built anew each tick inside the measured time, so allocating and filling the 50 events
        // is part of the figure on both ports.
        std::vector<world::EntityEvent> events(50);
        for (std::size_t i = 0; i < events.size(); ++i) {
            events[i].kind = static_cast<std::uint8_t>(i % 2 == 0 ? 0 : 7);
            // Each frame has its own block of 50 ids: frame 0 uses 5000 to 5049, frame 60 uses
            // 8000 to 8049. Events of different frames thus look new, and none meets the scene's
            // entities, 1000 to 1039.
            events[i].entity_id = 5000 + i + static_cast<std::size_t>(frame) * 50;
            events[i].entity_kind = static_cast<std::uint8_t>(i % 2 == 0 ? 30 : 8);
            events[i].position = {double(i), 10.0, 40.0};
            events[i].value = 1.0;
        }
        const frontend::EntityEventScene eventful{true, entities, {20, 20, 50}, 0};
        frontend::consume_entity_events(r.entity_events, sound, eventful, events, dt);
        // The turn comes after the passes, so the next tick finds every yaw 2.0 further on and the
        // aim pass has a change to follow each time.
        for (auto& e : entities)
            e.aim_yaw += 2.0;
    }
};

// Returns seconds per tick. One Scene lasts through the warm-up and the measurement, so the
// measured ticks work on records that already exist. `frames` is the divisor and must not be zero.
double per_tick(frontend::SoundAccess sound, int frames) {
    Scene scene;
    for (int i = 0; i < 60; ++i)
        scene.tick(sound, i);  // records made, loops started
    // Each call of the lambda starts at frame 60 again and so repeats the same jetpack pattern,
    // while the records carry on from the call before.
    return quarrion::bench::best_of(5,
                                    [&] {
                                        for (int i = 0; i < frames; ++i)
                                            scene.tick(sound, 60 + i);
                                    }) /
           frames;
}

}  // namespace

int main() {
    // In seconds, like the result of per_tick: 80 us would print as 100 * 0.00008 / 0.008 = 1 %.
    constexpr double frame_seconds = 0.008;
    CountingPort counting;
    const double fake = per_tick({&counting, true}, 600);
    std::printf("cue direction on a counting port: %.1f us per tick, %.2f %% of 8 ms\n", fake * 1e6,
                100.0 * fake / frame_seconds);

    // OpenAL Soft reads this variable when it sets up its backends, so it has to be set before the
    // engine starts. The last argument replaces a value already in the environment.
    setenv("ALSOFT_DRIVERS", "null", 1);
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / "quarrion_sound_direction_bench";
    // Clears what an earlier run may have left. The tree must be complete before the engine starts
    // with it as its asset root.
    std::filesystem::remove_all(root);
    quarrion::testing::write_builtin_sound_tree(root);
    // These names come on top of the built-in tree. Each gets the same default tone, since the
    // bench needs a file to play and not a particular sound.
    for (const char* name :
         {"rocket_trip_projectile", "drill_projectile", "turret_aiming_lp", "turret_aim_start",
          "Zhq_soundfx_PLAYER_marksman_item_RADAR_ping_001", "cratedrop_freefall", "bomb_fuse_lp",
          "molotov_player_on_fire_lp", "molotov_player_ignite", "JP_flight_lp", "JP_ignite",
          "turret_lockon", "Zhq_soundfx_PLAYER_medic_item_medi_pack_place_001", "dynamite_tick",
          "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_loop_001", "molotov_fuse_loop"})
        quarrion::testing::write_bytes(root / "sounds" / (std::string(name) + ".ogg"),
                                       quarrion::testing::encode_tone({}));
    audio::OpenAlFrontendAudioConfig config;
    config.asset_root = root;
    audio::OpenAlFrontendAudio engine(config);
    if (!engine.start()) {
        std::printf("the audio module did not start: %s\n",
                    std::string(engine.last_error()).c_str());
        return 1;
    }
    // The same point where Scene puts its local player and which tick gives to the ambient and
    // event passes, so all of them measure distance from one place.
    engine.set_listener({20, 20, 50});
    frontend::OpenAlSoundPort port(engine);
    // Half as many frames as the counting run; per_tick divides by the number, so the two figures
    // remain comparable.
    const double real = per_tick({&port, true}, 300);
    std::printf("cue direction on the OpenAL module: %.1f us per tick, %.2f %% of 8 ms\n",
                real * 1e6, 100.0 * real / frame_seconds);
    // Stopped before the folder goes, so no files are deleted under a running engine.
    engine.stop();
    std::filesystem::remove_all(root);
    return 0;
}
