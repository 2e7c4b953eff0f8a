#pragma once
// The records the inventory passes around: one cosmetic of the built-in
// catalogue with what the player's collection says of it, one unopened
// crate, one crate opening, the collection as the client knows it, and one
// request for a cosmetic icon. Texts are UTF-8 as received; the counters
// that the identity service owns stay decimal text.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarrion::frontend {

struct InventoryCosmetic {
    // One part file of a multi-part model.
    struct ModelPart {
        std::string asset;
        std::string sha256;

        friend bool operator==(const ModelPart&, const ModelPart&) = default;
    };
    // A tool or weapon whose stock model this weapon model replaces.
    struct WeaponParent {
        std::uint8_t tool = 0;
        std::string asset;
        float scale = 1.0f;
        std::array<float, 3> pivot{};

        friend bool operator==(const WeaponParent&, const WeaponParent&) = default;
    };

    std::string id;
    std::string name;
    std::string kind;    // "weapon_model", "character_skin", "prop_model", "tombstone", ...
    std::string rarity;  // "common", "uncommon", "rare", "epic" or "legendary"
    std::string asset;
    std::string sha256;
    std::array<std::uint8_t, 3> palette{};
    std::vector<std::string> slots;  // such as "class:12:body" or "weapon:60:view"
    bool owned = false;
    bool equipped = false;
    std::string author;
    std::string source;
    std::string parent_asset;
    std::string description;
    std::vector<WeaponParent> parents;
    std::vector<std::string> crate_pools;  // versions of the pools that award it
    std::string scripted_skin;
    bool enabled = true;  // false for a legacy cosmetic that a newer one replaces
    std::map<std::string, ModelPart> character_parts;
    std::string character_format;  // "Grimtrowel" or "Q&V"
    std::string replacement_id;
    std::map<std::string, std::string> pool_rarity;  // pool version -> rarity there

    friend bool operator==(const InventoryCosmetic&, const InventoryCosmetic&) = default;
};

struct InventoryCrate {
    std::string id;
    std::string level;
    std::string commitment;
    std::string catalog_version;

    friend bool operator==(const InventoryCrate&, const InventoryCrate&) = default;
};

struct InventoryOpening {
    std::string crate_id;
    std::string name;
    std::string rarity;
    std::string opened_at;
    std::string commitment;
    std::string seed;
    bool verified = false;
    std::string cosmetic_id;

    friend bool operator==(const InventoryOpening&, const InventoryOpening&) = default;
};

struct InventoryData {
    std::string level = "1";
    std::string lifetime_xp = "0";
    std::string level_xp = "0";
    std::string xp_to_next = "1000";
    std::string inventory_revision = "0";
    std::string unopened_crates = "0";
    std::array<std::uint32_t, 3> pity{};  // rare, epic, legendary
    std::map<std::string, std::array<std::uint32_t, 3>> pity_by_family;
    std::vector<InventoryCosmetic> cosmetics;
    std::vector<InventoryCrate> crates;
    std::vector<InventoryOpening> history;
    std::vector<std::pair<std::string, std::string>> equipped_slots;  // slot, cosmetic id
    std::string crates_next_cursor;
    std::string history_next_cursor;
    std::vector<std::string> crate_page_cursors{std::string()};
    std::vector<std::string> history_page_cursors{std::string()};
    bool guest = false;
    bool feature_opening = false;
    bool feature_equip = false;
    bool feature_awards = false;

    friend bool operator==(const InventoryData&, const InventoryData&) = default;
};

struct CosmeticIconRequest {
    InventoryCosmetic cosmetic;
    std::optional<InventoryCosmetic> hat;
    std::map<std::string, std::string> variant_selection;  // "zoom" does not change the icon
    std::int32_t view = 0;                                 // 0 weapon; 1 head, 2 whole figure
    std::uint8_t class_id = 0;
    bool blue_team = true;
};

}  // namespace quarrion::frontend
