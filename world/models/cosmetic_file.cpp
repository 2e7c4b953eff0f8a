/*
 * Turns the path of a cosmetic file that is not on disk into the path of a replacement named by a
 * JSON map. The path is split at its innermost client/cosmetics pair into a root and a relative
 * key; the folder's map is read on first need, kept in a process-wide cache and searched for the
 * key. When the pair or the key is not found, the path comes back as given. One mutex guards the
 * cache, and a map does not change once stored.
 */
#include "world/models/cosmetic_file.h"

#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "core/asset_reads.h"
#include "core/json_nesting.h"

namespace quarrion::world {

namespace {

constexpr std::size_t max_substitutes_bytes = 1024 * 1024;
constexpr std::string_view substitutes_prefix = "client/cosmetics/";

using SubstituteMap = std::map<std::string, std::string>;

// Substitute maps by cosmetics folder. Process-wide on purpose: the files are
// read-only installer output, and every cosmetic loader on every thread
// shares the one read of each.
struct SubstituteCache {
    std::mutex mutex;
    std::map<std::filesystem::path, SubstituteMap> folders;
};

SubstituteCache& substitute_cache() {
    static SubstituteCache cache;
    return cache;
}

// The prefix alone is not enough: "client/cosmetics/../../x" begins correctly yet climbs out of
// the folder, so the components are checked as well.
bool safe_substitute(const std::string& value) {
    if (!value.starts_with(substitutes_prefix)) return false;
    const std::filesystem::path path(value);
    if (path.is_absolute()) return false;
    for (const auto& part : path)
        if (part == "..") return false;
    return value.find('\\') == std::string::npos;
}

SubstituteMap read_substitutes(const std::filesystem::path& file) {
    SubstituteMap map;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    core::record_asset_read(file, !ec);
    // A missing or oversized file gives an empty map, which the caller caches like a full one, so
    // a file added later goes unnoticed until the process restarts.
    if (ec || size > max_substitutes_bytes) return map;
    std::ifstream in(file, std::ios::binary);
    if (!in) return map;
    try {
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        if (const auto fault = core::json_nesting_fault(text)) throw std::runtime_error(*fault);
        const nlohmann::json document = nlohmann::json::parse(text);
        const auto files = document.find("files");
        if (files == document.end() || !files->is_object()) return map;
        for (const auto& [key, value] : files->items())
            if (value.is_string() && safe_substitute(value.get<std::string>()))
                map[key] = value.get<std::string>();
    } catch (const std::exception&) {
        map.clear();  // a broken file substitutes nothing
    }
    return map;
}

}  // namespace

std::filesystem::path resolve_cosmetic_file(const std::filesystem::path& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;

    // Find the innermost "client/cosmetics" pair of components.
    std::vector<std::filesystem::path> parts(path.begin(), path.end());
    std::size_t cosmetics = parts.size();
    // Stops at index 1 so that parts[i - 1] exists. For "g/client/cosmetics/hats/a.kv6" it finds
    // 2, which gives root "g" and relative "hats/a.kv6".
    for (std::size_t i = parts.size(); i-- > 1;)
        if (parts[i] == "cosmetics" && parts[i - 1] == "client" && i + 1 < parts.size()) {
            cosmetics = i;
            break;
        }
    if (cosmetics == parts.size()) return path;
    std::filesystem::path root;
    for (std::size_t i = 0; i + 1 < cosmetics; ++i)
        root /= parts[i];
    std::filesystem::path relative;
    for (std::size_t i = cosmetics + 1; i < parts.size(); ++i)
        relative /= parts[i];
    const std::filesystem::path folder = root / "client" / "cosmetics";

    std::string substitute;
    {
        SubstituteCache& cache = substitute_cache();
        // Held across the read too, so a second thread asking for the same folder waits for the
        // finished map instead of reading the file again.
        std::lock_guard lock(cache.mutex);
        auto found = cache.folders.find(folder);
        if (found == cache.folders.end())
            found =
                cache.folders.emplace(folder, read_substitutes(folder / "retail-substitutes.json"))
                    .first;
        const std::string key = relative.generic_string();
        auto entry = found->second.find(key);
        if (entry == found->second.end())
            entry = found->second.find(std::string(substitutes_prefix) + key);
        if (entry == found->second.end()) return path;
        substitute = entry->second;
    }
    return root / std::filesystem::path(substitute);
}

}  // namespace quarrion::world
