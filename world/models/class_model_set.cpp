/*
 * Turns KV6 voxel models into the meshes of a playable class, plus the standing and crouched
 * meshes of the block disguise. Class parts pass through one PartBuilder, which holds the caller's
 * detail, palette, team colour and overrides, so a part read from disk and one supplied by the
 * caller end up processed alike. Replacement body parts are scaled into the box of the class's own
 * part, while replacement arms are used at their own size. The standing preview is assembled last
 * because it is positioned from the bounds of the finished torso, head and legs. Failures are
 * returned as text in the result.
 */
#include "world/models/class_model_set.h"

#include <algorithm>
#include <limits>

#include "core/ascii_case.h"
#include "world/gameplay/class_catalog.h"
#include "world/map/chunk_mesher.h"

namespace quarrion::world {

namespace {

constexpr std::array<float, 3> neutral_tint{1.0f, 1.0f, 1.0f};
constexpr float disguise_crouch_height = 0.8f;

// Appends `part` to `into`, moved by `offset`.
void append_mesh(ChunkMesh& into, const ChunkMesh& part, std::array<float, 3> offset) {
    // Taken before any vertex is added, so the part's indices can be shifted past those already
    // present. With 24 vertices in place, the part's index 3 becomes 27.
    const auto base = static_cast<std::uint32_t>(into.vertices.size());
    // Each vertex is a copy, so the part keeps its own positions and can be appended elsewhere
    // with another offset. The part must not be the target mesh itself, since growing the vector
    // would invalidate this loop.
    for (ChunkVertex v : part.vertices) {
        for (int axis = 0; axis < 3; ++axis) {
            v.position[axis] += offset[axis];
            into.bounds_min[axis] = std::min(into.bounds_min[axis], v.position[axis]);
            into.bounds_max[axis] = std::max(into.bounds_max[axis], v.position[axis]);
        }
        into.vertices.push_back(v);
    }
    for (std::uint32_t index : part.indices)
        into.indices.push_back(base + index);
}

// Borrows the asset root and the overrides, so both must outlive the builder.
struct PartBuilder {
    const std::filesystem::path& asset_root;
    std::filesystem::path folder;
    VxlColor team_color;
    std::uint8_t detail;
    std::optional<std::array<std::uint8_t, 3>> palette;
    const ClassModelOverrides* overrides;
    ChunkMesherConfig config{};
    // Written only by read(); a later successful read does not clear it.
    std::string error;

    // The pointer refers to an entry of the caller's overrides and is null when there are none or
    // the name is missing.
    const Kv6Model* override_for(const std::string& name) const {
        if (!overrides) return nullptr;
        const auto found = overrides->parts.find(name);
        return found == overrides->parts.end() ? nullptr : &found->second;
    }

    // Takes the model by value, so the pivot, scale and colour changes never reach the caller's
    // override or head model.
    ChunkMesh finish(Kv6Model model, bool from_override) const {
        // The pivot moves to the middle of x and y at z 0, using the size before any detail
        // scaling. A model 8 wide and 6 long gets the pivot (4, 3, 0).
        if (from_override && overrides && overrides->grimtrowel_layout)
            model.pivot = {static_cast<float>(model.size_x) * 0.5f,
                           static_cast<float>(model.size_y) * 0.5f, 0.0f};
        if (detail > 1) model = model.inverse_scaled(detail);
        if (palette) model.apply_cosmetic_palette(*palette);
        model.apply_default_color(team_color);
        return model.mesh(config, neutral_tint);
    }

    std::optional<Kv6Model> read(const std::filesystem::path& file) {
        std::string reason;
        auto model = Kv6Model::load_file(file, &reason);
        if (!model) error = "class model failed to load: " + reason;
        return model;
    }

    // `replacement`, which takes the place of the class's own part in
    // `file`, fitted into that part's box (fit_into_place); as it is when
    // the class has no such file.
    ChunkMesh in_place_of(ChunkMesh replacement, const std::filesystem::path& file) const {
        if (!std::filesystem::is_regular_file(file)) return replacement;
        std::string reason;
        // An own part that fails to load only skips the fitting: the replacement is used at its
        // own size and no error is recorded. The own part is finished with the same detail
        // setting, so the two boxes are comparable.
        if (const std::optional<Kv6Model> own = Kv6Model::load_file(file, &reason))
            fit_into_place(replacement, finish(*own, false));
        return replacement;
    }

    // The override of the first name found, fitted into the place of the
    // class's own part, else the class's own file.
    std::optional<ChunkMesh> part(std::initializer_list<const char*> names, const char* file) {
        // Names are tried in order, so callers list the specific name before the shared one:
        // "leg_left" wins over "leg".
        for (const char* name : names)
            if (const Kv6Model* model = override_for(name))
                return in_place_of(finish(*model, true), folder / file);
        auto model = read(folder / file);
        if (!model) return std::nullopt;
        return finish(std::move(*model), false);
    }
};

}  // namespace

// Scales the part evenly until it fits inside the other's box, then lines up the centres of their
// top faces. The smallest ratio of the three axes decides, so proportions are kept: extents 2, 4,
// 8 in a room of 4, 4, 4 give ratios 2, 1 and 0.5, and the scale is 0.5.
void fit_into_place(ChunkMesh& part, const ChunkMesh& place) {
    if (part.vertices.empty() || place.vertices.empty()) return;
    float scale = std::numeric_limits<float>::max();
    for (int axis = 0; axis < 3; ++axis) {
        const float extent = part.bounds_max[axis] - part.bounds_min[axis];
        const float room = place.bounds_max[axis] - place.bounds_min[axis];
        // Written as a negated comparison so that NaN is rejected along with flat boxes. The part
        // is still unchanged at this point.
        if (!(extent > 0.0f) || !(room > 0.0f)) return;
        scale = std::min(scale, room / extent);
    }
    // The centres of the top faces (z grows downwards, so the top is the
    // smallest z).
    const auto top = [](const ChunkMesh& mesh) {
        return std::array<float, 3>{(mesh.bounds_min[0] + mesh.bounds_max[0]) * 0.5f,
                                    (mesh.bounds_min[1] + mesh.bounds_max[1]) * 0.5f,
                                    mesh.bounds_min[2]};
    };
    // Both anchors are computed before the bounds are overwritten, because the vertex loop below
    // needs the original one too.
    const std::array<float, 3> from = top(part), to = top(place);
    for (int axis = 0; axis < 3; ++axis) {
        part.bounds_min[axis] = (part.bounds_min[axis] - from[axis]) * scale + to[axis];
        part.bounds_max[axis] = (part.bounds_max[axis] - from[axis]) * scale + to[axis];
    }
    for (ChunkVertex& v : part.vertices)
        for (int axis = 0; axis < 3; ++axis)
            v.position[axis] = (v.position[axis] - from[axis]) * scale + to[axis];
}

ClassModelLoadResult load_class_models(const std::filesystem::path& asset_root,
                                       std::uint8_t class_id, VxlColor team_color,
                                       std::uint8_t detail,
                                       std::optional<std::array<std::uint8_t, 3>> palette,
                                       const Kv6Model* head_model,
                                       const ClassModelOverrides* overrides) {
    ClassModelLoadResult result;
    // Checked first because the folder and arm paths come from the definition.
    const ClassDefinition* definition = find_class_definition(class_id);
    if (!definition) {
        result.error = "class id is outside the retail catalog";
        return result;
    }
    PartBuilder build{asset_root,
                      asset_root / "kv6" / "characters" / core::ascii_lowered(definition->name),
                      team_color,
                      detail,
                      palette,
                      overrides,
                      ChunkMesherConfig{},
                      std::string{}};
    ClassModelSet set;

    std::optional<ChunkMesh> head;
    // A head model passed by the caller takes precedence over a "head" override, and it skips the
    // pivot change made for overrides.
    if (head_model)
        head = build.in_place_of(build.finish(*head_model, false), build.folder / "head.kv6");
    else
        head = build.part({"head"}, "head.kv6");
    // From here each part is built only if the one before it succeeded. Testing the last one
    // therefore covers all seven, and the error is that of the first failure.
    auto torso = head ? build.part({"torso"}, "torso.kv6") : std::nullopt;
    auto torso_crouched =
        torso ? build.part({"torso_crouched", "torso_crouch"}, "torso_crouched.kv6") : std::nullopt;
    auto leg_left = torso_crouched ? build.part({"leg_left", "leg"}, "leg.kv6") : std::nullopt;
    auto leg_right = leg_left ? build.part({"leg_right", "leg"}, "leg.kv6") : std::nullopt;
    auto leg_left_crouched =
        leg_right
            ? build.part({"leg_left_crouched", "leg_crouched", "leg_crouch"}, "leg_crouched.kv6")
            : std::nullopt;
    auto leg_right_crouched =
        leg_left_crouched
            ? build.part({"leg_right_crouched", "leg_crouched", "leg_crouch"}, "leg_crouched.kv6")
            : std::nullopt;
    if (!leg_right_crouched) {
        result.error = build.error;
        return result;
    }
    set.head = std::move(*head);
    set.torso = std::move(*torso);
    set.torso_crouched = std::move(*torso_crouched);
    set.leg_left = std::move(*leg_left);
    set.leg_right = std::move(*leg_right);
    set.leg_left_crouched = std::move(*leg_left_crouched);
    set.leg_right_crouched = std::move(*leg_right_crouched);

    // The extra part is optional: without an override or a file it stays empty, but a file that
    // exists and cannot be read fails the whole load.
    if (const Kv6Model* extra = build.override_for("extra")) {
        set.extra = build.in_place_of(build.finish(*extra, true), build.folder / "extra.kv6");
    } else if (std::filesystem::is_regular_file(build.folder / "extra.kv6")) {
        auto model = build.read(build.folder / "extra.kv6");
        if (!model) {
            result.error = build.error;
            return result;
        }
        set.extra = build.finish(std::move(*model), false);
    }

    const Kv6Model* upper = build.override_for("arm_upper");
    const Kv6Model* lower = build.override_for("arm_lower");
    // The override pair counts only when both halves are present; a single half is ignored and the
    // catalogue's arm files are used.
    if (upper && lower) {
        set.arms.push_back(build.finish(*upper, true));
        set.arms.push_back(build.finish(*lower, true));
    } else if (!definition->arm_model_upper.empty() && !definition->arm_model_lower.empty()) {
        // These paths start at the asset root, unlike the body parts, which come from the class
        // folder. The upper arm is pushed first, the same order as in the other branches.
        for (std::string_view file : {definition->arm_model_upper, definition->arm_model_lower}) {
            auto model = build.read(asset_root / std::filesystem::path(std::string(file)));
            if (!model) {
                result.error = build.error;
                return result;
            }
            set.arms.push_back(build.finish(std::move(*model), false));
        }
    }
    // The split pair replaces catalogue arms but yields to a full upper and lower override. The
    // one-piece mesh is stored either way.
    if (const Kv6Model* arms = build.override_for("arms")) {
        // A classic one-piece arm model also yields the articulated pair.
        if (auto split = arms->articulated_classic_arms(); split && !(upper && lower)) {
            set.arms.clear();
            set.arms.push_back(build.finish((*split)[0], true));
            set.arms.push_back(build.finish((*split)[1], true));
        }
        set.one_piece_arms = build.finish(*arms, true);
    }

    // Standing preview: torso at the origin, the head's bottom on the torso's
    // top and the legs' tops at the torso's bottom (z grows downwards).
    if (!set.torso.vertices.empty()) {
        // The torso goes in unmoved as the reference for the rest. If its top is at z -10 and the
        // head's bottom at z 2, the head moves by -12.
        append_mesh(set.standing_preview, set.torso, {0.0f, 0.0f, 0.0f});
        if (!set.head.vertices.empty())
            append_mesh(set.standing_preview, set.head,
                        {0.0f, 0.0f, set.torso.bounds_min[2] - set.head.bounds_max[2]});
        for (const ChunkMesh* leg : {&set.leg_left, &set.leg_right}) {
            if (leg->vertices.empty()) continue;
            const float width = leg->bounds_max[0] - leg->bounds_min[0];
            const float centre = (leg->bounds_max[0] + leg->bounds_min[0]) * 0.5f;
            // Each leg is centred half its width from x 0, so the two meet there. A leg spanning x
            // 1 to 5 has width 4 and centre 3: the left one moves by -5 to span -4 to 0, the right
            // one by -1 to span 0 to 4.
            const float side = leg == &set.leg_left ? -0.5f : 0.5f;
            append_mesh(
                set.standing_preview, *leg,
                {side * width - centre, 0.0f, set.torso.bounds_max[2] - leg->bounds_min[2]});
        }
    }
    // Reached with an empty preview when the torso has no vertices, even if the head and legs have
    // some.
    if (set.standing_preview.vertices.empty()) {
        result.error = "class standing preview has no geometry";
        return result;
    }
    append_mesh(set.head_preview, set.head, {0.0f, 0.0f, 0.0f});

    result.success = true;
    // Copied before the set is moved from on the next line.
    result.meshes = set.arms;
    result.set = std::move(set);
    return result;
}

DisguiseModelLoadResult load_disguise_models(const std::filesystem::path& asset_root,
                                             VxlColor color, std::uint8_t detail) {
    DisguiseModelLoadResult result;
    std::string reason;
    auto model = Kv6Model::load_file(asset_root / "kv6" / "block.kv6", &reason);
    if (!model) {
        result.error = "disguise model failed to load: " + reason;
        return result;
    }
    if (detail > 1) *model = model->inverse_scaled(detail);
    // White default colour here, with the requested colour applied as the mesh tint instead; class
    // parts do the reverse, with the team colour as default and a neutral tint.
    model->apply_default_color({255, 255, 255, 255});
    const std::array<float, 3> tint = {color.r / 255.0f, color.g / 255.0f, color.b / 255.0f};
    DisguiseModelSet set;
    set.standing = model->mesh(ChunkMesherConfig{}, tint);
    if (set.standing.vertices.empty()) {
        result.error = "disguise model has no geometry";
        return result;
    }
    set.crouched = set.standing;
    // Squash towards the bottom of the block (z grows downwards).
    const float bottom = set.crouched.bounds_max[2];
    // The bottom stays fixed and heights above it shrink to 0.8. With the bottom at z 1, a vertex
    // at z -1 moves to -0.6.
    for (ChunkVertex& v : set.crouched.vertices)
        v.position[2] = bottom - (bottom - v.position[2]) * disguise_crouch_height;
    // Only the upper bound needs the same change, since the bottom does not move.
    set.crouched.bounds_min[2] =
        bottom - (bottom - set.crouched.bounds_min[2]) * disguise_crouch_height;
    result.set = std::move(set);
    return result;
}

}  // namespace quarrion::world
