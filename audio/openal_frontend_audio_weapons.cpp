// The engine's weapon and cosmetic sounds: the tables loaded at start from the
// weapon catalogue and the cosmetic presentations, and the shots, reloads,
// cues and barrels played from them with their seeded detune.
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio/openal_frontend_audio.h"
#include "audio/openal_frontend_audio_internal.h"
#include "audio/sound_group.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/weapon_presentation.h"

namespace quarrion::audio {

namespace {

// The random detune of a weapon cue group, in semitones either side.
float weapon_cue_pitch_range(std::string_view group, std::size_t cue) {
    // The same group detunes differently by slot: "woosh" as a throwing cue gets 0.8 semitones, as
    // a swing 0.4. Names are matched whole, so a group not listed here plays without detune.
    if (group == "woosh")
        return cue == static_cast<std::size_t>(world::WeaponCue::throwing) ? 0.8f : 0.4f;
    if (group == "whack" || group == "molotov_throw" || group == "grenadebounce") return 0.8f;
    if (group == "hitground" || group == "hitground_super" || group == "hitground_zombie" ||
        group == "zombiehand_hit") {
        return 0.4f;
    }
    return 0.0f;
}

// Picks one of the definition's cues through a member pointer, so shoot, reload and reload-done
// share one lookup. An id the catalogue lacks gives NaN bounds, which retail_sound_pitch_ratio
// turns into a ratio of 1.0.
world::RetailCue weapon_sound(std::uint8_t weapon,
                              world::RetailCue world::WeaponDefinition::*field) {
    const world::WeaponDefinition* definition = world::find_weapon_definition(weapon);
    if (definition == nullptr) return {"", NAN, NAN};
    return definition->*field;
}

}  // namespace

// Fills the per-weapon tables by weapon id, then the cosmetic maps by cosmetic id. The play
// methods only index these tables, so a group that yields no buffers here leaves its event silent.
void OpenAlFrontendAudio::Impl::load_weapon_sounds() {
    const std::filesystem::path folder = config.asset_root / "sounds";
    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        const std::size_t w = weapon.id;
        // The tables hold weapon_count rows; a larger catalogue id would write past their end.
        if (w >= weapon_count) continue;
        weapon_shoot_buffers[w] = load_optional_group(weapon.shoot_sound.name, folder);
        weapon_reload_buffers[w] = load_optional_group(weapon.reload_sound.name, folder);
        weapon_reload_done_buffers[w] = load_optional_group(weapon.reload_done_sound.name, folder);
        for (std::size_t c = 0; c < world::weapon_cue_count; ++c) {
            const std::string_view group = weapon.cue_sounds[c];
            weapon_cue_buffers[w][c] = load_optional_group(group, folder);
            // The range is worked out once per slot and stored as a symmetric pair, such as {-0.4,
            // 0.4}, so play_weapon_cue needs no group name.
            const float x = weapon_cue_pitch_range(group, c);
            weapon_cue_pitch[w][c] = {-x, x};
        }
    }
    // Cosmetic sounds lie beside the asset root, not in it: a root of "game/assets" gives
    // "game/client/cosmetics/sounds".
    const std::filesystem::path cosmetics =
        config.asset_root.parent_path() / "client/cosmetics/sounds";
    for (const world::WeaponPresentation& p : world::load_weapon_presentations(config.asset_root)) {
        if (!p.fire_samples.empty()) {
            std::vector<std::uint32_t> ids;
            for (const std::string& group : p.fire_samples) {
                const std::vector<std::uint32_t> more = load_optional_group(group, cosmetics);
                ids.insert(ids.end(), more.begin(), more.end());
            }
            // The first presentation with samples wins for a repeated id. One whose samples all
            // come back empty gets no entry, so play_weapon_shoot keeps the weapon's own shots for
            // it.
            if (!ids.empty() && cosmetic_fire.find(p.id) == cosmetic_fire.end()) {
                cosmetic_fire[p.id] = {std::move(ids), p.fire_gain};
            }
        }
        for (const auto& [cue, groups] : p.cues) {
            if (groups.empty()) continue;
            // Unlike the fire samples, a repeated id and cue adds to the existing list. The entry
            // is made before loading and may stay empty, which play_cosmetic_cue checks for.
            std::vector<std::uint32_t>& ids = cosmetic_cues[p.id][cue];
            for (const std::string& group : groups) {
                const std::vector<std::uint32_t> more = load_optional_group(group, cosmetics);
                ids.insert(ids.end(), more.begin(), more.end());
            }
        }
    }
}

// Common path of shots, reloads and cues: `variant` chooses the sample, while the pitch is drawn
// anew between `low` and `high` semitones on each call.
void OpenAlFrontendAudio::Impl::play_variant(const std::vector<std::uint32_t>& list,
                                             std::uint8_t weapon, std::uint8_t variant, float low,
                                             float high, SoundPosition position, float gain,
                                             bool relative, bool reverb_send) {
    // Leaving here keeps the modulo below from dividing by zero, and a silent event does not
    // advance the counter.
    if (list.empty()) return;
    const std::uint64_t n = ++variant_counter;
    // The weapon id sits in bits 16 to 23 and the variant in bits 0 to 7, mixed with the low 32
    // bits of the multiplied counter. Weapon 2, variant 3 and n = 1 give 0x20003 ^ 0x7F4A7C15 =
    // 0x7F487C16. The counter makes repeats of the same shot differ in pitch.
    const std::uint32_t seed = (static_cast<std::uint32_t>(weapon) << 16) ^ variant ^
                               static_cast<std::uint32_t>(n * 0x7F4A7C15ull);
    const float pitch = retail_sound_pitch_ratio(low, high, seed);
    // The modulo accepts any variant: 7 with three samples plays index 1. A relative sound drops
    // the caller's position and plays at the origin.
    play(list[variant % list.size()], relative ? SoundPosition{} : position, gain, relative, false,
         0.0f, 0.15f, SpatialSoundProfile::local, pitch, reverb_send, 0);
}

// True only when the slot has loaded buffers, not merely a group name. The bounds are tested
// first, because the index is valid only after them.
bool OpenAlFrontendAudio::has_weapon_cue(std::uint8_t weapon, world::WeaponCue cue) const {
    const auto c = static_cast<std::size_t>(cue);
    return weapon < Impl::weapon_count && c < world::weapon_cue_count &&
           !impl_->weapon_cue_buffers[weapon][c].empty();
}

bool OpenAlFrontendAudio::has_cosmetic_fire(std::string_view cosmetic_id) const {
    return impl_->cosmetic_fire.find(cosmetic_id) != impl_->cosmetic_fire.end();
}

// A cosmetic changes the samples and scales the gain, but the pitch range stays that of the
// weapon's shoot cue. A weapon id out of range plays nothing, even with a known cosmetic.
void OpenAlFrontendAudio::play_weapon_shoot(std::uint8_t weapon, std::uint8_t variant,
                                            SoundPosition position, float gain, bool relative,
                                            SpatialSoundProfile /*profile*/,
                                            std::string_view cosmetic_id) {
    Impl& m = *impl_;
    if (weapon >= Impl::weapon_count) return;
    // A pointer, so that switching to the cosmetic list copies no buffers; both lists belong to
    // Impl and outlive the call.
    const std::vector<std::uint32_t>* list = &m.weapon_shoot_buffers[weapon];
    if (const auto cosmetic = m.cosmetic_fire.find(cosmetic_id);
        cosmetic != m.cosmetic_fire.end()) {
        list = &cosmetic->second.sound_ids;
        gain *= cosmetic->second.gain;
    }
    const world::RetailCue range = weapon_sound(weapon, &world::WeaponDefinition::shoot_sound);
    // Reverb is sent for positional shots only, hence the negated `relative`; the reload methods
    // follow the same rule.
    m.play_variant(*list, weapon, variant, range.pitch_low, range.pitch_high, position, gain,
                   relative, !relative);
}

void OpenAlFrontendAudio::play_weapon_reload(std::uint8_t weapon, std::uint8_t variant,
                                             SoundPosition position, float gain, bool relative) {
    if (weapon >= Impl::weapon_count) return;
    const world::RetailCue range = weapon_sound(weapon, &world::WeaponDefinition::reload_sound);
    impl_->play_variant(impl_->weapon_reload_buffers[weapon], weapon, variant, range.pitch_low,
                        range.pitch_high, position, gain, relative, !relative);
}

void OpenAlFrontendAudio::play_weapon_reload_done(std::uint8_t weapon, std::uint8_t variant,
                                                  SoundPosition position, float gain,
                                                  bool relative) {
    if (weapon >= Impl::weapon_count) return;
    const world::RetailCue range =
        weapon_sound(weapon, &world::WeaponDefinition::reload_done_sound);
    impl_->play_variant(impl_->weapon_reload_done_buffers[weapon], weapon, variant, range.pitch_low,
                        range.pitch_high, position, gain, relative, !relative);
}

void OpenAlFrontendAudio::play_weapon_cue(std::uint8_t weapon, world::WeaponCue cue,
                                          std::uint8_t variant, SoundPosition position, float gain,
                                          bool relative, SpatialSoundProfile /*profile*/) {
    const auto c = static_cast<std::size_t>(cue);
    // Both indices are checked before either table is read, since the cue value is cast from an
    // enum and could exceed the last slot.
    if (weapon >= Impl::weapon_count || c >= world::weapon_cue_count) return;
    const auto& range = impl_->weapon_cue_pitch[weapon][c];
    // The dry-fire click is sent to the reverb even when relative, unlike the other cues.
    impl_->play_variant(impl_->weapon_cue_buffers[weapon][c], weapon, variant, range[0], range[1],
                        position, gain, relative, !relative || cue == world::WeaponCue::dry_fire);
}

// Returns false when the cosmetic, the cue or its samples are absent, so the caller can tell that
// nothing was requested. True means that play was called, not that a sound was heard.
bool OpenAlFrontendAudio::play_cosmetic_cue(std::string_view cosmetic_id, std::string_view cue_name,
                                            std::uint8_t variant, SoundPosition position,
                                            float gain, bool relative) {
    Impl& m = *impl_;
    const auto cosmetic = m.cosmetic_cues.find(cosmetic_id);
    if (cosmetic == m.cosmetic_cues.end()) return false;
    const auto cue = cosmetic->second.find(cue_name);
    if (cue == cosmetic->second.end() || cue->second.empty()) return false;
    // Cosmetic cues play at a fixed ratio of 1.0, so they draw no detune and leave variant_counter
    // alone.
    m.play(cue->second[variant % cue->second.size()], position, gain, relative, false, 0.0f, 0.15f,
           SpatialSoundProfile::local, 1.0f, !relative, 0);
    return true;
}

// Plays one of two fixed samples by name rather than from the weapon tables, so it takes neither a
// weapon id nor a variant.
void OpenAlFrontendAudio::play_double_shotgun_barrel(bool second_barrel, SoundPosition position,
                                                     float gain, bool relative,
                                                     SpatialSoundProfile profile) {
    Impl& m = *impl_;
    // Checked before the counter moves, so a refused call does not shift the pitch sequence shared
    // with play_variant.
    if (!m.started() || !m.on_owner()) return;
    const std::uint64_t n = ++m.variant_counter;
    // The seed comes from the counter alone. The range of 0.8 semitones either way gives ratios
    // from about 0.955 to 1.047.
    const float pitch =
        retail_sound_pitch_ratio(-0.8f, 0.8f, static_cast<std::uint32_t>(n * 0x7F4A7C15ull));
    m.play_named_or_defer("sounds",
                          second_barrel ? "shotgun_double_fire02" : "shotgun_double_fire01",
                          {relative ? SoundPosition{} : position, gain, relative, false, 0.0f,
                           0.15f, profile, pitch, !relative, 0});
}

}  // namespace quarrion::audio
