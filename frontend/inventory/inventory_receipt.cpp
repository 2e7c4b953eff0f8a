/*
 * Recomputes a crate opening from its receipt and stops at the first value that differs. It ties
 * the receipt to a built-in pool, a crate the player held and that crate's commitment, then
 * rebuilds the roll digest from the seed and the other inputs. The digest keys a Draw, which is
 * asked twice in a fixed order: first for the tier, then for the cosmetic within it. A mismatch
 * returns false and malformed input throws; verify_inventory_receipt turns both into the same
 * answer.
 */
#include "frontend/inventory/inventory_receipt.h"

#include <algorithm>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "frontend/inventory/inventory_catalog.h"
#include "frontend/inventory/inventory_snapshot.h"
#include "updater/codecs/sha256.h"

namespace quarrion::frontend {

namespace {

using inventory_fields::bounded;
using nlohmann::json;

constexpr std::string_view commitment_tag = "zhq-crate-v1";
constexpr std::array<std::uint32_t, 3> pity_thresholds{9, 39, 99};  // rare, epic, legendary
// Counters stop growing here. The cap lies above the highest threshold, 99, so a counter that has
// stopped still triggers its guarantee.
constexpr std::uint32_t pity_cap = 100;

// Hashes the pieces back to back with no separator, so their order and exact bytes decide the
// result.
std::string hex_digest(std::initializer_list<std::string_view> pieces) {
    updater::Sha256 hasher;
    for (std::string_view piece : pieces)
        hasher.update(piece);
    const std::array<std::uint8_t, 32> digest = hasher.finish();
    return hex(digest);
}

// Takes exactly 64 hex digits of either case, high digit first: "4f" sets a byte to 4, then 4 << 4
// | 15 makes it 79.
std::optional<std::array<std::uint8_t, 32>> seed_bytes(std::string_view text) {
    if (text.size() != 64) return std::nullopt;
    std::array<std::uint8_t, 32> out{};
    for (std::size_t i = 0; i < 64; ++i) {
        const char c = text[i];
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        if (v < 0) return std::nullopt;
        out[i / 2] = static_cast<std::uint8_t>(out[i / 2] << 4 | v);
    }
    return out;
}

bool replay(const json& receipt, const InventoryData& before, const CrateReceiptTags& tags) {
    if (receipt.at("schema_version") != 1 || bounded(receipt, "algorithm") != commitment_tag)
        return false;
    const std::string version = bounded(receipt, "catalog_version");
    const std::string catalog_digest = bounded(receipt, "catalog_digest", 64);
    bool pool_matches = false;
    // Version and digest must match in the same pool entry; a known version with another digest is
    // refused.
    for (const json& pool : json::parse(inventory_content::pools_json))
        if (pool.at("version") == version && pool.at("digest") == catalog_digest)
            pool_matches = true;
    if (!pool_matches) return false;
    const InventoryData pool = inventory_crate_pool(before, version);

    const std::string seed_text = bounded(receipt, "seed", 64);
    const std::optional<std::array<std::uint8_t, 32>> seed = seed_bytes(seed_text);
    if (!seed) throw std::runtime_error("Invalid receipt seed.");
    // The hashes take the seed as its 32 raw bytes, not as the hex text of the receipt.
    const std::string_view seed_view(reinterpret_cast<const char*>(seed->data()), seed->size());

    const std::string crate_id = bounded(receipt, "crate_id");
    const std::string account_id = bounded(receipt, "account_id");
    const std::string client_nonce = bounded(receipt, "client_nonce", 64);
    const std::string commitment = bounded(receipt, "commitment", 64);
    const auto crate = std::find_if(before.crates.begin(), before.crates.end(),
                                    [&](const InventoryCrate& c) { return c.id == crate_id; });
    if (crate == before.crates.end() || crate->catalog_version != version ||
        crate->commitment != commitment)
        return false;
    if (hex_digest({commitment_tag, crate_id, seed_view}) != commitment) return false;

    const std::array<std::uint32_t, 3> pity =
        inventory_fields::three_counters(receipt.at("pity_before"));
    if (pity != pool.pity ||
        std::any_of(pity.begin(), pity.end(), [](std::uint32_t c) { return c > pity_cap; }))
        return false;
    // The hash covers this exact text, which dump writes without spaces, such as [9,0,4].
    const std::string pity_text = json(pity).dump();
    const std::string pity_hash = hex_digest({pity_text});
    if (pity_hash != bounded(receipt, "pity_snapshot_hash", 64)) return false;

    updater::Sha256 roll;
    for (std::string_view piece :
         {std::string_view(tags.roll), seed_view, std::string_view(client_nonce),
          std::string_view(crate_id), std::string_view(account_id), std::string_view(version),
          std::string_view(pity_hash)})
        roll.update(piece);
    const std::array<std::uint8_t, 32> roll_digest = roll.finish();
    if (hex(roll_digest) != bounded(receipt, "roll_digest", 64)) return false;

    std::vector<const InventoryCosmetic*> candidates;
    for (const InventoryCosmetic& cosmetic : pool.cosmetics)
        if (!cosmetic.owned) candidates.push_back(&cosmetic);
    std::vector<int> ranks;
    for (const InventoryCosmetic* cosmetic : candidates) {
        const int rank = crate_draw::rarity_rank(cosmetic->rarity);
        if (rank < 0) throw std::runtime_error("Unknown receipt rarity.");
        ranks.push_back(rank);
    }
    // The highest tier that is due wins, and at most one guarantee applies. With counters {12, 40,
    // 5} legendary is not due, but epic is (40 >= 39), so everything below epic goes and
    // legendaries stay. If no unowned epic or legendary is left, the loop goes on to rare, where
    // 12 >= 9 applies.
    for (int rank = 4; rank >= 2; --rank) {
        const bool reached =
            std::any_of(ranks.begin(), ranks.end(), [&](int r) { return r >= rank; });
        if (pity[static_cast<std::size_t>(rank - 2)] < pity_thresholds[rank - 2] || !reached)
            continue;
        std::erase_if(candidates, [&](const InventoryCosmetic* c) {
            return crate_draw::rarity_rank(c->rarity) < rank;
        });
        break;
    }
    // The second draw is a position in this list, so the order must be fixed; the later tier
    // filter keeps it.
    std::sort(candidates.begin(), candidates.end(),
              [](const InventoryCosmetic* a, const InventoryCosmetic* b) { return a->id < b->id; });
    std::array<std::uint32_t, 5> counts{};
    for (const InventoryCosmetic* cosmetic : candidates)
        ++counts[static_cast<std::size_t>(crate_draw::rarity_rank(cosmetic->rarity))];
    // Emptiness is tested before drawing, because a total weight of 0 would make below throw.
    if (candidates.empty() || json(counts) != receipt.at("candidate_counts")) return false;

    crate_draw::Draw draw(roll_digest, tags.draw);
    // The tier comes first, as both draws advance the same counter. The number is below the total
    // weight, so the tier found has at least one candidate.
    const int tier = crate_draw::tier_for(counts, draw.below(crate_draw::total_weight(counts)));
    std::erase_if(candidates, [&](const InventoryCosmetic* c) {
        return crate_draw::rarity_rank(c->rarity) != tier;
    });
    const InventoryCosmetic* awarded =
        candidates[draw.below(static_cast<std::uint32_t>(candidates.size()))];
    if (json(crate_draw::pity_after(pity, tier)) != receipt.at("pity_after")) return false;
    const json& item = receipt.at("item");
    return bounded(item, "id") == awarded->id && bounded(item, "rarity") == awarded->rarity;
}

}  // namespace

std::array<std::uint8_t, 32> sha(std::span<const std::uint8_t> bytes) {
    updater::Sha256 hasher;
    hasher.update(bytes);
    return hasher.finish();
}

std::string hex(std::span<const std::uint8_t> bytes) {
    return updater::to_hex(bytes);
}

namespace crate_draw {

int rarity_rank(std::string_view rarity) {
    static constexpr std::array<std::string_view, 5> names{"common", "uncommon", "rare", "epic",
                                                           "legendary"};
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == rarity) return static_cast<int>(i);
    return -1;
}

// A tier's weight counts once, however many candidates it has: counts {3, 0, 2, 0, 1} give 55 + 12
// + 1 = 68.
std::uint32_t total_weight(const std::array<std::uint32_t, 5>& counts) {
    std::uint32_t total = 0;
    for (std::size_t r = 0; r < counts.size(); ++r)
        if (counts[r]) total += weights[r];
    return total;
}

// For counts {3, 0, 2, 0, 1}, r = 60 passes common with 5 left, skips uncommon and lands on rare,
// as 5 < 12.
int tier_for(const std::array<std::uint32_t, 5>& counts, std::uint32_t r) {
    for (std::size_t rank = 0; rank < counts.size(); ++rank) {
        if (!counts[rank]) continue;
        if (r < weights[rank]) return static_cast<int>(rank);
        r -= weights[rank];
    }
    return -1;
}

// Index i stands for rank i + 2. Drawing epic (3) from {9, 20, 50} gives {0, 0, 51}.
std::array<std::uint32_t, 3> pity_after(std::array<std::uint32_t, 3> pity, int rank) {
    // Drawing a tier resets its counter and those below it; the rest grow.
    for (std::size_t i = 0; i < 3; ++i)
        pity[i] = static_cast<int>(i) + 2 <= rank ? 0 : std::min(pity[i] + 1, pity_cap);
    return pity;
}

Draw::Draw(std::array<std::uint8_t, 32> key, std::string_view tag) : key(key), tag(tag) {}

std::uint32_t Draw::below(std::uint32_t n) {
    if (n < 1 || n > 1'000'000) throw std::runtime_error("Invalid receipt draw pool.");
    const std::uint64_t span = std::uint64_t{1} << 32;
    // Values from the largest multiple of n upwards are redrawn, or the low results would come up
    // slightly more often. For n = 100 the bound is 4294967200, which leaves out the top 96
    // values.
    const std::uint64_t bound = span - span % n;
    for (;;) {
        const std::array<std::uint8_t, 4> count{
            static_cast<std::uint8_t>(counter >> 24), static_cast<std::uint8_t>(counter >> 16),
            static_cast<std::uint8_t>(counter >> 8), static_cast<std::uint8_t>(counter)};
        // Advances on a redraw too, so each try hashes a new input.
        ++counter;
        updater::Sha256 hasher;
        hasher.update(tag);
        hasher.update(key);
        hasher.update(count);
        const std::array<std::uint8_t, 32> digest = hasher.finish();
        const std::uint32_t g = std::uint32_t{digest[0]} << 24 | std::uint32_t{digest[1]} << 16 |
                                std::uint32_t{digest[2]} << 8 | digest[3];
        if (g < bound) return g % n;
    }
}

}  // namespace crate_draw

bool verify_inventory_receipt(const json& receipt, const InventoryData& before,
                              const CrateReceiptTags& tags) {
    try {
        return replay(receipt, before, tags);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace quarrion::frontend
