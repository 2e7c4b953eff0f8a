#pragma once
// The start the frontend benchmarks share: the fixture tree written into a
// fresh folder below the temporary folder, and the frontend started over it.
// Failures go to standard error under the program's name.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "apps/fixture_assets/fixture_tree.h"
#include "core/runtime_module.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/secret_store.h"

namespace quarrion::bench {

// The folder "quarrion_<program>_<process id>" below the temporary folder,
// emptied and holding the fixture tree, so that two runs at once do not share
// it; none when the tree cannot be written.
inline std::optional<std::filesystem::path> fresh_fixture_folder(const std::string& program) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("quarrion_" + program + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    fixture_assets::FixtureTreeOptions tree;
    tree.program_folder = folder;
    const fixture_assets::FixtureTreeResult written = fixture_assets::write_fixture_tree(tree);
    if (!written.ok) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), written.error.c_str());
        return std::nullopt;
    }
    return folder;
}

// A player who played as a guest before: the identity service itself stores
// an offline guest in the state file below `folder` that `config` names, so
// that no sign-in stands before a connection. False, said on standard error,
// when no guest could be stored.
inline bool store_offline_guest(frontend::NativeFrontendConfig& config,
                                const std::filesystem::path& folder, const std::string& program) {
    config.identity_state_path = folder / "identity" / "launcher_state.json";
    network::EmberlineIdentityConfig identity;
    identity.api_base = frontend::score_service_address("");
    identity.state_path = config.identity_state_path;
    identity.secrets = std::make_shared<network::MemorySecretStore>();
    const network::EmberlineAuthResult guest =
        network::EmberlineIdentityService(std::move(identity)).guest_login();
    if (guest.account && guest.account->offline) return true;
    std::fprintf(stderr, "%s: no guest account: %s\n", program.c_str(), guest.error.c_str());
    return false;
}

// The frontend's tick `index` at 60 ticks a second, presenting its frame.
inline core::TickContext presented_tick(std::uint64_t index) {
    core::TickContext context;
    context.tick_index = index;
    context.period = 16'666'667;
    context.present = true;
    return context;
}

inline bool start_frontend(frontend::NativeFrontendModule& frontend, const std::string& program) {
    if (frontend.start()) return true;
    std::fprintf(stderr, "%s: %.*s\n", program.c_str(),
                 static_cast<int>(frontend.last_error().size()), frontend.last_error().data());
    return false;
}

}  // namespace quarrion::bench
