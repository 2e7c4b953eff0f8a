/*
 * Reads a collection answer from the top down and stops at the first thing it cannot accept. The
 * content check comes first, then the progression, then ownership and equipment, then the two
 * pages. Ownership has to be marked before equipment, because an entry is equipped only on a
 * cosmetic already marked as owned. The readers in inventory_fields check each value and refuse
 * through an exception, so a half-filled result is dropped with the stack. The one thing kept
 * between calls is the table of known content versions, built on first use.
 */
#include "frontend/inventory/inventory_snapshot.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "frontend/inventory/inventory_catalog.h"

namespace quarrion::frontend {

namespace {

using nlohmann::json;

// The caps on items and equipment bound the work of one answer, since each entry is compared with
// the whole built-in list. All the limits here are inclusive.
constexpr std::size_t max_inventory_items = 2048;
constexpr std::size_t max_equipped_entries = 256;
constexpr std::size_t max_page_entries = 50;
constexpr std::size_t max_cursor_bytes = 256;
// A counter of 100 still passes and 101 is refused.
constexpr std::uint32_t max_pity = 100;

// Being noreturn lets a caller with a result, such as the counter reader below, end on a refusal
// without returning a value.
[[noreturn]] void refuse(const char* sentence) {
    throw std::runtime_error(sentence);
}

bool over_pity(const std::array<std::uint32_t, 3>& counters) {
    return std::any_of(counters.begin(), counters.end(),
                       [](std::uint32_t c) { return c > max_pity; });
}

// The digest and version pairs of this catalogue, the earlier ones and the
// crate pools, read from the built-in content once.
const std::vector<std::pair<std::string, std::string>>& known_content_versions() {
    // The language runs this initialiser once even when several threads arrive together. If the
    // parsing throws, nothing is kept and the next call tries again.
    static const std::vector<std::pair<std::string, std::string>> versions = [] {
        std::vector<std::pair<std::string, std::string>> list;
        list.emplace_back(std::string(inventory_content::catalog_digest),
                          json::parse(inventory_content::catalog_json).at("version"));
        for (const json& legacy : json::parse(inventory_content::legacy_catalogs_json))
            list.emplace_back(legacy.at("digest"), legacy.at("version"));
        for (const json& pool : json::parse(inventory_content::pools_json))
            list.emplace_back(pool.at("digest"), pool.at("version"));
        return list;
    }();
    return versions;
}

// Whether the digest and version name this catalogue, an earlier one or one
// of the crate pools.
bool known_content(const std::string& digest, const std::string& version) {
    const auto& versions = known_content_versions();
    // Digest and version must come from the same pair: a known digest beside the version of
    // another entry does not match.
    return std::any_of(versions.begin(), versions.end(), [&](const auto& known) {
        return known.first == digest && known.second == version;
    });
}

// A null next_cursor, or one of another type, becomes empty text. A missing key is an error,
// thrown by at().
std::string cursor(const json& page) {
    const json& next = page.at("next_cursor");
    return next.is_string() ? inventory_fields::bounded(page, "next_cursor", max_cursor_bytes)
                            : std::string();
}

// The Bren moved from weapon 8 to weapon 61; old equipment follows it.
std::string effective_slot(const std::string& cosmetic_id, const std::string& slot) {
    if (cosmetic_id != "community-bren-v2") return slot;
    if (slot == "weapon:8:view") return "weapon:61:view";
    if (slot == "weapon:8:world") return "weapon:61:world";
    return slot;
}

}  // namespace

namespace inventory_fields {

// The limit counts bytes, so text with multi-byte characters reaches it with fewer characters. A
// missing key throws the JSON library's error instead of the sentence used here.
std::string bounded(const json& object, const char* key, std::size_t limit) {
    const json& value = object.at(key);
    if (!value.is_string()) refuse("Invalid collection text.");
    const std::string& text = value.get_ref<const std::string&>();
    if (text.size() > limit || std::any_of(text.begin(), text.end(), [](char c) {
            // Without the cast, a platform with signed char would see the bytes of non-ASCII UTF-8
            // text as negative and refuse them as control characters.
            return static_cast<unsigned char>(c) < 32;
        }))
        refuse("Invalid collection text.");
    return text;
}

// The value stays text, so no conversion can overflow or round it.
std::string decimal(const json& object, const char* key) {
    std::string text;
    try {
        text = bounded(object, key, 19);
    } catch (const std::runtime_error&) {
        // Only the refusal of bounded() is reworded here. The JSON library's exceptions do not
        // derive from std::runtime_error, so a missing key passes through unchanged.
        refuse("Invalid collection counter.");
    }
    // Empty text fails here, "0" passes and "007" is refused below for its leading zero. The text
    // comparison with the largest value is also a numeric one because both sides have nineteen
    // digits: "9223372036854775808" sorts after it and is refused.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(),
                                                     [](char c) { return c >= '0' && c <= '9'; });
    // Nineteen digits hold every value below 2^63 = 9223372036854775808.
    if (!digits || (text.size() > 1 && text[0] == '0') ||
        (text.size() == 19 && text > "9223372036854775807"))
        refuse("Invalid collection counter.");
    return text;
}

// Elements after the third are ignored, and a shorter array throws from at().
std::array<std::uint32_t, 3> three_counters(const json& array) {
    if (!array.is_array())
        throw json::type_error::create(
            302, std::string("type must be array, but is ") + array.type_name(), &array);
    // A counter is a whole number the 32 bits hold (written with a fraction
    // part or not): a fraction, a sign or a larger value is refused rather
    // than cut to fit.
    const auto counter = [](const json& value) -> std::uint32_t {
        constexpr auto most = std::numeric_limits<std::uint32_t>::max();
        if (value.is_number_unsigned() && value.get<std::uint64_t>() <= most)
            return static_cast<std::uint32_t>(value.get<std::uint64_t>());
        // The parser stores non-negative whole numbers as unsigned, so this branch serves values
        // held as signed. The library counts unsigned numbers as integers too, hence the second
        // test.
        if (value.is_number_integer() && !value.is_number_unsigned() &&
            value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= most)
            return static_cast<std::uint32_t>(value.get<std::int64_t>());
        // 3.0 is read as 3, while 3.5 differs from its floor and is refused. The range is tested
        // before the cast because converting a double that does not fit is undefined.
        if (value.is_number_float()) {
            const double number = value.get<double>();
            if (number >= 0.0 && number <= most && std::floor(number) == number)
                return static_cast<std::uint32_t>(number);
        }
        refuse("Invalid collection counter.");
    };
    return {counter(array.at(0)), counter(array.at(1)), counter(array.at(2))};
}

// A crate without a catalog_version gets "supply-v1". A null one counts as present and is refused
// by bounded().
InventoryCrate crate(const json& item) {
    InventoryCrate crate;
    crate.id = bounded(item, "id");
    crate.level = decimal(item, "level");
    crate.commitment = bounded(item, "commitment", 64);
    // The pool version reaches the pool lookups and the screens: it is
    // bounded like every other text of the answer.
    crate.catalog_version =
        item.contains("catalog_version") ? bounded(item, "catalog_version") : "supply-v1";
    return crate;
}

InventoryOpening opening(const json& receipt) {
    const json& item = receipt.at("item");
    const std::string item_id = bounded(item, "id");
    // Stays null when the item is unknown, has no replacement, or names one that is not found; the
    // receipt's own texts are then shown. Only one step is followed: a replacement's own
    // replacement is not looked up.
    const InventoryCosmetic* substitute = nullptr;
    if (const InventoryCosmetic* found = find_inventory_cosmetic(item_id);
        found && !found->replacement_id.empty())
        substitute = find_inventory_cosmetic(found->replacement_id);
    InventoryOpening opened;
    opened.crate_id = bounded(receipt, "crate_id");
    // With a substitute, the name and rarity in the receipt are not read at all, so they may be
    // missing.
    if (substitute) {
        opened.name = substitute->name;
        opened.rarity = substitute->rarity;
    } else {
        opened.name = bounded(item, "name");
        opened.rarity = bounded(item, "rarity");
    }
    opened.opened_at = bounded(receipt, "opened_at");
    opened.commitment = bounded(receipt, "commitment", 64);
    opened.seed = bounded(receipt, "seed", 64);
    opened.cosmetic_id = substitute ? substitute->id : item_id;
    return opened;
}

}  // namespace inventory_fields

InventoryData parse_inventory_snapshot(const json& snapshot) {
    using namespace inventory_fields;
    const json& catalog = snapshot.at("catalog");
    const std::string digest = bounded(catalog, "digest", 64);
    const std::string version = bounded(catalog, "version");
    const json& schema = snapshot.at("schema_version");
    // Digest and version are checked before anything else is interpreted. The schema must be a
    // number equal to 1, so the text "1" is refused.
    if (!known_content(digest, version) || !schema.is_number() || schema != 1)
        refuse("This collection needs a newer client content pack.");

    const json& progression = snapshot.at("progression");
    InventoryData data;
    data.level = decimal(progression, "level");
    data.lifetime_xp = decimal(progression, "lifetime_xp");
    data.level_xp = decimal(progression, "level_xp");
    data.xp_to_next = decimal(progression, "xp_to_next");
    data.inventory_revision = decimal(progression, "inventory_revision");
    data.unopened_crates = decimal(progression, "unopened_crates");
    data.pity = three_counters(progression.at("pity"));
    // The family counters are optional: an absent member, or one that is not an object, leaves the
    // map empty. Families other than the three named here are ignored.
    if (progression.contains("pity_by_family") && progression.at("pity_by_family").is_object()) {
        const json& families = progression.at("pity_by_family");
        for (const char* family : {"weapons", "characters", "cosmetics"}) {
            if (!families.contains(family)) continue;
            const std::array<std::uint32_t, 3> counters = three_counters(families.at(family));
            if (over_pity(counters)) refuse("Invalid crate family counters.");
            data.pity_by_family[family] = counters;
        }
    }
    if (over_pity(data.pity)) refuse("Invalid rarity counters.");
    data.guest = snapshot.contains("account_type") &&
                 snapshot.at("account_type").get<std::string>() == "guest";
    // A missing flag reads as false, so the feature stays off. A flag that is present but not a
    // boolean throws.
    const json& features = progression.at("features");
    data.feature_opening = features.value("opening", false);
    data.feature_equip = features.value("equip", false);
    data.feature_awards = features.value("awards", false);

    data.cosmetics = builtins();
    const json& owned = snapshot.at("inventory").at("items");
    const json& equipped = snapshot.at("equipped");
    // Both lists are measured before either is walked.
    if (!owned.is_array() || owned.size() > max_inventory_items || !equipped.is_array() ||
        equipped.size() > max_equipped_entries)
        refuse("Collection exceeds this client's limit.");
    // An id that is not in the built-in list marks nothing and is no error, and a repeated id sets
    // the same flag again.
    for (const json& item : owned) {
        const std::string id = bounded(item, "cosmetic_id");
        for (InventoryCosmetic& cosmetic : data.cosmetics)
            if (cosmetic.id == id) cosmetic.owned = true;
    }
    for (const json& entry : equipped) {
        const std::string id = bounded(entry, "cosmetic_id");
        const std::string slot = bounded(entry, "slot");
        // For example, community-bren-v2 in "weapon:8:view" is treated as "weapon:61:view". If any
        // entry of the answer already names that slot, whatever its cosmetic, the moved one is
        // skipped.
        const std::string effective = effective_slot(id, slot);
        // An explicit equipment of the new slot wins over a moved one.
        if (effective != slot && std::any_of(equipped.begin(), equipped.end(), [&](const json& e) {
                return e.contains("slot") && e.at("slot") == effective;
            }))
            continue;
        for (InventoryCosmetic& cosmetic : data.cosmetics) {
            // An entry counts only for a known, owned cosmetic that lists the slot. Others are
            // passed over without refusing the whole collection.
            if (cosmetic.id != id || !cosmetic.owned ||
                std::find(cosmetic.slots.begin(), cosmetic.slots.end(), effective) ==
                    cosmetic.slots.end())
                continue;
            cosmetic.equipped = true;
            // A cosmetic equipped in two slots gets one pair for each.
            data.equipped_slots.emplace_back(effective, id);
        }
    }

    const json& crates = snapshot.at("crates");
    const json& history = snapshot.at("history");
    const json& crate_items = crates.at("items");
    const json& history_items = history.at("items");
    // Both pages are checked before the first crate or receipt is read.
    if (!crate_items.is_array() || crate_items.size() > max_page_entries ||
        !history_items.is_array() || history_items.size() > max_page_entries)
        refuse("Collection page is too large.");
    for (const json& item : crate_items)
        data.crates.push_back(crate(item));
    for (const json& entry : history_items)
        data.history.push_back(opening(entry.at("receipt")));
    data.crates_next_cursor = cursor(crates);
    data.history_next_cursor = cursor(history);
    return data;
}

}  // namespace quarrion::frontend
