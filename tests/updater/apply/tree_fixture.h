#pragma once
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/temp_dir.h"
#include "updater/file_util.h"

namespace quarrion::updater::testing {

// Relative '/'-separated path to content of every regular file in a tree.
using Tree = std::map<std::string, std::string>;

inline void make_tree(const std::filesystem::path& root, const Tree& tree) {
    for (const auto& [path, content] : tree)
        quarrion::testing::write_file(root / path_from_utf8(path), content);
}

// The regular files below root; with skip_update the engine's own "update"
// folder at the top is left out, so the result is the installed tree alone.
inline Tree snapshot(const std::filesystem::path& root, bool skip_update = true) {
    Tree tree;
    std::error_code error;
    if (!std::filesystem::is_directory(root, error)) return tree;
    for (auto it = std::filesystem::recursive_directory_iterator(root);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
        const std::string rel = generic_utf8(it->path().lexically_relative(root));
        if (skip_update && (rel == "update" || rel.rfind("update/", 0) == 0)) {
            if (it->is_directory()) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) tree[rel] = quarrion::testing::read_file(it->path());
    }
    return tree;
}

}  // namespace quarrion::updater::testing
