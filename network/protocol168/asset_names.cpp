/*
 * Checks names against a list of allowed characters, with separate tests for "." and ".." because
 * the list itself admits dots.
 */
#include "network/protocol168/asset_names.h"

#include <algorithm>

namespace quarrion::network {

bool safe_server_asset_name(std::string_view name) {
    if (name == "." || name.find("..") != std::string_view::npos) return false;
    // all_of is true for an empty range, which lets the empty name pass.
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '.' || c == '_';
    });
}

bool safe_server_prefab_name(std::string_view name) {
    return !name.empty() && safe_server_asset_name(name);
}

}  // namespace quarrion::network
