/*
 * Builds the ordered list of folders where a Steam install may lie, and translates Windows drive
 * paths from a Wine prefix into host paths. The candidates are gathered raw for one platform and
 * then passed through the duplicate filter, so push order is search order and the first of two
 * equal paths wins. Bottles folders are listed on disk, while the path mapping may look there for
 * drive_c.
 */
#include "assets/steam_roots.h"

#include <string>
#include <system_error>

#include "assets/asset_limits.h"
#include "assets/asset_paths.h"
#include "updater/file_util.h"

namespace quarrion::assets {

namespace fs = std::filesystem;

namespace detail {

void push_unique(std::vector<fs::path>& list, const fs::path& path) {
    if (path.empty()) return;
    // The comparison uses the key but the list keeps the path itself, so the first spelling added
    // is the one that stays.
    const std::string key = path_key(path);
    for (const fs::path& existing : list)
        if (path_key(existing) == key) return;
    list.push_back(path);
}

void append_wine_prefix_steam_roots(std::vector<fs::path>& list, const fs::path& prefix) {
    list.push_back(prefix / "drive_c" / "Program Files (x86)" / "Steam");
    list.push_back(prefix / "drive_c" / "Program Files" / "Steam");
}

void append_bottle_steam_roots(std::vector<fs::path>& list, const fs::path& bottles_folder) {
    std::error_code ec;
    fs::directory_iterator it(bottles_folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    std::size_t looked_at = 0;
    while (it != fs::directory_iterator()) {
        // Copied, because advancing the iterator below invalidates a reference to the current
        // entry.
        const fs::directory_entry entry = *it;
        std::error_code advance_error;
        // The step's error is held back until the entry already copied has been handled, so a
        // listing that breaks off still yields its last good entry.
        it.increment(advance_error);
        // Files count too, so the limit bounds the entries examined, not the bottles found.
        ++looked_at;

        std::error_code type_error;
        // The type as the listing reported it; a link or an unknown type is
        // asked again with links followed.
        const fs::file_type type = entry.symlink_status(type_error).type();
        if (!type_error && type == fs::file_type::directory) {
            append_wine_prefix_steam_roots(list, entry.path());
        } else if (type_error || type == fs::file_type::symlink || type == fs::file_type::none ||
                   type == fs::file_type::unknown) {
            if (is_directory_quietly(entry.path()))
                append_wine_prefix_steam_roots(list, entry.path());
        }
        if (advance_error || looked_at >= asset_limits::max_bottle_entries) return;
    }
}

void append_standard_layouts(std::vector<fs::path>& list, const fs::path& folder) {
    list.push_back(folder);
    list.push_back(folder / "src");
    list.push_back(folder / "client" / "src");
}

bool contains_legacy_macos_bundle(const fs::path& path) {
    for (const fs::path& component : path) {
        // The extension of "Steam.app" is ".app", but a component named just ".app" has none and
        // does not match.
        if (lowercase_ascii(path_text(component.extension())) == ".app") return true;
    }
    return false;
}

}  // namespace detail

SteamSearchEnvironment current_steam_search_environment() {
    SteamSearchEnvironment environment;
    try {
        environment.home = detail::environment_path("HOME");
        environment.xdg_data_home = detail::environment_path("XDG_DATA_HOME");
    } catch (...) {
        // Only allocation can fail here; the environment stays as far as filled.
    }
    return environment;
}

std::vector<fs::path> steam_root_candidates(const SteamSearchEnvironment& environment) {
    std::vector<fs::path> raw;
    switch (environment.platform) {
        case SteamSearchPlatform::linux:
            // Pushed first: when it equals the home's .local/share, the same path pushed below is
            // dropped as a duplicate.
            if (environment.xdg_data_home) raw.push_back(*environment.xdg_data_home / "Steam");
            if (environment.home) {
                const fs::path& home = *environment.home;
                raw.push_back(home / ".local" / "share" / "Steam");
                raw.push_back(home / ".steam" / "steam");
                raw.push_back(home / ".steam" / "root");
                raw.push_back(home / ".var" / "app" / "com.valvesoftware.Steam" / ".local" /
                              "share" / "Steam");
                raw.push_back(home / ".var" / "app" / "com.valvesoftware.Steam" / "data" / "Steam");
                raw.push_back(home / "snap" / "steam" / "common" / ".local" / "share" / "Steam");
                detail::append_wine_prefix_steam_roots(raw, home / ".wine");
                detail::append_bottle_steam_roots(
                    raw, home / ".local" / "share" / "bottles" / "bottles");
            }
            break;
        case SteamSearchPlatform::macos:
            if (environment.home) {
                const fs::path& home = *environment.home;
                const fs::path library = home / "Library";
                raw.push_back(library / "Application Support" / "Steam");
                detail::append_bottle_steam_roots(
                    raw, library / "Application Support" / "CrossOver" / "Bottles");
                detail::append_bottle_steam_roots(
                    raw, library / "Containers" / std::string(asset_limits::whisky_container_name) /
                             "Bottles");
                detail::append_wine_prefix_steam_roots(raw, home / ".wine");
            }
            break;
        case SteamSearchPlatform::windows:
            for (const fs::path& root : environment.listed_steam_roots)
                raw.push_back(root);
            for (const fs::path& folder : environment.program_folders)
                raw.push_back(folder / "Steam");
            break;
        default:
            break;
    }
    std::vector<fs::path> candidates;
    for (const fs::path& path : raw)
        detail::push_unique(candidates, path);
    return candidates;
}

// The prefix is whatever precedes drive_c in location. With location /h/.wine/drive_c/Games,
// "C:\Lib\a" becomes /h/.wine/drive_c/Lib/a, and "D:/Lib" becomes /h/.wine/dosdevices/d:/Lib. The
// result is not checked for existence.
std::optional<fs::path> map_wine_drive_path(const fs::path& location,
                                            std::string_view windows_path) {
    const auto is_letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    // The size test comes first so that index 2 exists; "C:" and the drive-relative "C:a" are both
    // refused.
    if (windows_path.size() <= 2 || !is_letter(windows_path[0]) || windows_path[1] != ':' ||
        (windows_path[2] != '\\' && windows_path[2] != '/'))
        return std::nullopt;

    std::optional<fs::path> prefix;
    fs::path running;
    for (const fs::path& component : location) {
        // The walk starts at the root, so the outermost drive_c decides when there are several.
        if (detail::lowercase_ascii(detail::path_text(component)) == "drive_c") {
            prefix = running;
            break;
        }
        running /= component;
    }
    if (!prefix) {
        // Without such a component the location can only be the prefix itself, which a drive_c
        // folder on disk must confirm.
        if (!detail::is_directory_quietly(location / "drive_c")) return std::nullopt;
        prefix = location;
    }
    // A relative location that begins with drive_c leaves no prefix to build on.
    if (prefix->empty()) return std::nullopt;

    // Setting this bit maps 'C' (0x43) to 'c' (0x63); it holds only for letters, checked above.
    const char letter = static_cast<char>(windows_path[0] | 0x20);  // ASCII lower case
    fs::path mapped = letter == 'c' ? *prefix / "drive_c"
                                    : *prefix / "dosdevices" / (std::string(1, letter) + ":");

    std::string_view rest = windows_path.substr(3);
    while (!rest.empty()) {
        const std::size_t end = rest.find_first_of("\\/");
        const std::string_view segment = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (segment.empty() || segment == ".") continue;
        // Refused even where it would stay inside the drive, so "C:\a\..\b" gives nothing.
        if (segment == "..") return std::nullopt;
        mapped /= updater::path_from_utf8(segment);
    }
    return mapped;
}

}  // namespace quarrion::assets
