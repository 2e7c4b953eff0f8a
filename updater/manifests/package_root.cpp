/*
 * Finds the root of an unpacked package. The declared root is tried first, and if it does not fit,
 * a breadth-first search starts at the unpacked folder itself. File system errors count as no
 * match, so an unreadable folder is skipped and the search continues.
 */
#include "updater/manifests/package_root.h"

#include <algorithm>
#include <deque>
#include <system_error>
#include <utility>
#include <vector>

#include "updater/file_util.h"
#include "updater/update_engine_settings.h"

namespace quarrion::updater {
namespace {

namespace fs = std::filesystem;

// The entry's type with links followed; a failed query is neither kind.
fs::file_type entry_type(const fs::directory_entry& entry) {
    std::error_code ec;
    fs::file_status status = entry.status(ec);
    if (ec) return fs::file_type::none;
    return status.type();
}

bool holds_regular_file(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return false;
        if (entry_type(*it) == fs::file_type::regular) return true;
    }
    return false;
}

std::vector<fs::path> child_folders(const fs::path& folder) {
    std::vector<fs::path> folders;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (!ec) {
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (entry_type(*it) == fs::file_type::directory) folders.push_back(it->path());
        }
    }
    // Directory iteration has no fixed order. Sorting makes the choice among equally deep folders
    // the same on every run.
    std::sort(folders.begin(), folders.end());
    return folders;
}

bool qualifies(const fs::path& folder, std::string_view marker) {
    // With a marker, other files in the folder do not matter. Without one, a folder that holds
    // only folders does not qualify.
    if (!marker.empty()) return is_regular_file_at(folder / path_from_utf8(marker));
    return holds_regular_file(folder);
}

}  // namespace

std::optional<fs::path> find_package_root(const fs::path& unpacked, std::string_view root,
                                          std::string_view marker) {
    if (!root.empty()) {
        const fs::path candidate = unpacked / path_from_utf8(root);
        // Without a marker a declared root only has to be a folder, even an empty one.
        if (is_folder(candidate) &&
            (marker.empty() || is_regular_file_at(candidate / path_from_utf8(marker)))) {
            return candidate;
        }
    }
    // The queue hands out all folders of one depth before the next, so b with the marker wins over
    // a/x with the marker.
    std::deque<std::pair<fs::path, int>> queue;
    queue.emplace_back(unpacked, 0);
    while (!queue.empty()) {
        auto [folder, depth] = std::move(queue.front());
        queue.pop_front();
        if (qualifies(folder, marker)) return folder;
        // Links to folders are followed, so this limit is also what ends the search when a link
        // points back up the tree.
        if (depth < update_engine_settings::package_root_max_depth) {
            for (fs::path& child : child_folders(folder))
                queue.emplace_back(std::move(child), depth + 1);
        }
    }
    return std::nullopt;
}

}  // namespace quarrion::updater
