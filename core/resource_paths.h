#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace quarrion::core {

struct ResourceDiscoveryOptions {
    std::filesystem::path executable_path;       // as current_executable_path returned it
    std::filesystem::path fallback_asset_root;   // may be empty
    std::filesystem::path fallback_shader_root;  // may be empty
};

struct ResourcePaths {
    std::filesystem::path asset_root;  // canonical
    bool asset_root_is_fallback = false;
    std::filesystem::path shader_root;  // canonical
    bool shader_root_is_fallback = false;
};

struct ResourceDiscoveryResult {
    std::optional<ResourcePaths> paths;  // present on success
    std::string error;                   // empty on success, else one sentence
};

// The running program's file as the kernel reports it (/proc/self/exe), not
// canonicalised. On success error is cleared; on failure it holds the reason.
std::optional<std::filesystem::path> current_executable_path(std::string& error);

// The target text of a symbolic link, read with a buffer that doubles while a
// read fills it. current_executable_path is this on "/proc/self/exe"; it is
// public so the growth rule can be exercised on links of known length.
std::optional<std::filesystem::path> read_executable_link(const char* link, std::string& error);

// Finds the asset root (<program folder>/assets/original) and the shader root
// (<program folder>/shaders), each with one fallback. Only reads the file
// system; never throws.
ResourceDiscoveryResult discover_resource_paths(const ResourceDiscoveryOptions& options);

}  // namespace quarrion::core
