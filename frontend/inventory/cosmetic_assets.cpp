/*
 * Turns cosmetic records into checked models, and those into weapon finishes, class part
 * overrides, preview meshes and preview images. A record is looked up by id in the catalogue, its
 * asset path is resolved against the asset root, and the file is accepted only if its digest
 * matches the recorded one. Models read this way go into one mutex-guarded cache shared by the
 * callers. The mesh functions report failure as an empty result, while build_inventory_preview
 * throws when a model it needs is missing or does not match, and reads plain models itself without
 * the cache.
 */
#include "frontend/inventory/cosmetic_assets.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "assets/asset_manifest.h"
#include "frontend/inventory/inventory_catalog.h"
#include "frontend/inventory/inventory_receipt.h"
#include "frontend/screens/inventory/inventory_preview.h"
#include "world/gameplay/entity_catalog.h"
#include "world/map/chunk_mesher.h"
#include "world/models/cosmetic_file.h"
#include "world/models/cosmetic_preview.h"
#include "world/models/retail_character_pose.h"
#include "world/models/scripted_weapon.h"
#include "world/models/weapon_presentation.h"

namespace quarrion::frontend {

namespace fs = std::filesystem;

namespace cosmetic_asset_cache {

constexpr std::string_view cosmetics_prefix = "client/cosmetics/";
// The cache makes room before it adds a new file, so it never holds more entries than this.
constexpr std::size_t max_models = 64;

// One decoded file together with what proves it current: the size and time the file had when it
// was read, and the digest its bytes matched.
struct CachedModel {
    fs::file_time_type modified;
    std::uint64_t size = 0;
    std::string sha256;
    // Shared and const, so a caller can go on using a model after its entry was evicted or
    // replaced.
    std::shared_ptr<const world::Kv6Model> model;
    std::uint64_t last_use = 0;
};

struct Cache {
    std::mutex mutex;
    std::map<fs::path, CachedModel> models;
    // Counts uses, not time. It goes up under the lock on each hit and each insertion, so the
    // smallest last_use marks the entry unused for longest.
    std::uint64_t clock = 0;
};

Cache& cache() {
    // Built on first use, which the language makes safe when several threads arrive at once.
    static Cache instance;
    return instance;
}

// The model in the file when its digest is `expected`, from the cache while
// the file's size and time are unchanged. The lock is held only around the
// look-up and the insertion.
std::shared_ptr<const world::Kv6Model> verified_asset(const fs::path& path,
                                                      const std::string& expected) {
    std::error_code ec;
    fs::path file = fs::absolute(world::resolve_cosmetic_file(path), ec);
    if (ec) return nullptr;
    // Different spellings of one path, such as "a/../b" and "b", should share one entry. This
    // works on the text alone and does not follow links.
    file = file.lexically_normal();
    const std::uintmax_t size = fs::file_size(file, ec);
    // The limit is tested before the buffer is allocated, so an oversized file costs no memory.
    if (ec || size > max_cosmetic_file_bytes) return nullptr;
    // The time is taken before the bytes are read. If the file is rewritten in between, the entry
    // carries the older time and the next look-up reads the file again.
    const fs::file_time_type modified = fs::last_write_time(file, ec);
    if (ec) return nullptr;
    Cache& c = cache();
    {
        const std::lock_guard lock(c.mutex);
        const auto it = c.models.find(file);
        // The expected digest is part of the match: asking for the same file with another digest
        // reads and hashes it afresh instead of handing out the cached model.
        if (it != c.models.end() && it->second.modified == modified && it->second.size == size &&
            it->second.sha256 == expected) {
            it->second.last_use = ++c.clock;
            return it->second.model;
        }
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that shrank after its size was taken.
    if (!in || in.gcount() != static_cast<std::streamsize>(bytes.size())) return nullptr;
    // The digest is computed over the very buffer that is decoded next, so a later change on disk
    // cannot slip between check and use. The comparison is one of text, so the recorded digest
    // must be written the way hex writes it.
    if (hex(sha(bytes)) != expected) return nullptr;
    std::optional<world::Kv6Model> decoded = world::Kv6Model::load(bytes, nullptr);
    if (!decoded) return nullptr;
    auto model = std::make_shared<const world::Kv6Model>(std::move(*decoded));
    // Reading and decoding ran without the lock, so two threads may have loaded the same file; the
    // later one then replaces the entry, and both keep a usable model.
    const std::lock_guard lock(c.mutex);
    // Replacing an entry does not make the map grow, so only a file that is new to a full cache
    // pushes another out.
    if (c.models.size() >= max_models && !c.models.contains(file)) {
        auto oldest = c.models.begin();
        for (auto it = c.models.begin(); it != c.models.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        c.models.erase(oldest);
    }
    c.models.insert_or_assign(file, CachedModel{modified, size, expected, model, ++c.clock});
    return model;
}

world::VxlColor team_color(bool blue_team) {
    return blue_team ? world::VxlColor{72, 111, 181, 255} : world::VxlColor{79, 132, 61, 255};
}

// Appends a mesh's vertices moved by `place`, its indexes raised.
template <typename Place>
void append(world::ChunkMesh& into, const world::ChunkMesh& piece, Place place) {
    // Taken before vertices are added, as it is the shift for the new indexes: with 8 vertices
    // already there, index 2 of the piece becomes 10. Only positions go through `place`; anything
    // else a vertex carries is copied unchanged, and the box grows around the moved positions.
    const auto base = static_cast<std::uint32_t>(into.vertices.size());
    for (world::ChunkVertex vertex : piece.vertices) {
        vertex.position = place(vertex.position);
        for (int axis = 0; axis < 3; ++axis) {
            into.bounds_min[axis] = std::min(into.bounds_min[axis], vertex.position[axis]);
            into.bounds_max[axis] = std::max(into.bounds_max[axis], vertex.position[axis]);
        }
        into.vertices.push_back(vertex);
    }
    for (const std::uint32_t index : piece.indices)
        into.indices.push_back(index + base);
}

}  // namespace cosmetic_asset_cache

// Client cosmetics lie beside the asset tree, other assets inside it. With the root "game/tree",
// "client/cosmetics/a.kv6" becomes "game/client/cosmetics/a.kv6" and "kv6/a.kv6" becomes
// "game/tree/kv6/a.kv6". The root must not end in a separator, since the parent of "game/tree/" is
// "game/tree" itself.
fs::path inventory_asset_file(const fs::path& asset_root, std::string_view asset) {
    if (asset.starts_with(cosmetic_asset_cache::cosmetics_prefix))
        return asset_root.parent_path() / fs::path(asset);
    return asset_root / fs::path(asset);
}

// Goes straight to the file and digest given, without asking the catalogue whether a cosmetic
// exists or is enabled.
std::shared_ptr<const world::Kv6Model> inventory_verified_file(const fs::path& file,
                                                               const std::string& expected) {
    return cosmetic_asset_cache::verified_asset(file, expected);
}

std::size_t inventory_verified_model_count() {
    cosmetic_asset_cache::Cache& c = cosmetic_asset_cache::cache();
    const std::lock_guard lock(c.mutex);
    return c.models.size();
}

std::shared_ptr<const world::Kv6Model> inventory_verified_model(const InventoryCosmetic& cosmetic,
                                                                const fs::path& asset_root) {
    // Only the id of the passed record counts; path and digest come from the catalogue entry, so
    // an altered copy of a record cannot redirect the load. Unknown, disabled and badge entries
    // give null.
    const InventoryCosmetic* entry = find_inventory_cosmetic(cosmetic.id);
    if (!entry || !entry->enabled || entry->kind == "profile_badge") return nullptr;
    return cosmetic_asset_cache::verified_asset(inventory_asset_file(asset_root, entry->asset),
                                                entry->sha256);
}

// All or nothing: a single part that is misplaced, missing or fails its digest gives empty
// overrides, so a figure is never put together from half a set. A null cosmetic gives empty
// overrides as well.
world::ClassModelOverrides inventory_character_parts(const InventoryCosmetic* cosmetic,
                                                     const fs::path& asset_root) {
    const InventoryCosmetic* entry = cosmetic ? find_inventory_cosmetic(cosmetic->id) : nullptr;
    if (!entry || !entry->enabled) return {};
    world::ClassModelOverrides overrides;
    overrides.grimtrowel_layout = entry->character_format == "Grimtrowel";
    for (const auto& [name, part] : entry->character_parts) {
        // Part files lie in the client's own tree, and nowhere above it.
        if (part.asset.size() <= 16 ||
            !part.asset.starts_with(cosmetic_asset_cache::cosmetics_prefix) ||
            part.asset.find("..") != std::string::npos)
            return {};
        const std::shared_ptr<const world::Kv6Model> model = cosmetic_asset_cache::verified_asset(
            asset_root.parent_path() / fs::path(part.asset), part.sha256);
        if (!model) return {};
        // The model is copied out of the cache, so the caller may change or move its parts freely.
        overrides.parts.insert_or_assign(name, *model);
    }
    const auto& parts = overrides.parts;
    // A set in this layout may bring its arms as one piece. They are split into an upper and a
    // lower half only when neither half was supplied, so that supplied ones are not overwritten;
    // the whole piece stays in the set too.
    if (overrides.grimtrowel_layout && parts.contains("arms") && !parts.contains("arm_upper") &&
        !parts.contains("arm_lower"))
        if (const auto split = parts.at("arms").articulated_classic_arms()) {
            overrides.parts.insert_or_assign("arm_upper", (*split)[0]);
            overrides.parts.insert_or_assign("arm_lower", (*split)[1]);
        }
    return overrides;
}

// A weapon skin only passes on its asset name and palette and loads nothing. Other kinds replace
// the model and need a parent entry for this weapon, which supplies scale and pivot; without one,
// or without a verified model, there is no finish.
std::optional<world::WeaponCosmeticFinish> inventory_weapon_finish(
    const InventoryCosmetic* cosmetic, const fs::path& asset_root, std::uint8_t weapon_id) {
    if (!cosmetic || !cosmetic->enabled) return std::nullopt;
    world::WeaponCosmeticFinish finish;
    if (cosmetic->kind == "weapon_skin") {
        finish.asset = cosmetic->asset;
        finish.palette = cosmetic->palette;
        finish.scale = 1.0f;
        return finish;
    }
    const auto parent =
        std::find_if(cosmetic->parents.begin(), cosmetic->parents.end(),
                     [&](const InventoryCosmetic::WeaponParent& p) { return p.tool == weapon_id; });
    if (parent == cosmetic->parents.end()) return std::nullopt;
    finish.model = inventory_verified_model(*cosmetic, asset_root);
    if (!finish.model) return std::nullopt;
    finish.asset = parent->asset;
    finish.scale = parent->scale;
    finish.pivot = parent->pivot;
    world::ClassModelOverrides parts = inventory_character_parts(cosmetic, asset_root);
    // A separate sight is optional. It can be moved out because `parts` is this call's own copy.
    if (const auto sight = parts.parts.find("sight"); sight != parts.parts.end())
        finish.sight_model = std::make_shared<const world::Kv6Model>(std::move(sight->second));
    // Three replacements of weapon 60 are fitted to it with numbers of their own.
    struct Fitted {
        std::string_view id;
        float scale;
        std::array<float, 3> pivot;
        std::array<float, 3> sight;
    };
    // In each row the sight point differs from the pivot in its third coordinate alone, as 14.0625
    // and 30.25 in the first.
    static constexpr std::array<Fitted, 3> fitted{
        {{"community-stg44-v2", 0.32f, {6.5625f, 74.375f, 14.0625f}, {6.5625f, 74.375f, 30.25f}},
         {"community-honey-badger-v2",
          0.36f,
          {5.388889f, 70.555557f, 15.277778f},
          {5.388889f, 70.555557f, 27.333332f}},
         {"community-aeon-hk416-v2",
          0.98f,
          {2.010204f, 27.224489f, 5.428571f},
          {2.010204f, 27.224489f, 11.571429f}}}};
    // Runs after the parent's scale and pivot were set, because these numbers are meant to replace
    // them.
    if (weapon_id == 60)
        for (const Fitted& f : fitted)
            if (f.id == cosmetic->id) {
                finish.scale = f.scale;
                finish.pivot = f.pivot;
                finish.sight_pivot = f.sight;
            }
    // A presentation counts only when it was made for exactly this model, which the digests show;
    // otherwise the values set so far stand.
    if (const std::optional<world::WeaponPresentation> presentation =
            world::weapon_presentation(asset_root, cosmetic->id);
        presentation && presentation->model_sha256 == cosmetic->sha256) {
        finish.sight_tags = presentation->sight_tags;
        // A presentation without sight tags also withdraws the sight point set by the fitted
        // table, so this step has to come after that loop.
        if (!presentation->sight_tags) finish.sight_pivot.reset();
    }
    return finish;
}

namespace cosmetic_asset_cache {

// The decimal number at the front of `text`, when it has one of at most three
// digits and is at most `limit`.
std::optional<std::uint32_t> leading_number(std::string_view text, std::uint32_t limit) {
    std::size_t digits = 0;
    // Counts up to four digits so that a run that is too long is noticed: "1234" is refused rather
    // than read as 123. "12ab" gives 12, and with a limit of 255 "256" gives nothing.
    while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 3) return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < digits; ++i)
        value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    if (value > limit) return std::nullopt;
    return value;
}

// A piece of a class figure in preview axes (y up).
std::array<float, 3> to_preview(std::array<float, 3> p) {
    // The source's z points the other way from the preview's y, hence the sign: (1, 2, 3) becomes
    // (1, -3, 2).
    return {p[0], -p[2], p[1]};
}

// The two articulated arm pieces (upper, lower) held as they are while the
// figure carries the semi-automatic rifle, appended to the figure.
void append_posed_arms(world::ChunkMesh& figure, const std::vector<world::ChunkMesh>& arms) {
    const world::RetailThirdPersonPose pose =
        world::evaluate_retail_third_person_pose(6, 0, 0.0, 0, 70.0, true, 0.0);
    constexpr double radians = 3.14159265358979323846 / 180.0;
    // The pose lists its arm entries in turn as upper and lower, so even entries take the first
    // piece and odd ones the second. `arms` must therefore hold two pieces, which figure_mesh
    // checks before the call.
    for (std::size_t i = 0; i < pose.arms.size(); ++i) {
        const world::RetailThirdPersonArmPose& arm = pose.arms[i];
        const world::ViewModelVector a = world::retail_display_vector(arm.shoulder);
        const world::ViewModelVector b = world::retail_display_vector(arm.offset);
        const double p0 = arm.pitch * radians, p1 = arm.yaw * radians, p2 = arm.roll * radians,
                     p3 = arm.bend * radians, p4 = arm.twist * radians;
        const double s = pose.arm_scale;
        // The order of turns matters: twist, then bend, then the offset, then yaw, pitch and roll
        // about the shoulder, and last the scale and the shoulder position. Adding the offset
        // before the last three makes it swing along with the arm. With every angle zero a point v
        // ends at a + s * (v + b).
        append(figure, arms[i % 2], [&](std::array<float, 3> v) {
            const double x = v[0], y = v[1], z = v[2];
            const double x1 = std::cos(p4) * x - std::sin(p4) * y;
            double y1 = std::sin(p4) * x + std::cos(p4) * y;
            const double x2 = std::cos(p3) * x1 + std::sin(p3) * z + b.x;
            const double z2 = std::cos(p3) * z - std::sin(p3) * x1 + b.z;
            y1 += b.y;
            const double x3 = std::cos(p1) * x2 + std::sin(p1) * z2;
            const double z3 = std::cos(p1) * z2 - std::sin(p1) * x2;
            const double y4 = std::cos(p0) * y1 - std::sin(p0) * z3;
            const double z4 = std::sin(p0) * y1 + std::cos(p0) * z3;
            const double x5 = std::cos(p2) * x3 - std::sin(p2) * y4;
            const double y5 = std::sin(p2) * x3 + std::cos(p2) * y4;
            return std::array<float, 3>{static_cast<float>(a.x + s * x5),
                                        static_cast<float>(a.y + s * y5),
                                        static_cast<float>(a.z + s * z4)};
        });
    }
}

// A prop drawn from its entity's part files; none without any.
std::optional<world::ChunkMesh> prop_mesh(const InventoryCosmetic& cosmetic,
                                          const fs::path& asset_root, bool blue_team) {
    const std::string_view slot = cosmetic.slots.front();
    // Passes over a seven-character prefix without checking it. The clamp keeps substr from
    // throwing on a shorter slot, which then leaves no digits and gives no kind.
    const std::string_view digits = slot.substr(std::min<std::size_t>(7, slot.size()));
    const std::optional<std::uint32_t> kind =
        digits.find_first_not_of("0123456789") == std::string_view::npos
            ? leading_number(digits, 255)
            : std::nullopt;
    if (!kind) return std::nullopt;
    const world::EntityDefinition* definition =
        world::find_entity_definition(static_cast<std::uint8_t>(*kind));
    if (!definition) return std::nullopt;
    world::ClassModelOverrides parts = inventory_character_parts(&cosmetic, asset_root);
    const world::ChunkMesherConfig mesher;
    world::ChunkMesh merged;
    for (const world::EntityModelPart& part : definition->parts) {
        const auto found = parts.parts.find(std::string(part.file));
        // Parts the cosmetic does not supply are left out of the picture; they are not filled in
        // from the game's own files.
        if (found == parts.parts.end()) continue;
        // Copied so that the team colour does not stay on the entry when a later part names the
        // same file.
        world::Kv6Model model = found->second;
        model.apply_default_color(team_color(blue_team));
        const float s = part.scale;
        append(merged, model.mesh(mesher, {1, 1, 1}), [&](std::array<float, 3> p) {
            // The offset is turned as in to_preview, while the mesh is only scaled. With scale 0.5
            // and offset (1, 2, 3), the point (2, 4, 6) lands at (2, -1, 5).
            return std::array<float, 3>{s * p[0] + part.offset_x, s * p[1] - part.offset_z,
                                        s * p[2] + part.offset_y};
        });
    }
    if (merged.vertices.empty()) return std::nullopt;
    return merged;
}

// A character skin or hat on its class figure; none when the class does not
// load. `main` is the cosmetic's verified model.
std::optional<world::ChunkMesh> figure_mesh(const InventoryCosmetic& cosmetic,
                                            const world::Kv6Model& main, std::string_view slot,
                                            const fs::path& asset_root, bool blue_team,
                                            std::optional<std::uint8_t> class_override,
                                            const InventoryCosmetic* hat, bool head_only) {
    // Six characters are "class:", which the caller has already matched, so "class:12" gives 12.
    // The number must be readable even when class_override replaces it.
    const std::optional<std::uint32_t> number = leading_number(slot.substr(6), 255);
    if (!number) return std::nullopt;
    const auto class_id = class_override.value_or(static_cast<std::uint8_t>(*number));
    const world::ClassModelOverrides overrides = inventory_character_parts(&cosmetic, asset_root);
    const bool is_hat = cosmetic.kind == "hat";
    // Declared out here because load_class_models gets a raw pointer; the shared pointer keeps the
    // hat alive during the call. A hat that fails its check leaves the figure bareheaded.
    std::shared_ptr<const world::Kv6Model> hat_model;
    if (!is_hat && hat) hat_model = inventory_verified_model(*hat, asset_root);
    const world::ClassModelLoadResult loaded =
        world::load_class_models(asset_root, class_id, team_color(blue_team), 1,
                                 is_hat ? std::nullopt : std::optional(cosmetic.palette),
                                 is_hat ? &main : hat_model.get(), &overrides);
    if (!loaded.set) return std::nullopt;
    world::ChunkMesh figure;
    append(figure, head_only ? loaded.set->head_preview : loaded.set->standing_preview, to_preview);
    if (head_only) return figure;
    if (loaded.set->one_piece_arms) {
        // Appended without widening the box, as the figure's own arms are.
        const std::array<float, 3> low = figure.bounds_min, high = figure.bounds_max;
        append(figure, *loaded.set->one_piece_arms, to_preview);
        figure.bounds_min = low;
        figure.bounds_max = high;
    }
    // Unlike the one-piece arms above, these do widen the box.
    if (loaded.set->arms.size() == 2) append_posed_arms(figure, loaded.set->arms);
    return figure;
}

}  // namespace cosmetic_asset_cache

std::optional<world::ChunkMesh> inventory_preview_mesh(const InventoryCosmetic& cosmetic,
                                                       const fs::path& asset_root, bool blue_team,
                                                       std::optional<std::uint8_t> class_override,
                                                       const InventoryCosmetic* hat,
                                                       bool head_only) {
    using namespace cosmetic_asset_cache;
    // The main model must pass even for props and figures, whose meshes are built mostly from
    // other files, so a bad main file means no preview at all.
    const std::shared_ptr<const world::Kv6Model> main =
        inventory_verified_model(cosmetic, asset_root);
    if (!main) return std::nullopt;
    if (cosmetic.kind == "prop_model" && !cosmetic.slots.empty())
        return prop_mesh(cosmetic, asset_root, blue_team);
    if (cosmetic.kind == "character_skin" || cosmetic.kind == "hat") {
        const auto slot =
            std::find_if(cosmetic.slots.begin(), cosmetic.slots.end(),
                         [](const std::string& s) { return s.starts_with("class:"); });
        // A skin or hat without a class slot falls through and is shown as a bare model.
        if (slot != cosmetic.slots.end())
            return figure_mesh(cosmetic, *main, *slot, asset_root, blue_team, class_override, hat,
                               head_only);
    }
    // The cached model is shared and const, so colours are put on a copy.
    world::Kv6Model model = *main;
    if (cosmetic.kind != "weapon_model" && cosmetic.kind != "hat")
        model.apply_cosmetic_palette(cosmetic.palette);
    model.apply_default_color(team_color(blue_team));
    return model.mesh(world::ChunkMesherConfig{}, {1, 1, 1});
}

// Shows a scripted weapon in its rest pose. A cosmetic without a script, one whose script does not
// load, or one that draws nothing usable falls back to the plain model.
std::optional<world::ChunkMesh> inventory_weapon_preview_mesh(
    const InventoryCosmetic& cosmetic, const fs::path& asset_root, bool blue_team,
    const std::map<std::string, std::string>& variant_selection) {
    if (cosmetic.scripted_skin.empty())
        return inventory_preview_mesh(cosmetic, asset_root, blue_team);
    world::ScriptedWeapon skin;
    std::string error;
    if (!skin.load(asset_root.parent_path() / fs::path(cosmetic.scripted_skin), error,
                   variant_selection))
        return inventory_preview_mesh(cosmetic, asset_root, blue_team);
    // A second and a half of the skin held ready, so that it shows its rest pose.
    world::SkinInput input;
    input.dt = 1.0f / 60.0f;
    input.raise = input.ready = input.reload = 1.0f;
    input.muted = true;
    input.ammo = input.clip = 30;
    input.tx = 0.3f;
    input.ty = 0.6f;
    input.tz = 1.0f;
    input.width = 1280.0f;
    input.height = 720.0f;
    // A failing frame gives no mesh instead of the plain model; build_inventory_preview then goes
    // on to its own drawing of the asset file. Only the draws of the last frame are used below.
    for (int frame = 0; frame < 90; ++frame)
        if (!skin.update(input, error)) return std::nullopt;
    const world::ClassModelOverrides no_overrides;
    world::ChunkMesh merged;
    for (const world::SkinModelDraw& draw : skin.frame().models) {
        // Leaves out draws whose resource number is out of range and the pieces marked as hands,
        // so that the weapon is shown alone.
        if (draw.resource >= skin.resources().size() ||
            skin.resources()[draw.resource].hand_part != 0)
            continue;
        const world::ChunkMesh piece = skin.model_mesh(
            draw.resource, cosmetic_asset_cache::team_color(blue_team), &no_overrides);
        const std::array<float, 16>& m = draw.transform;
        cosmetic_asset_cache::append(merged, piece, [&](std::array<float, 3> p) {
            std::array<float, 3> placed{};
            // The matrix is stored by columns, with the translation in elements 12 to 14; the
            // bottom row is not used. An identity matrix with 2 in element 12 takes (1, 0, 0) to
            // (3, 0, 0).
            for (int row = 0; row < 3; ++row)
                placed[row] = m[row] * p[0] + m[4 + row] * p[1] + m[8 + row] * p[2] + m[12 + row];
            return placed;
        });
    }
    if (merged.indices.empty()) return inventory_preview_mesh(cosmetic, asset_root, blue_team);
    return merged;
}

}  // namespace quarrion::frontend

// The preview image of the inventory screen.
namespace quarrion::frontend {

namespace cosmetic_preview_parts {

namespace fs = std::filesystem;

// The retail ammunition crate, drawn for the supply crates; its digest is
// the one the verified asset manifest beside the asset tree records.
InventoryCosmetic supply_crate_record(const fs::path& asset_root) {
    InventoryCosmetic crate;
    crate.id = "supply-crate-preview";
    crate.name = "Supply Crate";
    crate.kind = "crate";
    crate.rarity = "common";
    crate.asset = "kv6/ammocrate.kv6";
    // The manifest lies two levels above the asset root: for "pack/game/tree" it is
    // "pack/asset-manifest.json". The digest is filled in only from an entry whose path equals the
    // asset exactly.
    const assets::AssetManifestLoadResult manifest =
        assets::load_asset_manifest(asset_root.parent_path().parent_path() / "asset-manifest.json");
    if (manifest.manifest)
        for (const assets::AssetManifestEntry& entry : manifest.manifest->files)
            if (entry.path == crate.asset) crate.sha256 = entry.sha256;
    return crate;
}

}  // namespace cosmetic_preview_parts

// Tries the ways to draw a cosmetic in turn: a scripted weapon, then a figure or prop, then the
// bare asset file. A scripted weapon without a mesh moves on to the next way, but a skin, hat or
// prop without one throws.
std::vector<std::uint8_t> build_inventory_preview(const InventoryCosmetic& cosmetic,
                                                  const fs::path& asset_root, bool blue_team,
                                                  double yaw, double zoom) {
    using namespace cosmetic_preview_parts;
    if (const InventoryCosmetic* entry = find_inventory_cosmetic(cosmetic.id);
        entry && entry->kind == "weapon_model" && !entry->scripted_skin.empty())
        if (const std::optional<world::ChunkMesh> mesh =
                inventory_weapon_preview_mesh(*entry, asset_root, blue_team, {}))
            return world::cosmetic_preview(*mesh, yaw, zoom, world::CosmeticPreviewStyle{});
    if (cosmetic.kind == "character_skin" || cosmetic.kind == "hat" ||
        cosmetic.kind == "prop_model") {
        const std::optional<world::ChunkMesh> mesh =
            inventory_preview_mesh(cosmetic, asset_root, blue_team, std::nullopt, nullptr, false);
        if (!mesh) throw std::runtime_error("Character preview requires the verified game models.");
        return world::cosmetic_preview(*mesh, yaw, zoom, world::CosmeticPreviewStyle{});
    }
    std::optional<InventoryCosmetic> record;
    // The catalogue is asked first; the supply crate's record is made up here only because its id
    // has no entry there.
    if (const InventoryCosmetic* entry = find_inventory_cosmetic(cosmetic.id))
        record = *entry;
    else if (cosmetic.id == "supply-crate-preview")
        record = supply_crate_record(asset_root);
    // Nothing to draw is not an error: an unknown id or a badge gives an empty image, while a file
    // that fails below throws.
    if (!record || record->kind == "profile_badge") return {};
    fs::path file = inventory_asset_file(asset_root, record->asset);
    if (record->asset.starts_with("client/cosmetics/")) file = world::resolve_cosmetic_file(file);
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec || size > max_cosmetic_file_bytes)
        throw std::runtime_error("Preview model is missing or too large.");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::ifstream in(file, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The digest comes from the catalogue or manifest record, not from the caller's copy, and is
    // checked before the bytes reach the decoder.
    if (!in || hex(sha(bytes)) != record->sha256)
        throw std::runtime_error("Preview requires the original verified game asset.");
    std::optional<world::Kv6Model> model = world::Kv6Model::load(bytes, nullptr);
    if (!model) throw std::runtime_error("Preview model could not be decoded.");
    // These kinds keep the model's own colours, so no palette is passed on; the other kinds are
    // recoloured with the record's palette.
    const bool plain =
        record->kind == "crate" || record->kind == "weapon_model" || record->kind == "hat";
    return world::cosmetic_preview(std::move(*model),
                                   plain ? std::nullopt : std::optional(record->palette), blue_team,
                                   yaw, zoom);
}

}  // namespace quarrion::frontend
