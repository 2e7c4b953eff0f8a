/*
 * Finds the model file that belongs to a prefab name, loads it and counts its voxels, remembering
 * the answer per name. A count first checks the name, then the kept answers, and only then calls
 * the resolver and reads the file.
 */
#include "frontend/screens/match_menus/prefab_block_counts.h"

#include <system_error>
#include <vector>

#include "core/ascii_case.h"
#include "world/models/kv6_model.h"
#include "world/motion/prefab_assets.h"

namespace quarrion::frontend {
namespace {

// The first file of the folder named `candidate`, exactly or else ignoring
// ASCII case; the folder's listing is read at most once, into `listing`.
std::optional<std::filesystem::path> find_in(
    const std::filesystem::path& folder, const std::string& candidate,
    std::optional<std::vector<std::filesystem::path>>& listing) {
    // The error-code overloads keep the file system from throwing; a path that cannot be examined
    // counts as not found.
    std::error_code error;
    const std::filesystem::path exact = folder / candidate;
    if (std::filesystem::is_regular_file(exact, error)) return exact;
    if (!listing) {
        // Set before the folder is examined, so a missing folder is remembered as an empty listing
        // and not tried again for the next candidate. A read error ends the loop and keeps the
        // entries read so far.
        listing.emplace();
        if (std::filesystem::is_directory(folder, error)) {
            std::filesystem::directory_iterator it(folder, error);
            for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
                listing->push_back(it->path());
        }
    }
    const std::string wanted = core::ascii_lowered(candidate);
    for (const std::filesystem::path& entry : *listing)
        if (core::ascii_lowered(entry.filename().string()) == wanted) return entry;
    return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> resolve_prefab_model(const std::filesystem::path& asset_root,
                                                          std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos) return std::nullopt;
    const std::filesystem::path as_path{std::string(name)};
    // Passes only when the whole path is a single file name, which keeps the search inside the two
    // folders.
    if (as_path.has_parent_path() || as_path.filename() != as_path) return std::nullopt;
    std::string file(name);
    if (!file.ends_with(".kv6")) file += ".kv6";
    // "tower" tries "tower.kv6" and then "prefab_tower.kv6"; a name that already starts with
    // "prefab_" has one candidate.
    std::vector<std::string> candidates = {file};
    if (!name.starts_with("prefab_")) candidates.push_back("prefab_" + file);
    // The folder is the outer loop, so any candidate in "kv6" wins over a better one in "ugc/kv6".
    for (const std::filesystem::path& folder : {asset_root / "kv6", asset_root / "ugc" / "kv6"}) {
        std::optional<std::vector<std::filesystem::path>> listing;
        for (const std::string& candidate : candidates) {
            if (auto found = find_in(folder, candidate, listing)) return found;
        }
    }
    return std::nullopt;
}

std::optional<std::size_t> kv6_block_count(const std::filesystem::path& path) {
    const std::optional<world::Kv6Model> model = world::Kv6Model::load_file(path);
    if (!model) return std::nullopt;
    return model->voxels.size();
}

std::optional<std::size_t> PrefabBlockCounts::count(std::string_view name) {
    if (!world::valid_prefab_name(name)) return std::nullopt;
    // A kept empty answer is returned as well, so a name that failed once is not tried again.
    if (const auto it = counts.find(name); it != counts.end()) return it->second;
    std::optional<std::size_t> result;
    if (resolver) {
        if (const std::optional<std::filesystem::path> path = resolver(name)) {
            result = kv6_block_count(*path);
        }
    }
    // Nothing is evicted: once full, the map still answers for the names it holds.
    if (counts.size() < max_entries) counts.emplace(std::string(name), result);
    return result;
}

}  // namespace quarrion::frontend
