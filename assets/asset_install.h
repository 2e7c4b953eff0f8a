#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "assets/asset_manifest.h"

namespace quarrion::assets {

enum class AssetVerificationDepth : std::uint8_t {
    quick = 0,  // presence inside the root, regular file (not a link), size
    full = 1,   // as quick, and the SHA-256 of every file
};

struct AssetVerificationResult {
    bool ok = false;
    std::uint64_t files_verified = 0;  // files that passed every check before the result
    std::uint64_t bytes_verified = 0;  // the manifest sizes of those files
    std::string error;                 // empty on success, else one sentence
};

struct AssetInstallProgress {
    std::uint64_t files_done = 0;
    std::uint64_t files_total = 0;
    std::uint64_t bytes_done = 0;  // manifest sizes of the files copied so far
    std::uint64_t bytes_total = 0;
};

struct AssetInstallResult {
    bool ok = false;
    std::string error;  // empty on success
};

// Tests the tree at root against the manifest, in manifest order; the first
// failing file ends the test. Files the manifest does not list are ignored.
// Runs on the calling thread (a full verification, or a quick one of a large
// manifest, may check on a few helper threads it joins before returning).
// Never throws.
AssetVerificationResult verify_asset_tree(const std::filesystem::path& root,
                                          const AssetManifest& manifest,
                                          AssetVerificationDepth depth);

// The first entry below root, in directory order, that an install at root
// would remove although no manifest path (nor an optional font) names it: a
// file, a link or anything else at an unlisted name, or a folder that holds no
// listed path. Links are never followed. An entry that cannot be listed is
// named too, as its contents are unknown. Empty when root is missing or holds
// only listed paths and their folders. Never throws.
std::optional<std::filesystem::path> first_unlisted_entry(const std::filesystem::path& root,
                                                          const AssetManifest& manifest);

// Copies and hashes every manifest file of source into a staging folder beside
// destination, verifies it, and swaps it in by renames: destination holds the
// old tree or the complete new one, never a partial copy. progress (may be
// empty) is called on the calling thread once before the first copy and once
// after each copied file. Never throws; an exception from progress ends the
// install as a failure.
AssetInstallResult install_asset_tree_atomic(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    const AssetManifest& manifest, std::function<void(const AssetInstallProgress&)> progress);

}  // namespace quarrion::assets
