#pragma once
// An identity service of the test's own for the shell's tests: the loopback
// service of https_server.py and a state file in a temporary folder, with
// secrets kept in one memory store that outlives each service made on it (a
// restart of the client keeps them as the desktop's keyring would).
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "network/online/emberline_identity_service.h"
#include "network/online/secret_store.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend::shell_fixture {

class LoopbackIdentity {
public:
    std::shared_ptr<network::EmberlineIdentityService> service() const {
        network::EmberlineIdentityConfig config;
        config.api_base = server.url("");
        config.state_path = state_path();
        config.secrets = secrets;
        return std::make_shared<network::EmberlineIdentityService>(std::move(config));
    }
    std::filesystem::path state_path() const { return folder / "state" / "launcher_state.json"; }

    // A session answer for an account.
    static nlohmann::json session(const std::string& nickname, const nlohmann::json& legacy_id,
                                  const std::string& recovery_code = "") {
        nlohmann::json answer = {{"account",
                                  {{"public_id", "pub-" + nickname},
                                   {"legacy_id", legacy_id},
                                   {"nickname", nickname},
                                   {"account_type", "registered"},
                                   {"identity_type", "password"},
                                   {"ranked_eligible", true}}},
                                 {"access_token", "token-" + nickname},
                                 {"session", {{"expires_at", "2031-01-01T00:00:00Z"}}}};
        if (!recovery_code.empty()) answer["recovery_code"] = recovery_code;
        return answer;
    }
    static nlohmann::json route(const nlohmann::json& body, int status = 200) {
        return {{"status", status}, {"body", body.dump()}};
    }

    mutable testing::HttpsServer server;
    testing::TempDir folder;
    std::shared_ptr<network::SecretStore> secrets = std::make_shared<network::MemorySecretStore>();
};

}  // namespace quarrion::frontend::shell_fixture
