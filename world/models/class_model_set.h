#pragma once
// Character model sets: the meshes of a class's body parts, its arms and the
// disguise block, built from the class's KV6 files under the asset root. Safe
// on a worker thread (each call reads its own files and shares nothing).
//
// File layout under the asset root, by the class's catalogue name in lower case
// ("soldier", "classic_soldier", ...):
//   kv6/characters/<name>/head.kv6, torso.kv6, torso_crouched.kv6, leg.kv6,
//   leg_crouched.kv6 (all required) and extra.kv6 (optional extra part);
//   the articulated first-person arms are the catalogue's arm model files
//   (required when the class names them); the disguise is kv6/block.kv6.
// The same leg model serves as the left and the right leg. Voxels stored pure
// black are the team-coloured ones (see Kv6Voxel).
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "world/map/voxel_types.h"
#include "world/models/kv6_model.h"

namespace quarrion::world {

// Part models that replace the class's own, by part name: "head", "torso",
// "torso_crouched" (or "torso_crouch"), "leg" (both legs), "leg_crouched" (or
// "leg_crouch"), "leg_left", "leg_right", "leg_left_crouched",
// "leg_right_crouched", "extra", "arms" (a one-piece arm model) and
// "arm_upper", "arm_lower" (articulated arms). Unknown names are ignored. A
// body part (the head and the head-wear in its place, torso, legs and the
// extra part) is fitted into the place of the class's own (fit_into_place),
// so that a skin made at another voxel size keeps the character's size; the
// arms are drawn at the arm scale and keep their own.
struct ClassModelOverrides {
    std::map<std::string, Kv6Model> parts;
    // Parts made in the Grimtrowel layout have their pivot at the model's
    // corner; the builder moves each such part's pivot to the centre of its top
    // face, where the class's own parts keep theirs.
    bool grimtrowel_layout = false;
};

struct ClassModelSet {
    ChunkMesh torso;
    ChunkMesh torso_crouched;
    ChunkMesh head;
    ChunkMesh leg_left;
    ChunkMesh leg_right;
    ChunkMesh leg_left_crouched;
    ChunkMesh leg_right_crouched;
    std::optional<ChunkMesh> extra;
    // Articulated arms: upper arm then lower arm, or empty for a class without.
    std::vector<ChunkMesh> arms;
    std::optional<ChunkMesh> one_piece_arms;  // only from an "arms" override
    // Previews in world axes: head on the torso, the legs below it side by side.
    ChunkMesh standing_preview;
    ChunkMesh head_preview;
};

struct ClassModelLoadResult {
    bool success = false;
    std::optional<ClassModelSet> set;
    std::vector<ChunkMesh> meshes;  // the set's articulated arm meshes, upper then lower
    std::string error;              // empty on success
};

// Scales `part` evenly until it fits inside the box of `place` (its largest
// extent against the room there) and moves it so that the centre of its top
// face lies on the centre of the top face of `place` (z grows downwards); a
// mesh of either without vertices, or flat along an axis, is left as it is.
void fit_into_place(ChunkMesh& part, const ChunkMesh& place);

// `detail` divides the models (Kv6Model::inverse_scaled; 0 and 1 keep full
// detail). The palette tints every part before the team colour is applied;
// `head_model` (may be null) replaces the class's head; `overrides` may be null.
ClassModelLoadResult load_class_models(const std::filesystem::path& asset_root,
                                       std::uint8_t class_id, VxlColor team_color,
                                       std::uint8_t detail,
                                       std::optional<std::array<std::uint8_t, 3>> palette,
                                       const Kv6Model* head_model,
                                       const ClassModelOverrides* overrides);

struct DisguiseModelSet {
    ChunkMesh standing;
    ChunkMesh crouched;  // the same block, 80 % of the height
};

struct DisguiseModelLoadResult {
    std::optional<DisguiseModelSet> set;
    std::string error;
};

// The block model in the disguise colour (every voxel's colour multiplied by
// colour / 255 after its team-coloured voxels took the colour).
DisguiseModelLoadResult load_disguise_models(const std::filesystem::path& asset_root,
                                             VxlColor color, std::uint8_t detail);

}  // namespace quarrion::world
