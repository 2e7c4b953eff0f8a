/*
 * Tests the characters, then the ending, then the stem, and refuses the name at the first test
 * that fails.
 */
#include "world/lighting/data_file_name.h"

#include "core/ascii_case.h"

namespace quarrion::world {
namespace {

bool allowed_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
           c == '-' || c == '.' || c == '_';
}

bool ends_with_ignoring_case(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (core::ascii_lower(tail[i]) != core::ascii_lower(suffix[i])) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool is_safe_data_file_name(std::string_view name, std::string_view extension) {
    for (const char c : name) {
        if (!allowed_character(c)) {
            return false;
        }
    }
    if (!ends_with_ignoring_case(name, extension)) {
        return false;
    }
    // The ending test has shown that the name is at least as long as the extension, so the
    // subtraction cannot wrap. With ".tga", the name "..tga" leaves the stem ".", which is refused
    // like an empty one.
    const std::string_view stem = name.substr(0, name.size() - extension.size());
    return stem.find_first_not_of('.') != std::string_view::npos;
}

}  // namespace quarrion::world
