/*
 * Answers questions about a prefab by hashing its name and binary-searching sorted hash tables.
 * Display name and size key come from a metadata row through find_row, the category from the first
 * category array that holds the hash. The searches need the tables sorted by hash, and
 * ugc_prefab_name_hash must stay in step with the stored values.
 */
#include "frontend/ugc/ugc_prefab_names.h"

#include <algorithm>
#include <span>

#include "frontend/ugc/ugc_prefab_tables.h"

namespace quarrion::frontend {

namespace {

namespace tables = ugc_prefab_tables;

// Index i must stand for the same category as prefab_categories[i], since ugc_prefab_category
// searches by this array and answers from that one.
const std::array<std::span<const std::uint32_t>, 6> category_hashes = {
    tables::landscape, tables::buildings, tables::nature,
    tables::props,     tables::roads,     tables::signs};

const tables::PrefabMetadata* find_row(std::string_view name) {
    const std::uint32_t hash = ugc_prefab_name_hash(name);
    const auto* end = std::end(tables::metadata);
    const auto* row = std::lower_bound(std::begin(tables::metadata), end, hash,
                                       [](const tables::PrefabMetadata& entry,
                                          std::uint32_t value) { return entry.name_hash < value; });
    // lower_bound gives the first row whose hash is not below the wanted one. That may be the end
    // or another prefab's row, so both tests are needed, the end first.
    return row != end && row->name_hash == hash ? row : nullptr;
}

}  // namespace

std::uint32_t ugc_prefab_name_hash(std::string_view name) {
    std::uint32_t hash = 2166136261U;
    for (const char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Only A to Z are folded, whatever the locale: "Tree" and "TREE" hash alike, while bytes
        // above 127 stay as they are.
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + ('a' - 'A'));
        hash ^= byte;
        // The product is meant to overflow; unsigned arithmetic keeps it modulo 2^32.
        hash *= 16777619U;
    }
    return hash;
}

std::optional<UgcPrefabCategory> ugc_prefab_category(std::string_view name) {
    const std::uint32_t hash = ugc_prefab_name_hash(name);
    for (std::size_t i = 0; i < category_hashes.size(); ++i)
        if (std::binary_search(category_hashes[i].begin(), category_hashes[i].end(), hash))
            return prefab_categories[i];
    return std::nullopt;
}

std::string_view ugc_prefab_category_localization_key(UgcPrefabCategory category) {
    switch (category) {
        case UgcPrefabCategory::landscape:
            return "UGC_CAT_LANDSCAPE";
        case UgcPrefabCategory::buildings:
            return "UGC_CAT_BUILDINGSANDWALLS";
        case UgcPrefabCategory::nature:
            return "UGC_CAT_NATURE";
        case UgcPrefabCategory::roads:
            return "UGC_CAT_ROADRAILANDBRIDGES";
        case UgcPrefabCategory::signs:
            return "UGC_CAT_SIGNSANDBANNERS";
        default:
            return "UGC_CAT_PROPS";
    }
}

std::optional<std::string_view> ugc_prefab_display_name(std::string_view name) {
    const tables::PrefabMetadata* row = find_row(name);
    if (!row) return std::nullopt;
    return row->display_name;
}

std::optional<std::string_view> ugc_prefab_size_localization_key(std::string_view name) {
    const tables::PrefabMetadata* row = find_row(name);
    if (!row) return std::nullopt;
    return row->size_key;
}

}  // namespace quarrion::frontend
