#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text rules for the relative paths that the staged apply and the rollback
// share. Internal to the update engine; they never touch the file system.
namespace quarrion::updater::path_rules {

// '\' becomes '/', trailing '/' are dropped; nothing else changes.
std::string normalize(std::string text);
// No leading '/', no ':' or NUL, no empty, "." or ".." element (split at '/'
// only).
bool safe_rel(std::string_view text, bool empty_allowed);
// The path is the folder or lies below it, ASCII case ignored; an empty
// folder (the installation's top) contains every path.
bool within(std::string_view path, std::string_view folder);
std::string join(std::string_view first, std::string_view second);
std::string lower(std::string text);
// The non-empty pieces between '/' and '\', as views into text.
std::vector<std::string_view> segments(std::string_view text);
bool segment_match(std::string_view pattern, std::string_view name);
bool match_segments(const std::vector<std::string_view>& pattern, std::size_t pi,
                    const std::vector<std::string_view>& path, std::size_t ti);

// A component name is one plain path element: not empty, without '.', '/',
// ':', '\' or NUL.
bool valid_component_name(std::string_view component);

}  // namespace quarrion::updater::path_rules
