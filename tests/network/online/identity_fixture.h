/*
 * Gives a test a running loopback server, a temporary folder, and clients that talk to the one and
 * keep their state in the other. The constructor derives the state path and exports it through the
 * environment, where it holds for the whole process, so the fixture built last sets it. Tests load
 * canned routes, usually through sign_in, call the client and then read back the server's request
 * log or the state file.
 */
#pragma once
// A loopback identity service and a state file of the test's own, with the
// service client pointed at both.
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "core/environment_lock.h"
#include "network/online/emberline_identity_service.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

namespace quarrion::testing {

class IdentityFixture {
public:
    explicit IdentityFixture(ServerScheme scheme = ServerScheme::http)
        : scheme(scheme), server(scheme) {
        state = folder.path() / "state" / "launcher_state.json";
        core::set_environment_value("ZHQ_EMBERLINE_STATE_PATH", state.string());
    }

    network::EmberlineIdentityConfig config() const {
        network::EmberlineIdentityConfig config;
        config.api_base = server.url("");
        if (scheme == ServerScheme::https) config.ca_file = server.ca_file().string();
        return config;
    }
    std::unique_ptr<network::EmberlineIdentityService> service() const {
        return std::make_unique<network::EmberlineIdentityService>(config());
    }

    // A session answer for the account named.
    static nlohmann::json session(const std::string& token, const std::string& public_id = "acct1",
                                  const std::string& nickname = "Ann") {
        return {{"account",
                 {{"public_id", public_id},
                  {"legacy_id", 77},
                  {"nickname", nickname},
                  {"account_type", "registered"},
                  {"identity_type", "password"},
                  {"ranked_eligible", true}}},
                {"access_token", token},
                {"session", {{"expires_at", "2031-01-01T00:00:00Z"}}}};
    }
    // A string body goes out verbatim, so a test can answer with broken JSON such as "not json";
    // other values are dumped to text first.
    static nlohmann::json route(const nlohmann::json& body, int status = 200) {
        return {{"status", status},
                {"body", body.is_string() ? body.get<std::string>() : body.dump()}};
    }

    // Signs a fresh service in with the token; the routes stay.
    void sign_in(network::EmberlineIdentityService& client, const std::string& token,
                 nlohmann::json routes = nlohmann::json::object()) const {
        // Replaces any login route the caller passed, so the session always holds the given token.
        routes["/api/auth/login"] = route(session(token));
        server.set_routes(routes);
        const network::EmberlineAuthResult signed_in = client.login("ann", "secret");
        if (!signed_in.message.empty()) throw std::runtime_error(signed_in.message);
    }

    std::string state_text() const {
        std::ifstream in(state, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // The constructor only composes the path, so the folder may not exist yet.
    void write_state(const std::string& text) const {
        std::filesystem::create_directories(state.parent_path());
        std::ofstream(state, std::ios::binary) << text;
    }

    // The value of a header line of a logged request; empty when absent.
    static std::string header(const nlohmann::json& logged, const std::string& name) {
        // Names are compared with exact case, and the first match wins.
        for (const nlohmann::json& line : logged["headers"])
            if (line[0] == name) return line[1];
        return {};
    }

    ServerScheme scheme;
    TempDir folder;
    // Mutable so that the const sign_in can replace the routes.
    mutable HttpsServer server;
    std::filesystem::path state;
};

}  // namespace quarrion::testing
