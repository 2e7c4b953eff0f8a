#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace quarrion::testing {

// Runs `write` over and over in a child process and kills the child outright
// (SIGKILL) as soon as the folder reports an inotify event of `mask` (for
// example IN_MODIFY or IN_MOVED_TO) on an entry whose name starts with
// `prefix`; returns once the child is reaped. The child never returns to the
// test: what a write leaves behind is what a player's killed client would.
// Empty on success, else what went wrong with the harness itself.
std::string kill_writer_at(const std::filesystem::path& folder, std::uint32_t mask,
                           const std::string& prefix, const std::function<void()>& write);

// What one kill of a replacing writer left at its target.
struct KilledWrite {
    const char* when;
    bool only_new;      // a replace had come before the kill: the new content, whole
    std::string left;   // the target's bytes after the kill
    std::string error;  // of the harness; empty when the kill went as planned
};

// A writer that replaces `target` through a temporary sibling whose name
// starts with `temporary_prefix`, killed at the two moments that matter:
// while the temporary fills, and at the first rename onto the target. Before
// each kill `prepare` puts the old content back.
std::vector<KilledWrite> kill_replacing_writer(const std::filesystem::path& target,
                                               const std::string& temporary_prefix,
                                               const std::function<void()>& prepare,
                                               const std::function<void()>& write);

}  // namespace quarrion::testing
