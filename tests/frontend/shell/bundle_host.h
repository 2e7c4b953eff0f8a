#pragma once
// A frontend in a program folder of its own whose server bundle holds a fake
// server program, hosting its match as the player hosts one: a button of the
// create-match screen starts the bundle's server, the test's loopback game
// server serves the port the client gave it, and BACK on the loading screen
// leaves it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "frontend/shell/hosting/hosting_room.h"
#include "tests/frontend/shell/frontend_driver.h"
#include "tests/network/protocol168/test_server.h"
#include "tests/support/fake_local_server.h"

namespace quarrion::frontend::shell_fixture {

class BundleHost : public OwnProgramFolder, public FrontendDriver {
public:
    static constexpr std::uint32_t escape_key = 41;

    std::filesystem::path bundle() const { return folder / "bundle"; }

    // The create-match screen's `button` clicked, on a bundle whose gated
    // fake server names the port it was given: `game` serves the match there
    // with `steps`, and the server is let go on to report ready. A test
    // beside this one may take that port before `game` serves it: the start
    // is then left by BACK and made again, and the client passes over the
    // port taken. True once the server was let go.
    bool serve_hosted_match(std::string_view button, quarrion::testing::Protocol168TestServer& game,
                            const std::vector<quarrion::testing::ServerStep>& steps) {
        const auto named_port = [&] {
            return std::filesystem::exists(bundle() / "port") &&
                   !quarrion::testing::read_file(bundle() / "port").empty();
        };
        for (int attempt = 0; attempt < 5; ++attempt) {
            std::filesystem::remove(bundle() / "port");
            std::filesystem::remove(bundle() / "go");
            if (!click_text(button) || !tick_until(named_port)) return false;
            const int port = std::stoi(quarrion::testing::read_file(bundle() / "port"));
            if (game.start(steps, static_cast<std::uint16_t>(port))) {
                quarrion::testing::write_file(bundle() / "go", "");
                return true;
            }
            if (!leave_loading_screen() || !tick_until([&] {
                    return screen() == FrontendScreen::CreateMatch &&
                           !impl().hosting_room->server_cleanup_pending();
                }) ||
                !settle())
                return false;
        }
        return false;
    }

    // BACK on the loading screen, as its Escape key presses it.
    bool leave_loading_screen() { return settle() && press_key(escape_key); }

protected:
    // The bundle written with a fake server program of `body`; the deriving
    // driver opens the frontend on a configuration through in_folder().
    explicit BundleHost(std::string_view body) : FrontendDriver(Unopened{}) {
        quarrion::testing::write_fake_local_server(bundle(), body);
    }
    // `config` run from the driver's folder, hosting from its bundle.
    NativeFrontendConfig in_folder(NativeFrontendConfig config) const {
        config.executable_dir = folder.path();
        config.local_server_bundle = bundle();
        return config;
    }
};

}  // namespace quarrion::frontend::shell_fixture
