#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "updater/apply/file_operations.h"
#include "updater/installation/update_layout.h"

namespace quarrion::updater {

// What the caller says about the component being installed. preserve,
// mirror_directories and remove are the release's lists of the same names.
struct ApplyOptions {
    std::string component;  // also the name of its rollback set
    std::string target;     // install-relative; empty: the installation's top folder
    std::vector<std::string> other_targets;
    std::vector<std::string> preserve;            // globs, component-relative
    std::vector<std::string> mirror_directories;  // component-relative
    std::vector<std::string> remove;              // component-relative files
    std::string from;                             // journal only
    std::string to;                               // journal only
    std::string session;                          // journal only
};

// The outcome of an apply or a rollback.
struct ApplyResult {
    bool ok = false;
    std::string message;  // empty when ok
    std::uint64_t replaced = 0;
    std::uint64_t added = 0;
    std::uint64_t removed = 0;
    std::uint64_t kept = 0;  // staged files left out because preserve kept the installed copy
};

// Installs the staged tree (the component's files laid out as below its
// target) by renames only, each replaced or removed file moved first into the
// component's rollback set behind a journal. A failed move moves everything
// back. The component's previous rollback set is kept aside until the new
// version is in place, so after a failed apply it is still there to roll the
// installation back one version. When the last journal write fails, the files
// are in place but the apply reports failure (counters as moved) and the
// component stays interrupted, so a rollback can undo it. Never throws for a
// file-system failure or for text that is not valid UTF-8. Runs on the
// caller's thread and keeps no state; one apply per installation at a time.
ApplyResult apply_staged_tree(const UpdateLayout& layout, const std::filesystem::path& staged,
                              const ApplyOptions& options);
ApplyResult apply_staged_tree(const UpdateLayout& layout, const std::filesystem::path& staged,
                              const ApplyOptions& options, const FileOperations& operations);

// Removes update/trash with everything in it; errors are ignored.
void empty_trash(const UpdateLayout& layout);

// Whether install_dir/assets/original is a folder holding any entry.
bool retail_assets_present(const std::filesystem::path& install_dir);

}  // namespace quarrion::updater
