#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quarrion::assets {

// The layout family whose Steam locations are searched.
enum class SteamSearchPlatform : std::uint8_t { windows = 0, macos = 1, linux = 2 };

// The host facts the Steam search reads, captured once per search so that a
// test can hand in a fake home instead of the real one.
struct SteamSearchEnvironment {
    SteamSearchPlatform platform = SteamSearchPlatform::linux;
    std::optional<std::filesystem::path> home;              // HOME
    std::optional<std::filesystem::path> xdg_data_home;     // XDG_DATA_HOME
    std::vector<std::filesystem::path> program_folders;     // windows only: each may hold "Steam"
    std::vector<std::filesystem::path> listed_steam_roots;  // windows only
};

// The running user's environment: linux, HOME and XDG_DATA_HOME (unset or
// empty variables stay absent). Never throws.
SteamSearchEnvironment current_steam_search_environment();

// Folders that may be Steam roots, in the order the search visits them, with
// no two of the same comparison key. Only bottles folders are looked at on
// disk; the other candidates are not checked for existence.
std::vector<std::filesystem::path> steam_root_candidates(const SteamSearchEnvironment& environment);

// Maps a Windows drive path ("C:\...", "d:/...") written by a program inside a
// Wine prefix to the host, for a location at or inside that prefix. Nothing
// when the text is no drive path of the prefix or climbs with "..".
std::optional<std::filesystem::path> map_wine_drive_path(const std::filesystem::path& location,
                                                         std::string_view windows_path);

// List builders that the retail game detection shares.
namespace detail {

// Appends path unless it is empty or an entry with the same path_key is there.
void push_unique(std::vector<std::filesystem::path>& list, const std::filesystem::path& path);

// prefix/drive_c/Program Files (x86)/Steam, then prefix/drive_c/Program Files/Steam.
void append_wine_prefix_steam_roots(std::vector<std::filesystem::path>& list,
                                    const std::filesystem::path& prefix);

// The prefix roots of every bottle (a folder, or a link to one) among the first
// entries of bottles_folder, in listing order.
void append_bottle_steam_roots(std::vector<std::filesystem::path>& list,
                               const std::filesystem::path& bottles_folder);

// folder, folder/src, folder/client/src: where the asset files may lie.
void append_standard_layouts(std::vector<std::filesystem::path>& list,
                             const std::filesystem::path& folder);

// True when a component of path has the extension ".app" (any letter case).
bool contains_legacy_macos_bundle(const std::filesystem::path& path);

}  // namespace detail
}  // namespace quarrion::assets
