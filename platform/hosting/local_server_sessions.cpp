#include "platform/hosting/local_server_sessions.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

namespace quarrion::platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view owner_file = "client-owner";
constexpr std::string_view session_prefix = "session-";
constexpr std::size_t max_owner_bytes = 256;
// Deeper than anything a server lays in its session; a deeper tree is left.
constexpr int max_removal_depth = 32;

struct ProcessIdentity {
    long pid = -1;
    std::string start_ticks;  // field 22 of /proc/<pid>/stat; empty when unknown
    std::string boot;         // the kernel's boot id; empty when unknown
};

std::string whole_small_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string text(max_owner_bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::string boot_id() {
    std::string text = whole_small_file("/proc/sys/kernel/random/boot_id");
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// The start time of a process in clock ticks since boot, which tells a
// process from a later one that reuses its id; empty when it is not there.
std::string start_ticks(long pid) {
    const std::string stat = whole_small_file("/proc/" + std::to_string(pid) + "/stat");
    // The name in parentheses may hold spaces; the fields after it do not.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index)
        if (index == 22) return field;
    return {};
}

ProcessIdentity own_identity() {
    ProcessIdentity identity;
    identity.pid = ::getpid();
    identity.start_ticks = start_ticks(identity.pid);
    identity.boot = boot_id();
    return identity;
}

std::optional<ProcessIdentity> parse_owner(std::string_view text) {
    ProcessIdentity identity;
    std::istringstream in{std::string(text)};
    std::string key;
    std::string value;
    while (in >> key >> value) {
        if (key == "pid") {
            long pid = -1;
            const auto [end, failure] =
                std::from_chars(value.data(), value.data() + value.size(), pid);
            if (failure != std::errc() || end != value.data() + value.size() || pid <= 0)
                return std::nullopt;
            identity.pid = pid;
        } else if (key == "start") {
            identity.start_ticks = value;
        } else if (key == "boot") {
            identity.boot = value;
        }
    }
    if (identity.pid <= 0) return std::nullopt;
    return identity;
}

// Whether the recorded owner still runs: the same boot, a process with that
// id, and, where both are known, the same start time.
bool owner_alive(const ProcessIdentity& owner) {
    if (!owner.boot.empty() && owner.boot != boot_id()) return false;
    if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return false;
    if (owner.start_ticks.empty()) return true;
    const std::string now = start_ticks(owner.pid);
    return now.empty() || now == owner.start_ticks;
}

// Reads the owner file of a session folder opened as `folder`, without
// following a link; nothing when it is not a small regular file.
std::optional<ProcessIdentity> read_owner(int folder) {
    const int file =
        ::openat(folder, std::string(owner_file).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    struct stat info {};
    std::string text(max_owner_bytes, '\0');
    ssize_t got = -1;
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) &&
        static_cast<std::size_t>(info.st_size) <= max_owner_bytes) {
        do {
            got = ::read(file, text.data(), text.size());
        } while (got < 0 && errno == EINTR);
    }
    ::close(file);
    if (got < 0) return std::nullopt;
    text.resize(static_cast<std::size_t>(got));
    return parse_owner(text);
}

// Removes the entry `name` of the folder `parent` (a descriptor): a folder
// with everything in it, each folder opened without following a link and
// only on `device`; anything else unlinked as it stands.
bool remove_entry_at(int parent, const char* name, dev_t device, int depth) {
    struct stat info {};
    if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(info.st_mode)) return ::unlinkat(parent, name, 0) == 0 || errno == ENOENT;
    if (info.st_dev != device || depth > max_removal_depth) return false;
    const int folder = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return false;
    // The folder may have been swapped between the two looks.
    struct stat opened {};
    if (::fstat(folder, &opened) != 0 || opened.st_dev != device || opened.st_ino != info.st_ino) {
        ::close(folder);
        return false;
    }
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return false;
    }
    bool emptied = true;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entry_name = entry->d_name;
        if (entry_name == "." || entry_name == "..") continue;
        if (!remove_entry_at(::dirfd(listing), entry->d_name, device, depth + 1)) emptied = false;
    }
    ::closedir(listing);
    return emptied && (::unlinkat(parent, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

}  // namespace

bool write_local_session_owner(const fs::path& session) {
    const ProcessIdentity self = own_identity();
    std::string text = "pid " + std::to_string(self.pid) + "\n";
    if (!self.start_ticks.empty()) text += "start " + self.start_ticks + "\n";
    if (!self.boot.empty()) text += "boot " + self.boot + "\n";
    const int file = ::open((session / owner_file).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (file < 0) return false;
    const bool written =
        ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    return ::close(file) == 0 && written;
}

bool remove_local_session_folder(const fs::path& folder) {
    const fs::path parent = folder.parent_path().empty() ? fs::path(".") : folder.parent_path();
    const int parent_descriptor = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent_descriptor < 0) return false;
    struct stat info {};
    bool removed = false;
    if (::fstatat(parent_descriptor, folder.filename().c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        removed = remove_entry_at(parent_descriptor, folder.filename().c_str(), info.st_dev, 0);
    else
        removed = errno == ENOENT;
    ::close(parent_descriptor);
    return removed;
}

int remove_abandoned_local_sessions(const fs::path& root) {
    const int root_descriptor = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root_descriptor < 0) return 0;
    DIR* listing = ::fdopendir(root_descriptor);
    if (listing == nullptr) {
        ::close(root_descriptor);
        return 0;
    }
    int removed = 0;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (!name.starts_with(session_prefix)) continue;
        const int parent = ::dirfd(listing);
        const int session =
            ::openat(parent, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (session < 0) continue;
        struct stat info {};
        const bool own = ::fstat(session, &info) == 0 && info.st_uid == ::geteuid();
        const std::optional<ProcessIdentity> owner = own ? read_owner(session) : std::nullopt;
        ::close(session);
        if (!owner || owner_alive(*owner)) continue;
        if (remove_entry_at(parent, entry->d_name, info.st_dev, 0)) ++removed;
    }
    ::closedir(listing);
    return removed;
}

}  // namespace quarrion::platform
