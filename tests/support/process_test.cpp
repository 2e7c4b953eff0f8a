#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <csignal>

namespace quarrion::testing {

TEST(RunProcess, CapturesStreamsStatusAndEnvironment) {
    ProcessOptions options;
    options.set_env["QUARRION_PROBE"] = "v a l";
    ProcessResult r = run_process("/bin/sh",
                                  {"-c", "printf out; printf \"$QUARRION_PROBE\" >&2; exit 3"},
                                  options);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "out");
    EXPECT_EQ(r.err, "v a l");
    EXPECT_FALSE(r.timed_out);
}

TEST(RunProcess, KillsAChildThatOutlivesItsTimeout) {
    ProcessOptions options;
    options.timeout = std::chrono::milliseconds(200);
    ProcessResult r = run_process("/bin/sleep", {"30"}, options);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.signal, SIGKILL);
}

}  // namespace quarrion::testing
