/*
 * Keeps each class's tools and prefabs in one JSON object, under keys such as loadout3 and
 * prefabs3. Loading reads a bounded amount of text and gives it to parse, which drops a bad entry
 * and keeps the others; a file that is missing or cannot be loaded yields an empty map. Saving
 * first reads the present file the same way, moves it aside if it cannot be loaded, and then
 * passes the text from serialize to the atomic writer. Reading and writing share the limits on
 * class ids, list lengths and prefab names.
 */
#include "frontend/screens/match_menus/class_loadout_store.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/json_nesting.h"
#include "updater/file_util.h"

namespace quarrion::frontend {

namespace {

namespace fs = std::filesystem;

// Ids 0 to 63 are stored; serialize and merge skip higher ones and parse_class_id refuses them.
constexpr std::uint8_t stored_class_limit = 64;
constexpr std::size_t max_stored_tools = 32;
constexpr std::size_t max_stored_prefabs = 8;
constexpr std::size_t max_loadout_file_bytes = 65'536;
// Both prefixes must stay the same length, seven characters, because parse cuts every key at the
// length of this one.
constexpr std::string_view tools_prefix = "loadout";
constexpr std::string_view prefabs_prefix = "prefabs";

bool stored_prefab_name(std::string_view name) {
    return name == world::flare_block_construct || world::valid_map_prefab_name(name);
}

// save depends on the difference: an unloadable file is renamed before writing, a missing one
// needs no such step. load treats both as empty.
enum class FileState : std::uint8_t { missing, unloadable, loaded };

struct FileRead {
    FileState state = FileState::missing;
    ClassLoadoutMap loadouts;
};

// Reads in chunks so an oversized file is refused without reading it whole.
FileRead read_loadout_file(const fs::path& file) {
    // Only a regular file can hold loadouts worth keeping; anything else (or
    // nothing) loads as an empty map and is left for the writer to report.
    std::error_code ec;
    if (!fs::is_regular_file(fs::status(file, ec))) {
        return {};
    }
    // Starting as unloadable lets every early return and every exception below report that state
    // without setting it.
    FileRead read{FileState::unloadable, {}};
    try {
        std::ifstream in(file, std::ios::binary);
        if (!in) {
            return read;
        }
        std::string text;
        char chunk[4096];
        while (in) {
            in.read(chunk, sizeof chunk);
            // The last read usually comes up short and sets the fail bit, yet its bytes count:
            // 5000 bytes arrive as 4096 and then 904.
            text.append(chunk, static_cast<std::size_t>(in.gcount()));
            if (text.size() > max_loadout_file_bytes) {
                return read;
            }
        }
        // End of file also ends the loop, so only the bad bit tells a real read error from a
        // normal finish.
        if (in.bad()) {
            return read;
        }
        read.loadouts = ClassLoadoutStore::parse(text);
        read.state = FileState::loaded;
    } catch (const std::exception&) {
        read.loadouts.clear();
    }
    return read;
}

// Takes the array whole or not at all: one refused element gives nullopt, while an empty array
// gives an empty list. Repeats fold into the first occurrence, so 5, 5, 7 becomes 5, 7. The limit
// is tested before the repeat, so once the list is full any further element refuses the array,
// even a repeated one.
template <typename Value, typename Accept>
std::optional<std::vector<Value>> distinct_members(const nlohmann::json& array, std::size_t limit,
                                                   Accept accept) {
    std::vector<Value> values;
    for (const nlohmann::json& element : array) {
        std::optional<Value> value = accept(element);
        if (!value || values.size() == limit) {
            return std::nullopt;
        }
        if (std::find(values.begin(), values.end(), *value) == values.end()) {
            values.push_back(std::move(*value));
        }
    }
    return values;
}

std::optional<std::uint8_t> tool_element(const nlohmann::json& element) {
    // The parser marks only integers written without a minus sign as unsigned, so -1 and 3.0 are
    // both refused.
    if (!element.is_number_unsigned()) {
        return std::nullopt;
    }
    const auto value = element.get<std::uint64_t>();
    // The range is checked at 64 bits, before narrowing, or 256 would turn into tool 0.
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::string> prefab_element(const nlohmann::json& element) {
    if (!element.is_string() || !stored_prefab_name(element.get_ref<const std::string&>())) {
        return std::nullopt;
    }
    return element.get<std::string>();
}

}  // namespace

ClassLoadoutStore::ClassLoadoutStore(std::filesystem::path file) : file(std::move(file)) {}

ClassLoadoutMap ClassLoadoutStore::load() const {
    return read_loadout_file(file).loadouts;
}

bool ClassLoadoutStore::save(const ClassLoadoutMap& loadouts) const {
    std::string error;
    return save(loadouts, error);
}

bool ClassLoadoutStore::save(const ClassLoadoutMap& loadouts, std::string& error) const {
    try {
        const std::string target = updater::path_to_utf8(file);
        std::error_code ec;
        // A bare file name has an empty parent, and there is then no folder to create.
        if (const fs::path parent = file.parent_path(); !parent.empty()) {
            fs::create_directories(parent, ec);
            // An existing folder makes create_directories return false without an error, so the
            // error code is what tells failure.
            if (ec) {
                error = "cannot save class loadouts: cannot create the folder of " + target;
                return false;
            }
        }
        // A file that cannot be loaded may still hold something the player
        // wants back: it is kept aside rather than replaced.
        if (read_loadout_file(file).state == FileState::unloadable) {
            fs::path kept = file;
            kept += ".bad";
            // The rename must come before the write, which would otherwise replace the only copy.
            // An earlier .bad file is replaced, and if the rename fails the save stops with the
            // original still in place.
            fs::rename(file, kept, ec);
            if (ec) {
                error = "cannot save class loadouts: cannot keep the unreadable " + target +
                        " as " + updater::path_to_utf8(kept);
                return false;
            }
        }
        std::string write_error;
        if (!updater::write_file_atomic(file, serialize(loadouts), write_error)) {
            error = "cannot save class loadouts: " + write_error;
            return false;
        }
        return true;
    } catch (const std::exception&) {
        error = "cannot save class loadouts to " + updater::path_to_utf8(file);
        return false;
    }
}

// Writes both keys for each stored class, an empty list as an empty array. Tools past the first 32
// are cut off, as parse would refuse the whole longer array.
std::string ClassLoadoutStore::serialize(const ClassLoadoutMap& loadouts) {
    // nlohmann::json's object keeps its members in byte order of the keys.
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [class_id, loadout] : loadouts) {
        if (class_id >= stored_class_limit) {
            continue;
        }
        nlohmann::json tools = nlohmann::json::array();
        const std::size_t tool_count = std::min(loadout.tools.size(), max_stored_tools);
        for (std::size_t i = 0; i < tool_count; ++i) {
            tools.push_back(static_cast<unsigned>(loadout.tools[i]));
        }
        nlohmann::json prefabs = nlohmann::json::array();
        for (const std::string& name : loadout.prefabs) {
            // Counts accepted names only, so a name that is skipped does not use up one of the
            // eight places.
            if (prefabs.size() == max_stored_prefabs) {
                break;
            }
            if (stored_prefab_name(name)) {
                prefabs.push_back(name);
            }
        }
        const std::string id = std::to_string(class_id);
        root[std::string(tools_prefix) + id] = std::move(tools);
        root[std::string(prefabs_prefix) + id] = std::move(prefabs);
    }
    return root.dump(2) + "\n";
}

ClassLoadoutMap ClassLoadoutStore::parse(std::string_view text) {
    // Too deep a text is refused as a syntax error is: by the parse's throw.
    if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
    const nlohmann::json root = nlohmann::json::parse(text, nullptr, true, false);
    ClassLoadoutMap loadouts;
    // Valid JSON of another kind gives an empty map without a throw, so the file counts as loaded.
    if (!root.is_object()) {
        return loadouts;
    }
    for (const auto& [key, value] : root.items()) {
        if (!value.is_array() || key.size() < tools_prefix.size()) {
            continue;
        }
        const std::string_view prefix = std::string_view(key).substr(0, tools_prefix.size());
        // A key that is only a prefix leaves no digits here, and parse_class_id refuses it.
        const auto class_id = parse_class_id(std::string_view(key).substr(tools_prefix.size()));
        if (!class_id) {
            continue;
        }
        if (prefix == tools_prefix) {
            if (auto tools =
                    distinct_members<std::uint8_t>(value, max_stored_tools, tool_element)) {
                // Either key may create the class's entry, so their order does not matter and a
                // missing or refused partner leaves that list empty.
                loadouts[*class_id].tools = std::move(*tools);
            }
        } else if (prefix == prefabs_prefix) {
            if (auto prefabs =
                    distinct_members<std::string>(value, max_stored_prefabs, prefab_element)) {
                loadouts[*class_id].prefabs = std::move(*prefabs);
            }
        }
    }
    return loadouts;
}

// Copies source over target class by class and reports whether a list differed; classes found only
// in target stay as they are.
bool ClassLoadoutStore::merge(ClassLoadoutMap& target, const ClassLoadoutMap& source) {
    bool changed = false;
    for (const auto& [class_id, loadout] : source) {
        if (class_id >= stored_class_limit) {
            continue;
        }
        world::SavedClassLoadout& entry = target[class_id];
        if (entry.tools != loadout.tools) {
            entry.tools = loadout.tools;
            changed = true;
        }
        // Unlike tools, an empty prefab list in source does not clear the one in target.
        if (!loadout.prefabs.empty() && entry.prefabs != loadout.prefabs) {
            entry.prefabs = loadout.prefabs;
            changed = true;
        }
    }
    return changed;
}

// Accepts decimal digits only, with no sign or space; leading zeros pass, so 07 is class 7.
std::optional<std::uint8_t> ClassLoadoutStore::parse_class_id(std::string_view digits) {
    if (digits.empty()) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Testing after each digit keeps the value below 64 before the next multiplication, so a
        // long run of digits cannot overflow.
        if (value >= stored_class_limit) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace quarrion::frontend
