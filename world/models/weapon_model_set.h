#pragma once
// Weapon model sets: the meshes of a held tool in first or third person, with
// a cosmetic finish applied. Safe on a worker thread.
//
// File layout under the asset root, by the tool's catalogue name in lower case
// ("pistol", "rpg2", ...): kv6/weapons/<name>/view1.kv6 (required), view2.kv6
// and view3.kv6 (optional further first-person parts), sight.kv6 and
// sight_pin.kv6 (optional); third person held1.kv6 (required), held2.kv6 and
// held3.kv6 (optional).
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "world/models/kv6_model.h"
#include "world/map/voxel_types.h"

namespace quarrion::world {

// Sight points of a cosmetic's model, passed through to the view model unchanged.
struct WeaponSightTags {
    std::array<float, 3> front{};
    std::array<float, 3> rear{};
    float eye_distance = 0.0f;

    friend bool operator==(const WeaponSightTags&, const WeaponSightTags&) = default;
};

// A weapon cosmetic applied by the loader: `model` (or else the KV6 file
// `asset`, relative to the asset root) replaces the first part; `palette`
// tints every part unless it is (0, 0, 0); a positive `scale` multiplies the
// first part's scale; `pivot` replaces the first part's pivot unless all zero;
// `sight_model` and `sight_pivot` do the same for the sight.
struct WeaponCosmeticFinish {
    std::string asset;
    std::array<std::uint8_t, 3> palette{};
    std::shared_ptr<const Kv6Model> model;
    float scale = 0.0f;
    std::array<float, 3> pivot{};
    std::optional<std::array<float, 3>> sight_pivot;
    std::optional<WeaponSightTags> sight_tags;
    std::shared_ptr<const Kv6Model> sight_model;
};

// One mesh of the set with the values the view model reads beside it.
struct WeaponModelPart {
    ChunkMesh mesh;
    std::size_t voxel_count = 0;
    float scale = 1.0f;  // the model's scale after the detail reduction
    std::array<float, 3> pivot{};
    ViewModelMuzzleTip muzzle_tip;
};

struct WeaponModelSet {
    std::uint8_t tool = 0;
    bool third_person = false;
    std::vector<WeaponModelPart> parts;  // in order; 1 to 3
    std::optional<WeaponModelPart> sight;
    std::optional<WeaponModelPart> sight_pin;
    std::optional<WeaponSightTags> sight_tags;  // from the finish
};

struct WeaponModelLoadResult {
    bool success = false;
    WeaponModelSet set;  // meaningful only on success
    std::string error;
};

// `tint` multiplies the colour channels; `team_color` (when given) paints the
// team-coloured voxels; `detail` divides the models (0 and 1 keep full detail);
// `finish` may be null.
WeaponModelLoadResult load_weapon_models(const std::filesystem::path& asset_root, std::uint8_t tool,
                                         std::array<float, 3> tint,
                                         std::optional<VxlColor> team_color, std::uint8_t detail,
                                         const WeaponCosmeticFinish* finish, bool third_person);

// A copy whose vertex colours are multiplied by the factors (clamped to 255).
WeaponModelSet tinted_weapon_models(const WeaponModelSet& set, std::array<float, 3> factors);

}  // namespace quarrion::world
