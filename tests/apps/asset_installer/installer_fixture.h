#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "apps/asset_installer/retail_transport.h"
#include "assets/asset_manifest.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"
#include "tests/updater/codecs/zip_fixture.h"
#include "updater/codecs/sha256.h"

namespace quarrion::installer::testing {

namespace fs = std::filesystem;

// The retail site of these tests: the loopback server over plain HTTP.
using RetailServer = quarrion::testing::HttpsServer;

// The real HTTP transport the tests fetch from a RetailServer with.
inline assets::RetailTransport curl() {
    return assets::curl_retail_transport(std::chrono::milliseconds(5000));
}

using TreeFiles = std::vector<std::pair<std::string, std::string>>;

// A small retail-like tree: a map, a model, a sound.
inline TreeFiles retail_files() {
    return {{"maps/hallway.vxl", std::string(5000, 'v')},
            {"kv6/spade.kv6", "kv6 model bytes"},
            {"sounds/step.wav", std::string("RIFF\0\0\0\0WAVE", 12)}};
}

inline assets::AssetManifest manifest_of(const TreeFiles& files) {
    assets::AssetManifest manifest;
    for (const auto& [path, content] : files) {
        manifest.files.push_back({fs::path(path), content.size(), updater::sha256_hex(content)});
        manifest.total_bytes += content.size();
    }
    return manifest;
}

// The text of an "asset-manifest.json" for the files.
inline std::string manifest_json(const TreeFiles& files) {
    nlohmann::json list = nlohmann::json::array();
    std::uint64_t total = 0;
    for (const auto& [path, content] : files) {
        list.push_back(
            {{"path", path}, {"size", content.size()}, {"sha256", updater::sha256_hex(content)}});
        total += content.size();
    }
    return nlohmann::json{
        {"schema", 1}, {"file_count", files.size()}, {"total_bytes", total}, {"files", list}}
        .dump(2);
}

inline void write_tree(const fs::path& root, const TreeFiles& files) {
    for (const auto& [path, content] : files)
        quarrion::testing::write_file(root / path, content);
}

// A ZIP package of the files, each below prefix (a folder name ending in
// '/', or empty); stored members, so the package is about as large as
// the files and the tests can cut it at known offsets.
inline std::string package_of(const TreeFiles& files, const std::string& prefix = "") {
    std::vector<updater::fixtures::ZipEntry> entries;
    for (const auto& [path, content] : files) {
        updater::fixtures::ZipEntry entry;
        entry.name = prefix + path;
        entry.data = content;
        entry.method = 0;
        entries.push_back(entry);
    }
    return updater::fixtures::make_zip(entries);
}

// A release manifest offering the package at the mirror URLs.
inline std::string release_manifest(const std::vector<std::string>& urls,
                                    const std::string& package, const std::string& root = "") {
    nlohmann::json component = {{"version", "1.0.0"},
                                {"package", "retail.zip"},
                                {"urls", urls},
                                {"size", package.size()},
                                {"sha256", updater::sha256_hex(package)}};
    if (!root.empty()) component["root"] = root;
    return nlohmann::json{{"schema", 2},
                          {"product", "Quarrion"},
                          {"channel", "stable"},
                          {"components", {{"retail_assets", component}}}}
        .dump();
}

// Every regular file below root as "relative path" -> content.
inline std::vector<std::pair<std::string, std::string>> read_tree(const fs::path& root) {
    std::vector<std::pair<std::string, std::string>> files;
    if (!fs::exists(root)) return files;
    for (const auto& item : fs::recursive_directory_iterator(root))
        if (item.is_regular_file())
            files.emplace_back(item.path().lexically_relative(root).generic_string(),
                               quarrion::testing::read_file(item.path()));
    std::sort(files.begin(), files.end());
    return files;
}

inline TreeFiles sorted(TreeFiles files) {
    std::sort(files.begin(), files.end());
    return files;
}

}  // namespace quarrion::installer::testing
