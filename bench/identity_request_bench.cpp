// 200 sequential GETs to a loopback HTTPS service (tests/support's server with
// a test CA of its own): through the identity service's handle pool, which
// keeps the connection and its TLS session, against a fresh handle per
// request, which makes a new connection and TLS handshake every time.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

#include "network/online/emberline_identity_service.h"
#include "network/online/https_request.h"
#include "network/online/inventory_request.h"
#include "network/online/secret_store.h"
#include "tests/support/https_server.h"

namespace {

using quarrion::testing::HttpsServer;
using quarrion::testing::ServerScheme;

// The one string is both the route key, query included, and the tail of the fresh-handle URL, so
// the two uses can't drift apart.
constexpr const char* snapshot_path = "/api/inventory/snapshot?compact=1";
constexpr int requests = 200;

// The server is built on the first call and then shared by both benchmarks, so each sets the
// routes it needs before its timed loop.
HttpsServer& server() {
    static HttpsServer loopback(ServerScheme::https);
    return loopback;
}

void pooled_gets(benchmark::State& state) {
    // Declared ahead of the service so that it is destroyed after it: the service's state path
    // lies inside this folder.
    const quarrion::testing::TempDir folder;
    quarrion::network::EmberlineIdentityConfig config;
    config.api_base = server().url("");
    config.ca_file = server().ca_file().string();
    config.state_path = folder.path() / "launcher_state.json";
    config.secrets = std::make_shared<quarrion::network::MemorySecretStore>();
    quarrion::network::EmberlineIdentityService service(config);
    const std::string login = R"({"access_token":"bench-token","account":{"nickname":"Bench"}})";
    server().set_routes({{"/api/auth/login", {{"body", login}}},
                         {snapshot_path, {{"body", R"({"schema_version":1})"}}}});
    // Signing in happens once, outside the timed loop. An empty message means success; a failure
    // throws, since the GETs below would then measure nothing useful.
    if (!service.login("bench", "password").message.empty())
        throw std::runtime_error("bench sign-in failed");
    for (auto _ : state) {
        const quarrion::network::InventoryResult result = service.inventory_request({}, {});
        if (!result.message.empty()) state.SkipWithError(result.message.c_str());
    }
}

void fresh_handle_gets(benchmark::State& state) {
    server().set_routes({{snapshot_path, {{"body", R"({"schema_version":1})"}}}});
    // The request is filled in once and reused, so the loop times the call and not the building of
    // its strings.
    quarrion::network::HttpsRequest request;
    request.url = server().url(snapshot_path);
    request.ca_file = server().ca_file().string();
    for (auto _ : state) {
        const quarrion::network::HttpsResponse response =
            quarrion::network::perform_https_request(request, {});
        if (response.failure != quarrion::network::HttpsFailure::none || response.status != 200)
            state.SkipWithError("fresh-handle GET failed");
    }
}

// Both benchmarks run the same fixed count. Real time is used because a GET mostly waits on the
// server, which the processor time of the calling thread would miss.
BENCHMARK(pooled_gets)->Iterations(requests)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(fresh_handle_gets)->Iterations(requests)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
