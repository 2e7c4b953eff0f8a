#pragma once
// Presentation data of weapon cosmetics: their fire sounds, cue sounds, model
// digest and sight tags, read from "client/cosmetics/weapon-presentation.json".
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "world/models/weapon_model_set.h"

namespace quarrion::world {

inline constexpr std::size_t max_weapon_presentation_bytes = 128 * 1024;

// One entry of the file's "weapons" list. Keys: "id", "fire_gain",
// "fire_samples", "cues" (cue name to sound groups), "model_sha256" and
// "sight_tags" ({"front": [x, y, z], "rear": [x, y, z], "eye_distance": d}).
struct WeaponPresentation {
    std::string id;
    float fire_gain = 1.0f;
    std::vector<std::string> fire_samples;
    std::map<std::string, std::vector<std::string>> cues;
    std::string model_sha256;
    std::optional<WeaponSightTags> sight_tags;
};

// The file under the parent folder of `asset_root`. A missing, oversized or
// malformed file gives an empty list; entries without a text id are skipped
// and fields of the wrong type keep their defaults. Never throws.
std::vector<WeaponPresentation> load_weapon_presentations(const std::filesystem::path& asset_root);

// The record of one id, read from the file on each call (the file is small
// and callers keep what they need); nothing when absent.
std::optional<WeaponPresentation> weapon_presentation(const std::filesystem::path& asset_root,
                                                      std::string_view id);

}  // namespace quarrion::world
