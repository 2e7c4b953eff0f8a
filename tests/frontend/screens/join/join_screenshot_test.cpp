// The join screens drawn by the OpenGL backend in a real window over
// placeholder pictures: the server browser with a full page of rows, the
// join menu, connect by address with an error line and the custom-match
// screen offline. Each frame is also written as a PNG, to
// QUARRION_SCREENSHOT_DIR when it is set.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/hud/retail_template.h"
#include "frontend/localization/english_text.h"
#include "frontend/screens/join/custom_match_menu_model.h"
#include "frontend/screens/join/custom_match_presentation.h"
#include "frontend/screens/join/direct_connect_menu_model.h"
#include "frontend/screens/join/join_match_menu_model.h"
#include "frontend/screens/join/join_match_presentation.h"
#include "frontend/screens/join/server_browser_model.h"
#include "frontend/screens/join/server_browser_presentation.h"
#include "tests/frontend/ui_text/screen_capture_fixture.h"

namespace quarrion::frontend {
namespace {
namespace join_screenshot_test {

class JoinScreens : public testing::ScreenCaptureFixture {
protected:
    JoinScreens() : ScreenCaptureFixture(800, 600, "Quarrion join screens") {}

    static int drawn(const render::BackbufferCapture& c, int x0, int y0, int x1, int y1) {
        return WindowTextFixture::count(c, x0, y0, x1, y1,
                                        [](int r, int g, int b) { return r + g + b > 30; });
    }
};

TEST_F(JoinScreens, TheServerBrowserWithAFullPage) {
    ServerBrowserModel model;
    std::vector<ServerBrowserEntry> rows;
    for (std::uint16_t i = 0; i < 18; ++i) {
        ServerBrowserEntry row;
        row.name = "Server " + std::to_string(i);
        row.host = "127.0.0.1";
        row.port = static_cast<std::uint16_t>(27015 + i);
        row.map = "Harbor";
        row.mode_title = "TDM_TITLE";
        row.players = 4;
        row.max_players = 16;
        row.ping_ms = static_cast<std::uint16_t>(20 + i);
        rows.push_back(row);
    }
    model.replace_servers(rows);
    ServerBrowserPresentationContext context;
    context.window = {800, 600};
    // The status line as the frontend fills it from its own texts.
    const std::string listed = std::to_string(rows.size());
    context.status_text = format_retail_template(english_text("RECEIVED_N_SERVERS"), {&listed, 1});
    ASSERT_EQ(context.status_text, "Received 18 servers");
    const ui::DrawList list = ServerBrowserPresentation().build(model, context);
    const auto c = shoot(list, "server_browser");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    expect_text_in_place(c, list, "Received 18 servers");
    expect_text_in_place(c, list, "Server 0");
    // Every row of the page shows its stripe where the mode cell's text ends.
    for (int r = 0; r < 15; ++r) {
        const int top = 191 + 18 * r;
        const ui::ColorRgba8 stripe =
            r % 2 == 0 ? ui::ColorRgba8{72, 68, 54, 255} : ui::ColorRgba8{47, 45, 36, 255};
        EXPECT_GT(count(c, 450, top + 3, 470, top + 15, stripe, 10), 150) << "row " << r;
    }
    EXPECT_LT(count(c, 450, 191 + 18 * 15 + 3, 470, 191 + 18 * 15 + 15, {72, 68, 54, 255}, 10), 20)
        << "no sixteenth row";
}

TEST_F(JoinScreens, TheJoinMenu) {
    const auto c =
        shoot(JoinMatchPresentation().build(JoinMatchMenuModel{}, {{800, 600}, 1000}), "join_menu");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    const ui::ColorRgba8 middle =
        testing::placeholder_color("png/ui/common_elements/buttons/button_large_mid.png");
    for (const int top : {166, 229, 292})
        EXPECT_GT(count(c, 310, top + 2, 330, top + 56, middle, 10), 300) << top;
}

TEST_F(JoinScreens, ConnectByAddressWithAnError) {
    DirectConnectMenuModel model;
    model.append_text("127.0.0.1:0");
    model.set_error("Port must be between 1 and 65535");
    const auto c =
        shoot(DirectConnectPresentation().build(model, {{800, 600}, 1000}), "direct_connect");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    EXPECT_GT(count(c, 249, 352, 551, 380, {255, 130, 100, 255}, 40), 30) << "the error line";
    EXPECT_GT(count(c, 280, 205, 524, 249, {244, 236, 187, 255}, 40), 30) << "the address";
}

TEST_F(JoinScreens, TheCustomMatchScreenOffline) {
    const auto c =
        shoot(CustomMatchPresentation().build(CustomMatchMenuModel{}, {{800, 600}, 1000}),
              "custom_match");
    EXPECT_GT(drawn(c, 0, 0, 800, 600), 200'000);
    EXPECT_GT(count(c, 76, 195, 376, 265, {146, 141, 111, 255}, 30), 30) << "the offline status";
}

}  // namespace join_screenshot_test
}  // namespace
}  // namespace quarrion::frontend
