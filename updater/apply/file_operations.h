#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace quarrion::updater {

// The file-system calls through which the staged apply and the rollback
// change an installation. An empty member means the real call; tests fill
// members to inject a failure at an exact step (a rename that is refused, a
// journal that cannot be written, a status that cannot be read), which root
// could not provoke through permissions.
struct FileOperations {
    // Renames from to to; returns the failure, or a cleared code.
    std::function<std::error_code(const std::filesystem::path& from,
                                  const std::filesystem::path& to)>
        rename;
    // Writes the whole file as write_file_atomic does.
    std::function<bool(const std::filesystem::path& target, std::string_view content,
                       std::string& error)>
        write_file;
    // The status of a path with a final link not followed, as
    // std::filesystem::symlink_status: an installed link, dangling or not, is
    // an entry of its own that is moved and restored like a file.
    std::function<std::filesystem::file_status(const std::filesystem::path& path,
                                               std::error_code& error)>
        status;
};

}  // namespace quarrion::updater
