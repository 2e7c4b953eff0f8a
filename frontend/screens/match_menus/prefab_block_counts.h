#pragma once
// The block counts the class selection's construct popup shows: a prefab
// name resolved to its KV6 model under the asset root, loaded once and its
// voxels counted, the answer kept per name.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarrion::frontend {

// The KV6 model of a prefab name under "kv6" and then "ugc/kv6" in the asset
// root: the name with ".kv6" added unless it ends so, then "prefab_" in front
// when it lacks it; an exact file first, else the first entry equal to the
// candidate ignoring ASCII case. A bare file name only: a name with a folder
// part gives nothing.
std::optional<std::filesystem::path> resolve_prefab_model(const std::filesystem::path& asset_root,
                                                          std::string_view name);

// The number of voxels of a KV6 file; none when it cannot be read or parsed.
std::optional<std::size_t> kv6_block_count(const std::filesystem::path& path);

class PrefabBlockCounts {
public:
    using Resolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

    // Names come from servers and maps, so at most this many answers are kept;
    // later names are counted afresh on every call.
    static constexpr std::size_t max_entries = 1024;

    explicit PrefabBlockCounts(Resolver resolver) : resolver(std::move(resolver)) {}

    // The count of a name, from the kept answers or resolved and loaded now;
    // names that do not resolve or load are kept as unknown too. A name that
    // is not a prefab name (world::valid_prefab_name) is neither resolved nor
    // kept.
    std::optional<std::size_t> count(std::string_view name);
    std::size_t size() const { return counts.size(); }

private:
    Resolver resolver;
    std::map<std::string, std::optional<std::size_t>, std::less<>> counts;
};

}  // namespace quarrion::frontend
