#pragma once
// Reading the identity service's collection answer into an InventoryData:
// accepted only when it names content this client carries, every field
// bounded, ownership and equipment marked on a copy of the built-in list,
// one page of crates and one of openings. Throws std::runtime_error with a
// sentence for the player (or the JSON library's own error); never returns a
// partial result. Stateless; safe on any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "frontend/inventory/inventory_data.h"

namespace quarrion::frontend {

InventoryData parse_inventory_snapshot(const nlohmann::json& snapshot);

// The field readers the collection's other answers share.
namespace inventory_fields {
// The member `key` as text of at most `limit` bytes, none below 32;
// otherwise "Invalid collection text.".
std::string bounded(const nlohmann::json& object, const char* key, std::size_t limit = 128);
// Canonical decimal text below 2^63; otherwise "Invalid collection counter.".
std::string decimal(const nlohmann::json& object, const char* key);
// Elements 0 to 2 of an array as unsigned 32-bit counters.
std::array<std::uint32_t, 3> three_counters(const nlohmann::json& array);
// One crate of a snapshot or a crate page.
InventoryCrate crate(const nlohmann::json& item);
// One opening receipt, a legacy cosmetic shown as its replacement.
InventoryOpening opening(const nlohmann::json& receipt);
}  // namespace inventory_fields

}  // namespace quarrion::frontend
