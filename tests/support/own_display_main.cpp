// The main of the test programs that drive real windows on the X display
// and read them back (the whole-program walks): their tests run on an Xvfb
// display of the program's own, started here before the first test and ended
// with the program however it ends, so that such programs run side by side
// without drawing over each other's windows or reading each other's
// pictures. Everything the tests start (the client, its servers) inherits
// the display through DISPLAY, and the picture helpers of tests/support read
// it there. Listing the tests starts no display; where Xvfb cannot start,
// the tests keep the DISPLAY they were given.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "tests/support/xvfb_display.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::optional<quarrion::testing::XvfbDisplay> display;
    if (!GTEST_FLAG_GET(list_tests)) {
        try {
            display.emplace();
            ::setenv("DISPLAY", display->name().c_str(), 1);
            std::printf("The tests run on Xvfb display %s of their own.\n",
                        display->name().c_str());
        } catch (const std::exception& e) {
            const char* given = std::getenv("DISPLAY");
            std::printf("No display of their own (%s); the tests use DISPLAY %s.\n", e.what(),
                        given != nullptr ? given : "(not set)");
        }
    }
    return RUN_ALL_TESTS();
}
