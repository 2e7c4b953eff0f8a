/*
 * Gives the asset code one spelling for paths, digests and environment values. The functions share
 * no state, and only is_directory_quietly asks the file system.
 */
#include "assets/asset_paths.h"

#include <cctype>
#include <cstdlib>
#include <system_error>

namespace quarrion::assets::detail {

namespace fs = std::filesystem;

std::string path_text(const fs::path& path) {
    return path.native();
}

std::string lowercase_ascii(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string path_key(const fs::path& path) {
    // Normalising comes before the backslashes are turned, so "A/../B" becomes "b" while "A\..\B"
    // keeps its dots and becomes "a/../b".
    std::string key = lowercase_ascii(path.lexically_normal().native());
    for (char& c : key)
        if (c == '\\') c = '/';
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

bool path_below(const fs::path& root, const fs::path& candidate) {
    auto root_it = root.begin();
    auto candidate_it = candidate.begin();
    for (; root_it != root.end(); ++root_it, ++candidate_it) {
        if (candidate_it == candidate.end() || *root_it != *candidate_it) return false;
    }
    // Whole components are compared, so "/a" does not contain "/ab", and equal paths end together
    // and give false. A root spelled "/a/" ends in an empty component and would not match "/a/b".
    return candidate_it != candidate.end();
}

bool is_directory_quietly(const fs::path& path) {
    if (path.empty()) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && status.type() == fs::file_type::directory;
}

std::string hash_to_hex(const std::array<std::uint8_t, 32>& digest) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(digest.size() * 2);
    for (const std::uint8_t byte : digest) {
        // The byte 0xA7 gives 'a' from its high half, then '7'.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

std::optional<fs::path> environment_path(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

}  // namespace quarrion::assets::detail
