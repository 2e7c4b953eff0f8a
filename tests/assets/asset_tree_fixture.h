/*
 * Builds the sample asset tree that the install tests share, together with a manifest that is true
 * for it. write_tree creates the files and derives each entry's size and digest from the same
 * content in memory, so disk and manifest agree until a test changes one of them. list_tree reads
 * a folder back in a form that can be compared.
 */
#pragma once
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "assets/asset_manifest.h"
#include "tests/support/temp_dir.h"

namespace quarrion::assets::testing {

inline std::string sha256_hex(std::string_view bytes) {
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                       bytes.size());
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const unsigned char byte : digest) {
        // The high four bits come first, so the byte 0xAF becomes "af" and 32 bytes become 64
        // lower-case digits.
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

inline AssetManifestEntry entry_for(const std::string& path, std::string_view content) {
    return {std::filesystem::path(path), content.size(), sha256_hex(content)};
}

// Relative path and content of each file of a small retail-like tree.
using TreeFiles = std::vector<std::pair<std::string, std::string>>;

inline TreeFiles sample_tree_files() {
    return {{"maps/hallway.vxl", std::string(3000, 'v')},
            {"kv6/spade.kv6", "kv6 model bytes"},
            {"sounds/step.wav", std::string("RIFF\0\0\0\0WAVE", 12)},
            {"empty.txt", ""}};
}

// Writes the files below root and returns their manifest.
inline AssetManifest write_tree(const std::filesystem::path& root, const TreeFiles& files) {
    AssetManifest manifest;
    for (const auto& [path, content] : files) {
        quarrion::testing::write_file(root / path, content);
        manifest.files.push_back(entry_for(path, content));
        manifest.total_bytes += content.size();
    }
    // With no files to write, nothing else here would create the root folder.
    if (files.empty()) std::filesystem::create_directories(root);
    return manifest;
}

// Every regular file and folder below root, as sorted relative texts
// ("maps/", "maps/hallway.vxl", ...).
inline std::vector<std::string> list_tree(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = item.path().lexically_relative(root).native();
        // is_directory follows links, so the second test keeps a link to a folder from being
        // listed like a real one.
        if (item.is_directory() && !item.is_symlink()) name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace quarrion::assets::testing
