/*
 * Turns the built-in catalogue and crate pool JSON into a list of cosmetics, finds entries by id
 * and cuts out the contents of one crate pool. The JSON is parsed on first use and the list is
 * then kept for the life of the process. Pool membership is joined into each cosmetic while the
 * list is built, so selecting a pool later needs only the cosmetics and the pity counters.
 * Malformed JSON or a missing required field throws out of the first call that needs the list.
 */
#include "frontend/inventory/inventory_catalog.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace quarrion::frontend {

namespace {

using nlohmann::json;

// Only an absent key gives an empty string; a present value that is not a string, null included,
// throws.
std::string optional_text(const json& item, const char* key) {
    return item.contains(key) ? item.at(key).get<std::string>() : std::string();
}

// Fewer than three elements throw through at(); further ones are ignored.
std::array<float, 3> three_floats(const json& value) {
    if (!value.is_array()) throw json::type_error::create(302, "pivot must be an array", &value);
    return {value.at(0).get<float>(), value.at(1).get<float>(), value.at(2).get<float>()};
}

// The Medic's light machine gun wears the Bren, not the minigun it was made for.
void move_bren(InventoryCosmetic& cosmetic) {
    // Matches one id and overwrites slots, parents and description, so it must run after the
    // item's own values have been read; earlier, the parents from the JSON would be appended to
    // these.
    if (cosmetic.id != "community-bren-v2") return;
    cosmetic.slots = {"weapon:61:view", "weapon:61:world"};
    cosmetic.parents = {{61, "kv6/lightMachineGun.kv6", 0.35f, {13.5f, 60.0f, 23.5f}}};
    cosmetic.description = "Bren Gun appearance for the Medic's light machine gun.";
}

std::vector<InventoryCosmetic> build_list() {
    const json catalog = json::parse(inventory_content::catalog_json);
    const json pools = json::parse(inventory_content::pools_json);
    std::vector<InventoryCosmetic> list;
    for (const json& item : catalog.at("items")) {
        // The reference holds only until the next emplace_back, which may move the list's storage;
        // each pass takes a new one.
        InventoryCosmetic& cosmetic = list.emplace_back();
        cosmetic.id = item.at("id").get<std::string>();
        cosmetic.name = item.at("name").get<std::string>();
        cosmetic.kind = item.at("kind").get<std::string>();
        cosmetic.rarity = item.at("rarity").get<std::string>();
        cosmetic.asset = item.at("asset").get<std::string>();
        cosmetic.sha256 = item.at("sha256").get<std::string>();
        const json& palette = item.at("palette");
        if (!palette.is_array())
            throw json::type_error::create(302, "palette must be an array", &palette);
        for (std::size_t i = 0; i < 3; ++i)
            cosmetic.palette[i] = palette.at(i).get<std::uint8_t>();
        cosmetic.slots = item.at("slots").get<std::vector<std::string>>();
        cosmetic.author = optional_text(item, "author");
        cosmetic.source = optional_text(item, "source");
        cosmetic.parent_asset = optional_text(item, "parent_asset");
        cosmetic.description = optional_text(item, "description");
        cosmetic.scripted_skin = optional_text(item, "scripted_skin");
        cosmetic.character_format = optional_text(item, "character_format");
        // An item counts as enabled unless it says otherwise, the reverse of the pool entries
        // below.
        cosmetic.enabled = item.value("enabled", true);
        cosmetic.replacement_id = optional_text(item, "replacement_id");
        if (item.contains("character_parts"))
            for (const auto& [name, part] : item.at("character_parts").items())
                cosmetic.character_parts.try_emplace(
                    name, InventoryCosmetic::ModelPart{part.at("asset").get<std::string>(),
                                                       part.at("sha256").get<std::string>()});
        for (const json& pool : pools)
            for (const json& entry : pool.at("items")) {
                if (entry.at("id") != cosmetic.id) continue;
                // A pool entry must say "enabled": true outright; one without the field is left
                // out of the pool.
                if (!entry.contains("enabled") || !entry.at("enabled").get<bool>()) continue;
                const std::string version = pool.at("version").get<std::string>();
                cosmetic.crate_pools.push_back(version);
                // The rarity is kept per pool version, since the same cosmetic may rank
                // differently in each. If an id is listed twice in a pool, the first rarity
                // stands.
                cosmetic.pool_rarity.try_emplace(version, entry.at("rarity").get<std::string>());
            }
        if (item.contains("parents"))
            for (const json& parent : item.at("parents"))
                cosmetic.parents.push_back(
                    {parent.at("tool").get<std::uint8_t>(), parent.at("asset").get<std::string>(),
                     parent.at("scale").get<float>(), three_floats(parent.at("pivot"))});
        move_bren(cosmetic);
    }
    return list;
}

const std::vector<InventoryCosmetic>& built_list() {
    // Initialised once even when several threads arrive together; if building throws, the next
    // call tries again.
    static const std::vector<InventoryCosmetic> list = build_list();
    return list;
}

}  // namespace

// Returns a copy, so callers can alter their list without touching the shared one.
std::vector<InventoryCosmetic> builtins() {
    return built_list();
}

const InventoryCosmetic* find_inventory_cosmetic(std::string_view id) {
    // A private copy that is never changed, so the returned pointers stay valid until the process
    // shuts down.
    static const std::vector<InventoryCosmetic> lookup = builtins();
    for (const InventoryCosmetic& cosmetic : lookup)
        if (cosmetic.id == id) return &cosmetic;
    return nullptr;
}

// Copies the cosmetics that belong to the pool, in their original order, and picks the pity
// counters that apply. The other fields of the result keep their defaults, and the input is left
// alone.
InventoryData inventory_crate_pool(const InventoryData& data, std::string_view pool_id) {
    InventoryData pool;
    pool.pity = data.pity;
    for (const InventoryCosmetic& cosmetic : data.cosmetics) {
        if (std::find(cosmetic.crate_pools.begin(), cosmetic.crate_pools.end(), pool_id) ==
            cosmetic.crate_pools.end())
            continue;
        InventoryCosmetic& copy = pool.cosmetics.emplace_back(cosmetic);
        // The pool's own rarity replaces the general one in the copy; without one, the cosmetic
        // keeps its own.
        if (const auto rarity = cosmetic.pool_rarity.find(std::string(pool_id));
            rarity != cosmetic.pool_rarity.end())
            copy.rarity = rarity->second;
    }
    // The family is the text before the first dash: "supply-2" gives "supply". With no dash, find
    // returns npos and the whole id is the family.
    const std::string_view family = pool_id.substr(0, pool_id.find('-'));
    if (family != "supply") {
        const auto counters = data.pity_by_family.find(std::string(family));
        // The supply family uses the general counters copied above; another family has its own,
        // starting at three zeros when none are stored yet.
        pool.pity = counters == data.pity_by_family.end() ? std::array<std::uint32_t, 3>{}
                                                          : counters->second;
    }
    return pool;
}

}  // namespace quarrion::frontend
