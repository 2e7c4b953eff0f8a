#pragma once
// A client that starts on a stored session at the stand-in inventory service
// (tests/frontend/inventory/inventory_service_stub.h) with one crate to open,
// over the shared fixture tree with its inventory document hidden, so the
// profile's inventory tab falls back to the native screen as a run's does.
// The test builds its frontend on config() and drives it with its own ticks.
#include <chrono>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "frontend/shell/identity/identity_room.h"
#include "frontend/shell/inventory/inventory_room.h"
#include "frontend/shell/native_frontend_config.h"
#include "frontend/shell/native_frontend_module_impl.h"
#include "tests/frontend/inventory/inventory_service_stub.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/frontend/shell/frontend_shell_fixture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace quarrion::frontend::shell_fixture {

class SignedInInventory {
public:
    SignedInInventory() {
        stub.state["crates"] = {
            {{"id", "crate-1"},
             {"level", "2"},
             {"seed", "5f5e100aa1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071829304050"},
             {"catalog_version", "weapons-v5"}}};
        // The service draws with the tags this build checks its receipts with.
        stub.state["roll_tag"] = QUARRION_CRATE_ROLL_TAG;
        stub.state["draw_tag"] = QUARRION_CRATE_DRAW_TAG;
        stub.save();
        stub.signed_in(QUARRION_CRATE_ROLL_TAG, QUARRION_CRATE_DRAW_TAG);  // stores the account
    }

    // The frontend configuration on `base`: the identity state where
    // ZHQ_EMBERLINE_STATE_PATH puts it, as a run finds it, and the stub's CA.
    NativeFrontendConfig config(NativeFrontendConfig base) const {
        base.identity_state_path.clear();
        base.ca_file = stub.identity.server.ca_file().string();
        return base;
    }

    // Ticks until the stored session is checked and the collection loaded.
    static bool sign_in_and_load(const NativeFrontendModule::Impl& impl, const TickFunction& tick) {
        const IdentityRoom& identity = *impl.identity_room;
        for (int i = 0; i < 100 && !identity.account_ready(); ++i) {
            // The session check's answer, waited on where it runs.
            (void)identity.operation_answered(std::chrono::seconds(60));
            if (!tick()) return false;
        }
        EXPECT_TRUE(identity.account_ready()) << identity.view().menu.error();
        return identity.account_ready() && finish_request(impl, tick) &&
               impl.inventory_room->view().menu.received;
    }

    // Ticks until the inventory request started has been applied.
    static bool finish_request(const NativeFrontendModule::Impl& impl, const TickFunction& tick) {
        for (int i = 0; i < 100 && (impl.inventory_room->view().load_pending ||
                                    impl.inventory_room->view().menu.busy);
             ++i) {
            if (impl.inventory_room->view().session) impl.inventory_room->view().session->wait();
            if (!tick()) return false;
        }
        return !impl.inventory_room->view().menu.busy;
    }

    const testing::ScopedEnv keep_state{"ZHQ_EMBERLINE_STATE_PATH",
                                        std::getenv("ZHQ_EMBERLINE_STATE_PATH")};
    testing::InventoryServiceStub stub;  // its state file in a folder of its own
    const testing::ScopedEnv api{"ZHQ_EMBERLINE_API_BASE", stub.identity.server.url("")};
    const HiddenFile no_document{fixture_program().root().parent_path() /
                                 "client/ui/inventory.rml"};
};

// Ticks until the stored session is checked and its collection loaded.
inline bool load_signed_in_collection(FrontendDriver& app) {
    return app.tick_until([&] { return app.impl().identity_room->account_ready(); }) &&
           app.tick_until([&] {
               const InventoryMenuModel& menu = app.impl().inventory_room->view().menu;
               return menu.received && !menu.busy;
           });
}

// A frontend on the fixture program signed in at the stand-in inventory
// service, its settings in a folder of its own.
struct SignedInApp {
    explicit SignedInApp(const SignedInInventory& service, const std::string& settings = {})
        : app(config(service, own, settings)) {}
    // Started, with the stored session checked and the collection loaded.
    bool start() { return app.start() && load_signed_in_collection(app); }

    static NativeFrontendConfig config(const SignedInInventory& service,
                                       const testing::TempDir& own, const std::string& settings) {
        NativeFrontendConfig made = service.config(fixture_program().config());
        made.settings_file = own / "settings.toml";
        if (!settings.empty()) own.write("settings.toml", settings);
        return made;
    }
    const testing::TempDir own;
    FrontendDriver app;
};

}  // namespace quarrion::frontend::shell_fixture
