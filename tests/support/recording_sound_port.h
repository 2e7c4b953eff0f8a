/*
 * Each request appends one entry tagged with a short op string, copies arguments into a common set
 * of fields and, where an answer is due, takes it from public members that a test sets beforehand.
 * What a field means depends on the op, so a test selects entries by op before it compares fields.
 * Loops known by handle are also tracked in a set of those still open, while loops known by slot
 * leave only their entries. The const queries record nothing.
 */
#pragma once
// A sound port that plays nothing and records every request in order, for
// the tests of the frontend's cue direction. Loop handles count up from 1;
// `refuse_loops` makes every loop start answer 0.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/sound/sound_port.h"

namespace quarrion::test {

// One request in a form shared by every op. Fields that an op does not fill keep these defaults,
// so a gain of 0 can also mean that the request carried no gain.
struct SoundCall {
    std::string op;
    // Also holds "cosmetic/cue" for cosmetic cues, and the weapon number as text for a loop
    // stopped with a tail.
    std::string name;      // sound, line, loop or music name
    // Also holds a bullet impact's selector, a named loop's slot, 1 or 0 for zooming in or out,
    // and 1 or 2 for the first or second shotgun barrel.
    std::uint32_t id = 0;  // sound id, weapon, voice key or loop handle
    std::uint8_t cue = 0;  // weapon cue
    audio::SoundPosition position;
    float gain = 0.0f;
    float pitch = 1.0f;
    float rolloff = 0.0f;
    bool relative = false;
    bool priority = false;
};

class RecordingSoundPort final : public frontend::SoundPort {
public:
    // Only ever grows here; even stop_all adds an entry instead of clearing it.
    std::vector<SoundCall> calls;
    // Holds handles from the weapon and named voice loops. Loops addressed by slot never enter it.
    std::set<std::uint32_t> open_loops;  // started and not yet stopped
    bool refuse_loops = false;
    // Also refuses named loops, ambience preloads and ambient one-shots. Cosmetic cues have a
    // switch of their own.
    bool refuse_named = false;  // named one-shots, voice lines and music answer false
    // last_error returns this whether or not anything was refused.
    std::string error = "refused";
    float music = 0.8f;
    bool cosmetic_cues = true;   // play_cosmetic_cue answers this
    bool cosmetic_fire = false;  // has_cosmetic_fire answers this
    // has_weapon_cue answers true for these (weapon * 16 + cue).
    std::set<std::uint32_t> weapon_cues;
    // What environment_audio returns. Applying a state records it but does not change this, so a
    // test sets it directly.
    audio::EnvironmentAudioState environment;

    // Returns copies in the order of the requests, so the result stays valid when later calls make
    // the list grow.
    std::vector<SoundCall> of(std::string_view op) const {
        std::vector<SoundCall> found;
        for (const SoundCall& call : calls)
            if (call.op == op) found.push_back(call);
        return found;
    }
    // Keeps order and duplicates but skips entries without a name. It mixes ops, so the weapon
    // number of a loop stopped with a tail shows up among the sound names.
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const SoundCall& call : calls)
            if (!call.name.empty()) found.push_back(call.name);
        return found;
    }

    void play_pitched_one_shot(std::uint32_t sound_id, audio::SoundPosition position, float gain,
                               float pitch, bool relative) override {
        SoundCall& c = record("pitched");
        c.id = sound_id;
        c.position = position;
        c.gain = gain;
        c.pitch = pitch;
        c.relative = relative;
    }
    // The unnamed float and the final flag are not kept, so a test cannot check them here. The
    // entry is made before the answer, so a refused request still appears in calls.
    bool play_named_one_shot(std::string_view name, audio::SoundPosition position, float gain,
                             bool relative, float, float rolloff, bool priority, float pitch,
                             bool) override {
        SoundCall& c = record("named");
        c.name = std::string(name);
        c.position = position;
        c.gain = gain;
        c.pitch = pitch;
        c.rolloff = rolloff;
        c.relative = relative;
        c.priority = priority;
        return !refuse_named;
    }
    bool play_named_voice_line(std::uint16_t voice_key, std::string_view name,
                               audio::SoundPosition position, float gain, bool relative) override {
        SoundCall& c = record("voice", position, gain, relative);
        c.name = std::string(name);
        c.id = voice_key;
        return !refuse_named;
    }
    void play_one_shot(std::uint32_t sound_id, audio::SoundPosition position, float gain) override {
        SoundCall& c = record("one_shot");
        c.id = sound_id;
        c.position = position;
        c.gain = gain;
    }
    // The interface passes no position or flag here; relative is set by hand so that the entry
    // compares like other head-relative sounds.
    void play_head_relative_one_shot(std::uint32_t sound_id, float gain) override {
        SoundCall& c = record("head_relative");
        c.id = sound_id;
        c.gain = gain;
        c.relative = true;
    }
    void play_bullet_impact(std::uint8_t selector, audio::SoundPosition position,
                            float gain) override {
        SoundCall& c = record("bullet_impact");
        c.id = selector;
        c.position = position;
        c.gain = gain;
    }
    void play_zoom_toggle(bool zoom_in) override { record("zoom").id = zoom_in ? 1 : 0; }
    void play_menu_confirm() override { record("menu_confirm"); }
    void play_menu_back() override { record("menu_back"); }
    void play_menu_scroll() override { record("menu_scroll"); }
    // The unnamed byte and the spatial profile are dropped here, as they are in the other weapon
    // methods that take them.
    void play_weapon_cue(std::uint8_t weapon, world::WeaponCue cue, std::uint8_t,
                         audio::SoundPosition position, float gain, bool relative,
                         audio::SpatialSoundProfile) override {
        SoundCall& c = record("weapon_cue", position, gain, relative);
        c.id = weapon;
        c.cue = static_cast<std::uint8_t>(cue);
    }
    bool has_weapon_cue(std::uint8_t weapon, world::WeaponCue cue) const override {
        // Weapon 3 with cue value 5 looks up 3 * 16 + 5 = 53. The keys stay distinct only while
        // cue values are below 16.
        return weapon_cues.contains(weapon * 16u + static_cast<std::uint32_t>(cue));
    }
    bool has_cosmetic_fire(std::string_view) const override { return cosmetic_fire; }
    void play_weapon_shoot(std::uint8_t weapon, std::uint8_t, audio::SoundPosition position,
                           float gain, bool relative, audio::SpatialSoundProfile,
                           std::string_view cosmetic_id) override {
        SoundCall& c = record("shoot", position, gain, relative);
        c.id = weapon;
        // A shot without a cosmetic id gets an empty name, so names() leaves it out.
        c.name = std::string(cosmetic_id);
    }
    void play_weapon_reload(std::uint8_t weapon, std::uint8_t, audio::SoundPosition position,
                            float gain, bool relative) override {
        SoundCall& c = record("reload", position, gain, relative);
        c.id = weapon;
    }
    void play_weapon_reload_done(std::uint8_t weapon, std::uint8_t, audio::SoundPosition position,
                                 float gain, bool relative) override {
        SoundCall& c = record("reload_done", position, gain, relative);
        c.id = weapon;
    }
    void play_double_shotgun_barrel(bool second_barrel, audio::SoundPosition position, float gain,
                                    bool relative, audio::SpatialSoundProfile) override {
        SoundCall& c = record("shotgun_barrel", position, gain, relative);
        c.id = second_barrel ? 2 : 1;
    }
    // The entry's id is the weapon, not the new handle. A test learns the handle from the return
    // value or from open_loops, and a refused start is recorded all the same.
    std::uint32_t start_weapon_loop(std::uint8_t weapon, world::WeaponCue cue,
                                    audio::SoundPosition position, float gain, bool relative,
                                    audio::SpatialSoundProfile) override {
        SoundCall& c = record("start_weapon_loop", position, gain, relative);
        c.id = weapon;
        c.cue = static_cast<std::uint8_t>(cue);
        return open_loop();
    }
    std::uint32_t start_named_voice_loop(std::string_view name, audio::SoundPosition position,
                                         float gain, bool relative,
                                         audio::SpatialSoundProfile) override {
        SoundCall& c = record("start_loop", position, gain, relative);
        c.name = std::string(name);
        return open_loop();
    }
    // The handle is recorded as given, without a check that the loop is open, so a test can notice
    // updates sent to a loop already stopped.
    void update_weapon_loop(std::uint32_t handle, audio::SoundPosition position, float pitch,
                            float gain) override {
        SoundCall& c = record("update_loop");
        c.id = handle;
        c.position = position;
        c.gain = gain;
        c.pitch = pitch;
    }
    void stop_weapon_loop(std::uint32_t handle) override {
        SoundCall& c = record("stop_loop");
        c.id = handle;
        // Erasing a handle that is not in the set, such as the 0 of a refused start, does nothing.
        open_loops.erase(handle);
    }
    void stop_weapon_loop_with_tail(std::uint32_t handle, std::uint8_t weapon,
                                    world::WeaponCue tail_cue, audio::SoundPosition position,
                                    float gain, bool relative,
                                    audio::SpatialSoundProfile) override {
        SoundCall& c = record("stop_loop_tail", position, gain, relative);
        c.id = handle;
        c.cue = static_cast<std::uint8_t>(tail_cue);
        // The id already holds the handle, so the weapon goes into the name as text: weapon 12
        // becomes "12".
        c.name = std::to_string(weapon);
        open_loops.erase(handle);
    }
    bool play_cosmetic_cue(std::string_view cosmetic_id, std::string_view cue_name, std::uint8_t,
                           audio::SoundPosition position, float gain, bool relative) override {
        SoundCall& c = record("cosmetic_cue", position, gain, relative);
        // Both parts share one field: cosmetic "a" with cue "b" is recorded as "a/b".
        c.name = std::string(cosmetic_id) + "/" + std::string(cue_name);
        return cosmetic_cues;
    }
    bool start_named_loop(std::uint8_t slot, std::string_view name, bool ambients,
                          audio::SoundPosition position, float gain, bool relative, float rolloff,
                          float) override {
        // One method yields two ops, so a test tells ambient loops from the others by op and not
        // by slot.
        SoundCall& c = record(ambients ? "ambient_loop" : "server_loop");
        c.name = std::string(name);
        c.id = slot;
        c.position = position;
        c.gain = gain;
        c.relative = relative;
        c.rolloff = rolloff;
        return !refuse_named;
    }
    void update_named_loop(std::uint8_t slot, audio::SoundPosition position) override {
        SoundCall& c = record("move_server_loop");
        c.id = slot;
        c.position = position;
    }
    void set_named_loop_mix(std::uint8_t slot, float gain, bool make_relative) override {
        SoundCall& c = record("mix_server_loop");
        c.id = slot;
        c.gain = gain;
        c.relative = make_relative;
    }
    void stop_named_loop(std::uint8_t slot) override { record("stop_server_loop").id = slot; }
    void stop_named_loops() override { record("stop_server_loops"); }
    bool preload_named_ambience_async(std::string_view name) override {
        record("preload_ambient").name = std::string(name);
        return !refuse_named;
    }
    bool play_named_ambient_one_shot(std::string_view name, audio::SoundPosition position,
                                     float gain, bool relative, float rolloff, float) override {
        SoundCall& c = record("ambient", position, gain, relative);
        c.name = std::string(name);
        c.rolloff = rolloff;
        return !refuse_named;
    }
    void stop_ambience() override { record("stop_ambience"); }
    bool play_secondary_menu_music() override {
        record("secondary_music");
        return !refuse_named;
    }
    bool play_named_music(std::string_view name, float start_offset) override {
        SoundCall& c = record("music");
        c.name = std::string(name);
        // The start offset travels in gain, as SoundCall has no field for it.
        c.gain = start_offset;
        return !refuse_named;
    }
    void stop_menu_music() override { record("stop_music"); }
    float music_volume() const override { return music; }
    void set_listener_pose(audio::SoundPosition position, const std::array<float, 3>& forward,
                           const std::array<float, 3>&) override {
        SoundCall& c = record("listener");
        c.position = position;
        // Only the first component of the forward vector is kept, in gain; the other two and the
        // second vector are dropped.
        c.gain = forward[0];
    }
    void apply_environment_audio(const audio::EnvironmentAudioState& state) override {
        SoundCall& c = record("environment");
        // Three values of the state borrow unrelated fields: reverb gain in gain, decay seconds in
        // pitch and enclosure in rolloff.
        c.gain = state.reverb_gain;
        c.pitch = state.decay_seconds;
        c.rolloff = state.enclosure;
    }
    audio::EnvironmentAudioState environment_audio() const override { return environment; }
    void stop_all() override {
        record("stop_all");
        // The handle counter is not reset, so a handle from before the stop is not given to a
        // later loop.
        open_loops.clear();
    }
    std::string_view last_error() const override { return error; }

private:
    // The reference points into calls and is valid only until the next entry is added, as growth
    // may move the elements. Callers fill it at once and do not keep it.
    SoundCall& record(const char* op) {
        calls.emplace_back();
        calls.back().op = op;
        return calls.back();
    }
    // For requests that carry position, gain and the relative flag together; the caller then adds
    // only what is particular to its op.
    SoundCall& record(const char* op, audio::SoundPosition position, float gain, bool relative) {
        SoundCall& c = record(op);
        c.position = position;
        c.gain = gain;
        c.relative = relative;
        return c;
    }
    // A refused start uses up no handle: after handles 1 and 2, a refusal returns 0 and the next
    // accepted start gets 3.
    std::uint32_t open_loop() {
        if (refuse_loops) return 0;
        open_loops.insert(next_handle_);
        return next_handle_++;
    }
    // Starts at 1 because 0 is the answer for a refused loop.
    std::uint32_t next_handle_ = 1;
};

}  // namespace quarrion::test
