#pragma once
// Cosmetic models used only once verified: a file counts when its SHA-256 is
// the one the built-in catalogue records for it (never a digest of the record
// the caller passes in). Verified models are kept process-wide (at most 64,
// least recently used first out) and shared read-only. Everything here is
// safe on any thread; a missing, altered, oversized or undecodable file gives
// no model, and the stock look stays.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frontend/inventory/inventory_data.h"
#include "world/map/voxel_types.h"
#include "world/models/class_model_set.h"
#include "world/models/kv6_model.h"
#include "world/models/weapon_model_set.h"

namespace quarrion::frontend {

inline constexpr std::uint64_t max_cosmetic_file_bytes = 2'097'152;

// The file of a cosmetic asset: "client/cosmetics/..." beside the asset root,
// anything else below it.
std::filesystem::path inventory_asset_file(const std::filesystem::path& asset_root,
                                           std::string_view asset);

// The catalogue entry's main model, or null (also for a disabled entry and a
// profile badge).
std::shared_ptr<const world::Kv6Model> inventory_verified_model(
    const InventoryCosmetic& cosmetic, const std::filesystem::path& asset_root);
// All the entry's part models, or none: one part that is missing, unverified
// or outside "client/cosmetics/" empties the set.
world::ClassModelOverrides inventory_character_parts(const InventoryCosmetic* cosmetic,
                                                     const std::filesystem::path& asset_root);
// What a weapon cosmetic makes of the weapon's model, or nothing.
std::optional<world::WeaponCosmeticFinish> inventory_weapon_finish(
    const InventoryCosmetic* cosmetic, const std::filesystem::path& asset_root,
    std::uint8_t weapon_id);
// The preview mesh of a cosmetic (preview axes, y up): a prop from its
// entity's parts, a character skin or hat on its class figure (the class
// `class_override` when given; `hat` on a skin's head; only the head with
// `head_only`, else the whole figure with its arms posed), anything else from
// its own model. None when its model is not verified.
std::optional<world::ChunkMesh> inventory_preview_mesh(
    const InventoryCosmetic& cosmetic, const std::filesystem::path& asset_root, bool blue_team,
    std::optional<std::uint8_t> class_override = std::nullopt,
    const InventoryCosmetic* hat = nullptr, bool head_only = false);
// The weapon preview: a scripted skin's models as they stand after a second
// and a half of its ready pose (hands left out), else the plain preview mesh.
// None when a frame of the skin fails.
std::optional<world::ChunkMesh> inventory_weapon_preview_mesh(
    const InventoryCosmetic& cosmetic, const std::filesystem::path& asset_root, bool blue_team,
    const std::map<std::string, std::string>& variant_selection);

// The model in the file when its SHA-256 is `expected` (lower-case hex);
// null otherwise. Kept while the file's size and time stay.
std::shared_ptr<const world::Kv6Model> inventory_verified_file(const std::filesystem::path& file,
                                                               const std::string& expected);
// How many verified models the process keeps.
std::size_t inventory_verified_model_count();

}  // namespace quarrion::frontend
