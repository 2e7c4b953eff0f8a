// The one transport of the cosmetic collection: snapshot, equip, unequip,
// crate pages, opening pages and crate openings.
#include "network/online/emberline_identity_service_impl.h"
#include "network/online/inventory_request.h"
#include "network/online/secret_store.h"

namespace quarrion::network {

namespace {

// A refusal carries a null collection beside its sentence, code and status. The one success path
// returns an empty message, so the message tells the two apart.
InventoryResult refused(std::string message, std::string error, std::int64_t status) {
    return {nullptr, std::move(message), std::move(error), status};
}

// The screen shows this cosmetic's weapon-8 slots on weapon 61; the service
// knows them as weapon 8's.
std::string service_slot(const InventoryRequest& request) {
    // Two targets of this one cosmetic are rewritten; another target or cosmetic passes through
    // unchanged. "weapon:61:view" becomes "weapon:8:view" and, once encoded for the path,
    // "weapon%3A8%3Aview".
    if (request.cosmetic_id == "community-bren-v2") {
        if (request.target == "weapon:61:view") return "weapon:8:view";
        if (request.target == "weapon:61:world") return "weapon:8:world";
    }
    return request.target;
}

}  // namespace

InventoryResult EmberlineIdentityService::inventory_request(const InventoryRequest& request,
                                                            std::stop_token stop) {
    std::string token;
    const SecretGuard guard{token};
    {
        // The account check and the token copy share one lock, so the token belongs to the account
        // just compared. The lock ends before the transfer, which may take up to eight seconds. An
        // empty account_id skips the comparison.
        const std::lock_guard lock(impl->mutex);
        if (!request.account_id.empty() &&
            (!impl->account || impl->account->public_id != request.account_id))
            return refused("Your account changed. Reload your collection.", "account_changed", 401);
        token = impl->access_token;
    }
    if (token.empty())
        return refused("Sign in to load your collection.", "authentication_required", 401);

    // A kind the switch does not name keeps these defaults and loads the snapshot.
    std::string method = "GET";
    std::string path = "/api/inventory/snapshot?compact=1";
    std::optional<nlohmann::json> body;
    switch (request.kind) {
        case 1:
            method = "POST";
            path = "/api/crates/" + url_encode(request.target) + "/open";
            // The key comes from the caller and is not stored here, so a caller that repeats an
            // opening must pass the same key for the service to recognise the repeat.
            body = nlohmann::json{{"schema_version", 1},
                                  {"idempotency_key", request.idempotency_key},
                                  {"client_nonce", request.client_nonce},
                                  {"include_collection", true}};
            break;
        case 2:
        case 3:
            method = request.kind == 2 ? "PUT" : "DELETE";
            path = "/api/inventory/equipped/" + url_encode(service_slot(request));
            // Equip and unequip send the same body; the method alone separates them, and the slot
            // travels in the path.
            body =
                nlohmann::json{{"schema_version", 1},
                               {"cosmetic_id", request.cosmetic_id},
                               {"expected_inventory_revision", request.expected_inventory_revision},
                               {"content_version", 5},
                               {"include_collection", true}};
            break;
        case 4:
            // Here the target is a page cursor. It is encoded so that an "&" inside it cannot
            // start another query field.
            path = "/api/crates/me?limit=50&cursor=" + url_encode(request.target);
            break;
        case 5:
            path = "/api/crates/openings?limit=50&cursor=" + url_encode(request.target);
            break;
        default:
            break;
    }
    const HttpResult result =
        impl->request(path, method, std::move(body), token, std::chrono::milliseconds(8000),
                      std::move(stop), 524'288);
    wipe_secret(token);
    // The message is tested before the status, because a transfer can fail after a 200 has
    // arrived, for example when the body outgrows the 524,288 byte limit.
    if (!result.message.empty()) return refused(result.message, result.error, result.status);
    if (result.status < 200 || result.status > 299)
        return refused("Collection service is unavailable.", result.error, result.status);
    std::optional<nlohmann::json> answer = Impl::parse_json(result);
    bool supported = false;
    if (answer) {
        // The version may be the integer 1, the boolean true, or a float whose whole part is 1:
        // 1.9 passes, 2.0 does not. A missing version or a string leaves the answer unsupported.
        const auto version = answer->find("schema_version");
        if (version == answer->end())
            supported = false;
        else if (version->is_boolean())
            supported = version->get<bool>();
        else if (version->is_number_float())
            supported = std::trunc(version->get<double>()) == 1.0;
        else if (version->is_number())
            supported = version->get<std::int64_t>() == 1;
    }
    if (!supported)
        return refused("Collection response is unsupported.", "invalid_collection", result.status);
    return {std::move(*answer), {}, {}, result.status};
}

}  // namespace quarrion::network
