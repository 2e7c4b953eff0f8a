/*
 * Runs the process helpers against real children: shell scripts, a long sleep and bare forks.
 * Between them the tests cover the ways a child can end (by itself, by the timeout's kill, by a
 * requested stop) and what each leaves in the result. The last test checks the permission guard
 * both in this thread and through a started program, since the two rely on different mechanisms.
 */
#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "tests/support/permissions.h"
#include "tests/support/temp_dir.h"

namespace quarrion::testing {

TEST(RunProcess, CapturesStreamsStatusAndEnvironment) {
    ProcessOptions options;
    options.set_env["QUARRION_PROBE"] = "v a l";
    ProcessResult r = run_process(
        "/bin/sh", {"-c", "printf out; printf \"$QUARRION_PROBE\" >&2; exit 3"}, options);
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

// The stop is asked for once the awaited line is out, not before, and the
// child ends through its own SIGTERM handling instead of the timeout's kill.
TEST(RunProcess, StopsTheChildOnceTheAwaitedOutputArrives) {
    ProcessOptions options;
    options.timeout = std::chrono::seconds(60);
    // Must end above 0: run_process asks once before its first poll, when no output has been read.
    int asked_before_ready = 0;
    options.stop_when = [&](const ProcessResult& so_far) {
        if (so_far.err.find("ready") != std::string::npos) return true;
        ++asked_before_ready;
        return false;
    };
    const auto started = std::chrono::steady_clock::now();
    // A shell runs its trap only after the current foreground command ends, so the short sleeps
    // let it answer SIGTERM quickly. "stopped" on standard output and status 3 can only come from
    // the trap.
    ProcessResult r = run_process("/bin/sh",
                                  {"-c",
                                   "trap 'echo stopped; exit 3' TERM; echo ready >&2; "
                                   "while :; do sleep 0.05; done"},
                                  options);
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.out, "stopped\n");
    EXPECT_FALSE(r.timed_out);
    EXPECT_GT(asked_before_ready, 0);
    // Half the timeout, so a child that ran until the deadline would fail here too.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
}

TEST(WaitForExit, ReturnsTheStatusOrStillRunning) {
    const pid_t quick = fork();
    // _exit keeps the forked copy from running on into the rest of the tests.
    if (quick == 0) _exit(7);
    EXPECT_EQ(wait_for_exit(quick, std::chrono::seconds(60)), 7);
    const pid_t slow = fork();
    if (slow == 0) {
        // Sleeps until a signal arrives; the SIGKILL below ends the child here, before it reaches
        // _exit.
        pause();
        _exit(0);
    }
    EXPECT_EQ(wait_for_exit(slow, std::chrono::milliseconds(50)), still_running);
    ::kill(slow, SIGKILL);
    // The earlier wait gave up without reaping, so the same pid can be waited for again; death by
    // signal gives -1.
    EXPECT_EQ(wait_for_exit(slow, std::chrono::seconds(60)), -1);
}

// The permission bits hold for this thread and for the programs it starts,
// whoever runs the tests, and only while the guard lives.
TEST(ObeyPermissionBits, AReadOnlyFolderRefusesThisThreadAndItsPrograms) {
    TempDir temp;
    const std::filesystem::path locked = temp.make_dir("locked");
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
    const std::string write_below = "echo x > '" + (locked / "child").string() + "'";
    {
        const ObeyPermissionBits as_any_user;
        EXPECT_FALSE(std::ofstream(locked / "mine"));
        EXPECT_NE(run_process("/bin/sh", {"-c", write_below}).exit_status, 0);
    }
    // Only root is checked, because the folder's mode refuses an ordinary user with or without the
    // guard.
    if (::geteuid() == 0) {  // root's override is back
        EXPECT_TRUE(std::ofstream(locked / "mine"));
        EXPECT_EQ(run_process("/bin/sh", {"-c", write_below}).exit_status, 0);
    }
    ::chmod(locked.c_str(), 0755);
}

}  // namespace quarrion::testing
