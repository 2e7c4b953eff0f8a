#pragma once
// Replaying a crate opening on the client: the identity service reveals the
// seed behind the crate's commitment, and the receipt holds what the draw
// needs. The check runs against the collection held before the opening and
// the crate pools built into the client; it answers false on every failure
// and never throws. Safe on any thread.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "frontend/inventory/inventory_data.h"

namespace quarrion::frontend {

// The two domain tags the identity service uses for the roll digest and the
// draw, 17 ASCII bytes each (the identity service configuration's
// crate_roll_tag and crate_draw_tag).
struct CrateReceiptTags {
    std::string roll;
    std::string draw;
};

bool verify_inventory_receipt(const nlohmann::json& receipt, const InventoryData& before,
                              const CrateReceiptTags& tags);

// SHA-256 of the bytes and lower-case hex text, as the receipts write them.
std::array<std::uint8_t, 32> sha(std::span<const std::uint8_t> bytes);
std::string hex(std::span<const std::uint8_t> bytes);

namespace crate_draw {
// Tier weights of common, uncommon, rare, epic and legendary.
inline constexpr std::array<std::uint32_t, 5> weights{55, 27, 12, 5, 1};
// The rank of a rarity name, or -1.
int rarity_rank(std::string_view rarity);
// The sum of the weights of the ranks that have candidates.
std::uint32_t total_weight(const std::array<std::uint32_t, 5>& counts);
// The tier that the number r (below total_weight) falls on, walking the
// ranks with candidates from common up; -1 past the total.
int tier_for(const std::array<std::uint32_t, 5>& counts, std::uint32_t r);
// The counters after drawing tier `rank` (rare, epic, legendary order).
std::array<std::uint32_t, 3> pity_after(std::array<std::uint32_t, 3> pity, int rank);
// The draw sequence keyed by the roll digest.
class Draw {
public:
    Draw(std::array<std::uint8_t, 32> key, std::string_view tag);
    // A number below n, 1 <= n <= 1,000,000; throws otherwise.
    std::uint32_t below(std::uint32_t n);

private:
    std::array<std::uint8_t, 32> key;
    std::string tag;
    std::uint32_t counter = 0;
};
}  // namespace crate_draw

}  // namespace quarrion::frontend
