#pragma once
#include <filesystem>
#include <optional>
#include <string_view>

namespace quarrion::updater {

// The folder inside an unpacked package that is its root: the declared root
// when it is a folder (holding the marker file when one is given), else the
// shallowest folder, down to three levels, that holds the marker or, without
// a marker, any regular file; among equals the first in sorted order. Only
// reads the file system; an empty result carries no message.
std::optional<std::filesystem::path> find_package_root(const std::filesystem::path& unpacked,
                                                       std::string_view root,
                                                       std::string_view marker);

}  // namespace quarrion::updater
