#pragma once
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "updater/apply/file_operations.h"
#include "updater/installation/update_layout.h"

// Building blocks shared by the staged apply and the rollback. Internal to
// the update engine. Each reports a failure by false and one message, and
// leaves message untouched on success.
namespace quarrion::updater::apply_steps {

std::filesystem::path journal_file(const std::filesystem::path& set);
// set/"files"/path: the saved copy of an install-relative path.
std::filesystem::path backup_of(const std::filesystem::path& set, std::string_view path);

// Creates to's parent folders, then renames; never copies.
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to,
               std::string& message, const FileOperations& operations);
// Takes a path out of the installation: deletes it, or moves it into the trash
// when it cannot be deleted. A missing path counts as parked.
bool park(const UpdateLayout& layout, const std::filesystem::path& path, std::string& message,
          const FileOperations& operations);
// Regular files below folder, relative and '/'-separated, in listing order;
// a link to a folder is neither entered nor listed, any other kind fails.
bool list_files(const std::filesystem::path& folder, std::vector<std::string>& files,
                std::string& message);

std::filesystem::file_status status_of(const std::filesystem::path& path, std::error_code& error,
                                       const FileOperations& operations);

}  // namespace quarrion::updater::apply_steps
