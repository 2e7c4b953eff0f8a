#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include "updater/launch/launch_target.h"

namespace quarrion::updater {

// The launcher's remembered answer, in a small JSON file the caller names.
// Without a choice the file is deleted (a missing file counts as deleted);
// with one it is replaced whole, so a reader never sees a partial file.
bool save_launch_choice(const std::filesystem::path& file, std::optional<LaunchTarget> choice,
                        std::string& error);
// Absent for a missing, unreadable or malformed file and any other answer.
std::optional<LaunchTarget> load_launch_choice(const std::filesystem::path& file);

}  // namespace quarrion::updater
