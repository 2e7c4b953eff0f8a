// The fixture's KV6 models: simple recognisable shapes for every model file
// the client opens, listed from the client's own catalogues (tools, weapons,
// classes, entities, projectiles, jetpacks) and its named effect models.
//
// Sizes follow the scale each model is drawn at: view models and held tools
// at 0.05 to 0.065 map units a voxel, so a pistol is a dozen voxels long;
// projectiles, tracers, flashes, jetpacks, parachutes and the classic corpse
// at their own small scales; character bodies and entity parts are drawn
// without a scale, so each of their voxels is one map cell. Weapons point
// along -y (their barrel end is the model's smallest y) and z grows
// downwards, as in the game's models.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apps/fixture_assets/fixture_parts.h"
#include "apps/fixture_assets/fixture_tree_writer.h"
#include "core/ascii_case.h"
#include "frontend/presentation/camera/world_frame_rules.h"
#include "world/gameplay/class_catalog.h"
#include "world/gameplay/entity_catalog.h"
#include "world/gameplay/entity_rules.h"
#include "world/gameplay/weapon_catalog.h"
#include "world/models/kv6_model.h"
#include "world/models/retail_presentation.h"

namespace quarrion::fixture_assets {

namespace {

struct VoxelColor {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

// Pure black: the voxels painted in the owner's team or build colour.
constexpr VoxelColor team_paint{0, 0, 0};
constexpr VoxelColor gunmetal{66, 70, 76};
constexpr VoxelColor steel{148, 152, 158};
constexpr VoxelColor wood{124, 92, 60};
constexpr VoxelColor dark_wood{86, 62, 40};
constexpr VoxelColor olive{92, 104, 66};
constexpr VoxelColor canvas_tan{176, 160, 124};
constexpr VoxelColor skin{212, 176, 146};
constexpr VoxelColor trouser{58, 62, 70};
constexpr VoxelColor boot{40, 36, 32};
constexpr VoxelColor pale{228, 226, 220};
constexpr VoxelColor signal_red{188, 64, 52};
constexpr VoxelColor flame{250, 196, 88};
constexpr VoxelColor brass{196, 164, 84};
constexpr VoxelColor chemical_green{110, 140, 70};

// A dense box of cells drawn into with boxes; the model keeps the cells that
// show a face, each with the faces that touch air.
class VoxelSketch {
public:
    VoxelSketch(std::uint16_t x, std::uint16_t y, std::uint16_t z)
        : sx(x), sy(y), sz(z), cells(std::size_t{x} * y * z) {}

    // Cells from (x0, y0, z0) to (x1, y1, z1), both ends included; clipped.
    void box(int x0, int y0, int z0, int x1, int y1, int z1, VoxelColor color) {
        for (int x = std::max(x0, 0); x <= std::min(x1, sx - 1); ++x)
            for (int y = std::max(y0, 0); y <= std::min(y1, sy - 1); ++y)
                for (int z = std::max(z0, 0); z <= std::min(z1, sz - 1); ++z)
                    cells[index(x, y, z)] = Cell{true, color};
    }

    // A ball of the given radius around a cell centre.
    void ball(double cx, double cy, double cz, double radius, VoxelColor color) {
        for (int x = 0; x < sx; ++x)
            for (int y = 0; y < sy; ++y)
                for (int z = 0; z < sz; ++z) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy, dz = z + 0.5 - cz;
                    if (dx * dx + dy * dy + dz * dz <= radius * radius)
                        cells[index(x, y, z)] = Cell{true, color};
                }
    }

    // The model with its pivot at `pivot` (model units).
    std::vector<std::uint8_t> save(std::array<float, 3> pivot) const {
        world::Kv6Model model;
        model.size_x = sx;
        model.size_y = sy;
        model.size_z = sz;
        model.pivot = pivot;
        for (int x = 0; x < sx; ++x)
            for (int y = 0; y < sy; ++y)
                for (int z = 0; z < sz; ++z) {
                    const Cell& cell = cells[index(x, y, z)];
                    if (!cell.solid) continue;
                    const std::array<bool, 6> open = {!solid(x - 1, y, z), !solid(x + 1, y, z),
                                                      !solid(x, y - 1, z), !solid(x, y + 1, z),
                                                      !solid(x, y, z - 1), !solid(x, y, z + 1)};
                    world::Kv6Voxel v;
                    v.x = static_cast<std::uint16_t>(x);
                    v.y = static_cast<std::uint16_t>(y);
                    v.z = static_cast<std::uint16_t>(z);
                    v.r = cell.color.r;
                    v.g = cell.color.g;
                    v.b = cell.color.b;
                    v.a = 128;
                    for (int face = 0; face < 6; ++face)
                        if (open[face]) v.visibility |= static_cast<std::uint8_t>(1u << face);
                    if (v.visibility != 0) model.voxels.push_back(v);
                }
        return model.save();
    }

    // Pivot at the centre of the box.
    std::vector<std::uint8_t> save_centred() const {
        return save({sx / 2.0f, sy / 2.0f, sz / 2.0f});
    }

private:
    struct Cell {
        bool solid = false;
        VoxelColor color;
    };

    std::size_t index(int x, int y, int z) const {
        return (std::size_t(x) * sy + std::size_t(y)) * sz + std::size_t(z);
    }
    bool solid(int x, int y, int z) const {
        if (x < 0 || y < 0 || z < 0 || x >= sx || y >= sy || z >= sz) return false;
        return cells[index(x, y, z)].solid;
    }

    int sx;
    int sy;
    int sz;
    std::vector<Cell> cells;
};

// Handguns: a slide over a grip, 12 voxels long.
std::vector<std::uint8_t> pistol_model() {
    VoxelSketch s(3, 12, 8);
    s.box(0, 0, 0, 2, 11, 2, gunmetal);
    s.box(1, 0, 0, 1, 0, 0, steel);  // front sight
    s.box(0, 8, 3, 2, 11, 7, dark_wood);
    s.box(1, 6, 3, 1, 7, 4, gunmetal);  // trigger guard
    return s.save({1.5f, 6.0f, 2.0f});
}

// Long guns: barrel, receiver, magazine and stock; `length` voxels long.
std::vector<std::uint8_t> rifle_model(int length, bool drum) {
    VoxelSketch s(3, static_cast<std::uint16_t>(length), 9);
    const int receiver = length / 3;
    s.box(1, 0, 1, 1, length - 1, 1, gunmetal);            // barrel
    s.box(0, receiver, 0, 2, length - 7, 3, gunmetal);     // receiver
    s.box(0, length - 7, 1, 2, length - 1, 5, wood);       // stock
    s.box(1, length - 9, 4, 1, length - 8, 7, dark_wood);  // grip
    if (drum)
        s.box(0, receiver + 1, 4, 2, receiver + 5, 8, olive);  // drum or box
    else
        s.box(1, receiver + 2, 4, 1, receiver + 4, 7, gunmetal);  // magazine
    return s.save({1.5f, length / 2.0f, 2.0f});
}

// A tube with a grip: rocket and grenade launchers, drills, snow blowers.
std::vector<std::uint8_t> launcher_model() {
    VoxelSketch s(5, 22, 9);
    s.box(0, 0, 0, 4, 21, 4, olive);
    s.box(1, 0, 1, 3, 0, 3, boot);  // the open muzzle
    s.box(2, 12, 5, 2, 14, 8, dark_wood);
    return s.save({2.5f, 11.0f, 2.5f});
}

// A spade: a steel blade at the front of a wooden shaft with a grip.
std::vector<std::uint8_t> spade_model() {
    VoxelSketch s(7, 24, 3);
    s.box(0, 0, 0, 6, 6, 0, steel);
    s.box(3, 7, 0, 3, 21, 0, wood);
    s.box(1, 21, 0, 5, 23, 0, dark_wood);
    s.box(2, 1, 1, 4, 4, 1, steel);  // the blade's rib
    return s.save({3.5f, 12.0f, 1.0f});
}

// Other melee tools: a head of steel on a handle.
std::vector<std::uint8_t> melee_model(bool blade) {
    VoxelSketch s(5, 18, 3);
    if (blade) {
        s.box(2, 0, 0, 2, 11, 1, steel);
        s.box(1, 12, 0, 3, 12, 2, brass);
        s.box(2, 13, 0, 2, 17, 1, dark_wood);
    } else {
        s.box(0, 0, 0, 4, 3, 2, steel);
        s.box(2, 4, 1, 2, 17, 1, wood);
    }
    return s.save({2.5f, 9.0f, 1.5f});
}

// A block in the hand: light grey, tinted by the build colour where drawn.
std::vector<std::uint8_t> block_model() {
    VoxelSketch s(8, 8, 8);
    s.box(0, 0, 0, 7, 7, 7, {214, 214, 214});
    s.box(1, 1, 0, 6, 6, 0, {238, 238, 238});
    return s.save_centred();
}

// A prefab: a 3 x 3 x 3 crate of wood with a steel lid, every one of its 27
// blocks kept (a prefab places each block of its model).
std::vector<std::uint8_t> prefab_model() {
    world::Kv6Model model;
    model.size_x = model.size_y = model.size_z = 3;
    model.pivot = {1.5f, 1.5f, 1.5f};
    for (std::uint16_t x = 0; x < 3; ++x)
        for (std::uint16_t y = 0; y < 3; ++y)
            for (std::uint16_t z = 0; z < 3; ++z) {
                const VoxelColor c = z == 0 ? steel : wood;
                model.voxels.push_back({x, y, z, c.r, c.g, c.b, 128, 0x3F, 0});
            }
    return model.save();
}

// Grenades, thrown items and charges: a small ball or a box with a fuse.
std::vector<std::uint8_t> grenade_model() {
    VoxelSketch s(5, 5, 6);
    s.ball(2.5, 2.5, 3.5, 2.5, olive);
    s.box(2, 2, 0, 2, 2, 1, steel);
    return s.save_centred();
}

std::vector<std::uint8_t> charge_model() {
    VoxelSketch s(6, 8, 4);
    s.box(0, 0, 1, 5, 7, 3, {150, 120, 90});
    s.box(2, 3, 0, 3, 4, 0, signal_red);
    return s.save_centred();
}

// A toolbox for the tools that are neither guns nor blades.
std::vector<std::uint8_t> toolbox_model() {
    VoxelSketch s(6, 10, 6);
    s.box(0, 0, 2, 5, 9, 5, signal_red);
    s.box(2, 2, 0, 3, 7, 1, gunmetal);
    return s.save_centred();
}

std::vector<std::uint8_t> weapon_model(const world::WeaponDefinition& weapon) {
    namespace c = world::weapon_category;
    const std::string name(weapon.name);
    switch (weapon.category) {
        case c::melee:
            if (name.find("SPADE") != std::string::npos) return spade_model();
            return melee_model(name.find("KNIFE") != std::string::npos ||
                               name.find("MACHETE") != std::string::npos);
        case c::semi_automatic:
            if (weapon.clip_size <= 12) return pistol_model();
            return rifle_model(28, false);
        case c::automatic:
            return weapon.clip_size <= 30 ? rifle_model(20, false) : rifle_model(24, true);
        case c::assault_rifle:
            return rifle_model(24, false);
        case c::minigun:
        case c::machine_gun:
            return rifle_model(26, true);
        case c::shotgun:
        case c::automatic_shotgun:
            return rifle_model(22, false);
        case c::block:
        case c::flare_block:
        case c::prefab:
        case c::ugc_prefab:
        case c::block_sucker:
        case c::disguise:
            return block_model();
        case c::grenade:
        case c::thrown:
            return grenade_model();
        case c::launcher:
            return launcher_model();
        case c::deployable:
        case c::c4:
            return charge_model();
        default:
            return toolbox_model();
    }
}

// First-person arms along +x: the upper arm in the team colour, the lower arm
// ending in a hand.
std::vector<std::uint8_t> upper_arm_model() {
    VoxelSketch s(8, 4, 4);
    s.box(0, 0, 0, 7, 3, 3, team_paint);
    return s.save({0.0f, 2.0f, 2.0f});
}

std::vector<std::uint8_t> lower_arm_model() {
    VoxelSketch s(9, 4, 4);
    s.box(0, 0, 0, 5, 3, 3, team_paint);
    s.box(6, 0, 0, 8, 3, 3, skin);
    return s.save({0.0f, 2.0f, 2.0f});
}

// Character parts, one map cell a voxel (bodies are drawn without a scale):
// the head above the neck 0.3 below the eye, the torso down to the hips at
// 1.1 and the legs down to the feet at 2.25, as the body's transforms place
// them.
std::vector<std::uint8_t> head_model() {
    VoxelSketch s(1, 1, 1);
    s.box(0, 0, 0, 0, 0, 0, skin);
    return s.save({0.5f, 0.5f, 1.3f});
}

std::vector<std::uint8_t> torso_model() {
    VoxelSketch s(1, 1, 1);
    s.box(0, 0, 0, 0, 0, 0, team_paint);
    return s.save({0.5f, 0.5f, -0.25f});
}

std::vector<std::uint8_t> leg_model(bool crouched) {
    VoxelSketch s(1, 1, 1);
    s.box(0, 0, 0, 0, 0, 0, crouched ? boot : trouser);
    return s.save({0.5f, 0.5f, crouched ? -0.8f : -1.25f});
}

// Entity parts, one map cell a voxel: crates and props as coloured cubes
// standing on their pivot, as tall as the catalogue says they stand.
std::vector<std::uint8_t> entity_model(const world::EntityModelPart& part) {
    const std::string file = core::ascii_lowered(part.file);
    VoxelColor color = canvas_tan;
    if (file.find("health") != std::string::npos || file.find("med") != std::string::npos)
        color = pale;
    else if (file.find("ammo") != std::string::npos)
        color = olive;
    else if (file.find("block") != std::string::npos)
        color = {150, 150, 156};
    else if (file.find("jetpack") != std::string::npos)
        color = {96, 120, 150};
    else if (file.find("bomb") != std::string::npos || file.find("mine") != std::string::npos ||
             file.find("c4") != std::string::npos || file.find("dynamite") != std::string::npos)
        color = signal_red;
    else if (file.find("flag") != std::string::npos || file.find("base") != std::string::npos ||
             file.find("point") != std::string::npos || file.find("spawn") != std::string::npos)
        color = team_paint;
    const int height = std::clamp(static_cast<int>(part.height + 0.5f), 1, 3);
    VoxelSketch s(1, 1, static_cast<std::uint16_t>(height));
    s.box(0, 0, 0, 0, 0, height - 1, color);
    return s.save({0.5f, 0.5f, static_cast<float>(height)});
}

// Projectiles point their nose along -z.
std::vector<std::uint8_t> projectile_model(std::string_view file) {
    const std::string name = core::ascii_lowered(file);
    if (name.find("rocket") != std::string::npos || name.find("drill") != std::string::npos) {
        VoxelSketch s(3, 3, 10);
        s.box(0, 0, 2, 2, 2, 9, olive);
        s.box(1, 1, 0, 1, 1, 1, name.find("drill") != std::string::npos ? steel : signal_red);
        return s.save_centred();
    }
    if (name.find("snowball") != std::string::npos) {
        VoxelSketch s(5, 5, 5);
        s.ball(2.5, 2.5, 2.5, 2.5, {240, 244, 248});
        return s.save_centred();
    }
    if (name.find("molotov") != std::string::npos) {
        VoxelSketch s(3, 3, 8);
        s.box(0, 0, 3, 2, 2, 7, {96, 132, 84});
        s.box(1, 1, 0, 1, 1, 2, flame);
        return s.save_centred();
    }
    if (name.find("mine") != std::string::npos || name.find("chemical") != std::string::npos) {
        VoxelSketch s(5, 5, 3);
        s.box(0, 0, 1, 4, 4, 2,
              name.find("chemical") != std::string::npos ? chemical_green : gunmetal);
        s.box(2, 2, 0, 2, 2, 0, signal_red);
        return s.save_centred();
    }
    return grenade_model();
}

std::vector<std::uint8_t> tracer_model() {
    VoxelSketch s(1, 1, 8);
    s.box(0, 0, 0, 0, 0, 7, flame);
    return s.save_centred();
}

std::vector<std::uint8_t> muzzle_flash_model() {
    VoxelSketch s(7, 7, 7);
    s.ball(3.5, 3.5, 3.5, 2.0, flame);
    s.box(3, 0, 3, 3, 6, 3, {255, 232, 150});
    s.box(0, 3, 3, 6, 3, 3, {255, 232, 150});
    s.box(3, 3, 0, 3, 3, 6, {255, 232, 150});
    return s.save_centred();
}

// A canopy over its lines; y is up in the models drawn tipped by -90 degrees
// about x.
std::vector<std::uint8_t> parachute_model() {
    VoxelSketch s(24, 14, 24);
    for (int x = 0; x < 24; ++x)
        for (int z = 0; z < 24; ++z) {
            const double d = std::hypot(x + 0.5 - 12.0, z + 0.5 - 12.0);
            if (d > 12.0) continue;
            const int top = 13 - static_cast<int>(std::lround(4.0 * (1.0 - d / 12.0)));
            const VoxelColor c = ((x / 4 + z / 4) % 2 == 0) ? pale : team_paint;
            s.box(x, top - 1, z, x, top, z, c);
        }
    for (const auto& [x, z] : {std::pair{3, 3}, {20, 3}, {3, 20}, {20, 20}})
        s.box(x, 0, z, x, 8, z, {60, 60, 60});
    return s.save({12.0f, 0.0f, 12.0f});
}

// A back-pack with two tanks and nozzles.
std::vector<std::uint8_t> jetpack_model() {
    VoxelSketch s(10, 5, 12);
    s.box(0, 0, 0, 3, 4, 9, steel);
    s.box(6, 0, 0, 9, 4, 9, steel);
    s.box(4, 1, 2, 5, 4, 7, team_paint);
    s.box(1, 1, 10, 2, 3, 11, gunmetal);
    s.box(7, 1, 10, 8, 3, 11, gunmetal);
    return s.save_centred();
}

std::vector<std::uint8_t> briefcase_model() {
    VoxelSketch s(10, 4, 8);
    s.box(0, 0, 2, 9, 3, 7, team_paint);
    s.box(3, 1, 0, 6, 2, 1, dark_wood);
    return s.save_centred();
}

// The classic corpse lies along y.
std::vector<std::uint8_t> corpse_model() {
    VoxelSketch s(12, 36, 6);
    s.box(3, 0, 1, 8, 5, 5, skin);
    s.box(1, 6, 0, 10, 20, 5, team_paint);
    s.box(1, 21, 0, 5, 35, 5, trouser);
    s.box(6, 21, 0, 10, 35, 5, trouser);
    return s.save_centred();
}

struct NamedModel {
    std::string path;
    std::vector<std::uint8_t> bytes;
};

std::vector<NamedModel> build_models() {
    std::vector<NamedModel> models;
    std::set<std::string> seen;
    const auto add = [&](std::string path, const auto& make) {
        if (seen.insert(path).second) models.push_back({std::move(path), make()});
    };

    // The tutorial's three tools.
    add("kv6/block.kv6", block_model);
    add("kv6/spade.kv6", spade_model);
    add("kv6/pistol.kv6", pistol_model);

    for (const world::WeaponDefinition& weapon : world::weapon_catalog()) {
        const std::string folder = "kv6/weapons/" + core::ascii_lowered(weapon.name) + "/";
        std::vector<std::uint8_t> bytes = weapon_model(weapon);
        add(folder + "view1.kv6", [&] { return bytes; });
        add(folder + "held1.kv6", [&] { return bytes; });
        if (!weapon.tracer_model.empty()) add(std::string(weapon.tracer_model), tracer_model);
    }

    for (const world::ClassDefinition& definition : world::class_catalog()) {
        const std::string folder = "kv6/characters/" + core::ascii_lowered(definition.name) + "/";
        add(folder + "head.kv6", head_model);
        add(folder + "torso.kv6", torso_model);
        add(folder + "torso_crouched.kv6", torso_model);
        add(folder + "leg.kv6", [] { return leg_model(false); });
        add(folder + "leg_crouched.kv6", [] { return leg_model(true); });
        if (!definition.arm_model_upper.empty())
            add(std::string(definition.arm_model_upper), upper_arm_model);
        if (!definition.arm_model_lower.empty())
            add(std::string(definition.arm_model_lower), lower_arm_model);
    }

    // Effect models with their own scales come before the entity parts, so a
    // file both name keeps the effect's size.
    add("kv6/" + std::string(world::retail_classic_corpse_model()) + ".kv6", corpse_model);
    add("kv6/" + std::string(world::retail_back_intel_model()) + ".kv6", briefcase_model);
    for (std::uint8_t jetpack = world::tool_id::first_jetpack;; ++jetpack) {
        const std::string_view name = world::retail_jetpack_model(jetpack);
        if (!name.empty()) add("kv6/" + std::string(name) + ".kv6", jetpack_model);
        if (jetpack == world::tool_id::last_jetpack) break;
    }
    // Prefabs: the classes' own and the map editor's, each a small crate.
    for (const world::ClassDefinition& definition : world::class_catalog())
        for (const std::string_view prefab : definition.prefabs)
            add("kv6/prefab_" + std::string(prefab) + ".kv6", prefab_model);
    for (const std::string_view prefab : fixture_ugc_prefabs)
        add("kv6/prefab_" + std::string(prefab) + ".kv6", prefab_model);
    add("kv6/muzzleflash_default.kv6", muzzle_flash_model);
    add("kv6/parachute.kv6", parachute_model);
    add("kv6/parachute_firstperson.kv6", parachute_model);
    add("kv6/Crate_Parachute.kv6", parachute_model);
    // The supply crates' preview on the inventory screen.
    add("kv6/ammocrate.kv6", [] { return entity_model({"ammocrate.kv6", "crate"}); });
    for (int tool = 0; tool < 256; ++tool) {
        const std::string_view file =
            frontend::projectile_model_file(static_cast<std::uint8_t>(tool));
        add("kv6/" + std::string(file), [&] { return projectile_model(file); });
    }

    const auto add_parts = [&](std::span<const world::EntityModelPart> parts) {
        for (const world::EntityModelPart& part : parts)
            if (!part.file.empty())
                add("kv6/" + std::string(part.file), [&] { return entity_model(part); });
    };
    for (const world::EntityDefinition& definition : world::entity_catalog())
        add_parts(definition.parts);
    for (int variant = 0; variant < 256; ++variant)
        add_parts(world::ugc_entity_model_parts(static_cast<std::uint8_t>(variant)));
    return models;
}

}  // namespace

bool write_models(TreeWriter& tree) {
    // Built once a process: every tree a program writes holds the same models.
    static const std::vector<NamedModel> models = build_models();
    for (const NamedModel& model : models)
        if (!tree.add(model.path, model.bytes)) return false;
    return true;
}

}  // namespace quarrion::fixture_assets

namespace quarrion::fixture_assets {

namespace {

// A wooden crate with metal bands and a coloured lid, one colour a family.
std::vector<std::uint8_t> crate_model(VoxelColor lid) {
    VoxelSketch crate(20, 14, 14);
    crate.box(0, 0, 2, 19, 13, 13, wood);
    crate.box(0, 0, 0, 19, 13, 2, lid);
    for (const int x : {0, 9, 10, 19})
        crate.box(x, 0, 0, x, 13, 13, steel);
    crate.box(0, 0, 7, 19, 13, 8, dark_wood);
    return crate.save_centred();
}

}  // namespace

bool write_crate_models(TreeWriter& client) {
    static const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> crates = {
        {"ui/models/weapons-crate.kv6", crate_model(gunmetal)},
        {"ui/models/characters-crate.kv6", crate_model(olive)},
        {"ui/models/cosmetics-crate.kv6", crate_model(signal_red)},
        {"ui/models/supply-crate.kv6", crate_model(brass)}};
    for (const auto& [path, bytes] : crates)
        if (!client.add(path, bytes)) return false;
    return true;
}

}  // namespace quarrion::fixture_assets
