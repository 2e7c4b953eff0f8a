#pragma once
// The stand-in inventory service (scripts/world/inventory_service.py) on the loopback
// HTTPS server with a test CA, and an identity service client signed in to
// it. The account's collection lives in a JSON state file the stub reads and
// writes on every request, so a test sets faults and reads what was done.
#include <algorithm>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/frontend/inventory/inventory_fixture.h"
#include "tests/network/online/identity_fixture.h"

namespace quarrion::testing {

class InventoryServiceStub {
public:
    explicit InventoryServiceStub(std::string account = "acct1") : account(std::move(account)) {
        state = {{"token", "tok-inventory"},
                 {"account_id", this->account},
                 {"owned", nlohmann::json::array()},
                 {"equipped", nlohmann::json::array()},
                 {"crates", nlohmann::json::array()},
                 {"pity", {0, 0, 0}},
                 {"revision", 3},
                 {"roll_tag", test_roll_tag},
                 {"draw_tag", test_draw_tag},
                 {"faults", nlohmann::json::object()}};
        save();
    }

    // Replaced whole, so a request the stub serves meanwhile reads the old
    // state or the new one, never a half-written file.
    void save() const {
        const std::filesystem::path written = state_file().string() + ".next";
        std::ofstream(written) << state.dump();
        std::filesystem::rename(written, state_file());
    }
    nlohmann::json load() const {
        std::ifstream in(state_file());
        return nlohmann::json::parse(in);
    }
    std::filesystem::path state_file() const { return identity.folder.path() / "stub.json"; }

    // A client signed in to the stub's account, its session stored in the
    // state file and the desktop's secret store; its crate tags are the
    // stub's unless others are given.
    std::shared_ptr<network::EmberlineIdentityService> signed_in(
        std::string roll = test_roll_tag, std::string draw = test_draw_tag) const {
        network::EmberlineIdentityConfig config = identity.config();
        config.crate_roll_tag = std::move(roll);
        config.crate_draw_tag = std::move(draw);
        auto client = std::make_shared<network::EmberlineIdentityService>(std::move(config));
        nlohmann::json routes = {{"*",
                                  {{"script", "inventory"},
                                   {"module", stub_script()},
                                   {"state", state_file().string()}}}};
        routes["/api/auth/login"] =
            IdentityFixture::route(IdentityFixture::session(state["token"], account));
        // A client started later on the stored session checks it first.
        nlohmann::json checked = IdentityFixture::session(state["token"], account);
        checked["authenticated"] = true;
        routes["/api/auth/me"] = IdentityFixture::route(checked);
        identity.server.set_routes(routes);
        const network::EmberlineAuthResult result = client->login("ann", "secret");
        if (!result.message.empty()) throw std::runtime_error(result.message);
        return client;
    }

    // The requests whose method and path begin as given.
    std::vector<nlohmann::json> requests(const std::string& method,
                                         const std::string& path_prefix) const {
        std::vector<nlohmann::json> found;
        for (const nlohmann::json& r : identity.server.requests())
            if (r["method"] == method && r["path"].get<std::string>().starts_with(path_prefix))
                found.push_back(r);
        return found;
    }

    std::string account;
    IdentityFixture identity{ServerScheme::https};
    nlohmann::json state;
};

}  // namespace quarrion::testing
