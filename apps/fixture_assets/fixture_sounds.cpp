// The fixture's sounds: short generated Ogg Vorbis clips under every music,
// ambience and sound name the client plays, listed from the client's own
// tables (the audio module's built-in sounds, the weapon catalogue, the class
// voices and footsteps, the entity catalogue, the server's sound table, the
// melee and explosion rules) and the cue names the frontend's sound code
// holds in its own sources.
//
// A dozen distinct clips (clicks, chimes, shots, thumps, rumbles, voices,
// hums, a music chord and wind) are encoded once a process; each file takes
// the clip its name suggests, so a menu click, a shot and a footstep sound
// different and none is silence.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "apps/fixture_assets/vorbis_encode.h"
#include "audio/builtin_sounds.h"
#include "audio/sound_group.h"
#include "core/ascii_case.h"
#include "frontend/match/match_overlays.h"
#include "frontend/sound/retail_cue_player.h"
#include "frontend/sound/server_sounds.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/lighting/map_catalog.h"
#include "world/sound/class_voice.h"
#include "world/sound/footstep_audio.h"

namespace quarrion::fixture_assets {

namespace {

// Samples per second, shared by the synthesis and the encoder call in write_sounds. Both must use
// the same value, or the clips would play at another speed and pitch.
constexpr int clip_rate = 22050;

// The numeric values matter: write_sounds casts 0, 1, 2 and so on to Clip to build its table, then
// indexes that table with what clip_for returns. Keep the enumerators contiguous from zero, and
// give a new one a case in synthesize and a place in clip_count.
enum class Clip : std::uint8_t {
    click,
    chime,
    shot,
    impact,
    step,
    explosion,
    voice,
    hum,
    tone,
    music,
    wind,
};
// Not derived from the enum, so it has to be one more than the last enumerator (wind is 10). Too
// small a value would let clip_for return an index beyond the table of encoded clips.
constexpr std::size_t clip_count = 11;

// Names the frontend's cue code plays from its own sources (jetpacks,
// parachutes, entity events, projectiles, status effects, terrain bodies and
// the live match's one-shots); group names stand for their numbered files.
constexpr std::array<std::string_view, 63> frontend_cue_sounds = {
    "JP_flight_lp",
    "JP_ignite",
    "JP_lowthrust_lp",
    "JP_release",
    "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_close_001",
    "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_loop_001",
    "Zhq_soundfx_PLAYER_commando_item_PARACHUTE_open_001",
    "Zhq_soundfx_PLAYER_engineer__wpn_mine_launcher_attach_mine_water_001-003",
    "Zhq_soundfx_PLAYER_engineer_item_DISGUISE_off_001",
    "Zhq_soundfx_PLAYER_engineer_item_DISGUISE_on_001",
    "Zhq_soundfx_PLAYER_engineer_wpn_mine_launcher_attach_mine_001",
    "Zhq_soundfx_PLAYER_marksman_item_RADAR_ping_001",
    "Zhq_soundfx_PLAYER_marksman_item_RADAR_place_001",
    "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_001",
    "Zhq_soundfx_PLAYER_medic_item_medi_pack_healing_end_001",
    "Zhq_soundfx_PLAYER_medic_item_medi_pack_place_001-003",
    "Zhq_soundfx_PLAYER_medic_wpn_SHIELD_bullet_imp_001-007",
    "Zhq_soundfx_PLAYER_medic_wpn_SHIELD_melee_imp_001-005",
    "Zhq_soundfx_PLAYER_miner_wpn_C4_place_001-003",
    "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_burn_end_001",
    "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_burn_end_water_001-003",
    "Zhq_soundfx_PLAYER_specialist_wpn_chem_bomb_burn_loop_001",
    "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_attach_001-005",
    "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_attach_water_001-003",
    "Zhq_soundfx_PLAYER_specialist_wpn_sticky_grenade_countdown_001",
    "airstrike_drop",
    "airstrike_explode",
    "airstrike_explode_water",
    "bomb_fuse_lp",
    "bomb_tick",
    "bullet_break_001-004",
    "chemicalbomb_fuse_loop",
    "classic_mu_start_game",
    "cratedrop_chuteopen",
    "cratedrop_freefall",
    "cratedrop_land",
    "death_explode",
    "death_explode_water",
    "des_imp_large_001-004",
    "des_imp_large_water_001-004",
    "des_imp_med_001-004",
    "des_imp_med_water_001-004",
    "des_imp_small_001-004",
    "des_imp_small_water_001-004",
    "des_split_large_001-003",
    "des_split_med_001-003",
    "des_split_small_001-003",
    "drill_drilling_exp",
    "drill_loop",
    "drill_projectile",
    "hitplayer",
    "molotov_blocks_burnout",
    "molotov_blocks_loop",
    "molotov_fuse_loop",
    "molotov_pl_on_fire_burnout",
    "molotov_pl_on_fire_water_stop",
    "molotov_player_ignite",
    "molotov_player_on_fire_lp",
    "mu_start_game",
    "rocket_projectile",
    "rocket_trip_projectile",
    "turr_rocket_projectile",
    "turr_rocketshoot",
};

// The music the frontend starts by name: the selection and results beds.
constexpr std::array<std::string_view, 2> named_music = {"secondary_menu_bed_001",
                                                         "secondary_menu_bed_002"};

// The skies whose default ambience the tutorial and a match preload.
constexpr std::array<std::string_view, 4> ambience_skies = {"Classic_B.txt", "User_Grassland.txt",
                                                            "Training.txt", "Night Sky.txt"};

// --- synthesis -------------------------------------------------------------

// A fixed noise source: the same clip in every run.
class Noise {
public:
    // Steps a linear congruential generator, whose unsigned overflow wraps by definition, and
    // keeps the upper 24 bits. Those fit a float exactly: 0 gives -1.0 and 16777215 gives just
    // under 1.0, so the range is -1 up to but not including 1.
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }

private:
    // Each call of synthesize makes its own Noise and so starts from this seed; the samples of one
    // clip don't depend on which clips were made before it.
    std::uint32_t state = 0x2545F491u;
};

// Returns one channel of samples for the clip. Each case hands fill a length and a formula; the
// formula sees the time, the progress through the clip and a filter state, and its own envelope
// shapes the loudness.
std::vector<float> synthesize(Clip clip) {
    // The fraction of a sample is cut off; a whole second gives 22050 samples and two give 44100.
    const auto seconds = [](double s) { return static_cast<std::size_t>(s * clip_rate); };
    constexpr double two_pi = 2.0 * std::numbers::pi;
    Noise noise;
    std::vector<float> out;
    // Calls sample once for each output position, in order, which the noise clips depend on: both
    // the generator and low carry over from one sample to the next. Here t is in seconds, while u
    // runs from 0 to just under 1 whatever the length, so envelopes written in u stretch with the
    // clip. Nothing clamps the result, so a formula has to keep its own amplitude in range.
    const auto fill = [&](std::size_t n, auto sample) {
        out.resize(n);
        double low = 0.0;  // a one-pole low-pass for the noises
        for (std::size_t i = 0; i < n; ++i) {
            const double t = static_cast<double>(i) / clip_rate;
            out[i] = static_cast<float>(sample(t, static_cast<double>(i) / n, low));
        }
    };
    switch (clip) {
        case Clip::click:
            fill(seconds(0.06), [&](double t, double u, double&) {
                // The squared fade reaches almost zero at the last sample, so the clip doesn't end
                // in an audible jump.
                return 0.5 * std::sin(two_pi * 1320.0 * t) * (1.0 - u) * (1.0 - u);
            });
            break;
        case Clip::chime:
            fill(seconds(0.3), [&](double t, double u, double&) {
                // Two notes a fifth apart: the pitch changes at 0.12 s, four tenths of the 0.3 s
                // clip, while the decay runs on across both.
                const double f = u < 0.4 ? 660.0 : 990.0;
                return 0.4 * std::sin(two_pi * f * t) * std::exp(-4.0 * u);
            });
            break;
        case Clip::shot:
            fill(seconds(0.16), [&](double, double u, double& low) {
                // Moves low half of the way to the new noise value. The smaller this factor, the
                // duller the noise: 0.5 keeps a shot crisp, while 0.06 leaves an explosion mostly
                // rumble.
                low += 0.5 * (noise.next() - low);
                return 0.9 * low * std::exp(-9.0 * u);
            });
            break;
        case Clip::impact:
            fill(seconds(0.1), [&](double t, double u, double& low) {
                low += 0.25 * (noise.next() - low);
                return (0.7 * low + 0.3 * std::sin(two_pi * 180.0 * t)) * std::exp(-7.0 * u);
            });
            break;
        case Clip::step:
            fill(seconds(0.07), [&](double t, double u, double& low) {
                low += 0.1 * (noise.next() - low);
                return (1.2 * low + 0.3 * std::sin(two_pi * 90.0 * t)) * (1.0 - u);
            });
            break;
        case Clip::explosion:
            fill(seconds(0.7), [&](double t, double u, double& low) {
                // So small a factor also takes away much of the noise's amplitude, which the gain
                // of 2.2 below makes up for.
                low += 0.06 * (noise.next() - low);
                return (2.2 * low + 0.3 * std::sin(two_pi * 48.0 * t)) * std::exp(-3.5 * u);
            });
            break;
        case Clip::voice:
            fill(seconds(0.25), [&](double t, double u, double&) {
                // f goes from 220 to 160, but the phase is f times t, so the pitch heard drops
                // twice as fast and ends near 100 Hz.
                const double f = 220.0 - 60.0 * u;
                double v = 0.0;
                // Five harmonics, each weaker in proportion to its number, give a buzzy,
                // voice-like tone. The highest starts at 1100 Hz, far below half the sample rate.
                for (int h = 1; h <= 5; ++h)
                    v += std::sin(two_pi * f * h * t) / h;
                // Half a sine as the envelope: silent at the start, loudest in the middle and
                // fading out again.
                return 0.3 * v * std::sin(std::numbers::pi * u);
            });
            break;
        case Clip::hum:
            fill(seconds(1.0), [&](double t, double, double&) {
                // There is no fade because this clip stands for looping sounds: 110 and 220 whole
                // cycles fit its one second, so the end meets the start without a jump.
                return 0.25 * std::sin(two_pi * 110.0 * t) + 0.1 * std::sin(two_pi * 220.0 * t);
            });
            break;
        case Clip::tone:
            fill(seconds(0.12), [&](double t, double u, double&) {
                return 0.4 * std::sin(two_pi * 520.0 * t) * (1.0 - u);
            });
            break;
        case Clip::music:
            // A minor chord that swells and settles, two seconds a loop.
            fill(seconds(2.0), [&](double t, double u, double&) {
                // The level starts at 0.6, peaks at 1.0 after a quarter of the clip, dips to 0.2
                // at three quarters and returns to 0.6, so the loudness matches where a loop
                // restarts.
                const double swell = 0.6 + 0.4 * std::sin(two_pi * u);
                return 0.12 * swell *
                       (std::sin(two_pi * 220.0 * t) + std::sin(two_pi * 261.63 * t) +
                        std::sin(two_pi * 329.63 * t) + 0.5 * std::sin(two_pi * 110.0 * t));
            });
            break;
        case Clip::wind:
            fill(seconds(2.0), [&](double, double u, double& low) {
                // The strongest low-pass of the set, leaving a slow, faint rumble; hence the gain
                // of 3.0 below. The gusts rise and fall twice per clip between 0.4 and 1.0 and end
                // at the level they began with.
                low += 0.02 * (noise.next() - low);
                return 3.0 * low * (0.7 + 0.3 * std::sin(2.0 * two_pi * u));
            });
            break;
    }
    return out;
}

// --- which clip a name gets ------------------------------------------------

bool has_any(std::string_view name, std::initializer_list<std::string_view> words) {
    // A plain, case-sensitive substring test: a word also matches inside a longer one, so short
    // words in the lists below catch more names than they seem to.
    return std::any_of(words.begin(), words.end(),
                       [&](std::string_view word) { return name.find(word) != name.npos; });
}

// The first matching rule wins, so the order of the tests is part of the result. Before moving a
// rule or adding a word, check which names an earlier rule would now take.
Clip clip_for(std::string_view folder, std::string_view file) {
    // The folder decides before any word does: "secondary_menu_bed_001" in "music" contains "menu"
    // and would otherwise become a click.
    if (folder == "music") return Clip::music;
    if (folder == "ambients") return Clip::wind;
    // Lowered once because the tables mix cases, as in "JP_ignite"; the words below must therefore
    // be lower case.
    const std::string name = core::ascii_lowered(file);
    if (has_any(name, {"menu", "switch", "scroll", "zoom", "pin"})) return Clip::click;
    if (has_any(name, {"beep", "tutorial", "event", "appear", "mu_", "ping", "join", "vip_"}))
        return Clip::chime;
    // Stands before the voice rule, so "death_explode" gets the explosion although it also
    // contains "death".
    if (has_any(name, {"explo", "blast", "airstrike", "bomb_"})) return Clip::explosion;
    if (has_any(name, {"shoot", "shot", "fire_", "_fire"})) return Clip::shot;
    // Stands before the impact rule, so "cratedrop_land" sounds like a step and not like a hit
    // crate.
    if (has_any(name, {"footstep", "wade", "land", "jump", "fallhurt"})) return Clip::step;
    if (has_any(name, {"_vo_", "voice", "groan", "death"})) return Clip::voice;
    // Likewise ahead of "crate" below: "cratedrop_freefall" gets the steady hum.
    if (has_any(name, {"_lp", "loop", "projectile", "freefall"})) return Clip::hum;
    if (has_any(name, {"hit", "imp", "break", "debris", "des_", "build", "place", "crate", "reload",
                       "woosh", "whack"}))
        return Clip::impact;
    // The fallback for a name no rule knows, such as "JP_ignite.ogg", so each name gets some clip.
    return Clip::tone;
}

// --- the names ---------------------------------------------------------------

struct SoundFile {
    std::string folder;
    std::string file;  // with ".ogg"
};

// Gathers the names without duplicates, in the order they are first added. The client's tables
// overlap, so callers add freely and leave the merging to this class.
class SoundNames {
public:
    void add_file(std::string_view folder, std::string_view file) {
        // Lets a table entry without a file pass unnoticed. Names from add_group always carry
        // ".ogg", so this concerns direct callers only.
        if (file.empty()) return;
        // The folder is part of the key, so the same file name in two folders stays two files. The
        // comparison is case-sensitive.
        std::string key = std::string(folder) + "/" + std::string(file);
        if (seen.insert(key).second) files.push_back({std::string(folder), std::string(file)});
    }
    // A name or a numbered group of names, as the audio module resolves them.
    void add_group(std::string_view folder, std::string_view group) {
        for (const std::string& stem : audio::sound_group_stems(group))
            add_file(folder, stem + ".ogg");
    }

    std::vector<SoundFile> files;

private:
    // The "folder/file" keys of what files holds; add_file changes the two together.
    std::set<std::string> seen;
};

// Walks the tables one after another into a single list. A name left out here gets no file from
// write_sounds, so a new source of sounds in the client needs its own loop.
std::vector<SoundFile> sound_files() {
    SoundNames names;
    // These entries bring their own folder and full file name, so they bypass the group expansion
    // and the added ".ogg".
    for (const audio::BuiltinSound& sound : audio::builtin_sounds)
        names.add_file(sound.folder, sound.file);
    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        names.add_group("sounds", weapon.shoot_sound.name);
        names.add_group("sounds", weapon.reload_sound.name);
        names.add_group("sounds", weapon.reload_done_sound.name);
        for (const std::string_view cue : weapon.cue_sounds)
            names.add_group("sounds", cue);
        // Asks for the dry and the underwater variant alike; where both give the same name, it is
        // kept once.
        for (const bool underwater : {false, true})
            names.add_group("sounds", audio::retail_explosion_sound(weapon.id, underwater).name);
        for (const bool water : {false, true})
            names.add_group("sounds", frontend::melee_hit_stem(weapon.id, water));
    }
    for (const world::ClassVoiceSet& voices : world::class_voice_table())
        for (const world::ClassVoiceBank& bank : voices.banks)
            for (const std::string_view line : bank.lines)
                names.add_group("sounds", line);
    for (const world::ClassDefinition& definition : world::class_catalog()) {
        // The cast relies on the movement sounds being numbered 1 to 8; a kind with a higher
        // number is skipped until this bound grows.
        for (int kind = 1; kind <= 8; ++kind) {
            const auto sound = static_cast<world::MovementSound>(kind);
            for (std::uint32_t v = 0; v < world::movement_sound_variants(sound); ++v)
                names.add_group("sounds",
                                world::class_movement_sound_stem(definition.id, sound, v));
        }
    }
    for (const world::EntityDefinition& entity : world::entity_catalog())
        for (const std::string_view sound :
             {entity.place_sound, entity.removal_sound, entity.removal_sound_water})
            names.add_group("sounds", sound);
    // Covers each value a one-byte id can take. The counter is an int because a std::uint8_t would
    // wrap from 255 to 0 and the loop would not end.
    for (int id = 0; id < 256; ++id)
        names.add_group("sounds", frontend::server_sound_group(static_cast<std::uint8_t>(id)));
    for (const std::string_view cue : frontend_cue_sounds)
        names.add_group("sounds", cue);
    // A result without a stem adds nothing.
    for (const int winner : {2, 3})
        if (const auto sting = frontend::match_result_audio_stem(winner, 2))
            names.add_group("sounds", *sting);
    for (const std::string_view music : named_music)
        names.add_group("music", music);
    for (const std::string_view sky : ambience_skies)
        names.add_group("ambients", world::default_map_ambient("Training", sky));
    return names.files;
}

}  // namespace

// Writes one file per collected name and stops at the first failure, whose text stays in the tree.
// Both lists are function-local statics, so a second tree written by the same process reuses the
// clips and names.
bool write_sounds(TreeWriter& tree) {
    // Encoded once a process: each distinct clip, then every name points at one.
    static const std::array<SharedFile, clip_count> clips = [] {
        std::array<SharedFile, clip_count> encoded;
        for (std::size_t i = 0; i < clip_count; ++i) {
            // An array of one channel, since the encoder is given a list of channels.
            const std::vector<float> mono[] = {synthesize(static_cast<Clip>(i))};
            const std::vector<std::uint8_t> bytes = encode_vorbis(mono, {clip_rate, 0.0f, 0x51A7});
            // The digest is computed here once per clip, so the many files that share it need no
            // hashing of their own. An empty encoding isn't caught here: TreeWriter::add refuses
            // it when the first name asks for that clip.
            encoded[i] = shared_file(std::string(bytes.begin(), bytes.end()));
        }
        return encoded;
    }();
    static const std::vector<SoundFile> files = sound_files();
    for (const SoundFile& file : files) {
        // The enumerator serves as the index, matching the order in which the loop above filled
        // the table.
        const SharedFile& clip = clips[static_cast<std::size_t>(clip_for(file.folder, file.file))];
        if (!tree.add(file.folder + "/" + file.file, clip)) return false;
    }
    return true;
}

}  // namespace quarrion::fixture_assets
