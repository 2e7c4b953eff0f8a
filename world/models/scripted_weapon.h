#pragma once
// Scripted weapon skins: a skin pack's AngelScript animates the first-person
// weapon by naming model draws and sound requests each frame. The script is
// outside input: it sees only a string type of ours (the standard string
// add-on's core interface over memory counted per skin), the array and math
// add-ons and the few functions below, no files, processes or network. A
// script nested too deeply is refused before it is compiled, and each call
// runs under a line budget, a deadline, a call depth limit and memory caps
// ("Skin exceeded its memory limit"); a skin whose call failed once stays
// disabled. One object per skin, owning its script
// engine; an object is used by one thread at a time, and separate objects may
// run on separate threads (the inventory renders skin previews off the main
// thread).
//
// Pack layout: the description file (JSON) sits in the pack folder:
//   {"script": "skin.as",
//    "resources": [{"name": "body", "path": "models/body.kv6", "kind": "model"},
//                  {"name": "arm", "path": "models/arm.kv6", "kind": "model",
//                   "hand": "lower_arm"},
//                  {"name": "shot", "path": "sounds/shot.ogg", "kind": "sound"},
//                  {"name": "flash", "path": "flash/flash.png", "kind": "image"}],
//    "variants": [...]}                       (see skin_variant.h)
// Paths are relative to the pack folder and must stay inside it. The script
// defines `void NativeTick(const SkinInput &in input)` and may call
//   void DrawModel(uint resource, float x, float y, float z,
//                  float pitch, float yaw, float roll, float scale)
//   void DrawModelMatrix(uint resource, const array<float> &in m)  (16, column-major)
//   void PlaySound(uint resource, float volume, float pitch)
//   int  ResourceIndex(const string &in name)   (-1 when absent)
//   int  Option(const string &in option)        (the chosen choice's script value, -1)
// and use `string`: = + += (with strings, numbers and bools) == != < > [] length
// resize isEmpty substr findFirst findLast insert erase, parseInt, parseFloat.
#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "world/map/voxel_types.h"
#include "world/models/skin_variant.h"

namespace quarrion::world {

struct ClassModelOverrides;

namespace scripted_weapon_limits {
// Script lines one call may run (the global initialisers, or one NativeTick).
inline constexpr std::uint64_t line_budget = 200'000;
// Time one call may take; a call stops at the first line after it (time the
// thread spent waiting for the processor does not count).
inline constexpr std::chrono::milliseconds call_deadline{5};
inline constexpr std::size_t max_call_depth = 256;  // nested script calls
// Refused before compiling (see script_nesting.h).
inline constexpr std::size_t max_nesting = 128;
inline constexpr std::size_t max_type_nesting = 8;
inline constexpr std::size_t max_script_bytes = 256 * 1024;
inline constexpr std::size_t max_resources = 256;
inline constexpr std::size_t max_model_draws = 256;
inline constexpr std::size_t max_sound_requests = 32;
inline constexpr std::size_t max_stack_bytes = 256 * 1024;
// Live script objects and arrays of one skin, by count and by memory. The
// memory also bounds the handles a script can hold to one object below the
// script library's limit on references (a million).
inline constexpr std::size_t max_objects = 16'384;
inline constexpr std::size_t max_object_bytes = 6 * 1024 * 1024;
inline constexpr std::size_t max_string_bytes = 16 * 1024 * 1024;  // all script strings of one skin
}  // namespace scripted_weapon_limits

// What the skin sees each frame; the member names are the script's.
struct SkinInput {
    float dt = 0.0f;
    float aim = 0.0f;
    float sprint = 0.0f;
    float raise = 0.0f;
    float ready = 0.0f;
    float reload = 0.0f;
    bool reloading = false;
    bool fired = false;
    bool started = false;
    bool finished = false;
    bool muted = false;
    std::int32_t ammo = 0;
    std::int32_t clip = 0;
    float sx = 0.0f;
    float sy = 0.0f;
    float sz = 0.0f;
    float tx = 0.0f;
    float ty = 0.0f;
    float tz = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
};

struct SkinModelDraw {
    std::uint64_t resource = 0;
    std::array<float, 16> transform{};  // column-major
};

struct SkinSoundRequest {
    std::uint64_t resource = 0;
    float volume = 1.0f;
    float pitch = 1.0f;
};

struct SkinFrame {
    std::vector<SkinModelDraw> models;
    std::vector<SkinSoundRequest> sounds;
};

namespace skin_resource_kind {
inline constexpr std::uint8_t model = 0;
inline constexpr std::uint8_t image = 1;
inline constexpr std::uint8_t sound = 2;
}  // namespace skin_resource_kind

struct SkinResource {
    std::string name;
    std::filesystem::path path;  // absolute, inside the pack; empty for none
    std::uint8_t kind = skin_resource_kind::model;
    std::uint8_t hand_part = 0;  // 0 ordinary, 1 the pack's lower arm, 2 its upper arm
};

// Smooths the sway the skin receives and scales it by the player's weapon
// motion setting (0 still .. 1 full). Reset by value-initialising.
struct ScriptedWeaponMotion {
    std::array<float, 3> sway{};
    void apply(SkinInput& input, float weapon_motion);
};

class ScriptedWeapon {
public:
    ScriptedWeapon();
    ~ScriptedWeapon();
    ScriptedWeapon(const ScriptedWeapon&) = delete;
    ScriptedWeapon& operator=(const ScriptedWeapon&) = delete;

    // Reads the description, its resources and variants, compiles the script
    // and runs its global initialisers. On failure the object stays unloaded.
    bool load(const std::filesystem::path& description, std::string& error,
              const SkinVariantSelection& selection = {});
    // Runs NativeTick once; the frame is replaced by what it asked for. False
    // with "Skin exceeded its execution budget" when it ran too long. After a
    // failed call every later one fails at once, naming the first failure.
    bool update(const SkinInput& input, std::string& error);
    // Why the loaded skin stopped running; empty while it runs.
    const std::string& failure() const;
    // The time later calls (and the next load's initialisers) may take; the
    // default is scripted_weapon_limits::call_deadline.
    void set_call_deadline(std::chrono::microseconds deadline);
    const SkinFrame& frame() const;
    const std::vector<SkinResource>& resources() const;
    const SkinVariant& variant() const;
    bool loaded() const;
    // The model resource meshed with its team-coloured voxels in `color`; a
    // hand part takes the matching "arm_lower"/"arm_upper" override when given.
    // Empty for anything that is not a loadable model.
    ChunkMesh model_mesh(std::size_t resource, VxlColor color,
                         const ClassModelOverrides* overrides) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace quarrion::world
