/*
 * Builds the fixed paths of the update area and judges relative paths as plain text, without
 * touching the file system. For patterns, glob_match cuts both texts into pieces with segments,
 * match_segments walks the two lists, and segment_match compares one pair of pieces. Text with '\'
 * goes through normalize before safe_rel and within, which look for '/' only. No state is kept
 * between calls, but pieces are views, so the text they were cut from has to outlive them.
 */
#include "updater/installation/update_layout.h"

#include "core/ascii_case.h"
#include "updater/file_util.h"
#include "updater/installation/update_path_rules.h"

namespace quarrion::updater {

std::filesystem::path UpdateLayout::root() const {
    return install_dir / "update";
}
std::filesystem::path UpdateLayout::installed_file() const {
    return root() / "installed.json";
}
std::filesystem::path UpdateLayout::state_file() const {
    return root() / "state.json";
}
std::filesystem::path UpdateLayout::hosting_file() const {
    return root() / "hosting.json";
}
std::filesystem::path UpdateLayout::trash_dir() const {
    return root() / "trash";
}
std::filesystem::path UpdateLayout::rollback_root() const {
    return root() / "rollback";
}

// operator/ drops its left side when the right one is absolute, so the result is sure to lie below
// rollback_root only for a name that passes valid_component_name.
std::filesystem::path UpdateLayout::rollback_dir(std::string_view component) const {
    return rollback_root() / path_from_utf8(component);
}

// A sibling of rollback_root, not a folder inside it, so no valid component name can collide with
// it.
std::filesystem::path UpdateLayout::previous_rollback_dir(std::string_view component) const {
    return root() / "rollback-previous" / path_from_utf8(component);
}

bool glob_match(std::string_view pattern, std::string_view path) {
    return path_rules::match_segments(path_rules::segments(pattern), 0, path_rules::segments(path),
                                      0);
}

namespace path_rules {

// Doubled separators inside the text stay for safe_rel to refuse: "a\b/" becomes "a/b", but "a//b"
// is unchanged.
std::string normalize(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    while (!text.empty() && text.back() == '/')
        text.pop_back();
    return text;
}

bool safe_rel(std::string_view text, bool empty_allowed) {
    if (text.empty()) return empty_allowed;
    if (text.front() == '/') return false;
    // A NUL byte would cut the path short where the file system reads it.
    if (text.find_first_of(std::string_view(":\0", 2)) != std::string_view::npos) return false;
    // start never exceeds text.size(), so substr cannot throw. For "a/" the second round starts at
    // 2, the end, and its empty piece refuses the trailing separator.
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find('/', start);
        const std::string_view piece =
            text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
        if (piece.empty() || piece == "." || piece == "..") return false;
        if (at == std::string_view::npos) return true;
        start = at + 1;
    }
}

bool within(std::string_view path, std::string_view folder) {
    if (folder.empty()) return true;
    const std::string p = lower(std::string(path));
    const std::string f = lower(std::string(folder));
    if (p.size() == f.size()) return p == f;
    // The byte after the prefix must be a separator: "server2/x" begins with "server" but has '2'
    // at index 6, so it lies outside. The folder must therefore come without a trailing '/'.
    if (f.size() < p.size()) return p.compare(0, f.size(), f) == 0 && p[f.size()] == '/';
    return false;
}

// An empty side adds no separator, so joining below the installation's top yields no leading '/',
// which safe_rel would refuse.
std::string join(std::string_view first, std::string_view second) {
    if (first.empty()) return std::string(second);
    if (second.empty()) return std::string(first);
    std::string out(first);
    out += '/';
    out += second;
    return out;
}

std::string lower(std::string text) {
    for (char& c : text)
        c = core::ascii_lower(c);
    return text;
}

std::vector<std::string_view> segments(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    // Runs one step past the last byte so that the end of the text closes the final piece as a
    // separator would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '/' || text[i] == '\\') {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

bool segment_match(std::string_view pattern, std::string_view name) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t p = 0;
    std::size_t n = 0;
    std::size_t star = none;
    std::size_t star_start = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == '?' || core::ascii_lower(pattern[p]) == core::ascii_lower(name[n]))) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p;
            star_start = n;
            ++p;
        } else if (star == none) {
            return false;
        } else {
            // Retry from the last '*' with one more byte given to it. For "*.txt" on "a.b.txt" the
            // '.' first matches at index 1, 't' then fails on 'b', and the star grows until it
            // covers "a.b".
            n = star_start + 1;
            p = star + 1;
            star_start = n;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

namespace {

// The walk of match_segments, remembering which (pattern piece, path piece)
// starts already failed: a preserve list from a manifest with many "**"
// pieces would otherwise take time exponential in their number. The answers
// are those of the plain walk.
bool match_from(const std::vector<std::string_view>& pattern, std::size_t pi,
                const std::vector<std::string_view>& path, std::size_t ti,
                std::vector<bool>& failed) {
    const std::size_t width = path.size() + 1;
    for (; pi < pattern.size(); ++pi, ++ti) {
        if (pattern[pi] == "**") {
            const std::size_t key = pi * width + ti;
            if (failed[key]) return false;
            for (std::size_t t = ti; t <= path.size(); ++t) {
                if (match_from(pattern, pi + 1, path, t, failed)) return true;
            }
            failed[key] = true;
            return false;
        }
        if (ti >= path.size()) return false;
        if (!segment_match(pattern[pi], path[ti])) return false;
    }
    return ti == path.size();
}

}  // namespace

bool match_segments(const std::vector<std::string_view>& pattern, std::size_t pi,
                    const std::vector<std::string_view>& path, std::size_t ti) {
    if (pi >= pattern.size()) return ti == path.size();
    // Keeps ti within one row of the failed table, whose rows hold path.size() + 1 starts; a
    // larger ti would share a key with the next row.
    if (ti > path.size()) return false;
    std::vector<bool> failed((pattern.size() + 1) * (path.size() + 1), false);
    return match_from(pattern, pi, path, ti, failed);
}

bool valid_component_name(std::string_view component) {
    // The NUL is part of the set: a name is used as a folder name, where it
    // would cut the name short.
    constexpr std::string_view refused("./:\\\0", 5);
    // Refusing '.' anywhere rules out "." and "..", and also a name such as "a.b".
    return !component.empty() && component.find_first_of(refused) == std::string_view::npos;
}

}  // namespace path_rules
}  // namespace quarrion::updater
