/*
 * Locates a folder whose contents match the asset manifest. detect_asset_source gathers game
 * folders from the Steam roots through steam_game_directories and passes them in turn to
 * find_asset_source, which also serves a folder picked by hand. That search turns one folder into
 * a list of candidate layouts, reduces them to distinct canonical directories and returns the
 * first that passes a quick verification, or else explains the fullest one that failed.
 * default_asset_source_directory only looks for existing folders and checks nothing against a
 * manifest. Unreadable library files and folders are skipped, and the public searches turn
 * exceptions into an ordinary result.
 */
#include "assets/retail_detection.h"

#include <cctype>
#include <exception>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "assets/asset_install.h"
#include "assets/asset_paths.h"
#include "assets/retail_game.h"
#include "updater/file_util.h"
#include "updater/steam/steam_library.h"

namespace quarrion::assets {

namespace fs = std::filesystem;

namespace {

// Phrases the installer's failure explanations look for; keep them as they
// are.
constexpr std::string_view legacy_macos_message =
    "legacy macOS .app assets are intentionally unsupported; select a Windows Harrowdeep "
    "Forgewright installation copied to this Mac";
// detect_asset_source also searches for this phrase to tell an empty game folder from a real
// mismatch, so the message built in find_asset_source_unguarded must keep containing it.
constexpr std::string_view no_files_phrase = "no Harrowdeep game files were found";

// The error_code overload keeps a missing or unreadable path from throwing; both simply count as
// no file. Links are followed.
bool is_regular_file_quietly(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_regular_file(status);
}

// Like is_directory_quietly, spelled out where the search wants a plain
// status query with links followed.
bool status_is_directory(const fs::path& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    return !ec && fs::is_directory(status);
}

// Gives "appmanifest_1457320.acf" for the present id.
std::string app_manifest_name() {
    return "appmanifest_" + std::to_string(retail_game::steam_app_id) + ".acf";
}

// The libraries a Steam root lists in either of its library files, after the
// root itself. Library paths a Windows client inside a prefix wrote are
// mapped to the host; other relative paths are dropped.
std::vector<fs::path> steam_libraries(const fs::path& root) {
    // Starting with the root itself makes this work without any library file, and also when the
    // given folder is a plain library rather than a Steam root.
    std::vector<fs::path> libraries{root};
    for (const fs::path& file :
         {root / "steamapps" / "libraryfolders.vdf", root / "config" / "libraryfolders.vdf"}) {
        // A file that is missing, unreadable or malformed is skipped on its own; the other one is
        // still read.
        if (!is_regular_file_quietly(file)) continue;
        std::string ignored;
        const std::optional<std::string> text = updater::read_text_file(file, ignored);
        if (!text) continue;
        const auto folders = updater::parse_library_folders(*text, ignored);
        if (!folders) continue;
        for (const updater::SteamLibraryFolder& folder : *folders) {
            // The mapping is tried first, because a drive path from inside a prefix has to be
            // translated before it means anything on the host. Only an unmapped path is then
            // tested for a root directory.
            if (const auto mapped = map_wine_drive_path(root, updater::path_to_utf8(folder.path)))
                detail::push_unique(libraries, *mapped);
            else if (folder.path.has_root_directory())
                detail::push_unique(libraries, folder.path);
        }
    }
    return libraries;
}

// Adds the layouts of each game folder found under root, and nothing when there is none.
void expand_steam_root(std::vector<fs::path>& list, const fs::path& root) {
    for (const fs::path& game : steam_game_directories(root))
        detail::append_standard_layouts(list, game);
}

// A folder name reduced to its ASCII letters and digits, lower-cased, so that
// "Zhq Files" and "My-Harrowdeep copy" are recognised.
std::string folder_key(const fs::path& name) {
    // "Zhq Files" becomes "zhqfiles". Bytes from 0x80 up are dropped, so accented letters in UTF-8
    // vanish from the key, and the unsigned cast keeps negative char values away from
    // std::isalnum, where they are undefined.
    std::string key;
    for (const char c : detail::path_text(name)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && std::isalnum(byte)) key += static_cast<char>(std::tolower(byte));
    }
    return key;
}

// Sub-folders of the chosen folder whose names look like a copy of the game.
void append_named_subfolders(std::vector<fs::path>& list, const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) return;
    // Every entry counts towards the limit, files included, not just matching folders. Directory
    // order is unspecified, so in a larger folder a matching name may lie beyond the limit and go
    // unnoticed.
    for (std::size_t examined = 0;
         it != fs::directory_iterator() && examined < retail_game::max_scanned_entries;
         ++examined) {
        const fs::directory_entry entry = *it;
        std::error_code type_error;
        // The entry itself must be a folder: a link to one does not count.
        const bool real_folder = entry.is_directory(type_error) && !type_error &&
                                 !entry.is_symlink(type_error) && !type_error;
        if (real_folder && !detail::contains_legacy_macos_bundle(entry.path())) {
            const std::string key = folder_key(entry.path().filename());
            // The first word may stand anywhere in the key, the second only at its start:
            // "zhqfiles" matches, "oldzhq" does not.
            if (key.find("harrowdeep") != std::string::npos || key.starts_with("zhq"))
                detail::append_standard_layouts(list, entry.path());
        }
        // The increment that takes an error code is used because ++ would throw. After a failure
        // the scan ends and the folders already added stay in the list.
        it.increment(ec);
        if (ec) return;
    }
}

// The best failed candidate so far, ranked by present. It keeps the path as listed so that the
// message shows a location derived from the chosen folder instead of a resolved link target.
struct CandidateFailure {
    fs::path candidate;  // as listed, not canonical
    std::string error;
    std::uint64_t present = 0;
};

// Counts existence only, not size or content, so a file that fails verification still counts. The
// number ranks failed candidates and appears in the error text.
std::uint64_t count_present_files(const fs::path& root, const AssetManifest& manifest) {
    std::uint64_t present = 0;
    for (const AssetManifestEntry& entry : manifest.files)
        if (is_regular_file_quietly(root / entry.path)) ++present;
    return present;
}

// Builds the whole candidate list first, then verifies in list order. It may throw, from
// allocation for instance; find_asset_source is the wrapper that catches.
std::optional<fs::path> find_asset_source_unguarded(const fs::path& folder,
                                                    const AssetManifest& manifest,
                                                    std::string& error) {
    // Tested before any candidate is built, so that such a folder gets its own explanation instead
    // of a general mismatch.
    if (detail::contains_legacy_macos_bundle(folder)) {
        error = legacy_macos_message;
        return std::nullopt;
    }

    std::vector<fs::path> candidates;
    candidates.reserve(retail_game::reserved_candidates);
    // Order is priority, since the first candidate that verifies wins: the folder itself, then the
    // conventional names below it, then Steam and prefix layouts, and last the subfolders that
    // merely have a similar name.
    detail::append_standard_layouts(candidates, folder);
    for (const std::string_view name : retail_game::conventional_install_names) {
        detail::append_standard_layouts(candidates, folder / name);
        detail::append_standard_layouts(candidates, folder / "steamapps" / "common" / name);
        detail::append_standard_layouts(candidates,
                                        folder / "Steam" / "steamapps" / "common" / name);
    }
    detail::append_selected_steam_layouts(candidates, folder);
    append_named_subfolders(candidates, folder);

    // Many candidates lead to one folder (through links, "..", repeated
    // layouts); each canonical folder is verified once.
    std::set<fs::path> seen;
    std::optional<CandidateFailure> best;
    std::uint64_t checked = 0;
    for (const fs::path& candidate : candidates) {
        std::error_code ec;
        // weakly_canonical accepts paths whose tail does not exist, so most guesses that lead
        // nowhere are not errors here; the directory test below drops them.
        const fs::path canonical = fs::weakly_canonical(candidate, ec);
        if (ec) continue;
        if (!seen.insert(canonical).second) continue;
        if (!status_is_directory(canonical)) continue;

        const AssetVerificationResult verified =
            verify_asset_tree(canonical, manifest, AssetVerificationDepth::quick);
        if (verified.ok) {
            error.clear();
            return canonical;
        }
        const std::uint64_t present = count_present_files(canonical, manifest);
        // The strict comparison keeps the earlier candidate on a tie. With 5, 9 and 9 files
        // present, the second one is reported.
        if (!best || present > best->present)
            best = CandidateFailure{candidate, verified.error, present};
        ++checked;
    }

    // Covers both cases: no candidate was a directory, or those that were held none of the
    // manifest's files.
    if (!best || best->present == 0) {
        error = std::string(no_files_phrase) + " in " + detail::path_text(folder);
        return std::nullopt;
    }
    std::string message = detail::path_text(best->candidate) +
                          " is not a matching Harrowdeep Forgewright installation: " + best->error +
                          " (" + std::to_string(best->present) + " of " +
                          std::to_string(manifest.files.size()) + " required files present";
    // checked includes the reported candidate, hence the subtraction. With two folders checked and
    // 3 of 120 files in the better one, the message ends in "(3 of 120 required files present; 1
    // other layout checked)".
    if (checked > 1) {
        const std::uint64_t others = checked - 1;
        message +=
            "; " + std::to_string(others) + " other layout" + (others == 1 ? "" : "s") + " checked";
    }
    message += ")";
    error = std::move(message);
    return std::nullopt;
}

}  // namespace

namespace detail {

// After normalisation a trailing separator shows up as an empty filename, and parent_path then
// removes just the separator. The comparison with the parent stops at the root path, which is its
// own parent.
fs::path without_trailing_separator(const fs::path& path) {
    fs::path normal = path.lexically_normal();
    if (!normal.empty() && normal.filename().empty() && normal.has_parent_path() &&
        normal.parent_path() != normal)
        return normal.parent_path();
    return normal;
}

// The separator has to go first, because filename() of "/a/b/" is empty and would match none of
// the names compared by callers.
std::string last_component_lower(const fs::path& path) {
    return lowercase_ascii(path_text(without_trailing_separator(path).filename()));
}

// Each test covers one level at which the player may have stopped, and leads back to the Steam
// root or prefix that contains it. The tests are not exclusive, so one folder can contribute
// through several of them.
void append_selected_steam_layouts(std::vector<fs::path>& list, const fs::path& folder) {
    const fs::path selected = without_trailing_separator(folder);
    const std::string name = last_component_lower(selected);

    expand_steam_root(list, selected);
    // From /x/steamapps/common two steps up give /x. The parent's name is checked as well, since
    // "common" alone is too ordinary a name to climb from.
    if (name == "common" && last_component_lower(selected.parent_path()) == "steamapps")
        expand_steam_root(list, selected.parent_path().parent_path());
    if (name == "steamapps") expand_steam_root(list, selected.parent_path());

    // Prefix roots are collected apart from list because they are Steam roots, not asset places;
    // the loop at the end expands them.
    std::vector<fs::path> prefix_roots;
    if (is_directory_quietly(selected / "drive_c"))
        append_wine_prefix_steam_roots(prefix_roots, selected);
    if (name == "drive_c")
        append_wine_prefix_steam_roots(prefix_roots, selected.parent_path());
    else if (name == "bottles")
        append_bottle_steam_roots(prefix_roots, selected);
    for (const fs::path& root : prefix_roots)
        expand_steam_root(list, root);
}

// Two passes over the roots, so that a game folder under a later root is preferred to a bare
// steamapps/common under an earlier one.
std::optional<fs::path> default_asset_source_directory_in(
    const SteamSearchEnvironment& environment) {
    try {
        const std::vector<fs::path> roots = steam_root_candidates(environment);
        for (const fs::path& root : roots) {
            const std::vector<fs::path> games = steam_game_directories(root);
            if (!games.empty()) return games.front();
        }
        for (const fs::path& root : roots) {
            const fs::path common = root / "steamapps" / "common";
            if (!common.empty() && status_is_directory(common)) return common;
        }
    } catch (...) {
        // A failing step means no starting folder; the picker opens anywhere.
    }
    return std::nullopt;
}

}  // namespace detail

// Works library by library: a readable app manifest names the folder, otherwise the conventional
// names are tried. An unusable root gives an empty list, and an exception ends the search with
// what has been collected.
std::vector<fs::path> steam_game_directories(const fs::path& steam_root) {
    std::vector<fs::path> games;
    try {
        const fs::path root = detail::without_trailing_separator(steam_root);
        if (!detail::is_directory_quietly(root)) return games;
        const std::string manifest_name = app_manifest_name();
        for (const fs::path& library : steam_libraries(root)) {
            const fs::path common = library / "steamapps" / "common";
            const fs::path manifest = library / "steamapps" / manifest_name;
            std::optional<std::string> install_dir;
            // install_dir stays empty when the manifest is missing, unreadable or yields no folder
            // name; each of these leads to the conventional names below.
            if (is_regular_file_quietly(manifest)) {
                std::string ignored;
                if (const auto text = updater::read_text_file(manifest, ignored))
                    install_dir = updater::parse_app_manifest_install_dir(*text);
            }
            if (install_dir) {
                // The manifest decides for its library, even when the folder
                // it names is gone: the conventional names are not tried.
                const fs::path game = common / updater::path_from_utf8(*install_dir);
                if (detail::is_directory_quietly(game)) detail::push_unique(games, game);
                continue;
            }
            // Every conventional name that exists is added, not just the first, since nothing here
            // tells which one holds the files.
            for (const std::string_view name : retail_game::conventional_install_names) {
                const fs::path game = common / name;
                if (status_is_directory(game)) detail::push_unique(games, game);
            }
        }
    } catch (...) {
        // The folders found so far stand.
    }
    return games;
}

// Turns an exception into an error text, so callers have only two outcomes to handle. error is
// cleared by the inner search on success alone.
std::optional<fs::path> find_asset_source(const fs::path& folder, const AssetManifest& manifest,
                                          std::string& error) {
    try {
        return find_asset_source_unguarded(folder, manifest, error);
    } catch (const std::exception& e) {
        error = std::string("asset source discovery failed: ") + e.what();
    } catch (...) {
        error = "asset source discovery failed with an unknown exception";
    }
    return std::nullopt;
}

// All game folders are gathered before any is verified, so one reached through several Steam roots
// under the same path is not verified repeatedly.
DetectedAssetSource detect_asset_source(const AssetManifest& manifest,
                                        const SteamSearchEnvironment& environment) {
    DetectedAssetSource best;
    try {
        std::vector<fs::path> games;
        for (const fs::path& root : steam_root_candidates(environment))
            for (const fs::path& game : steam_game_directories(root))
                detail::push_unique(games, game);

        for (const fs::path& game : games) {
            std::string text;
            if (std::optional<fs::path> source = find_asset_source(game, manifest, text))
                return DetectedAssetSource{game, std::move(source), std::string()};
            // The first real failure is the most telling one; a game folder
            // without any retail file says nothing new.
            if (!best.game_directory && text.find(no_files_phrase) == std::string::npos) {
                best.game_directory = game;
                best.error = std::move(text);
            }
        }
    } catch (...) {
        // What was recorded up to here is the answer.
    }
    return best;
}

// Has its own handler because the one in the detail function does not cover reading the current
// environment.
std::optional<fs::path> default_asset_source_directory() {
    try {
        return detail::default_asset_source_directory_in(current_steam_search_environment());
    } catch (...) {
        return std::nullopt;
    }
}

// The empty result means status 0 and no error, which reads as success, so a caller needs no
// special case for this platform.
NativeSteamRuntimeImport import_native_steam_runtime(const fs::path& /*asset_source*/,
                                                     const fs::path& /*install_folder*/) {
    return {};
}

}  // namespace quarrion::assets
