#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace quarrion::core {

// Tells the installed observers that the client asked for an asset file:
// `found` is false when the file was not there or could not be read. Called
// by every loader at the place it opens the file, from any thread; with no
// observer installed it costs one atomic load.
void record_asset_read(const std::filesystem::path& path, bool found);

// How often one path was asked for while an observer was installed.
struct AssetReadCount {
    std::filesystem::path path;  // as the loader opened it, lexically normalised
    std::uint64_t found = 0;
    std::uint64_t missed = 0;
};

// Collects every asset read of the process for the life of the object: a
// test installs one to see which files a walk through the client asked for.
// Observers may nest; each sees every read made while it is installed.
class AssetReadObserver {
public:
    AssetReadObserver();
    ~AssetReadObserver();
    AssetReadObserver(const AssetReadObserver&) = delete;
    AssetReadObserver& operator=(const AssetReadObserver&) = delete;

    // One entry per distinct path, in path order.
    std::vector<AssetReadCount> reads() const;

    struct Shared;  // the counts and the link to the next observer

private:
    std::unique_ptr<Shared> shared;
};

}  // namespace quarrion::core
