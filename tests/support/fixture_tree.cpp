#include "tests/support/fixture_tree.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace quarrion::testing {

namespace fs = std::filesystem;

namespace {

// A file by `name`, size and time of change, as a line of a stamp.
std::string stamp_line(const std::string& name, const fs::directory_entry& file) {
    std::error_code error;
    const auto changed = file.last_write_time(error).time_since_epoch();
    return name + " " + std::to_string(file.file_size(error)) + " " +
           std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(changed).count()) +
           "\n";
}

std::string joined_sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    std::string stamp;
    for (const std::string& line : lines)
        stamp += line;
    return stamp;
}

// What the kept tree was written from: every program of the bin folder by
// name, size and time of change. The fixture program copies some of them
// into the tree (the server bundle), so a rebuilt one writes the tree again.
std::string programs_stamp() {
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::directory_iterator(bin_dir()))
        if (entry.is_regular_file())
            lines.push_back(stamp_line(entry.path().filename().string(), entry));
    return joined_sorted(std::move(lines));
}

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An exclusive lock on a file for the life of the object.
class FileLock {
public:
    explicit FileLock(const fs::path& file)
        : fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
        if (fd >= 0 && ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            fd = -1;
        }
    }
    ~FileLock() {
        if (fd >= 0) ::close(fd);
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd >= 0; }

private:
    int fd;
};

// Copies the tree `from` into `to` file by file, each with its time of
// change: a published project's receipt holds its files' times, and a file
// newer than its receipt is a change the player has not published.
std::string copy_keeping_times(const fs::path& from, const fs::path& to) {
    std::error_code error;
    for (auto entry = fs::recursive_directory_iterator(from, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error)) {
        const fs::path target = to / fs::relative(entry->path(), from, error);
        if (error) break;
        if (entry->is_directory()) {
            fs::create_directories(target, error);
        } else if (fs::copy_file(entry->path(), target, error)) {
            fs::last_write_time(target, entry->last_write_time(), error);
        }
        if (error) return "cannot copy " + entry->path().string() + ": " + error.message();
    }
    if (error) return "cannot copy the fixture tree into " + to.string() + ": " + error.message();
    return {};
}

}  // namespace

std::string files_stamp(const fs::path& folder) {
    std::error_code error;
    if (fs::is_regular_file(folder, error))
        return stamp_line(folder.string(), fs::directory_entry(folder));
    std::vector<std::string> lines;
    for (auto entry = fs::recursive_directory_iterator(folder, error);
         !error && entry != fs::recursive_directory_iterator(); entry.increment(error))
        if (entry->is_regular_file(error))
            lines.push_back(stamp_line(entry->path().string(), *entry));
    return joined_sorted(std::move(lines));
}

std::string copy_kept_tree(const fs::path& kept, const std::string& stamp, const TreeWriter& write,
                           const fs::path& folder) {
    std::error_code error;
    fs::create_directories(kept, error);
    if (error) return "cannot make " + kept.string() + ": " + error.message();
    const FileLock lock(kept / "lock");
    if (!lock.held()) return "cannot lock " + (kept / "lock").string();
    const fs::path tree = kept / "tree";
    const fs::path stamp_file = kept / "stamp";
    if (!fs::is_directory(tree) || read_text(stamp_file) != stamp) {
        fs::remove(stamp_file, error);
        fs::remove_all(tree, error);
        fs::create_directories(tree, error);
        if (error) return "cannot make " + tree.string() + ": " + error.message();
        const std::string written = write(tree);
        if (!written.empty()) return written;
        write_file(stamp_file, stamp);
    }
    return copy_keeping_times(tree, folder);
}

std::string copy_fixture_tree(const fs::path& folder) {
    const auto write = [](const fs::path& tree) -> std::string {
        const ProcessResult written = run_process(bin_dir() / "QuarrionFixtureAssets",
                                                  {tree.string()}, window_deadline_options());
        if (written.exit_status != 0) return "the fixture tree was not written: " + written.err;
        return {};
    };
    return copy_kept_tree(bin_dir().parent_path() / "walk_fixture_tree", programs_stamp(), write,
                          folder);
}

}  // namespace quarrion::testing
