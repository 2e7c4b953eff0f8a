#pragma once
// What renders an item's preview for the inventory room: the item, the asset
// folder, whether it is a weapon's, and the turn and zoom; gives RGBA8
// pixels, none on failure. A program may hand in its own
// (FrontendStandIns), so it stands apart from the room.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace quarrion::frontend {

struct InventoryCosmetic;

using InventoryPreviewBuilder = std::function<std::vector<std::uint8_t>(
    const InventoryCosmetic&, const std::filesystem::path&, bool, double, double)>;

}  // namespace quarrion::frontend
