#pragma once
// The official maps and their environments: skydome, ambience and title of a
// map, whether its skydome is installed, and the catalogue of installed maps.
// Constant tables and functions without shared state: any thread may call them.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarrion::world {

// How sure the table is of a map's skydome; informational only.
enum class SkydomeConfidence : std::uint8_t { Low = 0, Medium = 1, High = 2, Unlisted = 3 };

struct OfficialMapEnvironment {
    std::string_view map_name;
    std::string_view skydome;  // definition file name, e.g. "Chicago.txt"
    SkydomeConfidence confidence = SkydomeConfidence::Unlisted;
};

// One installed map.
struct MapCatalogEntry {
    std::string name;          // the map file's stem
    std::string display_name;  // map_display_name(name)
    std::string skydome;       // from resolve_map_skydome
    std::filesystem::path path;
    SkydomeConfidence skydome_confidence = SkydomeConfidence::Unlisted;
    bool skydome_installed = false;     // dome_exists(root, skydome)
    bool has_emissive_palette = false;  // the map's name has built-in glowing colours
};

// The identity key of a map or skydome name: the last path component without
// its extension, ASCII letters and digits only, in lower case.
std::string normalized_map_identity(std::string_view text);
// The first official row whose normalised name equals the normalised `name`.
std::optional<OfficialMapEnvironment> find_official_map_environment(std::string_view name);
// The ambient loop of a map: by map, then by skydome, else a fallback.
std::string_view default_map_ambient(std::string_view map_name, std::string_view skydome_name);
// A space before each upper-case letter that follows a lower-case one.
std::string map_display_name(std::string_view name);
// Whether root/"mesh"/<stem>/<skydome> is a regular file. Only a plain
// ".txt" definition name (letters, digits, blank, "-", ".", "_") is probed, so
// no name reaches outside "mesh".
bool dome_exists(const std::filesystem::path& root, std::string_view skydome);
// The skydome definition for a map: its own installed one, else the official
// row's (matched exactly), else "Classic_B.txt".
std::string resolve_map_skydome(const std::filesystem::path& root, std::string_view map_name,
                                SkydomeConfidence& confidence);
// Every valid ".vxl" under root/"maps" and root's sibling "user"/"maps",
// sorted by display name; duplicates stay. Unreadable folders give nothing.
std::vector<MapCatalogEntry> scan_map_catalog(const std::filesystem::path& root);

}  // namespace quarrion::world
