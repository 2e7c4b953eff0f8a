#include "core/environment_lock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

namespace quarrion::core {
namespace {

TEST(EnvironmentLock, SetsReadsAndRefusesMalformedNames) {
    ASSERT_TRUE(set_environment_value("QUARRION_ENV_LOCK_TEST", "one"));
    EXPECT_EQ(environment_value("QUARRION_ENV_LOCK_TEST"), "one");
    EXPECT_TRUE(set_environment_value("QUARRION_ENV_LOCK_TEST", "two", false));
    EXPECT_EQ(environment_value("QUARRION_ENV_LOCK_TEST"), "one");

    const auto entries = environment_snapshot();
    EXPECT_NE(std::find(entries.begin(), entries.end(), "QUARRION_ENV_LOCK_TEST=one"),
              entries.end());

    EXPECT_FALSE(set_environment_value("", "x"));
    EXPECT_FALSE(set_environment_value("A=B", "x"));
    EXPECT_FALSE(environment_value("QUARRION_ENV_LOCK_TEST_UNSET").has_value());
}

// Growing the environment moves its array; walks under the lock never see it
// half-moved (AddressSanitizer reports a freed array read otherwise).
TEST(EnvironmentLock, WalksStayWholeWhileAnotherThreadAddsVariables) {
    std::atomic<bool> done{false};
    std::atomic<bool> walking{false};
    std::thread writer([&] {
        // The writer starts once the walks have: a quick writer would
        // otherwise be done before the first walk.
        while (!walking)
            std::this_thread::yield();
        for (int i = 0; i < 400; ++i)
            set_environment_value(("QUARRION_ENV_LOCK_GROW_" + std::to_string(i)).c_str(), "v");
        done = true;
    });
    std::size_t walks = 0;
    do {
        for (const auto& entry : environment_snapshot())
            EXPECT_NE(entry.find('='), std::string::npos);
        ++walks;
        walking = true;
    } while (!done);
    writer.join();
    EXPECT_GT(walks, 0u);
    EXPECT_EQ(environment_value("QUARRION_ENV_LOCK_GROW_399"), "v");
}

}  // namespace
}  // namespace quarrion::core
