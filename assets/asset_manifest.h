#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarrion::assets {

// One file of the retail game that the client needs.
struct AssetManifestEntry {
    std::filesystem::path path;  // relative to the asset root, as written in the manifest
    std::uint64_t size = 0;      // bytes
    std::string sha256;          // 64 lower-case hexadecimal digits
};

struct AssetManifest {
    std::vector<AssetManifestEntry>
        files;                      // manifest order; no two paths equal ignoring ASCII case
    std::uint64_t total_bytes = 0;  // the sum of every entry's size
};

struct AssetManifestLoadResult {
    std::optional<AssetManifest> manifest;  // present exactly on success
    std::string error;                      // empty on success, else one sentence
};

// Reads and validates "asset-manifest.json" (or any path). Never throws: every
// failure, JSON and allocation errors included, comes back in error.
AssetManifestLoadResult load_asset_manifest(const std::filesystem::path& file);

}  // namespace quarrion::assets
