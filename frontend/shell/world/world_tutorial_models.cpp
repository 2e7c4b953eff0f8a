// The meshes of the client world's first-person view: the tutorial's block,
// spade and pistol, the pistol's weapon model set, and the arms of the local
// player's class. A model that does not load leaves its sentence in the
// status line and the world runs on without it.
#include "core/diagnostic.h"
#include "frontend/inventory/cosmetic_assets.h"
#include "frontend/match/live_match_state.h"
#include "frontend/presentation/characters/cosmetic_lookups.h"
#include "frontend/presentation/models/runtime_models.h"
#include "frontend/shell/live_match/live_match_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/presentation/presentation_room.h"
#include "frontend/shell/world/world_room_impl.h"
#include "network/protocol168/packets/roster.h"
#include "world/gameplay/class_catalog.h"
#include "world/models/class_model_set.h"
#include "world/models/kv6_model.h"
#include "world/models/retail_presentation.h"
#include "world/session/tutorial_world_session.h"

namespace quarrion::frontend {

namespace {

struct ToolModel {
    world::TutorialTool tool;
    std::string_view file;
    std::array<float, 3> tint;
};

// About 0.43 in each channel, an even grey.
constexpr float block_shade = 110.0f / 255.0f;
constexpr ToolModel tool_models[] = {
    {world::TutorialTool::block, "block.kv6", {block_shade, block_shade, block_shade}},
    {world::TutorialTool::spade, "spade.kv6", {1.0f, 1.0f, 1.0f}},
    {world::TutorialTool::pistol, "pistol.kv6", {1.0f, 1.0f, 1.0f}},
};
constexpr std::uint8_t pistol_weapon = 17;
// The local player's colour outside a live match: the first team's blue.
constexpr world::VxlColor tutorial_arm_color{44, 117, 179, 255};

}  // namespace

// Does nothing once the presentation room reports the meshes as loaded. Each tool stands alone: a
// failure is logged and the loop goes on, so one bad file costs only its own mesh.
void WorldRoomImpl::load_tool_meshes() {
    if (services_.presentation->tool_meshes_loaded()) return;
    const std::filesystem::path folder = services_.config.retail_asset_root / "kv6";
    for (const ToolModel& entry : tool_models) {
        std::string error;
        const std::optional<world::Kv6Model> model = frontend::load_runtime_model(
            folder / entry.file, services_.model_reduction_factor, &error);
        if (!model) {
            core::diagnostic("world", "tool model failed to load: " + error);
            continue;
        }
        services_.presentation->keep_tool_mesh(entry.tool, runtime_model_mesh(*model, entry.tint));
    }
    const world::WeaponModelLoadResult pistol = world::load_weapon_models(
        services_.config.retail_asset_root, pistol_weapon, {1.0f, 1.0f, 1.0f}, std::nullopt,
        services_.model_reduction_factor, nullptr, false);
    // The tool meshes kept above stay in place when the weapon set fails; only the sight and its
    // pin are left out.
    if (!pistol.success) return;
    // The zoomed pistol shows its sight and the sight's pin, not its parts.
    services_.presentation->keep_pistol_view_meshes(pistol.set.sight, pistol.set.sight_pin);
}

// Both the team colour and the fallback pass through the same conversion. The result also serves
// as a cache key for the class arms, so a change of team makes them load again.
world::VxlColor WorldRoomImpl::local_arm_color() const {
    // In a live match the arms wear the local player's team colour.
    const std::optional<std::uint8_t> local = services_.live->local_player_id();
    const network::RemotePlayerReplica* entry = services_.live->live_match_running() && local
                                                    ? services_.live_match.roster.player(*local)
                                                    : nullptr;
    return world::retail_character_color(
        entry ? services_.presentation->remote_team_color(entry->team) : tutorial_arm_color);
}

// Returns an empty result on success and a sentence on failure. Both outcomes are remembered by
// class and colour, so repeated calls with the same pair do not read the model files again.
RoomResult WorldRoomImpl::load_tutorial_class_arms(std::uint8_t class_id) {
    const world::VxlColor color = local_arm_color();
    const TutorialArmCache& cache = services_.presentation->class_arm_cache();
    if (cache.loaded && cache.class_id == class_id && cache.color_valid && cache.color == color)
        return {};
    // A load that failed for this class and colour gives its old sentence back without another
    // try; a different class or colour tries afresh.
    if (const std::optional<TutorialArmFailure>& failed = cache.failure;
        failed && failed->class_id == class_id && failed->color == color)
        return {failed->sentence};

    const world::ClassDefinition* definition = world::find_class_definition(class_id);
    if (!definition) return {"debug class is outside the retail catalog"};
    // Stores the five meshes with the key that the cache check above compares. The record is
    // filled by position, so its values must follow the order of the declared fields.
    const auto remember = [&](std::array<world::ChunkMesh, 5> meshes, bool default_arms) {
        services_.presentation->keep_class_arms(
            std::move(meshes), {class_id, true, color, true, default_arms, std::nullopt});
    };
    // A class with neither arm model is a valid case: five empty meshes are cached and the call
    // succeeds.
    if (definition->arm_model_upper.empty() && definition->arm_model_lower.empty()) {
        remember({}, false);
        return {};
    }
    // The case of both names being empty has already returned, so this catches exactly one missing
    // half.
    if (definition->arm_model_upper.empty() || definition->arm_model_lower.empty())
        return {"debug class has an incomplete FPS arm pair"};

    // The sentence is copied into the failure record first and only then moved into the result;
    // the other order would store an emptied string.
    const auto fail = [&](std::string sentence) {
        services_.presentation->remember_class_arm_failure(
            TutorialArmFailure{class_id, color, sentence});
        return RoomResult{std::move(sentence)};
    };
    std::string error;
    std::optional<world::Kv6Model> upper = frontend::load_runtime_model(
        services_.config.retail_asset_root / definition->arm_model_upper,
        services_.model_reduction_factor, &error);
    if (!upper) return fail("upper FPS arm failed to load: " + error);
    std::optional<world::Kv6Model> lower = frontend::load_runtime_model(
        services_.config.retail_asset_root / definition->arm_model_lower,
        services_.model_reduction_factor, &error);
    if (!lower) return fail("lower FPS arm failed to load: " + error);
    // The body cosmetic the player wears for the class tints the arms and may
    // bring arms of its own.
    const std::optional<InventoryCosmetic> body = services_.presentation->local_cosmetic(
        cosmetic_slot_key(CosmeticSlotKey::ClassBody, class_id));
    if (body) {
        upper->apply_cosmetic_palette(body->palette);
        lower->apply_cosmetic_palette(body->palette);
    }
    // All recolouring has to be done before the meshes are built, because each mesh takes the
    // model's colours as they stand. The tinted meshes at the end are built from these same two
    // models.
    upper->apply_default_color(color);
    lower->apply_default_color(color);
    world::ChunkMesh upper_mesh = runtime_model_mesh(*upper);
    world::ChunkMesh lower_mesh = runtime_model_mesh(*lower);
    if (body) {
        world::ClassModelOverrides overrides;
        overrides = inventory_character_parts(&*body, services_.config.retail_asset_root);
        // Both halves must be present: a cosmetic that brings only one arm part keeps the class's
        // own pair, coloured by its palette.
        if (overrides.parts.contains("arm_upper") && overrides.parts.contains("arm_lower")) {
            world::ClassModelLoadResult equipped = world::load_class_models(
                services_.config.retail_asset_root, class_id, color,
                services_.model_reduction_factor, std::nullopt, nullptr, &overrides);
            // Exactly two meshes are expected, since they are taken by index as upper and lower.
            // Any other count is treated as a failed load and remembered as such.
            if (!equipped.success || equipped.meshes.size() != 2)
                return fail("equipped character arms failed: " + equipped.error);
            // Only the first two of the five meshes are replaced; the tinted three still come from
            // the class's own models.
            upper_mesh = std::move(equipped.meshes[0]);
            lower_mesh = std::move(equipped.meshes[1]);
        }
    }
    // The slots are fixed by order: upper and lower arm, then the upper arm weighted to red, the
    // lower to green and the lower again to blue.
    remember({std::move(upper_mesh), std::move(lower_mesh),
              runtime_model_mesh(*upper, {2.0f, 0.4f, 0.4f}),
              runtime_model_mesh(*lower, {0.4f, 2.0f, 0.4f}),
              runtime_model_mesh(*lower, {0.4f, 0.4f, 2.0f})},
             true);
    return {};
}

}  // namespace quarrion::frontend
