#pragma once
// The user-made map projects in the UGC maps folder, read afresh on every
// call: "<stem>.ugc" (the sidecar the map-creator server writes), "<stem>.vxl",
// "<stem>.txt", an optional "<stem>.png" and the publication receipt. No call
// throws; failures become warnings, error texts or defaults.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::frontend {

namespace ugc_project_limits {
inline constexpr std::size_t max_records = 4'096;
inline constexpr std::uintmax_t max_sidecar_bytes = 1'048'576;
inline constexpr std::size_t max_listed_entries = 16'384;
inline constexpr std::size_t max_title_bytes = 200;
inline constexpr std::size_t max_author_bytes = 80;
inline constexpr std::size_t max_baseplate_bytes = 64;
inline constexpr std::size_t max_tag_bytes = 64;
inline constexpr std::uint8_t max_prefab_set = 5;
}  // namespace ugc_project_limits

// The publish status of one game mode of a project.
struct UgcPublishModeStatus {
    std::string mode;       // the mode tag; "" for the placeholder
    std::string title_key;  // "MODE" for the placeholder
    bool publishable = false;
    std::string blocking_reason;  // "UGC_MAP_DATA_REQUIRED", or "" when publishable
};

enum class UgcLocalMapState : std::uint8_t {
    published = 0,
    unpublished = 1,
    cannot_be_published = 2,  // the map data file is missing
    changed_since_publish = 3,
};

// One project as scanned.
struct UgcLocalMapRecord {
    std::string sidecar_name;  // "<stem>.ugc": the project's identifier
    std::string title;
    std::string preview_path;  // "<folder>/<stem>.png" when that is a regular file
    UgcLocalMapState state = UgcLocalMapState::unpublished;
    std::vector<UgcPublishModeStatus> mode_statuses;
    std::string author;
    std::string baseplate;
    std::optional<std::uint8_t> prefab_set;

    bool has_publishable_mode() const;
};

struct UgcProjectScan {
    std::vector<UgcLocalMapRecord> maps;  // sorted by title, bytewise
    std::vector<std::string> warnings;    // English lines, in the order they arose
};

// Creates a missing folder (an empty result, no warning). At most 4,096
// records; links, oversized or malformed sidecars are skipped with a warning.
UgcProjectScan scan_ugc_projects(const std::filesystem::path& root);

// Why the folder cannot hold the player's projects, said of the folder
// ("is not a folder", "cannot be made: " and the system's reason, ...);
// empty when it can. A missing folder is made.
std::string ugc_maps_folder_problem(const std::filesystem::path& root);

// The distinct stems (names up to the first '.') of the folder's entries,
// sorted; names that begin with '.' give none. Stops quietly after 16,384
// entries or at an iteration error.
std::vector<std::string> list_ugc_map_stems(const std::filesystem::path& root);

// base, else base-1, base-2 ...: the first that no existing title equals.
std::string generate_ugc_map_title(std::string_view base,
                                   std::span<const std::string> existing_titles);

// "Custommap_<n>" whose lower-case form no existing stem has.
std::string generate_ugc_map_filename(std::span<const std::string> existing_stems);

// True when the identifier names a sidecar directly in the folder: 1 to 255
// bytes, extension ".ugc", no separator, no parent part.
bool valid_ugc_project_identifier(std::string_view identifier);

// Removes the project's map data, text, preview and receipt, then its sidecar.
// Every file is examined first: a link anywhere refuses the whole deletion
// ("UGC project contains a symlink") and removes nothing.
bool delete_ugc_project(const std::filesystem::path& root, std::string_view identifier,
                        std::string& error);

// The text of a JSON string member cut to max_bytes at the last whole
// character; "" for a missing member or one of another type.
std::string ugc_bounded_text(std::string_view text, std::size_t max_bytes);

}  // namespace quarrion::frontend
