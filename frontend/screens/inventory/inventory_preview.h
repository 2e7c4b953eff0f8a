#pragma once
// The inventory screen's preview image of a cosmetic, drawn in software
// from verified models only (frontend/inventory/cosmetic_assets.cpp).
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "frontend/inventory/inventory_data.h"

namespace quarrion::frontend {

inline constexpr std::uint32_t inventory_preview_width = 540;
inline constexpr std::uint32_t inventory_preview_height = 264;
inline constexpr std::string_view inventory_preview_asset = "runtime/inventory-preview";

// The RGBA8 pixels of the 540 x 264 preview; empty for a badge or an
// unknown cosmetic; throws std::runtime_error whose message tells the player
// why there is none (an unverified, missing or undecodable model).
std::vector<std::uint8_t> build_inventory_preview(const InventoryCosmetic& cosmetic,
                                                  const std::filesystem::path& asset_root,
                                                  bool blue_team, double yaw, double zoom);

}  // namespace quarrion::frontend
