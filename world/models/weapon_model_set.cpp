/*
 * Builds the meshes of one weapon from KV6 models, baking palette, tint, team colour and detail
 * into the result. The loader finds the tool's folder, collects one to three numbered parts and,
 * in first person, the sight and its pin, sending each model through the same builder. The first
 * failure returns at once with an error and success left false, so the set may then be half
 * filled. Recolouring works on a finished set and reads no files.
 */
#include "world/models/weapon_model_set.h"

#include <cmath>

#include "core/ascii_case.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/map/chunk_mesher.h"

namespace quarrion::world {

namespace {

// The negated test sends NaN to 0 along with zero and negative products. Large products are capped
// before the cast, as 200 x 1.5 = 300 gives 255, while 200 x 0.5 gives 100.
std::uint8_t multiplied(std::uint8_t value, float factor) {
    const float v = static_cast<float>(value) * factor;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<std::uint8_t>(std::lround(v));
}

// Settings shared by all parts of one load. The finish pointer is borrowed and may be null, so a
// builder must not outlive the call that made it.
struct Builder {
    std::array<float, 3> tint;
    std::optional<VxlColor> team_color;
    std::uint8_t detail;
    const WeaponCosmeticFinish* finish;

    // Takes the model by value because the steps below rewrite it. Colours must be settled before
    // meshing, and the voxel count, scale and pivot are read after the detail reduction so that
    // they describe the model that was meshed.
    WeaponModelPart build(Kv6Model model) const {
        if (detail > 1) model = model.inverse_scaled(detail);
        if (finish && finish->palette != std::array<std::uint8_t, 3>{})
            model.apply_cosmetic_palette(finish->palette);
        if (team_color) model.apply_default_color(*team_color);
        WeaponModelPart part;
        part.mesh = model.mesh(ChunkMesherConfig{}, tint);
        part.voxel_count = model.voxels.size();
        part.scale = model.scale;
        part.pivot = model.pivot;
        part.muzzle_tip = view_model_muzzle_tip(part.mesh);
        return part;
    }
};

}  // namespace

WeaponModelLoadResult load_weapon_models(const std::filesystem::path& asset_root, std::uint8_t tool,
                                         std::array<float, 3> tint,
                                         std::optional<VxlColor> team_color, std::uint8_t detail,
                                         const WeaponCosmeticFinish* finish, bool third_person) {
    WeaponModelLoadResult result;
    const WeaponDefinition* definition = find_weapon_definition(tool);
    if (!definition) {
        result.error = "tool id is outside the retail catalog";
        return result;
    }
    const std::filesystem::path folder =
        asset_root / "kv6" / "weapons" / core::ascii_lowered(definition->name);
    const char* stem = third_person ? "held" : "view";
    const Builder builder{tint, team_color, detail, finish};
    WeaponModelSet& set = result.set;
    set.tool = tool;
    set.third_person = third_person;

    for (int index = 1; index <= 3; ++index) {
        const std::filesystem::path file = folder / (stem + std::to_string(index) + ".kv6");
        std::optional<Kv6Model> model;
        // A model held by the finish wins over its asset path. It is copied, since the shared
        // original is const and the scale and pivot are changed below.
        if (index == 1 && finish && finish->model) {
            model = *finish->model;
        } else if (index == 1 && finish && !finish->asset.empty()) {
            const std::filesystem::path relative(finish->asset);
            std::string reason;
            // The test looks at the path text: "a/../../b" normalises to "../b" and is refused.
            // The model then stays empty, so the check below reports the reason.
            if (relative.is_absolute() || relative.lexically_normal().string().starts_with(".."))
                reason = "weapon cosmetic asset lies outside the asset folder: " + finish->asset;
            else
                model = Kv6Model::load_file(asset_root / relative, &reason);
            if (!model) {
                result.error = "weapon cosmetic model failed to load: " + reason;
                return result;
            }
        } else {
            // The first gap ends the list, so a third file without a second is not loaded. Part 1
            // skips this test, which makes its absence a load error.
            if (index > 1 && !std::filesystem::is_regular_file(file)) break;
            std::string reason;
            model = Kv6Model::load_file(file, &reason);
            if (!model) {
                result.error = "weapon model failed to load: " + reason;
                return result;
            }
        }
        if (index == 1 && finish) {
            // Applied before the build, so the detail reduction starts from the scaled model.
            // Zero, negative and non-finite scales leave the model's own.
            if (finish->scale > 0.0f && std::isfinite(finish->scale)) model->scale *= finish->scale;
            if (finish->pivot != std::array<float, 3>{}) model->pivot = finish->pivot;
        }
        set.parts.push_back(builder.build(std::move(*model)));
    }

    if (!third_person) {
        std::optional<Kv6Model> sight;
        if (finish && finish->sight_model) {
            sight = *finish->sight_model;
        } else if (std::filesystem::is_regular_file(folder / "sight.kv6")) {
            std::string reason;
            sight = Kv6Model::load_file(folder / "sight.kv6", &reason);
            if (!sight) {
                result.error = "weapon sight model failed to load: " + reason;
                return result;
            }
        }
        if (sight) {
            // This pivot is optional, so an all-zero value does replace the model's, unlike the
            // first part's pivot above.
            if (finish && finish->sight_pivot) sight->pivot = *finish->sight_pivot;
            set.sight = builder.build(std::move(*sight));
        }
        if (std::filesystem::is_regular_file(folder / "sight_pin.kv6")) {
            std::string reason;
            auto pin = Kv6Model::load_file(folder / "sight_pin.kv6", &reason);
            if (!pin) {
                result.error = "weapon sight pin model failed to load: " + reason;
                return result;
            }
            set.sight_pin = builder.build(std::move(*pin));
        }
    }
    if (finish) set.sight_tags = finish->sight_tags;
    // Reading the front is valid because the loop has either added part 1 or returned.
    if (set.parts.front().mesh.vertices.empty()) {
        result.error = "weapon model has no geometry";
        return result;
    }
    result.success = true;
    return result;
}

// Start from the untinted set for each new tint, since clamping loses colour: 200 x 2 is stored as
// 255, and halving that gives 128, not 200.
WeaponModelSet tinted_weapon_models(const WeaponModelSet& set, std::array<float, 3> factors) {
    WeaponModelSet copy = set;
    auto tint = [&](WeaponModelPart& part) {
        for (ChunkVertex& v : part.mesh.vertices)
            for (int c = 0; c < 3; ++c)
                v.color0[c] = multiplied(v.color0[c], factors[c]);
    };
    for (WeaponModelPart& part : copy.parts)
        tint(part);
    if (copy.sight) tint(*copy.sight);
    if (copy.sight_pin) tint(*copy.sight_pin);
    return copy;
}

}  // namespace quarrion::world
