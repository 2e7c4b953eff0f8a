#pragma once
// One request of the cosmetic collection, built by the inventory session for
// each user action, and its outcome.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace quarrion::network {

struct InventoryRequest {
    // 0 collection snapshot, 1 open a crate, 2 equip, 3 unequip, 4 a page of
    // the player's crates, 5 a page of crate openings.
    std::uint8_t kind = 0;
    std::string target;  // crate id, slot key or page cursor
    std::string cosmetic_id;
    std::string expected_inventory_revision;
    std::string idempotency_key;  // a version-4 UUID, new for each opening
    std::string client_nonce;     // 64 hexadecimal digits
    std::string account_id;       // public id the request was built for
};

struct InventoryResult {
    nlohmann::json body;  // the answer's object on success; null otherwise
    std::string message;  // empty on success
    std::string error;
    std::int64_t http_status = 0;
};

}  // namespace quarrion::network
