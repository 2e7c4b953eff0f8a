#pragma once
// A stored account for tests that start past the sign-in form: written by the
// identity service itself, never by hand.
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "frontend/shell/native_frontend_config.h"
#include "network/online/emberline_identity_service.h"
#include "network/online/secret_store.h"

namespace quarrion::frontend::shell_fixture {

// Leaves an offline guest in the identity state file `state`, as the
// identity service stores one when "PLAY AS GUEST" finds no service: a
// frontend started on that file goes straight to the main menu without
// asking any service. The guest's seed stays in this process's memory.
inline void store_offline_guest(const std::filesystem::path& state) {
    network::EmberlineIdentityConfig identity;
    identity.api_base = score_service_address("");
    identity.state_path = state;
    identity.secrets = std::make_shared<network::MemorySecretStore>();
    const network::EmberlineAuthResult stored =
        network::EmberlineIdentityService(std::move(identity)).guest_login();
    EXPECT_TRUE(stored.account && stored.account->offline)
        << "an offline guest is stored: " << stored.error << " " << stored.message;
}

}  // namespace quarrion::frontend::shell_fixture
