/*
 * Loads and saves the updater's JSON records and works out which version of each component is
 * installed. Reading is lenient: a missing or unusable file yields empty values, not an error.
 * Writing goes through write_record, which reports failure to the caller. The skips and deferrals
 * loaded here, and the version map merged from several files, are the input for planning updates.
 */
#include "updater/installation/updater_state.h"

#include <cmath>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

#include "updater/engine_json.h"
#include "updater/file_util.h"
#include "updater/manifests/update_manifest.h"

namespace quarrion::updater {
namespace {

using json = nlohmann::json;

constexpr std::string_view version_file_name = "quarrion-version.json";

// Entries of a value as (key, value): members of an object by key, elements
// of an array under their decimal index, nothing for null, else one entry
// under the empty key.
std::vector<std::pair<std::string, const json*>> entries_of(const json& value) {
    std::vector<std::pair<std::string, const json*>> out;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            out.emplace_back(it.key(), &*it);
    } else if (value.is_array()) {
        for (std::size_t i = 0; i < value.size(); ++i)
            out.emplace_back(std::to_string(i), &value[i]);
    } else if (!value.is_null()) {
        out.emplace_back(std::string(), &value);
    }
    return out;
}

// A deferral count; a value outside 0 .. 2^32-1 is refused, never wrapped.
std::optional<std::uint32_t> count_of(const json& value) {
    // Booleans count as 1 or 0 and fractions are cut off, so 2.9 gives 2.
    constexpr std::uint64_t max = std::numeric_limits<std::uint32_t>::max();
    if (value.is_boolean()) return value.get<bool>() ? 1u : 0u;
    if (value.is_number_unsigned()) {
        const std::uint64_t n = value.get<std::uint64_t>();
        if (n > max) return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }
    // The library reports unsigned numbers as integers too, so the unsigned case has to come
    // first; reading a large one as int64 could change its value.
    if (value.is_number_integer()) {
        const std::int64_t n = value.get<std::int64_t>();
        if (n < 0 || static_cast<std::uint64_t>(n) > max) return std::nullopt;
        return static_cast<std::uint32_t>(n);
    }
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The range is checked before the cast because converting a floating-point value that does
        // not fit the integer type is undefined.
        if (!std::isfinite(d) || d < 0 || d > static_cast<double>(max)) return std::nullopt;
        return static_cast<std::uint32_t>(d);
    }
    return std::nullopt;
}

bool write_record(const std::filesystem::path& file, const json& value, std::string& error) {
    std::error_code ignored;
    // The result can be ignored: if the folder is still missing, write_file_atomic fails and
    // supplies the error.
    std::filesystem::create_directories(file.parent_path(), ignored);
    // The text is complete before the target is touched, so a failed dump leaves the old record in
    // place.
    const std::optional<std::string> text = engine_json::dump(value, 2, path_to_utf8(file), error);
    if (!text) return false;
    return write_file_atomic(file, *text, error);
}

// The version file's object when its "version" is absent or a text; else
// empty (the file then contributes nothing).
std::optional<json> version_file(const std::filesystem::path& folder) {
    std::optional<json> value = engine_json::read_json(folder / version_file_name);
    if (!value || !value->is_object()) return std::nullopt;
    const auto version = value->find("version");
    if (version != value->end() && !version->is_string()) return std::nullopt;
    return value;
}

// Expects an object that passed version_file; a "version" that is not a text would make get throw.
// An absent one gives an empty string.
std::string version_in(const json& object) {
    const auto version = object.find("version");
    return version == object.end() ? std::string() : version->get<std::string>();
}

}  // namespace

// Loading stops at the first entry of the wrong type and returns what was gathered so far. A bad
// skipped version therefore leaves the deferrals empty, while a bad deferral count keeps all
// skipped versions and the counts before it.
UpdaterState load_updater_state(const UpdateLayout& layout) {
    UpdaterState state;
    const std::optional<json> value = engine_json::read_json(layout.state_file());
    if (!value || !value->is_object()) return state;

    const auto skipped = value->find("skipped_versions");
    if (skipped != value->end()) {
        for (const auto& [key, entry] : entries_of(*skipped)) {
            if (!entry->is_string()) return state;
            state.skipped_versions[key] = entry->get<std::string>();
        }
    }
    const auto legacy = value->find("skipped_version");
    if (legacy != value->end()) {
        if (!legacy->is_string()) return state;
        const std::string text = legacy->get<std::string>();
        // The single "skipped_version" text stands for the client. emplace keeps an entry that
        // "skipped_versions" already supplied, so the map wins when both are present.
        if (!text.empty()) state.skipped_versions.emplace(std::string(component_client), text);
    }
    const auto deferrals = value->find("deferrals");
    if (deferrals != value->end()) {
        for (const auto& [key, entry] : entries_of(*deferrals)) {
            const std::optional<std::uint32_t> count = count_of(*entry);
            if (!count) return state;
            state.deferrals[key] = *count;
        }
    }
    return state;
}

// The record is built from state alone, so other members of the old file are not carried over. A
// client skip read from "skipped_version" is written back under "skipped_versions".
bool save_updater_state(const UpdateLayout& layout, const UpdaterState& state, std::string& error) {
    json skipped = json::object();
    for (const auto& [name, version] : state.skipped_versions)
        skipped[name] = version;
    json deferrals = json::object();
    for (const auto& [key, count] : state.deferrals)
        deferrals[key] = count;
    json record = json::object();
    record["deferrals"] = std::move(deferrals);
    record["skipped_versions"] = std::move(skipped);
    return write_record(layout.state_file(), record, error);
}

std::optional<std::string> read_installed_version(const std::filesystem::path& folder) {
    const std::optional<json> value = version_file(folder);
    if (!value) return std::nullopt;
    std::string version = version_in(*value);
    if (version.empty()) return std::nullopt;
    return version;
}

std::optional<std::uint32_t> read_client_protocol(const std::filesystem::path& folder) {
    // Read directly rather than through version_file, so a "version" of the wrong type does not
    // hide a usable protocol.
    const std::optional<json> value = engine_json::read_json(folder / version_file_name);
    if (!value || !value->is_object()) return std::nullopt;
    const auto protocol = value->find("protocol");
    // Only an unsigned integer literal parses as number_unsigned; a protocol
    // beyond 32 bits is refused rather than truncated.
    if (protocol == value->end() || !protocol->is_number_unsigned()) return std::nullopt;
    const std::uint64_t n = protocol->get<std::uint64_t>();
    if (n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(n);
}

// Merges three sources, and their order sets which one wins: first installed.json, then the
// version file in the installation folder, then server/VERSION. Moving a step changes the reported
// versions.
InstalledVersions read_installed_versions(const std::filesystem::path& install_dir) {
    InstalledVersions map;
    const UpdateLayout layout{install_dir};
    const std::optional<json> installed = engine_json::read_json(layout.installed_file());
    if (installed && installed->is_object()) {
        for (auto it = installed->begin(); it != installed->end(); ++it) {
            if (it->is_string()) map[it.key()] = it->get<std::string>();
        }
    }

    if (const std::optional<json> value = version_file(install_dir)) {
        const std::string version = version_in(*value);
        // Assignment lets the version file override installed.json for the client.
        if (!version.empty()) map[std::string(component_client)] = version;
        const auto components = value->find("components");
        if (components != value->end() && components->is_object()) {
            for (auto it = components->begin(); it != components->end(); ++it) {
                // The client is left to the top-level "version". For other names emplace only
                // fills gaps, so a version from installed.json stays.
                if (it.key() == component_client || !it->is_string()) continue;
                map.emplace(it.key(), it->get<std::string>());
            }
        }
    }

    std::string ignored;
    if (std::optional<std::string> text =
            read_text_file(install_dir / "server" / "VERSION", ignored)) {
        // Trailing blanks and line ends are cut, so "1.2.0\r\n" gives "1.2.0"; a file with nothing
        // else in it leaves the server entry as it was.
        while (!text->empty() &&
               (text->back() == ' ' || text->back() == '\r' || text->back() == '\n'))
            text->pop_back();
        if (!text->empty()) map[std::string(component_server)] = *text;
    }
    return map;
}

// An unknown component gives an empty string, which planning treats as not installed.
std::string installed_version_of(const InstalledVersions& installed, std::string_view component) {
    const auto it = installed.find(std::string(component));
    return it == installed.end() ? std::string() : it->second;
}

bool record_installed_version(const UpdateLayout& layout, std::string_view component,
                              std::string_view version, std::string& error) {
    std::optional<json> value = engine_json::read_json(layout.installed_file());
    // Other components' entries are kept, and a file that yields no object is replaced by a new
    // record. For the client and the server, a version found in their own files still overrides
    // what is recorded here when read_installed_versions runs.
    json record = (value && value->is_object()) ? std::move(*value) : json::object();
    record[std::string(component)] = std::string(version);
    return write_record(layout.installed_file(), record, error);
}

}  // namespace quarrion::updater
