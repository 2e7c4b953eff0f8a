/*
 * Pins down run_guarded(), which runs a callable and returns its status, or turns an exception
 * that escapes it into one line on standard error and status 1.
 */
#include "apps/client/client_guard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>

namespace quarrion::client {
namespace {

TEST(ClientGuard, TurnsEscapingExceptionsIntoOneLineAndStatusOne) {
    struct Case {
        int thrown;  // 0: none, 1: bad_alloc, 2: runtime_error, 3: not a standard exception
        int status;
        std::string report;
    };
    // The what() text is reported for anything derived from std::exception; the thrown int has
    // none, so its line is worded differently.
    const Case cases[] = {
        {0, 0, ""},
        {1, 1, "QuarrionClient: client run failed: std::bad_alloc\n"},
        {2, 1, "QuarrionClient: client run failed: the disk caught fire\n"},
        {3, 1, "QuarrionClient: client run failed with an unknown exception\n"},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        const int status = run_guarded([&]() -> int {
            if (c.thrown == 1) throw std::bad_alloc();
            if (c.thrown == 2) throw std::runtime_error("the disk caught fire");
            if (c.thrown == 3) throw 42;
            return 0;
        });
        EXPECT_EQ(status, c.status) << c.thrown;
        // Reading the text also ends the capture, which has to happen before the next case starts
        // a new one.
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.report) << c.thrown;
    }
}

TEST(ClientGuard, PassesTheBodysStatusThrough) {
    for (const int status : {0, 1, 2})
        EXPECT_EQ(run_guarded([=] { return status; }), status);
}

}  // namespace
}  // namespace quarrion::client
