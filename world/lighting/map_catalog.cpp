/*
 * Matches map names to skydomes and ambient loops through constant tables, and lists the installed
 * maps of two folders. A scan takes each accepted map file, picks its skydome, probes whether that
 * skydome is on disk and asks for the emissive palette of the name. Two kinds of matching are in
 * use: skydome selection compares official names byte for byte, while the environment and ambience
 * lookups compare normalised keys. No result is kept between calls, so a new scan repeats its disk
 * probes.
 */
#include "world/lighting/map_catalog.h"

#include <algorithm>
#include <span>
#include <system_error>

#include "world/lighting/data_file_name.h"
#include "world/lighting/emissive_set.h"

namespace quarrion::world {
namespace {

namespace fs = std::filesystem;
using C = SkydomeConfidence;

// Lookups walk the rows from the top and stop at the first hit. The skydome column is handed out
// as written, so it has to be a complete definition file name that dome_exists accepts. Several
// maps may share one skydome.
constexpr OfficialMapEnvironment official_maps[] = {
    {"Alcatraz", "Alcatraz.txt", C::High},
    {"AncientEgypt", "Egypt.txt", C::High},
    {"ArcticBase", "ArcticBase.txt", C::Medium},
    {"Atlantis", "Atlantis.txt", C::Medium},
    {"BlockNess", "User_Grassland.txt", C::High},
    {"BranCastle", "BranCastle.txt", C::Medium},
    {"CastleWars", "Invasion.txt", C::Medium},
    {"CityOfChicago", "Chicago.txt", C::Medium},
    {"Classic", "Classic.txt", C::High},
    {"Crossroads", "WW1.txt", C::High},
    {"DoubleDragon", "SecretBase_Night.txt", C::Medium},
    {"DragonIsland", "SecretBase.txt", C::Low},
    {"Frontier", "Frontier.txt", C::High},
    {"GreatWall", "GreatWall.txt", C::Medium},
    {"Hiesville", "WW2.txt", C::High},
    {"Invasion", "Invasion.txt", C::High},
    {"London", "London.txt", C::High},
    {"LunarBase", "LunarBase.txt", C::Medium},
    {"MayanJungle", "MayanJungle.txt", C::Low},
    {"SpookyMansion", "BranCastle.txt", C::Low},
    {"TheColosseum", "Colosseum.txt", C::High},
    {"ToTheBridge", "WW2_DockLands.txt", C::High},
    {"TokyoNeon", "Tokyo.txt", C::High},
    {"Training", "Classic_B.txt", C::High},
    {"Trenches", "WW1.txt", C::Low},
    {"WW1", "WW1.txt", C::Medium},
    {"WinterValley", "ArcticBase.txt", C::High},
};

// Keys must already be in the form normalized_map_identity returns, since only the searched name
// is normalised: a key written "SecretBase_Night" would never match, "secretbasenight" does.
struct Ambience {
    std::string_view key;
    std::string_view ambient;
};

// These rows win over the skydome's. DragonIsland uses SecretBase.txt, whose own row says
// "amb_area51", but its row here gives "amb_doomwind".
constexpr Ambience map_ambience[] = {
    {"20thcenturytown", "amb_city"},     {"alcatraz", "amb_alcatraz"},
    {"arcticbase", "amb_arctic"},        {"castlewars", "amb_castlewars"},
    {"cityofchicago", "amb_oldchicago"}, {"dragonisland", "amb_doomwind"},
    {"mayanjungle", "amb_jungle"},       {"spookymansion", "amb_zombieisland"},
    {"trenches", "amb_ww_lighter"},
};

constexpr Ambience skydome_ambience[] = {
    {"alcatraz", "amb_alcatraz"},
    {"arcticbase", "amb_arctic"},
    {"atlantis", "amb_harbour"},
    {"brancastle", "amb_castula"},
    {"chicago", "amb_oldchicago"},
    {"classic", "amb_rural"},
    {"classicb", "amb_rural"},
    {"colosseum", "amb_desert"},
    {"egypt", "amb_desert"},
    {"frontier", "amb_western"},
    {"greatwall", "amb_high"},
    {"invasion", "amb_invasion"},
    {"london", "amb_city"},
    {"lunarbase", "amb_moon"},
    {"mayanjungle", "amb_jungle"},
    {"secretbase", "amb_area51"},
    {"secretbasenight", "amb_area51"},
    {"tokyo", "amb_city"},
    {"userdesert", "amb_desert"},
    {"usergrassland", "amb_ww_lighter"},
    {"userlunar", "amb_moon"},
    {"usermountain", "amb_castula"},
    {"usertemple", "amb_invasion"},
    {"userurban", "amb_ww_lighter"},
    {"ww1", "amb_ww_lighter"},
    {"ww2", "amb_ww_coastalcold"},
};

// Returned without a probe, so it may name a skydome that is not installed.
constexpr std::string_view fallback_skydome = "Classic_B.txt";
constexpr std::size_t longest_map_stem = 64;

// The result points into the constant table and stays valid for the whole run. Case matters:
// "london" finds nothing here, although find_official_map_environment accepts it.
const OfficialMapEnvironment* exact_official_row(std::string_view map_name) {
    for (const OfficialMapEnvironment& row : official_maps)
        if (row.map_name == map_name) return &row;
    return nullptr;
}

std::optional<std::string_view> find_ambience(std::span<const Ambience> table,
                                              std::string_view key) {
    for (const Ambience& row : table)
        if (row.key == key) return row.ambient;
    return std::nullopt;
}

bool is_ascii_upper(char c) {
    return c >= 'A' && c <= 'Z';
}
bool is_ascii_lower(char c) {
    return c >= 'a' && c <= 'z';
}
bool is_ascii_alnum(char c) {
    return is_ascii_upper(c) || is_ascii_lower(c) || (c >= '0' && c <= '9');
}

// Blanks and dots are refused too, so "My Map.vxl" and "a.b.vxl" do not enter the catalogue.
bool valid_map_stem(std::string_view stem) {
    if (stem.empty() || stem.size() > longest_map_stem) return false;
    return std::all_of(stem.begin(), stem.end(),
                       [](char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; });
}

// Appends to `entries`; what was gathered before a listing error stays. `root` is where skydomes
// are looked up, `folder` where the maps lie, so maps in the user folder still use the skydomes
// under `root`.
void scan_folder(const fs::path& root, const fs::path& folder,
                 std::vector<MapCatalogEntry>& entries) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return;
        // Kept apart from `ec` so that one entry whose type cannot be read is skipped without
        // ending the scan.
        std::error_code type_error;
        // Follows symbolic links and asks the file system when the listing
        // does not report a type.
        if (!it->is_regular_file(type_error) || type_error) continue;
        const fs::path& path = it->path();
        // The comparison is case-sensitive: "London.VXL" is left out.
        if (path.extension().string() != ".vxl") continue;
        const std::string stem = path.stem().string();
        if (!valid_map_stem(stem)) continue;
        MapCatalogEntry entry;
        entry.name = stem;
        entry.display_name = map_display_name(stem);
        // Also fills skydome_confidence through its reference parameter, and has to run before the
        // dome_exists probe, which tests the name chosen here.
        entry.skydome = resolve_map_skydome(root, stem, entry.skydome_confidence);
        entry.skydome_installed = dome_exists(root, entry.skydome);
        entry.has_emissive_palette = !palette_is_empty(emissive_palette_for(stem));
        entry.path = path;
        entries.push_back(std::move(entry));
    }
}

}  // namespace

// Example: "maps/SecretBase_Night.txt" is cut to "SecretBase_Night.txt", then to
// "SecretBase_Night", and ends as "secretbasenight".
std::string normalized_map_identity(std::string_view text) {
    // The folder part goes first; otherwise the dot in "v1.2/London" would be taken for the start
    // of an extension and leave "v1".
    const std::size_t slash = text.find_last_of("/\\");
    if (slash != std::string_view::npos) text = text.substr(slash + 1);
    if (const std::size_t dot = text.rfind('.'); dot != std::string_view::npos)
        text = text.substr(0, dot);
    std::string key;
    for (const char c : text) {
        if (is_ascii_upper(c)) {
            key.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (is_ascii_alnum(c)) {
            key.push_back(c);
        }
    }
    return key;
}

std::optional<OfficialMapEnvironment> find_official_map_environment(std::string_view name) {
    const std::string key = normalized_map_identity(name);
    // A name without ASCII letters or digits, such as "___", has an empty key and matches no map.
    if (key.empty()) return std::nullopt;
    for (const OfficialMapEnvironment& row : official_maps)
        if (normalized_map_identity(row.map_name) == key) return row;
    return std::nullopt;
}

std::string_view default_map_ambient(std::string_view map_name, std::string_view skydome_name) {
    if (const auto hit = find_ambience(map_ambience, normalized_map_identity(map_name)))
        return *hit;
    const std::string skydome = normalized_map_identity(skydome_name);
    if (const auto hit = find_ambience(skydome_ambience, skydome)) return *hit;
    // The key of "WW2_DockLands.txt", the one skydome answered outside the table.
    if (skydome == "ww2docklands") return "amb_harbour";
    return "amb_rural";
}

std::string map_display_name(std::string_view name) {
    std::string out;
    out.reserve(name.size() + 8);
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Tests the preceding letter of the input, so runs of capitals and digits stay together:
        // "BranCastle" becomes "Bran Castle", "WW1" is unchanged.
        if (i > 0 && is_ascii_upper(name[i]) && is_ascii_lower(name[i - 1])) out.push_back(' ');
        out.push_back(name[i]);
    }
    return out;
}

// "Chicago.txt" is looked for at mesh/Chicago/Chicago.txt. The path is built only after the name
// has passed the checks, and the error-code overload turns a file system error into false instead
// of an exception.
bool dome_exists(const fs::path& root, std::string_view skydome) {
    constexpr std::string_view extension = ".txt";
    if (skydome.size() <= 3 || !skydome.ends_with(extension)) return false;
    if (!is_safe_data_file_name(skydome, extension)) return false;
    const std::string_view stem = skydome.substr(0, skydome.size() - extension.size());
    std::error_code ec;
    return fs::is_regular_file(root / "mesh" / fs::path(stem) / fs::path(skydome), ec);
}

std::string resolve_map_skydome(const fs::path& root, std::string_view map_name,
                                SkydomeConfidence& confidence) {
    const OfficialMapEnvironment* row = exact_official_row(map_name);
    std::string candidate = std::string(map_name) + ".txt";
    if (dome_exists(root, candidate)) {
        // The official row's confidence is reported even when the map's own skydome is chosen over
        // the one in the row.
        confidence = row ? row->confidence : C::Unlisted;
        return candidate;
    }
    if (row) {
        confidence = row->confidence;
        return std::string(row->skydome);
    }
    confidence = C::Unlisted;
    return std::string(fallback_skydome);
}

std::vector<MapCatalogEntry> scan_map_catalog(const fs::path& root) {
    std::vector<MapCatalogEntry> entries;
    // A root written with a trailing separator names the same folder.
    const fs::path base = root.has_filename() ? root : root.parent_path();
    scan_folder(root, base / "maps", entries);
    // The trailing separator must be gone by now: the parent of "game/" is "game", which would
    // make this "game/user/maps" instead of the sibling "user/maps".
    scan_folder(root, base.parent_path() / "user" / "maps", entries);
    // The order is by bytes, so capitals sort before small letters. The sort is not stable: a map
    // present in both folders gives two entries with equal names, in no fixed order.
    std::sort(entries.begin(), entries.end(),
              [](const MapCatalogEntry& a, const MapCatalogEntry& b) {
                  return a.display_name < b.display_name;
              });
    return entries;
}

}  // namespace quarrion::world
