/*
 * Walks a native Steam client through reading, starting and stopping on a build where it cannot
 * start. A refused start can be repeated and leaves an error of 67 characters that outlives
 * stop(), while identity and session ticket stay empty. The app id does not depend on the
 * configured path.
 */
#include "platform/steam/native_steam_client.h"

#include <gtest/gtest.h>

namespace quarrion::platform {
namespace {

TEST(NativeSteamClient, NeverStartsOnThisPlatform) {
    NativeSteamClient client(default_native_steam_config("/somewhere"));
    EXPECT_TRUE(client.last_error().empty());
    EXPECT_EQ(client.state(), NativeSteamClientState::unavailable);
    EXPECT_TRUE(client.take_join_events().empty());
    EXPECT_FALSE(client.begin_start());
    EXPECT_FALSE(client.begin_start());
    EXPECT_EQ(client.last_error(),
              "native retail Steam runtime is not available on this platform build");
    EXPECT_EQ(client.last_error().size(), 67u);
    client.stop();
    EXPECT_FALSE(client.last_error().empty());
    EXPECT_FALSE(client.ready());
    EXPECT_EQ(client.identity(), nullptr);
    EXPECT_FALSE(client.session_ticket());
    EXPECT_EQ(default_native_steam_config("/a").app_id, default_native_steam_config("/b").app_id);
}

}  // namespace
}  // namespace quarrion::platform
