// Feeds arbitrary JSON to the identity service's account reader and checks
// the account rules and that a read account survives its own written form.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "network/online/emberline_identity_service_impl.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const nlohmann::json value = nlohmann::json::parse(data, data + size, nullptr, false, false);
    if (value.is_discarded()) return 0;
    const std::optional<quarrion::network::EmberlineAccount> account =
        quarrion::network::account_from_json(value);
    if (!account) return 0;
    if (account->nickname.empty() || account->nickname.front() == '~') std::abort();
    if (quarrion::network::account_from_json(quarrion::network::account_to_json(*account)) !=
        account)
        std::abort();
    return 0;
}
