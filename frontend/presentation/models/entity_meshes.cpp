/*
 * Turns the parts of entities into uploaded meshes and then into draws. Sync frees the slots of
 * vanished entities, works out each part's colour and cosmetic, builds its mesh or takes it from
 * the cache, and uploads it. Three maps under the same part key record the slot, the cosmetic id
 * and the mesh's lower bound, and they are written and erased together. Drawing only reads these
 * maps, so a part shows up once a sync has uploaded it. Ground shadows are worked out separately
 * and need no mesh.
 */
#include "frontend/presentation/models/entity_meshes.h"

#include <cmath>
#include <limits>
#include <set>

#include "frontend/presentation/camera/motion_interpolation.h"
#include "frontend/presentation/models/runtime_models.h"
#include "frontend/presentation/models/world_model_slots.h"
#include "world/effects/projectile_presentation.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/local_entity.h"
#include "world/motion/spot_shadow.h"

namespace quarrion::frontend {
namespace {

constexpr std::uint8_t snowball_kind = 24;
constexpr std::uint8_t launched_mine_kind = 37;
constexpr std::uint8_t riot_shield_kind = 39;
constexpr std::uint8_t first_rocket_kind = 21;
// Compared with the cosmetic's kind, not with the entity's as the numbers above are.
constexpr const char* tombstone_kind = "tombstone";

// For this one kind the parts depend on the entity's variant, so the definition's own list is not
// used.
std::span<const world::EntityModelPart> parts_of(const world::LocalEntity& entity,
                                                 const world::EntityDefinition& definition) {
    if (entity.kind == world::entity_kind::ugc_entity)
        return world::ugc_entity_model_parts(entity.ugc_variant);
    return definition.parts;
}

world::VxlColor own_color(const world::LocalEntity& entity) {
    return {entity.color_r, entity.color_g, entity.color_b, 255};
}

std::array<double, 3> as_array(const world::Vec3& v) {
    return {v.x, v.y, v.z};
}

}  // namespace

// The snowball step comes last because it overrides the choice above. A team 2 snowball whose
// thrower's colour is unknown keeps the own or team colour picked first but loses both team flags.
// When no case applies the colour stays empty, and sync then leaves the model's colours alone.
EntityPartColor entity_part_color(const world::LocalEntity& entity,
                                  const world::EntityDefinition& definition,
                                  world::VxlColor team_color,
                                  std::optional<world::VxlColor> owner_build_color) {
    EntityPartColor out;
    if (entity.team == 2 || entity.team == 3) {
        out.color = entity.has_color ? own_color(entity) : team_color;
        out.team_material = out.team_bit = true;
    } else if (entity.has_color) {
        out.color = own_color(entity);
    } else if (definition.team_color) {
        out.color = team_color;
    }
    if (entity.kind == snowball_kind) {
        if (owner_build_color) out.color = owner_build_color;
        out.team_material = out.team_bit = false;
    }
    return out;
}

// From the top: kind in bits 56 to 63, part in 48 to 55, variant in 42 to 46, team bit 41, colour
// flag 40, and the colour in the low 32 bits. Kind 24, part 0 with an opaque pure red and no team
// bit gives 0x18000100FF0000FF. The colour flag keeps a colour of all zeros apart from no colour.
// Part and variant are masked so that they can't spill into their neighbours.
std::uint64_t entity_mesh_key(std::uint8_t kind, std::size_t part, std::uint8_t ugc_variant,
                              const EntityPartColor& color) {
    std::uint64_t key = std::uint64_t{kind} << 56 | std::uint64_t{part & 0xFF} << 48;
    if (kind == world::entity_kind::ugc_entity) key |= std::uint64_t{ugc_variant & 0x1Fu} << 42;
    if (color.team_bit) key |= std::uint64_t{1} << 41;
    if (color.color) {
        const world::VxlColor c = *color.color;
        key |= std::uint64_t{1} << 40 | std::uint64_t{c.r} << 24 | std::uint64_t{c.g} << 16 |
               std::uint64_t{c.b} << 8 | c.a;
    }
    return key;
}

EntityMeshes::EntityMeshes() : meshes_(presentation_limits::entity_meshes) {}

// Only the bookkeeping is dropped; no empty meshes are uploaded. Remembered failures go as well,
// so missing models are tried again.
void EntityMeshes::clear() {
    slots_.clear();
    part_cosmetics_.clear();
    part_floors_.clear();
    meshes_.clear();
}

bool EntityMeshes::sync(std::span<const world::LocalEntity> entities, bool live_match,
                        bool rig_built_this_tick, EntityMeshServices& services) {
    // Leaves before the release pass too, so slots of vanished entities are freed by a later sync.
    if (live_match && rig_built_this_tick) return true;
    std::set<std::uint64_t> ids;
    for (const world::LocalEntity& entity : entities)
        ids.insert(entity.id);
    for (auto it = slots_.begin(); it != slots_.end();) {
        // Shifting undoes entity_part_key: entity 5, part 2 has key 1282, and 1282 >> 8 is 5
        // again.
        if (ids.count(it->first >> 8)) {
            ++it;
            continue;
        }
        // The map entries are erased only after the clearing upload, so a failure here leaves the
        // part listed and the next sync repeats it.
        if (!services.upload(it->second, world::ChunkMesh{})) return false;
        part_floors_.erase(it->first);
        part_cosmetics_.erase(it->first);
        it = slots_.erase(it);
    }

    constexpr auto range = world_model_slots::entity_parts;
    // Counts mesh uploads only; the clearing uploads above are not limited.
    std::uint32_t uploads = 0;
    for (const world::LocalEntity& entity : entities) {
        const world::EntityDefinition* definition = world::find_entity_definition(entity.kind);
        if (!definition) continue;
        const auto parts = parts_of(entity, *definition);
        const std::optional<InventoryCosmetic> cosmetic = services.cosmetic(entity);
        const std::string cosmetic_id = cosmetic ? cosmetic->id : std::string();
        for (std::size_t p = 0; p < parts.size(); ++p) {
            const std::uint64_t key = entity_part_key(entity.id, p);
            std::optional<std::uint32_t> slot;
            if (const auto it = slots_.find(key); it != slots_.end()) {
                // A part that holds a slot is done unless its cosmetic id changed; then it is
                // built anew into the same slot.
                if (part_cosmetics_[key] == cosmetic_id) continue;
                slot = it->second;
            }
            // Checked before any model is loaded. With five new parts and a limit of three, this
            // sync uploads three; the next one skips those at the check above and uploads the
            // other two.
            if (uploads >= presentation_limits::entity_uploads_per_tick) return true;
            const world::EntityModelPart& part = parts[p];
            const EntityPartColor color = entity_part_color(
                entity, *definition, services.team_color(entity.team),
                entity.kind == snowball_kind ? services.owner_build_color(entity.owner)
                                             : std::nullopt);
            // The cosmetic id belongs in the key because a cosmetic can replace the model and its
            // palette, giving a different mesh for the same kind, part and colour.
            const MeshKey mesh_key{entity_mesh_key(entity.kind, p, entity.ugc_variant, color),
                                   cosmetic_id};
            // A build that failed before is passed over without another report. A part that
            // already held a slot keeps the mesh it had.
            if (const auto* known = meshes_.find(mesh_key); known && !known->value) continue;
            if (!slot) {
                // Occupancy is worked out afresh from the slot map, and the lowest free number
                // wins: with 1664 and 1665 taken, the part gets 1666.
                std::vector<bool> taken(range.count(), false);
                for (const auto& [k, s] : slots_)
                    if (range.contains(s)) taken[s - range.first] = true;
                for (std::uint32_t i = 0; i < range.count() && !slot; ++i)
                    if (!taken[i]) slot = range.first + i;
                if (!slot) {
                    services.report("entity slots exhausted");
                    return true;
                }
            }
            std::string error;
            const world::ChunkMesh* mesh = meshes_.get_or_build(
                mesh_key,
                [&](std::string& reason) -> std::optional<world::ChunkMesh> {
                    const std::string file(part.file);
                    std::optional<world::Kv6Model> model =
                        services.runtime_model("kv6/" + file, &reason);
                    const bool tombstone = cosmetic && cosmetic->kind == tombstone_kind;
                    if (cosmetic) {
                        // A replacement also stands in for a base file that failed to load. The
                        // reason left by that load does no harm, since get_or_build reads it only
                        // when the build returns nothing.
                        if (auto replacement = services.cosmetic_model(*cosmetic, file))
                            model = std::move(replacement);
                    }
                    if (!model) {
                        if (reason.empty()) reason = "kv6/" + file;
                        return std::nullopt;
                    }
                    // With a tombstone cosmetic the pivots stay as loaded; for anything else the
                    // part's offset is added to them.
                    if (!tombstone)
                        model->offset_pivots({part.offset_x, part.offset_y, part.offset_z});
                    if (cosmetic) model->apply_cosmetic_palette(cosmetic->palette);
                    // Pivots, palette and colour must all be settled before the mesh is made, as
                    // the cache holds the finished mesh and nothing is applied to it later.
                    if (color.color) {
                        if (color.team_material)
                            world::apply_entity_team_material(*model, entity.kind, *color.color);
                        else
                            model->apply_default_color(*color.color);
                    }
                    return runtime_model_mesh(*model);
                },
                &error);
            if (!mesh) {
                services.report("entity model failed: " + error);
                continue;
            }
            // The maps are still unwritten here, so a newly chosen slot counts as free and the
            // next sync tries the part again.
            if (!services.upload(*slot, *mesh)) {
                services.report("entity model upload failed: " + services.renderer_error());
                return false;
            }
            slots_[key] = *slot;
            part_cosmetics_[key] = cosmetic_id;
            // Kept apart from the mesh because the cache may evict that mesh while the part is
            // still being drawn.
            part_floors_[key] = mesh->bounds_min[1];
            ++uploads;
        }
    }
    return true;
}

void EntityMeshes::append_draws(const world::LocalEntity& entity, bool live_match,
                                std::vector<render::WorldModelDraw>& out) const {
    if (!entity.active) return;
    if (live_match && entity.kind == riot_shield_kind) return;
    const world::EntityDefinition* definition = world::find_entity_definition(entity.kind);
    if (!definition) return;
    const auto parts = parts_of(entity, *definition);
    // NaN marks a part without an uploaded mesh; zero would look like a real height.
    std::vector<double> floors(parts.size(), std::numeric_limits<double>::quiet_NaN());
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const std::uint64_t key = entity_part_key(entity.id, p);
        const auto floor = part_floors_.find(key);
        if (slots_.count(key) && floor != part_floors_.end()) floors[p] = floor->second;
    }
    // Worked out once from all parts, so that every part of the entity is shifted by the same
    // amount.
    const double adjustment =
        world::entity_rig_vertical_contact_adjustment(entity, *definition, parts, floors);
    const bool moving =
        entity.velocity.x != 0.0 || entity.velocity.y != 0.0 || entity.velocity.z != 0.0;
    // A launched mine is placed like a projectile only while some velocity component is not zero;
    // at rest it is placed like other entities.
    const bool projectile = definition->category == world::EntityCategory::projectile ||
                            (entity.kind == launched_mine_kind && moving);
    // All parts share one interpolation key, made from the entity's id and not the part's number.
    const std::uint32_t key = interpolation_key(interpolation_tag::entity, entity.id);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const auto slot = slots_.find(entity_part_key(entity.id, p));
        if (slot == slots_.end()) continue;
        render::WorldModelDraw draw;
        draw.slot = slot->second;
        draw.key = key;
        if (projectile) {
            std::array<double, 3> base = as_array(entity.position);
            // Replaces the position only; velocity and spin below still come straight from the
            // entity.
            if (entity.own_launch)
                base = world::local_rocket_presentation_anchor(
                    entity.kind == first_rocket_kind ? 12 : 13, as_array(entity.home), base,
                    as_array(entity.velocity), entity.age);
            // The two scales multiply: a model scale of 0.5 and a part scale of 2 draw the part at
            // 1.
            draw.transform = world::projectile_presentation_transform(
                base, as_array(entity.velocity), entity.spin,
                definition->model_scale * parts[p].scale);
        } else {
            draw.transform =
                world::entity_presentation_transform(entity, *definition, parts[p], adjustment);
        }
        out.push_back(draw);
    }
}

std::vector<render::SpotShadowDraw> spot_shadow_draws(std::span<const world::Vec3> characters,
                                                      std::span<const world::LocalEntity> entities,
                                                      const world::VxlMap& map) {
    std::vector<render::SpotShadowDraw> out;
    const auto add = [&](const world::Vec3& point, double strength) {
        out.push_back({static_cast<float>(point.x), static_cast<float>(point.y),
                       static_cast<float>(point.z), 1.0f, static_cast<float>(strength)});
    };
    // Both lookups return an optional, so a character or entity without a shadow point adds no
    // draw. Characters bring their own strength, while entities use a fixed 1.0.
    for (const world::Vec3& position : characters)
        if (const auto shadow = world::character_spot_shadow(position, map))
            add(shadow->point, shadow->strength);
    for (const world::LocalEntity& entity : entities)
        if (const auto point = world::health_crate_spot_shadow_position(entity, map))
            add(*point, 1.0);
    return out;
}

}  // namespace quarrion::frontend
