#pragma once
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "world/gameplay/class_selection.h"

namespace quarrion::frontend {

using ClassLoadoutMap = std::map<std::uint8_t, world::SavedClassLoadout>;

// The player's last loadout of every class, kept between runs in one small
// JSON file ("class_loadouts.json" beside the settings file). Every load reads
// the file again and every save replaces it whole, atomically. Only class ids
// 0 to 63 are read or written. Main thread only.
class ClassLoadoutStore {
public:
    explicit ClassLoadoutStore(std::filesystem::path file);

    const std::filesystem::path& path() const { return file; }

    // The saved loadouts; a missing, unreadable, oversized or invalid file
    // gives an empty map.
    ClassLoadoutMap load() const;

    // Replaces the file with the map, creating its folder. A file that exists
    // but cannot be loaded is first kept aside as "<file>.bad". On failure the
    // previous file is left as it was and error names the operation.
    bool save(const ClassLoadoutMap& loadouts, std::string& error) const;
    bool save(const ClassLoadoutMap& loadouts) const;

    // The file text: both keys of every class, byte order, 2-space indent.
    static std::string serialize(const ClassLoadoutMap& loadouts);
    // Throws the JSON library's parse error on text that is not JSON.
    static ClassLoadoutMap parse(std::string_view text);
    // Merges source into target; true when target changed. An empty source
    // prefab list keeps the target's.
    static bool merge(ClassLoadoutMap& target, const ClassLoadoutMap& source);
    // The decimal class id after a key's prefix: ASCII digits only (leading
    // zeros allowed), below 64.
    static std::optional<std::uint8_t> parse_class_id(std::string_view digits);

private:
    std::filesystem::path file;
};

}  // namespace quarrion::frontend
