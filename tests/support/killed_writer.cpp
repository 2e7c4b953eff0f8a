/*
 * Kills a process while it replaces a file and collects what the target then holds.
 * kill_replacing_writer() goes through two moments, a change to the temporary and the rename onto
 * the target, and for each has kill_writer_at() run the writer in a forked child. The child gets
 * SIGKILL once inotify reports the awaited event, and is reaped before the target is read.
 */
#include "tests/support/killed_writer.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string_view>

namespace quarrion::testing {

namespace {

// Blocks until the watch reports an event of `mask` on an entry whose name
// starts with `prefix`; false when the watch cannot be read.
bool await_entry_event(int watch, std::uint32_t mask, const std::string& prefix) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watch, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // The mask is tested here because inotify also sends events that were not asked for,
            // such as a queue overflow; `len` is 0 when an event carries no name.
            if ((event->mask & mask) != 0 && event->len > 0 &&
                std::string_view(event->name).starts_with(prefix))
                return true;
            // `len` counts the name's padding too: a 16-byte header with a `len` of 16 moves on by
            // 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace

std::string kill_writer_at(const std::filesystem::path& folder, std::uint32_t mask,
                           const std::string& prefix, const std::function<void()>& write) {
    const int watch = ::inotify_init1(IN_CLOEXEC);
    if (watch < 0) return "cannot start an inotify watch";
    // The watch is in place before the fork, so the child's first write cannot slip past it.
    if (::inotify_add_watch(watch, folder.c_str(), mask) < 0) {
        ::close(watch);
        return "cannot watch " + folder.string();
    }
    const pid_t writer = ::fork();
    if (writer < 0) {
        ::close(watch);
        return "cannot fork the writer";
    }
    if (writer == 0) {
        for (;;)
            write();
    }
    // The child runs on until the signal lands, so it may die somewhat after the awaited event,
    // even in a later round of write().
    const bool seen = await_entry_event(watch, mask, prefix);
    ::kill(writer, SIGKILL);
    int status = 0;
    const pid_t reaped = ::waitpid(writer, &status, 0);
    ::close(watch);
    if (!seen) return "the watch on " + folder.string() + " ended before the write was seen";
    if (reaped != writer || !WIFSIGNALED(status)) return "the writer was not killed";
    return {};
}

std::vector<KilledWrite> kill_replacing_writer(const std::filesystem::path& target,
                                               const std::string& temporary_prefix,
                                               const std::function<void()>& prepare,
                                               const std::function<void()>& write) {
    struct Moment {
        const char* when;
        std::uint32_t mask;
        std::string prefix;  // of the entry whose event is awaited
        bool only_new;
    };
    const Moment moments[] = {
        {"while the temporary is written", IN_MODIFY, temporary_prefix, false},
        {"at the first replace", IN_MOVED_TO, target.filename().string(), true},
    };
    std::vector<KilledWrite> kills;
    for (const Moment& moment : moments) {
        // Run for each moment, so the second does not start from what the first killed writer
        // left.
        prepare();
        KilledWrite kill{moment.when, moment.only_new, {}, {}};
        kill.error = kill_writer_at(target.parent_path(), moment.mask, moment.prefix, write);
        std::ifstream in(target, std::ios::binary);
        // A target that cannot be opened gives an empty `left`.
        kill.left.assign(std::istreambuf_iterator<char>(in), {});
        kills.push_back(std::move(kill));
    }
    return kills;
}

}  // namespace quarrion::testing
